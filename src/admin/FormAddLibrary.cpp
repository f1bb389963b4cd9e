/*
 * Runs a paged wizard in two modes, one that collects or creates what a new library needs and one
 * that opens an existing library. The button handlers look at the page showing, check its fields,
 * and then move on through GotoPage, stay put after a message, or accept the dialog. The SQL
 * Server pages share one connection, made by Login and used by the setup and open steps after it,
 * so those steps may run only after a login succeeded. In create mode the results stay in the
 * form's fields until GetNewLibraryInfo copies them out; in open mode the host switches library
 * before the dialog closes.
 */
#include "admin/FormAddLibrary.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/db/StaticSaver.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/AdminHost.h"
#include "admin/AmPrefs.h"
#include "admin/LibraryFolders.h"
#include "admin/SqlServerLibrary.h"
#include "controls/LinkLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Texts that GotoPage shows around a page. Page must equal the object name given to AddPage,
// because PageText finds the row by that name.
struct TPageText {
    const char* Page;
    const char* Heading; // empty: heading hidden
    const char* Text;
    const char* Next;
};
// The finish page has no heading here because it carries its own bold label. Next is the caption
// of the one forward button, so it changes with the page: "Create" on the last input page of a new
// library, "Open" on that of an existing one.
const TPageText kPages[] = {
    {"tsIntro", "", "", "Next >"},
    {"tsDefault", "Library Setup", "Choose the library location and a folder where your photos are located.",
     "Create"},
    {"tsSqlLogin", "Sql Server Login", "Enter your Sql Server login information.", "Next >"},
    {"tsSqlSetup", "Sql Server Database Setup",
     "Choose whether to create a new database or use an existing database.", "Create"},
    {"tsFinish", "", "", "Finish"},
    {"tsOpenIntro", "", "", "Next >"},
    {"tsOpenDb", "Sql Server Open Database", "Choose the database you want to open.", "Open"},
    {"tsOpenNdx", "Open an existing library", "Choose or enter the location of an existing photo library",
     "Open"},
};

const TPageText& PageText(const QWidget* page) {
    for (const TPageText& text : kPages) {
        if (page->objectName() == QLatin1String(text.Page)) {
            return text;
        }
    }
    // A page whose name has no row gets the intro texts: no heading, and "Next >" on the button. A
    // new page therefore needs its own row in the table.
    return kPages[0];
}

// The hourglass for the length of a scope.
class TWaitCursor {
public:
    // Qt keeps override cursors on a stack, so each set needs one restore. Tying the pair to a
    // scope keeps them balanced on early returns and exceptions too.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Puts an edit and its browse button in one form row. The stretch of 1 gives spare width to the
// edit, so the button keeps its natural size.
QLineEdit* BrowseRow(QWidget* page, QFormLayout* form, const QString& caption, QLineEdit* edit,
                     QPushButton* browse) {
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(browse);
    form->addRow(new QLabel(caption, page), row);
    return edit;
}
} // namespace

// Returns a reference to one function object shared by the whole program, so assigning to the
// result installs the hook for later logins too. It starts out empty, and Login tests it before
// the call.
std::function<void(TCvDB&)>& TFormAddLibrary::PrepareSqlConnection() {
    static std::function<void(TCvDB&)> prepare;
    return prepare;
}

TFormAddLibrary::TFormAddLibrary(TLibraryHost& host, TMode mode, QWidget* parent)
    : QDialog(parent), Mode(mode), FHost(host) {
    setObjectName(QStringLiteral("FormAddLibrary"));
    setWindowTitle(mode == amCreate ? QStringLiteral("Create Photo Library")
                                    : QStringLiteral("Open Photo Library"));
    // The pages must exist before GotoPage runs: it reads the page's object name and changes
    // labels and buttons that BuildPages creates.
    BuildPages();
    GotoPage(mode == amCreate ? tsIntro : tsOpenIntro);
}

// Defaulted here and not in the header, because the unique_ptr to TAmDB needs the complete type to
// delete it and the header only forward-declares that class.
TFormAddLibrary::~TFormAddLibrary() = default;

