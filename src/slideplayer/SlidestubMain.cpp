// The slide-show player: plays the show appended to its own file, full screen. SIGTERM, SIGINT
// and SIGHUP end it as Esc does, with status 0: the window closes and the music's private
// folder is removed.
#include "platform/movieengine/MovieEngine.h"
#include "platform/process/EndSignals.h"
#include "slideplayer/FormSlideShowStub.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    // Qt Multimedia's default back end needs plugins a viewer's machine may lack.
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // A saved show is copied anywhere, away from the program's modules.
    UseLinkedMovieEngine(AmMovieEngine());
    QApplication app(argc, argv);
    QuitOnEndSignals(&app);
    TFormSlideShowStub form(app.arguments().mid(1));
    // Without a window manager a full-screen request alone does not size the window.
    form.setGeometry(form.screen()->geometry());
    form.showFullScreen();
    if (!form.StartupError.isEmpty()) {
        std::fprintf(stderr, "%s\n", form.StartupError.toUtf8().constData());
        std::fflush(stderr);
        // Inside the event loop, so that an end signal closes the box and the program together.
        QTimer::singleShot(0, &form,
                           [&form] { QMessageBox::critical(&form, "SlideShow", form.StartupError); });
    }
    return app.exec();
}
