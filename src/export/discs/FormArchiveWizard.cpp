/*
 * Leads the user through archiving pictures to a recorder, an ISO image or a folder, and records
 * the finished archive in the source library. Pages are known by object name, and NextFrom and
 * BackFrom choose the next step from the name of the current one. The choice on the intro page
 * sets FToFolder, which the inherited writing methods follow. DoArchive then writes the subset
 * library, the information file and the pictures, in that order. Results pass through AfterArchive
 * to the finish page, and only a success changes the source library.
 */
#include "export/discs/FormArchiveWizard.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/Branding.h"
#include "admin/AmPrefs.h"
#include "dialogs/DialogServices.h"
#include "export/burning/BurnerUI.h"
#include "export/burning/CDDVDBurners.h"
#include "export/burning/ISODisc.h"
#include "export/discs/ArchiveInfoFile.h"
#include "main/frame/FormMainFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFormArchiveWizard::TFormArchiveWizard(TDiscWizardHost host, QWidget* parent)
    : TDiscWizard(std::move(host), parent) {
    setObjectName(QStringLiteral("FormArchiveWizard"));
    // Without preferences the default burning library is used, so the wizard can be built before
    // any have been loaded.
    const int library = AmPrefs ? AmPrefs->BurningLibrary : TCDDVDBurners::DefaultLibrary();
    BuildHeadingAndButtons("Archive Wizard using " + TCDDVDBurners::LibraryName(library));
    BuildIntroPage(
        QStringLiteral("Welcome to the Archive Wizard"),
        FixBrandingTags("The archive wizard lets you archive pictures and data from <Tag=Product> to a "
                        "writeable cd.  You can either archive directly to the CD or create an ISO image "
                        "to burn later."),
        QStringLiteral("I want to create an ISO image used by CD/DVD burner software"),
        QStringLiteral("I want to archive directly to a CD/DVD"),
        QStringLiteral("I want to archive to a specific location (path)"));
    BuildBurnPage(QStringLiteral("tsArchiveBurn"));
    BuildIsoPage(QStringLiteral("tsArchiveISO"));
    BuildFolderPage(QStringLiteral("tsArchiveToFolder"), QStringLiteral("Location to save archive:"));
    BuildInfoPage();
    BuildWhatPage();
    BuildDataPage(QStringLiteral("tsArchiveData"), QStringLiteral("Preparing archive."));
    BuildFinishPage(QStringLiteral("tsArchiveFinish"), QStringLiteral("Completing the Archive Wizard"),
                    QStringLiteral("You have completed the archive wizard."));
    // The connection is looked up at each call, not captured here, so a library opened or changed
    // after the wizard was built is found. Without one the result is null, which
    // SaveArchiveToIndex accepts.
    LibraryConnection = [] { return LibraryDb ? LibraryDb->NdxDb.get() : nullptr; };
    // The pages must exist before the first one is shown, so this comes last.
    DisplayIntro();
}

// The name and description typed here are read when the run starts, for the archive record, and
// again for the information file.
void TFormArchiveWizard::BuildInfoPage() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = AddPage(QStringLiteral("tsArchiveInfo"), layout);
    EditArchiveName = new QLineEdit(page);
    EditArchiveName->setObjectName(QStringLiteral("EditArchiveName"));
    MemoArchiveDescr = new QPlainTextEdit(page);
    MemoArchiveDescr->setObjectName(QStringLiteral("MemoArchiveDescr"));
    layout->addWidget(new QLabel(QStringLiteral("Archive Name"), page));
    layout->addWidget(EditArchiveName);
    layout->addWidget(new QLabel(QStringLiteral("Archive Description"), page));
    layout->addWidget(MemoArchiveDescr, 1);
}

