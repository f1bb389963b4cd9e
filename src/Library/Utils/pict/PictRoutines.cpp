/*
 * Splits metadata text into named lines, fills pick lists and maps their positions to settings,
 * and compares pictures for sorting. A pick list and its mapping are tied by position alone, so an
 * entry moved in one must move in the other. The compare functions return -1, 0 or 1 and are built
 * from small steps, tried in turn until one finds a difference. PictSortInList follows the order
 * set in the pictures' owner, while the other public compares have a fixed order. The dialog
 * display setup writes to shared objects that InitializePicture must have created.
 */
#include "Library/Utils/pict/PictRoutines.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/thumbnails/ThumbnailDisplay.h"

#include <QRegularExpression>

#include <array>

// ---- Metadata text ------------------------------------------------------------------------------

void ParsePictureMetaData(TPicMetaDataList& list, const QString& text, const QString& label) {
    // Looks for "::" in the whole line first, then for ":" and last for "=", so "Size=4: 3" splits
    // at the colon into "Size=4" and "3". An exception leaves the lines parsed so far in the list.
    try {
        list.clear();
        // The pair of carriage return and line feed must come first in the pattern, or it would
        // count as two breaks with an empty line between them.
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        QString lastName;
        int counter = 0;
        for (const QString& line : text.split(lineBreak)) {
            qsizetype sep = line.indexOf(QLatin1StringView("::"));
            if (sep < 0) {
                sep = line.indexOf(u':');
            }
            if (sep < 0) {
                sep = line.indexOf(u'=');
            }
            if (sep >= 0) {
                // After ":" or "=" one more character (normally a blank) is skipped.
                lastName = line.left(sep);
                // The named line itself counts as 1, so "Comment: one" followed by "two" gives
                // "Comment" and "Comment (2)". Text ahead of the first separator has an empty name
                // and starts at " (1)".
                counter = 1;
                // A separator at the end of the line gives an empty value, as mid() accepts a
                // start beyond the text. Unlike a continuation line, the value is not trimmed.
                list.push_back({lastName, line.mid(sep + 2), QString()});
                continue;
            }
            const QString trimmed = line.trimmed();
            // Blank lines use up no number, so the numbering of continuation lines has no gaps.
            if (!trimmed.isEmpty()) {
                list.push_back({lastName + QStringLiteral(" (") + QString::number(++counter) + u')', trimmed,
                                QString()});
            }
        }
    } catch (const std::exception& e) {
        Q_UNUSED(label);
        throw ECvException::CreateFromException(e, "ParsePictureMetaData failed: " + ExceptionMessage(e) +
                                                       " parsing: " + text);
    }
}

// ---- Pick lists -------------------------------------------------------------------------------------

void LoadItemsWithSortOrders(QStringList& list) {
    CvGuard("LoadItemsWithSortOrders: ", [&] {
        // Entry 0 is the picture date and entries 1 to 6 follow kSortAttrs: "Rating" at position 6
        // is kSortAttrs[5].
        list = {QStringLiteral("Picture Date"), QStringLiteral("Filename"),
                QStringLiteral("Filesize"),     QStringLiteral("Filetype"),
                QStringLiteral("Filedate"),     QStringLiteral("Sequence (Manual)"),
                QStringLiteral("Rating")};
    });
}

namespace {

// Sort list index i (from 1) names kSortAttrs[i - 1]; index 0 and any other mean the picture date.
constexpr std::array<TPictAttrType, 6> kSortAttrs = {atFilename, atFilesize, atFileType,
                                                     atFileDAte, atUserSeq,  atRating};

} // namespace

// Accepts any index: 3 gives kSortAttrs[2], which is atFileType, while -1, 0 and 7 give atPicDate.
TPictAttrType SortIndexToPictAttrType(int index) {
    return index >= 1 && index <= int(kSortAttrs.size()) ? kSortAttrs[std::size_t(index - 1)] : atPicDate;
}

// An attribute that is not on the list, such as atKeyword, gives 0 just as atPicDate does, so it
// comes back from SortIndexToPictAttrType as atPicDate.
int PictAttrTypeToSortIndex(TPictAttrType attr) {
    for (std::size_t i = 0; i < kSortAttrs.size(); ++i) {
        if (kSortAttrs[i] == attr) {
            return int(i) + 1;
        }
    }
    return 0;
}

void LoadListWithReduceMethods(QStringList& list) {
    CvGuard("LoadListWithReduceMethods: ", [&] {
        list = {QStringLiteral("Nearest Neighbor (fastest)"), QStringLiteral("Bilinear"),
                QStringLiteral("Cubic"), QStringLiteral("Mitchell"), QStringLiteral("Lanczos (slowest)")};
    });
}

int ReduceMethodIndexToFilter(int index) {
    // The filter numbers leave out 1 and 2, so a list position cannot serve as the filter itself:
    // "Bilinear" at position 1 is filter 3. An index outside the list gives the filter of the
    // first entry.
    constexpr std::array<int, 5> filters = {0, 3, 4, 5, 6};
    return index >= 0 && index < int(filters.size()) ? filters[std::size_t(index)] : 0;
}

