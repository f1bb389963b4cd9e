// The library wizard: its pages, the folder-library checks, opening a folder, and the SQL Server
// pages over a recording connection (T-SQL as text) or a real ODBC source (the SQLite driver).
#include "admin/FormAddLibrary.h"

#include "AdminFixtures.h"
#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/DbEnvironment.h"
#include "Library/Utils/db/LibADO.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "common/PersonClick.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>

namespace {

// Builds a reply with exactly one result set. With no rows, as in Table({"name"}, {}), the set
// still has its columns, which reads as "nothing found"; a default OdbcExecResult has no set at
// all.
OdbcExecResult Table(const QStringList& columns, const std::vector<QVariantList>& rows) {
    OdbcExecResult result;
    OdbcResultSet set;
    for (const QString& column : columns) {
        set.Columns.push_back({column, 0});
    }
    for (const QVariantList& row : rows) {
        set.Rows.push_back(std::vector<QVariant>(row.begin(), row.end()));
    }
    result.Sets.push_back(set);
    return result;
}

// A server with the databases named, one of which ("Photos") already holds a library.
struct FakeServer {
    // The first four are the server's own databases, which the wizard must leave out of its lists.
    // The other three are user databases, with a plain name, a space and a hyphen.
    QStringList Databases = {"master", "tempdb", "model", "msdb", "Photos", "My Photos", "family-2024"};
    // The connection of the last login while it is open; the statements it was sent stay
    // readable after the wizard closed it.
    dbtest::RecordingOdbcConnection* Recorder = nullptr;
    QStringList Sent;
    // While a connection is open this refers to the recorder's own list, so fetch it again after
    // any step that may close the connection rather than holding on to the reference.
    const QStringList& Statements() const { return Recorder ? Recorder->Statements : Sent; }
    // Chooses the answer from the exact text or the beginning of the statement, so a change in the
    // wizard's SQL wording shows up here. Anything not recognised, such as "use" or CREATE
    // statements, gets an empty result and no error.
    OdbcExecResult Reply(const QString& sql) {
        if (sql == "select * from sysdatabases") {
            std::vector<QVariantList> rows;
            for (const QString& name : Databases) {
                rows.push_back({name});
            }
            return Table({"name"}, rows);
        }
        if (sql.startsWith("select * from sysdatabases where name = ")) {
            for (const QString& name : Databases) {
                // The N' in front anchors the whole name: a lookup of N'My Photos' does not end in
                // N'Photos'. The file name in the reply is where the wizard's folder and .mdf name
                // come from, for example D:\SQL\DATA\Photos.mdf.
                if (sql.endsWith("N'" + name + "'")) {
                    return Table({"name", "filename"}, {{name, "D:\\SQL\\DATA\\" + name + ".mdf"}});
                }
            }
            // Columns but no rows: the database does not exist, so its name is free.
            return Table({"name", "filename"}, {});
        }
        // Finding db_info among the objects marks the database as already holding a library.
        // Without the flag this falls through to the empty result.
        if (sql.startsWith("select * from sysobjects") && Library) {
            return Table({"name"}, {{"db_info"}});
        }
        if (sql == "select * from db_info") {
            return Table({"database_id", "schema_version", "last_cleanup_dt", "schema_mod_dt",
                          "last_product_refresh_dt", "library_name"},
                         {{"{11111111-2222-3333-4444-555555555555}", "7.0.4.3", 0.0, 0.0, 0.0, "Photos"}});
        }
        return {};
    }
    // Not tied to one database: once set, whichever database the wizard uses answers as holding a
    // library.
    bool Library = false;
};

// Hands its statements to the server when the wizard lets go of the connection.
class KeptRecorder : public dbtest::RecordingOdbcConnection {
public:
    // Keeps only a reference, so the server must outlive every recorder made for it.
    explicit KeptRecorder(FakeServer& server) : FServer(server) {}
    ~KeptRecorder() override {
        // A new login sets Server.Recorder before the old connection is replaced. The old recorder
        // is then destroyed while the pointer already names its successor, and without this check
        // it would clear that pointer and overwrite Sent.
        if (FServer.Recorder == this) {
            FServer.Sent = Statements;
            FServer.Recorder = nullptr;
        }
    }

private:
    FakeServer& FServer;
};

// Runs the real wizard against a scripted host and server. Clicks go to the form; what it shows or
// asks of the application lands in Host.Shown and Host.Calls, and its SQL lands in the recorder
// behind Server. The tests then compare those records with the page reached and, where it matters,
// with the private registry.
class FormAddLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook replaces the connection of each database object handed to it, so no SQL Server
        // is needed. Every preparation makes a new recorder, so statements from an earlier login
        // are not in the new list.
        TFormAddLibrary::PrepareSqlConnection() = [this](TCvDB& db) {
            auto recorder = std::make_unique<KeptRecorder>(Server);
            Server.Recorder = recorder.get();
            // Calls back into Server for each statement, so changes to Databases or Library take
            // effect at once, even after login. A test can also replace Reply on the open
            // recorder, but the next login brings this one back.
            recorder->Reply = [this](const QString& sql) { return Server.Reply(sql); };
            db.ADODB->FConnection = std::move(recorder);
            db.ADODB->SessionOptions.clear();
        };
    }
    // The hook belongs to the wizard class and not to the fixture, and the lambda holds this. Left
    // in place, it would point to a destroyed fixture in the next test.
    void TearDown() override { TFormAddLibrary::PrepareSqlConnection() = {}; }
    QString Page(const TFormAddLibrary& form) const {
        return form.NoteLibrary->currentWidget()->objectName();
    }
    // Needs the intro page showing with the SQL Server choice already clicked; otherwise the first
    // click leads to the folder page. The second click does the login. No user or password is
    // filled in, so the form's initial authentication must not ask for them.
    void LogIn(TFormAddLibrary& form) {
        EXPECT_TRUE(testsupport::clickOn(form.BtnAdd)); // intro -> login
        form.EditServerName->setText("srv");
        EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
    }
    // Ignores case, so it catches "create table" as well as "CREATE DATABASE". An empty list means
    // that neither a database nor a table was made.
    QStringList Creates() const { return Server.Statements().filter("CREATE", Qt::CaseInsensitive); }

    adminfixtures::PrivateRegistry Registry;
    // Before the host: a connection the host keeps is closed while the server still listens.
    FakeServer Server;
    adminfixtures::FakeLibraryHost Host;
    QTemporaryDir Dir;
};

