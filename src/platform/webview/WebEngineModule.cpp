// libamwebview.so: the browser layer's view on Qt WebEngine. It links Qt alone, so the program
// and the module share no state of ours; only AmCreateWebView is exported.
#include "platform/webview/WebView.h"

#include <QDir>
#include <QPageLayout>
#include <QPrinter>
#include <QSet>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <map>

namespace {

// Lets through the page's bundle and the origins allowed; nothing else leaves.
class TRequestGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // Reduces the request to its origin and blocks it unless that origin is in Origins. The three
    // schemes of the page's own content return first, because they have no host to compare.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("qrc") || scheme == QLatin1String("data") ||
            scheme == QLatin1String("about")) {
            return;
        }
        const QString origin =
            url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                .toString();
        // The match is on exact text. Path, query, fragment and user info are already cut off, so
        // an entry with a trailing slash or a different port does not match.
        if (!Origins.contains(origin)) {
            info.block(true);
        }
    }
    // Filled by TEngineView::AllowOrigin. A named profile has one guard, so an origin added
    // through one view is open to every view of that profile.
    QSet<QString> Origins;
};

// The guard is a QObject child of the profile. Both pointers are null only until NamedProfile has
// set the entry up.
struct TNamedProfile {
    QWebEngineProfile* Profile = nullptr;
    TRequestGuard* Guard = nullptr;
};

// Named profiles live as long as the process: every view of one name shares its cache.
TNamedProfile& NamedProfile(const TWebViewSettings& settings) {
    static std::map<QString, TNamedProfile> profiles;
    // Indexing makes an empty entry for a new name, and its null Profile asks for the setup below.
    // References into a std::map survive later inserts, so the returned one stays valid.
    TNamedProfile& named = profiles[settings.Profile];
    // CachePath and UserAgent count only for the first view of a name; later views get the profile
    // as it was first set up.
    if (!named.Profile) {
        named.Profile = new QWebEngineProfile(settings.Profile);
        if (!settings.CachePath.isEmpty()) {
            QDir().mkpath(settings.CachePath);
            named.Profile->setCachePath(settings.CachePath);
            // Cookies and other lasting data go to a folder below the HTTP cache: a CachePath of
            // "web" gives "web/storage".
            named.Profile->setPersistentStoragePath(settings.CachePath + QStringLiteral("/storage"));
            named.Profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        }
        if (!settings.UserAgent.isEmpty()) {
            named.Profile->setHttpUserAgent(settings.UserAgent);
        }
        named.Guard = new TRequestGuard(named.Profile);
        named.Profile->setUrlRequestInterceptor(named.Guard);
    }
    return named;
}

// Hands the console's lines to the view's owner, and on to the engine's own log as before.
class TEnginePage : public QWebEnginePage {
public:
    TEnginePage(QWebEngineProfile* profile, QObject* parent, TWebView& view)
        : QWebEnginePage(profile, parent), FView(view) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        // Calling an empty std::function throws, so each callback is tested before use.
        if (FView.OnConsoleMessage) {
            FView.OnConsoleMessage(message);
        }
        QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }

private:
    TWebView& FView;
};

// One object is both the widget and the TWebView. Its constructor picks the profile, installs a
// TEnginePage and ties the engine's signals to the owner's callbacks.
class TEngineView : public QWebEngineView, public TWebView {
public:
    TEngineView(QWidget* parent, const TWebViewSettings& settings) : QWebEngineView(parent) {
        // Without a name the shared default profile is used, FGuard stays null and requests are
        // not filtered here.
        QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
        if (!settings.Profile.isEmpty()) {
            const TNamedProfile& named = NamedProfile(settings);
            FGuard = named.Guard;
            profile = named.Profile;
        }
        // The page has to be set first: the settings and the PDF signal used below belong to the
        // page, not to the view.
        setPage(new TEnginePage(profile, this, *this));
        QWebEngineSettings* web = page()->settings();
        web->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, settings.JavascriptCanOpenWindows);
        web->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                          settings.LocalContentCanAccessRemoteUrls);
        if (!settings.ContextMenu) {
            setContextMenuPolicy(Qt::NoContextMenu);
        }
        // The callback is looked up when the signal arrives, so the owner may assign it after the
        // view is made.
        connect(this, &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
            if (OnUrlChanged) {
                OnUrlChanged(url);
            }
        });
        connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
            if (OnLoadFinished) {
                OnLoadFinished(ok);
            }
        });
        // Print reports through the view's signal and PrintToPdf through the page's; both lead to
        // OnPrintFinished.
        connect(this, &QWebEngineView::printFinished, this, [this](bool ok) { PrintFinished(ok); });
        connect(page(), &QWebEnginePage::pdfPrintingFinished, this,
                [this](const QString&, bool ok) { PrintFinished(ok); });
    }

    QWidget* Widget() override { return this; }
    void SetHtml(const QString& html, const QUrl& baseUrl) override { setHtml(html, baseUrl); }
    void SetUrl(const QUrl& url) override { setUrl(url); }
    QUrl Url() const override { return url(); }
    void RunScript(const QString& script, std::function<void(const QVariant&)> done) override {
        // The script's result comes after this call has returned, so the callback is moved into
        // the closure. An empty callback is allowed.
        page()->runJavaScript(script, [done = std::move(done)](const QVariant& result) {
            if (done) {
                done(result);
            }
        });
    }
    void SetChannelObject(const QString& name, QObject* object) override {
        // Deleting null does nothing on the first call. The object is registered before the page
        // gets the channel, so the script finds it there from the start.
        delete FChannel;
        FChannel = new QWebChannel(this);
        FChannel->registerObject(name, object);
        page()->setWebChannel(FChannel);
    }
    void AllowOrigin(const QString& origin) override {
        // Does nothing on the default profile, which has no guard.
        if (FGuard && !origin.isEmpty()) {
            FGuard->Origins.insert(origin);
        }
    }
    void PrintToPdf(const QString& file, const QPageLayout& layout) override {
        page()->printToPdf(file, layout);
    }
    // Printing goes on after the call returns, so the printer must stay alive until
    // OnPrintFinished.
    void Print(QPrinter* printer) override { print(printer); }

private:
    void PrintFinished(bool ok) {
        if (OnPrintFinished) {
            OnPrintFinished(ok);
        }
    }

    TRequestGuard* FGuard = nullptr;
    QWebChannel* FChannel = nullptr;
};

} // namespace

// C linkage keeps the name unmangled, so it can be looked up as kCreateWebViewEntry. Signature and
// name must stay in step with TCreateWebViewFn and that constant.
extern "C" __attribute__((visibility("default"))) TWebView*
AmCreateWebView(QWidget* parent, const TWebViewSettings& settings) {
    return new TEngineView(parent, settings);
}