void LoadListWithCompressions(QStringList& list) {
    list = {QStringLiteral("55 = Very high compression"), QStringLiteral("60"),
            QStringLiteral("65 = High compression"),      QStringLiteral("70"),
            QStringLiteral("75 = Average compression"),   QStringLiteral("80"),
            QStringLiteral("85 = Low compression"),       QStringLiteral("90"),
            QStringLiteral("95 = Very low compression")};
}

// Computes the numbers that the list shows as text: index 0 gives 55, 4 gives 75 and 8 gives 95.
// Any other index gives the average, 75.
int CompressionIndexToQuality(int index) {
    return index >= 0 && index <= 8 ? 55 + 5 * index : 75;
}

void LoadListWithReduceSizes(QStringList& list) {
    list = {QStringLiteral("No reduction"), QStringLiteral("640x480"),   QStringLiteral("800x600"),
            QStringLiteral("1024x768"),     QStringLiteral("1280x1024"), QStringLiteral("1600x1200"),
            QStringLiteral("2048x1536"),    QStringLiteral("2560x1920")};
}

void ReduceSizeIndexToDimensions(int index, int& width, int& height) {
    // Must stay in step with LoadListWithReduceSizes: index 3 is 1024 by 768. "No reduction" gives
    // 0 by 0, which a caller must not take for a real target size.
    constexpr std::array<std::pair<int, int>, 8> sizes = {{{0, 0},
                                                           {640, 480},
                                                           {800, 600},
                                                           {1024, 768},
                                                           {1280, 1024},
                                                           {1600, 1200},
                                                           {2048, 1536},
                                                           {2560, 1920}}};
    if (index >= 0 && index < int(sizes.size())) {
        width = sizes[std::size_t(index)].first;
        height = sizes[std::size_t(index)].second;
    }
}

// Turns the scale round, as 1 is the highest urgency in IPTC: rating 5 gives 1 and rating 1 gives
// 5. A rating outside 1 to 5 gives 0.
int RatingToIptcUrgency(int rating) {
    return rating >= 1 && rating <= 5 ? 6 - rating : 0;
}

void InitDialogThumbnailDisplays() {
    for (int slot : {4, 5}) {
        TThumbnailDisplay* d = ThumbnailDisplays[std::size_t(slot)];
        // The slots are null before InitializePicture and after FinalizePicture.
        if (!d) {
            continue;
        }
        // Settings not named here keep what they held before, so this is less than a
        // RestoreToDefault.
        d->tWidth = 95;
        d->tHeight = 68;
        d->tDispAuto = true;
        d->tMinSize = 85;
        d->tMaxSize = 160;
        d->tDispFilenames = slot == 4;
        d->ExtraTextLine = slot == 5;
        for (bool* flag :
             {&d->tDispRating, &d->tDispGPS, &d->tDispPdf, &d->tDispExtensions, &d->tDispCaptions,
              &d->tDispKeywords, &d->tDispGlobes, &d->tDispCaptionIndicator, &d->tDispArchivedExisting,
              &d->tDispArchivedDeleted, &d->tDispPicDate, &d->tDispVideo}) {
            *flag = false;
        }
    }
}

QString GetPicDirIdFileName(const QString& folder) {
    return IncludeTrailingPathDelimiter(folder) + QStringLiteral("AmPicDir.fif");
}

// ---- Compare routines ---------------------------------------------------------------------------

