#pragma once
// gsettings as a little key store for the wallpaper tests: get prints GVariant text, set stores
// it; every call is noted.
#include "platform/wallpaper/DesktopWallpaper.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class FakeGSettings : public CommandRunner {
public:
    FakeGSettings(QMap<QString, QString>& keys, QList<QStringList>& calls) : Keys(keys), Calls(calls) {}
    int Run(const QString& program, const QStringList& arguments, QByteArray* output) override {
        Calls << (QStringList{program} + arguments);
        if (arguments.value(0) == "get") {
            if (output) {
                *output = Keys.value(arguments.value(2)).toUtf8() + "\n";
            }
        } else {
            Keys[arguments.value(2)] = arguments.value(3);
        }
        return 0;
    }
    QMap<QString, QString>& Keys;
    QList<QStringList>& Calls;
};
