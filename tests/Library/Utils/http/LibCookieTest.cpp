/*
 * Checks how proxy settings and the default browser are found: from Firefox profile files, from
 * the system's proxy settings and from the desktop's mimeapps.list. The Firefox tests build a
 * profile folder in a temporary directory and hand its path to the reader, so the profile choice
 * and the prefs lookup run together on real files. The system proxy is replaced through a
 * process-wide source, which has to be set before the reader is made and cleared afterwards. The
 * default-browser test uses shared reader objects and changes the file beneath them between
 * checks.
 */
#include "Library/Utils/http/LibCookie.h"

#include "platform/http/SystemProxy.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A Firefox profile folder with profiles.ini naming the default profile and its prefs.js.
QString MakeProfiles(const QTemporaryDir& dir, const QByteArray& profilesIni, const QByteArray& prefs) {
    const QString users = dir.filePath("firefox");
    testsupport::writeFile(users + "/profiles.ini", profilesIni);
    testsupport::writeFile(users + "/abcd.default-release/prefs.js", prefs);
    return users;
}

const QByteArray ManualPrefs = "// Mozilla User Preferences\n"
                               "user_pref(\"browser.startup.page\", 3);\n"
                               "user_pref(\"network.proxy.http\", \"proxy.example.com\");\n"
                               "user_pref(\"network.proxy.http_port\", 8080);\n"
                               "user_pref(\"network.proxy.type\", 1);\n";

// The two sections disagree on purpose: the install section names abcd.default-release, while
// Profile0 marks zzzz.default as default. MakeProfiles writes prefs.js under abcd.default-release
// alone, so choosing the wrong section would also lose the proxy.
const QByteArray InstallIni = "[Install4F96D1932A9F858E]\nDefault=abcd.default-release\nLocked=1\n\n"
                              "[Profile0]\nName=default\nIsRelative=1\nPath=zzzz.default\nDefault=1\n";

// Writes mimeapps.list into the test's private config folder for the scope's life.
class MimeApps {
public:
    explicit MimeApps(const QByteArray& text)
        : FFile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/mimeapps.list") {
        testsupport::writeFile(FFile, text);
    }
    // Removing the file at the end of a scope matters because the next block, and the check with
    // no file at all, read the same path.
    ~MimeApps() { QFile::remove(FFile); }

private:
    QString FFile;
};

} // namespace

TEST(TNetscapeInfo, PrefValuesLoseTheirCallAndQuotes) {
    // With Windows line ends a reader that cuts at "\n" alone would leave a "\r" behind the value.
    const QString prefs = QString::fromLatin1(ManualPrefs).replace("\n", "\r\n");
    EXPECT_EQ(TNetscapeInfo::GetPrefValue(prefs, "network.proxy.http"), "proxy.example.com");
    EXPECT_EQ(TNetscapeInfo::GetPrefValue(prefs, "network.proxy.http_port"), "8080");
    EXPECT_EQ(TNetscapeInfo::GetPrefValue(prefs, "network.proxy.ftp"), "");
    // The call name is matched in upper case too, and an empty quoted value gives the same result
    // as a missing preference.
    EXPECT_EQ(TNetscapeInfo::GetPrefValue("USER_PREF(\"a\", \"\");", "a"), "");
}

TEST(TNetscapeInfo, TheDefaultProfileGivesTheProxy) {
    QTemporaryDir dir;
    TNetscapeInfo info(MakeProfiles(dir, InstallIni, ManualPrefs));
    EXPECT_EQ(info.GetCurrentUser(), "abcd.default-release");
    EXPECT_TRUE(info.UsesProxy());
    EXPECT_EQ(info.GetProxyHost(), "proxy.example.com");
    EXPECT_EQ(info.GetProxyPort(), 8080);
}

TEST(TNetscapeInfo, AnOlderProfileListMarksItsDefault) {
    QTemporaryDir dir;
    // There is no install section here, and the first profile listed carries no Default mark, so
    // taking the first entry would give "other".
    TNetscapeInfo info(MakeProfiles(dir,
                                    "[General]\nStartWithLastProfile=1\n\n[Profile1]\nPath=other\n\n["
                                    "Profile0]\nPath=abcd.default-release\nDefault=1\n",
                                    ManualPrefs));
    EXPECT_EQ(info.GetCurrentUser(), "abcd.default-release");
    EXPECT_EQ(info.GetProxyHost(), "proxy.example.com");
}

