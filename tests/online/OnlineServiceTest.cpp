// The service's addresses and the reading of its status replies.
#include "online/OnlineService.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/http/LibWinInetBase.h"
#include "Library/Utils/system/Branding.h"
#include "OnlineFixtures.h"
#include "online/ServiceStatus.h"

using onlinetests::OnlineTest;

// Checks how the host setting becomes service addresses, how status replies become a success flag
// and a message, and what the HTTP log hides. The address tests set RegSettings->WebServer and
// call the functions right after, so a change to the setting counts from the next call. The status
// and log tests pass their text straight in and need no fixture. The last test alone starts the
// fake service, because it needs a real reply to measure.
TEST_F(OnlineTest, HostsComeFromTheOverrideOrTheBrandingAndKeepATrailingSlash) {
    struct Case {
        QString webServer, sync, site;
    };
    const Case cases[] = {
        {"", BrandingRecord().SyncServerHost, BrandingRecord().ServerHost},
        {"test.example.org:8443/", "test.example.org:8443/", "test.example.org:8443/"},
        {"127.0.0.1:99", "127.0.0.1:99", "127.0.0.1:99"},
    };
    for (const Case& c : cases) {
        RegSettings->WebServer = c.webServer;
        EXPECT_EQ(SyncWebServer(), c.sync) << c.webServer.toStdString();
        EXPECT_EQ(CorvaneWebServer(), c.site) << c.webServer.toStdString();
    }
    // The slash that ends the host must not be doubled before "cvweb". The value a&b=c goes out as
    // a%26b%3Dc; unescaped, its & would start a new parameter.
    RegSettings->WebServer = "test.example.org:8443/";
    EXPECT_EQ(SyncUrl("finishsync", {{"userid", "{A-1}"}, {"usec", "a&b=c"}}),
              "https://test.example.org:8443/cvweb/bin/sync.dll/finishsync?userid={A-1}&usec=a%26b%3Dc");
}

