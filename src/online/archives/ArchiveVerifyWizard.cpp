/*
 * Checks an archive against its own index and then, if the user wants, deletes the local files it
 * holds. ValidArchiveCD loads the index into FArchive, StartVerify walks its pictures and stops at
 * the first failure, and a pass opens the way to choosing albums. DisplayRemove compares each
 * chosen picture with its local counterpart once more before deleting it, marks it deleted in the
 * host's library and then has the library saved. The loops run on the GUI thread and pump events,
 * so they disable the buttons that could change the shared FArchive underneath them.
 */
#include "online/archives/ArchiveVerifyWizard.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/Branding.h"
#include "controls/grid/ThumbView.h"
#include "dialogs/DialogServices.h"
#include "export/discs/ArchiveRestore.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace {

// Kept as qint64 to match the sizes that QFile works with. The value, 1048576, also fits the int
// that the buffers are created with.
constexpr qint64 kBlock = qint64(1) << 20;
const QChar Q = u'"';

QLabel* VerifyText(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// Reads the whole file in 1 MB blocks; false when any read fails, the size is not reached, or
// the checksum of its start (as the library records it) is not the recorded one.
enum TReadResult { rrOk, rrUnreadable, rrDiffers };

// Separates a file that cannot be read in full from one that reads well but has other content, so
// StartVerify can word the two failures differently. Reading goes on past the part covered by the
// checksum, because the point is to prove that the whole file is readable.
TReadResult ReadWholeFile(const QString& name, qint32 recordedCrc) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
        return rrUnreadable;
    }
    const qint64 size = f.size();
    QByteArray block(int(kBlock), Qt::Uninitialized);
    qint64 total = 0;
    // The usual CRC-32 convention: start with all bits set and invert at the end. An empty file
    // therefore gives 0.
    quint32 running = 0xFFFFFFFFu;
    for (;;) {
        const qint64 got = f.read(block.data(), kBlock);
        // A negative count is a read error, while zero is the normal end of the file.
        if (got < 0) {
            return rrUnreadable;
        }
        if (got == 0) {
            break;
        }
        // The checksum covers at most the first FileCrcMaxBytes bytes, so the block that crosses
        // the limit is counted in part. If the limit were 1500000, the first block would count in
        // full and the second with 1500000 - 1048576 = 451424 bytes.
        if (total < FileCrcMaxBytes) {
            running = AccumulateCrc32(running, block.constData(), std::min(got, FileCrcMaxBytes - total));
        }
        total += got;
    }
    // Catches a read that ended early without reporting an error.
    if (total != size) {
        return rrUnreadable;
    }
    // A recorded checksum of 0 is taken as none recorded, and the file passes on being readable.
    // The cast is needed because the library keeps the value signed: 0xFFFFFFFE has to be compared
    // as -2.
    return recordedCrc == 0 || qint32(~running) == recordedCrc ? rrOk : rrDiffers;
}

} // namespace

// True means both files were read to the end and matched. False covers a difference as well as a
// file that could not be opened or read, which suits DisplayRemove: whatever is not proven equal
// is kept. Comparing sizes first avoids reading files that cannot match.
bool SameFileBytes(const QString& a, const QString& b) {
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) {
        return false;
    }
    QByteArray ba(int(kBlock), Qt::Uninitialized);
    QByteArray bb(int(kBlock), Qt::Uninitialized);
    for (;;) {
        const qint64 na = fa.read(ba.data(), kBlock);
        const qint64 nb = fb.read(bb.data(), kBlock);
        // Blocks of different length count as a difference, so an uneven read can lead to a file
        // being kept but not to one being deleted.
        if (na < 0 || nb < 0 || na != nb) {
            return false;
        }
        // Both counts are equal at this point, so zero means both files ended together. Two empty
        // files get here in the first round and count as equal.
        if (na == 0) {
            return true;
        }
        if (std::memcmp(ba.constData(), bb.constData(), std::size_t(na)) != 0) {
            return false;
        }
    }
}

