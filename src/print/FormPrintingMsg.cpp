#include "print/FormPrintingMsg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

namespace {
std::unique_ptr<TFormPrintingMsg> gPrintingMsg;
constexpr int kExposeWaitMs = 2000;
} // namespace

TFormPrintingMsg::TFormPrintingMsg(QWidget* parent) : QDialog(parent) {
    setObjectName("FormPrintingMsg");
    setWindowTitle(QStringLiteral("Please wait..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(278, 98);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Your image(s) are printing.  Please wait ..."), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    if (QScreen* screen = QApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void ShowPrintingMsg(QWidget* owner) {
    gPrintingMsg = std::make_unique<TFormPrintingMsg>();
    // A window of no owner is put under the active one by the window manager, out of sight: the
    // box is made transient for the window that prints (no parent, so its life stays its own).
    if (!owner) {
        owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                  : QApplication::activeWindow();
    }
    if (owner && owner->window()->windowHandle()) {
        gPrintingMsg->winId();
        gPrintingMsg->windowHandle()->setTransientParent(owner->window()->windowHandle());
    }
    gPrintingMsg->show();
    // The printing that follows holds the window thread, so the text must be on screen before
    // it starts: the X server maps the window some events later, and only a mapped window
    // paints. A window manager that never maps it costs at most the bound.
    QElapsedTimer waited;
    waited.start();
    QWindow* window = gPrintingMsg->windowHandle();
    while (window && !window->isExposed() && waited.elapsed() < kExposeWaitMs) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }
    gPrintingMsg->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void HidePrintingMsg() {
    if (gPrintingMsg) {
        gPrintingMsg->hide();
        gPrintingMsg.reset();
    }
}

TFormPrintingMsg* PrintingMsg() {
    return gPrintingMsg.get();
}
