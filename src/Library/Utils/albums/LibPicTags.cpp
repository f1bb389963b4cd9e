/*
 * Turns templates with tags such as "<Album>" into file names for a picture. Expand finds each
 * tag, has ComputeTagValue work out its value and puts that in place, moving only forward. Values
 * are cleaned on the way, so that text from a picture or album cannot add folder levels or tags of
 * its own. ComputeDynamicPortion gives a plain expanded name, while ComputeNewDeviceFilename joins
 * a folder and a file part and refuses a result outside the template's literal folder. The list of
 * tags with their descriptions is kept separately and takes no part in the expansion.
 */
#include "Library/Utils/albums/LibPicTags.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/Pict.h"

#include <QDir>

#include <cmath>

namespace {

// The name of the group's album; empty without a group or album.
QString GroupAlbumName(const TCvGroup* group) {
    return group && group->Album() ? group->Album()->album_name : QString();
}

// The album's name, then the groups from below the album's All group down to group.
QStringList GroupPathNames(const TCvGroup* group) {
    if (!group || !group->Album()) {
        return {};
    }
    QStringList names;
    // The walk goes upwards, so names are prepended. A group "Day 1" below "Trip" in album "Italy"
    // gives "Italy", "Trip", "Day 1"; an All group gives the album name alone.
    for (const TCvGroup* g = group; g && !g->IsAllGroup(); g = g->Parent()) {
        names.prepend(g->Name);
    }
    names.prepend(group->Album()->album_name);
    return names;
}

const QString& DateHelpText() {
    static const QString text = QStringList{"fmt=(Specifiers or literals)",
                                            "",
                                            "Specifiers include:",
                                            "yy=2 digit year",
                                            "yyyy=4 digit year",
                                            "m=1-2 digit month",
                                            "mm=2 digit month",
                                            "mmm=Month abbreviation",
                                            "mmmm=Full month name",
                                            "d=1-2 digit day",
                                            "dd=2 digit day",
                                            "ddd=Day abbreviation",
                                            "dddd=Full day name",
                                            "hh=2 digit hour",
                                            "nn=2 digit minute",
                                            "ss=2 digit second",
                                            "z=Millisecond without leading zero",
                                            "zzz=Millisecond with a leading zero",
                                            "am/pm=Use 12 hour clock"}
                                    .join("\r\n");
    return text;
}

// The list is built on the first call and lives until the program ends. It is returned by
// reference, so tags that RegisterPictureTag appends show up in PictureTags.
std::vector<std::unique_ptr<TPictureTag>>& TagRegistry() {
    static std::vector<std::unique_ptr<TPictureTag>> tags = [] {
        std::vector<std::unique_ptr<TPictureTag>> list;
        auto add = [&](const char* name, const char* description, const QString& help) {
            list.push_back(std::make_unique<TPictureTag>(name, description, help));
        };
        add("Date", "Picture Date", DateHelpText());
        add("FileDate", "File Date", DateHelpText());
        add("Filesize", "Size of the file in bytes", {});
        add("FileType", "Type of file (Abbrev)", {});
        add("Sequence", "Sequence # to ensure unique filenames", "fmt=(# Digits Long)");
        add("Rating", "Rating of image (0-5)", {});
        add("Album", "Name of album(s) picture is in", {});
        add("AlbumGrp", "Name of album and group(s) picture is in", {});
        add("FileName", "Filename (not including path) from the source or current location",
            "fmt=(StartPos,Length)");
        add("FilePath", "Path (not including filename) from the source or current location", {});
        add("Height", "Height (in pixels) of image", {});
        add("Width", "Width (in pixels) of image", {});
        return list;
    }();
    return tags;
}

// ---- Reading tags ----------------------------------------------------------------------------

struct TTagSpan {
    qsizetype Start = -1; // the "<"
    qsizetype End = -1;   // the ">"
    bool Found() const { return Start >= 0; }
};

TTagSpan FindTag(const QString& text, qsizetype from) {
    const qsizetype open = text.indexOf('<', from);
    if (open < 0) {
        return {};
    }
    const qsizetype close = text.indexOf('>', open + 1);
    // A "<" without a later ">" is no tag and ends the search, so it stays in the text as a
    // literal.
    return close < 0 ? TTagSpan{} : TTagSpan{open, close};
}

// The tag's inner text, upper-cased as it is read.
QString TagInner(const QString& tag) {
    QString inner = tag;
    if (inner.startsWith('<')) {
        inner.remove(0, 1);
    }
    if (inner.endsWith('>')) {
        inner.chop(1);
    }
    // Upper-casing lets tag names match in any case, but it affects the format too: "(yyyy-mm)"
    // arrives as "(YYYY-MM)".
    return inner.toUpper();
}

// The name ends at the first colon, or without one at the first blank, or without that at the
// first parenthesis. "SEQUENCE:OPTIONAL(3)" and "SEQUENCE(3)" both give "SEQUENCE".
QString TagName(const QString& inner) {
    qsizetype end = inner.indexOf(':');
    if (end < 0) {
        end = inner.indexOf(' ');
    }
    if (end < 0) {
        end = inner.indexOf('(');
    }
    return (end < 0 ? inner : inner.left(end)).trimmed();
}

// The text between the first "(" and the next ")"; has = false without a "(".
QString TagFormat(const QString& inner, bool& has) {
    const qsizetype open = inner.indexOf('(');
    has = open >= 0;
    if (!has) {
        return {};
    }
    const qsizetype close = inner.indexOf(')', open + 1);
    // A missing ")" is tolerated: the format then runs to the end of the tag.
    return close < 0 ? inner.mid(open + 1) : inner.mid(open + 1, close - open - 1);
}

// Blanks around the number are allowed; empty, non-numeric or out-of-range text yields the
// fallback.
int NumberOr(const QString& text, int fallback) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// FILENAME and the text tags: "n" keeps the first n characters, "s,n" n characters from s (1-based).
QString ApplyTextFormat(const QString& value, const QString& format, bool hasFormat) {
    if (!hasFormat) {
        return value;
    }
    const int length = int(value.size());
    const qsizetype comma = format.indexOf(',');
    if (comma < 0) {
        // With "HOLIDAY" the format "3" gives "HOL". A negative count becomes 0 and gives an empty
        // text, and an unreadable one keeps the whole value.
        return value.left(std::max(0, NumberOr(format, length)));
    }
    const int start = std::max(1, NumberOr(format.left(comma), 1));
    const int count = std::max(0, NumberOr(format.mid(comma + 1), length));
    // The start counts from 1 but mid counts from 0: "4,2" on "HOLIDAY" takes two characters from
    // index 3, "ID". A start past the end gives an empty text.
    return value.mid(start - 1, count);
}

QString SequenceValue(const QString& inner, const QString& format, int sequence, bool skipOptional) {
    // The inner text is already in upper case, so the word is recognised however the template
    // spells it.
    if (skipOptional && inner.contains(QStringLiteral("OPTIONAL"))) {
        return {};
    }
    QString prefix;
    int width = 4;
    if (!format.isEmpty()) {
        // A first character that is neither a digit nor "-" is a prefix and the width follows it:
        // "_3" with sequence 7 gives "_007". Without a readable width, four digits are used.
        const QChar first = format.front();
        if (first.isDigit() || first == '-') {
            width = NumberOr(format, 4);
        } else {
            prefix = first;
            width = NumberOr(format.mid(1), 4);
        }
    }
    return prefix + PadNumber(width, sequence);
}

// The picture's folder below baseFolder ("\" between levels), empty when it is not below it.
QString RelativeFolder(const TPict& pict, const QString& baseFolder) {
    if (baseFolder.isEmpty()) {
        return {};
    }
    // Both paths end in a delimiter before the comparison, so that a base of "/pics" does not
    // match the folder "/pics2".
    const QString base = IncludeTrailingPathDelimiter(CanonicalPath(baseFolder));
    const QString folder = IncludeTrailingPathDelimiter(CanonicalPath(ExtractFilePath(pict.FileName())));
    if (!folder.startsWith(base)) {
        return {};
    }
    QStringList parts = folder.mid(base.size()).split('/', Qt::SkipEmptyParts);
    // Each level is cleaned by itself before joining, because cleaning the joined text would turn
    // the delimiters into "_". With base "/pics", a picture in "/pics/2020/May" gives "2020\May";
    // one directly in the base gives an empty text.
    for (QString& part : parts) {
        part = CleanTagValue(part);
    }
    return parts.join('\\');
}

// A date of 0 means there is none. The date of the file on disk is tried next and the current time
// last, so a date tag always has something to format.
TDateTime DateOrFallback(TDateTime date, const TPict& pict) {
    if (date == 0) {
        date = GetFileDate(StoredPathToOsPath(pict.FileName()));
    }
    return date != 0 ? date : NowLocal();
}

QString FileNameWithoutExt(const TPict& pict) {
    const QString name = ExtractFileName(pict.FileName());
    return name.left(name.size() - ExtractFileExt(name).size());
}

QString DateValue(TDateTime date, const QString& format, bool hasFormat) {
    // A missing or blank format falls back to year, month and day without separators.
    return FormatTemplateDate(hasFormat && !format.trimmed().isEmpty() ? format : QStringLiteral("YYYYMMDD"),
                              date);
}

// Template expansion. Values are cleaned of "<" and ">", so inserted text never forms a tag and
// one pass from left to right always ends. In destination names a value of "\" counts as empty,
// and in the folder part an empty value takes the delimiter after it along (no empty levels).
enum class TExpandMode { Plain, FileName, Folder };

QString Expand(const QString& tmpl, TExpandMode mode, const TPict& pict, const TCvGroup* group,
               const QString& baseFolder, int sequence, bool skipOptional) {
    QString text = tmpl;
    qsizetype pos = 0;
    for (TTagSpan span = FindTag(text, pos); span.Found(); span = FindTag(text, pos)) {
        const QString tag = text.mid(span.Start, span.End - span.Start + 1);
        // The tag goes over with its brackets; ComputeTagValue strips them itself.
        QString value = ComputeTagValue(tag, pict, group, baseFolder, sequence, skipOptional);
        qsizetype removeEnd = span.End + 1;
        // Two path names that are both empty after cleaning, joined by "\", leave just the
        // delimiter, which would add an empty level to a destination.
        if (mode != TExpandMode::Plain && value == QStringLiteral("\\")) {
            value.clear();
        }
        // For "<Album>/<Rating>/" without an album, the first "/" goes along with the empty value
        // and leaves "<Rating>/". Otherwise the folder would start with a delimiter and become
        // absolute.
        if (mode == TExpandMode::Folder && value.isEmpty() && removeEnd < text.size() &&
            IsPathDelimiter(text[removeEnd])) {
            ++removeEnd;
        }
        text.replace(span.Start, removeEnd - span.Start, value);
        // The search resumes behind the inserted value, so the value is not scanned again and each
        // round gets closer to the end.
        pos = span.Start + value.size();
    }
    return text;
}

QString RemoveChars(QString text, const QString& chars) {
    text.removeIf([&](QChar c) { return chars.contains(c); });
    return text;
}

// The literal folder a template starts with, before its first tag.
QString TemplateRoot(const QString& folderTemplate) {
    const qsizetype tag = folderTemplate.indexOf('<');
    // For "/pics/trip-<Date>" the literal part is "/pics/trip-", and cutting it to its path leaves
    // "/pics", because "trip-" is only the start of a level's name.
    const QString literal = tag < 0 ? folderTemplate : folderTemplate.left(tag);
    return CanonicalPath(ExtractFilePath(StoredPathToOsPath(literal)));
}

bool LiesUnder(const QString& name, const QString& root) {
    // Without a literal root there is no folder to compare with, so the name has to be relative
    // and free of ".." levels.
    if (root.isEmpty()) {
        return !QDir::isAbsolutePath(name) && !name.split('/').contains(QStringLiteral(".."));
    }
    const QString clean = CanonicalPath(name);
    // The delimiter after the root keeps a sibling such as "/pics2" from passing for something
    // below "/pics".
    return clean.startsWith(IncludeTrailingPathDelimiter(root));
}

} // namespace

