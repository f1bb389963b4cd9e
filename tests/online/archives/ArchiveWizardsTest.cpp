// The archive wizards in the program started by its start-up routine, on a folder archive the
// archive writer made of the library: restoring, verifying and removing, and the list of archives.
#include "DiscFixtures.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/db/LibSQLite.h"
#include "Library/Utils/library/DeletedRecords.h"
#include "Library/Utils/pict/Pict.h"
#include "common/TestSupport.h"
#include "export/discs/ArchiveInfoFile.h"
#include "export/discs/ArchiveRestore.h"
#include "main/albumview/AlbumView.h"
#include "online/archives/ArchiveCommands.h"
#include "online/archives/ArchiveMaint.h"
#include "online/archives/ArchiveRestoreWizard.h"
#include "online/archives/ArchiveVerifyWizard.h"
#include "online/sync/IndexMerge.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtEndian>

using namespace discfixtures;

namespace {

// Runs the restore, verify and maintenance forms against a folder archive written from the
// fixture's library. SetUp builds the library, starts the program, writes the archive and takes a
// snapshot of it. The tests then change the library or an archive and click a form through its
// pages, opened by a menu action or constructed directly. They check page names, the messages kept
// in Prompter->Shown, files on disk and database rows. TearDown compares the archive with the
// snapshot. The read-only media check spans two tests, the fixture one starting this same
// executable again as a child.
class ArchiveWizardsTest : public DiscProgramTest {
protected:
    void SetUp() override {
        DiscProgramTest::SetUp();
        // The library records each picture's checksum, as its scan does.
        BuildDiscLibrary([](TCvIndexFile& index) {
            // The checksums are needed later as keys: the legacy thumbnail cache test writes its
            // index entry with the CRC of picture a.
            for (const auto& pict : index.GetPictList().Picts()) {
                pict->ComputeCrc();
            }
        });
        // The order matters. WriteArchive takes its pictures from Library() and adds a record to
        // it, and the snapshot comes last so that it covers the finished archive.
        Frm = &StartDiscProgram();
        Out = Dir.filePath("archive");
        WriteArchive(Out, true);
        Before = ArchiveState();
    }
    void TearDown() override {
        // A test that damages the archive on purpose opts out by clearing Out. After a failure the
        // comparison is skipped too, because a fatal assertion can leave the archive half changed,
        // for instance with archive_info.txt still moved away.
        if (!Out.isEmpty() && !HasFailure()) {
            // Every wizard only reads the archive.
            EXPECT_EQ(ArchiveState(), Before);
        }
        DiscProgramTest::TearDown();
    }
    // A folder archive of the whole library, its record in the library.
    void WriteArchive(const QString& folder, bool named) {
        // The ASSERT macros return from the function they stand in, so this helper has to stay
        // void, and a failure here ends the helper and not its caller.
        Writer w;
        w.SetSourceIndex(&Library());
        w.RecalcExport(false, 0, false);
        w.ToFolder(folder);
        TArchiveObject* record = w.ExportIndex().AddArchiveObject("Disc 1", "", 45000.5);
        // Each exported picture gets the id of the new record before the export calls below, so
        // that the archive's own index ties its pictures to this archive.
        for (const auto& pict : w.ExportIndex().GetPictList().Picts()) {
            pict->FArchiveIds.AddStr(record->FArchiveId);
        }
        ASSERT_TRUE(w.ExportCDIndexFile(w.FWorkFolder));
        ASSERT_TRUE(w.ExportPictsToCD());
        if (named) {
            QString error;
            ASSERT_TRUE(WriteArchiveInfoFile(folder + "/archive_info.txt",
                                             ArchiveInfoText("Disc 1", record->FArchiveId, 45000.5, {}),
                                             error));
        }
        // The library gets its own record, filled by Assign from the one made for the export, so
        // that library and archive describe the same archive and not two with equal names.
        Library().AddArchiveObject("Disc 1", "", 45000.5)->Assign(*record);
    }
    // Names, sizes and hashes of everything in the archive folder.
    QStringList ArchiveState() const {
        // Each entry is the full path, a space and the SHA-1 of the contents in hex, so a change
        // of size shows through the hash. Hidden files and subfolders count as well: a side file
        // left behind by a database would appear as an extra entry.
        QStringList state;
        QDirIterator it(Out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            state << file + " " + QCryptographicHash::hash(FileBytes(file), QCryptographicHash::Sha1).toHex();
        }
        // QDirIterator promises no order, so without sorting two snapshots of the same folder
        // could differ.
        state.sort();
        return state;
    }
    // Takes the base class so that the restore and the verify wizard can share it. It only fills
    // in the page; the next BtnNextClick acts on the choice.
    static void ChooseFolder(TArchiveWizardBase& wizard, const QString& folder) {
        wizard.rbArchiveInPath->setChecked(true);
        wizard.EditArchivePath->setText(folder);
    }
    // Intro to the album page of the restore wizard.
    void ToRestoreAlbums(TFormArchiveRestoreWizard& wizard, const QString& folder) {
        // The first click leaves the intro, the second the page with the archive's place. Nothing
        // is asserted here because callers also use it for refusals: the wizard may end on
        // tsNothingToDo, or stay on tsArchiveCD when the question is answered with No.
        wizard.BtnNextClick();
        ChooseFolder(wizard, folder);
        wizard.BtnNextClick();
    }
    // Removes a picture and its file from the library, and the album "Holidays".
    void LoseFromLibrary(const QString& file) {
        // Takes away the picture's record and then its file; albums are left alone, and the test
        // that needs "Holidays" gone deletes it itself. Callers copy ids or contents they need
        // later before calling this.
        TPict* pict = Library().GetPictList().LocatePicByName(file);
        ASSERT_NE(pict, nullptr);
        Library().RemovePicByFilename(file, LibraryDb->NdxDb.get());
        ASSERT_TRUE(QFile::remove(file));
    }

