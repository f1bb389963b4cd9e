// The file-based kinds (removable drives and remote folders): their settings, drive tests and
// names; clearing a device and writing pictures to it.
#include "devices/device/ImageDev.h"
#include "devices/device/ImageDevices.h"
#include "devices/player/IpodDevice.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "imaging/LibImageBox.h"
#include "platform/files/SafeFileReplace.h"
#include "platform/files/WholeFileCopy.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty path comes back as "/", and a path that already ends in a slash is unchanged, so the
// function can be applied twice without harm.
QString KindWithSlash(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}

// When nothing matches, FindNoCase still hands back folder plus name. That path does not exist, so
// both tests below turn it into false and need no separate "not found" case.
bool ExistsNoCase(const QString& folder, const QString& name, bool directory) {
    const QFileInfo info(FindNoCase(folder, name));
    return directory ? info.isDir() : info.isFile();
}

// A root that holds "Ndx" with both files of one of the two library forms.
bool HasLibraryFiles(const QString& root, const QString& index, const QString& thumbs) {
    // Both files must be present: an index without its thumbnail file, or the reverse, does not
    // count as a library.
    const QString ndx = FindNoCase(root, QStringLiteral("Ndx"));
    return QFileInfo(ndx).isDir() && ExistsNoCase(ndx, index, false) && ExistsNoCase(ndx, thumbs, false);
}

} // namespace

// Tests only that the two files exist by name. Neither database is opened, so true does not mean
// that the library can be read.
bool HasSqlNdx(const QString& root) {
    return HasLibraryFiles(root, kDevNdxDb, kDevThumbsDb);
}

// The older library form, with its own pair of file names in the same "Ndx" folder. A root may
// hold both forms at once, and the callers decide which one wins.
bool HasLegacyNdx(const QString& root) {
    return HasLibraryFiles(root, QStringLiteral("corvane.cnx"), QStringLiteral("amthumbs.cvd"));
}

// ---- Removable drives ------------------------------------------------------------------------------

TRemovableImageDev::TRemovableImageDev() = default;

// Reads the drive on each call and does not look at Settings, unlike IsIpod(), which answers from
// the stored type. ApplyDefaults uses this test to choose that type.
bool TRemovableImageDev::IsIpodDrive() const {
    try {
        return IsIpodAtPath(GetDevLocationPath());
    } catch (const std::exception&) {
        return false; // a drive whose system information cannot be read is no player
    }
}

// A card counts only if the marker file lies in the root and the PSP folder holds all three of
// Game, Music and SaveData. A lone "PSP" folder that someone made by hand is therefore not enough.
// Case is ignored throughout.
bool TRemovableImageDev::IsPSPDrive() const {
    try {
        const QString root = GetDevLocationPath();
        const QString psp = FindNoCase(root, QStringLiteral("PSP"));
        return ExistsNoCase(root, QStringLiteral("Memstick.ind"), false) && QFileInfo(psp).isDir() &&
               ExistsNoCase(psp, QStringLiteral("Game"), true) &&
               ExistsNoCase(psp, QStringLiteral("Music"), true) &&
               ExistsNoCase(psp, QStringLiteral("SaveData"), true);
    } catch (const std::exception&) {
        return false;
    }
}

// Needs both the System/Apps folder and the launcher in the root, since a folder named "System"
// alone is common on ordinary drives.
bool TRemovableImageDev::IsU3Drive() const {
    try {
        const QString root = GetDevLocationPath();
        const QString system = FindNoCase(root, QStringLiteral("System"));
        return QFileInfo(system).isDir() && ExistsNoCase(system, QStringLiteral("Apps"), true) &&
               ExistsNoCase(root, QStringLiteral("LaunchU3.exe"), false);
    } catch (const std::exception&) {
        return false;
    }
}

// Besides answering, this sets UseSqlNdx to the library form it found, which is why it is not
// const. The older form is tested first and wins on a disc that holds both. When neither is found,
// UseSqlNdx keeps its value.
bool TRemovableImageDev::IsDiscavoDrive() {
    try {
        if (HasLegacyNdx(GetDevLocationPath())) {
            UseSqlNdx = false;
            return true;
        }
        if (HasSqlNdx(GetDevLocationPath())) {
            UseSqlNdx = true;
            return true;
        }
    } catch (const std::exception&) {
        // A drive that cannot be read is no disc of ours.
    }
    return false;
}