// BuildPages has to come before DisplayIntro, which works on the finished pages. The archive index
// starts out empty and is replaced when a location is checked.
TFormArchiveVerifyWizard::TFormArchiveVerifyWizard(TArchiveWizardHost host, QWidget* parent)
    : TArchiveWizardBase(QStringLiteral("Remove Archived Pictures"), parent), FHost(std::move(host)) {
    CvGuard("FormArchiveVerifyWizard.FormCreate: ", [&] {
        setObjectName(QStringLiteral("FormArchiveVerifyWizard"));
        FArchive = std::make_unique<TCvIndexFile>();
        FThumbDb = std::make_unique<TCvDB>(dbSQLite);
        BuildPages();
        FillDrives(FHost.ArcRestoreCD);
        DisplayIntro();
    });
}

// The thumbnail view is a child widget and is freed by the Qt base class after FArchive is gone,
// so it gives up its picture list first. Errors are logged, since an exception must not leave a
// destructor.
TFormArchiveVerifyWizard::~TFormArchiveVerifyWizard() {
    try {
        Picker->ThumbView->SetPictList(nullptr);
        if (FThumbDb->GetConnected()) {
            FThumbDb->SetConnected(false);
        }
    } catch (const std::exception& e) {
        AddToLog("FormArchiveVerifyWizard.FormDestroy" + ExceptionMessage(e));
    }
}

// Creates the pages once; the Display methods fill and show them. AddPage sets l to the new page's
// layout, and the page names are what NextFrom and BackFrom compare with, so they must stay the
// same in all three places.
void TFormArchiveVerifyWizard::BuildPages() {
    QVBoxLayout* l = nullptr;
    AddPage(QStringLiteral("tsIntro"), l);
    l->addWidget(VerifyText(QStringLiteral("Welcome to the Archive Verify and Remove Wizard")));
    l->addWidget(VerifyText(
        QStringLiteral("You can use this wizard to verify your archive media, then optionally remove "
                       "your archived pictures from your hard drive.")));
    l->addWidget(VerifyText(QStringLiteral("Click Next to continue.")));
    l->addStretch();

    AddPage(QStringLiteral("tsSelectDrive"), l);
    l->addWidget(
        VerifyText(QStringLiteral("Insert your archive CD and then choose the drive to start veryfying.")));
    AddLocationControls(*l, QStringLiteral("Archive location is on a CD/DVD"),
                        QStringLiteral("Archive is on a specific path"),
                        QStringLiteral("Select path to remove images from"));
    auto* group = new QGroupBox(QStringLiteral("Type of verify"));
    auto* gl = new QVBoxLayout(group);
    cmQuick = new QRadioButton(QStringLiteral("Quick  (Only verify existence of every image)"));
    cmFull = new QRadioButton(QStringLiteral("Full  (Read every image)"));
    // The full check is preselected, so files are read unless the user asks for the quick check.
    cmFull->setChecked(true);
    gl->addWidget(cmQuick);
    gl->addWidget(cmFull);
    l->addWidget(group);
    l->addStretch();

    AddPage(QStringLiteral("tsVerifyingDisc"), l);
    LabelVerifyFile = VerifyText(QStringLiteral("Checking files..."));
    ProgressBar = new QProgressBar;
    ProgressBar->setRange(0, 100);
    LabelHint = VerifyText(
        QStringLiteral("Click the Close button to complete the wizard, or if you want to remove pictures "
                       "from your computer that are contained on this archive, click Next."));
    l->addWidget(LabelVerifyFile);
    l->addWidget(ProgressBar);
    l->addWidget(LabelHint);
    l->addStretch();

    AddPage(QStringLiteral("tsSelectAlbumsToRemove"), l);
    l->addWidget(VerifyText(
        QStringLiteral("Select the albums and groups contained in your archive that you want to remove "
                       "from your computer.")));
    Picker = new TArchiveAlbumPicker;
    Picker->Recursive = FHost.RecursiveMode;
    // Thumbnails come from the archive's own database, and without a connection the picture stays
    // as it is. Errors are caught per picture, so one bad entry does not disturb the view.
    Picker->NeedThumbnail = [this](TPict& pict) {
        try {
            if (FThumbDb->GetConnected()) {
                pict.LoadThumbnailFromDb(*FThumbDb);
            }
        } catch (const std::exception& e) {
            // The tile stays empty.
            AddToLog("FormArchiveRestoreWizard.ThumbViewNeedThumbnail: " + ExceptionMessage(e));
        }
    };
    l->addWidget(Picker, 1);

    AddPage(QStringLiteral("tsRemoveSummary"), l);
    lbArchiveSummary = VerifyText(QString());
    l->addWidget(lbArchiveSummary);
    l->addWidget(VerifyText(
        QStringLiteral("Below is a summary of the pictures that will be removed when you click next.  "
                       "You can easily restore these pictures to your computer after removing them by "
                       "using the archive restore wizard.")));
    l->addStretch();

    AddPage(QStringLiteral("tsRemovePictures"), l);
    Label8 = VerifyText(QStringLiteral("Removing Files..."));
    l->addWidget(Label8);
    l->addStretch();

    AddPage(QStringLiteral("tsFinished"), l);
    l->addWidget(VerifyText(QStringLiteral("Completing the Archive Restore Wizard")));
    l->addWidget(VerifyText(QStringLiteral("You have completed the archive restore wizard.")));
    lbFinishedMsg = VerifyText(QString());
    l->addWidget(lbFinishedMsg);
    l->addStretch();
    l->addWidget(VerifyText(QStringLiteral("To close this wizard, click Finished.")));

    AddPage(QStringLiteral("tsError"), l);
    LabelMajorError = VerifyText(QString());
    LabelMinorError = VerifyText(QString());
    l->addWidget(LabelMajorError);
    l->addWidget(LabelMinorError);
    l->addStretch();
    l->addWidget(VerifyText(QStringLiteral("To close this wizard, click Finished.")));
}

