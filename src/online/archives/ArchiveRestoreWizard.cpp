/*
 * Drives a restore as a chain of named pages: Next and Back hand the current page's name to
 * NextFrom and BackFrom, which check the input and show the neighbouring page. The archive page
 * loads the chosen index into FArchive, the albums page lets FMerge compare it with the host's
 * library, and the destination page writes the user's choices into that same FMerge before it is
 * executed. FArchive, FMerge and FLocation are shared by these steps and are set anew when a
 * location is checked, so the later pages depend on the earlier ones having run. The restore works
 * on the GUI thread and pumps events to keep the window painting and Cancel working.
 */
#include "online/archives/ArchiveRestoreWizard.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/Branding.h"
#include "controls/grid/ThumbView.h"
#include "controls/grid/ThumbnailCache.h"
#include "controls/wizard/WizardFrame.h"
#include "dialogs/DialogServices.h"
#include "export/discs/ArchiveRestore.h"
#include "online/sync/IndexMerge.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QLabel* Text(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

QString Product() {
    return BrandingRecord().ProductName;
}

} // namespace

// The order matters: BuildPages creates the widgets that DisplayIntro writes to, so the intro
// comes last. The four helper objects exist before any page can ask for them.
TFormArchiveRestoreWizard::TFormArchiveRestoreWizard(TArchiveWizardHost host, QWidget* parent)
    : TArchiveWizardBase(QStringLiteral("Archive Restore Wizard"), parent), FHost(std::move(host)) {
    CvGuard("FormArchiveRestoreWizard.FormCreate: ", [&] {
        setObjectName(QStringLiteral("FormArchiveRestoreWizard"));
        FArchive = std::make_unique<TCvIndexFile>();
        // The cancel handler below captures the wizard, not the merge, and looks up FMerge when it
        // runs. It therefore still reaches the current merge after ValidArchiveCd has put a new
        // one in its place.
        FMerge = std::make_unique<TIndexMerge>();
        // A running restore stops after its current picture; the wizard closes after it.
        Frame->OnStepCancel = [this] { FMerge->Cancel = true; };
        FThumbDb = std::make_unique<TCvDB>(dbSQLite);
        FLegacyCache = std::make_unique<TThumbnailCache>();
        BuildPages();
        FillDrives(FHost.ArcRestoreCD);
        DisplayIntro();
    });
}

// Members of this class are destroyed before the Qt base class frees the child widgets, so the
// thumbnail view would outlive the pictures it shows. Taking its list away first prevents that.
// Exceptions are logged here because one leaving a destructor would end the program.
TFormArchiveRestoreWizard::~TFormArchiveRestoreWizard() {
    try {
        Picker->ThumbView->SetPictList(nullptr);
        if (FThumbDb->GetConnected()) {
            FThumbDb->SetConnected(false);
        }
    } catch (const std::exception& e) {
        AddToLog("FormArchiveRestoreWizard.FormDestroy: " + ExceptionMessage(e));
    }
}

