/*
 * Text helpers on top of Qt strings: list lookups, comma texts, checks for HTML and e-mail, URL
 * decoding, and short codes cut from GUID texts. The functions keep no state of their own between
 * calls; results come back by value or go into a list the caller passes. Query strings take the
 * longest path: SplitQueryString names the separator, ExtractUrlStrings cuts the tokens,
 * RemoveQuotes can strip quote pairs, and UrlDecode runs last on each token.
 */
#include "Library/Utils/core/LibUtilsStrings.h"

namespace {

bool ContainsItem(const QStringList& list, const QString& item) {
    return list.contains(item, Qt::CaseInsensitive);
}

bool IsQuote(QChar c) {
    return c == '"' || c == '\'';
}

// Positions in "{XXXXXXXX-XXXX-XXXX-..." within the first three groups of hex digits. The
// online service uses the same list.
constexpr int kAuthCodePositions[15] = {2, 5, 8, 11, 16, 1, 13, 7, 18, 4, 10, 15, 6, 12, 3};

} // namespace

int IndexOfText(const QStringList& list, const QString& text) {
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].compare(text, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void AddCommaTextUnique(const QString& commaText, QStringList& list) {
    const qsizetype n = commaText.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        // Codes 1 to 32 count as blanks. They are skipped only before an item; those after it fall
        // to trimmed().
        while (i < n && commaText[i].unicode() >= 1 && commaText[i].unicode() <= 32) {
            ++i;
        }
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (commaText[i] == '"') {
            // Quoted: doubled quotes inside stand for one; the item keeps its outer quotes.
            QString inner;
            ++i;
            while (i < n) {
                if (commaText[i] == '"') {
                    if (i + 1 < n && commaText[i + 1] == '"') {
                        inner += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                inner += commaText[i++];
            }
            // The doubled quotes are already reduced here: "a""b" becomes "a"b". An unclosed item
            // runs to the end of the text and still gets its closing quote. Whatever stands
            // between the closing quote and the next comma is dropped.
            item = '"' + inner + '"';
            while (i < n && commaText[i] != ',') {
                ++i;
            }
        } else {
            const qsizetype comma = commaText.indexOf(',', i);
            const qsizetype end = comma < 0 ? n : comma;
            item = commaText.mid(i, end - i);
            i = end;
        }
        item = item.trimmed();
        // An empty item (",,") is no keyword.
        if (!item.isEmpty() && !ContainsItem(list, item)) {
            list.append(item);
        }
        if (i < n && commaText[i] == ',') {
            ++i;
            skipBlanks();
        }
    }
}

void SplitString(QStringList& list, const QString& text, QChar separator) {
    // Replaces what the list held. Just one empty item is dropped at the end: "a,b,," gives "a",
    // "b" and "", while an empty text gives an empty list.
    list = text.split(separator);
    if (!list.isEmpty() && list.back().isEmpty()) {
        list.removeLast();
    }
}

QString StripOutNulls(const QString& text) {
    return CvGuard("StripOutNulls Failed: ", [&] {
        QString result = text;
        return result.remove(QChar(0));
    });
}

QString AppendCrLf(const QString& text) {
    return text.isEmpty() ? text : text + "\r\n";
}

bool IsHtmlText(const QString& text) {
    const QString upper = text.toUpper();
    return (upper.contains('<') && (upper.contains("</") || upper.contains("/>"))) ||
           upper.contains("<BR>") || upper.contains("<B>");
}

bool IsEmailChar(QChar c) {
    static const QString kNotInAddress = QStringLiteral(" !',/:;<=>?[\\]");
    return !kNotInAddress.contains(c);
}

bool IsValidEmailAddress(const QString& text) {
    const qsizetype at = text.indexOf('@');
    // Catches both a missing "@" (-1) and one with nothing before it (0).
    if (at < 1) {
        return false;
    }
    const QString domain = text.mid(at + 1);
    if (domain.isEmpty() || !domain.contains('.')) {
        return false;
    }
    for (const QChar c : text) {
        if (!IsEmailChar(c)) {
            return false;
        }
    }
    return true;
}

QString UrlDecode(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c != '%') {
            bytes += QString(c).toUtf8();
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            // "%%" stands for one percent sign, so it has to be tested before the two hex digits
            // are read.
            bytes += '%';
            ++i;
        } else if (i + 2 >= text.size()) {
            throw ECvException("Error parsing");
        } else {
            const QString hex = text.mid(i + 1, 2);
            bool ok = false;
            const int code = hex.toInt(&ok, 16);
            // toInt accepts signs and blanks around a number, so "+5" would pass as a byte without
            // this test.
            if (!ok || hex.contains('-') || hex.contains('+') || hex.contains(' ')) {
                throw ECvException("Error parsing: '$" + hex + "' is not a valid integer value");
            }
            bytes += char(code);
            i += 2;
        }
    }
    // Decoded only once all bytes are gathered, because one character can span several escapes:
    // "%C3%A9" is a single "é".
    return QString::fromUtf8(bytes);
}

