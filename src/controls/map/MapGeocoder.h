#pragma once
// Address search for the map pages: one request per search, at most one a second, answers kept
// for the run. The reply comes from outside: its size is capped, it is parsed as JSON and its
// coordinates are range-checked before anyone moves a map to them.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QPointF>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

inline constexpr qint64 kGeocoderReplyLimit = 256 * 1024;

// The first place of a reply ([{"lat": "..", "lon": ".."}, ...]) as (longitude, latitude).
std::optional<QPointF> ParseGeocoderReply(const QByteArray& reply);

// "Ambrelis/<version> (+<project address>)": what the map's tile and search requests send.
QString MapUserAgent();
// The registry values, with their defaults when unset; an empty value switches the feature off.
QString MapTileUrl();
QString MapSearchUrl();

class TMapGeocoder {
public:
    explicit TMapGeocoder(QString searchUrl) : FSearchUrl(std::move(searchUrl)) {}
    bool Enabled() const { return !FSearchUrl.isEmpty(); }
    std::optional<QPointF> Find(const QString& text);

    // Fetches a URL (at most the reply limit); null on failure. The default goes through the
    // network with the program's User-Agent and verified TLS; tests replace it.
    using TFetcher = std::function<std::optional<QByteArray>(const QUrl& url)>;
    static void SetFetcher(TFetcher fetcher);
    using TClock = std::function<QDateTime()>;
    static void SetClock(TClock clock);

private:
    QString FSearchUrl;
};
