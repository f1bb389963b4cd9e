/*
 * Brings a picture back from an archive disc or folder into the library, and lists the archives
 * that hold a picture. The restore dialog reads the archive's index into a temporary TCvIndexFile,
 * finds the picture there by its id and copies its file to the chosen place. Only then does it add
 * the missing albums, groups and archive records to the library and merge the archived picture
 * into the library's own. Index and file names on an archive are treated as outside data:
 * databases open read-only, and a picture's file must lie inside the archive to be copied.
 */
#include "export/discs/ArchiveRestore.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/db/LibSQLite.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/Branding.h"
#include "controls/LinkLabel.h"
#include "dialogs/DialogServices.h"
#include "export/discs/ArchiveInfoFile.h"
#include "export/discs/ExportBase.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// A read-only connection on an existing SQLite file; nothing is ever created.
void OpenReadOnly(TCvDB& db, const QString& file) {
    // The open flags have to be set before SetConnected opens the file.
    db.SQDB->OpenReadOnly = true;
    // A disc takes no lock file: SQLite is told the file cannot change.
    struct statvfs fs {};
    // SQLite's immutable mode skips locking and change detection, so it is used only where the
    // file system is mounted read-only. When statvfs fails, the flag stays false and the database
    // opens with normal locking.
    db.SQDB->OpenImmutable =
        ::statvfs(QFile::encodeName(QFileInfo(file).path()).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY);
    db.SetFilename(file);
    db.SetConnected(true);
    db.SetReadOnly(true);
}

// The entry of that name in the folder, file or folder, found without regard to case as a disc
// written elsewhere may spell it; the exact name when there is none.
QString FindEntryNoCase(const QString& folder, const QString& name) {
    // The exact spelling is tried first, so it wins where a folder holds two names that differ
    // only in case. Otherwise the entries are searched in name order, which makes the choice
    // repeatable. The returned path need not exist; ReadArchiveIndex tests its files with isFile.
    const QString dir = IncludeTrailingPathDelimiter(folder);
    if (QFileInfo::exists(dir + name)) {
        return dir + name;
    }
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            return dir + entry;
        }
    }
    return dir + name;
}

void Tell(const QString& caption, const QString& text, bool error) {
    DialogPrompter().ShowMessage(caption, text, error, false);
}

} // namespace

// Prefers the SQLite index and falls back to the older index file. False means that an exception
// was caught, with its text in error, and the index may then be partly filled. With neither file
// present the index stays as it came and the result is true, so a caller learns of it by not
// finding its picture.
bool ReadArchiveIndex(TCvIndexFile& index, const QString& location, TCvDB& thumbDb, QString& error) {
    const QString root = IncludeTrailingPathDelimiter(location);
    // Each lookup builds on the one before: the index folder is searched below the root, then the
    // files inside the folder found, so differing case in either part of the path is accepted.
    const QString ndx = IncludeTrailingPathDelimiter(FindEntryNoCase(root, TFormExportBase::NdxFolderName()));
    const QString indexFile = FindEntryNoCase(ndx, kNdxFileName);
    const QString legacyFile = FindEntryNoCase(ndx, QStringLiteral("corvane.cnx"));
    try {
        if (QFileInfo(indexFile).isFile()) {
            TCvDB db(dbSQLite);
            OpenReadOnly(db, indexFile);
            const QString thumbsFile = FindEntryNoCase(ndx, kThumbsFileName);
            // The caller owns this connection and it stays open after the return. One left from an
            // earlier archive is closed first, so that an archive without a thumbnail file does
            // not keep showing the previous one's.
            if (thumbDb.GetConnected()) {
                thumbDb.SetConnected(false);
            }
            if (QFileInfo(thumbsFile).isFile()) {
                OpenReadOnly(thumbDb, thumbsFile);
            }
            index.LoadPicDirs(db, root, true);
            index.LoadAllFromDb(db, QString());
            index.SetupSystemAlbums(false);
            // The pictures' metadata is read on first use from the connection that loaded them,
            // which closes here: read it now.
            for (const auto& pict : index.GetPictList().Picts()) {
                pict->EnsureMetadata();
            }
            db.SetConnected(false);
        } else if (QFileInfo(legacyFile).isFile()) {
            index.LoadIndexFile(legacyFile);
            index.AddAndFixAlbumContainerNodes();
            // The folder stored in the index is the one to move away from, so FPicDir may be set
            // to the new root only after this call has used the old value.
            index.ChangePicDir(IncludeTrailingPathDelimiter(index.FPicDir), root, false, nullptr);
            index.FPicDir = root;
            // Names the move left outside the archive are set aside, not copied from.
            index.ConfineFileNames({root});
        }
        return true;
    } catch (const std::exception& e) {
        error = ExceptionMessage(e);
        return false;
    }
}

