/*
 * Tests file helpers against a real file system and name helpers on plain strings. Tests with the
 * LibUtilsFiles fixture work in a temporary folder of their own, filling it with Touch and with
 * direct system calls for links, modes and locks. The others need no such folder, as they treat
 * paths as text or use the program's temporary directory. Several cases pin what happens to
 * symbolic links, hidden entries and missing files, where a careless change could lose data.
 */
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "common/QStringPrinter.h"
#include "common/UnprivilegedRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A new fixture object is built for each test, so each starts with an empty folder, which
// QTemporaryDir removes at the end.
class LibUtilsFiles : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return FDir.filePath(name); }
    // Creates missing parent folders first and replaces any old content. A failed ASSERT in here
    // returns from Touch alone; the calling test carries on with the failure recorded.
    void Touch(const QString& name, const QByteArray& data = "x") const {
        QDir().mkpath(QFileInfo(Path(name)).path());
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Gives the bytes that system calls expect. The result is a temporary, so constData() may be
    // used just within the same statement.
    static QByteArray Native(const QString& p) { return QFile::encodeName(p); }
    QTemporaryDir FDir;
};

// Returns the permission bits without the file type. The structure starts zeroed, so a path that
// cannot be read gives 0.
int ModeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return int(st.st_mode & 0777);
}

} // namespace

TEST_F(LibUtilsFiles, MakeUniqueFilenameCountsWithTwoDigits) {
    const QString name = Path("b.jpg");
    // A free name comes back unchanged; numbering starts once it is taken.
    EXPECT_EQ(MakeUniqueFilename(name, "_"), name);
    Touch("b.jpg");
    Touch("b_01.jpg");
    EXPECT_EQ(MakeUniqueFilename(name, "_"), Path("b_02.jpg"));
    for (int i = 2; i <= 9; ++i) {
        Touch(QString("b_0%1.jpg").arg(i));
    }
    // With 01 to 09 taken the next number is 10, so the padding to two digits adds no third.
    EXPECT_EQ(MakeUniqueFilename(name, "_"), Path("b_10.jpg"));
    // A folder or a dangling link under the name takes it as well.
    QDir().mkdir(Path("b_10.jpg"));
    // The link's target does not exist. A check that follows links would call this name free,
    // although a file cannot be newly created there without touching the link.
    ASSERT_EQ(::symlink("/nowhere", Native(Path("b_11.jpg")).constData()), 0);
    EXPECT_EQ(MakeUniqueFilename(name, "_"), Path("b_12.jpg"));
    EXPECT_EQ(MakeUniqueNumberedFilename(FDir.path() + "/", "x", ""), Path("x0.TMP"));
    Touch("x0.TMP");
    // The number is looked for per extension: x0.TMP is taken, but x0.dat is still free. An empty
    // extension means ".TMP".
    EXPECT_EQ(MakeUniqueNumberedFilename(FDir.path() + "/", "x", ".dat"), Path("x0.dat"));
    EXPECT_EQ(MakeUniqueNumberedFilename(FDir.path() + "/", "x", ""), Path("x1.TMP"));
}

TEST(LibUtilsFileNames, MakeValidFilenameNeverNamesAFolderOrItsParent) {
    // Outer blanks are dropped and each forbidden or control character becomes one underscore,
    // nine for nine in the second row. A result that would be empty, "." or ".." becomes "_". The
    // literal with \x01 is split because the "b" after it would otherwise be read as part of the
    // hex number.
    struct Case {
        QString in, out;
    } cases[] = {
        {" a:b? ", "a_b_"},
        {"/\\:*?\"<>|", "_________"},
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        {"  ..  ", "_"},
        {"../etc", ".._etc"},
        {QString("a\x01"
                 "b\x7f"),
         "a_b_"},
        {"tab\there", "tab_here"},
        {"Été 2008", "Été 2008"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeValidFilename(c.in), c.out) << c.in.toStdString();
        // Whatever goes in, the result has to pass the validity check as well.
        EXPECT_TRUE(IsValidFilename(MakeValidFilename(c.in)));
    }
    EXPECT_FALSE(IsValidFilename("a?b"));
    EXPECT_FALSE(IsValidFilename(".."));
    EXPECT_FALSE(IsValidFilename("new\nline"));
    EXPECT_TRUE(IsValidFilename(".hidden"));
}

