#pragma once
// How the program reaches the online service: its hosts, the address of each request, the HTTP
// clients every online feature configures alike, and the bounded reading of replies. The
// request paths and keys are the service's; the values are percent-encoded so that no reply or
// user text can add a key or change the path.
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class THttpRequest;

// Replies above these sizes are refused before they are parsed.
inline constexpr qint64 kMaxServiceReplyBytes = 4LL * 1024 * 1024;
inline constexpr qint64 kMaxThumbnailBytes = 2LL * 1024 * 1024;

// The sync-service host: the WebServer registry value when set, else the branding record's.
// Failure: "SyncWebServer Failed: " + message.
QString SyncWebServer();
// The web-site host, overridden by the same WebServer value. "CorvaneWebServer Failed: ".
QString CorvaneWebServer();
// The branding record's own server host, for pages opened in the browser (no override).
QString BrandingServerHost();

// The address prefix of a host value: "host[:port]" means https; "http://host[:port]" is taken
// only for a loopback host (tests); anything else raises, so no setting can send the account's
// credentials over plain http or to a path of its choosing.
QString ServiceOrigin(const QString& host);

// Query pairs in the order the service reads them.
using TQueryPairs = std::vector<std::pair<QString, QString>>;

// One request address: origin + "/cvweb/bin/" + module + "/" + verb + "?k=v&...". Values are
// percent-encoded except the braces of GUID texts; an empty value is still sent.
QString ServiceUrl(const QString& host, const QString& module, const QString& verb,
                   const TQueryPairs& query = {});
// On the sync host, module "sync.dll".
QString SyncUrl(const QString& verb, const TQueryPairs& query = {});
// A page of a host: origin + path (path begins with "/").
QString PageUrl(const QString& host, const QString& path, const TQueryPairs& query = {});

// Applies the program's proxy, retry and logging settings to a new client. The main window sets
// it when the online commands are linked; without it clients keep their defaults.
void SetHttpConfigurator(std::function<void(THttpRequest&)> configure);
// A client configured as every online request's: the configurator, then the time-out in
// seconds when above 0.
std::unique_ptr<THttpRequest> NewServiceRequest(int timeoutSeconds = 0);
void ConfigureServiceRequest(THttpRequest& request, int timeoutSeconds = 0);

// GET of a text reply of at most maxBytes; a longer reply raises
// "The server's reply is larger than N bytes.".
QString GetServiceText(THttpRequest& request, const QString& url, qint64 maxBytes = kMaxServiceReplyBytes);
// GET into memory; false (and nothing kept) when the reply is longer than maxBytes.
QByteArray GetServiceBytes(THttpRequest& request, const QString& url, qint64 maxBytes, bool& tooLarge);

// Opens an address from a reply in the browser when it is http or https; other schemes are
// ignored (false).
bool OpenWebLink(const QString& url);
