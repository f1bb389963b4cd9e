// The slide-show player: plays the show appended to its own file, full screen.
#include "platform/movieengine/MovieEngine.h"
#include "slideplayer/FormSlideShowStub.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    // Qt Multimedia's default back end needs plugins a viewer's machine may lack.
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // A saved show is copied anywhere, away from the program's modules.
    UseLinkedMovieEngine(AmMovieEngine());
    QApplication app(argc, argv);
    TFormSlideShowStub form(app.arguments().mid(1));
    // Without a window manager a full-screen request alone does not size the window.
    form.setGeometry(form.screen()->geometry());
    form.showFullScreen();
    if (!form.StartupError.isEmpty()) {
        std::fprintf(stderr, "%s\n", form.StartupError.toUtf8().constData());
        std::fflush(stderr);
        QMessageBox::critical(&form, "SlideShow", form.StartupError);
    }
    return app.exec();
}