    TFormMainFrm* Frm = nullptr;
    // Folder of the archive written by SetUp. Empty means that TearDown makes no comparison.
    QString Out;
    QStringList Before;
};

TEST_F(ArchiveWizardsTest, RestoreFromTheMenuBringsAlbumsAndFilesBack) {
    const QByteArray original = FileBytes(A);
    // Kept to show at the end that the restored album is a new one with the same name, not the old
    // id brought back.
    const TGUID oldAlbum = Library().GetAlbums().FindAlbumByName("Holidays")->AlbumId();
    LoseFromLibrary(A);
    TCvAlbum* holidays = Library().GetAlbums().FindAlbumByName("Holidays");
    // The database row goes first because deleting it needs the album object, which RemoveAlbum
    // then takes out of the library.
    Library().DeleteAlbumFromDb(*LibraryDb->NdxDb, *holidays);
    Library().RemoveAlbum(holidays);
    Program->AlbumView()->SaveChanges();
    // Emptied so that last() inside the handler can only find a message shown from here on.
    Prompter->Shown.clear();
    bool ended = false;
    // The handler is registered here and runs when the menu action below opens the wizard. An
    // ASSERT inside it returns from the lambda only, so the test goes on; the ended flag, set on
    // the last line, shows that every step was reached.
    WhenRuns<TFormArchiveRestoreWizard>([&](TFormArchiveRestoreWizard& wizard) {
        ToRestoreAlbums(wizard, Out);
        ASSERT_EQ(wizard.CurrentPageName(), "tsArchiveAlbumsPics");
        EXPECT_EQ(
            Prompter->Shown.last(),
            "Information: The archive CD is named: Disc 1\r\nIs this the archive you want to restore from ?");
        wizard.BtnNextClick();
        ASSERT_EQ(wizard.CurrentPageName(), "tsRestoreLocation");
        EXPECT_EQ(wizard.BtnNext->text(), "Restore");
        // This click, on the button now labelled "Restore", does the work and moves on to the
        // result page.
        wizard.BtnNextClick();
        ASSERT_EQ(wizard.CurrentPageName(), "tsFinished");
        EXPECT_TRUE(wizard.lbFinishedMsg->text().contains("    - Added 1 albums\r\n"))
            << wizard.lbFinishedMsg->text().toStdString();
        EXPECT_TRUE(wizard.lbFinishedMsg->text().contains("    - Added 1 pictures\r\n"));
        wizard.BtnNextClick();
        ended = true;
    });
    Trigger(*Frm, "ActionArchiveRestore");
    ASSERT_TRUE(ended);
    EXPECT_EQ(FileBytes(A), original);
    TCvAlbum* album = Library().GetAlbums().FindAlbumByName("Holidays");
    ASSERT_NE(album, nullptr);
    EXPECT_NE(album->AlbumId(), oldAlbum);
    TPict* back = Library().GetPictList().LocatePicByName(A);
    ASSERT_NE(back, nullptr);
    // Membership is checked with the new album's id, so the archive's old id must have been
    // translated for the picture too.
    EXPECT_TRUE(back->IsInAlbum(album->AlbumId()));
    // Saved: the album is in the library's database.
    EXPECT_EQ(
        Sqlite(LibraryDb->NdxDb->GetFilename(), "select count(*) from albums where album_name = 'Holidays'"),
        QStringList{"1"});
}

TEST_F(ArchiveWizardsTest, RestoreRefusesWhatCannotWork) {
    TFormArchiveRestoreWizard wizard(MakeArchiveWizardHost(), Frm);
    // Everything is in the library already.
    ToRestoreAlbums(wizard, Out);
    ASSERT_EQ(wizard.CurrentPageName(), "tsNothingToDo");
    EXPECT_EQ(wizard.BtnNext->text(), "Finished");
    EXPECT_FALSE(wizard.BtnCancel->isVisible() && wizard.isVisible());
    // On this page the button ends the wizard instead of leading to another page, which Finished()
    // reports.
    wizard.BtnNextClick();
    EXPECT_TRUE(wizard.Finished());

    // A picture folder without archive_info.txt: the place is named no archive.
    LoseFromLibrary(B);
    // Moved out of the archive, not deleted, so that it can be put back unchanged for the
    // comparison in TearDown.
    QFile::rename(Out + "/archive_info.txt", Dir.filePath("info.txt"));
    TFormArchiveRestoreWizard second(MakeArchiveWizardHost(), Frm);
    // The Prompter answers the wizard's question. With No the click stays on tsArchiveCD; with Yes
    // the same click goes on, so a lacking archive_info.txt is a warning the user may overrule and
    // not a bar.
    Prompter->Yes = false;
    ToRestoreAlbums(second, Out);
    EXPECT_EQ(second.CurrentPageName(), "tsArchiveCD");
    EXPECT_TRUE(Prompter->Shown.last().contains("That drive does not contain a "))
        << Prompter->Shown.last().toStdString();
    Prompter->Yes = true;
    second.BtnNextClick();
    ASSERT_EQ(second.CurrentPageName(), "tsArchiveAlbumsPics");
    QFile::rename(Dir.filePath("info.txt"), Out + "/archive_info.txt");

    // Nothing ticked.
    second.Picker->SetTicked(second.Picker->tvAlbums->topLevelItem(0), false);
    // With the first top-level item unticked nothing is selected, and the click must leave the
    // page as it is. The item is ticked again below so that the wizard can reach the restore
    // location.
    second.BtnNextClick();
    EXPECT_EQ(second.CurrentPageName(), "tsArchiveAlbumsPics");
    EXPECT_EQ(Prompter->Shown.last(), "Error: At least one album or group must be selected.");
    second.Picker->SetTicked(second.Picker->tvAlbums->topLevelItem(0), true);
    second.BtnNextClick();

    // A place outside the watch folders.
    second.rbRestoreToPath->setChecked(true);
    second.EditRestorePath->setText(Dir.filePath("elsewhere"));
    second.BtnNextClick();
    EXPECT_EQ(second.CurrentPageName(), "tsRestoreLocation");
    EXPECT_EQ(Prompter->Shown.last(),
              "Error: You must restore images to a path within one of your online watch folders.");
    // The refusal comes before any copying, so the lost picture is not back in its original place
    // either.
    EXPECT_FALSE(QFileInfo::exists(B));

    // Inside one, the typed path without its delimiter still names the folder.
    QDir().mkpath(Pics + "restored");
    second.EditRestorePath->setText(Pics + "restored");
    second.BtnNextClick();
    ASSERT_EQ(second.CurrentPageName(), "tsFinished");
    // Joined without a delimiter, folder and name would give "restoredb.jpg" in the watch folder.
    // The picture also lands directly in the chosen folder, without the P1 subfolder it has in the
    // archive.
    EXPECT_EQ(FileBytes(Pics + "restored/b.jpg"), FileBytes(Out + "/P1/b.jpg"));
}

TEST_F(ArchiveWizardsTest, ThumbnailsComeFromTheLegacyCacheWhenTheArchiveHasNoneOfItsOwn) {
    // An archive of an older version: no thumbnail database, its bitmaps in amthumbs.ndx/.bdt.
    const QString legacy = Dir.filePath("legacy");
    // A second archive in a folder of its own, because the changes below would make the TearDown
    // comparison of Out fail.
    WriteArchive(legacy, true);
    ASSERT_TRUE(QFile::remove(legacy + "/Ndx/Am_Thumbs.sq3"));
    const TPict* a = Library().GetPictList().LocatePicByName(A);
    const TPict* b = Library().GetPictList().LocatePicByName(B);
    ASSERT_TRUE(a && b);
    // The ids are copied now, since both pictures leave the library before the wizard's own copies
    // of them are looked up.
    const TGUID idA = a->GetId();
    const TGUID idB = b->GetId();
    QImage green(8, 6, QImage::Format_RGB32);
    green.fill(Qt::green);
    QByteArray bitmap;
    QBuffer buffer(&bitmap);
    buffer.open(QIODevice::WriteOnly);
    green.save(&buffer, "BMP");
    // Writes a value as little-endian bytes in the width of its own type. The casts at the calls
    // therefore set the field sizes: qint32 gives 4 bytes, double 8.
    const auto put = [](QByteArray& out, auto value) {
        value = qToLittleEndian(value);
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    QByteArray data = "TTU";
    // The offset is 3, just past the leading "TTU". It points at the record's own mark "TS0",
    // which is followed by the bitmap's length and then its bytes, not at the bitmap itself.
    const qint64 offset = data.size();
    data += "TS0";
    put(data, qint32(bitmap.size()));
    data += bitmap;
    // The index is a fixed binary layout without separators, so each field must keep its place and
    // width. The header is the mark, a 4-byte number, 8 bytes of filler and the count of entries.
    QByteArray index = "TSR";
    put(index, qint32(3));
    index.append(8, 'x');
    put(index, qint32(1)); // one entry: picture a, by its CRC and size
    put(index, a->GetCrc());
    index.append(8, '\0');
    // The width comes from the type of Data.filesize. If that type changed, this and all following
    // fields of the entry would shift, and the offset would be read from the wrong place.
    put(index, a->Data.filesize);
    index.append(4, '\0');
    put(index, offset);
    // These 28 zero bytes fill the entry between the offset and the number that follows.
    index.append(4 + 8 + 16, '\0');
    put(index, double(45000));
    put(index, qint32(0));
    testsupport::writeFile(legacy + "/Ndx/amthumbs.ndx", index);
    testsupport::writeFile(legacy + "/Ndx/amthumbs.bdt", data);
    // Neither picture is in the library any more, so only the cache can give a thumbnail.
    LoseFromLibrary(A);
    LoseFromLibrary(B);

    TFormArchiveRestoreWizard wizard(MakeArchiveWizardHost(), Frm);
    ToRestoreAlbums(wizard, legacy);
    ASSERT_EQ(wizard.CurrentPageName(), "tsArchiveAlbumsPics");
    // The merge's pictures keep the ids they had in the library, so each can be found by the id
    // saved above.
    TPict* inCache = wizard.Merge().DestMods().GetPictList().LocatePicById(idA);
    TPict* notInCache = wizard.Merge().DestMods().GetPictList().LocatePicById(idB);
    ASSERT_TRUE(inCache && notInCache);
    wizard.Picker->NeedThumbnail(*inCache);
    // Picture b has no entry in the index, so asking for its thumbnail must come back without one
    // rather than with the bitmap of a.
    wizard.Picker->NeedThumbnail(*notInCache);
    ASSERT_TRUE(inCache->HasThumbnailLoaded());
    QImage shown;
    inCache->CopyThumbnailToBitmap(shown);
    EXPECT_EQ(shown.size(), QSize(8, 6));
    // The pixel lies in the middle of the 8 by 6 image. BMP stores colours without loss, so an
    // exact comparison works here where a JPEG would need a tolerance.
    EXPECT_EQ(shown.pixelColor(4, 3), QColor(Qt::green));
    EXPECT_FALSE(notInCache->HasThumbnailLoaded());
}

// The half of the test below that runs inside its read-only mount, in a child test program.
TEST(ArchiveOnReadOnlyMediaTest, IsReadAndRestoredFrom) {
    // The parent test passes the folders in the environment. In an ordinary run of all tests the
    // variable is not set and this one skips itself.
    const QString mount = qEnvironmentVariable("AMBRELIS_TEST_RO_ARCHIVE");
    if (mount.isEmpty()) {
        GTEST_SKIP() << "runs inside ArchiveWizardsTest.AnArchiveOnAReadOnlyMountIsOpenedImmutable";
    }
    const QString target = qEnvironmentVariable("AMBRELIS_TEST_RO_TARGET") + "/";
    // Makes sure that the read-only mount is in force; on a writable folder the rest would prove
    // nothing about such media.
    ASSERT_FALSE(QFileInfo(mount).isWritable());
    TCvIndexFile archive;
    TCvDB thumbs(dbSQLite);
    QString error;
    ASSERT_TRUE(ReadArchiveIndex(archive, mount, thumbs, error)) << error.toStdString();
    EXPECT_TRUE(thumbs.SQDB->OpenImmutable);
    ASSERT_GT(archive.GetPictList().Count(), 0);
    int withThumbnail = 0;
    for (const auto& pict : archive.GetPictList().Picts()) {
        pict->LoadThumbnailFromDb(thumbs);
        withThumbnail += pict->HasThumbnailLoaded() ? 1 : 0;
    }
    // One loaded thumbnail is enough to show that the thumbnail database could be read and not
    // just opened.
    EXPECT_GT(withThumbnail, 0);

    // The library starts empty with the target as its only folder, online and on this computer.
    // Every archived picture is therefore new to it, which is why both counts must agree after the
    // merge.
    TCvIndexFile library;
    TPicDir* dir = library.GetPicDirs().AddPicDir(QStringLiteral("L1"), UpperComputerName);
    dir->FPath = target;
    dir->FOnline = true;
    TIndexMerge merge;
    merge.ComputeArchiveMerge(&archive, &library, false);
    merge.DestFolder = target;
    ASSERT_TRUE(merge.ExecuteArchiveMerge(TIdList(), TIdList(), true, true));
    ASSERT_EQ(library.GetPictList().Count(), archive.GetPictList().Count());
    for (const auto& pict : library.GetPictList().Picts()) {
        const TPict* from = archive.GetPictList().LocatePicById(pict->GetId());
        ASSERT_NE(from, nullptr);
        // Compares the restored file with the archive's own copy, matched by id because the
        // folders differ.
        EXPECT_EQ(FileBytes(pict->FileName()), FileBytes(from->FileName()));
    }
}

TEST_F(ArchiveWizardsTest, AnArchiveOnAReadOnlyMountIsOpenedImmutable) {
    const QString media = Dir.filePath("media");
    const QString mount = Dir.filePath("mount");
    const QString target = Dir.filePath("restored");
    // The archive takes the library's thumbnails, which the program builds after start-up.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            // Polled for up to 20 seconds until each picture has a thumbnail, loaded or cached.
            // Writing the archive earlier could leave it without any, and the child's check for at
            // least one would fail.
            for (const auto& pict : Library().GetPictList().Picts()) {
                if (!pict->HasThumbnailLoaded() && !pict->HasCachedThumbnail()) {
                    return false;
                }
            }
            return true;
        },
        20000));
    // Written apart from Out, because the change of journal mode below alters the database files.
    WriteArchive(media, true);
    // Left in write-ahead mode, as a disc written by another program may be: SQLite reads such
    // a database from read-only media only when told that it cannot change.
    for (const QString& db : {media + "/Ndx/Am_Ndx.sq3", media + "/Ndx/Am_Thumbs.sq3"}) {
        QProcess sqlite;
        sqlite.start("sqlite3", {db, "pragma journal_mode=wal;"});
        ASSERT_TRUE(sqlite.waitForFinished(30000));
        ASSERT_EQ(sqlite.readAllStandardOutput().trimmed(), "wal") << db.toStdString();
    }
    // A bind mount needs an existing directory to mount on, and the target must exist before the
    // child restores into it.
    QDir().mkpath(mount);
    QDir().mkpath(target);
    // A mount namespace of its own (and a user namespace, so no privilege is needed) with the
    // archive bound read-only; exit code 97 when this system allows neither.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("AMBRELIS_TEST_RO_ARCHIVE", mount);
    env.insert("AMBRELIS_TEST_RO_TARGET", target);
    child.setProcessEnvironment(env);
    // The text of unshare's own error goes to standard error and the test results to standard
    // output. Merged, both can be searched in one string below.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The "sh" after the script fills $0, so media is $1, mount is $2 and this program is $3. The
    // mount is bound first and made read-only by a remount. Through exec the shell is replaced, so
    // the exit code seen here is the test program's own.
    child.start("unshare", {"-rm", "sh", "-c",
                            "{ mount --bind \"$1\" \"$2\" && mount -o remount,ro,bind \"$2\"; } || exit 97; "
                            "exec \"$3\" --gtest_filter=ArchiveOnReadOnlyMediaTest.*",
                            "sh", media, mount, QCoreApplication::applicationFilePath()});
    if (!child.waitForStarted(10000)) {
        GTEST_SKIP() << "unshare is not installed";
    }
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    // A system that forbids namespaces or mounts says nothing about the archive code, so the test
    // is skipped and not failed.
    if (child.exitCode() == 97 || output.contains("unshare failed")) {
        GTEST_SKIP() << "no read-only mount here: " << output.toStdString();
    }
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 is not enough: the child also ends with 0 when its test skips itself or the
    // filter matches nothing, and then reports 0 passed tests.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
}