// Creates the pages up front; the Display methods later just fill them in and switch between them.
// AddPage points l at the layout of the new page, so a widget belongs to the page named in the
// nearest AddPage call above it. The page names are the keys that NextFrom, BackFrom and ShowPage
// use, so a rename has to be made in all of them.
void TFormArchiveRestoreWizard::BuildPages() {
    QVBoxLayout* l = nullptr;
    AddPage(QStringLiteral("tsIntro"), l);
    lbIntro = Text(QString());
    l->addWidget(lbIntro);
    l->addWidget(Text(QStringLiteral("Click Next to continue the archive restore process.")));
    l->addStretch();

    AddPage(QStringLiteral("tsArchiveCD"), l);
    l->addWidget(Text(QStringLiteral("Choose where the archive is located.")));
    AddLocationControls(*l, QStringLiteral("Archive is on a CD/DVD"),
                        QStringLiteral("Archive is in a specific folder"),
                        QStringLiteral("Select path to restore images to"));
    l->addStretch();

    AddPage(QStringLiteral("tsArchiveAlbumsPics"), l);
    l->addWidget(Text(QStringLiteral("Select the albums you want to restore.")));
    cbShowAll = new QCheckBox(QStringLiteral("Show all albums/pictures on archive"));
    l->addWidget(cbShowAll);
    Picker = new TArchiveAlbumPicker;
    Picker->Recursive = FHost.RecursiveMode;
    Picker->NeedThumbnail = [this](TPict& pict) { ThumbViewNeedThumbnail(pict); };
    l->addWidget(Picker, 1);
    // Switching the filter redraws the tree from the merge result that is already there; nothing
    // is compared again. OnlyMerged is the opposite of the box: ticked means unchanged albums are
    // listed too.
    connect(cbShowAll, &QCheckBox::toggled, this, [this](bool on) {
        Picker->OnlyMerged = !on;
        Picker->SetupAlbumTree(&FMerge->DestMods());
    });

    AddPage(QStringLiteral("tsRestoreLocation"), l);
    l->addWidget(Text(QStringLiteral("Select the location you want the images restored to.")));
    rbRestoreToOrig = new QRadioButton(QStringLiteral("Restore to original locations (Watch folders)"));
    rbRestoreToOrig->setChecked(true);
    rbRestoreToPath = new QRadioButton(QStringLiteral("Restore to a specified location"));
    EditRestorePath = new QLineEdit;
    BtnBrowseRestore = new QToolButton;
    BtnBrowseRestore->setText(QStringLiteral("..."));
    cbAddMissingWatch = new QCheckBox(QStringLiteral("Add missing watch folders"));
    cbAddMissingWatch->setChecked(true);
    lvMissingWatchDirs = new QTreeWidget;
    lvMissingWatchDirs->setHeaderLabels({QStringLiteral("Path"), QStringLiteral("Add")});
    lvMissingWatchDirs->header()->setStretchLastSection(false);
    lvMissingWatchDirs->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvMissingWatchDirs->setRootIsDecorated(false);
    cbOverwrite = new QCheckBox(QStringLiteral("Overwrite existing files"));
    l->addWidget(rbRestoreToOrig);
    l->addWidget(cbAddMissingWatch);
    l->addWidget(lvMissingWatchDirs, 1);
    l->addWidget(rbRestoreToPath);
    auto* row = new QHBoxLayout;
    row->addWidget(EditRestorePath, 1);
    row->addWidget(BtnBrowseRestore);
    l->addLayout(row);
    l->addWidget(cbOverwrite);
    // Radio buttons with the same parent exclude each other, so choosing either one toggles
    // rbRestoreToOrig. One connection therefore covers both directions.
    connect(rbRestoreToOrig, &QRadioButton::toggled, this, [this] { OnSetupDestFields(); });
    connect(cbAddMissingWatch, &QCheckBox::toggled, this, [this] { OnSetupDestFields(); });
    connect(BtnBrowseRestore, &QToolButton::clicked, this, [this] {
        const QString title = QStringLiteral("Select path to restore images to");
        // Without a ChooseFolder callback the result is an empty string, which is treated like no
        // choice: the path already in the field stays.
        const QString folder = ChooseFolder ? ChooseFolder(title) : QString();
        if (!folder.isEmpty()) {
            EditRestorePath->setText(folder);
        }
    });

    AddPage(QStringLiteral("tsArchiveStatus"), l);
    lbStatus = Text(QStringLiteral("Restoring.  Please wait..."));
    l->addWidget(lbStatus);
    ProgressBar = new QProgressBar;
    ProgressBar->setRange(0, 100);
    l->addWidget(ProgressBar);
    l->addStretch();

    AddPage(QStringLiteral("tsFinished"), l);
    l->addWidget(Text(QStringLiteral("Completing the Archive Restore Wizard")));
    l->addWidget(Text(QStringLiteral("You have completed the archive restore wizard.")));
    lbFinishedMsg = Text(QString());
    lbFinishedMsg->setObjectName(QStringLiteral("lbFinishedMsg"));
    l->addWidget(lbFinishedMsg);
    l->addStretch();
    l->addWidget(Text(QStringLiteral("To close this wizard, click Finished.")));

    AddPage(QStringLiteral("tsNothingToDo"), l);
    l->addWidget(
        Text(QStringLiteral("All albums and pictures on the archive already exist in your photo library.")));
    l->addWidget(Text(QStringLiteral("There is nothing to restore.")));
    l->addStretch();
}

