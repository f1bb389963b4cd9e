/*
 * Runs a wizard that puts albums and pictures on a recorder disc, in an image file or in a folder.
 * The constructor builds the pages once, and NextFrom and BackFrom then choose the next step from
 * the object name of the current page. Choices stay in the controls until the selection page
 * opens, where the resize settings are copied into fields, and DoCreateCD reads the rest when it
 * runs. Completion arrives in HandleBurnDone, which leads to the finish page. FRunning is shared
 * by the run, cancel and completion code and decides whether Cancel stops a run or closes the
 * dialog.
 */
#include "export/discs/FormCreateCD.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/Branding.h"
#include "admin/AmPrefs.h"
#include "dialogs/DialogServices.h"
#include "export/burning/BurnerUI.h"
#include "export/burning/ISODisc.h"
#include "export/discs/DiscCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Turns the row of cbReduceMethod into the value stored in FResizeFilter, so the order must match
// ReduceMethods. Row 4, Lanczos, gives 6.
const int kResizeFilters[] = {0, 3, 4, 5, 6};

QString Disc() {
    return GetDiscFeatureName();
}

} // namespace

// The text is also data: DisplayCreateCDWhat takes the number before the "x" as the size limit,
// and treats row 0 as no limit. A new entry must keep the width-x-height form, and "No reduction"
// must stay first.
const QStringList& TFormCreateCD::ReduceSizes() {
    static const QStringList sizes = {"No reduction", "640x480",   "800x600",   "1024x768",
                                      "1280x1024",    "1600x1200", "2048x1536", "2560x1920"};
    return sizes;
}

// Each row needs an entry at the same position in kResizeFilters, and FormActivate preselects row
// 4, so reordering this list changes both.
const QStringList& TFormCreateCD::ReduceMethods() {
    static const QStringList methods = {"Nearest Neighbor (fastest)", "Bilinear", "Cubic", "Mitchell",
                                        "Lanczos (slowest)"};
    return methods;
}

// Pages are found by object name later, so the names given here must match those in ShowPage,
// NextFrom, BackFrom and the Page lookups. DisplayIntro comes last because it shows a page and
// sets buttons that the Build calls create.
TFormCreateCD::TFormCreateCD(TDiscWizardHost host, QWidget* parent) : TDiscWizard(std::move(host), parent) {
    setObjectName(QStringLiteral("FormCreateCD"));
    BuildHeadingAndButtons(Disc() + " Wizard");
    BuildIntroPage(
        FixBrandingTags("Welcome to the <Tag=Discavo> Wizard"),
        FixBrandingTags("The <Tag=Discavo> wizard lets you create a CD with your albums to share with "
                        "family and friends.  Ambrelis opens the disc from its device view."),
        QStringLiteral("I want to create an ISO image"),
        FixBrandingTags("I want to burn the <Tag=Discavo> directly to a CD/DVD"),
        "I want to save " + Disc() + " files to a specific folder");
    BuildBurnPage(QStringLiteral("tsCreateCDBurn"));
    BuildIsoPage(QStringLiteral("tsCreateCDISO"));
    BuildFolderPage(QStringLiteral("tsGetDestPath"), QStringLiteral("Destination"));
    BuildOptionsPage();
    BuildWhatPage();
    BuildDataPage(QStringLiteral("tsCreateCDData"), FixBrandingTags("Preparing <Tag=Discavo>"));
    BuildFinishPage(QStringLiteral("tsCreateCDFinish"), "Completing the " + Disc() + " Wizard",
                    FixBrandingTags("You have successfully completed the <Tag=Discavo> process."));
    Gauge->setValue(0);
    DisplayIntro();
}

