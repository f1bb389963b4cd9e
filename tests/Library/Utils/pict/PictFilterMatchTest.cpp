/*
 * Runs pictures through two kinds of filter and checks which stay visible. The rule filter,
 * TPicFilter, holds criteria of field, operation and operands joined by AND or OR; the view
 * filter, TPictFilter, is a set of fields that each narrow the result. Most tables start from the
 * one sample picture built by Picture(), and single criteria go through PassesOne. Dates are
 * judged by local day, so tests that depend on it fix the time zone, and those that depend on
 * today fix the clock too.
 */
#include "Library/Utils/pict/PictFilterMatch.h"

#include "Library/Utils/PictTestSupport.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/filters/PictFilter.h"
#include "Library/Utils/pict/Pict.h"
#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <functional>

using picttest::Date;
using picttest::Guid;
using picttest::TFixedClock;

namespace {

// Local time is Berlin's while the object lives (summer time +2, winter +1).
class TBerlinTime {
public:
    // The C library keeps its own copy of the zone rules, so tzset has to follow each change of TZ
    // for the new zone to count.
    TBerlinTime() : FOld(qgetenv("TZ")) {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    ~TBerlinTime() {
        // A null array means TZ was not set at all. Writing back an empty text instead would leave
        // the variable defined, which can select another zone than having no TZ.
        if (FOld.isNull()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", FOld);
        }
        tzset();
    }

private:
    QByteArray FOld;
};

// Builds the sample picture whose values the tables rely on, so a change here can turn
// expectations far below. The ids are 1 for the picture, 10 for its album, 20 for its group and 30
// for its batch. Each call returns a separate object owned by the caller, so a test may alter its
// copy freely.
std::unique_ptr<TPict> Picture() {
    auto p = std::make_unique<TPict>();
    p->SetUniqueId(Guid(1));
    p->SetFileName(QStringLiteral("/photos/Trip/IMG_0042.JPG"));
    p->caption = QStringLiteral("Sunset at the Beach");
    p->author = QStringLiteral("Ann Lee");
    p->copyright = QStringLiteral("(c) 2024");
    p->camera_make = QStringLiteral("Canon");
    p->camera_model = QStringLiteral("EOS 5D");
    p->picdir_id = QStringLiteral("pics-a");
    p->FKeywordList = {QStringLiteral("Beach"), QStringLiteral("Sunset"), QStringLiteral("Family Trip")};
    // The picture date and the file date lie on different days, March 1 and March 2, so a filter
    // that reads the wrong one of the two gives a different answer.
    p->Data.pict_date = Date(2024, 3, 1, 15, 30);
    p->Data.filedate = Date(2024, 3, 2, 10, 0);
    p->Data.filesize = 2500000;
    p->Data.published = 1;
    p->Data.width = 4000;
    p->Data.height = 3000;
    // With a parse date set, width and height must not be 0, or both filters would hide the
    // picture before any criterion is looked at.
    p->Data.parsed_dt = Date(2024, 3, 3);
    p->SetRating(4);
    p->SetOrientation(6);
    p->FOnline = true;
    p->batch_id = Guid(30);
    p->AddToAlbum(Guid(10), 1);
    p->AddToGroup(Guid(20));
    p->ExifMetaData() = {{QStringLiteral("Make"), QStringLiteral("Canon"), {}},
                         {QStringLiteral("FNumber"), QStringLiteral("5.6"), {}},
                         {QStringLiteral("ExposureTime"), QStringLiteral("1/200"), {}},
                         {QStringLiteral("ISOSpeedRatings"), QStringLiteral("400"), {}}};
    p->IptcMetaData() = {{QStringLiteral("Iptc.Application2.City"), QStringLiteral("Lisbon"), {}}};
    // The item is present but its value is empty, which the metadata table needs to show that such
    // an item counts as not defined.
    p->XmpMetaData() = {{QStringLiteral("Xmp.dc.subject"), QStringLiteral(""), {}}};
    return p;
}

struct TCase {
    const char* What;
    TFilterFldType Type;
    TFilterOperation Op;
    QStringList Operands;
    bool Expected;
};

// Builds a rule filter with a single criterion and returns its verdict on the picture. Operands
// are added in the given order because their position carries meaning: for a file size the first
// is the unit, for a file name the second is the matching mode. Name and group matter for the
// metadata fields; other callers leave them at their defaults.
bool PassesOne(const TPict& p, TFilterFldType type, TFilterOperation op, const QStringList& operands,
               const QString& name = {}, TFilterOperationGroup group = fdgSimpleString) {
    TPicFilter filter;
    TFilterCriteria* c = filter.AddCriteria();
    c->FldType = type;
    c->Operation = op;
    c->Name = name;
    c->OperationGroup = group;
    for (const QString& operand : operands) {
        c->AddOperand(operand);
    }
    return p.IsDisplayedWithFilter(&filter);
}

void ExpectTable(const TPict& p, const std::vector<TCase>& cases) {
    // What is printed with a failure, since a row in a table has no line of its own in the test
    // report.
    for (const TCase& c : cases) {
        EXPECT_EQ(PassesOne(p, c.Type, c.Op, c.Operands), c.Expected) << c.What;
    }
}

// Gives the whole-day part of a date as plain digits. Truncating first matters because formatting
// with no decimals rounds: a time of 15:30 is about 0.65 of a day and would otherwise move the
// text to the next day.
QString DayText(TDateTime date) {
    return QString::number(std::trunc(date), 'f', 0);
}

} // namespace

// A rotation may be given in quarter turns or in degrees: 1 and 90 both match orientation 8, 3 and
// 270 both match 6. The half turn accepts 3 as well as 4. Values that are neither form, such as 45
// or -90, match nothing, not even by wrapping round.
TEST(PictFilterMatch, OrientationMatchesRotationTable) {
    struct {
        int Rotation;
        int Orientation;
        bool Expected;
    } const cases[] = {{0, 1, true},    {0, 6, false},  {1, 8, true},    {90, 8, true}, {90, 6, false},
                       {2, 3, true},    {180, 4, true}, {180, 1, false}, {3, 6, true},  {270, 6, true},
                       {270, 8, false}, {45, 1, false}, {-90, 8, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(OrientationMatchesRotation(c.Rotation, c.Orientation), c.Expected)
            << c.Rotation << " / " << c.Orientation;
    }
}

// An operation that a field does not support yields false instead of an error. That is why camera
// make and model fail on ends-with although the text does end that way, the folder id fails on
// contains, and greater-than fails on a caption. An empty comment both equals the empty text and
// counts as not defined.
TEST(PictFilterMatch, TextFieldsCompareWithoutCase) {
    const auto p = Picture();
    ExpectTable(*p, {
                        {"caption is", fdcCaption, fdoIs, {"sunset at the beach"}, true},
                        {"caption is part", fdcCaption, fdoIs, {"sunset"}, false},
                        {"caption is not", fdcCaption, fdoIsNot, {"sunset"}, true},
                        {"caption contains", fdcCaption, fdoContains, {"AT THE"}, true},
                        {"caption does not contain", fdcCaption, fdoDoesNotContain, {"at the"}, false},
                        {"caption starts", fdcCaption, fdoStartsWith, {"sun"}, true},
                        {"caption starts no", fdcCaption, fdoStartsWith, {"beach"}, false},
                        {"caption ends", fdcCaption, fdoEndsWith, {"BEACH"}, true},
                        {"author ends", fdcAuthor, fdoEndsWith, {"lee"}, true},
                        {"copyright contains", fdcCopyright, fdoContains, {"2024"}, true},
                        {"comment empty is", fdcComment, fdoIs, {""}, true},
                        {"comment not defined", fdcComment, fdoIsNotDefined, {}, true},
                        {"caption defined", fdcCaption, fdoIsDefined, {}, true},
                        {"make is", fdcCameraMake, fdoIs, {"CANON"}, true},
                        {"model starts", fdcCameraModel, fdoStartsWith, {"eos"}, true},
                        {"make has no ends-with", fdcCameraMake, fdoEndsWith, {"non"}, false},
                        {"model has no ends-with", fdcCameraModel, fdoEndsWith, {"5D"}, false},
                        {"folder id is", fdcPicDirId, fdoIs, {"PICS-A"}, true},
                        {"folder id has no contains", fdcPicDirId, fdoContains, {"pics"}, false},
                        {"two operands are no single op", fdcCaption, fdoContains, {"sun", "set"}, true},
                        {"greater than on text", fdcCaption, fdoIsGreaterThan, {"a"}, false},
                    });
}

// The second operand picks what is compared: "0" the whole path, "1" the folder, "2" the bare
// name. Folder mode works in whole folder names, so "/photos" starts "/photos/Trip" but "/pho"
// does not, and "Tri" is not contained in it; a trailing delimiter makes no difference. Without a
// mode the comparison fails, and since fdoIsNot is the reverse of fdoIs, it then passes.
TEST(PictFilterMatch, FileNamesAndFoldersMatchWithoutCaseByMode) {
    const auto p = Picture();
    ExpectTable(*p,
                {
                    {"whole path is", fdcFilename, fdoIs, {"/photos/Trip/IMG_0042.JPG", "0"}, true},
                    {"whole path other case", fdcFilename, fdoIs, {"/photos/trip/img_0042.jpg", "0"}, true},
                    {"whole path starts (sub-folders)", fdcFilename, fdoStartsWith, {"/photos/", "0"}, true},
                    {"whole path starts other case", fdcFilename, fdoStartsWith, {"/Photos/", "0"}, true},
                    {"whole path contains a folder", fdcFilename, fdoContains, {"trip", "0"}, true},
                    {"whole path other folder", fdcFilename, fdoContains, {"/travel/", "0"}, false},
                    {"folder is, no delimiter", fdcFilename, fdoIs, {"/photos/Trip", "1"}, true},
                    {"folder is, delimiter", fdcFilename, fdoIs, {"/photos/Trip/", "1"}, true},
                    {"folder is other case", fdcFilename, fdoIs, {"/photos/trip", "1"}, true},
                    {"folder contains other case", fdcFilename, fdoContains, {"TRIP", "1"}, true},
                    {"parent folder is not the folder", fdcFilename, fdoIs, {"/photos", "1"}, false},
                    {"folder starts with a whole folder", fdcFilename, fdoStartsWith, {"/photos", "1"}, true},
                    {"folder starts needs a whole name", fdcFilename, fdoStartsWith, {"/pho", "1"}, false},
                    {"folder ends", fdcFilename, fdoEndsWith, {"Trip", "1"}, true},
                    {"folder contains a whole name", fdcFilename, fdoContains, {"Trip", "1"}, true},
                    {"folder contains part of a name", fdcFilename, fdoContains, {"Tri", "1"}, false},
                    {"name is", fdcFilename, fdoIs, {"IMG_0042.JPG", "2"}, true},
                    {"name is other case", fdcFilename, fdoIs, {"img_0042.jpg", "2"}, true},
                    {"name ends other case", fdcFilename, fdoEndsWith, {".jpg", "2"}, true},
                    {"name ends other extension", fdcFilename, fdoEndsWith, {".png", "2"}, false},
                    {"name ends", fdcFilename, fdoEndsWith, {".JPG", "2"}, true},
                    {"name starts", fdcFilename, fdoStartsWith, {"IMG_", "2"}, true},
                    {"name contains", fdcFilename, fdoContains, {"0042", "2"}, true},
                    {"name does not contain", fdcFilename, fdoDoesNotContain, {"Trip", "2"}, true},
                    {"no mode fails", fdcFilename, fdoIs, {"/photos/Trip/IMG_0042.JPG"}, false},
                    {"no mode: is not passes", fdcFilename, fdoIsNot, {"/photos/Trip/IMG_0042.JPG"}, true},
                });
    TPicFilter dir;
    dir.AddFiltDir(QStringLiteral("/photos/Trip"));
    EXPECT_TRUE(p->IsDisplayedWithFilter(&dir));
    // The same filter takes three folders in turn. The last one, "/Phot", is only the beginning of
    // a folder name and turns the answer to false, so the two matching folders added before it do
    // not keep the picture visible.
    TPicFilter below;
    below.AddFiltSubDirs(QStringLiteral("/photos"));
    EXPECT_TRUE(p->IsDisplayedWithFilter(&below));
    below.AddFiltSubDirs(QStringLiteral("/Photos"));
    EXPECT_TRUE(p->IsDisplayedWithFilter(&below));
    below.AddFiltSubDirs(QStringLiteral("/Phot"));
    EXPECT_FALSE(p->IsDisplayedWithFilter(&below));
}

TEST(PictFilterMatch, FileNamesFoldBeyondAsciiAsCaptionsDo) {
    auto p = Picture();
    // The path reads as an accented folder name whose second word begins with the Kelvin sign,
    // U+212A, which folds to an ordinary k. Plain ASCII folding would miss that and the accented
    // letters alike.
    p->SetFileName(QStringLiteral("/photos/\u00C9t\u00E9 \u212Aayak/\u00D6lberg_sunset.jpg"));
    // The first two rows search for the same word with different modes. Folder mode wants a whole
    // folder name and the word is only half of one, so it fails; whole-path mode accepts any part.
    // An empty operand is contained in every name.
    ExpectTable(*p, {
                        {"accented folder", fdcFilename, fdoContains, {"\u00C9T\u00C9", "1"}, false},
                        {"accented word of a folder", fdcFilename, fdoContains, {"\u00E9T\u00E9", "0"}, true},
                        {"accented name", fdcFilename, fdoIs, {"\u00F6LBERG_SUNSET.JPG", "2"}, true},
                        {"kelvin sign is a k", fdcFilename, fdoContains, {"kayak/", "0"}, true},
                        {"long word not there", fdcFilename, fdoContains, {"sunsets", "2"}, false},
                        {"late occurrence", fdcFilename, fdoContains, {"SUNSET.", "0"}, true},
                        {"empty operand", fdcFilename, fdoContains, {"", "0"}, true},
                    });
}

// The operand is split at commas and trimmed. fdoIs wants each listed keyword on the picture,
// though the picture may have more, while fdoContains is content with one; both compare whole
// keywords, so "sun" does not find Sunset. An empty list asks for nothing, so fdoIs passes and its
// reverse, fdoIsNot, fails.
TEST(PictFilterMatch, KeywordsTable) {
    const auto p = Picture();
    // fdoIsInRange means something else for keywords: a plain text search in the keywords joined
    // by commas. That is how "ch,sun" is found across the border of Beach and Sunset, and "ily tr"
    // inside Family Trip. It accepts exactly one operand.
    ExpectTable(*p, {
                        {"is: every keyword", fdcKeyword, fdoIs, {"beach, sunset"}, true},
                        {"is: one missing", fdcKeyword, fdoIs, {"beach,snow"}, false},
                        {"is: empty text passes", fdcKeyword, fdoIs, {""}, true},
                        {"is not: empty text fails", fdcKeyword, fdoIsNot, {""}, false},
                        {"is: no operand passes", fdcKeyword, fdoIs, {}, true},
                        {"is not: no operand fails", fdcKeyword, fdoIsNot, {}, false},
                        {"contains: some keyword", fdcKeyword, fdoContains, {"snow,SUNSET"}, true},
                        {"contains: whole keywords only", fdcKeyword, fdoContains, {"sun"}, false},
                        {"does not contain", fdcKeyword, fdoDoesNotContain, {"snow"}, true},
                        {"starts", fdcKeyword, fdoStartsWith, {"fam"}, true},
                        {"ends", fdcKeyword, fdoEndsWith, {"TRIP"}, true},
                        {"ends no", fdcKeyword, fdoEndsWith, {"fam"}, false},
                        {"in range: part of a keyword", fdcKeyword, fdoIsInRange, {"ily tr"}, true},
                        {"in range: across keywords", fdcKeyword, fdoIsInRange, {"ch,sun"}, true},
                        {"in range: absent", fdcKeyword, fdoIsInRange, {"snow"}, false},
                        {"in range: needs one operand", fdcKeyword, fdoIsInRange, {"a", "b"}, false},
                        {"defined", fdcKeyword, fdoIsDefined, {}, true},
                    });
    TPict bare;
    EXPECT_TRUE(PassesOne(bare, fdcKeyword, fdoIsNotDefined, {}));
}

// A file size operand starts with its unit, 0 for KB, 1 for MB and 2 for GB, followed by one or
// two numbers. The sample's 2,500,000 bytes are about 2441.4 KB or 2.38 MB. So it is "2 MB",
// exceeds 2000 KB and is below 1 GB, but falls outside 2000 to 2441 KB because it lies 416 bytes
// past the upper end.
TEST(PictFilterMatch, NumbersSizesAndOrientationTable) {
    const auto p = Picture(); // rating 4, orientation 6, 2,500,000 bytes
    // For orientation, greater-than and less-than ignore their operand and ask whether the picture
    // is turned or not. The sample's orientation 6 is a turned one and corresponds to a rotation
    // of 270, not 90. A merge action of 0 equals "0" and at the same time counts as not defined.
    ExpectTable(
        *p,
        {
            {"rating is", fdcRating, fdoIs, {"4"}, true},
            {"rating is other", fdcRating, fdoIs, {"3"}, false},
            {"rating greater", fdcRating, fdoIsGreaterThan, {"3"}, true},
            {"rating greater equal", fdcRating, fdoIsGreaterThan, {"4"}, false},
            {"rating less", fdcRating, fdoIsLessThan, {"5"}, true},
            {"rating defined", fdcRating, fdoIsDefined, {}, true},
            {"size is in its megabyte", fdcFilesize, fdoIs, {"1", "2"}, true},
            {"size is needs two operands", fdcFilesize, fdoIs, {"2"}, false},
            {"size greater (KB)", fdcFilesize, fdoIsGreaterThan, {"0", "2000"}, true},
            {"size less (MB)", fdcFilesize, fdoIsLessThan, {"1", "2"}, false},
            {"size less (GB)", fdcFilesize, fdoIsLessThan, {"2", "1"}, true},
            {"size in range", fdcFilesize, fdoIsInRange, {"1", "2", "3"}, true},
            {"size in range excludes ends", fdcFilesize, fdoIsInRange, {"0", "2000", "2441"}, false},
            {"orientation is rotation 270", fdcExifOrientation, fdoIs, {"270"}, true},
            {"orientation is rotation 90", fdcExifOrientation, fdoIs, {"90"}, false},
            {"orientation greater: turned, any operand", fdcExifOrientation, fdoIsGreaterThan, {"99"}, true},
            {"orientation less: not turned", fdcExifOrientation, fdoIsLessThan, {"0"}, false},
            {"orientation defined", fdcExifOrientation, fdoIsDefined, {}, true},
            {"merge is 0", fdcMergeAction, fdoIs, {"0"}, true},
            {"merge is needs an operand", fdcMergeAction, fdoIs, {}, false},
            {"merge not defined", fdcMergeAction, fdoIsNotDefined, {}, true},
        });
}

// Being "2 MB" means lying between 2 and 3 MB with both ends left out: 2 MB is 2,097,152 bytes and
// 3 MB is 3,145,728, and neither matches, while one byte inside either end does.
TEST(PictFilterMatch, FileSizeIsStaysStrictlyWithinItsUnit) {
    struct {
        qint64 Size;
        bool Expected;
    } const cases[] = {{2097152, false}, {2097153, true}, {3145727, true}, {3145728, false}};
    for (const auto& c : cases) {
        TPict p;
        p.Data.filesize = c.Size;
        EXPECT_EQ(PassesOne(p, fdcFilesize, fdoIs, {"1", "2"}), c.Expected) << c.Size;
    }
}

// State words are compared without case. For the file type, a first operand of "0" announces a
// list of extensions of which one must fit, while "1", "2" and "3" ask for a picture, a video or a
// document. Some fields answer to few operations: the archive date and the new flag fail on fdoIs.
// The cast value 200 stands for an operation outside the known ones, which must fail and not pass
// by accident.
TEST(PictFilterMatch, FlagsStatesAndIdsTable) {
    const auto p = Picture();
    ExpectTable(*p, {
                        {"published public", fdcPublished, fdoIs, {"public"}, true},
                        {"published private", fdcPublished, fdoIs, {"PRIVATE"}, false},
                        {"published both", fdcPublished, fdoIs, {"Public and Private"}, true},
                        {"published defined", fdcPublished, fdoIsDefined, {}, true},
                        {"online", fdcIsOnline, fdoIs, {"online"}, true},
                        {"offline", fdcIsOnline, fdoIs, {"offline"}, false},
                        {"hidden", fdcIsHidden, fdoIs, {"HIDDEN"}, false},
                        {"shown", fdcIsHidden, fdoIs, {"visible"}, true},
                        {"archived deleted", fdcArchivedDeleted, fdoIs, {}, false},
                        {"archive date defined", fdcLastArchiveDate, fdoIsDefined, {}, false},
                        {"archive date never is", fdcLastArchiveDate, fdoIs, {"1"}, false},
                        {"new flag never is", fdcNewFlag, fdoIs, {"1"}, false},
                        {"extension among operands", fdcFileType, fdoIs, {"0", "PNG", "jpg"}, true},
                        {"extension not among", fdcFileType, fdoIs, {"0", "PNG"}, false},
                        {"picture file", fdcFileType, fdoIs, {"1"}, true},
                        {"video file", fdcFileType, fdoIs, {"2"}, false},
                        {"document file", fdcFileType, fdoIs, {"3"}, false},
                        {"unknown kind", fdcFileType, fdoIs, {"4"}, false},
                        {"no kind", fdcFileType, fdoIs, {}, false},
                        {"gps defined", fdcGPSLocation, fdoIsDefined, {}, false},
                        {"unknown operation fails", fdcCaption, TFilterOperation(200), {"x"}, false},
                    });

    // Id operands are kept apart from text operands, so these rows cannot go through PassesOne.
    // For albums, groups and pictures one matching id anywhere in the list is enough, but a batch
    // criterion looks at the first id alone: {31, 30} fails although 30 is the sample's batch. An
    // empty id list matches nothing.
    struct TIdCase {
        const char* What;
        TFilterFldType Type;
        std::vector<int> Ids;
        bool Expected;
    } const idCases[] = {
        {"album or group: album", fdcAlbumGroup, {99, 10}, true},
        {"album or group: group", fdcAlbumGroup, {20}, true},
        {"album or group: none", fdcAlbumGroup, {}, false},
        {"album", fdcAlbum, {10}, true},
        {"album: a group id", fdcAlbum, {20}, false},
        {"group", fdcGroup, {20}, true},
        {"picture id", fdcPicId, {5, 1}, true},
        {"picture id absent", fdcPicId, {5}, false},
        {"batch", fdcBatchId, {30}, true},
        {"batch: only the first id", fdcBatchId, {31, 30}, false},
        {"batch: none", fdcBatchId, {}, false},
    };
    for (const TIdCase& c : idCases) {
        TPicFilter filter;
        // The operation is left as AddCriteria sets it, so these rows also depend on that default.
        TFilterCriteria* criteria = filter.AddCriteria();
        criteria->FldType = c.Type;
        for (int id : c.Ids) {
            criteria->AddIdOperand(Guid(id));
        }
        EXPECT_EQ(p->IsDisplayedWithFilter(&filter), c.Expected) << c.What;
    }
    for (TFilterFldType type : {fdcAlbumGroup, fdcAlbum, fdcGroup, fdcBatchId, fdcIsOnline}) {
        EXPECT_TRUE(PassesOne(*p, type, fdoIsDefined, {})) << FilterFldTypeName(type).toStdString();
    }

    // The archived-deleted state needs both marks, a deleted flag and an archive id. The sample
    // picture has neither and fails the same criterion in the table above.
    TPict gone;
    gone.Data.deleted = 1;
    gone.AddArchiveId(GuidToString(Guid(40)));
    EXPECT_TRUE(PassesOne(gone, fdcArchivedDeleted, fdoIs, {}));
    EXPECT_TRUE(PassesOne(gone, fdcLastArchiveDate, fdoIsDefined, {}));
}

// The operands are latitude, longitude and radius, and all three are needed. The numbers may use a
// decimal comma as well as a point. The point at 51.5, -0.12 is some 340 km away, well beyond a
// radius of 100.
TEST(PictFilterMatch, GpsLessThanIsWithinTheRadius) {
    TPict p;
    p.gps_latitude = 48.8584;
    p.gps_longitude = 2.2945;
    EXPECT_TRUE(PassesOne(p, fdcGPSLocation, fdoIsLessThan, {"48.86", "2.29", "1"}));
    EXPECT_TRUE(PassesOne(p, fdcGPSLocation, fdoIsLessThan, {"48,86", "2,29", "1"}));
    EXPECT_FALSE(PassesOne(p, fdcGPSLocation, fdoIsLessThan, {"51.5", "-0.12", "100"}));
    EXPECT_FALSE(PassesOne(p, fdcGPSLocation, fdoIsLessThan, {"48.86", "2.29"}));
    // Radius 0 is raised to 0.000001: the very spot still matches, a step away does not.
    EXPECT_TRUE(PassesOne(p, fdcGPSLocation, fdoIsLessThan, {"48.8584", "2.2945", "0"}));
    EXPECT_FALSE(PassesOne(p, fdcGPSLocation, fdoIsLessThan, {"48.8585", "2.2945", "0"}));
    // The radius is large enough to reach any place on earth, so the refusal comes from the
    // picture having no position and not from the distance.
    TPict nowhere;
    EXPECT_FALSE(PassesOne(nowhere, fdcGPSLocation, fdoIsLessThan, {"0", "0", "100000"}));
    EXPECT_TRUE(PassesOne(p, fdcGPSLocation, fdoIsDefined, {}));
}

// Comparisons use whole days, so 15:30 on March 1 is not greater than March 1, and a range from
// that day to the same day includes it. Operands may be day numbers with or without a fraction,
// ISO dates or dates in the locale's edit format. Ranges and "in last" need both operands and fail
// with one.
TEST(PictFilterMatch, DatesCompareByDayTable) {
    // The object needs a name to live until the end of the test; an unnamed temporary would
    // restore the old zone at the end of this line.
    const TBerlinTime berlin;
    // Today is March 5, also in Berlin, where it is 11:30. Going back 4 days reaches March 1 and
    // includes the picture; 3 days reach only March 2. With 0 years or an unknown unit the start
    // stays at today, which leaves the picture out.
    const TFixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 30), QTimeZone::utc()));
    const auto p = Picture(); // pict_date 2024-03-01 15:30, filedate 2024-03-02 10:00 UTC
    const QString day1 = DayText(Date(2024, 3, 1));
    ExpectTable(
        *p, {
                {"is the day", fdcPictureDate, fdoIs, {day1}, true},
                {"is: time of day ignored", fdcPictureDate, fdoIs, {DayText(Date(2024, 3, 1)) + ".9"}, true},
                {"is: ISO operand", fdcPictureDate, fdoIs, {"2024-03-01"}, true},
                {"is: locale operand", fdcPictureDate, fdoIs, {FormatDateForEdit(Date(2024, 3, 1))}, true},
                {"is: other day", fdcPictureDate, fdoIs, {"2024-03-02"}, false},
                {"file date is its local day", fdcFiledate, fdoIs, {"2024-03-02"}, true},
                {"greater", fdcPictureDate, fdoIsGreaterThan, {"2024-02-29"}, true},
                {"greater same day", fdcPictureDate, fdoIsGreaterThan, {"2024-03-01"}, false},
                {"less", fdcPictureDate, fdoIsLessThan, {"2024-03-02"}, true},
                {"range", fdcPictureDate, fdoIsInRange, {"2024-03-01", "2024-03-01"}, true},
                {"range after", fdcPictureDate, fdoIsInRange, {"2024-03-02", "2024-03-09"}, false},
                {"range needs two", fdcPictureDate, fdoIsInRange, {"2024-03-01"}, false},
                {"in last 4 days", fdcPictureDate, fdoIsInLast, {"4", "days"}, true},
                {"in last 3 days", fdcPictureDate, fdoIsInLast, {"3", "DAYS"}, false},
                {"not in last 3 days", fdcPictureDate, fdoIsNotInLast, {"3", "DAYS"}, true},
                {"in last week", fdcPictureDate, fdoIsInLast, {"1", "WEEKS"}, true},
                {"in last month", fdcPictureDate, fdoIsInLast, {"1", "MONTHS"}, true},
                {"in last 0 years", fdcPictureDate, fdoIsInLast, {"0", "YEARS"}, false},
                {"unknown unit leaves today", fdcPictureDate, fdoIsInLast, {"9", "AGES"}, false},
                {"in last needs two", fdcPictureDate, fdoIsInLast, {"9"}, false},
                {"in last on a text field", fdcCaption, fdoIsInLast, {"9", "DAYS"}, false},
                {"defined", fdcPictureDate, fdoIsDefined, {}, true},
                {"file date defined", fdcFiledate, fdoIsDefined, {}, true},
            });

    // Seven days back from March 5 is February 27, and that day counts from its first minute:
    // 00:00 passes, 23:59 on the evening before does not. There is no upper limit, so a date after
    // today passes too.
    struct {
        TDateTime Date;
        bool Expected;
    } const inLast[] = {
        {Date(2024, 2, 27, 0, 0), true}, {Date(2024, 2, 26, 23, 59), false}, {Date(2024, 3, 6, 12, 0), true}};
    for (const auto& c : inLast) {
        TPict q;
        q.Data.pict_date = c.Date;
        EXPECT_EQ(PassesOne(q, fdcEstimatedDate, fdoIsInLast, {"7", "DAYS"}), c.Expected) << c.Date;
    }
}

