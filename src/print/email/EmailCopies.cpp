/*
 * Supplies the folder, the names and the clean-up for e-mailed copies. SafeCopyName can turn
 * different names into the same one, and UniqueTarget then finds a free path. That search creates
 * nothing, so a file must be made before the next path is asked for.
 */
#include "print/email/EmailCopies.h"

#include "Library/Utils/core/LibUtilsFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

QString GetEmailTempFolder() {
    QString folder = GetTempSubFolder(QStringLiteral("AmbrelisEmail"));
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    // Inside a private folder already; kept private itself, whoever made it.
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QString SafeCopyName(const QString& fileName) {
    QString name = fileName;
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral(",'\"%\\").contains(c)) {
            c = u'_';
        }
    }
    return name;
}

QString UniqueTarget(const QString& target) {
    // exists() follows links, so a link to a missing file would look free; the second test catches
    // it.
    if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink()) {
        return target;
    }
    const QFileInfo info(target);
    const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    const QString base = info.path() + "/" + info.completeBaseName();
    for (int n = 1;; ++n) {
        // For /tmp/a.b.jpg the first candidate is /tmp/a.b_01.jpg; two digits are the minimum, so
        // _100 follows _99.
        const QString candidate = base + "_" + QString::number(n).rightJustified(2, u'0') + suffix;
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) {
            return candidate;
        }
    }
}

void CleanupEmailFiles(const QString& folder) {
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        // isDir() is also true for a link to a folder, so links are sent to the plain remove.
        if (entry.isDir() && !entry.isSymLink()) {
            // removeRecursively removes links inside as links.
            QDir(entry.filePath()).removeRecursively();
        } else {
            QFile::remove(entry.filePath());
        }
    }
}
