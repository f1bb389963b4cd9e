// Shared main of every test program. Each test process gets its own home and XDG folders,
// so no test reads or writes the real user's settings, keyring file, logs or libraries.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>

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
} // namespace

int main(int argc, char** argv) {
    PrintStacksOfCrashes();
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("QT_MEDIA_BACKEND", "ffmpeg");

    QTemporaryDir home(QDir::tempPath() + "/ambrelis-test-home-XXXXXX");
    const QByteArray root = home.path().toLocal8Bit();
    ::setenv("HOME", root.constData(), 1);
    for (const char* sub :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QByteArray dir = root + "/" + QByteArray(sub).toLower();
        QDir().mkpath(QString::fromLocal8Bit(dir));
        QFile::setPermissions(QString::fromLocal8Bit(dir),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ::setenv(sub, dir.constData(), 1);
    }
    QDir().mkpath(QString::fromLocal8Bit(root + "/Documents"));
    QDir().mkpath(QString::fromLocal8Bit(root + "/Pictures"));

    ::testing::InitGoogleTest(&argc, argv);
#ifdef AMBRELIS_TEST_WIDGETS
    // The browser layer's module opens after the application: the web engine needs this first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    TestApp app(argc, argv);
    return RUN_ALL_TESTS();
}
