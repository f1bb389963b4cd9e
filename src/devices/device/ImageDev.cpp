/*
 * Represents one device in the device list: where its files lie, how its row in device_settings is
 * saved and loaded, and which of its pictures a tree selection shows. The paths build on each
 * other, from Location through GetDisplayPath and GetNdxPath to the index, thumbnail and log
 * files, so a change of Location or of the Settings roles moves all that follow. SelectionChanged
 * loads the settings if needed and then rebuilds DevFilter. Pictures come from the device's own
 * Index, while GetThumbnail may borrow from the library shared through DeviceLibrary.
 */
#include "devices/device/ImageDev.h"
#include "devices/player/IpodDevice.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "devices/device/ImageDevices.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

// One object for the whole process, created at first use. Its Index may be null and its
// RequestThumbnail empty; GetThumbnail tests both before use.
TDeviceLibrary& DeviceLibrary() {
    static TDeviceLibrary library;
    return library;
}

namespace {

QString WithSlash(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}

// Stored folders use "\"; the file system "/".
QString OsFolder(const QString& stored) {
    // On Linux "\" is an ordinary character in a file name, so an unconverted "Pics\2020" would
    // name one folder instead of two levels.
    QString folder = stored;
    folder.replace(u'\\', u'/');
    return folder;
}

// The path made absolute and clean; existing parts resolved without following a final link.
QString CanonicalOf(const QString& path) {
    const QFileInfo info(QDir::cleanPath(path));
    // A link is judged by where it lies, not by where it leads: its folder is resolved and its own
    // name kept. Resolving the link itself would give the path of its target.
    if (info.isSymLink()) {
        const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
        return parent.isEmpty() ? info.absoluteFilePath() : parent + u'/' + info.fileName();
    }
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) {
        return canonical;
    }
    // Missing: its parent's canonical form with the name.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    // When the parent is missing too, nothing can be resolved and the plain absolute path is used.
    return parent.isEmpty() ? info.absoluteFilePath() : parent + u'/' + info.fileName();
}

} // namespace

// Tells whether a path lies below the root, after links in its folders are resolved. An empty path
// or root gives false, and so does the root itself.
bool IsStrictlyUnder(const QString& path, const QString& root) {
    if (path.isEmpty() || root.isEmpty()) {
        return false;
    }
    const QString base = CanonicalOf(root);
    const QString target = CanonicalOf(path);
    // The slash keeps neighbours apart: with root "/media/usb", "/media/usb2/a" does not start
    // with "/media/usb/". The size test matters for root "/", where the root would otherwise count
    // as lying under itself.
    return target.startsWith(WithSlash(base)) && target.size() > WithSlash(base).size();
}

// Finds a file whose name may be spelled in another case on the device. The exact spelling wins,
// then the first entry that differs only in case. If there is none, the path comes back with the
// name as given, so the result need not exist and can serve for creating the file.
QString FindNoCase(const QString& folder, const QString& name) {
    const QString base = WithSlash(folder);
    if (QFileInfo::exists(base + name)) {
        return base + name;
    }
    const QStringList entries = QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            return base + entry;
        }
    }
    return base + name;
}

// Accepts "P" followed by digits only: "P12" passes, while "P", "p12" and "P12a" do not.
bool IsDevicePicDirId(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^P\\d+$"));
    return pattern.match(id).hasMatch();
}

// ---- TImageDev -------------------------------------------------------------------------------------

TImageDev::TImageDev()
    : DevId(NewGuidString()), DevFilter(std::make_unique<TPicFilter>()),
      Index(std::make_unique<TCvIndexFile>()), Player(std::make_shared<TIpodDevice>()) {}

TImageDev::~TImageDev() {
    // An exception that leaves a destructor ends the program, so a failure to close is only
    // logged.
    try {
        CloseAllFiles();
    } catch (const std::exception& e) {
        AddToLog("Closing a device's files: " + ExceptionMessage(e));
    }
}

std::function<bool(TImageDev&)>& TImageDev::PropertyEditor() {
    static std::function<bool(TImageDev&)> editor;
    return editor;
}