namespace {

// By value: the block's fields are packed and cannot be bound to references.
template <class T> int Cmp(T a, T b) {
    // Needs nothing but "<" and cannot overflow as a subtraction could.
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CmpText(QStringView a, QStringView b) {
    // compare() promises no more than the sign, so the result is brought to -1, 0 or 1.
    const int c = a.compare(b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The order of the upper-cased texts by character codes, without making them.
int CmpUpper(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Upper case also decides where the characters between the two alphabets go: "_" (95)
        // sorts after "B" (66), though it is below "b" (98).
        const char16_t ca = a[i].toUpper().unicode();
        const char16_t cb = b[i].toUpper().unicode();
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    // Equal so far, so the shorter text comes first: "img_1" before "IMG_10".
    return Cmp(a.size(), b.size());
}

// The name part of a path, without copying it.
QStringView NamePart(const QString& path) {
    // Without a delimiter the whole path is the name; after a closing delimiter the name is empty.
    // The view points into path, which must outlive it.
    qsizetype i = path.size();
    while (i > 0 && !IsPathDelimiter(path[i - 1])) {
        --i;
    }
    return QStringView(path).mid(i);
}

// A pict_date of 0 counts as not set. The local file date then steps in, so such pictures sort in
// among the dated ones.
TDateTime EffectiveDate(const TPict& p) {
    return p.Data.pict_date != 0 ? TDateTime(p.Data.pict_date) : p.GetLocalFileDate();
}

// The first difference decides; equal steps go on to the next.
template <class... Steps> int FirstDifference(Steps... steps) {
    // The fold runs from left to right and calls no further step once the result is not 0, so
    // later steps cost nothing when an early one decides.
    int result = 0;
    ((result = result != 0 ? result : steps()), ...);
    return result;
}

// The later steps settle ties: equal picture dates go by FCurSeq, then by the whole path. File
// size has no such step, and attributes without a case compare as equal, so there the sort routine
// decides the order.
int CompareByAttr(const TPict& a, const TPict& b, TPictAttrType attr) {
    const auto name = [&] { return CmpUpper(a.FileName(), b.FileName()); };
    const auto seq = [&] { return Cmp(a.FCurSeq, b.FCurSeq); };
    switch (attr) {
    case atPicDate:
        return FirstDifference([&] { return Cmp(EffectiveDate(a), EffectiveDate(b)); }, seq, name);
    case atFilename:
        // The folder counts only between equal names: "x/b/A.jpg" comes before "x/a/b.jpg".
        return FirstDifference([&] { return CmpUpper(NamePart(a.FileName()), NamePart(b.FileName())); },
                               name);
    case atUserSeq:
        return FirstDifference(seq, name);
    case atFilesize:
        return Cmp(qint64(a.Data.filesize), qint64(b.Data.filesize));
    case atOrigFilename: {
        const QString& oa = a.GetOrigFilename();
        const QString& ob = b.GetOrigFilename();
        return FirstDifference([&] { return CmpUpper(NamePart(oa), NamePart(ob)); },
                               [&] { return CmpUpper(oa, ob); });
    }
    case atFileType:
        return FirstDifference([&] { return Cmp(a.Data.pic_format, b.Data.pic_format); }, name);
    case atFilePath:
        return name();
    case atRating:
        return FirstDifference([&] { return Cmp(a.GetRating(), b.GetRating()); }, seq, name);
    case atFileDAte:
        return FirstDifference([&] { return Cmp(double(a.Data.filedate), double(b.Data.filedate)); }, name);
    default:
        return 0;
    }
}

} // namespace

int PictSortInList(const TPict* a, const TPict* b) {
    return CvGuard("PictSortInList: ", [&] {
        // The order is read from the owner at each comparison, so pictures of two lists would have
        // no common one. It must not change while a sort runs, or the results contradict each
        // other.
        if (!a || !b || !a->Owner() || a->Owner() != b->Owner()) {
            throw ECvException(QStringLiteral("PictSortInList (PicList are not consistent)"));
        }
        const TPictOwner& owner = *a->Owner();
        if (!owner.CurSortAsc()) {
            // Swapping the arguments reverses the whole comparison, tie-breaking steps included.
            std::swap(a, b);
        }
        return CompareByAttr(*a, *b, owner.CurSortOrder());
    });
}

// Brings pictures with equal checksums together, ordered by path. Like the compares below, it does
// not test for null, so both pointers must be valid.
int PictCRCCompare(const TPict* a, const TPict* b) {
    return CvGuard("PictCRCCompare: ", [&] {
        return FirstDifference([&] { return Cmp(a->GetCrc(), b->GetCrc()); },
                               [&] { return CmpText(a->FileName(), b->FileName()); });
    });
}

int PictImageCRCCompare(const TPict* a, const TPict* b) {
    return CvGuard("PictImageCRCCompare: ", [&] {
        return FirstDifference([&] { return Cmp(a->image_crc, b->image_crc); },
                               [&] { return CmpText(a->FileName(), b->FileName()); });
    });
}

int PictFileSizeCompare(const TPict* a, const TPict* b) {
    return CvGuard("PictFileSizeCompare: ", [&] {
        return FirstDifference([&] { return Cmp(qint64(a->Data.filesize), qint64(b->Data.filesize)); },
                               [&] { return CmpText(a->FileName(), b->FileName()); });
    });
}

// The folder is left out altogether: two files of the same name and size in different folders give
// 0. Case matters here, so "B.jpg" comes before "a.jpg".
int PictFilenameCompare(const TPict* a, const TPict* b) {
    return CvGuard("PictFilenameCompare: ", [&] {
        return FirstDifference([&] { return CmpText(NamePart(a->FileName()), NamePart(b->FileName())); },
                               [&] { return Cmp(qint64(a->Data.filesize), qint64(b->Data.filesize)); });
    });
}

// Takes pict_date as stored, without the file date that EffectiveDate would put in, so pictures
// with a date of 0 stay together and go by path.
int PictDateCompare(const TPict* a, const TPict* b) {
    return CvGuard("PictDateCompare: ", [&] {
        return FirstDifference([&] { return Cmp(double(a->Data.pict_date), double(b->Data.pict_date)); },
                               [&] { return CmpText(a->FileName(), b->FileName()); });
    });
}
