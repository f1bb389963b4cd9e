/*
 * Drives a map web page in a browser and turns the page's messages into callbacks. Outward, it
 * navigates to addresses built on GetBaseUrl, posts point sets, or runs script calls through
 * RunScript. Inward, the page navigates to a special scheme; wbBeforeNavigate2 stops that
 * navigation, checks where it came from and hands the text to InterpretCommand, which calls the
 * matching handler. The map size, the point set id and the last reported bounds are kept between
 * calls. Without a browser, navigation and scripts do nothing.
 */
#include "controls/CvGoogleMap.h"

#include "Library/Utils/core/CommaText.h"
#include "Library/Utils/core/CvException.h"
#include "Library/Utils/core/LibGuid.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/http/LibHttp.h"

#include "controls/MapBrowser.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <cmath>
#include <map>

namespace {

// The longest time, in milliseconds, that a waiting script call stays in its event loop.
constexpr int kScriptWaitMs = 30000;

// One poster serves all maps; while it is empty, AddPointSet posts with THttpRequest.
TCvGoogleMap::TFormPoster& Poster() {
    static TCvGoogleMap::TFormPoster poster;
    return poster;
}

// Text that is not a whole number gives 0, so "12.5" does too.
int IntDef(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString HostOf(const QString& server) {
    // The scheme is put in front only so that QUrl can split off a port: "maps:8080" gives "maps".
    return QUrl(QStringLiteral("http://") + server).host();
}

} // namespace

void TMapPt::Assign(const TMapPt& other) {
    PlainGuard("MapPt.Assign: ", [&] {
        FLat = other.FLat;
        FLon = other.FLon;
        FCount = other.FCount;
        FColor = other.FColor;
        FZoom = other.FZoom;
        FPicIds.Assign(other.FPicIds);
    });
}

TCvGoogleMap::TCvGoogleMap(TMapBrowser* browser) : FBrowser(browser) {
    if (FBrowser) {
        // The callback captures this object, so the destructor has to remove it before the object
        // goes away.
        FBrowser->OnBeforeNavigate = [this](const QString& url, bool isMainFrame, bool& cancel) {
            wbBeforeNavigate2(url, isMainFrame, cancel);
        };
    }
}

TCvGoogleMap::~TCvGoogleMap() {
    OnMarkerSet = nullptr;
    OnZoom = nullptr;
    OnShowPics = nullptr;
    OnMapMoved = nullptr;
    OnMapInitialized = nullptr;
    // The browser is not deleted here and can live on, so it must not keep a callback into a
    // destroyed map.
    if (FBrowser) {
        FBrowser->OnBeforeNavigate = nullptr;
    }
}

void TCvGoogleMap::SetFormPoster(TFormPoster poster) {
    Poster() = std::move(poster);
}

bool TCvGoogleMap::UseHttps() const {
    const QString host = HostOf(FServer);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    const QHostAddress address(host);
    return address.isNull() || !address.isLoopback();
}

// The result already holds a query, so callers append their parameters with "&". IsFromMapPage
// also takes scheme, host and port from it, which ties the origin check to the current FServer.
QString TCvGoogleMap::GetBaseUrl() const {
    return (UseHttps() ? QStringLiteral("https://") : QStringLiteral("http://")) + FServer +
           QStringLiteral("/cvweb/bin/cv.dll/ammapui?width=") + QString::number(FMapWidth) +
           QStringLiteral("&height=") + QString::number(FMapHeight);
}

QString TCvGoogleMap::ScriptNumber(double value) {
    return std::isfinite(value) ? USAFloatToStr(value) : QStringLiteral("0");
}

QString TCvGoogleMap::ScriptString(const QString& text) {
    // QJsonDocument takes an array or an object, not a bare string, so the text travels in a
    // one-element array whose brackets are then cut off: a"b becomes ["a\"b"] and finally "a\"b",
    // quotes included.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    QString literal = QString::fromUtf8(json.mid(1, json.size() - 2));
    // Line and paragraph separators end a line in older script engines.
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"))
        .replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return literal;
}

void TCvGoogleMap::CallServer(const QString& url) {
    WaitForScript();
    if (FBrowser) {
        FBrowser->Navigate(QUrl(url));
    }
}

void TCvGoogleMap::StartWithMarker(int zoom, double lon, double lat) {
    PlainGuard("TCvGoogleMap.StartWithMarker failed: ", [&] {
        CallServer(GetBaseUrl() + QStringLiteral("&cmd=placeMarker&lat=") + ScriptNumber(lat) +
                   QStringLiteral("&lon=") + ScriptNumber(lon) + QStringLiteral("&zoom=") +
                   QString::number(zoom));
    });
}

void TCvGoogleMap::StartAtLatLon(int zoom, double lon, double lat) {
    CallServer(GetBaseUrl() + QStringLiteral("&cmd=startatll&lon=") + ScriptNumber(lon) +
               QStringLiteral("&lat=") + ScriptNumber(lat) + QStringLiteral("&zoom=") +
               QString::number(zoom));
}

// The post and the view request both send this id, so a new one belongs before AddPointSet, not
// between the two.
void TCvGoogleMap::NewPointSetGuid() {
    FPointSetGuid = NewGuidString();
}

// The order is latitude, longitude, count, zoom, colour: a point at 52.5, 13.4 with count 3, zoom
// 8 and no colour gives 52.5, 13.4, 3, 8, red. Picture ids are not sent. The pointers must not be
// null.
QStringList TCvGoogleMap::PointSetItems(const std::vector<const TMapPt*>& points) {
    QStringList items;
    for (const TMapPt* pt : points) {
        items << ScriptNumber(pt->FLat) << ScriptNumber(pt->FLon) << QString::number(pt->FCount)
              << QString::number(pt->FZoom) << (pt->FColor.isEmpty() ? QStringLiteral("red") : pt->FColor);
    }
    return items;
}

void TCvGoogleMap::AddPointSet(const std::vector<const TMapPt*>& points, const QString& loc) {
    const QString url = GetBaseUrl() + QStringLiteral("&cmd=addpointset&guid=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(FPointSetGuid)) +
                        QStringLiteral("&count=") + QString::number(points.size()) + QStringLiteral("&loc=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(loc));
    // Form fields travel URL-encoded, so a "&" or "=" in a colour cannot make another field.
    const QString form = QStringLiteral("data=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(JoinCommaText(PointSetItems(points))));
    if (Poster()) {
        Poster()(url, form);
    } else {
        THttpRequest request;
        QString reply;
        request.PostMultiPart(url, form, reply);
    }
    // The view request carries only the id and the location, not the points, so it has to follow
    // the post. If the post raises, the page is not changed.
    ViewPointSet(loc);
}

void TCvGoogleMap::ViewPointSet(const QString& loc) {
    CallServer(GetBaseUrl() + QStringLiteral("&cmd=viewpointset&loc=") +
               QString::fromLatin1(QUrl::toPercentEncoding(loc)) + QStringLiteral("&guid=") +
               QString::fromLatin1(QUrl::toPercentEncoding(FPointSetGuid)));
}

// Zooming goes without waiting: it neither sets FScriptBusy nor enters an event loop.
void TCvGoogleMap::ZoomIn() {
    CallScriptNoWait(QStringLiteral("zoomIn()"));
}

void TCvGoogleMap::ZoomOut() {
    CallScriptNoWait(QStringLiteral("zoomOut()"));
}

void TCvGoogleMap::SearchLocation(const QString& text) {
    CallScript(QStringLiteral("map.searchLocation(") + ScriptString(text) + QStringLiteral(")"));
}

void TCvGoogleMap::ResizeMap(int width, int height) {
    // The size is stored as well as sent to the page, so that addresses built later ask for the
    // new size.
    FMapWidth = width;
    FMapHeight = height;
    CallScript(QStringLiteral("resizeMap(") + QString::number(width) + QStringLiteral(",") +
               QString::number(height) + QStringLiteral(")"));
}

void TCvGoogleMap::ClearMapMarkers() {
    CallScript(QStringLiteral("clearMapMarkers()"));
}

void TCvGoogleMap::AddPointToCurrentMap(int count, const QString& color, double lon, double lat) {
    // The page's function takes longitude, latitude, count, colour, an order different from this
    // method's own parameters.
    CallScript(QStringLiteral("addPointToCurrentMap(") + ScriptNumber(lon) + QStringLiteral(",") +
               ScriptNumber(lat) + QStringLiteral(",") + QString::number(count) + QStringLiteral(",") +
               ScriptString(color) + QStringLiteral(")"));
}

void TCvGoogleMap::WaitForScript() {
    PlainGuard("CvGoogleMap.WaitForScript: ", [&] {
        while (FScriptBusy) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    });
}

// With wait set, returns when the browser reports the script finished or the time limit has
// passed; otherwise it returns right after handing the script over.
void TCvGoogleMap::RunScript(const QString& script, bool wait, const char* prefix) {
    if (!FBrowser) {
        return;
    }
    PlainGuard(prefix, [&] {
        if (wait) {
            WaitForScript();
            FScriptBusy = true;
        }
        // The destructor clears the flag on every way out, including the early return below and an
        // exception. A call without waiting leaves it alone, so it cannot end another call's busy
        // state.
        struct TBusyReset {
            TCvGoogleMap* Map;
            bool Active;
            ~TBusyReset() {
                if (Active) {
                    Map->FScriptBusy = false;
                }
            }
        } reset{this, wait};
        if (!FBrowser->HasDocument()) {
            return;
        }
        // The wrapper swallows script errors, such as a function the page does not define:
        // zoomIn() is sent as try { zoomIn(); } catch (e) { }.
        const QString code = QStringLiteral("try { ") + script + QStringLiteral("; } catch (e) { }");
        if (!wait) {
            FBrowser->RunScript(code, [] {});
            return;
        }
        auto done = std::make_shared<bool>(false);
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        FBrowser->RunScript(code, [done, &loop] {
            *done = true;
            loop.quit();
        });
        // The browser may report completion before RunScript returns. A quit sent before exec has
        // no effect, so entering the loop then would wait for the full time limit.
        if (!*done) {
            timeout.start(kScriptWaitMs);
            loop.exec();
        }
    });
}

void TCvGoogleMap::CallScript(const QString& script) {
    RunScript(script, true, "CvGoogleMap.CallScript: ");
}

void TCvGoogleMap::CallScriptNoWait(const QString& script) {
    RunScript(script, false, "CvGoogleMap.CallScriptNoWait: ");
}

bool TCvGoogleMap::IsFromMapPage(bool isMainFrame) const {
    if (!isMainFrame || !FBrowser) {
        return false;
    }
    const QUrl page = FBrowser->CurrentUrl();
    const QUrl base(GetBaseUrl());
    return page.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0 &&
           page.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
           page.port(page.scheme() == QLatin1String("https") ? 443 : 80) ==
               base.port(base.scheme() == QLatin1String("https") ? 443 : 80);
}

void TCvGoogleMap::wbBeforeNavigate2(const QString& url, bool isMainFrame, bool& cancel) {
    PlainGuard("CvGoogleMap.wbBeforeNavigate2: ", [&] {
        static const QString kScheme = QStringLiteral("AMMAPUI://");
        const qsizetype at = url.toUpper().indexOf(kScheme);
        if (at < 0) {
            cancel = false;
            return;
        }
        // Set before the origin check, so a command from elsewhere is ignored and does not
        // navigate either.
        cancel = true;
        // Another page or a frame inside the map page must not drive the program.
        if (!IsFromMapPage(isMainFrame)) {
            return;
        }
        QString command = QUrl::fromPercentEncoding(url.mid(at + kScheme.size()).toUtf8());
        // One closing slash is dropped, because it would spoil the last value: "cmd=zoom,zoom=5/"
        // would otherwise report zoom 0.
        if (command.endsWith(QLatin1Char('/'))) {
            command.chop(1);
        }
        InterpretCommand(command);
    });
}

// Reads a comma list such as cmd=zoom,zoom=5 into a table and calls the handler for its cmd.
// Unknown commands and unset handlers are passed over.
void TCvGoogleMap::InterpretCommand(const QString& command) {
    PlainGuard("CvGoogleMap.InterpretCommand: ", [&] {
        std::map<QString, QString> values;
        for (const QString& item : SplitCommaText(command)) {
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            // Items without "=" or with nothing before it are skipped. Names are stored in lower
            // case, and of duplicates the first one stays.
            if (eq > 0) {
                values.emplace(item.left(eq).trimmed().toLower(), item.mid(eq + 1));
            }
        }
        // The lookup lowers the name too, so "lonSW" finds the stored "lonsw". A missing value
        // comes back empty and is read as 0 by the two number helpers.
        const auto text = [&](const char* name) {
            const auto it = values.find(QString::fromLatin1(name).toLower());
            return it == values.end() ? QString() : it->second;
        };
        const auto number = [&](const char* name) { return USAStrToFloatDef(text(name), 0); };
        const auto integer = [&](const char* name) { return IntDef(text(name)); };
        const QString cmd = text("cmd").toLower();
        if (cmd == QLatin1String("markerset")) {
            if (OnMarkerSet) {
                OnMarkerSet(this, integer("zoom"), number("lon"), number("lat"));
            }
        } else if (cmd == QLatin1String("zoom")) {
            if (OnZoom) {
                OnZoom(this, integer("zoom"));
            }
        } else if (cmd == QLatin1String("showpics")) {
            if (OnShowPics) {
                OnShowPics(this, number("lon"), number("lat"));
            }
        } else if (cmd == QLatin1String("mapmoved")) {
            // The order is west, north, east, south. The bounds are updated even when no handler
            // is set.
            FBounds.SetBounds(number("lonSW"), number("latNE"), number("lonNE"), number("latSW"));
            FBounds.SetViewInfo(number("width"), number("height"), number("centerX"), number("centerY"));
            if (OnMapMoved) {
                // The handler gets the map's own bounds by reference, so changes it makes stay in
                // FBounds.
                OnMapMoved(this, FBounds);
            }
        } else if (cmd == QLatin1String("mapinitialized")) {
            if (OnMapInitialized) {
                OnMapInitialized(this);
            }
        }
    });
}
