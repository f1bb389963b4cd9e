#pragma once
// Sends one message with attachments to an SMTP server through libcurl. The password travels
// only inside TLS: an account that authenticates needs the server's STARTTLS (or implicit TLS
// through "smtps://"), with the certificate verified. The transfer runs on a worker thread while
// the caller's thread keeps its events going through OnWork, so Cancel stays responsive.
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

struct TMailAddress {
    QString Name;
    QString Address;
};

struct TMailMessage {
    TMailAddress From;
    std::vector<TMailAddress> To;
    std::vector<TMailAddress> Cc;
    QString Subject;
    QString Body;
    // Full paths, sent in order as base64 parts named after the file.
    QStringList Attachments;
    QString Mailer = QStringLiteral("Ambrelis Pro");
};

struct TSmtpAccount {
    // "host", "host:port" or "smtps://host[:port]"; port 25 unless given.
    QString Server;
    bool Authenticate = false;
    QString UserName;
    QString Password;
};

class ESmtpError : public std::runtime_error {
public:
    enum TStage { stConnect, stSend };
    ESmtpError(TStage stage, bool cancelled, const QString& message);
    TStage Stage;
    bool Cancelled;
};

class TSmtpClient {
public:
    // Called on the caller's thread about every 20 ms while the transfer runs, with the bytes of
    // the message written so far.
    std::function<void(qint64 bytesWritten)> OnWork;
    // Asked on every pass; true ends the transfer (ESmtpError with Cancelled set).
    std::function<bool()> IsCancelled;
    long ConnectTimeoutSec = 30;
    // A server that takes less than a byte a second for this long is given up.
    long LowSpeedTimeSec = 60;

    // Raises ESmtpError; its text never holds the password.
    void Send(const TSmtpAccount& account, const TMailMessage& message);

    // The URL libcurl connects to; raises std::invalid_argument for a server text it cannot use.
    static QString ServerUrl(const QString& server);
};

// The certificate authorities to trust instead of the system's (tests); empty restores them.
void SetSmtpCaFile(const QString& path);