TEST_F(FormAddLibraryTest, NextAndBackWalkThePagesWithTheirCaptions) {
    // One action and the state expected after it. The rows of a list run on the same form, so each
    // starts from the page the previous one reached.
    struct Step {
        const char* action; // "next", "back" or a radio to click first
        const char* page;
        const char* next;
        bool back, cancel, heading;
    };
    // The first row checks the opening page without clicking. Going back from tsSqlSetup passes
    // through tsSqlLogin before the intro, since it retraces the branch taken and does not jump to
    // the start.
    const std::vector<Step> create = {
        {"", "tsIntro", "Next >", false, true, false},
        {"next", "tsDefault", "Create", true, true, true},
        {"back", "tsIntro", "Next >", false, true, false},
        {"rbSqlServer", "tsSqlLogin", "Next >", true, true, true},
        {"next", "tsSqlSetup", "Create", true, true, true},
        {"back", "tsSqlLogin", "Next >", true, true, true},
        {"back", "tsIntro", "Next >", false, true, false},
    };
    const std::vector<Step> open = {
        {"", "tsOpenIntro", "Next >", false, true, false},
        {"next", "tsOpenNdx", "Open", true, true, true},
        {"back", "tsOpenIntro", "Next >", false, true, false},
        {"rbOpenSqlServerLibrary", "tsSqlLogin", "Next >", true, true, true},
        {"next", "tsOpenDb", "Open", true, true, true},
        {"back", "tsSqlLogin", "Next >", true, true, true},
        {"back", "tsOpenIntro", "Next >", false, true, false},
    };
    for (const auto& [mode, steps] :
         {std::pair{TFormAddLibrary::amCreate, create}, std::pair{TFormAddLibrary::amOpen, open}}) {
        TFormAddLibrary form(Host, mode);
        form.show();
        // Filled in beforehand because the "next" rows on the login page only click, and an empty
        // server name would stop them there.
        form.EditServerName->setText("srv");
        for (const Step& step : steps) {
            const QString action = step.action;
            if (action == "next") {
                EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
            } else if (action == "back") {
                EXPECT_TRUE(testsupport::clickOn(form.BtnBack));
            } else if (!action.isEmpty()) {
                // The action is the radio's object name. Choosing it does not turn the page, so
                // Next is clicked as well.
                EXPECT_TRUE(testsupport::clickOn(form.findChild<QRadioButton*>(action)));
                EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
            }
            EXPECT_EQ(Page(form), step.page) << step.action;
            EXPECT_EQ(form.BtnAdd->text(), step.next) << step.page;
            EXPECT_EQ(form.BtnBack->isEnabled(), step.back) << step.page;
            EXPECT_EQ(form.BtnCancel->isEnabled(), step.cancel) << step.page;
            EXPECT_EQ(!form.LabelHdg->isHidden(), step.heading) << step.page;
        }
    }
    TFormAddLibrary form(Host, TFormAddLibrary::amCreate);
    EXPECT_EQ(form.windowTitle(), "Create Photo Library");
    // Jumps straight to the last page, so its buttons are checked without creating a library. By
    // this page the library exists in a real run, hence neither Back nor Cancel.
    form.GotoPage(form.tsFinish);
    EXPECT_EQ(form.BtnAdd->text(), "Finish");
    EXPECT_FALSE(form.BtnBack->isEnabled() || form.BtnCancel->isEnabled());
    EXPECT_EQ(TFormAddLibrary(Host, TFormAddLibrary::amOpen).windowTitle(), "Open Photo Library");
}

