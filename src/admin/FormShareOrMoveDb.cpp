/*
 * Two modal dialogs that let one photo library serve several computers. The wizard keeps its pages
 * in a stacked widget: Next and Back read the current page, pick the following one and hand it to
 * GotoPage, which resets the heading and buttons. The share path checks that the database and
 * watch folders are off local drives and can open the move dialog, which copies the database files
 * to a network folder. The attach path points the host at a shared folder, or logs in to SQL
 * Server and then picks a database there. The login made on one page is kept in FSqlDb for the
 * next, so Login must succeed before AttachToSqlServer can do its work. Lasting changes go through
 * the TShareHost reference, which has to outlive the dialogs.
 */
#include "admin/FormShareOrMoveDb.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/system/LibRegistry.h"
#include "admin/Backups.h"
#include "admin/DbHistory.h"
#include "admin/LibraryFolders.h"
#include "admin/SqlServerLibrary.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Shows the busy cursor for as long as the object lives. Qt keeps override cursors on a stack, so
// each set needs exactly one restore; tying the pair to scope keeps it balanced on early returns
// and exceptions too.
class TShareWaitCursor {
public:
    TShareWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TShareWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The label has no parent yet. The layout it is added to gives it one, and that parent then
// deletes it.
QLabel* Wrapped(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// The icon comes from the current application style, so it follows the platform look. It is drawn
// at 24 by 24 for both states, which keeps the row from shifting when the state changes.
void SetStatusImage(QLabel* label, bool good) {
    const QStyle::StandardPixmap icon = good ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical;
    label->setPixmap(QApplication::style()->standardIcon(icon).pixmap(24, 24));
}

// A watch folder of this computer that other computers cannot reach by the same path.
bool WatchFolderNeedsWork(const TPicDir& dir) {
    // Either condition is enough: a folder recorded with a host name needs work even when its path
    // is not on a local drive.
    return !dir.FHostName.isEmpty() || IsDriveLocal(dir.FPath);
}

const QString kLocalDriveText =
    QStringLiteral("The path you specified refers to a local drive.\n"
                   "You need to specify a network share that can be used by all machines.\n"
                   "It should be a network folder mounted at the same path on every computer, like "
                   "/mnt/server/share");
} // namespace

// ---- Move dialog -------------------------------------------------------------------------------

TFormMoveCurDb::TFormMoveCurDb(TShareHost& host, QWidget* parent) : QDialog(parent), FHost(host) {
    setObjectName(QStringLiteral("FormMoveCurDb"));
    setWindowTitle(QStringLiteral("Move Photo Library Database"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Current location:")));
    // The label stays empty when no library is open; the dialog can still be shown, and
    // BtnMoveClick then ends without moving anything.
    LblCurPath = new QLabel(FHost.OpenLibrary() ? FHost.OpenLibrary()->DbFolder : QString());
    layout->addWidget(LblCurPath);
    layout->addWidget(new QLabel(QStringLiteral("New location (a network folder):")));
    auto* row = new QHBoxLayout;
    EditNewPath = new QLineEdit;
    btnGetSharedLoc = new QPushButton(QStringLiteral("..."));
    row->addWidget(EditNewPath, 1);
    row->addWidget(btnGetSharedLoc);
    layout->addLayout(row);
    LblCopying = new QLabel(QStringLiteral("Copying files:"));
    LblCopying->hide();
    layout->addWidget(LblCopying);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnMove = new QPushButton(QStringLiteral("Move"));
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(BtnMove);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(btnGetSharedLoc, &QPushButton::clicked, this, [this] {
        RunUiHandler(FHost, [&] {
            // Browsing starts from what the user has typed, or from the current database folder
            // while the field is empty. If no folder is chosen the field keeps its text.
            const QString start = EditNewPath->text().isEmpty() ? LblCurPath->text() : EditNewPath->text();
            if (const auto folder = FHost.SelectFolder(start)) {
                EditNewPath->setText(*folder);
            }
        });
    });
    connect(BtnMove, &QPushButton::clicked, this, [this] { RunUiHandler(FHost, [&] { BtnMoveClick(); }); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    EditNewPath->setFocus();
    resize(480, 200);
}

// Reports the problem to the user itself, so callers only test the result. CvGuard hands back what
// the lambda returns.
bool TFormMoveCurDb::ValidDest(const QString& path) {
    return CvGuard("FormMoveCurDB.ValidDest: ", [&] {
        if (IsDriveLocal(path)) {
            FHost.ShowMessage(QStringLiteral("Error"), kLocalDriveText, true, false);
            return false;
        }
        return true;
    });
}

// Copies the index and thumbnail databases to the new folder, verifies each copy, and only then
// switches the host over. A return inside the lambda just ends the click: the dialog stays open,
// because accept() is reached only after both files have passed.
void TFormMoveCurDb::BtnMoveClick() {
    CvGuard("FormMoveCurDb.BtnMoveClick: ", [&] {
        // The trailing delimiter lets target + name below form a full path.
        const QString target = IncludeTrailingPathDelimiter(EditNewPath->text().trimmed());
        // Emptiness is tested on the typed text, since target may already hold a delimiter. The
        // test comes first so that an empty field ends quietly instead of raising the local drive
        // message.
        if (EditNewPath->text().trimmed().isEmpty() || !ValidDest(target)) {
            return;
        }
        TAmDB* library = FHost.OpenLibrary();
        if (!library) {
            return;
        }
        // Held as a separate string, so the old location is still known after the host has been
        // told to stop, save and change folders.
        const QString from = library->DbFolder;
        LblCopying->show();
        BtnMove->hide();
        // Nothing may write while the copies are made: they would be torn, or miss the writes.
        FHost.StopAndSave();
        QDir().mkpath(target);
        // Holds the files this run has created, and nothing else, so that the clean-up after a
        // failure cannot touch files that were in the target before.
        QStringList made;
        bool copied = true;
        // The index goes first, then the thumbnails; the flag tells VerifyLibraryDatabase whether
        // it is looking at the index. If the index copies well and the thumbnails fail, made holds
        // just the index copy, which is removed again, and the library stays at its old location.
        for (const auto& [source, name, index] :
             {std::tuple{ExistingNdxFile(from), kNdxFileName, true},
              std::tuple{ExistingThumbsFile(from), kThumbsFileName, false}}) {
            const QString to = target + name;
            try {
                // A source that was not found and a name already taken in the target both leave
                // through the catch below, so an existing database in the target is not
                // overwritten. The exception text goes to the log; the user sees the message with
                // both paths.
                if (source.isEmpty() || QFileInfo::exists(FindFixedFileName(target, name))) {
                    throw ECvPlainError("exists");
                }
                CopySqliteDatabase(source, to, false);
                // Recorded before the verification, so that a copy which turns out bad is also
                // removed.
                made << to;
                VerifyLibraryDatabase(to, index);
            } catch (const std::exception& e) {
                AddToLog("FormMoveCurDb.BtnMoveClick: " + ExceptionMessage(e));
                FHost.ShowMessage(QStringLiteral("Error"),
                                  "Unable to copy database file: " + source + "\nTo: " + to, true, false);
                copied = false;
                break;
            }
        }
        if (!copied) {
            // Copies this move made are dropped; files that were there stay as they were.
            for (const QString& file : made) {
                QFile::remove(file);
            }
            // Undoes the StopAndSave above, since the library goes on being used from its old
            // folder.
            FHost.RestartBackground();
            BtnMove->setEnabled(false);
            return;
        }
        // Reached only with both copies verified. The files in the old folder are not deleted by
        // this method; the folder just leaves the history before the host moves to the new one.
        RemoveFromDbHistory(from);
        FHost.ChangeSqliteDbDir(target, false);
        accept();
    });
}

// True means the move went through, as only BtnMoveClick accepts the dialog. Cancelling or closing
// it gives false, and the caller need not refresh anything.
bool ShowMoveCurDb(TShareHost& host, QWidget* parent) {
    TFormMoveCurDb form(host, parent);
    return form.exec() == QDialog::Accepted;
}

// ---- Wizard --------------------------------------------------------------------------------------

std::function<void(TCvDB& db)>& TFormShareOrMoveDb::PrepareSqlConnection() {
    static std::function<void(TCvDB & db)> prepare;
    return prepare;
}

// Builds the pages once and keeps them for the life of the dialog, so text typed on a page is
// still there after going Back and Next. The order in which pages are added does not matter for
// navigation, which compares widget pointers rather than indexes.
TFormShareOrMoveDb::TFormShareOrMoveDb(TShareHost& host, QWidget* parent) : QDialog(parent), FHost(host) {
    setObjectName(QStringLiteral("FormShareOrMoveDb"));
    setWindowTitle(QStringLiteral("Share or Attach Photo Library"));
    auto* layout = new QVBoxLayout(this);
    PanelHdg = new QWidget;
    auto* hdg = new QVBoxLayout(PanelHdg);
    LabelHdg = new QLabel;
    QFont bold = LabelHdg->font();
    bold.setBold(true);
    LabelHdg->setFont(bold);
    LabelMsg = Wrapped(QString());
    hdg->addWidget(LabelHdg);
    hdg->addWidget(LabelMsg);
    layout->addWidget(PanelHdg);
    nbSharePhotoLibrary = new QStackedWidget;
    layout->addWidget(nbSharePhotoLibrary, 1);

    // Adding the page to the stacked widget also makes that widget its owner, so the page pointers
    // kept as members must not be deleted separately.
    const auto page = [this](const char* name) {
        auto* w = new QWidget;
        w->setObjectName(QLatin1String(name));
        nbSharePhotoLibrary->addWidget(w);
        return w;
    };
    pcIntro = page("pcIntro");
    {
        auto* l = new QVBoxLayout(pcIntro);
        auto* title = new QLabel(QStringLiteral("Welcome to the Share or Attach Photo Library Wizard"));
        title->setFont(bold);
        l->addWidget(title);
        // Radio buttons with the same parent exclude one another. This pair belongs to the intro
        // page and the pair on pcAttach to its own page, so a choice on one page does not clear
        // the other.
        rbShare = new QRadioButton(QStringLiteral("I want to share the photo library"));
        rbAttach = new QRadioButton(QStringLiteral("I want to attach to a shared photo library"));
        rbShare->setChecked(true);
        l->addWidget(rbShare);
        l->addWidget(rbAttach);
        l->addStretch();
    }
    pcShareADO = page("pcShareADO");
    {
        auto* l = new QVBoxLayout(pcShareADO);
        l->addWidget(Wrapped(QStringLiteral("This photo library is kept in a Microsoft Sql Server database.  "
                                            "To share it, make sure the database "
                                            "server can be reached from all computers, then use the Share or "
                                            "Attach option on each of them to "
                                            "attach to this database.")));
        l->addStretch();
    }
    pcSetupMaster = page("pcSetupMaster");
    {
        auto* l = new QVBoxLayout(pcSetupMaster);
        auto* dbRow = new QHBoxLayout;
        ImgDbLoc = new QLabel;
        LblCurDbLoc = new QLabel(QStringLiteral("Database Location"));
        dbRow->addWidget(ImgDbLoc);
        dbRow->addWidget(LblCurDbLoc, 1);
        BtnMoveDb = new QPushButton(QStringLiteral("Move..."));
        dbRow->addWidget(BtnMoveDb);
        l->addLayout(dbRow);
        LblDbLoc = new QLabel;
        l->addWidget(LblDbLoc);
        auto* wRow = new QHBoxLayout;
        ImgWatchDirs = new QLabel;
        wRow->addWidget(ImgWatchDirs);
        wRow->addWidget(new QLabel(QStringLiteral("Watch Folders")), 1);
        BtnMoveWatchFolder = new QPushButton(QStringLiteral("Move..."));
        wRow->addWidget(BtnMoveWatchFolder);
        l->addLayout(wRow);
        lbWatchFolders = new QListWidget;
        l->addWidget(lbWatchFolders, 1);
        BtnManageWatchDirs = new QPushButton(QStringLiteral("Manage Watch Folders..."));
        l->addWidget(BtnManageWatchDirs, 0, Qt::AlignLeft);
    }
    pcAttach = page("pcAttach");
    {
        auto* l = new QVBoxLayout(pcAttach);
        rbAttachDefault =
            new QRadioButton(QStringLiteral("I want to attach to a Ambrelis built in photo library"));
        rbAttachSqlServer =
            new QRadioButton(QStringLiteral("I want to attach to a Microsoft Sql Server database"));
        rbAttachDefault->setChecked(true);
        l->addWidget(rbAttachDefault);
        l->addWidget(rbAttachSqlServer);
        l->addStretch();
    }
    pcSetupClient = page("pcSetupClient");
    {
        auto* l = new QVBoxLayout(pcSetupClient);
        l->addWidget(new QLabel(QStringLiteral("Shared photo library location:")));
        auto* row = new QHBoxLayout;
        EditSelectDbLoc = new QLineEdit;
        auto* browse = new QPushButton(QStringLiteral("..."));
        row->addWidget(EditSelectDbLoc, 1);
        row->addWidget(browse);
        l->addLayout(row);
        l->addStretch();
        connect(browse, &QPushButton::clicked, this, [this] {
            if (const auto folder = FHost.SelectFolder(EditSelectDbLoc->text())) {
                EditSelectDbLoc->setText(*folder);
            }
        });
    }
    pcSqlServerLogin = page("pcSqlServerLogin");
    {
        auto* l = new QVBoxLayout(pcSqlServerLogin);
        l->addWidget(new QLabel(QStringLiteral("Server name:")));
        EditServerName = new QLineEdit;
        l->addWidget(EditServerName);
        l->addWidget(new QLabel(QStringLiteral("Authentication:")));
        cbAuthentication = new QComboBox;
        cbAuthentication->addItems(
            {QStringLiteral("Windows Authentication"), QStringLiteral("SQL Server Authentication")});
        l->addWidget(cbAuthentication);
        l->addWidget(new QLabel(QStringLiteral("User name:")));
        EditUserName = new QLineEdit;
        l->addWidget(EditUserName);
        l->addWidget(new QLabel(QStringLiteral("Password:")));
        EditPassword = new QLineEdit;
        EditPassword->setEchoMode(QLineEdit::Password);
        l->addWidget(EditPassword);
        l->addStretch();
        // User name and password apply only to SQL Server authentication, which is index 1 in the
        // list above. Login tests the same index, so the order of the two entries must stay as it
        // is.
        const auto auth = [this] {
            const bool sql = cbAuthentication->currentIndex() == 1;
            EditUserName->setEnabled(sql);
            EditPassword->setEnabled(sql);
        };
        connect(cbAuthentication, &QComboBox::currentIndexChanged, this, auth);
        // The combo box selected its first entry while the items were added, before the signal was
        // connected, so the initial state has to be applied by hand: index 0 leaves both fields
        // disabled.
        auth();
    }
    pcAttachSqlServer = page("pcAttachSqlServer");
    {
        auto* l = new QVBoxLayout(pcAttachSqlServer);
        l->addWidget(new QLabel(QStringLiteral("Database:")));
        cbExistDb = new QComboBox;
        l->addWidget(cbExistDb);
        l->addStretch();
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnBack = new QPushButton(QStringLiteral("< Back"));
    BtnNext = new QPushButton(QStringLiteral("Next >"));
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(BtnBack);
    buttons->addWidget(BtnNext);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);

    connect(BtnNext, &QPushButton::clicked, this, [this] { RunUiHandler(FHost, [&] { BtnNextClick(); }); });
    connect(BtnBack, &QPushButton::clicked, this, [this] { RunUiHandler(FHost, [&] { BtnBackClick(); }); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnMoveDb, &QPushButton::clicked, this,
            [this] { RunUiHandler(FHost, [&] { BtnMoveDbClick(); }); });
    connect(BtnMoveWatchFolder, &QPushButton::clicked, this,
            [this] { RunUiHandler(FHost, [&] { BtnMoveWatchFolderClick(); }); });
    connect(BtnManageWatchDirs, &QPushButton::clicked, this,
            [this] { RunUiHandler(FHost, [&] { BtnManageWatchDirsClick(); }); });
    // Fires as well when SetupMaster clears or refills the list, so the slot has to cope with
    // there being no current item.
    connect(lbWatchFolders, &QListWidget::currentRowChanged, this, [this] { SetupWatchFolderButtons(); });

    // Has to come after the pages, heading and buttons are created, because GotoPage uses them
    // without testing for null.
    GotoPage(pcIntro);
    resize(560, 420);
}

TFormShareOrMoveDb::~TFormShareOrMoveDb() = default;

// The result is false in every case, so a check can show its message and leave in one statement:
// return Fail(...).
bool TFormShareOrMoveDb::Fail(const QString& text, const QString& title) {
    FHost.ShowMessage(title, text, true, false);
    return false;
}

// Single entry point for changing pages. It first puts the shared controls into a default state,
// then lets the branch for the page adjust them; without that reset, a Finish caption or a
// disabled Next would carry over from the previous page.
void TFormShareOrMoveDb::GotoPage(QWidget* page) {
    nbSharePhotoLibrary->setCurrentWidget(page);
    // The intro page has its own title and nothing to go back to.
    PanelHdg->setVisible(page != pcIntro);
    BtnBack->setEnabled(page != pcIntro);
    BtnNext->setEnabled(true);
    BtnNext->setText(QStringLiteral("Next >"));
    if (page == pcShareADO) {
        LabelHdg->setText(QStringLiteral("Share Photo Library"));
        LabelMsg->setText(QStringLiteral("Share Microsoft Sql Server photo library"));
        BtnNext->setText(QStringLiteral("Finish"));
    } else if (page == pcSetupMaster) {
        BtnNext->setText(QStringLiteral("Finish"));
        // Runs after the defaults above because it may disable Next again while there are still
        // problems to fix.
        SetupMaster();
    } else if (page == pcAttach) {
        LabelHdg->setText(QStringLiteral("Attach Photo Library"));
        LabelMsg->setText(QStringLiteral("Choose the type of library to attach to."));
    } else if (page == pcSetupClient) {
        // Offers the current database folder only while the field is empty, so a location the user
        // typed survives going Back and returning.
        if (EditSelectDbLoc->text().isEmpty() && FHost.OpenLibrary()) {
            EditSelectDbLoc->setText(FHost.OpenLibrary()->DbFolder);
        }
        LabelHdg->setText(QStringLiteral("Attach to Ambrelis built in library"));
        LabelMsg->setText(QStringLiteral(
            " To attach to an existing photo library, you must have the required network folders available.  "
            "Select the network location of the shared photo library database files."));
        BtnNext->setText(QStringLiteral("Attach"));
    } else if (page == pcSqlServerLogin) {
        LabelHdg->setText(QStringLiteral("Attach to Microsoft Sql Server Database"));
        LabelMsg->setText(QStringLiteral("Login to your Microsoft Sql Server database server."));
        BtnCancel->setEnabled(true);
    } else if (page == pcAttachSqlServer) {
        LabelHdg->setText(QStringLiteral("Attach Photo Library"));
        LabelMsg->setText(QStringLiteral("Choose the Microsoft Sql Server database to attach to."));
        BtnNext->setText(QStringLiteral("Attach"));
    }
}

// Works out afresh whether the library can be shared and shows the result. It rebuilds everything
// from the host's current state, so it can be called again after each change, and Finish is
// enabled only when both the database and the watch folders pass.
void TFormShareOrMoveDb::SetupMaster() {
    TAmDB* library = FHost.OpenLibrary();
    const QString folder = library ? library->DbFolder : QString();
    LblDbLoc->setText(folder);
    // With no open library the folder is empty, which counts as not ready rather than as a network
    // location.
    DbLocationOk = !folder.isEmpty() && !IsDriveLocal(folder);
    SetStatusImage(ImgDbLoc, DbLocationOk);
    BtnMoveDb->setEnabled(!DbLocationOk);
    LblCurDbLoc->setText(DbLocationOk ? QStringLiteral("Database Location")
                                      : QStringLiteral("Database Location (Must be moved)"));
    lbWatchFolders->clear();
    // Starts as true and can only be turned off by a folder in the loop, so no index or no
    // matching folders counts as fine. With three folders of which the second needs work, it goes
    // true, false, false.
    WatchFoldersOk = true;
    if (TCvIndexFile* index = FHost.OpenIndex()) {
        const TPicDirs& dirs = index->GetPicDirs();
        for (int i = 0; i < dirs.GetCount(); ++i) {
            TPicDir* dir = dirs.GetPicDir(i);
            // Entries without a path, entries that are not for this host and deleted ones neither
            // appear in the list nor block sharing.
            if (dir->FPath.isEmpty() || !dir->IsForThisHost() || dir->IsDeleted()) {
                continue;
            }
            const bool work = WatchFolderNeedsWork(*dir);
            WatchFoldersOk = WatchFoldersOk && !work;
            auto* item =
                new QListWidgetItem(work ? dir->FPath + "  (Needs to be shared or moved)" : dir->FPath);
            // The flag is stored with the row so that SetupWatchFolderButtons can read it back
            // without parsing the text or looking up the folder again.
            item->setData(Qt::UserRole, work);
            lbWatchFolders->addItem(item);
        }
    }
    SetStatusImage(ImgWatchDirs, WatchFoldersOk);
    if (lbWatchFolders->count() > 0) {
        lbWatchFolders->setCurrentRow(0);
    }
    // Called directly too, so that the button is also right when the list stayed empty and no row
    // was selected.
    SetupWatchFolderButtons();
    LabelHdg->setText(QStringLiteral("Share built in Ambrelis photo library"));
    if (DbLocationOk && WatchFoldersOk) {
        LabelMsg->setText(
            QStringLiteral("You have successfully setup your current photo library to be shared.  ") +
            "To have other machines connect to this shared photo library, you need to " +
            "install Ambrelis and then use the Share or Attach option to refer to the " +
            "Database location shown below.");
        BtnNext->setEnabled(true);
    } else {
        LabelMsg->setText(
            QStringLiteral(
                "In order to share the current photo library, you must fix the problems shown below.  ") +
            "The database files and all watch folders must lie in network folders that all shared machines "
            "can "
            "reach by the same path.  ");
        BtnNext->setEnabled(false);
    }
}

// Move is offered only for a selected folder that was flagged in SetupMaster. An empty selection
// gives a null item, which disables the button before the data is read.
void TFormShareOrMoveDb::SetupWatchFolderButtons() {
    const QListWidgetItem* item = lbWatchFolders->currentItem();
    BtnMoveWatchFolder->setEnabled(item && item->data(Qt::UserRole).toBool());
}

// After a completed move the page is worked out again, which updates the icons and may enable
// Finish. A cancelled move leaves the page as it was.
void TFormShareOrMoveDb::BtnMoveDbClick() {
    if (ShowMoveCurDb(FHost, this)) {
        SetupMaster();
    }
}

// Only gives instructions: watch folders are not moved by the wizard, so there is nothing to
// refresh afterwards. The change is picked up later through BtnManageWatchDirsClick.
void TFormShareOrMoveDb::BtnMoveWatchFolderClick() {
    FHost.ShowMessage(
        QStringLiteral("Move watch folder manually"),
        QStringLiteral("You must move your watch folders manually to a network folder.\n"
                       "Once you have copied/moved the entire watch folder, you should use the Manage "
                       "Watch Folders option\n"
                       "to remove this existing folder and add a new watch folder that refers to the "
                       "network location."),
        false, false);
}

void TFormShareOrMoveDb::BtnManageWatchDirsClick() {
    if (FHost.ManageWatchFolders()) {
        SetupMaster();
    }
}

// The forward half of the page flow; BtnBackClick is its mirror, and a new page needs a branch in
// both as well as in GotoPage.
void TFormShareOrMoveDb::BtnNextClick() {
    QWidget* page = nbSharePhotoLibrary->currentWidget();
    if (page == pcIntro) {
        if (rbShare->isChecked()) {
            TAmDB* library = FHost.OpenLibrary();
            // A SQL Server library has no database folder to move, so it goes to a page of
            // instructions. With no library open the setup page is shown, where the missing
            // location is marked as a problem.
            GotoPage(library && library->DbType == dbADO ? pcShareADO : pcSetupMaster);
        } else {
            GotoPage(pcAttach);
        }
    } else if (page == pcShareADO || page == pcSetupMaster) {
        accept();
    } else if (page == pcAttach) {
        GotoPage(rbAttachSqlServer->isChecked() ? pcSqlServerLogin : pcSetupClient);
    } else if (page == pcSqlServerLogin) {
        // The database page is reached only with a live login, since its list is filled by Login.
        // On failure the user stays here with the entered values intact.
        if (Login()) {
            GotoPage(pcAttachSqlServer);
        }
    } else if (page == pcAttachSqlServer) {
        // The attach methods close the dialog themselves through accept(), so their results are
        // not used here.
        AttachToSqlServer();
    } else if (page == pcSetupClient) {
        AttachToFolder();
    }
}

void TFormShareOrMoveDb::BtnBackClick() {
    QWidget* page = nbSharePhotoLibrary->currentWidget();
    if (page == pcShareADO || page == pcAttach || page == pcSetupMaster) {
        GotoPage(pcIntro);
    } else if (page == pcSqlServerLogin || page == pcSetupClient) {
        GotoPage(pcAttach);
    } else if (page == pcAttachSqlServer) {
        // Going back keeps the existing login in FSqlDb; pressing Next on the login page logs in
        // again and replaces it.
        GotoPage(pcSqlServerLogin);
    }
}

// Attaches to a library in a shared folder. The checks run from cheap to costly: empty text, local
// drive, presence of a database, and last the watch folders stored inside it.
bool TFormShareOrMoveDb::AttachToFolder() {
    const QString location = EditSelectDbLoc->text().trimmed();
    if (location.isEmpty()) {
        return Fail(QStringLiteral("You must select a network location the shared photo library exists."));
    }
    if (IsDriveLocal(location)) {
        return Fail(QStringLiteral(
            "That path refers to a local drive.  Shared photo libraries must exist on a network folder."));
    }
    if (!IsPathADbDir(location)) {
        return Fail(QStringLiteral("That location does not contain a photo library database (am_ndx.sq3)."));
    }
    // The trial connection and its index are local to this block, so both are gone before the host
    // is told to change folders.
    try {
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(location, true);
        TCvIndexFile index;
        index.LoadPicDirs(*db.NdxDb, QString(), false);
        const TPicDirs& dirs = index.GetPicDirs();
        for (int i = 0; i < dirs.GetCount(); ++i) {
            const TPicDir* dir = dirs.GetPicDir(i);
            // A live folder with a host name belongs to one computer, so others could not reach
            // its pictures, and one such entry is enough to refuse the library. For example,
            // /mnt/server/photos with no host name passes, but a second entry with a host name set
            // ends the check there.
            if (!dir->FHostName.isEmpty() && !dir->FPath.isEmpty() && !dir->IsDeleted()) {
                return Fail(QStringLiteral(
                    "That photo library is not setup to be shared.  It refers to local watch folders."));
            }
        }
    } catch (const std::exception& e) {
        AddToLog("FormShareOrMoveDb.AttachToFolder: " + ExceptionMessage(e));
        Fail(QStringLiteral("Unable to connect database."));
    }
    FHost.ChangeSqliteDbDir(location, true);
    accept();
    return true;
}

// Checks the fields, connects to the server and fills the database list for the next page. On
// success FSqlDb holds the open login; on failure it is null.
bool TFormShareOrMoveDb::Login() {
    if (EditServerName->text().trimmed().isEmpty()) {
        EditServerName->setFocus();
        return Fail(QStringLiteral("Please enter a server name or server ip address."));
    }
    const bool sqlLogin = cbAuthentication->currentIndex() == 1;
    if (sqlLogin && EditUserName->text().trimmed().isEmpty()) {
        EditUserName->setFocus();
        return Fail(QStringLiteral("Please enter the database user name."));
    }
    if (sqlLogin && EditPassword->text().isEmpty()) {
        EditPassword->setFocus();
        return Fail(QStringLiteral("Please enter the database password."));
    }
    // Text left in the disabled fields is ignored for Windows authentication: user and password
    // are passed as empty. The user name is trimmed but the password is not, because spaces can be
    // part of it.
    const QString user = sqlLogin ? EditUserName->text().trimmed() : QString();
    FSqlDb = std::make_unique<TAmDB>(dbADO, EditServerName->text().trimmed(), QString(), user,
                                     sqlLogin ? EditPassword->text() : QString());
    try {
        // Declared inside the try block, so unwinding restores the normal cursor before the
        // handler shows its message.
        TShareWaitCursor wait;
        // The hook has to run before ADOLogin, while the connection can still be prepared.
        if (PrepareSqlConnection()) {
            PrepareSqlConnection()(*FSqlDb->NdxDb);
        }
        FSqlDb->NdxDb->ADOLogin(FSqlDb->ServerName, QString(), FSqlDb->DatabasePassword, user);
        cbExistDb->clear();
        cbExistDb->addItems(ListUserDatabases(*FSqlDb->NdxDb));
        // With no databases the index is -1 and the current text is empty, which AttachToSqlServer
        // answers with a request to choose one.
        cbExistDb->setCurrentIndex(cbExistDb->count() > 0 ? 0 : -1);
    } catch (const std::exception& e) {
        AddToLog("FormShareOrMoveDb.Login: " + ExceptionMessage(e));
        // Drops the failed connection, so that the null test in AttachToSqlServer holds for a
        // login that did not succeed.
        FSqlDb.reset();
        return Fail(
            QStringLiteral("Unable to login to the database.  Make sure your login information is correct."),
            QStringLiteral("Login Error"));
    }
    return true;
}

// Needs the connection left by Login. It saves the login and the library folder for later starts,
// then has the host open the database and closes the wizard.
bool TFormShareOrMoveDb::AttachToSqlServer() {
    TShareWaitCursor wait;
    const QString name = cbExistDb->currentText();
    if (name.isEmpty() || !FSqlDb) {
        return Fail(QStringLiteral("Please choose a database to attach to."));
    }
    // Looked up before anything is saved, so if the query throws, the stored settings are still
    // the old ones.
    const QString folder = GetDatabaseLocation(*FSqlDb->NdxDb, name);
    // The login is written as the create wizard writes it: the password to the secret store.
    FSqlDb->DatabaseName = name;
    // The chosen database name must be set on FSqlDb before this call, as Login created the object
    // without one.
    FSqlDb->SaveLoginToRegistry();
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), QStringLiteral("DBDir"), folder);
    FHost.CreateAndOpenNewDb(SqlServerLibraryName(name), folder, name, QString(), true);
    accept();
    return true;
}

// Runs the wizard modally. The dialog result is dropped because any change has already been made
// through the host by the time the wizard closes.
void PromptForShareAction(TShareHost& host, QWidget* parent) {
    CvGuard("PromptForShareAction: ", [&] {
        TFormShareOrMoveDb form(host, parent);
        form.exec();
    });
}
