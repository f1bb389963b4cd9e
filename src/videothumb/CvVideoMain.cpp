// The video thumbnail creator. The main program runs it once per video with "-x", "-i=<video>",
// "-o=<bitmap>" and "-f=<seconds>" as separate arguments; in that batch run it writes the
// bitmap and ends without a window (and without needing a display). Without "-x" it shows a
// window where a file can be converted by hand. The exit code is 0, except for a batch run that
// the system ended (SIGTERM, SIGINT, SIGHUP) before its bitmap was written: it writes none and
// ends with 128 + the signal's number, as a shell reports a program the signal ended, so the
// caller can tell it from a run whose file holds the thumbnail or the placeholder. Other runs
// end on those signals as their Close does.
#include "imaging/PipDLL.h"
#include "platform/process/EndSignals.h"
#include "videothumb/MainFrm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>

using namespace cvvideo;

namespace {
// The frame is grabbed in one call that cannot be stopped half-way; the signal is looked at
// when it returns, before anything is written.
int RunBatch(const TCvVideoJob& job) {
    const TEndSignals endSignals;
    const auto ended = [&endSignals] {
        // The event loop reads what the handler noted.
        QCoreApplication::processEvents();
        return endSignals.Received() != 0;
    };
    if (!MakeThumbnail(job, ended) && ended()) {
        return 128 + endSignals.Received();
    }
    return 0;
}
} // namespace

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
            QuitOnEndSignals(&app);
            QMessageBox::critical(nullptr, "Error", "Unable to locate a necessary DLL (polyimagepro.dll).");
        }
        return 0;
    }
    if (read.Batch) {
        if (!read.Job.VideoFile.isEmpty() && !read.Job.OutputFile.isEmpty()) {
            QCoreApplication app(argc, argv);
            return RunBatch(read.Job);
        }
        return 0;
    }
    QApplication app(argc, argv);
    QuitOnEndSignals(&app);
    TFormMainFrm form(read);
    form.show();
    app.exec();
    return 0;
}
