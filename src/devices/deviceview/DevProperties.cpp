/*
 * Lets the user edit a device's settings in one of three modal dialogs and writes them into the
 * device object once OK is accepted. EditDeviceProperties picks the dialog by the kind of device,
 * SetupFromDev fills the controls, and SaveToDev runs after exec returns Accepted. The removable
 * and remote dialogs share a base that works on its own copy of the settings and the filter, and
 * whose SetupTabs derives what is visible from the controls' state. Folders are shown as full
 * paths with forward slashes but stored relative to the device's root with backslashes.
 */
#include "devices/deviceview/DevProperties.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "admin/AmPrefs.h"
#include "controls/LinkLabel.h"
#include "devices/device/DeviceSettings.h"
#include "devices/device/ImageDev.h"
#include "devices/device/ImageDevices.h"
#include "dialogs/files/FilenameFormatPreview.h"
#include "dialogs/filters/PicFilterProperties.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Parallel to the items of cbSortOrder: the combo's index is the index here. A new order needs an
// entry at the same place in both, and the bounds 7 and 6 in SetupCommon and SaveCommon must
// follow.
const TPictAttrType kSortOrders[] = {atPicDate,  atFilename, atFilesize, atFileType,
                                     atFileDAte, atUserSeq,  atRating};
// Parallel to the items of cbCompression, whose texts repeat these numbers.
const int kCompressions[] = {55, 65, 75, 85, 95};
// Parallel to the items of cbDisplayType. IsPlayerType, IsPSPType and IsCDType test fixed
// positions in this list (3, 4 and 1), so reordering it changes what they mean.
const TRemovableDevType kDisplayTypes[] = {dstFloppy, dstCDDVD, dstGeneric, dstIpod, dstPSP, dstU3};

// An empty path stays empty; otherwise an empty share would turn into "/", the root of the file
// system.
QString WithSlash(const QString& path) {
    return path.isEmpty() || path.endsWith(u'/') ? path : path + u'/';
}

// Stored device folders use backslashes, so they pass through here before they are shown or joined
// to a mount point.
QString OsForm(const QString& stored) {
    return QString(stored).replace(u'\\', u'/');
}

} // namespace

// Matches exactly and falls back to index 2, which is 75. An amount outside the list, say 80, is
// therefore shown as 75, and pressing OK stores 75.
int CompressionIndex(int compressAmt) {
    for (int i = 0; i < 5; ++i) {
        if (kCompressions[i] == compressAmt) {
            return i;
        }
    }
    return 2;
}

// The inverse of CompressionIndex. A combo without a selection reports -1, which gives 75 as well.
int CompressionOfIndex(int index) {
    return index >= 0 && index < 5 ? kCompressions[index] : 75;
}

// The dialogs reach folder choice, filter editing and error messages through this one set of
// callbacks. It is returned by reference, so a caller can replace them for the whole program; the
// dialogs test SelectFolder and EditFilter for being empty, but call ShowError directly.
TDevDialogHost& DevDialogHost() {
    static TDevDialogHost host{
        [](const QString& title, const QString& start) {
            return QFileDialog::getExistingDirectory(nullptr, title, start);
        },
        [](TPicFilter& filter) {
            // Without an open library there is nothing to edit the filter against, so the call
            // reports false, as for a cancelled edit, and the filter stays unchanged.
            TCvIndexFile* library = DeviceLibrary().Index;
            return library && EditPicFilterProperties(library, &filter, false);
        },
        [](const QString& text) { QMessageBox::warning(nullptr, QStringLiteral("Error"), text); }};
    return host;
}

// ---- Shared parts -------------------------------------------------------------------------------

