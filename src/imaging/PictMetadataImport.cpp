// The picture record's metadata read from files: the import of an opened image's values with
// their precedence of XMP, EXIF and IPTC, the camera date text, the property panel's texts
// and the searchable metadata lists, and the information of PDF documents.
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/PictureModule.h"
#include "imaging/LibImageBox.h"
#include "imaging/PictMetadata.h"
#include "imaging/xmp/LibXMP.h"
#include "platform/pdf/PdfDocument.h"

#include <cmath>

namespace {

// The IPTC urgency 1 (most urgent) .. 5 as a rating 5 .. 1; anything else 0.
int IptcUrgencyToRating(const QString& urgency) {
    // Text that is no number becomes 0 and so falls outside the range. Urgency 1 gives 6 - 1 = 5
    // stars, 5 gives 1, and 8 gives 0.
    const int value = StrToIntDefTrim(urgency, 0);
    return value >= 1 && value <= 5 ? 6 - value : 0;
}

// Coordinates come from files of any origin: a value that no place on earth has is ignored.
bool IsValidCoordinate(double value, double limit) {
    // The finite test comes first in meaning too: infinity and NaN are refused whatever the limit.
    // The limit itself is allowed, so latitude 90 and longitude 180 pass.
    return std::isfinite(value) && std::abs(value) <= limit;
}

bool IsValidCoordinate(const TGpsValue& value, double limit) {
    return value && IsValidCoordinate(*value, limit);
}

// Cameras with an unset clock write years such as 0 or 9999 (or a time on day 0), damaged
// files anything: a date before photography existed or after next year is no picture date.
TDateTime PlausiblePictureDate(TDateTime date) {
    // A floor of 0 catches both the empty date and a bare time such as 0.5, noon on day 0.
    if (!std::isfinite(date) || std::floor(date) == 0) {
        return 0;
    }
    // The lower bound is fixed and computed once, while the current year is read on each call.
    // During 2024 the upper bound is 1 January 2026, so the last accepted day is 31 December 2025.
    static const TDateTime first = EncodeDate(1826, 1, 1);
    return date >= first && date < EncodeDate(CurrentYear() + 2, 1, 1) ? date : 0;
}

// The caption ignore list: "%text" drops captions holding the text, other lines drop equal
// captions; both without regard to case or surrounding blanks.
bool IsIgnoredCaption(const QString& caption, const QStringList& lines) {
    const QString upper = caption.toUpper().trimmed();
    for (const QString& line : lines) {
        const QString pattern = line.toUpper();
        if (pattern.startsWith(u'%')) {
            const QString part = pattern.mid(1);
            // A line of just "%" is skipped, since every caption contains the empty text and would
            // be dropped. "%dsc" drops "DSC_0012", because both sides are in upper case.
            if (!part.isEmpty() && upper.contains(part)) {
                return true;
            }
        } else if (!pattern.trimmed().isEmpty() && upper == pattern.trimmed()) {
            return true;
        }
    }
    return false;
}

// Picks between an EXIF and an IPTC text: with EXIF primary the IPTC text only fills an empty
// EXIF text, otherwise a non-empty IPTC text wins.
QString Preferred(const QString& exifText, const QString& iptcText, bool exifPrimary) {
    if (exifPrimary) {
        return exifText.isEmpty() ? iptcText : exifText;
    }
    return iptcText.isEmpty() ? exifText : iptcText;
}

// One import of an opened image into a record; each step reads the sources it needs.
class TMetadataImport {
public:
    // Holds references only: the record, the box and the settings must outlive the import, and the
    // three metadata objects belong to the box. Overwrite lets a file's value replace one the
    // record already has; XmpFirst lets XMP be read at all and puts it before EXIF and IPTC.
    TMetadataImport(TPict& pict, TCvImageBox& box, const TPicSettings& settings)
        : P(pict), Box(box), S(settings), Exif(box.GetExif()), Iptc(box.GetIPTC()), Xmp(box.GetXMP()),
          Overwrite(settings.psImportMethod3), XmpFirst(settings.ImportFromXMP) {}