TEST_F(ArchiveWizardsTest, ShowAllListsWhatTheArchiveHoldsUnchangedByAlbum) {
    LoseFromLibrary(A);
    TFormArchiveRestoreWizard wizard(MakeArchiveWizardHost(), Frm);
    ToRestoreAlbums(wizard, Out);
    ASSERT_EQ(wizard.CurrentPageName(), "tsArchiveAlbumsPics");
    TPictList& shown = wizard.Merge().DestMods().GetPictList();
    // Only the lost a.jpg is there to be restored. With everything shown, the two unchanged
    // pictures join it and make 3.
    EXPECT_EQ(shown.FilteredCount(), 1);
    wizard.cbShowAll->setChecked(true);
    EXPECT_EQ(shown.FilteredCount(), 3);
    // b.jpg is unchanged and still shows under its album; the long name is in none.
    const auto select = [&](const QString& node) {
        // The search covers all levels of the tree. Exactly one hit is required so that the name
        // stands for one node, whose selection then filters the list.
        const QList<QTreeWidgetItem*> items =
            wizard.Picker->tvAlbums->findItems(node, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1) << node.toStdString();
        wizard.Picker->tvAlbums->setCurrentItem(items.front());
    };
    select("Holidays");
    // Holidays holds a.jpg and b.jpg. Once the box is unticked below, b.jpg drops out as unchanged
    // and 1 is left.
    EXPECT_EQ(shown.FilteredCount(), 2);
    select("Beach");
    EXPECT_EQ(shown.FilteredCount(), 1);
    wizard.cbShowAll->setChecked(false);
    select("Holidays");
    EXPECT_EQ(shown.FilteredCount(), 1);
}

