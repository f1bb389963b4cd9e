// The one-way merge on in-memory libraries with real files: what an archive adds or updates,
// carrying out a restore for a selection, prepared changes of a data-file import, and the
// online import's downloads through an injected fetch.
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/PictureModule.h"
#include "SyncFixtures.h"
#include "common/PackedField.h"
#include "online/sync/IndexMerge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace synctests;

namespace {

// A file that cannot be opened reads as an empty array, just like an empty file. Tests that care
// whether a file is there check QFileInfo::exists or compare against known content.
QByteArray Bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the folder first, because QFile::open does not. ASSERT_TRUE returns only from this
// helper: the failure is recorded, but the calling test runs on. The bytes are flushed when f goes
// out of scope, so the file can be read once the helper has returned.
void WriteFile(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns the album's root group, and adds one carrying the album's name if there is none yet.
// Tests call it for its side effect as well as for the group, for example before they read
// GetAllGroup()->Id themselves.
TCvGroup* RootOf(TCvAlbum* album) {
    return album->GetAllGroup() ? album->GetAllGroup() : album->AddRootGroup(album->album_name, gtAll, -1);
}

// Holds two libraries and the merge between them, on one temporary folder. Members are destroyed
// in reverse order of declaration, so Merge goes first, then the two builders, and the folder with
// its files last. Keep Tmp on top and Merge at the bottom.
class IndexMergeArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder strings all end in a slash, since the tests append bare file names to them.
        // Only the library folder is created here; the archive and original folders come into
        // being when a file is written there.
        Root = Tmp.path() + "/";
        ArchiveDir = Root + "archive/";
        LibDir = Root + "lib/";
        OrigDir = Root + "orig/";
        QDir().mkpath(LibDir);
        Archive = std::make_unique<IndexBuilder>(ArchiveDir);
        Library = std::make_unique<IndexBuilder>(LibDir);
        // The archive remembers where its watch folder was.
        Archive->Index->GetPicDirs().GetPicDir(0)->FOrigPath = OrigDir;
    }

    // An archived picture with its file on the archive.
    TPict* Archived(int id, const QString& name, TCvAlbum* album = nullptr) {
        // The content depends on the id alone: id 1 gives the nine bytes "picture 1", whatever the
        // name. The overwrite test relies on this text to build an identical file.
        WriteFile(ArchiveDir + name, "picture " + QByteArray::number(id));
        TPict* pict = Archive->Picture(id, name, 0, kT0, album);
        pict->SetFilesize(QFileInfo(ArchiveDir + name).size());
        return pict;
    }
    // The same picture in the library, its file there.
    TPict* Kept(const TPict& archived) {
        // Copies only the file, id, checksum and size. Caption, keywords, rating and memberships
        // are not carried over, so a test that gives the archived picture any of these creates a
        // difference unless it sets them here too.
        const QString name = QFileInfo(archived.FileName()).fileName();
        WriteFile(LibDir + name, Bytes(archived.FileName()));
        TPict* pict = Library->Picture(0, name);
        // The id 0 given at creation is replaced by the archived one, so both records stand for
        // the same picture.
        pict->SetUniqueId(archived.GetId());
        pict->Data.parsedcrc = archived.Data.parsedcrc;
        pict->SetFilesize(archived.Data.filesize);
        return pict;
    }
    // The last argument is false for an archive on disk; the online import test passes true and
    // calls ComputeArchiveMerge itself.
    void Compute() { Merge.ComputeArchiveMerge(Archive->Index.get(), Library->Index.get(), false); }
    // Hands the same id list to both selection parameters. DestFolder is set to the library folder
    // on each call, so a test that needs another destination must call ExecuteArchiveMerge
    // directly.
    bool Execute(const TIdList& ids = TIdList(), bool includeAll = true) {
        Merge.DestFolder = LibDir;
        return Merge.ExecuteArchiveMerge(ids, ids, true, includeAll);
    }
    // Looks up the computed change for a picture, not the picture in either library. Fetch it
    // again after each Compute rather than keeping the pointer.
    TPict* Change(int id) const { return Merge.DestMods().GetPictList().LocatePicById(IdOf(id)); }

    QTemporaryDir Tmp;
    QString Root, ArchiveDir, LibDir, OrigDir;
    std::unique_ptr<IndexBuilder> Archive;
    std::unique_ptr<IndexBuilder> Library;
    TIndexMerge Merge;
};

