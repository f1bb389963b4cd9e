// The upload against a fake Graph server: the login redirect table, albums reused across a paged
// list, the upload of each picture into its albums, videos left out, and a failing upload that
// is tried again before it gives its error. The token never appears in a request's address.
#include "export/exports/FacebookUpload.h"
#include "ExportFixtures.h"
#include "FakeGraph.h"
#include "Library/Utils/http/LibHttp.h"

using namespace exportfixtures;

namespace {

TFacebookSettings FakeSettings(const FakeGraph& fake) {
    TFacebookSettings s;
    s.GraphUrl = fake.Url("");
    s.LoginUrl = fake.Url("");
    s.ClientId = "7c2e95b0f1d84a6693e0b5c7d2a4f18e";
    return s;
}

class FacebookUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Lib.CopyTo(Set);
        // Two albums of one name; the smart album never reaches an upload's export set.
        TCvAlbum* second = Set.GetAlbums().Add();
        second->SetName("Family");
        second->AddRootGroup("Family", gtAll, -1);
        Set.RemoveAlbum(Set.GetAlbums().GetAlbum(3));
        Http.RetryWait = [](int) { return true; };
    }
    bool Upload() {
        Context = Rec.Context();
        TFacebookClient client(Http, FakeSettings(Fake), QStringLiteral("tok&en"));
        return UploadToFacebook(Context, Set, client);
    }
    QTemporaryDir Dir;
    SmallLibrary Lib{Dir.path() + "/pics/"};
    TCvIndexFile Set;
    FakeGraph Fake;
    THttpRequest Http;
    Recorder Rec;
    TExportContext Context;
};

} // namespace

TEST(FacebookLoginTest, OnlyTheRedirectAddressItselfGivesAResult) {
    const QUrl redirect("https://www.example.net/connect/login_success.html");
    struct Case {
        QString url;
        TLoginRedirect::TKind kind;
        QString token;
    };
    const QList<Case> cases = {
        {"https://www.example.net/connect/login_success.html#access_token=AB%2BC&expires_in=3600",
         TLoginRedirect::lrToken, "AB+C"},
        {"https://www.example.net/connect/login_success.html?error_reason=user_denied&error=access_denied",
         TLoginRedirect::lrDenied, ""},
        {"https://www.example.net/connect/login_success.html?error%5Btype%5D=OAuthException",
         TLoginRedirect::lrError, ""},
        // Without "&" the page stays.
        {"https://www.example.net/connect/login_success.html#access_token=AB", TLoginRedirect::lrIgnore, ""},
        // Look-alikes of the redirect are not the redirect.
        {"https://evil.example.org/connect/login_success.html#access_token=X&expires_in=1",
         TLoginRedirect::lrIgnore, ""},
        {"http://www.example.net/connect/login_success.html#access_token=X&expires_in=1",
         TLoginRedirect::lrIgnore, ""},
        {"https://www.example.net/login_success?access_token=X&expires_in=1", TLoginRedirect::lrIgnore, ""},
    };
    for (const Case& c : cases) {
        const TLoginRedirect r = ParseLoginRedirect(QUrl(c.url), redirect);
        EXPECT_EQ(r.Kind, c.kind) << c.url.toStdString();
        EXPECT_EQ(r.Token, c.token) << c.url.toStdString();
    }
    EXPECT_EQ(ParseLoginRedirect(QUrl(cases[0].url), redirect).Expiry, 3600);
}

TEST(FacebookLoginTest, SettingsTakePlainHttpOnlyForLoopback) {
    EXPECT_TRUE(TFacebookSettings::IsAllowedBase(QUrl("https://graph.example.net")));
    EXPECT_TRUE(TFacebookSettings::IsAllowedBase(QUrl("http://127.0.0.1:8080")));
    EXPECT_FALSE(TFacebookSettings::IsAllowedBase(QUrl("http://graph.example.net")));
    const QUrl authorize = TFacebookSettings::FromRegistry().AuthorizeUrl();
    EXPECT_EQ(authorize.scheme(), "https");
    EXPECT_EQ(authorize.path(), "/oauth/authorize");
    EXPECT_TRUE(authorize.toString().contains("redirect_uri=https%3A%2F%2Fwww.facebook.com%2Fconnect%2Flogin_"
                                              "success.html&type=user_agent&display=popup"))
        << authorize.toString().toStdString();
}

TEST_F(FacebookUploadTest, PicturesGoIntoTheirAlbumsWhichAreCreatedOnlyWhenMissing) {
    const QString log = Dir.path() + "/http.log";
    Http.LogFileName = log;
    ASSERT_TRUE(Upload()) << Rec.Errors.join('\n').toStdString();
    // The HTTP log was written, without the token.
    EXPECT_FALSE(ReadAll(log).isEmpty());
    EXPECT_FALSE(ReadAll(log).contains("tok&en"));
    // Holidays and Family were on the second page; two albums of one name make one.
    EXPECT_EQ(Fake.Created, QStringList({"Empty"}));
    QStringList sent;
    for (const FakeUpload& u : Fake.Uploads) {
        sent << u.Album + ":" + u.FileName + ":" + u.Message;
        EXPECT_EQ(u.Field, "uploadFile1");
    }
    EXPECT_EQ(sent, QStringList({"h1:a.jpg:Red", "f1:a.jpg:Red",
                                 "h1:b.jpg:", "f1:b.jpg:", "me:c.jpg:Line <one>\r\nand \"two\""}));
    EXPECT_EQ(Context.Exported, 5); // the video is not sent
    for (const QString& request : Fake.Requests) {
        EXPECT_FALSE(request.contains("tok")) << request.toStdString();
    }
}

TEST_F(FacebookUploadTest, AlbumNamesThatNeedEscapingReachTheServerWhole) {
    Set.GetAlbums().GetAlbum(2)->album_name = "Rock & Roll #1";
    ASSERT_TRUE(Upload());
    EXPECT_EQ(Fake.Created, QStringList({"Rock & Roll #1"}));
}

TEST_F(FacebookUploadTest, AFailingUploadIsTriedAgainThenReported) {
    Fake.FailUploads = true;
    Http.SetRetryCount(2);
    EXPECT_FALSE(Upload());
    EXPECT_EQ(Fake.FailedAttempts, 3);
    ASSERT_EQ(Rec.Errors.size(), 1);
    EXPECT_TRUE(Rec.Errors[0].startsWith("Unable to upload picture to Facebook."))
        << Rec.Errors[0].toStdString();
    EXPECT_TRUE(Rec.Errors[0].contains("photo store full")) << Rec.Errors[0].toStdString();
    EXPECT_EQ(Rec.Tasks, Rec.Errors);
}

TEST_F(FacebookUploadTest, AnUnreachableNetworkCannotCreateAlbums) {
    Fake.Token = "other";
    EXPECT_FALSE(Upload());
    EXPECT_EQ(Rec.Errors, QStringList({"Unable to create Facebook albums."}));
    EXPECT_TRUE(Fake.Uploads.empty());
}
