/*
 * Turns the text of an import data file into values: raw bytes become a line, the line becomes
 * fields, and single fields become dates, album paths or a published state. SplitDataLine drives
 * ExtractNextField, which eats the line from the front until nothing is left. Dates are tried in
 * the user's locale first and in ISO form last. Text that cannot be read as a date or state yields
 * 0 instead of an error.
 */
#include "devices/import/ImportDataFields.h"

#include <QLocale>
#include <QStringDecoder>

const QStringList& DataFileColumnNames() {
    static const QStringList names{
        QStringLiteral("PICTURE ID"),   QStringLiteral("FILENAME"),     QStringLiteral("CAPTION"),
        QStringLiteral("COMMENT"),      QStringLiteral("AUTHOR"),       QStringLiteral("COPYRIGHT"),
        QStringLiteral("PICTURE DATE"), QStringLiteral("PICTURE TIME"), QStringLiteral("KEYWORDS"),
        QStringLiteral("ALBUMS"),       QStringLiteral("RATING"),       QStringLiteral("PUBLISHED")};
    return names;
}

namespace {

// Whether "" at the front of line stands alone: the end of the line or a comma follows, blanks
// allowed before the comma.
bool EmptyQuotedField(const QString& line) {
    // Starts behind the two quotes. A line of "" , x passes, while ""x does not, because a
    // character other than a blank comes before the comma.
    for (qsizetype i = 2; i < line.size(); ++i) {
        if (line[i] == u',') {
            return true;
        }
        if (!line[i].isSpace()) {
            return false;
        }
    }
    return true;
}

} // namespace

// Moves the first field out of line into field and leaves the rest in line, trimmed and without
// the separating comma.
void ExtractNextField(QString& line, QString& field) {
    field.clear();
    line = line.trimmed();
    if (line.isEmpty()) {
        return;
    }
    if (line.startsWith(u',')) {
        line = line.mid(1).trimmed();
    } else if (line.startsWith(QStringLiteral("\"\"")) && EmptyQuotedField(line)) {
        line = line.mid(2).trimmed();
    } else if (line.startsWith(u'"')) {
        line.remove(0, 1);
        // A doubled quote stands for one quote inside the field, and a single one closes it. The
        // text "a ""b"" c", d gives the field a "b" c and leaves d, once the comma is removed at
        // the end.
        for (;;) {
            const qsizetype quote = line.indexOf(u'"');
            // Without a closing quote the whole rest of the line, commas included, becomes the
            // field.
            if (quote < 0) {
                field += line;
                line.clear();
                break;
            }
            field += line.left(quote);
            line.remove(0, quote + 1);
            if (!line.startsWith(u'"')) {
                break;
            }
            field += u'"';
            line.remove(0, 1);
        }
    } else {
        const qsizetype comma = line.indexOf(u',');
        if (comma < 0) {
            field = line;
            line.clear();
        } else {
            field = line.left(comma).trimmed();
            // The comma stays in place here, because the shared step at the end removes it.
            line = line.mid(comma).trimmed();
        }
    }
    // Blanks between a closing quote and its comma belong to no field.
    line = line.trimmed();
    if (line.startsWith(u',')) {
        line = line.mid(1).trimmed();
    }
}

// Takes a copy because extraction consumes the line. Each call shortens a line that is not empty,
// so the loop ends. A trailing comma adds no field: "a," gives just one.
QStringList SplitDataLine(QString line) {
    QStringList fields;
    QString field;
    while (!line.isEmpty()) {
        ExtractNextField(line, field);
        fields << field;
    }
    return fields;
}