TEST_F(IndexMergeArchiveTest, AnArchiveTheLibraryHoldsUnchangedComputesNothing) {
    TCvAlbum* album = Archive->Album(1, "Trip");
    RootOf(album);
    Kept(*Archived(1, "a.jpg", album));
    TCvAlbum* here = Library->Album(1, "Trip");
    RootOf(here);
    // Kept does not copy memberships. Without this line the library's picture would lack the
    // album, and the merge would report "Assigned albums" instead of nothing.
    Library->Index->GetPictList().LocatePicById(IdOf(1))->AddToAlbum(here->AlbumId(), 1);
    Compute();
    EXPECT_FALSE(Merge.GetAnyMods());
    EXPECT_THROW(Merge.ComputeArchiveMerge(nullptr, Library->Index.get(), false), std::exception);
}

// Shows that the archive only fills gaps. An empty caption is filled, but "Dusk" is not replaced
// by "Sunset". Of "sea,sun" against "Sea" only "sun" is missing, which makes an update, while
// "Sea" against "sea" is no difference. A counterpart marked deleted counts as absent, so the
// picture is added again.
TEST_F(IndexMergeArchiveTest, PictureDifferencesDecideTheAction) {
    struct Case {
        const char* Name;
        std::function<void(TPict& archived, TPict& kept)> Setup;
        quint8 Action;
        QString Descr;
    };
    const std::vector<Case> cases = {
        {"empty library caption", [](TPict& a, TPict&) { a.caption = "Sunset"; }, pmaUpdate, "Caption"},
        {"different caption",
         [](TPict& a, TPict& k) {
             a.caption = "Sunset";
             k.caption = "Dusk";
         },
         pmaNone, ""},
        {"keywords",
         [](TPict& a, TPict& k) {
             a.AssignKeywordsFromString("sea,sun");
             k.AssignKeywordsFromString("Sea");
         },
         pmaUpdate, "Keywords"},
        {"keywords by case",
         [](TPict& a, TPict& k) {
             a.AssignKeywordsFromString("Sea");
             k.AssignKeywordsFromString("sea");
         },
         pmaNone, ""},
        {"rating", [](TPict& a, TPict&) { a.SetRating(4); }, pmaUpdate, "Rating"},
        {"deleted counterpart", [](TPict&, TPict& k) { k.Data.deleted = 1; }, pmaAdd, ""},
    };
    for (const Case& c : cases) {
        // Both libraries are rebuilt for each row, so a caption or keyword set by one case cannot
        // leak into the next. Setup has to run after Kept and before Compute, as it changes the
        // finished pair.
        Archive = std::make_unique<IndexBuilder>(ArchiveDir);
        Library = std::make_unique<IndexBuilder>(LibDir);
        TPict* a = Archived(1, "a.jpg");
        TPict* k = Kept(*a);
        c.Setup(*a, *k);
        Compute();
        // A change record exists even in the pmaNone rows. Whether there is something to do must
        // therefore be read from its action, not from the record being there.
        ASSERT_NE(Change(1), nullptr) << c.Name;
        EXPECT_EQ(Unpacked(Change(1)->Data.merge), c.Action) << c.Name;
        EXPECT_EQ(Change(1)->MergeDescr(), c.Descr) << c.Name;
    }
}

// Albums are matched by name without regard to case: "Trip" meets "trip" although their ids
// differ. The missing sub-album makes that album an update, and the album without a counterpart is
// an add. The picture is in the matching album but not in Beach, so only its groups are reported.
TEST_F(IndexMergeArchiveTest, MembershipsAndAlbumStructureDecideTheAction) {
    TCvAlbum* trip = Archive->Album(1, "Trip");
    TCvGroup* beach = RootOf(trip)->CreateChildGroup("Beach", -1);
    TCvAlbum* other = Archive->Album(2, "Only on archive");
    RootOf(other);
    TPict* a = Archived(1, "a.jpg", trip);
    a->AddToGroup(beach->Id);
    TPict* kept = Kept(*a);
    // The library has the album by name (another GUID), without the sub-album.
    TCvAlbum* here = Library->Album(7, "trip");
    RootOf(here);
    kept->AddToAlbum(here->AlbumId(), 1);
    Compute();
    EXPECT_EQ(Unpacked(Change(1)->Data.merge), pmaUpdate);
    EXPECT_EQ(Change(1)->MergeDescr(), "Assigned groups");
    EXPECT_EQ(Merge.DestMods().GetAlbums().FindAlbumByName("Trip")->MergeAction, kMergeUpdate);
    EXPECT_EQ(Merge.DestMods().GetAlbums().FindAlbumByName("Only on archive")->MergeAction, kMergeAdd);

    // Without the album membership the first finding is the album.
    kept->RemoveFromAlbum(here->AlbumId());
    // Computing again on the same merge starts the description afresh. The result lists albums
    // before groups and does not append to the "Assigned groups" found the first time.
    Compute();
    EXPECT_EQ(Change(1)->MergeDescr(), "Assigned albums, Assigned groups");
}

