#pragma once
// What the contact-sheet window tests share: Qt WebEngine set up to run offscreen in a test (no
// sandbox, no GPU), sheets of generated thumbnails, and the window opened until its first preview
// has been built.
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "common/TestSupport.h"
#include "platform/webview/WebView.h"
#include "print/sheets/FormPrintFullScn.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <cstdlib>
#include <functional>
#include <memory>

namespace sheetfixtures {

// Before the first browser of the process starts.
inline void PrepareWebEngine() {
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --disable-logging", 0);
}

// A 160 x 120 thumbnail in a colour of its own, numbered.
inline QImage Thumbnail(int number) {
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((number * 47) % 360, 160, 220));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(QFont(QStringLiteral("Sans"), 28));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(number + 1));
    return image;
}

// A sheet library of count pictures with thumbnails; edit may change each picture.
inline std::unique_ptr<TCvIndexFile> Sheet(int count, const std::function<void(TPict&, int)>& edit = {}) {
    auto index = std::make_unique<TCvIndexFile>();
    for (int i = 0; i < count; ++i) {
        auto pict =
            TPict::CreateWithInit(QStringLiteral("/pics/picture%1.jpg").arg(i + 1, 3, 10, QLatin1Char('0')));
        pict->UpdateThumbnailBitmap(Thumbnail(i));
        pict->Data.width = 4000;
        pict->Data.height = 3000;
        if (edit) {
            edit(*pict, i);
        }
        index->GetPictList().AddPictToLists(std::move(pict));
    }
    return index;
}

// What a window's pages write to their consoles. The engine writes there, and only there, why
// it refused a request (a cross-origin or private-network check): a picture that never arrives.
struct TPageConsole {
    QStringList Lines;
    QStringList Refused() const {
        QStringList refused;
        for (const QString& line : Lines) {
            if (line.contains(QLatin1String("blocked"), Qt::CaseInsensitive) ||
                line.contains(QLatin1String("CORS")) ||
                line.contains(QLatin1String("address space"), Qt::CaseInsensitive)) {
                refused << line;
            }
        }
        return refused;
    }
};

// Adds the console's lines to what the view already does with them.
inline void WatchConsole(TWebView& view, TPageConsole& console) {
    view.OnConsoleMessage = [previous = view.OnConsoleMessage, &console](const QString& message) {
        console.Lines << message;
        if (previous) {
            previous(message);
        }
    };
}

// The window shown on the sheet, its first preview built without the start-up delay; console
// (when given) gets both pages' lines from before their first load.
inline std::unique_ptr<TFormPrintFullScn> Open(std::unique_ptr<TCvIndexFile> sheet,
                                               TContactSheetHost host = {}, TPageConsole* console = nullptr) {
    PrepareWebEngine();
    auto form = std::make_unique<TFormPrintFullScn>(std::move(sheet), std::move(host));
    if (console) {
        WatchConsole(*form->Preview, *console);
        WatchConsole(*form->PrintView, *console);
    }
    form->LoadDelayMs = 0;
    form->resize(1200, 1000);
    form->show();
    testsupport::waitFor([&] { return form->PreviewBuilt(); }, 60000);
    return form;
}

} // namespace sheetfixtures
