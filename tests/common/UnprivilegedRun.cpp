#include "common/UnprivilegedRun.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace {

// A body that hangs (a lock held by a thread that did not survive the fork) ends the run
// instead of the whole test program.
constexpr int kChildMs = 120000;

// Gives folder and everything below it to uid:gid; links themselves, never their targets.
bool ChangeOwner(const QString& folder, uid_t uid, gid_t gid) {
    bool ok = ::lchown(QFile::encodeName(folder).constData(), uid, gid) == 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        ok = ::lchown(QFile::encodeName(it.next()).constData(), uid, gid) == 0 && ok;
    }
    return ok;
}

// The first folder above path that others may not pass through, or empty when all may.
QString ClosedFolderAbove(const QString& path) {
    QDir dir(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    while (dir.cdUp()) {
        struct stat st {};
        if (::stat(QFile::encodeName(dir.path()).constData(), &st) != 0 || !(st.st_mode & S_IXOTH)) {
            return dir.path();
        }
    }
    return {};
}

void WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += size_t(n);
    }
}

// The failures the current test recorded from part `first` on, one per line.
std::string FailuresFrom(int first) {
    std::string text;
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = first; i < result->total_part_count(); ++i) {
        const ::testing::TestPartResult& part = result->GetTestPartResult(i);
        if (part.failed()) {
            text += std::string(part.file_name() ? part.file_name() : "?") + ":" +
                    std::to_string(part.line_number()) + ": " + part.message() + "\n";
        }
    }
    return text;
}

// The child: drops to the user, runs the body and reports its failures on out. Only the
// forking thread lives on here, so it does nothing but that and leaves with _exit.
[[noreturn]] void RunChild(int out, uid_t uid, gid_t gid, const std::function<void()>& body) {
    if (::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0 ||
        ::geteuid() == 0) {
        WriteAll(out, "could not drop to the unprivileged user\n");
        ::_exit(3);
    }
    // Set after the drop, which clears it: the child never outlives an aborted test program.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int first = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    std::string failures;
    try {
        body();
    } catch (const std::exception& e) {
        failures = std::string("exception: ") + e.what() + "\n";
    } catch (...) {
        failures = "unknown exception\n";
    }
    failures += FailuresFrom(first);
    WriteAll(out, failures);
    ::_exit(failures.empty() ? 0 : 1);
}

// Everything the child writes until it closes the pipe or the deadline passes.
std::string ReadUntilEnd(int fd, QDeadlineTimer deadline, bool& timedOut) {
    std::string text;
    char buffer[4096];
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            timedOut = ready == 0;
            return text;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return text;
        }
        text.append(buffer, size_t(n));
    }
}

} // namespace

UnprivilegedRun RunAsUnprivilegedUser(const QString& folder, const std::function<void()>& body) {
    UnprivilegedRun run;
    if (::geteuid() != 0) {
        body();
        run.Passed = true;
        return run;
    }
    const passwd* user = ::getpwnam("nobody");
    if (!user) {
        run.Failures = "there is no user \"nobody\"";
        return run;
    }
    const uid_t uid = user->pw_uid;
    const gid_t gid = user->pw_gid;
    if (const QString closed = ClosedFolderAbove(folder); !closed.isEmpty()) {
        run.Failures = closed.toStdString() + " is closed to other users";
        return run;
    }
    int pipe[2];
    if (!ChangeOwner(folder, uid, gid) || ::pipe2(pipe, O_CLOEXEC) != 0) {
        ChangeOwner(folder, ::geteuid(), ::getegid());
        run.Failures = "could not hand " + folder.toStdString() + " over";
        return run;
    }
    // What the streams hold now would otherwise be written twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        RunChild(pipe[1], uid, gid, body);
    }
    ::close(pipe[1]);
    bool timedOut = false;
    if (child > 0) {
        run.Failures = ReadUntilEnd(pipe[0], QDeadlineTimer(kChildMs), timedOut);
    }
    ::close(pipe[0]);
    int status = 0;
    if (child > 0) {
        if (timedOut) {
            ::kill(child, SIGKILL);
        }
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ChangeOwner(folder, ::geteuid(), ::getegid());
    run.Passed = child > 0 && !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (child < 0) {
        run.Failures = "fork failed";
    } else if (timedOut) {
        run.Failures += "the child did not end in time";
    } else if (WIFSIGNALED(status)) {
        run.Failures += "the child ended on signal " + std::to_string(WTERMSIG(status));
    }
    return run;
}

} // namespace testsupport
