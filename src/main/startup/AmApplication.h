#pragma once
// The application object of the main program: an exception that escapes an event handler
// reaches the program's exception handler instead of ending the process, and each right
// press is a press of its own, never a double click (see notify).
#include <QApplication>

#include <exception>
#include <functional>

class TAmApplication : public QApplication {
public:
    TAmApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;

    // How many events the window thread is handling inside one another: 1 in a handler the
    // main loop called, more in one that a handler's processEvents or nested loop called.
    int EventDepth() const { return FEventDepth; }

    std::function<void(const std::exception&)> OnException;

private:
    bool Deliver(QObject* receiver, QEvent* event);

    int FEventDepth = 0;
};