void TFormArchiveVerifyWizard::DisplayIntro() {
    CvGuard("FormArchiveVerifyWizard.DisplayIntro: ", [&] {
        BtnBack->setEnabled(false);
        BtnCancel->setEnabled(true);
        BtnNext->setEnabled(true);
        SetHeading(QString(), false);
        ShowPage(QStringLiteral("tsIntro"));
    });
}

// Chooses the next step from the page being left. A failed check shows no other page, so the user
// stays to correct the input. The page shown during removal has no branch because its buttons are
// disabled.
void TFormArchiveVerifyWizard::NextFrom(const QString& page) {
    CvGuard("FormArchiveVerifyWizard.BtnNextClick: ", [&] {
        if (page == u"tsIntro") {
            DisplaySelectDrive();
        } else if (page == u"tsSelectDrive") {
            if (CheckReqArchiveCD()) {
                StartVerify();
            }
        } else if (page == u"tsVerifyingDisc") {
            // StartVerify disables Next and enables it again after a full pass, so the album
            // choice is reached with a verified archive. A failure ends on the error page instead.
            DisplayArchiveAlbums();
        } else if (page == u"tsSelectAlbumsToRemove") {
            if (CheckMinimumSelection()) {
                DisplayRemoveSummary();
            }
        } else if (page == u"tsRemoveSummary") {
            DisplayRemove();
        } else if (page == u"tsFinished" || page == u"tsError") {
            EndWithFinish();
        }
    });
}

// Both the result page and the album page lead back to the drive page and not to each other. Going
// forward from there loads and verifies the archive again, also when the location was not changed.
void TFormArchiveVerifyWizard::BackFrom(const QString& page) {
    CvGuard("FormArchiveVerifyWizard.BtnBackClick: ", [&] {
        if (page == u"tsSelectDrive") {
            DisplayIntro();
        } else if (page == u"tsVerifyingDisc" || page == u"tsSelectAlbumsToRemove") {
            DisplaySelectDrive();
        } else if (page == u"tsRemoveSummary") {
            DisplayArchiveAlbums();
        }
    });
}

