/*
 * Builds the https address of a guest page from a checked server name and the fields of the
 * library's user, then hands it to the browser. ShowWebView takes the user from the album view's
 * open library, GuestPageServer picks the server and GuestPageUrl joins the two. An empty address
 * is how GuestPageUrl reports a refused server, and ShowWebView turns that into an error.
 */
#include "main/commands/ShowWebView.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/LibraryUser.h"
#include "Library/Utils/system/Branding.h"
#include "Library/Utils/system/LibShell.h"
#include "admin/AmPrefs.h"
#include "main/albumview/AlbumView.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

QString GuestPageServer() {
    return RegSettings && !RegSettings->WebServer.isEmpty() ? RegSettings->WebServer
                                                            : BrandingRecord().ServerHost;
}

QString GuestPageUrl(const QString& server, const TCvUser& user, bool withCredentials) {
    // A host name and a port only, so a server value cannot bring a scheme, a path or a user.
    static const QRegularExpression hostAndPort(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
    // With this pattern photos:8080 passes, while photos/x and me@photos are refused for the slash
    // and the at sign.
    if (!hostAndPort.match(server).hasMatch()) {
        return QString();
    }
    QUrl url(QStringLiteral("https://") + server + QStringLiteral("/cvweb/bin/cv.dll/guest"));
    QUrlQuery query;
    // Encoded before it is added, because QUrlQuery leaves a plus sign as it is: a user id a+b
    // goes out as a%2Bb.
    query.addQueryItem(QStringLiteral("uid"), QString::fromLatin1(QUrl::toPercentEncoding(user.UserId)));
    if (withCredentials) {
        // An empty password leaves accacc out of the query, while usec is added either way.
        if (!user.Password.isEmpty()) {
            query.addQueryItem(QStringLiteral("accacc"),
                               QString::fromLatin1(QUrl::toPercentEncoding(user.GetPasswordEncr())));
        }
        query.addQueryItem(QStringLiteral("usec"),
                           QString::fromLatin1(QUrl::toPercentEncoding(user.SecurityIdEnc)));
    }
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

void ShowWebView(bool withCredentials) {
    CvGuard(" Error in FormMainFrm.ShowWebView: ", [&] {
        // Without an album view or an open library the command ends quietly, with no error.
        TCvIndexFile* library = FormAlbumView ? FormAlbumView->IndexFile() : nullptr;
        if (!library) {
            return;
        }
        const QString url = GuestPageUrl(GuestPageServer(), library->GetUser(), withCredentials);
        if (url.isEmpty()) {
            throw ECvPlainError(QStringLiteral("The web server setting is not a host name."));
        }
        try {
            DisplayURLWithBrowser(url);
        } catch (const std::exception&) {
            // The browser's error names the address, which may carry the credentials.
            throw ECvPlainError(QStringLiteral("Unable to open the web page in the browser."));
        }
    });
}