// Creates an empty page and adds it to the stack. The name is more than a label: PageText looks
// the page's heading and button caption up by it.
QWidget* TFormAddLibrary::AddPage(const char* name) {
    auto* page = Named(new QWidget(NoteLibrary), name);
    NoteLibrary->addWidget(page);
    return page;
}

// Creates all pages of both modes, whichever mode is running; the mode only decides which of them
// can be reached. The signals are connected at the end, once the widgets they use exist.
void TFormAddLibrary::BuildPages() {
    LabelHdg = Named(new QLabel(this), "LabelHdg");
    QFont bold = LabelHdg->font();
    bold.setBold(true);
    LabelHdg->setFont(bold);
    LabelHdgText = Named(new QLabel(this), "LabelHdgText");
    NoteLibrary = Named(new QStackedWidget(this), "NoteLibrary");

    tsIntro = AddPage("tsIntro");
    rbDefaultLibrary =
        Named(new QRadioButton(QStringLiteral("Create new built in Ambrelis library"), tsIntro),
              "rbDefaultLibrary");
    rbSqlServer = Named(new QRadioButton(QStringLiteral("Create new Microsoft SqlServer library"), tsIntro),
                        "rbSqlServer");
    // Radio buttons with the same parent exclude one another, so the choice on this page is
    // independent of those on the setup and open pages. Checking one here means that BtnAddClick
    // finds a choice even if the user just presses Next.
    rbDefaultLibrary->setChecked(true);
    auto* intro = new QVBoxLayout(tsIntro);
    intro->addWidget(rbDefaultLibrary);
    intro->addWidget(rbSqlServer);
    intro->addStretch();

    tsDefault = AddPage("tsDefault");
    auto* def = new QFormLayout(tsDefault);
    EditCatalogLoc = Named(new QLineEdit(tsDefault), "EditCatalogLoc");
    btnGetSharedLoc = Named(new QPushButton(QStringLiteral("..."), tsDefault), "btnGetSharedLoc");
    EditWatchFolder = Named(new QLineEdit(tsDefault), "EditWatchFolder");
    BtnSelWatchFolder = Named(new QPushButton(QStringLiteral("..."), tsDefault), "BtnSelWatchFolder");
    BrowseRow(tsDefault, def, QStringLiteral("Library Location"), EditCatalogLoc, btnGetSharedLoc);
    BrowseRow(tsDefault, def, QStringLiteral("Initial Watch Folder"), EditWatchFolder, BtnSelWatchFolder);

    tsSqlLogin = AddPage("tsSqlLogin");
    auto* login = new QFormLayout(tsSqlLogin);
    EditServerName = Named(new QLineEdit(tsSqlLogin), "EditServerName");
    cbAuthentication = Named(new QComboBox(tsSqlLogin), "cbAuthentication");
    // The order matters: SetupAuthentication, CheckLoginFields, Login and OpenSqlDatabase all take
    // index 1 to be the login with user name and password.
    cbAuthentication->addItems(
        {QStringLiteral("Windows Authentication"), QStringLiteral("SqlServer Authentication")});
    EditUserName = Named(new QLineEdit(tsSqlLogin), "EditUserName");
    EditPassword = Named(new QLineEdit(tsSqlLogin), "EditPassword");
    EditPassword->setEchoMode(QLineEdit::Password);
    // The two captions are kept as members, unlike the other row captions, so that
    // SetupAuthentication can grey them together with their fields.
    LblUserName = new QLabel(QStringLiteral("User name"), tsSqlLogin);
    LblPassword = new QLabel(QStringLiteral("Password"), tsSqlLogin);
    login->addRow(QStringLiteral("Server"), EditServerName);
    login->addRow(QStringLiteral("Authentication"), cbAuthentication);
    login->addRow(LblUserName, EditUserName);
    login->addRow(LblPassword, EditPassword);

    tsSqlSetup = AddPage("tsSqlSetup");
    auto* setup = new QFormLayout(tsSqlSetup);
    rbCreateDb = Named(new QRadioButton(QStringLiteral("Create database"), tsSqlSetup), "rbCreateDb");
    EditDatabaseName = Named(new QLineEdit(QStringLiteral("am_ndx"), tsSqlSetup), "EditDatabaseName");
    rbExistDb = Named(new QRadioButton(QStringLiteral("Use existing database"), tsSqlSetup), "rbExistDb");
    cbExistDb = Named(new QComboBox(tsSqlSetup), "cbExistDb");
    cbImport =
        Named(new QCheckBox(QStringLiteral("Import data from current database"), tsSqlSetup), "cbImport");
    // Creating a database and importing are the defaults. The import box is read only when a new
    // database is created; choosing an existing one ignores it.
    rbCreateDb->setChecked(true);
    cbImport->setChecked(true);
    setup->addRow(rbCreateDb, EditDatabaseName);
    setup->addRow(rbExistDb, cbExistDb);
    setup->addRow(cbImport);

    tsFinish = AddPage("tsFinish");
    auto* finish = new QVBoxLayout(tsFinish);
    auto* done = new QLabel(QStringLiteral("Create Photo Library complete"), tsFinish);
    done->setFont(bold);
    lbFinish = Named(new QLabel(tsFinish), "lbFinish");
    lbFinish->setWordWrap(true);
    finish->addWidget(done);
    finish->addWidget(
        new QLabel(QStringLiteral("You have successfully completed creating your photo library."), tsFinish));
    finish->addWidget(lbFinish);
    finish->addStretch();
    finish->addWidget(new QLabel(QStringLiteral("To close this wizard, click Finish."), tsFinish));

    tsOpenIntro = AddPage("tsOpenIntro");
    rbOpenDefaultLibrary =
        Named(new QRadioButton(QStringLiteral("Open built in Ambrelis library"), tsOpenIntro),
              "rbOpenDefaultLibrary");
    rbOpenSqlServerLibrary =
        Named(new QRadioButton(QStringLiteral("Open Microsoft SqlServer library"), tsOpenIntro),
              "rbOpenSqlServerLibrary");
    rbOpenDefaultLibrary->setChecked(true);
    auto* openIntro = new QVBoxLayout(tsOpenIntro);
    openIntro->addWidget(rbOpenDefaultLibrary);
    openIntro->addWidget(rbOpenSqlServerLibrary);
    openIntro->addStretch();

    tsOpenDb = AddPage("tsOpenDb");
    auto* openDb = new QFormLayout(tsOpenDb);
    cbOpenDb = Named(new QComboBox(tsOpenDb), "cbOpenDb");
    openDb->addRow(QStringLiteral("Database"), cbOpenDb);

    tsOpenNdx = AddPage("tsOpenNdx");
    auto* openNdx = new QFormLayout(tsOpenNdx);
    EditOpenLocation = Named(new QLineEdit(tsOpenNdx), "EditOpenLocation");
    BtnOpenLocation = Named(new QPushButton(QStringLiteral("..."), tsOpenNdx), "BtnOpenLocation");
    BrowseRow(tsOpenNdx, openNdx, QStringLiteral("Location"), EditOpenLocation, BtnOpenLocation);

    BtnBack = Named(new QPushButton(QStringLiteral("< Back"), this), "BtnBack");
    BtnAdd = Named(new QPushButton(QStringLiteral("Next >"), this), "BtnAdd");
    BtnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "BtnCancel");
    BtnAdd->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnBack);
    buttons->addWidget(BtnAdd);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelHdg);
    layout->addWidget(LabelHdgText);
    layout->addWidget(NoteLibrary, 1);
    layout->addLayout(buttons);
    setMinimumSize(520, 320);

    // Most clicks go through RunUiHandler with the host; Cancel goes straight to reject because it
    // runs none of this form's own code.
    connect(BtnAdd, &QPushButton::clicked, this, [this] { RunUiHandler(FHost, [this] { BtnAddClick(); }); });
    connect(BtnBack, &QPushButton::clicked, this,
            [this] { RunUiHandler(FHost, [this] { BtnBackClick(); }); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnGetSharedLoc, &QPushButton::clicked, this,
            [this] { RunUiHandler(FHost, [this] { btnGetSharedLocClick(); }); });
    // Both location buttons share one handler, which picks the edit to fill by Mode.
    connect(BtnOpenLocation, &QPushButton::clicked, this,
            [this] { RunUiHandler(FHost, [this] { btnGetSharedLocClick(); }); });
    connect(BtnSelWatchFolder, &QPushButton::clicked, this,
            [this] { RunUiHandler(FHost, [this] { BtnSelWatchFolderClick(); }); });
    connect(cbAuthentication, &QComboBox::currentIndexChanged, this, [this] { SetupAuthentication(); });
    // Needed once by hand: the combo took index 0 when its items were added, before the signal was
    // connected, so nothing has greyed the user and password fields yet.
    SetupAuthentication();
}

