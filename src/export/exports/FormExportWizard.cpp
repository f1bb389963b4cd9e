/*
 * Builds one wizard dialog that exports albums as pictures and data, writes them as web pages, or
 * sends them to Facebook, with FMode (0, 1 or 2) choosing the path. The name of the current page
 * is the wizard's state: Next and Back read it, check the page's input and call a Display method
 * that prepares and shows another page. The controls keep the user's choices, and SetupModFilter
 * turns those of the last page into the filter FModFilter. StartExport then runs the export inside
 * the frame's step, where the workers report and poll for a cancel through the callbacks in
 * FContext. A run that succeeds ends in DisplayFinish, a failed or cancelled one in StopExport.
 */
#include "export/exports/FormExportWizard.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/LibraryUser.h"
#include "admin/AmPrefs.h"
#include "controls/LinkLabel.h"
#include "controls/wizard/WizardFrame.h"
#include "dialogs/DialogServices.h"
#include "export/exports/DataExport.h"
#include "export/exports/FacebookLoginPage.h"
#include "export/exports/HtmlExport.h"
#include "export/exports/PictureExport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QToolButton>

#include <cmath>

namespace {

const QString kWizardCrLf = QStringLiteral("\r\n");

// QLabel has no clicked signal, so a label made here does nothing by itself; BuildWhatPage
// installs the form's event filter on it to catch the mouse.
QLabel* LinkLabel(const QString& text, QWidget* parent, const char* name) {
    auto* label = StyleAsLink(Named(new QLabel(text, parent), name));
    label->setWordWrap(true);
    return label;
}

QLabel* Title(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont big = label->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    label->setFont(big);
    label->setWordWrap(true);
    return label;
}

QLabel* Wrapped(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// The result is false whatever the user does, so a check can show the message, move the focus and
// refuse in one return statement, as DataOptionsCheckReq does. A null focus only skips the focus
// change.
bool Warn(const QString& text, QWidget* focus) {
    DialogPrompter().ShowMessage(QStringLiteral("Warning"), text, false, false);
    if (focus) {
        focus->setFocus();
    }
    return false;
}

// An empty folder stays empty, because a lone "/" would turn "nothing entered" into the root
// folder. "D:/Out" becomes "D:/Out/", and "D:/Out/" is returned as it is.
QString WithSlash(const QString& folder) {
    return folder.isEmpty() || folder.endsWith('/') ? folder : folder + '/';
}

} // namespace

// The mode is fixed for the life of the dialog: 0 exports pictures and data, 1 makes html, 2 sends
// to Facebook. The callbacks below capture this, so nothing may keep a copy of FContext beyond the
// form.
TFormExportWizard::TFormExportWizard(int mode, int viewKind, TExportWizardHost host, QWidget* parent)
    : TFormExportBase(parent), FMode(mode), FViewKind(viewKind), FHost(std::move(host)),
      FHttp(std::make_unique<THttpRequest>()) {
    PlainGuard("FormExportWizard.FormCreate: ", [&] {
        setObjectName(QStringLiteral("FormExportWizard"));
        // BuildForm has to come first: it creates LblFilterDescr, copied below, and the labels and
        // bars that the callbacks write to.
        BuildForm();
        FContext.Status = [this](const QString& text) { SetStatusText(text); };
        FContext.Task = [this](const QString& text) { AddTaskLine(text); };
        FContext.Progress = [this](int percent) { SetProgress(percent); };
        FContext.Error = [](const QString& text) { ShowDialogError(text); };
        FContext.Pump = [this] { Pump(); };
        // The flag is read anew at each call, so a Cancel pressed in the middle of a run is seen
        // at the worker's next poll.
        FContext.Cancelled = [this] { return FCancelled; };
        FCancelled = false;
        FFilterLabel = LblFilterDescr;
        if (AmPrefs) {
            FHttp->SetRetryCount(AmPrefs->NumRetries);
        }
        // The bar starts a send at 10, so the request's percentage is shifted by 10 and capped: 0
        // gives 10, 50 gives 60 and 95 gives 100. Without the cap QProgressBar would ignore a
        // value such as 105 and the bar would stand still.
        FHttp->OnProgress = [this](THttpRequest* sender) {
            SetProgress(qMin(100, sender->GetPercentDone() + 10));
            Pump();
        };
    });
}

// Defined here, where THttpRequest is a complete type, because a unique_ptr needs the full type to
// delete what it holds.
TFormExportWizard::~TFormExportWizard() = default;

// ---- Form -----------------------------------------------------------------------------------------

QWidget* TFormExportWizard::AddPage(const QString& name, QVBoxLayout*& layout) {
    // The layout parameter is an output: it is passed by reference and afterwards stands for the
    // new page's layout. The Build methods reuse one variable for several pages, so everything for
    // a page must be added before the next AddPage call.
    return Frame->AddPage(name, layout);
}

// The frame must exist before the four page builders run, since AddPage hands every page to it.
// All pages are built in every mode; a mode just never shows those it has no use for.
void TFormExportWizard::BuildForm() {
    setWindowTitle(QStringLiteral("Export Wizard"));
    TWizardFrameLayout layout;
    layout.Heading = TWizardFrameLayout::hdPanel;
    layout.StackName = QStringLiteral("NoteExport");
    layout.ButtonPanel = true;
    Frame = new TWizardFrame(*this, layout);
    // These members are second pointers to widgets the frame made, so the rest of the form can
    // reach them directly.
    PanelHdg = Frame->PanelHdg;
    lbHdg = Frame->lbHdg;
    lbHdgText = Frame->lbHdgText;
    NoteExport = Frame->Pages;
    PanelButtons = Frame->PanelButtons;
    BtnBack = Frame->BtnBack;
    BtnNext = Frame->BtnNext;
    BtnCancel = Frame->BtnCancel;
    // The page name the frame passes is ignored, because the handlers ask for the current page
    // themselves.
    Frame->OnNext = [this](const QString&) { BtnNextClick(); };
    Frame->OnBack = [this](const QString&) { BtnBackClick(); };
    // Cancelling a step only raises the flag, and the export code has to notice it and return. The
    // other cancel, below, also closes the dialog.
    Frame->OnStepCancel = [this] { FCancelled = true; };
    Frame->OnCancel = [this] {
        FCancelled = true;
        reject();
    };
    BuildIntroPages();
    BuildDestPages();
    BuildWhatPage();
    BuildStatusPages();
}

void TFormExportWizard::BuildIntroPages() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = AddPage(QStringLiteral("tsIntro"), layout);
    layout->addWidget(Title(QStringLiteral("Welcome to the Export Wizard"), page));
    layout->addWidget(
        Wrapped(QStringLiteral("This wizard exports your %1 pictures and their data to a folder.")
                    .arg(QStringLiteral("Ambrelis Pro")),
                page));
    rbExportData =
        Named(new QRadioButton(QStringLiteral("I want to export data only"), page), "rbExportData");
    rbExportPictsData = Named(new QRadioButton(QStringLiteral("I want to export my pictures and data"), page),
                              "rbExportPictsData");
    rbExportPicts =
        Named(new QRadioButton(QStringLiteral("I want to export pictures only"), page), "rbExportPicts");
    // This default makes DataOnly and PictsOnly both false, which is how the rest of the form
    // recognises an export of pictures and data together.
    rbExportPictsData->setChecked(true);
    layout->addSpacing(12);
    // EditExportDataFname is created later, by BuildDestPages. That is harmless because clicked
    // comes from a user's click and not from setChecked, so the lambda cannot run while the form
    // is being built.
    for (QRadioButton* rb : {rbExportData, rbExportPictsData, rbExportPicts}) {
        layout->addWidget(rb);
        // A change of what is exported starts the data file's name afresh.
        connect(rb, &QRadioButton::clicked, this, [this] { EditExportDataFname->clear(); });
    }
    layout->addStretch(1);

