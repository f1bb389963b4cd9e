#include "controls/WebMapBrowser.h"

#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

const QByteArray kScheme = QByteArrayLiteral("ammapui");

// Nothing is ever loaded from the command scheme.
class TRefusingSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

const char* kCommandForwarder = R"JS(
(function () {
  if (!window.navigation) return;
  navigation.addEventListener('navigate', function (e) {
    var u = e.destination.url;
    if (/^ammapui:\/\//i.test(u) && e.cancelable) {
      e.preventDefault();
      location.href = 'ammapui:' + encodeURIComponent(u);
    }
  });
})();
)JS";

void InstallSchemeHandler(QWebEngineProfile* profile) {
    if (!profile->urlSchemeHandler(kScheme)) {
        profile->installUrlSchemeHandler(kScheme, new TRefusingSchemeHandler(profile));
    }
}

} // namespace

TMapWebPage::TMapWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool TMapWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // The raw command form is not a valid address for Qt: it is dropped here and arrives
    // again through the forwarder.
    if (!url.isValid() || url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) == 0) {
        if (url.isValid() && AcceptNavigation) {
            AcceptNavigation(url, isMainFrame);
        }
        return false;
    }
    if (AcceptNavigation) {
        return AcceptNavigation(url, isMainFrame);
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void TWebMapBrowser::RegisterScheme() {
    static const bool registered = [] {
        if (!QWebEngineUrlScheme::schemeByName(kScheme).name().isEmpty()) {
            return true;
        }
        QWebEngineUrlScheme scheme(kScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    Q_UNUSED(registered);
}

QString TWebMapBrowser::PageAddressText(const QUrl& url) {
    if (url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) == 0) {
        return QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8());
    }
    return url.toString();
}

TWebMapBrowser::TWebMapBrowser(QWidget* parent) : QWebEngineView(parent) {
    RegisterScheme();
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    InstallSchemeHandler(profile);
    FPage = new TMapWebPage(profile, this);
    setPage(FPage);

    QWebEngineScript forwarder;
    forwarder.setName(QStringLiteral("ammapui-forwarder"));
    forwarder.setInjectionPoint(QWebEngineScript::DocumentCreation);
    forwarder.setWorldId(QWebEngineScript::ApplicationWorld);
    forwarder.setRunsOnSubFrames(true);
    forwarder.setSourceCode(QString::fromUtf8(kCommandForwarder));
    FPage->scripts().insert(forwarder);

    FPage->AcceptNavigation = [this](const QUrl& url, bool isMainFrame) {
        bool cancel = false;
        if (OnBeforeNavigate) {
            OnBeforeNavigate(PageAddressText(url), isMainFrame, cancel);
        }
        return !cancel;
    };
}

void TWebMapBrowser::Navigate(const QUrl& url) {
    FPage->load(url);
}

bool TWebMapBrowser::HasDocument() const {
    // A page's own first command can abort its load report, so the address tells instead.
    const QUrl url = FPage->url();
    return url.isValid() && !url.isEmpty() && url.scheme() != QLatin1String("about");
}

QUrl TWebMapBrowser::CurrentUrl() const {
    return FPage->url();
}

void TWebMapBrowser::RunScript(const QString& script, std::function<void()> done) {
    FPage->runJavaScript(script, QWebEngineScript::MainWorld, [done](const QVariant&) {
        if (done) {
            done();
        }
    });
}