void TFormArchiveWizard::BuildWhatPage() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = AddPage(QStringLiteral("tsArchiveWhat"), layout);
    BuildSelectionControls(*layout, QStringLiteral("What to archive"));
    // Position 1 puts the label directly after the first item that BuildSelectionControls placed
    // in the layout, so that call has to come first.
    layout->insertWidget(1, new QLabel(QStringLiteral("Required Space"), page));
    cbSaveVistrel = new QCheckBox(QStringLiteral("Save files for stand-alone viewing"), page);
    cbSaveVistrel->setObjectName(QStringLiteral("cbSaveVistrel"));
    cbSaveVistrel->hide();
    layout->addWidget(cbSaveVistrel);
    cbIncludeEmpty->setChecked(true);
    layout->addStretch(1);
}

void TFormArchiveWizard::FormActivate() {
    CvGuard("FormArchiveWizard.FormActivate: ", [&] {
        // The base class part runs before the page is chosen and the saved settings are loaded.
        // Each activation starts again at the intro page.
        TFormExportBase::FormActivate();
        DisplayIntro();
        LoadCDSettings(false);
        SelectedPictsCaption();
    });
}

void TFormArchiveWizard::DisplayIntro() {
    ShowHeading(false);
    BtnBack->setEnabled(false);
    ShowPage(QStringLiteral("tsIntro"));
}

// Shows the page that belongs to the chosen kind of destination. It is reached forward from the
// intro and backward from the archive information page; the intro switched Back off, so each case
// switches it on again.
void TFormArchiveWizard::DisplayDestination() {
    switch (DestKind()) {
    case dkRecorder:
        lbHdg->setText(QStringLiteral("Archive your albums and pictures."));
        lbHdgText->setText(QStringLiteral("Choose your CD/DVD burning options."));
        ShowHeading(true);
        ShowPage(QStringLiteral("tsArchiveBurn"));
        cbDrives->setFocus();
        BtnBack->setEnabled(true);
        break;
    case dkImage:
        lbHdg->setText(QStringLiteral("Archive your albums and pictures."));
        lbHdgText->setText(QStringLiteral("Choose your ISO image options."));
        ShowHeading(true);
        ShowPage(QStringLiteral("tsArchiveISO"));
        EditISOFile->setFocus();
        BtnBack->setEnabled(true);
        break;
    case dkFolder:
        // The heading and buttons stay as they are, but Back must lead back to the start.
        ShowPage(QStringLiteral("tsArchiveToFolder"));
        BtnBack->setEnabled(true);
        break;
    }
}

void TFormArchiveWizard::DisplayArchiveInfo() {
    // DisplayArchiveWhat renames this button to "Archive"; coming back from there the old text
    // must be restored.
    BtnNext->setText(QStringLiteral("Next >"));
    ShowPage(QStringLiteral("tsArchiveInfo"));
    lbHdg->setText(QStringLiteral("Archive your albums and pictures."));
    lbHdgText->setText(QStringLiteral("Enter information about this archive."));
    ShowHeading(true);
    EditArchiveName->setFocus();
}

// The user's own words for the destination, used as the label on the selection page and in the
// heading during the run.
QString TFormArchiveWizard::DestText() const {
    switch (DestKind()) {
    case dkRecorder:
        return cbDrives->currentText();
    case dkImage:
        return EditISOFile->text();
    default:
        return EditDestPath->text();
    }
}

void TFormArchiveWizard::DisplayArchiveWhat() {
    CvGuard("FormArchiveWizard.DisplayArchiveWhat: ", [&] {
        ShowPage(QStringLiteral("tsArchiveWhat"));
        lbHdgText->setText(QStringLiteral("Select the albums and groups you want to archive."));
        lbDest->setText(DestText());
        BtnBack->setEnabled(true);
        BtnNext->setText(QStringLiteral("Archive"));
        rbAll->setFocus();
        // Entering this page always selects all pictures. Setting a radio button that is already
        // checked emits no signal, so the estimate is started directly in that case; otherwise the
        // change of state is left to start it.
        if (rbAll->isChecked()) {
            Recalc();
        } else {
            rbAll->setChecked(true);
        }
    });
}

