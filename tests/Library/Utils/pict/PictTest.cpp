/*
 * Pins down how a TPict record reacts to changes: which setters mark it modified, stamp mod_dt,
 * request a metadata write-back or report an old key to the owner. Most tests build a record,
 * attach a TFakeOwner once the setup is done so that only the tested calls are logged, and then
 * read the record's fields directly. Other tests cover keyword and membership texts, date
 * conversion, thumbnails and their cache, checksums and the different ways of copying a record.
 * Tests that need the format table or the settings run in PictFormatTest, which holds a
 * TPictureModule.
 */
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/PictTestSupport.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/thumbnails/ThumbnailDisplay.h"
#include "common/PackedField.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdlib>
#include <ctime>

using namespace picttest;

namespace {

// Builds the baseline for the setter tests. The base class SetModified is called explicitly to
// clear the flag, and mod_dt is set to 1.0 last, so a later mark or stamp can only come from the
// setter under test. The .jpg name matters because a write-back is requested only for files whose
// metadata can be rewritten.
std::unique_ptr<TPict> StoredJpeg() {
    auto p = std::make_unique<TPict>();
    p->SetFileName(QStringLiteral("/pics/a.jpg"));
    p->SetUniqueId(Guid(1));
    p->TRecordBase::SetModified(false);
    p->Data.mod_dt = 1.0;
    return p;
}

struct TSetterCase {
    const char* Name;
    std::function<void(TPict&)> Change;
    std::function<void(TPict&)> Same; // sets the value the record already holds
    // True if the change must also set exif_upd_req, as for caption, rating or keywords. Values
    // such as hidden or album membership must leave that flag alone.
    bool WritesBack;
};

} // namespace

TEST(PictTest, SettersMarkModifiedAndStampModDtOnlyWhenTheValueChanges) {
    // Freezes the current time, so the stamp in mod_dt can be compared exactly with NowValue().
    const TFixedClock clock;
    const std::vector<TSetterCase> cases = {
        {"caption", [](TPict& p) { p.SetCaption("x"); }, [](TPict& p) { p.SetCaption(""); }, true},
        {"author", [](TPict& p) { p.SetAuthor("x"); }, [](TPict& p) { p.SetAuthor(""); }, true},
        {"comment", [](TPict& p) { p.SetComment("x"); }, [](TPict& p) { p.SetComment(""); }, true},
        {"copyright", [](TPict& p) { p.SetCopyright("x"); }, [](TPict& p) { p.SetCopyright(""); }, true},
        {"pict date", [](TPict& p) { p.SetPictDate(40000); }, [](TPict& p) { p.SetPictDate(0.000000005); },
         true},
        {"date accuracy", [](TPict& p) { p.SetDateAccuracy(2); }, [](TPict& p) { p.SetDateAccuracy(0); },
         false},
        {"file date", [](TPict& p) { p.SetFileDate(40000); }, [](TPict& p) { p.SetFileDate(0); }, false},
        {"format", [](TPict& p) { p.SetPicFormat(pfmt_PNG); }, [](TPict& p) { p.SetPicFormat(pfmt_Unk); },
         false},
        {"bits", [](TPict& p) { p.SetBitsPerPixel(8); }, [](TPict& p) { p.SetBitsPerPixel(0); }, false},
        {"hidden", [](TPict& p) { p.SetHidden(true); }, [](TPict& p) { p.SetHidden(false); }, false},
        {"deleted", [](TPict& p) { p.SetDeleted(true); }, [](TPict& p) { p.SetDeleted(false); }, false},
        {"published", [](TPict& p) { p.SetPublishedToWeb(1); }, [](TPict& p) { p.SetPublishedToWeb(0); },
         false},
        {"web reduce", [](TPict& p) { p.SetWebReduce(3); }, [](TPict& p) { p.SetWebReduce(0); }, false},
        {"web compression", [](TPict& p) { p.SetWebCompression(80); },
         [](TPict& p) { p.SetWebCompression(0); }, false},
        {"rating", [](TPict& p) { p.SetRating(4); }, [](TPict& p) { p.SetRating(0); }, true},
        {"album", [](TPict& p) { p.AddToAlbum(Guid(5), 1); }, [](TPict& p) { p.RemoveFromAlbum(Guid(5)); },
         false},
        {"group", [](TPict& p) { p.AddToGroup(Guid(6)); }, [](TPict& p) { p.RemoveFromGroup(Guid(6)); },
         false},
        {"archive", [](TPict& p) { p.AddArchiveId(GuidToString(Guid(7))); },
         [](TPict& p) { p.RemoveFromArchive(GuidToString(Guid(7))); }, false},
        {"keywords", [](TPict& p) { p.AddKeywords("k"); }, [](TPict& p) { p.RemoveKeywords("k"); }, true},
        {"exif flag", [](TPict& p) { p.SetExifUpdateRequired(true); },
         [](TPict& p) { p.SetExifUpdateRequired(false); }, true},
    };
    // Each case uses two fresh records but one owner. The unchanged record has to come first,
    // because the owner's call count is expected to be zero at that point and only grows
    // afterwards.
    for (const TSetterCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeOwner owner;
        auto unchanged = StoredJpeg();
        unchanged->SetOwner(&owner);
        // "Same" need not mean bit for bit: the picture date case sets 0.000000005 over 0, which
        // must count as no change. For albums, groups, archives and keywords it removes something
        // the record does not hold.
        c.Same(*unchanged);
        EXPECT_FALSE(unchanged->GetModified());
        EXPECT_EQ(Unpacked(unchanged->Data.mod_dt), 1.0);
        EXPECT_FALSE(unchanged->exif_upd_req);
        EXPECT_EQ(owner.ModifiedCalls, 0);

        auto changed = StoredJpeg();
        changed->SetOwner(&owner);
        c.Change(*changed);
        EXPECT_TRUE(changed->GetModified());
        EXPECT_EQ(Unpacked(changed->Data.mod_dt), clock.NowValue());
        EXPECT_EQ(changed->exif_upd_req, c.WritesBack);
        // Only a lower bound, so a setter may notify the owner more than once.
        EXPECT_GE(owner.ModifiedCalls, 1);
    }
}

