// The browser layer's view, made through the module the program opens on first use: a page
// loads, its script answers, and a module that is not there is refused with its reason.
#include "platform/webview/WebView.h"
#include "platform/modules/ProgramModule.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdlib>
#include <memory>

namespace {

TEST(WebViewTest, AViewFromTheModuleLoadsAPageAndRunsItsScript) {
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --disable-logging", 0);
    QWidget window;
    TWebViewSettings settings;
    settings.JavascriptCanOpenWindows = false;
    QString error;
    TWebView* view = CreateWebView(&window, settings, &error);
    ASSERT_NE(view, nullptr) << error.toStdString();
    EXPECT_EQ(view->Widget()->parentWidget(), &window);
    window.resize(400, 300);
    window.show();
    bool loaded = false;
    view->OnLoadFinished = [&](bool ok) { loaded = ok; };
    view->SetHtml("<p id='x'>first use</p>", QUrl("about:blank"));
    ASSERT_TRUE(testsupport::waitFor([&] { return loaded; }, 30000));
    QVariant text;
    view->RunScript("document.getElementById('x').textContent",
                    [&](const QVariant& result) { text = result; });
    ASSERT_TRUE(testsupport::waitFor([&] { return text.isValid(); }, 10000));
    EXPECT_EQ(text.toString(), "first use");
}

TEST(WebViewTest, AMissingModuleIsRefusedWithItsReason) {
    QString error;
    EXPECT_EQ(ProgramModuleEntry("libamnosuchmodule.so", "AmEntry", &error), nullptr);
    EXPECT_TRUE(error.contains("libamnosuchmodule.so")) << error.toStdString();
    // Asked again, the same answer without a second attempt.
    QString again;
    EXPECT_EQ(ProgramModuleEntry("libamnosuchmodule.so", "AmEntry", &again), nullptr);
    EXPECT_EQ(again, error);
}

} // namespace