// Only an empty or blank path is refused here. The folder itself is created later, in DoArchive.
bool TFormArchiveWizard::CheckDestPath() {
    if (EditDestPath->text().trimmed().isEmpty()) {
        DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                     QStringLiteral("You must specify a location to archive to."), true,
                                     false);
        return false;
    }
    return true;
}

bool TFormArchiveWizard::CheckReqArchiveInfo() {
    return CvGuard("FormArchiveWizard.CheckReqArchiveInfo: ", [&] {
        // The name is trimmed as in SetupNewArchiveObj, so the name tested against the library is
        // the one that gets recorded. Without a source library only the test for an empty name
        // applies.
        const QString name = EditArchiveName->text().trimmed();
        QString problem;
        if (name.isEmpty()) {
            problem = QStringLiteral("Please enter an Archive Name.");
        } else if (FSourceIndex && FSourceIndex->LocateArchiveByName(name)) {
            problem = name + " already used.  Please enter a unique archive name.";
        }
        if (problem.isEmpty()) {
            return true;
        }
        DialogPrompter().ShowMessage(QStringLiteral("Warning"), problem, false, false);
        EditArchiveName->setFocus();
        return false;
    });
}

// Each branch moves on only if the check of its page succeeds; otherwise the page stays. The names
// must match those given when the pages were built, because an unknown name does nothing.
void TFormArchiveWizard::NextFrom(QWidget* page) {
    CvGuard("FormArchiveWizard.BtnNextClick: ", [&] {
        const QString name = page->objectName();
        if (name == QLatin1String("tsIntro")) {
            // This value must be set before any writing method runs, as it decides between copying
            // into a folder and collecting a disc tree. An image needs the burner as well, so only
            // the folder case goes without SetupBurner.
            FToFolder = DestKind() == dkFolder;
            if (!FToFolder) {
                SetupBurner();
            }
            DisplayDestination();
        } else if (name == QLatin1String("tsArchiveBurn")) {
            if (FBurnerUI && FBurnerUI->CheckBurnOK()) {
                DisplayArchiveInfo();
            } else if (!FBurnerUI) {
                ShowDialogError(QStringLiteral("Please select a drive from the list"));
            }
        } else if (name == QLatin1String("tsArchiveISO")) {
            if (CheckImageName(QStringLiteral(
                    "Folder where to create ISO Image file does not exist.  Do you want to create it?"))) {
                DisplayArchiveInfo();
            }
        } else if (name == QLatin1String("tsArchiveToFolder")) {
            if (CheckDestPath()) {
                DisplayArchiveInfo();
            }
        } else if (name == QLatin1String("tsArchiveInfo")) {
            if (CheckReqArchiveInfo()) {
                DisplayArchiveWhat();
            }
        } else if (name == QLatin1String("tsArchiveWhat")) {
            // This starts the archive and does not return until DoArchive has, while events are
            // still handled in between.
            DisplayArchiveData();
        } else if (name == QLatin1String("tsArchiveFinish")) {
            FinishAndClose();
        }
    });
}

// The data and finish pages have no branch here: once the run has started there is no way back to
// the earlier pages.
void TFormArchiveWizard::BackFrom(QWidget* page) {
    CvGuard("FormArchiveWizard.BtnBackClick: ", [&] {
        const QString name = page->objectName();
        if (name == QLatin1String("tsArchiveBurn") || name == QLatin1String("tsArchiveISO") ||
            name == QLatin1String("tsArchiveToFolder")) {
            DisplayIntro();
        } else if (name == QLatin1String("tsArchiveInfo")) {
            DisplayDestination();
        } else if (name == QLatin1String("tsArchiveWhat")) {
            DisplayArchiveInfo();
        }
    });
}

void TFormArchiveWizard::SetupNewArchiveObj() {
    CvGuard("FormArchiveWizard.SetupNewArchiveObj: ", [&] {
        FArchive.FVolumeName = EditArchiveName->text().trimmed();
        FArchive.FDescr = MemoArchiveDescr->toPlainText();
        FArchive.FCreateDate = NowLocal();
        // The id is made once for this wizard. A second attempt takes the new name, description
        // and date but keeps the id.
        if (FArchive.FArchiveId.isEmpty()) {
            FArchive.FArchiveId = NewGuidString();
        }
    });
}