    page = AddPage(QStringLiteral("tsIntroHtml"), layout);
    layout->addWidget(Title(QStringLiteral("Welcome to the Html Export Wizard"), page));
    layout->addWidget(
        Wrapped(QStringLiteral("This wizard makes web pages of your %1 albums and pictures that any "
                               "browser shows, with reduced pictures and thumbnails.")
                    .arg(QStringLiteral("Ambrelis Pro")),
                page));
    layout->addStretch(1);

    page = AddPage(QStringLiteral("tsFacebookLogin"), layout);
    // Without margins the login page fills the whole wizard page.
    layout->setContentsMargins(0, 0, 0, 0);
    FLogin = new TLoginBrowser(page);
    // The two events share the work of the login: the navigation event reads the token or notes an
    // error, and the document event reports that error once a page has finished loading.
    FLogin->OnNavigated = [this](const QUrl& url) { wbFacebookNavigateComplete2(url); };
    FLogin->OnDocumentComplete = [this](const QUrl& url) { wbFacebookDocumentComplete(url); };
    layout->addWidget(FLogin, 1);
    // The web view takes every key it is given, Escape too, so the dialog's own Escape never
    // comes while the page has the focus; the page has no buttons, so this is the way out.
    auto* escape =
        new QShortcut(QKeySequence(Qt::Key_Escape), FLogin, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { reject(); });
}

void TFormExportWizard::BuildDestPages() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = AddPage(QStringLiteral("tsDest"), layout);
    EditExportDest = Named(new QLineEdit(page), "EditExportDest");
    BtnExportDest = Named(new QToolButton(page), "BtnExportDest");
    BtnExportDest->setText(QStringLiteral("..."));
    BtnExportDest->setToolTip(QStringLiteral("Browse for an Export Destination"));
    auto* row = new QHBoxLayout;
    row->addWidget(EditExportDest, 1);
    row->addWidget(BtnExportDest);
    layout->addWidget(new QLabel(QStringLiteral("Destination folder"), page));
    layout->addLayout(row);
    layout->addStretch(1);
    connect(BtnExportDest, &QToolButton::clicked, this, [this] { BtnExportDestClick(); });

    page = AddPage(QStringLiteral("tsExportDataOptions"), layout);
    EditExportDataFname = Named(new QLineEdit(page), "EditExportDataFname");
    BtnExportFile = Named(new QToolButton(page), "BtnExportFile");
    BtnExportFile->setText(QStringLiteral("..."));
    row = new QHBoxLayout;
    row->addWidget(EditExportDataFname, 1);
    row->addWidget(BtnExportFile);
    rbIndexData =
        Named(new QRadioButton(QStringLiteral("I want to export my data as xml"), page), "rbIndexData");
    rbData =
        Named(new QRadioButton(
                  QStringLiteral("I want to export my picture data to a comma separated file (CSV)"), page),
              "rbData");
    rbIndexData->setChecked(true);
    layout->addWidget(new QLabel(QStringLiteral("Data file"), page));
    layout->addLayout(row);
    layout->addSpacing(12);
    layout->addWidget(rbIndexData);
    layout->addWidget(rbData);
    layout->addStretch(1);
    // These use clicked and not toggled on purpose of order: when BtnExportFileClick checks rbData
    // itself, ChangedDataKind does not run and the name just chosen is left alone.
    connect(rbIndexData, &QRadioButton::clicked, this, [this] { ChangedDataKind(); });
    connect(rbData, &QRadioButton::clicked, this, [this] { ChangedDataKind(); });
    connect(BtnExportFile, &QToolButton::clicked, this, [this] { BtnExportFileClick(); });

    page = AddPage(QStringLiteral("tsExportPicts"), layout);
    rbgExport = Named(new QGroupBox(QStringLiteral("Export Pictures"), page), "rbgExport");
    rbgExportGroup = new QButtonGroup(this);
    auto* exportLayout = new QVBoxLayout(rbgExport);
    const QStringList layouts = {
        QStringLiteral("Export pictures to folders corresponding to my albums and groups"),
        QStringLiteral("Export pictures to the destination folder only (no sub-folders)"),
        QStringLiteral("Export pictures to the destination folder (keep sub-folders)")};
    // The position in the list becomes the button's id, and ExportData passes that id on as the
    // picture layout. Reordering these texts would therefore change what each choice does.
    for (int i = 0; i < layouts.size(); ++i) {
        auto* rb = new QRadioButton(layouts[i], rbgExport);
        rbgExportGroup->addButton(rb, i);
        exportLayout->addWidget(rb);
    }
    rbgExportGroup->button(0)->setChecked(true);
    rbgDup = Named(new QGroupBox(QStringLiteral("Duplicate Pictures"), page), "rbgDup");
    rbgDupGroup = new QButtonGroup(this);
    auto* dupLayout = new QVBoxLayout(rbgDup);
    const QStringList dups = {QStringLiteral("Duplicate pictures in more than one album/group"),
                              QStringLiteral("Create links to pictures in more than one album/group")};
    // Here too the id is the position: ExportData asks for links when id 1 is checked, so "Create
    // links" must stay second.
    for (int i = 0; i < dups.size(); ++i) {
        auto* rb = new QRadioButton(dups[i], rbgDup);
        rbgDupGroup->addButton(rb, i);
        dupLayout->addWidget(rb);
    }
    rbgDupGroup->button(0)->setChecked(true);
    layout->addWidget(rbgExport);
    layout->addWidget(rbgDup);
    layout->addStretch(1);
    // The question of duplicates goes with the album folders, layout 0, so the box is greyed for
    // the other two. The signal comes for the button going off as well as the one going on, so the
    // handler ignores its arguments and asks the group which button is checked.
    connect(rbgExportGroup, &QButtonGroup::idToggled, this,
            [this](int, bool) { rbgDup->setEnabled(rbgExportGroup->checkedId() == 0); });
}

