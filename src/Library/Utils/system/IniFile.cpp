/*
 * Looks up one ini value by reading the file again on each call and scanning its lines, with a
 * flag telling whether the current section is the wanted one. Nothing is cached, so edits to the
 * file show at the next read.
 */
#include "Library/Utils/system/IniFile.h"

#include <QFile>
#include <QStringList>

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName)) {}

QString TIniFile::ReadString(const QString& section, const QString& ident,
                             const QString& defaultValue) const {
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return defaultValue;
    }
    // Settings files are small; a hostile huge one is not read past a few megabytes.
    constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
    const QStringList lines = QString::fromUtf8(file.read(kMaxBytes)).split('\n');
    bool inSection = false;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            // For "[Main]" close is 5, so 4 characters are taken; without a closing bracket, -1
            // takes the rest of the line.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || line.startsWith(';')) {
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0 || line.left(eq).trimmed().compare(ident, Qt::CaseInsensitive) != 0) {
            continue;
        }
        QString value = line.mid(eq + 1).trimmed();
        // The size check stops a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && ((value.startsWith('"') && value.endsWith('"')) ||
                                  (value.startsWith('\'') && value.endsWith('\'')))) {
            value = value.mid(1, value.size() - 2);
        }
        return value;
    }
    return defaultValue;
}