TEST_F(ArchiveWizardsTest, MissingWatchFoldersAreListedAndAddedOnlyWhenTicked) {
    // The library's watch folder moved elsewhere: the archive's folder is missing from it.
    for (const bool add : {false, true}) {
        // The first round finds B in place. In the second it is there only if the first round's
        // restore brought it back, and it must be lost again or the wizard has nothing to do.
        if (QFileInfo::exists(B)) {
            LoseFromLibrary(B);
        }
        TPicDirs& dirs = Library().GetPicDirs();
        // Every watch folder is pointed elsewhere, including one a former round may have added, so
        // each round starts with Pics outside all of them.
        for (int i = dirs.GetCount() - 1; i >= 0; --i) {
            dirs.GetPicDir(i)->FPath = Dir.filePath("other") + "/";
        }
        TFormArchiveRestoreWizard wizard(MakeArchiveWizardHost(), Frm);
        ToRestoreAlbums(wizard, Out);
        ASSERT_EQ(wizard.CurrentPageName(), "tsArchiveAlbumsPics") << add;
        wizard.BtnNextClick();
        ASSERT_EQ(wizard.lvMissingWatchDirs->topLevelItemCount(), 1);
        EXPECT_EQ(wizard.lvMissingWatchDirs->topLevelItem(0)->text(0), Pics);
        EXPECT_EQ(wizard.lvMissingWatchDirs->topLevelItem(0)->text(1), "Yes");
        EXPECT_TRUE(wizard.cbAddMissingWatch->isChecked());
        wizard.cbAddMissingWatch->setChecked(add);
        // Counted just before the click that restores, so the difference is what this click added:
        // none when unticked, one when ticked.
        const int count = dirs.GetCount();
        wizard.BtnNextClick();
        EXPECT_EQ(dirs.GetCount(), count + (add ? 1 : 0)) << add;
        // A lies in Pics, so it is inside a watch folder exactly when that folder was added.
        EXPECT_EQ(Library().IsFileInsideWatchDirs(A), add) << add;
    }
}

