/*
 * Holds the layout settings of a thumbnail view, moves them to and from a settings store and
 * resets them to built-in modes. Tables of member pointers drive the work: load and save walk the
 * same two key tables, so they agree on names, and further tables serve the reset, the text line
 * count and the indicator test. ShowMergeAction, ShowMatches and ExtraTextLine are in neither key
 * table, so a load leaves them as they were.
 */
#include "Library/Utils/pict/thumbnails/ThumbnailDisplay.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/StaticSaver.h"

#include <array>

namespace {

// Ties a stored key name to the int member it belongs to, so that load and save share one row
// instead of each naming the member.
struct IntKey {
    const char* Name;
    int TThumbnailDisplay::*Member;
};

struct DisplayBoolKey {
    const char* Name;
    bool TThumbnailDisplay::*Member;
};

const std::array<IntKey, 6> kIntKeys{{
    {"tHeight", &TThumbnailDisplay::tHeight},
    {"tWidth", &TThumbnailDisplay::tWidth},
    {"tMinSize", &TThumbnailDisplay::tMinSize},
    {"tMaxSize", &TThumbnailDisplay::tMaxSize},
    {"tSpacing", &TThumbnailDisplay::tSpacing},
    {"tGap", &TThumbnailDisplay::tGap},
}};

// A new stored bool needs a row here; without one it is neither loaded nor saved, and nothing
// reports it.
const std::array<DisplayBoolKey, 21> kDisplayBoolKeys{{
    {"tDispAuto", &TThumbnailDisplay::tDispAuto},
    {"tShadow", &TThumbnailDisplay::tShadow},
    {"tDispFilenames", &TThumbnailDisplay::tDispFilenames},
    {"tDispRating", &TThumbnailDisplay::tDispRating},
    {"tDispGPS", &TThumbnailDisplay::tDispGPS},
    {"tDispPdf", &TThumbnailDisplay::tDispPdf},
    {"tDispExtensions", &TThumbnailDisplay::tDispExtensions},
    {"tDispCaptions", &TThumbnailDisplay::tDispCaptions},
    {"tDispKeywords", &TThumbnailDisplay::tDispKeywords},
    {"tDispFilesize", &TThumbnailDisplay::tDispFilesize},
    {"tDispAuthor", &TThumbnailDisplay::tDispAuthor},
    {"tDispComment", &TThumbnailDisplay::tDispComment},
    {"tDispCopyright", &TThumbnailDisplay::tDispCopyright},
    {"tDispDimension", &TThumbnailDisplay::tDispDimension},
    {"tDispPicDate", &TThumbnailDisplay::tDispPicDate},
    {"tDispGlobes", &TThumbnailDisplay::tDispGlobes},
    {"tDispVideo", &TThumbnailDisplay::tDispVideo},
    {"tDispArchivedExisting", &TThumbnailDisplay::tDispArchivedExisting},
    {"tDispArchivedDeleted", &TThumbnailDisplay::tDispArchivedDeleted},
    {"tDispCaptionIndicator", &TThumbnailDisplay::tDispCaptionIndicator},
    {"tDispEdge", &TThumbnailDisplay::tDispEdge},
}};

// The text lines counted under a thumbnail (ShowMatches adds one more).
const std::array<bool TThumbnailDisplay::*, 9> kTextLines{
    &TThumbnailDisplay::tDispFilenames, &TThumbnailDisplay::tDispKeywords,
    &TThumbnailDisplay::tDispCaptions,  &TThumbnailDisplay::tDispFilesize,
    &TThumbnailDisplay::tDispAuthor,    &TThumbnailDisplay::tDispCopyright,
    &TThumbnailDisplay::tDispComment,   &TThumbnailDisplay::tDispDimension,
    &TThumbnailDisplay::tDispPicDate,
};

// HasIndicators tests this list and RestoreToDefault(0) switches it off. ShowMergeAction is
// included although it is not stored, so a view with only that flag set still counts as having
// indicators.
const std::array<bool TThumbnailDisplay::*, 9> kDisplayIndicators{
    &TThumbnailDisplay::tDispVideo,
    &TThumbnailDisplay::tDispGlobes,
    &TThumbnailDisplay::tDispRating,
    &TThumbnailDisplay::tDispGPS,
    &TThumbnailDisplay::tDispArchivedExisting,
    &TThumbnailDisplay::tDispArchivedDeleted,
    &TThumbnailDisplay::tDispCaptionIndicator,
    &TThumbnailDisplay::tDispPdf,
    &TThumbnailDisplay::ShowMergeAction,
};

// The indicators that RestoreToDefault switches on for every mode but "Small".
const std::array<bool TThumbnailDisplay::*, 7> kDefaultIndicators{
    &TThumbnailDisplay::tDispRating,
    &TThumbnailDisplay::tDispGPS,
    &TThumbnailDisplay::tDispPdf,
    &TThumbnailDisplay::tDispGlobes,
    &TThumbnailDisplay::tDispCaptionIndicator,
    &TThumbnailDisplay::tDispVideo,
    &TThumbnailDisplay::tDispArchivedDeleted,
};

struct DefaultMode {
    const char* Name;
    int Height, Width, MinSize, MaxSize;
};

// The row number is the type passed to RestoreToDefault, so the order must not change. Type 4 has
// no row.
const std::array<DefaultMode, 4> kDefaultModes{{
    {"Small", 60, 78, 60, 160},
    {"Medium", 113, 114, 114, 160},
    {"Large", 150, 160, 160, 170},
    {"Automatic", 145, 160, 155, 165},
}};

QString SubKeyOf(int slot) {
    return QStringLiteral("Thumb") + QString::number(slot);
}

} // namespace