// Adds the message for the user to ReadArchiveIndex. The exception's own text is not part of that
// message.
bool LoadArchiveIndex(TCvIndexFile& index, const QString& location, TCvDB& thumbDb) {
    QString error;
    if (ReadArchiveIndex(index, location, thumbDb, error)) {
        return true;
    }
    Tell(QStringLiteral("Error"),
         "Invalid " + BrandingRecord().ProductName +
             " archive.  Cannot find index file data (or unable to read).",
         true);
    return false;
}

// Canonical paths have links and ".." resolved, so a link on the archive that leads elsewhere is
// judged by its target. The added delimiter keeps a neighbour out: with the root /media/disc, the
// file /media/disc2/a.jpg does not start with "/media/disc/". A path that does not exist has an
// empty canonical form and gives false.
bool IsInsideArchive(const QString& file, const QString& root) {
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalFile = QFileInfo(file).canonicalFilePath();
    return !canonicalRoot.isEmpty() && !canonicalFile.isEmpty() &&
           canonicalFile.startsWith(IncludeTrailingPathDelimiter(canonicalRoot));
}

// Copies into a newly created file and leaves nothing behind on failure. A negative expectedSize
// turns the size comparison off.
bool CopyArchivedFile(const QString& source, const QString& dest, qint64 expectedSize, QString& error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    const QByteArray path = QFile::encodeName(dest);
    // O_EXCL: an existing file is never replaced, also one that appears meanwhile.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    qint64 written = 0;
    bool ok = true;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    // Works in blocks of 1 MiB. A file of 2500000 bytes is read as 1048576, 1048576 and 402848
    // bytes; the next read gives 0 and ends the loop.
    while (ok) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n <= 0) {
            // QFile gives 0 at the end of the file and -1 on an error, so only 0 counts as a
            // complete read.
            ok = n == 0;
            break;
        }
        // write may take fewer bytes than it was offered; the loop goes on with the rest of the
        // block.
        for (qint64 done = 0; done < n && ok;) {
            const ssize_t w = ::write(fd, buffer.constData() + done, size_t(n - done));
            ok = w > 0;
            done += ok ? w : 0;
        }
        written += n;
    }
    // Forces the data to the device before success is reported, as a write error can surface this
    // late.
    ok = ok && ::fsync(fd) == 0;
    // errno is read before close, which could overwrite it.
    if (!ok) {
        error = QString::fromLocal8Bit(strerror(errno));
    }
    ::close(fd);
    // Catches a source that reads without an error but is shorter or longer than the archive
    // recorded.
    if (ok && expectedSize >= 0 && written != expectedSize) {
        error =
            QStringLiteral("the copy has %1 bytes, the archive recorded %2").arg(written).arg(expectedSize);
        ok = false;
    }
    if (!ok) {
        // Removes only a file this call created: when the open fails because the name is taken,
        // the function has returned long before.
        QFile::remove(dest);
    }
    return ok;
}

// ---- The restore dialog ---------------------------------------------------------------------------