TEST_F(ArchiveWizardsTest, VerifyFindsMissingAndCorruptedCopies) {
    // The cases run in order on the same archive, and damage carries over. The third does nothing
    // itself and relies on the corruption left by the second; the fourth then deletes the file.
    // Reordering them changes what they test.
    struct Case {
        const char* Name;
        std::function<void()> Damage;
        bool Full;
        QString Page;
        QString Error;
    };
    const QString copyOfB = Out + "/P1/b.jpg";
    const QByteArray good = FileBytes(copyOfB);
    const std::vector<Case> cases = {
        {"intact, full", [] {}, true, "tsVerifyingDisc", ""},
        {"same-size corruption, quick",
         [&] {
             QByteArray bad = good;
             // Inverting one byte in the middle changes the contents but not the length, so a
             // comparison of sizes alone cannot notice it.
             bad[bad.size() / 2] = ~bad[bad.size() / 2];
             QFile f(copyOfB);
             f.open(QIODevice::WriteOnly);
             f.write(bad);
         },
         false, "tsVerifyingDisc", ""},
        {"same-size corruption, full", [] {}, true, "tsError", "is not the picture that was archived"},
        {"missing", [&] { QFile::remove(copyOfB); }, true, "tsError",
         "Verify failed.  Unable to locate \"" + copyOfB + "\" on the archive disk."},
    };
    for (const Case& c : cases) {
        c.Damage();
        TFormArchiveVerifyWizard wizard(MakeArchiveWizardHost(), Frm);
        // The title speaks of removal because checking the archive is only the first half of this
        // wizard; the pages after it remove the library's copies.
        EXPECT_EQ(wizard.windowTitle(), "Remove Archived Pictures");
        wizard.BtnNextClick();
        ChooseFolder(wizard, Out);
        (c.Full ? wizard.cmFull : wizard.cmQuick)->setChecked(true);
        wizard.BtnNextClick();
        EXPECT_EQ(wizard.CurrentPageName(), c.Page) << c.Name;
        EXPECT_TRUE(wizard.LabelMinorError->text().contains(c.Error))
            << c.Name << ": " << wizard.LabelMinorError->text().toStdString();
    }
    Out.clear(); // damaged on purpose
}