// The three lists are created empty here and filled by FormActivate.
void TFormCreateCD::BuildOptionsPage() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = AddPage(QStringLiteral("tsCreateCDOptions"), layout);
    layout->addWidget(new QLabel(QStringLiteral("Viewer Options"), page));
    cbUsePrefs = new QCheckBox(QStringLiteral("Use preferences defined on this system"), page);
    cbUsePrefs->setObjectName(QStringLiteral("cbUsePrefs"));
    cbUsePrefs->setChecked(true);
    layout->addWidget(cbUsePrefs);
    layout->addWidget(new QLabel(QStringLiteral("Resize option"), page));
    cbResize = new QCheckBox(QStringLiteral("Re-size images saved on CD (does not modify originals)"), page);
    cbResize->setObjectName(QStringLiteral("cbResize"));
    layout->addWidget(cbResize);
    auto* grid = new QGridLayout;
    cbReduceAmt = new QComboBox(page);
    cbReduceAmt->setObjectName(QStringLiteral("cbReduceAmt"));
    cbCompression = new QComboBox(page);
    cbCompression->setObjectName(QStringLiteral("cbCompression"));
    cbReduceMethod = new QComboBox(page);
    cbReduceMethod->setObjectName(QStringLiteral("cbReduceMethod"));
    grid->addWidget(new QLabel(QStringLiteral("Reduce to"), page), 0, 0);
    grid->addWidget(cbReduceAmt, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Compression"), page), 1, 0);
    grid->addWidget(cbCompression, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Reduce Method"), page), 2, 0);
    grid->addWidget(cbReduceMethod, 2, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    // Both signals lead to cbResizeClick because the method list depends on the tick and on the
    // chosen size. The direct call afterwards sets the first state, as no signal has fired yet.
    connect(cbResize, &QCheckBox::toggled, this, [this] { cbResizeClick(); });
    connect(cbReduceAmt, &QComboBox::currentIndexChanged, this, [this] { cbResizeClick(); });
    cbResizeClick();
}

void TFormCreateCD::BuildWhatPage() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = AddPage(QStringLiteral("tsCreateCDWhat"), layout);
    // This must run before the connect at the end of the method, which needs rbAll to exist.
    BuildSelectionControls(*layout, "What to include on " + Disc());
    cbIncludeBatches = new QCheckBox(QStringLiteral("Import Batches"), page);
    cbIncludeBatches->setObjectName(QStringLiteral("cbIncludeBatches"));
    cbIncludeLocations = new QCheckBox(QStringLiteral("Locations"), page);
    cbIncludeLocations->setObjectName(QStringLiteral("cbIncludeLocations"));
    cbIncludeLocations->setChecked(true);
    layout->addWidget(cbIncludeBatches);
    layout->addWidget(cbIncludeLocations);
    layout->addWidget(new QLabel(QStringLiteral("Startup Options"), page));
    auto* row = new QHBoxLayout;
    cbStartupAlbum = new QComboBox(page);
    cbStartupAlbum->setObjectName(QStringLiteral("cbStartupAlbum"));
    row->addWidget(new QLabel(QStringLiteral("Startup Album"), page));
    row->addWidget(cbStartupAlbum, 1);
    layout->addLayout(row);
    cbSlideShow = new QCheckBox(QStringLiteral("Auto-run slideshow"), page);
    cbSlideShow->setObjectName(QStringLiteral("cbSlideShow"));
    layout->addWidget(cbSlideShow);
    layout->addStretch(1);
    // Choosing all pictures puts the startup album back to row 0, "<All view>". Switching rbAll
    // off leaves the album as it is.
    connect(rbAll, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            cbStartupAlbum->setCurrentIndex(0);
        }
    });
}

// Refills the lists on each activation, then returns to the intro page. LoadCDSettings follows the
// filling and the default rows, since clearing a list afterwards would drop a selection made in
// it.
void TFormCreateCD::FormActivate() {
    CvGuard("FormCreateCD.FormActivate: ", [&] {
        TFormExportBase::FormActivate();
        cbReduceAmt->clear();
        cbReduceAmt->addItems(ReduceSizes());
        cbReduceMethod->clear();
        cbReduceMethod->addItems(ReduceMethods());
        cbReduceMethod->setCurrentIndex(4);
        cbCompression->clear();
        // Gives nine entries from 55 to 95, each carrying its number as item data, so the label
        // can change without affecting the value read later. Row 2, selected below, is quality 65.
        for (int quality = 55; quality <= 95; quality += 5) {
            cbCompression->addItem(QStringLiteral("JPEG quality %1").arg(quality), quality);
        }
        cbCompression->setCurrentIndex(2);
        DisplayIntro();
        LoadCDSettings(true);
        SelectedPictsCaption();
    });
}

