// The write-back of a picture record's values into its file's EXIF, IPTC and XMP: every value
// is compared with what the file holds, and only a file with a difference is rewritten, with
// its metadata merged into a copy (the image data is never decoded or re-encoded) that then
// replaces the file whole. The file keeps its modification date.
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/PictureModule.h"
#include "imaging/LibImageBox.h"
#include "imaging/PictImaging.h"
#include "imaging/PictMetadata.h"
#include "imaging/xmp/LibXMP.h"
#include "platform/files/SafeFileReplace.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The checksum the library's merge took of the bytes it wrote, for the file it wrote them to: the
// default merge hook leaves it here, on the thread of the write-back, so that the new file is not
// read back for it. A merge that leaves none (a test's own) has the file read.
struct TMergedChecksum {
    QString File;
    quint32 Crc = 0;
};
// One per thread, so write-backs running side by side can't pick up each other's checksum. Prepare
// also compares the file name before it uses the value.
thread_local std::optional<TMergedChecksum> MergedChecksum;

QString ExifDateText(TDateTime value) {
    // A date of 0 means no date and gives empty text, which as a compared value empties the field
    // in the file. The fixed format settings keep the separators the same whatever the user's
    // locale.
    return value == 0 ? QString()
                      : FormatDateTime(QStringLiteral("yyyy:MM:dd HH:mm:ss"), value, UsaFormatSettings);
}

void DebugBox(const QString& caption, const QString& text) {
    if (MergeMetaDataDebug) {
        ShowPictErrorBox(caption, text);
    }
}

// The system's text of an errno value; "none" for 0.
QString SystemErrorText(int error) {
    return error == 0 ? QStringLiteral("none") : QString::fromLocal8Bit(std::strerror(error));
}

// Writes source's bytes into the existing file dest; false with the reason in errorText.
bool CopyInto(const QString& source, const QString& dest, QString& errorText) {
    QFile in(source);
    QFile out(dest);
    if (!in.open(QIODevice::ReadOnly)) {
        errorText = in.errorString();
        return false;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        errorText = out.errorString();
        return false;
    }
    // Copies in blocks of 1 MiB, so a large picture is never held in memory whole. An empty block
    // is a failure only when the file also reports an error.
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            errorText = in.errorString();
            return false;
        }
        if (out.write(block) != block.size()) {
            errorText = out.errorString();
            return false;
        }
    }
    return out.flush();
}

// "exists - n bytes" or "does not exist" for a line of the diagnostics.
QString FileState(const QString& name) {
    const QFileInfo info(name);
    return info.exists() ? name + ": exists - " + QString::number(info.size()) + " bytes"
                         : name + ": does not exist";
}

// The record's keywords once each, compared without regard to case.
QStringList UniqueKeywords(const QStringList& keywords) {
    QStringList list;
    for (const QString& keyword : keywords) {
        // The first spelling wins and the order is kept: "Sea, sea, Sky" becomes "Sea, Sky".
        if (IndexOfText(list, keyword) < 0) {
            list << keyword;
        }
    }
    return list;
}

bool SameKeywords(const QStringList& fileKeywords, const QStringList& list) {
    // Order and letter case make no difference, so a file holding "sky, Sea" needs no rewrite for
    // a record with "Sea, Sky".
    if (fileKeywords.size() != list.size()) {
        return false;
    }
    for (const QString& keyword : fileKeywords) {
        if (IndexOfText(list, keyword) < 0) {
            return false;
        }
    }
    return true;
}

void ClearIptcList(TCvIPTCMetaData& iptc, int countSelector,
                   void (TCvIPTCMetaData::*set)(int, const QString&)) {
    // The count is read once, before anything is emptied, so the loop reaches all entries that
    // were there at the start. The member pointer lets by-lines (selector 0) and keywords
    // (selector 1) share the loop.
    const int count = iptc.GetShortValue(countSelector);
    for (int i = 0; i < count; ++i) {
        (iptc.*set)(i, QString());
    }
}

QString WriteBackDiagnostics(int lastError, const QString& file, qint64 sizeBefore, const QString& temp) {
    return "Last System Error: " + SystemErrorText(lastError) + kCrLf + FileState(file) + kCrLf + file +
           ": size before metadata updates: " + QString::number(sizeBefore) + kCrLf + FileState(temp) +
           kCrLf + FileState(temp + ".tmp.jpg");
}

// One write-back of a record into its file.
class TWriteBack {
public:
    // File is initialised from P, so P has to stay declared before it. Record and settings are
    // held by reference and must outlive the object.
    TWriteBack(TPict& pict, const TPicSettings& settings) : P(pict), S(settings), File(P.FileName()) {}

    // Steps up to the comparison; false when the file cannot be read or rewritten.
    bool ReadFile();
    // Puts the record's values into the metadata objects; true when any differs from the file.
    bool Compare();
    // The backup, then the rewritten file beside the picture's, synced, with the old file's date.
    void Prepare(const QString& backupFile, TPreparedMetadataWrite& prepared, TMetadataSync sync);

private:
    void PrepareBlocks();
    void CompareLocation();
    void CompareDimensions();
    void CompareAuthor();
    void CompareCopyright();
    void CompareComment();
    void StampXmp();
    void CompareCaption();
    void CompareRating();
    void CompareKeywords();
    void CompareDates();
    void CompareIptcDate(bool chosen, int dateSelector);