TFormArchiveRestore::TFormArchiveRestore(TCvIndexFile& library, QWidget* parent)
    : QDialog(parent), FLibrary(library), FThumbDb(std::make_unique<TCvDB>(dbSQLite)) {
    setObjectName(QStringLiteral("FormArchiveRestore"));
    setWindowTitle(QStringLiteral("Restore Picture From Archive"));
    auto* root = new QVBoxLayout(this);
    auto* heading = new QWidget(this);
    heading->setObjectName(QStringLiteral("PanelHdg"));
    heading->setStyleSheet(QStringLiteral("#PanelHdg { background: white; }"));
    heading->setAutoFillBackground(true);
    auto* headingLayout = new QVBoxLayout(heading);
    auto* title = new QLabel(QStringLiteral("Restoring Picture"), heading);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    headingLayout->addWidget(title);
    headingLayout->addWidget(new QLabel(
        QStringLiteral("To restore this image, insert the CD/DVD archive you wish to recover from."),
        heading));
    root->addWidget(heading);
    auto* grid = new QGridLayout;
    LblImageFilename = new QLabel(this);
    LblImageFilename->setObjectName(QStringLiteral("LblImageFilename"));
    cbArchiveDrives = new QComboBox(this);
    cbArchiveDrives->setObjectName(QStringLiteral("cbArchiveDrives"));
    // Editable, because an archive may also lie in an ordinary folder that is typed in or chosen
    // with the browse button.
    cbArchiveDrives->setEditable(true);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    Label5 = new QLabel(QStringLiteral("Click here to view the archives with this image."), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    StyleAsLink(Label5);
    // A QLabel has no click signal; eventFilter turns the mouse release on it into Label5Click.
    Label5->installEventFilter(this);
    EditRestoreTo = new QLineEdit(this);
    EditRestoreTo->setObjectName(QStringLiteral("EditRestoreTo"));
    auto* location = new QHBoxLayout;
    location->addWidget(cbArchiveDrives, 1);
    location->addWidget(SpeedButton1);
    grid->addWidget(new QLabel(QStringLiteral("Image filename"), this), 0, 0);
    grid->addWidget(LblImageFilename, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Archive Location"), this), 1, 0);
    grid->addLayout(location, 1, 1);
    grid->addWidget(Label5, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Restore to file:"), this), 3, 0);
    grid->addWidget(EditRestoreTo, 3, 1);
    root->addLayout(grid);
    root->addStretch(1);
    auto* buttons = new QHBoxLayout;
    BtnRestore = new QPushButton(QStringLiteral("Restore"), this);
    BtnRestore->setObjectName(QStringLiteral("BtnRestore"));
    BtnRestore->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addStretch(1);
    buttons->addWidget(BtnRestore);
    buttons->addWidget(BtnCancel);
    root->addLayout(buttons);
    resize(560, 260);
    connect(BtnRestore, &QPushButton::clicked, this, [this] { BtnRestoreClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Archive Location"),
                                                                 cbArchiveDrives->currentText());
        if (!folder.isEmpty()) {
            cbArchiveDrives->setEditText(folder);
        }
    });
    QStringList drives;
    GetCDRomDriveList(drives);
    cbArchiveDrives->addItems(drives);
}

TFormArchiveRestore::~TFormArchiveRestore() = default;

void TFormArchiveRestore::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Preselects the first drive only when the field is empty, so a location already entered
    // survives another show.
    if (cbArchiveDrives->count() > 0 && cbArchiveDrives->currentText().isEmpty()) {
        cbArchiveDrives->setCurrentIndex(0);
    }
    FBusy = false;
}

void TFormArchiveRestore::closeEvent(QCloseEvent* event) {
    // The message boxes of a running restore process events, so a close request can arrive in the
    // middle of it and is refused.
    if (FBusy) {
        event->ignore();
        return;
    }
    // ReadArchiveIndex leaves this connection open, and an open file would keep the disc's file
    // system in use.
    FThumbDb->SetConnected(false);
    QDialog::closeEvent(event);
}

bool TFormArchiveRestore::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label5 && event->type() == QEvent::MouseButtonRelease) {
        Label5Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Must run before the dialog is shown, since the restore and the archive list work on FPict. The
// picture is only pointed to and has to outlive the dialog. Its present file name is offered as
// the target.
void TFormArchiveRestore::Setup(TPict& pict) {
    CvGuard("FormArchiveRestore.Setup: ", [&] {
        FPict = &pict;
        LblImageFilename->setText(ExtractFileName(pict.FileName()));
        LblImageFilename->setToolTip(pict.FileName());
        EditRestoreTo->setText(pict.FileName());
    });
}

void TFormArchiveRestore::Label5Click() {
    CvGuard("FormArchiveRestore.Label5Click: ", [&] {
        if (FPict) {
            ShowImageArchiveList(*FPict, FLibrary, this);
        }
    });
}

// Goes through the checks in order: a location is given, it has entries, its index can be read,
// the picture is in it. The first one that fails tells the user and leaves the dialog open, so
// that another location can be tried.
void TFormArchiveRestore::BtnRestoreClick() {
    CvGuard("FormArchiveRestore.BtnRestoreClick: ", [&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        BtnRestore->setEnabled(false);
        BtnCancel->setEnabled(false);
        FBusy = true;
        bool restored = false;
        try {
            const QString location = cbArchiveDrives->currentText().trimmed();
            if (location.isEmpty()) {
                Tell(QStringLiteral("Warning"), QStringLiteral("Please choose a valid CD drive."), false);
                cbArchiveDrives->setFocus();
            } else if (CountFolderEntries(location, true, false, 1) == 0) {
                Tell(QStringLiteral("Warning"),
                     "Please select a location of a valid " + BrandingRecord().ProductName + " archive.",
                     false);
            } else {
                // A fresh index for each attempt, apart from the library, so a failed or wrong
                // archive leaves no trace in FLibrary.
                TCvIndexFile archive;
                if (LoadArchiveIndex(archive, location, *FThumbDb)) {
                    // The id identifies the picture, so it is found even when its file was renamed
                    // or moved in the library after archiving.
                    TPict* archived = FPict ? archive.GetPictList().LocatePicById(FPict->GetId()) : nullptr;
                    if (!archived) {
                        Tell(QStringLiteral("Error"),
                             QStringLiteral("Cannot restore picture.  Unable to locate picture on archive."),
                             true);
                    } else if (RestorePic(*archived, archive)) {
                        restored = true;
                        Tell(QStringLiteral("Information"),
                             "Restored picture into " + BrandingRecord().ProductName + ".", false);
                    }
                }
            }
        } catch (...) {
            // The same four resets stand after the try block for the normal path; a change to one
            // set belongs in the other. Without them an exception would leave a dialog that
            // refuses to close.
            FBusy = false;
            BtnRestore->setEnabled(true);
            BtnCancel->setEnabled(true);
            QApplication::restoreOverrideCursor();
            throw;
        }
        FBusy = false;
        BtnRestore->setEnabled(true);
        BtnCancel->setEnabled(true);
        QApplication::restoreOverrideCursor();
        // Accepting comes last, when the busy state is cleared and the cursor is back. Only a
        // finished restore closes the dialog by itself.
        if (restored) {
            accept();
        }
    });
}

// Expects FPict to be set, which holds because BtnRestoreClick finds the archived picture through
// FPict's id. False means that no file was brought back and the library is unchanged.
bool TFormArchiveRestore::RestorePic(TPict& archived, TCvIndexFile& archive) {
    return CvGuard("FormArchiveRestore.RestorePic: ", [&] {
        // The archived picture carries the target path from here to TransferToPicFolder and to the
        // final SetFileName.
        archived.SetDestFilename(EditRestoreTo->text().trimmed());
        const QString root = IncludeTrailingPathDelimiter(cbArchiveDrives->currentText().trimmed());
        // The file first: the library changes only once its file is back.
        if (!TransferToPicFolder(archived, root)) {
            return false;
        }
        // Albums, groups and archive records are put into the library before the picture that
        // refers to them is merged.
        RestoreAlbumsGroups(archived, archive);
        RestoreArchiveObjects(archived, archive);
        FPict->MergeDupPic(archived, nullptr);
        // Comes after the merge, so the library's picture ends up with the path the user chose,
        // whatever the merge did to its name.
        FPict->SetFileName(archived.GetDestFilename());
        return true;
    });
}

// Puts the picture's file at its target, or accepts the one that is there already. The refusals
// tell the user themselves, so the caller only has to stop on false.
bool TFormArchiveRestore::TransferToPicFolder(TPict& archived, const QString& root) {
    return CvGuard("FormArchiveRestore.TransferToPicFolder: ", [&] {
        const QString dest = archived.GetDestFilename();
        bool ok = true;
        const QString folder = ExtractFilePath(dest);
        // mkpath also succeeds when the folder exists, and creates missing parent folders.
        if (!QDir().mkpath(folder)) {
            Tell(QStringLiteral("Error"), "Unable to create folder " + folder + ".", true);
            ok = false;
        }
        // exists follows links and is false for a link whose target is missing, so links are asked
        // for separately.
        if (QFileInfo::exists(dest) || QFileInfo(dest).isSymLink()) {
            // Only the picture's own file may stand in for the copy; any other file of that name
            // is not this picture.
            if (FPict && dest == FPict->FileName() && QFileInfo(dest).isFile()) {
                // The library's own file is still in place: nothing is copied and it keeps its
                // content, while the restore continues with the albums and the picture's data.
                return ok;
            }
            Tell(QStringLiteral("Error"), "A file named " + dest + " already exists.  Choose another name.",
                 true);
            return false;
        }
        const QString source = archived.FileName();
        QString error;
        // The source name comes from the archive's index, so it is checked against the root before
        // the file is opened.
        if (!IsInsideArchive(source, root)) {
            error = QStringLiteral("the picture's file is not inside the archive");
        } else if (CopyArchivedFile(source, dest, archived.Data.filesize, error)) {
            ClearReadOnly(dest);
            return ok;
        }
        // Reached by both failures, with error holding either the refusal above or the reason from
        // CopyArchivedFile.
        Tell(QStringLiteral("Error"), "Error restoring picture to " + dest + ". (" + error + ")", true);
        return false;
    });
}

// Adds what the archived picture belongs to and the library lacks; albums and groups already there
// are left as they are. Albums come first because a group needs its album in the library.
void TFormArchiveRestore::RestoreAlbumsGroups(TPict& archived, TCvIndexFile& archive) {
    CvGuard("FormArchiveRestore.RestoreAlbumsGroups: ", [&] {
        TCvAlbums& albums = FLibrary.GetAlbums();
        for (int i = 0; i < archived.FAlbumIds.GetCount(); ++i) {
            const TGUID id = archived.FAlbumIds.GetGuid(i);
            TCvAlbum* source = archive.GetAlbums().FindAlbumById(id);
            // An album counts as present when either its name or its id is known, so no second
            // album of the same name appears. An id that the archive itself cannot resolve is
            // skipped.
            if (!source || albums.FindAlbumByName(source->album_name) || albums.FindAlbumById(id)) {
                continue;
            }
            albums.Add()->Assign(*source);
            // The id is in use again and must not remain listed as deleted; the same goes for the
            // groups below.
            FLibrary.RemoveFromDeletedList(id);
        }
        for (int i = 0; i < archived.FUserGrps.GetCount(); ++i) {
            const TGUID id = archived.FUserGrps.GetGuid(i);
            if (albums.FindGroupById(id)) {
                continue;
            }
            TCvGroup* source = archive.GetAlbums().FindGroupById(id);
            // The group's album is looked up in the library by the id it has in the archive. If
            // the archive's album Holiday was skipped because the library has a Holiday with a
            // different id, this gives null and the group is passed over.
            TCvAlbum* album =
                source && source->Album() ? albums.FindAlbumById(source->Album()->AlbumId()) : nullptr;
            TCvGroup* all = album ? album->GetAllGroup() : nullptr;
            if (!all) {
                continue;
            }
            // The group is created directly below the album's all group, however deep it was
            // nested in the archive.
            all->CreateChildGroup(source->Name, -1)->Assign(*source);
            FLibrary.RemoveFromDeletedList(id);
        }
    });
}

// Brings over the records of the archives that hold this picture, so that the library can name
// them.
void TFormArchiveRestore::RestoreArchiveObjects(TPict& archived, TCvIndexFile& archive) {
    CvGuard("FormArchiveRestore.RestoreArchiveObjects: ", [&] {
        for (int i = 0; i < archived.FArchiveIds.GetCount(); ++i) {
            TArchiveObject* record = archive.LocateArchiveById(archived.FArchiveIds.GetStrItem(i));
            // Looked up by id in the archive but by volume name in the library: a name already
            // known there gets no second record, even under another id.
            if (!record || FLibrary.LocateArchiveByName(record->FVolumeName)) {
                continue;
            }
            // The record is created from its name, description and date, and Assign then takes
            // over the archived record as a whole.
            FLibrary.AddArchiveObject(record->FVolumeName, record->FDescr, record->FCreateDate)
                ->Assign(*record);
        }
    });
}

// ---- The archive list ----------------------------------------------------------------------------

TFormImageArchiveList::TFormImageArchiveList(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormImageArchiveList"));
    setWindowTitle(QStringLiteral("Restore Picture from Archive"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("This image was saved to the following archives."), this));
    SGridArchive = new QTableWidget(this);
    SGridArchive->setObjectName(QStringLiteral("SGridArchive"));
    SGridArchive->setSelectionBehavior(QAbstractItemView::SelectRows);
    SGridArchive->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGridArchive->verticalHeader()->hide();
    layout->addWidget(SGridArchive, 1);
    BtnCancel = new QPushButton(QStringLiteral("Close"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setDefault(true);
    layout->addWidget(BtnCancel, 0, Qt::AlignRight);
    // Closing counts as accept, but ShowImageArchiveList does not look at the result.
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::accept);
    resize(620, 260);
}

void TFormImageArchiveList::SetupArchiveList(TPict& pict, TCvIndexFile& library) {
    SGridArchive->setColumnCount(3);
    SGridArchive->setHorizontalHeaderLabels({"Archive Date", "Archive Name", "Archive Description"});
    SGridArchive->setColumnWidth(0, 140);
    SGridArchive->setColumnWidth(1, 160);
    SGridArchive->setColumnWidth(2, 280);
    const int count = pict.FArchiveIds.GetCount();
    SGridArchive->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        // An id that the library has no record for keeps its row with three blank cells, so the
        // number of rows always equals the number of archives noted on the picture.
        const TArchiveObject* archive = library.LocateArchiveById(pict.FArchiveIds.GetStrItem(row));
        QStringList cells{QString(), QString(), QString()};
        if (archive) {
            QString description = archive->FDescr;
            // Line breaks become two blanks to keep a description on one line. The CR LF pairs go
            // first, as replacing LF alone would leave the CR behind: "a", CR LF, "b", LF, "c"
            // gives "a  b  c".
            description.replace(QLatin1String("\r\n"), QLatin1String("  "))
                .replace(u'\n', QLatin1String("  "));
            // The true asks for the time even at midnight, so the dates in this column share one
            // form.
            cells = {ArchiveDateTimeText(archive->FCreateDate, true), archive->FVolumeName, description};
        }
        for (int column = 0; column < 3; ++column) {
            // The table takes ownership of the item.
            SGridArchive->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
    }
}

// Runs the dialog modally and gives true only after a finished restore, since nothing else in it
// accepts. Picture and library are used by reference, so both must stay alive during the call.
bool DisplayArchiveRestore(TPict& pict, TCvIndexFile& library, QWidget* parent) {
    return CvGuard("Error in DisplayArchiveRestore: ", [&] {
        TFormArchiveRestore form(library, parent);
        form.Setup(pict);
        return form.exec() == QDialog::Accepted;
    });
}

void ShowImageArchiveList(TPict& pict, TCvIndexFile& library, QWidget* parent) {
    TFormImageArchiveList form(parent);
    form.SetupArchiveList(pict, library);
    form.exec();
}