TEST(PictTest, WriteBackIsRequestedOnlyForFilesWhoseMetadataCanBeRewritten) {
    // The upper-case .JPEG shows that the extension is matched without regard to case. The .png
    // and .mov files are still marked modified; they just get no write-back request.
    for (const auto& [name, expected] :
         {std::pair{"/p/a.JPEG", true}, std::pair{"/p/a.tif", true}, std::pair{"/p/a.psd", true},
          std::pair{"/p/a.png", false}, std::pair{"/p/a.mov", false}}) {
        TPict p;
        p.SetFileName(QString::fromLatin1(name));
        p.SetCaption("c");
        EXPECT_EQ(p.exif_upd_req, expected) << name;
        EXPECT_TRUE(p.GetModified());
    }
}

TEST(PictTest, IndexedSettersTellTheOwnerTheOldKeyButLeaveTheRecordUnmarked) {
    TFakeOwner owner;
    // The owner is sorted by path, so the rename further down has to raise MustResortAll.
    owner.SortedBy = atFilePath;
    auto p = StoredJpeg();
    p->SetOrigFilename("orig.jpg");
    p->SetOwner(&owner);
    p->SetFileName("/pics/b.jpg");
    p->SetFilesize(10);
    p->SetFilesize(20);
    p->SetOrigFilename("o2.jpg");
    p->SetDestFilename("/out/b.jpg");
    EXPECT_FALSE(p->GetModified());
    EXPECT_TRUE(owner.MustResortAll);
    // The file name is read again after the folder to show that asking for one upper-case text
    // does not spoil the other.
    EXPECT_EQ(p->UpperFileName(), "/PICS/B.JPG");
    EXPECT_EQ(p->UpperFolder(), "/PICS/");
    EXPECT_EQ(p->UpperFileName(), "/PICS/B.JPG");
    // One call per setter, in call order: name, size 10, size 20, original name, destination name.
    // Setting the original name before the owner was attached left no entry.
    ASSERT_EQ(owner.Calls.size(), 5u);
    EXPECT_EQ(owner.Calls[0].What, "name");
    EXPECT_EQ(owner.Calls[0].OldKey, "/pics/a.jpg");
    EXPECT_EQ(owner.Calls[0].NewKey, "/pics/b.jpg");
    // The old size key joins the size and the record's id, so the step from 10 to 20 reports "10@"
    // plus the id as the key to replace.
    EXPECT_EQ(owner.Calls[2].OldKey, "10@" + GuidToString(Guid(1)));
    EXPECT_EQ(owner.Calls[2].NewKey, "20");
    EXPECT_EQ(owner.Calls[3].OldKey, "orig.jpg");
    EXPECT_EQ(owner.Calls[4].NewKey, "/out/b.jpg");
}

TEST(PictTest, SetUniqueIdMarksOnlyAChangeOfAnExistingIdAndKeepsTheStoredId) {
    TFakeOwner owner;
    TPict fresh;
    fresh.SetOwner(&owner);
    // Going from no id to a first id is not a modification, and that first id also becomes the
    // stored id. The second call replaces an existing id, so it marks the record, while StoredId()
    // keeps the first one.
    fresh.SetUniqueId(GuidToString(Guid(1)));
    EXPECT_FALSE(fresh.GetModified());
    EXPECT_EQ(fresh.StoredId(), Guid(1));
    fresh.SetUniqueId(Guid(2));
    EXPECT_TRUE(fresh.GetModified());
    EXPECT_EQ(fresh.StoredId(), Guid(1));
    ASSERT_EQ(owner.Calls.size(), 2u);
    EXPECT_EQ(owner.Calls[1].OldKey, GuidToString(Guid(1)));

    TPict bad;
    // Text that is not a GUID leaves the id null, and a null id reads back as an empty string.
    bad.SetUniqueId(QStringLiteral("not a guid"));
    EXPECT_TRUE(IsNullGuid(bad.Data.picture_id));
    EXPECT_EQ(bad.GetIdStr(), QString());

    TPict renewed;
    renewed.SetUniqueId(Guid(3));
    // AssignGuid replaces the id and keeps the stored one, as SetUniqueId does, but it must not
    // mark the record.
    renewed.AssignGuid();
    EXPECT_NE(Unpacked(renewed.Data.picture_id), Guid(3));
    EXPECT_EQ(renewed.StoredId(), Guid(3));
    EXPECT_FALSE(renewed.GetModified());
}