    void Merge();
    [[noreturn]] void FailAt(const QString& place);
    QString Diagnostics() const;
    // Goes through the hook, so tests can run the retries without real delays.
    void Wait(int ms) const { WriteBackHooks().Wait(ms); }
    // A retry count of 0 or less still gives one attempt.
    int Tries() const { return std::max(1, MergeMetaDataRetryCount); }

    TPict& P;
    const TPicSettings& S;
    const QString File;
    // Set by Prepare together with Temp: the path the merge reads from and the replacement writes
    // to. Until then both are empty.
    QString Target;
    QString Temp;
    TCvExifMetaData Exif;
    TCvIPTCMetaData Iptc;
    TXMP Xmp;
    bool UseXmp = false;
    // Whether the file had an EXIF block of its own. It is recorded before EnsureHandle creates
    // one, since afterwards the two cases look alike.
    bool HadExif = false;
    bool IptcInUse = false;
    // Raised by the comparisons and never lowered, so one difference anywhere is enough to rewrite
    // the file.
    bool Changed = false;
    // Remembers that a location was taken out, so that Prepare can switch off the saving of GPS
    // data for the merge.
    bool GpsRemoved = false;
    QString IptcDate, IptcTime, ExifDate;
    qint64 SizeBefore = 0;
    int LastError = 0;
};

bool TWriteBack::ReadFile() {
    // The cheap tests come first, so files that can't be rewritten are never opened for their
    // metadata.
    if (!IsPictureFile(File) || !P.CanMetadataBeRewritten() || IsFileReadOnly(File)) {
        return false;
    }
    TImageFileInfo info;
    qint32 exifHandle = 0, iptcHandle = 0;
    QString xmpText, errorText;
    const bool read =
        TCvImageBox::GetImageFileInfoEx(File, 0, 0, info, exifHandle, iptcHandle, xmpText, errorText);
    // The handles are taken over before the result is tested, so that any handed out by a failed
    // read are not dropped.
    Exif.SetHandle(exifHandle);
    Iptc.SetHandle(iptcHandle);
    if (!read) {
        return false;
    }
    // Without a packet Xmp stays empty but usable: when XMP updates are on, the record's values
    // then go into a new one.
    if (!xmpText.isEmpty()) {
        Xmp.SetXML(xmpText);
    }
    // A packet that did not parse whole is left in the file as it is: rewriting the part that
    // was read would drop the rest.
    UseXmp = S.UpdateXMP && !Xmp.ParseStopped();
    return true;
}

void TWriteBack::PrepareBlocks() {
    HadExif = Exif.IsValid();
    IptcInUse = Iptc.IsValid();
    // An IPTC block already in the file is used whatever this setting says. A new one is started
    // only when the setting allows it and there is something to put in: a rating of at least 1, a
    // caption, keywords or a chosen date.
    if (!IptcInUse && S.UpdateIPTC2) {
        IptcInUse = (S.psExportRatings && P.GetRating() >= 1) ||
                    (S.psExportCaptions && !P.caption.isEmpty()) ||
                    (S.psExportKeywords && !P.FKeywordList.isEmpty()) || S.UpdateIPTCDateCreated() ||
                    S.UpdateIPTCDigitalCreationDate() || S.UpdateIPTCReleaseDate();
    }
    // The comparisons read and write EXIF without testing for it, so there has to be a block from
    // here on. IPTC gets one only when in use, which is why each IPTC access below is behind
    // IptcInUse.
    Exif.EnsureHandle();
    if (IptcInUse) {
        Iptc.EnsureHandle();
    }
}

bool TWriteBack::Compare() {
    // Has to run first: the comparisons rely on the handles and flags it sets. Each of them both
    // tests and stores, so by the end the metadata objects hold what the merge will write.
    PrepareBlocks();
    CompareLocation();
    const TDateTime pictDate = P.Data.pict_date;
    // The date texts are made once here for CompareDates. A picture without a date gives empty
    // texts, which clear the chosen fields in the file.
    IptcDate =
        pictDate == 0 ? QString() : FormatDateTime(QStringLiteral("yyyyMMdd"), pictDate, UsaFormatSettings);
    // The offset suffix is fixed: 13:45:07 becomes "134507+0000". The comparison covers the whole
    // text, so a file holding the same time with another suffix counts as different.
    IptcTime = pictDate == 0
                   ? QString()
                   : FormatDateTime(QStringLiteral("HHmmss"), pictDate, UsaFormatSettings) + "+0000";
    ExifDate = ExifDateText(pictDate);
    CompareDimensions();
    if (S.psExportAuthor) {
        CompareAuthor();
    }
    if (S.psExportCopyright) {
        CompareCopyright();
    }
    if (S.psExportComments) {
        CompareComment();
    }
    StampXmp();
    if (S.psExportCaptions) {
        CompareCaption();
    }
    if (S.psExportRatings) {
        CompareRating();
    }
    if (S.psExportKeywords) {
        CompareKeywords();
    }
    if (S.psExportDates) {
        CompareDates();
    }
    return Changed;
}