// The method matters only when a size limit is chosen, so it stays disabled on row 0, "No
// reduction", even with resizing ticked. Compression needs the tick alone.
void TFormCreateCD::cbResizeClick() {
    const bool on = cbResize->isChecked();
    cbReduceAmt->setEnabled(on);
    cbCompression->setEnabled(on);
    cbReduceMethod->setEnabled(on && cbReduceAmt->currentIndex() > 0);
}

// Depends on FResize, which DisplayCreateCDWhat copies from the checkbox, so a change of the tick
// shows here only after that page has been opened.
QString TFormCreateCD::GaugeSuffix() const {
    return FResize ? QStringLiteral(" Uncompressed)") : QStringLiteral(")");
}

void TFormCreateCD::DisplayIntro() {
    ShowHeading(false);
    BtnBack->setEnabled(false);
    ShowPage(QStringLiteral("tsIntro"));
}

// Serves both directions: Next from the intro page and Back from the options page. The page is
// picked afresh from DestKind each time, so going back returns to the one that fits the chosen
// destination.
void TFormCreateCD::DisplayDestination() {
    lbHdg->setText("Create a " + Disc() + " with your albums and pictures.");
    ShowHeading(true);
    BtnBack->setEnabled(true);
    switch (DestKind()) {
    case dkRecorder:
        lbHdgText->setText(QStringLiteral("Choose your CD/DVD burning options."));
        ShowPage(QStringLiteral("tsCreateCDBurn"));
        cbDrives->setFocus();
        break;
    case dkImage:
        lbHdgText->setText(QStringLiteral("Choose your ISO image options."));
        ShowPage(QStringLiteral("tsCreateCDISO"));
        EditISOFile->setFocus();
        break;
    case dkFolder:
        lbHdgText->setText("Choose the destination to save all of the " + Disc() + " files.");
        ShowPage(QStringLiteral("tsGetDestPath"));
        EditDestPath->setFocus();
        break;
    }
}

void TFormCreateCD::DisplayCreateCDOptions() {
    ShowPage(QStringLiteral("tsCreateCDOptions"));
    lbHdgText->setText("Choose your " + Disc() + " options.");
    // DisplayCreateCDWhat renames this button to the final action, so the plain label is restored
    // here.
    BtnNext->setText(QStringLiteral("Next >"));
}

QString TFormCreateCD::DestText() const {
    switch (DestKind()) {
    case dkRecorder:
        return cbDrives->currentText();
    case dkImage:
        return EditISOFile->text();
    default:
        return EditDestPath->text();
    }
}

// Entering this page fixes the resize settings for the run. Going back to change them works
// because the next entry copies them again, but that also rebuilds the album list and resets the
// startup album and picture choice.
void TFormCreateCD::DisplayCreateCDWhat() {
    FResize = cbResize->isChecked();
    const QString size = cbReduceAmt->currentText();
    // "1600x1200" gives 1600, the part before the "x". Row 0 or no selection gives 0, so the words
    // "No reduction" are never parsed.
    FResizeMax = cbReduceAmt->currentIndex() <= 0 ? 0 : size.section(u'x', 0, 0).toInt();
    FJpegQuality = cbCompression->currentData().toInt();
    // An empty list reports row -1, which the bound turns into 0, keeping the index inside the
    // five-entry table.
    FResizeFilter = kResizeFilters[qBound(0, cbReduceMethod->currentIndex(), 4)];
    ShowPage(QStringLiteral("tsCreateCDWhat"));
    lbHdgText->setText("Select the albums and groups you want to put on the " + Disc() + ".");
    cbStartupAlbum->clear();
    cbStartupAlbum->addItem(QStringLiteral("<All view>"));
    // Album names are offered only while the preferences option is ticked. Without it the list
    // holds just "<All view>" and is disabled below.
    if (cbUsePrefs->isChecked() && FSourceIndex) {
        TCvAlbums& albums = FSourceIndex->GetAlbums();
        for (int i = 0; i < albums.GetCount(); ++i) {
            if (!albums.GetAlbum(i)->IsSystemAlbum) {
                cbStartupAlbum->addItem(albums.GetAlbum(i)->album_name);
            }
        }
    }
    cbStartupAlbum->setEnabled(cbUsePrefs->isChecked());
    cbStartupAlbum->setCurrentIndex(0);
    lbDest->setText(DestText());
    BtnNext->setText(DestKind() == dkRecorder ? QStringLiteral("Create CD")
                     : DestKind() == dkImage  ? QStringLiteral("Create ISO")
                                              : QStringLiteral("Save Files"));
    BtnBack->setEnabled(true);
    // Prefers the selected pictures and falls back to all when that button is disabled. Setting a
    // button that is already checked emits no toggled signal, so in that case Recalc has to be
    // called directly.
    QRadioButton* choice = rbSelectedPicts->isEnabled() ? rbSelectedPicts : rbAll;
    if (choice->isChecked()) {
        Recalc();
    } else {
        choice->setChecked(true);
    }
}

