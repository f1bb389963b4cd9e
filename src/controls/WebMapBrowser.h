#pragma once
// TWebMapBrowser: the map page's browser on Qt WebEngine. The page's "AMMAPUI://" commands
// cannot reach Qt as addresses (Qt refuses their host part), so a script of our own, in a world
// the page cannot see, catches those navigations in every frame, cancels them and sends the
// text again under the registered "ammapui:" scheme, where the frame check applies as usual.
#include "controls/MapBrowser.h"

#include <QWebEnginePage>
#include <QWebEngineView>

class TMapWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    TMapWebPage(QWebEngineProfile* profile, QObject* parent);
    std::function<bool(const QUrl& url, bool isMainFrame)> AcceptNavigation;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

class TWebMapBrowser : public QWebEngineView, public TMapBrowser {
    Q_OBJECT
public:
    explicit TWebMapBrowser(QWidget* parent = nullptr);

    // Registers the "ammapui" scheme with Qt WebEngine; call before the first web view exists
    // (the constructor calls it too, which is early enough for the first one).
    static void RegisterScheme();
    // The address text of a navigation as the page wrote it.
    static QString PageAddressText(const QUrl& url);

    void Navigate(const QUrl& url) override;
    bool HasDocument() const override;
    QUrl CurrentUrl() const override;
    void RunScript(const QString& script, std::function<void()> done) override;

private:
    TMapWebPage* FPage;
};