TFormSyncDevProperties::TFormSyncDevProperties(bool remote, QWidget* parent)
    : QDialog(parent), Filter(std::make_unique<TPicFilter>()), FRemote(remote) {
    // The constructor only builds what both forms share. The derived constructors fill RowsTop and
    // connect BtnOk, since each has its own checks before accepting.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    RowsTop = new QWidget(this);
    layout->addWidget(RowsTop);
    auto* roles = new QGroupBox(this);
    auto* rolesLayout = new QVBoxLayout(roles);
    const QString noun = remote ? QStringLiteral("Location") : QStringLiteral("Device");
    rbBackup = new QRadioButton(noun + " is used to backup and transfer images", roles);
    rbBackup->setObjectName(QStringLiteral("rbBackup"));
    rbDisplay = new QRadioButton(noun + " is used to display images", roles);
    rbDisplay->setObjectName(QStringLiteral("rbDisplay"));
    rbImportOnly = new QRadioButton(noun + " is used to import only", roles);
    rbImportOnly->setObjectName(QStringLiteral("rbImportOnly"));
    // The order of the buttons differs by form, but the code refers to them by pointer, so their
    // position carries no meaning.
    if (remote) {
        rolesLayout->addWidget(rbBackup);
        rolesLayout->addWidget(rbDisplay);
        rolesLayout->addWidget(rbImportOnly);
    } else {
        rolesLayout->addWidget(rbImportOnly);
        rolesLayout->addWidget(rbBackup);
        rolesLayout->addWidget(rbDisplay);
    }
    auto* filterRow = new QHBoxLayout();
    filterRow->addWidget(new QLabel(QStringLiteral("Display or backup"), roles));
    LblFilter = new QLabel(QStringLiteral("<Pics filter>"), roles);
    LblFilter->setObjectName(QStringLiteral("LblFilter"));
    LblFilter->setTextFormat(Qt::PlainText);
    StyleAsLink(LblFilter);
    // A QLabel has no clicked signal, so eventFilter watches it for the mouse release.
    LblFilter->installEventFilter(this);
    filterRow->addWidget(LblFilter, 1);
    rolesLayout->addLayout(filterRow);
    layout->addWidget(roles);
    // Switching roles toggles two buttons, the old one off and the new one on, so SetupTabs runs
    // twice for one click. It must therefore depend on the current state alone and bear
    // repetition.
    for (QRadioButton* button : {rbImportOnly, rbBackup, rbDisplay}) {
        connect(button, &QRadioButton::toggled, this, [this] { SetupTabs(); });
    }

    pcOptions = new QTabWidget(this);
    pcOptions->setObjectName(QStringLiteral("pcOptions"));
    layout->addWidget(pcOptions, 1);

    tsImport = new QWidget(pcOptions);
    auto* import = new QVBoxLayout(tsImport);
    cbUseGlobal = new QCheckBox(QStringLiteral("Use global settings"), tsImport);
    cbUseGlobal->setObjectName(QStringLiteral("cbUseGlobal"));
    import->addWidget(cbUseGlobal);
    PanelPreview = new QWidget(tsImport);
    PanelPreview->setMinimumHeight(60);
    import->addWidget(PanelPreview);
    // The preview is built inside the panel and offers a fixed part, the folder, and a dynamic
    // part, the file name pattern. The second preview on the display tab works the same way.
    ImportDest = CreateFilenameFormatPreview(PanelPreview, false);
    auto* skip = new QHBoxLayout();
    cbSkipSmall = new QCheckBox(QStringLiteral("Skip files less than"), tsImport);
    cbSkipSmall->setObjectName(QStringLiteral("cbSkipSmall"));
    EditSmallSize = new QSpinBox(tsImport);
    EditSmallSize->setObjectName(QStringLiteral("EditSmallSize"));
    EditSmallSize->setRange(1, 1000);
    LblKb = new QLabel(QStringLiteral("Kb"), tsImport);
    skip->addWidget(cbSkipSmall);
    skip->addWidget(EditSmallSize);
    skip->addWidget(LblKb);
    skip->addStretch();
    import->addLayout(skip);
    cbAutoRotate = new QCheckBox(QStringLiteral("Auto rotate during import"), tsImport);
    cbUseFileDates = new QCheckBox(QStringLiteral("Use file date for picture date if not present"), tsImport);
    cbRemoveFromSrc = new QCheckBox(QStringLiteral("Remove files from source after import"), tsImport);
    import->addWidget(cbAutoRotate);
    import->addWidget(cbUseFileDates);
    import->addWidget(cbRemoveFromSrc);
    import->addStretch();
    pcOptions->addTab(tsImport, QStringLiteral("Import Options"));
    connect(cbUseGlobal, &QCheckBox::toggled, this, [this] { UpdateGlobalControls(); });
    // This shares a handler with cbUseGlobal because the size field depends on both boxes: it is
    // enabled when the global settings are off and the skip box is ticked.
    connect(cbSkipSmall, &QCheckBox::toggled, this, [this] { UpdateGlobalControls(); });

    tsBackup = new QWidget(pcOptions);
    auto* backup = new QGridLayout(tsBackup);
    backup->addWidget(new QLabel(QStringLiteral("Backup path"), tsBackup), 0, 0);
    EditBackupPath = new QLineEdit(tsBackup);
    EditBackupPath->setObjectName(QStringLiteral("EditBackupPath"));
    backup->addWidget(EditBackupPath, 0, 1);
    BtnSelectBackupPath = new QPushButton(QStringLiteral("..."), tsBackup);
    BtnSelectBackupPath->setObjectName(QStringLiteral("BtnSelectBackupPath"));
    backup->addWidget(BtnSelectBackupPath, 0, 2);
    backup->addWidget(new QLabel(QStringLiteral("Sync mode"), tsBackup), 1, 0);
    cbSyncMode = new QComboBox(tsBackup);
    cbSyncMode->setObjectName(QStringLiteral("cbSyncMode"));
    cbSyncMode->addItems({QStringLiteral("Local Master"), QStringLiteral("Device Master"),
                          QStringLiteral("Full 2-way syncing")});
    backup->addWidget(cbSyncMode, 1, 1);
    cbIncludeEmptyAlbums = new QCheckBox(QStringLiteral("Include empty albums"), tsBackup);
    cbIncludeSmartAlbums = new QCheckBox(QStringLiteral("Include smart albums"), tsBackup);
    backup->addWidget(cbIncludeEmptyAlbums, 2, 1);
    backup->addWidget(cbIncludeSmartAlbums, 3, 1);
    // Both boxes are hidden for either form, yet they stay in use: the remote form sets them and
    // saves their state.
    cbIncludeEmptyAlbums->hide();
    cbIncludeSmartAlbums->hide();
    backup->setRowStretch(4, 1);
    pcOptions->addTab(tsBackup, QStringLiteral("Backup Options"));
    connect(BtnSelectBackupPath, &QPushButton::clicked, this, [this] { BtnSelectBackupPathClick(); });

    tsDisplay = new QWidget(pcOptions);
    auto* display = new QGridLayout(tsDisplay);
    Label12 = new QLabel(QStringLiteral("Sequenced by"), tsDisplay);
    Label12->setObjectName(QStringLiteral("Label12"));
    display->addWidget(Label12, 0, 0);
    cbSortOrder = new QComboBox(tsDisplay);
    cbSortOrder->setObjectName(QStringLiteral("cbSortOrder"));
    cbSortOrder->addItems({QStringLiteral("Picture Date"), QStringLiteral("Filename"),
                           QStringLiteral("Filesize"), QStringLiteral("Filetype"), QStringLiteral("Filedate"),
                           QStringLiteral("Sequence (Manual)"), QStringLiteral("Rating")});
    display->addWidget(cbSortOrder, 0, 1);
    cbSortAsc = new QCheckBox(QStringLiteral("Ascending"), tsDisplay);
    display->addWidget(cbSortAsc, 0, 2, 1, 3);
    LblResizeTo = new QLabel(QStringLiteral("Resize to"), tsDisplay);
    display->addWidget(LblResizeTo, 1, 0);
    cbResizeTo = new QComboBox(tsDisplay);
    cbResizeTo->setObjectName(QStringLiteral("cbResizeTo"));
    cbResizeTo->addItems({QStringLiteral("No resizing (Use originals)"), QStringLiteral("Custom Size ..."),
                          QStringLiteral("320x240 (QVGA)"), QStringLiteral("640x480 (VGA)"),
                          QStringLiteral("800x600"), QStringLiteral("1024x768"), QStringLiteral("1280x1024"),
                          QStringLiteral("1600x1200"), QStringLiteral("480x272 (PSP)")});
    display->addWidget(cbResizeTo, 1, 1);
    EditWidth = new QLineEdit(tsDisplay);
    EditWidth->setObjectName(QStringLiteral("EditWidth"));
    EditWidth->setMaximumWidth(60);
    LblX = new QLabel(QStringLiteral("x"), tsDisplay);
    EditHeight = new QLineEdit(tsDisplay);
    EditHeight->setObjectName(QStringLiteral("EditHeight"));
    EditHeight->setMaximumWidth(60);
    display->addWidget(EditWidth, 1, 2);
    display->addWidget(LblX, 1, 3);
    display->addWidget(EditHeight, 1, 4);
    LblCompression = new QLabel(QStringLiteral("Compression"), tsDisplay);
    display->addWidget(LblCompression, 2, 0);
    cbCompression = new QComboBox(tsDisplay);
    cbCompression->setObjectName(QStringLiteral("cbCompression"));
    cbCompression->addItems(
        {QStringLiteral("55 = Very high compression"), QStringLiteral("65 = High compression"),
         QStringLiteral("75 = Average compression"), QStringLiteral("85 = Low compression"),
         QStringLiteral("95 = Minimal compression")});
    display->addWidget(cbCompression, 2, 1);
    cbIpodSaveOrig = new QCheckBox(QStringLiteral("Save original files on IPOD"), tsDisplay);
    cbIpodSaveOrig->setObjectName(QStringLiteral("cbIpodSaveOrig"));
    // Hidden until SetupTabs finds the player type selected.
    cbIpodSaveOrig->hide();
    display->addWidget(cbIpodSaveOrig, 3, 1, 1, 4);
    display->addWidget(new QLabel(QStringLiteral("Destination"), tsDisplay), 4, 0);
    PanelDisplayDest = new QWidget(tsDisplay);
    PanelDisplayDest->setMinimumHeight(60);
    display->addWidget(PanelDisplayDest, 4, 1, 1, 4);
    DisplayDest = CreateFilenameFormatPreview(PanelDisplayDest, false);
    display->setRowStretch(5, 1);
    pcOptions->addTab(tsDisplay, QStringLiteral("Display Options"));
    // The activated signal comes from a choice by the user, not from setCurrentIndex. SetupCommon
    // can therefore select the stored size without running cbResizeToChange, which could replace
    // an unset custom size.
    connect(cbResizeTo, &QComboBox::activated, this, [this](int index) { cbResizeToChange(index); });
    connect(cbIpodSaveOrig, &QCheckBox::toggled, this, [this] { SetupTabs(); });

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnClose = new QPushButton(QStringLiteral("Cancel"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 520);
}

TFormSyncDevProperties::~TFormSyncDevProperties() = default;

void TFormSyncDevProperties::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The import tab is the one SetupTabs does not hide, so it can be selected whatever the
    // device's role.
    pcOptions->setCurrentWidget(tsImport);
}

