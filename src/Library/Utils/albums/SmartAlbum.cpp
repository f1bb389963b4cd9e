// Smart-album grouping: the generated sub-albums of smart albums (dates, ratings, keywords,
// published state, photo-stream folders, watch-folder trees), their smart values and the
// filter criterion that selects the pictures of one of them.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/LibList.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <cmath>

namespace {

// The child of parent with that smart value and type: marked "Y" when met again, else made,
// in ascending order of smart value, and marked "N". name is asked only when one is made.
template <class NameOf>
TCvGroup* FindOrMarkSmartChild(TCvGroup& parent, TCvGroupType type, qint32 value, NameOf&& name) {
    // Exists has three states during a refresh: empty is not met yet, "Y" is an older sub-album
    // met again, "N" is one made in this pass. A mark already set is left alone, so a sub-album
    // made for the first picture still says "N" after the tenth picture meets it.
    if (TCvGroup* found = parent.FindGroupBySmartVal(value, type)) {
        if (found->Exists.isEmpty()) {
            found->Exists = QStringLiteral("Y");
        }
        return found;
    }
    // The new child goes before the first one with a greater value. With children 2007, 2009 and
    // 2010, the value 2008 stops at index 1; 2011 finds none and leaves -1, which CreateChildGroup
    // takes as "append".
    int position = -1;
    for (int i = 0; i < parent.ChildCount(); ++i) {
        if (parent.Child(i)->SmartValue > value) {
            position = i;
            break;
        }
    }
    TCvGroup* made = parent.CreateChildGroup(name(), position);
    // CreateChildGroup hands down the parent's type, or gtUserGrp below a gtAll parent, so the
    // wanted type must be set here. Without it the next FindGroupBySmartVal, which compares type
    // and value, would miss this child and a second one would be made.
    made->GroupType = type;
    made->Exists = QStringLiteral("N");
    made->SmartValue = value;
    return made;
}

// For sub-albums found by other means than FindOrMarkSmartChild; it keeps the same rule that "N"
// is not overwritten by "Y".
void MarkMet(TCvGroup& group) {
    if (group.Exists.isEmpty()) {
        group.Exists = QStringLiteral("Y");
    }
}

TCvGroup* MakeFirstChild(TCvGroup& parent, const QString& name, TCvGroupType type, qint32 value) {
    // Index 0 puts the bucket of pictures without a value ahead of its siblings, which fits its
    // smart value of 0 in the ascending order.
    TCvGroup* made = parent.CreateChildGroup(name, 0);
    made->GroupType = type;
    made->Exists = QStringLiteral("N");
    made->SmartValue = value;
    return made;
}

QString RatingName(int rating) {
    if (rating == 0) {
        return QStringLiteral("Unrated");
    }
    return rating == 1 ? QStringLiteral("1 Star") : QString::number(rating) + " Stars";
}

QString PublishedName(int value) {
    // FixSmartGroupsForPublished has already folded other states to 0, so the default case names
    // that one bucket.
    switch (value) {
    case 1:
        return QStringLiteral("Published Public");
    case 2:
        return QStringLiteral("Published Private");
    default:
        return QStringLiteral("Unpublished");
    }
}

// Frees the generated sub-albums below group that no picture met.
void PruneUnmet(TCvGroup& group) {
    // Runs from the end because DeleteChild shifts the later children down. A freed child takes
    // its whole subtree along, so the descent is needed just for the children that stay.
    for (int i = group.ChildCount() - 1; i >= 0; --i) {
        TCvGroup* child = group.Child(i);
        if (child->Exists.isEmpty() && child->GroupType != gtAll) {
            group.DeleteChild(child);
        } else {
            PruneUnmet(*child);
        }
    }
}

// Accepts null so that callers can pass the parent of a root without a test of their own.
bool IsDateGroup(const TCvGroup* group) {
    return group && group->GroupType == gtSmartDate;
}

} // namespace

// ---- Sub-album side ---------------------------------------------------------------------------

TCvGroup* TCvGroup::FindGroupBySmartVal(qint32 value, TCvGroupType type) const {
    // Looks at direct children, not deeper. Value and type are compared together because the same
    // number has different meanings: 0 is "Unrated" among ratings and "Unassigned dates" among
    // dates.
    return CvGuard("CvGroup.FindGroupBySmartVal: ", [&]() -> TCvGroup* {
        for (const auto& child : FChildGroups) {
            if (child->SmartValue == value && child->GroupType == type) {
                return child.get();
            }
        }
        return nullptr;
    });
}

