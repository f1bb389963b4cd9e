/*
 * Signs in to Facebook and sends an export set's pictures to it. TFacebookSettings builds the
 * login address, ParseLoginRedirect takes the token from the address the login ends on, and
 * TFacebookClient sends that token with its requests. UploadToFacebook first makes sure that each
 * library album has a counterpart online, matched by name, and then sends the pictures album by
 * album. Client methods throw on failure, and UploadToFacebook turns that into an error message
 * and false.
 */
#include "export/exports/FacebookUpload.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibRegistry.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <cmath>

namespace {

const QString kDefaultGraph = QStringLiteral("https://graph.facebook.com");
const QString kDefaultLogin = QStringLiteral("https://www.facebook.com");
const QString kClientId = QStringLiteral("7c2e95b0f1d84a6693e0b5c7d2a4f18e");
// A bound on the album list's pages, so a peer that keeps sending "next" cannot hold the run.
constexpr int kMaxAlbumPages = 1000;

// A value that is missing or only blanks counts as not set.
QString Setting(const QString& name, const QString& fallback) {
    const QString value = ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), name).trimmed();
    return value.isEmpty() ? fallback : value;
}

QString Encode(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QJsonObject ParseObject(const QString& reply) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &error);
    // Valid JSON that is not an object, such as a bare list, is refused as well.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        throw ECvPlainError("Unreadable reply: " + error.errorString());
    }
    return doc.object();
}

} // namespace

// https is accepted for any host, plain http only for this machine under the three names below.
// The host must match in full, so localhost.example over http is refused.
bool TFacebookSettings::IsAllowedBase(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    const QString host = url.host();
    return url.scheme() == QLatin1String("http") &&
           (host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") ||
            host == QLatin1String("localhost"));
}

// Each setting falls back on its own: a refused Graph address leaves a custom login address and
// client id in force.
TFacebookSettings TFacebookSettings::FromRegistry() {
    TFacebookSettings s;
    s.GraphUrl = Setting(QStringLiteral("FacebookGraphUrl"), kDefaultGraph);
    s.LoginUrl = Setting(QStringLiteral("FacebookLoginUrl"), kDefaultLogin);
    s.ClientId = Setting(QStringLiteral("FacebookClientId"), kClientId);
    // A setting that would send the token in the clear to another machine is not taken.
    if (!IsAllowedBase(QUrl(s.GraphUrl))) {
        s.GraphUrl = kDefaultGraph;
    }
    if (!IsAllowedBase(QUrl(s.LoginUrl))) {
        s.LoginUrl = kDefaultLogin;
    }
    return s;
}

// AuthorizeUrl sends this address to the service, and ParseLoginRedirect needs the same one to
// recognise the end of the login.
QUrl TFacebookSettings::RedirectUrl() const {
    return QUrl(LoginUrl + "/connect/login_success.html");
}

QUrl TFacebookSettings::AuthorizeUrl() const {
    // Encoding keeps the redirect address inside its one parameter; its colon and slashes travel
    // as %3A and %2F.
    return QUrl(GraphUrl + "/oauth/authorize?client_id=" + Encode(ClientId) +
                "&redirect_uri=" + Encode(RedirectUrl().toString()) +
                "&type=user_agent&display=popup&scope=user_photos,publish_actions");
}