bool TFormSyncDevProperties::eventFilter(QObject* watched, QEvent* event) {
    // An event filter sees mouse events before a disabled widget discards them, so the enabled
    // state has to be tested here. SetupTabs disables the label for import-only devices, which
    // have no use for the filter.
    if (watched == LblFilter && event->type() == QEvent::MouseButtonRelease && LblFilter->isEnabled()) {
        LblFilterClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Fills the shared controls. Setting them emits toggled signals, so SetupTabs and
// UpdateGlobalControls can already run while later controls still hold old values; the callers end
// with SetupTabs to settle the final state.
void TFormSyncDevProperties::SetupCommon(TImageDev& device) {
    Settings = device.Settings;
    Filter->Assign(*device.Settings.Filter);
    if (TCvIndexFile* library = DeviceLibrary().Index) {
        // The cleanup works on the dialog's own filter, so the device's filter is untouched unless
        // SaveCommon assigns the result to it.
        library->CleanupFilter(*Filter);
    }
    cbUseGlobal->setChecked(device.UseGlobal);
    if (Settings.IsImportOnly()) {
        rbImportOnly->setChecked(true);
    } else if (Settings.BackupDevice) {
        rbBackup->setChecked(true);
    } else {
        rbDisplay->setChecked(true);
    }
    cbSkipSmall->setChecked(device.MinSize > 0);
    cbAutoRotate->setChecked(device.ImportAutoRotate());
    cbUseFileDates->setChecked(device.ImportUseFileDates());
    cbRemoveFromSrc->setChecked(device.ImportRemoveSrc());
    ImportDest->SetFixedPart(device.GetImportFolder());
    ImportDest->SetDynamicPart(device.GetImportFilename());
    // The combo counts from 0 and the stored size from 1: the entry 640x480 has index 3 and is
    // stored as 4. A stored 0 also selects the first entry, no resizing.
    cbResizeTo->setCurrentIndex(std::max(0, int(Settings.ShrinkSize) - 1));
    EditWidth->setText(QString::number(Settings.GetDisplayWidth()));
    EditHeight->setText(QString::number(Settings.GetDisplayHeight()));
    cbCompression->setCurrentIndex(CompressionIndex(Settings.CompressAmt));
    cbSortAsc->setChecked(Settings.DisplayOrderAsc);
    // The first entry is the fallback when the stored order is not in kSortOrders.
    cbSortOrder->setCurrentIndex(0);
    for (int i = 0; i < 7; ++i) {
        if (kSortOrders[i] == Settings.DisplayOrder) {
            cbSortOrder->setCurrentIndex(i);
        }
    }
    cbIpodSaveOrig->setChecked(Settings.IpodSaveOrig);
    // The stored mode is the combo's index itself; a value outside 0 to 2 is brought to the
    // nearest end.
    cbSyncMode->setCurrentIndex(std::clamp(int(Settings.SyncMode), 0, 2));
    // With no limit set, the field offers 50 while its box stays unticked. A stored limit above
    // 1000 shows as 1000, the field's maximum, and OK then saves 1000.
    EditSmallSize->setValue(device.MinSize > 0 ? std::min(device.MinSize, 1000) : 50);
    LblFilter->setText(Filter->IsEmpty() ? QStringLiteral("<Pics filter>") : Filter->Description());
    LblFilter->setToolTip(LblFilter->text());
}

// Starts from the dialog's copy of the settings and lays the controls' values over it, so settings
// without a control keep the values they had at SetupCommon. The display and backup folders are
// not converted here, because that needs the device's root; SaveToDev of the derived form does it
// afterwards.
void TFormSyncDevProperties::SaveCommon(TImageDev& device) const {
    TImageDevSettings& s = device.Settings;
    const TImageDevSettings kept = s;
    s = Settings;
    // The two flags exclude each other, and both are false for an import-only device.
    s.BackupDevice = rbBackup->isChecked();
    s.DisplayDevice = !s.BackupDevice && rbDisplay->isChecked();
    s.DisplayOrderAsc = cbSortAsc->isChecked();
    // An index of -1, no selection, is clamped to 0 so that the table is not read out of bounds.
    s.DisplayOrder = kSortOrders[std::clamp(cbSortOrder->currentIndex(), 0, 6)];
    s.Filter->Assign(*Filter);
    s.ShrinkSize = TDisplayDevSize(cbResizeTo->currentIndex() + 1);
    // The two fields are saved as the custom size whichever entry is chosen. Text that is not a
    // number gives 0, and a later switch to the custom size replaces a width below 1 with 640 by
    // 480.
    s.CustomWidth = EditWidth->text().trimmed().toInt();
    s.CustomHeight = EditHeight->text().trimmed().toInt();
    s.CompressAmt = CompressionOfIndex(cbCompression->currentIndex());
    s.SyncMode = TSyncMode(std::max(0, cbSyncMode->currentIndex()));
    s.DispFnameFmt = DisplayDest->DynamicPart();
    s.IpodSaveOrig = cbIpodSaveOrig->isChecked();
    // Loaded describes the device object and not the user's choices, so the device's current value
    // survives the assignment from the dialog's copy.
    s.Loaded = kept.Loaded;
    device.UseGlobal = cbUseGlobal->isChecked();
    if (device.UseGlobal) {
        // Empty templates and a size of 0 leave no values of the device's own beside the global
        // ones. The three import flags are copied from the preferences instead, and keep their
        // former values when there are no preferences.
        device.ImportFolderTemplate.clear();
        device.ImportFilenameTemplate.clear();
        device.MinSize = 0;
        if (AmPrefs) {
            device.AutoRotate = AmPrefs->ImportAutoRotate;
            device.UseFileDates = AmPrefs->ImportUseFileDates;
            device.RemoveAfterImport = AmPrefs->ImportRemoveSrc;
        }
    } else {
        device.ImportFolderTemplate = ImportDest->FixedPart();
        device.ImportFilenameTemplate = ImportDest->DynamicPart();
        // The remote form hides the box, which makes the limit 0 there. The test is isHidden
        // rather than isVisible because the dialog is already closed when this runs: nothing in it
        // is visible then, while isHidden tells of an explicit hide.
        device.MinSize = cbSkipSmall->isChecked() && !cbSkipSmall->isHidden() ? EditSmallSize->value() : 0;
        device.AutoRotate = cbAutoRotate->isChecked();
        device.UseFileDates = cbUseFileDates->isChecked();
        device.RemoveAfterImport = cbRemoveFromSrc->isChecked();
    }
}

// Turns a full path into the stored form relative to root, and returns false when it does not lie
// in root or the result is refused as a device folder. For root /media/card, the choice
// /media/card/Photos/2024 gives Photos\2024. The out value may be filled even when the last check
// fails, so it is to be used after true alone.
bool TFormSyncDevProperties::RelativeToRoot(const QString& chosen, const QString& root,
                                            QString& relative) const {
    // Both sides are cleaned before comparing, so doubled or trailing slashes and "." parts do not
    // make equal folders differ.
    const QString folder = QDir::cleanPath(OsForm(StripOffTags(chosen)));
    const QString base = QDir::cleanPath(root);
    // The root itself is a valid choice and is stored as an empty path.
    if (folder == base) {
        relative.clear();
        return true;
    }
    if (!IsStrictlyUnder(folder, base)) {
        return false;
    }
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    // The slash added to base keeps /media/card2 from passing as a folder within /media/card.
    QString rest = folder.startsWith(base + u'/') ? folder.mid(base.size() + 1) : QString();
    // IsStrictlyUnder may accept a folder whose text does not begin with base, for instance when
    // root is reached through a symbolic link. The part to cut off is then as long as the root's
    // canonical path, which relies on the folder being written in that form.
    if (rest.isEmpty() && !canonicalBase.isEmpty()) {
        rest = folder.mid(canonicalBase.size() + 1);
    }
    // The tags after the folder stay as they were typed.
    const QString tags = chosen.mid(StripOffTags(chosen).size());
    relative = QString(rest).replace(u'/', u'\\');
    // A folder chosen with its closing separator keeps it, as the stored forms do.
    if (!relative.isEmpty() && OsForm(StripOffTags(chosen)).endsWith(u'/')) {
        relative += u'\\';
    }
    // The tags are joined with exactly one separator: one is added when the folder does not end in
    // it, and none when there is no folder before them.
    if (!tags.isEmpty()) {
        relative = (relative.isEmpty() || relative.endsWith(u'\\') ? relative : relative + u'\\') +
                   QString(tags).replace(u'/', u'\\');
    }
    return IsSafeDeviceFolder(relative);
}

// Brings tabs, labels and fields in line with the type, the role and the size now selected. It
// reads its state from the controls, so it can be called after a change to them and repeated
// without harm.
void TFormSyncDevProperties::SetupTabs() {
    if (IsCDType()) {
        // A CD drive is forced to import only. Checking the button emits toggled and so enters
        // SetupTabs again, but in that inner call the button is already checked and no further
        // signal follows, which ends the recursion.
        rbImportOnly->setChecked(true);
    }
    rbBackup->setEnabled(!IsCDType());
    rbDisplay->setEnabled(!IsCDType());
    pcOptions->setTabVisible(pcOptions->indexOf(tsBackup), rbBackup->isChecked());
    pcOptions->setTabVisible(pcOptions->indexOf(tsDisplay), rbDisplay->isChecked());
    const bool player = IsPlayerType();
    cbIpodSaveOrig->setVisible(player);
    Label12->setText(player || IsPSPType() ? QStringLiteral("Display order")
                                           : QStringLiteral("Sequenced by"));
    LblFilter->setEnabled(rbBackup->isChecked() || rbDisplay->isChecked());
    const int size = cbResizeTo->currentIndex();
    const bool custom = size == 1;
    const bool none = size == 0;
    // A player offers no choice of size, so those controls vanish while the compression stays. For
    // other types the compression is shown when pictures are resized, since originals are copied
    // without it.
    LblResizeTo->setVisible(!player);
    cbResizeTo->setVisible(!player);
    EditWidth->setVisible(!player && custom);
    EditHeight->setVisible(!player && custom);
    LblX->setVisible(!player && custom);
    LblCompression->setVisible(player || !none);
    cbCompression->setVisible(player || !none);
    // The PSP has a fixed place for pictures, so each pass writes it over whatever destination was
    // shown. With the root /media/card this is /media/card/PSP/Photo/.
    if (IsPSPType()) {
        DisplayDest->SetFixedPart(WithSlash(RootPath()) + "PSP/Photo/");
        DisplayDest->SetDynamicPart(QStringLiteral("<Album>"));
    }
    UpdateGlobalControls();
}

void TFormSyncDevProperties::UpdateGlobalControls() {
    const bool global = cbUseGlobal->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(cbSkipSmall), static_cast<QWidget*>(LblKb),
                             static_cast<QWidget*>(cbAutoRotate), static_cast<QWidget*>(cbUseFileDates),
                             static_cast<QWidget*>(cbRemoveFromSrc)}) {
        // The controls are disabled but keep their ticks, which the code below then replaces with
        // the global values.
        control->setEnabled(!global);
    }
    EditSmallSize->setEnabled(!global && cbSkipSmall->isChecked());
    ImportDest->SetDisabled(global);
    // Shows the values that are really in force. Unticking the box later leaves them in place as
    // editable starting values; what the device had before is not brought back. Without
    // preferences the shown values stay as they are.
    if (global && AmPrefs) {
        ImportDest->SetFixedPart(AmPrefs->ImportFixedPart);
        ImportDest->SetDynamicPart(AmPrefs->ImportDynamicFilename);
        cbAutoRotate->setChecked(AmPrefs->ImportAutoRotate);
        cbUseFileDates->setChecked(AmPrefs->ImportUseFileDates);
        cbRemoveFromSrc->setChecked(AmPrefs->ImportRemoveSrc);
    }
}

