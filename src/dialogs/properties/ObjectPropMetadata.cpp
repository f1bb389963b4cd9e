/*
 * Reads the embedded data of a picture, video or PDF and turns it into display lines, clipboard
 * text and a short format description. Load picks the kind from the file name and fills the public
 * strings; the other methods work from those strings without going back to the file, so Load has
 * to come first. For pictures, ImageSections parses the raw texts into named sections, which both
 * DisplayLines and ClipboardText use. Videos and PDFs keep a single text in Info, which these two
 * take apart line by line.
 */
#include "dialogs/properties/ObjectPropMetadata.h"

#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "imaging/PictMetadata.h"

#include <QRegularExpression>

namespace {

const QString kLineBreak = QStringLiteral("\n");

QString OneLine(QString text) {
    // The pair is replaced first, so a Windows line break becomes one space and not two. A value
    // must stay on one line because the display format is one item per line.
    return text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
}

QString Item(const QString& name, const QString& value) {
    return u'\t' + name + u'\t' + value;
}

// The parser names the lines that have no name of their own " (1)", " (2)", ...: they take the
// section's name, numbered from the second on.
QString ItemName(const TPicMetaData& item, const QString& section) {
    // Matches the numbered form alone, with its leading space: "Title (2)" is a real name and is
    // returned as it stands.
    static const QRegularExpression unnamed(QStringLiteral("^ \\((\\d+)\\)$"));
    if (item.Name.trimmed().isEmpty()) {
        return section;
    }
    const QRegularExpressionMatch match = unnamed.match(item.Name);
    if (match.hasMatch()) {
        // In the section "IPTC", " (1)" becomes "IPTC" and " (2)" becomes "IPTC (2)".
        return match.captured(1) == QLatin1String("1") ? section : section + item.Name;
    }
    return item.Name;
}

} // namespace

// A file that is neither a video nor a PDF is treated as a picture, whatever its type.
TObjectPropMetadata::TKind TObjectPropMetadata::KindOf(const QString& fileName) {
    if (IsVideoFile(fileName)) {
        return mkVideo;
    }
    return IsPdfFile(fileName) ? mkDocument : mkImage;
}

void TObjectPropMetadata::Clear() {
    for (QString* text : {&ImageComment, &ExifText, &ExifOther, &IptcText, &XmpText, &Format, &Info}) {
        text->clear();
    }
    FKind = mkImage;
}

bool TObjectPropMetadata::Load(const TPict& pict) {
    // Empties what an earlier file left behind, since a reader fills just the texts of its own
    // kind.
    Clear();
    FKind = KindOf(pict.FileName());
    QString errorText;
    switch (FKind) {
    case mkVideo:
        pict.GetVideoInfo(Info, errorText);
        // For videos and PDFs an empty error text is the sign of success. The text itself is
        // dropped; the caller learns just true or false.
        return errorText.isEmpty();
    case mkDocument:
        GetPdfInfo(pict, Info, errorText);
        return errorText.isEmpty();
    case mkImage:
        break;
    }
    // The results are strings told apart by their position alone. Swapping two of them would still
    // compile, and the text would turn up under the wrong heading.
    return LoadMetaData(pict, QStringLiteral("::"), ImageComment, errorText, Format, XmpText, IptcText,
                        ExifText, ExifOther);
}