// Row 0 and an empty list both give an empty path. An album called Holiday gives "Albums/Holiday".
QString TFormCreateCD::SelectedStartupAlbumPath() const {
    return cbStartupAlbum->currentIndex() <= 0 ? QString() : "Albums/" + cbStartupAlbum->currentText();
}

// Trims the path in the same way as DoCreateCD, so the folder checked is the folder written to.
bool TFormCreateCD::DestCheckReq() {
    return CvGuard("FormExportWizard.DestCheckReq: ",
                   [&] { return CheckDestFolder(EditDestPath->text().trimmed(), EditDestPath); });
}

// A step moves on only when its own check passes; otherwise the current page stays. A page whose
// name has no branch here ignores the button.
void TFormCreateCD::NextFrom(QWidget* page) {
    CvGuard("FormCreateCD.BtnNextClick: ", [&] {
        const QString name = page->objectName();
        if (name == QLatin1String("tsIntro")) {
            // Stored when the intro page is left, and read by DoCreateCD to choose between writing
            // straight to the folder and building a disc first.
            FToFolder = DestKind() == dkFolder;
            SetupBurner();
            DisplayDestination();
        } else if (name == QLatin1String("tsCreateCDBurn")) {
            SaveCDSettings();
            // A failed CheckBurnOK keeps the page without a message from this method; the message
            // below covers only the case where there is no FBurnerUI.
            if (FBurnerUI && FBurnerUI->CheckBurnOK()) {
                DisplayCreateCDOptions();
            } else if (!FBurnerUI) {
                ShowDialogError(QStringLiteral("Please select a drive from the list"));
            }
        } else if (name == QLatin1String("tsCreateCDISO")) {
            if (CheckImageName(QStringLiteral("Folder does not exist.  Do you want to create it?"))) {
                DisplayCreateCDOptions();
            }
        } else if (name == QLatin1String("tsGetDestPath")) {
            if (DestCheckReq()) {
                DisplayCreateCDOptions();
            }
        } else if (name == QLatin1String("tsCreateCDOptions")) {
            DisplayCreateCDWhat();
        } else if (name == QLatin1String("tsCreateCDWhat")) {
            DisplayCreateCDData();
        } else if (name == QLatin1String("tsCreateCDFinish")) {
            FinishAndClose();
        } else if (name == QLatin1String("tsCreateCDData")) {
            // After a failed step the button reads "Close": the cancelled finish page follows.
            DisplayFinish(false, QString(), true);
        }
    });
}

// The data and finish pages have no branch, matching the disabled Back button on both.
void TFormCreateCD::BackFrom(QWidget* page) {
    CvGuard("FormCreateCD.BtnBackClick: ", [&] {
        const QString name = page->objectName();
        if (name == QLatin1String("tsCreateCDBurn") || name == QLatin1String("tsCreateCDISO") ||
            name == QLatin1String("tsGetDestPath")) {
            DisplayIntro();
        } else if (name == QLatin1String("tsCreateCDOptions")) {
            DisplayDestination();
        } else if (name == QLatin1String("tsCreateCDWhat")) {
            BtnNext->setText(QStringLiteral("Next >"));
            DisplayCreateCDOptions();
        }
    });
}

void TFormCreateCD::DisplayCreateCDData() {
    CvGuard("FormCreateCD.DisplayCreateCDData: ", [&] {
        // Checked before anything changes, so on failure the user is still on the selection page
        // with working buttons.
        if (!SpaceIsOk()) {
            return;
        }
        switch (DestKind()) {
        case dkRecorder:
            lbHdgText->setText("Burning " + Disc() + " to " + cbDrives->currentText() + "...");
            break;
        case dkImage:
            lbHdgText->setText("Saving " + Disc() + " to " + EditISOFile->text() + "...");
            break;
        case dkFolder:
            lbHdgText->setText("Copying " + Disc() + " to " + EditDestPath->text() + "...");
            break;
        }
        ShowPage(QStringLiteral("tsCreateCDData"));
        BtnBack->setEnabled(false);
        BtnNext->setEnabled(false);
        // Set before Pump and DoCreateCD so that a Cancel click handled from here on stops the
        // run. With FRunning still false, BtnCancelClick would take its path for a run that has
        // already ended.
        FRunning = true;
        Pump();
        DoCreateCD();
    });
}