TEST(PictTest, MembershipsAreKeptAsCommaGuidTextWithTheirSequences) {
    TPict p;
    p.AddToAlbum(Guid(1), 5000);
    p.AddToAlbum(Guid(2), 5050.5f);
    p.AddToAlbum(Guid(1), 7); // already held: the sequence stays
    p.AddToGroup(Guid(3));
    p.AddToGroup(Guid(3));
    p.AddArchiveId(GuidToString(Guid(4)));
    // The same id in lower case must be recognised as a duplicate, so the archive count stays at
    // 1.
    p.AddArchiveId(GuidToString(Guid(4)).toLower());
    EXPECT_EQ(p.FAlbumIds.AsCommaList(), GuidToString(Guid(1)) + "," + GuidToString(Guid(2)));
    EXPECT_EQ(p.GetAlbumIdSeqList(), "5000,5050.5");
    EXPECT_EQ(p.FUserGrps.AsCommaList(), GuidToString(Guid(3)));
    EXPECT_EQ(p.FArchiveIds.GetCount(), 1);
    EXPECT_TRUE(p.GetArchived());
    EXPECT_TRUE(p.IsInAlbum(Guid(2)));
    EXPECT_TRUE(p.IsInGroup(Guid(3)));
    // An album the record is not in has the sequence -1.
    EXPECT_EQ(p.GetAlbumSeq(Guid(9)), -1.0f);

    // Sequences are matched to albums by position. The record holds two albums, so 6000 and 6100
    // are taken and the third value is dropped.
    p.SetAlbumIdSeqList("6000,6100,6200");
    EXPECT_EQ(p.GetAlbumIdSeqList(), "6000,6100");
    p.SetAlbumIdSeqList("7,5"); // older releases wrote "," ... only "." is written now
    EXPECT_EQ(p.GetAlbumSeq(Guid(1)), 7.0f);

    // Removing the first album must take its sequence along. If the two lists got out of step, the
    // second album would read 7 here and not its own 5.
    p.RemoveFromAlbum(Guid(1));
    EXPECT_EQ(p.FAlbumIds.AsCommaList(), GuidToString(Guid(2)));
    EXPECT_EQ(p.GetAlbumSeq(Guid(2)), 5.0f);
    p.RemoveFromArchive(GuidToString(Guid(4)));
    EXPECT_FALSE(p.GetArchived());
}

TEST(PictTest, SetAlbumSeqWithinToleranceChangesNothing) {
    const TFixedClock clock;
    auto p = StoredJpeg();
    p->AddToAlbum(Guid(1), 10);
    // Adding the album marked the record, so the flag is cleared to let the next checks speak for
    // SetAlbumSeq alone.
    p->TRecordBase::SetModified(false);
    p->FCurSeq = 10;
    p->SetAlbumSeq(Guid(1), 10.00000001f);
    EXPECT_FALSE(p->GetModified());
    p->SetAlbumSeq(Guid(1), 12);
    EXPECT_TRUE(p->GetModified());
    EXPECT_EQ(p->GetAlbumSeq(Guid(1)), 12.0f);
    // The null id names no album, so the current sequence falls back to 0.
    p->SetSeqToAlbum(NullGuid);
    EXPECT_EQ(p->FCurSeq, 0.0f);
}

TEST(PictTest, KeywordTextsFollowTheCommaRules) {
    TPict p;
    p.FKeywordList = {"a", "b c"};
    EXPECT_EQ(p.KeywordsAsString(), "a,b c");
    // Entries are split at commas and trimmed, and duplicates are dropped without regard to case.
    // The first spelling wins, so "red, Red,blue" leaves "red" and "blue".
    p.AssignKeywordsFromString("red, Red,blue");
    EXPECT_EQ(p.FKeywordList, QStringList({"red", "blue"}));

    TPict q;
    q.SetFileName("/p/x.jpg");
    q.FKeywordList = {"X"};
    // The result counts what was really added: "x" matches the existing "X", so only "y" counts.
    // RemoveKeywords counts the same way and ignores the unknown "z".
    EXPECT_EQ(q.AddKeywords("x,y"), 1);
    EXPECT_EQ(q.FKeywordList, QStringList({"X", "y"}));
    EXPECT_TRUE(q.exif_upd_req);
    EXPECT_EQ(q.RemoveKeywords("Y,z"), 1);
    EXPECT_TRUE(q.KeywordsMatch({"x"}));
    // Every keyword asked for must be present, and "y" has just been removed.
    EXPECT_FALSE(q.KeywordsMatch({"x", "y"}));

    struct Case {
        const char* Keywords;
        const char* Base;
        const char* Added;
        const char* Removed;
    };
    // Both results start from Base. Adding "b,c" to "a,B" appends only "c" and keeps the "B" as
    // spelled; removing them leaves "a". With "A" against "a, b" nothing is new, so the base text
    // comes back with its space intact.
    for (const Case& c : {Case{"a,b", "", "a,b", ""}, Case{"b,c", "a,B", "a,B,c", "a"},
                          Case{"z", "a,b", "a,b,z", "a,b"}, Case{"A", "a, b", "a, b", "b"}}) {
        EXPECT_EQ(AddKeywordsToString(c.Keywords, c.Base), c.Added) << c.Keywords << " + " << c.Base;
        EXPECT_EQ(RemoveKeywordsFromString(c.Keywords, c.Base), c.Removed) << c.Keywords << " - " << c.Base;
    }
}

