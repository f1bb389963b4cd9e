/*
 * Builds the pages that the disc wizards share and does their common work: reading the destination
 * and the choice of pictures, keeping the size display current, and running the burner or writing
 * an image file. A derived wizard first calls BuildHeadingAndButtons and then the page builders;
 * the later methods use the controls without testing them, so the pages must exist before settings
 * are loaded, the burner is set up or the size is worked out. Changes to the choice of pictures
 * run through Recalc. The end of a burn comes back through a queued call to HandleBurnDone. An
 * image is written under a temporary name by WriteImage and moved to its real name by FinishImage.
 */
#include "export/discs/DiscWizard.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "admin/AmPrefs.h"
#include "controls/LinkLabel.h"
#include "controls/wizard/WizardFrame.h"
#include "dialogs/DialogServices.h"
#include "export/burning/BurnerUI.h"
#include "export/burning/ISODisc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QToolButton>

#include <cstdio>

namespace {

// Only the look of a link is set here; a click has to be caught by an event filter, as
// BuildSelectionControls arranges.
QLabel* LinkLabel(const QString& text, QWidget* parent, const char* name) {
    auto* label = StyleAsLink(Named(new QLabel(text, parent), name));
    return label;
}

// Returns false so that a check can show the message, move the focus and fail in one return
// statement. focus may be nullptr.
bool Warn(const QString& text, QWidget* focus) {
    DialogPrompter().ShowMessage(QStringLiteral("Warning"), text, false, false);
    if (focus) {
        focus->setFocus();
    }
    return false;
}

} // namespace

// The callbacks in the host may be empty; each one is tested before it is called.
TDiscWizard::TDiscWizard(TDiscWizardHost host, QWidget* parent)
    : TFormExportBase(parent), FHost(std::move(host)) {}

void TDiscWizard::showEvent(QShowEvent* event) {
    TFormExportBase::showEvent(event);
    // Qt sends a show event each time the window is shown again, but FormActivate must run once.
    // The flag is set before the call, so a show event arriving during FormActivate does not start
    // it a second time.
    if (!FActivated) {
        FActivated = true;
        FormActivate();
    }
}

TDiscWizard::~TDiscWizard() = default;

// Has to run before any page is built, because AddPage and the page builders go through Frame. The
// object name is read here for the help button, so a name set later does not reach it.
void TDiscWizard::BuildHeadingAndButtons(const QString& caption) {
    setWindowTitle(caption);
    resize(620, 470);
    TWizardFrameLayout layout;
    layout.Heading = TWizardFrameLayout::hdPanel;
    layout.StackName = QStringLiteral("Notebook");
    layout.HelpButton = true;
    Frame = new TWizardFrame(*this, layout);
    // These fields are second pointers to the frame's own widgets, kept so that the wizards can
    // reach them directly.
    PanelHdg = Frame->PanelHdg;
    lbHdg = Frame->lbHdg;
    lbHdgText = Frame->lbHdgText;
    Notebook = Frame->Pages;
    BtnHelp = Frame->BtnHelp;
    BtnBack = Frame->BtnBack;
    BtnNext = Frame->BtnNext;
    BtnCancel = Frame->BtnCancel;
    SetupHelpButton(BtnHelp, objectName());
    // The page name passed in is ignored; the click handlers ask for the current page themselves.
    Frame->OnNext = [this](const QString&) { BtnNextClick(); };
    Frame->OnBack = [this](const QString&) { BtnBackClick(); };
    Frame->OnCancel = [this] { BtnCancelClick(); };
}

QWidget* TDiscWizard::AddPage(const QString& name, QVBoxLayout*& layout) {
    return Frame->AddPage(name, layout);
}