TEST_F(OnlineTest, PlainHttpOnlyReachesThisComputer) {
    struct Case {
        QString host, origin; // empty origin: refused
    };
    const Case cases[] = {
        {"sync.example.org", "https://sync.example.org"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://localhost:8080/", "http://localhost:8080"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://sync.example.org", ""},
        {"http://10.0.0.1:80", ""},
        {"https://sync.example.org", ""},
        {"evil.example.org/steal?x=", ""},
        {"user:pw@evil.example.org", ""},
    };
    for (const Case& c : cases) {
        // A refusal is an exception, not an empty result, so it needs its own check.
        if (c.origin.isEmpty()) {
            EXPECT_ANY_THROW(ServiceOrigin(c.host)) << c.host.toStdString();
        } else {
            EXPECT_EQ(ServiceOrigin(c.host), c.origin) << c.host.toStdString();
        }
    }
}

TEST(ServiceStatusTest, ParseXMLStatusReadsOnlyTheDocumentElementAndItsChildren) {
    struct Case {
        QString reply;
        bool verbose, ok;
        QString error; // expected error text; "*" + text: begins with it
    };
    // The code matches in either case, "ok" or "OK". Verbose errors carry the context and proc,
    // others just msg, even when it is empty. In the <A><B> row the Status sits one level too deep
    // and counts as unreadable.
    const Case cases[] = {
        {R"(<Status code="ok" msg="x"/>)", true, true, "unchanged"},
        {R"(<Reply><Status code="OK"/></Reply>)", false, true, "unchanged"},
        {R"(<Reply><Status code="ERR" proc="p1" msg="No space"/></Reply>)", true, false,
         "(Ctx) Cv Server error in (p1) \r\nNo space"},
        {R"(<Status code="ERR" proc="p1" msg="No space"/>)", false, false, "No space"},
        {R"(<Status code="ERR" proc="p1" msg=""/>)", false, false, ""},
        {R"(<A><B><Status code="OK"/></B></A>)", true, false,
         "(Ctx) Unable to interpret response from server: \r\n<A><B><Status code=\"OK\"/></B></A>"},
        {"not xml at all", true, false, "*(Ctx) Unable to interpret response from server: "},
        {"<Status code=\"OK\"><a></Status>", true, false,
         "*(ParseXMLStatus): Unable to interpret response from Corvane server: "},
    };
    for (const Case& c : cases) {
        // The preset text shows whether the call wrote to error: success must leave it alone,
        // while a failure with an empty msg must replace it with "".
        QString error = "unchanged";
        EXPECT_EQ(TServiceStatus::ParseXMLStatus(c.reply, "Ctx", error, c.verbose), c.ok)
            << c.reply.toStdString();
        if (c.error.startsWith('*')) {
            EXPECT_TRUE(error.startsWith(c.error.mid(1))) << error.toStdString();
        } else {
            EXPECT_EQ(error, c.error) << c.reply.toStdString();
        }
    }
}

TEST(ServiceStatusTest, AccountRepliesGiveTheirMessageAndAttributes) {
    QString message;
    EXPECT_FALSE(TServiceStatus::ParseHTMLStatus("", message));
    EXPECT_EQ(message, "Unable to communicate with Corvane.  Try again later.");
    // message still holds the text of the call before, so the empty result shows that a reply
    // without a Status clears it.
    EXPECT_FALSE(TServiceStatus::ParseHTMLStatus("<html>busy</html>", message));
    EXPECT_EQ(message, "");
    EXPECT_FALSE(TServiceStatus::ParseHTMLStatus(R"(<Status code="DUP" msg="E-mail in use"/>)", message));
    EXPECT_EQ(message, "E-mail in use");
    const QString ok = R"(<Status code="Ok" UserId="{U-1}" UserSec="xyz"/>)";
    EXPECT_TRUE(TServiceStatus::ParseHTMLStatus(ok, message));
    EXPECT_EQ(TServiceStatus::ParseHTML(ok, "UserId"), "{U-1}");
    EXPECT_EQ(TServiceStatus::ParseHTML(ok, "Missing"), "");
}

TEST(ServiceStatusTest, TheHttpLogHidesTheServicesCredentials) {
    // "authority" begins with "auth" and "considered" contains "sid", so matching parts of names
    // would hide too much. new_password follows a space, not an &.
    const QString line = "GET /sync.dll/finishsync?userid={U}&usec=SECRET1&auth=SECRET2&sid=SECRET3 "
                         "new_password=SECRET4&cardnum=SECRET5&authority=kept&considered=kept";
    const QString out = RedactHttpLogText(line);
    for (const char* secret : {"SECRET1", "SECRET2", "SECRET3", "SECRET4", "SECRET5"}) {
        EXPECT_FALSE(out.contains(secret)) << secret;
    }
    EXPECT_TRUE(out.contains("userid={U}"));
    EXPECT_TRUE(out.contains("authority=kept"));
    EXPECT_TRUE(out.contains("considered=kept"));
}

TEST_F(OnlineTest, RepliesAboveTheCapAreRefusedAndLinksOpenOnlyForTheWeb) {
    StartService();
    Service->Reply("big", QByteArray(5000, 'x'));
    THttpRequest request;
    bool tooLarge = false;
    EXPECT_TRUE(GetServiceBytes(request, SyncUrl("big"), 4096, tooLarge).isEmpty());
    EXPECT_TRUE(tooLarge);
    // The cap is inclusive: 5000 bytes pass a cap of 5000. tooLarge is still true from the refused
    // call, so this call must reset it.
    EXPECT_EQ(GetServiceBytes(request, SyncUrl("big"), 5000, tooLarge).size(), 5000);
    EXPECT_FALSE(tooLarge);
    EXPECT_FALSE(OpenWebLink("file:///etc/passwd"));
    EXPECT_FALSE(OpenWebLink("javascript:alert(1)"));
}
