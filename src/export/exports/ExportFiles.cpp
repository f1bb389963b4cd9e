/*
 * Gives the export steps file names that are free and writes files so that the final name appears
 * only on finished content. CopyFileKeepingDate and WriteFileAtomically follow one path:
 * WorkNameFor picks a hidden name beside the target, the bytes go there, and FinishWorkFile
 * renames it. Each failure after the work file exists removes it and puts the reason in error.
 */
#include "export/exports/ExportFiles.h"

#include "Library/Utils/core/LibUtilsFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace exportfiles {

namespace {

bool EntryTaken(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The same encoding as in the Qt calls, so both libraries name the same file.
fs::path FsPath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

} // namespace

QString SafeComponent(const QString& name) {
    const QString valid = MakeValidFilename(name.trimmed());
    // Tested after the cleaning, which could itself leave nothing or only dots.
    if (valid.isEmpty() || valid == QLatin1String(".") || valid == QLatin1String("..")) {
        return QStringLiteral("_");
    }
    return valid;
}

bool IsInside(const QString& folder, const QString& root) {
    const QString f = QFileInfo(folder).canonicalFilePath();
    const QString r = QFileInfo(root).canonicalFilePath();
    if (f.isEmpty() || r.isEmpty()) {
        return false;
    }
    // The added slash keeps /a/bc from counting as inside /a/b. The root itself counts as inside,
    // and a path that does not exist has no canonical form and gives false above.
    return f == r || f.startsWith(r.endsWith('/') ? r : r + '/');
}

QString ReserveUniqueName(const QString& fileName, QSet<QString>& taken) {
    QString candidate = fileName;
    if (EntryTaken(candidate) || taken.contains(candidate)) {
        const QString ext = ExtractFileExt(fileName);
        const QString base = fileName.left(fileName.size() - ext.size());
        for (int n = 1;; ++n) {
            // The number goes before the extension: photo.jpg, then photo_01.jpg, photo_02.jpg,
            // and after 99 photo_100.jpg.
            candidate = base + "_" + QString::number(n).rightJustified(2, '0') + ext;
            if (!EntryTaken(candidate) && !taken.contains(candidate)) {
                break;
            }
        }
    }
    taken.insert(candidate);
    return candidate;
}

// For /x/a.jpg this tries /x/.~a.jpg.part, then /x/.~a.jpg1.part. Staying in the target's folder
// keeps the later rename within one file system. The name is not reserved, so callers must create
// the file in a way that fails if it exists.
QString WorkNameFor(const QString& target) {
    const QFileInfo info(target);
    const QString stem = info.absolutePath() + "/.~" + info.fileName();
    for (int n = 0;; ++n) {
        const QString work = stem + (n == 0 ? QString() : QString::number(n)) + ".part";
        if (!EntryTaken(work)) {
            return work;
        }
    }
}

bool FinishWorkFile(const QString& work, const QString& target, QString& error) {
    if (std::rename(QFile::encodeName(work).constData(), QFile::encodeName(target).constData()) == 0) {
        return true;
    }
    // errno is read before the remove, which could overwrite it.
    error = QString::fromLocal8Bit(std::strerror(errno));
    QFile::remove(work);
    return false;
}

bool CopyFileKeepingDate(const QString& source, const QString& target, QString& error) {
    const QString work = WorkNameFor(target);
    std::error_code ec;
    // copy_file uses the kernel's in-place copy (copy_file_range, sendfile) where it can.
    fs::copy_file(FsPath(source), FsPath(work), fs::copy_options::none, ec);
    if (ec) {
        error = QString::fromLocal8Bit(ec.message().c_str());
        QFile::remove(work);
        return false;
    }
    // The date is set before the rename, so the final name appears with it. A date that cannot be
    // read or set does not fail the copy.
    const auto when = fs::last_write_time(FsPath(source), ec);
    if (!ec) {
        fs::last_write_time(FsPath(work), when, ec);
    }
    return FinishWorkFile(work, target, error);
}

bool WriteFileAtomically(const QString& target, const QByteArray& bytes, QString& error) {
    const QString work = WorkNameFor(target);
    QFile file(work);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        error = file.errorString();
        file.close();
        QFile::remove(work);
        return false;
    }
    file.close();
    return FinishWorkFile(work, target, error);
}

} // namespace exportfiles