void TDiscWizard::BuildIntroPage(const QString& welcome, const QString& text, const QString& isoText,
                                 const QString& burnText, const QString& folderText) {
    QVBoxLayout* layout = nullptr;
    QWidget* page = Frame->AddPictPage(QStringLiteral("tsIntro"), layout);
    auto* title = new QLabel(welcome, page);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    auto* body = new QLabel(text, page);
    body->setWordWrap(true);
    // The three buttons have the same parent, so Qt lets only one be checked at a time. DestKind
    // depends on this.
    rbImage = Named(new QRadioButton(isoText, page), "rbImage");
    rbRecorder = Named(new QRadioButton(burnText, page), "rbRecorder");
    rbFolder = Named(new QRadioButton(folderText, page), "rbFolder");
    rbRecorder->setChecked(true);
    layout->addWidget(title);
    layout->addWidget(body);
    layout->addSpacing(12);
    for (QRadioButton* rb : {rbImage, rbRecorder, rbFolder}) {
        layout->addWidget(rb);
    }
    layout->addStretch(1);
}

// The controls are empty until SetupBurner hands them to the burner UI, which is why the media
// label starts with a text of its own.
void TDiscWizard::BuildBurnPage(const QString& name) {
    QVBoxLayout* layout = nullptr;
    QWidget* page = AddPage(name, layout);
    cbDrives = Named(new QComboBox(page), "cbDrives");
    cbSpeed = Named(new QComboBox(page), "cbSpeed");
    stMedia = Named(new QLabel(QStringLiteral("Device Not Selected"), page), "stMedia");
    BtnErase = Named(new QPushButton(QStringLiteral("Erase..."), page), "BtnErase");
    layout->addWidget(new QLabel(QStringLiteral("Destination drive"), page));
    layout->addWidget(cbDrives);
    layout->addWidget(new QLabel(QStringLiteral("Record speed"), page));
    layout->addWidget(cbSpeed);
    layout->addWidget(new QLabel(QStringLiteral("Media type"), page));
    layout->addWidget(stMedia);
    layout->addWidget(BtnErase, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // The drive is read at the click and not when the page is built, so the erase goes to the
    // drive shown at that moment.
    connect(BtnErase, &QPushButton::clicked, this, [this] { EraseCD(cbDrives->currentIndex()); });
}

void TDiscWizard::BuildIsoPage(const QString& name) {
    QVBoxLayout* layout = nullptr;
    QWidget* page = AddPage(name, layout);
    EditISOFile = Named(new QLineEdit(page), "EditISOFile");
    BtnIsoFile = Named(new QToolButton(page), "BtnIsoFile");
    BtnIsoFile->setText(QStringLiteral("..."));
    cbCDSize = Named(new QComboBox(page), "cbCDSize");
    // GetCDType goes by the position of these entries: the first gives 1, the second 2, the last
    // 0. Inserting or moving an entry means changing the switch there.
    cbCDSize->addItems({QStringLiteral("CD  (660-700 MB)"), QStringLiteral("DVD  (4.7 GB)"),
                        QStringLiteral("<No size warning>")});
    cbCDSize->setCurrentIndex(0);
    auto* row = new QHBoxLayout;
    row->addWidget(EditISOFile, 1);
    row->addWidget(BtnIsoFile);
    layout->addWidget(new QLabel(QStringLiteral("Save ISO to"), page));
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("Max. ISO size"), page));
    layout->addWidget(cbCDSize, 0, Qt::AlignLeft);
    layout->addStretch(1);
    connect(BtnIsoFile, &QToolButton::clicked, this, [this] {
        const QString file = FHost.ChooseImageFile ? FHost.ChooseImageFile(EditISOFile->text()) : QString();
        // An empty name means the choice was cancelled or there is no callback; what was typed
        // before stays.
        if (!file.isEmpty()) {
            EditISOFile->setText(file);
        }
    });
}

void TDiscWizard::BuildFolderPage(const QString& name, const QString& label) {
    QVBoxLayout* layout = nullptr;
    QWidget* page = AddPage(name, layout);
    EditDestPath = Named(new QLineEdit(page), "EditDestPath");
    BtnSelectPath = Named(new QToolButton(page), "BtnSelectPath");
    BtnSelectPath->setText(QStringLiteral("..."));
    auto* row = new QHBoxLayout;
    row->addWidget(EditDestPath, 1);
    row->addWidget(BtnSelectPath);
    layout->addWidget(new QLabel(label, page));
    layout->addLayout(row);
    layout->addStretch(1);
    connect(BtnSelectPath, &QToolButton::clicked, this, [this] {
        const QString folder =
            FHost.ChooseFolder
                ? FHost.ChooseFolder(EditDestPath->text(), QStringLiteral("Select path to save archive to"))
                : QString();
        if (!folder.isEmpty()) {
            EditDestPath->setText(folder);
        }
    });
}