// Qt sends a show event again when a hidden window comes back. FActivated limits the jump to the
// intro to the first one, so a later show does not throw the user off the current page.
void TFormArchiveRestoreWizard::showEvent(QShowEvent* event) {
    TArchiveWizardBase::showEvent(event);
    if (!FActivated) {
        FActivated = true;
        DisplayIntro();
    }
}

// Sets the buttons in full instead of relying on their state, because this page is reached both at
// the start and through Back.
void TFormArchiveRestoreWizard::DisplayIntro() {
    lbIntro->setText(
        "Welcome to the Archive Restore Wizard.  This wizard restores albums and pictures from an " +
        Product() + " archive disc or folder into your photo library.");
    BtnBack->setEnabled(false);
    BtnCancel->setEnabled(true);
    BtnCancel->setVisible(true);
    BtnNext->setEnabled(true);
    BtnNext->setText(QStringLiteral("Next >"));
    SetHeading(QString(), false);
    ShowPage(QStringLiteral("tsIntro"));
}

// Takes the page being left and decides where to go. When a check returns false no page is shown,
// so the user stays where the input can be corrected. The status page has no branch, since Next is
// disabled while it is up.
void TFormArchiveRestoreWizard::NextFrom(const QString& page) {
    CvGuard("FormArchiveRestoreWizard.BtnNextClick: ", [&] {
        if (page == u"tsIntro") {
            DisplayArchiveCD();
        } else if (page == u"tsArchiveCD") {
            if (CheckReqArchiveCd()) {
                DisplayArchiveAlbums();
            }
        } else if (page == u"tsArchiveAlbumsPics") {
            if (CheckMinimumSelection()) {
                DisplayRestoreLocation();
            }
        } else if (page == u"tsRestoreLocation") {
            StartRestore();
        } else if (page == u"tsFinished" || page == u"tsNothingToDo") {
            EndWithFinish();
        }
    });
}

// Going back runs the same Display methods as going forward. Returning from the destination page
// therefore computes the merge again and rebuilds the album tree, while returning to the archive
// page leaves the loaded index in place until Next checks the location again.
void TFormArchiveRestoreWizard::BackFrom(const QString& page) {
    CvGuard("FormArchiveRestoreWizard.BtnBackClick: ", [&] {
        if (page == u"tsArchiveCD") {
            DisplayIntro();
        } else if (page == u"tsArchiveAlbumsPics") {
            DisplayArchiveCD();
        } else if (page == u"tsRestoreLocation") {
            DisplayArchiveAlbums();
        }
    });
}

void TFormArchiveRestoreWizard::DisplayArchiveCD() {
    SetHeading(QStringLiteral("Choose the CDROM drive to restore from."), true);
    BtnBack->setEnabled(true);
    BtnNext->setEnabled(true);
    ShowPage(QStringLiteral("tsArchiveCD"));
}

// Works from cheap to costly: first that something was entered for the chosen kind of location,
// then ValidArchiveCd, which loads the index and asks the user. True means FArchive and FLocation
// are ready for the albums page.
bool TFormArchiveRestoreWizard::CheckReqArchiveCd() {
    return CvGuard("FormArchiveRestoreWizard.CheckReqArchiveCd: ", [&] {
        const bool cd = rbArchiveOnCD->isChecked();
        if ((cd && cbArchiveDrives->currentText().trimmed().isEmpty()) ||
            (!cd && EditArchivePath->text().trimmed().isEmpty())) {
            DialogPrompter().ShowMessage(QStringLiteral("Warning"),
                                         QStringLiteral("Please select the CDROM drive to restore from."),
                                         false, false);
            (cd ? static_cast<QWidget*>(cbArchiveDrives) : EditArchivePath)->setFocus();
            return false;
        }
        if (!ValidArchiveCd()) {
            return false;
        }
        // The drive is remembered after the archive was accepted, not before, and a folder
        // location leaves it alone. Updating FHost.ArcRestoreCD as well keeps a second pass with
        // the same drive from storing it again.
        if (cd && cbArchiveDrives->currentText() != FHost.ArcRestoreCD && FHost.SaveArchiveDrive) {
            FHost.ArcRestoreCD = cbArchiveDrives->currentText();
            FHost.SaveArchiveDrive(FHost.ArcRestoreCD);
        }
        return true;
    });
}