    // These steps use record setters that can ask for a write-back, so the caller saves the
    // request flag before and restores it afterwards.
    void Run() {
        const QString cameraDate = Box.ImageCameraDate();
        ImportCamera();
        ImportDate(cameraDate);
        ImportRating();
        ImportOrientation();
        ImportKeywords();
        ImportCaption();
        ImportAuthor();
        ImportCopyright();
        ImportComment();
    }

    // Kept out of Run because it assigns the position fields directly and needs no protection of
    // the write-back flag.
    void ImportGps();

private:
    // The field's own setting must be on; after that, a text already in the record is replaced
    // only with Overwrite.
    bool Wanted(bool setting, const QString& current) const {
        return setting && (Overwrite || current.isEmpty());
    }

    // Has no setting and does not look at Overwrite: make and model follow the file on each
    // import, also when it gives an empty text. XMP is chosen for each of the two separately.
    void ImportCamera() {
        TXMPTiffNameSpace* tiff = Xmp.GetTiffNameSpace();
        P.camera_make =
            StripOutNulls(XmpFirst && tiff->Make->SetFlag ? tiff->Make->Value : Exif.GetStringValue(13));
        P.camera_model =
            StripOutNulls(XmpFirst && tiff->Model->SetFlag ? tiff->Model->Value : Exif.GetStringValue(14));
    }

    void ImportDate(const QString& cameraDate) {
        if (!S.psImportDates || !(Overwrite || P.Data.pict_date == 0)) {
            return;
        }
        TDateTime date = 0;
        // The configured fields are tried in order and the first plausible date ends the loop. An
        // implausible one counts as 0, so a camera with an unset clock does not block the next
        // field.
        for (int i = 0; i < S.psImportDateFlds.size() && date == 0; ++i) {
            date = PlausiblePictureDate(GetDAteForPosition(i, S, Box));
        }
        TXMPDate* original = Xmp.GetExifNameSpace()->DateTimeOriginal;
        // The XMP date and then the camera date are fallbacks for when no configured field gave a
        // date.
        if (date == 0 && XmpFirst && original->SetFlag) {
            date = PlausiblePictureDate(original->DateValue.GetBaseDateTime());
        }
        if (date == 0 && !cameraDate.isEmpty()) {
            date = PlausiblePictureDate(GetImageBoxDate(cameraDate, 0));
        }
        // With no usable date the record keeps its old one, even with Overwrite.
        if (date != 0) {
            P.Data.pict_date = date;
        }
    }

    // Tries XMP, then the Microsoft rating, then the IPTC urgency; FRatingFound stops the later
    // sources. Overwrite plays no part here. When no source has a rating, the record's rating
    // stays and FRatingFound is left false.
    void ImportRating() {
        if (!S.psImportRatings) {
            return;
        }
        P.FRatingFound = false;
        TXMPInteger* rating = Xmp.GetXMPNameSpace()->Rating;
        TXMPMicrosoftPhoto1NameSpace* microsoft = Xmp.GetMicrosoftNameSpace();
        // A value outside 0 to 5, such as -1, is passed over and the next source gets its turn. A
        // rating of 0 counts as found.
        if (XmpFirst && rating->SetFlag && rating->Value >= 0 && rating->Value <= 5) {
            SetRating(rating->Value);
        }
        if (XmpFirst && !P.FRatingFound && microsoft->Rating->SetFlag) {
            SetRating(microsoft->GetRatingStars());
        }
        const QString urgency = Iptc.GetStringValue(8);
        if (!P.FRatingFound && !urgency.isEmpty()) {
            // An urgency that is present but not 1 to 5 still counts as found and sets the rating
            // to 0.
            SetRating(IptcUrgencyToRating(urgency));
        }
    }

    void SetRating(int rating) {
        P.SetRating(rating);
        P.FRatingFound = true;
    }