// A date operand is stored as text, so reading must understand what AddDateCriteria writes under
// the same locale as well as what a user types: German long and short years, and ISO in any
// locale. A text that is no date matches nothing.
TEST(PictFilterMatch, DateOperandsMatchInEveryFormTheyWereWrittenIn) {
    // A default-constructed QLocale holds the current default. It is kept because setDefault acts
    // on the whole process and would otherwise change later tests; the checks in between use
    // EXPECT and not ASSERT, so a failed one does not skip the restore.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TPict p;
    p.Data.pict_date = Date(2024, 3, 1, 15, 30);
    TPicFilter written;
    written.AddDateCriteria(fdcPictureDate, fdoIs, Date(2024, 3, 1));
    EXPECT_TRUE(p.IsDisplayedWithFilter(&written));
    for (const char* text : {"01.03.2024", "01.03.24", "2024-03-01"}) {
        EXPECT_TRUE(PassesOne(p, fdcPictureDate, fdoIs, {QString::fromLatin1(text)})) << text;
    }
    EXPECT_FALSE(PassesOne(p, fdcPictureDate, fdoIs, {"not a date"}));
    QLocale::setDefault(old);
}

// Without a picture date the estimated date falls back to the file date, turned into local time
// with the offset valid on that date. July 1, 22:30 UTC becomes 00:30 on July 2. Using today's
// winter offset would give 23:30 on July 1 and the wrong day. The picture date itself stays
// undefined and does not take over the fallback.
TEST(PictFilterMatch, UndatedPicturesFilterOnTheLocalFileDayOfTheirOwnSeason) {
    const TBerlinTime berlin;
    // "Now" is winter (+1); the file date is summer (+2): 22:30 UTC is already the next day.
    const TFixedClock clock(QDateTime(QDate(2024, 1, 15), QTime(12, 0), QTimeZone::utc()));
    TPict p;
    p.Data.filedate = Date(2023, 7, 1, 22, 30);
    EXPECT_TRUE(PassesOne(p, fdcEstimatedDate, fdoIs, {"2023-07-02"}));
    EXPECT_TRUE(PassesOne(p, fdcFiledate, fdoIs, {"2023-07-02"}));
    EXPECT_FALSE(PassesOne(p, fdcFiledate, fdoIs, {"2023-07-01"}));
    EXPECT_TRUE(PassesOne(p, fdcEstimatedDate, fdoIsInRange, {"2023-07-02", "2023-07-31"}));
    EXPECT_FALSE(PassesOne(p, fdcPictureDate, fdoIsDefined, {}));
    // The view filter sees the same local day, July 2. Its start date is compared including the
    // time: 00:30 lies after midnight, so the first start passes, but before 01:00, so the second
    // does not.
    TPictFilter view;
    view.FilterDay = 2;
    view.FilterMonth = 7;
    EXPECT_TRUE(p.IsDisplayedWithPictFilter(view));
    view.SDATE = Date(2023, 7, 2, 0, 0);
    EXPECT_TRUE(p.IsDisplayedWithPictFilter(view));
    view.SDATE = Date(2023, 7, 2, 1, 0); // the full local time counts here
    EXPECT_FALSE(p.IsDisplayedWithPictFilter(view));
}

