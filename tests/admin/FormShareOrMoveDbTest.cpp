// Sharing and attaching libraries over an injected mount table: Dir/net is a cifs mount, the
// rest of the disk is local. SQL Server logins are answered by a recording connection.
#include "admin/FormShareOrMoveDb.h"

#include "AdminFixtures.h"
#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/DbEnvironment.h"
#include "Library/Utils/db/LibADO.h"
#include "Library/Utils/system/LibRegistry.h"
#include "admin/DbHistory.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

// Drives the share, move and attach forms by filling in their widgets and calling the button
// handlers directly, with no event loop. ShareHost stands in for the main program and writes down
// the requests it gets as bar-separated strings, so one comparison checks both the arguments and
// their order. The fixture supplies the mount table, a private registry and libraries made on
// disk. Each test then reads back the current page, the messages in Host.Shown, the recorded
// calls, and the files or registry values left behind.
class ShareHost : public adminfixtures::Scripted<TShareHost> {
public:
    TAmDB* OpenLibrary() override { return Open; }
    TCvIndexFile* OpenIndex() override { return &Index; }
    void ChangeDbDir(const QString&, const QString&, const QString&, const QString&, const QString&, bool,
                     bool) override {}
    // The last field tells the two callers apart: a move is expected to pass noadd and an attach
    // add.
    void ChangeSqliteDbDir(const QString& folder, bool addToHistory) override {
        Calls << "sqlite|" + folder + (addToHistory ? "|add" : "|noadd");
    }
    void CreateAndOpenNewDb(const QString& name, const QString& folder, const QString& fileName,
                            const QString& watchFolder, bool sqlServer) override {
        // Empty arguments keep their place, so a call without a watch folder shows two bars in a
        // row, as in "Photos 2024||sql".
        Calls << QStringList{"create", name, folder, fileName, watchFolder, sqlServer ? "sql" : "folder"}
                     .join('|');
    }
    bool OpenOldPicDir(const QString&) override { return false; }
    void StopAndSave() override { Calls << "stop"; }
    void RestartBackground() override { Calls << "restart"; }
    bool ManageWatchFolders() override {
        Calls << "watch";
        return false;
    }
    TPictureModule Module;
    // Not owned. It points into the fixture's Library once MakeLibrary has been called with open
    // set, and is null until then.
    TAmDB* Open = nullptr;
    TCvIndexFile Index;
    QStringList Calls;
};

// Hashes the whole content, so equal digests taken before and after an action show that the file
// was left as it was.
QByteArray ShareDigest(const QString& file) {
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class FormShareOrMoveDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString net = Dir.path() + "/net";
        QDir().mkpath(net);
        // The path is captured by value because the source is called long after SetUp has
        // returned. The lines follow the Linux mountinfo layout. Dir/net/pics lies under both "/"
        // (ext4) and Dir/net (cifs), and the tests rely on the deeper mount deciding; Dir/local
        // matches only "/".
        SetMountInfoSource([net] {
            return "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 0:50 / " + net + " rw - cifs //srv/share rw\n";
        });
    }
    // The mount source and the connection hook live outside the fixture, so they would carry over
    // into the next test. The hook also holds a reference to a local variable of the SQL Server
    // test, which no longer exists by now.
    void TearDown() override {
        SetMountInfoSource({});
        TFormShareOrMoveDb::PrepareSqlConnection() = {};
        Library.reset();
    }
    // A folder library, opened as the program's own when open is set.
    QString MakeLibrary(const QString& folder, const QString& watchHost = {}, bool open = false) {
        auto db = std::make_unique<TAmDB>(dbSQLite);
        db->ConnectToDatabases(folder, false);
        // A throwaway index, needed only to build the watch folder that is written to the new
        // database; Host.Index is not touched.
        TCvIndexFile index;
        TPicDir* dir = index.GetPicDirs().AddPicDir("P1", watchHost);
        // The watch folder is on the cifs mount whatever the library's own folder is, so watchHost
        // alone decides whether the library counts as tied to one machine.
        dir->FPath = Dir.path() + "/net/pics/";
        dir->AddToDb(*db->NdxDb);
        // Without open, db is destroyed on return and only the files remain, which is what an
        // attach or a move target needs.
        if (open) {
            // The assignment destroys the library opened by an earlier call, so Host.Open has to
            // be pointed at the new one straight away.
            Library = std::move(db);
            Host.Open = Library.get();
        }
        // Returned with the trailing delimiter so that callers can append a file name or compare
        // it with the folder the host is given.
        return IncludeTrailingPathDelimiter(folder);
    }
    QString Page(const TFormShareOrMoveDb& form) const {
        return form.nbSharePhotoLibrary->currentWidget()->objectName();
    }
    QString Net(const QString& name) const { return Dir.path() + "/net/" + name; }

    // Declared first and so destroyed last: the directory is removed only after Library has let go
    // of the files in it.
    QTemporaryDir Dir;
    adminfixtures::PrivateRegistry Registry;
    ShareHost Host;
    std::unique_ptr<TAmDB> Library;
};

