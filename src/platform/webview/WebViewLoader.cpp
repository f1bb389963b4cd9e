/*
 * Finds the web engine module's entry when a view is wanted and calls it; without an entry it
 * returns null.
 */
#include "platform/modules/ProgramModule.h"
#include "platform/webview/WebView.h"

TWebView* CreateWebView(QWidget* parent, const TWebViewSettings& settings, QString* error) {
    auto create = reinterpret_cast<TCreateWebViewFn>(
        ProgramModuleEntry(QString::fromLatin1(kWebViewModule), kCreateWebViewEntry, error));
    return create ? create(parent, settings) : nullptr;
}