// Only enables or greys the fields and leaves their text alone. Text typed before a switch to
// Windows Authentication therefore remains, and the code that reads these fields has to test the
// combo index first.
void TFormAddLibrary::SetupAuthentication() {
    const bool sqlLogin = cbAuthentication->currentIndex() == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{LblUserName, EditUserName, LblPassword, EditPassword}) {
        w->setEnabled(sqlLogin);
    }
}

// The one place that changes page, so the heading, button captions and button states follow from
// the target page. For tsSqlLogin, for example, it shows "Sql Server Login", sets "Next >" and
// enables Back.
void TFormAddLibrary::GotoPage(QWidget* page) {
    const TPageText& text = PageText(page);
    NoteLibrary->setCurrentWidget(page);
    LabelHdg->setText(QString::fromUtf8(text.Heading));
    LabelHdgText->setText(QString::fromUtf8(text.Text));
    // Tests the first character: an empty C string starts with the terminating zero. Both labels
    // follow the heading, so a text without a heading would stay hidden.
    LabelHdg->setVisible(*text.Heading != 0);
    LabelHdgText->setVisible(*text.Heading != 0);
    BtnAdd->setText(QString::fromUtf8(text.Next));
    // Back is off on the two intro pages, which have nothing before them, and on the finish page,
    // where the work is already done. BtnBackClick relies on this and has no branch for these
    // pages.
    BtnBack->setEnabled(page != tsIntro && page != tsOpenIntro && page != tsFinish);
    BtnCancel->setEnabled(page != tsFinish && !FSettingUp);
    // Login has filled the combo by now. With no databases on the server, the choice of an
    // existing one is disabled.
    if (page == tsSqlSetup) {
        const bool any = cbExistDb->count() > 0;
        rbExistDb->setEnabled(any);
        cbExistDb->setEnabled(any);
    }
}

