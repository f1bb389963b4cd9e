/*
 * Feeds the proxy lookup made-up environment variables and made-up GNOME listings and compares the
 * settings that come out. Both sources reach the code as arguments, a lookup function or a text,
 * so each test decides what the code gets to read. The cases cover either source alone, the
 * precedence between them, and the splitting of a proxy text into host and port.
 */
#include "platform/http/SystemProxy.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

// The hash is captured by value, so the lookup stays valid after a temporary passed as the
// argument is gone. An unknown name gives a null QString, which is how an unset variable looks to
// the code.
EnvironmentLookup Env(const QHash<QString, QString>& values) {
    return [values](const QString& name) { return values.value(name); };
}

// One setting per line: schema, key, value, with texts in single quotes and numbers bare. The
// SOCKS host is empty and its port 0, so this listing offers no SOCKS proxy to fall back on.
const char* GnomeManual = R"(org.gnome.system.proxy autoconfig-url ''
org.gnome.system.proxy ignore-hosts ['localhost', '127.0.0.0/8', '*.corp.example']
org.gnome.system.proxy mode 'manual'
org.gnome.system.proxy use-same-proxy false
org.gnome.system.proxy.http authentication-password 'hidden'
org.gnome.system.proxy.http host 'proxy.corp.example'
org.gnome.system.proxy.http port 3128
org.gnome.system.proxy.https host 'secure.corp.example'
org.gnome.system.proxy.https port 3129
org.gnome.system.proxy.socks host ''
org.gnome.system.proxy.socks port 0
)";

} // namespace

TEST(SystemProxy, TheEnvironmentGivesProxiesPerScheme) {
    struct Case {
        QHash<QString, QString> env;
        // Filled in the order HTTP proxy, HTTPS proxy, exclusion list.
        SystemProxySettings expected;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{{"http_proxy", "http://p:3128"}, {"no_proxy", "a.example,.b.example"}},
         {"http://p:3128", "", "a.example,.b.example"}},
        // The upper-case HTTP_PROXY may come from a request header (CGI), so only lower case counts.
        {{{"HTTP_PROXY", "http://evil:1"}}, {}},
        {{{"HTTPS_PROXY", "s:443"}, {"NO_PROXY", "x"}}, {"", "s:443", "x"}},
        {{{"all_proxy", "socks5h://s:1080"}, {"https_proxy", "h:8443"}}, {"socks5h://s:1080", "h:8443", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProxyFromEnvironment(Env(c.env)), c.expected) << c.env.keys().join(',').toStdString();
    }
}

TEST(SystemProxy, GnomesManualModeGivesItsProxiesAndIgnoredHosts) {
    const SystemProxySettings settings = ProxyFromGnomeSettings(QString::fromLatin1(GnomeManual));
    EXPECT_EQ(settings.Http, "proxy.corp.example:3128");
    EXPECT_EQ(settings.Https, "secure.corp.example:3129");
    // The bracketed, quoted list becomes the comma-separated form that no_proxy uses.
    EXPECT_EQ(settings.NoProxy, "localhost,127.0.0.0/8,*.corp.example");
}

TEST(SystemProxy, GnomesOtherModesGiveNoProxy) {
    QString listing = QString::fromLatin1(GnomeManual);
    // The hosts and ports stay in the listing, so the mode alone decides. The second replacement
    // searches for the text this one leaves behind.
    listing.replace("mode 'manual'", "mode 'none'");
    EXPECT_TRUE(ProxyFromGnomeSettings(listing).IsEmpty());
    listing.replace("mode 'none'", "mode 'auto'");
    EXPECT_TRUE(ProxyFromGnomeSettings(listing).IsEmpty());
    EXPECT_TRUE(ProxyFromGnomeSettings(QString()).IsEmpty());
}

TEST(SystemProxy, GnomesSameProxyAndSocksFillTheOtherSchemes) {
    const QString same = QStringLiteral("org.gnome.system.proxy mode 'manual'\n"
                                        "org.gnome.system.proxy use-same-proxy true\n"
                                        "org.gnome.system.proxy.http host 'p'\n"
                                        "org.gnome.system.proxy.http port 8000\n");
    EXPECT_EQ(ProxyFromGnomeSettings(same).Https, "p:8000");
    // With no HTTP or HTTPS host, both schemes take the SOCKS host, and the expected text gains a
    // socks5h prefix.
    const QString socks = QStringLiteral("org.gnome.system.proxy mode 'manual'\n"
                                         "org.gnome.system.proxy.socks host 's'\n"
                                         "org.gnome.system.proxy.socks port 1080\n");
    EXPECT_EQ(ProxyFromGnomeSettings(socks).Http, "socks5h://s:1080");
    EXPECT_EQ(ProxyFromGnomeSettings(socks).Https, "socks5h://s:1080");
}

TEST(SystemProxy, TheEnvironmentComesBeforeGnome) {
    // Counts the calls, to show that GNOME is not asked when the environment already gives a
    // proxy.
    int gnomeReads = 0;
    const auto gnome = [&] {
        ++gnomeReads;
        return QString::fromLatin1(GnomeManual);
    };
    EXPECT_EQ(ReadSystemProxy(Env({{"http_proxy", "e:1"}}), gnome).Http, "e:1");
    EXPECT_EQ(gnomeReads, 0);
    EXPECT_EQ(ReadSystemProxy(Env({}), gnome).Http, "proxy.corp.example:3128");
    EXPECT_EQ(gnomeReads, 1);
}

TEST(SystemProxy, ProxyTextsSplitIntoHostAndPort) {
    struct Case {
        QString text;
        QString host;
        int port;
    };
    const std::vector<Case> cases = {{"http://proxy1:3128/", "proxy1", 3128},
                                     {"proxy1:3128", "proxy1", 3128},
                                     {"proxy1", "proxy1", 0},
                                     {"", "", 0}};
    for (const Case& c : cases) {
        QString host;
        // Starts at -1, so a case that expects 0 passes only if SplitProxyText writes the port
        // even when the text has none.
        int port = -1;
        SplitProxyText(c.text, host, port);
        EXPECT_EQ(host, c.host) << c.text.toStdString();
        EXPECT_EQ(port, c.port) << c.text.toStdString();
    }
}
