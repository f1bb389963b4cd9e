// The writing operations of TFormExportBase: how a picture disc, an archive or their folder copy
// is laid out. A disc or image collects its pieces in the disc file tree, which refers to the
// files where they are; only the subset library, the markers and shrunk copies are made, in a
// private folder of this run. A folder destination receives every piece directly.
#include "export/discs/ExportBase.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/StaticSaver.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/SavedLocations.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "dialogs/DialogServices.h"
#include "export/burning/BurnerUI.h"
#include "export/burning/FormFormatCD.h"
#include "export/burning/ISODisc.h"
#include "imaging/PictImaging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

// "\P1\sub\a.jpg" or "P1/sub/a.jpg" as the disc tree's folder and file name.
std::pair<QString, QString> SplitDiscPath(const QString& path) {
    // Both separators are accepted and leading ones dropped, because the disc tree is addressed
    // from its root. "\P1\sub\a.jpg" becomes "P1/sub/a.jpg" and splits into "P1/sub" and "a.jpg";
    // "/a.jpg" gives an empty folder, which CopyFileToCD takes as the root.
    QString clean = QString(path).replace(u'\\', u'/');
    while (clean.startsWith(u'/')) {
        clean.remove(0, 1);
    }
    const int slash = clean.lastIndexOf(u'/');
    return slash < 0 ? std::pair{QString(), clean} : std::pair{clean.left(slash), clean.mid(slash + 1)};
}

// Copies source over dest (a link at dest is replaced, never followed) with copy_file_range,
// which lets the kernel move the data, and read/write where that is not offered. QFile::copy
// went through a temporary file in 4 KB steps, three times slower than cp.
bool CopyReplacing(const QString& source, const QString& dest) {
    // The source is opened before anything happens to dest, so an unreadable source leaves an
    // existing file there untouched.
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    // Unlinking removes a link itself rather than what it points to. Its result is not checked: if
    // something still stands at the name, O_EXCL makes the open below fail instead of writing into
    // it.
    const QByteArray target = QFile::encodeName(dest);
    ::unlink(target.constData());
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    bool kernelCopy = true;
    QByteArray buffer;
    for (;;) {
        // With null offsets the kernel advances the positions of both descriptors. The fallback
        // can therefore take over in the middle of a file and go on from the byte reached, without
        // seeking.
        ssize_t n = kernelCopy ? ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0) : -1;
        if (n < 0 && kernelCopy &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            // Only errors that mean "not offered here", such as two different file systems on some
            // kernels, switch to read and write. The buffer of 1 MiB is allocated only then, and
            // the same round goes on with the first read.
            kernelCopy = false;
            buffer.resize(1 << 20);
        }
        if (!kernelCopy) {
            n = ::read(in, buffer.data(), size_t(buffer.size()));
            // A write may take fewer bytes than asked, so the rest is offered again: of 1000 bytes
            // with 600 taken, the next write starts at 600 and asks for 400. A write that takes
            // nothing counts as a failure.
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
                if (w <= 0) {
                    n = -1;
                    break;
                }
                done += w;
            }
        }
        if (n <= 0) {
            // Zero means the end of the source was reached, the only good way out of the loop; a
            // negative value is a read, write or kernel copy error.
            ok = n == 0;
            break;
        }
    }
    ::close(in);
    // Some file systems report a failed write only at close, so its result counts too. The close
    // comes first in the expression so that it runs even when the copy has already failed. A
    // partial file is then removed.
    ok = ::close(out) == 0 && ok;
    if (!ok) {
        ::unlink(target.constData());
    }
    return ok;
}

} // namespace