void TWriteBack::CompareLocation() {
    TXMPExifNameSpace* ns = UseXmp ? Xmp.GetExifNameSpace() : nullptr;
    if (!P.HasGPSLocation()) {
        // The record has no location, so one in the file is removed, from EXIF and XMP
        // independently: either may hold one without the other.
        if (Exif.HasGPS()) {
            Exif.ClearGPS();
            Changed = GpsRemoved = true;
        }
        if (ns && (ns->GPSLatitude->SetFlag || ns->GPSLongitude->SetFlag)) {
            // Latitude and longitude decide whether there is a location; the altitude and its
            // reference are cleared with them so that no stray height stays behind.
            for (TXMPValue* value :
                 {static_cast<TXMPValue*>(ns->GPSLatitude), static_cast<TXMPValue*>(ns->GPSLongitude),
                  static_cast<TXMPValue*>(ns->GPSAltitude), static_cast<TXMPValue*>(ns->GPSAltitudeRef)}) {
                value->Clear();
            }
            Changed = GpsRemoved = true;
        }
        return;
    }
    // Latitude and longitude decide this rewrite, and all four XMP values are then written as one
    // set. The latitude's flag is tested first, so an absent position is never taken for a match.
    if (ns &&
        !(ns->GPSLatitude->SetFlag && FloatsEqual(XMPToLatitude(ns->GPSLatitude->Value), P.gps_latitude) &&
          FloatsEqual(XMPToLongitude(ns->GPSLongitude->Value), P.gps_longitude))) {
        ns->GPSLatitude->SetValue(LatitudeToXMP(P.gps_latitude));
        ns->GPSLongitude->SetValue(LongitudeToXMP(P.gps_longitude));
        int reference = 0;
        // FloatToRational fills reference as well, so this call has to come before the reference
        // is stored.
        ns->GPSAltitude->SetValue(FloatToRational(P.gps_altitude, reference));
        ns->GPSAltitudeRef->SetValue(reference);
        Changed = true;
    }
    // Selectors: 25/0 altitude, 26/1 longitude, 27/2 latitude (reading / writing).
    const double values[] = {P.gps_altitude, P.gps_longitude, P.gps_latitude};
    for (int i = 0; i < 3; ++i) {
        if (!FloatsEqual(Exif.GetDoubleValue(25 + i), values[i])) {
            // An altitude of 0 is stored as an empty value. Longitude and latitude of 0 are real
            // positions and are stored as numbers.
            Exif.SetVariantValue(i, i == 0 && values[i] == 0 ? TGpsValue() : TGpsValue(values[i]));
            Changed = true;
        }
    }
}

void TWriteBack::CompareDimensions() {
    const qint32 width = P.Data.width;
    const qint32 height = P.Data.height;
    if (width <= 0 || height <= 0) {
        return; // a record that was never measured has nothing to say about the file
    }
    // A file without EXIF gets its dimensions filled into the new block without raising Changed:
    // they go along if something else causes a rewrite but don't cause one themselves.
    if (!HadExif) {
        Exif.SetIntegerValue(5, width);
        Exif.SetIntegerValue(6, height);
    }
    bool missing = true;
    try {
        // Selectors 5 and 6 are width and height. Only absent values count: dimensions already in
        // the file are kept even where they differ from the record's.
        missing = Exif.GetIntegerValue(5) == 0 || Exif.GetIntegerValue(6) == 0;
    } catch (const std::exception&) {
        // Dimensions that cannot be read count as missing and are written again below.
    }
    if (missing) {
        Exif.SetIntegerValue(5, width);
        Exif.SetIntegerValue(6, height);
        Changed = true;
    }
}

void TWriteBack::CompareAuthor() {
    const QString author = P.author.trimmed();
    if (UseXmp) {
        TXMPString* artist = Xmp.GetTiffNameSpace()->Artist;
        TXMPStringSeq* creator = Xmp.GetDCNameSpace()->creator;
        if (author.isEmpty()) {
            // The two XMP fields are kept as a pair: if either is set, both are cleared, and
            // below, if either differs, both are written.
            if (artist->SetFlag || creator->SetFlag) {
                artist->Clear();
                creator->Clear();
                Changed = true;
            }
        } else if (artist->Value != author || creator->GetFirstValue() != author) {
            artist->SetValue(author);
            // The creator is a list and Add appends, so it is cleared first; otherwise the
            // previous names would stay beside the new one.
            creator->Clear();
            creator->Add(author);
            Changed = true;
        }
    }
    if (Exif.GetStringValue(12) != author) {
        Exif.SetStringValue(12, author);
        Changed = true;
    }
    if (!IptcInUse) {
        return;
    }
    const int byLines = Iptc.GetShortValue(0);
    if (author.isEmpty()) {
        if (byLines > 0) {
            ClearIptcList(Iptc, 0, &TCvIPTCMetaData::SetByLine);
            // Reached only with an author present. A file with two by-lines is rewritten even when
            // the first already matches: both are emptied, then the author goes in at index 0.
            Changed = true;
        }
    } else if (byLines != 1 || Iptc.GetByLine(0).trimmed() != author) {
        // Other by-lines go too, so the file ends with exactly the record's author.
        ClearIptcList(Iptc, 0, &TCvIPTCMetaData::SetByLine);
        Iptc.SetByLine(0, author);
        Changed = true;
    }
}

