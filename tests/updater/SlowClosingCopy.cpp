// A stand-in for a running copy of the main program whose close outlasts the updater's first
// few seconds, as a copy saving a large library does. Usage: updrift_slow_copy <closed marker>.
// It says "ready" once SIGTERM is handled; on SIGTERM it takes five seconds (the save), then
// writes the marker as its last act and ends with status 0.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {
volatile std::sig_atomic_t gAsked = 0;

void OnTerm(int) {
    gAsked = 1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: updrift_slow_copy <closed marker>\n");
        return 2;
    }
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t others;
    sigprocmask(SIG_BLOCK, &term, &others);
    struct sigaction action {};
    action.sa_handler = OnTerm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    while (!gAsked) {
        sigsuspend(&others);
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::FILE* marker = std::fopen(argv[1], "w");
    if (!marker) {
        return 1;
    }
    std::fclose(marker);
    return 0;
}
