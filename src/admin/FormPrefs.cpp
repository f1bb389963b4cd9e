// The preferences dialog's frame: the group bar and its pages, the start page, showing,
// validation, OK with Apply, and Cancel.
#include "admin/FormPrefs.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/Branding.h"
#include "dialogs/DialogServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolBox>
#include <QVBoxLayout>

#include <cmath>

namespace {
// One page's entry in the group bar. Group indexes kGroups and GroupLists, PageName is both the
// page's object name and the name Initialize looks for, and a HelpContext of 0 means the page has
// no help topic of its own.
struct TNavItem {
    int Group;
    const char* Caption;
    const char* PageName;
    int HelpContext;
};
// By tag; the groups list their items in the order of kGroupOrder.
const TNavItem kNav[TFormPrefs::PageCount] = {
    {0, "General", "tsDisplayGeneral", 0},
    {0, "Thumbnails", "tsThumbnails", 0},
    {0, "Slideshow", "tsSlideshow", 0},
    {0, "Full Screen", "tsFullScn", 205},
    {0, "Videos", "tsVideos", 0},
    {1, "Import Settings", "tsImportSettings", 0},
    {1, "Metadata Importing", "tsEXIFImport", 561},
    {1, "Metadata Updating", "tsEXIFExport", 574},
    {2, "Tools", "tsTools", 202},
    {2, "CD/DVD", "tsCDDVD", 526},
    {2, "Screen Saver", "tsScreenSaver", 204},
    {2, "RAW Support", "tsRawSettings", 0},
    {3, "Tidewell", "tsSync", 206},
    {3, "Email Setup", "tsEmail", 488},
    {3, "Shopping", "tsShop", 578},
    {0, "Captions", "tsCaptions", 571},
};
// The position is the Group number in kNav. BuildFrame makes four lists, the size of GroupLists,
// so a new group needs all three changed together.
const char* const kGroups[] = {"Display", "Import/Export", "System", "Internet"};
constexpr int kDialogHelpContext = 158;

// Created on first use, so PrefsHost works before SetPrefsHost was called; the services are then
// all unset, which is why callers test one before calling it.
TPrefsHost& HostStorage() {
    static TPrefsHost host;
    return host;
}
} // namespace

// Replaces the whole set: a service left out of the new host becomes unset even if it was set
// before.
void SetPrefsHost(TPrefsHost host) {
    HostStorage() = std::move(host);
}

TPrefsHost& PrefsHost() {
    return HostStorage();
}

// BuildFrame comes first because the control pointers have no value until it has run. The stored
// preferences are loaded later, by FormPrefsShow.
TFormPrefs::TFormPrefs(QWidget* parent) : QDialog(parent) {
    CvGuard("FormPrefs.FormCreate: ", [&] {
        setWindowTitle(QStringLiteral("Preferences"));
        BuildFrame();
        ConnectEnablingRules();
    });
}

TFormPrefs::~TFormPrefs() = default;

