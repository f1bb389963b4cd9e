#include "platform/imaging/PipCore.h"
#include "platform/files/SafeFileReplace.h"
#include "platform/imaging/PipGif.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <vips/vips8>
// After vips8: it relies on the types that header declares.
#include <vips/vector.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace pip {

Session::Session() = default;
Session::~Session() {
    if (painter && painter->isActive()) {
        painter->end();
    }
}

void Session::CopyFrom(const Session& o) {
    state = o.state;
    origWidth = o.origWidth;
    origHeight = o.origHeight;
    format = o.format;
    pageCount = o.pageCount;
    fileName = o.fileName;
    comment = o.comment;
    exif = o.exif ? std::make_shared<ExifBlock>(*o.exif) : nullptr;
    iptc = o.iptc ? std::make_shared<IptcBlock>(*o.iptc) : nullptr;
    xmpPacket = o.xmpPacket;
    orientationApplied = o.orientationApplied;
    autoRotate = o.autoRotate;
    autoDetectFormat = o.autoDetectFormat;
    canonUseJpeg = o.canonUseJpeg;
    rawHalfSize = o.rawHalfSize;
    rawParamB = o.rawParamB;
    jpegQuality = o.jpegQuality;
    jpeg2000Rate = o.jpeg2000Rate;
    jpegBestAccuracy = o.jpegBestAccuracy;
    jpegStrict = o.jpegStrict;
    backgroundColor = o.backgroundColor;
    transparentEnabled = o.transparentEnabled;
    transparentColor = o.transparentColor;
    autoUndo = o.autoUndo;
}

void Session::ResetImage() {
    state = ImageState{};
    origWidth = origHeight = 0;
    format = pipFmtJpeg;
    pageCount = 0;
    fileName.clear();
    comment.clear();
    exif.reset();
    iptc.reset();
    xmpPacket.clear();
    orientationApplied = false;
    gif.reset();
    gifDelay = 0;
    fileCrcValid = false;
}

HandleTable<Session>& Sessions() {
    static HandleTable<Session> table;
    return table;
}
HandleTable<ExifBlock>& ExifBlocks() {
    static HandleTable<ExifBlock> table;
    return table;
}
HandleTable<IptcBlock>& IptcBlocks() {
    static HandleTable<IptcBlock> table;
    return table;
}

namespace {
// vips_init sets VIPSHOME when it is unset, and it runs on the first image, often on a worker.
// A setenv there races with getenv on the window thread (localtime reads TZ while the pictures
// sort): glibc may free the environment's array under the reader. The library is opened by the
// window thread at start, before any worker exists, so the variable is set then, to the prefix
// libvips was built with: the one it would choose itself, which finds its modules.
const bool kVipsHomeSet = [] {
    if (!std::getenv("VIPSHOME")) {
        ::setenv("VIPSHOME", AMBRELIS_VIPS_PREFIX, 0);
    }
    return true;
}();
} // namespace

void EnsureStarted() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("polyimagepro") != 0) {
            throw PipError(QStringLiteral("Unable to start libvips"));
        }
        // Thumbnails of many different files: the operation cache would only hold memory.
        vips_cache_set_max(0);
        // libvips' vector paths run code that liborc compiles for each operation; liborc frees
        // that code without taking its lock, so operations ending on several threads at once
        // corrupt its code-memory lists (heap corruption, crashes in orc_code_free). The
        // decoders run on several threads: libvips' plain C paths are used instead.
        vips_vector_set_enabled(FALSE);
        Exiv2::XmpParser::initialize();
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
#ifdef EXV_ENABLE_BMFF
        Exiv2::enableBMFF(true);
#endif
    });
}

Session& SessionOf(PipInt handle) {
    // A session lives until DestroySession, which its own thread calls; the raw reference
    // stays valid for the entry that asked for it.
    auto s = Sessions().Find(handle);
    if (!s) {
        throw PipError(QStringLiteral("Invalid session handle: %1").arg(handle));
    }
    return *s;
}

ExifBlock& ExifOf(PipInt handle) {
    auto b = ExifBlocks().Find(handle);
    if (!b) {
        throw PipError(QStringLiteral("Invalid EXIF handle: %1").arg(handle));
    }
    return *b;
}

IptcBlock& IptcOf(PipInt handle) {
    auto b = IptcBlocks().Find(handle);
    if (!b) {
        throw PipError(QStringLiteral("Invalid IPTC handle: %1").arg(handle));
    }
    return *b;
}

namespace {
thread_local QString tLastError;
}

void SetLastError(PipInt session, const QString& text) {
    tLastError = text;
    if (auto s = Sessions().Find(session)) {
        s->lastError = text;
    }
}

QString ThreadLastError() {
    return tLastError;
}

QString FromWide(const PipWChar* text) {
    return text ? QString::fromUtf16(text) : QString();
}

PipWChar* ToWide(const QString& text) {
    return PipAllocWide(reinterpret_cast<const PipWChar*>(text.utf16()), static_cast<size_t>(text.size()));
}

void PutWide(PipWChar** out, const QString& text) {
    if (out) {
        *out = ToWide(text);
    }
}

QString FromPath(const char* file) {
    if (!file || !*file) {
        throw PipError(QStringLiteral("No file name given"));
    }
    return QString::fromUtf8(file);
}

QString FromExifText(const std::string& bytes) {
    std::string trimmed = bytes;
    while (!trimmed.empty() && trimmed.back() == '\0') {
        trimmed.pop_back();
    }
    const QByteArray raw = QByteArray::fromStdString(trimmed);
    const QString utf8 = QString::fromUtf8(raw);
    if (utf8.toUtf8() == raw) {
        return utf8;
    }
    return QString::fromLatin1(raw);
}

void ReplaceFileContents(const QString& path, std::string_view data) {
    // The temporary file of a caller's own replacement is private and goes in place only by the
    // caller's synced rename: it is written straight, without a second replacement of its own.
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (IsReplaceTempName(QFile::encodeName(QFileInfo(path).fileName()).constData()) &&
        ::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        const int fd = ::open(native.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            throw PipError(QStringLiteral("Unable to write %1: %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        }
        const char* at = data.data();
        size_t left = data.size();
        int error = 0;
        while (left > 0 && error == 0) {
            const ssize_t n = ::write(fd, at, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
            } else {
                at += n;
                left -= size_t(n);
            }
        }
        if (::close(fd) != 0 && error == 0 && errno != EINTR) {
            error = errno;
        }
        if (error != 0) {
            throw PipError(QStringLiteral("Unable to write %1: %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(error))));
        }
        return;
    }
    try {
        ReplaceFileSafely(path, QByteArrayView(data.data(), qsizetype(data.size())));
    } catch (const SafeFileError& e) {
        throw PipError(QString::fromStdString(e.what()));
    }
}

} // namespace pip