void TFormExportWizard::BuildWhatPage() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = AddPage(QStringLiteral("tsExportWhat"), layout);
    gbWhat = Named(new QGroupBox(QStringLiteral("What to Export"), page), "gbWhat");
    auto* what = new QVBoxLayout(gbWhat);
    rbExportAll = Named(new QRadioButton(QStringLiteral("All albums and pictures"), gbWhat), "rbExportAll");
    rbSelectedPicts = Named(new QRadioButton(QStringLiteral("Selected Pictures"), gbWhat), "rbSelectedPicts");
    rbSelectedAlbums = Named(new QRadioButton(QStringLiteral("Selected Albums"), gbWhat), "rbSelectedAlbums");
    LblSelectAlbums = LinkLabel(QStringLiteral("Choose albums"), gbWhat, "LblSelectAlbums");
    rbUseFilter = Named(new QRadioButton(QStringLiteral("Use filter"), gbWhat), "rbUseFilter");
    LblFilterDescr = LinkLabel(QString(), gbWhat, "LblFilterDescr");
    cbIncludeEmpty = Named(new QCheckBox(QStringLiteral("Include empty albums"), gbWhat), "cbIncludeEmpty");
    cbIncludeSmart = Named(new QCheckBox(QStringLiteral("Include smart albums"), gbWhat), "cbIncludeSmart");
    cbIncludeSmart->setChecked(true);
    what->addWidget(rbExportAll);
    what->addWidget(rbSelectedPicts);
    auto* albumsRow = new QHBoxLayout;
    albumsRow->addWidget(rbSelectedAlbums);
    albumsRow->addWidget(LblSelectAlbums, 1);
    what->addLayout(albumsRow);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(rbUseFilter);
    filterRow->addWidget(LblFilterDescr, 1);
    what->addLayout(filterRow);
    what->addWidget(cbIncludeEmpty);
    what->addWidget(cbIncludeSmart);
    layout->addWidget(gbWhat);
    lbRequired = Named(new QLabel(QStringLiteral("Required Space"), page), "lbRequired");
    Gauge = Named(new QProgressBar(page), "Gauge");
    Gauge->setTextVisible(false);
    // A range of 0 to 0 would make QProgressBar show a moving busy bar, so the empty gauge is 0
    // out of 0 to 1.
    Gauge->setRange(0, 1);
    Gauge->setValue(0);
    lbNumObjs = Named(new QLabel(page), "lbNumObjs");
    lbDest = Named(Wrapped(QString(), page), "lbDest");
    layout->addWidget(lbRequired);
    layout->addWidget(Gauge);
    layout->addWidget(lbNumObjs);
    layout->addWidget(lbDest);
    layout->addStretch(1);
    // A change of choice toggles two buttons, one off and one on; testing "on" gives one Recalc
    // instead of two. Unlike clicked, toggled also comes from setChecked, and FBusy lets
    // DisplayExportWhat set a button without starting a count halfway through its work.
    for (QRadioButton* rb : {rbExportAll, rbSelectedPicts, rbSelectedAlbums, rbUseFilter}) {
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !FBusy) {
                Recalc();
            }
        });
    }
    // eventFilter turns a mouse release on these two labels into a click.
    LblFilterDescr->installEventFilter(this);
    LblSelectAlbums->installEventFilter(this);
}

void TFormExportWizard::BuildStatusPages() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = AddPage(QStringLiteral("tsExportStatus"), layout);
    lbStatus = Named(Wrapped(QString(), page), "lbStatus");
    ProgressBar = Named(new QProgressBar(page), "ProgressBar");
    // Progress is given in percent throughout, so the range must stay 0 to 100.
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    MemoTasks = Named(new QPlainTextEdit(page), "MemoTasks");
    MemoTasks->setReadOnly(true);
    layout->addWidget(lbStatus);
    layout->addWidget(ProgressBar);
    layout->addWidget(MemoTasks, 1);

    page = AddPage(QStringLiteral("tsExportFinish"), layout);
    LbFinishHdg = Named(Title(QString(), page), "LbFinishHdg");
    lbFinishText = Named(Wrapped(QString(), page), "lbFinishText");
    lbFinish = Named(Wrapped(QString(), page), "lbFinish");
    lbFinishDetail = Named(Wrapped(QString(), page), "lbFinishDetail");
    layout->addWidget(LbFinishHdg);
    layout->addWidget(lbFinishText);
    layout->addSpacing(12);
    layout->addWidget(lbFinish);
    layout->addWidget(lbFinishDetail);
    layout->addStretch(1);
    layout->addWidget(new QLabel(QStringLiteral("To close this wizard, click Finish."), page));
}

