#pragma once
// The program's end when the system asks for it (SIGTERM at logout or shutdown, SIGINT, SIGHUP):
// the same close as File > Exit, with no one there to answer. The windows open over the main
// window close first, each as its own close button would close it (a run inside one is cancelled
// through its Cancel and ends; a question open takes its Escape answer, which starts nothing);
// once the window thread is back in its main loop with nothing open over it, the main window
// closes, which saves the library, ends the background work and ends the program with status 0.
// Owned by the program's main.
#include <QObject>

class QWidget;
class TAmApplication;

class TSystemEnd : public QObject {
    Q_OBJECT
public:
    TSystemEnd(TAmApplication& app, QWidget& mainWindow);

    // The system asked the program to end (the signal's number); once only.
    void Begin(int signal);
    // Called just before the main loop runs: from then on a step the loop itself called may
    // close the main window.
    void MainLoopRuns() { FMainLoopRuns = true; }
    bool Begun() const { return FSignal != 0; }

private:
    void Step();
    // Whether the window thread is in its main loop itself, not in a handler's processEvents or
    // a dialog's loop, with no window over the main window.
    bool AtMainLoop() const;
    // Closes the popup or the modal window on top, as its own close would.
    void CloseTopWindow();

    TAmApplication& FApp;
    QWidget& FMainWindow;
    bool FMainLoopRuns = false;
    int FSignal = 0;
};