// The captions are reset because a finished verification has turned Cancel into Close, and Back
// can lead here from that page.
void TFormArchiveVerifyWizard::DisplaySelectDrive() {
    SetHeading(QStringLiteral("Insert the archive CD to verify."), true);
    BtnBack->setEnabled(true);
    BtnNext->setEnabled(true);
    BtnNext->setText(QStringLiteral("Next >"));
    BtnCancel->setText(QStringLiteral("Cancel"));
    ShowPage(QStringLiteral("tsSelectDrive"));
}

// Checks the field that belongs to the chosen kind of location, then loads the archive. True lets
// NextFrom start the verification, so FArchive must hold the new index by then.
bool TFormArchiveVerifyWizard::CheckReqArchiveCD() {
    return CvGuard("FormArchiveVerifyWizard.CheckReqArchiveCD: ", [&] {
        if (rbArchiveOnCD->isChecked() && cbArchiveDrives->currentText().trimmed().isEmpty()) {
            DialogPrompter().ShowMessage(
                QStringLiteral("Warning"),
                QStringLiteral("Please select the CDROM drive containing your archive."), false, false);
            cbArchiveDrives->setFocus();
            return false;
        }
        if (rbArchiveInPath->isChecked() && EditArchivePath->text().trimmed().isEmpty()) {
            DialogPrompter().ShowMessage(
                QStringLiteral("Warning"),
                QStringLiteral("You must select a path that an archive was saved to."), false, false);
            EditArchivePath->setFocus();
            return false;
        }
        if (!ValidArchiveCD()) {
            return false;
        }
        // The drive is stored after the archive was accepted and when it differs from the
        // remembered one. A folder location does not replace it.
        if (rbArchiveOnCD->isChecked() && cbArchiveDrives->currentText() != FHost.ArcRestoreCD &&
            FHost.SaveArchiveDrive) {
            FHost.ArcRestoreCD = cbArchiveDrives->currentText();
            FHost.SaveArchiveDrive(FHost.ArcRestoreCD);
        }
        return true;
    });
}

// FLocation is set first because LoadIndexFile builds its paths from it. The tests run from left
// to right, so no index is looked for at an empty or missing location. Returning false keeps the
// wizard on the drive page.
bool TFormArchiveVerifyWizard::ValidArchiveCD() {
    return CvGuard("FormArchiveVerifyWizard.ValidArchiveCD: ", [&] {
        FLocation = ArchiveLocation();
        if (FLocation.isEmpty() || !QFileInfo::exists(FLocation) || !LoadIndexFile()) {
            return false;
        }
        QString name;
        try {
            name = ReadArchiveName(FLocation);
        } catch (const std::exception&) {
            // An archive without its name file is taken without the question.
        }
        if (name.isEmpty()) {
            return true;
        }
        if (!DialogPrompter().AskYesNo(QStringLiteral("Information"),
                                       "The archive CD is named: " + name +
                                           "\r\nIs this the archive you want to verify?")) {
            return false;
        }
        FArchive->AddAndFixAlbumContainerNodes();
        return true;
    });
}

// Replaces FArchive with the index found at FLocation and reports the reason to the user if that
// fails. The view lets go of its pictures before the old index that owns them is destroyed.
bool TFormArchiveVerifyWizard::LoadIndexFile() {
    return CvGuard("FormArchiveVerifyWizard.LoadIndexFile: ", [&] {
        Picker->ThumbView->SetPictList(nullptr);
        FArchive = std::make_unique<TCvIndexFile>();
        const QString ndx = FindArchiveEntry(FLocation, QStringLiteral("Ndx"));
        const bool hasDb = QFileInfo(FindArchiveEntry(ndx, QStringLiteral("Am_Ndx.sq3"))).isFile();
        const QString cnx = FindArchiveEntry(ndx, QStringLiteral("corvane.cnx"));
        const QString xml = FindArchiveEntry(ndx, QStringLiteral("corvane.xml"));
        // Any one of the three index files is enough to go on; the message appears when none is
        // there and names the .cnx path as the one expected.
        if (!hasDb && !QFileInfo(cnx).isFile() && !QFileInfo(xml).isFile()) {
            DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                         "Invalid archive.  Cannot find index file: " + cnx, true, false);
            return false;
        }
        QString error;
        if (!ReadArchiveIndex(*FArchive, FLocation, *FThumbDb, error)) {
            DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                         "Invalid " + BrandingRecord().ProductName +
                                             " archive.  Error reading index data: " + error,
                                         true, false);
            return false;
        }
        return true;
    });
}