void TFormSyncDevProperties::cbResizeToChange(int index) {
    // The settings are a copy: a cancelled dialog keeps the device's size.
    Settings.ShrinkSize = TDisplayDevSize(index + 1);
    // A first switch to the custom size would otherwise show an empty size; a width that was set
    // earlier is kept together with its height.
    if (Settings.ShrinkSize == dszCustom && Settings.CustomWidth < 1) {
        Settings.CustomWidth = 640;
        Settings.CustomHeight = 480;
    }
    EditWidth->setText(QString::number(Settings.GetDisplayWidth()));
    EditHeight->setText(QString::number(Settings.GetDisplayHeight()));
    SetupTabs();
}

void TFormSyncDevProperties::LblFilterClick() {
    // The editor changes the dialog's filter in place and returns true when it was accepted; the
    // label is then renewed, with a placeholder for an empty filter.
    if (DevDialogHost().EditFilter && DevDialogHost().EditFilter(*Filter)) {
        LblFilter->setText(Filter->IsEmpty() ? QStringLiteral("<Pics filter>") : Filter->Description());
        LblFilter->setToolTip(LblFilter->text());
    }
}

void TFormSyncDevProperties::BtnSelectBackupPathClick() {
    const QString current = EditBackupPath->text();
    // The chooser starts in the folder typed so far if it exists, otherwise at the device's root.
    // An empty answer means cancelled and leaves the field alone. The choice is not checked here
    // but when OK is pressed.
    const QString start = QFileInfo(current).isDir() ? current : RootPath();
    const QString chosen =
        DevDialogHost().SelectFolder
            ? DevDialogHost().SelectFolder(QStringLiteral("Select folder to backup images to."), start)
            : QString();
    if (!chosen.isEmpty()) {
        EditBackupPath->setText(chosen);
    }
}

