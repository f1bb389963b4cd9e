#pragma once
// The browser layer: a web view on Qt WebEngine, kept in a module of its own (libamwebview.so)
// that is opened when the first view is made, so a start that shows no page never loads the
// web engine. Callers see only this interface.
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QObject;
class QPageLayout;
class QPrinter;
class QWidget;

struct TWebViewSettings {
    // Empty: the default profile. Named: a persistent profile of that name whose disk cache is
    // CachePath and whose requests carry UserAgent; it lets through only the page's own bundle
    // (qrc:, data:, about:) and the origins given to AllowOrigin.
    QString Profile;
    QString CachePath;
    QString UserAgent;
    bool JavascriptCanOpenWindows = true;
    bool LocalContentCanAccessRemoteUrls = false;
    bool ContextMenu = true;
};

class TWebView {
public:
    virtual ~TWebView() = default;
    // The view itself, a child of the parent it was made for; deleting it deletes this object.
    virtual QWidget* Widget() = 0;
    virtual void SetHtml(const QString& html, const QUrl& baseUrl) = 0;
    virtual void SetUrl(const QUrl& url) = 0;
    virtual QUrl Url() const = 0;
    // The result arrives later on the window thread.
    virtual void RunScript(const QString& script, std::function<void(const QVariant&)> done) = 0;
    // The object is reached by the page's script under the name (one per view; a new call
    // replaces the channel).
    virtual void SetChannelObject(const QString& name, QObject* object) = 0;
    // A named profile lets requests to this origin ("scheme://host:port") through.
    virtual void AllowOrigin(const QString& origin) = 0;
    // Both end with OnPrintFinished.
    virtual void PrintToPdf(const QString& file, const QPageLayout& layout) = 0;
    virtual void Print(QPrinter* printer) = 0;

    std::function<void(const QUrl&)> OnUrlChanged;
    std::function<void(bool ok)> OnLoadFinished;
    // Each line the page writes to its console, the engine's own notices included (a request the
    // engine refused says so here and nowhere else the program can read).
    std::function<void(const QString& message)> OnConsoleMessage;
    std::function<void(bool ok)> OnPrintFinished;
};

// A new view in the parent, or null with the reason in *error when the web engine module
// cannot be opened.
TWebView* CreateWebView(QWidget* parent, const TWebViewSettings& settings, QString* error = nullptr);

// The module's one entry.
using TCreateWebViewFn = TWebView* (*)(QWidget* parent, const TWebViewSettings& settings);
inline constexpr const char* kWebViewModule = "libamwebview.so";
inline constexpr const char* kCreateWebViewEntry = "AmCreateWebView";
