#include "platform/http/HttpCookieStore.h"
#include "platform/http/HttpError.h"
#include "platform/http/HttpTransfer.h"

#include "common/LocalHttpServer.h"

#include <gtest/gtest.h>

namespace {

HttpSessionPtr DirectSession() {
    return std::make_shared<HttpSessionHandle>(HttpAccessMode::Direct, QString());
}

class HttpCookieStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        HttpCookieStore::Instance().Clear();
        Server.Server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(Lock);
            SentCookies.push_back(req.get_header_value("Cookie"));
            if (req.path == "/login") {
                res.set_header("Set-Cookie", "session=abc123; Path=/; HttpOnly");
            }
            res.set_content("x", "text/plain");
        });
        Server.Start();
    }
    void TearDown() override { HttpCookieStore::Instance().Clear(); }

    std::string Get(const QString& url, bool own = false) {
        HttpTransfer transfer(DirectSession(), "GET", url);
        transfer.SetOwnCookies(own);
        EXPECT_TRUE(transfer.Perform()) << HttpLastError().Text.toStdString();
        std::lock_guard lock(Lock);
        return SentCookies.back();
    }

    LocalHttpServer Server;
    std::mutex Lock;
    std::vector<std::string> SentCookies;
};

} // namespace

TEST_F(HttpCookieStoreTest, AStoredCookieGoesToItsHostAlone) {
    ASSERT_TRUE(HttpCookieStore::Instance().SetCookie(Server.Url("/upload/put?x=1"), "filename", "a.jpg", 0));
    EXPECT_EQ(Get(Server.Url("/upload/put")), "filename=a.jpg");
    // The same server under another name is another host.
    EXPECT_EQ(Get(QStringLiteral("http://localhost:%1/upload/put").arg(Server.Port)), "");
    // Outside the folder of the address the cookie was set for.
    EXPECT_EQ(Get(Server.Url("/other")), "");
}

TEST_F(HttpCookieStoreTest, CookiesTheServerSetsAreSentBackUnlessTheRequestKeepsItsOwn) {
    Get(Server.Url("/login"));
    EXPECT_EQ(Get(Server.Url("/next")), "session=abc123");
    EXPECT_EQ(Get(Server.Url("/next"), true), "");
}

TEST_F(HttpCookieStoreTest, UnsafeNamesAndValuesAreRefused) {
    EXPECT_FALSE(HttpCookieStore::Instance().SetCookie(Server.Url(), "a b", "v", 0));
    EXPECT_FALSE(HttpCookieStore::Instance().SetCookie(Server.Url(), "n", "v;\r\nX: 1", 0));
    EXPECT_FALSE(HttpCookieStore::Instance().SetCookie(QStringLiteral("not a url"), "n", "v", 0));
    EXPECT_TRUE(HttpCookieStore::Instance().Cookies().isEmpty());
}

TEST(CookieSafeValue, EncodesWhatACookieValueCannotHold) {
    EXPECT_EQ(CookieSafeValue(QStringLiteral("plain-Value_1.%")), "plain-Value_1.%");
    EXPECT_EQ(CookieSafeValue(QStringLiteral("a b;c\"d,e\\f\r\n")), "a%20b%3Bc%22d%2Ce%5Cf%0D%0A");
    EXPECT_EQ(CookieSafeValue(QStringLiteral("é")), "%C3%A9");
}