QString TCvGroup::GetSmartVal() const {
    try {
        switch (GroupType) {
        case gtSmartDate:
            if (IsDateGroup(FParent)) {
                // A month gives "2009,3"; a day continues its month's text: "2009,3,15".
                QString base = FParent->GetSmartVal();
                // A year alone reads "2009,-1". Its month cuts the three characters ",-1" before
                // adding its own number, giving "2009,3"; a day finds no such ending on its
                // month's text and keeps it whole. FindSmartGroupByValue reads these texts back.
                if (base.endsWith(QLatin1String(",-1"))) {
                    base.chop(3);
                }
                return base + "," + QString::number(SmartValue);
            }
            return QString::number(SmartValue) + ",-1";
        case gtSmartRating:
        case gtSmartPublished:
            return QString::number(SmartValue);
        case gtSmartKeyword:
            return Name;
        case gtSmartPath: {
            QString path = Name;
            // The climb stops at the root, the node without a parent, so the root's name stays out
            // of the path. For "2009" below "Raw" below the root, the result is "Raw/2009".
            for (const TCvGroup* g = FParent; g && g->FParent; g = g->FParent) {
                path.prepend(g->Name + u'/');
            }
            return path;
        }
        default:
            return {};
        }
    } catch (const std::exception&) {
        // Only text built from fields in memory: a group that cannot give one has no value.
        return {};
    }
}

// Copies the shape of the source tree into this one by name, level by level. It adds and marks but
// removes nothing: a child with no counterpart in source keeps the Exists value it had, which is
// how a caller can tell it apart.
void TCvGroup::SyncChildGroups(const TCvGroup& source) {
    try {
        for (const auto& child : source.FChildGroups) {
            // Folder names compare exactly: "Raw" and "raw" are two folders on Linux.
            TCvGroup* mine = nullptr;
            for (const auto& own : FChildGroups) {
                if (own->Name == child->Name) {
                    mine = own.get();
                    break;
                }
            }
            if (mine) {
                mine->Exists = QStringLiteral("Y");
            } else {
                mine = CreateChildGroup(child->Name, -1);
                mine->Exists = QStringLiteral("N");
                // Set before the recursion, so that the children made below inherit gtSmartPath
                // from CreateChildGroup as well.
                mine->GroupType = gtSmartPath;
            }
            mine->SyncChildGroups(*child);
        }
    } catch (const std::exception&) {
        // Keeps what it copied so far.
    }
}

// ---- Album side --------------------------------------------------------------------------------

TFastStringHash& TCvAlbum::CreatedSmartGroups() {
    // The map is made on first use. ResetExistsFlag and DropUnmetSmartGroups test the pointer
    // themselves, so they don't create a map just to clear it.
    if (!FCreatedSmartGroups) {
        FCreatedSmartGroups = std::make_unique<TFastStringHash>(38867);
    }
    return *FCreatedSmartGroups;
}

void TCvAlbum::ResetExistsFlag(const QString& mark) {
    CvGuard("CvGroup.ResetExistsFlag: ", [&] {
        // The map holds bare pointers to sub-albums, so entries of an earlier pass go before new
        // ones are collected. RefreshSmartGroups passes an empty mark, which turns the listed
        // sub-albums back to "not met".
        if (FCreatedSmartGroups) {
            FCreatedSmartGroups->Clear();
        }
        std::vector<TCvGroup*> groups;
        GenerateGroupList(groups);
        for (TCvGroup* g : groups) {
            g->Exists = mark;
        }
    });
}

void TCvAlbum::FixSmartGroupsForDate(TDateTime pictDate, TDateTime groupDate) {
    FixDateGroups(pictDate, groupDate, nullptr);
}