TEST(LibUtilsFileNames, FolderRelationsCompareExactly) {
    // "/Photos2008" would pass a plain prefix comparison, so the match must end at a separator. A
    // folder counts as being under itself. ".." is resolved first: "/a/../b" is "/b" and so not
    // under "/a". An empty folder contains nothing, not even an empty path.
    struct Case {
        const char* path;
        const char* folder;
        bool sub;
    } cases[] = {
        {"/Photos/2008", "/Photos", true},
        {"/Photos/2008", "/Photos/", true},
        {"/Photos2008", "/Photos", false},
        {"/Photos", "/Photos", true},
        {"/photos/2008", "/Photos", false}, // Linux names differ by case
        {"/Photos", "/Photos/2008", false},
        {"C:\\Photos\\2008", "C:\\Photos", true},
        {"/a/b/../c", "/a", true},
        {"/a/../b", "/a", false},
        {"/anything", "/", true},
        {"", "", false},
        {"/a", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsASubDir(c.path, c.folder), c.sub) << c.path << " under " << c.folder;
    }
    EXPECT_TRUE(SameFolder("/a/b/", "/a/b"));
    EXPECT_TRUE(SameFolder("/a/./b", "/a/c/../b/"));
    EXPECT_FALSE(SameFolder("/a/B", "/a/b"));
    EXPECT_TRUE(IsFileInFolder("/a/b/c.jpg", "/a/b/"));
    // Only direct members count here, whereas IsASubDir accepts any depth.
    EXPECT_FALSE(IsFileInFolder("/a/b/c/d.jpg", "/a/b"));
    EXPECT_FALSE(IsFileInFolder("/a/B/c.jpg", "/a/b"));
    // The separator after the base goes too, which leaves a relative path.
    EXPECT_EQ(RemoveBasePath("/lib/base", "/lib/base/sub/x.jpg"), "sub/x.jpg");
    EXPECT_EQ(GetParentFolder("/a/b/c"), "/a/b");
}

TEST(LibUtilsFileNames, NamePartsAcceptEitherSeparator) {
    EXPECT_EQ(ExtractFileExt("photo.jpg.bak"), ".bak");
    // The point belongs to the folder, so the file has no extension.
    EXPECT_EQ(ExtractFileExt("/a.b/photo"), "");
    EXPECT_EQ(ExtractFileName("sub\\x.jpg"), "x.jpg");
    EXPECT_EQ(ExtractFilePath("/a/b/x.jpg"), "/a/b/");
    EXPECT_EQ(ChangeFileExt("/a/x.jpg", ".lnk"), "/a/x.lnk");
    // Stored paths use backslashes, and this pair of functions converts in opposite directions.
    EXPECT_EQ(StoredPathToOsPath("2008\\June\\a.jpg"), "2008/June/a.jpg");
    EXPECT_EQ(OsPathToStoredPath("2008/June/a.jpg"), "2008\\June\\a.jpg");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a//"), "/a");
}

TEST(LibUtilsFileNames, SystemFoldersAreRecognised) {
    EXPECT_TRUE(IsSkippedSystemFolder("/media/usb/System Volume Information"));
    EXPECT_TRUE(IsSkippedSystemFolder("RECYCLED"));
    EXPECT_TRUE(IsSkippedSystemFolder("/media/usb/.Trash-1000"));
    EXPECT_TRUE(IsSkippedSystemFolder("/home/u/lost+found"));
    // The folder's whole name has to match, not just its beginning.
    EXPECT_FALSE(IsSkippedSystemFolder("/home/u/Pictures/Recycled art"));
    EXPECT_TRUE(IsProgramOrWindowsFolder("/usr/share/pixmaps"));
    // The Windows folder is recognised below a mount point too, not just at the start of the path.
    EXPECT_TRUE(IsProgramOrWindowsFolder("/mnt/win/Program Files/Maker"));
    EXPECT_FALSE(IsProgramOrWindowsFolder("/home/u/Pictures"));
    EXPECT_FALSE(IsProgramOrWindowsFolder("/usrdata/Pictures"));
}