TEST(PictTest, FlagByteHoldsNewFlagRatingAndOrientation) {
    TFakeOwner owner;
    // Sorting by rating makes the rating change below call for a full resort.
    owner.SortedBy = atRating;
    TPict p;
    p.SetOwner(&owner);
    p.SetNewFlag(true);
    p.SetRating(5);
    p.SetOrientation(8);
    // Bit 0 holds the new flag, the rating starts at bit 1 and the orientation at bit 4: 1 + 10 +
    // 128 = 139. Clearing the new flag must leave the other two fields alone, giving 138.
    EXPECT_EQ(Unpacked(p.Data.pflags), quint8(1 | (5 << 1) | (8 << 4)));
    EXPECT_TRUE(p.IsNew());
    EXPECT_EQ(p.GetRating(), 5);
    EXPECT_EQ(p.GetOrientation(), 8);
    EXPECT_TRUE(owner.MustResortAll);
    p.SetNewFlag(false);
    EXPECT_EQ(Unpacked(p.Data.pflags), quint8((5 << 1) | (8 << 4)));
}

TEST(PictTest, CurrentCrcFollowsTheShrunkFlag) {
    TPict p;
    p.SetCrc(11);
    // With the shrunk flag set, SetCrc and GetCrc work on scrc, and the 11 stored earlier stays in
    // parsedcrc.
    p.Data.shrunk = 1;
    p.SetCrc(22);
    EXPECT_EQ(Unpacked(p.Data.parsedcrc), 11);
    EXPECT_EQ(Unpacked(p.Data.scrc), 22);
    EXPECT_EQ(p.GetCrc(), 22);
    p.SavePreCrc();
    EXPECT_EQ(p.precrc, 22);
    // SavePreCrc keeps the first value it saved, so calling it again with a current checksum of 33
    // must leave 22.
    p.SetCrc(33);
    p.SavePreCrc();
    EXPECT_EQ(p.precrc, 22);
}

TEST(PictTest, FileExtensionAndSubFileName) {
    struct Case {
        const char* File;
        const char* Type;
        const char* Ext;
    };
    // The extension of the file name comes first, then the file type, then .JPG as the default,
    // always in upper case. The last case has a dot in the folder name, which must not be taken
    // for the extension.
    for (const Case& c : {Case{"/p/a.jpg", "", ".JPG"}, Case{"/p/noext", "tif", ".TIF"},
                          Case{"/p/noext", "", ".JPG"}, Case{"/p.d/a.Png", "", ".PNG"}}) {
        TPict p;
        p.SetFileName(c.File);
        p.SetFileType(c.Type);
        EXPECT_EQ(p.GetFileExtension(), c.Ext) << c.File;
    }
    TPict p;
    p.SetFileName("/home/u/Pics/2007/a.jpg");
    // The root folder is cut off the front of the path. It may come with or without a closing
    // slash, and the result never starts with one.
    p.SetSubFilename("/home/u/Pics");
    EXPECT_EQ(p.Locsub(), "2007/a.jpg");
    p.SetSubFilename("/home/u/Pics/");
    EXPECT_EQ(p.Locsub(), "2007/a.jpg");
    p.SetSubFilename("/home/u/pics"); // paths compare exactly
    EXPECT_EQ(p.Locsub(), "2007/a.jpg");
    TPict w;
    // Windows paths are handled on every platform and keep their backslashes.
    w.SetFileName("C:\\Pics\\2007\\a.jpg");
    w.SetSubFilename("C:\\Pics");
    EXPECT_EQ(w.Locsub(), "2007\\a.jpg");
}