QWidget* TFormExportWizard::Page(const QString& name) const {
    return Frame->Page(name);
}

QString TFormExportWizard::CurrentPageName() const {
    return Frame->CurrentPageName();
}

void TFormExportWizard::ShowPage(const QString& name) {
    Frame->ShowPage(name);
}

// Besides setting the texts this brings the heading panel back, which DisplayIntro and
// DisplayFinish hide.
void TFormExportWizard::SetHeading(const QString& heading, const QString& text) {
    lbHdg->setText(heading);
    lbHdgText->setText(text);
    PanelHdg->show();
}

// The mode is tested because the intro's radio buttons exist, with their default, in the other
// modes too. For modes 1 and 2 both this and PictsOnly are false.
bool TFormExportWizard::DataOnly() const {
    return FMode == 0 && rbExportData->isChecked();
}

bool TFormExportWizard::PictsOnly() const {
    return FMode == 0 && rbExportPicts->isChecked();
}

// Read from the edit box at each call, so it follows what the user types. The ending slash lets
// callers append a relative name directly; an empty box gives an empty string.
QString TFormExportWizard::DestFolder() const {
    return WithSlash(EditExportDest->text().trimmed());
}

bool TFormExportWizard::eventFilter(QObject* watched, QEvent* event) {
    // Qt refuses mouse events for a disabled widget only after the event filters have seen them,
    // so the enabled test has to be made here. Otherwise a link greyed by SetupModFilter would
    // still open its dialog.
    if (event->type() == QEvent::MouseButtonRelease && qobject_cast<QWidget*>(watched)->isEnabled()) {
        if (watched == LblFilterDescr) {
            LblFilterDescrClick();
        } else if (watched == LblSelectAlbums) {
            LblSelectAlbumsClick();
        }
    }
    // The event is passed on after the click is handled, so the label still gets its normal
    // processing.
    return TFormExportBase::eventFilter(watched, event);
}

// ---- Opening and page displays --------------------------------------------------------------------

void TFormExportWizard::showEvent(QShowEvent* event) {
    TFormExportBase::showEvent(event);
    // Only the first showing: the wizard's own dialogs return focus without starting over.
    if (!FOpened) {
        Open();
    }
}

void TFormExportWizard::Open() {
    PlainGuard("FormExportWizard.FormActivate: ", [&] {
        // Set before anything else, so that a further show event while the opening is under way
        // does not start it again.
        FOpened = true;
        FormActivate();
        EditExportDest->setText(AmPrefs ? AmPrefs->ExportDestDir : QString());
        DisplayIntro();
        // The host's callbacks are optional, and a missing one counts as no selection. With
        // nothing selected the choice is greyed, and DisplayExportWhat then falls back to the
        // selected albums.
        const int selected = FHost.SelectedCount ? FHost.SelectedCount() : 0;
        rbSelectedPicts->setEnabled(selected > 0);
        if (selected > 0) {
            rbSelectedPicts->setText("Selected Pictures (" + QString::number(selected) + " selected)");
        }
    });
}

// Reached both on opening and by Back from the first real page, so it resets the title, size and
// Back button each time. Mode 2 has no welcome page and goes straight to the login in a larger
// window.
void TFormExportWizard::DisplayIntro() {
    PanelHdg->hide();
    BtnBack->setEnabled(false);
    resize(482, 363);
    setWindowTitle(QStringLiteral("Export Wizard"));
    if (FMode == 2) {
        resize(582, 463);
        setWindowTitle(QStringLiteral("Send to Facebook"));
        DisplayFacebookLogin();
    } else {
        ShowPage(FMode == 1 ? QStringLiteral("tsIntroHtml") : QStringLiteral("tsIntro"));
    }
}

// The heading follows the mode and, in mode 0, the choice made on the intro page, so it is worked
// out again at each display.
void TFormExportWizard::DisplayDest() {
    PlainGuard("FormExportWizard.DisplayDest: ", [&] {
        QString heading;
        QString text;
        if (FMode == 1) {
            heading = QStringLiteral("Export your albums and pictures to html.");
            text = QStringLiteral("Choose the destination folder to save all html files.");
        } else {
            heading = DataOnly()    ? QStringLiteral("Export your data.")
                      : PictsOnly() ? QStringLiteral("Export your pictures.")
                                    : QStringLiteral("Export your albums and pictures.");
            text = QStringLiteral("Choose the destination folder to save all data files and pictures.");
        }
        SetHeading(heading, QStringLiteral("Choose where you want to export to.") + "\n" + text);
        ShowPage(QStringLiteral("tsDest"));
        EditExportDest->setFocus();
        BtnBack->setEnabled(true);
    });
}

void TFormExportWizard::DisplayDataOptions() {
    PlainGuard("FormExportWizard.DisplayDataOptions: ", [&] {
        SetHeading(QStringLiteral("Export your data."),
                   QStringLiteral("Choose the options for exporting the data."));
        BtnBack->setEnabled(true);
        // A name is proposed only when the box is empty, so a typed one survives going back and
        // forth. For "D:/Out" it is "D:/Out/Ndx/corvane.xml". An export of data only gets no
        // proposal, because its path skips the page where the destination is chosen.
        if (EditExportDataFname->text().isEmpty() && !DataOnly()) {
            EditExportDataFname->setText(DestFolder() + "Ndx/corvane.xml");
        }
        ShowPage(QStringLiteral("tsExportDataOptions"));
        lbHdgText->setText(QStringLiteral("Choose your data options."));
        EditExportDataFname->setFocus();
    });
}

// Only the text line changes here; the heading above it stays as the page before set it.
void TFormExportWizard::DisplayPictOptions() {
    lbHdgText->setText(QStringLiteral("Choose your export picture files options."));
    ShowPage(QStringLiteral("tsExportPicts"));
    BtnBack->setEnabled(true);
}

