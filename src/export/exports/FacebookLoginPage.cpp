/*
 * Shows a web view for the login and passes its address changes and finished loads on to the
 * wizard's callbacks. When CreateWebView yields null a label takes its place, and the methods then
 * do nothing or return an empty address.
 */
#include "export/exports/FacebookLoginPage.h"

#include "platform/webview/WebView.h"

#include <QLabel>
#include <QVBoxLayout>

TLoginBrowser::TLoginBrowser(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FWeb = CreateWebView(this, TWebViewSettings{});
    if (!FWeb) {
        layout->addWidget(new QLabel(QStringLiteral("This build cannot show the login page."), this));
        return;
    }
    FView = FWeb->Widget();
    FView->setObjectName(QStringLiteral("wbFacebook"));
    layout->addWidget(FView);
    // OnNavigated is looked up at each event, so it may be set after construction.
    FWeb->OnUrlChanged = [this](const QUrl& url) {
        if (OnNavigated) {
            OnNavigated(url);
        }
    };
    // The success flag is ignored, so a failed load is reported as a finished document too.
    FWeb->OnLoadFinished = [this](bool) {
        if (OnDocumentComplete) {
            OnDocumentComplete(FWeb->Url());
        }
    };
}

TLoginBrowser::~TLoginBrowser() = default;

void TLoginBrowser::Navigate(const QUrl& url) {
    if (FWeb) {
        FWeb->SetUrl(url);
    }
}

QUrl TLoginBrowser::CurrentUrl() const {
    return FWeb ? FWeb->Url() : QUrl();
}

void TLoginBrowser::RunScript(const QString& script) {
    if (FWeb) {
        FWeb->RunScript(script, nullptr);
    }
}
