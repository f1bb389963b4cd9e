// The guest page address: https always, the credentials only when asked, a server setting that
// is no host name refused, and the page reached through the browser hook.
#include "main/ShowWebView.h"

#include "Library/Utils/library/LibraryUser.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "common/QStringPrinter.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Checks the address GuestPageUrl builds from a server setting, a user and a flag for credentials;
// no page is opened. The first test parses the address back with QUrl and QUrlQuery, so the fields
// are compared after decoding. The second expects an empty string for each unsuitable server.
TEST(ShowWebViewTest, GuestPageIsHttpsAndCarriesCredentialsOnlyWhenAsked) {
    TCvUser user;
    user.UserId = "ann smith";
    user.Password = "p&ss=+1";
    user.SetSecurityId("sec/42");

    const QUrl plain(GuestPageUrl("online.corvane.com", user, false));
    EXPECT_EQ(plain.toString(QUrl::FullyEncoded),
              "https://online.corvane.com/cvweb/bin/cv.dll/guest?uid=ann%20smith");

    const QUrl signedIn(GuestPageUrl("online.corvane.com:8443", user, true));
    EXPECT_EQ(signedIn.scheme(), "https");
    EXPECT_EQ(signedIn.port(), 8443);
    const QUrlQuery query(signedIn);
    EXPECT_EQ(query.queryItemValue("uid", QUrl::FullyDecoded), "ann smith");
    // The password travels scrambled, so the decoded field is unscrambled before it is compared.
    EXPECT_EQ(UnscrambleTextWithDefaultKey(query.queryItemValue("accacc", QUrl::FullyDecoded)), "p&ss=+1")
        << "'&', '=' and '+' cannot start or change a field";
    EXPECT_EQ(query.queryItemValue("usec", QUrl::FullyDecoded), user.SecurityIdEnc);
    // The fields are uid, accacc and usec; an unescaped '&' in the password would add a fourth.
    EXPECT_EQ(query.queryItems().size(), 3);

    user.Password.clear();
    EXPECT_FALSE(QUrlQuery(QUrl(GuestPageUrl("online.corvane.com", user, true))).hasQueryItem("accacc"))
        << "no stored password, no field";
}

TEST(ShowWebViewTest, AServerSettingThatIsNoHostNameGivesNoAddress) {
    TCvUser user;
    user.UserId = "ann";
    // In turn: a path with a query, a scheme, a user part, nothing, a space.
    for (const char* server : {"evil.example/x?uid=", "http://online.corvane.com", "user@host", "", "a b"}) {
        EXPECT_EQ(GuestPageUrl(server, user, true), "") << server;
    }
}

} // namespace
