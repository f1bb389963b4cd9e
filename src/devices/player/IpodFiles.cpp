/*
 * Finds the player's folders and files on a drive and opens its thumbnail data files.
 * TIpodPaths::FromRoot resolves the fixed names from the root downwards, each lookup starting from
 * the spelling found one level up. A TImageStream turns a file reference into a path only after
 * its shape has been checked, and opens it only when the folder really lies below the photo
 * folder. TImageStreams owns the streams, and closing one keeps its entry, so it can be opened
 * again later.
 */
#include "devices/player/IpodFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

QString FindFixedEntryName(const QString& folder, const QString& name) {
    QString base = folder;
    if (!base.endsWith(u'/')) {
        base += u'/';
    }
    if (QFileInfo::exists(base + name)) {
        return base + name;
    }
    // System entries are listed too because Qt counts dangling links among them; the exists test
    // above follows links and misses those. A folder that is missing gives an empty list, and the
    // name is then returned as given.
    const QStringList entries =
        QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            return base + entry;
        }
    }
    return base + name;
}

bool IsThumbnailReference(const QString& reference) {
    static const QRegularExpression shape(QStringLiteral("^:THUMBS:F\\d{1,9}_\\d{1,9}\\.ithmb$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return shape.match(reference).hasMatch();
}

bool IsFullResolutionReference(const QString& reference) {
    static const QRegularExpression shape(
        QStringLiteral("^:Full Resolution:\\d{4}:\\d\\d:\\d\\d:[^:/\\\\]+$"),
        QRegularExpression::CaseInsensitiveOption);
    // Splitting ":Full Resolution:2020:05:01:a.jpg" at the colons gives an empty part 0, so the
    // file name is part 5. The pattern alone would let "." and ".." through as names.
    const QString name = reference.section(u':', 5);
    return shape.match(reference).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
}

TIpodPaths TIpodPaths::FromRoot(const QString& root) {
    TIpodPaths p;
    p.Root = QDir::fromNativeSeparators(root);
    if (!p.Root.endsWith(u'/')) {
        p.Root += u'/';
    }
    p.PhotosFolder = FindFixedEntryName(p.Root, QStringLiteral("Photos")) + u'/';
    p.ThumbsFolder = FindFixedEntryName(p.PhotosFolder, QStringLiteral("Thumbs")) + u'/';
    p.FullResFolder = FindFixedEntryName(p.PhotosFolder, QStringLiteral("Full Resolution")) + u'/';
    const QString control = FindFixedEntryName(p.Root, QStringLiteral("iPod_Control"));
    p.SysInfoPath =
        FindFixedEntryName(FindFixedEntryName(control, QStringLiteral("Device")), QStringLiteral("SysInfo"));
    p.PhotoDbPath = FindFixedEntryName(p.PhotosFolder, QStringLiteral("Photo Database"));
    return p;
}

// ---- TImageStream ------------------------------------------------------------------------------

TImageStream::TImageStream(const QString& path, const QString& name) : Path(path), Name(name) {}

QString TImageStream::GetFileName() const {
    if (!IsThumbnailReference(Name)) {
        return {};
    }
    QString photos = Path;
    while (photos.endsWith(u'/')) {
        photos.chop(1);
    }
    const QString thumbs = FindFixedEntryName(photos, QStringLiteral("Thumbs"));
    return FindFixedEntryName(thumbs, Name.section(u':', 2));
}

bool IsLinkedFolder(const QString& folder) {
    QString path = folder;
    // With a trailing slash the system looks at the link's target instead of the link, so the
    // slash has to go. The size test leaves a bare "/" intact.
    while (path.endsWith(u'/') && path.size() > 1) {
        path.chop(1);
    }
    return QFileInfo(path).isSymLink();
}

namespace {

// A Thumbs folder that is a link, or leads elsewhere through one, could make a write land
// outside the player's photo folder.
bool StaysInsidePhotos(const QString& photos, const QString& file) {
    const QFileInfo folder(QFileInfo(file).path());
    if (folder.isSymLink() || IsLinkedFolder(photos)) {
        return false;
    }
    const QString canonicalPhotos = QFileInfo(photos).canonicalFilePath();
    const QString canonicalFolder = folder.canonicalFilePath();
    // The added slash keeps a neighbour such as "PhotosOld" from passing as "Photos". A folder
    // that does not exist has an empty canonical path and is refused.
    return !canonicalPhotos.isEmpty() && canonicalFolder.startsWith(canonicalPhotos + u'/');
}

} // namespace

bool TImageStream::CheckOpen(bool forWrite) {
    if (Stream && ForWrite == forWrite) {
        return true;
    }
    Close();
    const QString file = GetFileName();
    if (file.isEmpty() || !StaysInsidePhotos(Path, file)) {
        return false;
    }
    // There is no truncation, so an existing file keeps its contents when opened for writing.
    const int flags = forWrite ? (O_RDWR | O_CREAT) : O_RDONLY;
    // O_NOFOLLOW refuses a link only in the last part of the path; the folders above it are
    // covered by StaysInsidePhotos.
    const int fd = ::open(QFile::encodeName(file).constData(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    auto stream = std::make_unique<QFile>();
    const auto mode = forWrite ? QIODevice::ReadWrite : QIODevice::ReadOnly;
    if (!stream->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    Stream = std::move(stream);
    ForWrite = forWrite;
    return true;
}

void TImageStream::Close() {
    Stream.reset();
}

// ---- TImageStreams -----------------------------------------------------------------------------

TImageStream* TImageStreams::Add(const QString& path, const QString& name, bool forWrite) {
    FItems.push_back(std::make_unique<TImageStream>(path, name));
    // The result is not needed here: after a failure Stream stays null, which is what the caller
    // tests. The pointer returned stays valid as the vector grows, since the items are held by
    // unique_ptr.
    FItems.back()->CheckOpen(forWrite);
    return FItems.back().get();
}

TImageStream* TImageStreams::Find(const QString& name, bool forWrite) {
    for (const auto& item : FItems) {
        if (item->Name.compare(name, Qt::CaseInsensitive) == 0) {
            // This may reopen the stream in the other mode, which also affects whoever already
            // holds a pointer to it. The search ends at the first matching name, even if it cannot
            // be opened.
            return item->CheckOpen(forWrite) ? item.get() : nullptr;
        }
    }
    return nullptr;
}

void TImageStreams::CloseAll() {
    for (const auto& item : FItems) {
        item->Close();
    }
}