TLoginRedirect ParseLoginRedirect(const QUrl& url, const QUrl& redirect) {
    TLoginRedirect result;
    // Pages passed on the way to the redirect address are left alone, whatever their text
    // contains. A missing port compares as -1, so a port written out does not match one left out.
    if (url.scheme() != redirect.scheme() || url.host() != redirect.host() ||
        url.port(-1) != redirect.port(-1) || url.path() != redirect.path()) {
        return result;
    }
    const QString text = url.toString(QUrl::FullyEncoded);
    // The opening bracket can arrive encoded or plain, so both spellings are tried. Errors are
    // looked for before the token.
    if (text.contains(QLatin1String("error%5Btype")) || text.contains(QLatin1String("error[type"))) {
        result.Kind = TLoginRedirect::lrError;
        return result;
    }
    if (text.contains(QLatin1String("error_reason=user_denied"))) {
        result.Kind = TLoginRedirect::lrDenied;
        return result;
    }
    // The search covers the whole address, so the token is found in the query or after the # sign.
    const qsizetype at = text.indexOf(QLatin1String("access_token"));
    if (at < 0) {
        return result;
    }
    const QString rest = text.mid(at);
    const qsizetype amp = rest.indexOf(u'&');
    // A token with no parameter after it leaves the result at its defaults.
    if (amp < 0) {
        return result;
    }
    // The parameter right after the token is read as its lifetime, by position. From
    // access_token=a%7Cb&expires_in=3600&x=1 come the token a|b and the expiry 3600; a lifetime
    // that is not a number gives 0.
    const QString tokenPart = rest.left(amp);
    const QString expiryPart = rest.mid(amp + 1);
    result.Token = QUrl::fromPercentEncoding(tokenPart.mid(tokenPart.indexOf(u'=') + 1).toUtf8());
    bool number = false;
    const int expiry = expiryPart.mid(expiryPart.indexOf(u'=') + 1).section(u'&', 0, 0).toInt(&number);
    result.Expiry = number ? expiry : 0;
    result.Kind = result.Token.isEmpty() ? TLoginRedirect::lrIgnore : TLoginRedirect::lrToken;
    return result;
}

// The request is held by reference and must outlive the client.
TFacebookClient::TFacebookClient(THttpRequest& request, TFacebookSettings settings, QString token)
    : FRequest(request), FSettings(std::move(settings)), FToken(std::move(token)) {}

QString TFacebookClient::Url(const QString& path) const {
    return FSettings.GraphUrl + path;
}

// GetFacebookAlbums, CreateAlbum and UploadPhoto each start here, so the header is in place before
// their first request. The token travels in that header, not in the address.
void TFacebookClient::Authorize() {
    FRequest.Initialize();
    FRequest.Request()->ExtraHeaders = {"Authorization: Bearer " + FToken};
}

// Collects name to id over all pages of the list by following each reply's "next" address, up to
// the page bound. Authorize runs once and serves every page.
QHash<QString, QString> TFacebookClient::GetFacebookAlbums() {
    QHash<QString, QString> albums;
    Authorize();
    const QUrl graph(FSettings.GraphUrl);
    QString url = Url(QStringLiteral("/me/albums?fields=name"));
    for (int page = 0; page < kMaxAlbumPages && !url.isEmpty(); ++page) {
        QString text;
        RunHttpRequest(
            FRequest, [&] { text = FRequest.GetString(url); }, CancelRequested);
        const QJsonObject reply = ParseObject(text);
        for (const QJsonValue& entry : reply.value(QStringLiteral("data")).toArray()) {
            const QJsonObject album = entry.toObject();
            const QString name = album.value(QStringLiteral("name")).toString();
            const QString id = album.value(QStringLiteral("id")).toString();
            // The first album of a name wins; later ones with the same name are ignored, as are
            // entries without an id.
            if (!id.isEmpty() && !albums.contains(name)) {
                albums.insert(name, id);
            }
        }
        // A last page has no "next", which reads as an empty string and ends the loop.
        url = reply.value(QStringLiteral("paging")).toObject().value(QStringLiteral("next")).toString();
        // The token goes only to the Graph host it was meant for.
        const QUrl next(url);
        // Checked before the loop comes round, so the token is not sent to the other address. The
        // scheme is compared too, which stops a step from https down to http.
        if (!url.isEmpty() && (next.scheme() != graph.scheme() || next.host() != graph.host() ||
                               next.port(-1) != graph.port(-1))) {
            throw ECvPlainError("Album list points elsewhere: " + next.host());
        }
    }
    return albums;
}

QString TFacebookClient::CreateAlbum(const QString& name) {
    Authorize();
    QString reply;
    const QString url = Url("/me/albums?name=" + Encode(name));
    RunHttpRequest(
        FRequest, [&] { FRequest.Post1(url, QString(), reply, true); }, CancelRequested);
    const QString id = ParseObject(reply).value(QStringLiteral("id")).toString();
    // The caller stores the id for its uploads, so a reply without one must count as a failure.
    if (id.isEmpty()) {
        throw ECvPlainError("No album id in reply for " + name);
    }
    return id;
}

