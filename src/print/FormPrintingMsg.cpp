#include "print/FormPrintingMsg.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

namespace {
std::unique_ptr<TFormPrintingMsg> gPrintingMsg;
}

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

void ShowPrintingMsg() {
    gPrintingMsg = std::make_unique<TFormPrintingMsg>();
    gPrintingMsg->show();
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
