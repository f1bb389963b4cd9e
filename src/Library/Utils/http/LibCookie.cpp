/*
 * Finds out which proxy a browser would use, either from Firefox's profile files or from the
 * system's proxy settings. For Firefox the path runs from profiles.ini to the default profile's
 * folder, then to its prefs.js and to single preferences in that text. The text is kept after the
 * first read, so an object does not see later changes on disk. The system side keeps nothing: each
 * question fetches the settings again, writes them as one proxy-server text and picks the http
 * part out of it.
 */
#include "Library/Utils/http/LibCookie.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/lists/CommaText.h"
#include "platform/http/SystemProxy.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace {

// The sections of an ini file as name -> lines "key=value".
QList<std::pair<QString, QStringList>> IniSections(const QString& fileName) {
    // Sections keep their order in the file, and repeated names stay apart. Lines before the first
    // header or without "=" are dropped; a file that cannot be opened gives the same empty list as
    // an empty one.
    QList<std::pair<QString, QStringList>> sections;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return sections;
    }
    for (const QString& raw : QString::fromUtf8(file.readAll()).split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            sections.append({line.mid(1, line.size() - 2), {}});
        } else if (!sections.isEmpty() && line.contains('=')) {
            sections.last().second << line;
        }
    }
    return sections;
}

// The first matching key wins and the value starts after the first "=", so it may hold further
// ones. A missing key and an empty value both give an empty text.
QString IniValue(const QStringList& lines, const QString& key) {
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf('=');
        if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            return line.mid(eq + 1).trimmed();
        }
    }
    return QString();
}

// Host "proxy" with port 3128 gives "proxy:3128"; with port 0 it gives "proxy".
QString ProxyHostPort(const QString& proxy) {
    QString host;
    int port = 0;
    SplitProxyText(proxy, host, port);
    return host.isEmpty() ? QString() : port > 0 ? host + ':' + QString::number(port) : host;
}

TNetscapeInfo NetscapeInstance;
TInternetExplorerInfo SystemInstance;

} // namespace

// Both point to static objects of this file, so callers must not delete them.
TBrowserInfo* NetscapeBrowserInfo = &NetscapeInstance;
TBrowserInfo* IEBrowserInfo = &SystemInstance;

// The handler for http links decides; the one for HTML files is asked only when the first has no
// entry.
QString DefaultWebBrowserEntry() {
    for (const char* type : {"x-scheme-handler/http", "text/html"}) {
        const QStringList ids = DefaultDesktopIds(QString::fromLatin1(type));
        if (!ids.isEmpty()) {
            return ids.first().trimmed();
        }
    }
    return QString();
}

// ---- TNetscapeInfo ------------------------------------------------------------------------

TNetscapeInfo::TNetscapeInfo(const QString& usersFolder) : FUsersFolder(usersFolder) {}

QString TNetscapeInfo::GetUsersFolder() {
    const QString folder = FUsersFolder.isEmpty() ? QDir::homePath() + "/.mozilla/firefox" : FUsersFolder;
    return folder.endsWith('/') ? folder : folder + '/';
}

QString TNetscapeInfo::GetCurrentUser() {
    const auto sections = IniSections(GetUsersFolder() + "profiles.ini");
    // Newer releases name the default profile of each installation; older ones mark it.
    for (const auto& [name, lines] : sections) {
        // Here Default holds the profile's path, while in a Profile section it is the mark "1".
        // All Install sections are tried before any Profile section, wherever they stand in the
        // file.
        if (name.startsWith(QLatin1String("Install")) &&
            !IniValue(lines, QStringLiteral("Default")).isEmpty()) {
            return IniValue(lines, QStringLiteral("Default"));
        }
    }
    QString first;
    for (const auto& [name, lines] : sections) {
        if (!name.startsWith(QLatin1String("Profile"))) {
            continue;
        }
        const QString path = IniValue(lines, QStringLiteral("Path"));
        if (IniValue(lines, QStringLiteral("Default")) == QLatin1String("1")) {
            return path;
        }
        // The first profile with a path is the fallback when none is marked.
        if (first.isEmpty()) {
            first = path;
        }
    }
    return first;
}

QString TNetscapeInfo::GetProfileFolder(const QString& user) {
    const QString folder = QDir::isAbsolutePath(user) ? user : GetUsersFolder() + user;
    return folder.endsWith('/') ? folder : folder + '/';
}