// Shows an error, moves the focus to the field at fault when one is given, and always returns
// false, so a check can report and leave in one statement: return Fail(...).
bool TFormAddLibrary::Fail(const QString& text, QWidget* focus, const QString& title) {
    FHost.ShowMessage(title, text, true, false);
    if (focus) {
        focus->setFocus();
    }
    return false;
}

// The connection behind FSqlDb, which must be set. That holds on the setup and open pages, since
// they are reached only through a successful Login. Don't keep the reference over another Login,
// which replaces the object.
TCvDB& TFormAddLibrary::Sql() {
    return *FSqlDb->NdxDb;
}

// Handles the forward button for whichever page is showing. The bool results of the page steps are
// not needed here, since each step changes page, accepts the dialog or shows its message itself.
void TFormAddLibrary::BtnAddClick() {
    CvGuard("FormAddLibrary.BtnAddClick: ", [&] {
        QWidget* page = NoteLibrary->currentWidget();
        if (page == tsIntro) {
            GotoPage(rbSqlServer->isChecked() ? tsSqlLogin : tsDefault);
        } else if (page == tsOpenIntro) {
            GotoPage(rbOpenSqlServerLibrary->isChecked() ? tsSqlLogin : tsOpenNdx);
        } else if (page == tsDefault) {
            CheckDefaultLibrary();
        } else if (page == tsSqlLogin) {
            // The order counts: the field check runs first, and the server is contacted only when
            // it passes.
            if (CheckLoginFields() && Login()) {
                if (Mode == amCreate) {
                    GotoPage(tsSqlSetup);
                } else {
                    // The user can come back here through the login page, perhaps with another
                    // server, so the old names are cleared before the new list is added.
                    cbOpenDb->clear();
                    cbOpenDb->addItems(ListUserDatabases(Sql()));
                    GotoPage(tsOpenDb);
                }
            }
        } else if (page == tsSqlSetup) {
            SetupSqlDatabase();
        } else if (page == tsOpenDb) {
            OpenSqlDatabase();
        } else if (page == tsOpenNdx) {
            OpenFolder();
        } else if (page == tsFinish) {
            accept();
        }
    });
}

