#pragma once
// Header texts of an Internet message: RFC 2047 encoded words for non-ASCII subjects and names,
// RFC 2231 parameters for attachment names, and the address checks that keep typed text from
// adding header lines or SMTP commands.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace mailheaders {

// The text as it stands when it is printable ASCII, else UTF-8 encoded words, each short
// enough for a header line. Line breaks and other control characters become blanks.
QByteArray EncodeWord(const QString& text);
// "Name <address>" with the name quoted or encoded as needed; the bare address without a name.
QByteArray Mailbox(const QString& name, const QString& address);
// Content-Disposition of an attachment: an ASCII fallback name and the exact name per RFC 2231.
QByteArray AttachmentDisposition(const QString& fileName);
// RFC 5322 date in English whatever the locale, with the offset of the time given.
QByteArray Date(const QDateTime& when);
// A plain address: one "@", no blanks, angle brackets or control characters.
bool IsPlainAddress(const QString& address);

} // namespace mailheaders
