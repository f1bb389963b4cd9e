// The account status request and its reply, against the fake service.
#include "online/AcctInfo.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "OnlineFixtures.h"

using onlinetests::OnlineTest;

namespace {

using Attrs = std::vector<std::pair<QString, QString>>;

// Builds the service's reply: one Status element inside Reply, with the attributes in the order
// given. Values are escaped so that a quote or ampersand in one cannot end the attribute early;
// keys go in as they stand.
QByteArray StatusReply(const Attrs& attrs) {
    QString text = "<Reply><Status";
    for (const auto& [k, v] : attrs) {
        text += " " + k + "=\"" + v.toHtmlEscaped() + "\"";
    }
    return (text + "/></Reply>").toUtf8();
}

class AcctInfoTest : public OnlineTest {
protected:
    void SetUp() override { StartService(); }
    // May be called again within a test, as the table loop does; the later reply then has to take
    // the place of the earlier one.
    void Answer(const Attrs& attrs) { Service->Reply("AcctStatusSec", StatusReply(attrs)); }
};

// The accepted reply that the cases vary. It carries no ServerPaidSpace, which is why PaidSpace is
// expected to be 0 wherever a case does not add one.
const Attrs kOk = {{"ServerMsg", "OK"},
                   {"Email", "ann@example.org"},
                   {"userid", "{SERVER-ID}"},
                   {"fname", "Ann"},
                   {"lname", "Lee"},
                   {"usec", ""},
                   {"ServerSpaceUsed", "1048576"},
                   {"OwnerCd", "OC1"}};

// Works on its own copy, so kOk stays unchanged. A key already there has its value replaced in
// place: "ServerMsg" keeps the list at 8 pairs. An absent key is appended: "ServerPaidSpace" makes
// it 9.
Attrs With(Attrs attrs, const QString& key, const QString& value) {
    for (auto& [k, v] : attrs) {
        if (k == key) {
            v = value;
            return attrs;
        }
    }
    attrs.emplace_back(key, value);
    return attrs;
}

} // namespace

TEST_F(AcctInfoTest, RepliesAsATable) {
    struct Case {
        const char* name;
        Attrs reply;
        QString userId; // the user's id before the request
        bool valid;
        QString message, userAfter;
        qint64 spaceUsed, paidSpace;
    };
    // The rows pin the edge rules: "OK" is matched in either case, the server's id fills only a
    // blank one ("{MINE}" stays), and a number that cannot be read gives -1 where an absent one
    // gives 0.
    const Case cases[] = {
        {"lower-case ok", With(kOk, "ServerMsg", "ok"), "", true, "ok", "{SERVER-ID}", 1048576, 0},
        {"blank user id", With(kOk, "userid", ""), "", false, "Returned UserID or Email is blank !", "", 0,
         0},
        {"id kept", kOk, "{MINE}", true, "OK", "{MINE}", 1048576, 0},
        {"not a number", With(kOk, "ServerPaidSpace", "12x"), "", true, "OK", "{SERVER-ID}", 1048576, -1},
        {"space read, paid absent", With(kOk, "ServerSpaceUsed", "7"), "", true, "OK", "{SERVER-ID}", 7, 0},
        {"refusal",
         {{"ServerMsg", "Account locked"}, {"ErrorCode", "LOCKED"}},
         "{MINE}",
         false,
         "Account locked",
         "{MINE}",
         0,
         0},
    };
    for (const Case& c : cases) {
        Answer(c.reply);
        // A new object for each row, since the refusal expects 0 for the space used and would
        // otherwise see the 7 read in the row before it.
        TAcctInfo info;
        info.User.UserId = c.userId;
        info.User.EMailAddress = "ann@example.org";
        info.User.Password = "pw";
        EXPECT_EQ(info.GetAccountStatus(), c.valid) << c.name;
        EXPECT_EQ(info.ServerMsg, c.message) << c.name;
        EXPECT_EQ(info.User.UserId, c.userAfter) << c.name;
        EXPECT_EQ(info.SpaceUsed, c.spaceUsed) << c.name;
        EXPECT_EQ(info.PaidSpace, c.paidSpace) << c.name;
    }
}

TEST_F(AcctInfoTest, TheRequestCarriesTheIdOrEmailAndTheSecurityIdOrScrambledPassword) {
    // The security id travels scrambled in both directions, so the fake has to scramble it for the
    // client to read back "NEWSEC".
    Answer(With(kOk, "usec", ScrambleTextWithDefaultKey("NEWSEC")));
    TAcctInfo info;
    info.User.EMailAddress = "ann@example.org";
    info.User.Password = "pw";
    ASSERT_TRUE(info.GetAccountStatus());
    auto request = Service->Requests("AcctStatusSec").back();
    // The whole key list is compared, so an additional parameter fails the test just as a missing
    // one does.
    EXPECT_EQ(request.QueryKeys(), (QStringList{"email", "password"}));
    EXPECT_EQ(UnscrambleTextWithDefaultKey(request.Param("password")), "pw");
    EXPECT_EQ(info.User.GetSecurityId(), "NEWSEC");
    EXPECT_EQ(info.User.OwnerCode, "OC1");

    // The first reply filled in the user id and the security id. The same object now identifies
    // itself with those two, and the password is no longer sent although it is still set.
    ASSERT_TRUE(info.GetAccountStatus());
    request = Service->Requests("AcctStatusSec").back();
    EXPECT_EQ(request.QueryKeys(), (QStringList{"userid", "usec"}));
    EXPECT_EQ(UnscrambleTextWithDefaultKey(request.Param("usec")), "NEWSEC");
}