// Common values come first, then the drive tests override them, so the order matters: moving the
// common block below the tests would undo the choices for each type. The first matching test wins,
// in the order iPod, PSP, U3, and anything else is generic. Paths are stored with backslashes and
// turned round only when a full path is built.
void TRemovableImageDev::ApplyDefaults() {
    TImageDevSettings& s = Settings;
    s.Loaded = true;
    s.BackupDevice = false;
    s.DisplayDevice = false;
    s.SyncMode = tsm2Way;
    s.IpodSaveOrig = true;
    s.CompressAmt = 85;
    s.ShrinkSize = dszFull;
    s.DisplayOrder = atPicDate;
    s.DisplayOrderAsc = true;
    s.DispFnameFmt.clear();
    s.BackupPath = QStringLiteral("Ambrelis");
    if (IsIpodDrive()) {
        // A player becomes a display device with an empty display path. Clearing it goes through
        // Player->CleanIpod and not through a folder of the drive.
        s.DisplayDevice = true;
        s.RemDevType = dstIpod;
        s.DisplayPath.clear();
    } else if (IsPSPDrive()) {
        // The three PSP values belong together: the type also makes MakeDisplayCopyJob date the
        // copies by file date, and makes ClearDevice empty the card's photo folder.
        s.DisplayDevice = true;
        s.RemDevType = dstPSP;
        s.ShrinkSize = dszPSP;
        s.DisplayPath = QStringLiteral("PSP\\Photo\\<Album>");
    } else if (IsU3Drive()) {
        s.RemDevType = dstU3;
        // The only type that starts as a backup device. LoadDevSettings tests BackupDevice after
        // the defaults are applied, so such a drive also gets IncludeSmart and IncludeEmpty.
        s.BackupDevice = true;
        s.BackupPath = QStringLiteral("Documents\\Ambrelis");
    } else {
        s.RemDevType = dstGeneric;
        s.ShrinkSize = dszVGA;
        s.DisplayPath = QStringLiteral("Ambrelis\\");
        s.DispFnameFmt = QStringLiteral("<Album>\\<Sequence>_<FileName>");
    }
}

// The drive type must already be set in Settings, because it decides what is read. A CD or DVD is
// only tested for a device library, a floppy is not touched, and other drives read their settings
// file or fall back to ApplyDefaults.
void TRemovableImageDev::LoadDevSettings() {
    try {
        IsDiscavoDisc = false;
        if (Settings.RemDevType == dstCDDVD) {
            IsDiscavoDisc = IsDiscavoDrive();
        } else if (Settings.RemDevType != dstFloppy) {
            const TRemovableDevType listed = Settings.RemDevType;
            Settings.LoadFromFile(GetSettingsFilePath());
            if (!Settings.Loaded) {
                ApplyDefaults();
            } else if (listed == dstCDDVD || listed == dstFloppy) {
                Settings.RemDevType = listed;
            }
        }
        // A backup includes smart and empty albums whatever the settings file says, so this has to
        // follow the loading.
        if (Settings.BackupDevice) {
            Settings.IncludeSmart = true;
            Settings.IncludeEmpty = true;
        }
        // Reached only when nothing above threw. After an error the flag keeps its old value and
        // the failure is only logged.
        SettingsLoaded = true;
    } catch (const std::exception& e) {
        AddToLog("Loading the settings of " + Location + ": " + ExceptionMessage(e));
    }
}

// The library's own row is saved first, so a drive that refuses the file still has its settings
// there. A failure of either step is logged and returned as false, never thrown.
bool TRemovableImageDev::SaveDevSettings(TCvDB& db) {
    try {
        SaveToStatic(db);
        // An import-only drive without a settings file is left as it is: saving must not put a new
        // file on a camera card. A file that is already there is still updated.
        if (IsImportOnly() && !QFileInfo::exists(GetSettingsFilePath())) {
            return true;
        }
        return Settings.SaveToFile(GetSettingsFilePath());
    } catch (const std::exception& e) {
        AddToLog("Saving the settings of " + Location + ": " + ExceptionMessage(e));
        return false;
    }
}

