/*
 * Supports a two-way merge of picture indexes: it holds the changes for each side, picks local
 * file names for incoming pictures, downloads them and estimates time and space. FSrcMods collects
 * changes for this computer and FDestMods those for the online side. SetupNewLocalFilename tries
 * several sources for a name and passes the result through GetUnusedFilename, which also looks at
 * additions waiting in FSrcMods. The estimates read a running transfer thread when there is one
 * and otherwise use rates remembered in the registry.
 */
#include "online/sync/IndexMerge.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibRegistry.h"

#include <QFileInfo>

namespace {

const QString kLastDownloadRate = QStringLiteral("LastDownloadRate");
const QString kLastUploadRate = QStringLiteral("LastUploadRate");

std::unique_ptr<TCvIndexFile> NewChangeIndex() {
    auto index = std::make_unique<TCvIndexFile>();
    // Change indexes may hold two copies with one file name (a conflict and a re-link).
    index->GetPictList().AllowDupNames = true;
    // Nothing the merge writes may carry the account's password or security id.
    index->GetUser().WriteSecrets = false;
    return index;
}

// Whether path lies inside folder, by whole components after "." and ".." are resolved.
bool LiesInside(const QString& path, const QString& folder) {
    const QString file = CanonicalPath(path);
    QString root = CanonicalPath(folder);
    if (root.isEmpty() || file.isEmpty()) {
        return false;
    }
    if (!root.endsWith(u'/')) {
        root += u'/';
    }
    return file.startsWith(root) && file.size() > root.size();
}

// A relative name from the service: no absolute part, no "..", no empty result.
bool IsSafeRelativeName(const QString& name) {
    const QString os = StoredPathToOsPath(name);
    if (os.isEmpty() || os.startsWith(u'/') || (os.size() > 1 && os[1] == u':')) {
        return false;
    }
    const QStringList parts = os.split(u'/', Qt::SkipEmptyParts);
    return !parts.isEmpty() && !parts.contains(QStringLiteral("..")) && !parts.contains(QStringLiteral("."));
}

// Lets the result be appended to a folder that already ends in a delimiter: "//2004/a.jpg" becomes
// "2004/a.jpg".
QString StripLeadingDelimiters(QString name) {
    while (!name.isEmpty() && IsPathDelimiter(name[0])) {
        name.remove(0, 1);
    }
    return name;
}

} // namespace

TIndexMerge::TIndexMerge() {
    CvGuard("IndexMerge.Create : ", [&] {
        FSrcMods = NewChangeIndex();
        FDestMods = NewChangeIndex();
        // A rate never stored reads as 0, which the speed methods replace by kDefaultTransferRate.
        LastDownloadRate = ReadRegistryInteger(HKEY_CURRENT_USER, GetAppRegistryKey(), kLastDownloadRate, 0);
        LastUploadRate = ReadRegistryInteger(HKEY_CURRENT_USER, GetAppRegistryKey(), kLastUploadRate, 0);
    });
}

TIndexMerge::~TIndexMerge() = default;

// True when either side has something to change, so a merge that only affects the online library
// counts too.
bool TIndexMerge::GetAnyMods() const {
    return CvGuard("IndexMerge.GetAnyMods : ",
                   [&] { return FSrcMods->HasChanges() || FDestMods->HasChanges(); });
}

// Builds a list in one string: adding "new" and then "moved" to an empty text gives "new, moved".
// The separator depends only on what is already there, so an empty text after the first still
// leaves a comma.
void TIndexMerge::AddToMergeDescr(QString& descr, const QString& text) {
    PlainGuard("AddToMergeDescr : ", [&] {
        if (!descr.isEmpty()) {
            descr += QStringLiteral(", ");
        }
        descr += text;
    });
}