TEST(PictTest, LocalDatesUseTheZoneRulesOfTheDateItself) {
    // TZ belongs to the whole process, so the old value is kept and put back at the end. The
    // checks in between use EXPECT, which lets a failing test still reach that restore.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // "Now" is in winter; the July date must still get summer time.
    const TFixedClock clock(QDateTime(QDate(2024, 1, 15), QTime(12, 0), QTimeZone::utc()));
    TPict summer;
    summer.Data.filedate = Date(2023, 7, 1, 12, 0);
    TPict winter;
    winter.Data.filedate = Date(2023, 1, 1, 12, 0);
    winter.Data.file_create_dt = Date(2022, 12, 31, 12, 0); // the earlier of the two counts
    // Berlin is two hours ahead of UTC in July and one hour in winter, so noon becomes 14:00 and
    // 13:00.
    EXPECT_NEAR(summer.GetLocalFileDate(), Date(2023, 7, 1, 14, 0), 1e-9);
    EXPECT_NEAR(winter.GetLocalFileDate(), Date(2022, 12, 31, 13, 0), 1e-9);
    summer.Data.mod_dt = Date(2023, 8, 1, 0, 30);
    EXPECT_NEAR(summer.GetLocalModDate(), Date(2023, 8, 1, 2, 30), 1e-9);
    EXPECT_NEAR(summer.GetPictDateOrFileDate(), Date(2023, 7, 1, 14, 0), 1e-9);
    // There is no picture date, so the text is built from the file date and says so with its "
    // (F)" ending.
    EXPECT_TRUE(summer.GetPictDateText().endsWith(" (F)"));
    EXPECT_FALSE(summer.GetLocalFileDateText().isEmpty());
    // Either side of the spring change, asked again once the offsets are known.
    for (int round = 0; round < 2; ++round) {
        TPict before;
        before.Data.filedate = Date(2023, 3, 26, 0, 59);
        TPict after;
        after.Data.filedate = Date(2023, 3, 26, 1, 0);
        // At 01:00 UTC on that day the local clock jumps from 02:00 to 03:00. One minute of UTC
        // therefore separates 1:59 from 3:00, and an offset kept for the whole day would get one
        // of them wrong.
        EXPECT_NEAR(before.GetLocalFileDate(), Date(2023, 3, 26, 1, 59), 1e-9);
        EXPECT_NEAR(after.GetLocalFileDate(), Date(2023, 3, 26, 3, 0), 1e-9);
    }
    // A null value means TZ was not set at all, which differs from being set to an empty text, so
    // it is removed again.
    if (oldTz.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", oldTz);
    }
    tzset();
}

TEST(PictTest, LegacyCacheRecordsAreCheckedBeforeTheyAreRead) {
    struct Case {
        const char* Name;
        QByteArray Signature;
        qint32 Length;
        // Number of data bytes really written, while Length is what the entry claims. They differ
        // in the cases where the claim must not be believed.
        qint32 Present;
        qint64 Pos;
        bool Valid;
    };
    // The accepted lengths run from 1 to 199999, tested on both sides of each limit. Position 0 is
    // refused although the file itself is sound.
    const std::vector<Case> cases = {
        {"valid", "TS0", 5, 5, 3, true},         {"longest", "TS0", 199999, 199999, 3, true},
        {"zero length", "TS0", 0, 0, 3, false},  {"too long", "TS0", 200000, 10, 3, false},
        {"short data", "TS0", 50, 10, 3, false}, {"bad signature", "TSX", 5, 5, 3, false},
        {"position 0", "TS0", 5, 5, 0, false},   {"beyond end", "TS0", 5, 5, 1000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Three leading bytes push the entry to position 3. There it has a three-byte signature, a
        // four-byte little-endian length and then the image data.
        QByteArray file = "TTU" + c.Signature;
        const qint32 length = qToLittleEndian(c.Length);
        file.append(reinterpret_cast<const char*>(&length), 4);
        file.append(QByteArray(c.Present, 'x'));
        QBuffer cache(&file);
        cache.open(QIODevice::ReadOnly);
        TFakeOwner owner;
        owner.Cache = &cache;
        TPict p;
        p.SetOwner(&owner);
        p.Data.thumbpos = c.Pos;
        p.LoadThumbnailFromCache();
        // A rejected entry resets thumbpos to 0 and loads nothing, so the bad position does not
        // stay in the record.
        EXPECT_EQ(Unpacked(p.Data.thumbpos), c.Valid ? c.Pos : 0);
        EXPECT_EQ(p.HasThumbnailLoaded(), c.Valid);
        if (c.Valid) {
            EXPECT_EQ(p.GetThumbnailStream().size(), c.Length);
            EXPECT_GT(Unpacked(p.Data.lastv), 0);
        }
    }
}

TEST(PictTest, CachedThumbnailDependsOnTheOpenCacheFile) {
    TFakeOwner owner;
    TPict p;
    p.SetOwner(&owner);
    p.Data.parsed_dt = 2.0;
    // Without an open cache file, a parse date is enough. Once one is open the position decides: 0
    // means nothing is cached, while -2, the value a changed thumbnail gets, counts as cached.
    EXPECT_TRUE(p.HasCachedThumbnail());
    QBuffer cache;
    owner.Cache = &cache;
    EXPECT_FALSE(p.HasCachedThumbnail());
    p.Data.thumbpos = -2;
    EXPECT_TRUE(p.HasCachedThumbnail());
    // Waiting is recorded as a width of -1, which makes the record count as unparsed even though
    // parsed_dt is still set.
    p.MarkWaitingToBuild();
    EXPECT_TRUE(p.IsWaitingToBuild());
    EXPECT_EQ(Unpacked(p.Data.width), -1);
    EXPECT_FALSE(p.IsParsed());
}

TEST(PictTest, ThumbnailBitmapRoundTripMarksTheThumbnailChanged) {
    QImage image(16, 8, QImage::Format_RGB32);
    // A single colour makes one pixel enough to compare the decoded image with the source.
    image.fill(Qt::red);
    TPict p;
    p.UpdateThumbnailBitmap(image);
    EXPECT_TRUE(p.FThumbnailChanged);
    EXPECT_EQ(Unpacked(p.Data.thumbpos), -2);
    QImage back;
    p.CopyThumbnailToBitmap(back);
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixel(3, 3), image.pixel(3, 3));

    TPict copy;
    // The copied thumbnail exists only in memory, so the copy is flagged as changed and gets -2
    // too. Freeing the memory sets the position back to 0.
    copy.CopyThumbnail(p);
    EXPECT_TRUE(copy.HasThumbnailLoaded());
    EXPECT_TRUE(copy.FThumbnailLoaded && copy.FThumbnailChanged);
    EXPECT_EQ(Unpacked(copy.Data.thumbpos), -2);
    copy.FreeThumbnailMemory();
    EXPECT_FALSE(copy.HasThumbnailLoaded());
    EXPECT_EQ(Unpacked(copy.Data.thumbpos), 0);
}

