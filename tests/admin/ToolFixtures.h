#pragma once
// A program for tool tests: a shell script that writes the arguments it was given, each ended
// by a NUL byte, to a file (through a temporary name, so a reader never sees half of them).
#include "common/TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace toolfixtures {

inline QString WriteArgRecorder(const QString& folder, const QString& output) {
    const QString script = folder + "/record-args.sh";
    testsupport::writeFile(script, ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                    output + ".tmp'\nmv '" + output + ".tmp' '" + output + "'\n")
                                       .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// The recorded arguments, once the script has run (an empty list after the wait).
inline QStringList RecordedArgs(const QString& output) {
    if (!testsupport::waitFor([&] { return QFile::exists(output); }, 10000)) {
        return {};
    }
    QStringList args;
    const QList<QByteArray> parts = testsupport::readFile(output).split('\0');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        args << QString::fromUtf8(parts[i]);
    }
    return args;
}

// File names a shell would take apart or run.
inline QStringList AwkwardNames(const QString& folder) {
    return {folder + "/two words.jpg", folder + "/it's \"quoted\".jpg", folder + "/a;rm -rf x.jpg",
            folder + "/$(touch pwned).jpg"};
}

} // namespace toolfixtures