// Album and sub-album get new ids when they are restored, while the picture keeps its own and is
// found under id 1. Its memberships therefore have to be translated from the archive's ids to the
// new ones, or it would point at an album the library does not hold.
TEST_F(IndexMergeArchiveTest, ARestoredAlbumGetsANewIdentityThatItsPicturesCarry) {
    TCvAlbum* trip = Archive->Album(1, "Trip");
    TCvGroup* beach = RootOf(trip)->CreateChildGroup("Beach", -1);
    TPict* a = Archived(1, "a.jpg", trip);
    a->AddToGroup(beach->Id);
    // Takes precedence over DestFolder, which Execute sets to the library folder: the picture is
    // expected in the original folder, not there.
    Merge.RestoreToOriginal = true;
    std::vector<std::pair<int, QString>> progress;
    Merge.OnProgress = [&](int position, const QString& text) { progress.emplace_back(position, text); };
    Compute();
    ASSERT_TRUE(Execute());

    TCvAlbum* restored = Library->Index->GetAlbums().FindAlbumByName("Trip");
    ASSERT_NE(restored, nullptr);
    EXPECT_NE(restored->AlbumId(), trip->AlbumId());
    TCvGroup* restoredBeach = restored->GetAllGroup()->FindGroup("Beach");
    ASSERT_NE(restoredBeach, nullptr);
    EXPECT_NE(restoredBeach->Id, beach->Id);
    TPict* back = Library->Index->GetPictList().LocatePicById(IdOf(1));
    ASSERT_NE(back, nullptr);
    // Back at the archived watch folder's place, byte for byte.
    EXPECT_EQ(back->FileName(), OrigDir + "a.jpg");
    EXPECT_EQ(Bytes(back->FileName()), Bytes(ArchiveDir + "a.jpg"));
    EXPECT_TRUE(back->IsInAlbum(restored->AlbumId()));
    EXPECT_TRUE(back->IsInGroup(restoredBeach->Id));
    EXPECT_FALSE(back->IsInAlbum(trip->AlbumId()));
    // The sub-album Beach is not counted. The summary names one album and one picture.
    EXPECT_EQ(Merge.SummaryText, "    - Added 1 albums\r\n    - Added 1 pictures\r\n");
    // The position does not rise steadily (5, 10, 5), and one call comes with an empty text. A
    // receiver must cope with both.
    const std::vector<std::pair<int, QString>> expected = {
        {5, "Applying album changes"}, {10, ""}, {5, "Importing: a.jpg"}};
    EXPECT_EQ(progress, expected);

    // A second restore finds the album by name and adds only the sub-album it lacks.
    RootOf(trip)->CreateChildGroup("Hills", -1);
    Compute();
    ASSERT_TRUE(Execute());
    EXPECT_EQ(Library->Index->GetAlbums().GetCount(), 1);
    EXPECT_EQ(restored->GetAllGroup()->ChildCount(), 2);
    // Compares pointers: the existing sub-album object stays in place, with its id and the
    // memberships that refer to it. Only Hills is new, which brings the children from one to two.
    EXPECT_EQ(restored->GetAllGroup()->FindGroup("Beach"), restoredBeach);
}