QString RemoveQuotes(const QString& token, bool removeQuotes) {
    if (!removeQuotes) {
        return token;
    }
    QString result = token;
    // Works from the end: the last quote is paired with the nearest earlier one of the same kind,
    // and the search goes on to the left of that pair. Quotes of the other kind between them stay:
    // 'a"b' becomes a"b. The first quote without a partner ends the work.
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        if (!IsQuote(result[i])) {
            continue;
        }
        // A start of -1 would make lastIndexOf search from the end, hence the test for position 0.
        const qsizetype partner = i > 0 ? result.lastIndexOf(result[i], i - 1) : -1;
        if (partner < 0) {
            break;
        }
        // The later quote goes first so that the partner's position still holds.
        result.remove(i, 1);
        result.remove(partner, 1);
        i = partner;
    }
    return result;
}

void ExtractUrlStrings(const QString& separators, const QString& whiteSpace, const QString& text,
                       bool removeQuotes, bool decode, QStringList& list) {
    const qsizetype n = text.size();
    if (n == 0) {
        return;
    }
    const QString stop = separators + QChar(0) + "\r\n\"";
    const QString skip = whiteSpace + "\r\n";
    qsizetype p = 0;
    for (;;) {
        while (p < n && skip.contains(text[p])) {
            ++p;
        }
        const qsizetype start = p;
        while (p < n) {
            if (text[p] == '"') {
                // Inside a quoted run separators do not end the token.
                const qsizetype close = text.indexOf('"', p + 1);
                p = close < 0 ? n : close + 1;
                continue;
            }
            if (stop.contains(text[p])) {
                break;
            }
            ++p;
        }
        // A separator at the very end adds no empty token, but two in a row do: "a&" gives "a",
        // and "a&&b" gives "a", "" and "b".
        if (start != n) {
            QString token = text.mid(start, p - start);
            // Done even when removeQuotes is false: "a b"c becomes a bc. Removing the first quote
            // shifts the closing one down by one place.
            if (token.startsWith('"')) {
                const qsizetype close = token.indexOf('"', 1);
                token.remove(0, 1);
                if (close > 0) {
                    token.remove(close - 1, 1);
                }
            }
            token = RemoveQuotes(token, removeQuotes);
            if (decode) {
                try {
                    token = UrlDecode(token);
                } catch (const std::exception&) {
                    // Added undecoded.
                }
            }
            list.append(token);
        }
        if (p >= n) {
            break;
        }
        ++p;
    }
}

void SplitQueryString(const QString& query, QStringList& list) {
    // Decoding follows the split, so an escaped "&" does not separate: "?a=1%262&b=3" gives
    // "a=1&2" and "b=3".
    ExtractUrlStrings("&", "", query.startsWith('?') ? query.mid(1) : query, false, true, list);
}

quint32 MakeLanguageId(quint32 primary, quint32 sub) {
    // The primary part takes the low ten bits: 9 and 1 give 9 + 1024 = 1033. Nothing is masked, so
    // a primary above 1023 would run into the sub part.
    return primary | (sub << 10);
}

quint32 MakeLocaleId(quint32 language, quint32 sort) {
    return language | (sort << 16);
}

QString GuidTextToAuthCode(const QString& guidText) {
    QString code;
    // The order of the table is the order of the code. Positions count from 0, the opening brace;
    // one beyond the end of a short text is skipped, which makes the code shorter.
    for (const int position : kAuthCodePositions) {
        if (position < guidText.size()) {
            code += guidText[position];
        }
    }
    return code;
}

QString GuidToAuthCode(const TGUID& guid) {
    return GuidTextToAuthCode(GuidToString(guid));
}

QString NewAuthCode() {
    return GuidTextToAuthCode(NewGuidString());
}
