/*
 * Lets the first start of the program own a lock file and a local socket, and lets later starts
 * pass it one-line messages. CheckSingleInstance takes the lock and calls Listen only if it got
 * it; after that the event loop drives AcceptConnections, which decodes a line and passes it to
 * Answer. Answer replies, then runs FHandler or parks the message in FHeld until TakeMessages sets
 * a handler. An empty FFolder means no private folder could be had, and locking, listening and
 * posting are then skipped.
 */
#include "main/startup/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Counts the whole line with its newline, and also bounds what a connection may buffer before a
// newline arrives.
constexpr qsizetype kMaxMessageBytes = 8192;
// Starts that came before the instance could take their messages; a bring-to-front more or less
// changes nothing, so the rest are answered and dropped.
constexpr std::size_t kMaxHeldMessages = 16;
const QByteArray kMagic = "AMBRELIS";
const QByteArray kTaken = "TAKEN";
const QByteArray kClosing = "CLOSING";

// The folder exists, is a folder owned by this user, and no one else may enter it.
bool MakePrivateFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    // A folder that is already there is no failure here, but it must pass the checks below like a
    // new one.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    // lstat looks at the link itself, so a symbolic link at this path fails S_ISDIR even when it
    // points to a folder.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        return false;
    }
    // A folder with mode 0755 leaves 0055 under the mask, so it is narrowed to 0700; 0700 leaves 0
    // and is not touched.
    if ((info.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        return false;
    }
    return true;
}

bool PeerIsThisUser(const QLocalSocket& socket) {
    struct ucred cred {};
    socklen_t size = sizeof(cred);
    // The descriptor is -1 once the socket is closed, which counts as a foreign peer.
    const int fd = int(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::getuid();
}
} // namespace

QByteArray EncodeInstanceMessage(const TInstanceMessage& message) {
    // Base64 holds neither a space nor "-", so the path stays one field and cannot be mistaken for
    // the "-" of an empty one. WParam 1 with "/mnt" gives "AMBRELIS 1424 1 L21udA==".
    const QByteArray path = message.Path.isEmpty() ? QByteArray("-") : message.Path.toUtf8().toBase64();
    return kMagic + " " + QByteArray::number(kInstanceMessage) + " " + QByteArray::number(message.WParam) +
           " " + path + "\n";
}

std::optional<TInstanceMessage> DecodeInstanceMessage(const QByteArray& line) {
    if (line.size() > kMaxMessageBytes || !line.endsWith('\n')) {
        return std::nullopt;
    }
    const QList<QByteArray> parts = line.chopped(1).split(' ');
    // split keeps empty parts, so a doubled space makes five fields and the line is refused.
    if (parts.size() != 4 || parts[0] != kMagic || parts[1] != QByteArray::number(kInstanceMessage)) {
        return std::nullopt;
    }
    TInstanceMessage message;
    bool ok = false;
    message.WParam = parts[2].toInt(&ok);
    if (!ok ||
        (message.WParam != 0 && message.WParam != kInstanceShowDrive && message.WParam != kInstanceStop)) {
        return std::nullopt;
    }
    if (parts[3] != "-") {
        const auto decoded =
            QByteArray::fromBase64Encoding(parts[3], QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            return std::nullopt;
        }
        message.Path = QString::fromUtf8(*decoded);
    }
    // Path and wParam must agree: 1 without a path gives true != false and is refused, as is 200
    // with one (false != true). The decoded text is tested, not the field.
    if ((message.WParam == kInstanceShowDrive) != !message.Path.isEmpty() ||
        (!message.Path.isEmpty() && !QDir::isAbsolutePath(message.Path))) {
        return std::nullopt;
    }
    return message;
}

QByteArray EncodeInstanceAnswer(TInstanceAnswer answer) {
    return kMagic + " " + QByteArray::number(kInstanceMessage) + " " +
           (answer == TInstanceAnswer::Taken ? kTaken : kClosing) + "\n";
}

std::optional<TInstanceAnswer> DecodeInstanceAnswer(const QByteArray& line) {
    for (const TInstanceAnswer answer : {TInstanceAnswer::Taken, TInstanceAnswer::Closing}) {
        // Comparing with the encoded form keeps both directions in step; the newline must be there
        // too.
        if (line == EncodeInstanceAnswer(answer)) {
            return answer;
        }
    }
    return std::nullopt;
}

QString PrivateRuntimeFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() ? QFile::decodeName(runtime) + "/ambrelis"
                                              : QStringLiteral("/tmp/ambrelis-%1").arg(::getuid());
    // There is no second try under /tmp when the runtime folder fails; the empty result ends up in
    // FFolder.
    return MakePrivateFolder(folder) ? folder : QString();
}