// Follows the path back by page and mode, as the login page belongs to both wizards. Going back to
// the login page keeps the connection; it is replaced at the next Login.
void TFormAddLibrary::BtnBackClick() {
    QWidget* page = NoteLibrary->currentWidget();
    if (page == tsDefault) {
        GotoPage(tsIntro);
    } else if (page == tsSqlLogin) {
        GotoPage(Mode == amCreate ? tsIntro : tsOpenIntro);
    } else if (page == tsSqlSetup || page == tsOpenDb) {
        GotoPage(tsSqlLogin);
    } else if (page == tsOpenNdx) {
        GotoPage(tsOpenIntro);
    }
}

void TFormAddLibrary::btnGetSharedLocClick() {
    CvGuard("FormAddLibrary.btnGetSharedLocClick: ", [&] {
        QLineEdit* field = Mode == amCreate ? EditCatalogLoc : EditOpenLocation;
        // An empty optional means no folder was chosen, and the text in the field then stays as it
        // was.
        if (const std::optional<QString> folder = FHost.SelectFolder(field->text())) {
            field->setText(*folder);
        }
    });
}

void TFormAddLibrary::BtnSelWatchFolderClick() {
    CvGuard("FormAddLibrary.BtnSelWatchFolderClick: ", [&] {
        if (const std::optional<QString> folder = FHost.SelectFolder(EditWatchFolder->text())) {
            EditWatchFolder->setText(*folder);
        }
    });
}

void TFormAddLibrary::Finish(const QString& text) {
    lbFinish->setText(text);
    GotoPage(tsFinish);
}

// ---- Folder library -------------------------------------------------------------------------------

bool TFormAddLibrary::CheckDefaultLibrary() {
    // Works on trimmed text, as GetNewLibraryInfo does when it hands the values out, so what is
    // checked is what the caller receives.
    const QString watch = EditWatchFolder->text().trimmed();
    const QString location = EditCatalogLoc->text().trimmed();
    if (watch.isEmpty()) {
        return Fail(QStringLiteral("You must supply an initial watch folder for the new library"),
                    EditWatchFolder);
    }
    if (location.isEmpty()) {
        return Fail(QStringLiteral("You must supply an location to save the library"), EditCatalogLoc);
    }
    // A relative location would name another folder whenever the program starts elsewhere.
    if (QDir::isRelativePath(StoredPathToOsPath(location))) {
        // DefaultLibraryParent has to end with a separator, because the folder name is appended to
        // it directly, here and in GetNewLibraryInfo.
        return Fail(QStringLiteral("The library location must be a full folder path, such as ") +
                        DefaultLibraryParent() + QStringLiteral("My Photo Library"),
                    EditCatalogLoc);
    }
    // Paths compare exactly: another letter case is another folder here.
    if (IsASubDir(location, watch)) {
        return Fail(QStringLiteral("Your library cannot exist inside your watch folder.") + "\r\n" +
                        "You must specify a library location that is not in your watch folder.",
                    EditCatalogLoc);
    }
    // Creates the watch folder with any parents it lacks; an existing folder is left as it is. The
    // library folder is not made here: its path goes back to the caller of the wizard.
    QDir().mkpath(StoredPathToOsPath(watch));
    Finish("A new default library was created at " + location + ".");
    return true;
}

// ---- SQL Server ---------------------------------------------------------------------------------------