// Item names are case-sensitive and must match in full, while values are compared without case.
// Only fdoIs in a string array list accepts part of a name: "Mak" then finds Make, but "ISO" does
// not find ISOSpeedRatings for greater-than. Each field searches its own list, so the IPTC city is
// not found through XMP.
TEST(PictFilterMatch, MetadataListsTable) {
    const auto p = Picture();
    // In the numeric group both sides are read as numbers, so "5.60" equals "5.6", and a fraction
    // such as "1/200" reads as 0. A range with the date group does not look at the item's value at
    // all: it tests the picture date, March 1 here, and merely requires that the named item
    // exists, which is why Model fails with a fitting range.
    struct TMetaCase {
        const char* What;
        TFilterFldType Type;
        TFilterOperation Op;
        const char* Name;
        TFilterOperationGroup Group;
        QStringList Operands;
        bool Expected;
    } const cases[] = {
        {"is", fdcEXIF, fdoIs, "Make", fdgSimpleString, {"canon"}, true},
        {"is: name is case-sensitive", fdcEXIF, fdoIs, "make", fdgSimpleString, {"canon"}, false},
        {"is: part of name only in array lists", fdcEXIF, fdoIs, "Mak", fdgSimpleString, {"canon"}, false},
        {"is: part of name in array lists", fdcEXIF, fdoIs, "Mak", fdgStringArrayList, {"canon"}, true},
        {"is numeric", fdcEXIF, fdoIs, "FNumber", fdgNumeric, {"5.60"}, true},
        {"is numeric: not a number reads 0", fdcEXIF, fdoIs, "ExposureTime", fdgNumeric, {"0"}, true},
        {"greater", fdcEXIF, fdoIsGreaterThan, "ISOSpeedRatings", fdgNumeric, {"200"}, true},
        {"greater: exact name only", fdcEXIF, fdoIsGreaterThan, "ISO", fdgStringArrayList, {"200"}, false},
        {"less", fdcEXIF, fdoIsLessThan, "ISOSpeedRatings", fdgNumeric, {"400"}, false},
        {"less: fraction reads 0", fdcEXIF, fdoIsLessThan, "ExposureTime", fdgNumeric, {"0.1"}, true},
        {"in range: by picture date",
         fdcEXIF,
         fdoIsInRange,
         "Make",
         fdgDate,
         {"2024-03-01", "2024-03-02"},
         true},
        {"in range: by picture date, outside",
         fdcEXIF,
         fdoIsInRange,
         "Make",
         fdgDate,
         {"2024-03-02", "2024-03-03"},
         false},
        {"in range: item must exist",
         fdcEXIF,
         fdoIsInRange,
         "Model",
         fdgDate,
         {"2024-03-01", "2024-03-02"},
         false},
        {"contains", fdcIPTC, fdoContains, "Iptc.Application2.City", fdgSimpleString, {"isb"}, true},
        {"does not contain",
         fdcIPTC,
         fdoDoesNotContain,
         "Iptc.Application2.City",
         fdgSimpleString,
         {"x"},
         true},
        {"starts", fdcIPTC, fdoStartsWith, "Iptc.Application2.City", fdgSimpleString, {"LIS"}, true},
        {"ends", fdcIPTC, fdoEndsWith, "Iptc.Application2.City", fdgSimpleString, {"bon"}, true},
        {"ends: other list", fdcXMP, fdoEndsWith, "Iptc.Application2.City", fdgSimpleString, {"bon"}, false},
        {"defined", fdcEXIF, fdoIsDefined, "Make", fdgSimpleString, {}, true},
        {"defined: empty value", fdcXMP, fdoIsDefined, "Xmp.dc.subject", fdgSimpleString, {}, false},
        {"not defined: absent", fdcXMP, fdoIsNotDefined, "Xmp.dc.title", fdgSimpleString, {}, true},
    };
    for (const TMetaCase& c : cases) {
        EXPECT_EQ(PassesOne(*p, c.Type, c.Op, c.Operands, QString::fromLatin1(c.Name), c.Group), c.Expected)
            << c.What;
    }
}