bool TImageDev::IsImportOnly() const {
    // A device that is neither removable nor remote is import only whatever its settings say; the
    // BackupDevice and DisplayDevice flags count only for the others.
    return (!IsRemovable() && !IsRemote()) || Settings.IsImportOnly();
}

bool TImageDev::SyncLogExists() const {
    return QFileInfo::exists(GetSyncLogPath());
}

QString TImageDev::GetDevLocationPath() const {
    return WithSlash(Location);
}

QString TImageDev::GetSettingsFilePath() const {
    return FindNoCase(Location, kSettingsFile);
}

QString TImageDev::GetDisplayPath() const {
    QString sub;
    // Backup is tested first and wins when both roles are set. Location "/media/usb" with
    // BackupPath "Pics\2020" gives "/media/usb/Pics/2020/"; with neither role sub stays empty and
    // the result is "/media/usb/".
    if (Settings.BackupDevice) {
        sub = Settings.BackupPath;
    } else if (Settings.DisplayDevice) {
        sub = Settings.DisplayPathRoot();
    }
    return WithSlash(GetDevLocationPath() + OsFolder(sub));
}

QString TImageDev::GetNdxPath() const {
    // An iPod used for display keeps its index in a fixed folder at the device root, independent
    // of DisplayPath. Elsewhere the index folder lies inside the display path.
    if (Settings.DisplayDevice && IsIpod()) {
        return GetDevLocationPath() + QStringLiteral("Ambrelis/Ndx/");
    }
    return WithSlash(FindNoCase(GetDisplayPath(), QStringLiteral("Ndx")));
}

QString TImageDev::GetNdxFileName() const {
    // Without UseSqlNdx the name depends on the role, so switching DisplayDevice makes the device
    // look for another index file. With it both roles share one name. GetThumbsFileName chooses in
    // the same way, and the two must stay in step.
    if (!UseSqlNdx) {
        return FindNoCase(GetNdxPath(), Settings.DisplayDevice ? QStringLiteral("showvell.cnx")
                                                               : QStringLiteral("corvane.cnx"));
    }
    return FindNoCase(GetNdxPath(), kDevNdxDb);
}

QString TImageDev::GetThumbsFileName() const {
    if (!UseSqlNdx) {
        return FindNoCase(GetNdxPath(), Settings.DisplayDevice ? QStringLiteral("showvell.cvd")
                                                               : QStringLiteral("amthumbs.cvd"));
    }
    return FindNoCase(GetNdxPath(), kDevThumbsDb);
}

QString TImageDev::GetSyncLogPath() const {
    return FindNoCase(GetNdxPath(), kSyncLogFile);
}

bool TImageDev::EditProperties() {
    // Without an editor set the answer is false, the same as when the editor itself returns false.
    return PropertyEditor() && PropertyEditor()(*this);
}

bool TImageDev::SaveDevSettings(TCvDB& db) {
    SaveToStatic(db);
    return true;
}

bool TImageDev::HasImages() const {
    return !Index->GetPictList().FilteredPicts().empty();
}

QString TImageDev::FullBackupPath() const {
    // A device has no answer to this question, so each call throws.
    throw ECvPlainError(QStringLiteral("Should not use ImageDev.FullBackupPath"));
}

int TImageDev::GetImageIndex() const {
    // The order decides when several tests hold: the iPod, PSP, U3 and Discavo tests come before
    // those on RemDevType, and 24 is left for whatever matches none.
    if (IsIpod()) {
        return 29;
    }
    if (IsPSP()) {
        return 30;
    }
    if (IsU3()) {
        return 35;
    }
    if (IsDiscavo()) {
        return 33;
    }
    if (IsRemovable() && Settings.RemDevType == dstCDDVD) {
        return 31;
    }
    if (IsRemovable() && Settings.RemDevType == dstFloppy) {
        return 32;
    }
    return 24;
}

void TImageDev::ClearDevFilter() {}

void TImageDev::Abort() {
    // Lock is not taken here, unlike in CloseAllFiles, so this method does not itself wait for a
    // holder of the lock.
    if (IsIpod() && Player) {
        Player->Abort();
    }
}