    // With automatic rotation the loaded image is upright already, so the file says how it lies.
    void ImportOrientation() {
        qint32 orientation = 0;
        if (Box.GetAutoRotateOnLoad()) {
            try {
                TCvExifMetaData fileExif;
                // Reads the EXIF straight from the file on disk; the null arguments leave out IPTC
                // and XMP.
                if (TCvImageBox::GetImageFileMetadata(P.FileName(), 0, 0, &fileExif, nullptr, nullptr)) {
                    orientation = fileExif.GetShortValue(9);
                }
            } catch (const std::exception&) {
                // An orientation the file does not give readably counts as not stated.
                orientation = 0;
            }
        } else if (Exif.IsValid()) {
            orientation = Exif.GetShortValue(9);
        }
        // A file without readable EXIF gives 0, which is stored as well. A value outside 0 to 15
        // leaves the record's orientation alone.
        if (orientation >= 0 && orientation <= 15) {
            P.SetOrientation(orientation);
        }
    }

    void ImportKeywords() {
        if (!S.psImportKeywords) {
            return;
        }
        TXMPStringBag* subject = Xmp.GetDCNameSpace()->subject;
        if (XmpFirst && subject->SetFlag) {
            // XMP keywords replace the record's list, while the IPTC branch below adds to it. A
            // subject that is set but empty therefore clears the list, and IPTC is not read.
            P.FKeywordList.clear();
            for (const QString& item : subject->Items) {
                AddKeyword(item);
            }
        } else if (Iptc.IsValid()) {
            const int count = Iptc.GetShortValue(1);
            for (int i = 0; i < count; ++i) {
                AddKeyword(Iptc.GetKeyword(i));
            }
        }
    }

    // Both sources pass through here, so blank entries and keywords already in the list are
    // dropped, including repeats within one file.
    void AddKeyword(const QString& text) {
        const QString keyword = StripOutNulls(text).trimmed();
        if (!keyword.isEmpty() && IndexOfText(P.FKeywordList, keyword) < 0) {
            P.FKeywordList.append(keyword);
        }
    }

    void ImportCaption() {
        if (!Wanted(S.psImportCaptions, P.caption)) {
            return;
        }
        TXMPAlt* title = Xmp.GetDCNameSpace()->title;
        // An XMP title that is set decides alone: when it is empty, EXIF and IPTC are not tried.
        QString text = XmpFirst && title->SetFlag
                           ? title->GetFirstValue()
                           : Preferred(Exif.GetStringValue(0), Iptc.GetStringValue(7), S.psImportExifPrimary);
        if (!text.isEmpty() && S.psIgnoreCaptions && IsIgnoredCaption(text, S.psIgnoreCaptionsVal)) {
            text.clear();
        }
        text = StripOutNulls(text);
        // An empty or ignored caption leaves the record's caption in place, even with Overwrite.
        if (!text.isEmpty()) {
            P.SetCaption(text);
        }
    }

    void ImportAuthor() {
        if (!Wanted(S.psImportAuthor, P.author)) {
            return;
        }
        QString text;
        if (XmpFirst) {
            TXMPString* artist = Xmp.GetTiffNameSpace()->Artist;
            TXMPStringSeq* creator = Xmp.GetDCNameSpace()->creator;
            // The creator is read only when the artist is not set. Whichever is chosen, an empty
            // text leads on to EXIF and IPTC below.
            text = artist->SetFlag ? artist->Value : creator->SetFlag ? creator->GetFirstValue() : QString();
        }
        if (text.isEmpty()) {
            // The by-line count is checked first, so that the first entry is asked for only when
            // there is one.
            const QString byLine = Iptc.GetShortValue(0) >= 1 ? Iptc.GetByLine(0) : QString();
            text = Preferred(Exif.GetStringValue(12), byLine, S.psImportExifPrimary);
        }
        // Stored even when empty: with Overwrite, a file that names no author clears the record's
        // author.
        P.SetAuthor(StripOutNulls(text));
    }

