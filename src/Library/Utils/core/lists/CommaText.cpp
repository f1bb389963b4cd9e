/*
 * Turns comma text into a list of items and back, so that what JoinCommaText writes splits into
 * the same items again. Splitting moves one position through the text, which the helpers advance
 * by reference; a turn of the loop reads one item and then the separator after it. Joining quotes
 * the items that splitting would otherwise cut apart or alter.
 */
#include "Library/Utils/core/lists/CommaText.h"

#include <algorithm>

namespace {

// Character 0 is no blank here: it ends the text in SplitCommaText, so skipping it would read past
// that end.
bool IsBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= ' ';
}

// Reads a quoted item starting at the opening quote; pos ends after the closing quote (or at the
// end of an unterminated item, which takes the rest of the text).
QString ReadQuoted(const QString& text, qsizetype& pos) {
    QString item;
    ++pos;
    while (pos < text.size()) {
        const QChar c = text[pos++];
        if (c != u'"') {
            item.append(c);
        } else if (pos < text.size() && text[pos] == u'"') {
            item.append(c);
            ++pos;
        } else {
            break;
        }
    }
    return item;
}

void SkipBlanks(const QString& text, qsizetype& pos) {
    while (pos < text.size() && IsBlank(text[pos])) {
        ++pos;
    }
}

} // namespace

QStringList SplitCommaText(const QString& text) {
    QStringList items;
    qsizetype pos = 0;
    const qsizetype end = text.size();
    SkipBlanks(text, pos);
    while (pos < end && text[pos] != QChar(0)) {
        if (text[pos] == u'"') {
            items.append(ReadQuoted(text, pos));
        } else {
            const qsizetype start = pos;
            while (pos < end && text[pos].unicode() > ' ' && text[pos] != u',') {
                ++pos;
            }
            items.append(text.mid(start, pos - start));
        }
        SkipBlanks(text, pos);
        if (pos < end && text[pos] == u',') {
            // A comma as the very last character leaves nothing for another turn of the loop, so
            // the empty item after it is added here.
            if (pos + 1 == end) {
                items.append(QString());
            }
            ++pos;
            SkipBlanks(text, pos);
        }
    }
    return items;
}

QString JoinCommaText(const QStringList& items) {
    // An empty result already stands for an empty list, so one empty item needs the quotes to
    // survive splitting.
    if (items.size() == 1 && items.front().isEmpty()) {
        return QStringLiteral("\"\"");
    }
    QString result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& item = items[i];
        if (i > 0) {
            result.append(u',');
        }
        const bool quote = std::any_of(item.begin(), item.end(),
                                       [](QChar c) { return c.unicode() <= ' ' || c == u'"' || c == u','; });
        if (quote) {
            result.append(u'"')
                .append(QString(item).replace(QStringLiteral("\""), QStringLiteral("\"\"")))
                .append(u'"');
        } else {
            result.append(item);
        }
    }
    return result;
}
