/*
 * Runs a copy on a worker thread while a local event loop keeps this thread's window alive. The
 * two sides share the progress object: a timer polls its counters every 50 ms, and the dialog's
 * cancel sets its Cancel flag. The worker's last act is to queue the loop's quit, after which the
 * thread is joined and its exception, if there was one, rethrown.
 */
#include "dialogs/files/ShellProgress.h"

#include <QApplication>
#include <QEventLoop>
#include <QLocale>
#include <QProgressDialog>
#include <QTimer>

#include <exception>
#include <thread>

namespace {

int& DelayMs() {
    static int delay = 500;
    return delay;
}

} // namespace

void SetShellProgressDelay(int ms) {
    DelayMs() = ms;
}

void RunShellCopyWithProgress(TShellCopyProgress& progress, const std::function<void()>& copy) {
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            copy();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued: delivered once the loop runs, also when the copy ended before it started.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QProgressDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("ShellProgress"));
    dialog.setWindowTitle(QStringLiteral("Copying..."));
    dialog.setWindowModality(Qt::ApplicationModal);
    // Without these two, the dialog would reset and hide itself as soon as the bar reaches 1000,
    // although copy may still be running.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumWidth(480);
    dialog.setRange(0, 1000);
    dialog.setMinimumDuration(DelayMs());
    QObject::connect(&dialog, &QProgressDialog::canceled, [&progress] { progress.Cancel = true; });
    const QLocale locale;
    const auto update = [&] {
        const qint64 total = progress.Total.load();
        const qint64 done = progress.Done.load();
        dialog.setLabelText(QStringLiteral("From: %1\nTo: %2\n%3 of %4")
                                .arg(progress.From, progress.To, locale.formattedDataSize(done),
                                     locale.formattedDataSize(total)));
        if (dialog.wasCanceled()) {
            progress.Cancel = true;
        } else {
            // Thousandths fit an int whatever the file size: 300 of 1200 bytes give 250. A total
            // of 0 shows 0 instead of dividing by it.
            dialog.setValue(total > 0 ? int(1000.0 * double(done) / double(total)) : 0);
        }
    };
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &loop, update);
    update();
    poll.start();
    loop.exec();
    // The join comes before failure is read, so the worker's write to it is complete.
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void InstallShellProgress(bool install) {
    SetShellCopyRunner(install ? TShellCopyRunner(RunShellCopyWithProgress) : TShellCopyRunner());
}