TEST_F(ArchiveWizardsTest, RemovalDeletesOnlyCopiesTheArchiveHoldsUnchanged) {
    // B is read-only; Long was edited after archiving (same size, other bytes).
    QFile::setPermissions(B, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QByteArray edited = FileBytes(Long);
    edited[edited.size() / 2] = ~edited[edited.size() / 2];
    {
        // The block closes the file, so the edited bytes are on disk before the wizard compares
        // them.
        QFile f(Long);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(edited);
    }
    // An archived picture the library no longer has is passed over.
    Library().RemovePicByFilename(A, LibraryDb->NdxDb.get());
    bool ended = false;
    WhenRuns<TFormArchiveVerifyWizard>([&](TFormArchiveVerifyWizard& wizard) {
        wizard.BtnNextClick();
        ChooseFolder(wizard, Out);
        wizard.cmQuick->setChecked(true);
        wizard.BtnNextClick();
        ASSERT_EQ(wizard.CurrentPageName(), "tsVerifyingDisc");
        wizard.BtnNextClick();
        ASSERT_EQ(wizard.CurrentPageName(), "tsSelectAlbumsToRemove");
        wizard.Picker->SetTicked(wizard.Picker->tvAlbums->topLevelItem(0), false);
        wizard.BtnNextClick();
        EXPECT_EQ(Prompter->Shown.last(), "Error: At least one album or group must be selected.");
        wizard.Picker->SetTicked(wizard.Picker->tvAlbums->topLevelItem(0), true);
        wizard.BtnNextClick();
        ASSERT_EQ(wizard.CurrentPageName(), "tsRemoveSummary");
        // The count comes before the copies are compared. It still includes a.jpg, which the
        // library no longer has, and the edited picture, although only b.jpg is deleted in the
        // end.
        EXPECT_EQ(wizard.lbArchiveSummary->text(), "Removing 3 pictures.");
        wizard.BtnNextClick();
        ASSERT_EQ(wizard.CurrentPageName(), "tsFinished");
        // The result page names the picture that was kept because it differs from the archived
        // copy.
        EXPECT_TRUE(wizard.lbFinishedMsg->text().contains(Long));
        wizard.BtnNextClick();
        ended = true;
    });
    Trigger(*Frm, "ActionArchiveVerify");
    ASSERT_TRUE(ended);
    // The read-only permission set above does not keep the file from being removed.
    EXPECT_FALSE(QFileInfo::exists(B));
    EXPECT_EQ(FileBytes(Long), edited);
    // The record stays in the library, marked as deleted, while the file is gone; the kept picture
    // has no such mark.
    EXPECT_TRUE(Library().GetPictList().LocatePicByName(B)->Data.deleted);
    EXPECT_FALSE(Library().GetPictList().LocatePicByName(Long)->Data.deleted);
    // The flag is in the database at once.
    const QString db = LibraryDb->NdxDb->GetFilename();
    EXPECT_EQ(Sqlite(db, "select deleted from pictures where filename like '%b.jpg'"), QStringList{"1"});
}

TEST_F(ArchiveWizardsTest, AQuickVerifyDoesNotLetACorruptedCopyCostTheOriginal) {
    const QString copyOfB = Out + "/P1/b.jpg";
    QByteArray bad = FileBytes(copyOfB);
    bad[bad.size() / 2] = ~bad[bad.size() / 2];
    {
        QFile f(copyOfB);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bad);
    }
    TFormArchiveVerifyWizard wizard(MakeArchiveWizardHost(), Frm);
    wizard.BtnNextClick();
    ChooseFolder(wizard, Out);
    wizard.cmQuick->setChecked(true);
    // The four clicks lead from the archive's place over tsVerifyingDisc, tsSelectAlbumsToRemove
    // and tsRemoveSummary to tsFinished. No ticking is needed, as the albums start out ticked.
    for (int i = 0; i < 4; ++i) {
        wizard.BtnNextClick();
    }
    ASSERT_EQ(wizard.CurrentPageName(), "tsFinished");
    // The quick check lets the damaged copy pass, but the removal step compares contents itself. B
    // therefore stays and is named in the result, while A, whose copy is intact, goes.
    EXPECT_TRUE(QFileInfo::exists(B));
    EXPECT_FALSE(QFileInfo::exists(A));
    EXPECT_TRUE(wizard.lbFinishedMsg->text().contains(B));
    Out.clear(); // damaged on purpose
}