// Works on a copy so that the index the picture came from is not altered by the merge. The list
// takes ownership, so the returned pointer must not be deleted by the caller.
TPict* TIndexMerge::AddCopyToSrcMods(const TPict& pict) {
    return CvGuard("IndexMerge.AddCopyToSrcMods : ", [&] {
        auto copy = std::make_unique<TPict>();
        copy->AssignFields(pict);
        return FSrcMods->GetPictList().AddPictToLists(std::move(copy));
    });
}

// The counterpart for changes going to the online side, with the same ownership as
// AddCopyToSrcMods.
TPict* TIndexMerge::AddCopyToDestMods(const TPict& pict) {
    return CvGuard("IndexMerge.AddCopyToDestMods : ", [&] {
        auto copy = std::make_unique<TPict>();
        copy->AssignFields(pict);
        return FDestMods->GetPictList().AddPictToLists(std::move(copy));
    });
}

// A name is taken when the local index has it or when a picture waiting to be added in FSrcMods
// has it; the disk is not consulted here. If "a.jpg" is taken, the tries are "a_01.jpg" to
// "a_09.jpg", then "a_10.jpg" and upward until one is free.
QString TIndexMerge::GetUnusedFilename(const QString& fileName) const {
    return CvGuard("IndexMerge.GetUnusedFilename : ", [&] {
        const auto used = [&](const QString& name) {
            if (FSrcIndex && FSrcIndex->GetPictList().LocatePicByName(name)) {
                return true;
            }
            // Pictures of this merge are not yet in the local index, so they are checked
            // separately. Only additions count; a pending change of another kind does not reserve
            // its name.
            for (const auto& p : FSrcMods->GetPictList().Picts()) {
                if (p->Data.merge == pmaAdd && p->FileName() == name) {
                    return true;
                }
            }
            return false;
        };
        if (!used(fileName)) {
            return fileName;
        }
        const QString ext = ExtractFileExt(fileName);
        const QString base = fileName.left(fileName.size() - ext.size());
        for (int n = 1;; ++n) {
            const QString candidate =
                base + (n < 10 ? QStringLiteral("_0") : QStringLiteral("_")) + QString::number(n) + ext;
            if (!used(candidate)) {
                return candidate;
            }
        }
    });
}

