// The built-in print layouts every new library starts with.
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/db/LibDB.h"
#include "print/layout/LayoutManager.h"

namespace {

// One layout before it is tied to a paper: the same records are written once for each paper size,
// so the paper's own numbers are not kept here.
struct TSeedLayout {
    const char* Name;
    bool Rotated;
    QString PictureInfo;
};

// One picture element with its numbers spelled as the layouts have always stored them.
QString Pic(const char* width, const char* height, const char* left, const char* top) {
    // The numbers go in exactly as spelled and without quotes, so .25 stays .25 and "center" can
    // stand in place of a position.
    return QStringLiteral("<picture width=%1 height=%2 left=%3 top=%4/>")
        .arg(QLatin1String(width), QLatin1String(height), QLatin1String(left), QLatin1String(top));
}

// Builds one picture for each pairing of a top and a left, row by row: tops .65, 3.15 and lefts
// .75, 4.5 give (.75, .65), (4.5, .65), (.75, 3.15), (4.5, 3.15) as left and top.
QString Grid(const char* width, const char* height, const QStringList& tops, const QStringList& lefts) {
    QString text;
    for (const QString& top : tops) {
        for (const QString& left : lefts) {
            text += Pic(width, height, left.toLatin1().constData(), top.toLatin1().constData());
        }
    }
    return text;
}

std::vector<TSeedLayout> SeedLayouts() {
    return {
        {"Fit To Page", true, Pic("8", "10.5", ".25", ".25")},
        {"One 3.5x5", false, Pic("5", "3.5", "center", "center")},
        {"One 4x6", false, Pic("6", "4", "center", "center")},
        {"One 5x7", false, Pic("7", "5", "center", "center")},
        {"One 8x10", true, Pic("8", "10", "center", "center")},
        {"Two 3.5x5", true, Pic("5", "3.5", "1.75", "1") + Pic("5", "3.5", "1.75", "6.5")},
        {"Two 4x6", true, Pic("6", "4", "1.25", ".75") + Pic("6", "4", "1.25", "6.25")},
        {"Two 5x7", true, Pic("7", "5", ".75", ".25") + Pic("7", "5", ".75", "5.55")},
        {"Four 3.5x5", true,
         Pic("3.5", "5", ".7", ".4") + Pic("3.5", "5", "4.35", ".4") + Pic("3.5", "5", ".7", "5.6") +
             Pic("3.5", "5", "4.35", "5.6")},
        {"Eight Wallets (2.25x3.25)", true,
         Grid("3.25", "2.25", {".65", "3.15", "5.65", "8.15"}, {".75", "4.5"})},
        {"Contact Prints (6x3)", true,
         Grid("2.16", "1.53", {".3", "2.03", "3.76", "5.49", "7.22", "8.95"}, {".5", "2.91", "5.32"})},
        {"Mix (1-5x7, 2-3x5.5)", true,
         Pic("7", "5", "center", ".3") + Pic("3.5", "5", ".5", "5.6") + Pic("3.5", "5", "4.5", "5.6")},
        {"Mix (1-5x7, 1-3x5.5, 2-Wallets)", true,
         Pic("7", "5", "center", ".3") + Pic("3.5", "5", ".75", "5.6") + Pic("3.25", "2.25", "4.5", "5.6") +
             Pic("3.25", "2.25", "4.5", "8.35")},
        {"Mix (1-5x7, 4-Wallets)", true,
         Pic("7", "5", "center", ".3") + Pic("3.25", "2.25", ".75", "5.6") +
             Pic("3.25", "2.25", ".75", "8.35") + Pic("3.25", "2.25", "4.5", "5.6") +
             Pic("3.25", "2.25", "4.5", "8.35")},
        {"12 Thumbnails (No edges)", true,
         Grid("1.625", "1.875", {"0.51", "2.385", "4.26", "6.135"}, {"1.8", "3.425", "5.05"})},
    };
}

} // namespace

// Inserts a single row and opens no transaction; a caller that needs several rows to stand or fall
// together must open one around the calls.
void AddLayoutToDb(TCvDB& db, const QString& guid, int seq, double paperWidth, double paperHeight,
                   const QString& name, bool rotated, const QString& pictureInfo) {
    CvGuard("AddLayoutToDb: ", [&] {
        // The values must stay in the order of the column list. The sizes go in unquoted, so they
        // need a decimal point: 8,5 would read as two values.
        db.ExecSQL("insert into print_layouts (layout_id, layout_seq, layout_name, rotated, paper_width, "
                   "paper_height, picture_info) values (" +
                   db.QuotedString(guid) + "," + QString::number(seq) + "," + db.QuotedString(name) + "," +
                   (rotated ? "1," : "0,") + USAFloatToStr(paperWidth) + "," + USAFloatToStr(paperHeight) +
                   "," + db.QuotedString(pictureInfo) + ")");
    });
}

void SetupInitialLayoutsInDb(TCvDB& db) {
    CvGuard("SetupInitialLayoutsInDb: ", [&] {
        const std::vector<TSeedLayout> layouts = SeedLayouts();
        // Started outside the try, so a transaction that fails to start is not rolled back.
        db.StartTransaction();
        try {
            // Numbering runs on across both papers: US Letter gets 1 to 15 and A4 gets 16 to 30.
            int seq = 0;
            for (const auto& [width, height] : {std::pair{8.5, 11.0}, {8.27, 11.69}}) {
                for (const TSeedLayout& layout : layouts) {
                    // Each row gets its own new id, so the Letter and A4 forms of one layout are
                    // separate records.
                    AddLayoutToDb(db, NewGuidString(), ++seq, width, height, layout.Name, layout.Rotated,
                                  layout.PictureInfo);
                }
            }
            // Inside the try, so a failed commit is rolled back too.
            db.Commit();
        } catch (...) {
            // Half a set of layouts would stop the next load from seeding again.
            db.Rollback();
            throw;
        }
    });
}