TEST_F(FormAddLibraryTest, TheFolderLibraryIsChecked) {
    const QString watch = Dir.path() + "/Pictures";
    struct Case {
        const char* name;
        QString location, watchFolder;
        QString box; // empty: the finish page
    };
    // A single blank counts as no watch folder. The trailing slash in the third row must not hide
    // that both paths are the same. The last row passes because folder names are compared with
    // case: PICTURES/lib is not inside Pictures.
    const std::vector<Case> cases = {
        {"no watch folder", Dir.path() + "/lib", " ",
         "Error: You must supply an initial watch folder for the new library"},
        {"no location", "", watch, "Error: You must supply an location to save the library"},
        {"the watch folder itself", watch + "/", watch,
         "Error: Your library cannot exist inside your watch folder."},
        {"inside it", watch + "/lib", watch, "Error: Your library cannot exist inside your watch folder."},
        {"relative", "My Photo Library #2", watch, "Error: The library location must be a full folder path"},
        {"other letter case", Dir.path() + "/PICTURES/lib", watch, ""},
    };
    for (const Case& c : cases) {
        // The host is shared by all rows while the form is new for each, so messages from the row
        // before must go first.
        Host.Shown.clear();
        TFormAddLibrary form(Host, TFormAddLibrary::amCreate);
        form.show();
        EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
        form.EditCatalogLoc->setText(c.location);
        form.EditWatchFolder->setText(c.watchFolder);
        EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
        if (c.box.isEmpty()) {
            EXPECT_TRUE(Host.Shown.isEmpty()) << c.name;
            EXPECT_EQ(Page(form), "tsFinish") << c.name;
            EXPECT_EQ(form.lbFinish->text(), "A new default library was created at " + c.location + ".");
            // Nothing in the test makes this folder, so it exists only if the wizard created it.
            EXPECT_TRUE(QFileInfo(watch).isDir());
        } else {
            ASSERT_EQ(Host.Shown.size(), 1) << c.name;
            // Only the beginning is compared, so a message may carry more text after it.
            EXPECT_TRUE(Host.Shown[0].startsWith(c.box)) << c.name << ": " << Host.Shown[0].toStdString();
            EXPECT_EQ(Page(form), "tsDefault") << c.name;
        }
    }
}

