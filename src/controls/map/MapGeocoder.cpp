/*
 * Turns address text into a map position through a web search, and supplies the tile and search
 * URLs and the User-Agent. A search passes through the answer cache, the one-second limit, the URL
 * check, the fetcher and the parser, and ends at the first step that settles it. The cache, the
 * last request time, the fetcher and the clock are unlocked statics shared by the TMapGeocoder
 * objects, so calls must not overlap on different threads.
 */
#include "controls/map/MapGeocoder.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/http/CappedBuffer.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/system/LibRegistry.h"

#include "controls/map/MapBridge.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace {

const QString kDefaultTileUrl = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
const QString kDefaultSearchUrl =
    QStringLiteral("https://nominatim.openstreetmap.org/search?format=jsonv2&limit=1&q=");
constexpr int kSearchTimeoutMs = 15000;

// The program's one way of making a request: on a worker while the window waits and paints.
std::optional<QByteArray> NetworkFetch(const QUrl& url) {
    THttpRequest http;
    http.Timeout = kSearchTimeoutMs;
    TCappedBuffer body(kGeocoderReplyLimit);
    body.open(QIODevice::WriteOnly);
    try {
        http.Initialize();
        http.Request()->ExtraHeaders = {"User-Agent: " + MapUserAgent()};
        // The lambda refers to local variables, so the request must have ended before
        // RunHttpRequest returns.
        RunHttpRequest(http, [&] { http.GetStream(url.toString(QUrl::FullyEncoded), &body); });
    } catch (const std::exception&) {
        // No place found: the search says so, whatever the cause.
        return std::nullopt;
    }
    return body.data();
}

TMapGeocoder::TFetcher& Fetcher() {
    static TMapGeocoder::TFetcher fetcher = NetworkFetch;
    return fetcher;
}

TMapGeocoder::TClock& Clock() {
    static TMapGeocoder::TClock clock = [] { return QDateTime::currentDateTimeUtc(); };
    return clock;
}

// Answers for the run, shared by every map window; the last request's time keeps the pace.
QHash<QString, std::optional<QPointF>>& Answers() {
    // A stored nullopt means the service answered without a usable place, which differs from a key
    // that is absent.
    static QHash<QString, std::optional<QPointF>> answers;
    return answers;
}
QDateTime& LastRequest() {
    static QDateTime last;
    return last;
}

QString RegistryOr(const QString& name, const QString& fallback) {
    // Existence decides, not content: a value of spaces trims to an empty string and does not
    // bring back the fallback.
    const QString key = GetAppRegistryKey();
    return RegistryValueExists(HKEY_CURRENT_USER, key, name)
               ? ReadRegistryString(HKEY_CURRENT_USER, key, name).trimmed()
               : fallback;
}

double JsonNumber(const QJsonValue& value, bool& ok) {
    if (value.isDouble()) {
        ok = true;
        return value.toDouble();
    }
    // Coordinates may also come as strings such as "52.5". A missing key gives an empty string
    // here, so the conversion fails and ok becomes false.
    return value.toString().toDouble(&ok); // "C" locale form
}

} // namespace

std::optional<QPointF> ParseGeocoderReply(const QByteArray& reply) {
    // Checked here as well, because a replaced fetcher need not keep to the limit.
    if (reply.size() > kGeocoderReplyLimit) {
        return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    if (!doc.isArray() || doc.array().isEmpty() || !doc.array().first().isObject()) {
        return std::nullopt;
    }
    const QJsonObject place = doc.array().first().toObject();
    bool latOk = false;
    bool lonOk = false;
    const double lat = JsonNumber(place.value(QStringLiteral("lat")), latOk);
    const double lon = JsonNumber(place.value(QStringLiteral("lon")), lonOk);
    if (!latOk || !lonOk || !ValidMapLatitude(lat) || !ValidMapLongitude(lon)) {
        return std::nullopt;
    }
    return QPointF(lon, lat);
}

QString MapUserAgent() {
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("Ambrelis/%1 (+https://github.com/ambrelis/ambrelis)")
        .arg(version.isEmpty() ? QStringLiteral("0") : version);
}

QString MapTileUrl() {
    return RegistryOr(QStringLiteral("MapTileUrl"), kDefaultTileUrl);
}

QString MapSearchUrl() {
    return RegistryOr(QStringLiteral("MapSearchUrl"), kDefaultSearchUrl);
}

void TMapGeocoder::SetFetcher(TFetcher fetcher) {
    // An empty function restores the network fetcher. Clearing the answers and the last request
    // time keeps results of the former fetcher from coming back and lets the next search run at
    // once.
    Fetcher() = fetcher ? std::move(fetcher) : TFetcher(NetworkFetch);
    Answers().clear();
    LastRequest() = QDateTime();
}

void TMapGeocoder::SetClock(TClock clock) {
    Clock() = clock ? std::move(clock) : TClock([] { return QDateTime::currentDateTimeUtc(); });
}

std::optional<QPointF> TMapGeocoder::Find(const QString& text) {
    const QString query = text.trimmed();
    if (!Enabled() || query.isEmpty()) {
        return std::nullopt;
    }
    // The search URL is part of the key, so a geocoder for one service does not get the answers of
    // another.
    const QString cacheKey = FSearchUrl + u'\n' + query;
    if (auto it = Answers().constFind(cacheKey); it != Answers().constEnd()) {
        return *it;
    }
    const QDateTime now = Clock()();
    // After a request at 10.000 s, a search at 10.999 s is refused and one at 11.000 s goes ahead.
    // The refusal is not cached, so the same text can succeed later.
    if (LastRequest().isValid() && LastRequest().msecsTo(now) < 1000) {
        return std::nullopt; // the service asks for at most one request a second
    }
    // Stamped before the fetch, so failed attempts count towards the limit too.
    LastRequest() = now;
    const QUrl url(FSearchUrl + QString::fromLatin1(QUrl::toPercentEncoding(query)));
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("https") &&
         !(url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost"))))) {
        return std::nullopt;
    }
    const std::optional<QByteArray> reply = Fetcher()(url);
    std::optional<QPointF> place = reply ? ParseGeocoderReply(*reply) : std::nullopt;
    // A failed fetch is left out of the cache and can be tried again, while a reply without a
    // usable place is remembered.
    if (reply) {
        Answers().insert(cacheKey, place);
    }
    return place;
}