void TCvAlbum::FixDateGroups(TDateTime pictDate, TDateTime groupDate, TDayGroups* days) {
    CvGuard("CvGroup.FixSmartGroupsForDate: ", [&] {
        TCvGroup& all = *GetAllGroup();
        // The two dates are judged apart. A picture whose own date is 0 goes under "Unassigned
        // dates", and if groupDate is not 0 it is also placed under the day of that date.
        if (pictDate == 0) {
            if (TCvGroup* unassigned = all.FindGroupBySmartVal(0, gtSmartDate)) {
                MarkMet(*unassigned);
            } else {
                MakeFirstChild(all, QStringLiteral("Unassigned dates"), gtSmartDate, 0);
            }
        }
        if (groupDate == 0) {
            return;
        }
        // A refresh meets each day many times: the day sub-album is looked up once.
        const qint64 key = qint64(std::trunc(groupDate));
        // The key is the date without its time of day: 40000.25 and 40000.75 both give 40000 and
        // share one entry. Without a map, as from FixSmartGroupsForDate, the three levels are
        // searched on each call.
        if (days) {
            if (TCvGroup* day = days->value(key)) {
                // Climbs from the day over month and year and stops short of the All group. The
                // upper levels need a mark too, since PruneUnmet frees an unmet parent together
                // with its days.
                for (TCvGroup* g = day; g && g != &all; g = g->Parent()) {
                    MarkMet(*g);
                }
                return;
            }
        }
        int year = 0;
        int month = 0;
        int dayOfMonth = 0;
        DecodeDate(groupDate, year, month, dayOfMonth);
        // Each level is searched inside the one above, so March 2009 and March 2010 are two
        // sub-albums that both have the smart value 3. The number identifies a sub-album; the
        // month's name follows the locale and is for display.
        TCvGroup* y = FindOrMarkSmartChild(all, gtSmartDate, year, [&] { return QString::number(year); });
        TCvGroup* m = FindOrMarkSmartChild(*y, gtSmartDate, month,
                                           [&] { return QLocale().monthName(month, QLocale::LongFormat); });
        TCvGroup* d = FindOrMarkSmartChild(*m, gtSmartDate, dayOfMonth, [&] {
            return QStringLiteral("%1").arg(dayOfMonth, 2, 10, QChar(u'0'));
        });
        if (days) {
            days->insert(key, d);
        }
    });
}

void TCvAlbum::FixSmartGroupsForRating(int rating) {
    CvGuard("CvGroup.FixSmartGroupsForRating: ", [&] {
        FindOrMarkSmartChild(*GetAllGroup(), gtSmartRating, rating, [&] { return RatingName(rating); });
    });
}

void TCvAlbum::FixSmartGroupsForPublished(int state) {
    CvGuard("CvGroup.FixSmartGroupsForPublished: ", [&] {
        // States other than 1 and 2 count as unpublished: 7 becomes 0 and shares the "Unpublished"
        // sub-album.
        const int value = state == 1 || state == 2 ? state : 0;
        FindOrMarkSmartChild(*GetAllGroup(), gtSmartPublished, value, [&] { return PublishedName(value); });
    });
}

void TCvAlbum::FixSmartGroupsForPhotoStream(int kind) {
    FindOrMarkSmartChild(*GetAllGroup(), gtPhotoStream, kind, [&] {
        return kind == 1 ? QStringLiteral("PhotoStream Downloads") : QStringLiteral("PhotoStream Uploads");
    });
}

void TCvAlbum::FixKeywordGroup(TCvGroup& all, const QString& keyword) {
    TFastStringHash& made = CreatedSmartGroups();
    // The cheapest lookup comes first: the map of this pass, then a scan of the children by name,
    // and a new sub-album when both fail. Both later steps enter their result in the map, so the
    // scan is not repeated for that text.
    if (auto* known = static_cast<TCvGroup*>(made.ValueOf(keyword))) {
        MarkMet(*known);
        return;
    }
    // FindGroup ignores case, so "Beach" and "beach" share one sub-album under the name it was
    // first given.
    if (TCvGroup* existing = all.FindGroup(keyword)) {
        made.Add(keyword, existing);
        MarkMet(*existing);
        return;
    }
    const QString upper = keyword.toUpper();
    int position = -1;
    for (int i = 0; i < all.ChildCount(); ++i) {
        const TCvGroup* child = all.Child(i);
        // Keywords are ordered by their upper-case text. The "No Keywords" entry has smart value 0
        // and is passed over, so it stays first. With No Keywords, Beach and Sunset present, "dog"
        // stops at SUNSET and is inserted at index 2.
        if (child->SmartValue == 1 && QString::compare(child->Name.toUpper(), upper, Qt::CaseSensitive) > 0) {
            position = i;
            break;
        }
    }
    TCvGroup* group = all.CreateChildGroup(keyword, position);
    group->GroupType = gtSmartKeyword;
    group->Exists = QStringLiteral("N");
    group->SmartValue = 1;
    made.Add(keyword, group);
}

