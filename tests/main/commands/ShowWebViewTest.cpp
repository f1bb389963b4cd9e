// The guest page address: https always, the credentials only when asked, a server setting that
// is no host name refused, and the page reached through the browser hook.
#include "main/commands/ShowWebView.h"

#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/LibraryUser.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "Library/Utils/system/LibShell.h"
#include "LibraryFixtures.h"
#include "common/TestSupport.h"
#include "main/albumview/AlbumView.h"

#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// The user's values hold characters with a meaning in an address: a space in the name, and an
// ampersand, equals sign and plus in the password.
TEST(ShowWebViewTest, GuestPageIsHttpsAndCarriesCredentialsOnlyWhenAsked) {
    TCvUser user;
    user.UserId = "ann smith";
    user.Password = "p&ss=+1";
    user.SetSecurityId("sec/42");

    const QUrl plain(GuestPageUrl("online.corvane.com", user, false));
    EXPECT_EQ(plain.toString(QUrl::FullyEncoded),
              "https://online.corvane.com/cvweb/bin/cv.dll/guest?uid=ann%20smith");

    // A host with a port is accepted, and the port stays out of the host name.
    const QUrl signedIn(GuestPageUrl("online.corvane.com:8443", user, true));
    EXPECT_EQ(signedIn.scheme(), "https");
    EXPECT_EQ(signedIn.port(), 8443);
    const QUrlQuery query(signedIn);
    EXPECT_EQ(query.queryItemValue("uid", QUrl::FullyDecoded), "ann smith");
    // Undoes both layers, first the percent encoding and then the scrambling, and must arrive at
    // the password as typed.
    EXPECT_EQ(UnscrambleTextWithDefaultKey(query.queryItemValue("accacc", QUrl::FullyDecoded)), "p&ss=+1")
        << "'&', '=' and '+' cannot start or change a field";
    EXPECT_EQ(query.queryItemValue("usec", QUrl::FullyDecoded), user.SecurityIdEnc);
    // Exactly uid, accacc and usec. An ampersand left unescaped in a value would split it and add
    // a fourth field.
    EXPECT_EQ(query.queryItems().size(), 3);

    user.Password.clear();
    EXPECT_FALSE(QUrlQuery(QUrl(GuestPageUrl("online.corvane.com", user, true))).hasQueryItem("accacc"))
        << "no stored password, no field";
}

TEST(ShowWebViewTest, AServerSettingThatIsNoHostNameGivesNoAddress) {
    TCvUser user;
    user.UserId = "ann";
    // In turn: a path and query after the host, a scheme in front, a user part, nothing at all,
    // and a space. Each gives an empty string, not a repaired address.
    for (const char* server : {"evil.example/x?uid=", "http://online.corvane.com", "user@host", "", "a b"}) {
        EXPECT_EQ(GuestPageUrl(server, user, true), "") << server;
    }
}

} // namespace

// ---- The command over the album view's library ---------------------------------------------------

namespace {

class ShowWebViewCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path());
        fixtures::OpenLibraryIn(Dir.path());
        // The log goes into the temporary folder, so the last check of the test reads this test's
        // own log.
        LogFileName = Dir.path() + "/test.log";
        View = std::make_unique<TFormAlbumView>();
        View->IsWatchDirAvail = [] { return true; };
        View->IsReadOnly = [] { return false; };
        View->Initialize();
        // ShowWebView receives only a flag, so the view and its user reach it through this global
        // pointer.
        FormAlbumView = View.get();
        TCvUser& user = View->IndexFile()->GetUser();
        user.UserId = "ann";
        user.Password = "secret-pw";
        user.SetSecurityId("sec42");
    }
    // The global pointer is cleared before the view is destroyed, so it never points at a dead
    // object. The program state goes last, after the view that was built on it.
    void TearDown() override {
        SetUrlOpenerForTesting({});
        FormAlbumView = nullptr;
        View.reset();
        fixtures::TearDownProgramState();
    }
    QTemporaryDir Dir;
    TPictureModule Module;
    std::unique_ptr<TFormAlbumView> View;
};

TEST_F(ShowWebViewCommandTest, OpensTheGuestPageAndNeverShowsTheCredentialsInAnError) {
    QList<QUrl> opened;
    SetUrlOpenerForTesting([&](const QUrl& url) {
        opened << url;
        return true;
    });
    ShowWebView(false);
    ShowWebView(true);
    // One address per call, in call order: the first without credentials, the second with them.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded),
              "https://online.corvane.com/cvweb/bin/cv.dll/guest?uid=ann");
    EXPECT_TRUE(QUrlQuery(opened[1]).hasQueryItem("accacc"));

    // An opener that returns false makes ShowWebView throw, and the address it was given this time
    // carries the credentials.
    SetUrlOpenerForTesting([](const QUrl&) { return false; });
    try {
        ShowWebView(true);
        // Reached only when nothing was thrown.
        ADD_FAILURE() << "a browser that fails is reported";
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.startsWith(" Error in FormMainFrm.ShowWebView: ")) << e.what();
        EXPECT_FALSE(message.contains("accacc") || message.contains("usec")) << e.what();
    }
    // The log is checked as well as the message, since an error may be written there in more
    // detail than is shown.
    EXPECT_FALSE(testsupport::readFile(LogFileName).contains("accacc"));
}

} // namespace
