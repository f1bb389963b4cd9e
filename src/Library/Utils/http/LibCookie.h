#pragma once
// What the installed web browsers say about proxies: whether each uses an HTTP proxy (and
// which host and port), and whether it is the default browser for web pages. On Linux the
// Netscape family is Firefox (its profile's prefs.js), and the system's own settings, which the
// system browser follows, are the environment's and GNOME's proxy settings.
#include <QString>

class TBrowserInfo {
public:
    virtual ~TBrowserInfo() = default;
    virtual bool UsesProxy() = 0;
    virtual QString GetProxyHost() = 0;
    virtual int GetProxyPort() = 0;
    virtual bool IsDefaultBrowser() = 0;
};

// Firefox's settings, read from the default profile's prefs.js once per object.
class TNetscapeInfo : public TBrowserInfo {
public:
    // usersFolder: where the profiles live; empty means ~/.mozilla/firefox.
    explicit TNetscapeInfo(const QString& usersFolder = QString());

    // The default profile's folder name (or path) from profiles.ini; empty when none.
    QString GetCurrentUser();
    // The profiles folder with a trailing "/".
    QString GetUsersFolder();
    QString GetProfileFolder(const QString& user);
    QString GetPrefsText();
    static QString GetPrefValue(const QString& prefsText, const QString& name);

    // A manual proxy (network.proxy.type 1) with an HTTP host: Firefox keeps the host it was
    // given when the user switches the proxy off again, so the host alone says nothing.
    bool UsesProxy() override;
    QString GetProxyHost() override;
    int GetProxyPort() override;
    // Firefox is the desktop's default handler for web pages.
    bool IsDefaultBrowser() override;

private:
    QString FUsersFolder;
    QString FPrefs;
    bool FPrefsRead = false;
};

// The system's settings: the environment, else GNOME's proxy settings.
class TInternetExplorerInfo : public TBrowserInfo {
public:
    // "http=host:port;https=host:port" for the proxies in force (a proxy-server text); empty
    // when there is none.
    static QString GetProxyServerText();
    // A text without ";" is returned whole; else the value of protocol=value among the pairs.
    static QString GetProtocolValue(const QString& protocol, const QString& serverText);

    bool UsesProxy() override;
    QString GetProxyHost() override;
    // The port of the proxy; 8080 when it names none.
    int GetProxyPort() override;
    // No browser is set as the desktop's default, so the system's choice stands.
    bool IsDefaultBrowser() override;
};

// The default handler the desktop names for web pages (a .desktop file name); empty when none.
QString DefaultWebBrowserEntry();

// One of each, made when the program starts.
extern TBrowserInfo* NetscapeBrowserInfo;
extern TBrowserInfo* IEBrowserInfo;
