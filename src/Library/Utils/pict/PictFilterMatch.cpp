/*
 * Decides whether a picture record is shown, either by a list of rule criteria or by the settings
 * of a view. The rule path looks up each criterion's operation in a table, runs the matching
 * filter method and combines the results with "and" or "or". Those methods branch on the field
 * type: dates compare as whole local days, texts without case, metadata lists through their own
 * methods. A rule test that throws counts as a non-match. The view path is one chain of conditions
 * on the record, and shares the name, file-type and id-list helpers with the rules.
 */
#include "Library/Utils/pict/PictFilterMatch.h"

#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/FilterCriteria.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/filters/PictFilter.h"
#include "Library/Utils/pict/PictInternal.h"

#include <QDate>

#include <array>
#include <charconv>
#include <cmath>

// The rotation may be given in quarter turns or in degrees, so 1 and 90 both look for EXIF
// orientation 8. The half turn accepts 3 and also its mirrored form 4; the other mirrored
// orientations (2, 5 and 7) match no rotation, nor does 0.
bool OrientationMatchesRotation(int rotation, int orientation) {
    switch (rotation) {
    case 0:
        return orientation == 1;
    case 1:
    case 90:
        return orientation == 8;
    case 2:
    case 180:
        return orientation == 3 || orientation == 4;
    case 3:
    case 270:
        return orientation == 6;
    default:
        return false;
    }
}

namespace FilterMatch {

// Reads a number without regard to the locale, with either a point or a comma as decimal sign:
// "+1,5" gives 1.5. Whatever does not read as one number as a whole gives 0, for example "1/60" or
// "1.234,5", so callers cannot tell a real 0 from unreadable text.
double ReadNumber(QStringView text) {
    text = text.trimmed();
    std::array<char, 64> buffer{};
    // std::from_chars takes a minus sign but rejects a leading plus, so the plus is removed first.
    if (text.startsWith(u'+')) {
        text = text.mid(1);
    }
    // The upper limit keeps the copy below inside the buffer: 63 characters is the longest text
    // that is read.
    if (text.isEmpty() || text.size() >= qsizetype(buffer.size())) {
        return 0;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7f) {
            return 0;
        }
        buffer[std::size_t(i)] = c == u',' ? '.' : char(c);
    }
    double value = 0;
    const char* end = buffer.data() + text.size();
    const auto [stop, error] = std::from_chars(buffer.data(), end, value);
    // The whole text must be used up, or "12 mm" would pass as 12. std::from_chars also reads
    // "inf" and "nan", which isfinite turns into 0 so that no comparison ever meets them.
    return error == std::errc() && stop == end && std::isfinite(value) ? value : 0;
}

// Midnight at the start of the current local day, as a day number. The shift to local time has to
// come before the cut, or around midnight the result would be the UTC day instead.
TDateTime LocalToday() {
    return std::trunc(PictDetail::UtcToLocal(NowUtc()));
}

} // namespace FilterMatch

