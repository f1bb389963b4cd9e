#pragma once
// TObjectPropMetadata: what the picture property pane shows of a file's own data: the embedded
// metadata of a picture, the media information of a video or the document properties of a PDF,
// read once per shown picture, as the lines of the Metadata page, the text copied to the
// clipboard and the format description of the File page.
#include <QString>
#include <QStringList>

class TPict;

class TObjectPropMetadata {
public:
    enum TKind { mkImage = 0, mkVideo = 1, mkDocument = 2 };

    static TKind KindOf(const QString& fileName);

    // Reads the file of the picture; false (the texts as far as they came) when the reader failed.
    bool Load(const TPict& pict);
    void Clear();

    TKind Kind() const { return FKind; }
    // The format description of a picture; for videos and documents a short one of our own.
    QString FormatDescr() const;
    // Heading lines start with "//", item lines are tab, name, tab, value.
    QStringList DisplayLines() const;
    QString ClipboardText() const;

    // Read from the file (the picture texts hold name "::" value lines).
    QString ImageComment;
    QString ExifText;
    QString ExifOther;
    QString IptcText;
    QString XmpText;
    QString Format;
    // The video's media information or the document's properties (name "=" value lines).
    QString Info;

private:
    struct TSection {
        QString Name;
        QStringList Items; // tab, name, tab, value
    };
    std::vector<TSection> ImageSections() const;

    TKind FKind = mkImage;
};