QString TObjectPropMetadata::FormatDescr() const {
    // Blanks alone may stand between "Format" and the colon, so a line such as "Format profile :
    // High" does not match. The first matching line wins: "Format : MPEG-4" gives "Video: MPEG-4".
    // Without a match the description is empty.
    static const QRegularExpression formatLine(QStringLiteral("^Format\\s*:\\s*(.+)$"),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression pdfVersion(QStringLiteral("^PDF Version=(.+)$"),
                                               QRegularExpression::MultilineOption);
    switch (FKind) {
    case mkVideo: {
        const QRegularExpressionMatch match = formatLine.match(Info);
        return match.hasMatch() ? QStringLiteral("Video: ") + match.captured(1).trimmed() : QString();
    }
    case mkDocument: {
        const QRegularExpressionMatch match = pdfVersion.match(Info);
        return match.hasMatch() ? QStringLiteral("PDF document, version ") + match.captured(1).trimmed()
                                : QString();
    }
    case mkImage:
        break;
    }
    return Format;
}

std::vector<TObjectPropMetadata::TSection> TObjectPropMetadata::ImageSections() const {
    // The EXIF items and the reader's other findings (dimensions, compression, ...) are one section.
    QString exifAndOther = ExifText;
    if (!ExifOther.isEmpty()) {
        // The line break goes in only when both parts have text, so no empty line reaches the
        // parser.
        exifAndOther += (exifAndOther.isEmpty() ? QString() : QStringLiteral("\r\n")) + ExifOther;
    }
    // The order here is the order of the headings on the page and in the clipboard text. The
    // entries point to the strings, so exifAndOther has to live as long as the loop below.
    const std::pair<QString, const QString*> texts[] = {{QStringLiteral("EXIF and other"), &exifAndOther},
                                                        {QStringLiteral("IPTC"), &IptcText},
                                                        {QStringLiteral("Image Comment"), &ImageComment},
                                                        {QStringLiteral("XMP Metadata"), &XmpText}};
    std::vector<TSection> sections;
    for (const auto& [name, text] : texts) {
        TPicMetaDataList items;
        ParsePictureMetaData(items, *text, name);
        TSection section{name, {}};
        for (const TPicMetaData& item : items) {
            // An item with a blank name shows its Extra text if there is one; otherwise the value
            // is used.
            const QString value =
                item.Name.trimmed().isEmpty() && !item.Extra.isEmpty() ? item.Extra : item.Value;
            section.Items << Item(ItemName(item, name), OneLine(value));
        }
        // A section without items is left out, so no heading stands alone. If no section remains,
        // the callers show their "no metadata" text.
        if (!section.Items.isEmpty()) {
            sections.push_back(section);
        }
    }
    return sections;
}

QStringList TObjectPropMetadata::DisplayLines() const {
    QStringList lines;
    switch (FKind) {
    case mkVideo:
        for (const QString& line : Info.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
            if (line.trimmed().isEmpty()) {
                continue;
            }
            // Splits at the first colon, so that "Duration : 00:01:20" keeps "00:01:20" as its
            // value. A line without a colon becomes a heading.
            const qsizetype colon = line.indexOf(u':');
            lines << (colon < 0 ? QStringLiteral("//") + line.trimmed()
                                : Item(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
        }
        return lines.isEmpty() ? QStringList{QStringLiteral("//No embedded metadata in video.")} : lines;
    case mkDocument:
        if (Info.isEmpty()) {
            return {QStringLiteral("//No embedded metadata in pdf.")};
        }
        lines << QStringLiteral("//General");
        for (const QString& line : Info.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
            const qsizetype equals = line.indexOf(u'=');
            const QString name = line.left(equals).trimmed();
            const QString value = line.mid(equals + 1).trimmed();
            // Without an equals sign the index is -1, and left() and mid() both return the whole
            // line; the test on equals rejects such lines. Lines with an empty name or value are
            // dropped too, while "Title=a=b" keeps "a=b" as its value.
            if (equals > 0 && !name.isEmpty() && !value.isEmpty()) {
                lines << Item(name, value);
            }
        }
        return lines;
    case mkImage:
        break;
    }
    for (const TSection& section : ImageSections()) {
        lines << QStringLiteral("//") + section.Name;
        lines << section.Items;
    }
    return lines.isEmpty() ? QStringList{QStringLiteral("//No embedded metadata in image.")} : lines;
}

// Unlike DisplayLines, this returns a video's information unchanged and writes PDF properties as
// "name: value".
QString TObjectPropMetadata::ClipboardText() const {
    switch (FKind) {
    case mkVideo:
        return Info.isEmpty() ? QStringLiteral("No embedded metadata in video.") : Info;
    case mkDocument: {
        QStringList lines;
        for (const QString& line : Info.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
            const qsizetype equals = line.indexOf(u'=');
            // A property with an empty value is kept here, whereas DisplayLines leaves it out.
            if (equals > 0) {
                lines << line.left(equals).trimmed() + QStringLiteral(": ") + line.mid(equals + 1).trimmed();
            }
        }
        // An empty Info splits into one empty line, which has no equals sign, so the list stays
        // empty and the message is returned.
        return lines.isEmpty() ? QStringLiteral("No embedded metadata in pdf.") : lines.join(kLineBreak);
    }
    case mkImage:
        break;
    }
    QStringList lines;
    for (const TSection& section : ImageSections()) {
        lines << QStringLiteral("Metadata Type: ") + section.Name;
        // The items keep their tabs, so pasted text has the name and the value in separate
        // columns.
        lines << section.Items;
    }
    return lines.isEmpty() ? QStringLiteral("No embedded metadata in image.") : lines.join(kLineBreak);
}