// The copy made by QString(...) is needed because replace() works in place. With a location of
// "/media/stick" and the U3 default this gives "/media/stick/Documents/Ambrelis", without a
// trailing slash, unlike the remote kind.
QString TRemovableImageDev::FullBackupPath() const {
    return GetDevLocationPath() + QString(Settings.BackupPath).replace(u'\\', u'/');
}

// The result is still a pattern: placeholders stay in it, as in "/media/card/PSP/Photo/<Album>",
// so it cannot be used as a folder before they are filled in.
QString TRemovableImageDev::FullDisplayPathFormat() const {
    return GetDevLocationPath() + QString(Settings.DisplayPath).replace(u'\\', u'/');
}

// Goes by the type in Settings, so a call made before the type is known returns the plain name.
// For an iPod, the model the open player already knows is preferred, and the system information
// file is searched only without one.
QString TRemovableImageDev::ComputeDescription() const {
    return PlainGuard("ImageDev.ComputeDescription : ", [&] {
        if (IsIpod()) {
            const TIpodModel* model = Player ? Player->Model : nullptr;
            if (!model) {
                try {
                    model = IpodModels().FindFromSysInfo(
                        TIpodPaths::FromRoot(GetDevLocationPath()).SysInfoPath, false);
                } catch (const std::exception&) {
                    model = nullptr; // an unreadable system information names no model
                }
            }
            // Tested before the model name, so a model whose two numbers differ is shown as
            // unknown with the number string, even if it carries a name.
            if (model && model->ModelNumber != model->ModelNumStr) {
                return Name + " (Unknown iPod model: " + model->ModelNumStr + ")";
            }
            if (model && !model->ModelName.isEmpty()) {
                return Name + " (" + model->ModelName + ")";
            }
            return Name + " (iPod)";
        }
        if (IsPSP()) {
            return Name + " (PSP)";
        }
        return Name;
    });
}

// The description is built from Name, so Name must be assigned first. Both are compared, because
// the description can change under an unchanged name, for example once the iPod model can be read.
bool TRemovableImageDev::SetupDeviceName(const QString& displayName) {
    return PlainGuard("RemovableImageDev.SetupDeviceName : ", [&] {
        const QString oldName = Name;
        const QString oldDescr = Descr;
        Name = displayName;
        Descr = ComputeDescription();
        return Name != oldName || Descr != oldDescr;
    });
}

// ---- Remote devices --------------------------------------------------------------------------------

TRemoteImageDev::TRemoteImageDev() {
    // A remote device has usable settings from the start, even if LoadDevSettings is never called
    // or fails.
    SetupDefaults();
}

// Unlike a removable drive, a remote folder starts with the local library as the master of a sync
// and with an empty display path, so FullDisplayPathFormat yields the root itself.
void TRemoteImageDev::SetupDefaults() {
    PlainGuard("TRemoteImageDev.SetupDefaults: ", [&] {
        TImageDevSettings& s = Settings;
        s.RemDevType = dstGeneric;
        s.DisplayDevice = false;
        s.BackupDevice = false;
        s.SyncMode = tsmLocalMaster;
        s.IpodSaveOrig = true;
        s.CompressAmt = 85;
        s.ShrinkSize = dszVGA;
        s.DisplayOrder = atPicDate;
        s.DisplayOrderAsc = true;
        s.DisplayPath.clear();
        s.DispFnameFmt = QStringLiteral("<Album>\\<Sequence>_<FileName>");
    });
}

void TRemoteImageDev::LoadDevSettings() {
    try {
        Settings.LoadFromFile(GetSettingsFilePath());
        if (!Settings.Loaded) {
            SetupDefaults();
        }
        // The defaults do not set this flag, so it is set here for both cases.
        Settings.Loaded = true;
        SettingsLoaded = true;
        // The SQL form wins when the folder holds both, the reverse of IsDiscavoDrive. UseSqlNdx
        // is only ever switched off here; with no library at all it keeps its value.
        if (!HasSqlNdx(GetDevLocationPath()) && HasLegacyNdx(GetDevLocationPath())) {
            UseSqlNdx = false;
        }
    } catch (const std::exception& e) {
        AddToLog("Loading the settings of " + Location + ": " + ExceptionMessage(e));
    }
}