// Loads the archive at the chosen location and returns the user's answer to the closing question.
// FLocation is set here and used again by DisplayArchiveAlbums, so that method must not run before
// this one has returned true.
bool TFormArchiveRestoreWizard::ValidArchiveCd() {
    return CvGuard("FormArchiveRestoreWizard.ValidArchiveCd: ", [&] {
        FLocation = ArchiveLocation();
        if (FLocation.isEmpty()) {
            return false;
        }
        if (!QFileInfo::exists(FLocation)) {
            DialogPrompter().ShowMessage(QStringLiteral("Warning"),
                                         "Please select a location of a valid " + Product() + " archive.",
                                         false, false);
            return false;
        }
        // The view may still show pictures from an earlier visit to the albums page, so it lets go
        // of them before the objects behind them are replaced. The new merge also starts without
        // the results and options of the previous location.
        Picker->ThumbView->SetPictList(nullptr);
        FMerge = std::make_unique<TIndexMerge>();
        FArchive = std::make_unique<TCvIndexFile>();
        // FThumbDb is handed over along with the index. ThumbViewNeedThumbnail later asks whether
        // it is connected before reading from it.
        if (!LoadArchiveIndex(*FArchive, FLocation, *FThumbDb)) {
            return false;
        }
        QString name;
        try {
            name = ReadArchiveName(FLocation);
        } catch (const std::exception&) {
            // No name file: the question below says the place holds no archive.
        }
        // A missing name does not rule the location out. Both wordings end in the same yes/no
        // question, so the user can still go on with an archive that has no name file.
        const QString question = name.isEmpty() ? "That drive does not contain a " + Product() +
                                                      " archive.\r\nIt may be a Discavo or "
                                                      "another picture folder.\r\nDo you wish "
                                                      "to restore from this location ?"
                                                : "The archive CD is named: " + name +
                                                      "\r\nIs this the archive you want to restore from ?";
        return DialogPrompter().AskYesNo(QStringLiteral("Information"), question);
    });
}

// Compares the archive with the library each time the page is entered, then shows either the album
// tree or the page saying there is nothing to restore.
void TFormArchiveRestoreWizard::DisplayArchiveAlbums() {
    CvGuard("FormArchiveRestoreWizard.DisplayArchiveAlbums: ", [&] {
        const QString ndx = FindArchiveEntry(FLocation, QStringLiteral("ndx"));
        // The legacy cache is set up when its index file is present on the archive. It is the last
        // source that ThumbViewNeedThumbnail tries.
        if (QFileInfo::exists(FindArchiveEntry(ndx, QStringLiteral("amthumbs.ndx")))) {
            FLegacyCache->Initialize(IncludeTrailingPathDelimiter(ndx));
        }
        // Detach before computing: the view was filled from this merge's DestMods, which the next
        // call works out anew.
        Picker->ThumbView->SetPictList(nullptr);
        FMerge->ComputeArchiveMerge(FArchive.get(), FHost.Library, false);
        if (FMerge->GetAnyMods()) {
            SetHeading(QStringLiteral("Select the albums to restore."), true);
            ShowPage(QStringLiteral("tsArchiveAlbumsPics"));
            BtnNext->setEnabled(true);
            BtnNext->setText(QStringLiteral("Next >"));
            BtnBack->setEnabled(true);
            // The filter has to be set before SetupAlbumTree, as in the check box handler, because
            // the tree is built according to it.
            Picker->OnlyMerged = !cbShowAll->isChecked();
            Picker->SetupAlbumTree(&FMerge->DestMods());
        } else {
            // With nothing to restore, Next is relabelled and becomes the way out: NextFrom ends
            // the wizard from this page, so Back and Cancel are not needed.
            ShowPage(QStringLiteral("tsNothingToDo"));
            SetHeading(QStringLiteral("All albums and pictures already exist."), false);
            BtnBack->setEnabled(false);
            BtnCancel->setVisible(false);
            BtnNext->setEnabled(true);
            BtnNext->setText(QStringLiteral("Finished"));
        }
    });
}

bool TFormArchiveRestoreWizard::CheckMinimumSelection() {
    if (Picker->AnyTicked()) {
        return true;
    }
    DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                 QStringLiteral("At least one album or group must be selected."), true,
                                 false);
    return false;
}