// Prepares the content in order, then hands it to the destination. A step that returns false or
// throws ends in StopCreateCD, which stays on the data page, while the other paths finish through
// HandleBurnDone.
void TFormCreateCD::DoCreateCD() {
    try {
        SaveCDSettings();
        FDisc.reset();
        if (AmPrefs) {
            AmPrefs->CDRunSlideShow = cbSlideShow->isChecked();
            AmPrefs->CDStartupPath = SelectedStartupAlbumPath();
        }
        // A folder export works directly in the destination and leaves FDisc null. The other two
        // collect files in a private folder and need a disc object, whose size argument is the
        // drive's free megabytes for a recorder and 0 for an image.
        if (FToFolder) {
            FWorkFolder = IncludeTrailingPathDelimiter(EditDestPath->text().trimmed());
        } else {
            FWorkFolder = MakePrivateWorkFolder();
            TCDBurnBaseDrive* drive = CurrentDrive();
            FDisc = std::make_unique<TISODisc>(drive && DestKind() == dkRecorder ? drive->FreeMB() : 0);
        }
        SetProgress(10);
        AddTaskLine("Preparing " + BrandingRecord().ProductName + " Index data...");
        FSourceIndex->CopyArchiveInfo(*FExportIndex);
        // Starts from zero so that bits from an earlier run don't remain. Each unticked box adds
        // its attribute: with the page's initial state, batches are skipped and locations kept.
        FSkipSmartAttrs = 0;
        if (!cbIncludeBatches->isChecked()) {
            FSkipSmartAttrs |= PictAttrBit(atBatch);
        }
        if (!cbIncludeLocations->isChecked()) {
            FSkipSmartAttrs |= PictAttrBit(atGPSLocation);
        }
        // The chain stops at the first step that returns false, so pictures are not exported after
        // a failed index, program or music step. The comma expression only moves the gauge; its
        // result is that of ExportPictsToCD.
        const bool ok = ExportCDIndexFile(FWorkFolder) &&
                        ExportProgramFiles(FWorkFolder, cbSlideShow->isChecked()) && ExportMusicFiles() &&
                        (SetProgress(10), ExportPictsToCD());
        if (!ok) {
            StopCreateCD();
            return;
        }
        SetProgress(10);
        switch (DestKind()) {
        case dkFolder:
            // Nothing is left to burn or write, so success is reported at once with the same
            // success and cancelled values that HandleBurnDone takes.
            PostBurnDone(1, 0);
            break;
        case dkRecorder:
            StartedBurning(true);
            AddTaskLine("Burning " + Disc() + "...");
            CurrentDrive()->BurnISO(FDisc.get(), FBurnerUI->GetCurrentBurnSpeed(), Disc());
            break;
        case dkImage:
            StartedBurning(false);
            AddTaskLine("Copying " + Disc() + " to ISO file...");
            WriteImage(Disc());
            break;
        }
    } catch (const std::exception& e) {
        StopCreateCD();
        AddTaskLine("Error creating " + Disc() + ": " + ExceptionMessage(e));
    }
}

// Ends a run without leaving the data page, so the task list stays visible. With FRunning false,
// the button now labelled "Close" makes BtnCancelClick show the finish page instead of cancelling.
void TFormCreateCD::StopCreateCD() {
    BtnCancel->setText(QStringLiteral("Close"));
    FCancelled = false;
    SetStatusText(QString());
    SetProgress(0);
    FRunning = false;
}