TEST_F(LibUtilsFiles, CountingStopsPastTheLimitAndSeesHiddenFiles) {
    for (int i = 0; i < 5; ++i) {
        Touch(QString("five/f%1.jpg").arg(i));
    }
    // Counting stops at one past the limit: 2 of the 5 files are enough to know that there is more
    // than 1. A limit of 0 counts them all.
    EXPECT_EQ(CountFolderEntries(Path("five"), true, true, 1), 2);
    EXPECT_EQ(CountFolderEntries(Path("five"), true, true, 0), 5);
    Touch("hidden/.only");
    EXPECT_FALSE(IsFolderEmpty(Path("hidden")));
    QDir().mkpath(Path("empty/sub"));
    // The second argument decides whether folders count: "sub" is the single entry, giving 0
    // without folders and 1 with them.
    EXPECT_EQ(CountFolderEntries(Path("empty"), false, true, 0), 0);
    EXPECT_EQ(CountFolderEntries(Path("empty"), true, true, 0), 1);
    // A link to a folder is one entry; the walk does not enter it.
    QDir().mkpath(Path("links"));
    ASSERT_EQ(::symlink(Native(Path("five")).constData(), Native(Path("links/five")).constData()), 0);
    EXPECT_EQ(CountFolderEntries(Path("links"), true, true, 0), 1);
    // A missing folder counts as 0 and raises no error.
    EXPECT_EQ(CountFolderEntries(Path("missing"), true, true, 0), 0);
}

TEST_F(LibUtilsFiles, DeleteFolderTreeRemovesEverythingButLinkTargets) {
    Touch("outside/keep.jpg");
    Touch("tree/a.jpg");
    Touch("tree/.hidden");
    Touch("tree/sub/deeper/b.jpg");
    // The folder of this file then gets mode 0500. Without write permission an ordinary user
    // cannot remove entries from it, so the deletion has to change the mode first.
    Touch("tree/locked/c.jpg");
    ::chmod(Native(Path("tree/locked")).constData(), 0500);
    // Both links lead out of the tree. Following either one would destroy outside/keep.jpg, which
    // is checked after each deletion.
    ASSERT_EQ(::symlink(Native(Path("outside")).constData(), Native(Path("tree/link")).constData()), 0);
    ASSERT_EQ(::symlink(Native(Path("outside/keep.jpg")).constData(),
                        Native(Path("tree/sub/file-link")).constData()),
              0);

    // With false the contents go but the folder itself stays; with true, further down, it goes as
    // well.
    EXPECT_TRUE(DeleteFolderTree(Path("tree"), false));
    EXPECT_TRUE(QDir(Path("tree")).exists());
    EXPECT_EQ(CountFolderEntries(Path("tree"), true, true, 0), 0);
    EXPECT_TRUE(QFile::exists(Path("outside/keep.jpg")));

    Touch("tree/again.jpg");
    EXPECT_TRUE(DeleteFolderTree(Path("tree") + "/", true));
    EXPECT_FALSE(QDir(Path("tree")).exists());
    EXPECT_TRUE(QFile::exists(Path("outside/keep.jpg")));

    // Asked to delete a link to a folder: the link goes, the folder stays whole.
    ASSERT_EQ(::symlink(Native(Path("outside")).constData(), Native(Path("alias")).constData()), 0);
    EXPECT_TRUE(DeleteFolderTree(Path("alias"), true));
    // isSymLink looks at the link itself, so this fails if the link was left behind.
    EXPECT_FALSE(QFileInfo(Path("alias")).isSymLink());
    EXPECT_TRUE(QFile::exists(Path("outside/keep.jpg")));
}

TEST_F(LibUtilsFiles, SizesComeFromTheExactEntry) {
    Touch("photo.jpg", "0123456789");
    EXPECT_EQ(GetFileSize64(Path("photo.jpg")), 10);
    // The name is taken literally: a pattern that would match photo.jpg gives -1, the same as a
    // missing file.
    EXPECT_EQ(GetFileSize64(Path("*.jpg")), -1);
    EXPECT_EQ(GetFileSize64(Path("PHOTO.JPG")), -1);
    EXPECT_EQ(GetFileSize64(Path("missing")), -1);
    EXPECT_TRUE(SafeFileExists(Path("photo.jpg")));
    EXPECT_FALSE(SafeFileExists(FDir.path()));
    EXPECT_TRUE(SafeDirectoryExists(FDir.path()));
    EXPECT_FALSE(SafeDirectoryExists(Path("photo.jpg")));

    // The waiting is passed in as a function, so the test counts the pauses without spending the
    // time.
    int waits = 0;
    EXPECT_THROW(GetFileSizeRetry(Path("late.jpg"),
                                  [&](int ms) {
                                      EXPECT_EQ(ms, 100);
                                      ++waits;
                                  }),
                 ECvException);
    // Five waits of 100 ms, half a second in all, before it gives up and throws.
    EXPECT_EQ(waits, 5);
    waits = 0;
    const qint64 size = GetFileSizeRetry(Path("late.jpg"), [&](int) {
        // The file appears during the second wait, so the next attempt reads its 3 bytes and no
        // further wait follows.
        if (++waits == 2) {
            Touch("late.jpg", "abc");
        }
    });
    EXPECT_EQ(size, 3);
    EXPECT_EQ(waits, 2);
}