TEST_F(FormAddLibraryTest, GetNewLibraryInfoReturnsTheFolderLibrary) {
    // GetNewLibraryInfo() makes its own form and returns only when that is finished, so the clicks
    // have to be registered before the call.
    adminfixtures::WhenShown<TFormAddLibrary>([this](TFormAddLibrary& form) {
        // The library's name is proposed as a folder of the default place, never a bare name.
        EXPECT_EQ(form.EditCatalogLoc->text(), DefaultLibraryParent() + "My Photo Library");
        // A watch folder handed in by the caller is fixed: the field can't be typed in and its
        // browse button is gone.
        EXPECT_TRUE(form.EditWatchFolder->isReadOnly());
        EXPECT_TRUE(form.BtnSelWatchFolder->isHidden());
        // Three clicks in all: from the intro to the folder page, then Create, then Finish. The
        // location is changed between the first two, while its page is showing.
        EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
        form.EditCatalogLoc->setText(Dir.path() + "/New Library");
        EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
        EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
    });
    // Goes in with a proposed name and the watch folder and comes back filled in. The name stays
    // as proposed even though the folder is changed to "New Library".
    TNewLibraryInfo info{"My Photo Library", Dir.path() + "/old pics", {}, {}, false};
    ASSERT_TRUE(GetNewLibraryInfo(Host, info, false));
    EXPECT_EQ(info.Name, "My Photo Library");
    EXPECT_EQ(info.Folder, Dir.path() + "/New Library");
    EXPECT_EQ(info.FileName, "am_ndx.sq3");
    EXPECT_EQ(info.WatchFolder, Dir.path() + "/old pics");
    EXPECT_FALSE(info.SqlServer);
}

TEST_F(FormAddLibraryTest, OpeningAFolderTellsWhatItHolds) {
    const QString library = Dir.path() + "/library";
    const QString former = Dir.path() + "/former";
    const QString neither = Dir.path() + "/neither";
    QDir().mkpath(library);
    QDir().mkpath(former + "/Ndx");
    QDir().mkpath(neither);
    // Empty files are enough, since folders are told apart by which file they contain. Opening for
    // writing creates the file, and the temporary QFile closes it again.
    QFile(library + "/am_ndx.sq3").open(QIODevice::WriteOnly);
    QFile(former + "/Ndx/corvane.cnx").open(QIODevice::WriteOnly);
    struct Case {
        QString location;
        QString box;
        QString call;
    };
    // Blanks count as empty. A folder with neither file gives an error, one with am_ndx.sq3 is
    // opened as a library, and one with Ndx/corvane.cnx takes the path for former versions.
    const std::vector<Case> cases = {
        {"  ", "Error: Please enter a location of the photo library to open.", ""},
        {neither, "Error: You must specify a path to an existing 5.x picture folder or a 7.x library.", ""},
        {library, "", "sqlite|" + library + "|add"},
        {former, "", "old|" + former},
    };
    for (const Case& c : cases) {
        Host.Shown.clear();
        Host.Calls.clear();
        TFormAddLibrary form(Host, TFormAddLibrary::amOpen);
        form.show();
        EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
        form.EditOpenLocation->setText(c.location);
        EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
        EXPECT_EQ(Host.Shown, c.box.isEmpty() ? QStringList() : QStringList{c.box});
        EXPECT_EQ(Host.Calls, c.call.isEmpty() ? QStringList() : QStringList{c.call});
        // The dialog is accepted exactly when the host was asked to open something; after an error
        // it stays open for another try.
        EXPECT_EQ(form.result() == QDialog::Accepted, !c.call.isEmpty());
    }
}