namespace {

// Qt's formats of some locales put a narrow or non-breaking space before AM/PM; files carry
// plain blanks.
QString PlainBlanks(QString text) {
    text.replace(QChar(0x202F), u' ');
    text.replace(QChar(0x00A0), u' ');
    return text;
}

QDateTime ReadWith(const QLocale& locale, const QString& text, const QString& format) {
    QDateTime read = locale.toDateTime(text, PlainBlanks(format));
    // Two-digit years read as 1930 to 2029, as the desktop's date settings have it; Qt alone
    // would put them all in the 1900s.
    if (read.isValid() && format.contains(QStringLiteral("yy")) && !format.contains(QStringLiteral("yyyy")) &&
        read.date().year() < 1930) {
        // For example, 24 is read as 1924 and becomes 2024, while 85 stays 1985. Formats with
        // four-digit years are left alone, so a real 1924 survives.
        read = read.addYears(100);
    }
    return read;
}

// The short form as files write it: the year in two or four digits, the time with or without
// seconds, or no time at all.
QDateTime ReadShortForms(const QLocale& locale, const QString& text) {
    QString date = locale.dateFormat(QLocale::ShortFormat);
    QStringList dates{date};
    if (date.contains(QStringLiteral("yy")) && !date.contains(QStringLiteral("yyyy"))) {
        // A locale's M/d/yy is thus also tried as M/d/yyyy.
        dates << QString(date).replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    }
    QString withSeconds = locale.timeFormat(QLocale::LongFormat);
    // The long time format ends in a time zone in many locales, which the files' times do not
    // carry.
    withSeconds.remove(QStringLiteral(" t"));
    withSeconds = withSeconds.trimmed();
    const QStringList times{locale.timeFormat(QLocale::ShortFormat), withSeconds};
    for (const QString& d : dates) {
        for (const QString& t : times) {
            const QDateTime read = ReadWith(locale, text, d + u' ' + t);
            if (read.isValid()) {
                return read;
            }
        }
        // Tried after both times for this date form; the result is then midnight.
        const QDateTime day = ReadWith(locale, text, d);
        if (day.isValid()) {
            return day;
        }
    }
    return {};
}

} // namespace

// Tries one form after another, and the first valid reading wins. With the locale ahead of ISO,
// 03/04/2024 follows the user's own order of day and month. A result of 0 means no date.
TDateTime DateFromText(const QString& text) {
    try {
        const QString value = PlainBlanks(text.trimmed());
        if (value.isEmpty()) {
            return 0;
        }
        const QLocale locale;
        QDateTime read = ReadWith(locale, value, locale.dateTimeFormat(QLocale::ShortFormat));
        if (!read.isValid()) {
            read = ReadShortForms(locale, value);
        }
        if (!read.isValid()) {
            read = ReadWith(locale, value, locale.dateTimeFormat(QLocale::LongFormat));
        }
        if (!read.isValid()) {
            read = QDateTime::fromString(value, Qt::ISODate);
        }
        if (!read.isValid()) {
            const QDate day = QDate::fromString(value, Qt::ISODate);
            if (day.isValid()) {
                read = QDateTime(day, QTime(0, 0));
            }
        }
        return read.isValid() ? EncodeDateTime(read.date(), read.time()) : 0;
    } catch (const std::exception&) {
        // An unreadable date is no date: the row's other values still count.
        return 0;
    }
}

// Cuts at the first backslash only: Trips\Italy\Rome gives the album Trips and the rest
// Italy\Rome. The text must not be the same object as album, which is written before the rest is
// read.
void SplitAlbumPath(const QString& text, QString& album, QString& rest) {
    const qsizetype cut = text.indexOf(u'\\');
    if (cut < 0) {
        album = text.trimmed();
        rest.clear();
        return;
    }
    album = text.left(cut).trimmed();
    rest = text.mid(cut + 1).trimmed();
}

QString DecodeDataFileLine(QByteArray line) {
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(line);
    // Asked only after the result has been stored as a QString, since the decoding happens in that
    // assignment. Bytes that are not valid UTF-8 are read as Latin-1, where each byte is a
    // character, so this fallback cannot fail.
    if (utf8.hasError()) {
        return QString::fromLatin1(line);
    }
    // A byte-order mark left in place would become part of the first field, and a column name
    // would no longer match.
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    return text;
}

// Gives 1 for public, 2 for private and 0 for anything else, empty text included. Case is ignored,
// but the whole text must match, blanks too.
quint8 PublishedStateFromText(const QString& text) {
    if (text.compare(QStringLiteral("Public"), Qt::CaseInsensitive) == 0) {
        return 1;
    }
    if (text.compare(QStringLiteral("Private"), Qt::CaseInsensitive) == 0) {
        return 2;
    }
    return 0;
}