// Checks the pictures one after another in this call, pumping events so the window stays alive.
// failure is both the message and the stop signal: once it is filled the loop ends. Exceptions are
// thrown on with the step or file name added, so the log tells where the check broke off.
void TFormArchiveVerifyWizard::StartVerify() {
    QString failure;
    try {
        ProgressBar->setValue(0);
        ShowPage(QStringLiteral("tsVerifyingDisc"));
        SetHeading(QStringLiteral("Verifying pictures on archive, please wait..."), true);
        BtnBack->setEnabled(false);
        BtnNext->setEnabled(false);
        LabelHint->setVisible(false);
        ProgressBar->setVisible(true);
        QApplication::processEvents();
    } catch (const std::exception& e) {
        throw ECvException("FormArchiveVerifyWizard.StartVerify (a) Error:" + ExceptionMessage(e));
    }
    // picts refers into FArchive, so that object must not be replaced while the loop runs. Events
    // are handled inside the loop, and disabling Back and Next above is what keeps the user from
    // loading another archive meanwhile.
    const auto& picts = FArchive->GetPictList().Picts();
    const int n = int(picts.size());
    for (int i = 0; i < n && failure.isEmpty(); ++i) {
        const QString file = picts[std::size_t(i)]->FileName();
        try {
            LabelVerifyFile->setText("Checking - " + file);
            const QFileInfo info(file);
            // The checks go from cheap to costly: the file exists, its size matches the index, and
            // with the full option its content is read. The quick check ends after the size.
            if (!info.isFile()) {
                failure =
                    "Verify failed.  Unable to locate " + QString(Q) + file + Q + " on the archive disk.";
            } else if (info.size() != picts[std::size_t(i)]->Data.filesize) {
                failure = "Verify failed.  Size of " + file +
                          " on the archive disk is not the same size as the picture on your hard drive.";
            } else if (cmFull->isChecked()) {
                const TReadResult read = ReadWholeFile(file, picts[std::size_t(i)]->GetCrc());
                if (read == rrUnreadable) {
                    failure = "Verify failed.  Unable to read " + file + " on the archive.";
                } else if (read == rrDiffers) {
                    failure =
                        "Verify failed.  " + file + " on the archive is not the picture that was archived.";
                }
            }
            // The position before the current picture is finished is shown, so four pictures give
            // 0, 25, 50 and 75, and 100 is set after the loop. Inside the loop n is at least 1, so
            // the division is defined.
            ProgressBar->setValue(int(std::lround(double(i) / n * 100)));
            QApplication::processEvents();
            // Asked right after the events were handled, because that is when a click on Cancel
            // takes effect. Returning here skips the success display and leaves Next disabled.
            if (CancelPressed()) {
                return;
            }
        } catch (const std::exception& e) {
            throw ECvException("FormArchiveVerifyWizard.StartVerify (File " + QString(Q) + file + Q +
                               ")  Error:" + ExceptionMessage(e));
        }
    }
    if (!failure.isEmpty()) {
        DisplayError(QStringLiteral("Archive Verify Failed"), failure);
        return;
    }
    SetHeading(QStringLiteral("Verify completed."), true);
    ProgressBar->setValue(100);
    // Next now offers the removal, while Cancel becomes Close for a user who wanted the
    // verification alone.
    BtnBack->setEnabled(true);
    BtnNext->setEnabled(true);
    LabelVerifyFile->setText(QStringLiteral("Archive verified successfully."));
    LabelHint->setVisible(true);
    BtnCancel->setText(QStringLiteral("Close"));
}