TEST_F(FormAddLibraryTest, LoginChecksFocusTheFieldNamed) {
    struct Case {
        QString server, user, password;
        bool sqlLogin;
        QString box;
        const char* focus;
    };
    // Each row fills in one field more than the last, so it gets past the earlier checks: server,
    // then user, then password. A lone blank counts as missing.
    const std::vector<Case> cases = {
        {" ", "", "", false, "Error: Please enter a server name or server ip address.", "EditServerName"},
        {"srv", " ", "", true, "Error: Please enter the database user name.", "EditUserName"},
        {"srv", "ann", "", true, "Error: Please enter the database password.", "EditPassword"},
    };
    for (const Case& c : cases) {
        Host.Shown.clear();
        TFormAddLibrary form(Host, TFormAddLibrary::amCreate);
        form.show();
        EXPECT_TRUE(testsupport::clickOn(form.rbSqlServer));
        EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
        // Index 1 is the login with user name and password, index 0 the one without, where the
        // user field is disabled.
        form.cbAuthentication->setCurrentIndex(c.sqlLogin ? 1 : 0);
        EXPECT_EQ(form.EditUserName->isEnabled(), c.sqlLogin);
        form.EditServerName->setText(c.server);
        form.EditUserName->setText(c.user);
        form.EditPassword->setText(c.password);
        EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
        EXPECT_EQ(Host.Shown, QStringList{c.box});
        // The form's own focusWidget() is asked because it remembers the focused field even when
        // the window is not active, as can happen in a test run.
        ASSERT_TRUE(form.focusWidget());
        EXPECT_EQ(form.focusWidget()->objectName(), c.focus);
        EXPECT_EQ(Page(form), "tsSqlLogin");
    }
}

TEST_F(FormAddLibraryTest, LoginOverARealOdbcSourceListsItsDatabasesAndAnUnreachableOneIsReported) {
    dbtest::TempFolder folder;
    const QString file = folder.File("server.db");
    {
        // The block closes the seeding connection before the wizard opens the same file.
        // sysdatabases is an ordinary table here, so the wizard's query runs unchanged on SQLite.
        TCvDB seed(dbADO);
        seed.ADODB->OdbcDriver = "SQLite3";
        seed.ADODB->SessionOptions.clear();
        seed.ADOLogin("localhost", file, "", "");
        seed.ExecSQL("create table sysdatabases (name TEXT, filename TEXT)");
        // Two system names around one user database, so only "Holiday Photos" may be listed.
        for (const char* name : {"master", "Holiday Photos", "msdb"}) {
            seed.ExecSQL(QString("insert into sysdatabases values ('%1', '')").arg(name));
        }
    }
    QString driver = "SQLite3";
    // Replaces the recorder set up by the fixture with a real connection. It captures driver by
    // reference, so assigning a new name below changes the next login without setting the hook
    // again.
    TFormAddLibrary::PrepareSqlConnection() = [&](TCvDB& db) {
        db.ADODB->OdbcDriver = driver;
        db.ADODB->OdbcOptions = "Database=" + file + ";";
        db.ADODB->SessionOptions.clear();
    };
    TFormAddLibrary form(Host, TFormAddLibrary::amOpen);
    form.show();
    EXPECT_TRUE(testsupport::clickOn(form.rbOpenSqlServerLibrary));
    LogIn(form);
    EXPECT_TRUE(Host.Shown.isEmpty()) << Host.Shown.join('|').toStdString();
    EXPECT_EQ(Page(form), "tsOpenDb");
    ASSERT_EQ(form.cbOpenDb->count(), 1);
    EXPECT_EQ(form.cbOpenDb->itemText(0), "Holiday Photos");

    driver = "No Such Driver";
    // Going back and forward again forces a second login, this time with the missing driver. It
    // must end in a message on the login page and not on the list left from the first login.
    EXPECT_TRUE(testsupport::clickOn(form.BtnBack));
    EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
    ASSERT_EQ(Host.Shown.size(), 1);
    // The text after "Details: " comes from the ODBC side and can differ between machines, so the
    // comparison stops there.
    EXPECT_TRUE(
        Host.Shown[0].startsWith("Login Error: Unable to login to the database.  Make sure your login "
                                 "information is correct.\r\nDetails: "));
    EXPECT_EQ(Page(form), "tsSqlLogin");
}

