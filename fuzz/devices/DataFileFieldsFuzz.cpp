// Fuzz target of the picture data file's lines (CSV): any line splits into fields without harm,
// and fields written back quoted split into the same fields again.
#include "common/FuzzCheck.h"
#include "common/FuzzTarget.h"
#include "devices/import/ImportDataFields.h"

namespace {

// Inner quotes are doubled before the outer ones go on, so say "hi" becomes "say ""hi""". The
// field comes by value because replace changes it in place.
QString Quoted(QString field) {
    return u'"' + field.replace(u'"', QLatin1String("\"\"")) + u'"';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString line = DecodeDataFileLine(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QStringList fields = SplitDataLine(line);
    // Each separator takes a character, so n characters give at most n + 1 fields: two commas
    // alone may give three empty ones.
    FuzzCheck(fields.size() <= line.size() + 1, "more fields than the line has characters", data, size);
    QStringList quoted;
    for (const QString& field : fields) {
        quoted << Quoted(field);
        // Only short fields go to these readers, and their results are dropped: the test is that
        // they return.
        if (field.size() < 64) {
            DateFromText(field);
            QString album, rest;
            SplitAlbumPath(field, album, rest);
            PublishedStateFromText(field);
        }
    }
    // The fields must survive, not the line: blanks and quotes around them may differ from the
    // input.
    FuzzCheck(SplitDataLine(quoted.join(u',')) == fields, "quoted fields do not split back", data, size);
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    return {
        "\"a\",\"b\" , \" c \",\"\"\"\"\"\",\",\"",
        "{0B3F6D1A-1111-2222-3333-444455556666},C:\\Pics\\a.jpg,\"Harbour, at dawn\",,Ann,(c) Ann,"
        "3/15/2023,12:00 PM,\"sea,boat\",Trips\\2003\\July,3,Public\r\n",
        "PICTURE ID,FILENAME,CAPTION,COMMENT,AUTHOR,COPYRIGHT,PICTURE DATE,PICTURE TIME,KEYWORDS,ALBUMS",
        "\"\" ,x,\"open, never closed",
        ",,b,  a  ,\"say \"\"hi\"\"\"",
        "caf\xE9,na\xEFve\n",
    };
}

// The last token is built by count, since the literal "\0" would convert to an empty string.
std::vector<std::string> FuzzDictionary() {
    return {",",      "\"",      "\"\"",      " ",        "\t",
            "\r\n",   "\\",      "3/15/2023", "12:00 PM", "2023-03-15T12:00:00",
            "Public", "Private", "\xC3\xA9",  "\xE9",     std::string(1, '\0')};
}