void TFormPrefs::BuildFrame() {
    GroupBar = new QToolBox;
    GroupBar->setObjectName(QStringLiteral("GroupBar"));
    GroupBar->setFixedWidth(170);
    for (int group = 0; group < 4; ++group) {
        GroupLists[group] = new QListWidget;
        GroupBar->addItem(GroupLists[group], QString::fromLatin1(kGroups[group]));
        connect(GroupLists[group], &QListWidget::itemClicked, this,
                [this](QListWidgetItem* item) { SelectPage(item->data(Qt::UserRole).toInt()); });
    }
    // Display lists Captions last, after Videos, although its tag is the highest.
    for (int tag : {0, 1, 2, 3, 4, 15, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
        // Each tag from 0 to 15 must occur once in the loop's list, or its page gets no entry in
        // the bar. The tag is stored in the item because its row can differ from it.
        auto* item = new QListWidgetItem(QString::fromLatin1(kNav[tag].Caption), GroupLists[kNav[tag].Group]);
        item->setData(Qt::UserRole, tag);
    }
    LblHeader = new QLabel;
    LblHeader->setObjectName(QStringLiteral("LblHeader"));
    QFont headerFont = LblHeader->font();
    headerFont.setBold(true);
    headerFont.setPointSize(headerFont.pointSize() + 3);
    LblHeader->setFont(headerFont);
    Pages = new QStackedWidget;
    // In the order of TPage. The pages are added to the stack in this order, so tag, kNav index
    // and stack index are the same number, which CurrentPage relies on.
    QWidget* pages[PageCount] = {BuildGeneral(), BuildThumbnails(),     BuildSlideshow(),   BuildFullScreen(),
                                 BuildVideos(),  BuildImportSettings(), BuildExifImport(),  BuildExifExport(),
                                 BuildTools(),   BuildCdDvd(),          BuildScreenSaver(), BuildRaw(),
                                 BuildSync(),    BuildEmail(),          BuildShop(),        BuildCaptions()};
    for (int tag = 0; tag < PageCount; ++tag) {
        pages[tag]->setObjectName(QString::fromLatin1(kNav[tag].PageName));
        Pages->addWidget(pages[tag]);
    }
    auto* right = new QVBoxLayout;
    right->addWidget(LblHeader);
    right->addWidget(Pages, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(GroupBar);
    body->addLayout(right, 1);
    // Help 10 pixels from the bar's right edge, Cancel and OK each 10 pixels left of the next.
    auto* bottom = new QHBoxLayout;
    BtnOk = new QPushButton(QStringLiteral("OK"));
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    BtnHelp = new QPushButton(QStringLiteral("Help"));
    BtnOk->setDefault(true);
    bottom->setSpacing(10);
    bottom->addStretch();
    bottom->addWidget(BtnOk);
    bottom->addWidget(BtnCancel);
    bottom->addWidget(BtnHelp);
    bottom->setContentsMargins(0, 0, 10, 0);
    body->setContentsMargins(0, 0, 10, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 0, 10);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);
    connect(BtnOk, &QPushButton::clicked, this, &TFormPrefs::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFormPrefs::reject);
    BtnHelp->setEnabled(HelpAvailable());
    connect(BtnHelp, &QPushButton::clicked, this, [this] {
        // Help follows the page in view: Tools opens "help-202", while General, whose own number
        // is 0, opens the dialog's "help-158".
        const int context = kNav[CurrentPage()].HelpContext;
        ShowHelpPage("help-" + QString::number(context ? context : kDialogHelpContext));
    });
    // Needs the stack, header and group lists built above. The dialog is not visible yet, so no
    // input is checked.
    SelectPage(tsDisplayGeneral);
    resize(820, 640);
}

int TFormPrefs::CurrentPage() const {
    return Pages->currentIndex();
}

QString TFormPrefs::HeaderText() const {
    return LblHeader->text();
}

// Ignores a tag out of range. In a visible dialog, moving to a different page first requires valid
// proxy input; if that fails, ValidInput has already brought up the online page and nothing more
// happens here.
void TFormPrefs::SelectPage(int tag) {
    CvGuard("FormPrefs.SelectPage: ", [&] {
        if (tag < 0 || tag >= PageCount || (isVisible() && tag != CurrentPage() && !ValidInput())) {
            return;
        }
        Pages->setCurrentIndex(tag);
        LblHeader->setText("  " + QString::fromLatin1(kNav[tag].Caption));
        const int group = kNav[tag].Group;
        GroupBar->setCurrentIndex(group);
        // The row is searched by tag because the two differ: Captions has tag 15 but is row 5 of
        // Display.
        for (int row = 0; row < GroupLists[group]->count(); ++row) {
            if (GroupLists[group]->item(row)->data(Qt::UserRole).toInt() == tag) {
                GroupLists[group]->setCurrentRow(row);
            }
        }
        if (tag == tsScreenSaver) {
            FillScreenSaverTree();
        }
    });
}

// Compares names without regard to case, so "TSTOOLS" gives tag 8. An empty or unknown name falls
// back to General, and "TsFiles", which has no entry in kNav, leads to Import Settings.
void TFormPrefs::Initialize(const QString& startPage) {
    CvGuard("FormPrefs.Initialize: ", [&] {
        const QString upper = startPage.toUpper();
        int tag = tsDisplayGeneral;
        for (int i = 0; i < PageCount; ++i) {
            if (QString::fromLatin1(kNav[i].PageName).toUpper() == upper) {
                tag = i;
            }
        }
        if (upper == "TSFILES") {
            tag = tsImportSettings;
        }
        SelectPage(tag);
    });
}

void TFormPrefs::FormPrefsShow() {
    CvGuard("FormPrefs.FormPrefsShow: ", [&] {
        LblScnNote->setText(FixBrandingTags(LblScnNote->text()));
        ChkPrintEnhance->setText(FixBrandingTags(ChkPrintEnhance->text()));
        // The dialog edits this copy, so Cancel leaves the program's list alone. Confirmations
        // collected during an earlier showing are dropped with the old copy.
        Tools.AssignFrom(ProgramTools());
        FConfirmedTools.clear();
        ShowDisplayPages();
        ShowImportPages();
        ShowSystemPages();
        ShowInternetPages();
        // Runs after the four Show calls so that the enabling rules see the loaded values.
        SetupEnabledFlds();
        // Remembered once the pages are filled; reject compares against it and goes back to it.
        ShownScheme = CbScheme->currentIndex();
    });
}

// Only the manual proxy setting is checked; with any other choice the host and port may hold
// anything.
bool TFormPrefs::ValidInput() {
    return CvGuard("FormPrefs.ValidInput: ", [&] {
        if (!RbProxyManual->isChecked()) {
            return true;
        }
        bool number = false;
        // Text that is not a whole number leaves number false, so with a host entered "8080"
        // passes while "", "80a" and "0" are refused.
        const int port = EditProxyPort->text().toInt(&number);
        if (!EditProxyHost->text().isEmpty() && number && port != 0) {
            return true;
        }
        DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                     "\nA proxy host and valid port # are required !", true, false);
        // Switches the page directly: SelectPage would call ValidInput again while the input is
        // still invalid, and the message would repeat without end.
        Pages->setCurrentIndex(tsSync);
        LblHeader->setText("  " + QString::fromLatin1(kNav[tsSync].Caption));
        return false;
    });
}

