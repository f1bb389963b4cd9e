/*
 * Builds the addresses of online requests, prepares their HTTP clients and reads replies up to a
 * size limit. A host comes from the registry override or the branding record, passes through
 * ServiceOrigin, which rejects unsuitable values, and then receives a path and an encoded query.
 * One configurator, shared by the whole program, is applied to each client before its own
 * time-out. Failures of a host or a download are raised as exceptions, while OpenWebLink reports a
 * refused link by returning false.
 */
#include "online/OnlineService.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/http/CappedBuffer.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/system/Branding.h"
#include "admin/AmPrefs.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QHostAddress>
#include <QMutex>
#include <QRegularExpression>
#include <QUrl>

namespace {

// A function-local static is built on first use, so the configurator can be set or read without
// depending on the initialisation order of other globals.
std::function<void(THttpRequest&)>& Configurator() {
    static std::function<void(THttpRequest&)> configure;
    return configure;
}

QString OverrideOr(const QString& builtIn) {
    const QString server = RegSettings ? RegSettings->WebServer : QString();
    return server.isEmpty() ? builtIn : server;
}

// The first pair is introduced by "?" and later ones by "&", so no pairs give an empty string. The
// pairs id={A1} and type=a&b become ?id={A1}&type=a%26b: the braces are exempt from encoding, the
// ampersand inside the value is not.
QString EncodedQuery(const TQueryPairs& query) {
    QString text;
    for (const auto& [name, value] : query) {
        text += (text.isEmpty() ? u'?' : u'&') + QString::fromLatin1(QUrl::toPercentEncoding(name, "{}")) +
                u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value, "{}"));
    }
    return text;
}

bool IsLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString SyncWebServer() {
    return CvGuard("SyncWebServer Failed: ", [] { return OverrideOr(BrandingRecord().SyncServerHost); });
}

QString CorvaneWebServer() {
    return CvGuard("CorvaneWebServer Failed: ", [] { return OverrideOr(BrandingRecord().ServerHost); });
}

QString BrandingServerHost() {
    return BrandingRecord().ServerHost;
}

QString ServiceOrigin(const QString& host) {
    static const QRegularExpression plain(
        QStringLiteral("^([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]{1,5})?/?$"));
    static const QRegularExpression local(
        QStringLiteral("^http://([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]{1,5})?/?$"),
        QRegularExpression::CaseInsensitiveOption);
    // A trailing slash is kept in the setting and dropped here, so paths never double it.
    if (const auto m = plain.match(host); m.hasMatch()) {
        return "https://" + m.captured(1) + m.captured(2);
    }
    if (const auto m = local.match(host); m.hasMatch()) {
        QString name = m.captured(1);
        // QHostAddress takes an IPv6 address without its brackets, so [::1] is tested as ::1. The
        // origin returned below keeps the brackets, which a URL needs.
        if (name.startsWith(u'[')) {
            name = name.mid(1, name.size() - 2);
        }
        if (IsLoopbackHost(name)) {
            return "http://" + m.captured(1) + m.captured(2);
        }
        throw ECvPlainError("Plain http is allowed only for this computer: " + host);
    }
    throw ECvPlainError("The online service's host is not a host name: " + host);
}

QString ServiceUrl(const QString& host, const QString& module, const QString& verb,
                   const TQueryPairs& query) {
    return ServiceOrigin(host) + "/cvweb/bin/" + module + "/" + verb + EncodedQuery(query);
}

QString SyncUrl(const QString& verb, const TQueryPairs& query) {
    return ServiceUrl(SyncWebServer(), QStringLiteral("sync.dll"), verb, query);
}

QString PageUrl(const QString& host, const QString& path, const TQueryPairs& query) {
    return ServiceOrigin(host) + path + EncodedQuery(query);
}

void SetHttpConfigurator(std::function<void(THttpRequest&)> configure) {
    Configurator() = std::move(configure);
}

void ConfigureServiceRequest(THttpRequest& request, int timeoutSeconds) {
    if (Configurator()) {
        Configurator()(request);
    }
    // Applied after the configurator so that an explicit time-out wins: 30 becomes 30000
    // milliseconds. Zero or less leaves whatever the configurator or the client's defaults set.
    if (timeoutSeconds > 0) {
        request.Timeout = timeoutSeconds * 1000;
    }
}

std::unique_ptr<THttpRequest> NewServiceRequest(int timeoutSeconds) {
    auto request = std::make_unique<THttpRequest>();
    ConfigureServiceRequest(*request, timeoutSeconds);
    return request;
}

QByteArray GetServiceBytes(THttpRequest& request, const QString& url, qint64 maxBytes, bool& tooLarge) {
    TCappedBuffer buffer(maxBytes);
    buffer.open(QIODevice::WriteOnly);
    tooLarge = false;
    try {
        request.GetStream(url, &buffer);
    } catch (const std::exception&) {
        // The buffer's flag tells a reply that broke the limit from a network or server error.
        // Only the first becomes tooLarge with an empty result; everything else is rethrown
        // unchanged.
        if (buffer.Overflowed) {
            tooLarge = true;
            return QByteArray();
        }
        throw;
    }
    return buffer.data();
}

QString GetServiceText(THttpRequest& request, const QString& url, qint64 maxBytes) {
    bool tooLarge = false;
    const QByteArray bytes = GetServiceBytes(request, url, maxBytes, tooLarge);
    if (tooLarge) {
        throw ECvPlainError("The server's reply is larger than " + QString::number(maxBytes) + " bytes.");
    }
    return QString::fromUtf8(bytes);
}

bool OpenWebLink(const QString& url) {
    // Strict parsing makes a malformed address invalid instead of repairing it. An empty or
    // relative address has no scheme and is refused as well.
    const QUrl link(url, QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    if (!link.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        AddToLogFile("Link from the online service not opened (not a web address).", false);
        return false;
    }
    return QDesktopServices::openUrl(link);
}