void TCvAlbum::FixSmartGroupsForKeywords(const QStringList& keywords) {
    CvGuard("CvGroup.FixSmartGroupsForKeywords: ", [&] {
        TCvGroup& all = *GetAllGroup();
        if (keywords.isEmpty()) {
            CvGuard("Part A: ", [&] {
                if (TCvGroup* none = all.FindGroup(QStringLiteral("No Keywords"))) {
                    MarkMet(*none);
                } else {
                    MakeFirstChild(all, QStringLiteral("No Keywords"), gtSmartKeyword, 0);
                }
            });
            return;
        }
        CvGuard("Part B: ", [&] {
            for (const QString& line : keywords) {
                // Trimming makes " dog" and "dog" one keyword; an entry of blanks alone makes no
                // sub-album.
                const QString keyword = line.trimmed();
                if (!keyword.isEmpty()) {
                    FixKeywordGroup(all, keyword);
                }
            }
        });
    });
}

void TCvAlbum::DropUnmetSmartGroups() {
    CvGuard("CvAlbum.DropUnmetSmartGroups: ", [&] {
        // Published and photo-stream albums return here, so their sub-albums stay in place even
        // when no picture met them.
        if (smart_grp_by != atPicDate && smart_grp_by != atKeyword && smart_grp_by != atRating) {
            return;
        }
        // The test comes before the decrement, so index 0 is still visited and the unsigned
        // counter ends the loop without wrapping. Going backwards keeps the remaining indexes
        // right after an erase.
        for (std::size_t i = FRootGroups.size(); i-- > 0;) {
            TCvGroup* root = FRootGroups[i].get();
            if (root->Exists.isEmpty() && root->GroupType != gtAll) {
                FRootGroups.erase(FRootGroups.begin() + std::ptrdiff_t(i));
            } else {
                PruneUnmet(*root);
            }
        }
        // The keyword map may name freed sub-albums; it is valid for one refresh only.
        if (FCreatedSmartGroups) {
            FCreatedSmartGroups->Clear();
        }
    });
}

TCvGroup* TCvAlbum::FindSmartGroupByValue(const QString& text) {
    try {
        TCvGroup& all = *GetAllGroup();
        switch (smart_grp_by) {
        case atPicDate: {
            const QStringList items = text.split(u',');
            TCvGroup* group = all.FindGroupBySmartVal(StrToIntDefTrim(items.value(0), 0), gtSmartDate);
            // Follows the text of GetSmartVal down the tree: "2009,3,15" goes year, month, day,
            // while the -1 in "2009,-1" ends the walk at the year. A month or day that has no
            // sub-album gives null, not its parent.
            for (int level = 1; group && level < items.size() && level <= 2; ++level) {
                const int value = StrToIntDefTrim(items[level], 0);
                if (value <= 0) {
                    break;
                }
                group = group->FindGroupBySmartVal(value, gtSmartDate);
            }
            return group;
        }
        case atKeyword:
            return all.FindGroup(text);
        case atRating:
            return all.FindGroupBySmartVal(StrToIntDefTrim(text, 0), gtSmartRating);
        case atPublished:
            return all.FindGroupBySmartVal(StrToIntDefTrim(text, 0), gtSmartPublished);
        case atPhotoStream:
            return all.FindGroupBySmartVal(StrToIntDefTrim(text, 0), gtPhotoStream);
        default:
            return nullptr;
        }
    } catch (const std::exception&) {
        // Only a lookup in memory: a value that cannot be matched finds no group.
        return nullptr;
    }
}

void TCvAlbum::AddSmartGroupCriteria(const TCvGroup& group, TPicFilter& filter) {
    CvGuard("CvAlbum.AddSmartGroupCriteria: ", [&] {
        const int v = group.SmartValue;
        switch (group.GroupType) {
        case gtSmartDate: {
            // Smart value 0 is the "Unassigned dates" sub-album, which has no range; it asks for
            // pictures whose date is not defined.
            if (v == 0) {
                filter.AddDateCriteria(fdcPictureDate, fdoIsNotDefined, 0);
                break;
            }
            const TCvGroup* parent = group.Parent();
            TDateTime start = 0;
            TDateTime end = 0;
            // The number of date parents tells the level: two for a day, one for a month, none for
            // a year. A day is a range of one date. February 2009 runs from the 1st to 1 March
            // less one day, the 28th; the year 2009 ends at 1 January 2010 less one day.
            if (IsDateGroup(parent) && IsDateGroup(parent->Parent())) {
                start = end = EncodeDate(parent->Parent()->SmartValue, parent->SmartValue, v);
            } else if (IsDateGroup(parent)) {
                start = EncodeDate(parent->SmartValue, v, 1);
                end = IncMonth(start, 1) - 1;
            } else {
                start = EncodeDate(v, 1, 1);
                end = EncodeDate(v + 1, 1, 1) - 1;
            }
            filter.SetStartEndPicDates(fdcEstimatedDate, start, end);
            break;
        }
        case gtSmartRating:
            filter.AddCriteria(fdcRating, fdoIs, QString::number(v));
            break;
        case gtSmartKeyword:
            if (v == 1) {
                filter.AddCriteria(fdcKeyword, fdoIs, group.Name);
            } else if (v == 0) {
                filter.AddCriteria(fdcKeyword, fdoIsNotDefined, QString());
            }
            break;
        case gtSmartPublished:
            if (v == 0) {
                filter.AddCriteria(fdcPublished, fdoIsNotDefined, QString());
            } else if (v == 1) {
                filter.AddCriteria(fdcPublished, fdoIs, QStringLiteral("PUBLIC"));
            } else if (v == 2) {
                filter.AddCriteria(fdcPublished, fdoIs, QStringLiteral("PRIVATE"));
            }
            break;
        case gtSmartPath:
            filter.AddFiltSubDirs(group.GetSmartVal());
            break;
        default:
            break;
        }
    });
}

