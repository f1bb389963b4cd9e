#pragma once
// A private home for one benchmark run: HOME and the XDG folders point into a temporary folder
// made at start and removed at the end, so a run never reads or leaves the user's settings,
// libraries or marker files, and a second run starts from the same state as the first.
// Create it first in main, before the application object reads the environment.
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

class TBenchHome {
public:
    TBenchHome() {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString folder = FDir.path() + "/" + QString::fromLatin1(name).toLower();
            QDir().mkpath(folder);
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            qputenv(name, QFile::encodeName(folder));
        }
    }
    TBenchHome(const TBenchHome&) = delete;
    TBenchHome& operator=(const TBenchHome&) = delete;

    QString Path() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
};
