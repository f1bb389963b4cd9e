/*
 * Checks how a folder scan compares the files on disk with the pictures a library already knows. A
 * test writes files, fills a TScanTask with known pictures or watch folders, lets a TFolderScanner
 * run over it and reads the outcome from a TScanResults. The scanner works on the task and results
 * it was given, and the changed pictures it reports are the task's own records, altered in place,
 * so the task has to outlive the results. The last tests go one level up, to the worker that runs
 * such tasks on copies of a library and calls back with the results.
 */
#include "main/work/ScanTask.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/library/LibraryContainer.h"
#include "common/PackedField.h"
#include "common/TestSupport.h"
#include "main/work/ThumbViewThread.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

// googletest builds a new fixture for each test, so the folder, task and results start empty. A
// test that loops over cases has to clear the results or use its own.
class ScanTaskTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TScanTask task;
    TScanResults results;

    QString Path(const QString& relative) const { return dir.path() + "/" + relative; }

    // The default of 10 bytes is what tests compare sizes with. Tests about moved files pass an
    // unusual size, such as 77, so that no other file in the folder fits the record.
    QString Write(const QString& relative, int bytes = 10) {
        const QString path = Path(relative);
        EXPECT_TRUE(testsupport::writeFile(path, QByteArray(bytes, 'x')));
        return path;
    }

    // A known picture that matches the file on disk as it is now, stored under asName.
    TPict& Know(const QString& path, TPictList* list = nullptr, const QString& asName = QString()) {
        // With asName the record has the size and times of the file at path but another name. That
        // is how a picture looks whose file was moved since the last scan.
        auto pict = TPict::CreateWithInit(asName.isEmpty() ? path : asName);
        qint64 size = 0;
        TDateTime writeTime = 0, creationTime = 0;
        GetFileSizeAndTimesUtc(path, size, writeTime, creationTime);
        pict->SetFilesize(size);
        pict->SetFileDate(writeTime);
        pict->Data.file_create_dt = creationTime;
        auto& target = list ? *list : task.KnownPicts;
        // The list takes over the picture; the reference returned stays usable while the list
        // holds it.
        return *target.AddPictToLists(std::move(pict));
    }

    // Sets up the task for RunFolderTask on the whole temporary folder. Tests that call ScanFolder
    // directly name the folder themselves.
    TFolderScanner Scanner() {
        task.Kind = 1;
        task.Folder = dir.path();
        return TFolderScanner(task, results);
    }

    static QStringList Names(const std::vector<TPict*>& list) {
        QStringList names;
        for (const TPict* p : list) {
            names << ExtractFileName(p->FileName());
        }
        // The order in which a folder lists its entries is not fixed, so names are sorted before
        // they are compared.
        names.sort();
        return names;
    }
    QStringList NewNames() const {
        QStringList names;
        for (const auto& p : results.NewFiles) {
            names << ExtractFileName(p->FileName());
        }
        names.sort();
        return names;
    }
};

// Five files are on disk and two are reported as new: a.jpg is known and unchanged, notes.txt is
// no picture, and .hidden is not entered. gone.jpg is known but was never written, so it is
// missing.
TEST_F(ScanTaskTest, NewFilesBecomeRecordsAndUnseenPicturesAreMissing) {
    const QString same = Write("a.jpg");
    Write("sub/b.png");
    Write("sub/deeper/c.mp4");
    Write("notes.txt");
    Write(".hidden/d.jpg");
    Know(same);
    Know(Path("gone.jpg"));
    auto scanner = Scanner();
    scanner.RunFolderTask();
    EXPECT_EQ(NewNames(), QStringList({"b.png", "c.mp4"}));
    EXPECT_EQ(Names(results.MissingPicts), QStringList({"gone.jpg"}));
    EXPECT_TRUE(results.ChangedPicts.empty());
    EXPECT_EQ(task.KnownPicts.GetPict(0)->exists, "Y");
    // Either new file may come first; both have 10 bytes, so the checks hold for each.
    const auto& rec = *results.NewFiles[0];
    // googletest takes its arguments by reference, which a packed field does not allow, so
    // Unpacked hands over a plain value.
    EXPECT_EQ(Unpacked(rec.Data.filesize), 10);
    EXPECT_GT(Unpacked(rec.Data.filedate), 0);
    EXPECT_GT(Unpacked(rec.Data.file_create_dt), 0);
}

// img.jpg has to become a new picture rather than be taken for the known IMG.JPG, though both hold
// the same 10 bytes. A comparison that ignores case would lose one of them.
TEST_F(ScanTaskTest, NamesDifferingOnlyInCaseAreTwoPictures) {
    const QString upper = Write("IMG.JPG");
    Write("img.jpg");
    Know(upper);
    auto scanner = Scanner();
    scanner.RunFolderTask();
    EXPECT_EQ(NewNames(), QStringList({"img.jpg"}));
    EXPECT_TRUE(results.ChangedPicts.empty());
    EXPECT_TRUE(results.MissingPicts.empty());
}