bool TFormAddLibrary::CheckLoginFields() {
    if (EditServerName->text().trimmed().isEmpty()) {
        return Fail(QStringLiteral("Please enter a server name or server ip address."), EditServerName);
    }
    // User and password are required only for SqlServer Authentication. The user name is trimmed,
    // so blanks alone are refused; the password is tested as typed, because spaces can be part of
    // it.
    if (cbAuthentication->currentIndex() == 1) {
        if (EditUserName->text().trimmed().isEmpty()) {
            return Fail(QStringLiteral("Please enter the database user name."), EditUserName);
        }
        if (EditPassword->text().isEmpty()) {
            return Fail(QStringLiteral("Please enter the database password."), EditPassword);
        }
    }
    return true;
}

bool TFormAddLibrary::Login() {
    // Builds a new connection object from the fields, runs the hook on it, logs in without naming
    // a database and lists the databases found. With Windows Authentication, user and password are
    // passed empty even if the greyed fields hold text.
    const bool sqlLogin = cbAuthentication->currentIndex() == 1;
    const QString user = sqlLogin ? EditUserName->text().trimmed() : QString();
    FSqlDb = std::make_unique<TAmDB>(dbADO, EditServerName->text().trimmed(), QString(), user,
                                     sqlLogin ? EditPassword->text() : QString());
    try {
        // Declared inside the try block so that the normal cursor is back before the catch block
        // shows its message.
        TWaitCursor wait;
        if (PrepareSqlConnection()) {
            PrepareSqlConnection()(Sql());
        }
        Sql().ADOLogin(FSqlDb->ServerName, QString(), FSqlDb->DatabasePassword, user);
        cbExistDb->clear();
        cbExistDb->addItems(ListUserDatabases(Sql()));
        // Selects the first database, or none when the list is empty; SetupSqlDatabase then finds
        // an empty text and asks for a choice.
        cbExistDb->setCurrentIndex(cbExistDb->count() > 0 ? 0 : -1);
    } catch (const std::exception& e) {
        // Drops the connection that failed. The wizard stays on the login page, so nothing uses
        // Sql() until another Login has succeeded.
        FSqlDb.reset();
        return Fail(
            QStringLiteral("Unable to login to the database.  Make sure your login information is correct.") +
                "\r\n" + "Details: " + ExceptionMessage(e),
            nullptr, QStringLiteral("Login Error"));
    }
    return true;
}

// Creates a database or takes an existing one, then stores the login. Cancel is off meanwhile and
// has to be enabled again on each way out, which is why the catch block repeats the two lines and
// rethrows to BtnAddClick.
bool TFormAddLibrary::SetupSqlDatabase() {
    FSettingUp = true;
    BtnCancel->setEnabled(false);
    TWaitCursor wait;
    bool done = false;
    try {
        if (rbCreateDb->isChecked()) {
            done = CreateNewSqlDatabase(EditDatabaseName->text().trimmed());
        } else if (cbExistDb->currentText().isEmpty()) {
            Fail(QStringLiteral("Please choose an existing database."));
        } else {
            UseExistingSqlDatabase(cbExistDb->currentText());
            done = true;
        }
        // The login is stored only after the database is ready, so a refused name or a failed
        // setup does not reach SaveSqlLogin.
        if (done) {
            SaveSqlLogin(ChosenDatabase);
        }
    } catch (...) {
        FSettingUp = false;
        BtnCancel->setEnabled(true);
        throw;
    }
    FSettingUp = false;
    BtnCancel->setEnabled(true);
    // Has to come after Cancel is enabled again: Finish goes through GotoPage, which disables
    // Cancel on the last page. In the reverse order it would end up enabled there.
    if (done) {
        Finish("A new Microsoft sql server library was created at " + SqlFolder + ".");
    }
    return done;
}