namespace {

using FilterMatch::ReadNumber;

// Day numbers and QDate without the detour through QDateTime.
const QDate kDayZero(1899, 12, 30);

// Cuts off the time of day, so 45000.25 and 45000.75 both become 45000 and compare as the same
// day.
double Day(TDateTime value) {
    return std::trunc(value);
}

// Day 0 is 30 December 1899, so day 2 becomes 1 January 1900. A fraction in the argument is
// dropped.
QDate ToQDate(TDateTime day) {
    return kDayZero.addDays(qint64(Day(day)));
}

// The inverse of ToQDate for whole days, used to bring a bound worked out in calendar steps back
// to a number that compares with Day().
double FromQDate(const QDate& date) {
    return double(kDayZero.daysTo(date));
}

// Text that is not a whole number, such as "" or "2.5", gives 0, as does a value too large for an
// int.
int ReadInteger(QStringView text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// The unit of a size criterion: operand 0 "1" megabytes, "2" gigabytes, anything else kilobytes.
qint64 SizeUnit(const TFilterCriteria& criteria) {
    const QString& unit = criteria.GetUpperOperand(0);
    if (unit == QLatin1String("1")) {
        return qint64(1) << 20;
    }
    return unit == QLatin1String("2") ? qint64(1) << 30 : qint64(1) << 10;
}

// The filter methods ask this before they call FieldDate, which treats each type it does not name
// as the file date.
bool IsDateField(TFilterFldType type) {
    return type == fdcEstimatedDate || type == fdcPictureDate || type == fdcFiledate;
}

// The texts that compare without case, or nullptr for other field types.
const QString* SimpleText(const TPict& p, TFilterFldType type) {
    // The result points into the record itself, so nothing is copied for each picture tested; it
    // must not be kept after the record changes or goes away.
    switch (type) {
    case fdcCaption:
        return &p.caption;
    case fdcComment:
        return &p.comment;
    case fdcAuthor:
        return &p.author;
    case fdcCopyright:
        return &p.copyright;
    case fdcPicDirId:
        return &p.picdir_id;
    case fdcCameraMake:
        return &p.camera_make;
    case fdcCameraModel:
        return &p.camera_model;
    default:
        return nullptr;
    }
}

// Camera make and model have no "ends with" rule; the picture folder id has only is and defined.
const QString* SearchableText(const TPict& p, TFilterFldType type) {
    return type == fdcPicDirId ? nullptr : SimpleText(p, type);
}

// The metadata list a criterion of that type tests, or nullptr. Reading a list may build it
// from the stored blob first: a cache fill, so the record stays logically unchanged.
TPicMetaDataList* MetaList(const TPict& p, TFilterFldType type) {
    auto& pict = const_cast<TPict&>(p);
    switch (type) {
    case fdcEXIF:
        return &pict.ExifMetaData();
    case fdcIPTC:
        return &pict.IptcMetaData();
    case fdcXMP:
        return &pict.XmpMetaData();
    default:
        return nullptr;
    }
}

// The date a date criterion compares, in local time. The file date is stored in UTC: it is
// moved by the offset in force at that instant, so that it falls on the day people see.
TDateTime FieldDate(const TPict& p, TFilterFldType type) {
    switch (type) {
    case fdcEstimatedDate:
        return p.GetPictDateOrFileDate();
    case fdcPictureDate:
        return p.Data.pict_date;
    default:
        return PictDetail::UtcToLocal(p.Data.filedate);
    }
}

// True as soon as one wanted id is found in the picture's own list. An empty wanted list gives
// false, so a caller for whom "nothing chosen" means "no condition" has to test for that first, as
// the view filter does with its groups.
bool InAnyOf(const TIdList& mine, const TIdList& wanted) {
    for (int i = 0; i < wanted.GetCount(); ++i) {
        if (mine.IndexOf(wanted.GetGuid(i)) >= 0) {
            return true;
        }
    }
    return false;
}

// Compares whole entries: "sea" is found in a list holding "Sea" but not in one holding only
// "seaside".
bool ListHas(const QStringList& list, const QString& text) {
    return list.contains(text, Qt::CaseInsensitive);
}

// ---- File-name criteria ---------------------------------------------------------------------

// What a file-name criterion compares: the picture's folder (mode "1"), its name (mode "2") or
// its whole path, with operand 0. A folder operand stands for itself with a trailing "/".
// Equal without regard to case. File names are nearly all ASCII, whose letters fold with one
// bit: only where other characters differ does Qt's full folding run, so a search over a whole
// library costs hardly more than an exact comparison.
bool SameNoCase(QStringView a, QStringView b) {
    // Unequal lengths settle the answer at once, and the loop may then index both texts with the
    // same position.
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t c = a[i].unicode();
        const char16_t d = b[i].unicode();
        if (c == d) {
            continue;
        }
        // The "or" of two values is below 128 only if both are, so a single test shows that the
        // pair is plain ASCII.
        if ((c | d) < 128) {
            // Setting bit 0x20 turns "A" (0x41) into "a" (0x61). The range check is needed because
            // other pairs differ by that bit too: "[" (0x5B) and "{" (0x7B) must stay different.
            const char16_t lower = c | 0x20;
            if (lower != (d | 0x20) || lower < u'a' || lower > u'z') {
                return false;
            }
            continue;
        }
        // Everything before this position already matched, so only the rest goes to Qt. If the
        // difference lies in the second half of a surrogate pair, the comparison starts one unit
        // earlier, since half a pair has no case folding.
        const qsizetype from = i > 0 && QChar::isLowSurrogate(c) ? i - 1 : i; // whole pairs
        return a.mid(from).compare(b.mid(from), Qt::CaseInsensitive) == 0;
    }
    return true;
}

// A file-name or folder test. Searches ignore case, as they do for captions and keywords; the
// view's own folder is a folder's identity and compares exactly (folders that differ only by
// case are two folders on Linux).
struct TNameTest {
    // Both views borrow their characters, so the file name and the criterion they were made from
    // must outlive the test.
    QStringView Text;
    QStringView Operand;
    // Set when the operand is a folder written without its final "/". The tests then behave as if
    // "/" followed the operand, but check that one character separately instead of building a new
    // string.
    bool AddDelimiter = false;
    bool IgnoreCase = true;

    bool Same(QStringView a, QStringView b) const { return IgnoreCase ? SameNoCase(a, b) : a == b; }
    bool Begins(QStringView text) const {
        return text.size() >= Operand.size() && Same(text.left(Operand.size()), Operand);
    }
    bool Ends(QStringView text) const {
        return text.size() >= Operand.size() && Same(text.right(Operand.size()), Operand);
    }
    // Where the operand occurs from position from on, or -1.
    qsizetype Find(qsizetype from) const {
        // An empty operand has no first character for the search below to look for, so it goes to
        // indexOf along with the exact searches.
        if (!IgnoreCase || Operand.isEmpty()) {
            return Text.indexOf(Operand, from);
        }
        // The last position at which the operand still fits. It is negative when the operand is
        // longer than the text, and then both searches below end with -1.
        const qsizetype last = Text.size() - Operand.size();
        const char16_t first = Operand[0].unicode();
        const char16_t lower = first | 0x20;
        // Other characters than ASCII fold to k (the Kelvin sign) and s (the long s).
        if (first >= 128 || lower == u'k' || lower == u's') {
            // A search for the two ASCII forms of the letter would step over a match that begins
            // with one of those other characters, so every position is compared here.
            for (qsizetype at = from; at <= last; ++at) {
                if (SameNoCase(Text.mid(at, Operand.size()), Operand)) {
                    return at;
                }
            }
            return -1;
        }
        // Only where the first character stands, in either case, is the rest compared; the
        // searches for it run at the speed of an exact search.
        const QChar one(first);
        // Flipping bit 0x20 gives the same letter in the other case. A digit or a sign has no
        // other case, so both characters are then equal and the second search is left out.
        const QChar other(lower >= u'a' && lower <= u'z' ? first ^ 0x20 : first);
        qsizetype nextOne = Text.indexOf(one, from);
        qsizetype nextOther = other == one ? -1 : Text.indexOf(other, from);
        while (true) {
            // Takes the nearer of the two candidates, so matches are found from left to right.
            // With operand "ab" in "xAyab" the candidates are 3 for "a" and 1 for "A": position 1
            // is tried first and fails on "Ay", then position 3 matches. When both are used up,
            // the result is -1.
            const qsizetype at = nextOther < 0 || (nextOne >= 0 && nextOne < nextOther) ? nextOne : nextOther;
            if (at < 0 || at > last) {
                return -1;
            }
            if (SameNoCase(Text.mid(at, Operand.size()), Operand)) {
                return at;
            }
            // Only the candidate just tried moves on. The other one lies further right and still
            // holds, so neither search covers the same stretch twice.
            if (at == nextOne) {
                nextOne = Text.indexOf(one, at + 1);
            } else {
                nextOther = Text.indexOf(other, at + 1);
            }
        }
    }