TEST(PictTest, ComputeCrcOfAnEmptyOrMissingFileIsZeroAndFalse) {
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty.jpg");
    const QString full = dir.filePath("full.jpg");
    testsupport::writeFile(empty, {});
    testsupport::writeFile(full, "123456789");
    TPict p;
    p.SetFileName(full);
    EXPECT_TRUE(p.ComputeCrc());
    // CBF43926 is the standard CRC-32 check value for the text "123456789". The cast is needed
    // because the record holds its checksum as a signed number.
    EXPECT_EQ(quint32(p.GetCrc()), 0xCBF43926u);
    // The record still holds the checksum of the full file, so the 0 shows that a failed
    // computation overwrites the old value.
    for (const QString& name : {empty, dir.filePath("missing.jpg")}) {
        p.SetFileName(name);
        EXPECT_FALSE(p.ComputeCrc());
        EXPECT_EQ(p.GetCrc(), 0);
    }
}

TEST(PictTest, ClearEmptiesUserDataAndStampsWithoutMarking) {
    const TFixedClock clock;
    auto p = FullPicture();
    // Cleared here so that the later check shows that ClearUserData stamps mod_dt without marking
    // the record. Clear goes further and resets the stamp itself to 0.
    p->TRecordBase::SetModified(false);
    p->ClearUserData();
    EXPECT_TRUE(p->FKeywordList.isEmpty());
    EXPECT_TRUE(p->caption.isEmpty() && p->author.isEmpty() && p->comment.isEmpty() &&
                p->copyright.isEmpty());
    EXPECT_EQ(p->FAlbumIds.GetCount() + p->FUserGrps.GetCount() + p->FArchiveIds.GetCount(), 0);
    EXPECT_FALSE(p->hidden);
    EXPECT_EQ(Unpacked(p->Data.published), 0);
    EXPECT_EQ(Unpacked(p->Data.mod_dt), clock.NowValue());
    EXPECT_FALSE(p->GetModified());
    p->Clear();
    EXPECT_EQ(Unpacked(p->Data.mod_dt), 0);
    EXPECT_EQ(p->FFilteredPos, -1);
    EXPECT_FALSE(p->exif_upd_req);
}