// The folder is made on the first call, and later calls return the same path, ending in a
// separator, so callers can append a file name directly. After Cleanup has dropped it, the next
// call makes a new one.
QString TFormExportBase::MakePrivateWorkFolder() {
    if (!FWorkDir) {
        FWorkDir =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ambrelis-disc-XXXXXX"));
        if (!FWorkDir->isValid()) {
            // The reason is read before the reset because it belongs to the object. Dropping the
            // invalid object lets a later call try again instead of returning a folder that was
            // not made.
            const QString reason = FWorkDir->errorString();
            FWorkDir.reset();
            throw ECvPlainError("Unable to create a temporary folder: " + reason);
        }
        // QTemporaryDir makes the folder with mode 0700 already; said again so it never depends
        // on that.
        QFile::setPermissions(FWorkDir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return IncludeTrailingPathDelimiter(FWorkDir->path());
}

// Places one file in the destination. For a folder the bytes are copied before this returns; for a
// disc only the source path is entered in the tree, so that source must stay where it is until the
// burn or image is finished. Failures caught here are shown to the user and returned as false.
bool TFormExportBase::CopyFileToCD(const QString& source, const QString& dest) {
    return PlainGuard("FormExportBase.CopyFileToCD: ", [&] {
        SetStatusText("Copying " + source + " to " + dest);
        Pump();
        bool ok = true;
        try {
            if (FToFolder) {
                const QString folder = QFileInfo(dest).absolutePath();
                if (!QDir().mkpath(folder)) {
                    throw ECvPlainError("Unable to create folder " + folder + ".");
                }
                ok = CopyReplacing(source, dest);
            } else if (FDisc) {
                // The result of splitting decides the directory: "/Ndx/x" goes into "Ndx", created
                // if needed, while a bare name goes into the root, which is the disc object
                // itself.
                const auto [folder, name] = SplitDiscPath(dest);
                TISODirectoryItem* dir = folder.isEmpty() ? FDisc.get() : FDisc->FindOrAddDirectory(folder);
                // A name already in the folder keeps its first source.
                if (!dir->FindFile(name)) {
                    dir->AddFile(name, source);
                }
            }
        } catch (const std::exception& e) {
            ShowError("Unable to copy " + source + " to " + dest + ": " + ExceptionMessage(e));
            ok = false;
        }
        SetStatusText(QString());
        return ok;
    });
}

// Builds the subset library and returns false when the run is cancelled or a piece could not be
// placed. It must run before ExportPictsToCD, because the destination names used there are set in
// here by SetupDestFilenames.
bool TFormExportBase::ExportCDIndexFile(const QString& workFolder) {
    return PlainGuard("FormExportBase.ExportCDIndexFile: ", [&] {
        // In a folder destination the library is made in its final place, the Ndx folder. For a
        // disc it is made directly in the work folder and gets its Ndx path only when it is
        // entered in the tree at the end.
        const QString libFolder =
            FToFolder ? IncludeTrailingPathDelimiter(workFolder + NdxFolderName()) : workFolder;
        // An earlier export may have left its library, spelled in any case.
        const QString thumbsFile = FindFixedFileName(libFolder, kThumbsFileName);
        const QString indexFile = FindFixedFileName(libFolder, kNdxFileName);
        if (QFileInfo::exists(thumbsFile) && !QFile::remove(thumbsFile)) {
            throw ECvPlainError(QStringLiteral("Unable to delete temporary thumbnail file."));
        }
        if (QFileInfo::exists(indexFile) && !QFile::remove(indexFile)) {
            throw ECvPlainError(QStringLiteral("Unable to delete temporary ndx file."));
        }
        // Reduction comes before the index is saved, since it changes the size, date, name and
        // checksum stored for each reduced picture. The estimate is then redone with the real
        // sizes, and a result that does not fit ends the run like a cancel.
        if (FResize) {
            ReduceModImages();
            RecalcReducedSpace();
            if (!FCancelled && !SpaceIsOk()) {
                FCancelled = true;
                AddTaskLine(QStringLiteral("Images would not fit on CD/DVD after compression."));
            }
        }
        if (FCancelled) {
            AddTaskLine(QStringLiteral("Cancelled by user."));
            return false;
        }
        QDir().mkpath(libFolder);
        TAmDB subset(dbSQLite);
        bool ok = true;
        try {
            subset.ConnectToDatabases(libFolder, false);
            // The order matters: SetupDestFilenames fills the folder list of the export index and
            // the destination names, and ExportPicDirMarkers uses both to decide which folders
            // need a marker.
            SetupDestFilenames();
            ok = ExportPicDirMarkers(*subset.NdxDb);
            TCvDB& ndx = *subset.NdxDb;
            FExportIndex->SaveDbFromScratch(ndx);
            FExportIndex->SaveAllArchiveInfo(ndx);
            if (ok) {
                // The ids of the exported pictures limit the thumbnail copy to those pictures; the
                // source library may hold many more.
                TIdList ids;
                for (const auto& pict : FExportIndex->GetPictList().Picts()) {
                    ids.Add(pict->GetId());
                }
                if (FSourceIndex) {
                    FSourceIndex->CopyThumbnailsToDb(*subset.ThumbsDb, &ids, {});
                }
                SavePrefsToDb(*subset.GetSettingsDb());
                if (FSourceIndex) {
                    FSourceIndex->CopyAlbumTreeToDb(ndx, FSkipSmartAttrs);
                    // A set bit in FSkipSmartAttrs leaves that kind of data out. With the value 0
                    // both batches and saved locations are copied.
                    if (!(FSkipSmartAttrs & PictAttrBit(atBatch))) {
                        FSourceIndex->CopyBatchesToDb(ndx);
                    }
                }
                if (!(FSkipSmartAttrs & PictAttrBit(atGPSLocation))) {
                    SavedLocations().CopyLocationsToDb(ndx);
                }
                if (SetupPrintLayouts) {
                    SetupPrintLayouts(ndx);
                }
            }
        } catch (...) {
            // The databases are closed before the error travels on, so the guard outside does not
            // report it while the subset files are still open.
            subset.CloseDatabases();
            throw;
        }
        const QString writtenIndex = subset.GetNdxFilename();
        const QString writtenThumbs = subset.GetThumbsFilename();
        subset.CloseDatabases();
        // The files are entered in the tree only after the databases are closed, because the tree
        // keeps paths and the contents are read later. They are also listed for CleanupCDFiles. In
        // a folder destination they are the result itself and must not be on that list.
        if (ok && !FToFolder) {
            FCleanupFiles << writtenThumbs << writtenIndex;
            ok = CopyFileToCD(writtenThumbs, "/" + NdxFolderName() + "/" + kThumbsFileName) &&
                 CopyFileToCD(writtenIndex, "/" + NdxFolderName() + "/" + kNdxFileName);
        }
        return ok;
    });
}

// Puts the marker file of each used picture folder into the destination and adds the folder's
// record to the subset library. The first marker that cannot be copied ends the loop with false,
// and the caller then skips thumbnails, settings and albums.
bool TFormExportBase::ExportPicDirMarkers(TCvDB& db) {
    QSet<QString> used;
    for (const auto& pict : FExportIndex->GetPictList().Picts()) {
        if (!pict->GetDestFilename().isEmpty()) {
            used.insert(pict->picdir_id);
        }
    }
    TPicDirs& dirs = FExportIndex->GetPicDirs();
    for (int i = 0; i < dirs.GetCount(); ++i) {
        TPicDir* dir = dirs.GetPicDir(i);
        // Left out are folders without an exported picture, folders that belong to another
        // computer and folders whose path is missing, since no marker could be read or written
        // there.
        if (!used.contains(dir->FPicDirId) || !(dir->IsForThisHost() || dir->IsForAllHosts()) ||
            dir->IsPathMissing()) {
            continue;
        }
        const QString marker = StoredPathToOsPath(dir->IdFilename());
        const QString target =
            (FToFolder ? FWorkFolder : QStringLiteral("/")) + dir->FPicDirId + "/" + ExtractFileName(marker);
        // A marker that was already there belongs to the user's folder and is kept. Only one
        // written here for the copy is removed below, whether the copy worked or not.
        const bool written = !QFileInfo::exists(marker);
        if (written) {
            dir->WriteIdFile();
        }
        QString source = marker;
        if (!FToFolder) {
            // The tree is burned after this returns: a marker written only for the copy is gone
            // by then, so the disc takes a copy of it from the private work folder.
            source = MakePrivateWorkFolder() + dir->FPicDirId + "_" + ExtractFileName(marker);
            QFile::copy(marker, source);
            FCleanupFiles << source;
        }
        // The existence test also catches a marker that could not be written and a copy into the
        // work folder that failed, as neither result is checked above.
        const bool copied = QFileInfo::exists(source) && CopyFileToCD(source, target);
        if (written) {
            QFile::remove(marker);
        }
        if (!copied) {
            const QString text = "Unable to copy: " + source + " To: " + target;
            DialogPrompter().ShowMessage(QStringLiteral("Error"), text, true, false);
            AddTaskLine(text);
            return false;
        }
        // The host name is cleared before the record is written, so the subset library does not
        // tie the folder to this computer. Only the export index's own folder list is changed.
        dir->FHostName.clear();
        dir->AddToDb(db);
    }
    return true;
}

// Gives each exported picture its path in the destination: folder id, path below the picture
// folder, file name. With the id "P1", "sub/" below it and a.jpg, a disc gets "P1/sub/a.jpg" and a
// folder destination "/mnt/x/" gets "/mnt/x/P1/sub/a.jpg". FWorkFolder must therefore end in a
// separator.
void TFormExportBase::SetupDestFilenames() {
    PlainGuard("FormExportBase.SetupDestFilenames: ", [&] {
        TPicDirs& dirs = FExportIndex->GetPicDirs();
        dirs.Assign(FSourceIndex->GetPicDirs());
        for (const auto& pict : FExportIndex->GetPictList().Picts()) {
            TPicDir* dir = dirs.LocateLocalPicDirById(pict->picdir_id);
            // A picture without a local picture folder gets no destination name here;
            // ExportPictsToCD passes over pictures whose name is empty.
            if (!dir) {
                continue;
            }
            const bool hasPath = !dir->IsPathMissing();
            const QString below =
                hasPath ? StoredPathToOsPath(FSourceIndex->PathBelowPicDir(*pict)) : QString();
            // The name comes from the export index, so a picture that ReduceModImages turned from
            // b.png into b.jpg is also written as b.jpg.
            pict->SetDestFilename((FToFolder ? FWorkFolder : QString()) + dir->FPicDirId + "/" + below +
                                  ExtractFileName(pict->FileName()));
            if (!hasPath) {
                dir->FPath = ExtractFilePath(pict->FileName());
                dir->FAutoScan = true;
            }
        }
        FExportIndex->RecomputePicDirStats();
    });
}

void TFormExportBase::SavePrefsToDb(TCvDB& db) {
    if (AmPrefs) {
        TStaticSaver store;
        AmPrefs->Save(&db, store);
    }
}

// Makes a smaller JPEG of each picture and rewrites its entry in the export index to describe that
// copy. The original files are only read. A cancel ends the loop between two pictures.
void TFormExportBase::ReduceModImages() {
    PlainGuard("FormExportBase.ReduceModImages: ", [&] {
        AddTaskLine(QStringLiteral("Creating reduced images ..."));
        Pump();
        TPictList& list = FExportIndex->GetPictList();
        // Changing extensions can give two pictures the same name: a.png beside a.jpg becomes a
        // second a.jpg.
        list.AllowDupNames = true;
        // Shrunk copies are work files of this run in either kind of destination.
        const QString folder = MakePrivateWorkFolder();
        const int count = list.Count();
        for (int i = 0; i < count && !FCancelled; ++i) {
            TPict* pict = list.GetPict(i);
            SetProgress(qRound(double(i) / count * 100));
            Pump();
            // Other files get no entry in FShrunkSources and are exported as they are. The same
            // holds for a picture whose reduction fails: its index entry keeps the original
            // values.
            if (!IsPictureFile(pict->FileName())) {
                continue;
            }
            SetStatusText("Creating reduced image for: " + pict->FileName());
            Pump();
            QString work = MakeUniqueNumberedFilename(folder, QStringLiteral("ZCD_"), QStringLiteral(".jpg"));
            QFile::remove(work);
            int width = 0;
            int height = 0;
            if (SaveResizedImage(pict->FileName(), work, FResizeMax, FResizeFilter, FJpegQuality, width,
                                 height)) {
                // This entry is the only link to the reduced file. The name set further down is
                // the picture's old path with a .jpg extension, where there need not be a file, so
                // ExportPictsToCD looks here first.
                FShrunkSources.insert(pict->GetIdStr(), work);
                qint64 size = 0;
                TDateTime written = 0;
                TDateTime created = 0;
                GetFileSizeAndTimesUtc(work, size, written, created);
                pict->SetFilesize(size);
                pict->SetFileDate(written);
                pict->Data.file_create_dt = created;
                pict->Data.width = width;
                pict->Data.height = height;
                pict->SetPicFormat(pfmt_JPG);
                pict->SetFileName(ChangeFileExt(pict->FileName(), QStringLiteral(".jpg")));
                quint32 crc = 0;
                if (FileCrc32(work, crc)) {
                    pict->SetCrc(qint32(crc));
                }
            }
            SetStatusText(QString());
            // The name is listed even when no copy was made; CleanupCDFiles ignores files that do
            // not exist.
            FCleanupFiles << work;
        }
    });
}

void TFormExportBase::RecalcReducedSpace() {
    PlainGuard("FormExportBase.RecalcReducedSpace: ", [&] {
        // The sum starts afresh from the base size, so repeated calls do not add up. With a base
        // of 200000, pictures of 150000 and 250000 bytes give 600000.
        FRequiredSize = FBaseSize;
        for (const auto& pict : FExportIndex->GetPictList().Picts()) {
            FRequiredSize += pict->Data.filesize;
        }
    });
}

bool TFormExportBase::ExportProgramFiles(const QString&, bool) {
    return true;
}

bool TFormExportBase::ExportMusicFiles() {
    return PlainGuard("FormExportBase.ExportMusicFiles: ", [&] {
        AddTaskLine(QStringLiteral("Preparing Audio Files..."));
        SetStatusText(QStringLiteral("Copying Music files..."));
        bool ok = true;
        TCvAlbums& albums = FExportIndex->GetAlbums();
        for (int a = 0; a < albums.GetCount() && ok; ++a) {
            TCvGroup* all = albums.GetAlbum(a)->GetAllGroup();
            const QString audio = all ? all->Show.Audio : QString();
            // An album without audio, or whose audio file is gone, is passed over and does not
            // fail the export.
            if (!audio.isEmpty() && QFileInfo::exists(audio)) {
                const QString name = ExtractFileName(audio);
                const QString target = FToFolder ? FWorkFolder + "music/" + name : "/music/" + name;
                // Two albums may use the same file. In a folder the second finds it already there
                // and is skipped; on a disc CopyFileToCD keeps the first entry of that name.
                if (!(FToFolder && QFileInfo::exists(target))) {
                    ok = CopyFileToCD(audio, target);
                }
            }
            if (FCancelled) {
                ok = false;
            }
        }
        SetStatusText(QString());
        return ok;
    });
}

// Copies the pictures to the names set by SetupDestFilenames. The first failed copy or a cancel
// ends the loop with false; what was placed before stays in the destination.
bool TFormExportBase::ExportPictsToCD() {
    return PlainGuard("FormExportBase.ExportPictsToCD: ", [&] {
        AddTaskLine(QStringLiteral("Preparing Pictures..."));
        const auto& picts = FExportIndex->GetPictList().Picts();
        const int count = int(picts.size());
        for (int i = 0; i < count; ++i) {
            TPict* pict = picts[std::size_t(i)].get();
            QString dest = pict->GetDestFilename();
            if (dest.isEmpty()) {
                continue;
            }
            const QString source = FShrunkSources.value(pict->GetIdStr(), pict->FileName());
            // A file already in the destination folder is kept and the new one gets another name.
            // Without this step CopyReplacing would delete the existing file.
            if (FToFolder && QFileInfo::exists(dest)) {
                dest = MakeUniqueFilename(dest, QStringLiteral("_"));
                pict->SetDestFilename(dest);
            }
            if (!CopyFileToCD(source, dest)) {
                const QString text = "Error copying file to CD: " + source + "\r\n" + "To: " + dest;
                DialogPrompter().ShowMessage(QStringLiteral("Error"), text, true, false);
                AddTaskLine(text);
                return false;
            }
            SetProgress(qRound(double(i) / count * 100));
            // Pending events run here, so a click on Cancel can set FCancelled, which is tested
            // straight afterwards.
            Pump();
            if (FCancelled) {
                return false;
            }
        }
        return true;
    });
}

// Call this only once nothing will read the work files any more, as the disc tree refers to them
// by path. The map of shrunk copies is emptied along with the list, since its paths lead to
// deleted files.
void TFormExportBase::CleanupCDFiles() {
    for (const QString& file : std::as_const(FCleanupFiles)) {
        // A file already gone is what this wants; nothing else is lost.
        QFile::remove(file);
    }
    FCleanupFiles.clear();
    FShrunkSources.clear();
}

void TFormExportBase::StartedBurning(bool burn) {
    PlainGuard("FormExportBase.StartedBurning: ", [&] {
        if (FToFolder) {
            SetStatusText("Copying data to " + FWorkFolder);
        } else if (burn) {
            TCDBurnBaseDrive* drive = FBurnerUI ? FBurnerUI->GetCurrentDrive() : nullptr;
            SetStatusText(drive ? "Burning data to " + drive->MediaTypeDisplay() + " in " +
                                      drive->GetDisplayName()
                                : QStringLiteral("Burning data"));
        } else {
            SetStatusText(QStringLiteral("Creating ISO image file..."));
        }
    });
}

void TFormExportBase::FinishAndClose() {
    PlainGuard("FormExportBase.FinishAndClose: ", [&] {
        CleanupCDFiles();
        Cleanup();
        accept();
    });
}

// Burner objects and disc tree are released before the private folder, which QTemporaryDir deletes
// with its contents. A second call finds empty pointers and does nothing more.
void TFormExportBase::Cleanup() {
    PlainGuard("FormExportBase.Cleanup: ", [&] {
        FBurnerUI.reset();
        FBurner.reset();
        FDisc.reset();
        // The burning library has finished with the work files: the private folder goes too.
        FWorkDir.reset();
    });
}

void TFormExportBase::EraseCD(int driveIndex) {
    PlainGuard("FormExportBase.EraseCD: ", [&] {
        if (AmPrefs) {
            // The chosen drive is remembered before the question, so it is saved even when the
            // user decides not to erase.
            AmPrefs->CreateCDDrive = driveIndex;
            AmPrefs->SaveIfWritable();
        }
        if (DialogPrompter().AskYesNo(
                QStringLiteral("Warning"),
                QStringLiteral("All data on the disk will be lost. Do you want to erase "
                               "the disk?"))) {
            FormatDisc(FBurner.get(), this);
        }
    });
}

// Unlike ShowCDError, this also adds the text to the task list, which the archive wizard copies to
// its finish page after a failure.
void TFormExportBase::ShowError(const QString& text) {
    AddTaskLine(text);
    DialogPrompter().ShowMessage(QStringLiteral("Error"), text, true, false);
}

void TFormExportBase::ShowCDError(const QString& text) {
    DialogPrompter().ShowMessage(QStringLiteral("CD/DVD Error"), text, true, false);
}