void TDiscWizard::BuildSelectionControls(QVBoxLayout& layout, const QString& title) {
    // The layout must already be installed on its page, because the page is found through it and
    // becomes the parent of all the controls below.
    QWidget* page = layout.parentWidget();
    auto* heading = new QLabel(title, page);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout.addWidget(heading);
    lbDest = Named(new QLabel(page), "lbDest");
    Gauge = Named(new QProgressBar(page), "Gauge");
    Gauge->setTextVisible(false);
    // With minimum and maximum both 0, Qt draws a busy bar until a real range is set.
    Gauge->setRange(0, 0);
    Gauge->setValue(0);
    lbNumObjs = Named(new QLabel(page), "lbNumObjs");
    // The four choices share one parent and so exclude each other. None is checked here; the
    // choice is left to the code that builds the wizard.
    rbAll = Named(new QRadioButton(QStringLiteral("All albums and pictures"), page), "rbAll");
    rbUseFilter = Named(new QRadioButton(QStringLiteral("Use filter"), page), "rbUseFilter");
    LblFilterDescr = LinkLabel(QString(), page, "LblFilterDescr");
    LblFilterDescr->setWordWrap(true);
    rbSelectedPicts = Named(new QRadioButton(QStringLiteral("Selected Pictures"), page), "rbSelectedPicts");
    rbSelectedAlbums = Named(new QRadioButton(QStringLiteral("Selected Albums"), page), "rbSelectedAlbums");
    LblSelectAlbums = LinkLabel(QStringLiteral("Choose albums"), page, "LblSelectAlbums");
    cbIncludeEmpty = Named(new QCheckBox(QStringLiteral("Include empty albums"), page), "cbIncludeEmpty");
    cbIncludeSmart = Named(new QCheckBox(QStringLiteral("Include smart albums"), page), "cbIncludeSmart");
    // Ticked before the signals are connected below, so building the page does not start a Recalc.
    cbIncludeSmart->setChecked(true);
    layout.addWidget(lbDest);
    layout.addWidget(Gauge);
    layout.addWidget(lbNumObjs);
    layout.addWidget(rbAll);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(rbUseFilter);
    filterRow->addWidget(LblFilterDescr, 1);
    layout.addLayout(filterRow);
    layout.addWidget(rbSelectedPicts);
    auto* albumsRow = new QHBoxLayout;
    albumsRow->addWidget(rbSelectedAlbums);
    albumsRow->addWidget(LblSelectAlbums, 1);
    layout.addLayout(albumsRow);
    layout.addWidget(cbIncludeEmpty);
    layout.addWidget(cbIncludeSmart);
    FFilterLabel = LblFilterDescr;
    for (QRadioButton* rb : {rbAll, rbUseFilter, rbSelectedPicts, rbSelectedAlbums}) {
        // Switching from one choice to another toggles two buttons. Reacting only to the one
        // turned on gives one Recalc instead of two.
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on) {
                Recalc();
            }
        });
    }
    for (QCheckBox* cb : {cbIncludeEmpty, cbIncludeSmart}) {
        connect(cb, &QCheckBox::toggled, this, [this] { Recalc(); });
    }
    // QLabel has no clicked signal, so the mouse release is caught in eventFilter.
    LblFilterDescr->installEventFilter(this);
    LblSelectAlbums->installEventFilter(this);
}

// The progress bar counts in percent, from 0 to 100. SetupBurner also gives the bar and the task
// list to the burner UI, so this page must be built before it runs.
void TDiscWizard::BuildDataPage(const QString& name, const QString& status) {
    QVBoxLayout* layout = nullptr;
    QWidget* page = AddPage(name, layout);
    lbStatus = Named(new QLabel(status, page), "lbStatus");
    lbStatus->setWordWrap(true);
    ProgressBar = Named(new QProgressBar(page), "ProgressBar");
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    MemoTasks = Named(new QPlainTextEdit(page), "MemoTasks");
    MemoTasks->setReadOnly(true);
    lbDataPanel = Named(new QLabel(page), "lbDataPanel");
    layout->addWidget(lbStatus);
    layout->addWidget(ProgressBar);
    layout->addWidget(MemoTasks, 1);
    layout->addWidget(lbDataPanel);
}