// Names whose bytes are not UTF-8 would be recorded with replacement characters, and a "\\"
// would split a stored name in two: such pictures and folders are left out and reported.
TEST_F(ScanTaskTest, NamesTheLibraryCannotKeepAreSkippedAndReported) {
    const QByteArray root = QFile::encodeName(dir.path()) + "/";
    // Goes through open() with raw bytes, because a QString cannot carry a byte such as \xe9
    // unchanged into a file name. A failed ASSERT leaves only this lambda, not the test.
    const auto create = [&](const QByteArray& relative) {
        const int fd = ::open((root + relative).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << relative.constData();
        ASSERT_EQ(::write(fd, "xxxx", 4), 4);
        ::close(fd);
    };
    create("caf\xe9.jpg");                                       // Latin-1, not UTF-8
    create("a\\b.jpg");                                          // a literal backslash
    ASSERT_EQ(::mkdir((root + "old\xff").constData(), 0755), 0); // a folder of such a name
    create("old\xff/inside.jpg");
    create("notes\xe9.txt"); // no picture: not worth a report
    Write(QString::fromUtf8("café.jpg"));
    // The file caf\xe9.jpg must not be matched with this record, so the record ends up missing
    // while the file is reported as unstorable.
    Know(Path(QString::fromUtf8("caf\uFFFD.jpg"))); // recorded wrongly before
    auto scanner = Scanner();
    scanner.RunFolderTask();
    EXPECT_EQ(NewNames(), QStringList({QString::fromUtf8("café.jpg")}));
    QStringList reported = results.UnstorableNames;
    reported.sort();
    // The bad byte is spelled out as the four characters \xe9, which keeps the report readable.
    // The folder is named once, and the picture inside it is not listed.
    EXPECT_EQ(reported, QStringList({Path("a\\b.jpg"), Path("caf\\xe9.jpg"), Path("old\\xff")}));
    EXPECT_EQ(Names(results.MissingPicts), QStringList({QString::fromUtf8("caf\uFFFD.jpg")}));
    // Qt cannot name these to remove them with the temporary folder.
    for (const char* name : {"caf\xe9.jpg", "old\xff/inside.jpg", "notes\xe9.txt"}) {
        ::unlink((root + name).constData());
    }
    ::rmdir((root + "old\xff").constData());
}

TEST_F(ScanTaskTest, SymlinkLoopsAndLinkedFoldersAreNotEnteredAndTheirPicturesAreNotMissing) {
    Write("tree/a.jpg");
    QTemporaryDir outside;
    ASSERT_TRUE(testsupport::writeFile(outside.path() + "/far.jpg", "x"));
    // A link to ".." inside tree leads back to the folder above it, so a walk that followed it
    // would enter tree again and again.
    ASSERT_EQ(::symlink("..", Path("tree/loop").toLocal8Bit().constData()), 0);
    ASSERT_EQ(
        ::symlink(outside.path().toLocal8Bit().constData(), Path("tree/linked").toLocal8Bit().constData()),
        0);
    // Known under the path through the link, which is not walked. Listing the link as skipped
    // keeps this picture from being called missing.
    Know(Path("tree/linked/far.jpg"));
    auto scanner = Scanner();
    EXPECT_EQ(scanner.ScanFolder(dir.path(), true, false), 1);
    // ScanFolder only walks and counts; the missing pictures are worked out in this separate step,
    // which has to come after the walk.
    scanner.CollectMissing();
    EXPECT_EQ(NewNames(), QStringList({"a.jpg"}));
    EXPECT_TRUE(results.MissingPicts.empty());
    EXPECT_TRUE(results.SkippedFolders.contains(Path("tree/linked")));
}

// No bind mount is needed: asking one scanner for the same folder twice has the same effect. It
// remembers what it walked, so the second call counts 0 and lists the folder as skipped.
TEST_F(ScanTaskTest, FolderReachedTwiceThroughABindIsWalkedOnce) {
    Write("a/x.jpg");
    auto scanner = Scanner();
    EXPECT_EQ(scanner.ScanFolder(Path("a"), true, false), 1);
    EXPECT_EQ(scanner.ScanFolder(Path("a"), true, false), 0);
    EXPECT_TRUE(results.SkippedFolders.contains(Path("a")));
}

TEST_F(ScanTaskTest, UnreadableFolderIsReportedAndItsPicturesAreNeitherMissingNorDeleted) {
    Write("open/a.jpg");
    Write("locked/b.jpg");
    Know(Path("locked/b.jpg"));
    Know(Path("gone/c.jpg"));
    auto scanner = Scanner();
    // The failure is played through the hook, not with file permissions, which would not stop a
    // test run as root. errno is set because open() reports its reason there.
    scanner.OpenFolder = [](const QByteArray& path) {
        if (path.endsWith("/locked")) {
            errno = EACCES;
            return -1;
        }
        return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    };
    scanner.RunFolderTask();
    EXPECT_EQ(results.UnreadableFolders, QStringList({Path("locked")}));
    // b.jpg was not seen either, but its folder could not be read, so nothing is known about it.
    // The folder of c.jpg is really absent from a parent that was read, so c.jpg is missing.
    EXPECT_EQ(Names(results.MissingPicts), QStringList({"c.jpg"}));
}

TEST_F(ScanTaskTest, KernelFoldersAreNeverWalked) {
    for (const QString folder : {"/proc", "/sys/kernel", "/dev"}) {
        // The results belong to the fixture and would otherwise still hold the folder of the
        // previous turn.
        results.Clear();
        TFolderScanner scanner(task, results);
        EXPECT_EQ(scanner.ScanFolder(folder, true, false), 0) << folder.toStdString();
        EXPECT_EQ(results.SkippedFolders, QStringList({folder}));
    }
}

TEST_F(ScanTaskTest, FileMovedToAnotherFolderComesBackAsChangedWithItsNewName) {
    const QString moved = Write("b/x.jpg", 77);
    TPict& known = Know(moved, nullptr, Path("a/x.jpg"));
    // Copied before the run, to prove afterwards that the same record was renamed and no new one
    // took its place.
    const TGUID id = known.Data.picture_id;
    auto scanner = Scanner();
    scanner.RunFolderTask();
    ASSERT_EQ(results.ChangedPicts.size(), 1u);
    EXPECT_EQ(Unpacked(results.ChangedPicts[0]->Data.picture_id), id);
    EXPECT_EQ(results.ChangedPicts[0]->FileName(), moved);
    EXPECT_TRUE(results.NewFiles.empty());
    EXPECT_TRUE(results.MissingPicts.empty());
    EXPECT_TRUE(scanner.AnythingChanged);
}

// Pictures in the offline list can be matched with a moved file too. The match also takes back the
// deleted mark, since the file has turned up again.
TEST_F(ScanTaskTest, MovedFileFoundAmongOfflinePictures) {
    const QString moved = Write("x.jpg", 33);
    TPict& offline = Know(moved, &task.OfflinePicts, "/media/gone/x.jpg");
    offline.SetDeleted(true);
    auto scanner = Scanner();
    scanner.RunFolderTask();
    ASSERT_EQ(results.ChangedPicts.size(), 1u);
    EXPECT_EQ(results.ChangedPicts[0]->FileName(), moved);
    EXPECT_FALSE(results.ChangedPicts[0]->Data.deleted);
}

// The file fits "other" in size and times, but its name is held by the deleted record, whose size
// 99 and dates belong to another file. Renaming "other" would give two records one name, so the
// file becomes a new picture and "other" keeps its name.
TEST_F(ScanTaskTest, MovedFileIsNotMatchedOntoANameAnotherPictureHolds) {
    const QString target = Write("x.jpg", 50);
    TPict& deleted = Know(target); // a deleted picture of that name, of another file
    deleted.SetFilesize(99);
    deleted.SetFileDate(1.0);
    deleted.Data.file_create_dt = 1.0;
    deleted.Data.deleted = true;
    TPict& other = Know(target, nullptr, Path("elsewhere/x.jpg"));
    auto scanner = Scanner();
    scanner.RunFolderTask();
    EXPECT_EQ(NewNames(), QStringList({"x.jpg"}));
    EXPECT_TRUE(results.ChangedPicts.empty());
    EXPECT_EQ(other.FileName(), Path("elsewhere/x.jpg"));
}

TEST_F(ScanTaskTest, ReconcilingOneFile) {
    struct Case {
        const char* name;
        bool deleted;
        qint64 knownSize;
        double dateShift; // days
        bool expectChanged;
        bool expectNew;
    };
    // A shift of 0.00005 days is 4.32 seconds and passes as the same date; 0.001 days is 86.4
    // seconds and counts as a change. For a deleted picture the size decides: with 10 bytes the
    // record comes back despite a date one day off, with 20 the file is a new picture.
    const Case cases[] = {
        {"unchanged", false, 10, 0, false, false},
        {"date within the tolerance", false, 10, 0.00005, false, false},
        {"date moved", false, 10, 0.001, true, false},
        {"size changed", false, 20, 0, true, false},
        {"deleted, file back with the same size", true, 10, 1, true, false},
        {"deleted, other file of that name", true, 20, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own task and results, because the lists from an earlier case would
        // change the counts checked below.
        TScanTask t;
        TScanResults r;
        const QString path = Write("r.jpg");
        auto known = TPict::CreateWithInit(path);
        qint64 size = 0;
        TDateTime writeTime = 0, creationTime = 0;
        GetFileSizeAndTimesUtc(path, size, writeTime, creationTime);
        known->SetFilesize(c.knownSize);
        known->SetFileDate(writeTime + c.dateShift);
        known->Data.file_create_dt = creationTime + c.dateShift;
        known->Data.deleted = c.deleted;
        TPict* raw = t.KnownPicts.AddPictToLists(std::move(known));
        TFolderScanner scanner(t, r);
        TPict* result = scanner.ReconcileFile(path, size, writeTime, creationTime);
        EXPECT_EQ(r.ChangedPicts.size(), c.expectChanged ? 1u : 0u);
        EXPECT_EQ(r.NewFiles.size(), c.expectNew ? 1u : 0u);
        if (!c.expectNew) {
            // The known record itself is returned, not a copy, and it is no longer marked deleted.
            EXPECT_EQ(result, raw);
            EXPECT_FALSE(raw->Data.deleted);
        }
        // A changed record has taken over the size and time found on disk, so the next scan would
        // find it unchanged.
        if (c.expectChanged && !c.deleted) {
            EXPECT_EQ(Unpacked(raw->Data.filesize), size);
            EXPECT_DOUBLE_EQ(raw->Data.filedate, writeTime);
        }
    }
}

// sub/a.jpg is on disk but lies in a folder this scan does not enter. Calling unseen pictures
// missing would wrongly include it, so the list stays empty, even for gone.jpg, which really is
// gone.
TEST_F(ScanTaskTest, NonRecursiveScanNeverReportsMissingPictures) {
    Write("sub/a.jpg");
    Know(Path("sub/a.jpg"));
    Know(Path("gone.jpg"));
    task.Recursive = false;
    auto scanner = Scanner();
    scanner.RunFolderTask();
    EXPECT_TRUE(results.NewFiles.empty());
    EXPECT_TRUE(results.MissingPicts.empty());
}

TEST_F(ScanTaskTest, StopAbandonsTheWalk) {
    for (int i = 0; i < 5; ++i) {
        Write(QString("p%1.jpg").arg(i));
    }
    auto scanner = Scanner();
    int asked = 0;
    // The first two questions are answered no and the third yes, so two of the five pictures are
    // counted before the walk ends.
    scanner.ShouldStop = [&] { return ++asked > 2; };
    EXPECT_EQ(scanner.ScanFolder(dir.path(), true, false), 2);
}

TEST_F(ScanTaskTest, PdfFilesCountOnlyWhenAsked) {
    Write("doc.pdf");
    auto scanner = Scanner();
    EXPECT_EQ(scanner.ScanFolder(dir.path(), true, false), 0);
    TScanResults other;
    // A second scanner is needed: the first has already walked this folder and would count 0
    // whatever ShowPdf says.
    TFolderScanner withPdf(task, other);
    withPdf.ShowPdf = true;
    EXPECT_EQ(withPdf.ScanFolder(dir.path(), true, false), 1);
}

// The age and the name both decide. By the scan's clock the stale file is an hour old and goes,
// the fresh one is a minute old and stays. .am-notes.txt is as old as the stale file but has no id
// in its name, so it stays too.
TEST_F(ScanTaskTest, TheWalkRemovesOldTemporaryFilesOfReplacementsAndKeepsFreshOnes) {
    const QString stale = Write(".am-0f8fad5b-d9cb-469f-a165-70867728950e.jpg");
    const QString fresh = Write("sub/.am-7c9e6679-7425-40de-944b-e07fc1f90ae7.jpg");
    const QString other = Write(".am-notes.txt");
    // The scan runs an hour from now; the fresh file was written a minute before it.
    const auto now = std::chrono::system_clock::now() + std::chrono::hours(1);
    const auto written = std::chrono::duration_cast<std::chrono::nanoseconds>(
        (now - std::chrono::minutes(1)).time_since_epoch());
    // utimensat wants whole seconds and the remaining nanoseconds apart, hence the division and
    // the remainder by 1000000000. The two entries are the access time and the modification time.
    const timespec times[2] = {{time_t(written.count() / 1000000000), long(written.count() % 1000000000)},
                               {time_t(written.count() / 1000000000), long(written.count() % 1000000000)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(fresh).constData(), times, 0), 0);
    auto scanner = Scanner();
    scanner.Now = [&] { return now; };
    scanner.RunFolderTask();
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_TRUE(QFileInfo::exists(other));
    // The fresh file ends in .jpg but must not enter the library as a picture.
    EXPECT_TRUE(NewNames().isEmpty());
}

TEST_F(ScanTaskTest, CopiesKeepOnlyPicturesInTheFolderAndAssignIsDeep) {
    TPictList library;
    Know(Path("a/x.jpg"), &library);
    Know(Path("ab/y.jpg"), &library);
    Know(Path("a/sub/z.jpg"), &library);
    // The trailing slash matters: without it the prefix "a" would also fit ab/y.jpg. With it two
    // of the three pictures are copied, x.jpg and the deeper z.jpg.
    library.DuplicatePicList(task.KnownPicts, Path("a/"));
    ASSERT_EQ(task.KnownPicts.Count(), 2);
    task.Kind = 1;
    task.ScanTag = 3;
    TScanTask copy;
    copy.Assign(task);
    EXPECT_EQ(copy.ScanTag, 3);
    ASSERT_EQ(copy.KnownPicts.Count(), 2);
    // Different addresses show that Assign copied the pictures themselves; sharing them would let
    // a scan change the records of the task it was copied from.
    EXPECT_NE(copy.KnownPicts.GetPict(0), task.KnownPicts.GetPict(0));
    EXPECT_EQ(copy.KnownPicts.GetPict(1)->FileName(), Path("a/sub/z.jpg"));
    copy.Clear();
    EXPECT_EQ(copy.Kind, 0);
    EXPECT_EQ(copy.KnownPicts.Count(), 0);
    // Clear brings back the defaults, and for Recursive that is true, not false.
    EXPECT_TRUE(copy.Recursive);
}

// ---- Watch folders ------------------------------------------------------------------------

class PicDirScanTest : public ScanTaskTest {
protected:
    // A watch folder of this computer at dir/<relative>; created on disk when asked.
    TPicDir& AddDir(TPicDirs& dirs, const QString& id, const QString& relative, bool create = true,
                    const QString& host = QString()) {
        // Only a null host means this computer.
        TPicDir* d = dirs.AddPicDir(id, host.isNull() ? ComputerName : host);
        d->FPath = Path(relative) + "/";
        d->FAutoScan = true;
        // Set for folders of another computer too, so when a test sees such a folder left alone,
        // the reason is its owner and not this field.
        d->FScanHost = ComputerName;
        // Without the folder on disk the watch folder is offline when it is checked.
        if (create) {
            EXPECT_TRUE(QDir().mkpath(Path(relative)));
        }
        return *d;
    }
    static QString Marker(const QString& id) { return "<AMPRO_ID PicDirID=\"" + id + "\" Created=\"\">"; }

    // The folder tree as "name(type)[children]".
    static QString Tree(const TCvGroup& g) {
        // Folders below the root are shown by name alone; a group of another type has its number
        // added, as in "w1/(2)". The children are not sorted here, so the tests check their order
        // as well.
        QString text = g.Name + (g.GroupType == gtSmartPath ? "" : QString("(%1)").arg(int(g.GroupType)));
        if (g.ChildCount() > 0) {
            QStringList children;
            for (const auto& c : g.Children()) {
                children << Tree(*c);
            }
            text += "[" + children.join(",") + "]";
        }
        return text;
    }
};

// Six watch folders cover the cases: P1 and P2 are scanned, P3 is offline, P4 is checked but not
// scanned automatically, and P5 and P6 belong to another computer and are left alone. P6 shares
// its path with P1, which must not confuse the two.
TEST_F(PicDirScanTest, RescanChecksScansAndReconcilesEveryWatchFolderOfThisComputer) {
    TPicDir& own = AddDir(task.PicDirs, "P1", "w1");
    Write("w1/a.jpg");
    Write("w1/Sub/b.jpg");
    Write("w1/Sub/Deep/c.jpg");
    Write("w1/alpha/d.png");
    Write("w1/Zed/e.jpg");
    const QString moved = Write("w1/moved.jpg", 44);
    testsupport::writeFile(Path("w1/AmPicDir.fif"), Marker("P77").toLatin1());
    TPicDir& fresh = AddDir(task.PicDirs, "P2", "w2");
    TPicDir& offline = AddDir(task.PicDirs, "P3", "w3", false);
    TPicDir& manual = AddDir(task.PicDirs, "P4", "w4");
    manual.FAutoScan = false;
    Write("w4/m.jpg");
    TPicDir& foreign = AddDir(task.PicDirs, "P5", "w5", true, "OTHER-HOST");
    Write("w5/f.jpg");
    AddDir(task.PicDirs, "P6", "w1", true, "OTHER-HOST"); // another computer's folder at the same path
    Know(moved, nullptr, Path("w2/moved.jpg"));           // moved from w2 to w1 since the last scan
    Know(Path("w1/gone.jpg"));
    Know(Path("w4/m.jpg"));
    // The folder of this picture is offline, so its absence says nothing and it must not be listed
    // as missing.
    task.OfflinePicts.AddPictToLists(TPict::CreateWithInit(Path("w3/far.jpg")));
    task.Kind = 2;

    QStringList events;
    QString tree;
    TFolderScanner scanner(task, results);
    scanner.OnPicDirChecked = [&](TPicDir& d) {
        events << "checked " + d.FPicDirId + (d.FOnline ? " on" : " off");
    };
    scanner.OnPicDirScanned = [&](TPicDir& d) {
        events << "scanned " + d.FPicDirId;
        // The tree has to be read inside the callback: it is emptied once the callback returns, as
        // the check after the run shows.
        if (&d == &own) {
            tree = Tree(*d.FFolderAlbum->RootGroups().front());
        }
    };
    scanner.OnAllPicDirsChecked = [&] { events << "all"; };
    scanner.RunPicDirsTask();

    // Each folder of this computer is checked before the first one is scanned, and "all" comes
    // after the last scan.
    EXPECT_EQ(events, QStringList({"checked P1 on", "checked P2 on", "checked P3 off", "checked P4 on",
                                   "scanned P1", "scanned P2", "all"}));
    // Subfolders are ordered without regard to case; by character code "alpha" would come after
    // "Zed".
    EXPECT_EQ(tree, Path("w1/") + "(2)[alpha,Sub[Deep],Zed]");
    EXPECT_TRUE(own.FFolderAlbum->RootGroups().empty());
    // w1's marker holds an id no folder uses: offered as its id; w2 gets its marker written.
    EXPECT_EQ(own.FPicDirId, "P1");
    EXPECT_EQ(own.FMarkerPicDirId, "P77");
    EXPECT_TRUE(own.FIdChanged);
    EXPECT_EQ(GetPicDirIdFromFile(Path("w2/AmPicDir.fif")), "P2");
    EXPECT_FALSE(fresh.FIdChanged);
    EXPECT_FALSE(offline.FOnline);
    // A marker is not written into a folder that belongs to another computer.
    EXPECT_FALSE(QFile::exists(Path("w5/AmPicDir.fif")));
    EXPECT_TRUE(foreign.FFolderAlbum->RootGroups().empty());
    EXPECT_EQ(task.Kind, 2);

    // moved.jpg is absent here because it was matched with its old record from w2. m.jpg and f.jpg
    // are absent because their folders are not scanned.
    EXPECT_EQ(NewNames(), QStringList({"a.jpg", "b.jpg", "c.jpg", "d.png", "e.jpg"}));
    ASSERT_EQ(results.ChangedPicts.size(), 1u);
    EXPECT_EQ(results.ChangedPicts[0]->FileName(), moved);
    // w4 is not scanned automatically: its picture is not missing.
    EXPECT_EQ(Names(results.MissingPicts), QStringList({"gone.jpg"}));
}

TEST_F(PicDirScanTest, TheBackupFolderAtTheTopOfAWatchFolderIsNeitherScannedNorInTheTree) {
    TPicDir& own = AddDir(task.PicDirs, "P1", "w1");
    Write("w1/a.jpg");
    Write("w1/OrigImages/{0F2C}.orig");
    Write("w1/OrigImages/b.jpg");
    Write("w1/Sub/OrigImages/c.jpg"); // deeper down it is an ordinary folder
    // A known picture below the backup folder is not seen by the walk, but as the folder is
    // skipped on purpose it must not become missing.
    Know(Path("w1/OrigImages/old.jpg"));
    task.Kind = 2;
    QString tree;
    TFolderScanner scanner(task, results);
    scanner.OnPicDirScanned = [&](TPicDir& d) { tree = Tree(*d.FFolderAlbum->RootGroups().front()); };
    scanner.RunPicDirsTask();
    EXPECT_EQ(tree, Path("w1/") + "(2)[Sub[OrigImages]]");
    EXPECT_EQ(NewNames(), QStringList({"a.jpg", "c.jpg"}));
    EXPECT_TRUE(results.MissingPicts.empty()) << "skipped, not missing";
    EXPECT_EQ(own.FPicDirId, "P1");
}

TEST_F(PicDirScanTest, MarkerIdsAreTakenOnlyWhenNoOtherWatchFolderUsesThem) {
    struct Case {
        const char* name;
        QString marker; // null: no marker file
        QString expectForeign;
        QString expectFileId;
    };
    // The folder is P1 and P2 is its neighbour. P9 is used by neither, so it is offered through
    // FMarkerPicDirId and the file is left as it is. P2 is taken, so it is not offered, yet the
    // file keeps it. An empty or absent marker is written anew with P1. The folder's own id does
    // not change in any case.
    const Case cases[] = {
        {"own id", Marker("P1"), "", "P1"},
        {"another folder's id", Marker("P2"), "", "P2"},
        {"unknown id", Marker("P9"), "P9", "P9"},
        {"empty id is rewritten", Marker(""), "", "P1"},
        {"no marker is written", QString(), "", "P1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScanTask t;
        TScanResults r;
        TPicDir& d = AddDir(t.PicDirs, "P1", "m");
        AddDir(t.PicDirs, "P2", "other");
        // The cases share the folder m, so the marker left by the previous case has to go first.
        QFile::remove(Path("m/AmPicDir.fif"));
        if (!c.marker.isNull()) {
            testsupport::writeFile(Path("m/AmPicDir.fif"), c.marker.toLatin1());
        }
        t.Kind = 2;
        TFolderScanner scanner(t, r);
        scanner.RunPicDirsTask();
        EXPECT_EQ(d.FPicDirId, "P1");
        EXPECT_EQ(d.FMarkerPicDirId, c.expectForeign);
        EXPECT_EQ(d.FIdChanged, !c.expectForeign.isEmpty());
        EXPECT_EQ(GetPicDirIdFromFile(Path("m/AmPicDir.fif")), c.expectFileId);
    }
}

TEST_F(PicDirScanTest, UnreadableWatchFolderRootIsOnlineButItsPicturesAreNotMissing) {
    TPicDir& d = AddDir(task.PicDirs, "P1", "w");
    Write("w/a.jpg");
    Know(Path("w/a.jpg"));
    task.Kind = 2;
    TFolderScanner scanner(task, results);
    // Each attempt to open a folder fails with a read error. The watch folder still exists and so
    // counts as online, but its content is unknown and a.jpg must not be called missing.
    scanner.OpenFolder = [](const QByteArray&) {
        errno = EIO;
        return -1;
    };
    scanner.RunPicDirsTask();
    EXPECT_TRUE(d.FOnline);
    EXPECT_EQ(results.UnreadableFolders, QStringList({Path("w")}));
    EXPECT_TRUE(results.MissingPicts.empty());
}

TEST_F(PicDirScanTest, StoppingBeforeTheScanSkipsTheFinalCallbackAndTheMissingList) {
    AddDir(task.PicDirs, "P1", "w");
    Know(Path("w/gone.jpg"));
    task.Kind = 2;
    TFolderScanner scanner(task, results);
    bool stop = false;
    bool all = false;
    scanner.ShouldStop = [&] { return stop; };
    // Stops between the online check and the scan. A walk that did not finish has not seen the
    // pictures, so a missing list made from it would name files that are still there.
    scanner.OnPicDirChecked = [&](TPicDir&) { stop = true; };
    scanner.OnAllPicDirsChecked = [&] { all = true; };
    scanner.RunPicDirsTask();
    EXPECT_FALSE(all);
    EXPECT_TRUE(results.MissingPicts.empty());
}

TEST_F(PicDirScanTest, WorkerRescansTheLibrarysWatchFoldersOnCopies) {
    TCvIndexFileBC library;
    TPicDir& lib = AddDir(library.GetPicDirs(), "P1", "w");
    Write("w/new.jpg");
    Write("w/Trip/t.jpg");
    library.AddNewPic(TPict::CreateWithInit(Path("w/gone.jpg")), false);
    // The record got its watch folder from its path when it was added.
    ASSERT_EQ(library.GetPictList().GetPict(0)->picdir_id, "P1");

    TThumbViewThread worker;
    // Keeps a pass with nothing to do from waiting, as the test calls the passes itself.
    worker.IdleWaitMs = 0;
    QStringList events;
    worker.OnFinishPicDirOnlineCheck = [&](TPicDir& d) {
        events << "checked " + d.FPicDirId;
        // The worker hands out its own copy of the watch folder, never the library's object.
        EXPECT_NE(&d, &lib);
    };
    worker.OnFinishPicDirScan = [&](TPicDir& d) {
        // Cuts off everything up to the first bracket, and with it the changing temporary path:
        // ".../w/(2)[Trip]" becomes "Trip]".
        events << "scanned " + Tree(*d.FFolderAlbum->RootGroups().front()).section('[', 1);
    };
    worker.OnFinishPicDirAllOnlineCheck = [&] { events << "all"; };
    worker.OnFinishScan = [&](int tag, TScanResults& r) {
        QStringList names;
        for (const auto& p : r.NewFiles) {
            names << ExtractFileName(p->FileName());
        }
        names.sort();
        for (TPict* p : r.MissingPicts) {
            names << "missing " + ExtractFileName(p->FileName());
        }
        events << QString("finish %1 ").arg(tag) + names.join(" ");
    };
    worker.ScanPicDirs(&library, 1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(worker.ExecutePass());
    }
    EXPECT_EQ(events,
              QStringList({"checked P1", "scanned Trip]", "all", "finish 1 new.jpg t.jpg missing gone.jpg"}));
    // The library's own records are untouched by the worker.
    EXPECT_FALSE(library.GetPictList().GetPict(0)->Data.deleted);
}

// The explorer's folder scan takes the worker from the library's rescan wherever it finds it:
// asked for, running, cut short by the explorer's own stop, or paused. The folder's results come
// first, then the rescan runs from its start on the pictures it was given. A rescan already
// handed back does not run again, a newer one replaces it, and the library's closing drops it.
TEST_F(PicDirScanTest, AFolderScanPutsTheLibrarysRescanAsideUntilItIsDone) {
    // One library serves all the cases below. The worker scans copies, so no case changes what the
    // next one starts from.
    TCvIndexFileBC library;
    AddDir(library.GetPicDirs(), "P1", "w");
    Write("w/new.jpg");
    library.AddNewPic(TPict::CreateWithInit(Path("w/gone.jpg")), false);
    QDir().mkpath(Path("elsewhere"));
    Write("elsewhere/out.jpg");
    const QString rescan = "finish 1 new.jpg missing gone.jpg";
    const QString folder = "finish 3 out.jpg";
    struct Case {
        const char* name;
        // Right after the rescan is asked for; once when the worker reports the event `at`; after
        // the pass `pass` (the first takes the rescan, the second runs it).
        std::function<void(TThumbViewThread&)> atOnce;
        QString at;
        std::function<void(TThumbViewThread&)> onEvent;
        int pass;
        std::function<void(TThumbViewThread&)> afterPass;
        QStringList expected;
    };
    // The tag 3 tells the folder's results from those of the rescan, which has tag 1.
    const auto scanFolder = [&](TThumbViewThread& w) {
        w.ScanFolder(nullptr, Path("elsewhere"), 3, false, false);
    };
    const auto none = [](TThumbViewThread&) {};
    const auto discard = [](TThumbViewThread& w) { w.DiscardScans(); };
    // "checked P1" appears twice because the interrupted rescan is not continued: it starts over
    // after the folder's results.
    const QStringList putAside = {"checked P1", folder, "checked P1", rescan};
    // An empty "at" matches no event and a pass of -1 matches no pass, so each case switches off
    // the hooks it does not use.
    const Case cases[] = {
        {"asked for, not yet taken", scanFolder, "", none, -1, none, {folder, "checked P1", rescan}},
        {"taken, not yet begun", none, "", none, 0, scanFolder, {folder, "checked P1", rescan}},
        {"running", none, "checked P1", scanFolder, -1, none, putAside},
        {"cut short by a plain stop, the folder asked for after it ended", none, "checked P1",
         [](TThumbViewThread& w) { w.StopScanning(); }, 1, scanFolder, putAside},
        {"paused, the folder asked for, then resumed", none, "checked P1",
         [](TThumbViewThread& w) { w.PauseScanning(); }, 1,
         [&](TThumbViewThread& w) {
             scanFolder(w);
             w.ResumeScanning();
         },
         putAside},
        {"handed back as the folder was asked for",
         none,
         rescan,
         scanFolder,
         -1,
         none,
         {"checked P1", rescan, folder}},
        {"replaced by a newer rescan",
         scanFolder,
         folder,
         [&](TThumbViewThread& w) { w.ScanPicDirs(&library, 1); },
         -1,
         none,
         {folder, "checked P1", rescan}},
        {"dropped as the library closes", scanFolder, folder, discard, -1, none, {folder}},
        {"running as the library closes", none, "checked P1", discard, -1, none, {"checked P1"}},
    };
    for (const Case& c : cases) {
        TThumbViewThread worker;
        worker.IdleWaitMs = 0;
        QStringList events;
        bool reacted = false;
        const auto note = [&](const QString& event) {
            events << event;
            // The reaction happens once. "checked P1" comes again when the rescan restarts, and
            // asking for the folder each time would put the rescan aside over and over. The flag
            // is set before the call, so an event raised within it cannot react either.
            if (!reacted && !c.at.isEmpty() && event == c.at) {
                reacted = true;
                c.onEvent(worker);
            }
        };
        worker.OnFinishPicDirOnlineCheck = [&](TPicDir& d) { note("checked " + d.FPicDirId); };
        worker.OnFinishScan = [&](int tag, TScanResults& r) {
            QStringList names;
            for (const auto& p : r.NewFiles) {
                names << ExtractFileName(p->FileName());
            }
            for (TPict* p : r.MissingPicts) {
                names << "missing " + ExtractFileName(p->FileName());
            }
            note(QString("finish %1 ").arg(tag) + names.join(" "));
        };
        worker.ScanPicDirs(&library, 1);
        c.atOnce(worker);
        // Ten passes are more than the cases need, so a scan that wrongly ran again would show up
        // as an extra event.
        for (int pass = 0; pass < 10; ++pass) {
            ASSERT_TRUE(worker.ExecutePass()) << c.name;
            // The action runs between two passes, while no scan is under way: after pass 0 the
            // rescan is taken but not begun, after pass 1 it has been run or cut short.
            if (pass == c.pass) {
                c.afterPass(worker);
            }
        }
        EXPECT_EQ(events, c.expected) << c.name;
    }
}

} // namespace