TEST_F(AcctInfoTest, UserNotFoundClearsTheIdentity) {
    // This error code makes the client drop the identity it holds. The LOCKED refusal in the table
    // above leaves the user id in place.
    Answer({{"ServerMsg", "No such user"}, {"ErrorCode", "user_not_found"}});
    TAcctInfo info;
    info.User.UserId = "{U}";
    info.User.EMailAddress = "ann@example.org";
    info.User.SetSecurityId("SEC");
    EXPECT_FALSE(info.GetAccountStatus());
    EXPECT_EQ(info.User.UserId, "");
    EXPECT_EQ(info.User.EMailAddress, "");
    EXPECT_EQ(info.User.SecurityIdEnc, "");
}

TEST_F(AcctInfoTest, ARejectedPasswordIsAskedAgainUntilTheUserCancels) {
    int asked = 0;
    // The fake judges each request by the password it carries, so the outcome depends on what the
    // client sends and not on the number of calls.
    Service->On("AcctStatusSec", [&](const FakeRequest& r) {
        const bool right = UnscrambleTextWithDefaultKey(r.Param("password")) == "right";
        return FakeReply{
            200, right ? StatusReply(kOk)
                       : StatusReply({{"ServerMsg", "Wrong password"}, {"ErrorCode", "BAD_PASSWORD"}})};
    });
    QStringList answers = {"wrong again", "right"};
    TAcctInfo info;
    info.User.EMailAddress = "ann@example.org";
    info.User.Password = "wrong";
    info.AskPassword = [&](const QString& email) {
        EXPECT_EQ(email, "ann@example.org");
        ++asked;
        // takeFirst must not be called on an empty list. Once the answers are used up, the null
        // string acts as the user's cancel.
        return answers.isEmpty() ? QString() : answers.takeFirst();
    };
    EXPECT_TRUE(info.GetAccountStatus());
    // "wrong" is refused, the first prompt gives "wrong again", which is refused too, and the
    // second gives "right": two prompts, three requests.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Service->Requests("AcctStatusSec").size(), 3u);

    // Without a security id the request goes by password again. No answers are left, so the third
    // prompt cancels and the service's last message stays.
    info.User.SetSecurityId(QString());
    info.User.Password = "wrong";
    EXPECT_FALSE(info.GetAccountStatus());
    EXPECT_EQ(info.ServerMsg, "Wrong password");
    EXPECT_EQ(asked, 3);
}

TEST_F(AcctInfoTest, MissingCredentialsAndADeadServiceGiveMessagesNotErrors) {
    TAcctInfo none;
    EXPECT_FALSE(none.GetAccountStatus());
    EXPECT_EQ(none.ServerMsg, "Either a UserID or Email must be supplied for account status.");

    TAcctInfo noPassword;
    noPassword.User.EMailAddress = "ann@example.org";
    noPassword.AskPassword = [](const QString&) { return QString(); };
    EXPECT_FALSE(noPassword.GetAccountStatus());
    EXPECT_EQ(noPassword.ServerMsg, "Not enough security credentials to authenticate account");

    // Takes the place of the address StartService stored; the next test's SetUp stores a new one.
    // The user below has an id and a security id, so the call gets past the credential check and
    // fails at the connection.
    RegSettings->WebServer = QStringLiteral("http://127.0.0.1:%1").arg(LocalHttpServer::ClosedPort());
    TAcctInfo dead;
    dead.User.UserId = "{U}";
    dead.User.SetSecurityId("S");
    EXPECT_FALSE(dead.GetAccountStatus());
    EXPECT_TRUE(dead.ServerMsg.startsWith("Unable to connect to ")) << dead.ServerMsg.toStdString();
}

TEST(AcctInfoParseTest, DatesAndSubscriptions) {
    EXPECT_EQ(ParseServiceDate("03/15/2026"), EncodeDate(2026, 3, 15));
    // Dates are counted in days, so noon adds 0.5.
    EXPECT_DOUBLE_EQ(ParseServiceDate("03/15/2026 12:00"), EncodeDate(2026, 3, 15) + 0.5);
    // Both another notation and an impossible date, here month 13 and day 45, give 0 instead of an
    // error.
    EXPECT_EQ(ParseServiceDate("2026-03-15"), 0);
    EXPECT_EQ(ParseServiceDate("13/45/2026"), 0);
    TAcctInfo info;
    info.EndDate = EncodeDate(2026, 3, 15);
    EXPECT_TRUE(info.SubscriptionCurrent(EncodeDate(2026, 3, 14)));
    EXPECT_FALSE(info.SubscriptionCurrent(EncodeDate(2026, 3, 16)));
}