void TDiscWizard::BuildFinishPage(const QString& name, const QString& heading, const QString& done) {
    QVBoxLayout* layout = nullptr;
    QWidget* page = Frame->AddPictPage(name, layout);
    auto* title = new QLabel(heading, page);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    Label14 = Named(new QLabel(done, page), "Label14");
    lbFinish = Named(new QLabel(page), "lbFinish");
    lbFinishDetail = Named(new QLabel(page), "lbFinishDetail");
    for (QLabel* label : {Label14, lbFinish, lbFinishDetail}) {
        label->setWordWrap(true);
    }
    // Hidden from the start, so the finish page shows no empty error box; whoever has errors to
    // list must also show it.
    MemoError = Named(new QPlainTextEdit(page), "MemoError");
    MemoError->setReadOnly(true);
    MemoError->hide();
    layout->addWidget(title);
    layout->addWidget(Label14);
    layout->addWidget(lbFinish);
    layout->addWidget(lbFinishDetail);
    layout->addWidget(MemoError, 1);
    layout->addStretch(1);
    layout->addWidget(new QLabel(QStringLiteral("To close this wizard, click Finish."), page));
}

// Makes the two link labels clickable. The release of any mouse button counts, but only while the
// label is enabled, and SetupModFilter enables each label just for its own choice. The event is
// never swallowed: it goes on to the base class in every case. Watched objects that get mouse
// releases must be widgets, since the cast is used untested.
bool TDiscWizard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && qobject_cast<QWidget*>(watched)->isEnabled()) {
        if (watched == LblFilterDescr) {
            EditExportFilter();
            Recalc();
        } else if (watched == LblSelectAlbums) {
            SelectAlbums();
            // A filter made only for the label: it takes the chosen album criteria, is cleaned up
            // against the source library when there is one, and then supplies the text to show.
            TPicFilter described;
            described.AddCriteria()->Assign(*FAlbumCriteria);
            if (FSourceIndex) {
                FSourceIndex->CleanupFilter(described);
            }
            LblSelectAlbums->setText(described.Description());
            Recalc();
        }
    }
    return TFormExportBase::eventFilter(watched, event);
}

// The recorder is the fallback: it is the answer whenever neither of the other two buttons is
// checked.
TDiscWizard::TDestKind TDiscWizard::DestKind() const {
    return rbImage->isChecked() ? dkImage : rbFolder->isChecked() ? dkFolder : dkRecorder;
}

QWidget* TDiscWizard::CurrentPage() const {
    return Frame->CurrentPage();
}

QWidget* TDiscWizard::Page(const QString& name) const {
    return Frame->Page(name);
}

void TDiscWizard::ShowPage(const QString& name) {
    Frame->ShowPage(name);
}

void TDiscWizard::ShowHeading(bool visible) {
    PanelHdg->setVisible(visible);
}

// Turns the size list into the number that RecalcExport and WriteImage expect: 1 for CD, 2 for
// DVD, 0 for no size. A recorder always gives 0, and so does a folder unless the wizard's
// FolderUsesImageSize says otherwise. With DVD picked, for example, an image gives 2 and a
// recorder 0.
int TDiscWizard::GetCDType() {
    if (DestKind() == dkRecorder || (DestKind() == dkFolder && !FolderUsesImageSize())) {
        return 0;
    }
    switch (cbCDSize->currentIndex()) {
    case 0:
        return 1;
    case 1:
        return 2;
    default:
        return 0;
    }
}

void TDiscWizard::Recalc() {
    RecalcExport(DestKind() == dkRecorder, GetCDType(), IncludeProgramFiles());
}