void TFormPrefs::Apply() {
    CvGuard("FormPrefs.OnApply: ", [&] {
        TPrefsHost& host = PrefsHost();
        // The program's list is replaced before saving because SaveToDb below works on that list,
        // not on the dialog's copy.
        ProgramTools().AssignFrom(Tools);
        // Like the preferences, the tools stay in memory only on a library that may not be written.
        const bool writable = !(AmPrefs->IsViewingMode && AmPrefs->IsViewingMode()) &&
                              !(AmPrefs->IsLibraryReadOnly && AmPrefs->IsLibraryReadOnly());
        if (writable) {
            ProgramTools().SaveToDb(host.SettingsDb ? host.SettingsDb() : nullptr);
        }
        // Matched by ID and not by position, so a tool moved up or down is still recognised, and
        // one added and then removed again is passed over.
        for (int i = 0; i < Tools.GetCount(); ++i) {
            if (FConfirmedTools.contains(GuidToString(Tools.GetTool(i)->ToolId))) {
                TrustTool(*Tools.GetTool(i));
            }
        }
        ApplyDisplayPages();
        ApplyImportPages();
        ApplySystemPages();
        ApplyInternetPages();
        if (ChkRebuildThumbs->isChecked() && host.RebuildAllThumbnails) {
            host.RebuildAllThumbnails();
        }
        // Saved once, after all four Apply calls, so that a single write covers every page.
        AmPrefs->SaveIfWritable();
        ApplyToPictures(ChkChangeAll->isChecked());
    });
}

// Checks the input again because SelectPage does so only on a change of page. An error is shown
// and the dialog stays open, but whatever Apply had done before it remains in effect.
void TFormPrefs::BtnOkClick() {
    try {
        if (!ValidInput()) {
            return;
        }
        Apply();
        if (AmPrefs->IsViewingMode && AmPrefs->IsViewingMode()) {
            DialogPrompter().ShowMessage(
                QStringLiteral("Warning"),
                "Preferences will not be saved to your system because you are viewing a " +
                    GetDiscFeatureName() + ".\nYour settings will stay in place until you exit " +
                    BrandingRecord().ProductName + ".",
                false, false);
        }
        accept();
    } catch (const std::exception& e) {
        ShowDialogError("FormPrefs.BtnOkClick: " + ExceptionMessage(e));
    }
}

// Esc and the window's close button end here too. Only the scheme needs undoing, as it is applied
// while being tried out: opened with 1 and now at 3, ApplyScheme(1) is called.
void TFormPrefs::reject() {
    // The scheme tried out on the General page goes back to the one shown on opening.
    if (CbScheme->currentIndex() != ShownScheme && PrefsHost().ApplyScheme) {
        PrefsHost().ApplyScheme(ShownScheme);
    }
    QDialog::reject();
}

// The values are loaded before the start page is selected, since selecting the Screen Saver page
// fills its tree. Both happen before exec shows the dialog, so stored proxy settings that are
// incomplete cannot block the start page.
bool DisplayEditPrefs(const QString& startPage, QWidget* parent) {
    return CvGuard("DisplayEditPrefs: ", [&] {
        TFormPrefs form(parent);
        form.FormPrefsShow();
        form.Initialize(startPage);
        return form.exec() == QDialog::Accepted;
    });
}