    void ImportCopyright() {
        if (!Wanted(S.psImportCopyright, P.copyright)) {
            return;
        }
        QString text;
        if (XmpFirst) {
            TXMPAlt* rights = Xmp.GetDCNameSpace()->rights;
            TXMPAlt* copyright = Xmp.GetTiffNameSpace()->Copyright;
            text = rights->SetFlag      ? rights->GetFirstValue()
                   : copyright->SetFlag ? copyright->GetFirstValue()
                                        : QString();
        }
        if (text.isEmpty()) {
            text = Preferred(Exif.GetStringValue(11), Iptc.GetStringValue(6), S.psImportExifPrimary);
        }
        P.SetCopyright(StripOutNulls(text));
    }

    void ImportComment() {
        if (!Wanted(S.psImportComments, P.comment)) {
            return;
        }
        TXMPAlt* description = Xmp.GetDCNameSpace()->description;
        QString text;
        // A description that is set wins even when empty; the EXIF user comment is read only
        // without one. IPTC is not a source for comments.
        if (XmpFirst && description->SetFlag) {
            text = description->GetFirstValue();
        } else if (Exif.IsValid()) {
            text = Exif.GetUserComment();
        }
        P.SetComment(StripOutNulls(text));
    }

    // True only when XMP gave a complete position, which then replaces all three fields without
    // regard to Overwrite. On false nothing was stored, and ImportGps turns to EXIF.
    bool ImportXmpGps() {
        TXMPExifNameSpace* ns = Xmp.GetExifNameSpace();
        if (!XmpFirst || !ns->GPSLatitude->SetFlag || !ns->GPSLongitude->SetFlag) {
            return false;
        }
        const double latitude = XMPToLatitude(ns->GPSLatitude->Value);
        const double longitude = XMPToLongitude(ns->GPSLongitude->Value);
        // The reference tells RationalToFloat how to take the altitude; without one 0 is passed.
        const double altitude = RationalToFloat(ns->GPSAltitude->Value,
                                                ns->GPSAltitudeRef->SetFlag ? ns->GPSAltitudeRef->Value : 0);
        // A coordinate of exactly 0 counts as missing here, so the EXIF position gets its chance.
        if (latitude == 0 || longitude == 0 || !IsValidCoordinate(latitude, 90) ||
            !IsValidCoordinate(longitude, 180)) {
            return false;
        }
        P.gps_latitude = latitude;
        P.gps_longitude = longitude;
        // An unusable altitude becomes 0 and does not cost the file its position.
        P.gps_altitude = std::isfinite(altitude) ? altitude : 0;
        return true;
    }

    // One EXIF GPS value into a record field: false when the file has none (the field is then 0).
    static bool TakeExifGps(const TGpsValue& value, double limit, double& field) {
        const bool present = IsValidCoordinate(value, limit);
        field = present ? *value : 0;
        return present;
    }

    TPict& P;
    TCvImageBox& Box;
    const TPicSettings& S;
    TCvExifMetaData& Exif;
    TCvIPTCMetaData& Iptc;
    TXMP& Xmp;
    const bool Overwrite;
    const bool XmpFirst;
};

void TMetadataImport::ImportGps() {
    bool found = ImportXmpGps();
    if (!found && Exif.IsValid()) {
        // A position is both coordinates: with one missing or out of its range the file has none,
        // rather than half of one on the equator or the prime meridian.
        const TGpsValue longitude = Exif.GetVariantValue(1);
        const TGpsValue latitude = Exif.GetVariantValue(2);
        // Decided once for both fields: longitude 200 with latitude 45 fails the test, and neither
        // value is taken.
        const bool position = IsValidCoordinate(longitude, 180) && IsValidCoordinate(latitude, 90);
        // A field of 0 counts as not filled in, so without Overwrite only such fields take the
        // file's value. With Overwrite, a file without a valid position sets them to 0.
        if (Overwrite || P.gps_longitude == 0) {
            P.gps_longitude = position ? longitude.value_or(0) : 0;
            found = found || position;
        }
        if (Overwrite || P.gps_latitude == 0) {
            P.gps_latitude = position ? latitude.value_or(0) : 0;
            found = found || position;
        }
        if (Overwrite || P.gps_altitude == 0) {
            // The altitude is judged by itself, with a bound of ten million either way, and does
            // not count as a found position.
            TakeExifGps(Exif.GetVariantValue(0), 1e7, P.gps_altitude);
        }
    }
    // The zoom is filled in only for a position taken from this file, and a zoom of 1 or more
    // already chosen is kept.
    if (found && P.gps_zoom < 1) {
        P.gps_zoom = DefaultGpsZoom;
    }
}

} // namespace

