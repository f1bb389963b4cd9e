// The picture record's metadata work that needs no image object: the backup copy taken before
// a file's first rewrite, the merge of a duplicate record, the merge action text, the count
// of metadata lines and the JPEG check.
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/pict/ChangedIds.h"
#include "Library/Utils/pict/PictInternal.h"
#include "Library/Utils/system/MediaInfo.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Copies source to a new file at dest that did not exist before. The bytes go to a temporary
// file in dest's folder first and are linked in only when complete and synced, so a failure
// never leaves a partial backup that would later count as the original.
void CopyFileNoReplace(const QString& source, const QString& dest) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        throw ECvPlainError("Error copying file to: " + dest + "   (" + in.errorString() + ")");
    }
    QByteArray tmpl = QFile::encodeName(ExtractFilePath(dest)) + ".backup-XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        throw ECvPlainError("Error copying file to: " + dest + "   (" + SystemErrorText(errno) + ")");
    }
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(tmpl.constData());
        throw ECvPlainError("Error copying file to: " + dest + "   (" + SystemErrorText(error) + ")");
    };
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            fail(EIO);
        }
        if (n == 0) {
            break;
        }
        for (qint64 done = 0; done < n;) {
            const ssize_t w = ::write(fd, buffer + done, size_t(n - done));
            if (w < 0 && errno != EINTR) {
                fail(errno);
            }
            done += w > 0 ? w : 0;
        }
    }
    // The backup is readable by those who could read the original, no one else.
    struct stat st {};
    if (::fstat(in.handle(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 0777);
    }
    if (::fsync(fd) != 0) {
        fail(errno);
    }
    ::close(fd);
    // link() refuses an existing name: a backup made meanwhile is never replaced. Drives
    // without hard links (FAT, some network shares) get a rename after a check instead.
    const QByteArray target = QFile::encodeName(dest);
    int linked = ::link(tmpl.constData(), target.constData());
    int error = errno;
    if (linked != 0 && error != EEXIST && !SafeFileExists(dest)) {
        linked = ::rename(tmpl.constData(), target.constData());
        error = errno;
    }
    ::unlink(tmpl.constData());
    if (linked != 0) {
        throw ECvPlainError("Error copying file to: " + dest + "   (" + SystemErrorText(error) + ")");
    }
}

bool IsJpegSignature(const QByteArray& head) {
    return head.size() > 3 && quint8(head[0]) == 0xFF && quint8(head[1]) == 0xD8 && quint8(head[2]) == 0xFF;
}

// What a merge action code says, and whether the description follows "Update: ".
const char* MergeActionPrefix(int code) {
    static const char* const prefixes[] = {
        "",         "Add picture ", "Update: ", "Remove picture ", "Unpublish picture ",
        "Update: ", "Update: ",     "??? ",     "Update: "};
    return code >= 0 && code < int(std::size(prefixes)) ? prefixes[code] : "??? ";
}

} // namespace

void TPict::SaveBackupFile(const QString& backupFile) {
    CvGuard("Unable to save backup file: ", [&] {
        if (Data.deleted != 0 || backupFile.isEmpty()) {
            return;
        }
        SavePreCrc();
        const QString backup = StoredPathToOsPath(backupFile);
        if (SafeFileExists(backup)) {
            return;
        }
        SetOrigExt(ExtractFileExt(FFileName));
        MarkModified();
        const QString folder = ExtractFilePath(backup);
        if (!folder.isEmpty() && !SafeDirectoryExists(folder) && !QDir().mkpath(folder)) {
            throw ECvPlainError("Error copying file to: " + backupFile + "   (Unable to create the folder)");
        }
        CopyFileNoReplace(FFileName, backup);
    });
}

void TPict::MergeDupPic(const TPict& other, const TChangedIds* changedIds) {
    CvGuard("Pict.MergeDupPic: ", [&] {
        const struct {
            QString TPict::*Text;
            void (TPict::*Set)(const QString&);
        } texts[] = {{&TPict::caption, &TPict::SetCaption},
                     {&TPict::comment, &TPict::SetComment},
                     {&TPict::author, &TPict::SetAuthor},
                     {&TPict::copyright, &TPict::SetCopyright}};
        for (const auto& t : texts) {
            if ((this->*t.Text).isEmpty() && !(other.*t.Text).isEmpty()) {
                (this->*t.Set)(other.*t.Text);
            }
        }
        if (other.Data.published != Data.published &&
            (other.Data.published == 1 || other.Data.published == 2)) {
            SetPublishedToWeb(other.Data.published);
        }
        for (const QString& keyword : other.FKeywordList) {
            if (IndexOfText(FKeywordList, keyword) < 0) {
                FKeywordList.append(keyword);
            }
        }
        if (Data.pict_date == 0 && other.Data.pict_date != 0) {
            SetPictDate(other.Data.pict_date);
        }
        if (other.GetRating() != GetRating() && other.GetRating() != 0) {
            SetRating(other.GetRating());
        }
        auto mapped = [&](const TGUID& id) { return changedIds ? changedIds->GetNewId(id) : id; };
        for (int i = 0; i < other.FAlbumIds.GetCount(); ++i) {
            const TGUID id = mapped(other.FAlbumIds.GetGuid(i));
            if (FAlbumIds.IndexOf(id) < 0) {
                AddToAlbum(id, other.GetAlbumSeq(id));
            }
        }
        for (int i = 0; i < other.FUserGrps.GetCount(); ++i) {
            const TGUID id = mapped(other.FUserGrps.GetGuid(i));
            if (!IsInGroup(id)) {
                AddToGroup(id);
            }
        }
        for (int i = 0; i < other.FArchiveIds.GetCount(); ++i) {
            const TGUID id = mapped(other.FArchiveIds.GetGuid(i));
            if (FArchiveIds.IndexOf(id) < 0) {
                FArchiveIds.Add(id);
            }
        }
    });
}

QString TPict::MergeActionText() const {
    const int code = Data.merge;
    return code == 0 ? QString() : QLatin1String(MergeActionPrefix(code)) + MergeDescr();
}

int TPict::GetMetadataItemCount() {
    return CvGuard("Pict.GetMetadataItemCount: ", [&] {
        if (!HasMetaData()) {
            return 0;
        }
        return int(ExifMetaData().size() + IptcMetaData().size() + XmpMetaData().size());
    });
}

bool TPict::IsJfifFile() const {
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return IsJpegSignature(file.read(16));
}

void TPict::GetVideoInfo(QString& info, QString& errorText) const {
    info.clear();
    errorText.clear();
    TMediaInfo media;
    try {
        media.Init();
    } catch (const std::exception& e) {
        errorText = ExceptionMessage(e);
        return;
    }
    if (media.Open(StoredPathToOsPath(FFileName))) {
        info = media.Inform();
    } else {
        errorText = "Unable to open video file: " + FFileName;
    }
    media.Close();
}