void TFormArchiveWizard::DisplayArchiveData() {
    CvGuard("FormArchiveWizard.DisplayArchiveData: ", [&] {
        lbHdgText->setText("Archiving to " + DestText() + "...");
        SetupNewArchiveObj();
        ShowPage(QStringLiteral("tsArchiveData"));
        BtnBack->setEnabled(false);
        BtnNext->setEnabled(false);
        // BtnCancelClick reads this flag to tell a running archive from an idle page, so it is set
        // before events are handled. Pump then lets the data page appear before the long work
        // begins.
        FRunning = true;
        Pump();
        DoArchive();
    });
}

// Runs the archive from the space check to the start of burning. The finish page is not shown from
// here after a disc was started; it waits for HandleBurnDone.
void TFormArchiveWizard::DoArchive() {
    try {
        SetStatusText(QString());
        // The space is checked before anything is written. Too little space is treated as a
        // cancel, so the finish page uses the wording for a cancelled archive.
        if (!SpaceIsOk()) {
            FCancelled = true;
            AfterArchive(false);
            return;
        }
        SaveCDSettings();
        if (FToFolder) {
            FWorkFolder = IncludeTrailingPathDelimiter(EditDestPath->text().trimmed());
            QDir().mkpath(FWorkFolder);
        } else {
            TCDBurnBaseDrive* drive = CurrentDrive();
            // The tree gets the free space of the recorder; for an image, or without a drive, it
            // gets 0.
            FDisc = std::make_unique<TISODisc>(drive && DestKind() == dkRecorder ? drive->FreeMB() : 0);
            // Work files and shrunk copies listed by an earlier run are removed before this run
            // lists its own.
            CleanupCDFiles();
            FWorkFolder = MakePrivateWorkFolder();
        }
        SetProgress(10);
        AddTaskLine("Archiving " + BrandingRecord().ProductName + " Index data...");
        // The archives already known and the new one go into the export index before
        // ExportCDIndexFile saves it, so the library inside the archive also lists the archive it
        // belongs to.
        FSourceIndex->CopyArchiveInfo(*FExportIndex);
        TArchiveObject* record =
            FExportIndex->AddArchiveObject(FArchive.FVolumeName, FArchive.FDescr, FArchive.FCreateDate);
        // AddArchiveObject is not given the id; Assign takes over the whole of FArchive, so the
        // record agrees with the id put on the pictures below.
        record->Assign(FArchive);
        for (const auto& pict : FExportIndex->GetPictList().Picts()) {
            pict->FArchiveIds.AddStr(FArchive.FArchiveId);
        }
        // An archive is complete: no kind of data is skipped, and pictures keep their original
        // size because ExportCDIndexFile reduces them only when FResize is set.
        FSkipSmartAttrs = 0;
        FResize = false;
        // The chain stops at the first step that fails. The index comes first because it sets the
        // destination names the pictures need; the comma expression only moves the progress bar
        // before the pictures start.
        const bool ok = ExportCDIndexFile(FWorkFolder) && ArchiveInfoFile(FWorkFolder) &&
                        (SetProgress(10), ExportPictsToCD());
        if (!ok) {
            // Cancel can be handled while the copy loop runs events. For a folder it shows the
            // finish page at once, so a second result must not be posted.
            if (CurrentPage() == Page(QStringLiteral("tsArchiveFinish"))) {
                return; // Cancel already reported the folder run as cancelled.
            }
            StopCreateArchive();
            if (FToFolder) {
                PostBurnDone(0, 0);
            }
            return;
        }
        // In a folder every piece is already in place, so the run ends here without a burn.
        if (FToFolder) {
            PostBurnDone(1, 0);
            return;
        }
        // The date makes the volume name: 5 March 2024 gives "Archive_050324".
        const QString volume = "Archive_" + QDate::currentDate().toString(QStringLiteral("ddMMyy"));
        SetProgress(10);
        StartedBurning(DestKind() == dkRecorder);
        try {
            if (DestKind() == dkRecorder) {
                AddTaskLine(QStringLiteral("Burning archive disk..."));
                CurrentDrive()->BurnISO(FDisc.get(), FBurnerUI->GetCurrentBurnSpeed(), volume);
            } else {
                AddTaskLine(QStringLiteral("Copying archive to ISO file..."));
                WriteImage(volume);
            }
        } catch (const std::exception& e) {
            ShowError("Error burning: " + ExceptionMessage(e));
            StopCreateArchive();
        }
    } catch (const std::exception& e) {
        AddTaskLine("Error archiving data: " + ExceptionMessage(e));
        StopCreateArchive();
        // A folder run has no burner to report its end, so the failure is posted here to bring up
        // the finish page. A disc run stays on the data page with the Close button.
        if (FToFolder) {
            PostBurnDone(0, 0);
        }
    }
}