// Gives an incoming picture its path on this computer. The numbered steps run in order, and each
// later one is tried only while name is still empty. DestFolder must be set, or an error is
// raised.
void TIndexMerge::SetupNewLocalFilename(TPict& pict) {
    CvGuard("IndexMerge.SetupNewLocalFilename : ", [&] {
        if (DestFolder.isEmpty()) {
            throw ECvPlainError(QStringLiteral("Destination not specified in SetupNewLocalFilename."));
        }
        const QString dest = IncludeTrailingPathDelimiter(StoredPathToOsPath(DestFolder));
        const QString orig = StoredPathToOsPath(pict.GetOrigFilename());
        const QString relative = pict.Locsub();
        QString name;
        // 1: the original place, when it lies inside one of this computer's online watch folders.
        if (FSrcIndex && !orig.isEmpty() && IsSafeRelativeName(orig.mid(1))) {
            const TPicDirs& dirs = FSrcIndex->GetPicDirs();
            for (int i = 0; i < dirs.GetCount() && name.isEmpty(); ++i) {
                const TPicDir* dir = dirs.GetPicDir(i);
                // A folder counts only when it is marked online, belongs to this host and has a
                // path; a watch folder of another computer says nothing about this disk.
                if (dir->FOnline && dir->IsForThisHost() && !dir->FPath.isEmpty() &&
                    LiesInside(orig, StoredPathToOsPath(dir->FPath))) {
                    name = CanonicalPath(orig);
                }
            }
        }
        // 2: the relative name below the download folder.
        const QString origName = ExtractFileName(orig);
        // The relative name is used only if it contains the original file name; otherwise the two
        // do not describe the same file and the next step is tried.
        if (name.isEmpty() && !relative.isEmpty() && !origName.isEmpty() && relative.contains(origName) &&
            IsSafeRelativeName(relative)) {
            name = dest + StoredPathToOsPath(StripLeadingDelimiters(relative));
        }
        // 3: the original name below one of the online library's folder prefixes.
        for (int i = 0; name.isEmpty() && i < FolderPrefixes.size(); ++i) {
            const QString prefix = StoredPathToOsPath(FolderPrefixes[i]);
            const qsizetype at = orig.indexOf(prefix);
            if (at >= 0) {
                const QString rest = StripLeadingDelimiters(orig.mid(at + prefix.size()));
                if (IsSafeRelativeName(rest)) {
                    name = dest + rest;
                }
            }
        }
        // Checks the finished path whichever step made it. A path outside both the download folder
        // and the watch folders is dropped, which sends the picture on to the template.
        if (!name.isEmpty() && !LiesInside(name, dest) &&
            !(FSrcIndex && FSrcIndex->IsFileInsideWatchDirs(name))) {
            name.clear();
        }
        if (!name.isEmpty()) {
            // Also when no file has the name yet: two web pictures must not be given one name.
            name = GetUnusedFilename(name);
        } else {
            // 4: a name from the template.
            name = FSrcIndex ? FSrcIndex->ComputeNewImportFilename(pict, dest, FilenameTemplate, true,
                                                                   nullptr, nullptr)
                             : dest + ExtractFileName(orig);
            if (ExtractFileExt(name).isEmpty()) {
                name += QStringLiteral(".jpg");
            }
            // The template's result gets a stricter test than the earlier steps: it must lie in
            // the download folder, and a failure raises an error because no further source of
            // names remains.
            if (!LiesInside(name, dest)) {
                throw ECvPlainError("Bad dest fname: " + name + "\r\nOrigFname = \"" +
                                    pict.GetOrigFilename() + "\"\r\nFname = \"" + pict.FileName() + "\"");
            }
            name = GetUnusedFilename(name);
        }
        // The order matters: the former file name has to be saved as the original before
        // SetFileName replaces it.
        pict.SetOrigFilename(pict.FileName());
        pict.SetFileName(name);
    });
}

// A running thread's own measurement comes first, the remembered rate otherwise. A result of zero
// or less, as before any bytes have moved, becomes the default, so the time estimates have a
// usable divisor.
qint64 TIndexMerge::ComputeUploadSpeed() const {
    return CvGuard("IndexMerge.ComputeUploadSpeed : ", [&] {
        const qint64 rate = FPicThread ? FPicThread->ComputeUploadSpeed() : LastUploadRate;
        return rate > 0 ? rate : kDefaultTransferRate;
    });
}

qint64 TIndexMerge::ComputeDownloadSpeed() const {
    return CvGuard("IndexMerge.ComputeDownloadSpeed : ", [&] {
        const qint64 rate = FDownloadThread ? FDownloadThread->ComputeDownloadSpeed() : LastDownloadRate;
        return rate > 0 ? rate : kDefaultTransferRate;
    });
}

// Remaining bytes divided by the rate, in whole units: 1000 left at a rate of 300 gives 3. The
// lower limit of 1 also covers a transfer that has moved more than was planned, where the
// difference is negative.
qint64 TIndexMerge::ComputeTimeRemainDest() const {
    return CvGuard("IndexMerge.ComputeTimeRemainDest : ", [&] {
        const qint64 moved = FPicThread ? FPicThread->GetTotalBytesUploaded() : 0;
        return std::max<qint64>(1, (FDestMods->FTransferBytes - moved) / ComputeUploadSpeed());
    });
}

qint64 TIndexMerge::ComputeTimeRemainSrc() const {
    return CvGuard("IndexMerge.ComputeTimeRemainSrc : ", [&] {
        const qint64 moved = FDownloadThread ? FDownloadThread->GetTotalBytesDownloaded() : 0;
        return std::max<qint64>(1, (FSrcMods->FTransferBytes - moved) / ComputeDownloadSpeed());
    });
}