// Download and Upload ask which folder the picture lies in, and DownloadUpload accepts either.
// DownloadInUpload wants a downloaded picture that has a file of the same name in the upload
// folder: a.jpg does, b.jpg does not. An unknown word matches nothing.
TEST(PictFilterMatch, PhotoStreamFolders) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString down = dir.filePath("down");
    const QString up = dir.filePath("up");
    QDir().mkpath(down);
    QDir().mkpath(up);
    // Only a.jpg is created in both folders; that difference is what separates the two
    // DownloadInUpload rows. The path c.jpg outside both folders needs no file.
    for (const QString& path : {down + "/a.jpg", up + "/a.jpg", down + "/b.jpg"}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    picttest::TFakeOwner owner;
    owner.Downloads = down;
    owner.Uploads = up;
    // The pictures keep a pointer to owner, so owner has to be declared before them and outlive
    // them.
    const auto at = [&](const QString& path) {
        auto p = std::make_unique<TPict>();
        p->SetFileName(path);
        p->SetOwner(&owner);
        return p;
    };
    const auto a = at(down + "/a.jpg");
    const auto b = at(down + "/b.jpg");
    const auto u = at(up + "/a.jpg");
    const auto elsewhere = at(dir.filePath("c.jpg"));
    struct {
        const TPict* Pict;
        const char* Which;
        bool Expected;
    } const cases[] = {
        {a.get(), "Download", true},
        {u.get(), "Download", false},
        {u.get(), "Upload", true},
        {a.get(), "DownloadInUpload", true},
        {b.get(), "DownloadInUpload", false},
        {u.get(), "DownloadUpload", true},
        {elsewhere.get(), "DownloadUpload", false},
        {a.get(), "Elsewhere", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PassesOne(*c.Pict, fdcPhotoStream, fdoIs, {QString::fromLatin1(c.Which)}), c.Expected)
            << c.Which << " " << c.Pict->FileName().toStdString();
    }
    // Detaches the pictures so that they are destroyed without an owner. The cast is allowed
    // because the objects themselves were not created const; only the pointer type in this loop
    // is.
    for (const auto* p : {a.get(), b.get(), u.get(), elsewhere.get()}) {
        const_cast<TPict*>(p)->SetOwner(nullptr);
    }
}

