#include "platform/process/EndSignals.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr std::array<int, 3> kEndSignals{SIGTERM, SIGINT, SIGHUP};

int gEndPipe[2] = {-1, -1};
std::array<struct sigaction, kEndSignals.size()> gPreviousActions{};

void OnEndSignal(int signal) {
    // Only async-signal-safe calls here: the event loop reads the byte.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(gEndPipe[1], &byte, 1);
    errno = savedErrno;
}
} // namespace

TEndSignals::TEndSignals(QObject* parent) : QObject(parent) {
    Q_ASSERT(gEndPipe[0] < 0);
    if (::pipe2(gEndPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("End signals: no pipe (%s); the system ends the program at once", strerror(errno));
        return;
    }
    FNotifier = new QSocketNotifier(gEndPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TEndSignals::ReadPipe);
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kEndSignals.size(); ++i) {
        ::sigaction(kEndSignals[i], &action, &gPreviousActions[i]);
    }
}

TEndSignals::~TEndSignals() {
    if (gEndPipe[0] < 0) {
        return;
    }
    for (size_t i = 0; i < kEndSignals.size(); ++i) {
        ::sigaction(kEndSignals[i], &gPreviousActions[i], nullptr);
    }
    delete FNotifier;
    ::close(gEndPipe[0]);
    ::close(gEndPipe[1]);
    gEndPipe[0] = gEndPipe[1] = -1;
}

int TEndSignals::Poll() {
    if (gEndPipe[0] >= 0) {
        ReadPipe();
    }
    return FReceived;
}

void TEndSignals::ReadPipe() {
    unsigned char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(gEndPipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            if (FReceived == 0) {
                FReceived = bytes[i];
                Q_EMIT EndRequested(FReceived);
            }
        }
    }
}

void QuitOnEndSignals(QObject* owner) {
    auto* endSignals = new TEndSignals(owner);
    QObject::connect(endSignals, &TEndSignals::EndRequested, endSignals, [endSignals] {
        QCoreApplication::exit(0);
        // exit() ends only the loops running now, and QCoreApplication::exec() forgets it as it
        // starts: a request that came in a box shown before the main loop would be lost, and every
        // later signal with it (only the first is heard). So each loop that waits from now on ends
        // too, the main loop at its first idle moment.
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                         endSignals, [] { QCoreApplication::exit(0); });
    });
}