    // With the delimiter added, operand "/photos" equals the text "/photos/" but not
    // "/photos/2020/": the length must be exactly one more, and that one character must be the
    // slash.
    bool Equals() const {
        if (!AddDelimiter) {
            return Same(Text, Operand);
        }
        return Text.size() == Operand.size() + 1 && Begins(Text) && Text.endsWith(u'/');
    }
    // With the delimiter added, operand "/photos" accepts "/photos/2020/" and rejects "/photos2/".
    // The length check comes first because the character after the operand is read by index.
    bool StartsWith() const {
        if (!AddDelimiter) {
            return Begins(Text);
        }
        return Text.size() > Operand.size() && Begins(Text) && Text[Operand.size()] == u'/';
    }
    // With the delimiter added, the final slash is taken off the text before the ends are
    // compared: "/home/2020/" ends with "2020". The slash test must stay first, as it also proves
    // that there is a character to chop.
    bool EndsWith() const {
        if (!AddDelimiter) {
            return Ends(Text);
        }
        return Text.endsWith(u'/') && Ends(Text.chopped(1));
    }
    // With the delimiter added, an occurrence counts only if "/" follows it, so the search goes on
    // after a failed one. Operand "art" in "/party/art/" is first found at 2, where "y" follows,
    // and then at 7, where the slash follows.
    bool Contains() const {
        if (!AddDelimiter) {
            return Find(0) >= 0;
        }
        for (qsizetype at = Find(0); at >= 0; at = Find(at + 1)) {
            const qsizetype after = at + Operand.size();
            if (after < Text.size() && Text[after] == u'/') {
                return true;
            }
        }
        return false;
    }
};

// False when the criterion has no mode.
bool MakeNameTest(const TPict& p, const TFilterCriteria& criteria, TNameTest& test) {
    if (criteria.GetOperandCount() < 2) {
        return false;
    }
    const QString& name = p.FileName();
    const QString& mode = criteria.Operands[1];
    test.Operand = criteria.Operands[0];
    if (mode == QLatin1String("1")) {
        // The folder part keeps its final slash: "/a/b.jpg" gives "/a/". A name without a slash
        // gives an empty folder, because lastIndexOf returns -1 and the length becomes 0.
        test.Text = QStringView(name).left(name.lastIndexOf(u'/') + 1);
        // Set for the folder mode alone; names and whole paths compare with the operand exactly as
        // it was entered.
        test.AddDelimiter = !test.Operand.endsWith(u'/');
    } else if (mode == QLatin1String("2")) {
        test.Text = QStringView(name).mid(name.lastIndexOf(u'/') + 1);
    } else {
        test.Text = name;
    }
    return true;
}

// ---- File types -----------------------------------------------------------------------------

// The picture's extension, upper-cased, in a buffer of its own; "." first so that both the
// extension checks (".AVI") and the bare form ("AVI") can be read from it without allocating.
class TUpperExt {
public:
    explicit TUpperExt(QStringView fileName) {
        const qsizetype slash = fileName.lastIndexOf(u'/');
        const QStringView name = fileName.mid(slash + 1);
        // The point is looked for in the last path part only, so that in "/my.pics/scan" the
        // folder's point is not taken for the start of an extension.
        const qsizetype dot = name.lastIndexOf(u'.');
        // A name without a point is its own extension to the file-type tables.
        FHasDot = dot >= 0;
        const QStringView ext = FHasDot ? name.mid(dot + 1) : name;
        // An extension of up to 14 characters fits behind the point. A longer one leaves FSize at
        // -1, and the name then counts as neither picture, video nor document.
        if (ext.size() >= qsizetype(FChars.size()) - 1) {
            return;
        }
        FChars[0] = u'.';
        for (qsizetype i = 0; i < ext.size(); ++i) {
            FChars[std::size_t(i) + 1] = ext[i].toUpper();
        }
        FSize = ext.size();
    }
    bool Fits() const { return FSize >= 0; }
    // The extension as the whole name of a file, which the file-type tables read as it stands.
    QString BareName() const { return QString::fromRawData(FChars.data() + 1, Fits() ? FSize : 0); }
    // Like BareName, this wraps the object's own characters without copying them, so the string
    // must not be used after the object is gone. It is empty for a name without a point, where
    // BareName still gives the whole name.
    QString DottedName() const {
        return QString::fromRawData(FChars.data(), Fits() && FHasDot ? FSize + 1 : 0);
    }

private:
    std::array<QChar, 16> FChars{};
    // -1 means that the extension did not fit. 0 is a valid length: a name that ends in a point
    // has an empty extension.
    qsizetype FSize = -1;
    bool FHasDot = false;
};

// The picture check takes the extension without its point; the video and document checks take it
// with the point.
bool IsPictureName(const TUpperExt& ext) {
    return ext.Fits() && IsPictureFile(ext.BareName());
}
bool IsVideoName(const TUpperExt& ext) {
    return ext.Fits() && IsVideoFile(ext.DottedName());
}
bool IsDocumentName(const TUpperExt& ext) {
    return ext.Fits() && IsDocumentFile(ext.DottedName());
}

// Operand 0 chooses the kind of test: "0" compares the picture's extension with the operands, "1"
// asks for a picture, "2" for a video and "3" for a document. Any other value matches nothing.
bool FileTypeIs(const TPict& p, const TFilterCriteria& criteria) {
    if (criteria.GetOperandCount() < 1) {
        return false;
    }
    const QString& kind = criteria.Operands[0];
    if (kind == QLatin1String("0")) {
        // The extension as GetFileExtension gives it: the stored file type, else JPG.
        const QStringView name = QStringView(p.FileName()).mid(p.FileName().lastIndexOf(u'/') + 1);
        const qsizetype dot = name.lastIndexOf(u'.');
        QStringView bare = dot >= 0 ? name.mid(dot + 1) : QStringView(p.FileType());
        // JPG is assumed only when the name has no point and no file type is stored. A name that
        // ends in a point keeps its empty extension.
        if (dot < 0 && bare.isEmpty()) {
            bare = u"JPG";
        }
        for (const QString& operand : criteria.UpperOperands) {
            if (bare.compare(operand, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    }
    const TUpperExt ext(p.FileName());
    if (kind == QLatin1String("1")) {
        return IsPictureName(ext);
    }
    if (kind == QLatin1String("2")) {
        return IsVideoName(ext);
    }
    return kind == QLatin1String("3") && IsDocumentName(ext);
}

// ---- Keywords -------------------------------------------------------------------------------

// A criterion without operands asks for no keywords, as one with an empty keyword text does
// (reading its list would raise).
const QStringList& KeywordOperands(const TFilterCriteria& criteria) {
    // The function returns a reference, so the empty list has to outlive the call.
    static const QStringList none;
    return criteria.GetOperandCount() == 0 ? none : criteria.AsStringList();
}

// Every keyword asked for must be present. With none asked for the loop does not run and the
// result is true, whereas AnyKeywordIn gives false in that case.
bool AllKeywordsIn(const TPict& p, const TFilterCriteria& criteria) {
    for (const QString& keyword : KeywordOperands(criteria)) {
        if (!ListHas(p.FKeywordList, keyword)) {
            return false;
        }
    }
    return true;
}

bool AnyKeywordIn(const TPict& p, const TFilterCriteria& criteria) {
    for (const QString& keyword : KeywordOperands(criteria)) {
        if (ListHas(p.FKeywordList, keyword)) {
            return true;
        }
    }
    return false;
}

// Runs the test on one keyword after the other and stops at the first that passes; a picture
// without keywords never matches.
template <class Test> bool AnyKeyword(const TPict& p, Test test) {
    for (const QString& keyword : p.FKeywordList) {
        if (test(keyword)) {
            return true;
        }
    }
    return false;
}

// The operand within the keywords joined by commas. Without a comma in the operand a match
// lies within one keyword, so the joined text is only made for operands that span keywords.
bool KeywordTextContains(const TPict& p, const TFilterCriteria& criteria) {
    // A text such as "SEA,SUN" can match only where the two keywords stand next to each other in
    // that order in the joined text.
    if (criteria.GetOperandCount() != 1) {
        return false;
    }
    const QString& op = criteria.UpperOperands[0];
    if (op.contains(u',')) {
        return p.KeywordsAsString().contains(op, Qt::CaseInsensitive);
    }
    return AnyKeyword(p, [&](const QString& k) { return k.contains(op, Qt::CaseInsensitive); });
}

// ---- Photo stream ---------------------------------------------------------------------------

bool PhotoStreamIs(const TPict& p, const TFilterCriteria& criteria) {
    // The operands text of a single plain operand is that operand; any other text never
    // names a folder.
    if (criteria.GetOperandCount() != 1) {
        return false;
    }
    // These values compare with exact case and are therefore taken from Operands, not from the
    // upper-cased list.
    const QString& which = criteria.Operands[0];
    if (which == QLatin1String("Download")) {
        return p.IsInPhotoStreamDownloads();
    }
    if (which == QLatin1String("Upload")) {
        return p.IsInPhotoStreamUploads();
    }
    if (which == QLatin1String("DownloadInUpload")) {
        return p.IsInPhotoStreamDownloads() && p.IsInBothPhotoStreamFolders();
    }
    if (which == QLatin1String("DownloadUpload")) {
        return p.IsInPhotoStreamDownloads() || p.IsInPhotoStreamUploads();
    }
    return false;
}

// ---- Metadata -------------------------------------------------------------------------------

bool NameMatches(const TPicMetaData& item, const TFilterCriteria& criteria) {
    // Metadata names compare with case. In the string-array group it is enough that the item's
    // name contains the criterion's: "Keywords" then also finds an item called "Keywords[2]".
    return item.Name == criteria.Name ||
           (criteria.OperationGroup == fdgStringArrayList && item.Name.contains(criteria.Name));
}

template <class Test>
bool AnyItem(const TPicMetaDataList& list, const TFilterCriteria& criteria, bool exactName, Test test) {
    // A name may occur more than once in a list, so the search goes on until an item passes both
    // the name check and the test. A missing item gives false, which the negated operations turn
    // into a match: "is not" holds for a picture that lacks the item.
    for (const TPicMetaData& item : list) {
        const bool named = exactName ? item.Name == criteria.Name : NameMatches(item, criteria);
        if (named && test(item)) {
            return true;
        }
    }
    return false;
}

// The per-operation tests fail on any error.
template <class F> bool FailOnError(F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        // Runs for every picture while filtering: a test that cannot be made is a non-match.
        return false;
    }
}

// The test each operation runs, and whether its result is turned round.
struct TOperationTest {
    // A pointer to the member function, so that one table serves all pictures;
    // IsDisplayedWithFilter calls it on the record being tested.
    bool (TPict::*Run)(const TFilterCriteria&) const;
    bool Negate;
};

const TOperationTest* OperationTest(TFilterOperation operation) {
    // The operation's value is the index, so the rows must stay in the order of the enumeration. A
    // new operation needs its row here: if only the count grew, the added entry would hold a null
    // function pointer.
    static const std::array<TOperationTest, FilterOperationCount> tests{{
        {&TPict::FilterIs, false},            // fdoIs
        {&TPict::FilterIs, true},             // fdoIsNot
        {&TPict::FilterIsInLast, false},      // fdoIsInLast
        {&TPict::FilterIsInLast, true},       // fdoIsNotInLast
        {&TPict::FilterIsInRange, false},     // fdoIsInRange
        {&TPict::FilterContains, false},      // fdoContains
        {&TPict::FilterContains, true},       // fdoDoesNotContain
        {&TPict::FilterStartsWith, false},    // fdoStartsWith
        {&TPict::FilterEndsWith, false},      // fdoEndsWith
        {&TPict::FilterIsGreaterThan, false}, // fdoIsGreaterThan
        {&TPict::FilterIsLessThan, false},    // fdoIsLessThan
        {&TPict::FilterIsDefined, false},     // fdoIsDefined
        {&TPict::FilterIsDefined, true},      // fdoIsNotDefined
    }};
    return operation < FilterOperationCount ? &tests[operation] : nullptr;
}

} // namespace

// ---- Rule filter ----------------------------------------------------------------------------

bool TPict::IsDisplayedWithFilter(const TPicFilter* filter) const {
    return CvGuard("Pict.IsDisplayedWithFilter: ", [&] {
        // A deleted picture shows only if it is archived, and a picture without a valid image
        // never shows, whatever the filter says.
        if ((Data.deleted != 0 && !GetArchived()) || !IsValidImage()) {
            return false;
        }
        // This has to come before the test for an empty filter, so that a filter without criteria
        // still hides browsed pictures unless it includes them.
        if (Browsed && filter && !filter->IncludesBrowsed) {
            return false;
        }
        if (!filter || filter->IsEmpty()) {
            return true;
        }
        for (const auto& criteria : filter->Criteria) {
            const TOperationTest* test = OperationTest(criteria->Operation);
            // Negation is applied here, outside the test itself. A test that gives false because
            // an operand is missing or an error occurred therefore passes under a negated
            // operation. An operation outside the table fails without being turned round.
            const bool pass = test && (this->*test->Run)(*criteria) != test->Negate;
            // Stops at the first result that settles the matter: with AllAnds a failure returns
            // false, without it a success returns true.
            if (pass != filter->AllAnds) {
                return pass;
            }
        }
        // Reached only if nothing settled the matter: with AllAnds every criterion passed, without
        // it none did.
        return filter->AllAnds;
    });
}

// The order of the branches matters: dates, simple texts and metadata lists are handled and
// returned first, so the switch below sees only the remaining types. The result is false for a
// type that has no "is" rule.
bool TPict::FilterIs(const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        const TFilterFldType type = criteria.FldType;
        if (IsDateField(type)) {
            return Day(criteria.Date1()) == Day(FieldDate(*this, type));
        }
        if (const QString* text = SimpleText(*this, type)) {
            return criteria.AsUpperString().compare(*text, Qt::CaseInsensitive) == 0;
        }
        if (TPicMetaDataList* list = MetaList(*this, type)) {
            return MetaListIs(*list, criteria);
        }
        const QString& op = criteria.AsUpperString();
        switch (type) {
        case fdcFilename: {
            TNameTest test;
            return MakeNameTest(*this, criteria, test) && test.Equals();
        }
        case fdcKeyword:
            return AllKeywordsIn(*this, criteria);
        case fdcPublished:
            // 1 is public and 2 is private; "PUBLIC AND PRIVATE" accepts any state other than 0.
            return (op == QLatin1String("PUBLIC") && Data.published == 1) ||
                   (op == QLatin1String("PRIVATE") && Data.published == 2) ||
                   (op == QLatin1String("PUBLIC AND PRIVATE") && Data.published != 0);
        case fdcAlbumGroup:
            return InAnyOf(FAlbumIds, criteria.IdOperands) || InAnyOf(FUserGrps, criteria.IdOperands);
        case fdcAlbum:
            return InAnyOf(FAlbumIds, criteria.IdOperands);
        case fdcGroup:
            return InAnyOf(FUserGrps, criteria.IdOperands);
        case fdcRating:
            return GetRating() == criteria.AsInteger();
        case fdcPicId:
            return criteria.IndexOfIdOperand(Data.picture_id) >= 0;
        case fdcFilesize: {
            if (criteria.GetOperandCount() < 2) {
                return false;
            }
            const qint64 low = criteria.Size1();
            // The window runs one unit upwards from Size1, with both ends left out. With a Size1
            // of 5242880 and megabytes as the unit, it takes sizes from 5242881 to 6291455.
            return low < Data.filesize && Data.filesize < low + SizeUnit(criteria);
        }
        case fdcArchivedDeleted:
            return Data.deleted != 0 && GetArchived();
        case fdcExifOrientation:
            return OrientationMatchesRotation(criteria.AsInteger(), GetOrientation());
        case fdcFileType:
            return FileTypeIs(*this, criteria);
        case fdcMergeAction:
            return criteria.GetOperandCount() >= 1 && ReadInteger(criteria.Operands[0]) == Data.merge;
        case fdcIsOnline:
            // Any text other than "ONLINE" asks for the pictures that are not online; the hidden
            // test below works in the same way.
            return op == QLatin1String("ONLINE") ? FOnline : !FOnline;
        case fdcIsHidden:
            return op == QLatin1String("HIDDEN") ? hidden : !hidden;
        case fdcBatchId:
            // Only the first id operand is compared.
            return criteria.GetIdOperandCount() >= 1 && criteria.GetIDOperand(0) == batch_id;
        case fdcPhotoStream:
            return PhotoStreamIs(*this, criteria);
        default:
            return false;
        }
    });
}