// ---- Removable drives ---------------------------------------------------------------------------

TFormRemDevProperties::TFormRemDevProperties(QWidget* parent) : TFormSyncDevProperties(false, parent) {
    setObjectName(QStringLiteral("FormRemDevProperties"));
    setWindowTitle(QStringLiteral("Removable Device Properties"));
    auto* rows = new QGridLayout(RowsTop);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(new QLabel(QStringLiteral("Device"), RowsTop), 0, 0);
    EditDriveLetter = new QLineEdit(RowsTop);
    EditDriveLetter->setObjectName(QStringLiteral("EditDriveLetter"));
    EditDriveLetter->setReadOnly(true);
    rows->addWidget(EditDriveLetter, 0, 1);
    rows->addWidget(new QLabel(QStringLiteral("Device type"), RowsTop), 1, 0);
    cbDisplayType = new QComboBox(RowsTop);
    cbDisplayType->setObjectName(QStringLiteral("cbDisplayType"));
    cbDisplayType->addItems({QStringLiteral("Floppy drive"), QStringLiteral("CD/DVD drive"),
                             QStringLiteral("Generic removable device"),
                             QStringLiteral("iPod (Color screen)"),
                             QStringLiteral("PlayStation Portable (PSP)"), QStringLiteral("U3 Device")});
    rows->addWidget(cbDisplayType, 1, 1);
    // The type decides which tabs and fields apply, so changing it needs the same refresh as
    // changing the role.
    connect(cbDisplayType, &QComboBox::currentIndexChanged, this, [this] { SetupTabs(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
}

bool TFormRemDevProperties::IsPlayerType() const {
    return cbDisplayType->currentIndex() == 3;
}
bool TFormRemDevProperties::IsPSPType() const {
    return cbDisplayType->currentIndex() == 4;
}
bool TFormRemDevProperties::IsCDType() const {
    return cbDisplayType->currentIndex() == 1;
}

void TFormRemDevProperties::SetupFromDev(TRemovableImageDev& device) {
    // Kept because BtnOkClick has no access to the device and needs its root for the checks.
    FLocation = device.Location;
    // Selecting the stored type below would run SetupTabs through the signal; blocked, it runs
    // once at the end, when the controls are filled.
    const QSignalBlocker block(cbDisplayType);
    SetupCommon(device);
    EditDriveLetter->setText(device.GetDescr());
    // The inner slash parts the mount point from the folder and the outer one closes the path:
    // /media/card with Photos\2024 becomes /media/card/Photos/2024/. An empty display path gives
    // just /media/card/.
    DisplayDest->SetFixedPart(WithSlash(WithSlash(device.Location) + OsForm(Settings.DisplayPath)));
    DisplayDest->SetRootPath(DisplayDest->FixedPart());
    DisplayDest->SetDynamicPart(Settings.DispFnameFmt);
    EditBackupPath->setText(device.FullBackupPath());
    // A type missing from the list selects nothing. The index -1 matches none of the three type
    // tests, and SaveToDev turns it into dstNotDefined.
    int type = -1;
    for (int i = 0; i < 6; ++i) {
        if (kDisplayTypes[i] == Settings.RemDevType) {
            type = i;
        }
    }
    cbDisplayType->setCurrentIndex(type);
    SetupTabs();
}

// Checks just the folder that the chosen role uses, so a stale path on a hidden tab cannot block
// OK. The converted path is dropped here; SaveToDev computes it again. After an error the dialog
// stays open with its values.
void TFormRemDevProperties::BtnOkClick() {
    QString relative;
    if (rbBackup->isChecked() && !RelativeToRoot(EditBackupPath->text(), FLocation, relative)) {
        DevDialogHost().ShowError("The backup folder must be on the device: " + FLocation);
        return;
    }
    if (rbDisplay->isChecked() && !RelativeToRoot(DisplayDest->FixedPart(), FLocation, relative)) {
        DevDialogHost().ShowError("The display folder must be on the device: " + FLocation);
        return;
    }
    accept();
}

void TFormRemDevProperties::SaveToDev(TRemovableImageDev& device) const {
    SaveCommon(device);
    QString relative;
    // Both folders are stored whatever the role, so switching roles later finds them again. One
    // that does not lie on the device, possible for the role not chosen, leaves the old stored
    // value in place.
    if (RelativeToRoot(DisplayDest->FixedPart(), device.Location, relative)) {
        device.Settings.DisplayPath = relative;
    }
    if (RelativeToRoot(EditBackupPath->text(), device.Location, relative)) {
        device.Settings.BackupPath = relative;
    }
    const int type = cbDisplayType->currentIndex();
    // The bounds test covers the index -1 as well as the end of the table.
    device.Settings.RemDevType = type >= 0 && type < 6 ? kDisplayTypes[type] : dstNotDefined;
}

// ---- Remote folders -----------------------------------------------------------------------------

TFormRemoteDevProperties::TFormRemoteDevProperties(QWidget* parent) : TFormSyncDevProperties(true, parent) {
    setObjectName(QStringLiteral("FormRemoteDevProperties"));
    setWindowTitle(QStringLiteral("Remote Device Properties"));
    auto* rows = new QGridLayout(RowsTop);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(new QLabel(QStringLiteral("Device name"), RowsTop), 0, 0);
    EditRemoteDevName = new QLineEdit(RowsTop);
    EditRemoteDevName->setObjectName(QStringLiteral("EditRemoteDevName"));
    rows->addWidget(EditRemoteDevName, 0, 1, 1, 2);
    rows->addWidget(new QLabel(QStringLiteral("Network path"), RowsTop), 1, 0);
    EditShare = new QLineEdit(RowsTop);
    EditShare->setObjectName(QStringLiteral("EditShare"));
    rows->addWidget(EditShare, 1, 1);
    SpeedButton1 = new QPushButton(QStringLiteral("..."), RowsTop);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    rows->addWidget(SpeedButton1, 1, 2);
    // These options are not offered for remote folders. Their ticks, filled by SetupCommon, still
    // go through SaveCommon, so the device's values pass unchanged when the global settings are
    // off.
    cbSkipSmall->hide();
    EditSmallSize->hide();
    LblKb->hide();
    cbAutoRotate->hide();
    cbUseFileDates->hide();
    cbRemoveFromSrc->hide();
    // The full paths follow the share while it is being typed, so a change to it replaces a backup
    // or display folder edited by hand before.
    connect(EditShare, &QLineEdit::textChanged, this, [this] { UpdateSharePaths(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] {
        const QString start = QFileInfo(EditShare->text()).isDir() ? EditShare->text() : QString();
        const QString chosen =
            DevDialogHost().SelectFolder
                ? DevDialogHost().SelectFolder(
                      QStringLiteral("Select network folder for importing and syncing."), start)
                : QString();
        if (!chosen.isEmpty()) {
            EditShare->setText(chosen);
        }
    });
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    EditRemoteDevName->setFocus();
}

// Reads the field and not the device, so folder choice and checks follow a share that has not been
// saved yet.
QString TFormRemoteDevProperties::RootPath() const {
    return EditShare->text().trimmed();
}

// Rebuilds both full paths from the share and the stored relative folders: /mnt/nas with
// Backup\2024 gives /mnt/nas/Backup/2024. With an empty share just the relative part remains,
// which WithSlash leaves without a leading slash.
void TFormRemoteDevProperties::UpdateSharePaths() {
    const QString share = WithSlash(EditShare->text().trimmed());
    EditBackupPath->setText(share + OsForm(FBackupPath));
    DisplayDest->SetFixedPart(share + OsForm(FDisplayPath));
    DisplayDest->SetRootPath(DisplayDest->FixedPart());
    cbIncludeEmptyAlbums->setEnabled(true);
    cbIncludeSmartAlbums->setEnabled(true);
}

void TFormRemoteDevProperties::SetupFromDev(TRemoteImageDev& device) {
    SetupCommon(device);
    // Both folders must be in place before the share is set, because its textChanged signal
    // already calls UpdateSharePaths, which reads them.
    FBackupPath = Settings.BackupPath;
    FDisplayPath = Settings.DisplayPath;
    EditShare->setText(device.Location);
    // Setting a text equal to the current one emits no signal, as with the empty location of a new
    // device, so the paths are filled explicitly.
    UpdateSharePaths();
    DisplayDest->SetDynamicPart(Settings.DispFnameFmt);
    EditRemoteDevName->setText(device.Name);
    // Both boxes start ticked whatever the device holds, and SaveToDev stores their state.
    cbIncludeEmptyAlbums->setChecked(true);
    cbIncludeSmartAlbums->setChecked(true);
    SetupTabs();
}

void TFormRemoteDevProperties::BtnOkClick() {
    // One message is shown per click. The share tests come after the name test and overwrite its
    // text, so with both fields empty the user is told about the network path first.
    QString message;
    if (EditRemoteDevName->text().trimmed().isEmpty()) {
        message = QStringLiteral("You must supply a device name.");
    }
    const QString share = EditShare->text().trimmed();
    if (share.isEmpty()) {
        message = QStringLiteral("You must enter the network path.");
    } else if (!share.startsWith(u'/')) {
        message = QStringLiteral("The network path must be a full path (starting with \"/\").");
    }
    QString relative;
    // The folder checks need a usable share, so they are skipped once a message is set.
    if (message.isEmpty() && rbBackup->isChecked() &&
        !RelativeToRoot(EditBackupPath->text(), share, relative)) {
        message = "The backup folder must be inside the network path: " + share;
    }
    if (message.isEmpty() && rbDisplay->isChecked() &&
        !RelativeToRoot(DisplayDest->FixedPart(), share, relative)) {
        message = "The display folder must be inside the network path: " + share;
    }
    if (!message.isEmpty()) {
        DevDialogHost().ShowError(message);
        return;
    }
    accept();
}

void TFormRemoteDevProperties::SaveToDev(TRemoteImageDev& device) const {
    SaveCommon(device);
    // The location has to be set before the folders are converted, since they are taken relative
    // to it. Cleaning removes a trailing slash: /mnt/nas/ is stored as /mnt/nas.
    device.Location = QDir::cleanPath(EditShare->text().trimmed());
    device.SetDevName(EditRemoteDevName->text().trimmed());
    QString relative;
    // As with removable drives, a folder outside the share keeps its former stored value.
    if (RelativeToRoot(DisplayDest->FixedPart(), device.Location, relative)) {
        device.Settings.DisplayPath = relative;
    }
    if (RelativeToRoot(EditBackupPath->text(), device.Location, relative)) {
        device.Settings.BackupPath = relative;
    }
    device.Settings.IncludeEmpty = cbIncludeEmptyAlbums->isChecked();
    device.Settings.IncludeSmart = cbIncludeSmartAlbums->isChecked();
    // This form has no type selector, so the type is fixed when saving.
    device.Settings.RemDevType = dstNetwork;
}

// ---- Cameras and scanners -----------------------------------------------------------------------

TFormWiaDevProperties::TFormWiaDevProperties(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormWiaDevProperties"));
    setWindowTitle(QStringLiteral("WIA Device Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout();
    head->addWidget(new QLabel(QStringLiteral("Settings for:"), this));
    LblDevName = new QLabel(this);
    LblDevName->setObjectName(QStringLiteral("LblDevName"));
    head->addWidget(LblDevName, 1);
    layout->addLayout(head);
    auto* dest = new QGroupBox(QStringLiteral("Import destination"), this);
    auto* destLayout = new QVBoxLayout(dest);
    cbUseGlobal = new QCheckBox(QStringLiteral("Use global settings"), dest);
    cbUseGlobal->setObjectName(QStringLiteral("cbUseGlobal"));
    destLayout->addWidget(cbUseGlobal);
    auto* panel = new QWidget(dest);
    panel->setMinimumHeight(60);
    destLayout->addWidget(panel);
    ImportDest = CreateFilenameFormatPreview(panel, false);
    layout->addWidget(dest);
    auto* saveAs = new QGroupBox(QStringLiteral("Save as"), this);
    auto* saveLayout = new QVBoxLayout(saveAs);
    auto* compression = new QHBoxLayout();
    compression->addWidget(new QLabel(QStringLiteral("Compression Level"), saveAs));
    EditScanCompression = new QSpinBox(saveAs);
    EditScanCompression->setObjectName(QStringLiteral("EditScanCompression"));
    EditScanCompression->setRange(1, 100);
    EditScanCompression->setValue(85);
    compression->addWidget(EditScanCompression);
    compression->addWidget(new QLabel(QStringLiteral("(100=Best Quality)"), saveAs));
    compression->addStretch();
    saveLayout->addLayout(compression);
    rbJpeg = new QRadioButton(
        QStringLiteral("JPEG (Will copy files natively if already in jpeg format, else convert to jpeg)"),
        saveAs);
    rbBitmap = new QRadioButton(QStringLiteral("Bitmap (24-bit)"), saveAs);
    rbTiff = new QRadioButton(QStringLiteral("TIFF (uncompressed)"), saveAs);
    rbNative = new QRadioButton(QStringLiteral("Native (copy files natively from device)"), saveAs);
    // The four buttons share one parent, which makes Qt treat them as exclusive, so checking one
    // in SetupFromDev unchecks the others.
    for (QRadioButton* button : {rbJpeg, rbBitmap, rbTiff, rbNative}) {
        saveLayout->addWidget(button);
    }
    layout->addWidget(saveAs);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    BtnOk = new QPushButton(QStringLiteral("Ok"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnClose = new QPushButton(QStringLiteral("Cancel"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);
    // Nothing here needs checking against a device root, so OK accepts directly.
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbUseGlobal, &QCheckBox::toggled, this, [this] { UpdateGlobal(); });
}

void TFormWiaDevProperties::SetupFromDev(TImageDev& device) {
    LblDevName->setText(device.GetDevName());
    EditScanCompression->setValue(device.ImportCompression);
    // The device's own templates are kept as stored, apart from the preview, so that UpdateGlobal
    // can bring them back when the global box is unticked.
    FFolder = device.ImportFolderTemplate;
    FFilename = device.ImportFilenameTemplate;
    // UpdateGlobal replaces these parts at the end in two of its cases; they remain visible when
    // the global box is ticked but there are no preferences.
    ImportDest->SetFixedPart(device.GetImportFolder());
    ImportDest->SetDynamicPart(device.GetImportFilename());
    cbUseGlobal->setChecked(device.UseGlobal);
    switch (device.ImportFormat) {
    case tsfBitmap:
        rbBitmap->setChecked(true);
        break;
    case tsfTIFF:
        rbTiff->setChecked(true);
        break;
    case tsfWiaNative:
        rbNative->setChecked(true);
        break;
    // A format without a button here is shown as JPEG, and OK then stores it as JPEG.
    default:
        rbJpeg->setChecked(true);
    }
    // Needed even though the box is connected: setChecked emits no signal when the state does not
    // change, as for a device with its own settings.
    UpdateGlobal();
}

// Unlike the base of the other two dialogs, this one restores the device's own templates when the
// box is unticked. They are those read at SetupFromDev, so edits made before ticking the box are
// lost.
void TFormWiaDevProperties::UpdateGlobal() {
    const bool global = cbUseGlobal->isChecked();
    ImportDest->SetDisabled(global);
    if (global && AmPrefs) {
        ImportDest->SetFixedPart(AmPrefs->ImportFixedPart);
        ImportDest->SetDynamicPart(AmPrefs->ImportDynamicFilename);
    } else if (!global) {
        ImportDest->SetFixedPart(FFolder);
        ImportDest->SetDynamicPart(FFilename);
    }
}

void TFormWiaDevProperties::SaveToDev(TImageDev& device) const {
    // TIFF is what remains when none of the other three buttons is checked. The format and the
    // compression are saved with global settings too, as those concern the destination alone.
    device.ImportFormat = rbNative->isChecked()   ? tsfWiaNative
                          : rbJpeg->isChecked()   ? tsfJPEG
                          : rbBitmap->isChecked() ? tsfBitmap
                                                  : tsfTIFF;
    device.ImportCompression = EditScanCompression->value();
    device.UseGlobal = cbUseGlobal->isChecked();
    if (device.UseGlobal) {
        // With the templates empty the device has no destination of its own, and its size limit is
        // reset along with them. With own settings the limit stays as it was, because this dialog
        // has no field for it.
        device.ImportFolderTemplate.clear();
        device.ImportFilenameTemplate.clear();
        device.MinSize = 0;
    } else {
        device.ImportFolderTemplate = ImportDest->FixedPart();
        device.ImportFilenameTemplate = ImportDest->DynamicPart();
    }
}

// ---- Entry routines ------------------------------------------------------------------------------

bool EditRemDevProperties(TRemovableImageDev& device, QWidget* parent) {
    return CvGuard("EditRemDevProperties: ", [&] {
        // The description is renewed before the form reads it, and stays renewed even if the
        // dialog is cancelled.
        device.Descr = device.ComputeDescription();
        TFormRemDevProperties form(parent);
        form.SetupFromDev(device);
        if (form.exec() != QDialog::Accepted) {
            return false;
        }
        form.SaveToDev(device);
        return true;
    });
}

bool EditRemoteDevProperties(TRemoteImageDev& device, QWidget* parent) {
    return CvGuard("EditRemoteDevProperties: ", [&] {
        TFormRemoteDevProperties form(parent);
        form.SetupFromDev(device);
        if (form.exec() != QDialog::Accepted) {
            return false;
        }
        // Reached after OK alone, so the location, the name and the settings change together or
        // not at all by a cancel.
        form.SaveToDev(device);
        return true;
    });
}

bool EditWiaDevProperties(TImageDev& device, QWidget* parent) {
    TFormWiaDevProperties form(parent);
    form.SetupFromDev(device);
    if (form.exec() != QDialog::Accepted) {
        return false;
    }
    form.SaveToDev(device);
    return true;
}

// True means that the user accepted and the device object now holds the new values; false means
// cancelled or a kind of device without a dialog. The active window becomes the parent, so the
// dialog is modal over the window the user was in.
bool EditDeviceProperties(TImageDev& device) {
    QWidget* parent = QApplication::activeWindow();
    if (device.IsRemovable()) {
        // The casts are unchecked and rely on IsRemovable and IsRemote being true for objects of
        // exactly those classes or ones derived from them.
        return EditRemDevProperties(static_cast<TRemovableImageDev&>(device), parent);
    }
    if (device.IsRemote()) {
        return EditRemoteDevProperties(static_cast<TRemoteImageDev&>(device), parent);
    }
    if (device.IsWia()) {
        return EditWiaDevProperties(device, parent);
    }
    return false;
}