TEST_F(FormShareOrMoveDbTest, TheMasterPageTellsWhatMustMove) {
    struct Case {
        const char* what;
        QString folder;
        QString watchFolder;
        QString watchHost;
        QString label;
        bool finish;
        QString item;
    };
    // One thing varies at a time: the first case has only the database on a local disk, the second
    // has nothing to move, and the last two have a watch folder that others cannot reach, by its
    // host name or by its disk. Finish is allowed in the second case alone.
    const Case cases[] = {
        {"library on ext4", Dir.path() + "/local", Net("pics/"), "", "Database Location (Must be moved)",
         false, Net("pics/")},
        {"everything on cifs", Net("lib"), Net("pics/"), "", "Database Location", true, Net("pics/")},
        {"a single-machine watch folder on cifs", Net("lib2"), Net("pics/"), "thishost", "Database Location",
         false, Net("pics/") + "  (Needs to be shared or moved)"},
        {"a watch folder on ext4", Net("lib3"), Dir.path() + "/pics/", "", "Database Location", false,
         Dir.path() + "/pics/  (Needs to be shared or moved)"},
    };
    for (const Case& c : cases) {
        MakeLibrary(c.folder, {}, true);
        // Host.Index is shared by all cases, so without clearing it the second case would list two
        // folders and fail the count of one.
        Host.Index.GetPicDirs().Clear();
        TPicDir* dir = Host.Index.GetPicDirs().AddPicDir("P1", c.watchHost);
        dir->FPath = c.watchFolder;
        // A single machine's folder carries this computer's name.
        if (!c.watchHost.isEmpty()) {
            // Replaces the "thishost" placeholder of the table, which only marks the case as
            // belonging to one machine.
            dir->FHostName = UpperComputerName;
        }
        TFormShareOrMoveDb form(Host);
        form.BtnNextClick();
        ASSERT_EQ(Page(form), "pcSetupMaster") << c.what;
        EXPECT_EQ(form.LblCurDbLoc->text(), c.label) << c.what;
        EXPECT_EQ(form.BtnNext->isEnabled(), c.finish) << c.what;
        EXPECT_EQ(form.BtnNext->text(), "Finish");
        // The expected state is derived from the text: "Database Location (Must be moved)" ends
        // with "moved)", so the button is enabled, while plain "Database Location" leaves it
        // disabled. The watch folder button below is checked the same way against "(Needs to be
        // shared or moved)".
        EXPECT_EQ(form.BtnMoveDb->isEnabled(), c.label.endsWith("moved)")) << c.what;
        ASSERT_EQ(form.lbWatchFolders->count(), 1) << c.what;
        EXPECT_EQ(form.lbWatchFolders->item(0)->text(), c.item) << c.what;
        EXPECT_EQ(form.BtnMoveWatchFolder->isEnabled(), c.item.endsWith("moved)")) << c.what;
    }
}