// Brings the selection controls into line with the chosen radio button and rebuilds FModFilter
// from nothing. With "All albums and pictures" none of the branches below applies, so the filter
// stays without criteria unless it is cleaned up at the end.
void TDiscWizard::SetupModFilter() {
    const bool useFilter = rbUseFilter->isChecked();
    const bool selectedPicts = rbSelectedPicts->isChecked();
    const bool selectedAlbums = rbSelectedAlbums->isChecked();
    LblFilterDescr->setEnabled(useFilter);
    // Empty albums can be chosen for selected pictures, and for a filter that has no album group
    // criteria. For all pictures, for selected albums and for a filter on album groups the box is
    // greyed.
    cbIncludeEmpty->setEnabled(!selectedAlbums &&
                               (selectedPicts || (useFilter && !FExportFilter->HasAlbumGroupCriteria())));
    LblSelectAlbums->setEnabled(selectedAlbums);
    cbIncludeSmart->setEnabled(!selectedAlbums);
    // The tick of the empty albums box is taken as it stands, enabled or not. Smart albums are
    // different: for selected albums they are off whatever the box shows.
    FIncludeEmpty = cbIncludeEmpty->isChecked();
    FIncludeSmart = cbIncludeSmart->isChecked() && !selectedAlbums;
    // Must come before the branches, or criteria of the previous choice would remain.
    FModFilter->ClearCriteria();
    if (selectedPicts) {
        if (FHost.LoadSelection) {
            FHost.LoadSelection(*FModFilter);
        }
        // Pictures selected in the explorer view get an available filter of a single criterion, on
        // fdcArchivedDeleted, in place of what it held. This happens only in wizards that ask for
        // it through ReducesAvailableForExplorer.
        if (ReducesAvailableForExplorer() && FHost.ExplorerIsCurrent && FHost.ExplorerIsCurrent()) {
            FAvailableFilter->ClearCriteria();
            FAvailableFilter->AddCriteria(fdcArchivedDeleted, fdoIsNot, QString());
        }
    } else if (useFilter) {
        FModFilter->Assign(*FExportFilter);
    } else if (selectedAlbums) {
        LoadFilterFromSelectedAlbums(*FModFilter);
    }
    // The same switch also decides on this cleanup, which then applies to every choice and not
    // just to selected pictures.
    if (ReducesAvailableForExplorer() && FSourceIndex) {
        FSourceIndex->CleanupFilter(*FModFilter);
    }
}

void TDiscWizard::UpdateGauge(int count, qint64 required, qint64 capacity) {
    ShowSizeGauge(*Gauge, *lbNumObjs, count, required, capacity, GaugeSuffix());
}

void TDiscWizard::SetStatusText(const QString& text) {
    lbStatus->setText(text);
}

void TDiscWizard::AddTaskLine(const QString& text) {
    MemoTasks->appendPlainText(text);
}

void TDiscWizard::SetProgress(int percent) {
    ProgressBar->setValue(percent);
}

void TDiscWizard::SetDataPanelText(const QString& text) {
    lbDataPanel->setText(text);
}

// With 3 pictures selected the button reads "Selected Pictures (3 selected)"; with none, or
// without a callback, it is disabled and shows no number.
void TDiscWizard::SelectedPictsCaption() {
    const int count = FHost.SelectedCount ? FHost.SelectedCount() : 0;
    rbSelectedPicts->setEnabled(count > 0);
    rbSelectedPicts->setText(count > 0 ? "Selected Pictures (" + QString::number(count) + " selected)"
                                       : QStringLiteral("Selected Pictures"));
}

// Gives nullptr until SetupBurner has succeeded, and callers must expect that.
TCDBurnBaseDrive* TDiscWizard::CurrentDrive() const {
    return FBurnerUI ? FBurnerUI->GetCurrentDrive() : nullptr;
}

qint64 TDiscWizard::CurrentDriveFreeBlocks() {
    TCDBurnBaseDrive* drive = CurrentDrive();
    return drive ? drive->FreeBlocks() : 0;
}