void TImageDev::CloseAllFiles() {
    // Once ThumbDb is reset a further call skips this block, so closing by hand before the
    // destructor runs is fine.
    if (ThumbDb) {
        // The on-demand reader holds the connection: it goes with it.
        Index->GetPictList().OnLoadThumbnail = {};
        ThumbDb->SetConnected(false);
        ThumbDb.reset();
    }
    if (Player) {
        // The lock is held while the files close, so that no other holder of it is in the middle
        // of using them.
        std::lock_guard guard(Player->Lock);
        Player->CloseFiles();
    }
}

bool TImageDev::SetupDeviceName(const QString& text) {
    // Name and Descr are kept equal. The result tells whether either of them changed: false means
    // both already held the text.
    if (Name != text || Descr != text) {
        Name = text;
        Descr = text;
        return true;
    }
    return false;
}

QString TImageDev::GetImportFolder() const {
    // The conditional binds weaker than &&, so the global value needs both UseGlobal and existing
    // preferences. If AmPrefs is null the device's own value is used even with UseGlobal set. The
    // other import getters below follow the same rule.
    return UseGlobal && AmPrefs ? AmPrefs->ImportFixedPart : ImportFolderTemplate;
}

QString TImageDev::GetImportFilename() const {
    const QString name = UseGlobal && AmPrefs ? AmPrefs->ImportDynamicFilename : ImportFilenameTemplate;
    // An empty template, from either source, falls back to the picture's own file name tag, so the
    // result is never empty.
    return name.isEmpty() ? QStringLiteral("<FileName>") : name;
}

bool TImageDev::ImportAutoRotate() const {
    return UseGlobal && AmPrefs ? AmPrefs->ImportAutoRotate : AutoRotate;
}

bool TImageDev::ImportUseFileDates() const {
    return UseGlobal && AmPrefs ? AmPrefs->ImportUseFileDates : UseFileDates;
}

bool TImageDev::ImportRemoveSrc() const {
    return UseGlobal && AmPrefs ? AmPrefs->ImportRemoveSrc : RemoveAfterImport;
}

std::vector<TPict*> TImageDev::FilteredPicts() {
    return Index->GetPictList().FilteredPicts();
}

bool TImageDev::IsSelected(const TPict& pict) const {
    // When SelectedTest is set it replaces the picture's own FSelected flag and is not combined
    // with it.
    return SelectedTest ? SelectedTest(pict) : pict.FSelected;
}

void TImageDev::OnPicImported(const QString& fileName) {
    if (PicImported) {
        PicImported(fileName);
    }
}

void TImageDev::PicWasDeleted(const QString& fileName) {
    // The entry is only marked deleted and stays in the list; a name the index does not know is
    // ignored.
    if (TPict* pict = Index->GetPictList().LocatePicByName(fileName)) {
        pict->SetDeleted(true);
    }
}

// ---- device_settings -------------------------------------------------------------------------------

