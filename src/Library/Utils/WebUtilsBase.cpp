/*
 * Stateless text helpers for web pages and debug reports. Each builds and returns a new string;
 * the pointer and escaping routines run their work inside a guard that is given a message prefix
 * for failures.
 */
#include "Library/Utils/WebUtilsBase.h"

#include "Library/Utils/CvException.h"

#include <cmath>

QString PointerToString(const void* address, bool dollar, bool link) {
    return CvGuard("WebUtils.PointerToString failed: ", [&] {
        if (!address) {
            return QStringLiteral("nil");
        }
        QString text = QString::number(reinterpret_cast<quintptr>(address), 16).toUpper().rightJustified(8, '0');
        if (dollar) {
            text.prepend('$');
        }
        // The link is built last, so the address in the query and the visible text are the same,
        // including a leading "$".
        if (link) {
            text = QStringLiteral("<a class=url href=\"/cvweb/bin/cv.dll/stats?objectaddress=") + text + "\">" + text +
                   "</a>";
        }
        return text;
    });
}

QString DashString(int n) {
    return n > 0 ? QString(n, '-') : QString();
}

QString BlankString(int n) {
    return n > 0 ? QString(n, ' ') : QString();
}

QString WebSafeString(const QString& text, bool apostrophe) {
    return PlainGuard("WebSafeString Failed: ", [&] {
        QString result;
        result.reserve(text.size());
        // A single pass over the input never sees the entities it has inserted. Text that is
        // already escaped is escaped again: "&lt;" becomes "&amp;lt;".
        for (const QChar c : text) {
            switch (c.unicode()) {
            case '&': result += QLatin1String("&amp;"); break;
            case '<': result += QLatin1String("&lt;"); break;
            case '>': result += QLatin1String("&gt;"); break;
            case '"': result += QLatin1String("&quot;"); break;
            case '\'':
                if (apostrophe) {
                    result += QLatin1String("&#39;");
                    break;
                }
                result += c;
                break;
            default: result += c;
            }
        }
        return result;
    });
}

QString JoinLines(const QStringList& lines) {
    return lines.join(QStringLiteral(", "));
}

QString DurationToStr(double days) {
    // The negated test also sends NaN here, before it could reach the conversion to an integer.
    if (!(days > 0)) {
        return {};
    }
    const double wholeDays = std::trunc(days);
    // Days and milliseconds are split before rounding, so 1.5 gives 1 and 43200000, "1 days 12
    // hrs". A duration below half a millisecond rounds to 0 in every part and yields an empty
    // text.
    qint64 ms = std::llround((days - wholeDays) * 86400000.0);
    qint64 d = qint64(wholeDays);
    if (ms >= 86400000) { // rounding carried into the next day
        ++d;
        ms -= 86400000;
    }
    const struct {
        qint64 value;
        const char* unit;
    } parts[] = {{d, " days"},
                 {ms / 3600000, " hrs"},
                 {ms / 60000 % 60, " min"},
                 {ms / 1000 % 60, " sec"},
                 {ms % 1000, " ms"}};
    QStringList words;
    for (const auto& part : parts) {
        if (part.value != 0) {
            words << QString::number(part.value) + QLatin1String(part.unit);
        }
    }
    return words.join(' ');
}

QString ProperCase(const QString& text) {
    QString result = text.toLower();
    bool upNext = true;
    // "NEW YORK,USA" is lowered first and comes out as "New York,Usa".
    for (QChar& c : result) {
        if (upNext) {
            c = c.toUpper();
        }
        upNext = c == ' ' || c == ',';
    }
    return result;
}