// With includeAll off, only pictures in the chosen sub-albums are restored. The picture from Work
// gets neither a file nor a record.
TEST_F(IndexMergeArchiveTest, SelectionAndPlacesDecideWhatIsCopied) {
    TCvAlbum* trip = Archive->Album(1, "Trip");
    RootOf(trip);
    TCvAlbum* work = Archive->Album(2, "Work");
    RootOf(work);
    Archived(1, "a.jpg", trip);
    Archived(2, "b.jpg", work);
    Compute();
    TIdList onlyTrip;
    // The selection holds group ids, not album ids. A whole album is chosen through the id of its
    // root group.
    onlyTrip.Add(trip->GetAllGroup()->Id);
    ASSERT_TRUE(Execute(onlyTrip, false));
    EXPECT_NE(Library->Index->GetPictList().LocatePicById(IdOf(1)), nullptr);
    EXPECT_EQ(Library->Index->GetPictList().LocatePicById(IdOf(2)), nullptr);
    EXPECT_TRUE(QFileInfo::exists(LibDir + "a.jpg"));
    EXPECT_FALSE(QFileInfo::exists(LibDir + "b.jpg"));

    // An empty selection selects every sub-album.
    Compute();
    ASSERT_TRUE(Execute(TIdList(), false));
    EXPECT_NE(Library->Index->GetPictList().LocatePicById(IdOf(2)), nullptr);
}

TEST_F(IndexMergeArchiveTest, RestoredPicturesGetTheirThumbnailsWhileCopyingGoesOnAndCancelStops) {
    // Real pictures of two sizes and one file no decoder reads, more than the decoders at once.
    const int count = 40;
    for (int i = 1; i <= count; ++i) {
        // Odd numbers are 64 wide and even ones 48, so a size or thumbnail that ends up on the
        // wrong picture shows in the checks below.
        QImage image(i % 2 ? 64 : 48, 36, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 9, 200, 200));
        const QString name = QString("p%1.jpg").arg(i);
        QDir().mkpath(ArchiveDir);
        ASSERT_TRUE(image.save(ArchiveDir + name, "JPEG"));
        TPict* pict = Archive->Picture(i, name);
        pict->SetFilesize(QFileInfo(ArchiveDir + name).size());
        // With the size cleared in the record, the 64 or 48 by 36 checked later can only come from
        // reading the file itself.
        pict->Data.width = 0;
        pict->Data.height = 0;
    }
    Archive->Index->GetPictList().LocatePicById(IdOf(1))->caption = "From the archive";
    // Its content is the text "picture 41", which is no image. It is still copied and counted,
    // which makes 41 pictures in the summary, but it ends up without a thumbnail.
    Archived(count + 1, "broken.jpg");
    Merge.ThumbnailSize = 32;
    Compute();
    ASSERT_TRUE(Execute());
    EXPECT_EQ(Merge.SummaryText, QString("    - Added %1 pictures\r\n").arg(count + 1));
    for (int i = 1; i <= count; ++i) {
        const TPict* pict = Library->Index->GetPictList().LocatePicById(IdOf(i));
        ASSERT_NE(pict, nullptr) << i;
        EXPECT_TRUE(pict->HasThumbnailLoaded()) << i;
        EXPECT_EQ(Unpacked(pict->Data.width), i % 2 ? 64 : 48) << i;
        EXPECT_EQ(Unpacked(pict->Data.height), 36) << i;
    }
    // The record's own values stay; what the file lacks does not undo the restore.
    EXPECT_EQ(Library->Index->GetPictList().LocatePicById(IdOf(1))->caption, "From the archive");
    const TPict* broken = Library->Index->GetPictList().LocatePicById(IdOf(count + 1));
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->HasThumbnailLoaded());

    // Cancel from the progress callback: the picture in hand is the last one restored.
    Library = std::make_unique<IndexBuilder>(LibDir + "second/");
    Merge.Cancel = false;
    int shown = 0;
    Merge.OnProgress = [&](int, const QString& text) {
        // The order of the two conditions matters: the counter moves only for "Importing: " texts,
        // so progress calls about anything else are not counted as pictures.
        if (text.startsWith("Importing: ") && ++shown == 5) {
            Merge.Cancel = true;
        }
    };
    Compute();
    // Called directly because Execute would set the destination back to the library folder, where
    // the first run left its files.
    Merge.DestFolder = LibDir + "second/";
    // A cancelled restore still returns true. The fifth picture is finished before the stop, so
    // records and files agree at five and no partial copy is left behind.
    ASSERT_TRUE(Merge.ExecuteArchiveMerge(TIdList(), TIdList(), true, true));
    EXPECT_EQ(Library->Index->GetPictList().Count(), 5);
    EXPECT_EQ(QDir(LibDir + "second/").entryList(QDir::Files).size(), 5);
}