void ImportMetadataFromImage(TPict& pict, TCvImageBox& box, const TPicSettings& settings) {
    // The setters below would ask for a write-back of what was just read from the file.
    const bool updateRequested = pict.exif_upd_req;
    try {
        TMetadataImport import(pict, box, settings);
        try {
            import.Run();
        } catch (...) {
            // Restored for an exception of any type, since setters may have run before the
            // failure. The outer handler then ends standard exceptions, and the GPS step and the
            // lists are skipped.
            pict.exif_upd_req = updateRequested;
            throw;
        }
        // Put back before the remaining steps, so the flag is right even if one of them fails.
        pict.exif_upd_req = updateRequested;
        import.ImportGps();
        LoadMetadataLists(pict);
    } catch (const std::exception&) {
        // A file's metadata is a bonus: the record keeps what was stored before the failure.
    }
}

// The result 0 means no date for each kind of failure, which lets ImportDate go on to the next
// position.
TDateTime GetDAteForPosition(int index, const TPicSettings& settings, TCvImageBox& box) {
    return CvGuard("GetDAteForPosition: ", [&]() -> TDateTime {
        if (index < 0 || index >= settings.psImportDateFlds.size()) {
            return 0;
        }
        const int code = settings.psImportDateFlds.at(index);
        try {
            switch (code) {
            case pdfExifDateTime:
            case pdfExifDateTimeOriginal:
            case pdfExifDateTimeDigitized:
                // The subtraction turns the code into the index GetDateValue expects: 0, 1 or 2.
                // The three EXIF codes must therefore stay consecutive and in this order, and so
                // must the three IPTC codes below.
                return box.GetExif().IsValid() ? box.GetExif().GetDateValue(code - pdfExifDateTime) : 0;
            case pdfIptcDateCreated:
            case pdfIptcDigitalCreationDate:
            case pdfIptcReleaseDate:
                return box.GetIPTC().IsValid() ? box.GetIPTC().GetDateValue(code - pdfIptcDateCreated) : 0;
            case pdfXmpDateTimeOriginal: {
                TXMPDate* original = box.GetXMP().GetExifNameSpace()->DateTimeOriginal;
                return original->SetFlag ? original->DateValue.GetBaseDateTime() : 0;
            }
            default:
                return 0;
            }
        } catch (const std::exception&) {
            return 0; // an unreadable value gives no date
        }
    });
}

// ImportDate passes 0 as the default, so there a text that cannot be read counts as no date.
TDateTime GetImageBoxDate(const QString& text, TDateTime defaultValue) {
    return CvGuard("Pict.GetImageBoxDate: ",
                   [&] { return TCvExifMetaData::ExifStrToDate(text, defaultValue); });
}