const std::vector<std::unique_ptr<TPictureTag>>& PictureTags() {
    return TagRegistry();
}

// Adds only to the list that PictureTags returns. ComputeTagValue compares names by itself and
// gives an empty value for a name it does not know.
void RegisterPictureTag(const QString& name, const QString& description, const QString& formatHelp) {
    TagRegistry().push_back(std::make_unique<TPictureTag>(name, description, formatHelp));
}

const QString& DateFormatHelp() {
    return DateHelpText();
}

QString PadNumber(int width, double number) {
    if (width <= 0) {
        return {};
    }
    // Zeros fill up to the width but nothing is cut off: width 4 turns 7 into "0007", while width
    // 3 leaves 1234 whole. A width of 0 or less gives an empty text.
    return QString::number(qint64(std::llround(number))).rightJustified(width, '0');
}

// Makes a value fit to be one part of a file name. Brackets are dropped, and control characters,
// slashes, backslashes and colons become "_", so "AC/DC" gives "AC_DC" and stays a single level.
QString CleanTagValue(const QString& value) {
    QString clean;
    clean.reserve(value.size());
    for (const QChar c : value) {
        if (c == '<' || c == '>') {
            continue;
        }
        const bool control = c.unicode() < 32 || c.unicode() == 127;
        clean += (control || c == '/' || c == '\\' || c == ':') ? QChar('_') : c;
    }
    qsizetype lead = 0;
    // Leading dots and blanks go last, after the brackets are out, so that a dot exposed by a
    // dropped bracket is caught too: "<.x" gives "x", and "..\a" gives "_a".
    while (lead < clean.size() && (clean[lead] == '.' || clean[lead] == ' ')) {
        ++lead;
    }
    return clean.mid(lead);
}