// Operand 0 is the number of units and operand 1 the unit. The bound is today moved back by that
// much, and the bound's own day is included. There is no upper limit, so dates in the future match
// as well.
bool TPict::FilterIsInLast(const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        if (!IsDateField(criteria.FldType) || criteria.GetOperandCount() != 2) {
            return false;
        }
        const int n = ReadInteger(criteria.Operands[0]);
        const QString& unit = criteria.UpperOperands[1];
        QDate bound = ToQDate(FilterMatch::LocalToday());
        if (unit == QLatin1String("DAYS")) {
            bound = bound.addDays(-n);
        } else if (unit == QLatin1String("WEEKS")) {
            // The product is formed in 64 bits, because a large count of weeks times 7 would
            // overflow an int.
            bound = bound.addDays(-7 * qint64(n));
        } else if (unit == QLatin1String("MONTHS")) {
            // QDate keeps the result within the target month: one month back from 31 March 2024 is
            // 29 February 2024.
            bound = bound.addMonths(-n);
        } else if (unit == QLatin1String("YEARS")) {
            bound = bound.addYears(-n);
        }
        // A count that moves the bound out of QDate's range leaves it invalid, and such a
        // criterion matches nothing.
        return bound.isValid() && Day(FieldDate(*this, criteria.FldType)) >= FromQDate(bound);
    });
}

