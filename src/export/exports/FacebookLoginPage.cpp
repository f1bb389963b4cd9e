#include "export/exports/FacebookLoginPage.h"

#include <QLabel>
#include <QVBoxLayout>

#ifdef AMBRELIS_EXPORTS_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

TLoginBrowser::TLoginBrowser(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
#ifdef AMBRELIS_EXPORTS_WEBENGINE
    auto* view = new QWebEngineView(this);
    view->setObjectName(QStringLiteral("wbFacebook"));
    FView = view;
    layout->addWidget(view);
    connect(view, &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
        if (OnNavigated) {
            OnNavigated(url);
        }
    });
    connect(view, &QWebEngineView::loadFinished, this, [this, view](bool) {
        if (OnDocumentComplete) {
            OnDocumentComplete(view->url());
        }
    });
#else
    layout->addWidget(new QLabel(QStringLiteral("This build cannot show the login page."), this));
#endif
}

TLoginBrowser::~TLoginBrowser() = default;

void TLoginBrowser::Navigate(const QUrl& url) {
#ifdef AMBRELIS_EXPORTS_WEBENGINE
    static_cast<QWebEngineView*>(FView)->setUrl(url);
#else
    Q_UNUSED(url);
#endif
}

QUrl TLoginBrowser::CurrentUrl() const {
#ifdef AMBRELIS_EXPORTS_WEBENGINE
    return static_cast<QWebEngineView*>(FView)->url();
#else
    return QUrl();
#endif
}

void TLoginBrowser::RunScript(const QString& script) {
#ifdef AMBRELIS_EXPORTS_WEBENGINE
    static_cast<QWebEngineView*>(FView)->page()->runJavaScript(script);
#else
    Q_UNUSED(script);
#endif
}
