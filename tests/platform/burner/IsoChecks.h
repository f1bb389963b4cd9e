/*
 * Runs isoinfo and xorriso as child processes and turns their standard output into values a test
 * can compare. Exit codes and error output are not looked at, so a tool that cannot start gives an
 * empty result, the same as an image with nothing to report. A wait ends after 60 seconds.
 */
#pragma once
// Reads an ISO image back with isoinfo and xorriso, as a person checking a disc would.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace isochecks {
inline QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
inline QString VolumeId(const QString& iso) {
    const QString info = Run(QStringLiteral("isoinfo"), {QStringLiteral("-d"), QStringLiteral("-i"), iso});
    for (const QString& line : info.split(u'\n')) {
        if (line.startsWith(QLatin1String("Volume id:"))) {
            // The label is 10 characters long, so "Volume id: DISC" leaves " DISC", and trimming
            // drops the space.
            return line.mid(10).trimmed();
        }
    }
    return {};
}
// isoinfo knows no UTF-8 for Joliet names; Latin-1 carries the names the tests use.
inline QStringList JolietList(const QString& iso) {
    QProcess p;
    p.start(QStringLiteral("isoinfo"),
            {QStringLiteral("-J"), QStringLiteral("-j"), QStringLiteral("iso8859-1"), QStringLiteral("-f"),
             QStringLiteral("-i"), iso});
    p.waitForFinished(60000);
    return QString::fromLatin1(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}
inline QStringList XorrisoFind(const QString& iso) {
    QStringList found;
    const QString out = Run(QStringLiteral("xorriso"),
                            {QStringLiteral("-indev"), iso, QStringLiteral("-find"), QStringLiteral("/"),
                             QStringLiteral("-exec"), QStringLiteral("echo")});
    for (QString line : out.split(u'\n', Qt::SkipEmptyParts)) {
        // xorriso prints paths in single quotes. Quotes inside a name are removed too.
        found << line.remove(u'\'');
    }
    return found;
}
// Returns raw bytes, undecoded, so binary contents can be compared exactly.
inline QByteArray RockRidgeFile(const QString& iso, const QString& path) {
    QProcess p;
    p.start(QStringLiteral("isoinfo"),
            {QStringLiteral("-R"), QStringLiteral("-i"), iso, QStringLiteral("-x"), path});
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}
} // namespace isochecks