bool TPict::FilterIsInRange(const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        const TFilterFldType type = criteria.FldType;
        if (IsDateField(type)) {
            const double day = Day(FieldDate(*this, type));
            // Both end days belong to the range. The operand count is checked first, so the dates
            // are read only when there are exactly two operands.
            return criteria.GetOperandCount() == 2 && Day(criteria.Date1()) <= day &&
                   day <= Day(criteria.Date2());
        }
        if (TPicMetaDataList* list = MetaList(*this, type)) {
            return MetaListIsInRange(*list, criteria);
        }
        // For keywords this operation has nothing to do with order: it looks for the operand as a
        // piece of the keyword text.
        if (type == fdcKeyword) {
            return KeywordTextContains(*this, criteria);
        }
        // Unlike the date range, a size range leaves out both ends.
        return type == fdcFilesize && criteria.Size1() < Data.filesize && Data.filesize < criteria.Size2();
    });
}

bool TPict::FilterContains(const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        const TFilterFldType type = criteria.FldType;
        if (const QString* text = SearchableText(*this, type)) {
            return text->contains(criteria.AsUpperString(), Qt::CaseInsensitive);
        }
        if (TPicMetaDataList* list = MetaList(*this, type)) {
            return MetaListContains(*list, criteria);
        }
        if (type == fdcFilename) {
            TNameTest test;
            return MakeNameTest(*this, criteria, test) && test.Contains();
        }
        // For keywords "contains" means that one of the operands is a whole keyword of the
        // picture; the search for a part of a keyword is in FilterIsInRange.
        return type == fdcKeyword && AnyKeywordIn(*this, criteria);
    });
}

