#include "main/startup/SystemEnd.h"

#include "Library/Utils/core/errors/ErrorLog.h"
#include "dialogs/DialogServices.h"
#include "main/startup/AmApplication.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <csignal>

namespace {
// How often a step looks again while windows are still closing or a run is still ending.
constexpr int kStepMs = 50;

QString EndSignalName(int signal) {
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QString::number(signal);
    }
}
} // namespace

TSystemEnd::TSystemEnd(TAmApplication& app, QWidget& mainWindow) : FApp(app), FMainWindow(mainWindow) {}

void TSystemEnd::Begin(int signal) {
    if (FSignal != 0) {
        return;
    }
    FSignal = signal;
    SetSystemEnding(true);
    AddToLog(QStringLiteral("The system ends the program (") + EndSignalName(signal) +
             QStringLiteral("): closing as Exit does"));
    // Never from inside the handler that read the signal: a step looks at where the thread is.
    QTimer::singleShot(0, this, &TSystemEnd::Step);
}

bool TSystemEnd::AtMainLoop() const {
    return FMainLoopRuns && QThread::currentThread()->loopLevel() == 1 && FApp.EventDepth() == 1 &&
           !QApplication::activePopupWidget() && !QApplication::activeModalWidget();
}

void TSystemEnd::CloseTopWindow() {
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    // A window whose run is still ending refuses its close; asked again at each step, as a
    // person would click Cancel again, it closes once its run ended.
    if (modal && modal != &FMainWindow) {
        modal->close();
    }
}

void TSystemEnd::Step() {
    if (!AtMainLoop()) {
        CloseTopWindow();
        QTimer::singleShot(kStepMs, this, &TSystemEnd::Step);
        return;
    }
    // The main window's close is the Exit command's: it refuses only while start-up has not
    // finished, and then the next step asks again.
    if (!FMainWindow.close()) {
        QTimer::singleShot(kStepMs, this, &TSystemEnd::Step);
    }
}