TSingleInstance::TSingleInstance(const QString& name, QString folder)
    : FName(name), FFolder(std::move(folder)) {
    // Either way FFolder ends up private or empty, which the other methods rely on. Only the last
    // folder of the path is created, so its parent must exist.
    if (FFolder.isEmpty()) {
        FFolder = PrivateRuntimeFolder();
    } else if (!MakePrivateFolder(FFolder)) {
        FFolder.clear();
    }
}

// Defined here because the header only declares QLockFile and QLocalServer. Members go in reverse
// order, so the server removes its socket file before the lock is freed and cannot remove that of
// a successor.
TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::LockFileName() const {
    return FFolder.isEmpty() ? QString() : FFolder + "/" + FName + ".lock";
}

QString TSingleInstance::ServerName() const {
    return FFolder.isEmpty() ? QString() : FFolder + "/" + FName + ".socket";
}

bool TSingleInstance::CheckSingleInstance() {
    if (FFolder.isEmpty()) {
        return true;
    }
    FLock = std::make_unique<QLockFile>(LockFileName());
    // Only a live holder counts: a lock whose process is gone is removed by tryLock.
    FLock->setStaleLockTime(0);
    if (!FLock->tryLock(0)) {
        // Only this error means that another process holds the lock. After any other one the
        // program runs on without lock or socket.
        if (FLock->error() == QLockFile::LockFailedError) {
            FLock.reset();
            return false;
        }
        FLock.reset();
        return true;
    }
    // Must follow the lock: Listen deletes the socket file, which would cut a running instance off
    // from later starts.
    Listen();
    return true;
}

void TSingleInstance::Listen() {
    QLocalServer::removeServer(ServerName()); // a socket file left by a crashed instance
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    // Without a server the instance still holds the lock, but later starts cannot reach it.
    if (!FServer->listen(ServerName())) {
        FServer.reset();
        return;
    }
    QObject::connect(FServer.get(), &QLocalServer::newConnection, this, [this] { AcceptConnections(); });
}

void TSingleInstance::AcceptConnections() {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        // Connected before the owner check, so that a socket aborted below is deleted as well.
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsThisUser(*socket)) {
            socket->abort();
            continue;
        }
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A line may arrive in pieces; the next readyRead tries again until the newline is
            // there.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxMessageBytes) {
                    socket->abort();
                }
                return;
            }
            // Reading one byte past the limit lets the decoder see by its size that a line is too
            // long.
            const auto message = DecodeInstanceMessage(socket->readLine(kMaxMessageBytes + 1));
            if (!message) {
                socket->abort();
                return;
            }
            Answer(socket, *message);
        });
    }
}

void TSingleInstance::Answer(QLocalSocket* socket, const TInstanceMessage& message) {
    // The answer goes out before the message is acted on: bringing the window to the front may
    // run a nested loop, and the start should not wait for it.
    const bool closing = Closing && Closing();
    socket->write(EncodeInstanceAnswer(closing ? TInstanceAnswer::Closing : TInstanceAnswer::Taken));
    // One message per connection; the answer is written before the socket closes.
    socket->disconnectFromServer();
    if (closing) {
        return;
    }
    if (FHandler) {
        FHandler(message);
    } else if (FHeld.size() < kMaxHeldMessages) {
        FHeld.push_back(message);
    }
}

void TSingleInstance::TakeMessages(std::function<void(const TInstanceMessage&)> handler) {
    FHandler = std::move(handler);
    // An empty handler leaves FHeld as it is, and Answer goes back to holding messages.
    if (!FHandler) {
        return;
    }
    std::vector<TInstanceMessage> held;
    // Emptied before the calls, so a handler that calls TakeMessages again does not get the same
    // messages twice.
    held.swap(FHeld);
    for (const TInstanceMessage& message : held) {
        FHandler(message);
    }
}

qint64 TSingleInstance::HolderPid() const {
    if (FFolder.isEmpty()) {
        return 0;
    }
    QLockFile lock(LockFileName());
    qint64 pid = 0;
    QString host;
    QString application;
    // Reads the lock file without taking the lock. A pid from another host would name an unrelated
    // process here, so it is not returned.
    if (!lock.getLockInfo(&pid, &host, &application) ||
        (!host.isEmpty() && host != QSysInfo::machineHostName())) {
        return 0;
    }
    return pid;
}

// Blocks the caller, and each wait has its own timeout: with 2000 ms the three together can take
// about 6 seconds. True means the bytes were written, not that the message was taken.
bool TSingleInstance::PostToRunningInstance(const TInstanceMessage& message, int timeoutMs) {
    if (FFolder.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(ServerName());
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(EncodeInstanceMessage(message));
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(timeoutMs);
    }
    return sent;
}