// Lists the archive's folders that apply to this host and marks with Yes those that exist on disk
// but are not watched by the library. FMissingWatch records whether there was at least one, which
// decides if the option to add them is offered.
void TFormArchiveRestoreWizard::DisplayRestoreLocation() {
    CvGuard("FormArchiveRestoreWizard.DisplayRestoreLocation: ", [&] {
        BtnBack->setEnabled(true);
        BtnNext->setEnabled(true);
        BtnNext->setText(QStringLiteral("Restore"));
        BtnCancel->setEnabled(true);
        SetHeading(QString(), false);
        ShowPage(QStringLiteral("tsRestoreLocation"));
        lvMissingWatchDirs->clear();
        FMissingWatch = false;
        const TPicDirs& dirs = FArchive->GetPicDirs();
        for (int i = 0; i < dirs.GetCount(); ++i) {
            const TPicDir* dir = dirs.GetPicDir(i);
            if (!dir->IsForThisHost() || dir->FOrigPath.isEmpty()) {
                continue;
            }
            const QString path = QDir::fromNativeSeparators(dir->FOrigPath);
            // IsFileInsideWatchDirs tests a file name, not a folder, so a made-up file called x is
            // placed in the folder: for D:/Photos the question is whether D:/Photos/x would be
            // watched. No such file has to exist. A folder that is gone from disk is listed
            // without the Yes mark.
            const bool missing = QFileInfo(path).isDir() && !FHost.Library->IsFileInsideWatchDirs(
                                                                IncludeTrailingPathDelimiter(path) + u'x');
            // The tree given as parent owns the item, so clear() above deletes the items of an
            // earlier visit.
            new QTreeWidgetItem(lvMissingWatchDirs, {path, missing ? QStringLiteral("Yes") : QString()});
            FMissingWatch = FMissingWatch || missing;
        }
        cbAddMissingWatch->setChecked(FMissingWatch);
        // setChecked emits toggled just when the state changes. If the box already had the right
        // state no signal comes, so the fields are brought up to date by hand.
        OnSetupDestFields();
    });
}

// The order counts: the last line reads the enabled state that cbAddMissingWatch was given at the
// top. The folder list is thus active when files go to their original places, at least one folder
// is missing and the box is ticked.
void TFormArchiveRestoreWizard::OnSetupDestFields() {
    const bool orig = rbRestoreToOrig->isChecked();
    cbAddMissingWatch->setEnabled(FMissingWatch && orig);
    EditRestorePath->setEnabled(!orig);
    BtnBrowseRestore->setEnabled(!orig);
    lvMissingWatchDirs->setEnabled(cbAddMissingWatch->isEnabled() && cbAddMissingWatch->isChecked());
}

// Turns the choices on the page into settings of FMerge and then runs the restore. An unusable
// path returns before the page or the buttons change, so the user can correct it at once.
void TFormArchiveRestoreWizard::StartRestore() {
    CvGuard("FormArchiveRestoreWizard.StartRestore: ", [&] {
        if (rbRestoreToPath->isChecked()) {
            const QString path = QDir::fromNativeSeparators(EditRestorePath->text().trimmed());
            // Uses the same made-up file x to ask whether the folder itself lies inside a watched
            // one.
            if (path.isEmpty() ||
                !FHost.Library->IsFileInsideWatchDirs(IncludeTrailingPathDelimiter(path) + u'x')) {
                DialogPrompter().ShowMessage(
                    QStringLiteral("Error"),
                    QStringLiteral(
                        "You must restore images to a path within one of your online watch folders."),
                    true, false);
                return;
            }
            // The merge joins names to the folder: it gets its delimiter here.
            FMerge->DestFolder = IncludeTrailingPathDelimiter(path);
            FMerge->RestoreToOriginal = false;
        } else {
            // A base folder is set for original locations too. ImportFixedPart comes first; the
            // library's first watch folder is the fallback when it is empty, and the count is
            // tested so that entry 0 is not requested from an empty list.
            QString fixed = FHost.ImportFixedPart;
            if (fixed.isEmpty() && FHost.Library->GetPicDirs().GetCount() > 0) {
                fixed = FHost.Library->GetPicDirs().GetPicDir(0)->FPath;
            }
            FMerge->DestFolder = IncludeTrailingPathDelimiter(QDir::fromNativeSeparators(fixed));
            FMerge->RestoreToOriginal = true;
        }
        FMerge->FilenameTemplate.clear();
        FMerge->OverwriteExisting = cbOverwrite->isChecked();
        FMerge->ThumbnailSize = FHost.ThumbSize;
        // A new id is made for each start, so two restores from the same wizard do not share a
        // batch.
        NewGuid(FMerge->BatchId);
        SetHeading("Restoring Archive into " + Product() + "...", true);
        BtnBack->setEnabled(false);
        BtnNext->setEnabled(false);
        ShowPage(QStringLiteral("tsArchiveStatus"));
        // The restore blocks this thread, so pending events are handled now to let the status page
        // appear before the work begins.
        QApplication::processEvents();
        // On failure RestoreArchive has already turned the status page into an error display, so
        // no further page is shown.
        if (RestoreArchive()) {
            DisplayFinish();
        }
    });
}

