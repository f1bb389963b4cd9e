/*
 * Opens a web view and loads the bundled map page into it. TileOrigin reduces the tile template to
 * a scheme, host and port, and that one result goes both to the view as an allowed origin and into
 * the page text, so the two agree. A template it refuses yields a page without a tile address.
 */
#include "controls/map/WebMapBrowser.h"

#include "controls/map/MapBridge.h"
#include "controls/map/MapGeocoder.h"

#include "platform/webview/WebView.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

namespace {

bool IsLoopback(const QString& host) {
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
           host == QLatin1String("[::1]") || host == QLatin1String("::1");
}

QString HtmlAttribute(const QString& text) {
    return text.toHtmlEscaped();
}

} // namespace

TWebMapBrowser* TWebMapBrowser::Create(QWidget* parent, QString* error) {
    TWebViewSettings settings;
    settings.Profile = QStringLiteral("ambrelis-map");
    settings.CachePath = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                         QStringLiteral("/ambrelis/map");
    settings.UserAgent = MapUserAgent();
    settings.LocalContentCanAccessRemoteUrls = true;
    settings.ContextMenu = false;
    TWebView* view = CreateWebView(parent, settings, error);
    return view ? new TWebMapBrowser(view) : nullptr;
}

// The view must not be null here; Create checks that before it calls this.
TWebMapBrowser::TWebMapBrowser(TWebView* view) : QObject(view->Widget()), FView(view) {}

QWidget* TWebMapBrowser::Widget() const {
    return FView->Widget();
}

QString TWebMapBrowser::TileOrigin(const QString& tileUrl) {
    // The placeholders would not parse as a URL, so /{z}/{x}/{y}.png is read as /0/0/0.png; the
    // path is dropped again at the end.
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
    // The quotes belong to the value: 'none' is the content security policy keyword for no source
    // at all.
    html.replace(QStringLiteral("@TILE_ORIGIN@"), origin.isEmpty() ? QStringLiteral("'none'") : origin);
    // The template is configurable text, and a quote in it would otherwise end the HTML attribute
    // early.
    html.replace(QStringLiteral("@TILE_URL@"), origin.isEmpty() ? QString() : HtmlAttribute(tileUrl));
    return html;
}

void TWebMapBrowser::LoadMapPage(TMapBridge* bridge, const QString& tileUrl) {
    // The origin and the bridge are set before the HTML, so both are in place when the page starts
    // to run.
    FView->AllowOrigin(TileOrigin(tileUrl));
    FView->SetChannelObject(QStringLiteral("bridge"), bridge);
    FView->SetHtml(PageHtml(tileUrl), QUrl(QStringLiteral("qrc:/ammap/map.html")));
}
