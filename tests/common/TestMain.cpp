// Shared main of every test program. Each test process gets its own home, XDG folders and
// temporary folder, so no test reads or writes the real user's settings, keyring file, logs or
// libraries, and none shares a folder with another test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#ifdef AMBRELIS_TEST_WIDGETS
#include <QApplication>
using TestApp = QApplication;
#else
#include <QGuiApplication>
using TestApp = QGuiApplication;
#endif

namespace {
// A crash seen once must leave its stack behind: each line names the module and the offset in it
// (addr2line -e <module> <offset>). Only async-signal-safe calls run in the handler.
void PrintStackAndDie(int sig) {
    static const char header[] = "\n*** fatal signal in the test program; call stack:\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, header, sizeof header - 1);
    void* frames[128];
    backtrace_symbols_fd(frames, backtrace(frames, 128), STDERR_FILENO);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void PrintStacksOfCrashes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' own handlers say more.
    return;
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return;
#endif
#endif
    // backtrace() loads its unwinder on first use: not inside a handler.
    void* warm[1];
    backtrace(warm, 1);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        std::signal(sig, PrintStackAndDie);
    }
}

void setDefault(const char* name, const char* value) {
    if (!std::getenv(name)) {
        ::setenv(name, value, 1);
    }
}

// The test process's own folder: its home, XDG folders and temporary folder, so that nothing a
// test or a program it starts writes lands in the real home or in the shared /tmp, and one
// removal at the end takes all of it. Every folder a test makes without naming a place
// (QTemporaryDir, the program's private temporary folder, xvfb-run's) is made below it.
struct TestRoot {
    QString path;
    pid_t owner = 0;
};
TestRoot g_root;

constexpr char kOwnerFile[] = "/.test-owner";

// The test programs of one build share their folder: a root is this build's when its owner
// file names it after the owner's process id.
QByteArray BuildFolder() {
    return QFile::encodeName(QFileInfo("/proc/self/exe").canonicalPath());
}

// std::exit (a death test's child, the program's own end) skips main's locals but runs this.
// A child forked without exec (gtest's "fast" death test) shares the parent's root and leaves it.
void RemoveRoot() {
    if (!g_root.path.isEmpty() && ::getpid() == g_root.owner) {
        QDir(g_root.path).removeRecursively();
    }
}

// A test process killed by ctest's timeout or by a crash leaves its root behind: the next test
// process of the same build removes the roots whose owner no longer runs. Other builds' roots
// and those of running processes are left alone.
void RemoveRootsOfEndedProcesses(const QString& base) {
    const QByteArray build = BuildFolder();
    for (const QFileInfo& root : QDir(base).entryInfoList({"ambrelis-test-home-*"}, QDir::Dirs)) {
        QFile owner(root.filePath() + kOwnerFile);
        if (!root.isWritable() || !owner.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = owner.readAll();
        const pid_t pid = pid_t(text.left(text.indexOf(' ')).toLong());
        if (pid > 0 && text.mid(text.indexOf(' ') + 1) == build && ::kill(pid, 0) != 0 && errno == ESRCH) {
            QDir(root.filePath()).removeRecursively();
        }
    }
}

bool MakeTestRoot() {
    const QString base = QDir::tempPath();
    RemoveRootsOfEndedProcesses(base);
    QTemporaryDir made(base + "/ambrelis-test-home-XXXXXX");
    if (!made.isValid()) {
        return false;
    }
    made.setAutoRemove(false);
    g_root = {made.path(), ::getpid()};
    std::atexit(RemoveRoot);
    QFile owner(g_root.path + kOwnerFile);
    if (owner.open(QIODevice::WriteOnly)) {
        owner.write(QByteArray::number(g_root.owner) + ' ' + BuildFolder());
    }
    const QByteArray root = QFile::encodeName(g_root.path);
    ::setenv("HOME", root.constData(), 1);
    const std::pair<const char*, const char*> folders[] = {
        {"XDG_CONFIG_HOME", "/xdg_config_home"}, {"XDG_DATA_HOME", "/xdg_data_home"},
        {"XDG_CACHE_HOME", "/xdg_cache_home"},   {"XDG_STATE_HOME", "/xdg_state_home"},
        {"XDG_RUNTIME_DIR", "/xdg_runtime_dir"}, {"TMPDIR", "/tmp"}};
    for (const auto& [variable, sub] : folders) {
        const QByteArray dir = root + sub;
        QDir().mkpath(QFile::decodeName(dir));
        QFile::setPermissions(QFile::decodeName(dir),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ::setenv(variable, dir.constData(), 1);
    }
    // A test that runs a part as another user hands it a folder below the temporary folder;
    // that user must be able to pass through (not list) the folders above it, as /tmp lets it.
    for (const QByteArray& open : {root, root + "/tmp"}) {
        ::chmod(open.constData(), 0711);
    }
    // The machine's settings (read-only to the programs) are the machine's own: none here.
    ::setenv("AMBRELIS_MACHINE_REGISTRY", root.constData() + QByteArray("/machine-registry.ini"), 1);
    QDir().mkpath(g_root.path + "/Documents");
    QDir().mkpath(g_root.path + "/Pictures");
    return true;
}
} // namespace

int main(int argc, char** argv) {
    PrintStacksOfCrashes();
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("QT_MEDIA_BACKEND", "ffmpeg");
    if (!MakeTestRoot()) {
        std::fprintf(stderr, "no test folder could be made in %s\n", qPrintable(QDir::tempPath()));
        return 1;
    }

    ::testing::InitGoogleTest(&argc, argv);
#ifdef AMBRELIS_TEST_WIDGETS
    // The browser layer's module opens after the application: the web engine needs this first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    TestApp app(argc, argv);
    return RUN_ALL_TESTS();
}
