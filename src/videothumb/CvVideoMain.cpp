// The video thumbnail creator. The main program runs it once per video with "-x", "-i=<video>",
// "-o=<bitmap>" and "-f=<seconds>" as separate arguments; in that batch run it writes the
// bitmap and ends without a window (and without needing a display). Without "-x" it shows a
// window where a file can be converted by hand. The exit code is always 0.
#include "imaging/PipDLL.h"
#include "videothumb/MainFrm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>

using namespace cvvideo;

int main(int argc, char** argv) {
    QStringList parameters;
    for (int i = 1; i < argc; ++i) {
        parameters << QFile::decodeName(argv[i]);
    }
    const TCvVideoParameters read = ReadCvVideoParameters(parameters);
    if (!PipLoaded()) {
        // A batch run reports nothing: the main program puts its own placeholder in place.
        if (!read.Batch) {
            QApplication app(argc, argv);
            QMessageBox::critical(nullptr, "Error", "Unable to locate a necessary DLL (polyimagepro.dll).");
        }
        return 0;
    }
    if (read.Batch) {
        if (!read.Job.VideoFile.isEmpty() && !read.Job.OutputFile.isEmpty()) {
            QCoreApplication app(argc, argv);
            MakeThumbnail(read.Job);
        }
        return 0;
    }
    QApplication app(argc, argv);
    TFormMainFrm form(read);
    form.show();
    app.exec();
    return 0;
}