// Does its work once: later calls return at the top. After a failure FBurnerUI is empty again, so
// the next call makes a new attempt. Both the burn page and the data page must have been built, as
// their controls are passed on here.
void TDiscWizard::SetupBurner() {
    if (FBurnerUI) {
        return;
    }
    setCursor(Qt::WaitCursor);
    try {
        FBurner = CreateBurningLibrary();
        if (!FBurner) {
            throw ECvPlainError(QStringLiteral("No burning library"));
        }
        FBurner->OnBurnComplete = [this](TCDBurnBase*, bool success, bool) { BurnComplete(success); };
        // The UI gets a plain pointer, so FBurner has to live as long as FBurnerUI does.
        FBurnerUI = std::make_unique<TBurnerUI>(FBurner.get());
        FBurnerUI->SetDriveControls(cbDrives, cbSpeed, BtnErase, stMedia);
        FBurnerUI->SetProgressControls(ProgressBar, MemoTasks, nullptr);
        // The last argument is the drive's position in the list as SaveCDSettings stored it, or -1
        // when there are no preferences.
        FBurnerUI->Initialize(true, AmPrefs ? AmPrefs->CreateCDDrive : -1);
    } catch (const std::exception&) {
        // The wizard goes on for the other destinations; the recorder page has no drives then.
        FBurnerUI.reset();
        // The normal cursor is put back before the message, so the user does not face a dialog
        // under a wait cursor.
        unsetCursor();
        ShowCDError(
            QStringLiteral("Unable to initialize CD/DVD burning library.\r\nYou might try another burning "
                           "library in the CD/DVD Prefs."));
        return;
    }
    unsetCursor();
}

void TDiscWizard::BurnComplete(bool success) {
    PostBurnDone(success ? 1 : 0, 0);
}

// The call is queued, so HandleBurnDone runs from the event loop after the burner's callback has
// returned, and in the wizard's thread. Because the wizard is the context object, Qt drops the
// call if the wizard is destroyed first.
void TDiscWizard::PostBurnDone(int success, int cancelled) {
    QMetaObject::invokeMethod(
        this, [this, success, cancelled] { HandleBurnDone(success, cancelled); }, Qt::QueuedConnection);
}

void TDiscWizard::SaveCDSettings() {
    if (!AmPrefs) {
        return;
    }
    AmPrefs->CreateCDISO = EditISOFile->text();
    // Stored as 1 for an image, 2 for a folder that uses the image size, and 0 for the rest. A
    // folder in a wizard that does not use the image size is therefore stored as 0 and comes back
    // as the recorder.
    AmPrefs->CreateCDOpt = DestKind() == dkImage                               ? 1
                           : (DestKind() == dkFolder && FolderUsesImageSize()) ? 2
                                                                               : 0;
    AmPrefs->CreateCDDrive = cbDrives->currentIndex();
    AmPrefs->SaveIfWritable();
}

// The counterpart of SaveCDSettings. If a folder was stored and folderFromOpt is false, the radio
// buttons stay as they are.
void TDiscWizard::LoadCDSettings(bool folderFromOpt) {
    if (!AmPrefs) {
        return;
    }
    QString iso = AmPrefs->CreateCDISO;
    const int nrg = iso.indexOf(QLatin1String(".nrg"), 0, Qt::CaseInsensitive);
    if (nrg >= 0) {
        // Replaces four characters, the dot included, so the extension from the preferences has to
        // bring its own dot. If that is ".iso", "disc.nrg" becomes "disc.iso".
        iso.replace(nrg, 4, AmPrefs->GetBurnImageExt());
    }
    EditISOFile->setText(iso);
    if (AmPrefs->CreateCDOpt == 0) {
        rbRecorder->setChecked(true);
    } else if (AmPrefs->CreateCDOpt == 1) {
        rbImage->setChecked(true);
    } else if (folderFromOpt) {
        rbFolder->setChecked(true);
    }
}