void TFormExportWizard::DisplayExportWhat() {
    PlainGuard("FormExportWizard.DisplayExportWhat: ", [&] {
        // Checking a radio button further down would start a Recalc through its toggled signal.
        // The flag holds that back until the page is fully set up, and the one Recalc at the end
        // does the count.
        FBusy = true;
        PanelHdg->show();
        // The login page hides the button panel, so it must be shown again for a send.
        PanelButtons->show();
        ShowPage(QStringLiteral("tsExportWhat"));
        const bool send = FMode == 2;
        if (send) {
            SetHeading(QStringLiteral("Send To Facebook"),
                       QStringLiteral("Select the albums and groups you want to send to Facebook."));
            lbDest->clear();
            BtnNext->setText(QStringLiteral("Send"));
            gbWhat->setTitle(QStringLiteral("What to Send"));
        } else {
            lbHdgText->setText(QStringLiteral("Select the albums and groups you want to export."));
            BtnNext->setText(QStringLiteral("Export"));
            lbDest->setText(DestFolder());
            gbWhat->setTitle(QStringLiteral("What to Export"));
        }
        // A send writes to no destination folder, so the space gauge and its labels have no use
        // and disappear.
        Gauge->setVisible(!send);
        lbRequired->setVisible(!send);
        lbNumObjs->setVisible(!send);
        // When sending, the page before this one is the login, so there is no way back to offer.
        BtnBack->setEnabled(!send);
        // The choice is set afresh at each display: the selected pictures if the host reports
        // some, otherwise the selected albums. A choice of "All albums" or "Use filter" is thus
        // lost when the user goes back and comes forward again.
        const bool selection = FHost.SelectedCount && FHost.SelectedCount() > 0;
        (selection ? rbSelectedPicts : rbSelectedAlbums)->setChecked(true);
        FBusy = false;
        // Called outright because setChecked sends no signal when the button was already checked,
        // and the count would then be missing.
        Recalc();
    });
}

// Reached only after every step of a run has succeeded. Cancel is switched off and Next becomes
// Finish, which BtnNextClick answers on this page by accepting the dialog.
void TFormExportWizard::DisplayFinish() {
    PlainGuard("FormExportWizard.DisplayFinish: ", [&] {
        PanelHdg->hide();
        BtnBack->setEnabled(false);
        BtnCancel->setEnabled(false);
        BtnNext->setEnabled(true);
        BtnNext->setText(QStringLiteral("Finish"));
        // StartExport sets this counter to zero, so it holds the pictures of this run alone.
        const int n = FContext.Exported;
        const QString count = QString::number(n);
        QString detail;
        if (FMode == 2) {
            LbFinishHdg->setText(QStringLiteral("Sent To Facebook"));
            lbFinishText->setText(
                QStringLiteral("You have successfully completed sending pictures to your Facebook account."));
            lbFinish->setText(QStringLiteral("Your pictures were sent to Facebook."));
            detail = "- Sent " + count + " pictures to Facebook" + kWizardCrLf;
        } else {
            LbFinishHdg->setText(QStringLiteral("Export Complete"));
            lbFinishText->setText(QStringLiteral("You have successfully completed your export."));
            const QString lead = FMode == 1    ? QStringLiteral("Your html was")
                                 : DataOnly()  ? QStringLiteral("Your data was")
                                 : PictsOnly() ? QStringLiteral("Your pictures were")
                                               : QStringLiteral("Your pictures and data were");
            lbFinish->setText(lead + " exported to: " + kWizardCrLf + DestFolder());
            if (FMode == 1) {
                detail = "- Exported html data" + kWizardCrLf + "- Exported " + count +
                         " pictures and thumbnails" + kWizardCrLf;
            } else {
                // The summary repeats the choices that steered the run. With 12 pictures and an
                // xml file it has two lines, one naming the file and one saying "Exported 12
                // pictures"; data only or pictures only leaves out the other line.
                const QString file = EditExportDataFname->text().trimmed();
                if (!PictsOnly()) {
                    detail = rbIndexData->isChecked()
                                 ? "- Exported index data to: " + file + kWizardCrLf
                                 : "- Exported picture data to: " + kWizardCrLf + file + kWizardCrLf;
                }
                if (!DataOnly()) {
                    detail += "- Exported " + count + " pictures" + kWizardCrLf;
                }
            }
        }
        lbFinishDetail->setText(detail);
        ShowPage(QStringLiteral("tsExportFinish"));
    });
}

// ---- Checks and controls --------------------------------------------------------------------------

bool TFormExportWizard::DestCheckReq() {
    return PlainGuard("FormExportWizard.DestCheckReq: ",
                      [&] { return CheckDestFolder(DestFolder(), EditExportDest); });
}

// Next goes on only when this returns true. An empty name is refused, and for a file that already
// exists the user must agree to overwrite it; the answer No leaves the page as it is.
bool TFormExportWizard::DataOptionsCheckReq() {
    return PlainGuard("FormExportWizard.DataOptionsCheckReq: ", [&] {
        const QString file = EditExportDataFname->text().trimmed();
        if (file.isEmpty()) {
            return Warn(QStringLiteral("Please select a location to export the data."), EditExportDataFname);
        }
        if (QFileInfo::exists(file) &&
            !DialogPrompter().AskYesNo(QStringLiteral("Confirm"),
                                       QStringLiteral("File already exists.  Do you wish to overwrite ?"))) {
            return false;
        }
        return true;
    });
}

// Keeps the name and swaps the extension to match the chosen kind: "D:/Out/a.xml" becomes
// "D:/Out/a.csv" and back again. An empty name stays empty, so that DisplayDataOptions can still
// propose one.
void TFormExportWizard::ChangedDataKind() {
    PlainGuard("FormExportWizard.rbIndexDataClick: ", [&] {
        const QString file = EditExportDataFname->text();
        if (!file.isEmpty()) {
            EditExportDataFname->setText(ChangeFileExt(file, rbIndexData->isChecked() ? ".xml" : ".csv"));
        }
    });
}