void TImageDev::SaveToStatic(TCvDB& db) {
    CvGuard("Error with TImageDevice.SaveToStatic: ", [&] {
        const auto q = [&db](const QString& text) { return db.QuotedString(text); };
        const auto b = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
        // The subtype is stored for removable devices only; others get an empty text, even if
        // RemDevType is set.
        const QString subtype = IsRemovable() ? RemDevTypeName(Settings.RemDevType) : QString();
        const QString type = StaticTypeName();
        db.ExecSQL("update device_settings set seq=" + QString::number(Seq) + ", name=" + q(Name) +
                   ", location=" + q(Location) + ", dev_type=" + q(type) + ", dev_subtype=" + q(subtype) +
                   ", descr=" + q(Descr) + ", use_global=" + b(UseGlobal) +
                   ", min_size=" + QString::number(MinSize) + ", import_folder=" + q(ImportFolderTemplate) +
                   ", import_filename=" + q(ImportFilenameTemplate) +
                   ", import_format=" + q(ScanFormatName(ImportFormat)) + ", import_compression=" +
                   QString::number(ImportCompression) + ", auto_rotate=" + b(AutoRotate) +
                   ", use_filedates=" + b(UseFileDates) + ", remove_after_import=" + b(RemoveAfterImport) +
                   ", twain_dpi=" + QString::number(TwainDpi) +
                   ", twain_multi_page_transfers=" + b(TwainMultiPageTransfers) +
                   ", twain_alternate_mode=" + b(TwainAlternateMode) + " where dev_id = " + q(DevId));
        // The count must be read directly after the update, before another statement on the same
        // database replaces it.
        if (db.LastNumChanges() <= 0) {
            // The host name is written only here: a later update leaves the one from the first
            // save in place.
            db.ExecSQL("insert into device_settings (hostname, dev_id, dev_type, dev_subtype, location, seq, "
                       "name, descr, min_size, use_global, import_folder, import_filename, import_format, "
                       "import_compression, auto_rotate, use_filedates, remove_after_import, twain_dpi, "
                       "twain_multi_page_transfers, twain_alternate_mode) values (" +
                       q(ComputerName) + ", " + q(DevId) + ", " + q(type) + ", " + q(subtype) + ", " +
                       q(Location) + ", " + QString::number(Seq) + ", " + q(Name) + ", " + q(Descr) + ", " +
                       QString::number(MinSize) + ", " + b(UseGlobal) + ", " + q(ImportFolderTemplate) +
                       ", " + q(ImportFilenameTemplate) + ", " + q(ScanFormatName(ImportFormat)) + ", " +
                       QString::number(ImportCompression) + ", " + b(AutoRotate) + ", " + b(UseFileDates) +
                       ", " + b(RemoveAfterImport) + ", " + QString::number(TwainDpi) + ", " +
                       b(TwainMultiPageTransfers) + ", " + b(TwainAlternateMode) + ")");
        }
    });
}

// Fills the device from a row that SaveToStatic wrote. The type, the subtype and the host name are
// not read back here, and Settings are not touched.
void TImageDev::LoadFromStatic(TCvQuery& row) {
    CvGuard("Error with TImageDev.LoadFromStatic: ", [&] {
        const auto text = [&row](const char* name) {
            return row.FieldByName(QString::fromLatin1(name))->GetAsString();
        };
        const auto number = [&row](const char* name) {
            return row.FieldByName(QString::fromLatin1(name))->GetAsInteger();
        };
        DevId = text("dev_id");
        Seq = number("seq");
        Location = text("location");
        Name = text("name");
        Descr = text("descr");
        // Any number but 0 turns this on, while the flags below need exactly 1: a stored 2 means
        // true here and false for auto_rotate.
        UseGlobal = number("use_global") != 0;
        ImportFolderTemplate = text("import_folder");
        ImportFilenameTemplate = text("import_filename");
        ImportCompression = number("import_compression");
        // A stored value below 1 counts as not set: 0 becomes 85, while 1 is kept.
        if (ImportCompression < 1) {
            ImportCompression = 85;
        }
        MinSize = number("min_size");
        ImportFormat = ScanFormatOf(text("import_format"));
        AutoRotate = number("auto_rotate") == 1;
        UseFileDates = number("use_filedates") == 1;
        RemoveAfterImport = number("remove_after_import") == 1;
        TwainMultiPageTransfers = number("twain_multi_page_transfers") == 1;
        TwainAlternateMode = number("twain_alternate_mode") == 1;
        TwainDpi = number("twain_dpi");
    });
}

// ---- Filters and the tree -------------------------------------------------------------------------

void TImageDev::SetupDevFilter(TPicFilter& filter) const {
    filter.ClearCriteria();
    filter.AddFiltSubDirs(GetDisplayPath());
    if (!DisplayAsAlbums && IsImportOnly() && MinSize > 0) {
        TFilterCriteria* size = filter.AddCriteria(fdcFilesize, fdoIsGreaterThan, QStringLiteral("0"));
        size->AddOperand(QString::number(MinSize));
    }
}