bool TPict::FilterStartsWith(const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        const TFilterFldType type = criteria.FldType;
        const QString& op = criteria.AsUpperString();
        if (const QString* text = SearchableText(*this, type)) {
            return text->startsWith(op, Qt::CaseInsensitive);
        }
        if (TPicMetaDataList* list = MetaList(*this, type)) {
            return MetaListStartsWith(*list, criteria);
        }
        if (type == fdcFilename) {
            TNameTest test;
            return MakeNameTest(*this, criteria, test) && test.StartsWith();
        }
        // It is enough that one keyword starts with the operand; the keywords are not joined for
        // this.
        return type == fdcKeyword &&
               AnyKeyword(*this, [&](const QString& k) { return k.startsWith(op, Qt::CaseInsensitive); });
    });
}

bool TPict::FilterEndsWith(const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        const TFilterFldType type = criteria.FldType;
        const QString& op = criteria.AsUpperString();
        // Has to come before the text branch, since SearchableText returns a text for these two
        // types and they would be compared there.
        if (type == fdcCameraMake || type == fdcCameraModel) {
            return false;
        }
        if (const QString* text = SearchableText(*this, type)) {
            return text->endsWith(op, Qt::CaseInsensitive);
        }
        if (TPicMetaDataList* list = MetaList(*this, type)) {
            return MetaListEndsWith(*list, criteria);
        }
        if (type == fdcFilename) {
            TNameTest test;
            return MakeNameTest(*this, criteria, test) && test.EndsWith();
        }
        return type == fdcKeyword &&
               AnyKeyword(*this, [&](const QString& k) { return k.endsWith(op, Qt::CaseInsensitive); });
    });
}

bool TPict::FilterIsGreaterThan(const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        const TFilterFldType type = criteria.FldType;
        if (IsDateField(type)) {
            // Whole days are compared, so a picture taken later on the criterion's own day is not
            // greater; FilterIsLessThan treats that day in the same way.
            return Day(FieldDate(*this, type)) > Day(criteria.Date1());
        }
        if (TPicMetaDataList* list = MetaList(*this, type)) {
            return MetaListIsGreaterThan(*list, criteria);
        }
        switch (type) {
        case fdcRating:
            return GetRating() > criteria.AsInteger();
        case fdcFilesize:
            return Data.filesize > criteria.Size1();
        case fdcExifOrientation:
            // The operand is not used here: any EXIF orientation above 1, the upright one, counts
            // as greater. FilterIsLessThan takes the rest, 0 and 1, so the two split all pictures
            // between them.
            return GetOrientation() > 1;
        default:
            return false;
        }
    });
}

bool TPict::FilterIsLessThan(const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        const TFilterFldType type = criteria.FldType;
        if (IsDateField(type)) {
            return Day(FieldDate(*this, type)) < Day(criteria.Date1());
        }
        if (TPicMetaDataList* list = MetaList(*this, type)) {
            return MetaListIsLessThan(*list, criteria);
        }
        switch (type) {
        case fdcRating:
            return GetRating() < criteria.AsInteger();
        case fdcFilesize:
            return Data.filesize < criteria.Size1();
        case fdcExifOrientation:
            return GetOrientation() <= 1;
        // "Less than" means within a distance: the operands are latitude, longitude and radius, in
        // that order, while DistanceFrom takes the longitude first.
        case fdcGPSLocation: {
            if (!HasGPSLocation() || criteria.GetOperandCount() < 3) {
                return false;
            }
            const double latitude = ReadNumber(criteria.Operands[0]);
            const double longitude = ReadNumber(criteria.Operands[1]);
            // The lower limit replaces a radius that is zero, negative or unreadable, so a picture
            // at the very point asked for can still match.
            const double radius = std::max(ReadNumber(criteria.Operands[2]), 0.000001);
            return DistanceFrom(longitude, latitude) <= radius;
        }
        default:
            return false;
        }
    });
}

