// The signals by which the system ends a program: SIGTERM at logout, at shutdown and from kill,
// SIGINT from Ctrl+C in the terminal that started it, SIGHUP when that terminal goes. Windows
// sends the same request as window messages that the program answers by closing as its Exit
// does; here the handler only writes the signal's number to a pipe and the event loop reads it,
// so the close runs on the window thread like any other. One object at a time, owned by the
// program's main; the default actions come back when it is destroyed.
#pragma once

#include <QObject>

class QSocketNotifier;

class TEndSignals : public QObject {
    Q_OBJECT
public:
    explicit TEndSignals(QObject* parent = nullptr);
    ~TEndSignals() override;

    // The first signal received, 0 while none came.
    int Received() const { return FReceived; }
    // Reads what the handler noted now rather than on the loop's next pass (EndRequested is
    // emitted from here when a first signal is waiting); the first signal received, or 0.
    int Poll();

Q_SIGNALS:
    // Emitted once, for the first signal: a second one while the program closes starts no second
    // close (and no longer ends the program at once, as the default action would).
    void EndRequested(int signal);

private:
    void ReadPipe();

    QSocketNotifier* FNotifier = nullptr;
    int FReceived = 0;
};

// For the helper programs, whose own close is their event loop's end: the first end signal quits
// the loops running then and every loop that runs later, the main loop included even when it
// starts only afterwards, with status 0, so the program leaves main() normally wherever it was.
void QuitOnEndSignals(QObject* owner);
