#pragma once
// TMapBrowser: what the map driver needs of a web browser: navigate, report each navigation
// before it happens (with its frame) and let it be cancelled, and run script in the loaded page.
#include <QString>
#include <QUrl>

#include <functional>

class TMapBrowser {
public:
    virtual ~TMapBrowser() = default;
    virtual void Navigate(const QUrl& url) = 0;
    // True once a page is loaded.
    virtual bool HasDocument() const = 0;
    // The main frame's current address.
    virtual QUrl CurrentUrl() const = 0;
    // Runs the script in the page's own script context; done runs when it has finished.
    virtual void RunScript(const QString& script, std::function<void()> done) = 0;

    // Each navigation before it happens: the address as the page gave it, whether it is the
    // main frame's; setting cancel stops it.
    std::function<void(const QString& url, bool isMainFrame, bool& cancel)> OnBeforeNavigate;
};