bool TPict::FilterIsDefined(const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        const TFilterFldType type = criteria.FldType;
        if (const QString* text = SimpleText(*this, type)) {
            return !text->isEmpty();
        }
        if (TPicMetaDataList* list = MetaList(*this, type)) {
            return MetaListIsDefined(*list, criteria);
        }
        switch (type) {
        case fdcEstimatedDate:
        case fdcPictureDate:
            // An estimated date counts as defined only through the picture's own date; a file date
            // alone is not enough.
            return Data.pict_date != 0;
        case fdcFiledate:
            return Data.filedate != 0;
        case fdcKeyword:
            return !FKeywordList.isEmpty();
        case fdcPublished:
            return Data.published != 0;
        case fdcRating:
            return GetRating() != 0;
        case fdcExifOrientation:
            // Orientation 1, upright, counts as defined; only 0 or less means that there is none.
            return GetOrientation() > 0;
        case fdcMergeAction:
            return Data.merge != 0;
        case fdcAlbumGroup:
            return FAlbumIds.GetCount() > 0 || FUserGrps.GetCount() > 0;
        case fdcAlbum:
            return FAlbumIds.GetCount() > 0;
        case fdcGroup:
            return FUserGrps.GetCount() > 0;
        // What is tested here is the archived state, not a date.
        case fdcLastArchiveDate:
            return GetArchived();
        case fdcIsOnline:
            return FOnline;
        case fdcIsHidden:
            return hidden;
        case fdcBatchId:
            return batch_id != NullGuid;
        case fdcGPSLocation:
            return HasGPSLocation();
        default:
            return false;
        }
    });
}

// ---- Metadata lists -------------------------------------------------------------------------

bool TPict::MetaListIs(const TPicMetaDataList& list, const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        // In the numeric group the values compare as numbers, so "2,8" and "2.80" are equal; in
        // the other groups they compare as text without case.
        if (criteria.OperationGroup == fdgNumeric) {
            const double wanted = criteria.AsFloat();
            return AnyItem(list, criteria, false,
                           [&](const TPicMetaData& i) { return ReadNumber(i.Value) == wanted; });
        }
        const QString& op = criteria.AsUpperString();
        return AnyItem(list, criteria, false,
                       [&](const TPicMetaData& i) { return i.Value.compare(op, Qt::CaseInsensitive) == 0; });
    });
}

// The name must be equal here, as in MetaListIsLessThan and MetaListIsInRange; the text tests also
// accept containing names for string arrays.
bool TPict::MetaListIsGreaterThan(const TPicMetaDataList& list, const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        const double bound = criteria.AsFloat();
        return AnyItem(list, criteria, true,
                       [&](const TPicMetaData& i) { return ReadNumber(i.Value) > bound; });
    });
}

bool TPict::MetaListIsLessThan(const TPicMetaDataList& list, const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        const double bound = criteria.AsFloat();
        return AnyItem(list, criteria, true,
                       [&](const TPicMetaData& i) { return ReadNumber(i.Value) < bound; });
    });
}

// The item only has to be present under its exact name. The day that is compared comes from the
// record's picture date, not from the item's value, and both end days are included.
bool TPict::MetaListIsInRange(const TPicMetaDataList& list, const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        if (criteria.GetOperandCount() != 2 ||
            !AnyItem(list, criteria, true, [](const TPicMetaData&) { return true; })) {
            return false;
        }
        const double day = Day(Data.pict_date);
        return Day(criteria.Date1()) <= day && day <= Day(criteria.Date2());
    });
}

bool TPict::MetaListContains(const TPicMetaDataList& list, const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        const QString& op = criteria.AsUpperString();
        return AnyItem(list, criteria, false,
                       [&](const TPicMetaData& i) { return i.Value.contains(op, Qt::CaseInsensitive); });
    });
}

// An item that is present with an empty value counts as not defined.
bool TPict::MetaListIsDefined(const TPicMetaDataList& list, const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        return AnyItem(list, criteria, false, [](const TPicMetaData& i) { return !i.Value.isEmpty(); });
    });
}

bool TPict::MetaListEndsWith(const TPicMetaDataList& list, const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        const QString& op = criteria.AsUpperString();
        return AnyItem(list, criteria, false,
                       [&](const TPicMetaData& i) { return i.Value.endsWith(op, Qt::CaseInsensitive); });
    });
}

bool TPict::MetaListStartsWith(const TPicMetaDataList& list, const TFilterCriteria& criteria) const {
    return FailOnError([&] {
        const QString& op = criteria.AsUpperString();
        return AnyItem(list, criteria, false,
                       [&](const TPicMetaData& i) { return i.Value.startsWith(op, Qt::CaseInsensitive); });
    });
}

// ---- View filter ----------------------------------------------------------------------------