void TFormExportWizard::BtnExportDestClick() {
    PlainGuard("FormExportWizard.BtnExportDestClick: ", [&] {
        const QString folder = FHost.ChooseFolder ? FHost.ChooseFolder(EditExportDest->text()) : QString();
        // An empty result means nothing was chosen, or that the host offers no folder dialog, and
        // the typed folder is kept.
        if (!folder.isEmpty()) {
            EditExportDest->setText(folder);
        }
    });
}

void TFormExportWizard::BtnExportFileClick() {
    PlainGuard("FormExportWizard.BtnExportFileClick: ", [&] {
        const QString file = FHost.ChooseDataFile
                                 ? FHost.ChooseDataFile(EditExportDataFname->text(), rbIndexData->isChecked())
                                 : QString();
        if (file.isEmpty()) {
            return;
        }
        EditExportDataFname->setText(file);
        // The kind follows the chosen file: ".csv" in any case selects the comma separated export.
        // Another extension leaves the radio buttons alone.
        if (ExtractFileExt(file).toUpper() == QLatin1String(".CSV")) {
            rbData->setChecked(true);
        }
    });
}

void TFormExportWizard::LblSelectAlbumsClick() {
    PlainGuard("FormExportWizard.LblSelectAlbumsClick: ", [&] {
        SelectAlbums();
        // A temporary filter is filled from the chosen albums merely to get a readable
        // description. Any cleaning up is asked for on that temporary filter. An empty description
        // brings back the "Choose albums" text, so the link never becomes blank and impossible to
        // click.
        TPicFilter described;
        described.AddCriteria()->Assign(*FAlbumCriteria);
        if (FSourceIndex) {
            FSourceIndex->CleanupFilter(described);
        }
        const QString text = described.Description();
        LblSelectAlbums->setText(text.isEmpty() ? QStringLiteral("Choose albums") : text);
        Recalc();
    });
}

void TFormExportWizard::LblFilterDescrClick() {
    PlainGuard("FormExportWizard.rbExportSelAlbumsClick: ", [&] {
        EditExportFilter();
        Recalc();
    });
}

void TFormExportWizard::Recalc() {
    // The export always measures against an unlimited capacity.
    RecalcExport(false, 0, false);
}

// Works in a fixed order: first the mode and the radio buttons set the check boxes, then the flags
// are read from them, and last the filter is filled. Reading the flags earlier would miss the
// values a mode forces.
void TFormExportWizard::SetupModFilter() {
    PlainGuard("FormExportWizard.SetupModFilter: ", [&] {
        const bool selectedPicts = rbSelectedPicts->isChecked();
        const bool selectedAlbums = rbSelectedAlbums->isChecked();
        const bool useFilter = rbUseFilter->isChecked();
        if (FMode == 2) {
            cbIncludeEmpty->hide();
            cbIncludeSmart->hide();
            // Hidden boxes are also unchecked, because the flags below are read from the ticks and
            // not from what is visible.
            cbIncludeEmpty->setChecked(false);
            cbIncludeSmart->setChecked(false);
        } else {
            cbIncludeEmpty->show();
            cbIncludeSmart->setVisible(FMode == 0);
            if (FMode == 1) {
                cbIncludeSmart->setChecked(false);
            }
            // Greying keeps the tick, so it is still there when the user returns to another
            // choice. That is why FIncludeSmart below also tests selectedAlbums instead of
            // trusting the tick.
            cbIncludeSmart->setEnabled(!selectedAlbums);
            cbIncludeEmpty->setEnabled(selectedPicts ||
                                       (useFilter && !FExportFilter->HasAlbumGroupCriteria()));
        }
        LblSelectAlbums->setEnabled(selectedAlbums);
        LblFilterDescr->setEnabled(useFilter);
        FIncludeEmpty = cbIncludeEmpty->isChecked();
        FIncludeSmart = cbIncludeSmart->isChecked() && !selectedAlbums;
        // Cleared in every case, since "All albums and pictures" matches none of the branches
        // below and relies on a filter without criteria. Skipping this would leave the previous
        // choice's criteria in force.
        FModFilter->ClearCriteria();
        if (selectedPicts) {
            if (FHost.LoadSelection) {
                FHost.LoadSelection(*FModFilter);
            }
            if (FViewKind != 0) {
                FAvailableFilter->ClearCriteria();
            }
        } else if (useFilter) {
            FModFilter->Assign(*FExportFilter);
        } else if (selectedAlbums) {
            LoadFilterFromSelectedAlbums(*FModFilter);
        }
        if (FSourceIndex) {
            FSourceIndex->CleanupFilter(*FModFilter);
        }
    });
}

void TFormExportWizard::UpdateGauge(int count, qint64 required, qint64 capacity) {
    PlainGuard("FormExportWizard.UpdateGauge: ",
               [&] { ShowSizeGauge(*Gauge, *lbNumObjs, count, required, capacity); });
}

void TFormExportWizard::SetStatusText(const QString& text) {
    lbStatus->setText(text);
}

// Each text becomes a line of its own under the earlier ones, so the list is a running record of
// the steps.
void TFormExportWizard::AddTaskLine(const QString& text) {
    PlainGuard("TFormExportWizard: ", [&] { MemoTasks->appendPlainText(text); });
}

// QProgressBar ignores a value outside its range instead of limiting it, so callers must keep to 0
// to 100.
void TFormExportWizard::SetProgress(int percent) {
    PlainGuard("TFormExportWizard.UpdateProgress: ", [&] { ProgressBar->setValue(percent); });
}

bool TFormExportWizard::WizardSpaceIsOk() {
    return PlainGuard("FormExportWizard.SpaceIsOk: ", [&] {
        // A negative capacity means there is no limit to compare with. Otherwise the need must be
        // strictly smaller: with a capacity of 500, 499 passes without a question, while 500
        // already asks the user.
        if (FCapacity < 0 || FRequiredSize < FCapacity) {
            return true;
        }
        return DialogPrompter().AskYesNo(QStringLiteral("Warning"),
                                         QStringLiteral("You may be using more space than is available on "
                                                        "your hard drive.  Do you want to continue?"));
    });
}

// ---- Buttons --------------------------------------------------------------------------------------

