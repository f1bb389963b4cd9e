/*
 * Checks how a user account moves between memory and the users table, a stream, XML and named
 * values, with most attention on its password and security id. In memory both secrets are plain; a
 * save puts references in the table, and a load resolves them again or unscrambles older rows. A
 * reference that cannot be resolved here loads as empty but has to survive the next save. Most
 * tests start from the same sample account and read the table back through a fresh object, so they
 * see what was really stored.
 */
#include "Library/Utils/library/LibraryUser.h"

#include "Library/Utils/LibraryTestSupport.h"
#include "Library/Utils/library/LibrarySecrets.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/system/LibEncrypt.h"

#include <gtest/gtest.h>

using namespace librarytest;

namespace {

// Builds a new account for each caller, so a test can change it freely. The apostrophe in the last
// name needs SQL quoting, and the space in the password must survive storing and scrambling.
std::unique_ptr<TCvUser> Account() {
    auto account = std::make_unique<TCvUser>();
    TCvUser& user = *account;
    user.UserId = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    user.SetEMailAddress(QStringLiteral("ann@example.org"));
    user.SetFirstName(QStringLiteral("Ann"));
    user.SetLastName(QStringLiteral("O'Hara"));
    user.OwnerCode = QStringLiteral("OWN1");
    user.Password = QStringLiteral("pa55 word");
    user.SetSecurityId(QStringLiteral("SEC-42"));
    return account;
}

// Reads just the first row of the table into a new object. The end-of-data check does not abort
// the helper, so callers must have put a row in first.
std::unique_ptr<TCvUser> LoadUser(TCvDB& db) {
    auto loaded = std::make_unique<TCvUser>();
    TCvUser& user = *loaded;
    TCvQuery query(&db);
    query.GetSQL() << "select * from users";
    query.Open();
    EXPECT_FALSE(query.Eof());
    user.LoadFromCvQuery(query);
    return loaded;
}

TEST(LibraryUserTest, TableHoldsReferencesAndTheAccountComesBackWhole) {
    TTestLibrary library;
    const auto account = Account();
    TCvUser& user = *account;
    user.AddUpdInDb(library.Ndx());
    EXPECT_FALSE(user.New);

    const QStringList rows = Rows(library.Ndx(), "select password, security_id, owner_code from users");
    ASSERT_EQ(rows.size(), 1);
    // Rows joins the columns of a row with a bar, so index 0 is the password, 1 the security id
    // and 2 the owner code.
    const QStringList columns = rows[0].split(u'|');
    for (const QString& stored : {columns[0], columns[1]}) {
        EXPECT_TRUE(IsLibrarySecretReference(stored)) << stored.toStdString();
        EXPECT_FALSE(stored.contains("pa55") || stored.contains("SEC-42"));
    }
    // A reference must also differ from the scrambled password, which is the form older rows hold.
    EXPECT_NE(columns[0], ScrambleTextWithDefaultKey(user.Password));

    const auto loadedUser = LoadUser(library.Ndx());
    const TCvUser& loaded = *loadedUser;
    EXPECT_EQ(loaded.UserId, user.UserId);
    EXPECT_EQ(loaded.EMailAddress, "ann@example.org");
    EXPECT_EQ(loaded.LastName, "O'Hara");
    EXPECT_EQ(loaded.OwnerCode, "OWN1");
    EXPECT_EQ(loaded.Password, "pa55 word");
    EXPECT_EQ(loaded.GetSecurityId(), "SEC-42");
    EXPECT_GT(loaded.ModDt, 0);
}

TEST(LibraryUserTest, EmptyUserIdLeavesTheTableEmpty) {
    TTestLibrary library;
    Account()->AddUpdInDb(library.Ndx());
    // This second handle on the same library is opened read-only, so saving an account with no id
    // through it must leave the existing row alone.
    auto readOnly = library.OpenAgain(true);
    TCvUser other;
    other.AddUpdInDb(*readOnly->NdxDb); // writes nothing, deletes nothing
    EXPECT_EQ(Rows(library.Ndx(), "select count(*) from users"), QStringList{"1"});
    TCvUser empty;
    // On the writable database the same kind of save removes the old row and inserts none: the
    // count goes from 1 to 0.
    empty.AddUpdInDb(library.Ndx());
    EXPECT_TRUE(Rows(library.Ndx(), "select * from users").isEmpty());
}

TEST(LibraryUserTest, ScrambledRowsOfOlderReleasesReadAndAreRewrittenAsReferences) {
    TTestLibrary library;
    // The row is written with plain SQL because AddUpdInDb would store references and never
    // produce the scrambled form needed here.
    library.Ndx().ExecSQL(
        "insert into users (user_id, email_address, first_name, last_name, owner_code, password, "
        "security_id, mod_dt) values ('{u}', 'a@b', 'A', 'B', 'C', " +
        QuotedString(ScrambleTextWithDefaultKey("old pass")) + ", " +
        QuotedString(ScrambleTextWithDefaultKey("old sec")) + ", 1)");
    const auto loadedUser = LoadUser(library.Ndx());
    TCvUser& user = *loadedUser;
    EXPECT_EQ(user.Password, "old pass");
    EXPECT_EQ(user.GetSecurityId(), "old sec");

    // Loading alone leaves the row as it was; it is this save that turns the scrambled text into a
    // reference, and the reload shows that the password itself did not change.
    user.AddUpdInDb(library.Ndx());
    const QString stored = Rows(library.Ndx(), "select password from users").value(0);
    EXPECT_TRUE(IsLibrarySecretReference(stored));
    EXPECT_EQ(LoadUser(library.Ndx())->Password, "old pass");
}

TEST(LibraryUserTest, AnotherComputersReferenceSurvivesASaveHere) {
    TTestLibrary library;
    // The security id gets the same text plus an "s", so the two columns differ and a mix-up
    // between them would show.
    const QString foreign = QStringLiteral("secret:ambrelis/library/elsewhere/users.password/{u}");
    library.Ndx().ExecSQL("insert into users (user_id, password, security_id, mod_dt) values ('{u}', " +
                          QuotedString(foreign) + ", " + QuotedString(foreign + "s") + ", 1)");
    const auto loadedUser = LoadUser(library.Ndx());
    TCvUser& user = *loadedUser;
    EXPECT_TRUE(user.Password.isEmpty());
    user.SetFirstName("Changed");
    // The password in memory is empty at this point, yet the save must not take that as a cleared
    // password: both columns have to keep their foreign references letter for letter.
    user.AddUpdInDb(library.Ndx());
    EXPECT_EQ(Rows(library.Ndx(), "select password, security_id from users"),
              QStringList{foreign + "|" + foreign + "s"});

    // A password typed here replaces it.
    user.SetPasswordEncr(ScrambleTextWithDefaultKey("mine"));
    user.AddUpdInDb(library.Ndx());
    EXPECT_EQ(LoadUser(library.Ndx())->Password, "mine");
}

TEST(LibraryUserTest, UpdateTextLeavesOwnerCodeAndSecurityIdOut) {
    TTestLibrary library;
    const auto account = Account();
    TCvUser& user = *account;
    // The owner code is changed first, so its absence from the update text shows that even a new
    // value is not written this way.
    user.OwnerCode = "NEW";
    const QString update = user.GetSQLUpdate(library.Ndx());
    EXPECT_TRUE(update.startsWith("update users set email_address = 'ann@example.org'"));
    EXPECT_FALSE(update.contains("owner_code"));
    EXPECT_FALSE(update.contains("security_id"));
    EXPECT_FALSE(update.contains("pa55"));
    EXPECT_TRUE(update.endsWith(" where user_id = '{11111111-2222-3333-4444-555555555555}'"));
    EXPECT_EQ(user.GetSQLDelete(),
              "delete from users where user_id = '{11111111-2222-3333-4444-555555555555}'");
}

// SetPasswordEncr tries to unscramble its input and falls back to the text itself when the result
// is empty, so "not scrambled" becomes the password unchanged.
TEST(LibraryUserTest, PasswordEncrKeepsATextThatUnscramblesToNothing) {
    TCvUser user;
    user.SetPasswordEncr(ScrambleTextWithDefaultKey("plain"));
    EXPECT_EQ(user.Password, "plain");
    user.SetPasswordEncr("not scrambled");
    EXPECT_EQ(user.Password, "not scrambled");
}

TEST(LibraryUserTest, StreamAndXmlKeepTheirFormsAndExportsLeaveTheSecretsOut) {
    const auto account = Account();
    TCvUser& user = *account;
    user.RootDir = "/pics";
    // A quarter has an exact binary form, so the value can be compared for plain equality after
    // the stream round trip.
    user.ModDt = 45000.25;

    TCvUser streamed;
    Load(Saved(user), streamed);
    EXPECT_EQ(streamed.Password, "pa55 word");
    EXPECT_EQ(streamed.GetSecurityId(), "SEC-42");
    EXPECT_EQ(streamed.RootDir, "/pics");
    EXPECT_EQ(streamed.ModDt, 45000.25);

    TXML xml;
    TXMLNode& root = *xml.Root();
    user.CreateXMLNodes(root);
    TXMLNode* node = root.Child(0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Name(), "USER");
    EXPECT_EQ(node->GetAttributeValue("securityid"), "SEC-42"); // peers read it plain
    // Unlike the security id, the password attribute is scrambled and has to be unscrambled before
    // comparing.
    EXPECT_EQ(UnscrambleTextWithDefaultKey(node->GetAttributeValue("password")), "pa55 word");
    EXPECT_EQ(node->GetAttributeValue("allowvideo"), "F");
    TCvUser fromXml;
    // The 7 is a marker: an empty moddt attribute must leave it standing instead of resetting it
    // to zero.
    fromXml.ModDt = 7;
    node->SetAttributeValue("moddt", "");
    fromXml.SetXMLNode(*node);
    EXPECT_EQ(fromXml.ModDt, 7); // no moddt: unchanged
    EXPECT_EQ(fromXml.Password, "pa55 word");
    EXPECT_EQ(fromXml.GetSecurityId(), "SEC-42");

    // With WriteSecrets off, both the stream and the XML still carry the account, but the two
    // secrets come out empty.
    user.WriteSecrets = false;
    TCvUser exported;
    Load(Saved(user), exported);
    EXPECT_TRUE(exported.Password.isEmpty());
    EXPECT_TRUE(exported.GetSecurityId().isEmpty());
    TXML xml2;
    user.CreateXMLNodes(*xml2.Root());
    EXPECT_TRUE(xml2.Root()->Child(0)->GetAttributeValue("password").isEmpty());
    EXPECT_TRUE(xml2.Root()->Child(0)->GetAttributeValue("securityid").isEmpty());
}

// AssignFields accepts the secrets by name, while GetValue answers with an empty text for them,
// even though this account has both set. Ordinary fields read normally.
TEST(LibraryUserTest, SecretsCanBeSetByNameButNeverReadBack) {
    const auto account = Account();
    TCvUser& user = *account;
    EXPECT_TRUE(user.GetValue("Password").isEmpty());
    EXPECT_TRUE(user.GetValue("SecurityId").isEmpty());
    EXPECT_TRUE(user.GetValue("PasswordEncr").isEmpty());
    EXPECT_EQ(user.GetValue("EMailAddress"), "ann@example.org");
    // SafeUserId is the user id with its braces and dashes removed.
    EXPECT_EQ(user.GetValue("SafeUserId"), "11111111222233334444555555555555");
    user.AssignFields({"Password=typed", "SecurityId=S2"});
    EXPECT_EQ(user.Password, "typed");
    EXPECT_EQ(user.GetSecurityId(), "S2");

    user.Clear();
    EXPECT_TRUE(user.New);
    EXPECT_TRUE(user.Password.isEmpty());
    // The encoded copy of the security id must be emptied too, or the old value would outlive
    // Clear.
    EXPECT_TRUE(user.SecurityIdEnc.isEmpty());
}

} // namespace
