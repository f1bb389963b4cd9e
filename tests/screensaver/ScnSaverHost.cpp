// A test's stand-in for XScreenSaver and for a settings program's preview pane: it shows an X
// window, starts the screen saver on it ("%WID%" in the arguments becomes the window's id),
// waits until the saver has drawn into it, saves what the window shows, and then ends the
// saver the way its owner does: SIGTERM for a hack, hiding the window for a preview.
// In "run" mode it gives no window: it finds the saver's own full-screen window, saves the
// screen, and moves the pointer with xdotool, first by 5 pixels (the show must go on for the
// next half second), then by 6 (the show must end).
// "hack-env" also hands the window over in XSCREENSAVER_WINDOW; "root" shows no window of its
// own and looks at the whole screen (the saver draws on the root window); "resize" grows its
// window once the saver has drawn, and waits until the saver has followed; "preview-late" maps
// its window only half a second after the saver started ("kept" says the saver waited).
// Usage: scnsaver_host hack|hack-env|root|resize|preview|preview-late|run <shot.png> <program> <arguments...>
// Prints "painted=<0|1>", "kept=<0|1>" (run), "exit=<code>" and "normal=<0|1>".
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>

namespace {
const QColor kHostColour(255, 0, 255);

bool Painted(const QImage& image, bool preview) {
    if (image.isNull()) {
        return false;
    }
    const QColor corner = image.pixelColor(2, 2);
    const QColor farCorner = image.pixelColor(image.width() - 3, image.height() - 3);
    // The preview paints white around its icon; a hack paints black around its picture, over the
    // whole window.
    return preview ? corner == Qt::white
                   : corner == Qt::black && farCorner == Qt::black &&
                         image.pixelColor(image.rect().center()) != Qt::black;
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: scnsaver_host <mode> <shot.png> <program> <arguments...>\n");
        return 2;
    }
    const bool late = args[1] == QLatin1String("preview-late");
    const bool preview = late || args[1] == QLatin1String("preview");
    const bool run = args[1] == QLatin1String("run");
    const bool root = args[1] == QLatin1String("root");
    bool resizeLeft = args[1] == QLatin1String("resize");
    const QString shotFile = args[2];
    QWidget host;
    host.setWindowTitle(QStringLiteral("saver host"));
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, kHostColour);
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    host.setFixedSize(preview ? QSize(152, 112) : QSize(320, 240));
    host.move(40, 40);
    if (late) {
        // On the server but not mapped: the preview must wait for it.
        host.winId();
    } else if (!run && !root) {
        host.show();
    } else {
        QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "300", "200"});
    }

    QProcess saver;
    saver.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList saverArgs = args.mid(4);
    bool painted = false;
    bool kept = false;
    int tries = 0;
    int shownAt = -1;
    QTimer poll;
    // Run mode: the saver's window appears, then the two moves follow.
    const auto runStep = [&] {
        if (shownAt < 0) {
            QProcess search;
            search.start(QStringLiteral("xdotool"), {"search", "--name", "^Screen Saver$"});
            search.waitForFinished();
            if (!search.readAllStandardOutput().trimmed().isEmpty()) {
                shownAt = tries;
            } else if (tries > 150) {
                poll.stop();
                saver.kill();
            }
            return;
        }
        if (tries == shownAt + 5) {
            const QImage image = host.screen()->grabWindow(0).toImage();
            painted = image.pixelColor(2, 2) == Qt::black;
            image.save(shotFile, "PNG");
            QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "305", "200"});
        } else if (tries == shownAt + 10) {
            kept = saver.state() == QProcess::Running;
            QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "306", "200"});
            poll.stop();
        }
    };
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++tries;
        if (saver.state() == QProcess::NotRunning) {
            poll.stop();
            app.exit();
            return;
        }
        if (run) {
            runStep();
            return;
        }
        if (late && !host.isVisible()) {
            if (tries >= 5) {
                kept = true;
                host.show();
            }
            return;
        }
        QImage image = host.screen()->grabWindow(root ? 0 : host.winId()).toImage();
        // A grab taken before the server resized the window is not yet the picture asked for.
        if (!root && image.size() != host.size()) {
            image = QImage();
        }
        if (Painted(image, preview) && resizeLeft) {
            resizeLeft = false;
            host.setFixedSize(400, 300);
            return;
        }
        if (Painted(image, preview) || tries > 150) {
            painted = Painted(image, preview);
            image.save(shotFile, "PNG");
            poll.stop();
            if (preview) {
                host.hide();
            } else {
                ::kill(pid_t(saver.processId()), SIGTERM);
            }
        }
    });
    QObject::connect(&saver, &QProcess::finished, &app, [&] { app.exit(); });
    // Started once the window exists on the server.
    QTimer::singleShot(300, [&] {
        for (QString& arg : saverArgs) {
            arg.replace(QLatin1String("%WID%"), QString::number(host.winId()));
        }
        if (args[1] == QLatin1String("hack-env")) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XSCREENSAVER_WINDOW"), QString::number(host.winId()));
            saver.setProcessEnvironment(env);
        }
        saver.start(args[3], saverArgs);
        poll.start(100);
    });
    app.exec();
    if (saver.state() != QProcess::NotRunning && !saver.waitForFinished(10000)) {
        saver.kill();
        saver.waitForFinished();
        std::printf("painted=%d\nkept=%d\nexit=timeout\nnormal=0\n", painted ? 1 : 0, kept ? 1 : 0);
        return 0;
    }
    std::printf("painted=%d\nkept=%d\nexit=%d\nnormal=%d\n", painted ? 1 : 0, kept ? 1 : 0, saver.exitCode(),
                saver.exitStatus() == QProcess::NormalExit ? 1 : 0);
    return 0;
}