void TWriteBack::CompareCopyright() {
    const QString& copyright = P.copyright;
    if (Exif.GetStringValue(11) != copyright) {
        Exif.SetStringValue(11, copyright);
        Changed = true;
    }
    if (UseXmp) {
        TXMPAlt* rights = Xmp.GetDCNameSpace()->rights;
        TXMPAlt* tiffCopyright = Xmp.GetTiffNameSpace()->Copyright;
        if (copyright.isEmpty()) {
            if (rights->SetFlag || tiffCopyright->SetFlag) {
                rights->Clear();
                tiffCopyright->Clear();
                Changed = true;
            }
        } else if (rights->GetFirstValue() != copyright || tiffCopyright->GetFirstValue() != copyright) {
            // Both alternatives are emptied before the text is added, so neither keeps an earlier
            // entry in front of the new one.
            for (TXMPAlt* alt : {rights, tiffCopyright}) {
                alt->Clear();
                alt->Add(copyright);
            }
            Changed = true;
        }
    }
    if (IptcInUse && Iptc.GetStringValue(6) != copyright) {
        Iptc.SetStringValue(6, copyright);
        Changed = true;
    }
}

void TWriteBack::CompareComment() {
    const QString& comment = P.comment;
    if (Exif.GetUserComment() != comment) {
        Exif.SetUserComment(comment);
        Changed = true;
    }
    if (!UseXmp) {
        return;
    }
    TXMPAlt* description = Xmp.GetDCNameSpace()->description;
    // EXIF above holds the comment as typed while XMP holds it trimmed. The test trims as well,
    // since otherwise a comment ending in a space would differ on every save.
    if (!comment.isEmpty() && description->GetFirstValue() != comment.trimmed()) {
        description->Clear();
        description->Add(comment.trimmed());
        Changed = true;
    } else if (comment.isEmpty() && description->SetFlag) {
        description->Clear();
        Changed = true;
    }
}

// Written with every rewrite, but never a reason for one.
void TWriteBack::StampXmp() {
    if (!UseXmp) {
        return;
    }
    TXMPXMPNameSpace* ns = Xmp.GetXMPNameSpace();
    ns->CreatorTool->SetValue(QStringLiteral("Corvane Ambrelis Pro"));
    // The save time must already be in the record: PrepareMetadataWrite sets it before it calls
    // Compare.
    ns->MetadataDate->DateValue.SetLocalDateTime(P.exif_save_dt);
    ns->ModifyDate->DateValue.SetLocalDateTime(P.exif_save_dt);
}

void TWriteBack::CompareCaption() {
    const QString caption = P.caption.trimmed();
    if (Exif.GetStringValue(0) != caption) {
        Exif.SetStringValue(0, caption);
        Changed = true;
    }
    if (UseXmp) {
        TXMPAlt* title = Xmp.GetDCNameSpace()->title;
        if (title->GetFirstValue() != caption) {
            title->Clear();
            title->Add(caption);
            Changed = true;
        }
    }
    // The stored text keeps the caption's surrounding spaces, while the test trims both sides, so
    // those spaces don't make the next save see a difference.
    if (IptcInUse && Iptc.GetStringValue(7).trimmed() != caption) {
        Iptc.SetStringValue(7, P.caption);
        Changed = true;
    }
}

void TWriteBack::CompareRating() {
    const int rating = P.GetRating();
    if (IptcInUse) {
        // An unrated picture has empty urgency text rather than a number, so taking a rating away
        // also empties the field in the file.
        const QString urgency = rating == 0 ? QString() : QString::number(RatingToIptcUrgency(rating));
        if (Iptc.GetStringValue(8) != urgency) {
            Iptc.SetStringValue(8, urgency);
            Changed = true;
        }
    }
    TXMPInteger* xmpRating = UseXmp ? Xmp.GetXMPNameSpace()->Rating : nullptr;
    if (xmpRating && xmpRating->Value != rating) {
        xmpRating->SetValue(rating);
        Changed = true;
    }
}

void TWriteBack::CompareKeywords() {
    const QStringList keywords = UniqueKeywords(P.FKeywordList);
    TXMPStringBag* subject = UseXmp ? Xmp.GetDCNameSpace()->subject : nullptr;
    // With XMP not in use this is false and IPTC alone decides. With neither in use nothing
    // differs and the method returns without a change.
    bool differ = subject && !SameKeywords(subject->Items, keywords);
    // IPTC is read only while no difference is known. One differing list is enough, since both are
    // rewritten from the same keywords below and end up alike.
    if (!differ && IptcInUse) {
        QStringList fileKeywords;
        const int count = Iptc.GetShortValue(1);
        for (int i = 0; i < count; ++i) {
            fileKeywords << Iptc.GetKeyword(i);
        }
        differ = !SameKeywords(fileKeywords, keywords);
    }
    if (!differ) {
        return;
    }
    Changed = true;
    if (subject) {
        subject->Clear();
    }
    if (IptcInUse) {
        // Emptying the old entries first matters when the list shrinks: going from five keywords
        // to two, the loop below sets only indexes 0 and 1.
        ClearIptcList(Iptc, 1, &TCvIPTCMetaData::SetKeyword);
    }
    for (int i = 0; i < keywords.size(); ++i) {
        if (IptcInUse) {
            Iptc.SetKeyword(i, keywords.at(i));
        }
        if (subject) {
            subject->Add(keywords.at(i));
        }
    }
}