// Writes the archive's name, id, date and description to a small file at the root of the
// destination. For a folder the file is made in its final place; for a disc it is made in the work
// folder, entered in the tree and deleted after the run.
bool TFormArchiveWizard::ArchiveInfoFile(const QString& workFolder) {
    return CvGuard("FormArchiveWizard.ArchiveInfoFile: ", [&] {
        SetStatusText(QStringLiteral("Archiving information file"));
        const QString file = workFolder + kArchiveInfoFileName;
        // Written anew: one left by an earlier archive in the folder is replaced.
        QFile::remove(file);
        QString error;
        const bool ok = WriteArchiveInfoFile(file,
                                             ArchiveInfoText(EditArchiveName->text(), FArchive.FArchiveId,
                                                             NowLocal(), MemoArchiveDescr->toPlainText()),
                                             error);
        if (!ok) {
            ShowError("Unable to create album information file " + file);
        }
        if (!FToFolder) {
            FCleanupFiles << file;
            return ok && CopyFileToCD(file, "/" + kArchiveInfoFileName);
        }
        return ok;
    });
}

void TFormArchiveWizard::StopCreateArchive() {
    // The text is more than a label: BtnCancelClick compares it with "Close" and then leaves the
    // wizard instead of cancelling.
    BtnCancel->setText(QStringLiteral("Close"));
    SetStatusText(QString());
    SetProgress(0);
    FRunning = false;
}

// Success needs success 1, cancelled 0 and no cancel noted in FCancelled; the pair 1, 1 posted by
// BtnCancelClick therefore counts as cancelled. If the finish page is already showing, a late
// result is ignored.
void TFormArchiveWizard::HandleBurnDone(int success, int cancelled) {
    if (CurrentPage() == Page(QStringLiteral("tsArchiveFinish"))) {
        return;
    }
    AfterArchive(success == 1 && cancelled == 0 && !FCancelled);
}

void TFormArchiveWizard::AfterArchive(bool success) {
    FRunning = false;
    SetProgress(100);
    const QString text = success      ? QStringLiteral("Archived data successfully.")
                         : FCancelled ? QStringLiteral("User cancelled creation of archive.")
                                      : QStringLiteral("Creation of archive failed.");
    AddTaskLine(text);
    SetDataPanelText(text);
    QString place = FWorkFolder;
    if (!FToFolder) {
        // The drive name is read now because Cleanup below destroys the burner UI, and
        // DisplayFinish still needs it for its text.
        place = FBurnerUI ? FBurnerUI->CurrentDriveLetter() : QString();
        AddTaskLine(QStringLiteral("Shutting down burning library."));
        // The image is finished while the disc objects still exist; the work files are deleted
        // after that. A folder run skips this whole block and is cleaned up by FinishAndClose.
        if (DestKind() == dkImage) {
            FinishImage(success);
        }
        CleanupCDFiles();
        Cleanup();
    }
    DisplayFinish(success, place);
}