TEST_F(FormShareOrMoveDbTest, MoveCopiesBothFilesAndReopensThere) {
    const QString from = MakeLibrary(Dir.path() + "/local", {}, true);
    TFormMoveCurDb form(Host);
    form.EditNewPath->setText(Dir.path() + "/elsewhere");
    form.BtnMoveClick();
    EXPECT_EQ(Host.Shown.size(), 1);
    EXPECT_TRUE(Host.Shown.value(0).startsWith("Error: The path you specified refers to a local drive."));
    // A refused path must be caught before the background work is stopped, so not even "stop" is
    // recorded.
    EXPECT_TRUE(Host.Calls.isEmpty());

    form.EditNewPath->setText(Net("moved"));
    form.BtnMoveClick();
    // The path was typed without a trailing slash, yet the host gets "moved/". No "restart" is
    // expected on success, since the host is told to switch to the new folder instead.
    EXPECT_EQ(Host.Calls, QStringList({"stop", "sqlite|" + Net("moved/") + "|noadd"}));
    EXPECT_TRUE(QFile::exists(Net("moved/") + kNdxFileName));
    EXPECT_TRUE(QFile::exists(Net("moved/") + kThumbsFileName));
    EXPECT_TRUE(QFile::exists(from + kNdxFileName)); // the old files stay
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(FormShareOrMoveDbTest, MoveNeverOverwritesALibraryAtTheTarget) {
    MakeLibrary(Dir.path() + "/local", {}, true);
    // Made without open, so this library is closed and its file can be hashed before and after.
    const QString target = MakeLibrary(Net("taken"));
    const QByteArray before = ShareDigest(target + kNdxFileName);
    TFormMoveCurDb form(Host);
    form.EditNewPath->setText(target);
    form.BtnMoveClick();
    ASSERT_EQ(Host.Shown.size(), 1);
    EXPECT_TRUE(Host.Shown[0].startsWith("Error: Unable to copy database file: "))
        << Host.Shown[0].toStdString();
    EXPECT_EQ(ShareDigest(target + kNdxFileName), before);
    // The work is stopped before the copy is tried, so a failed copy has to start it again. The
    // missing "sqlite" entry shows that the host was not sent to the target.
    EXPECT_EQ(Host.Calls, QStringList({"stop", "restart"}));
    EXPECT_FALSE(form.BtnMove->isEnabled());
}

TEST_F(FormShareOrMoveDbTest, AttachRefusesWhatIsNotAShareableLibrary) {
    const QString local = MakeLibrary(Dir.path() + "/local");
    QDir().mkpath(Net("empty"));
    // It lies on the network and has a network watch folder; the computer's name on that folder is
    // what makes it unshareable.
    const QString single = MakeLibrary(Net("single"), UpperComputerName);
    const QString good = MakeLibrary(Net("good"));
    struct Case {
        QString location;
        QString shown;
    };
    // Each location gets one check further than the one before: the local folder does hold a
    // library, the empty one is on the network, and the last has both but is bound to one machine.
    const Case cases[] = {
        {"", "Error: You must select a network location the shared photo library exists."},
        {local,
         "Error: That path refers to a local drive.  Shared photo libraries must exist on a network folder."},
        {Net("empty"), "Error: That location does not contain a photo library database (am_ndx.sq3)."},
        {single, "Error: That photo library is not setup to be shared.  It refers to local watch folders."},
    };
    for (const Case& c : cases) {
        Host.Shown.clear();
        TFormShareOrMoveDb form(Host);
        form.rbAttach->setChecked(true);
        // The first click leaves the opening page with attach chosen, the second accepts the
        // preselected folder kind and reaches pcSetupClient.
        form.BtnNextClick();
        form.BtnNextClick();
        ASSERT_EQ(Page(form), "pcSetupClient");
        EXPECT_EQ(form.BtnNext->text(), "Attach");
        form.EditSelectDbLoc->setText(c.location);
        form.BtnNextClick();
        EXPECT_EQ(Host.Shown, QStringList({c.shown})) << c.location.toStdString();
        EXPECT_TRUE(Host.Calls.isEmpty());
    }
    TFormShareOrMoveDb form(Host);
    form.rbAttach->setChecked(true);
    form.BtnNextClick();
    form.BtnNextClick();
    form.EditSelectDbLoc->setText(good);
    form.BtnNextClick();
    EXPECT_EQ(Host.Calls, QStringList({"sqlite|" + good + "|add"}));
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(FormShareOrMoveDbTest, SqlServerAttachLogsInAndOpensTheChosenDatabase) {
    dbtest::RecordingOdbcConnection* recorder = nullptr;
    // Called by the form for the database object it logs in with. It swaps in the recording
    // connection, so no server is needed.
    TFormShareOrMoveDb::PrepareSqlConnection() = [&recorder](TCvDB& db) {
        auto connection = std::make_unique<dbtest::RecordingOdbcConnection>();
        recorder = connection.get();
        // Only the two catalogue queries get rows; other statements get an empty result.
        connection->Reply = [](const QString& sql) {
            OdbcExecResult result;
            OdbcResultSet set;
            if (sql == "select * from sysdatabases") {
                set.Columns.push_back({"name", 0});
                // The two system databases are there to be filtered out: of these three names the
                // combo box must offer one.
                for (const char* name : {"master", "tempdb", "Photos 2024"}) {
                    set.Rows.push_back({QVariant(QString::fromLatin1(name))});
                }
                result.Sets.push_back(set);
            } else if (sql.startsWith("select * from sysdatabases where name = ")) {
                set.Columns.push_back({"name", 0});
                set.Columns.push_back({"filename", 0});
                // The folder part of this file path, "/var/opt/mssql/data/", is what later appears
                // in the create call and in DBDir.
                set.Rows.push_back(
                    {QVariant("Photos 2024"), QVariant("/var/opt/mssql/data/Photos 2024.mdf")});
                result.Sets.push_back(set);
            }
            return result;
        };
        db.ADODB->FConnection = std::move(connection);
        db.ADODB->SessionOptions.clear();
    };
    TFormShareOrMoveDb form(Host);
    form.rbAttach->setChecked(true);
    form.BtnNextClick();
    form.rbAttachSqlServer->setChecked(true);
    form.BtnNextClick();
    ASSERT_EQ(Page(form), "pcSqlServerLogin");
    // Three clicks each stop at the first missing field: the server name, then the user name, then
    // the password. The messages are compared together afterwards, in that order.
    form.BtnNextClick();
    form.EditServerName->setText("srv");
    // Selects the login kind that needs a user name and password; the two later messages depend on
    // it.
    form.cbAuthentication->setCurrentIndex(1);
    form.BtnNextClick();
    form.EditUserName->setText("ann");
    form.BtnNextClick();
    EXPECT_EQ(Host.Shown, QStringList({"Error: Please enter a server name or server ip address.",
                                       "Error: Please enter the database user name.",
                                       "Error: Please enter the database password."}));
    form.EditPassword->setText("s3cret");
    form.BtnNextClick();
    ASSERT_EQ(Page(form), "pcAttachSqlServer");
    ASSERT_EQ(form.cbExistDb->count(), 1);
    EXPECT_EQ(form.cbExistDb->currentText(), "Photos 2024");
    form.BtnNextClick();
    EXPECT_EQ(Host.Calls,
              QStringList({"create|Microsoft Sql Server Library Photos 2024|/var/opt/mssql/data/|Photos "
                           "2024||sql"}));
    const QString key = GetAppRegistryKey();
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, "DatabaseName"), "Photos 2024");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, "ServerName"), "srv");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, "DatabaseType"), "MsSqlServer");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, "DatabaseUser"), "ann");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, "DBDir"), "/var/opt/mssql/data/");
    // The login details are stored for the next start, but the password must not be found under
    // this plain value name.
    EXPECT_FALSE(RegistryValueExists(HKEY_CURRENT_USER, key, "DatabasePassword"));
}

} // namespace
