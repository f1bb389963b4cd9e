/*
 * Keeps the picture settings in step with a key-value store and turns part of them into query
 * text. One table of names and member pointers drives both saving and loading of the plain
 * booleans, while the remaining settings are handled one by one and need the same key name in both
 * methods. Date-field lists travel as comma-separated numbers through ListValStr and LoadValList.
 * The constructor's values matter beyond construction, because loading falls back on what the
 * object currently holds for most keys.
 */
#include "Library/Utils/pict/PicSettings.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/CommaText.h"
#include "Library/Utils/db/StaticSaver.h"

#include <QRegularExpression>

#include <array>

namespace {

// How LoadFromRegistry picks the default of a missing boolean key.
enum class LoadDefault { Current, True, False };

// Member is a pointer to member, applied to an object with ->*, so one row serves reading in
// SaveToRegistry and writing in LoadFromRegistry. Default matters to loading only.
struct BoolKey {
    const char* Name;
    bool TPicSettings::*Member;
    LoadDefault Default;
};

// A new boolean setting needs a row and a larger array size. The size must equal the number of
// rows: a spare element would hold a null name and a null member pointer, which both loops would
// use.
const std::array<BoolKey, 28> kBoolKeys{{
    {"WICEnabled", &TPicSettings::WICEnabled, LoadDefault::True},
    {"CanonUsingJpeg", &TPicSettings::CanonUsingJpeg, LoadDefault::True},
    {"NikonUseDLLs", &TPicSettings::NikonUseDLLs, LoadDefault::False},
    {"UseAutoRotate", &TPicSettings::UseAutoRotate, LoadDefault::False},
    {"psUseICC", &TPicSettings::psUseICC, LoadDefault::False},
    {"psImportCaptions", &TPicSettings::psImportCaptions, LoadDefault::Current},
    {"psImportComments", &TPicSettings::psImportComments, LoadDefault::Current},
    {"psImportAuthor", &TPicSettings::psImportAuthor, LoadDefault::Current},
    {"psImportCopyright", &TPicSettings::psImportCopyright, LoadDefault::Current},
    {"psImportDates", &TPicSettings::psImportDates, LoadDefault::Current},
    {"psImportRatings", &TPicSettings::psImportRatings, LoadDefault::Current},
    {"psImportKeywords", &TPicSettings::psImportKeywords, LoadDefault::Current},
    {"psImportAlbums", &TPicSettings::psImportAlbums, LoadDefault::Current},
    {"psImportExifPrimary", &TPicSettings::psImportExifPrimary, LoadDefault::Current},
    {"psIgnoreCaptions", &TPicSettings::psIgnoreCaptions, LoadDefault::Current},
    {"psAutoUpdateMetadata", &TPicSettings::psAutoUpdateMetadata, LoadDefault::Current},
    {"psSetEXIFModifiedDate", &TPicSettings::psSetEXIFModifiedDate, LoadDefault::Current},
    {"psExportCaptions", &TPicSettings::psExportCaptions, LoadDefault::Current},
    {"psExportComments", &TPicSettings::psExportComments, LoadDefault::Current},
    {"psExportAuthor", &TPicSettings::psExportAuthor, LoadDefault::Current},
    {"psExportDates", &TPicSettings::psExportDates, LoadDefault::Current},
    {"psExportAlbums", &TPicSettings::psExportAlbums, LoadDefault::Current},
    {"psExportKeywords", &TPicSettings::psExportKeywords, LoadDefault::Current},
    {"psExportRatings", &TPicSettings::psExportRatings, LoadDefault::Current},
    {"psExportCopyright", &TPicSettings::psExportCopyright, LoadDefault::Current},
    {"UpdateXMP", &TPicSettings::UpdateXMP, LoadDefault::Current},
    {"UpdateIPTC2", &TPicSettings::UpdateIPTC2, LoadDefault::Current},
    {"ImportFromXMP", &TPicSettings::ImportFromXMP, LoadDefault::Current},
}};

// Ties an option to its query code. GetQueryFlags emits the codes in table order, and an option
// that is off adds nothing.
struct QueryFlag {
    bool TPicSettings::*Member;
    const char* Code;
};

const std::array<QueryFlag, 12> kQueryFlags{{
    {&TPicSettings::psAutoUpdateMetadata, "ae"},
    {&TPicSettings::psSetEXIFModifiedDate, "se"},
    {&TPicSettings::psExportCaptions, "eca"},
    {&TPicSettings::psExportComments, "eco"},
    {&TPicSettings::psExportAuthor, "eau"},
    {&TPicSettings::psExportDates, "ed"},
    {&TPicSettings::psExportAlbums, "eal"},
    {&TPicSettings::psExportKeywords, "ek"},
    {&TPicSettings::psExportRatings, "er"},
    {&TPicSettings::psExportCopyright, "ec"},
    {&TPicSettings::UpdateXMP, "ux"},
    {&TPicSettings::UpdateIPTC2, "ui"},
}};

// Query codes of the date-field numbers 0 .. 12; numbers without a code add nothing.
const std::array<const char*, 13> kDateFieldCodes{
    {"pn", "pi", "pu", "pd", "pdo", "pdd", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "ped"}};

// Accepts ASCII digits only, so "-5" and "+5" are refused although toInt would take them; "007"
// gives 7. A number too large for int, such as 2147483648, fails as well. Use value only after a
// true result.
bool IsNonNegativeInteger(const QString& text, int& value) {
    if (text.isEmpty()) {
        return false;
    }
    for (QChar c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

// Caption lines are stored as one text with CR LF between lines, as older releases wrote them.
QStringList SplitLines(const QString& text) {
    // The CR LF pair comes first in the pattern, otherwise it would count as two breaks with an
    // empty line between. "A", CR LF, "B", CR LF splits into "A", "B" and an empty entry, which is
    // dropped below. Empty text ends as an empty list, and empty lines in the middle stay.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

} // namespace

void LoadValList(TIntegerList& list, const QString& text) {
    CvGuard("LoadValList: ", [&] {
        // The old content goes even when the text holds no usable number. Entries that are not
        // plain non-negative integers are skipped, while order and duplicates are kept.
        list.clear();
        for (const QString& item : SplitCommaText(text)) {
            int value = 0;
            if (IsNonNegativeInteger(item.trimmed(), value)) {
                list.append(value);
            }
        }
    });
}

QString ListValStr(const TIntegerList& list) {
    return CvGuard("ListValStr: ", [&] {
        QStringList items;
        items.reserve(list.size());
        for (int value : list) {
            items << QString::number(value);
        }
        return items.join(u',');
    });
}

// These lists are the defaults that survive LoadFromRegistry when nothing is stored for them, so a
// change here also reaches installations that have never saved the settings.
TPicSettings::TPicSettings() {
    psIgnoreCaptionsVal << QStringLiteral("Olympus Digital Camera")
                        << QStringLiteral("%[#Beginning of Shooting Data Section]");
    psImportDateFlds = {pdfExifDateTimeOriginal,  pdfIptcDateCreated, pdfXmpDateTimeOriginal,
                        pdfExifDateTimeDigitized, pdfExifDateTime,    pdfIptcDigitalCreationDate,
                        pdfIptcReleaseDate};
    psExportDateFlds = {pdfExifDateTimeOriginal, pdfExifDateTimeDigitized, pdfExifDateTime};
}

void TPicSettings::Assign(const TPicSettings& other) {
    CvGuard("PicSettings.Assign: ", [&] {
        if (&other != this) {
            *this = other;
        }
    });
}

void TPicSettings::SaveToRegistry(TCvDB* db, TStaticSaver& saver) const {
    CvGuard("PicSettings.SaveToRegistry: ", [&] {
        for (const BoolKey& key : kBoolKeys) {
            saver.SaveBoolean(db, QLatin1String(key.Name), this->*key.Member);
        }
        saver.SaveString(db, QStringLiteral("WICExtensions"), WICExtensions);
        // Stored as the integer 0 or 1, apart from the boolean table; loading takes any nonzero
        // number as true.
        saver.SaveInteger(db, QStringLiteral("psImportMethod3"), psImportMethod3 ? 1 : 0);
        saver.SaveInteger(db, QStringLiteral("MaxImageMegapixels"), MaxImageMegapixels);
        // CR LF separates the captions, so a caption that itself contains a line break comes back
        // as several entries.
        saver.SaveString(db, QStringLiteral("psIgnoreCaptionsVal"),
                         psIgnoreCaptionsVal.join(QStringLiteral("\r\n")));
        saver.SaveString(db, QStringLiteral("psImportDateFlds"), ListValStr(psImportDateFlds));
        saver.SaveString(db, QStringLiteral("psExportDateFlds"), ListValStr(psExportDateFlds));
    });
}

void TPicSettings::LoadFromRegistry(TStaticSaver& saver) {
    CvGuard("PicSettings.LoadFromRegistry: ", [&] {
        for (const BoolKey& key : kBoolKeys) {
            bool& member = this->*key.Member;
            // With Current, a missing key leaves the member as it is. True and False ignore its
            // present value: psUseICC set to true before loading becomes false when the key is
            // missing. The member must be read here, before the next statement overwrites it.
            const bool fallback =
                key.Default == LoadDefault::Current ? member : key.Default == LoadDefault::True;
            member = saver.LoadBoolean(QLatin1String(key.Name), fallback);
        }
        WICExtensions = saver.LoadString(QStringLiteral("WICExtensions"), WICExtensions);
        psImportMethod3 = saver.LoadInteger(QStringLiteral("psImportMethod3"), psImportMethod3 ? 1 : 0) != 0;
        MaxImageMegapixels = saver.LoadInteger(QStringLiteral("MaxImageMegapixels"), MaxImageMegapixels);
        psIgnoreCaptionsVal = SplitLines(saver.LoadString(QStringLiteral("psIgnoreCaptionsVal"),
                                                          psIgnoreCaptionsVal.join(QStringLiteral("\r\n"))));
        // Each pair carries a pointer to the member list, so the copy made by the loop still
        // updates this object.
        for (auto [name, list] : {std::pair{"psImportDateFlds", &psImportDateFlds},
                                  std::pair{"psExportDateFlds", &psExportDateFlds}}) {
            const QString text = saver.LoadString(QLatin1String(name), QString());
            // Empty text leaves the current list alone, whether the key is missing or an empty
            // list was saved. Other text replaces the list completely, even if none of its entries
            // is a valid number.
            if (!text.isEmpty()) {
                LoadValList(*list, text);
            }
        }
    });
}

bool TPicSettings::Exports(int field, const char* prefix) const {
    // Only membership counts here, not position in the list. The prefix lets the guard name the
    // public method that asked, as all of them share this body.
    return CvGuard(prefix, [&] { return psExportDateFlds.contains(field); });
}

bool TPicSettings::UpdateExifDateTime() const {
    return Exports(pdfExifDateTime, "PicSettings.UpdateExifDateTime: ");
}
bool TPicSettings::UpdateExifDateTimeOriginal() const {
    return Exports(pdfExifDateTimeOriginal, "PicSettings.UpdateExifDateTimeOriginal: ");
}
bool TPicSettings::UpdateExifDateTimeDigitized() const {
    return Exports(pdfExifDateTimeDigitized, "PicSettings.UpdateExifDateTimeDigitized: ");
}
bool TPicSettings::UpdateIPTCDateCreated() const {
    return Exports(pdfIptcDateCreated, "PicSettings.UpdateIPTCDateCreated: ");
}
bool TPicSettings::UpdateIPTCDigitalCreationDate() const {
    return Exports(pdfIptcDigitalCreationDate, "PicSettings.UpdateIPTCDigitalCreationDate: ");
}
bool TPicSettings::UpdateIPTCReleaseDate() const {
    return Exports(pdfIptcReleaseDate, "PicSettings.UpdateIPTCReleaseDate: ");
}

// Every part starts with "&", so the result is meant to follow earlier query text, and it is empty
// when nothing applies. With only psAutoUpdateMetadata on and psExportDateFlds holding 3 and 0, it
// is "&ae=y&pn=y&pd=y": date codes come in field-number order, not list order.
QString TPicSettings::GetQueryFlags() const {
    QString flags;
    for (const QueryFlag& flag : kQueryFlags) {
        if (this->*flag.Member) {
            flags += QStringLiteral("&%1=y").arg(QLatin1String(flag.Code));
        }
    }
    for (int field = 0; field < int(kDateFieldCodes.size()); ++field) {
        const char* code = kDateFieldCodes[std::size_t(field)];
        // Numbers 6 to 11 have no code; the null must be skipped before it reaches QLatin1String.
        if (!code) {
            continue;
        }
        // Runs through the whole list without stopping at a match, so a field listed twice adds
        // its code twice. Entries above 12 match no field number and are left out.
        for (int entry : psExportDateFlds) {
            if (entry == field) {
                flags += QStringLiteral("&%1=y").arg(QLatin1String(code));
            }
        }
    }
    return flags;
}
