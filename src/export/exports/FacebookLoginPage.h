#pragma once
// The browser of the social network's login, shown on the wizard's login page: a view of the
// browser layer when it can be opened, else a notice that the login cannot be shown. The wizard
// hears of each completed navigation and each finished document.
#include <QUrl>
#include <QWidget>

#include <functional>

class TWebView;

class TLoginBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TLoginBrowser(QWidget* parent);
    ~TLoginBrowser() override;

    void Navigate(const QUrl& url);
    QUrl CurrentUrl() const;
    // The page's script runs on the current document (tests press the login button with it).
    void RunScript(const QString& script);
    // The web view itself, or null without the browser layer.
    QWidget* View() const { return FView; }

    std::function<void(const QUrl&)> OnNavigated;
    std::function<void(const QUrl&)> OnDocumentComplete;

private:
    TWebView* FWeb = nullptr;
    QWidget* FView = nullptr;
};
