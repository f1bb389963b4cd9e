/*
 * Resets a view filter's settings, splits its keyword text into a list, and writes and reads the
 * settings that are stored in the object stream. Tag tables pair stream names with members, and
 * SaveValues and PropRead both walk them, so one new table row covers both directions. FILTID has
 * to come first in the stream, because reading it empties the two state sets that later tags fill
 * bit by bit.
 */
#include "Library/Utils/filters/PictFilter.h"

#include "Library/Utils/core/LibUtilsStrings.h"
#include "Library/Utils/core/errors/CvException.h"

#include <array>

namespace {

// The pointer to member lets one table serve every filter object; it is applied to this when a
// value is written or read.
struct BoolTag {
    const char* Tag;
    bool TPictFilter::*Member;
};

// Booleans stored as they are, in their stream order.
const std::array<BoolTag, 7> kKeywordTags{{
    {"KEYINCAPTIONS", &TPictFilter::KEYINCAPTIONS},
    {"KEYINFILENAME", &TPictFilter::KEYINFILENAME},
    {"KEYINKEYWORDS", &TPictFilter::KEYINKEYWORDS},
    {"WHOLEWORDSONLY", &TPictFilter::WHOLEWORDSONLY},
    {"NONRECURSIVE", &TPictFilter::NONRECURSIVE},
    {"EXCLUDEPICS", &TPictFilter::EXCLUDEPICS},
    {"EXCLUDEVIDEOS", &TPictFilter::EXCLUDEVIDEOS},
}};

// One stored boolean stands for one bit of a set. PublishedStates 5 is written as true, false,
// true for the bits 1, 2 and 4, and reading adds 1 and 4 to an empty set to get 5 again.
struct BitTag {
    const char* Tag;
    quint8 TPictFilter::*Set;
    quint8 Bit;
};

const std::array<BitTag, 3> kPublishedTags{{
    {"WEBNONPUB", &TPictFilter::PublishedStates, psWebNonPub},
    {"WEBPUBLIC", &TPictFilter::PublishedStates, psWebPublic},
    {"WEBPRIVATE", &TPictFilter::PublishedStates, psWebPrivate},
}};

const std::array<BitTag, 3> kArchiveTags{{
    {"NONARCHIVED", &TPictFilter::ArchiveStates, asNonArchived},
    {"ARCHIVEDEXIST", &TPictFilter::ArchiveStates, asArchivedExist},
    {"ARCHIVEDDELETED", &TPictFilter::ArchiveStates, asArchivedDeleted},
}};

} // namespace

void ExtractKeywordsIntoList(const QString& text, QStringList& list) {
    CvGuard("ExtractKeywordsIntoList: ", [&] {
        list.clear();
        AddCommaTextUnique(text, list);
    });
}

// ExcludeGroups is emptied here because Clear does not touch it.
TPictFilter::TPictFilter() : TStreamObject(StaticClassInfo()) {
    CvGuard("TPictFilter.Create: ", [&] {
        NewGuid(FILTID);
        ExcludeGroups.Clear();
        Clear();
    });
}

TPictFilter::~TPictFilter() = default;

const TCvClassInfo& TPictFilter::StaticClassInfo() {
    static const TCvClassInfo info(TCvClassInfo::Of<TPictFilter>{}, "TPictFilter",
                                   &TStreamObject::StaticClassInfo(), {});
    return info;
}

// Cleared does not mean zero throughout: ratings go to -1, the state sets to 7 (1 + 2 + 4, all
// bits on) and the three keyword places to true.
void TPictFilter::Clear() {
    CvGuard("PictFilter.Clear: ", [&] {
        AlbumId = NullGuid;
        FilterYear = FilterMonth = FilterDay = 0;
        UDATEONLY = DatedOnly = false;
        SDATE = EDATE = 0;
        UNUSEDONLY = false;
        MinRating = -1;
        RATING = -1;
        CheckExists = false;
        PublishedStates = psAllPublished;
        IncludeGroups.Clear();
        ORIENTATION = 0;
        KEYWORDS.clear();
        KeywordList.clear();
        MergeActionOnly = false;
        KEYINCAPTIONS = KEYINFILENAME = KEYINKEYWORDS = true;
        NONRECURSIVE = false;
        FolderUpper.clear();
        InFolder.clear();
        PicIds.Clear();
        UsePicIds = false;
        EXCLUDEPICS = EXCLUDEVIDEOS = false;
        ArchiveStates = asAllArchive;
        WHOLEWORDSONLY = false;
    });
}