// Can be reached again after the result is on screen. The early return then keeps the gauge, the
// image and Cleanup from being handled twice.
void TFormCreateCD::HandleBurnDone(int success, int cancelled) {
    CvGuard("FormCreateCD.HandleBurnDone: ", [&] {
        // Both conditions are needed. A cancelled run may already have cleared FRunning through
        // StopCreateCD while the data page is still showing, and its completion must still get the
        // full treatment below.
        if (!FRunning && CurrentPage() == Page(QStringLiteral("tsCreateCDFinish"))) {
            // A completion already shown: a later cancel changes only the texts.
            if (cancelled) {
                DisplayFinish(false, QString(), true);
            }
            return;
        }
        FRunning = false;
        const QString drive = FBurnerUI ? FBurnerUI->CurrentDriveLetter() : QString();
        SetProgress(100);
        // BtnCancelClick posts success 1 with cancelled 1, so success alone is not enough: (1, 0)
        // counts as done, (1, 1) does not.
        const bool ok = success == 1 && cancelled == 0;
        const QString text =
            ok ? "Created " + Disc() + " successfully." : "Creation of " + Disc() + " failed.";
        AddTaskLine(text);
        SetDataPanelText(text);
        AddTaskLine(QStringLiteral("Shutting down burning library."));
        if (DestKind() == dkImage) {
            FinishImage(ok);
        }
        // The drive letter was read above, before this call. DisplayFinish still reads the picture
        // count from FExportIndex afterwards, so Cleanup must leave that index in place.
        Cleanup();
        DisplayFinish(ok, drive, cancelled == 1);
    });
}

// Cancelled is tested first and overrides success. The drive letter is used only for a successful
// burn, which is why other callers can pass an empty string. Cancel is disabled here, leaving
// "Finish" as the button to go on with.
void TFormCreateCD::DisplayFinish(bool success, const QString& driveLetter, bool cancelled) {
    CvGuard("FormCreateCD.DisplayFinish: ", [&] {
        ShowHeading(false);
        BtnBack->setEnabled(false);
        BtnCancel->setText(QStringLiteral("Cancel"));
        BtnCancel->setEnabled(false);
        BtnNext->setEnabled(true);
        BtnNext->setText(QStringLiteral("Finish"));
        const TDestKind kind = DestKind();
        const QString incomplete = kind == dkRecorder
                                       ? QStringLiteral("The CD/DVD that is in the drive may be unusable.")
                                   : kind == dkImage ? QStringLiteral("The ISO file should not be used.")
                                                     : QString();
        if (cancelled) {
            lbFinish->setText(QStringLiteral("Cancelled by user."));
            lbFinishDetail->setText(kind == dkFolder ? QStringLiteral("The destination path is not complete.")
                                                     : incomplete);
            MemoError->hide();
            Label14->clear();
        } else if (success) {
            lbFinish->setText(kind == dkRecorder ? "Your " + Disc() + " was burned to " + driveLetter
                              : kind == dkImage
                                  ? "Your " + Disc() + " was saved to " + "\r\n" + EditISOFile->text()
                                  : "Your " + Disc() + " was saved to " + "\r\n" + EditDestPath->text());
            lbFinishDetail->setText("Your " + Disc() + " contains " +
                                    QString::number(FExportIndex->GetPictList().Count()) + " pictures.");
            MemoError->hide();
        } else {
            lbFinish->setText("An error occurred while creating the " + Disc() + ".");
            lbFinishDetail->setText(kind == dkFolder ? QStringLiteral("Your destination path is incomplete.")
                                                     : incomplete);
            // Copies the task lines collected during the run, so the user sees how far it got and
            // what failed.
            MemoError->setPlainText(MemoTasks->toPlainText());
            MemoError->show();
            Label14->setText("Error creating " + Disc() + " !");
        }
        ShowPage(QStringLiteral("tsCreateCDFinish"));
    });
}

// Three cases: on the data page after a stopped run it shows the finish page, during a run it
// cancels, and anywhere else it cleans up and closes the dialog.
void TFormCreateCD::BtnCancelClick() {
    CvGuard("FormCreateCD.BtnCancelClick: ", [&] {
        if (CurrentPage() != Page(QStringLiteral("tsCreateCDData")) || !FRunning) {
            if (!FRunning && CurrentPage() == Page(QStringLiteral("tsCreateCDData"))) {
                // "Close" after a failed step.
                DisplayFinish(false, QString(), true);
                return;
            }
            Cleanup();
            reject();
            return;
        }
        // The dialog stays open here; the posted completion brings up the cancelled finish page
        // through HandleBurnDone.
        CancelRun();
        PostBurnDone(1, 1);
    });
}
