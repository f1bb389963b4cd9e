#include "platform/files/RenameNoReplace.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int RealRenameAt2(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

TRenameAt2 RenameAt2 = RealRenameAt2;

bool Exists(const char* path) {
    struct stat st {};
    return ::lstat(path, &st) == 0;
}

// Both names lead to one entry although they differ: a change of case on a file system that
// folds case (a FAT drive, a share). Two hard links of one file also share an inode, but
// their names differ in more than case, and renaming one onto the other does nothing.
bool IsCaseOnlyChangeOfOneEntry(const char* from, const char* to) {
    struct stat a {};
    struct stat b {};
    return ::lstat(from, &a) == 0 && ::lstat(to, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
           QString::fromLocal8Bit(from).compare(QString::fromLocal8Bit(to), Qt::CaseInsensitive) == 0;
}

int Renamed(int result) {
    return result == 0 ? 0 : errno;
}

} // namespace

int RenameNoReplace(const char* from, const char* to) {
    if (RenameAt2(from, to) == 0) {
        return 0;
    }
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        // Without RENAME_NOREPLACE, link() refuses an existing name just as well; folders and
        // drives without hard links (FAT, some shares) get a rename after a check instead.
        if (::link(from, to) == 0) {
            ::unlink(from);
            return 0;
        }
        error = errno;
        if (error != EEXIST && !Exists(to)) {
            return Renamed(::rename(from, to));
        }
        error = EEXIST;
    }
    if (error == EEXIST && IsCaseOnlyChangeOfOneEntry(from, to)) {
        return Renamed(::rename(from, to));
    }
    return error;
}

int RenameNoReplace(const QString& from, const QString& to) {
    return RenameNoReplace(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
}

void SetRenameAt2ForTesting(TRenameAt2 call) {
    RenameAt2 = call ? call : RealRenameAt2;
}