void TFormExportWizard::BtnNextClick() {
    PlainGuard("FormExportWizard.BtnNextClick: ", [&] {
        const QString page = CurrentPageName();
        if (page == QLatin1String("tsIntro")) {
            DataOnly() ? DisplayDataOptions() : DisplayDest();
        } else if (page == QLatin1String("tsIntroHtml")) {
            DisplayDest();
        } else if (page == QLatin1String("tsDest")) {
            if (!DestCheckReq()) {
                return;
            }
            const QString dest = EditExportDest->text().trimmed();
            // The folder is remembered only after it has passed the check, and saved only if it
            // differs. The typed text is stored without the added slash, which DestFolder supplies
            // again when needed.
            if (AmPrefs && AmPrefs->ExportDestDir != dest) {
                AmPrefs->ExportDestDir = dest;
                AmPrefs->SaveIfWritable();
            }
            if (FMode != 0) {
                DisplayExportWhat();
            } else if (!PictsOnly()) {
                DisplayDataOptions();
            } else {
                DisplayPictOptions();
            }
        } else if (page == QLatin1String("tsExportDataOptions")) {
            // When the check fails nothing happens, so the user stays on the page with the input
            // intact.
            if (DataOptionsCheckReq()) {
                DataOnly() ? DisplayExportWhat() : DisplayPictOptions();
            }
        } else if (page == QLatin1String("tsExportPicts")) {
            DisplayExportWhat();
        } else if (page == QLatin1String("tsExportWhat")) {
            StartExport();
        } else if (page == QLatin1String("tsExportFinish")) {
            accept();
        }
    });
}

void TFormExportWizard::BtnBackClick() {
    PlainGuard("FormExportWizard.BtnBackClick: ", [&] {
        const QString page = CurrentPageName();
        if (page == QLatin1String("tsExportDataOptions")) {
            DataOnly() ? DisplayIntro() : DisplayDest();
        } else if (page == QLatin1String("tsDest")) {
            DisplayIntro();
        } else if (page == QLatin1String("tsExportWhat")) {
            // DisplayExportWhat renamed this button to "Export" or "Send", and the pages before it
            // do not set its text, so it has to be restored on the way out.
            BtnNext->setText(QStringLiteral("Next >"));
            if (FMode == 1) {
                DisplayDest();
            } else if (!DataOnly()) {
                DisplayPictOptions();
            } else {
                DisplayDataOptions();
            }
        } else if (page == QLatin1String("tsExportPicts")) {
            PictsOnly() ? DisplayDest() : DisplayDataOptions();
        }
    });
}

// The frame decides what a cancel means and answers through the callbacks set in BuildForm.
void TFormExportWizard::BtnCancelClick() {
    Frame->RequestCancel();
}

// The common way out: the frame's cancel, the Escape shortcut on the login page and CloseLater all
// end here.
void TFormExportWizard::reject() {
    // Escape and the window's close during a run are a Cancel: the run returns first.
    if (Frame->StepRunning()) {
        Frame->RequestCancel();
        return;
    }
    TFormExportBase::reject();
}

// Queued, so that the browser callback asking for it returns before the dialog closes. With this
// as the context object, Qt drops the call if the form is destroyed first.
void TFormExportWizard::CloseLater() {
    QMetaObject::invokeMethod(
        this, [this] { reject(); }, Qt::QueuedConnection);
}

// ---- Running --------------------------------------------------------------------------------------

void TFormExportWizard::StartExport() {
    PlainGuard("FormExportWizard.StartExport: ", [&] {
        lbStatus->clear();
        FContext.Exported = 0;
        // Tested before the page changes, so the user stays where the albums can be chosen.
        // Without this an empty list of albums would go into the run as a choice.
        if (rbSelectedAlbums->isChecked() && FAlbumCriteria->IdOperands.GetCount() == 0) {
            ShowDialogError(FMode == 2
                                ? QStringLiteral("Please select the albums you want to send to Facebook.")
                                : QStringLiteral("Please select the albums you want to export."));
            return;
        }
        ShowPage(QStringLiteral("tsExportStatus"));
        lbHdgText->setText(FMode == 2 ? QStringLiteral("Send To Facebook") : "Export to " + DestFolder());
        BtnBack->setEnabled(false);
        BtnNext->setEnabled(false);
        FRunning = true;
        // Both cancel marks are cleared before the step begins; one left from an earlier run would
        // stop this one at its first poll.
        FCancelled = false;
        Frame->ClearCancel();
        // The guard resets the flag however this block is left, by an exception as well.
        const auto running = qScopeGuard([this] { FRunning = false; });
        Frame->RunStep([this] {
            Pump();
            if (FMode == 0) {
                ExportData();
            } else if (FMode == 1) {
                ExportHtml();
            } else {
                SendToFacebook();
            }
        });
    });
}

// Pictures come first and the data file after them. A step that returns false ends the run through
// StopExport, so no data file is written after a failed picture step.
void TFormExportWizard::ExportData() {
    PlainGuard("FormExportWizard.ExportData: ", [&] {
        if (!WizardSpaceIsOk()) {
            return;
        }
        TCvIndexFile& set = ExportIndex();
        if (!DataOnly()) {
            SetProgress(10);
            AddTaskLine(QStringLiteral("Exporting Pictures..."));
            TPictExportOptions options;
            options.Dest = DestFolder();
            // The ids of the two button groups are used as they are: the layout is 0, 1 or 2, and
            // links are wanted when the second group has id 1.
            options.Layout = rbgExportGroup->checkedId();
            options.Links = rbgDupGroup->checkedId() == 1;
            options.AllChosen = rbExportAll->isChecked();
            TPictureExport step(FContext, set, FSourceIndex ? &FSourceIndex->GetPicDirs() : nullptr,
                                ComputerName);
            if (!step.ExportPicts(options)) {
                return StopExport();
            }
        }
        const QString file = EditExportDataFname->text().trimmed();
        // rbData and rbIndexData exclude each other, so at most one of this block and the next one
        // runs, and neither does for pictures only.
        if (!PictsOnly() && rbData->isChecked()) {
            SetProgress(10);
            AddTaskLine(QStringLiteral("Exporting Picture Information..."));
            if (!ExportPictInfo(FContext, set, file)) {
                return StopExport();
            }
        }
        if (!PictsOnly() && rbIndexData->isChecked()) {
            AddTaskLine(QStringLiteral("Saving index data ..."));
            // The user's details are copied from the source index into the export set before that
            // set is written, so that they are part of what is saved.
            if (FSourceIndex) {
                set.GetUser().Assign(FSourceIndex->GetUser());
            }
            if (!ExportIndexFile(FContext, set, EditExportDest->text().trimmed(), file)) {
                return StopExport();
            }
        }
        AddTaskLine(QStringLiteral("Exported Data successfully."));
        SetStatusText(QStringLiteral("Exported Data successfully."));
        SetProgress(100);
        DisplayFinish();
        Pump();
    });
}