TEST_F(FormAddLibraryTest, AnExistingNameIsRefusedBeforeAnythingIsCreated) {
    TFormAddLibrary form(Host, TFormAddLibrary::amCreate);
    form.show();
    EXPECT_TRUE(testsupport::clickOn(form.rbSqlServer));
    LogIn(form);
    ASSERT_EQ(Page(form), "tsSqlSetup");
    EXPECT_EQ(form.EditDatabaseName->text(), "am_ndx");
    // This name is in Server.Databases, so the lookup returns a row and the wizard must stop
    // before sending any CREATE.
    form.EditDatabaseName->setText("Photos");
    EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
    EXPECT_EQ(Host.Shown,
              QStringList({"Error: Database Photos already exists.  Please enter another database name."}));
    EXPECT_TRUE(Creates().isEmpty());
    EXPECT_EQ(Page(form), "tsSqlSetup");
    // Cancel must be usable after a refusal, so that the user can leave or try another name.
    EXPECT_TRUE(form.BtnCancel->isEnabled());
}

TEST_F(FormAddLibraryTest, ExistingDatabasesAreListedWhateverTheirNamesAndUsedAsTheyAre) {
    // Makes the chosen database answer as already holding a library, which is why no CREATE may be
    // sent further down.
    Server.Library = true;
    adminfixtures::WhenShown<TFormAddLibrary>([this](TFormAddLibrary& form) {
        EXPECT_TRUE(testsupport::clickOn(form.rbSqlServer));
        LogIn(form);
        QStringList listed;
        for (int i = 0; i < form.cbExistDb->count(); ++i) {
            listed << form.cbExistDb->itemText(i);
        }
        // The four system databases are left out, and the rest keep the server's order.
        EXPECT_EQ(listed, QStringList({"Photos", "My Photos", "family-2024"}));
        EXPECT_TRUE(form.rbExistDb->isEnabled());
        EXPECT_TRUE(testsupport::clickOn(form.rbExistDb));
        form.cbExistDb->setCurrentText("Photos");
        EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
        EXPECT_EQ(Page(form), "tsFinish");
        // The folder is the path part of the file the server reported: D:\SQL\DATA\Photos.mdf
        // splits into this and the file name Photos.mdf checked below.
        EXPECT_EQ(form.lbFinish->text(),
                  "A new Microsoft sql server library was created at D:\\SQL\\DATA\\.");
        EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
    });
    TNewLibraryInfo info{"My Photo Library", "/pics", {}, {}, false};
    ASSERT_TRUE(GetNewLibraryInfo(Host, info, true));
    EXPECT_EQ(info.Name, "Microsoft Sql Server Library Photos");
    EXPECT_EQ(info.FileName, "Photos.mdf");
    EXPECT_EQ(info.Folder, "D:\\SQL\\DATA\\");
    // Went in as "/pics" and is cleared: a SQL Server library returns no watch folder.
    EXPECT_TRUE(info.WatchFolder.isEmpty());
    EXPECT_TRUE(info.SqlServer);
    EXPECT_TRUE(Creates().isEmpty()); // the library tables stay as they are
    // The brackets let names with blanks or hyphens through, as family-2024 shows further down.
    EXPECT_TRUE(Server.Statements().contains("use [Photos]"));

    // A hyphenated name is usable too.
    TFormAddLibrary form(Host, TFormAddLibrary::amCreate);
    form.show();
    EXPECT_TRUE(testsupport::clickOn(form.rbSqlServer));
    LogIn(form);
    EXPECT_TRUE(testsupport::clickOn(form.rbExistDb));
    form.cbExistDb->setCurrentText("family-2024");
    EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
    EXPECT_TRUE(Server.Statements().contains("use [family-2024]"));
    EXPECT_EQ(Page(form), "tsFinish");
}

