/*
 * Wraps registry, descrambling, secret store and temporary file calls in free functions that keep
 * no state between calls. SQL Server passwords are written and first looked up under one key built
 * from server, database and user, so reader and writer must go on sharing that builder. Copying a
 * file reports failure by an empty path, after removing the partial copy.
 */
#include "Library/Utils/db/DbEnvironment.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/WebUtilsBase.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "Library/Utils/system/LibRegistry.h"
#include "platform/secrets/SecretStore.h"

#include <QFile>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int ReadSqliteDebugLevel() {
    return ReadRegistryInteger(HKEY_CURRENT_USER, GetProgramRegistryKey(), QStringLiteral("SqliteDebugLevel"),
                               0);
}

QString UnscrambleDbPassword(const QString& scrambled) {
    return UnscrambleTextWithDefaultKey(scrambled);
}

namespace {
// Each part encoded, so that a "/" inside a name cannot make two logins share a key.
QString KeyPart(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
} // namespace

// Server "db/one" becomes "db%2Fone" here. Changing the layout or encoding would leave passwords
// already stored under the old keys unfound.
QString SqlServerSecretKey(const QString& server, const QString& database, const QString& user) {
    return "ambrelis/sqlserver/" + KeyPart(server) + "/" + KeyPart(database) + "/" + KeyPart(user);
}

QString ReadSqlServerPassword(const QString& server, const QString& database, const QString& user) {
    if (std::optional<QString> stored = LookupSecret(SqlServerSecretKey(server, database, user))) {
        return *stored;
    }
    // Reached only when the full key has no entry; this older key holds the names unencoded and no
    // database.
    return LookupSecret("ambrelis/sqlserver/" + server + "/" + user).value_or(QString());
}

void StoreSqlServerPassword(const QString& server, const QString& database, const QString& user,
                            const QString& password) {
    StoreSecret(SqlServerSecretKey(server, database, user), password,
                "Ambrelis SQL Server login " + user + "@" + server + " (" + database + ")");
}

namespace {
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
            // write may take fewer bytes than asked: with 1048576 left and 1000000 written, the
            // loop goes round again for the remaining 48576.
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
    // An empty chunk means either end of file or a read error, so the error state tells them
    // apart.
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
        // Without O_CREAT this opens only a file that already exists, and O_NOFOLLOW refuses a
        // symbolic link in its place.
        const int fd = ::open(native.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        const bool copied = fd >= 0 && CopyInto(fd, source);
        if (fd >= 0) {
            ::close(fd);
        }
        if (!copied) {
            ::unlink(native.constData());
            return {};
        }
        return target;
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral("CopyToPrivateTempFile: ") + ExceptionMessage(e));
        return {};
    }
}