TEST(PictTest, AssignFieldsCopiesEverythingAndReKeysTheOwnerOnce) {
    auto source = FullPicture();
    TFakeOwner owner;
    TPict target;
    target.SetUniqueId(Guid(77));
    target.SetFileName("/old/name.jpg");
    target.SetFilesize(3);
    // Attached only after the target has its old id, name and size, so the log holds nothing but
    // the calls made by AssignFields.
    target.SetOwner(&owner);
    target.AssignFields(*source);

    EXPECT_EQ(Unpacked(target.Data.picture_id), Guid(1));
    EXPECT_EQ(target.StoredId(), Guid(1)); // the source's id, as its stored id was its own
    EXPECT_EQ(target.FileName(), source->FileName());
    EXPECT_EQ(target.UpperFolder(), source->UpperFolder());
    EXPECT_EQ(Unpacked(target.Data.mod_dt), Unpacked(source->Data.mod_dt));
    // Comparing the raw bytes covers every field of the packed data, including those this test
    // does not name.
    EXPECT_EQ(std::memcmp(&target.Data, &source->Data, sizeof(TPictData)), 0);
    EXPECT_EQ(target.FKeywordList, source->FKeywordList);
    EXPECT_EQ(target.GetAlbumIdSeqList(), source->GetAlbumIdSeqList());
    EXPECT_EQ(target.FArchiveIds.AsCommaList(), source->FArchiveIds.AsCommaList());
    EXPECT_EQ(target.MetadataBlob(), source->MetadataBlob());
    EXPECT_EQ(target.image_crc, source->image_crc);
    EXPECT_EQ(target.caption, source->caption);
    EXPECT_EQ(target.gps_zoom, 12);

    // One call per changed key, each seeing only its own change.
    ASSERT_EQ(owner.Calls.size(), 4u);
    EXPECT_EQ(owner.Calls[0].What, "name");
    EXPECT_EQ(owner.Calls[0].OldKey, "/old/name.jpg");
    EXPECT_EQ(owner.Calls[1].What, "size");
    // The size is reported before the id, so its old key must still carry the target's own id 77.
    // Reporting the id first would leave the owner searching for a key it never had.
    EXPECT_EQ(owner.Calls[1].OldKey, "3@" + GuidToString(Guid(77)));
    EXPECT_EQ(owner.Calls[2].What, "id");
    EXPECT_EQ(owner.Calls[2].OldKey, GuidToString(Guid(77)));
    EXPECT_EQ(owner.Calls[3].What, "orig");
}

TEST(PictTest, AssignCopiesTheThumbnailAsHeldInMemory) {
    auto source = FullPicture();
    source->GetThumbnailStream().write("thumb");
    source->GetPictureStream().write("full picture");
    // Position 500 points into a cache file. Assign gives the copy -2 and marks its thumbnail as
    // loaded, whereas AssignExactly keeps the 500 and the source's flags along with the same
    // bytes.
    source->Data.thumbpos = 500;
    TPict copy;
    copy.Assign(*source);
    EXPECT_TRUE(copy.HasThumbnailLoaded());
    EXPECT_TRUE(copy.HasPictureLoaded());
    EXPECT_EQ(Unpacked(copy.Data.thumbpos), -2);
    EXPECT_TRUE(copy.FThumbnailLoaded);
    TPict exact;
    exact.AssignExactly(*source);
    EXPECT_EQ(Unpacked(exact.Data.thumbpos), 500);
    EXPECT_FALSE(exact.FThumbnailLoaded);
    EXPECT_EQ(exact.GetThumbnailStream().data(), QByteArray("thumb"));

    TPict worker;
    // The worker's copy gets the id and the file name but not the caption.
    worker.AssignForThumbThread(*source);
    EXPECT_EQ(Unpacked(worker.Data.picture_id), Guid(1));
    EXPECT_EQ(worker.FileName(), source->FileName());
    EXPECT_TRUE(worker.caption.isEmpty());
}

TEST(PictTest, AssignParsedInfoTakesWhatTheFileHoldsAndKeepsTheStamps) {
    auto target = StoredJpeg();
    target->caption = "mine";
    target->Data.mod_dt = 5;
    auto parsed = FullPicture();
    // Tells AssignParsedInfo that the file really held a rating, so the target takes the 5.
    parsed->FRatingFound = true;
    target->AssignParsedInfo(*parsed);
    EXPECT_EQ(Unpacked(target->Data.width), 3000);
    EXPECT_EQ(Unpacked(target->Data.parsed_dt), Unpacked(parsed->Data.parsed_dt));
    EXPECT_EQ(Unpacked(target->Data.filesize), Unpacked(parsed->Data.filesize));
    EXPECT_EQ(target->camera_make, "Canon");
    EXPECT_EQ(target->GetRating(), 5);
    EXPECT_EQ(target->GetOrientation(), 6);
    EXPECT_EQ(target->gps_zoom, 10); // a location found gets the default zoom
    EXPECT_EQ(Unpacked(target->Data.mod_dt), 5);
    // The values were just read from the file, so taking them over must neither request writing
    // them back nor touch mod_dt.
    EXPECT_FALSE(target->exif_upd_req);
    EXPECT_EQ(target->ExifMetaData().size(), 2u);
}

TEST(PictTest, DebugAndPublishedProperties) {
    TPict p;
    p.SetFileName("/p/a.jpg");
    EXPECT_EQ(p.GetDebugInfo(), "(TPict) /p/a.jpg");
    EXPECT_TRUE(p.DebugInfo().endsWith("(TPict) /p/a.jpg"));
    EXPECT_EQ(p.GetValue("FileName"), "/p/a.jpg");
    // The reported size includes memory held outside the object, so it must exceed sizeof(TPict).
    EXPECT_GT(p.GetValue("MemSize").toLongLong(), qint64(sizeof(TPict)));
    EXPECT_EQ(p.ValidPictFlag(), kPictValid);
}

namespace {

// The format table and settings of the picture module, for as long as a test runs.
class PictFormatTest : public ::testing::Test {
protected:
    TPictureModule Module;
};

} // namespace

