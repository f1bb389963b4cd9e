// "Manage Photo Libraries" over a history in a private registry store, with folder libraries
// built on disk and SQL Server libraries answered by a recording connection.
#include "admin/FormManageDatabases.h"

#include "AdminFixtures.h"
#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/db/LibADO.h"
#include "admin/DbHistory.h"
#include "admin/FormAddLibrary.h"
#include "common/PersonClick.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Notes each connection string it is opened with.
class NotingConnection : public dbtest::RecordingOdbcConnection {
public:
    // Keeps a reference, so the list must outlive the connection. All connections of one test
    // write to the same list.
    explicit NotingConnection(QStringList& opened) : FOpened(opened) {}
    void Open(const QString& connectionString, int timeout) override {
        // Noted before the base class opens, so the attempt is on record whatever the opening
        // does.
        FOpened << connectionString;
        RecordingOdbcConnection::Open(connectionString, timeout);
    }

private:
    QStringList& FOpened;
};

// Gives the dialog one open folder library and a history that starts empty. Connections to SQL
// Server are replaced through PrepareSqlConnection, so no server is needed: connection strings
// collect in Opened and statements in Sent.
class FormManageDatabasesTest : public ::testing::Test {
protected:
    void SetUp() override {
        OpenDb = std::make_unique<TAmDB>(dbSQLite);
        OpenDb->ConnectToDatabases(Library("open"), false);
        Host.Open = OpenDb.get();
        // The hook is reached through a returned reference and holds this fixture's address, so
        // TearDown must empty it before the fixture is gone.
        TFormAddLibrary::PrepareSqlConnection() = [this](TCvDB& db) {
            auto connection = std::make_unique<NotingConnection>(Opened);
            connection->Reply = [this](const QString& sql) {
                Sent << sql;
                // An empty result answers each statement, so the dialog has to cope with a server
                // that returns no data.
                return OdbcExecResult{};
            };
            db.ADODB->FConnection = std::move(connection);
            db.ADODB->SessionOptions.clear();
        };
    }
    void TearDown() override {
        TFormAddLibrary::PrepareSqlConnection() = {};
        OpenDb.reset();
    }
    // Creates the library on disk and returns its folder with the trailing slash. The database
    // object is local and is gone on return, so a test may open or delete the files afterwards.
    QString Library(const QString& name) {
        const QString folder = Dir.path() + "/" + name + "/";
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(folder, false);
        return folder;
    }
    static QStringList Names(const TFormManageDatabases& form) {
        QStringList names;
        for (int i = 0; i < form.lvDatabases->topLevelItemCount(); ++i) {
            names << form.lvDatabases->topLevelItem(i)->text(0);
        }
        return names;
    }

    adminfixtures::PrivateRegistry Registry;
    QTemporaryDir Dir;
    // Declared after Dir and so destroyed before it; Host holds only a plain pointer to this
    // library.
    std::unique_ptr<TAmDB> OpenDb;
    adminfixtures::FakeLibraryHost Host;
    QStringList Opened;
    QStringList Sent;
};

TEST_F(FormManageDatabasesTest, WithAnEmptyHistoryOnlyTheOpenLibraryIsListed) {
    TFormManageDatabases form(Host);
    EXPECT_EQ(Names(form), QStringList({Dir.path() + "/open/"}));
    EXPECT_EQ(form.CurrentRow(), 0);
    // The open library is row 0, and it can be neither opened again nor deleted from here.
    EXPECT_FALSE(form.BtnOpen->isEnabled());
    EXPECT_FALSE(form.BtnDelete->isEnabled());
    EXPECT_EQ(form.LbCatalogType->text(), "7.x Photo Library");
    EXPECT_EQ(form.LbAcctInfo->text(), "<Not Setup>");
    EXPECT_TRUE(form.LbCatalogSize->text().startsWith("Ndx="));
}

TEST_F(FormManageDatabasesTest, TheHistoryIsListedOnceWithoutMissingFolders) {
    // The comma checks that the history gives such a folder back as one entry with its name whole.
    const QString comma = Library("Trips, 2024");
    AddToDbHistory(comma, "am_ndx", dbkFolder, "", "", "");
    AddToDbHistory(Dir.path() + "/open", "am_ndx", dbkFolder, "", "", ""); // the open one
    // This folder was never created, so it must be missing from the list. The server entry after
    // it is listed even though its folder is not on this machine, because only folder libraries
    // are dropped that way.
    AddToDbHistory(Dir.path() + "/gone", "am_ndx", dbkFolder, "", "", "");
    AddToDbHistory("D:\\SQL\\", "Photos", dbkSqlServer, "pw", "ann", "srv");
    TFormManageDatabases form(Host);
    EXPECT_EQ(Names(form), QStringList({Dir.path() + "/open/", comma, "srv\\Photos"}));
    EXPECT_EQ(form.lvDatabases->topLevelItem(2)->text(2), "Microsoft SqlServer");
    EXPECT_EQ(form.lvDatabases->topLevelItem(1)->text(2), "7.x Photo Library");
    form.lvDatabases->setCurrentItem(form.lvDatabases->topLevelItem(1));
    EXPECT_EQ(form.LbCatalogLoc->text(), comma);
    EXPECT_TRUE(form.BtnOpen->isEnabled() && form.BtnDelete->isEnabled());
    // No step here selects the server's row, so the form opened this connection on its own, with
    // the account stored in the history.
    EXPECT_TRUE(Opened.last().contains("UID=ann;PWD=pw;"));
}