TEST_F(LibUtilsFiles, FileDatesRoundTripInLocalTimeAndUtc) {
    Touch("dated.jpg", "abc");
    const TDateTime local = EncodeDate(2007, 7, 14) + EncodeTime(15, 20, 10);
    SetFileDate(Path("dated.jpg"), local);
    EXPECT_TRUE(DateTimesEqual(GetFileDate(Path("dated.jpg")), local));
    // The same time stamp read as UTC must equal the local time after conversion.
    EXPECT_TRUE(DateTimesEqual(GetFileWriteTimeUtc(Path("dated.jpg")), LocalToUtcDateTime(local)));
    qint64 size = 0;
    TDateTime write = 0, created = 0;
    GetFileSizeAndTimesUtc(Path("dated.jpg"), size, write, created);
    EXPECT_EQ(size, 3);
    EXPECT_TRUE(DateTimesEqual(write, LocalToUtcDateTime(local)));
    // The creation time is not set by SetFileDate, so any real date will do.
    EXPECT_GT(created, 0);
    // The variables still hold values from the call above; the zeros show that a missing file
    // overwrites them.
    GetFileSizeAndTimesUtc(Path("missing"), size, write, created);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(write, 0);
    try {
        SetFileDate(Path("missing"), local);
        FAIL();
    } catch (const ECvException& e) {
        EXPECT_TRUE(e.Message().startsWith("Unable to SetFileDate: "));
    }
}

TEST_F(LibUtilsFiles, ReadOnlyMeansNotWritableByThisUser) {
    Touch("ro.jpg");
    EXPECT_FALSE(IsFileReadOnly(Path("ro.jpg")));
    // A missing file cannot be written and so counts as read-only.
    EXPECT_TRUE(IsFileReadOnly(Path("missing.jpg")));
    // Root may write any file.
    const auto run = testsupport::RunAsUnprivilegedUser(FDir.path(), [&] {
        ::chmod(Native(Path("ro.jpg")).constData(), 0444);
        EXPECT_TRUE(IsFileReadOnly(Path("ro.jpg")));
        EXPECT_TRUE(ClearReadOnly(Path("ro.jpg")));
        EXPECT_FALSE(IsFileReadOnly(Path("ro.jpg")));
    });
    // The checks above run inside RunAsUnprivilegedUser; its result is tested here so that their
    // failures count in this test.
    EXPECT_TRUE(run.Passed) << run.Failures;
}