// Repeats the test of DisplayRestoreLocation at the moment of restoring instead of reading the
// list on the page; the Yes marks there are for display. It does nothing unless original locations
// are chosen and the box is ticked.
void TFormArchiveRestoreWizard::AddMissingWatchFolders() {
    CvGuard("FormArchiveRestoreWizard.AddMissingWatchFolders: ", [&] {
        if (!rbRestoreToOrig->isChecked() || !cbAddMissingWatch->isChecked()) {
            return;
        }
        TPicDirs& mine = FHost.Library->GetPicDirs();
        const TPicDirs& dirs = FArchive->GetPicDirs();
        for (int i = 0; i < dirs.GetCount(); ++i) {
            const TPicDir* dir = dirs.GetPicDir(i);
            if (!dir->IsForThisHost() || dir->FOrigPath.isEmpty()) {
                continue;
            }
            const QString path = IncludeTrailingPathDelimiter(QDir::fromNativeSeparators(dir->FOrigPath));
            if (!QFileInfo(path).isDir() || FHost.Library->IsFileInsideWatchDirs(path + u'x')) {
                continue;
            }
            // The archive's id when this library does not use it for another folder.
            const bool taken = mine.LocatePicDirByIdOnly(dir->FPicDirId) != nullptr;
            TPicDir* added = mine.AddPicDir(taken ? QString() : dir->FPicDirId, QString());
            // An entry whose archive id was already in use was added with an empty id and gets one
            // of its own here. This comes before AddToDb, so that the record is written with its
            // final id.
            if (taken) {
                added->AssignId(FHost.NdxDb);
            }
            added->FPath = path;
            added->FAutoScan = true;
            added->FOnline = true;
            // Path and flags are filled in before the record is written. Without an index database
            // the folder is added to the library in memory alone.
            if (FHost.NdxDb) {
                added->AddToDb(*FHost.NdxDb);
            }
        }
    });
}

// Runs the merge and gathers everything worth telling the user in FSummary, which DisplayFinish or
// RestoreFailed then shows. Returns whether the merge succeeded.
bool TFormArchiveRestoreWizard::RestoreArchive() {
    return CvGuard("FormArchiveRestoreWizard.RestoreArchive: ", [&] {
        FSummary.clear();
        ProgressBar->setValue(10);
        FMerge->OnProgress = [this](int position, const QString& text) {
            ProgressBar->setValue(position);
            if (!text.isEmpty()) {
                lbStatus->setText(text);
            }
            // Handling events inside the callback is what lets a click on Cancel arrive during the
            // merge. The handler from the constructor then sets FMerge->Cancel.
            QApplication::processEvents();
        };
        const TIdList ids = Picker->GetSelectedGrpIds();
        // A tick on the first node means the whole archive, so it is passed separately from the
        // list of group ids.
        const bool includeAll = Picker->FirstTicked();
        bool ok = false;
        try {
            // The watch folders go in first, so the library already has them when the merge runs.
            AddMissingWatchFolders();
            ok = FMerge->ExecuteArchiveMerge(ids, ids, true, includeAll);
            // The archive records are saved whether the merge reports success or not, but not when
            // it throws, as control then goes straight to the handler.
            if (FHost.NdxDb) {
                FHost.Library->SaveAllArchiveInfo(*FHost.NdxDb);
            }
        } catch (const std::exception& e) {
            // The exception becomes part of the error text, so the user reads it on the status
            // page together with what was restored before it.
            FMerge->ErrorText += "\r\n" + ExceptionMessage(e);
            ok = false;
        }
        FSummary = FMerge->SummaryText;
        // Skipped files do not make the restore a failure; they are listed in the summary. join
        // puts its separator between names only, so the first name takes its line break and four
        // spaces from the heading.
        if (!FMerge->SkippedFiles.isEmpty()) {
            FSummary += QStringLiteral("Not restored (a file is in the way):\r\n    ") +
                        FMerge->SkippedFiles.join(QStringLiteral("\r\n    ")) + QStringLiteral("\r\n");
        }
        if (!FMerge->ErrorText.trimmed().isEmpty()) {
            FSummary += FMerge->ErrorText.trimmed();
        }
        if (!ok) {
            RestoreFailed();
        }
        return ok;
    });
}