// Sets the text and its list together; writing KEYWORDS directly would leave KeywordList with the
// old words. The text "sea,Sea,sky" gives a list of two.
void TPictFilter::SetKeywords(const QString& text) {
    CvGuard("SetKeywords: ", [&] {
        KEYWORDS = text;
        ExtractKeywordsIntoList(text, KeywordList);
    });
}

QString TPictFilter::GetIdStr() const {
    return CvGuard("PictFilter.GetIdStr: ", [&] { return GuidToString(FILTID); });
}

// Raises before FILTID is touched, so a bad text leaves the old id in place.
void TPictFilter::SetIdStr(const QString& text) {
    CvGuard("PictFilter.SetIdStr: ", [&] {
        TGUID id;
        if (!TryStringToGuid(text, id)) {
            throw ECvPlainError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
        }
        FILTID = id;
    });
}

// Members without a tag, such as AlbumId, MinRating and PicIds, are not stored.
void TPictFilter::SaveValues() {
    CvGuard("TPictFilter.SaveVAlues: ", [&] {
        WriteString("FILTID", GuidToString(FILTID));
        WriteString("NAME", NAME);
        // A zero date is left out; a newly made filter already has zero there, so it reads back
        // the same.
        if (SDATE != 0) {
            WriteDate("SDATE", SDATE);
        }
        if (EDATE != 0) {
            WriteDate("EDATE", EDATE);
        }
        WriteBoolean("UDATEONLY", UDATEONLY);
        WriteBoolean("UNUSEDONLY", UNUSEDONLY);
        WriteInt("RATING", RATING);
        WriteInt("ORIENTATION", ORIENTATION);
        for (const BitTag& tag : kPublishedTags) {
            WriteBoolean(tag.Tag, (this->*tag.Set & tag.Bit) != 0);
        }
        WriteString("KEYWORDS", KEYWORDS);
        for (const BoolTag& tag : kKeywordTags) {
            WriteBoolean(tag.Tag, this->*tag.Member);
        }
        for (const BitTag& tag : kArchiveTags) {
            WriteBoolean(tag.Tag, (this->*tag.Set & tag.Bit) != 0);
        }
    });
}

// A tag that is missing from the stream leaves its member as it was, and an unknown tag changes
// nothing.
void TPictFilter::PropRead(const QString& name, const QVariant& value) {
    CvGuard("PictFilter.PropRead: ", [&] {
        const QString tag = name.toUpper();
        if (tag == u"FILTID") {
            SetIdStr(value.toString());
            // The bits stored after the GUID are the whole sets.
            PublishedStates = 0;
            ArchiveStates = 0;
        } else if (tag == u"NAME") {
            NAME = value.toString();
        } else if (tag == u"SDATE") {
            SDATE = value.toDouble();
        } else if (tag == u"EDATE") {
            EDATE = value.toDouble();
        } else if (tag == u"UDATEONLY") {
            UDATEONLY = value.toBool();
        } else if (tag == u"UNUSEDONLY") {
            UNUSEDONLY = value.toBool();
        } else if (tag == u"RATING") {
            RATING = value.toInt();
        } else if (tag == u"ORIENTATION") {
            ORIENTATION = value.toInt();
        } else if (tag == u"KEYWORDS") {
            // Goes through SetKeywords so that the list is rebuilt along with the text.
            SetKeywords(value.toString());
        } else {
            for (const BoolTag& t : kKeywordTags) {
                if (tag == QLatin1String(t.Tag)) {
                    this->*t.Member = value.toBool();
                    return;
                }
            }
            // Both tables must have the same length, since the braces need pointers of one type; a
            // fourth row in just one of them would not compile.
            for (const auto* tags : {&kPublishedTags, &kArchiveTags}) {
                for (const BitTag& t : *tags) {
                    // A false value clears nothing; it relies on the set having been emptied at
                    // FILTID.
                    if (tag == QLatin1String(t.Tag) && value.toBool()) {
                        this->*t.Set |= t.Bit;
                    }
                }
            }
        }
    });
}
