/*
 * Shows the map page in a web view and limits what it may load. The views share one profile and
 * its request guard, made when the first view is constructed. TileOrigin reduces a tile address
 * template to the origin that the guard compares, or to an empty string when the template is
 * refused. LoadMapPage adds that origin, connects the bridge through a new web channel and then
 * sets the HTML, in that order, so that the page finds both in place when it starts loading.
 */
#include "controls/WebMapBrowser.h"

#include "controls/MapBridge.h"
#include "controls/MapGeocoder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace {

bool IsLoopback(const QString& host) {
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
           host == QLatin1String("[::1]") || host == QLatin1String("::1");
}

// Lets through the bundle and the tile origin the profile was last given; nothing else leaves.
class TMapRequestGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("qrc") || scheme == QLatin1String("data") ||
            scheme == QLatin1String("about")) {
            return;
        }
        // This must cut the address exactly as TileOrigin does, since the two are compared as
        // text. A port stays part of the origin.
        const QString origin =
            url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                .toString();
        if (TileOrigins.contains(origin)) {
            return;
        }
        info.block(true);
    }
    QSet<QString> TileOrigins;
};

struct TMapProfile {
    QWebEngineProfile* Profile;
    TMapRequestGuard* Guard;
};

TMapProfile& SharedProfile() {
    static TMapProfile shared = [] {
        auto* profile = new QWebEngineProfile(QStringLiteral("ambrelis-map"));
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                              QStringLiteral("/ambrelis/map");
        QDir().mkpath(cache);
        profile->setCachePath(cache);
        profile->setPersistentStoragePath(cache + QStringLiteral("/storage"));
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        profile->setHttpUserAgent(MapUserAgent());
        // The guard is a child of the profile, which has no parent and stays for the life of the
        // program.
        auto* guard = new TMapRequestGuard(profile);
        profile->setUrlRequestInterceptor(guard);
        return TMapProfile{profile, guard};
    }();
    return shared;
}

QString HtmlAttribute(const QString& text) {
    return text.toHtmlEscaped();
}

} // namespace

TWebMapBrowser::TWebMapBrowser(QWidget* parent) : QWebEngineView(parent) {
    auto* page = new QWebEnginePage(SharedProfile().Profile, this);
    // The page counts as local content, which otherwise may not fetch tiles from a remote server;
    // the guard still decides which origins pass.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    setPage(page);
    setContextMenuPolicy(Qt::NoContextMenu);
}

QString TWebMapBrowser::TileOrigin(const QString& tileUrl) {
    // Each one-letter placeholder becomes 0, so {z}/{x}/{y} reads 0/0/0 and the template parses as
    // an ordinary address.
    const QUrl url(
        QString(tileUrl).replace(QRegularExpression(QStringLiteral("\\{[a-z]\\}")), QStringLiteral("0")));
    if (!url.isValid() || url.host().isEmpty()) {
        return {};
    }
    if (url.scheme() != QLatin1String("https") &&
        !(url.scheme() == QLatin1String("http") && IsLoopback(url.host()))) {
        return {};
    }
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString();
}

QString TWebMapBrowser::PageHtml(const QString& tileUrl) {
    QFile file(QStringLiteral(":/ammap/map.html"));
    file.open(QIODevice::ReadOnly);
    QString html = QString::fromUtf8(file.readAll());
    const QString origin = TileOrigin(tileUrl);
    html.replace(QStringLiteral("@TILE_ORIGIN@"), origin.isEmpty() ? QStringLiteral("'none'") : origin);
    // The address goes in last, so no later replacement touches text inside it.
    html.replace(QStringLiteral("@TILE_URL@"), origin.isEmpty() ? QString() : HtmlAttribute(tileUrl));
    return html;
}

void TWebMapBrowser::LoadMapPage(TMapBridge* bridge, const QString& tileUrl) {
    const QString origin = TileOrigin(tileUrl);
    if (!origin.isEmpty()) {
        SharedProfile().Guard->TileOrigins.insert(origin);
    }
    // On the first load FChannel is null and delete does nothing. The bridge is not owned by the
    // channel and outlives this.
    delete FChannel;
    FChannel = new QWebChannel(this);
    FChannel->registerObject(QStringLiteral("bridge"), bridge);
    page()->setWebChannel(FChannel);
    page()->setHtml(PageHtml(tileUrl), QUrl(QStringLiteral("qrc:/ammap/map.html")));
}