// Builds the folder that belongs to a tree group. With Location "/media/usb", display root
// "Photos", album "Trips" and group "Rome" inside "2020" the result is
// "/media/usb/Photos/Trips/2020/Rome". It ends without a slash, except when there is no group or
// album and the root itself is returned.
QString TImageDev::PathFromGrp(const TCvGroup* group) const {
    return PlainGuard("RemovableImageDev.PathFromGrp : ", [&] {
        QString root =
            GetDevLocationPath() + (IsImportOnly() ? QString() : OsFolder(Settings.DisplayPathRoot()));
        root = WithSlash(root);
        if (!group || !group->Album()) {
            return root;
        }
        QString tail;
        // The loop climbs from the group towards the album and puts each name in front of the
        // tail. It stops at the gtAll group, which stands for the whole album and is no folder of
        // its own.
        for (const TCvGroup* g = group; g && g->GroupType != gtAll; g = g->Parent()) {
            tail = u'/' + g->Name + tail;
        }
        return root + group->Album()->album_name + tail;
    });
}

void TImageDev::SelectionChanged(const TCvTreeObj* object, bool recursive) {
    CvGuard("TImageDev.SelectionChanged: ", [&] {
        // The settings must be loaded first, because SetupDevFilter takes the display path and the
        // role from them.
        if (!SettingsLoaded) {
            LoadDevSettings();
        }
        SetupDevFilter(*DevFilter);
        SelectedAlbumId = NullGuid;
        // With nothing selected the filter stays as SetupDevFilter left it and covers the whole
        // display path.
        if (!object) {
            return;
        }
        TCvGroup* group = Index->GetAlbums().FindGroupById(object->Guid);
        TCvAlbum* album = group ? group->Album() : nullptr;
        if (DisplayAsAlbums) {
            if (album && album->is_smart) {
                album->AddSmartGroupCriteria(*group, *DevFilter);
            } else if (album) {
                // For the gtAll group a null group is passed, so the album as a whole is meant and
                // not a group in it.
                AddAlbumAndGroupToFilter(*DevFilter, album, group->GroupType == gtAll ? nullptr : group,
                                         recursive);
            }
            // In album view SelectedAlbumId stays NullGuid; only the folder view below sets it.
            return;
        }
        QString folder;
        // The device node itself, and an object whose Guid matches no group of the index, both
        // select the display root.
        if (object->NodeType == fntDevice || !group) {
            folder = WithSlash(GetDevLocationPath() + OsFolder(Settings.DisplayPathRoot()));
        } else {
            folder = WithSlash(PathFromGrp(group));
            SelectedAlbumId = album ? album->AlbumId() : NullGuid;
        }
        // The file name criteria are cleared so that only the chosen folder limits the location. A
        // size criterion set by SetupDevFilter is of another field type and stays.
        DevFilter->RemoveCriteriaByFldType(fdcFilename);
        if (recursive) {
            DevFilter->AddFiltSubDirs(folder);
        } else {
            DevFilter->AddFiltDir(folder);
        }
    });
}

void TImageDev::RefreshDeviceNode(QStandardItemModel& tree, QStandardItem* node) {
    CvGuard("TImageDev.RefreshDeviceNode: ", [&] {
        Index->GetAlbums().RefreshTreeView(
            tree, kTreeShowAllAlbums | kTreeShowPlainAlbums | kTreeShowSmartAlbums, true, node);
    });
}

void TImageDev::GetThumbnail(TPict& pict) {
    CvGuard("TRemovableImageDev.GetThumbnail: ", [&] {
        // A thumbnail is taken as the device's own only once its index is loaded. Before that, the
        // library's entry of the same file name is preferred, even if the picture already has a
        // thumbnail.
        if (!(NdxLoaded && pict.HasThumbnailLoaded())) {
            TCvIndexFile* library = DeviceLibrary().Index;
            TPict* known = library ? library->GetPictList().LocatePicByName(pict.FileName()) : nullptr;
            // The lookup can return this very picture when both indexes are the same; copying it
            // onto itself is avoided.
            if (known && known != &pict) {
                if (known->HasThumbnailLoaded() || known->HasCachedThumbnail()) {
                    pict.AssignParsedInfo(*known);
                }
            }
        }
        // Tested again after the copy, so a thumbnail is requested only when the library could not
        // supply one.
        if (!pict.HasThumbnailLoaded() && !pict.HasCachedThumbnail() && DeviceLibrary().RequestThumbnail) {
            DeviceLibrary().RequestThumbnail(pict);
        }
    });
}