// Shared end for a failed verification and a failed deletion. Next, labelled Finished, is the
// remaining button, and NextFrom closes the wizard from this page just as it does after a success.
void TFormArchiveVerifyWizard::DisplayError(const QString& major, const QString& minor) {
    CvGuard("FormArchiveVerifyWizard.DisplayError: ", [&] {
        BtnBack->setEnabled(false);
        BtnCancel->setEnabled(false);
        BtnNext->setEnabled(true);
        BtnNext->setText(QStringLiteral("Finished"));
        LabelMajorError->setText(major);
        LabelMinorError->setText(minor);
        SetHeading(QStringLiteral("Finished with Errors."), true);
        ShowPage(QStringLiteral("tsError"));
    });
}

void TFormArchiveVerifyWizard::DisplayArchiveAlbums() {
    CvGuard("FormArchiveVerifyWizard.DisplayArchiveAlbums: ", [&] {
        SetHeading(QStringLiteral("Select the albums to remove."), true);
        ShowPage(QStringLiteral("tsSelectAlbumsToRemove"));
        BtnCancel->setText(QStringLiteral("Cancel"));
        BtnNext->setText(QStringLiteral("Next >"));
        BtnNext->setEnabled(true);
        // Nothing is merged in this wizard, so the filter for merged albums is off and the whole
        // archive is listed. It is set before the tree is built from it.
        Picker->OnlyMerged = false;
        Picker->SetupAlbumTree(FArchive.get());
    });
}

bool TFormArchiveVerifyWizard::CheckMinimumSelection() {
    if (Picker->AnyTicked()) {
        return true;
    }
    DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                 QStringLiteral("At least one album or group must be selected."), true,
                                 false);
    return false;
}

// Works out the selection from the current ticks, so the summary and the removal follow the same
// rule. A tick on the first node takes all pictures. Otherwise a picture is taken if it is in a
// ticked group, and since the loop goes by picture, one that is in two such groups appears once.
// The pointers belong to FArchive and are valid until it is replaced.
std::vector<TPict*> TFormArchiveVerifyWizard::PicturesToRemove() const {
    std::vector<TPict*> result;
    const bool all = Picker->FirstTicked();
    const TIdList ids = Picker->GetSelectedGrpIds();
    for (const auto& pict : FArchive->GetPictList().Picts()) {
        if (all || (ids.GetCount() > 0 && FArchive->PictInSelectedGroups(*pict, &ids))) {
            result.push_back(pict.get());
        }
    }
    return result;
}

void TFormArchiveVerifyWizard::DisplayRemoveSummary() {
    CvGuard("FormArchiveVerifyWizard.DisplayRemoveSummary: ", [&] {
        SetHeading(QStringLiteral("Summary of albums and pictures to remove."), true);
        ShowPage(QStringLiteral("tsRemoveSummary"));
        BtnCancel->setText(QStringLiteral("Cancel"));
        BtnCancel->setEnabled(true);
        BtnNext->setText(QStringLiteral("Next >"));
        BtnNext->setEnabled(true);
        // This is the number of archive pictures chosen. Fewer files may go, because DisplayRemove
        // passes over pictures that the library lacks and keeps files that differ.
        const qsizetype count = PicturesToRemove().size();
        lbArchiveSummary->setText("Removing " + QString::number(count) +
                                  (count < 2 ? QStringLiteral(" picture.") : QStringLiteral(" pictures.")));
    });
}

