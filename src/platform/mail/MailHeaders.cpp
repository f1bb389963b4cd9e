/*
 * Builds header values for an Internet message as bytes ready to be written. Subjects and display
 * names are cleaned of control characters first, then left as ASCII, quoted or turned into encoded
 * words. Mailbox relies on EncodeWord for names that quoting cannot carry, while
 * AttachmentDisposition has its own encoding because parameters follow other rules than words. The
 * functions share no state and can be called in any order.
 */
#include "platform/mail/MailHeaders.h"

#include <QLocale>
#include <QTimeZone>

namespace mailheaders {

namespace {

// Each control character is replaced by one blank, so CR LF becomes two blanks and the text cannot
// start a new header line.
QString WithoutControls(QString text) {
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = u' ';
        }
    }
    return text;
}

bool IsPrintableAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

// Specials of RFC 5322 that force a display name into quotes.
bool NeedsQuotes(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return QStringLiteral("()<>[]:;@\\,.\"").contains(c); });
}

} // namespace

QByteArray EncodeWord(const QString& text) {
    const QString clean = WithoutControls(text);
    // Plain text containing "=?" is encoded as well, since a reader could otherwise take it for an
    // encoded word and decode it.
    if (IsPrintableAscii(clean) && !clean.contains(QLatin1String("=?"))) {
        return clean.toLatin1();
    }
    // Encoded words hold whole characters and stay within 75 bytes: 45 bytes of UTF-8 each.
    QByteArray out;
    QByteArray chunk;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        QString one = clean.at(i);
        // A surrogate pair is one character; split between two words, neither half would be valid
        // UTF-8.
        if (clean.at(i).isHighSurrogate() && i + 1 < clean.size()) {
            one += clean.at(++i);
        }
        const QByteArray bytes = one.toUtf8();
        // 45 bytes become 60 in Base64, and with the 12 of the frame a word has 72. Fifteen
        // three-byte characters fill a word exactly; the sixteenth starts the next one on a folded
        // line.
        if (chunk.size() + bytes.size() > 45) {
            out += QByteArray(out.isEmpty() ? "" : "\r\n ") + "=?UTF-8?B?" + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty() || out.isEmpty()) {
        out += QByteArray(out.isEmpty() ? "" : "\r\n ") + "=?UTF-8?B?" + chunk.toBase64() + "?=";
    }
    return out;
}

QByteArray Mailbox(const QString& name, const QString& address) {
    const QString display = WithoutControls(name).trimmed();
    const QByteArray addr = address.toUtf8();
    if (display.isEmpty()) {
        return addr;
    }
    if (IsPrintableAscii(display) && NeedsQuotes(display)) {
        QString quoted = display;
        // Backslashes are doubled first; in the other order the ones added before quotes would be
        // doubled too.
        quoted.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
        return "\"" + quoted.toLatin1() + "\" <" + addr + ">";
    }
    return EncodeWord(display) + " <" + addr + ">";
}

QByteArray AttachmentDisposition(const QString& fileName) {
    QByteArray fallback;
    for (const QChar c : fileName) {
        // Blanks, quotes, backslashes, control and non-ASCII characters become "_", so the
        // fallback cannot end its quoted string early.
        const bool plain = c.unicode() > 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\';
        fallback += plain ? char(c.unicode()) : '_';
    }
    QByteArray exact;
    for (const char byte : fileName.toUtf8()) {
        // char may be signed, and bytes from 0x80 up would then be negative and give wrong hex
        // digits.
        const auto b = static_cast<unsigned char>(byte);
        const bool attrChar = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                              QByteArray("!#$&+-.^_`|~").contains(char(b));
        // "é" is two UTF-8 bytes and becomes "%C3%A9"; the padding keeps two digits for bytes
        // below 0x10.
        exact += attrChar ? QByteArray(1, char(b))
                          : "%" + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
    }
    // The exact name first: readers that know RFC 2231 take the first name they find.
    return "Content-Disposition: attachment; filename*=UTF-8''" + exact + "; filename=\"" + fallback + "\"";
}

QByteArray Date(const QDateTime& when) {
    const int offset = when.offsetFromUtc() / 60;
    // The sign is taken apart from the digits, which use the absolute value: -210 minutes gives
    // "-0330".
    const QString sign = offset < 0 ? QStringLiteral("-") : QStringLiteral("+");
    return (QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + sign +
            QString::asprintf("%02d%02d", std::abs(offset) / 60, std::abs(offset) % 60))
        .toLatin1();
}

bool IsPlainAddress(const QString& address) {
    // Both sides of the "@" must have text, and an empty address fails on the count.
    if (address.count(u'@') != 1 || address.startsWith(u'@') || address.endsWith(u'@')) {
        return false;
    }
    return std::none_of(address.begin(), address.end(), [](QChar c) {
        return c.unicode() <= 0x20 || c.unicode() == 0x7f || c == u'<' || c == u'>' || c == u',' || c == u';';
    });
}

} // namespace mailheaders
