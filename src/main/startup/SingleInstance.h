#pragma once
// One running instance per user. The first start holds a lock file in the user's private
// runtime folder (mode 0700) and listens on a local socket there; a second start finds the
// lock held and hands its message to the first over that socket. Only processes of the same
// user may connect, and anything that is not one well-formed instance message is dropped.
// A lock left by a crashed instance is taken over.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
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
    // Sends the message to the running instance; false when none answers.
    bool PostToRunningInstance(const TInstanceMessage& message, int timeoutMs = 2000);

    QString LockFileName() const;
    QString ServerName() const;

    std::function<void(const TInstanceMessage&)> OnInstanceMessage;

private:
    void Listen();
    void AcceptConnections();

    QString FName;
    QString FFolder;
    std::unique_ptr<QLockFile> FLock;
    std::unique_ptr<QLocalServer> FServer;
};