bool LoadMetaData(const TPict& pict, const QString& separator, QString& imageComment, QString& errorText,
                  QString& formatDescr, QString& xmpText, QString& iptcText, QString& exifText,
                  QString& exifOther) {
    return CvGuard("Pict.LoadMetaData: ", [&] {
        // Cleared before the first return, so no caller sees texts from an earlier picture.
        for (QString* out :
             {&imageComment, &errorText, &formatDescr, &xmpText, &iptcText, &exifText, &exifOther}) {
            out->clear();
        }
        if (pict.Data.deleted != 0) {
            errorText = QStringLiteral("Image is deleted.  Unable to load.");
            return false;
        }
        // A video is answered without opening the file: true, with the format text set and the
        // metadata texts empty.
        if (IsVideoFile(pict.FileName())) {
            formatDescr = QStringLiteral("Video");
            return true;
        }
        TCvExifMetaData exif;
        TCvIPTCMetaData iptc;
        TXMP xmp;
        TImageFileInfo info;
        QString libraryError;
        bool ok = false;
        try {
            ok = TCvImageBox::GetImageFileInfoMetaData(pict.FileName(), 0, 0, info, &exif, &iptc, &xmp,
                                                       libraryError);
        } catch (const std::exception& e) {
            errorText = "Error with cGetImageFileMetadata: " + ExceptionMessage(e);
        }
        if (!ok) {
            formatDescr = QStringLiteral("<Error>");
            // The exception text from above, if there was one, ends up behind this general
            // message.
            errorText = "Error getting Metadata. " + errorText;
            return false;
        }
        const QString lineEnd = QStringLiteral("\r\n");
        try {
            imageComment = info.CommentText;
            exifOther = info.OtherText;
            exifText = exif.GetAsString(separator, lineEnd);
            iptcText = iptc.GetAsString(separator, lineEnd);
            xmpText = xmp.GetDisplayValues(separator, lineEnd);
            // Assigned last, so an exception from one of the conversions above leaves it empty.
            formatDescr = info.FormatText;
        } catch (const std::exception& e) {
            // The texts built before the exception are kept and the result is still true, so a
            // caller can get true together with an errorText.
            errorText = "Error with EXIF/IPTC importing: " + ExceptionMessage(e);
        }
        return true;
    });
}

void LoadMetadataLists(TPict& pict) {
    QString comment, error, format, xmpText, iptcText, exifText, other;
    // The result is not needed: for a deleted, unreadable or video file the three texts are empty,
    // and the parser is called with those.
    LoadMetaData(pict, QStringLiteral("::"), comment, error, format, xmpText, iptcText, exifText, other);
    ParsePictureMetaData(pict.ExifMetaData(), exifText, QStringLiteral("Exif"));
    ParsePictureMetaData(pict.IptcMetaData(), iptcText, QStringLiteral("IPTC"));
    ParsePictureMetaData(pict.XmpMetaData(), xmpText, QStringLiteral("XMP"));
}

void GetPdfInfo(const TPict& pict, QString& info, QString& errorText) {
    info.clear();
    errorText.clear();
    TPdfDocument pdf;
    if (!pdf.Open(pict.FileName())) {
        errorText = "Unable to open pdf: " + pict.FileName();
        return;
    }
    static const QStringList standard = {"Author", "Title", "Subject", "Keywords", "Creator", "Producer"};
    // A copy, so the keys of one document do not get into the static list used for the next.
    QStringList names = standard;
    for (const QString& key : pdf.InfoKeys()) {
        // The document's own keys follow the standard ones, each once. The two dates are left out
        // here because they are added at the end in readable form.
        if (!names.contains(key) && key != QLatin1String("CreationDate") && key != QLatin1String("ModDate")) {
            names << key;
        }
    }
    QStringList lines;
    auto add = [&](const QString& name, const QString& value) {
        // Entries without a value give no line. The others read like "Author=Name".
        if (!value.isEmpty()) {
            lines << name + u'=' + value;
        }
    };
    if (pdf.PageCount() != 0) {
        add(QStringLiteral("Pages"), QString::number(pdf.PageCount()));
    }
    for (const QString& name : names) {
        add(name, pdf.Info(name));
    }
    auto dateText = [&](const char* key) {
        const QDateTime date = pdf.InfoDate(QLatin1String(key));
        // The date is taken as UTC and shown in local time. A missing or invalid one gives an
        // empty text, which add then drops.
        return date.isValid() ? DateTimeToStr(UtcToLocalDateTime(QDateTimeToDateTime(date))) : QString();
    };
    add(QStringLiteral("PDF Version"), pdf.Version());
    add(QStringLiteral("Creation Date"), dateText("CreationDate"));
    add(QStringLiteral("Modification Date"), dateText("ModDate"));
    pdf.Close();
    info = lines.join(QStringLiteral("\r\n"));
}
