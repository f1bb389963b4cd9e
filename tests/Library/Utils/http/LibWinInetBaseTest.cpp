#include "Library/Utils/http/LibWinInetBase.h"

#include "platform/http/HttpError.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QStringList LogLines(const QString& file) {
    QStringList lines = QString::fromUtf8(testsupport::readFile(file)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// The text after "hh:mm:ss:zzz -", blanks included.
QString AfterTime(const QString& line) {
    static const QRegularExpression time(QStringLiteral(R"(^\d\d:\d\d:\d\d:\d\d\d -)"));
    const auto match = time.match(line);
    return match.hasMatch() ? line.mid(match.capturedLength()) : QStringLiteral("<no time>") + line;
}

} // namespace

TEST(LibWinInetBase, LogLinesCarryTheTimeAndIndentByNesting) {
    QTemporaryDir dir;
    const QString file = dir.filePath("AMhttp.Log");
    HttpLogLevel = 0;
    TWISession::WriteLog(file, "WIHttp.Get Started");
    TWISession::WriteLog(file, "WIHttp.Initialize Started");
    TWISession::WriteLog(file, "WIHttp.Initialize Finished");
    TWISession::WriteLog(file, "inside");
    TWISession::WriteLog(file, "WIHttp.Get Finished");
    TWISession::WriteLog(file, "after");
    HttpLogLevel = -2;
    TWISession::WriteLog(file, "below zero");
    HttpLogLevel = 0;
    const QStringList lines = LogLines(file);
    const QStringList expected = {"  WIHttp.Get Started",
                                  "   WIHttp.Initialize Started",
                                  "   WIHttp.Initialize Finished",
                                  "  inside",
                                  "  WIHttp.Get Finished",
                                  " after",
                                  "below zero"};
    ASSERT_EQ(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(AfterTime(lines[i]), expected[i]);
    }
}

TEST(LibWinInetBase, NoLogFileNameWritesNothing) {
    HttpLogLevel = 0;
    TWISession::WriteLog(QString(), "WIHttp.Get Started");
    EXPECT_EQ(HttpLogLevel.load(), 0);
}

TEST(LibWinInetBase, TheLogNeverHoldsPasswordsTokensOrCookies) {
    struct Case {
        QString in;
        QString out;
    };
    const std::vector<Case> cases = {
        {"Authorization: Basic dXNlcjpwdw==", "Authorization: [redacted]"},
        {"proxy-authorization:Digest x", "proxy-authorization:[redacted]"},
        {"Cookie: session=abc; filename=x\r\nNext: 1", "Cookie: [redacted]\r\nNext: 1"},
        {"Set-Cookie: sid=1; Path=/", "Set-Cookie: [redacted]"},
        {"/login?user=bob&password=hunter2&x=1", "/login?user=bob&password=[redacted]&x=1"},
        {"SecurityCode=1234&Pwd=x", "SecurityCode=[redacted]&Pwd=[redacted]"},
        {"access_token=abc.def ok", "access_token=[redacted] ok"},
        {"<Login Password=\"x y\" User=\"bob\"/>", "<Login Password=[redacted] User=\"bob\"/>"},
        {"https://bob:hunter2@host/p", "https://bob:[redacted]@host/p"},
        {"/getimportindex?eemail=3A41&pwde=77B2&amversion=7.0",
         "/getimportindex?eemail=[redacted]&pwde=[redacted]&amversion=7.0"},
        {"ReportingStatus 8192 of 20000 Started", "ReportingStatus 8192 of 20000 Started"},
        {"Error with WiHTTP.Get, status = 404", "Error with WiHTTP.Get, status = 404"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RedactHttpLogText(c.in), c.out) << c.in.toStdString();
    }
    QTemporaryDir dir;
    TWISession::WriteLog(dir.filePath("log"), "failed: https://u:hunter2@h/?token=s3cret");
    const QByteArray log = testsupport::readFile(dir.filePath("log"));
    EXPECT_FALSE(log.contains("hunter2"));
    EXPECT_FALSE(log.contains("s3cret"));
}

TEST(TURLParser, SplitsAUrlIntoItsParts) {
    struct Case {
        QString url;
        QString host;
        int port;
        bool secure;
        QString user;
        QString password;
        QString path;
    };
    const std::vector<Case> cases = {
        {"http://photos.example.com/upload/put.aspx?a=1&b=2", "photos.example.com", 80, false, "", "",
         "/upload/put.aspx?a=1&b=2"},
        {"https://bob:p%40ss@secure.example.com:8443", "secure.example.com", 8443, true, "bob", "p@ss", "/"},
        {"HTTP://127.0.0.1:81/x", "127.0.0.1", 81, false, "", "", "/x"},
    };
    for (const Case& c : cases) {
        TURLParser parser;
        ASSERT_TRUE(parser.Parse(c.url)) << c.url.toStdString();
        EXPECT_EQ(parser.Host, c.host);
        EXPECT_EQ(parser.Port, c.port);
        EXPECT_EQ(parser.Secure, c.secure);
        EXPECT_EQ(parser.UserName, c.user);
        EXPECT_EQ(parser.Password, c.password);
        EXPECT_EQ(parser.ObjectPath, c.path);
    }
}

TEST(TURLParser, AUrlWithoutSchemeGivesFalseAndABrokenOneRaises) {
    TURLParser parser;
    EXPECT_FALSE(parser.Parse(QStringLiteral("photos.example.com/index.xml")));
    EXPECT_TRUE(parser.Host.isEmpty());
    try {
        parser.Parse(QStringLiteral("http://exa mple.com:99999999/"));
        FAIL() << "no error";
    } catch (const EWIParserError& e) {
        EXPECT_TRUE(ExceptionMessage(e).startsWith("Error 12005 (")) << e.what();
        EXPECT_TRUE(ExceptionMessage(e).endsWith(") cracking URL http://exa mple.com:99999999/")) << e.what();
    }
}

TEST(TWIBase, ErrorTextsNameTheCodeAndItsMessage) {
    EXPECT_EQ(TWIBase::ErrorText(0), "LastError returned 0");
    EXPECT_EQ(TWIBase::ErrorText(HttpErrorCancelled),
              "System Error Code 12017 - The operation was cancelled");
    EXPECT_TRUE(TWIBase::ErrorText(7).startsWith("System Error Code 7 - "))
        << TWIBase::ErrorText(7).toStdString();
    EXPECT_EQ(TWIBase::ErrorText(99999), "System Error Code 99999");
    ClearHttpLastError();
    EXPECT_EQ(TWIBase::LastResponseInfo(), "No error description available");
    try {
        RaiseWinInetError(QStringLiteral("Error with WiHTTP.Get"));
    } catch (const EWIOSError& e) {
        EXPECT_EQ(ExceptionMessage(e), "Error with WiHTTP.Get: A call to an OS function failed");
    }
}