TEST_F(ArchiveWizardsTest, MaintenanceRemovesSelectedRecordsInOneCommit) {
    // Ties picture a to the first record, so that removing this record can be seen to end the
    // picture's archived state.
    Library().GetPictList().LocatePicByName(A)->AddArchiveId(Library().GetArchive(0)->FArchiveId);
    Library().AddArchiveObject("Disc 2", "", 45001);
    Library().AddArchiveObject("Disc 3", "", 45002);
    // All three records must be in the database first, or the query for the remaining one would
    // not show that rows were deleted.
    Library().SaveAllArchiveInfo(*LibraryDb->NdxDb);
    TFormArchiveMaint form(Library(), LibraryDb->NdxDb.get(), Frm);
    ASSERT_EQ(form.lbArchives->count(), 3);
    EXPECT_TRUE(form.lbArchives->item(0)->text().startsWith("Disc 1    ("));
    EXPECT_FALSE(form.BtnRemove->isEnabled());
    // The first and the last entry are chosen with a gap between them, so a removal that went
    // wrong as positions shift would not leave exactly "Disc 2".
    form.lbArchives->item(0)->setSelected(true);
    form.lbArchives->item(2)->setSelected(true);
    EXPECT_TRUE(form.BtnRemove->isEnabled());

    Prompter->Ok = false;
    form.BtnRemoveClick();
    // Declining the question must leave the list as it was, with the selection still there for the
    // second click.
    EXPECT_EQ(form.lbArchives->count(), 3);
    EXPECT_TRUE(Prompter->Shown.last().startsWith(
        "Verify removal: Are you sure you wish to remove archive information for the 2 archives ?"));

    Prompter->Ok = true;
    form.BtnRemoveClick();
    ASSERT_EQ(form.lbArchives->count(), 1);
    EXPECT_TRUE(form.lbArchives->item(0)->text().startsWith("Disc 2"));
    EXPECT_FALSE(Library().GetPictList().LocatePicByName(A)->GetArchived());
    EXPECT_EQ(Sqlite(LibraryDb->NdxDb->GetFilename(), "select archive_name from archives"),
              QStringList{"Disc 2"});

    // An empty list leaves nothing to remove.
    Library().RemoveArchive(Library().GetArchive(0));
    // The record was removed directly from the library and not through the form, so the list has
    // to be rebuilt by hand.
    form.RefreshList();
    EXPECT_EQ(form.lbArchives->count(), 0);
    EXPECT_FALSE(form.BtnRemove->isEnabled());
}

} // namespace