// ---- The refresh pass ------------------------------------------------------------------------

void TCvAlbums::RefreshSmartGroups(const TPictList& pictures, const TPicFilter* viewFilter) {
    // Collects plain pointers for the span overload; the pictures stay owned by the list, which
    // must outlive the call.
    std::vector<TPict*> all;
    all.reserve(pictures.Picts().size());
    for (const auto& pict : pictures.Picts()) {
        all.push_back(pict.get());
    }
    RefreshSmartGroups(all, viewFilter);
}

void TCvAlbums::RefreshSmartGroups(std::span<TPict* const> pictures, const TPicFilter* viewFilter) {
    RefreshSmartGroups(pictures, viewFilter, [](const TPict& pict, const TPicFilter& filter) {
        return pict.IsDisplayedWithFilter(&filter);
    });
}

void TCvAlbums::RefreshSmartGroups(std::span<TPict* const> pictures, const TPicFilter* viewFilter,
                                   const TFilterPass& passes) {
    CvGuard("CvAlbums.RefreshSmartGroups: ", [&] {
        // The pass has a fixed order: clear the marks of the smart albums, let the pictures mark
        // or make sub-albums, then free what is still unmarked. Freeing earlier would leave
        // dangling pointers in the day and keyword maps.
        std::vector<TCvAlbum*> smart;
        for (const auto& album : FAlbums) {
            if (album->is_smart) {
                smart.push_back(album.get());
                album->ResetExistsFlag(QString());
            }
        }
        // Day sub-albums met in this pass, per album; nothing is freed before the pass ends.
        std::vector<TCvAlbum::TDayGroups> days(smart.size());
        for (TPict* pict : pictures) {
            if (viewFilter && !pict->IsDisplayedWithFilter(viewFilter)) {
                continue;
            }
            // The value -1 means "not asked yet". The date is fetched at the first date album that
            // takes the picture and reused for the others; 0 cannot serve as the sign, because it
            // is a real answer meaning no date.
            TDateTime groupDate = -1;
            for (std::size_t i = 0; i < smart.size(); ++i) {
                TCvAlbum* album = smart[i];
                const TPictAttrType by = album->smart_grp_by;
                // Tested before the album's filter, so albums with another grouping cost no filter
                // run per picture.
                if (by != atPicDate && by != atKeyword && by != atRating && by != atPublished) {
                    continue;
                }
                // An empty passes admits the picture to the album without looking at its smart
                // filter.
                if (passes && !passes(*pict, *album->FSmartFilter)) {
                    continue;
                }
                switch (by) {
                case atPicDate:
                    if (groupDate == -1) {
                        groupDate = pict->GetPictDateOrFileDate();
                    }
                    album->FixDateGroups(pict->Data.pict_date, groupDate, &days[i]);
                    break;
                case atKeyword:
                    album->FixSmartGroupsForKeywords(pict->FKeywordList);
                    break;
                case atRating:
                    album->FixSmartGroupsForRating(pict->GetRating());
                    break;
                default:
                    album->FixSmartGroupsForPublished(pict->Data.published);
                    break;
                }
            }
        }
        for (TCvAlbum* album : smart) {
            if (album->smart_grp_by == atPhotoStream) {
                // Both photo-stream folders are made without regard to the pictures, so they exist
                // even when empty.
                album->FixSmartGroupsForPhotoStream(1);
                album->FixSmartGroupsForPhotoStream(2);
            }
            album->DropUnmetSmartGroups();
        }
    });
}