// Leaves the wizard on the status page, where StartRestore has disabled Back and Next, and offers
// Cancel as Close. FSummary must be complete by now because it is added to the message.
void TFormArchiveRestoreWizard::RestoreFailed() {
    ProgressBar->setValue(0);
    BtnCancel->setText(QStringLiteral("Close"));
    BtnCancel->setVisible(true);
    BtnCancel->setEnabled(true);
    lbStatus->setText(QStringLiteral("Archive Restore failed.") +
                      (FSummary.isEmpty() ? QString() : "\r\n" + FSummary));
    BtnCancel->setFocus();
}

// An empty summary leaves the label blank, so the heading about restored items does not stand
// alone.
void TFormArchiveRestoreWizard::DisplayFinish() {
    CvGuard("FormArchiveRestoreWizard.DisplayFinish: ", [&] {
        SetHeading(QString(), false);
        BtnBack->setEnabled(false);
        BtnCancel->setVisible(false);
        BtnNext->setEnabled(true);
        BtnNext->setText(QStringLiteral("Finished"));
        lbFinishedMsg->setText(FSummary.isEmpty()
                                   ? QString()
                                   : "The following was restored into " + Product() + ":\r\n" + FSummary);
        ShowPage(QStringLiteral("tsFinished"));
    });
}

// Tries three sources in turn and stops at the first that delivers: the archive's thumbnail
// database, the same picture in the library, and the legacy cache. If none has the picture it
// stays without a thumbnail.
void TFormArchiveRestoreWizard::ThumbViewNeedThumbnail(TPict& pict) {
    try {
        if (FThumbDb->GetConnected()) {
            pict.LoadThumbnailFromDb(*FThumbDb);
            if (pict.HasThumbnailLoaded()) {
                return;
            }
        }
        // The library's picture is matched by checksum and file size. It helps only if its
        // thumbnail is already in memory; nothing is loaded for it here.
        if (TPict* here = FHost.Library->LocatePicByCRC(pict.GetCrc(), false, pict.Data.filesize, false);
            here && here->HasThumbnailLoaded()) {
            pict.CopyThumbnail(*here);
            return;
        }
        if (!pict.HasThumbnailLoaded()) {
            const int at = FLegacyCache->LocateThumbnail(pict.GetCrc(), pict.Data.filesize);
            // A negative index means the cache has no entry. An entry that yields a null image is
            // skipped too, so the picture does not count an empty bitmap as its thumbnail.
            if (at >= 0) {
                QImage bitmap;
                FLegacyCache->GetThumbnail(bitmap, at);
                if (!bitmap.isNull()) {
                    pict.UpdateThumbnailBitmap(bitmap);
                }
            }
        }
    } catch (const std::exception& e) {
        // The tile stays empty; the restore does not need it.
        AddToLog("FormArchiveRestoreWizard.ThumbViewNeedThumbnail: " + ExceptionMessage(e));
    }
}

// beforeShow runs once the pages exist, so it can preset controls, but the first show event still
// returns to the intro page. exec blocks until the dialog closes, and the result is read while the
// wizard is still alive.
bool DisplayArchiveRestoreWizard(TArchiveWizardHost host, QWidget* parent,
                                 const std::function<void(TFormArchiveRestoreWizard&)>& beforeShow) {
    return CvGuard("DisplayArchiveRestoreWizard: ", [&] {
        TFormArchiveRestoreWizard wizard(std::move(host), parent);
        if (beforeShow) {
            beforeShow(wizard);
        }
        wizard.exec();
        return wizard.Finished();
    });
}