// failure and kept live outside the guarded block because the steps after it need them: saving the
// library and choosing the closing page.
void TFormArchiveVerifyWizard::DisplayRemove() {
    QString failure;
    QStringList kept;
    CvGuard("FormArchiveVerifyWizard.DisplayRemove: ", [&] {
        // Cancel is disabled too. The loop handles events, and a click must not close the wizard
        // or change the selection between deleting a file and marking its picture.
        BtnNext->setEnabled(false);
        BtnBack->setEnabled(false);
        BtnCancel->setEnabled(false);
        ProgressBar->setValue(0);
        ShowPage(QStringLiteral("tsRemovePictures"));
        SetHeading(QStringLiteral("Removing archived pictures..."), true);
        QApplication::processEvents();
        const std::vector<TPict*> picts = PicturesToRemove();
        const int m = int(picts.size());
        for (int i = 0; i < m && failure.isEmpty(); ++i) {
            QApplication::processEvents();
            const TPict& archived = *picts[std::size_t(i)];
            // Archive and library pictures are paired by id. One that the library does not have,
            // or has already marked deleted, is passed over without a message.
            TPict* here = FHost.Library->GetPictList().LocatePicById(archived.GetId());
            if (here && !here->Data.deleted) {
                const QString file = here->FileName();
                Label8->setText("Removing " + file);
                // Only a file the archive holds unchanged goes: same size as recorded, and the
                // archive's copy, read whole now, equal byte for byte.
                const QFileInfo info(file);
                // The quick tests stand first, so the two files are read in full only when the
                // local one exists and has the recorded size. A local file of 2050000 bytes
                // recorded with 2048000 is kept without being read.
                if (!info.isFile() || info.size() != archived.Data.filesize ||
                    !SameFileBytes(archived.FileName(), file)) {
                    kept << file;
                } else {
                    // Windows refuses to delete a read-only file, so write permission for the
                    // owner is added to the existing permissions first.
                    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner);
                    if (!QFile::remove(file)) {
                        failure = "Error deleting file: " + file;
                    } else {
                        // The mark follows the successful deletion, so a picture whose file could
                        // not be removed stays a normal entry in the library.
                        here->SetDeleted(true);
                    }
                }
            }
            ProgressBar->setValue(int(std::lround(double(i) / m * 100)));
        }
    });
    // The flags reach the database now, also after a failed deletion.
    if (SaveLibrary) {
        SaveLibrary();
    }
    // Kept files are an expected result and are listed on the closing page. A deletion that failed
    // stopped the loop and leads to the error page.
    if (failure.isEmpty()) {
        DisplayFinish(kept);
    } else {
        DisplayError(QStringLiteral("Error removing archived files"), failure);
    }
}

// Reached when no deletion failed. The names of kept files are listed one per line, and with none
// kept the label stays empty.
void TFormArchiveVerifyWizard::DisplayFinish(const QStringList& kept) {
    CvGuard("FormArchiveVerifyWizard.DisplayFinish: ", [&] {
        BtnBack->setEnabled(false);
        BtnCancel->setEnabled(false);
        BtnNext->setEnabled(true);
        BtnNext->setText(QStringLiteral("Finished"));
        lbFinishedMsg->setText(kept.isEmpty()
                                   ? QString()
                                   : "These pictures differ from the archive's copies and were kept:\r\n" +
                                         kept.join(QStringLiteral("\r\n")));
        SetHeading(QStringLiteral("Finished."), true);
        ShowPage(QStringLiteral("tsFinished"));
    });
}

// SaveLibrary is set before exec because DisplayRemove calls it while the dialog is still open; an
// empty function is allowed and skips the saving. beforeShow comes after it, so it sees a wizard
// that is ready to run.
bool DisplayVerifyArchiveWizard(TArchiveWizardHost host, std::function<void()> saveLibrary, QWidget* parent,
                                const std::function<void(TFormArchiveVerifyWizard&)>& beforeShow) {
    return CvGuard("DisplayVerifyArchiveWizard: ", [&] {
        TFormArchiveVerifyWizard wizard(std::move(host), parent);
        wizard.SaveLibrary = std::move(saveLibrary);
        if (beforeShow) {
            beforeShow(wizard);
        }
        wizard.exec();
        return wizard.Finished();
    });
}