void TWriteBack::CompareDates() {
    const TDateTime pictDate = P.Data.pict_date;
    if (UseXmp) {
        TXMPExifNameSpace* ns = Xmp.GetExifNameSpace();
        if (pictDate == 0) {
            // The original date stands for both: when it is set, the digitized date is cleared
            // with it.
            if (ns->DateTimeOriginal->SetFlag) {
                ns->DateTimeOriginal->Clear();
                ns->DateTimeDigitized->Clear();
                Changed = true;
            }
        } else if (!ns->DateTimeOriginal->SetFlag ||
                   !DateTimesEqual(ns->DateTimeOriginal->DateValue.GetLocalDateTime(), pictDate)) {
            // date_accuracy 1 is month and year, 2 the year alone.
            const quint8 accuracy = P.Data.date_accuracy;
            // The precision counts the date's parts from the year down: accuracy 1 gives 2 (year
            // and month), accuracy 2 gives 1 (year), and other values give 5.
            const uint8_t precision = accuracy == 1 ? 2 : accuracy == 2 ? 1 : 5;
            for (TXMPDate* date : {ns->DateTimeOriginal, ns->DateTimeDigitized}) {
                date->DateValue.SetLocalDateTime(pictDate);
                date->DateValue.Precision = precision;
            }
            Changed = true;
        }
    }
    // The save time is stored without raising Changed. It is new at each save, so treating it as a
    // difference would rewrite the file every time. Otherwise the picture's own date is compared
    // as usual.
    if (S.psSetEXIFModifiedDate) {
        Exif.SetStringValue(6, ExifDateText(P.exif_save_dt));
    } else if (S.UpdateExifDateTime() && Exif.GetStringValue(6) != ExifDate) {
        Exif.SetStringValue(6, ExifDate);
        Changed = true;
    }
    const struct {
        bool Chosen;
        int Selector;
    } exifDates[] = {{S.UpdateExifDateTimeDigitized(), 5}, {S.UpdateExifDateTimeOriginal(), 4}};
    // Each date is tested by itself, so only those chosen in the settings are touched; the others
    // keep what the file holds.
    for (const auto& d : exifDates) {
        if (d.Chosen && Exif.GetStringValue(d.Selector) != ExifDate) {
            Exif.SetStringValue(d.Selector, ExifDate);
            Changed = true;
        }
    }
    if (IptcInUse) {
        // The argument is the selector of the date; its time is the next one up, so the pairs are
        // 0/1, 2/3 and 4/5.
        CompareIptcDate(S.UpdateIPTCDateCreated(), 0);
        CompareIptcDate(S.UpdateIPTCDigitalCreationDate(), 2);
        CompareIptcDate(S.UpdateIPTCReleaseDate(), 4);
    }
}

void TWriteBack::CompareIptcDate(bool chosen, int dateSelector) {
    if (chosen && (Iptc.GetStringValue(dateSelector) != IptcDate ||
                   Iptc.GetStringValue(dateSelector + 1) != IptcTime)) {
        // Date and time are written together even when just one differs, so the pair always
        // describes the same moment.
        Iptc.SetStringValue(dateSelector, IptcDate);
        Iptc.SetStringValue(dateSelector + 1, IptcTime);
        Changed = true;
    }
}

QString TWriteBack::Diagnostics() const {
    return WriteBackDiagnostics(LastError, File, SizeBefore, Temp);
}

void TWriteBack::FailAt(const QString& place) {
    // The text is put together before the temporary file is removed, so that it can still report
    // that file's size.
    const QString text = "Error at: " + place + kCrLf + Diagnostics();
    DebugBox(QStringLiteral("Error"), text);
    QFile::remove(Temp);
    throw ECvPlainError(text);
}

