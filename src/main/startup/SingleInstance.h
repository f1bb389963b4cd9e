#pragma once
// One running instance per user. The first start holds a lock file in the user's private
// runtime folder (mode 0700) and listens on a local socket there; a second start finds the
// lock held and hands its message to the first over that socket. The first answers whether it
// took the message or has begun to close (a start must then wait for its end rather than be
// lost with it). Only processes of the same user may connect, and anything that is not one
// well-formed instance message is dropped. A lock left by a crashed instance is taken over.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// The instance message (1424 in the Windows design): wParam 0 brings the instance to the
// front, 1 opens the drive whose mount point Path names, 200 shuts it down.
struct TInstanceMessage {
    int WParam = 0;
    QString Path;
};
inline constexpr int kInstanceMessage = 1424;
inline constexpr int kInstanceShowDrive = 1;
inline constexpr int kInstanceStop = 200;

// The message on the wire: "AMBRELIS 1424 <wParam> <path as base64 of UTF-8, or ->\n".
QByteArray EncodeInstanceMessage(const TInstanceMessage& message);
// Strict: anything but one such line with a known wParam (and an absolute path for 1) is none.
std::optional<TInstanceMessage> DecodeInstanceMessage(const QByteArray& line);

// The running instance's answer, one line: it took the message, or it is closing and did not.
enum class TInstanceAnswer { Taken, Closing };
QByteArray EncodeInstanceAnswer(TInstanceAnswer answer);
std::optional<TInstanceAnswer> DecodeInstanceAnswer(const QByteArray& line);

// The per-user runtime folder ($XDG_RUNTIME_DIR/ambrelis, else /tmp/ambrelis-<uid>), created
// with mode 0700; empty when it cannot be made private (owned by another user, wider rights).
QString PrivateRuntimeFolder();

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // folder: where the lock and the socket live; empty uses PrivateRuntimeFolder().
    explicit TSingleInstance(const QString& name, QString folder = {});
    ~TSingleInstance() override;

    // True when this process is the only instance (it then holds the lock and listens). A
    // failure to make the lock counts as being the only instance, as the semaphore did.
    bool CheckSingleInstance();
    // Sends the message to the running instance without waiting for its answer; false when
    // none could be reached.
    bool PostToRunningInstance(const TInstanceMessage& message, int timeoutMs = 2000);
    // The process that holds the lock, 0 when none is known (no lock, or another machine's).
    qint64 HolderPid() const;

    QString LockFileName() const;
    QString ServerName() const;

    // The messages from later starts go to handler from now on; those that came while this
    // instance was still starting (already answered as taken) are handed to it first.
    void TakeMessages(std::function<void(const TInstanceMessage&)> handler);
    // Asked before each message is taken: true once this instance has begun to close. The
    // start that sent it is then told so, and waits for this process to end.
    std::function<bool()> Closing;

private:
    void Listen();
    void AcceptConnections();
    void Answer(QLocalSocket* socket, const TInstanceMessage& message);

    QString FName;
    QString FFolder;
    std::unique_ptr<QLockFile> FLock;
    std::unique_ptr<QLocalServer> FServer;
    std::function<void(const TInstanceMessage&)> FHandler;
    // Taken before a handler was there; bounded, since every start may send one.
    std::vector<TInstanceMessage> FHeld;
};
