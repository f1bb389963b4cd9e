#pragma once
// The social-network side of an export: the login addresses and the reading of the login's
// redirect, and the Graph calls that list and create albums and upload photos. The access token
// lives in memory only: it travels as a bearer header, never in a URL, a log or a file.
#include "export/exports/ExportContext.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>

class TCvIndexFile;
class THttpRequest;

// Where the network is reached. Each value is a registry-store setting with the network's own
// address as default, so tests can point it at a local fake; plain http only for a loopback host.
struct TFacebookSettings {
    QString GraphUrl;
    QString LoginUrl;
    QString ClientId;
    static TFacebookSettings FromRegistry();
    // The authorize page with its query.
    QUrl AuthorizeUrl() const;
    // The login-success page the network sends the browser to.
    QUrl RedirectUrl() const;
    // https, or http to 127.0.0.1, ::1 or localhost.
    static bool IsAllowedBase(const QUrl& url);
};

struct TLoginRedirect {
    enum TKind { lrIgnore, lrToken, lrDenied, lrError };
    TKind Kind = lrIgnore;
    QString Token;
    int Expiry = 0;
};

// Reads a navigation of the login browser. Only a navigation whose scheme, host, port and path
// equal the redirect URL counts; a token without "&" after it is ignored (the page stays).
TLoginRedirect ParseLoginRedirect(const QUrl& url, const QUrl& redirect);

class TFacebookClient {
public:
    TFacebookClient(THttpRequest& request, TFacebookSettings settings, QString token);

    // Album name to id, over every page of the account's album list; the first of a name wins.
    QHash<QString, QString> GetFacebookAlbums();
    QString CreateAlbum(const QString& name);
    // albumId empty: the account's own photo album.
    void UploadPhoto(const QString& file, const QString& albumId, const QString& caption);

    // Read while a request runs (off the window thread); true cancels it.
    std::function<bool()> CancelRequested;

private:
    QString Url(const QString& path) const;
    void Authorize();

    THttpRequest& FRequest;
    TFacebookSettings FSettings;
    QString FToken;
};

// Creates the export set's albums that the account lacks, then uploads each picture (not videos)
// into the albums it belongs to, or into the account's photos when none. False when any failed.
bool UploadToFacebook(TExportContext& context, TCvIndexFile& exportSet, TFacebookClient& client);