// With the preference that the file's values replace the record's (the default), a restore still
// keeps what the archive recorded: the file only fills what the record lacks.
TEST_F(IndexMergeArchiveTest, ARestoredPictureKeepsTheArchivedValuesOverItsEmbeddedOnes) {
    // Constructed for its effect, as no later line uses the variable. The check below needs
    // PicSettings to be there with the replace preference on; with it off the test would pass
    // without proving anything.
    TPictureModule module;
    ASSERT_TRUE(PicSettings && PicSettings->psImportMethod3) << "values read from files replace the record's";
    QDir().mkpath(ArchiveDir);
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(ArchiveDir + "embedded.jpg", "JPEG"));
    // Needs exiftool on the search path. QProcess::execute returns -2 when the program cannot be
    // started, so a machine without it fails here instead of skipping the test. The size is
    // recorded only afterwards, since writing the tags changes it.
    ASSERT_EQ(
        QProcess::execute("exiftool",
                          {"-q", "-overwrite_original", "-XMP-dc:Title=Embedded title",
                           "-EXIF:ImageDescription=Embedded title", "-IPTC:Caption-Abstract=Embedded title",
                           "-Artist=Embedded author", "-XMP-dc:Creator=Embedded author",
                           "-IPTC:Keywords=Embedded", "-XMP-dc:Subject=Embedded", "-XMP:Rating=5",
                           "-DateTimeOriginal=2015:06:07 08:09:10", ArchiveDir + "embedded.jpg"}),
        0);
    TPict* archived = Archive->Picture(1, "embedded.jpg");
    archived->SetFilesize(QFileInfo(ArchiveDir + "embedded.jpg").size());
    archived->Data.width = 0;
    archived->Data.height = 0;
    // Each value differs from its embedded counterpart, such as rating 2 against 5 and the year
    // 2001 against 2015, so each check below tells which side won.
    archived->caption = "Archived caption";
    archived->author = "Archived author";
    archived->FKeywordList = {"Archived"};
    archived->SetRating(2);
    archived->Data.pict_date = EncodeDate(2001, 2, 3);
    Merge.ThumbnailSize = 32;
    Compute();
    ASSERT_TRUE(Execute());
    const TPict* pict = Library->Index->GetPictList().LocatePicById(IdOf(1));
    ASSERT_NE(pict, nullptr);
    // Guards the checks that follow. If the file had never been read, the archived values would
    // survive trivially.
    EXPECT_EQ(Unpacked(pict->Data.width), 64) << "the file was read";
    EXPECT_EQ(pict->caption, "Archived caption");
    EXPECT_EQ(pict->author, "Archived author");
    EXPECT_EQ(pict->FKeywordList, QStringList{"Archived"});
    EXPECT_EQ(pict->GetRating(), 2);
    EXPECT_DOUBLE_EQ(pict->Data.pict_date, EncodeDate(2001, 2, 3));
}

TEST_F(IndexMergeArchiveTest, ABigFileIsCopiedWhole) {
    // Above the size copied in place: the copy runs beside the window's events.
    QByteArray video(17 << 20, Qt::Uninitialized);
    // Marks the start of each 4096-byte block with the low byte of its number: block 1 gets 1,
    // block 257 gets 1 again. The bytes between are left uninitialized, which does no harm because
    // the copy is compared with this same buffer.
    for (int i = 0; i < video.size(); i += 4096) {
        video[i] = char(i >> 12);
    }
    WriteFile(ArchiveDir + "clip.mp4", video);
    Archive->Picture(1, "clip.mp4")->SetFilesize(video.size());
    Compute();
    ASSERT_TRUE(Execute());
    const TPict* pict = Library->Index->GetPictList().LocatePicById(IdOf(1));
    ASSERT_NE(pict, nullptr);
    // Compares inside EXPECT_TRUE, because EXPECT_EQ would print both 17 MiB arrays on a mismatch.
    EXPECT_TRUE(Bytes(pict->FileName()) == video);
}

// Without OverwriteExisting a file already at the target wins. The run still succeeds, and
// SkippedFiles is where the caller learns of the picture left out.
TEST_F(IndexMergeArchiveTest, AnExistingTargetIsNeitherCopiedNorCountedNorRecorded) {
    Archived(1, "a.jpg");
    WriteFile(OrigDir + "a.jpg", "newer work of the user");
    Merge.RestoreToOriginal = true;
    Compute();
    ASSERT_TRUE(Execute());
    EXPECT_EQ(Bytes(OrigDir + "a.jpg"), "newer work of the user");
    EXPECT_EQ(Library->Index->GetPictList().LocatePicById(IdOf(1)), nullptr);
    EXPECT_EQ(Merge.SummaryText, "");
    EXPECT_EQ(Merge.SkippedFiles, QStringList{OrigDir + "a.jpg"});
}

