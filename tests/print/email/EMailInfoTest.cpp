// The library's mail accounts in table mail_servers: order, passwords kept in the secret store,
// passwords of older releases moved there, and a failed save that keeps the stored accounts.
#include "print/email/EMailInfo.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/LibrarySecrets.h"
#include "Library/Utils/library/LibraryUser.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "main/LibraryFixtures.h"
#include "platform/secrets/SecretStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs on an open temporary library without starting the program. The tests save and load through
// TEMailInfo and look at the stored rows with plain SQL, so both sides of the class are checked
// separately.
class EMailInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path());
        fixtures::OpenLibraryIn(Dir.path());
    }
    void TearDown() override { fixtures::TearDownProgramState(); }

    TCvDB& Db() { return *LibraryDb->NdxDb; }
    static std::unique_ptr<TSMTPServer> Account(const QString& name, const QString& password) {
        auto s = std::make_unique<TSMTPServer>();
        s->Name = name;
        s->EMailAddress = name.toLower() + "@x.org";
        s->SMTPServer = "smtp.x.org:587";
        s->RequiresAuth = !password.isEmpty();
        s->LoginId = name.toLower();
        s->Password = password;
        return s;
    }
    // Returns the raw stored values in seq order, bypassing TEMailInfo. The column name is pasted
    // into the SQL text, so it has to be a real column of the table.
    QStringList Column(const QString& column) {
        QStringList values;
        TCvQuery q(&Db());
        q.GetSQL() << "select " + column + " from mail_servers order by seq";
        for (q.Open(); !q.Eof(); q.Next()) {
            values << q.FieldByName(column)->GetAsString();
        }
        return values;
    }

    QTemporaryDir Dir;
};

TEST_F(EMailInfoTest, AccountsKeepTheirOrderAndThePasswordLivesInTheSecretStore) {
    TEMailInfo saved;
    // Zed is added before Ann so that sorting by name would show up as a wrong order.
    saved.Add(Account("Zed", "pw-zed"));
    saved.Add(Account("Ann", ""));
    saved.SaveToDb(Db());

    EXPECT_EQ(Column("seq"), QStringList({"1", "2"}));
    const QStringList stored = Column("login_password");
    EXPECT_TRUE(IsLibrarySecretReference(stored[0])) << stored[0].toStdString();
    EXPECT_FALSE(stored[0].contains("pw-zed"));
    EXPECT_EQ(stored[1], "");
    // The key depends on the account and on the id of the database, so the lookup needs both.
    EXPECT_EQ(LookupSecret(saved.GetSMTPServer(0)->SecretKey(LibraryDatabaseId(Db()))), "pw-zed");

    TEMailInfo loaded;
    // Loading has to replace what the list holds; if it appended, the count below would be 3
    // instead of 2.
    loaded.Add(Account("Stale", ""));
    loaded.LoadFromDb(Db());
    ASSERT_EQ(loaded.GetCount(), 2);
    const TSMTPServer& zed = *loaded.GetSMTPServer(0);
    EXPECT_EQ(zed.Name, "Zed");
    EXPECT_EQ(zed.EMailAddress, "zed@x.org");
    EXPECT_EQ(zed.SMTPServer, "smtp.x.org:587");
    EXPECT_TRUE(zed.RequiresAuth);
    EXPECT_EQ(zed.LoginId, "zed");
    EXPECT_EQ(zed.Password, "pw-zed");
    EXPECT_EQ(loaded.GetSMTPServer(1)->Name, "Ann");
    EXPECT_EQ(loaded.GetSMTPServer(1)->Password, "");
    EXPECT_FALSE(loaded.GetSMTPServer(1)->RequiresAuth);
    // The match ignores case in both arguments. The two accounts share one server, so the address
    // decides which is found.
    EXPECT_EQ(loaded.FindServer("SMTP.X.ORG:587", "ANN@X.ORG"), loaded.GetSMTPServer(1));
}