void TFormArchiveWizard::DisplayFinish(bool success, const QString& place) {
    CvGuard("FormArchiveWizard.DisplayFinish: ", [&] {
        ShowHeading(false);
        BtnBack->setEnabled(false);
        // StopCreateArchive may have changed the text to "Close". Finish is the only way on from
        // here, so the button is also disabled.
        BtnCancel->setText(QStringLiteral("Cancel"));
        BtnCancel->setEnabled(false);
        BtnNext->setEnabled(true);
        BtnNext->setText(QStringLiteral("Finish"));
        if (success) {
            MemoError->hide();
            // The source library learns of the archive only at this point, so a failed or
            // cancelled run leaves no record in it.
            SaveArchiveToIndex(*FExportIndex);
            const QString name = FArchive.FVolumeName;
            const TDestKind kind = DestKind();
            lbFinish->setText("Your pictures and data were archived to " +
                              (kind == dkRecorder ? place
                               : kind == dkImage  ? "\r\n" + EditISOFile->text()
                                                  : "\r\n" + EditDestPath->text()));
            lbFinishDetail->setText(
                "Archived " + QString::number(FExportIndex->GetPictList().Count()) + " pictures." +
                (kind == dkRecorder ? "  Please label your disk with an archive name of: " + name
                 : kind == dkImage
                     ? "  After you have burned your ISO image to your CD/DVD, please label your disk "
                       "with an archive name of: " +
                           name
                     : QStringLiteral("  Retain this entire folder to ensure your ability to restore "
                                      "later.")));
        } else {
            if (FCancelled) {
                lbFinish->setText(QStringLiteral("User cancelled archive creation."));
            } else {
                // The task list is on the page being left, so its lines are copied to show what
                // went wrong.
                MemoError->setPlainText(MemoTasks->toPlainText());
                MemoError->show();
                lbFinish->setText(QStringLiteral("An error occurred when trying to create the archive."));
            }
            lbFinishDetail->setText(QStringLiteral("Do not use this archive !"));
        }
        ShowPage(QStringLiteral("tsArchiveFinish"));
    });
}

// Records the archive in the source library, then marks the pictures it holds. The export index
// contains copies, so each picture is looked up again by id, and one no longer in the library is
// skipped.
void TFormArchiveWizard::SaveArchiveToIndex(TCvIndexFile& exportIndex) {
    CvGuard("FormArchiveWizard.SaveArchiveToIndex: ", [&] {
        TArchiveObject* record =
            FSourceIndex->AddArchiveObject(FArchive.FVolumeName, FArchive.FDescr, FArchive.FCreateDate);
        record->Assign(FArchive);
        TPictList& library = FSourceIndex->GetPictList();
        for (const auto& pict : exportIndex.GetPictList().Picts()) {
            if (TPict* own = library.LocatePicById(pict->GetId())) {
                own->AddArchiveId(FArchive.FArchiveId);
            }
        }
        // Without a connection the record stays in the library in memory and is not written to its
        // database here.
        if (TCvDB* db = LibraryConnection ? LibraryConnection() : nullptr) {
            record->AddUpdInDb(*db);
        }
    });
}

void TFormArchiveWizard::BtnCancelClick() {
    CvGuard("FormCreateCD.BtnCancelClick: ", [&] {
        // Any one of these means no run is active: the run has stopped, another page is showing,
        // or the flag is off. The wizard then closes without marking anything as cancelled.
        if (BtnCancel->text() == QLatin1String("Close") ||
            CurrentPage() != Page(QStringLiteral("tsArchiveData")) || !FRunning) {
            Cleanup();
            reject();
            return;
        }
        if (FToFolder) {
            // This can run from an event handled inside DoArchive. The finish page appears at
            // once; the copy loop then sees FCancelled and returns, and DoArchive finds the finish
            // page showing and ends quietly.
            FCancelled = true;
            AfterArchive(false);
            return;
        }
        // A disc run is told to stop first, and its end is posted as a result rather than handled
        // here, so the burner objects are not destroyed inside this click.
        CancelRun();
        PostBurnDone(1, 1);
    });
}