void TWriteBack::Prepare(const QString& backupFile, TPreparedMetadataWrite& prepared, TMetadataSync sync) {
    // Set before anything can fail, so NoteMetadataBackup can tell that the write got as far as
    // the backup step.
    prepared.Started = true;
    if (!backupFile.isEmpty()) {
        // Has to be worked out before SaveBackupFile, since afterwards the file may exist because
        // of this very call. An older backup or a record marked deleted leaves it false.
        prepared.BackupMade = P.Data.deleted == 0 && !SafeFileExists(StoredPathToOsPath(backupFile));
        P.SaveBackupFile(backupFile);
    }
    P.SavePreCrc();
    Target = ReplacedFileOf(File);
    // Date and size are read from the old file before the replacement exists: the date goes onto
    // the new file, the size into the diagnostics.
    const TDateTime fileDate = GetFileDate(Target);
    SizeBefore = GetFileSizeRetry(Target, WriteBackHooks().Wait);
    prepared.SizeBefore = SizeBefore;
    if (GpsRemoved) {
        Exif.SetGPSSaveEnabled(false);
    }
    // A picture that vanished meanwhile is not brought back by the rewrite.
    prepared.Prepared = std::make_shared<SafeFileReplace>(
        Target, SafeReplaceOptions{.Suffix = ExtractFileExt(Target),
                                   .Rule = SafeTargetRule::MustExist,
                                   .SyncFolder = sync == TMetadataSync::Whole,
                                   .HoldReplaced = sync == TMetadataSync::Started});
    Temp = prepared.Prepared->TempPath();
    // Returns only after a successful merge; failure throws. The test after it catches a merge
    // that reported success but left no file or an empty one.
    Merge();
    if (!QFileInfo(Temp).exists() || QFileInfo(Temp).size() <= 0) {
        FailAt(QStringLiteral("before copy"));
    }
    // The file keeps its date: the rename carries the new file's date along. The sync and the
    // checksum are the slow part of a write; here they stay off the thread that puts it in place.
    SetFileDate(Temp, fileDate);
    // Whole finishes the sync before returning. Otherwise it is merely started, and
    // SyncMetadataWrite can be called to complete it before the commit.
    if (sync == TMetadataSync::Whole) {
        prepared.Prepared->Sync();
    } else {
        prepared.Prepared->StartSync();
    }
    // The name test keeps a checksum left for another file from being used; without a match the
    // new file is read instead. A failed read leaves CrcOk false, and the commit then stores 0.
    if (MergedChecksum && MergedChecksum->File == Temp) {
        prepared.Crc = MergedChecksum->Crc;
        prepared.CrcOk = true;
    } else {
        prepared.CrcOk = FileCrc32(Temp, prepared.Crc);
    }
    // Dropped once used, so it can't be taken for the checksum of a later write on this thread.
    MergedChecksum.reset();
    // Set last: if any step above throws, the result still says there is nothing to put in place.
    prepared.Changed = true;
}

void TWriteBack::Merge() {
    QString errorText;
    TXMP* xmp = UseXmp ? &Xmp : nullptr;
    for (int attempt = 1; attempt <= Tries(); ++attempt) {
        // Cleared before each try, so a checksum from an earlier one can't be paired with what
        // this try writes.
        MergedChecksum.reset();
        if (WriteBackHooks().Merge(Target, Temp, Exif, Iptc, xmp, errorText)) {
            if (attempt > 1) {
                DebugBox(QStringLiteral("Retry fixed"),
                         "Merge failed on prior tries, but succeeded on try: " + QString::number(attempt));
            }
            return;
        }
        DebugBox(QStringLiteral("ImgBox.MergeMetadata failed"), "Merge Failed(" + QString::number(attempt) +
                                                                    ") piErr: " + errorText + kCrLf +
                                                                    Diagnostics());
        // The pause follows each failed try, the last one included: three tries wait 6 seconds in
        // all before the error is raised.
        Wait(2000);
    }
    // Looks at the file itself, while pic_format is what the record says. The two can disagree,
    // and the message names both.
    const bool jfif = P.IsJfifFile();
    DebugBox(QStringLiteral("Error"),
             QStringLiteral("Error in mergeMetaData call (valid_jpeg=") + (jfif ? "-1" : "0") +
                 ",pfmt=" + PicFormatEnumToStr(TPicFormatEnum(P.Data.pic_format)) + "):" + errorText);
    QFile::remove(Temp);
    if (P.Data.pic_format != pfmt_JPG) {
        FailAt("ImgBox.MergeMetadata failed(pf!=jpg) polyimage error - " + errorText);
    }
    // Also a JPEG-named file that is no JPEG: its failure is reported, never taken for a success.
    FailAt(QStringLiteral("ImgBox.MergeMetadata failed(pf=jpg,") + (jfif ? "isjpeg" : "notjpeg") +
           ") polyimage error - " + errorText);
}

// Puts the rewritten file in place, tried as often as the merge.
void ReplaceFile(SafeFileReplace& replace, const QString& file, qint64 sizeBefore) {
    const int tries = std::max(1, MergeMetaDataRetryCount);
    int lastError = 0;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        try {
            // Only a SafeFileError leads to another try; any other exception leaves the loop at
            // once.
            replace.Commit();
            if (attempt > 1) {
                DebugBox(QStringLiteral("Retry fixed"),
                         "Copy failed on prior tries, but succeeded on try: " + QString::number(attempt));
            }
            return;
        } catch (const SafeFileError& e) {
            lastError = e.Error(); // shown by the diagnostics below
        }
        DebugBox(QStringLiteral("ImgBox.MergeMetadata failed"),
                 "Copy Failed(" + QString::number(attempt) + ")" + kCrLf +
                     WriteBackDiagnostics(lastError, file, sizeBefore, replace.TempPath()));
        WriteBackHooks().Wait(2000);
    }
    // Reached only when all tries failed. The last error is used, so an earlier, different cause
    // shows up in the debug boxes alone.
    const QString text = "Error at: copying file failure" + kCrLf +
                         WriteBackDiagnostics(lastError, file, sizeBefore, replace.TempPath());
    DebugBox(QStringLiteral("Error"), text);
    // The temporary file goes with the replacement.
    throw ECvPlainError(text);
}

