// The floor of the start-up benchmark: the least a Qt Widgets program with a main window pays
// to be on the screen (the loader's work for Qt Widgets, the application, one shown window).
// Appends "window <ns>" (monotonic clock) to the file named by AMBRELIS_START_REPORT and ends.
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include <time.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1200, 800);
    window.show();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed()) {
            return;
        }
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        QFile out(qEnvironmentVariable("AMBRELIS_START_REPORT"));
        if (out.open(QIODevice::WriteOnly | QIODevice::Append)) {
            out.write("window " + QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec) + "\n");
        }
        app.quit();
    });
    poll.start();
    return app.exec();
}
