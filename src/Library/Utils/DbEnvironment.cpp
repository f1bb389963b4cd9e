/*
 * Answers the database layer's questions about its surroundings: settings, the computer name,
 * password texts, whether a path is on a network drive, and private copies of files. Registry,
 * drive and scrambling work is handed to the library's utilities, while the file copy is done here
 * with system calls and reports failure as empty text instead of an exception.
 */
#include "Library/Utils/DbEnvironment.h"

#include "Library/Utils/AppNames.h"
#include "Library/Utils/LibEncrypt.h"
#include "Library/Utils/LibRegistry.h"
#include "Library/Utils/LibUtilsFiles.h"
#include "Library/Utils/LibUtilsSystem.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int ReadSqliteDebugLevel() {
    return ReadRegistryInteger(HKEY_CURRENT_USER, GetAppRegistryKey(), QStringLiteral("SqliteDebugLevel"), 0);
}

QString DbComputerName() {
    return ComputerName;
}

QString UnscrambleDbPassword(const QString& scrambled) {
    return UnscrambleTextWithDefaultKey(scrambled);
}

// For server srv, database lib and user sa the key is SQL Server/srv/lib/sa.
QString SqlServerSecretKey(const QString& server, const QString& database, const QString& user) {
    return "SQL Server/" + server + "/" + database + "/" + user;
}

QString ReadSqlServerPassword(const QString& server, const QString& database, const QString& user) {
    // The secret store of the platform layer is not there yet; until it is, only the legacy
    // scrambled value that the caller passes can log in.
    Q_UNUSED(server);
    Q_UNUSED(database);
    Q_UNUSED(user);
    return {};
}

bool IsNetworkDatabasePath(const QString& path) {
    // A path that begins with two slashes or backslashes names a network share, so the mounted
    // drives need no look.
    if (path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"))) {
        return true;
    }
    QStringList remote;
    GetDriveList(remote, dtRemote);
    const QString file = CanonicalPath(path);
    for (const QString& mountPoint : remote) {
        if (IsASubDir(file, mountPoint)) {
            return true;
        }
    }
    return false;
}

namespace {
bool CopyInto(int fd, const QString& source) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray chunk;
    // An empty chunk means the end of the file or a read error; the error test after the loop
    // tells them apart.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        const char* data = chunk.constData();
        qsizetype left = chunk.size();
        while (left > 0) {
            const ssize_t written = ::write(fd, data, std::size_t(left));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            // write may take fewer bytes than asked; the next round sends the rest.
            data += written;
            left -= written;
        }
    }
    return in.error() == QFileDevice::NoError && ::fsync(fd) == 0;
}
} // namespace

QString CopyToPrivateTempFile(const QString& source, const QString& prefix) {
    try {
        if (!SafeFileExists(source)) {
            return {};
        }
        // Made exclusively (mode 0600) in this user's private folder (mode 0700).
        const QString target = TemporaryFilename(prefix.left(3));
        const QByteArray native = QFile::encodeName(target);
        // Without O_CREAT the open works only on the file that TemporaryFilename has made, and
        // O_NOFOLLOW makes it fail on a symbolic link in that place.
        const int fd = ::open(native.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        const bool copied = fd >= 0 && CopyInto(fd, source);
        if (fd >= 0) {
            ::close(fd);
        }
        // A partial copy must not stay behind, since the caller gets no name to delete it by.
        if (!copied) {
            ::unlink(native.constData());
            return {};
        }
        return target;
    } catch (const std::exception&) {
        return {};
    }
}