TEST(TNetscapeInfo, AProxySwitchedOffAgainIsNotInUse) {
    QTemporaryDir dir;
    QByteArray prefs = ManualPrefs;
    // Type 0 switches the proxy off but leaves host and port in the file. The host is therefore
    // still reported, and callers have to ask UsesProxy before using it.
    prefs.replace("\"network.proxy.type\", 1", "\"network.proxy.type\", 0");
    TNetscapeInfo info(MakeProfiles(dir, InstallIni, prefs));
    EXPECT_FALSE(info.UsesProxy());
    EXPECT_EQ(info.GetProxyHost(), "proxy.example.com");
}

TEST(TNetscapeInfo, WithoutFirefoxEveryAnswerIsEmpty) {
    QTemporaryDir dir;
    TNetscapeInfo info(dir.filePath("nothing"));
    EXPECT_EQ(info.GetCurrentUser(), "");
    EXPECT_EQ(info.GetPrefsText(), "");
    EXPECT_FALSE(info.UsesProxy());
    EXPECT_EQ(info.GetProxyHost(), "");
    EXPECT_EQ(info.GetProxyPort(), 0);
    EXPECT_FALSE(info.IsDefaultBrowser());
}

TEST(TInternetExplorerInfo, ProtocolValuesComeFromPairsOrTheWholeText) {
    EXPECT_EQ(TInternetExplorerInfo::GetProtocolValue("http", "http=proxy1:3128;ftp=proxy2:21"),
              "proxy1:3128");
    EXPECT_EQ(TInternetExplorerInfo::GetProtocolValue("ftp", "http=proxy1:3128;ftp=proxy2:21"), "proxy2:21");
    EXPECT_EQ(TInternetExplorerInfo::GetProtocolValue("https", "http=proxy1:3128;ftp=proxy2:21"), "");
    // Text without "protocol=" pairs applies as a whole to the protocol asked for.
    EXPECT_EQ(TInternetExplorerInfo::GetProtocolValue("http", "proxy1:3128"), "proxy1:3128");
}

TEST(TInternetExplorerInfo, TheSystemsProxyGivesHostAndPort) {
    struct Case {
        SystemProxySettings settings;
        bool uses;
        QString host;
        int port;
    };
    // A port missing from the address becomes 8080, which is also the answer when no HTTP proxy is
    // set. An entry for secure traffic alone does not count as a proxy in use.
    const std::vector<Case> cases = {
        {{"http://proxy1:3128/", "", ""}, true, "proxy1", 3128},
        {{"proxy1:3128", "secure:443", ""}, true, "proxy1", 3128},
        {{"proxy1", "", ""}, true, "proxy1", 8080},
        {{"", "secure:443", ""}, false, "", 8080},
        {{}, false, "", 8080},
    };
    for (const Case& c : cases) {
        SetSystemProxySource([&] { return c.settings; });
        TInternetExplorerInfo info;
        EXPECT_EQ(info.UsesProxy(), c.uses) << c.settings.Http.toStdString();
        EXPECT_EQ(info.GetProxyHost(), c.host) << c.settings.Http.toStdString();
        EXPECT_EQ(info.GetProxyPort(), c.port) << c.settings.Http.toStdString();
    }
    // The last source refers to the loop's case, which is gone by now, so it must not stay
    // installed for later tests.
    SetSystemProxySource({});
}

TEST(BrowserInfo, TheDesktopsDefaultBrowserDecides) {
    {
        MimeApps apps(
            "[Default "
            "Applications]\nx-scheme-handler/http=firefox-esr.desktop;\ntext/html=firefox-esr.desktop\n");
        EXPECT_EQ(DefaultWebBrowserEntry(), "firefox-esr.desktop");
        EXPECT_TRUE(NetscapeBrowserInfo->IsDefaultBrowser());
        EXPECT_FALSE(IEBrowserInfo->IsDefaultBrowser());
    }
    {
        // The association under "Added Associations" names Firefox but must not decide; the
        // default is chromium, which matches neither reader.
        MimeApps apps("[Added Associations]\ntext/html=firefox.desktop\n[Default "
                      "Applications]\ntext/html=chromium.desktop\n");
        EXPECT_FALSE(NetscapeBrowserInfo->IsDefaultBrowser());
        EXPECT_FALSE(IEBrowserInfo->IsDefaultBrowser());
    }
    // Both files are gone with their scopes. With no entry at all, the IEBrowserInfo reader counts
    // as the default.
    EXPECT_EQ(DefaultWebBrowserEntry(), "");
    EXPECT_TRUE(IEBrowserInfo->IsDefaultBrowser());
}