TEST_F(FormAddLibraryTest, WithNoUserDatabasesUseExistingIsDisabled) {
    // With only system databases nothing is left to list, so both the choice and its box must be
    // disabled.
    Server.Databases = {"master", "tempdb", "model", "msdb"};
    TFormAddLibrary form(Host, TFormAddLibrary::amCreate);
    form.show();
    EXPECT_TRUE(testsupport::clickOn(form.rbSqlServer));
    LogIn(form);
    ASSERT_EQ(Page(form), "tsSqlSetup");
    EXPECT_FALSE(form.rbExistDb->isEnabled());
    EXPECT_FALSE(form.cbExistDb->isEnabled());
}

} // namespace

namespace {

TEST_F(FormAddLibraryTest, ANewDatabaseIsCreatedWithItsSchemaAndTheLoginKeepsNoPasswordInTheRegistry) {
    TFormAddLibrary form(Host, TFormAddLibrary::amCreate);
    form.show();
    EXPECT_TRUE(testsupport::clickOn(form.rbSqlServer));
    EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
    form.EditServerName->setText("srv");
    form.cbAuthentication->setCurrentIndex(1);
    form.EditUserName->setText("ann");
    form.EditPassword->setText("s3cret");
    EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
    ASSERT_EQ(Page(form), "tsSqlSetup");
    form.EditDatabaseName->setText("New Photos");
    // Unticked so that only the empty schema is made; copying the open library has its own test.
    form.cbImport->setChecked(false);
    Server.Databases << "New Photos"; // the server knows it once created
    // Possible only after login, since the recorder does not exist before it. The name is already
    // in Databases, so this hides it until a CREATE DATABASE has been recorded; from then on
    // Server.Reply() finds it and supplies the file path that ends up in DBDir.
    Server.Recorder->Reply = [this](const QString& sql) {
        if (sql == "use master" && !Server.Recorder->Statements.filter("CREATE DATABASE").isEmpty()) {
            return OdbcExecResult{};
        }
        if (sql.startsWith("select * from sysdatabases where name = ") &&
            Server.Recorder->Statements.filter("CREATE DATABASE").isEmpty()) {
            return Table({"name"}, {}); // not there before
        }
        return Server.Reply(sql);
    };
    EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
    EXPECT_TRUE(Host.Shown.isEmpty()) << Host.Shown.join('|').toStdString();
    EXPECT_EQ(Page(form), "tsFinish");
    const QStringList& sent = Server.Recorder->Statements;
    // The leading blank is part of the statement, and indexOf() compares whole entries, so it must
    // match exactly.
    const qsizetype create = sent.indexOf(" CREATE DATABASE [New Photos]");
    ASSERT_GE(create, 0);
    EXPECT_EQ(sent[create + 1], "ALTER DATABASE [New Photos] SET COMPATIBILITY_LEVEL = 100");
    // indexOf() gives -1 when nothing matches, so this checks both that the statement was sent and
    // that it came after the creation.
    EXPECT_TRUE(sent.indexOf("use [New Photos]") > create);
    EXPECT_FALSE(sent.filter(QRegularExpression("^create table", QRegularExpression::CaseInsensitiveOption))
                     .isEmpty());
    const QString key = GetAppRegistryKey();
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, "DatabaseName"), "New Photos");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, "DatabaseUser"), "ann");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, "DBDir"), "D:\\SQL\\DATA\\");
    // Searches the whole settings file, so the password would be found under any key. It must
    // still be readable by server, database and user, as the last check shows.
    QFile settings(Registry.Path() + "/user.ini");
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains("s3cret"));
    EXPECT_FALSE(RegistryValueExists(HKEY_CURRENT_USER, key, "DatabasePassword"));
    EXPECT_EQ(ReadSqlServerPassword("srv", "New Photos", "ann"), "s3cret");
}