// A file is replaced only when it is both older than the archive's copy and different from it.
// Being newer protects it, and identical content makes the copy needless.
TEST_F(IndexMergeArchiveTest, OverwritingReplacesOnlyAnOlderFileThatDiffers) {
    struct Case {
        const char* Name;
        QByteArray Existing;
        int AgeSecs; // the existing file's age relative to the archive's copy
        bool Replaced;
    };
    const std::vector<Case> cases = {
        {"newer", "edited later", -3600, false},
        {"older and different", "old content", 3600, true},
        {"identical", "picture 1", 3600, false},
    };
    for (const Case& c : cases) {
        Archive = std::make_unique<IndexBuilder>(ArchiveDir);
        // The rebuilt archive no longer has the original folder that SetUp gave it, and restoring
        // to the original place needs it.
        Archive->Index->GetPicDirs().GetPicDir(0)->FOrigPath = OrigDir;
        Library = std::make_unique<IndexBuilder>(LibDir);
        Archived(1, "a.jpg");
        WriteFile(OrigDir + "a.jpg", c.Existing);
        QFile existing(OrigDir + "a.jpg");
        // The file must be open for setFileTime to work. ReadWrite keeps the content just written,
        // whereas WriteOnly would truncate it.
        ASSERT_TRUE(existing.open(QIODevice::ReadWrite));
        const QDateTime archivedAt = QFileInfo(ArchiveDir + "a.jpg").lastModified();
        // A positive age is subtracted, so 3600 makes the file one hour older than the archive's
        // copy and -3600 one hour newer.
        existing.setFileTime(archivedAt.addSecs(-c.AgeSecs), QFileDevice::FileModificationTime);
        existing.close();
        Merge.RestoreToOriginal = true;
        Merge.OverwriteExisting = true;
        Compute();
        ASSERT_TRUE(Execute()) << c.Name;
        EXPECT_EQ(Bytes(OrigDir + "a.jpg") == "picture 1", c.Replaced || c.Existing == "picture 1") << c.Name;
        // The identical file already has the right content but gets no record either: only a
        // picture whose file was really copied enters the library.
        EXPECT_EQ(Library->Index->GetPictList().LocatePicById(IdOf(1)) != nullptr, c.Replaced) << c.Name;
        EXPECT_FALSE(QFileInfo::exists(OrigDir + "a.jpg.restoring")) << c.Name;
    }
}

TEST_F(IndexMergeArchiveTest, AFileInsideAWatchFolderIsNeitherCopiedNorRenamed) {
    // The archive lies inside the library's watch folder.
    ArchiveDir = LibDir + "archive/";
    Archive = std::make_unique<IndexBuilder>(ArchiveDir);
    Archived(1, "a.jpg");
    Compute();
    ASSERT_TRUE(Execute());
    TPict* pict = Library->Index->GetPictList().LocatePicById(IdOf(1));
    ASSERT_NE(pict, nullptr);
    EXPECT_EQ(pict->FileName(), ArchiveDir + "a.jpg");
    // QDir::Files leaves out folders, so the archive folder itself does not show up. An empty list
    // means that no second copy was put at the top of the watch folder.
    EXPECT_EQ(QDir(LibDir).entryList(QDir::Files), QStringList());
}

TEST_F(IndexMergeArchiveTest, NamesFromTheArchiveStayInsideTheDestination) {
    TPict* evil = Archived(1, "a.jpg");
    evil->SetOrigFilename("../../../etc/evil.jpg");
    Compute();
    Merge.DestFolder = LibDir;
    const QString target = Merge.ComputeNewArchiveFilename(*Change(1));
    EXPECT_TRUE(target.startsWith(LibDir)) << target.toStdString();
    // The prefix check alone is not enough: a path that starts with the library folder and then
    // climbs out through ".." would pass it.
    EXPECT_FALSE(target.contains("..")) << target.toStdString();
    Merge.DestFolder.clear();
    // An empty destination throws instead of yielding a relative path.
    EXPECT_THROW(Merge.ComputeNewArchiveFilename(*Change(1)), std::exception);
}