// A missing filter and a filter without criteria both let the picture through. After that the
// first criterion, rating 4, passes in all table rows, and the second is switched by its
// operation: the caption has no "snow", so contains fails and does-not-contain passes. With AND
// one failure hides the picture, with OR one success shows it.
TEST(PictFilterMatch, RuleFilterJoinsCriteriaWithAndOrOr) {
    const auto p = Picture();
    EXPECT_TRUE(p->IsDisplayedWithFilter(nullptr));
    TPicFilter filter;
    EXPECT_TRUE(p->IsDisplayedWithFilter(&filter));
    filter.AddCriteria(fdcRating, fdoIs, QStringLiteral("4"));
    filter.AddCriteria(fdcCaption, fdoContains, QStringLiteral("snow"));
    struct {
        bool AllAnds;
        bool SecondPasses;
        bool Expected;
    } const cases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
    for (const auto& c : cases) {
        filter.AllAnds = c.AllAnds;
        filter.GetCriteria(1)->Operation = c.SecondPasses ? fdoDoesNotContain : fdoContains;
        EXPECT_EQ(p->IsDisplayedWithFilter(&filter), c.Expected) << c.AllAnds << c.SecondPasses;
    }
    // Reversing the first criterion makes it fail. The second still fails because the last row of
    // the table left it at fdoContains; a new last row with SecondPasses set would change this
    // check.
    filter.AllAnds = false;
    filter.GetCriteria(0)->Operation = fdoIsNot;
    EXPECT_FALSE(p->IsDisplayedWithFilter(&filter)); // OR of two failing criteria
}

