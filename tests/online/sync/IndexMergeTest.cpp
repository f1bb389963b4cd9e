// The sync merge as a decision table: each row builds this computer's library and the online
// one in memory, computes the merge and reads the actions of the two change indexes.
#include "online/sync/IndexMerge.h"
#include "Library/Utils/library/DeletedRecords.h"
#include "SyncFixtures.h"
#include "common/QStringPrinter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace synctests;

namespace {

// The two libraries of one case. Pc lists a watch folder at /photos/, while Web is told not to
// make one, so its index names no folder of this computer. ComputeMerge takes Pc as the source and
// Web as the destination, hence SrcMods holds the changes for this computer and DestMods those for
// the service.
struct Sides {
    IndexBuilder Pc;
    IndexBuilder Web{QStringLiteral("C:\\Web\\"), false};
};

// The merge may hold a copy of a picture with nothing to do for it. Returning 255 for an absent
// copy keeps that result apart from a copy whose action is 0.
quint8 ActionOf(const TCvIndexFile& mods, int id) {
    const TPict* p = mods.GetPictList().LocatePicById(IdOf(id));
    return p ? p->Data.merge : 255; // 255: no copy at all
}

// Empty for a missing copy as well as for one without a description, so a row with a Descr relies
// on its action numbers to show that the copy exists.
QString DescrOf(const TCvIndexFile& mods, int id) {
    const TPict* p = mods.GetPictList().LocatePicById(IdOf(id));
    return p ? p->MergeDescr() : QString();
}

// Deletion records are stamped now, long after the builder's times.
void Deleted(TCvIndexFile& index, int id, double) {
    // The time a row passes does not reach the record, so rows built with this helper show a
    // deletion newer than the picture, not one that a later edit has overtaken.
    index.AddDeletedObject(QStringLiteral("P"), IdOf(id), nullptr, QString());
}

// One case of the table. Picture is the small number given to IdOf and looked up in both change
// indexes; where the two sides use different ids it is the online one. Going by the rows, the
// actions are 0 nothing to do, 1 add, 2 update, 3 remove, 4 unpublish, 5 send the file again, 6
// re-link, 7 conflict and 8 memberships. They are written as plain numbers, so renumbering the
// merge's constants breaks the table.
struct Row {
    const char* Name;
    std::function<void(Sides&)> Build;
    int Picture;
    int PcAction;  // 255: no copy in the PC changes
    int WebAction; // 255: no copy in the web changes
    // Null leaves the description unchecked.
    const char* Descr = nullptr;
};

} // namespace

