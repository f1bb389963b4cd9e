#include "Library/Utils/DbEnvironment.h"

#include "Library/Utils/AppNames.h"
#include "Library/Utils/LibEncrypt.h"
#include "Library/Utils/LibRegistry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

int ReadSqliteDebugLevel() {
    return ReadRegistryInteger(HKEY_CURRENT_USER, GetAppRegistryKey(), QStringLiteral("SqliteDebugLevel"), 0);
}

QString DbComputerName() {
    return QSysInfo::machineHostName();
}

QString UnscrambleDbPassword(const QString& scrambled) {
    return UnscrambleTextWithDefaultKey(scrambled);
}

bool IsNetworkDatabasePath(const QString& path) {
    if (path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"))) {
        return true;
    }
    struct statfs info {};
    if (::statfs(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(info.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42UL: // cifs
    case 0xFE534D42UL: // smb2
    case 0x65735546UL: // fuse (sshfs and the like)
        return true;
    default:
        return false;
    }
}

namespace {
// The user's private folder for temporary files, made with mode 0700.
QString PrivateTempFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty()) {
        base = QDir::homePath() + "/.cache";
    }
    const QString folder = base + "/tmp";
    QDir().mkpath(folder);
    const QByteArray native = QFile::encodeName(folder);
    ::chmod(native.constData(), 0700);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0) {
        return {};
    }
    return folder;
}

bool CopyInto(int fd, const QString& source) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray chunk;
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
            data += written;
            left -= written;
        }
    }
    return in.error() == QFileDevice::NoError && ::fsync(fd) == 0;
}
} // namespace

QString CopyToPrivateTempFile(const QString& source, const QString& prefix) {
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty()) {
        return {};
    }
    QByteArray pattern = QFile::encodeName(folder + "/" + prefix.left(3) + "XXXXXX");
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    ::fchmod(fd, 0600);
    const bool copied = CopyInto(fd, source);
    ::close(fd);
    if (!copied) {
        ::unlink(pattern.constData());
        return {};
    }
    return QFile::decodeName(pattern);
}