TEST_F(FormAddLibraryTest, ImportCopiesTheOpenLibraryIntoTheNewDatabase) {
    TPictureModule module;
    TAmDB open(dbSQLite);
    open.ConnectToDatabases(Dir.path() + "/open", false);
    TCvIndexFile index;
    // One folder and one picture, tied together by the id P1, are enough to give both tables a row
    // to copy.
    TPicDir* dir = index.GetPicDirs().AddPicDir("P1", ComputerName);
    dir->FPath = "/pics/";
    index.AddNewPic(TPict::CreateWithInit("/pics/beach.jpg"), false)->picdir_id = "P1";
    // The host only borrows these. They are declared before the form, so they are still alive
    // while it copies from them and when it closes.
    Host.Open = &open;
    Host.Index = &index;
    TFormAddLibrary form(Host, TFormAddLibrary::amCreate);
    form.show();
    EXPECT_TRUE(testsupport::clickOn(form.rbSqlServer));
    LogIn(form);
    form.EditDatabaseName->setText("Copy");
    // The same two-stage answer as for an empty database: no rows until the CREATE is recorded,
    // then a row with the file path. The import box is not touched, so this covers its initial
    // state.
    Server.Recorder->Reply = [this](const QString& sql) {
        const bool created = !Server.Recorder->Statements.filter("CREATE DATABASE").isEmpty();
        if (sql.startsWith("select * from sysdatabases where name = ")) {
            return created ? Table({"name", "filename"}, {{"Copy", "D:\\SQL\\Copy.mdf"}})
                           : Table({"name"}, {});
        }
        return Server.Reply(sql);
    };
    EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
    EXPECT_TRUE(Host.Shown.isEmpty()) << Host.Shown.join('|').toStdString();
    EXPECT_EQ(Page(form), "tsFinish");
    const QStringList& sent = Server.Recorder->Statements;
    // The ^ ties the match to the start of a statement, so a mention of the table elsewhere does
    // not count. The statements are printed on failure to show what was sent.
    EXPECT_FALSE(
        sent.filter(QRegularExpression("^insert into pictures", QRegularExpression::CaseInsensitiveOption))
            .isEmpty())
        << sent.join("\n").toStdString();
    EXPECT_FALSE(sent.filter(QRegularExpression("^insert into picture_dirs",
                                                QRegularExpression::CaseInsensitiveOption))
                     .isEmpty());
    EXPECT_FALSE(
        sent.filter(QRegularExpression("insert into settings", QRegularExpression::CaseInsensitiveOption))
            .isEmpty());
}

TEST_F(FormAddLibraryTest, TheBrowseButtonsFillTheirFieldsAndCancelLeavesThem) {
    // The browse buttons are on the page after the first.
    TFormAddLibrary create(Host, TFormAddLibrary::amCreate);
    create.show();
    EXPECT_TRUE(testsupport::clickOn(create.BtnAdd));
    // A script of answers: each browse click takes the next folder, so the order must match the
    // clicks below. The third click finds the list empty, which acts as a cancel, and the first
    // location must remain.
    Host.Folders = {"/data/library", "/data/pictures"};
    EXPECT_TRUE(testsupport::clickOn(create.btnGetSharedLoc));
    EXPECT_TRUE(testsupport::clickOn(create.BtnSelWatchFolder));
    EXPECT_TRUE(testsupport::clickOn(create.btnGetSharedLoc)); // cancelled: no folder left in the script
    EXPECT_EQ(create.EditCatalogLoc->text(), "/data/library");
    EXPECT_EQ(create.EditWatchFolder->text(), "/data/pictures");
    TFormAddLibrary open(Host, TFormAddLibrary::amOpen);
    open.show();
    EXPECT_TRUE(testsupport::clickOn(open.BtnAdd));
    // The first form used up the script, so the second needs its own entry.
    Host.Folders = {"/data/other"};
    EXPECT_TRUE(testsupport::clickOn(open.BtnOpenLocation));
    EXPECT_EQ(open.EditOpenLocation->text(), "/data/other");
}

} // namespace
