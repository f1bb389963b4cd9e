#pragma once
// SANE's "test" backend as the only scanner: a private configuration folder whose dll.conf names
// it, with the given number of devices. SANE fixes its configuration folder the first time it
// starts in a process, so every test of the process shares one folder and rewrites its files;
// SANE reads them again each time it starts.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

class SaneTestScanner {
public:
    // extra: more lines of the backend's configuration (its slow-reading options).
    explicit SaneTestScanner(int devices = 2, bool enabled = true, const QByteArray& extra = {}) {
        static QTemporaryDir dir;
        Dir = dir.path();
        qputenv("SANE_CONFIG_DIR", Dir.toLocal8Bit());
        QFile dll(dir.filePath(QStringLiteral("dll.conf")));
        dll.open(QIODevice::WriteOnly | QIODevice::Truncate);
        dll.write(enabled ? "test\n" : "");
        dll.close();
        QFile conf(dir.filePath(QStringLiteral("test.conf")));
        conf.open(QIODevice::WriteOnly | QIODevice::Truncate);
        conf.write("number_of_devices " + QByteArray::number(devices) +
                   "\nmode Gray\ndepth 8\nresolution 50.0\ntest-picture \"Color pattern\"\n"
                   "geometry_min 0.0\ngeometry_max 200.0\ntl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n" +
                   extra);
        conf.close();
    }
    QString Dir;
};