// These rules apply before any criterion, so a null filter and an empty one have to agree. A
// deleted picture is hidden unless it has an archive id. A picture that was parsed but has no
// width or height is hidden as unreadable.
TEST(PictFilterMatch, RuleFilterHidesDeletedAndUnreadablePictures) {
    struct {
        const char* What;
        std::function<void(TPict&)> Change;
        bool Expected;
    } const cases[] = {
        {"plain", [](TPict&) {}, true},
        {"deleted", [](TPict& p) { p.Data.deleted = 1; }, false},
        {"deleted but archived",
         [](TPict& p) {
             p.Data.deleted = 1;
             p.AddArchiveId(GuidToString(Guid(40)));
         },
         true},
        {"parsed without size", [](TPict& p) { p.Data.width = 0; }, false},
        {"never parsed, no size",
         [](TPict& p) {
             // A parse date of 0 means the picture was not parsed yet, so the missing size proves
             // nothing and it stays visible.
             p.Data.parsed_dt = 0;
             p.Data.width = 0;
         },
         true},
        {"waiting to be built, no size",
         [](TPict& p) {
             // A parse date of -1 is treated like 0 here: the picture still waits for its data,
             // and a height of 0 must not hide it.
             p.Data.parsed_dt = -1;
             p.Data.height = 0;
         },
         true},
    };
    TPicFilter empty;
    for (const auto& c : cases) {
        const auto p = Picture();
        c.Change(*p);
        EXPECT_EQ(p->IsDisplayedWithFilter(&empty), c.Expected) << c.What;
        EXPECT_EQ(p->IsDisplayedWithFilter(nullptr), c.Expected) << c.What;
    }
}