// The settings file is written whether or not one existed, since a remote folder has no
// import-only exception here.
bool TRemoteImageDev::SaveDevSettings(TCvDB& db) {
    try {
        SaveToStatic(db);
        return Settings.SaveToFile(GetSettingsFilePath());
    } catch (const std::exception& e) {
        AddToLog("Saving the settings of " + Location + ": " + ExceptionMessage(e));
        return false;
    }
}

QString TRemoteImageDev::FullBackupPath() const {
    // The slash is added after the join. With an empty BackupPath the location path already ends
    // in one and is returned without a second.
    return KindWithSlash(GetDevLocationPath() + QString(Settings.BackupPath).replace(u'\\', u'/'));
}

QString TRemoteImageDev::FullDisplayPathFormat() const {
    return GetDevLocationPath() + QString(Settings.DisplayPath).replace(u'\\', u'/');
}

// ---- Writing pictures ------------------------------------------------------------------------------

namespace {

constexpr const char* kSavePicError = "Unable to add/update image on device: ";

// A copy whose date cannot be set (some network shares refuse) is still a good copy: the
// failure is logged and the copy goes on.
QString DateFile(const QString& file, const QDateTime& date) {
    if (!date.isValid()) {
        return {};
    }
    const qint64 ms = date.toMSecsSinceEpoch();
    struct timespec times[2]{};
    // UTIME_OMIT leaves the access time alone; only the modification time in times[1] is set.
    times[0].tv_nsec = UTIME_OMIT;
    // Division truncates towards zero, so dates before 1970 need the seconds rounded down and a
    // positive remainder. For -1500 ms: -1500 / 1000 is -1, less 1 gives -2 s, and (-500 + 1000) %
    // 1000 gives 500 ms, together -1.5 s. For -2000 ms the remainder is 0 and the seconds stay -2.
    times[1].tv_sec = time_t(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    times[1].tv_nsec = long(((ms % 1000) + 1000) % 1000) * 1000000L;
    if (::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        AddToLog("Unable to set the date of " + file + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    }
    // The empty string means "no error" to the copy that calls this as its Finish step. Returning
    // the message instead would discard a good copy over its date.
    return {};
}

// Reads the device and the picture but changes neither, and gathers everything the file work
// needs, so that step no longer has to touch them. Flush stays false, and callers that need it set
// it themselves.
TDisplayCopyJob MakeDisplayCopyJob(const TImageDev& device, const TPict& pict) {
    TDisplayCopyJob job;
    job.Dest = pict.GetDestFilename();
    if (job.Dest.isEmpty()) {
        throw ECvPlainError(QStringLiteral("Unable to save image to device (DestFilename=NULL)"));
    }
    // Checked before any folder is made or file written, because WriteDisplayCopyFile does not
    // test the destination again.
    if (!IsStrictlyUnder(job.Dest, device.Location)) {
        throw ECvPlainError("Unable to copy file to: " + job.Dest);
    }
    job.Source = pict.FileName();
    job.Width = device.Settings.GetDisplayWidth();
    job.Height = device.Settings.GetDisplayHeight();
    // One missing dimension switches resizing off altogether. Both are zeroed because the later
    // steps test Width alone: 640 by 0 must become 0 by 0, or it would be taken for a resize.
    if (job.Width < 1 || job.Height < 1) {
        job.Width = job.Height = 0;
    }
    job.Quality = device.Settings.CompressAmt > 0 ? device.Settings.CompressAmt : 85;
    // The picture date is local time, the file date UTC.
    const bool fileDate = device.IsPSP() || pict.Data.pict_date <= 0;
    // PSP copies and pictures without a picture date take the file date. If the chosen date is not
    // positive, job.Date stays invalid and DateFile leaves the new file's own time.
    const TDateTime date = fileDate ? pict.Data.filedate : pict.Data.pict_date;
    if (date > 0) {
        job.Date =
            fileDate ? DateTimeToQDateTime(date) : DateTimeToQDateTime(date, QTimeZone::systemTimeZone());
    }
    return job;
}

void WriteDisplayCopyFile(TDisplayCopyJob& job) {
    if (!QDir().mkpath(QFileInfo(job.Dest).absolutePath())) {
        throw ECvPlainError("Unable to copy file to: " + job.Dest);
    }
    // Full size means a plain copy of the bytes, with no decoding and no loss of quality. OutWidth
    // and OutHeight stay 0, and TakeDisplayCopy does not read them in this case.
    if (job.Width == 0) {
        WholeCopyOptions options;
        options.Flush = job.Flush;
        // Runs on the temporary file, so the copy already has its date when it appears under its
        // final name.
        options.Finish = [&](const QString& temp) { return DateFile(temp, job.Date); };
        const QString error = CopyFileThroughTemp(job.Source, job.Dest, options);
        if (!error.isEmpty()) {
            AddToLog(error);
            throw ECvPlainError("Unable to copy file to: " + job.Dest);
        }
        job.OutSize = QFileInfo(job.Dest).size();
        return;
    }
    TCvImageBox box;
    // Decoded at a reduced scale when the format allows it (JPEG), then fitted exactly.
    if (!box.LoadThumbnail(job.Source, qint16(std::min(job.Width, 32767)),
                           qint16(std::min(job.Height, 32767)), 6) &&
        !box.Load(job.Source)) {
        throw ECvPlainError("Unable to save image to device. Unable to load: " + job.Source);
    }
    // Fitted into the display size, never enlarged: a small picture keeps its own size.
    if (box.ImageWidth() > job.Width || box.ImageHeight() > job.Height) {
        box.OpResizeEx(job.Width, job.Height, 6, true);
    }
    box.Set_JPEG_SaveQuality(qint16(job.Quality));
    QByteArray bytes;
    // An empty result counts as a failure, so a picture already at Dest is not replaced by an
    // empty file.
    if (!box.SaveToStream(bytes, 4) || bytes.isEmpty()) {
        throw ECvPlainError("Unable to save image to device:" + job.Source);
    }
    // Written whole under a hidden name, so a failed save leaves no half picture behind.
    WholeCopyOptions options;
    options.Flush = job.Flush;
    options.Finish = [&](const QString& temp) { return DateFile(temp, job.Date); };
    const QString error = WriteFileThroughTemp(job.Dest, bytes, options);
    if (!error.isEmpty()) {
        AddToLog(error);
        throw ECvPlainError("Unable to save image to device:" + job.Source);
    }
    job.OutSize = bytes.size();
    // Taken from the box after the resize, so these are the sizes of the written picture and not
    // of the source.
    job.OutWidth = box.ImageWidth();
    job.OutHeight = box.ImageHeight();
}

} // namespace

TDisplayCopyJob TImageDev::DisplayCopyJob(const TPict& pict) const {
    return PlainGuard(kSavePicError, [&] { return MakeDisplayCopyJob(*this, pict); });
}

void TImageDev::WriteDisplayCopy(TDisplayCopyJob& job) {
    PlainGuard(kSavePicError, [&] { WriteDisplayCopyFile(job); });
}

// Call it only after WriteDisplayCopy has succeeded: until then OutWidth and OutHeight are 0 and
// Dest may not exist. The old path becomes the original name and the picture then points at the
// copy. A full-size copy keeps the width and height it had.
void TImageDev::TakeDisplayCopy(TPict& pict, const TDisplayCopyJob& job) {
    if (job.Width > 0) {
        pict.Data.width = job.OutWidth;
        pict.Data.height = job.OutHeight;
    }
    pict.SetOrigFilename(job.Source);
    pict.SetFileName(job.Dest);
}

// Uses the inner functions and not the three public steps, so the whole save runs under one guard.
// If the writing throws, TakeDisplayCopy is not reached and the picture keeps its file name.
void TImageDev::SavePicToDevice(TPict& pict) {
    PlainGuard(kSavePicError, [&] {
        TDisplayCopyJob job = MakeDisplayCopyJob(*this, pict);
        // A single save has no later sync of the device to rely on, so the copy is flushed at
        // once.
        job.Flush = true;
        WriteDisplayCopyFile(job);
        TakeDisplayCopy(pict, job);
    });
}

// The image data is not written again: only the write permission, the place and the date of the
// existing file are brought up to date.
void TImageDev::UpdateDisplayImageOnDevice(TPict& pict) {
    CvGuard("ImageDev.UpdateDisplayImageOnDevice : ", [&] {
        const QString current = pict.FileName();
        if (!IsStrictlyUnder(current, Location)) {
            AddToLog("Device picture outside the device skipped: " + current);
            return;
        }
        // Adds the owner's write bit to the existing ones, since a read-only file could not be
        // opened for writing below to set its date.
        QFile(current).setPermissions(QFile(current).permissions() | QFileDevice::WriteOwner);
        const QString dest = pict.GetDestFilename();
        if (!dest.isEmpty() && dest != current) {
            if (!IsStrictlyUnder(dest, Location)) {
                AddToLog("Device destination outside the device skipped: " + dest);
                return;
            }
            QDir().mkpath(QFileInfo(dest).absolutePath());
            // QFile::rename does not overwrite. If the destination exists or the move fails, the
            // picture keeps its current name, and the date below is set on the file where it still
            // lies.
            if (QFile::rename(current, dest)) {
                pict.SetFileName(dest);
            }
        }
        QFile file(pict.FileName());
        // setFileTime works only on an open file. Without a file date, or if the file cannot be
        // opened, the time is left as it is.
        if (pict.Data.filedate > 0 && file.open(QIODevice::ReadWrite)) {
            file.setFileTime(DateTimeToQDateTime(pict.Data.filedate), QFileDevice::FileModificationTime);
        }
    });
}

// ---- Clearing --------------------------------------------------------------------------------------

bool TImageDev::DeleteDeviceFile(const QString& file) {
    // False means either refused or not removed, and callers treat both alike. The log tells a
    // refusal apart.
    if (!IsStrictlyUnder(file, Location)) {
        AddToLog("Clearing the device: skipped a file outside it: " + file);
        return false;
    }
    if (TCvIndexFile* library = DeviceLibrary().Index) {
        // Mirrors of device pictures (outside every watch folder) are no library pictures.
        if (library->IsFileInsideWatchDirs(file)) {
            AddToLog("Clearing the device: kept a picture of the library: " + file);
            return false;
        }
    }
    return QFile::remove(file);
}

bool TImageDev::DeleteDeviceTree(const QString& folder, bool recreate) {
    if (!IsStrictlyUnder(folder, Location)) {
        AddToLog("Clearing the device: skipped a folder that is not below it: " + folder);
        return false;
    }
    TCvIndexFile* library = DeviceLibrary().Index;
    // The made-up name "x" turns the folder into a file path for the first test, as in
    // "/media/card/Photo/x"; no such file has to exist. The folder is refused as a whole because
    // the recursive removal below does not check file by file.
    if (library && (library->IsFileInsideWatchDirs(KindWithSlash(folder) + "x") ||
                    library->GetPicDirs().IsPathWithinWatchFolders(KindWithSlash(folder), true))) {
        AddToLog("Clearing the device: kept a folder that holds library pictures: " + folder);
        return false;
    }
    const QFileInfo info(folder);
    bool done = true;
    // A missing folder counts as done. A link to a folder is not entered, so the files it points
    // to stay.
    if (info.isDir() && !info.isSymLink()) {
        // The index folder stays: it holds the log that records this clearing (and a U3
        // drive's index files). QDir::removeRecursively does not follow links out of the tree.
        const QString keep = QDir::cleanPath(GetNdxPath());
        // Hidden and system entries are listed too, since anything left out here would remain on
        // the device while the clearing reported success.
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            if (QDir::cleanPath(entry.absoluteFilePath()) == keep) {
                continue;
            }
            // A link to a folder is removed as a file, which deletes the link and leaves its
            // target alone.
            const bool removed = entry.isDir() && !entry.isSymLink()
                                     ? QDir(entry.absoluteFilePath()).removeRecursively()
                                     : QFile::remove(entry.absoluteFilePath());
            // One entry that cannot be removed does not stop the rest; it only makes the final
            // result false.
            done &= removed;
        }
        if (!recreate && !QFileInfo::exists(keep)) {
            // rmdir removes only an empty folder, so one that still holds undeleted entries stays.
            QDir().rmdir(folder);
        }
    }
    if (recreate) {
        QDir().mkpath(folder);
    }
    return done;
}

// Starts a new document, so the earlier sync log is replaced by a single "Cleared" entry with the
// local time.
void TImageDev::WriteClearedLog() {
    const QString path = GetSyncLogPath();
    if (!IsStrictlyUnder(path, Location)) {
        return;
    }
    TXML doc;
    doc.Root()->SetName(QStringLiteral("SyncLog"));
    TXMLNode* entry = doc.Root()->AddChild(QStringLiteral("Cleared"));
    entry->AddAttribute(QStringLiteral("Date"), USAFloatToStr(NowLocal()));
    // The index folder may not exist yet, for instance on a device that was never synced.
    QDir().mkpath(QFileInfo(path).absolutePath());
    ReplaceFileSafely(path, doc.GetString().toUtf8());
}

// The order matters: files are closed before they are deleted, the log is written before the
// pictures go, and the index is emptied last because its picture list drives the deletion.
// Exceptions end here, and the user sees one message at the end for any counted failure.
void TImageDev::ClearDevice() {
    bool failed = false;
    try {
        CloseAllFiles();
        const QString root = GetDevLocationPath();
        // A U3 drive keeps its index files. On other devices the files of both library forms are
        // removed by name, and anything else in the folder stays.
        if (!IsU3()) {
            const QString ndx = GetNdxPath();
            for (const QString& name :
                 {QStringLiteral("showvell.cnx"), QStringLiteral("showvell.cvd"),
                  QStringLiteral("corvane.cnx"), QStringLiteral("amthumbs.cvd"), kDevNdxDb, kDevThumbsDb}) {
                const QString file = FindNoCase(ndx, name);
                if (QFileInfo::exists(file) && !DeleteDeviceFile(file)) {
                    failed = true;
                }
            }
        }
        WriteClearedLog();
        if (Settings.DisplayDevice && IsIpod()) {
            Player->CleanIpod(root, true);
        } else if (Settings.DisplayDevice && IsPSP()) {
            const QString psp = FindNoCase(FindNoCase(root, QStringLiteral("psp")), QStringLiteral("photo"));
            failed |= !DeleteDeviceTree(psp, false);
            // Only a display folder below the root is removed whole: an empty one is the card.
            const QString display = Settings.DisplayPathRoot();
            if (!display.isEmpty() && IsStrictlyUnder(root + QString(display).replace(u'\\', u'/'), root)) {
                failed |= !DeleteDeviceTree(root + QString(display).replace(u'\\', u'/'), true);
            } else {
                for (const auto& pict : Index->GetPictList().Picts()) {
                    if (QFileInfo::exists(pict->FileName())) {
                        DeleteDeviceFile(pict->FileName());
                    }
                }
            }
        } else {
            // Indexed pictures go first, one by one, as they may lie outside the display folder.
            // The existence test keeps files that are already gone from being tried.
            for (const auto& pict : Index->GetPictList().Picts()) {
                if (QFileInfo::exists(pict->FileName())) {
                    DeleteDeviceFile(pict->FileName()); // one that fails stays, as promised
                }
            }
            const QString display = GetDisplayPath();
            // If the display path is the root itself, only the indexed pictures are deleted, so
            // other files on the drive survive.
            if (QDir::cleanPath(display) != QDir::cleanPath(root) && IsStrictlyUnder(display, root)) {
                failed |= !DeleteDeviceTree(display, true);
            }
        }
        // Skipped when an exception was thrown above, so the index then still lists the pictures.
        ImagesLoaded = false;
        Index->Clear();
    } catch (const std::exception& e) {
        AddToLog("Clearing the device " + Location + ": " + ExceptionMessage(e));
        failed = true;
    }
    if (failed && DeviceLibrary().ShowError) {
        DeviceLibrary().ShowError(QStringLiteral("An error occurred while clearing the device.\r\nAll "
                                                 "existing files and folders were not removed."),
                                  QStringLiteral("Error clearing device."));
    }
}