// The record's message for a write-back that failed.
[[noreturn]] void RaiseWriteBackError(const TPict& pict, const std::exception& e) {
    throw ECvException::CreateFromException(e, "Unable to rewrite image with updated metadata: " +
                                                   pict.FileName() + kCrLf + "(" + ExceptionMessage(e) + ")");
}

} // namespace

namespace {

TWriteBackHooks DefaultHooks() {
    TWriteBackHooks hooks;
    hooks.Wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    hooks.Merge = [](const QString& source, const QString& dest, TCvExifMetaData& exif, TCvIPTCMetaData& iptc,
                     TXMP* xmp, QString& errorText) {
        quint32 crc = 0;
        const bool merged = TCvImageBox::MergeMetadata(source, dest, exif, iptc, xmp, errorText, &crc);
        if (merged) {
            // Left only after a successful merge and under the name of the file written, which is
            // what Prepare compares.
            MergedChecksum = TMergedChecksum{dest, crc};
        }
        return merged;
    };
    return hooks;
}

// The file's EXIF orientation and the turn that makes it upright: rotation code and result.
struct TUprightTurn {
    qint32 Code;
    int Result;
};

// Orientation 6 gives a clockwise turn and result 1. All values other than 3, 6 and 8, the
// mirrored ones included, give code -1, on which the caller copies the file unturned and returns
// 0.
TUprightTurn UprightTurn(qint32 orientation) {
    switch (orientation) {
    case 3:
        return {TCvImageBox::RotateHalfTurn, 2};
    case 6:
        return {TCvImageBox::RotateClockwise, 1};
    case 8:
        return {TCvImageBox::RotateCounterClockwise, 3};
    default:
        return {-1, 0};
    }
}

} // namespace

TWriteBackHooks& WriteBackHooks() {
    // Created at the first call and shared by all threads. Callers get a reference, so a hook that
    // is replaced stays so until ResetWriteBackHooks.
    static TWriteBackHooks hooks = DefaultHooks();
    return hooks;
}

void ResetWriteBackHooks() {
    WriteBackHooks() = DefaultHooks();
}

int FileOrientation(const QString& fileName) {
    TCvExifMetaData exif;
    TCvImageBox::GetImageFileMetadata(fileName, 0, 0, &exif, nullptr, nullptr);
    // A file without an orientation reads as 0 and is reported as 1, upright, so callers need no
    // separate case for it.
    return std::max(1, int(exif.GetShortValue(9)));
}

int AutoRotateFileUsingOrientation(const QString& source, const QString& dest) {
    return CvGuard("AutoRotateFileUsingOrientation: ", [&] {
        const int tries = std::max(1, MergeMetaDataRetryCount);
        // A turn in place replaces the file only as it was when its orientation was read: a file
        // another program (or computer) turned or changed meanwhile is never turned again.
        SafeReplaceOptions options{.Suffix = ExtractFileExt(source)};
        // Only a turn in place needs this condition: with a separate destination the source stays
        // as it is, and repeating the turn gives the same result.
        if (source == dest) {
            options.Unchanged = RegularFileIdentity(source);
            if (!options.Unchanged) {
                throw ECvPlainError("Not a regular file: " + source);
            }
        }
        // Read after the identity above, and the order matters: a change between the two steps is
        // then noticed at the commit, whereas the other way round it would slip through.
        const TUprightTurn turn = UprightTurn(FileOrientation(source));
        SafeFileReplace replace(dest, options);
        const QString temp = replace.TempPath();
        QString errorText;
        bool done = false;
        for (int attempt = 1; attempt <= tries && !done; ++attempt) {
            // An upright picture is still copied, so dest ends up with the picture whether or not
            // a turn was needed.
            done = turn.Code < 0
                       ? CopyInto(source, temp, errorText)
                       // Lossless only: a picture whose size is no whole number of blocks is
                       // refused rather than trimmed at its edges.
                       : TCvImageBox::RotateImageFileEx(source, temp, turn.Code, 0, false, true, errorText);
        }
        if (!done) {
            throw ECvPlainError("Error rotating file. Error: " + errorText);
        }
        int error = 0;
        for (int attempt = 1; attempt <= tries; ++attempt) {
            try {
                replace.Commit();
                return turn.Result;
            } catch (const SafeFileError& e) {
                // Another try can't help here: the file is no longer the one whose orientation was
                // read, so the turned copy must not replace it.
                if (e.Error() == ESTALE) {
                    throw ECvPlainError(QString::fromUtf8(e.what()));
                }
                error = e.Error(); // reported below once the tries run out
            }
            WriteBackHooks().Wait(500);
        }
        throw ECvPlainError("copying file failure " + SystemErrorText(error));
    });
}

void PrepareMetadataWrite(TPict& copy, const TPicSettings& settings, const QString& backupFile,
                          TPreparedMetadataWrite& prepared, TDateTime saveTime, TMetadataSync sync) {
    // Starts from an empty result, so nothing from an earlier write, such as an old replacement or
    // its checksum, can be committed by mistake.
    prepared = TPreparedMetadataWrite();
    prepared.SaveTime = saveTime != 0 ? saveTime : copy.GetLocalModDate();
    // Has to be set before Compare, which copies it into the XMP stamps and, if chosen, the EXIF
    // modification date.
    copy.exif_save_dt = prepared.SaveTime;
    try {
        TWriteBack writeBack(copy, settings);
        // Without a readable file or a difference, Prepare is not run: no backup is made, Changed
        // stays false and Prepared stays empty.
        if (writeBack.ReadFile() && writeBack.Compare()) {
            writeBack.Prepare(backupFile, prepared, sync);
        }
    } catch (const std::exception& e) {
        prepared.Changed = false;
        prepared.Prepared.reset(); // takes its temporary file along
        RaiseWriteBackError(copy, e);
    }
}

