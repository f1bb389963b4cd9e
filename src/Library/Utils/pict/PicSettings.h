#pragma once
// The picture import and export preferences. One program-wide object (PicSettings) is made at
// start-up and loaded by the preferences when a library opens; the thumbnail worker and the
// metadata updater work on their own copies (Assign).
#include <QList>
#include <QString>
#include <QStringList>

class TCvDB;
class TStaticSaver;

// Date-field numbers used by the import and export lists.
enum TPicDateField : int {
    pdfExifDateTime = 3,
    pdfExifDateTimeOriginal = 4,
    pdfExifDateTimeDigitized = 5,
    pdfIptcDateCreated = 8,
    pdfIptcDigitalCreationDate = 9,
    pdfIptcReleaseDate = 10,
    pdfXmpDateTimeOriginal = 12,
};

using TIntegerList = QList<int>;

// Comma text to integers: items that are not non-negative integers are skipped; the list is
// emptied first.
void LoadValList(TIntegerList& list, const QString& text);
// The integers joined by "," without blanks.
QString ListValStr(const TIntegerList& list);

class TPicSettings {
public:
    TPicSettings();

    void Assign(const TPicSettings& other);
    void SaveToRegistry(TCvDB* db, TStaticSaver& saver) const;
    void LoadFromRegistry(TStaticSaver& saver);

    bool UpdateExifDateTime() const;
    bool UpdateExifDateTimeOriginal() const;
    bool UpdateExifDateTimeDigitized() const;
    bool UpdateIPTCDateCreated() const;
    bool UpdateIPTCDigitalCreationDate() const;
    bool UpdateIPTCReleaseDate() const;

    // The export switches as URL query flags ("&ae=y&eca=y..."), sent by the online sync.
    QString GetQueryFlags() const;

    bool WICEnabled = false;
    QString WICExtensions = QStringLiteral("crw,cr2,nef,nrf,dng");
    bool CanonUsingJpeg = true;
    bool NikonUseDLLs = false;
    bool UseAutoRotate = false;
    // Pictures of more pixels (millions) are refused rather than decoded: a few bytes of a
    // crafted file must not make the program take gigabytes.
    int MaxImageMegapixels = 1000;
    bool psUseICC = false;
    bool psImportMethod3 = true;
    bool psImportCaptions = true;
    bool psImportComments = true;
    bool psImportAuthor = true;
    bool psImportCopyright = true;
    bool psImportDates = true;
    bool psImportRatings = true;
    bool psImportKeywords = true;
    bool psImportAlbums = false;
    bool psImportExifPrimary = true;
    bool psIgnoreCaptions = true;
    QStringList psIgnoreCaptionsVal;
    TIntegerList psImportDateFlds;
    bool psAutoUpdateMetadata = true;
    bool psSetEXIFModifiedDate = false;
    bool psExportCaptions = true;
    bool psExportComments = true;
    bool psExportAuthor = true;
    bool psExportDates = true;
    bool psExportAlbums = true;
    bool psExportKeywords = true;
    bool psExportRatings = true;
    bool psExportCopyright = true;
    TIntegerList psExportDateFlds;
    bool UpdateXMP = true;
    bool UpdateIPTC2 = true;
    bool ImportFromXMP = true;

private:
    bool Exports(int field, const char* prefix) const;
};