TEST_F(PictFormatTest, MetadataRewriteFollowsTheFormatAndTheExtension) {
    struct Case {
        const char* File;
        TPicFormatEnum Format;
        bool Expected;
    };
    // A suitable format is not enough: the .raf and .nef files report JPG and TIF but are refused
    // for their extension. An unknown format does not rule out a .tif.
    for (const Case& c : {Case{"/p/a.tif", pfmt_Unk, true}, Case{"/p/a.raf", pfmt_JPG, false},
                          Case{"/p/a.nef", pfmt_TIF, false}, Case{"/p/a.jpg", pfmt_JPG, true},
                          Case{"/p/a.png", pfmt_PNG, false}, Case{"/p/a.jpg", pfmt_TIL, true},
                          Case{"/p/a.bmp", pfmt_Unk, false}}) {
        TPict p;
        p.SetFileName(c.File);
        p.Data.pic_format = c.Format;
        EXPECT_EQ(p.CanMetadataBeRewritten(), c.Expected) << c.File << " " << int(c.Format);
    }
}

TEST_F(PictFormatTest, FormatTextsComeFromTheTable) {
    TPict p;
    p.Data.width = 640;
    p.Data.height = 480;
    p.Data.pic_format = pfmt_JPG;
    EXPECT_EQ(p.ShortFormatDescr(true), "640x480 jpeg");
    EXPECT_EQ(p.ShortFormatDescr(false), "640x480");
    EXPECT_TRUE(p.IsEditable());
    p.Data.pic_format = pfmt_Unk;
    EXPECT_EQ(p.GetFormatAbbrev(), "???");
    EXPECT_FALSE(p.IsEditable());
    // If one dimension is missing, the whole description is empty, even when the format name is
    // asked for.
    p.Data.height = 0;
    EXPECT_EQ(p.ShortFormatDescr(true), "");

    TPict raw;
    raw.SetFileName("/p/a.nef");
    // As long as no decoder check is installed, the WIC setting alone decides for a raw file.
    PicSettings->WICEnabled = true;
    EXPECT_TRUE(raw.NeedsRawCodec());
    PicSettings->WICEnabled = false;
    EXPECT_FALSE(raw.NeedsRawCodec());

    // Once the imaging layer answers, its list decides, whatever the WIC setting.
    QStringList asked;
    for (const bool reads : {true, false}) {
        TPict::SetRawDecoderCheck([&asked, reads](const QString& ext) {
            asked << ext;
            return reads;
        });
        EXPECT_EQ(raw.NeedsRawCodec(), !reads);
    }
    TPict jpeg;
    jpeg.SetFileName("/p/a.jpg");
    // The check installed last is still active here. The two ".NEF" entries expected below prove
    // that it was not asked about the .jpg.
    EXPECT_FALSE(jpeg.NeedsRawCodec()) << "not a raw format";
    // The check is shared by all records and refers to the local list, so it must be removed
    // before this test ends.
    TPict::SetRawDecoderCheck({});
    EXPECT_EQ(asked, QStringList({".NEF", ".NEF"}));
}

TEST_F(PictFormatTest, DialogDisplaySlotsAreReset) {
    // Each value is the opposite of what the reset must produce, except for tShadow, which the
    // reset has to leave alone.
    ThumbnailDisplays[4]->tDispRating = true;
    ThumbnailDisplays[5]->tWidth = 300;
    ThumbnailDisplays[5]->tShadow = false;
    InitDialogThumbnailDisplays();
    EXPECT_FALSE(ThumbnailDisplays[4]->tDispRating);
    EXPECT_TRUE(ThumbnailDisplays[4]->tDispFilenames);
    EXPECT_FALSE(ThumbnailDisplays[4]->ExtraTextLine);
    EXPECT_EQ(ThumbnailDisplays[5]->tWidth, 95);
    EXPECT_FALSE(ThumbnailDisplays[5]->tDispFilenames);
    EXPECT_TRUE(ThumbnailDisplays[5]->ExtraTextLine);
    EXPECT_FALSE(ThumbnailDisplays[5]->tShadow); // other settings keep their values
}

TEST(PictTest, FolderTestsAndLinksUseExactPaths) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Pics/2007/a.jpg");
    testsupport::writeFile(file, "x");
    TPict p;
    p.SetFileName(file);
    // The second argument decides whether subfolders count: the file lies in Pics/2007, so Pics
    // matches only with true. A closing slash makes no difference, but the case of the folder name
    // does.
    EXPECT_TRUE(p.IsInFolder(dir.filePath("Pics"), true));
    EXPECT_FALSE(p.IsInFolder(dir.filePath("Pics"), false));
    EXPECT_TRUE(p.IsInFolder(dir.filePath("Pics/2007/"), false));
    EXPECT_FALSE(p.IsInFolder(dir.filePath("pics"), true));
    // The folder links/new does not exist yet and has to be created by the call. ASSERT is used
    // because the checks below need the link.
    ASSERT_TRUE(p.MakeLinkToPic(dir.filePath("links/new"), "b.jpg"));
    const QFileInfo link(dir.filePath("links/new/b.jpg"));
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), file);
}