// Each row changes a fresh filter, a fresh sample picture or both, and names the expected verdict.
// The start and end date rows work against the picture's time of 15:30 on March 1, so a start at
// 16:00 the same day already hides it. An orientation of -1 in the filter stands for any turned
// picture, and the sample with 6 is one.
TEST(PictFilterMatch, ViewFilterStepsTable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath("here.jpg");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    using TSetFilter = std::function<void(TPictFilter&)>;
    using TSetPict = std::function<void(TPict&)>;
    const TSetPict same = [](TPict&) {};
    struct TViewCase {
        const char* What;
        TSetFilter Filter;
        TSetPict Pict;
        bool Expected;
    };
    // FolderUpper compares with case, unlike the rule filter, so "/PHOTOS/TRIP/" fails, and a
    // parent folder fails as well; a missing trailing delimiter is accepted. InFolder, in
    // contrast, takes in the folders below. Each published state needs its own bit in
    // PublishedStates: the sample is public and fails when only the other two are set.
    const std::vector<TViewCase> cases = {
        {"cleared filter", [](TPictFilter&) {}, same, true},
        {"album member", [](TPictFilter& f) { f.AlbumId = Guid(10); }, same, true},
        {"not album member", [](TPictFilter& f) { f.AlbumId = Guid(11); }, same, false},
        {"album mode 1 without unpublished",
         [](TPictFilter& f) {
             // The picture is a member of album 10 and public, yet with album mode 1 it is refused
             // when the states hold psWebPublic alone.
             f.AlbumId = Guid(10);
             f.AlbumMode = 1;
             f.PublishedStates = psWebPublic;
         },
         same, false},
        {"folder exact", [](TPictFilter& f) { f.FolderUpper = "/photos/Trip/"; }, same, true},
        {"folder without delimiter", [](TPictFilter& f) { f.FolderUpper = "/photos/Trip"; }, same, true},
        {"parent folder", [](TPictFilter& f) { f.FolderUpper = "/photos/"; }, same, false},
        {"folder other case", [](TPictFilter& f) { f.FolderUpper = "/PHOTOS/TRIP/"; }, same, false},
        {"start date after", [](TPictFilter& f) { f.SDATE = Date(2024, 3, 1, 16, 0); }, same, false},
        {"end date after", [](TPictFilter& f) { f.EDATE = Date(2024, 3, 1, 16, 0); }, same, true},
        {"deleted", [](TPictFilter&) {}, [](TPict& p) { p.Data.deleted = 1; }, false},
        {"undated only", [](TPictFilter& f) { f.UDATEONLY = true; }, same, false},
        {"dated only", [](TPictFilter& f) { f.DatedOnly = true; }, same, true},
        {"dated only, undated", [](TPictFilter& f) { f.DatedOnly = true; },
         [](TPict& p) { p.Data.pict_date = 0; }, false},
        {"public needs public bit", [](TPictFilter& f) { f.PublishedStates = psWebNonPub | psWebPrivate; },
         same, false},
        {"private needs private bit", [](TPictFilter& f) { f.PublishedStates = psWebPublic; },
         [](TPict& p) { p.Data.published = 2; }, false},
        {"unpublished needs its bit", [](TPictFilter& f) { f.PublishedStates = psWebNonPub; },
         [](TPict& p) { p.Data.published = 0; }, true},
        {"unused only", [](TPictFilter& f) { f.UNUSEDONLY = true; }, same, false},
        {"unused only within an album",
         [](TPictFilter& f) {
             // The sample belongs to an album, so unused-only hides it by itself. Naming an album
             // in the filter as well lifts that rule, and membership decides.
             f.UNUSEDONLY = true;
             f.AlbumId = Guid(10);
         },
         same, true},
        {"picture ids", [](TPictFilter& f) { f.UsePicIds = true; }, same, false},
        {"picture ids listed",
         [](TPictFilter& f) {
             // Switching on UsePicIds with an empty list matches no picture, as the row above
             // shows; the sample passes once its own id is in the list.
             f.UsePicIds = true;
             f.PicIds.Add(Guid(1));
         },
         same, true},
        {"year of picture date",
         [](TPictFilter& f) {
             // DatedOnly makes the year, month and day filters read the picture date, March 1, so
             // day 1 passes. Without it they read the file date, March 2, and the next row fails
             // with the same day.
             f.DatedOnly = true;
             f.FilterYear = 2024;
             f.FilterDay = 1;
         },
         same, true},
        {"day of file date", [](TPictFilter& f) { f.FilterDay = 1; }, same, false},
        {"include groups", [](TPictFilter& f) { f.IncludeGroups.Add(Guid(21)); }, same, false},
        {"include groups, member", [](TPictFilter& f) { f.IncludeGroups.Add(Guid(20)); }, same, true},
        {"exclude groups, member", [](TPictFilter& f) { f.ExcludeGroups.Add(Guid(20)); }, same, false},
        {"check exists: marked yes", [](TPictFilter& f) { f.CheckExists = true; },
         [](TPict& p) { p.exists = "Y"; }, true},
        {"check exists: marked no", [](TPictFilter& f) { f.CheckExists = true; },
         [&](TPict& p) {
             // The recorded mark wins over the disk: the file is really there, but "N" still hides
             // the picture. The disk is consulted only when there is no mark, as in the two rows
             // that follow.
             p.exists = "N";
             p.SetFileName(existing);
         },
         false},
        {"check exists: on disk", [](TPictFilter& f) { f.CheckExists = true; },
         [&](TPict& p) { p.SetFileName(existing); }, true},
        {"check exists: missing", [](TPictFilter& f) { f.CheckExists = true; }, same, false},
        {"device kind", [](TPictFilter& f) { f.DeviceKind = 2; }, same, false},
        {"device kind equal", [](TPictFilter& f) { f.DeviceKind = 2; }, [](TPict& p) { p.FDeviceKind = 2; },
         true},
        {"merge only", [](TPictFilter& f) { f.MergeActionOnly = true; }, same, false},
        {"exclude pictures", [](TPictFilter& f) { f.EXCLUDEPICS = true; }, same, false},
        {"exclude videos", [](TPictFilter& f) { f.EXCLUDEVIDEOS = true; }, same, true},
        {"exclude videos, a video", [](TPictFilter& f) { f.EXCLUDEVIDEOS = true; },
         [](TPict& p) { p.SetFileName("/v/clip.mp4"); }, false},
        {"orientation turned", [](TPictFilter& f) { f.ORIENTATION = -1; }, same, true},
        {"orientation 1", [](TPictFilter& f) { f.ORIENTATION = 1; }, same, false},
        {"in folder and below", [](TPictFilter& f) { f.InFolder = "/photos"; }, same, true},
        {"in other folder", [](TPictFilter& f) { f.InFolder = "/videos"; }, same, false},
        {"parsed without size", [](TPictFilter&) {}, [](TPict& p) { p.Data.width = 0; }, false},
        {"parsed without size, archived", [](TPictFilter&) {},
         [](TPict& p) {
             // An archive id overrides the rule that hides a parsed picture without a size, just
             // as it does for a deleted one in the rule filter.
             p.Data.width = 0;
             p.AddArchiveId(GuidToString(Guid(40)));
         },
         true},
    };
    // Picture and filter are built anew for each row, because the changes would otherwise pile up
    // from row to row.
    for (const TViewCase& c : cases) {
        const auto p = Picture();
        c.Pict(*p);
        TPictFilter f;
        c.Filter(f);
        EXPECT_EQ(p->IsDisplayedWithPictFilter(f), c.Expected) << c.What;
    }
}