namespace {

// The states are bits that can be combined, one for each published value from 0 to 2. A picture
// with any other value is not held back.
bool PublishedAllowed(quint8 published, quint8 states) {
    switch (published) {
    case 0:
        return (states & psWebNonPub) != 0;
    case 1:
        return (states & psWebPublic) != 0;
    case 2:
        return (states & psWebPrivate) != 0;
    default:
        return true;
    }
}

// RATING carries two meanings: 0 to 5 asks for exactly that rating, and above 5 for at least
// RATING - 5, so 8 lets 3 and higher through. A negative value sets no condition. MinRating is
// separate and, if not negative, lets through unrated pictures and those strictly above it: with 3
// these are 0, 4 and 5.
bool RatingAllowed(int rating, const TPictFilter& f) {
    if (f.RATING > 5 && rating < f.RATING - 5) {
        return false;
    }
    if (f.RATING >= 0 && f.RATING <= 5 && rating != f.RATING) {
        return false;
    }
    return f.MinRating < 0 || rating == 0 || rating > f.MinRating;
}

bool DatePartsAllowed(const TPict& p, const TPictFilter& f) {
    if (f.FilterYear == 0 && f.FilterMonth == 0 && f.FilterDay == 0) {
        return true;
    }
    // The file date is stored in UTC; its parts are those of the local day people see.
    const QDate date = ToQDate(f.DatedOnly ? p.Data.pict_date : PictDetail::UtcToLocal(p.Data.filedate));
    // Each part that is 0 matches everything, so month 12 alone picks the Decembers of all years.
    return (f.FilterYear == 0 || f.FilterYear == date.year()) &&
           (f.FilterMonth == 0 || f.FilterMonth == date.month()) &&
           (f.FilterDay == 0 || f.FilterDay == date.day());
}

bool ExistsAllowed(const TPict& p, const TPictFilter& f) {
    if (!f.CheckExists || p.exists == QLatin1String("Y")) {
        return true;
    }
    // The disk is asked only if the record holds neither "Y" nor "N". The answer is not stored, so
    // the next call asks again.
    return p.exists != QLatin1String("N") && SafeFileExists(p.FileName());
}

bool FileKindAllowed(const TPict& p, const TPictFilter& f) {
    if (!f.EXCLUDEVIDEOS && !f.EXCLUDEPICS) {
        return true;
    }
    // The extension is worked out only once a kind is to be left out. Files that are neither video
    // nor picture pass in any case.
    const TUpperExt ext(p.FileName());
    return !(f.EXCLUDEVIDEOS && IsVideoName(ext)) && !(f.EXCLUDEPICS && IsPictureName(ext));
}

bool OrientationAllowed(int orientation, int wanted) {
    // -1 asks for any picture that is not upright. 0 and the other negative values set no
    // condition, and a positive value must match exactly.
    if (wanted == -1) {
        return orientation > 1;
    }
    return wanted <= 0 || orientation == wanted;
}

// The archive states as the number their bits make: which mix of archived and deleted shows.
bool ArchiveAllowed(const TPict& p, quint8 states) {
    const bool archived = p.GetArchived();
    const bool deleted = p.Data.deleted != 0;
    switch (states) {
    case asNonArchived:
        return !archived;
    case asArchivedExist:
        return archived && !deleted;
    case asArchivedDeleted:
        return archived && deleted;
    case asNonArchived | asArchivedExist:
        // A combination of two states is written as what it hides: here only pictures that are
        // both archived and deleted, and in the next case only archived ones that are not deleted.
        return !(archived && deleted);
    case asNonArchived | asArchivedDeleted:
        return !(archived && !deleted);
    case asArchivedExist | asArchivedDeleted:
        return archived;
    default:
        // Any other value, such as all three states together, shows everything.
        return true;
    }
}

// Whether the picture lies directly in the view's folder. The view names its folder as it is
// (folders that differ only by case are two folders on Linux), with or without a trailing "/".
bool InViewFolder(const QString& fileName, const QString& folder) {
    // The picture's folder, with its slash, must equal the view's folder, so pictures in
    // subfolders do not match: "/a/b.jpg" lies in "/a" or "/a/", but "/a/c/b.jpg" does not. The
    // last argument turns on the exact comparison.
    const TNameTest test{QStringView(fileName).left(fileName.lastIndexOf(u'/') + 1), folder,
                         !folder.endsWith(u'/'), false};
    return test.Equals();
}

} // namespace

bool TPict::IsDisplayedWithPictFilter(const TPictFilter& f) const {
    const bool archived = GetArchived();
    const bool dated = Data.pict_date != 0;
    // An undated picture takes part in the SDATE and EDATE limits with its local file date. Those
    // limits compare the time of day as well, unlike the whole days of the rule criteria.
    const TDateTime date = dated ? TDateTime(Data.pict_date) : GetLocalFileDate();
    // Without an album there is no condition. In album mode 1 the picture must be in the album
    // and, in addition, the unpublished state must be among those shown.
    const bool albumOk =
        f.AlbumId == NullGuid ||
        (IsInAlbum(f.AlbumId) && (f.AlbumMode != 1 || (f.PublishedStates & psWebNonPub) != 0));
    // All conditions must hold, and the chain ends at the first that fails, so the possible disk
    // access in ExistsAllowed comes only after the plain record tests before it. Pictures not
    // parsed yet are let through although they have no valid image so far. UNUSEDONLY counts only
    // while no album is chosen, and FolderUpper is compared with exact case.
    return (archived || IsValidImage() || !IsParsed()) && albumOk &&
           (f.FolderUpper.isEmpty() || InViewFolder(FFileName, f.FolderUpper)) &&
           (f.SDATE == 0 || f.SDATE <= date) && (f.EDATE == 0 || date <= f.EDATE) &&
           (Data.deleted == 0 || archived) && (!f.UDATEONLY || !dated) && (!f.DatedOnly || dated) &&
           PublishedAllowed(Data.published, f.PublishedStates) &&
           (!f.UNUSEDONLY || f.AlbumId != NullGuid || FAlbumIds.GetCount() == 0) &&
           RatingAllowed(GetRating(), f) && (!f.UsePicIds || f.PicIds.IndexOf(Data.picture_id) >= 0) &&
           DatePartsAllowed(*this, f) &&
           (f.IncludeGroups.GetCount() == 0 || InAnyOf(FUserGrps, f.IncludeGroups)) &&
           (f.ExcludeGroups.GetCount() == 0 || !InAnyOf(FUserGrps, f.ExcludeGroups)) &&
           ExistsAllowed(*this, f) && (f.DeviceKind == 0 || f.DeviceKind == FDeviceKind) &&
           (!f.MergeActionOnly || Data.merge != 0) && FileKindAllowed(*this, f) &&
           OrientationAllowed(GetOrientation(), f.ORIENTATION) &&
           (f.InFolder.isEmpty() || IsInFolder(f.InFolder, true)) && ArchiveAllowed(*this, f.ArchiveStates);
}
