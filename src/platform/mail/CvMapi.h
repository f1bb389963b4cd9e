#pragma once
// The desktop's mail program as the e-mail wizard's "mail client": the one client is the
// desktop's mailto handler (xdg-mime), and sending opens its compose window with the files
// attached through xdg-email. xdg-email cannot tell a sent message from an abandoned one, so a
// message handed over counts as sent. Address books and name resolution have no stand-in here:
// the capability tests answer false.
#include "platform/mail/MapiRecipients.h"

#include <QString>
#include <QStringList>

#include <functional>

// What a run of a mail tool (xdg-mime, xdg-email) gave.
struct TMailToolResult {
    bool Started = false;
    int ExitCode = -1;
    QString Output;
    QString Errors;
};
using TMailToolRunner = std::function<TMailToolResult(const QString& program, const QStringList& arguments)>;

// Runs a tool with an argument list (no shell), waiting for it while the application's events
// are processed. Tests replace the runner; nullptr restores the real one.
TMailToolResult RunMailTool(const QString& program, const QStringList& arguments);
void SetMailToolRunner(TMailToolRunner runner);

// The mailto handler's .desktop name ("thunderbird.desktop") mapped to its display name, looked
// up in the XDG data folders; the name without ".desktop" when no file is found.
QString DesktopEntryName(const QString& desktopId);

class TMapiProvider {
public:
    QString DisplayName;
    // The handler's desktop entry ("thunderbird.desktop").
    QString DesktopId;
    bool Default = false;
    bool Valid = false;

    bool IsHotmail() const { return Has("HOTMAIL"); }
    bool IsEudora() const { return Has("EUDORA"); }
    bool IsOutlook() const { return Has("MICROSOFT OFFICE OUTLOOK"); }
    bool IsThunderBird() const { return Has("THUNDERBIRD"); }
    bool IsMozillaMail() const { return Has("MOZILLA MAIL"); }
    bool IsNetscapeMessenger() const { return Has("NETSCAPE MESSENGER"); }
    // xdg-email offers neither.
    bool SupportsAddressBook() const { return false; }
    bool SupportsResolveName() const { return false; }

private:
    bool Has(const char* word) const { return DisplayName.toUpper().contains(QLatin1String(word)); }
};

class TCvMapi {
public:
    // Asks the desktop for its mailto handler.
    TCvMapi();

    // The default client; Valid only when the desktop has a mailto handler.
    const TMapiProvider& DefaultProvider() const { return FDefault; }
    bool HasClient() const { return FDefault.Valid; }

    // Opens the client's compose window with the recipients, subject, text and attachments.
    // True when xdg-email handed the message over (exit status 0); any other status raises with
    // the tool's message.
    bool SendMailUsing(const TMapiProvider* provider, bool showDialog);
    // The xdg-email arguments: each attachment as an argument of its own.
    QStringList SendArguments() const;

    TMapiRecipients Recipients;
    QString Subject;
    QString MessageText;
    QStringList Attachments;

private:
    TMapiProvider FDefault;
};