void SyncMetadataWrite(const TPict& copy, TPreparedMetadataWrite& prepared) {
    // Prepared holds a replacement only when Changed is true, so this test also guards the call
    // below.
    if (!prepared.Changed) {
        return;
    }
    try {
        prepared.Prepared->Sync();
    } catch (const std::exception& e) {
        prepared.Changed = false;
        prepared.Prepared.reset(); // takes its temporary file along
        RaiseWriteBackError(copy, e);
    }
}

bool CommitMetadataWrite(TPict& pict, TPreparedMetadataWrite& prepared) {
    const bool requested = pict.exif_upd_req;
    // The request is cleared even when there is nothing to write, because file and record then
    // already agree. Only a failed replacement puts it back.
    pict.exif_upd_req = false;
    pict.SetModified(true);
    pict.exif_save_dt = prepared.SaveTime;
    if (!prepared.Changed) {
        return false;
    }
    // Done before the replacement, so that a backup already on disk is noted in the record even
    // when the file cannot be put in place.
    NoteMetadataBackup(pict, prepared);
    try {
        ReplaceFile(*prepared.Prepared, pict.FileName(), prepared.SizeBefore);
        const QString target = prepared.Prepared->TargetPath();
        qint64 size = 0;
        TDateTime writeTime = 0;
        // Size and time are read back from the new file, so the record matches what is on disk now
        // and the write isn't later taken for a change from outside.
        GetFileSizeAndWriteTimeUtc(target, size, writeTime);
        pict.SetFileDate(writeTime);
        pict.SetFilesize(size);
        pict.SetCrc(prepared.CrcOk ? qint32(prepared.Crc) : 0);
    } catch (const std::exception& e) {
        // The file is unchanged: the request stays, so a later save tries again.
        pict.exif_upd_req = requested;
        RaiseWriteBackError(pict, e);
    }
    return true;
}

void NoteMetadataBackup(TPict& pict, const TPreparedMetadataWrite& prepared) {
    // As the backup routine of the picture does it, on the record's own thread.
    if (prepared.Started) {
        // Prepare may have worked on a copy of the record, so the step is repeated here for the
        // record itself.
        pict.SavePreCrc();
    }
    if (prepared.BackupMade) {
        pict.SetOrigExt(ExtractFileExt(pict.FileName()));
        pict.MarkModified();
    }
}

bool WriteMetadataToFile(TPict& pict, const TPicSettings& settings, const QString& backupFile,
                         TDateTime saveTime) {
    // Both halves run one after the other on the same record. Commit is not reached when the
    // preparation throws, which is why the request is still set then.
    TPreparedMetadataWrite prepared;
    try {
        PrepareMetadataWrite(pict, settings, backupFile, prepared, saveTime);
    } catch (...) {
        // The file is unchanged and the request stays; the record still counts as changed.
        pict.SetModified(true);
        throw;
    }
    return CommitMetadataWrite(pict, prepared);
}

bool RotateOrFlip(TPict& pict, int direction) {
    // Nonzero only while the transformation runs: 1 for direction 0 and 2 for the others. It goes
    // back to 0 on success and on failure alike.
    pict.FTransformState = direction != 0 ? 2 : 1;
    try {
        CvGuard("Pict.RotateOrFlip: ", [&] {
            // Indexed by direction: 0 clockwise, 1 counterclockwise, 2 vertical flip, 3 horizontal
            // flip. The range test has to stay ahead of the lookup.
            static const qint32 codes[] = {TCvImageBox::RotateClockwise, TCvImageBox::RotateCounterClockwise,
                                           TCvImageBox::FlipVertical, TCvImageBox::FlipHorizontal};
            if (direction < 0 || direction > 3) {
                throw ECvException("Unable to transform picture (unknown transform " +
                                   QString::number(direction) + ") :" + pict.FileName());
            }
            const QString target = ReplacedFileOf(pict.FileName());
            // Read before the file is rewritten, so that it can be put back and the turn doesn't
            // show as a new file date.
            const TDateTime fileDate = GetFileDate(target);
            const bool afterOrientation = PicSettings && PicSettings->UseAutoRotate;
            QString errorText;
            if (!TCvImageBox::RotateImageFileEx(target, target, codes[direction], -1, afterOrientation, true,
                                                errorText)) {
                throw ECvException("Unable to transform picture (" + errorText + ") :" + pict.FileName());
            }
            ::SetFileDate(target, fileDate);
        });
    } catch (...) {
        pict.FTransformState = 0;
        throw;
    }
    pict.FTransformState = 0;
    // Reached only after success, so a failed turn leaves the record's modification date alone.
    // Failure is raised, and the return value is always true.
    pict.Data.mod_dt = NowUtc();
    return true;
}