// Pictures first, pages second, with one THtmlExport object for both. The finish page is reached
// only when the two calls return true.
void TFormExportWizard::ExportHtml() {
    PlainGuard("FormExportWizard.ExportData: ", [&] {
        if (!WizardSpaceIsOk()) {
            return;
        }
        THtmlExport html(FContext, ExportIndex(), DestFolder(), rbExportAll->isChecked());
        // Must be set before ExportHtmlPicts, the first call that works on the pictures.
        html.LoadThumbnail = FHost.LoadThumbnail;
        SetProgress(10);
        AddTaskLine(QStringLiteral("Exporting Pictures..."));
        if (!html.ExportHtmlPicts()) {
            return StopExport();
        }
        // The bar goes back to 10 because making the pages is a second phase with its own
        // progress.
        SetProgress(10);
        AddTaskLine(QStringLiteral("Creating Html..."));
        if (!html.ExportHtmlData()) {
            return StopExport();
        }
        AddTaskLine(QStringLiteral("Exported Html successfully."));
        SetStatusText(QStringLiteral("Exported Html successfully."));
        SetProgress(100);
        DisplayFinish();
    });
}

void TFormExportWizard::SendToFacebook() {
    PlainGuard("FormExportWizard.SendToFacebook: ", [&] {
        SetProgress(10);
        AddTaskLine(QStringLiteral("Sending To Facebook..."));
        // The client keeps a reference to the form's request object and lives only for this call,
        // so the form must outlive the upload.
        TFacebookClient client(*FHttp, FFacebook, FAccessToken);
        // The client calls this off the window thread while a request runs, so it must do no more
        // than read the flag and may not touch a widget.
        client.CancelRequested = [this] { return FCancelled; };
        // One picture that fails makes the result false, even if others were sent. The run then
        // ends on the status page and not on the finish page.
        if (!UploadToFacebook(FContext, ExportIndex(), client)) {
            return StopExport();
        }
        AddTaskLine(QStringLiteral("Sent photos to Facebook successfully."));
        SetStatusText(QStringLiteral("Sent Photos to Facebook successfully."));
        SetProgress(100);
        DisplayFinish();
    });
}

// Leaves the status page up, so the task lines stay readable, and turns Cancel into Close. The
// "Cancelled by user" line is added only for a cancel; a failure adds no line here.
void TFormExportWizard::StopExport() {
    PlainGuard("FormExportWizard.StopExport: ", [&] {
        BtnCancel->setText(QStringLiteral("Close"));
        BtnCancel->setEnabled(true);
        if (FCancelled) {
            AddTaskLine(QStringLiteral("Cancelled by user."));
        }
        // Reset only after the test above, which needs it to tell a cancel from a failure.
        FCancelled = false;
        lbStatus->clear();
    });
}

// ---- Social-network login -------------------------------------------------------------------------

void TFormExportWizard::DisplayFacebookLogin() {
    PlainGuard("FormExportWizard.DisplayFacebookLogin: ", [&] {
        PanelButtons->hide();
        SetHeading(QStringLiteral("Login to Facebook"), QStringLiteral("Login to your Facebook account."));
        // The settings must be loaded before the browser starts: every navigation is compared with
        // their redirect address, and SendToFacebook later uses the same copy.
        FFacebook = TFacebookSettings::FromRegistry();
        FLoginError.clear();
        FLogin->Navigate(FFacebook.AuthorizeUrl());
        ShowPage(QStringLiteral("tsFacebookLogin"));
    });
}

// Called for each navigation of the login browser. The ordinary login pages come out as lrIgnore
// and change nothing, so the user can go on logging in.
void TFormExportWizard::wbFacebookNavigateComplete2(const QUrl& url) {
    const TLoginRedirect redirect = ParseLoginRedirect(url, FFacebook.RedirectUrl());
    switch (redirect.Kind) {
    case TLoginRedirect::lrError:
        // Only noted here; wbFacebookDocumentComplete shows the message when the page has loaded.
        // There the text serves as a mark, since the message has its own wording.
        FLoginError = QStringLiteral("Unable to login to Facebook");
        break;
    case TLoginRedirect::lrDenied:
        // A refusal is the user's own choice, so the wizard closes without a message.
        CloseLater();
        break;
    case TLoginRedirect::lrToken:
        // A token counts only while the login page is showing. A later redirect would otherwise
        // replace the token and throw the user back to the start of the choice page.
        if (CurrentPageName() == QLatin1String("tsFacebookLogin")) {
            FAccessToken = redirect.Token;
            DisplayExportWhat();
        }
        break;
    case TLoginRedirect::lrIgnore:
        break;
    }
}

// An error takes two rounds. The first completed page sends the browser to about:blank, which
// removes the failed page from view; when the blank page completes, the message is shown and the
// wizard closes. Without a noted error every completion is ignored.
void TFormExportWizard::wbFacebookDocumentComplete(const QUrl& url) {
    if (FLoginError.isEmpty()) {
        return;
    }
    if (url.toString() == QLatin1String("about:blank")) {
        // Cleared before the message appears, so that another page completing while it is open
        // does not report the error twice.
        FLoginError.clear();
        ShowDialogError(QStringLiteral("Unable to login to Facebook."));
        CloseLater();
    } else {
        FLogin->Navigate(QUrl(QStringLiteral("about:blank")));
    }
}