// Returns false after a message when the name is refused or taken, or when creating the database
// or its schema throws. The user stays on the setup page with the focus in the name field.
bool TFormAddLibrary::CreateNewSqlDatabase(const QString& name) {
    try {
        // The quoted text is not used. The call stands first so that an exception about the name
        // is reported by the catch block below before the server is asked anything.
        QuoteSqlIdentifier(name);
        if (SqlDatabaseExists(Sql(), name)) {
            return Fail("Database " + name + " already exists.  Please enter another database name.",
                        EditDatabaseName);
        }
        SqlFolder = CreateSqlServerDatabase(Sql(), name);
        FSqlDb->CreateNdxSchema();
        FSqlDb->CreateThumbnailSchema();
    } catch (const std::exception& e) {
        return Fail("Unable to create database " + name + ". " + ExceptionMessage(e), EditDatabaseName);
    }
    Sql().ADODB->DatabaseName = name;
    FSqlDb->DatabaseName = name;
    // Outside the try block, so an error while filling is not reported as a failed creation; it
    // passes through SetupSqlDatabase to the click handler. ChosenDatabase is set afterwards and
    // so names a database that has been filled.
    FillNewDatabase(cbImport->isChecked());
    ChosenDatabase = name;
    return true;
}

// Fills a new database in one of two ways: with a copy of the open library, or with the default
// tree and albums. The copy needs both an open index and an open library, so with either missing
// the defaults are written even though the import box is ticked.
void TFormAddLibrary::FillNewDatabase(bool import) {
    TCvDB& db = Sql();
    TCvIndexFile* open = FHost.OpenIndex();
    TAmDB* openDb = FHost.OpenLibrary();
    if (import && open && openDb) {
        // The preferences are read from the open library's own settings into a local object, which
        // is saved to the new database further down.
        TAmPrefs prefs;
        prefs.LoadFromDb(openDb->GetSettingsDb());
        TAmDB::PopulateMetaDataSearch(&db);
        open->CopyThumbnailsToDb(db, nullptr, {});
        open->SaveDbFromScratch(db);
        open->SaveAllArchiveInfo(db);
        TStaticSaver store;
        prefs.Save(&db, store);
        open->GetPicDirs().SaveToDb(db);
        open->CopyAlbumTreeToDb(db, 0);
        open->CopyBatchesToDb(db);
        return;
    }
    // A temporary index serves as the source of the defaults. Saving comes last, so that it covers
    // the albums and container nodes added by the calls before it.
    TCvIndexFile index;
    index.SetupDefaultTree(db);
    index.LoadDEfaultAlbums();
    index.AddSampleSmartAlbums();
    index.AddAndFixAlbumContainerNodes();
    index.SaveChangesToDb(db);
}

// Makes the named database current and creates the tables when LoadSchemaInfo finds none; a
// database that has its schema is not changed here. The switch must come first, since Login
// connected without a database name. It also stands outside the try block, so a failed switch
// reaches the caller.
void TFormAddLibrary::EnsureSchema(const QString& name) {
    UseSqlDatabase(Sql(), name);
    // The name is kept in two objects, the connection and the TAmDB around it, and both must be
    // set together, as CreateNewSqlDatabase does too.
    Sql().ADODB->DatabaseName = name;
    FSqlDb->DatabaseName = name;
    try {
        if (!FSqlDb->LoadSchemaInfo()) {
            FSqlDb->CreateNdxSchema();
            FSqlDb->CreateThumbnailSchema();
        }
    } catch (const std::exception& e) {
        // The library opens with what the database holds; the user has been told.
        FHost.ShowMessage(QStringLiteral("Error"),
                          "Unable to create database schema for database " + name + ". " +
                              ExceptionMessage(e),
                          true, false);
    }
}

void TFormAddLibrary::UseExistingSqlDatabase(const QString& name) {
    EnsureSchema(name);
    ChosenDatabase = name;
    SqlFolder = GetDatabaseLocation(Sql(), name);
    // Selects the database again, so the connection ends on it whatever the location query before
    // it did.
    UseSqlDatabase(Sql(), name);
}

// The login for the next start: the registry store keeps server, database and user, the secret
// store the password.
void TFormAddLibrary::SaveSqlLogin(const QString& name) {
    // SqlFolder must be set before this runs, as it is written below as DBDir; both ways through
    // SetupSqlDatabase see to that.
    FSqlDb->DatabaseName = name;
    FSqlDb->SaveLoginToRegistry();
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), QStringLiteral("DBDir"), SqlFolder);
}