QString ComputeTagValue(const QString& tag, const TPict& pict, const TCvGroup* group,
                        const QString& baseFolder, int sequence, bool skipOptional) {
    const QString inner = TagInner(tag);
    const QString name = TagName(inner);
    bool hasFormat = false;
    const QString format = TagFormat(inner, hasFormat);
    auto text = [&](const QString& value) {
        // The format is applied to the raw value and cleaning follows, so positions count the
        // characters as stored in the picture.
        return CleanTagValue(ApplyTextFormat(value, format, hasFormat));
    };

    if (name == QLatin1String("DATE")) {
        return CleanTagValue(
            DateValue(DateOrFallback(pict.GetPictDateOrFileDate(), pict), format, hasFormat));
    }
    if (name == QLatin1String("FILEDATE")) {
        // The stored file date is in UTC and is shown in local time.
        return CleanTagValue(
            DateValue(DateOrFallback(UtcToLocalDateTime(pict.Data.filedate), pict), format, hasFormat));
    }
    if (name == QLatin1String("FILESIZE")) {
        // Zeros fill to seven digits, so 52000 becomes "0052000"; larger files simply take more
        // digits.
        return QString::number(qint64(pict.Data.filesize)).rightJustified(7, '0');
    }
    if (name == QLatin1String("FILETYPE")) {
        return CleanTagValue(pict.GetFormatAbbrev());
    }
    if (name == QLatin1String("SEQUENCE")) {
        return CleanTagValue(SequenceValue(inner, format, sequence, skipOptional));
    }
    if (name == QLatin1String("PICDIRID")) {
        return CleanTagValue(pict.picdir_id);
    }
    if (name == QLatin1String("RATING")) {
        return QString::number(pict.GetRating());
    }
    if (name == QLatin1String("ALBUM")) {
        return CleanTagValue(GroupAlbumName(group));
    }
    if (name == QLatin1String("ALBUMGRP")) {
        // Names are cleaned one at a time so that only the "\" added by the join separates levels.
        QStringList names = GroupPathNames(group);
        for (QString& part : names) {
            part = CleanTagValue(part);
        }
        return names.join('\\');
    }
    if (name == QLatin1String("FILENAME") || name == QLatin1String("ORIGNAME")) {
        return text(FileNameWithoutExt(pict));
    }
    if (name == QLatin1String("FILEPATH") || name == QLatin1String("ORIGPATH")) {
        return RelativeFolder(pict, baseFolder);
    }
    if (name == QLatin1String("HEIGHT")) {
        return QString::number(qint32(pict.Data.height));
    }
    if (name == QLatin1String("WIDTH")) {
        return QString::number(qint32(pict.Data.width));
    }
    // Plain text fields share one path: each entry pairs a tag name with the member of TPict that
    // holds its text, so a further field needs only another entry.
    static const std::pair<const char*, QString TPict::*> textFields[] = {
        {"CAPTION", &TPict::caption},          {"CAMERAMAKE", &TPict::camera_make},
        {"CAMERAMODEL", &TPict::camera_model}, {"COMMENT", &TPict::comment},
        {"COPYRIGHT", &TPict::copyright},      {"AUTHOR", &TPict::author},
    };
    for (const auto& [fieldName, field] : textFields) {
        if (name == QLatin1String(fieldName)) {
            return text(pict.*field);
        }
    }
    return {}; // EXIF, IPTC and unknown names
}