void TThumbnailDisplay::Assign(const TThumbnailDisplay& other) {
    CvGuard("ThumbnailDisplay.Assign: ", [&] {
        // The whole-object copy below overwrites this flag too, so it is kept aside and put back.
        // Members added later are copied without a change here.
        const bool extraTextLine = ExtraTextLine;
        *this = other;
        ExtraTextLine = extraTextLine;
    });
}

void TThumbnailDisplay::LoadFromRegistry(TStaticSaver& saver, int slot) {
    CvGuard("TThumbnailDisplay.LoadFromRegistry: ", [&] {
        saver.StartSubKey(SubKeyOf(slot));
        try {
            tName = saver.LoadString(QStringLiteral("tName"), tName);
            for (const IntKey& key : kIntKeys) {
                this->*key.Member = saver.LoadInteger(QLatin1String(key.Name), this->*key.Member);
            }
            for (const DisplayBoolKey& key : kDisplayBoolKeys) {
                this->*key.Member = saver.LoadBoolean(QLatin1String(key.Name), this->*key.Member);
            }
        } catch (...) {
            // The sub-key opened above has to be closed on the failing path as well, before the
            // exception goes on to the guard. Members read before the failure keep their new
            // values.
            saver.FinishSubKey();
            throw;
        }
        saver.FinishSubKey();
        // Raises a spacing that is too small after loading: a stored 1 becomes 3. SaveToStatic
        // writes the spacing as it stands, so the limit is applied here.
        if (tSpacing < MinThumbnailSpacing) {
            tSpacing = MinThumbnailSpacing;
        }
    });
}

void TThumbnailDisplay::SaveToStatic(TCvDB* db, TStaticSaver& saver, int slot) const {
    CvGuard("ThumbnailDisplay.SaveToStatic: ", [&] {
        saver.StartSubKey(SubKeyOf(slot));
        try {
            saver.SaveString(db, QStringLiteral("tName"), tName);
            for (const IntKey& key : kIntKeys) {
                saver.SaveInteger(db, QLatin1String(key.Name), this->*key.Member);
            }
            for (const DisplayBoolKey& key : kDisplayBoolKeys) {
                saver.SaveBoolean(db, QLatin1String(key.Name), this->*key.Member);
            }
        } catch (...) {
            // Keeps StartSubKey and FinishSubKey paired when a write throws. Values written before
            // the failure are not undone here.
            saver.FinishSubKey();
            throw;
        }
        saver.FinishSubKey();
    });
}

// Works in layers whose order matters: values common to all types, then name and sizes from the
// table, then the changes of the single type, each overriding the one before. tGap and
// ExtraTextLine are not touched and keep their values.
void TThumbnailDisplay::RestoreToDefault(int type) {
    CvGuard("ThumbnailDisplay.RestoreToDefault: ", [&] {
        tDispAuto = false;
        tShadow = true;
        ShowMergeAction = false;
        tSpacing = MinThumbnailSpacing;
        tDispEdge = true;
        ShowMatches = false;
        tDispExtensions = false;
        for (auto member : kTextLines) {
            this->*member = false;
        }
        for (auto member : kDefaultIndicators) {
            this->*member = true;
        }
        // Not part of kDefaultIndicators, so it needs its own reset; otherwise an earlier true
        // would survive for every type but 0.
        tDispArchivedExisting = false;
        // Keeps type 4, negative numbers and larger ones from indexing past the four rows.
        if (type >= 0 && type < int(kDefaultModes.size())) {
            const DefaultMode& mode = kDefaultModes[std::size_t(type)];
            tName = QLatin1String(mode.Name);
            tHeight = mode.Height;
            tWidth = mode.Width;
            tMinSize = mode.MinSize;
            tMaxSize = mode.MaxSize;
        }
        // Type 1 has no case because Medium needs nothing beyond the common values and its table
        // row; it ends with no text lines.
        switch (type) {
        case 0:
            // Undoes the defaults switched on above, so this loop has to run after them.
            for (auto member : kDisplayIndicators) {
                this->*member = false;
            }
            break;
        case 2:
            tDispFilenames = true;
            tDispPicDate = true;
            break;
        case 3:
            tDispAuto = true;
            tDispPicDate = true;
            break;
        case 4:
            ShowMergeAction = true;
            break;
        default:
            break;
        }
    });
}

// Adds one for each flag that is set. After RestoreToDefault(2) file names and picture date are
// on, which gives 2, and ShowMatches would make it 3. tDispExtensions is not in the table and adds
// no line.
int TThumbnailDisplay::GetTextLineCount() const {
    int count = ShowMatches ? 1 : 0;
    for (auto member : kTextLines) {
        count += this->*member ? 1 : 0;
    }
    return count;
}

bool TThumbnailDisplay::HasIndicators() const {
    for (auto member : kDisplayIndicators) {
        if (this->*member) {
            return true;
        }
    }
    return false;
}
