/*
 * Blocks a second start until its hand-over to the running instance has an outcome. HandOverStart
 * links the hand-over, its window and a local event loop by signals: Waiting opens or relabels the
 * window, Finished ends the loop. Rejecting the window and an end signal both lead to Cancel,
 * which itself comes back as Finished.
 */
#include "main/startup/FormInstanceWait.h"

#include "Library/Utils/system/Branding.h"
#include "platform/process/EndSignals.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormInstanceWait::TFormInstanceWait(QWidget* parent) : QDialog(parent) {
    setWindowTitle(BrandingRecord().ProductName);
    auto* layout = new QVBoxLayout(this);
    LblWait = new QLabel(WaitText(TInstanceHandOver::TWait::Answer), this);
    layout->addWidget(LblWait);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // Cancel, Escape and the window manager's close all end the wait through reject().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString TFormInstanceWait::WaitText(TInstanceHandOver::TWait what) {
    return "Waiting for " + BrandingRecord().ProductName +
           (what == TInstanceHandOver::TWait::Close ? QStringLiteral(" to close.")
                                                    : QStringLiteral(" to answer."));
}

void TFormInstanceWait::ShowWait(TInstanceHandOver::TWait what) {
    LblWait->setText(WaitText(what));
    // A change from Answer to Close while the window shows only swaps the text, without taking the
    // focus again.
    if (!isVisible()) {
        show();
        raise();
        activateWindow();
    }
}

TInstanceHandOver::TOutcome HandOverStart(TSingleInstance& instance, const TInstanceMessage& message,
                                          TEndSignals& endSignals) {
    // Catches an end signal received before the connection below exists.
    if (endSignals.Received() != 0) {
        return TInstanceHandOver::TOutcome::Cancelled;
    }
    TInstanceHandOver handOver(instance, message);
    TFormInstanceWait window;
    QEventLoop loop;
    QObject::connect(&handOver, &TInstanceHandOver::Waiting, &window, &TFormInstanceWait::ShowWait);
    QObject::connect(&handOver, &TInstanceHandOver::Finished, &loop, &QEventLoop::quit);
    QObject::connect(&window, &QDialog::rejected, &handOver, &TInstanceHandOver::Cancel);
    QObject::connect(&endSignals, &TEndSignals::EndRequested, &handOver, &TInstanceHandOver::Cancel);
    handOver.Start();
    // Start() can finish at once, as when the connection is refused and the lock is free by then.
    // That quit() reached a loop not yet running and had no effect, so exec() would never return.
    if (!handOver.Done()) {
        loop.exec();
    }
    return handOver.Outcome();
}