// A value of -1 switches a limit off. RATING 3 asks for exactly 3, while 7 lets through 2 and
// above. MinRating is a strict limit that spares unrated pictures: with 2, the ratings 3 to 5 pass
// and so does 0, but 2 itself does not.
TEST(PictFilterMatch, ViewFilterRatings) {
    struct {
        int Rating;
        int MinRating;
        std::vector<int> Passing;
    } const cases[] = {
        {7, -1, {2, 3, 4, 5}}, {3, -1, {3}}, {-1, 2, {0, 3, 4, 5}}, {-1, -1, {0, 1, 2, 3, 4, 5}}};
    for (const auto& c : cases) {
        TPictFilter f;
        f.RATING = c.Rating;
        f.MinRating = c.MinRating;
        for (int rating = 0; rating <= 5; ++rating) {
            TPict p;
            p.SetRating(rating);
            const bool expected = std::find(c.Passing.begin(), c.Passing.end(), rating) != c.Passing.end();
            EXPECT_EQ(p.IsDisplayedWithPictFilter(f), expected)
                << "RATING " << c.Rating << " MinRating " << c.MinRating << " rating " << rating;
        }
    }
}

// The states are bits that add up: 1 shows plain pictures, 2 archived ones and 4 those both
// archived and deleted. So 5 is 1 + 4 and leaves out the archived picture that still exists. 0
// sets no limit and behaves like 7.
TEST(PictFilterMatch, ViewFilterArchiveStates) {
    // Per state: plain, archived, archived and deleted.
    struct {
        quint8 States;
        bool Plain, Archived, ArchivedDeleted;
    } const cases[] = {{1, true, false, false}, {2, false, true, false}, {3, true, true, false},
                       {4, false, false, true}, {5, true, false, true},  {6, false, true, true},
                       {7, true, true, true},   {0, true, true, true}};
    for (const auto& c : cases) {
        TPictFilter f;
        f.ArchiveStates = c.States;
        TPict plain;
        TPict archived;
        archived.AddArchiveId(GuidToString(Guid(40)));
        TPict archivedDeleted;
        // An archive id together with the deleted flag forms a state of its own, which is why bit
        // 2 alone does not show this picture.
        archivedDeleted.AddArchiveId(GuidToString(Guid(40)));
        archivedDeleted.Data.deleted = 1;
        EXPECT_EQ(plain.IsDisplayedWithPictFilter(f), c.Plain) << int(c.States);
        EXPECT_EQ(archived.IsDisplayedWithPictFilter(f), c.Archived) << int(c.States);
        EXPECT_EQ(archivedDeleted.IsDisplayedWithPictFilter(f), c.ArchivedDeleted) << int(c.States);
    }
}

// Blanks around the number, a sign, a missing leading digit and an exponent are accepted. A text
// that is not a number as a whole reads as 0 and not as its leading part: "1/200" gives 0, not 1.
// The metadata rows on ExposureTime depend on this.
TEST(PictFilterMatch, ReadNumberAcceptsBothSeparators) {
    struct {
        const char* Text;
        double Expected;
    } const cases[] = {{"5.6", 5.6}, {"5,6", 5.6}, {" 400 ", 400}, {"+2", 2},   {"-1.5", -1.5},
                       {"1/200", 0}, {"", 0},      {"abc", 0},     {".5", 0.5}, {"1e3", 1000}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(FilterMatch::ReadNumber(QString::fromLatin1(c.Text)), c.Expected) << c.Text;
    }
}