void TFacebookClient::UploadPhoto(const QString& file, const QString& albumId, const QString& caption) {
    Authorize();
    // Without an album id the picture goes to the user's own photos. Encoding the id keeps it a
    // single step of the path.
    const QString path = albumId.isEmpty() ? QStringLiteral("/me/photos") : "/" + Encode(albumId) + "/photos";
    const QString url = Url(path + "?message=" + Encode(caption));
    // The multipart post raises on a broken transfer only and repeats a busy server's answer by
    // the retry rule; a refusal by the peer is judged here.
    QString reply;
    RunHttpRequest(
        FRequest, [&] { FRequest.PostFile1(url, file, reply, QFileInfo(file).fileName()); }, CancelRequested);
    const int status = FRequest.Request()->LastStatus;
    if (status == 200 || status == 201) {
        return;
    }
    // The peer's explanation is added if the reply is an object with error.message; any other body
    // leaves just the status. The leading blank separates the text from the sentence
    // UploadToFacebook puts in front.
    QString message;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &error);
    if (doc.isObject()) {
        message = doc.object()
                      .value(QStringLiteral("error"))
                      .toObject()
                      .value(QStringLiteral("message"))
                      .toString();
    }
    throw ECvPlainError(" Status " + QString::number(status) +
                        (message.isEmpty() ? QString() : ": " + message));
}

// A picture is sent once for each of its albums, and Exported counts each sending: one in three
// albums adds 3. A cancel returns false without an error message.
bool UploadToFacebook(TExportContext& context, TCvIndexFile& exportSet, TFacebookClient& client) {
    TCvAlbums& albums = exportSet.GetAlbums();
    QHash<QString, QString> map;
    try {
        map = client.GetFacebookAlbums();
        for (int a = 0; a < albums.GetCount(); ++a) {
            const QString name = albums.GetAlbum(a)->album_name;
            // A new id enters the map at once, so a second library album of the same name shares
            // the online album instead of creating another.
            if (!map.contains(name)) {
                map.insert(name, client.CreateAlbum(name));
            }
            if (context.IsCancelled()) {
                return false;
            }
        }
    } catch (const std::exception& e) {
        context.Fail(QStringLiteral("Unable to create Facebook albums."));
        context.AddTask(ExceptionMessage(e));
        return false;
    }
    try {
        const auto& picts = exportSet.GetPictList().Picts();
        const int n = int(picts.size());
        for (int i = 0; i < n; ++i) {
            TPict& pict = *picts[std::size_t(i)];
            // Other files, such as videos, are passed over without being sent or counted.
            if (!IsPictureFile(pict.FileName())) {
                continue;
            }
            bool sent = false;
            for (int a = 0; a < albums.GetCount(); ++a) {
                TCvAlbum* album = albums.GetAlbum(a);
                if (!pict.IsInAlbum(album->AlbumId())) {
                    continue;
                }
                context.SetStatus("Sending picture " + pict.FileName());
                const QString id = map.value(album->album_name);
                if (!id.isEmpty()) {
                    client.UploadPhoto(pict.FileName(), id, pict.caption);
                    ++context.Exported;
                    sent = true;
                }
            }
            // Pictures that went to no album are sent once without one, so they are not left out.
            if (!sent) {
                context.SetStatus("Sending picture " + pict.FileName());
                client.UploadPhoto(pict.FileName(), QString(), pict.caption);
                ++context.Exported;
            }
            // Cancelling is looked at only after a picture has gone to all its albums, so none is
            // left half distributed.
            if (context.IsCancelled()) {
                return false;
            }
            // i starts at 0, so four pictures show 0, 25, 50 and 75 percent. n is at least 1
            // inside the loop, so the division holds.
            context.SetProgress(int(std::lround(double(i) / n * 100)));
            context.PumpMessages();
        }
    } catch (const std::exception& e) {
        // The first failed upload ends the run. Pictures sent before it stay online and stay
        // counted in Exported.
        context.Fail("Unable to upload picture to Facebook." + ExceptionMessage(e));
        return false;
    }
    return true;
}