QString ComputeDynamicPortion(const QString& tmpl, const TPict& pict, const QString& baseFolder,
                              const TCvGroup* group, int sequence, bool skipOptional) {
    return PlainGuard("ComputeDynamicPortion : ", [&] {
        const QString source = tmpl.isEmpty() ? QStringLiteral("<FileName>") : tmpl;
        // Plain mode leaves delimiters as they come out of the tags, and the result is not checked
        // against any folder.
        QString text = Expand(source, TExpandMode::Plain, pict, group, baseFolder, sequence, skipOptional);
        // The picture's own extension is always added: "<Album>_<Sequence>" with album "Rome",
        // sequence 7 and a .jpg file gives "Rome_0007.jpg".
        text += ExtractFileExt(pict.FileName());
        return RemoveChars(text, QStringLiteral("<>"));
    });
}

QString ComputeNewDeviceFilename(const TPict& pict, const QString& baseFolder, const TCvGroup* group,
                                 const QString& folderTemplate, const QString& fileTemplate, int sequence,
                                 bool skipOptional) {
    return PlainGuard("ComputeNewDeviceFilename : ", [&] {
        // RelativeFolder returns nothing for an empty base; with "/" the path tags can give the
        // picture's folder from the root down.
        const QString base = baseFolder.isEmpty() ? QStringLiteral("/") : baseFolder;
        QString folder;
        if (!folderTemplate.isEmpty()) {
            // The delimiter is added before expanding so that an empty last tag can take it along:
            // "pics/<Album>" without an album ends as "pics/", not "pics//".
            folder = Expand(IncludeTrailingPathDelimiter(folderTemplate), TExpandMode::Folder, pict, group,
                            base, sequence, skipOptional);
            // An empty folder stays empty; a lone delimiter here would make the name absolute.
            folder = folder.isEmpty() ? folder : IncludeTrailingPathDelimiter(folder);
        }

        const QString fileSource = fileTemplate.isEmpty() ? QStringLiteral("<FileName>") : fileTemplate;
        QString file = Expand(fileSource, TExpandMode::FileName, pict, group, base, sequence, skipOptional);
        // A template made only of empty tags, such as "<Caption>" for a picture without a caption,
        // falls back to the picture's own file name.
        if (file.isEmpty()) {
            file = FileNameWithoutExt(pict);
        }
        // The folder already ends in a delimiter, and without a folder a leading one would turn
        // the name into an absolute path.
        while (!file.isEmpty() && IsPathDelimiter(file.front())) {
            file.remove(0, 1);
        }

        QString name = folder + file + ExtractFileExt(pict.FileName());
        // Tested on the joined name, so a dot in the template's file part can also count as an
        // extension and keep ".jpg" away.
        if (ExtractFileExt(name).isEmpty()) {
            name += QStringLiteral(".jpg");
        }
        name = RemoveChars(name, QStringLiteral("<>?|*"));
        // Literal template text is not cleaned like tag values, so ".." can still occur here.
        // Replacing it leaves no step to a higher folder: "../a" becomes "__/a".
        while (name.contains(QStringLiteral(".."))) {
            name.replace(QStringLiteral(".."), QStringLiteral("__"));
        }
        name = StoredPathToOsPath(name);
        // The check comes after every change to the name, so what is compared with the root is
        // exactly what is returned.
        if (!LiesUnder(name, TemplateRoot(folderTemplate))) {
            throw ECvPlainError("'" + name + "' is not inside the destination folder");
        }
        return name;
    });
}

// ---- Template dates --------------------------------------------------------------------------

QString FormatTemplateDate(const QString& format, double dateTime) {
    return FormatDateTime(format, dateTime, LocaleFormatSettings());
}
