/*
 * Turns a string list into comma text and back. The joiner quotes just those items that the
 * splitter would otherwise cut apart or misread, so a joined list splits into the same items
 * again. The splitter accepts more than the joiner writes: blanks alone also separate items, and
 * blanks around a comma are skipped.
 */
#include "Library/Utils/CommaText.h"

namespace {
bool NeedsQuotes(const QString& item) {
    for (const QChar c : item) {
        if (c.unicode() <= ' ' || c == ',' || c == '"') {
            return true;
        }
    }
    return false;
}

QString Quoted(const QString& item) {
    QString inner = item;
    inner.replace('"', QLatin1String("\"\""));
    return '"' + inner + '"';
}

bool IsSeparator(QChar c) {
    return c.unicode() <= ' ' || c == ',';
}
} // namespace

QString CommaTextJoin(const QStringList& items) {
    // Joined plainly, one empty item would give empty text, which splits into no items at all.
    if (items.size() == 1 && items.first().isEmpty()) {
        return QStringLiteral("\"\"");
    }
    QStringList parts;
    parts.reserve(items.size());
    for (const QString& item : items) {
        parts << (NeedsQuotes(item) ? Quoted(item) : item);
    }
    return parts.join(',');
}

QStringList CommaTextSplit(const QString& text) {
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto skipBlanks = [&] {
        while (i < n && text[i].unicode() <= ' ') {
            ++i;
        }
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == '"') {
            ++i;
            // Runs to the closing quote, or to the end of the text when there is none.
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            // Text glued to the closing quote belongs to the same item.
            while (i < n && !IsSeparator(text[i])) {
                item += text[i++];
            }
        } else {
            // Stops at once on a comma, so a,,b gives an empty item between a and b.
            while (i < n && !IsSeparator(text[i])) {
                item += text[i++];
            }
        }
        items << item;
        skipBlanks();
        if (i < n && text[i] == ',') {
            ++i;
            skipBlanks();
            if (i == n) {
                items << QString(); // a trailing comma ends with an empty item
            }
        }
    }
    return items;
}