TEST(IndexMerge, PictureDecisions) {
    const Row rows[] = {
        {"identical on both sides",
         [](Sides& s) {
             // Album 1 gets the same GUID, IdOf(1001), on both sides, so the albums pair by id and
             // only the pictures are left to compare.
             TCvAlbum* a = s.Pc.Album(1, "Trips");
             TCvAlbum* w = s.Web.Album(1, "Trips");
             s.Pc.Picture(1, "a.jpg", 7, kT0, a);
             s.Web.OnlinePicture(1, "a.jpg", 7, kT0, w);
         },
         // An unchanged pair needs no copy on either side.
         1, 255, 255},
        {"equal times, different captions: a conflict on both sides",
         [](Sides& s) {
             TCvAlbum* a = s.Pc.Album(1, "Trips");
             TCvAlbum* w = s.Web.Album(1, "Trips");
             // Both changes carry kT0 + 1, so neither side is the later one and the merge cannot
             // pick a caption by time.
             s.Pc.Picture(1, "a.jpg", 7, kT0 + 1, a)->caption = "Here";
             s.Web.OnlinePicture(1, "a.jpg", 7, kT0 + 1, w)->caption = "There";
         },
         1, 7, 7, "Caption"},
        {"caption changed here later goes online as an update",
         [](Sides& s) {
             TCvAlbum* a = s.Pc.Album(1, "Trips");
             TCvAlbum* w = s.Web.Album(1, "Trips");
             // kT0 + 2 here beats kT0 + 1 online, so the web copy carries the update; this side's
             // copy is present with action 0.
             s.Pc.Picture(1, "a.jpg", 7, kT0 + 2, a)->caption = "New";
             s.Web.OnlinePicture(1, "a.jpg", 7, kT0 + 1, w)->caption = "Old";
         },
         1, 0, 2, "Caption"},
        {"only the position in a manually ordered album: memberships on the older side",
         [](Sides& s) {
             TCvAlbum* a = s.Pc.Album(1, "Trips");
             TCvAlbum* w = s.Web.Album(1, "Trips");
             a->sort_order = w->sort_order = atUserSeq;
             TPict* pc = s.Pc.Picture(1, "a.jpg", 7, kT0, a);
             TPict* web = s.Web.OnlinePicture(1, "a.jpg", 7, kT0, w);
             pc->SetAlbumSeq(a->AlbumId(), 3);
             web->SetAlbumSeq(w->AlbumId(), 9);
             // The times are set last, so these are the values compared whatever SetAlbumSeq does
             // to the record. Online is later (kT0 + 2 against kT0 + 1), which makes this computer
             // the older side that takes position 9 in place of 3.
             pc->Data.mod_dt = kT0 + 1;
             web->Data.mod_dt = kT0 + 2;
         },
         1, 8, 0, "Position in album"},
        {"online only in an online-only album: not copied here",
         [](Sides& s) { s.Web.OnlinePicture(1, "a.jpg", 7, kT0, s.Web.Album(2, "Web only", 2)); }, 1, 255, 0},
        {"online only in a synced album: added here",
         [](Sides& s) { s.Web.OnlinePicture(1, "a.jpg", 7, kT0, s.Web.Album(2, "Shared")); }, 1, 1, 0},
        {"deleted here, in an online-only album online: stays online",
         [](Sides& s) {
             // The last argument is the album's sync mode: 2 is online-only here, 1 is this
             // computer only, and the default 0 is synced.
             s.Web.OnlinePicture(1, "a.jpg", 7, kT0, s.Web.Album(2, "Web only", 2));
             Deleted(*s.Pc.Index, 1, kT0 + 1);
         },
         1, 255, 0},
        {"deleted here, in a synced album online: removed online",
         [](Sides& s) {
             // Apart from the album's name, only the sync mode differs from the row before: 0
             // instead of 2 turns the online action from "leave" into "remove".
             s.Web.OnlinePicture(1, "a.jpg", 7, kT0, s.Web.Album(2, "Shared"));
             Deleted(*s.Pc.Index, 1, kT0 + 1);
         },
         1, 255, 3, "Was deleted after"},
        {"the same file online under another id: re-linked, not downloaded",
         [](Sides& s) {
             TCvAlbum* a = s.Pc.Album(1, "Trips");
             TCvAlbum* w = s.Web.Album(1, "Trips");
             // The builder's default size is 10000 plus the id, so pictures 5 and 6 would get
             // 10005 and 10006. Equal sizes have to be set by hand for the matching CRC 77 to
             // count as the same file.
             s.Pc.Picture(5, "a.jpg", 77, kT0, a)->SetFilesize(20000);
             s.Web.OnlinePicture(6, "a.jpg", 77, kT0, w)->SetFilesize(20000);
         },
         6, 6, 0, "Re-link picture (Modify ID)"},
        {"same CRC but another size: a collision, downloaded instead",
         [](Sides& s) {
             TCvAlbum* a = s.Pc.Album(1, "Trips");
             TCvAlbum* w = s.Web.Album(1, "Trips");
             // The CRC is 77 on both sides, but 20000 bytes against 30000 rules out one file, so
             // the online picture is added under its own id.
             s.Pc.Picture(5, "a.jpg", 77, kT0, a)->SetFilesize(20000);
             s.Web.OnlinePicture(6, "b.jpg", 77, kT0, w)->SetFilesize(30000);
         },
         6, 1, 0},
        {"unpublished here: not sent",
         [](Sides& s) { s.Pc.Picture(1, "a.jpg", 7, kT0, s.Pc.Album(1, "Trips"))->Data.published = 0; }, 1, 0,
         255},
        {"published here in a synced album: added online",
         [](Sides& s) { s.Pc.Picture(1, "a.jpg", 7, kT0, s.Pc.Album(1, "Trips")); }, 1, 0, 1},
        {"published here, only in a this-computer album: not sent",
         [](Sides& s) { s.Pc.Picture(1, "a.jpg", 7, kT0, s.Pc.Album(1, "Mine", 1)); }, 1, 0, 255},
        {"deleted online after its last change here: unpublished here",
         [](Sides& s) {
             // The picture last changed at kT0, well before the stamp of the deletion record. The
             // deletion wins, yet the local picture is only unpublished, not removed.
             s.Pc.Picture(1, "a.jpg", 7, kT0, s.Pc.Album(1, "Trips"));
             Deleted(*s.Web.Index, 1, kT0 + 1);
         },
         1, 4, 255},
        {"shrunk online, file changed here later: resent",
         [](Sides& s) {
             TCvAlbum* a = s.Pc.Album(1, "Trips");
             TCvAlbum* w = s.Web.Album(1, "Trips");
             // The differing CRCs, 8 here and 7 online, stand for a changed file. As the change
             // here is the later one, the full file replaces the shrunk one online.
             s.Pc.Picture(1, "a.jpg", 8, kT0 + 2, a);
             TPict* web = s.Web.OnlinePicture(1, "a.jpg", 7, kT0 + 1, w);
             web->Data.shrunk = 1;
             web->Data.scrc = 99;
         },
         1, 0, 5},
        {"shrunk online, changed online later: left alone",
         [](Sides& s) {
             TCvAlbum* a = s.Pc.Album(1, "Trips");
             TCvAlbum* w = s.Web.Album(1, "Trips");
             // The same files as in the row before with the times swapped: now the difference in
             // CRC alone must not cause a transfer in either direction.
             s.Pc.Picture(1, "a.jpg", 8, kT0 + 1, a);
             TPict* web = s.Web.OnlinePicture(1, "a.jpg", 7, kT0 + 2, w);
             web->Data.shrunk = 1;
             web->Data.scrc = 99;
         },
         1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Built anew for each row, so that pictures, albums and deletion records of one case
        // cannot affect the next.
        Sides s;
        row.Build(s);
        TIndexMerge merge;
        merge.DestFolder = QStringLiteral("/downloads/");
        merge.ComputeMerge(s.Pc.Index.get(), s.Web.Index.get(), true, true);
        EXPECT_EQ(ActionOf(merge.SrcMods(), row.Picture), row.PcAction);
        EXPECT_EQ(ActionOf(merge.DestMods(), row.Picture), row.WebAction);
        if (row.Descr) {
            // The description is read from the side that has something to do. With 0 or 255 for
            // this computer that is the web copy; in a conflict both sides have an action and this
            // computer's copy is read.
            const QString descr = DescrOf(
                row.PcAction != 0 && row.PcAction != 255 ? merge.SrcMods() : merge.DestMods(), row.Picture);
            EXPECT_EQ(descr, QString::fromLatin1(row.Descr));
        }
    }
}

TEST(IndexMerge, IdenticalLibrariesHaveNoMods) {
    Sides s;
    TCvAlbum* a = s.Pc.Album(1, "Trips");
    TCvAlbum* w = s.Web.Album(1, "Trips");
    for (int i = 1; i <= 3; ++i) {
        // A CRC of 0 makes the builder use 0x1000 plus the id, so p1.jpg has 0x1001 on both sides.
        // The paths still differ, /photos/ against C:\Web\, which must not count as a change.
        s.Pc.Picture(i, QString("p%1.jpg").arg(i), 0, kT0, a);
        s.Web.OnlinePicture(i, QString("p%1.jpg").arg(i), 0, kT0, w);
    }
    TIndexMerge merge;
    merge.ComputeMerge(s.Pc.Index.get(), s.Web.Index.get(), true, true);
    EXPECT_FALSE(merge.GetAnyMods());
}

TEST(IndexMerge, ReLinkedPictureIsNotAddedOnline) {
    Sides s;
    TCvAlbum* a = s.Pc.Album(1, "Trips");
    TCvAlbum* w = s.Web.Album(1, "Trips");
    s.Pc.Picture(5, "a.jpg", 77, kT0, a)->SetFilesize(20000);
    s.Web.OnlinePicture(6, "a.jpg", 77, kT0, w)->SetFilesize(20000);
    TIndexMerge merge;
    merge.ComputeMerge(s.Pc.Index.get(), s.Web.Index.get(), true, true);
    EXPECT_EQ(ActionOf(merge.DestMods(), 5), 0) << "the local copy would otherwise go online a second time";
    // Compares pointers: the match is the picture in the library itself, not a copy of it, so it
    // can be used only while s.Pc.Index still holds that picture.
    EXPECT_EQ(merge.SrcMods().GetPictList().LocatePicById(IdOf(6))->MergeMatch(),
              s.Pc.Index->GetPictList().LocatePicById(IdOf(5)));
}

TEST(IndexMerge, AlbumDecisions) {
    Sides s;
    TCvAlbum* empty = s.Pc.Album(1, "Nothing published");
    s.Pc.Picture(1, "a.jpg", 0, kT0, empty)->Data.published = 0;
    TCvAlbum* fresh = s.Pc.Album(2, "New here");
    s.Pc.Picture(2, "b.jpg", 0, kT0, fresh);
    // Matched by a name only this album has on each side: takes the online id.
    TCvAlbum* byName = s.Pc.Album(3, "Family");
    s.Pc.Picture(3, "c.jpg", 0, kT0, byName);
    // Differs from "Family" in case and in id (1013 against 1003), so the pair can be found only
    // by a name comparison that ignores case.
    s.Web.Album(13, "family");
    // Two albums of one name here: neither is matched to the online album of that name.
    s.Pc.Picture(4, "d.jpg", 0, kT0, s.Pc.Album(4, "Dogs"));
    // "DOGS" equals "Dogs" once case is ignored, which makes the name ambiguous on this side.
    s.Pc.Picture(5, "e.jpg", 0, kT0, s.Pc.Album(5, "DOGS"));
    s.Web.Album(14, "Dogs");

    TIndexMerge merge;
    merge.ComputeMerge(s.Pc.Index.get(), s.Web.Index.get(), true, true);
    // Looks an album up as the builder numbers it, 1000 plus the small id. The -1 means no copy in
    // the change index, as 255 does for pictures.
    const auto webAction = [&](int id) {
        const TCvAlbum* a = merge.DestMods().GetAlbums().FindAlbumById(IdOf(1000 + id));
        return a ? int(a->MergeAction) : -1;
    };
    const auto pcAction = [&](int id) {
        const TCvAlbum* a = merge.SrcMods().GetAlbums().FindAlbumById(IdOf(1000 + id));
        return a ? int(a->MergeAction) : -1;
    };
    EXPECT_EQ(webAction(1), -1) << "an album with no published picture is not offered";
    EXPECT_EQ(webAction(2), kMergeAdd);
    // The change is filed under the online id 1013, not under the local 1003 that it replaces.
    EXPECT_EQ(pcAction(13), kMergeUpdateId);
    // Picture 3 was not edited. It needs an update because its membership has to follow the album
    // to the new id, which the two checks after this one confirm.
    EXPECT_EQ(ActionOf(merge.SrcMods(), 3), kMergeUpdate);
    EXPECT_EQ(DescrOf(merge.SrcMods(), 3), "Relink to album");
    EXPECT_TRUE(merge.SrcMods().GetPictList().LocatePicById(IdOf(3))->IsInAlbum(IdOf(1013)));
    EXPECT_EQ(webAction(4), kMergeAdd);
    EXPECT_EQ(webAction(5), kMergeAdd);
    EXPECT_EQ(pcAction(14), kMergeAdd) << "the online Dogs album comes here as an album of its own";
}

TEST(IndexMerge, TheAccountsDetailsWin) {
    Sides s;
    s.Pc.Index->GetUser().SetEMailAddress("old@example.org");
    s.Pc.Index->GetUser().SetFirstName("Ann");
    s.Web.Index->GetUser().SetEMailAddress("new@example.org");
    s.Web.Index->GetUser().SetFirstName("Anna");
    TIndexMerge merge;
    merge.ComputeMerge(s.Pc.Index.get(), s.Web.Index.get(), true, true);
    const TCvUser& user = merge.SrcMods().GetUser();
    EXPECT_NE(user.MergeAction, 0);
    EXPECT_EQ(user.EMailAddress, "new@example.org");
    EXPECT_EQ(user.FirstName, "Anna");
    // There are no pictures or albums in this case, so the changed user details alone must count
    // as a modification.
    EXPECT_TRUE(merge.GetAnyMods());
    EXPECT_EQ(s.Pc.Index->GetUser().EMailAddress, "old@example.org") << "computing changes neither index";
}

TEST(IndexMerge, NewLocalNames) {
    QTemporaryDir dir;
    const QString dest = dir.path() + "/";
    Sides s;
    s.Pc.Picture(1, "taken.jpg");
    TIndexMerge merge;
    merge.DestFolder = dest;
    merge.ComputeMerge(s.Pc.Index.get(), s.Web.Index.get(), true, true);
    // Two web pictures whose name a library picture already has: _01 and _02.
    s.Pc.Index->GetPictList().LocatePicById(IdOf(1))->SetFileName(dest + "x.jpg");
    for (int id : {2, 3}) {
        auto pict = TPict::CreateWithInit("{web}.jpg");
        pict->SetUniqueId(IdOf(id));
        pict->SetLocsub("x.jpg");
        pict->SetOrigFilename("C:\\Pics\\x.jpg");
        TPict* copy = merge.AddCopyToSrcMods(*pict);
        merge.SetupNewLocalFilename(*copy);
        // When picture 3 gets its name, the change index already holds picture 2 as an add called
        // x_01.jpg. That name is in neither the library nor the folder, and still has to be passed
        // over.
        copy->Data.merge = pmaAdd;
    }
    EXPECT_EQ(merge.SrcMods().GetPictList().LocatePicById(IdOf(2))->FileName(), dest + "x_01.jpg");
    EXPECT_EQ(merge.SrcMods().GetPictList().LocatePicById(IdOf(3))->FileName(), dest + "x_02.jpg");

    // Names from the service never leave the folder: "..", absolute parts and another
    // folder's prefix fall back to the template below the download folder.
    const char* const hostile[][2] = {{"..\\..\\etc\\cron.d\\x.jpg", "C:\\x.jpg"},
                                      {"\\etc\\passwd.jpg", "/etc/passwd.jpg"},
                                      {"a\\..\\..\\b.jpg", "/photosevil/b.jpg"}};
    int id = 10;
    for (const auto& [relative, orig] : hostile) {
        SCOPED_TRACE(relative);
        auto pict = TPict::CreateWithInit("{web}.jpg");
        // Gives ids 11 to 13, clear of the pictures 1 to 3 used above.
        pict->SetUniqueId(IdOf(++id));
        pict->SetLocsub(relative);
        pict->SetOrigFilename(orig);
        TPict* copy = merge.AddCopyToSrcMods(*pict);
        merge.SetupNewLocalFilename(*copy);
        EXPECT_TRUE(copy->FileName().startsWith(dest)) << copy->FileName().toStdString();
        // The check on the start of the path is not enough by itself: dest + "../x.jpg" begins
        // with dest and still leads out of the folder.
        EXPECT_FALSE(copy->FileName().contains("..")) << copy->FileName().toStdString();
    }
}

TEST(IndexMerge, FailsWithoutBothIndexesAndIsNotExecuted) {
    IndexBuilder pc;
    TIndexMerge merge;
    EXPECT_THROW(merge.ComputeMerge(pc.Index.get(), nullptr, true, true), std::exception);
    EXPECT_FALSE(merge.ComputedOk());
    // Executing after a failed computation reports false and leaves a text for the user instead of
    // throwing.
    EXPECT_FALSE(merge.ExecuteMerge(true, true));
    EXPECT_FALSE(merge.ErrorText.isEmpty());
}

TEST(IndexMerge, TheClockOffsetIsTheServiceAheadOfThisComputer) {
    // The service's clock is two days ahead: a change here one day after the online change
    // is older once the offset is added.
    Sides s;
    TCvAlbum* a = s.Pc.Album(1, "Trips");
    TCvAlbum* w = s.Web.Album(1, "Trips");
    s.Pc.Picture(1, "a.jpg", 7, kT0 + 1, a)->caption = "Here";
    s.Web.OnlinePicture(1, "a.jpg", 7, kT0 + 2.5, w)->caption = "Online";
    TIndexMerge merge;
    // Has to be set before the merge is computed. In the service's time the change here falls at
    // kT0 + 3, later than the online kT0 + 2.5, so it goes online as an update. Without the
    // offset, kT0 + 1 would lose to kT0 + 2.5.
    merge.TimeDelta = 2;
    merge.ComputeMerge(s.Pc.Index.get(), s.Web.Index.get(), true, true);
    EXPECT_EQ(ActionOf(merge.DestMods(), 1), 2);
    EXPECT_EQ(ActionOf(merge.SrcMods(), 1), 0);
}
