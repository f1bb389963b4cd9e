// Shared main of every test program. Each test process gets its own home and XDG folders,
// so no test reads or writes the real user's settings, keyring file, logs or libraries.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

#ifdef AMBRELIS_TEST_WIDGETS
#include <QApplication>
using TestApp = QApplication;
#else
#include <QGuiApplication>
using TestApp = QGuiApplication;
#endif

namespace {
void setDefault(const char* name, const char* value) {
    if (!std::getenv(name)) {
        ::setenv(name, value, 1);
    }
}
} // namespace

int main(int argc, char** argv) {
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