// Concerns only the chunk now being sent by the action thread. With no such thread or no known
// chunk size there is nothing to measure, and a fixed 5 is returned.
qint64 TIndexMerge::ComputeTimeRemainNdx() const {
    return CvGuard("IndexMerge.ComputeTimeRemainNdx : ", [&] {
        if (!FActionThread || FChunkBytes <= 0) {
            return qint64(5);
        }
        const qint64 sent = FActionThread->Http().GetBytesTransferred();
        return std::max<qint64>(1, (FChunkBytes - sent) / ComputeUploadSpeed());
    });
}

qint64 TIndexMerge::ComputeUsedSpace() const {
    return CvGuard("IndexMerge.ComputeUsedSpace : ",
                   [&] { return FDestIndex ? FDestIndex->GetPictList().ComputeSpaceUsed() : qint64(0); });
}

// The net change in online space, which is negative when removals outweigh additions. A refresh
// counts the difference: a file of 500 replacing one of 300 adds 200. If the online copy cannot be
// found, the full new size is counted.
qint64 TIndexMerge::ComputeAddedSpace() const {
    return CvGuard("IndexMerge.ComputeAddedSpace : ", [&] {
        qint64 added = 0;
        for (const auto& p : FDestMods->GetPictList().Picts()) {
            switch (p->Data.merge) {
            case pmaAdd:
                added += p->Data.filesize;
                break;
            case pmaRefresh: {
                added += p->Data.filesize;
                const TPict* online =
                    FDestIndex ? FDestIndex->GetPictList().LocatePicById(p->GetId()) : nullptr;
                if (online) {
                    added -= online->Data.filesize;
                }
                break;
            }
            case pmaRemove:
            case pmaUnpublish:
                added -= p->Data.filesize;
                break;
            default:
                break;
            }
        }
        return added;
    });
}

// Downloads the listed pictures and returns only when the transfer has ended. False means the
// thread reported an error, whose text is then in ErrorText; an empty list succeeds without
// starting a thread.
bool TIndexMerge::GetPicsFromWeb(std::vector<TPict*>& list, const QString& userId) {
    return CvGuard("IndexMerge.GetPicsFromWeb : ", [&] {
        if (list.empty()) {
            return true;
        }
        TWebPicDownloadThread thread(list, LastDownloadRate, userId);
        thread.AllowedFolders = AllowedFolders;
        thread.OnProgress = OnDownloadProgress;
        thread.OnGettingPic = OnGettingPic;
        thread.OnGotPic = OnGotPic;
        // Lets the speed and time estimates read live figures during the transfer. The thread is a
        // local object, so finish must clear this pointer on both the normal and the failing path
        // before the method is left.
        FDownloadThread = &thread;
        bool ok = true;
        const auto finish = [&] {
            if (!thread.ErrorText().isEmpty()) {
                ErrorText = thread.ErrorText();
                ok = false;
            }
            const qint64 rate = thread.ComputeDownloadSpeed();
            // A small download says little about the line's speed, so its rate is not remembered.
            // The registry value is 32 bits wide, hence the cap at INT32_MAX.
            if (rate > 0 && thread.GetTotalBytesDownloaded() > kRateWorthKeeping) {
                LastDownloadRate = rate;
                WriteRegistryInteger(HKEY_CURRENT_USER, GetAppRegistryKey(), kLastDownloadRate,
                                     qint32(std::min<qint64>(rate, INT32_MAX)));
            }
            FDownloadThread = nullptr;
        };
        try {
            thread.start();
            // A stop asked for by the user ends the download after the file in transfer;
            // what came down stays, and no error is reported for it.
            RunTransferThread(thread, [this] { return Cancel; });
        } catch (...) {
            finish();
            throw;
        }
        finish();
        return ok;
    });
}