TEST_F(LibUtilsFiles, LockedMeansAnotherHolderHasALock) {
    Touch("db.sq3");
    EXPECT_FALSE(IsFileLocked(Path("db.sq3")));
    EXPECT_FALSE(IsFileLocked(Path("missing")));
    // The test itself plays the other holder: this descriptor has to stay open, since closing it
    // would drop the lock.
    const int fd = ::open(Native(Path("db.sq3")).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(IsFileLocked(Path("db.sq3")));
    ::flock(fd, LOCK_UN);
    // The flock lock was released just before, so the next check depends on this second kind
    // alone. An F_OFD lock belongs to the open file and conflicts even within one process, which
    // an ordinary F_SETLK lock would not. The zeroed length covers the file to its end.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    EXPECT_TRUE(IsFileLocked(Path("db.sq3")));
    ::close(fd);
    EXPECT_FALSE(IsFileLocked(Path("db.sq3")));
}

TEST(LibUtilsTempFiles, TemporaryFilesArePrivateAndNew) {
    const QString dir = GetTempDirectory();
    EXPECT_TRUE(dir.endsWith('/'));
    // Mode 0700 keeps other users out of the folder, and the file below has 0600.
    EXPECT_EQ(ModeOf(dir), 0700);
    EXPECT_EQ(ForceTempDirectory(), dir);
    const QString a = TemporaryFilename("ZMF");
    // The first call has already created its file, so the same prefix must lead to another name.
    const QString b = TemporaryFilename("ZMF");
    EXPECT_NE(a, b);
    EXPECT_TRUE(ExtractFileName(a).startsWith("ZMF"));
    EXPECT_TRUE(a.startsWith(dir));
    EXPECT_EQ(GetFileSize64(a), 0);
    EXPECT_EQ(ModeOf(a), 0600);
    // A prefix containing a path must not lead out of the temporary folder.
    EXPECT_TRUE(TemporaryFilename("../escape").startsWith(dir));
    const QString g = GuidTempFilename(".jpg");
    EXPECT_TRUE(g.startsWith(dir + "{"));
    EXPECT_TRUE(g.endsWith("}.jpg"));
    EXPECT_FALSE(ExtractFileName(GuidTempFilename("")).contains('.'));
    EXPECT_EQ(GetTempSubFolder("show"), dir + "show/");
    // An empty name adds no second slash.
    EXPECT_EQ(GetTempSubFolder(""), dir);
}

TEST_F(LibUtilsFiles, TextFilesEndLinesWithCrLf) {
    EXPECT_EQ(LoadTextFile(Path("missing.txt")), "");
    SaveTextFile(Path("t.txt"), "Été", false);
    // True appends and false replaces. Each call ends its text with CR LF, so two calls give two
    // complete lines.
    SaveTextFile(Path("t.txt"), "two", true);
    EXPECT_EQ(LoadTextFile(Path("t.txt")), "Été\r\ntwo\r\n");
    SaveTextFile(Path("t.txt"), "new", false);
    EXPECT_EQ(LoadTextFile(Path("t.txt")), "new\r\n");
    try {
        SaveTextFile(Path("no/such/folder/t.txt"), "x", false);
        FAIL();
    } catch (const ECvException& e) {
        EXPECT_TRUE(e.Message().startsWith("SaveTextFile Failed: "));
        // The message ends with the path in brackets, so the user can tell which file failed.
        EXPECT_TRUE(e.Message().endsWith(" (" + Path("no/such/folder/t.txt") + ")"));
    }
}

TEST_F(LibUtilsFiles, ShortcutsAreSymbolicLinksThatReplaceOldOnes) {
    Touch("a.jpg");
    Touch("b.jpg");
    CreateLink(Path("a.jpg"), Path("pic.lnk"), "first");
    EXPECT_EQ(QFileInfo(Path("pic.lnk")).symLinkTarget(), Path("a.jpg"));
    // The name is already taken by the first link, and symlink() refuses an existing name, so the
    // old link has to make way.
    CreateLink(Path("b.jpg"), Path("pic.lnk"), "");
    EXPECT_EQ(QFileInfo(Path("pic.lnk")).symLinkTarget(), Path("b.jpg"));
    try {
        CreateLink(Path("a.jpg"), Path("no/folder/pic.lnk"), "");
        FAIL();
    } catch (const ECvException& e) {
        EXPECT_EQ(e.Message(), "CreateLink: Unable to save link");
    }
}

TEST_F(LibUtilsFiles, AssociatedProgramIsTheDesktopDefault) {
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(apps);
    QFile desktop(apps + "/test-viewer.desktop");
    ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
    desktop.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=/opt/viewer/bin/view %f\n");
    // Closing writes the buffered text out before the lookup reads the file.
    desktop.close();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(config);
    QFile list(config + "/mimeapps.list");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // Another program is listed as an added association, so the test fails if that section is
    // preferred to the default one.
    list.write("[Added Associations]\nimage/jpeg=other.desktop;\n[Default "
               "Applications]\nimage/jpeg=test-viewer.desktop;\n");
    list.close();
    // The result is the program from the Exec line without its %f. The picture does not exist, so
    // its type has to come from the name.
    EXPECT_EQ(GetAssociatedProgram(Path("holiday.jpg")), "/opt/viewer/bin/view");
    // These files lie outside the fixture's temporary folder and have to be removed by hand, or
    // later lookups would still find them.
    QFile::remove(config + "/mimeapps.list");
    QFile::remove(apps + "/test-viewer.desktop");
}