// No Compute is involved: the test fills DestMods itself and ExecuteFileMerge applies it to the
// library passed in. An occupied target name gets a suffix, new.jpg becoming new_01.jpg, and the
// file in the way is untouched.
TEST_F(IndexMergeArchiveTest, PreparedChangesAddUpdateAndMergeAlbums) {
    // A data-file import: the caller fills the destination changes.
    TPict* kept = Library->Picture(1, "kept.jpg");
    kept->caption = "Mine";
    TCvAlbum* holidays = Library->Album(1, "Holidays");
    RootOf(holidays);
    WriteFile(LibDir + "new.jpg", "in the way");
    WriteFile(Root + "import/new.jpg", "imported");

    TPict* add = Merge.AddCopyToDestMods(*Archive->Picture(2, "x.jpg"));
    add->SetFileName(Root + "import/new.jpg");
    add->SetDestFilename(LibDir + "new.jpg");
    add->Data.merge = pmaAdd;
    TPict* upd = Merge.AddCopyToDestMods(*kept);
    // An empty field in an update means nothing to say, not a wish to erase. The library's "Mine"
    // stays while comment and rating are taken over.
    upd->caption.clear();
    upd->comment = "From the file";
    upd->SetRating(3);
    upd->Data.merge = pmaUpdate;
    TCvAlbum* mod = Merge.DestMods().GetAlbums().Add();
    mod->album_name = "Holidays";
    RootOf(mod)->CreateChildGroup("Alps", -1);
    mod->MergeAction = kMergeUpdate;
    TCvAlbum* wrongCase = Merge.DestMods().GetAlbums().Add();
    // Here album names must match exactly, unlike in the archive comparison, where "Trip" found
    // "trip". The change for "holidays" therefore reaches no album, and its group is not created.
    wrongCase->album_name = "holidays";
    RootOf(wrongCase)->CreateChildGroup("Never", -1);
    wrongCase->MergeAction = kMergeUpdate;

    ASSERT_TRUE(Merge.ExecuteFileMerge(*Library->Index));
    TPict* added = Library->Index->GetPictList().LocatePicById(IdOf(2));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->FileName(), LibDir + "new_01.jpg");
    EXPECT_EQ(Bytes(added->FileName()), "imported");
    EXPECT_EQ(Bytes(LibDir + "new.jpg"), "in the way");
    EXPECT_EQ(kept->caption, "Mine");
    EXPECT_EQ(kept->comment, "From the file");
    EXPECT_EQ(kept->GetRating(), 3);
    EXPECT_NE(holidays->GetAllGroup()->FindGroup("Alps"), nullptr);
    EXPECT_EQ(holidays->GetAllGroup()->FindGroup("Never"), nullptr);
    EXPECT_EQ(Merge.SummaryText, "    - Added 1 pictures\r\n    - Updated 1 pictures\r\n");
}

TEST_F(IndexMergeArchiveTest, OnlinePicturesComeThroughTheDownload) {
    IndexBuilder online(QStringLiteral("/online/"), false);
    online.OnlinePicture(1, "web.jpg");
    online.OnlinePicture(2, "web2.jpg");
    Merge.ComputeArchiveMerge(online.Index.get(), Library->Index.get(), true);
    Merge.DestFolder = LibDir;
    std::vector<QString> got;
    Merge.OnGotPic = [&](TPict& pict) { got.push_back(pict.FileName()); };
    // Stands in for the download. It has to report each picture through OnGotPic itself, and by
    // then the pictures already carry their target path in the destination folder.
    Merge.FetchPicsFromWeb = [&](std::vector<TPict*>& list, const QString&) {
        for (TPict* pict : list) {
            Merge.OnGotPic(*pict);
        }
        return true;
    };
    ASSERT_TRUE(Merge.ExecuteArchiveMerge(TIdList(), TIdList(), true, true));
    EXPECT_EQ(got, (std::vector<QString>{LibDir + "web.jpg", LibDir + "web2.jpg"}));

    Merge.FetchPicsFromWeb = [&](std::vector<TPict*>&, const QString&) {
        // The text set by the fetch is kept as the cause: the merge puts its own sentence and a
        // line break in front of it.
        Merge.ErrorText = "connection refused";
        return false;
    };
    Merge.ComputeArchiveMerge(online.Index.get(), Library->Index.get(), true);
    EXPECT_FALSE(Merge.ExecuteArchiveMerge(TIdList(), TIdList(), true, true));
    EXPECT_EQ(Merge.ErrorText, "Unable to retrieve pictures from web: \r\nconnection refused");
}

} // namespace