TEST_F(EMailInfoTest, APasswordScrambledByAnOlderReleaseMovesToTheSecretStore) {
    // The row is written by SQL because SaveToDb() would store a reference in login_password, not
    // the scrambled text this case needs.
    Db().ExecSQL("insert into mail_servers (name, seq, email_address, hostname, requires_auth, login_id, "
                 "login_password) values ('Old', 1, 'old@x.org', 'smtp.x.org', 1, 'old', " +
                 Db().QuotedString(ScrambleTextWithDefaultKey("legacy")) + ")");
    TEMailInfo loaded;
    loaded.LoadFromDb(Db());
    ASSERT_EQ(loaded.GetCount(), 1);
    EXPECT_EQ(loaded.GetSMTPServer(0)->Password, "legacy");
    // Loading alone has rewritten the row, without a call to SaveToDb().
    EXPECT_TRUE(IsLibrarySecretReference(Column("login_password")[0]));
    // The second load starts from the reference instead of the scrambled text and must arrive at
    // the same password.
    loaded.LoadFromDb(Db());
    EXPECT_EQ(loaded.GetSMTPServer(0)->Password, "legacy");
}

TEST_F(EMailInfoTest, AFailedSaveKeepsTheStoredAccounts) {
    TEMailInfo first;
    first.Add(Account("Ann", ""));
    first.SaveToDb(Db());
    // SQLite's abort undoes only the failing statement. Bob comes before Bad in the list, so
    // finding just Ann afterwards shows that the save as a whole was rolled back.
    Db().ExecSQL("create trigger refuse before insert on mail_servers when new.name = 'Bad' "
                 "begin select raise(abort, 'refused'); end");
    TEMailInfo second;
    second.Add(Account("Bob", ""));
    second.Add(Account("Bad", ""));
    EXPECT_THROW(second.SaveToDb(Db()), std::exception);
    EXPECT_EQ(Column("name"), QStringList({"Ann"}));
}

TEST_F(EMailInfoTest, ADeletedAccountTakesItsPasswordOutOfTheSecretStoreOnceSaved) {
    TEMailInfo info;
    info.Add(Account("Zed", "pw-zed"));
    info.Add(Account("Ann", "pw-ann"));
    info.SaveToDb(Db());
    // The keys are taken now because Zed's account is no longer in the list after Delete(0).
    const QString zedKey = info.GetSMTPServer(0)->SecretKey(LibraryDatabaseId(Db()));
    const QString annKey = info.GetSMTPServer(1)->SecretKey(LibraryDatabaseId(Db()));

    // A save that fails keeps the rows, so it keeps their passwords too.
    Db().ExecSQL("create trigger refuse before insert on mail_servers when new.name = 'Bad' "
                 "begin select raise(abort, 'refused'); end");
    // This list holds neither Zed nor Ann, so a save that went through would have dropped both
    // accounts. Zed's password must survive the failure.
    TEMailInfo failing;
    failing.Add(Account("Bad", ""));
    EXPECT_THROW(failing.SaveToDb(Db()), std::exception);
    EXPECT_EQ(LookupSecret(zedKey), "pw-zed");

    // The trigger is still in place but only refuses the name Bad, so this save succeeds. Zed's
    // secret must then be gone, while Ann's stays although her place in the list has moved from 1
    // to 0.
    info.Delete(0);
    info.SaveToDb(Db());
    EXPECT_FALSE(LookupSecret(zedKey).has_value());
    EXPECT_EQ(LookupSecret(annKey), "pw-ann");
}

// A missing table counts as an empty one: loading must not throw, yet it still has to clear the
// stale account.
TEST_F(EMailInfoTest, ALibraryWithoutTheTableHasNoAccounts) {
    Db().ExecSQL("drop table mail_servers");
    TEMailInfo loaded;
    loaded.Add(Account("Stale", ""));
    EXPECT_NO_THROW(loaded.LoadFromDb(Db()));
    EXPECT_EQ(loaded.GetCount(), 0);
}

} // namespace