// Checks and completes the image name before a run. True means that the field holds a full name
// whose folder exists and that the user agreed to replace any file there; on false the user has
// been told or asked, and the focus is back in the field. The image itself is not created here.
bool TDiscWizard::CheckImageName(const QString& missingFolderQuestion) {
    QString name = EditISOFile->text().trimmed();
    if (name.isEmpty()) {
        return Warn(QStringLiteral("Please enter an ISO file name."), EditISOFile);
    }
    // Has to come before the extension is added: a folder "/data/discs" would otherwise turn into
    // "/data/discs.iso" and pass as a file name.
    if (QFileInfo(name).isDir()) {
        return Warn(QStringLiteral("You must enter a filename to save the ISO to (not just a folder)."),
                    EditISOFile);
    }
    if (QFileInfo(name).suffix().isEmpty()) {
        name += FBurner ? FBurner->DefaultImageExtension() : QStringLiteral(".iso");
    }
    // Written back before the questions, so the user sees the name they are about, and WriteImage
    // later reads the same one from the field.
    EditISOFile->setText(name);
    TMessagePrompter& ask = DialogPrompter();
    // An image agreed to be overwritten is replaced only by a complete new one (WriteImage).
    if (QFileInfo::exists(name) &&
        !ask.AskYesNo(QStringLiteral("Confirm"),
                      QStringLiteral("ISO Image file already exists.  Do you wish to overwrite it?"))) {
        EditISOFile->setFocus();
        return false;
    }
    const QString folder = QFileInfo(name).absolutePath();
    // An existing file implies an existing folder, so the user gets at most one of the two
    // questions.
    if (!QFileInfo(folder).isDir()) {
        if (!ask.AskYesNo(QStringLiteral("Confirm"), missingFolderQuestion)) {
            EditISOFile->setFocus();
            return false;
        }
        // mkpath creates all missing parent folders as well.
        if (!QDir().mkpath(folder)) {
            ShowDialogError("Unable to create folder " + folder + ".");
            EditISOFile->setFocus();
            return false;
        }
    }
    return true;
}

// Starts writing the image; SetupBurner must have succeeded and FDisc must be filled. The path is
// made absolute and kept in FImageTarget, so FinishImage does not depend on the field staying
// unchanged.
void TDiscWizard::WriteImage(const QString& volume) {
    FImageTarget = QFileInfo(EditISOFile->text().trimmed()).absoluteFilePath();
    // A name of our own beside the image, taken exclusively; the burning core writes it anew.
    QTemporaryFile reserve(FImageTarget + QStringLiteral(".XXXXXX.part"));
    // The temporary file object ends with this function, but its file must stay for the burner and
    // for FinishImage, which moves or deletes it.
    reserve.setAutoRemove(false);
    if (!reserve.open()) {
        throw ECvPlainError("Unable to create " + FImageTarget + ": " + reserve.errorString());
    }
    // From here on a name in FImageWork tells FinishImage that there is a work file to deal with.
    FImageWork = reserve.fileName();
    reserve.close();
    FBurnerUI->SaveISOImageFile(FDisc.get(), volume, FImageWork, GetCDType() == 2);
}

// Settles the work file after a run. Without one, as after a real burn or on a second call, it
// does nothing.
void TDiscWizard::FinishImage(bool success) {
    if (FImageWork.isEmpty()) {
        return;
    }
    // On POSIX systems std::rename replaces an existing target in one step, while QFile::rename
    // refuses when the target exists. The work file lies in the target's folder, so the move stays
    // within one file system.
    if (success && std::rename(QFile::encodeName(FImageWork).constData(),
                               QFile::encodeName(FImageTarget).constData()) == 0) {
        FImageWork.clear();
        return;
    }
    // A failed or cancelled image is dropped; an image of that name from before stays.
    QFile::remove(FImageWork);
    FImageWork.clear();
}

// The flag is set first, so it already holds while the burner is winding down. The wait has a
// limit and ends early once the burner stops; FBurner is tested again on each check, because it
// may have gone in the meantime.
void TDiscWizard::CancelRun() {
    FCancelled = true;
    if (FBurner && FBurner->IsBurning()) {
        if (TCDBurnBaseDrive* drive = CurrentDrive()) {
            drive->CancelBurn();
        }
        WaitProcessingEvents(60000, [this] { return !FBurner || !FBurner->IsBurning(); });
    }
}

// The step to take depends on the page shown at the click, which NextFrom receives; BtnBackClick
// does the same with BackFrom.
void TDiscWizard::BtnNextClick() {
    NextFrom(CurrentPage());
}

void TDiscWizard::BtnBackClick() {
    BackFrom(CurrentPage());
}