bool TFormAddLibrary::OpenSqlDatabase() {
    const QString name = cbOpenDb->currentText();
    if (name.isEmpty()) {
        return Fail(QStringLiteral("Please choose an existing database."), cbOpenDb);
    }
    EnsureSchema(name);
    const QString folder = GetDatabaseLocation(Sql(), name);
    const bool sqlLogin = cbAuthentication->currentIndex() == 1;
    // The host gets the login from the fields, not this form's connection. They still hold what
    // Login used, because changing them means going back and logging in again before this page
    // returns.
    FHost.ChangeDbDir(folder, name, EditServerName->text().trimmed(),
                      sqlLogin ? EditUserName->text().trimmed() : QString(),
                      sqlLogin ? EditPassword->text() : QString(), true, true);
    // Reached only when the host's call returned; an exception from it leaves the wizard open on
    // this page.
    accept();
    return true;
}

// ---- Opening a folder ------------------------------------------------------------------------------

bool TFormAddLibrary::OpenFolder() {
    const QString location = EditOpenLocation->text().trimmed();
    if (location.isEmpty()) {
        return Fail(QStringLiteral("Please enter a location of the photo library to open."),
                    EditOpenLocation);
    }
    // A library folder is tried first, so a folder that passes both tests is opened as a library
    // and not as an older picture folder.
    if (IsPathADbDir(location)) {
        FHost.ChangeSqliteDbDir(location, true);
        accept();
        return true;
    }
    if (!IsPathAPicDir(location)) {
        return Fail(
            QStringLiteral("You must specify a path to an existing 5.x picture folder or a 7.x library."));
    }
    if (FHost.OpenOldPicDir(location)) {
        accept();
        return true;
    }
    // The host did not open the older folder. The wizard stays open without a message from here,
    // so another location can be tried.
    return false;
}

// ---- Entry routines --------------------------------------------------------------------------------

bool GetNewLibraryInfo(TLibraryHost& host, TNewLibraryInfo& info, bool watchFolderEditable) {
    return CvGuard("GetNewLibraryInfo: ", [&] {
        TFormAddLibrary form(host, TFormAddLibrary::amCreate, host.DialogParent());
        // A new library's name proposes a folder of that name in the default place.
        form.EditCatalogLoc->setText(info.Folder.isEmpty() ? DefaultLibraryParent() + info.Name
                                                           : info.Folder);
        form.EditWatchFolder->setText(info.WatchFolder);
        form.EditWatchFolder->setReadOnly(!watchFolderEditable);
        form.BtnSelWatchFolder->setVisible(watchFolderEditable);
        // Nothing has been written to info up to this point, so after a cancel the caller still
        // has its own values.
        if (form.exec() != QDialog::Accepted) {
            return false;
        }
        // The radio button still matches the path that was finished, because the last page offers
        // no way back to the intro page.
        info.SqlServer = form.rbSqlServer->isChecked();
        if (info.SqlServer) {
            // The SQL Server path never asks for a watch folder, so the proposed one is cleared
            // and not returned as if it had been chosen.
            info.WatchFolder.clear();
            info.Folder = form.SqlFolder;
            info.FileName = SqlServerLibraryFileName(form.ChosenDatabase);
            info.Name = SqlServerLibraryName(form.ChosenDatabase);
        } else {
            info.WatchFolder = form.EditWatchFolder->text().trimmed();
            info.Folder = form.EditCatalogLoc->text().trimmed();
            info.FileName = kNdxFileName;
        }
        return true;
    });
}

bool OpenLibrary(TLibraryHost& host) {
    return CvGuard("OpenLibrary: ", [&] {
        // The form does the opening itself through the host, so the result only says whether it
        // was accepted; there are no values to copy out.
        TFormAddLibrary form(host, TFormAddLibrary::amOpen, host.DialogParent());
        return form.exec() == QDialog::Accepted;
    });
}