QString TNetscapeInfo::GetPrefsText() {
    if (!FPrefsRead) {
        // Set before the read, so a failed read is not repeated either: the object then goes on
        // with an empty text.
        FPrefsRead = true;
        const QString user = GetCurrentUser();
        QFile file(GetProfileFolder(user) + "prefs.js");
        // An empty user would make GetProfileFolder return the profiles folder itself, so it is
        // ruled out here.
        if (!user.isEmpty() && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
                // GetPrefValue splits at this same line end.
                FPrefs += line + "\r\n";
            }
        }
    }
    return FPrefs;
}

QString TNetscapeInfo::GetPrefValue(const QString& prefsText, const QString& name) {
    // The quotes keep network.proxy.http from matching network.proxy.http_port.
    const QString quoted = '"' + name + '"';
    for (const QString& rawLine : prefsText.split(QStringLiteral("\r\n"))) {
        if (!rawLine.contains(quoted)) {
            continue;
        }
        QString line = rawLine;
        // A line user_pref("a", "b"); shrinks to "b" in quotes and then to b; a number has no
        // quotes to lose.
        line.remove("user_pref(" + quoted + ", ", Qt::CaseInsensitive);
        line.remove(QStringLiteral(");"));
        if (line.size() >= 2 && line.startsWith('"') && line.endsWith('"')) {
            line = line.mid(1, line.size() - 2);
        }
        return line;
    }
    return QString();
}

bool TNetscapeInfo::UsesProxy() {
    return GetPrefValue(GetPrefsText(), QStringLiteral("network.proxy.type")).trimmed() ==
               QLatin1String("1") &&
           !GetProxyHost().isEmpty();
}

QString TNetscapeInfo::GetProxyHost() {
    return GetPrefValue(GetPrefsText(), QStringLiteral("network.proxy.http"));
}

int TNetscapeInfo::GetProxyPort() {
    return GetPrefValue(GetPrefsText(), QStringLiteral("network.proxy.http_port")).trimmed().toInt();
}

bool TNetscapeInfo::IsDefaultBrowser() {
    return DefaultWebBrowserEntry().contains(QLatin1String("firefox"), Qt::CaseInsensitive);
}

// ---- TInternetExplorerInfo -------------------------------------------------------------------

QString TInternetExplorerInfo::GetProxyServerText() {
    const SystemProxySettings settings = CurrentSystemProxy();
    const QString http = ProxyHostPort(settings.Http);
    const QString https = ProxyHostPort(settings.Https);
    // Both names, so the text always reads as pairs.
    return http.isEmpty() && https.isEmpty() ? QString() : "http=" + http + ";https=" + https;
}

QString TInternetExplorerInfo::GetProtocolValue(const QString& protocol, const QString& serverText) {
    if (!serverText.contains(';')) {
        return serverText;
    }
    QString text = serverText;
    // From "http=a:80;https=b:443" the protocol http gives "a:80". The whole name before "=" is
    // compared, so http does not match https.
    text.replace(';', ',');
    for (const QString& item : SplitCommaText(text)) {
        const qsizetype eq = item.indexOf('=');
        if (eq >= 0 && item.left(eq).compare(protocol, Qt::CaseInsensitive) == 0) {
            return item.mid(eq + 1);
        }
    }
    return QString();
}

bool TInternetExplorerInfo::UsesProxy() {
    // Only the http entry counts: with just an https proxy set, the host is empty and the answer
    // is false.
    return !GetProxyHost().isEmpty();
}

QString TInternetExplorerInfo::GetProxyHost() {
    const QString value = GetProtocolValue(QStringLiteral("http"), GetProxyServerText());
    return value.section(':', 0, 0);
}

int TInternetExplorerInfo::GetProxyPort() {
    const QString value = GetProtocolValue(QStringLiteral("http"), GetProxyServerText());
    const qsizetype colon = value.indexOf(':');
    // 8080 also comes back when there is no proxy at all, so the port means something only when
    // UsesProxy is true.
    return colon < 0 ? 8080 : value.mid(colon + 1).toInt();
}

bool TInternetExplorerInfo::IsDefaultBrowser() {
    return DefaultWebBrowserEntry().isEmpty();
}