TEST_F(FormManageDatabasesTest, ASqlServerEntryEqualToTheOpenLibraryIsListedOnceAsRowZero) {
    AddToDbHistory("D:\\SQL\\", "Photos", dbkSqlServer, "", "", "srv");
    AddToDbHistory("D:\\SQL\\", "Other", dbkSqlServer, "", "", "srv");
    // Describes a server library without connecting to it. It is declared before the form, which
    // reaches it through Host.Open, and so outlives it.
    TAmDB open(dbADO, "srv", "Photos", "", "");
    open.DbFolder = "D:\\SQL\\";
    Host.Open = &open;
    TFormManageDatabases form(Host);
    // Both entries share server and folder, so the database name must tell them apart: Photos
    // merges with the open library and Other keeps its own row.
    EXPECT_EQ(Names(form), QStringList({"srv\\Photos", "srv\\Other"}));
    EXPECT_EQ(form.LbCatalogType->text(), "7.x Microsoft Sql Server Photo Library");
    // value(0) yields an empty string when nothing matched, so a statement that was not sent fails
    // the comparison instead of reading past the list.
    EXPECT_EQ(Sent.filter("sp_helpdb").value(0), "sp_helpdb N'Photos'");
}

TEST_F(FormManageDatabasesTest, DeletingASqlServerLibrarySendsNothingToItsServer) {
    AddToDbHistory("D:\\SQL\\", "Photos", dbkSqlServer, "", "", "far");
    TFormManageDatabases form(Host);
    form.show();
    form.lvDatabases->setCurrentItem(form.lvDatabases->topLevelItem(1));
    // Cleared only after the row is selected, so that whatever building the form and selecting
    // sent is not counted against Delete.
    Opened.clear();
    Sent.clear();
    EXPECT_TRUE(testsupport::clickOn(form.BtnDelete));
    ASSERT_EQ(Host.Shown.size(), 1);
    EXPECT_TRUE(
        Host.Shown[0].startsWith("Warning!: Are you sure you wish to delete the Photo Library: D:\\SQL\\"));
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_TRUE(Sent.isEmpty());
    // Only the history entry is dropped. No answer was scripted, and the host's reply then lets
    // the deletion go ahead.
    EXPECT_TRUE(LoadDbHistory().empty());
    EXPECT_EQ(Names(form), QStringList({Dir.path() + "/open/"}));
}

TEST_F(FormManageDatabasesTest, DeletingAFolderLibraryKeepsItsPicturesAndCancelKeepsAll) {
    const QString old = Library("old");
    QFile picture(old + "beach.jpg");
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();
    AddToDbHistory(old, "am_ndx", dbkFolder, "", "", "");
    TFormManageDatabases form(Host);
    form.show();
    form.lvDatabases->setCurrentItem(form.lvDatabases->topLevelItem(1));
    // The first click is cancelled and must leave the database file in place; the second is
    // confirmed.
    Host.Answers = {false, true};
    EXPECT_TRUE(testsupport::clickOn(form.BtnDelete));
    EXPECT_TRUE(QFileInfo(old + "am_ndx.sq3").isFile());
    EXPECT_TRUE(testsupport::clickOn(form.BtnDelete));
    EXPECT_FALSE(QFileInfo(old + "am_ndx.sq3").exists());
    // Comparing the full list of files shows that the library's other files went too, not just
    // am_ndx.sq3.
    EXPECT_EQ(QDir(old).entryList(QDir::Files), QStringList({"beach.jpg"}));
    EXPECT_TRUE(LoadDbHistory().empty());
    EXPECT_EQ(Names(form), QStringList({Dir.path() + "/open/"}));
}

TEST_F(FormManageDatabasesTest, OpenSwitchesWithoutAddingToTheHistory) {
    const QString other = Library("other");
    AddToDbHistory(other, "am_ndx", dbkFolder, "", "", "");
    TFormManageDatabases form(Host);
    form.show();
    form.lvDatabases->setCurrentItem(form.lvDatabases->topLevelItem(1));
    EXPECT_TRUE(testsupport::clickOn(form.BtnOpen));
    // The call carries the folder, the database name and three empty fields, as the history entry
    // was stored with three empty strings. The word noadd is what keeps the switch from adding to
    // the history.
    EXPECT_EQ(Host.Calls, QStringList({"change|" + other + "|am_ndx||||noadd|folder"}));
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

} // namespace
