#include "platform/files/SafeFileReplace.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

int ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

class SafeFileReplaceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString Path(const QString& name) const { return dir.filePath(name); }

    // Every entry of the folder, hidden ones too.
    QStringList Entries(const QString& folder = QString()) const {
        return QDir(folder.isEmpty() ? dir.path() : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_F(SafeFileReplaceTest, TheReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
    struct Case {
        const char* Name;
        int Before; // -1: no file yet
        std::optional<mode_t> Forced;
        int After;
    } cases[] = {{"group.txt", 0640, {}, 0640},
                 {"script.sh", 0755, {}, 0755},
                 {"new.txt", -1, {}, 0666 & ~027},
                 {"private.ini", 0644, 0600, 0600}};
    const mode_t oldMask = ::umask(027);
    for (const Case& c : cases) {
        const QString path = Path(c.Name);
        if (c.Before >= 0) {
            ASSERT_TRUE(writeFile(path, "old"));
            ::chmod(QFile::encodeName(path).constData(), mode_t(c.Before));
        }
        SafeReplaceOptions options;
        options.Mode = c.Forced;
        ReplaceFileSafely(path, "new", options);
        EXPECT_EQ(readFile(path), "new") << c.Name;
        EXPECT_EQ(ModeOf(path), c.After) << c.Name;
    }
    ::umask(oldMask);
    EXPECT_EQ(Entries(), QStringList({"group.txt", "new.txt", "private.ini", "script.sh"}));
}

TEST_F(SafeFileReplaceTest, ALinkStaysAndTheFileItLeadsToGetsTheNewBytes) {
    ASSERT_TRUE(writeFile(Path("real/photo.jpg"), "old"));
    ::chmod(QFile::encodeName(Path("real/photo.jpg")).constData(), 0604);
    // Relative links, one through another, and one that leads to no file yet.
    ASSERT_TRUE(QFile::link("real/photo.jpg", Path("first.jpg")));
    ASSERT_TRUE(QFile::link("first.jpg", Path("second.jpg")));
    ASSERT_TRUE(QFile::link("real/later.jpg", Path("dangling.jpg")));

    ReplaceFileSafely(Path("second.jpg"), "new");
    ReplaceFileSafely(Path("dangling.jpg"), "made");

    EXPECT_TRUE(QFileInfo(Path("first.jpg")).isSymLink());
    EXPECT_TRUE(QFileInfo(Path("second.jpg")).isSymLink());
    EXPECT_TRUE(QFileInfo(Path("dangling.jpg")).isSymLink());
    EXPECT_EQ(readFile(Path("real/photo.jpg")), "new");
    EXPECT_EQ(ModeOf(Path("real/photo.jpg")), 0604);
    EXPECT_EQ(readFile(Path("real/later.jpg")), "made");
    EXPECT_EQ(Entries(Path("real")), QStringList({"later.jpg", "photo.jpg"}));
    EXPECT_EQ(Entries(), QStringList({"dangling.jpg", "first.jpg", "real", "second.jpg"}));
}

// The soft file size limit stands in for a full disk while it lives; writes past it fail
// with EFBIG instead of raising SIGXFSZ. Nothing else in this test program writes meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, FOld.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        ::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    sighandler_t FOldHandler;
};

TEST_F(SafeFileReplaceTest, AFullDiskLeavesTheOldBytesAndNoTemporaryFile) {
    const QString path = Path("index.xml");
    ASSERT_TRUE(writeFile(path, "old bytes"));
    try {
        const FileSizeLimit full(4096);
        SafeFileReplace replace(path);
        replace.Write(QByteArray(64 * 1024, 'x'));
        replace.Commit();
        ADD_FAILURE() << "the replacement went through";
    } catch (const SafeFileError& e) {
        EXPECT_EQ(e.FailedStep(), SafeFileError::Step::Write);
        EXPECT_EQ(e.Error(), EFBIG);
        EXPECT_TRUE(QString::fromStdString(e.what()).startsWith("Unable to write " + path + ": "));
    }
    EXPECT_EQ(readFile(path), "old bytes");
    EXPECT_EQ(Entries(), QStringList{"index.xml"});
}

TEST_F(SafeFileReplaceTest, NoTemporaryFileIsLeftWhetherCommittedOrAbandoned) {
    const QString path = Path("download.bin");
    ASSERT_TRUE(writeFile(path, "old"));
    {
        SafeFileReplace abandoned(path, {.Suffix = QStringLiteral(".bin")});
        abandoned.Write("never");
        EXPECT_TRUE(IsReplaceTempName(QFile::encodeName(QFileInfo(abandoned.TempPath()).fileName())));
        EXPECT_EQ(Entries().size(), 2);
    }
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(Entries(), QStringList{"download.bin"});

    SafeFileReplace streamed(path);
    for (const char* piece : {"one ", "two ", "three"}) {
        streamed.Write(piece);
    }
    streamed.Commit();
    EXPECT_EQ(readFile(path), "one two three");
    EXPECT_EQ(Entries(), QStringList{"download.bin"});
}

TEST_F(SafeFileReplaceTest, BytesAnOutsideWriterPutsUnderTheTemporaryNameGoInPlace) {
    const QString path = Path("photo.jpg");
    ASSERT_TRUE(writeFile(path, "old"));
    SafeFileReplace replace(path, {.Suffix = QStringLiteral(".jpg")});
    // As the imaging library does: a file of its own renamed over the temporary name.
    ReplaceFileSafely(replace.TempPath(), "from outside");
    replace.Commit();
    EXPECT_EQ(readFile(path), "from outside");
    EXPECT_EQ(Entries(), QStringList{"photo.jpg"});
}

// A file started early (its mode set and its writing begun) and finished later: what changed
// under the temporary name after the start still gets the old file's mode and goes in place.
TEST_F(SafeFileReplaceTest, AStartedFileStillTakesTheModeAndBytesItHasAtCommit) {
    const struct {
        const char* Name;
        // After StartSync: 0 nothing, 1 more bytes through Write, 2 an outside writer's new file.
        int After;
        const char* Bytes;
    } cases[] = {
        {"plain.jpg", 0, "new"}, {"more.jpg", 1, "new and more"}, {"outside.jpg", 2, "from outside"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Path(c.Name);
        ASSERT_TRUE(writeFile(path, "old"));
        ::chmod(QFile::encodeName(path).constData(), 0644);
        SafeFileReplace replace(path, {.Suffix = QStringLiteral(".jpg")});
        replace.Write("new");
        replace.StartSync();
        if (c.After == 1) {
            replace.Write(" and more");
        } else if (c.After == 2) {
            ReplaceFileSafely(replace.TempPath(), "from outside", {.Mode = 0600});
        }
        replace.Sync();
        replace.Commit();
        EXPECT_EQ(readFile(path), c.Bytes);
        EXPECT_EQ(ModeOf(path), 0644);
    }
    EXPECT_EQ(Entries(), QStringList({"more.jpg", "outside.jpg", "plain.jpg"}));
}

// Synced as a batch, each file still goes in place whole or not at all: the old files stay until
// their commits, a file spoilt in the batch (a link took its temporary name) fails alone, and a
// file written again after the batch is synced again at its commit.
TEST_F(SafeFileReplaceTest, ABatchSyncedTogetherPutsEachFileInPlaceWholeOrNotAtAll) {
    const struct {
        const char* Name;
        bool Started;
        // 0 as synced, 1 spoilt before the batch, 2 more bytes after it.
        int Twist;
        const char* After;
    } cases[] = {{"started.jpg", true, 0, "new"},
                 {"plain.jpg", false, 0, "new"},
                 {"spoilt.jpg", true, 1, "old"},
                 {"more.jpg", true, 2, "new and more"}};
    std::vector<std::unique_ptr<SafeFileReplace>> replaces;
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFile(Path(c.Name), "old"));
        ::chmod(QFile::encodeName(Path(c.Name)).constData(), 0640);
        auto& replace = replaces.emplace_back(std::make_unique<SafeFileReplace>(Path(c.Name)));
        replace->Write("new");
        if (c.Started) {
            replace->StartSync();
        }
        if (c.Twist == 1) {
            ASSERT_TRUE(QFile::remove(replace->TempPath()));
            ASSERT_TRUE(QFile::link(Path(c.Name), replace->TempPath()));
        }
    }
    std::vector<SafeFileReplace*> batch;
    for (const auto& replace : replaces) {
        batch.push_back(replace.get());
    }
    SafeFileReplace::SyncReplacements(batch);
    for (const auto& c : cases) {
        EXPECT_EQ(readFile(Path(c.Name)), "old") << c.Name;
    }
    for (std::size_t i = 0; i < replaces.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        if (cases[i].Twist == 2) {
            replaces[i]->Write(" and more");
        }
        if (cases[i].Twist == 1) {
            EXPECT_THROW(replaces[i]->Commit(), SafeFileError);
        } else {
            replaces[i]->Commit();
            EXPECT_EQ(ModeOf(Path(cases[i].Name)), 0640);
        }
        EXPECT_EQ(readFile(Path(cases[i].Name)), cases[i].After);
    }
    replaces.clear();
    EXPECT_EQ(Entries(), QStringList({"more.jpg", "plain.jpg", "spoilt.jpg", "started.jpg"}));
}

// The open files of this process that lead to a removed file.
int RemovedFilesHeldOpen() {
    int count = 0;
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        count += fd.symLinkTarget().endsWith(QStringLiteral(" (deleted)")) ? 1 : 0;
    }
    return count;
}

// Held, the replaced file lives on (unnamed) until the replacement object goes, and not longer:
// a run over thousands of pictures must not keep one open file per picture.
TEST_F(SafeFileReplaceTest, AHeldReplacedFileGoesWithTheObject) {
    const QString path = Path("photo.jpg");
    ASSERT_TRUE(writeFile(path, "old"));
    const int before = RemovedFilesHeldOpen();
    {
        SafeFileReplace replace(path, {.HoldReplaced = true});
        replace.Write("new");
        replace.Commit();
        EXPECT_EQ(readFile(path), "new");
        EXPECT_EQ(RemovedFilesHeldOpen(), before + 1);
    }
    EXPECT_EQ(RemovedFilesHeldOpen(), before);
    {
        SafeFileReplace plain(path);
        plain.Write("newer");
        plain.Commit();
        EXPECT_EQ(RemovedFilesHeldOpen(), before);
    }
    EXPECT_EQ(Entries(), QStringList{"photo.jpg"});
}

TEST_F(SafeFileReplaceTest, TheTargetRulesRefuseAFileThatVanishedOrOneThatAppeared) {
    ASSERT_TRUE(writeFile(Path("existing.jpg"), "there"));
    SafeFileReplace vanishing(Path("vanishing.jpg"), {.Rule = SafeTargetRule::MustExist});
    vanishing.Write("x");
    SafeFileReplace backup(Path("existing.jpg"), {.Rule = SafeTargetRule::MustNotExist});
    backup.Write("x");
    for (SafeFileReplace* replace : {&vanishing, &backup}) {
        try {
            replace->Commit();
            ADD_FAILURE() << replace->TargetPath().toStdString();
        } catch (const SafeFileError& e) {
            EXPECT_EQ(e.FailedStep(), SafeFileError::Step::Commit);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(Path("vanishing.jpg")));
    EXPECT_EQ(readFile(Path("existing.jpg")), "there");
    ReplaceFileSafely(Path("fresh.jpg"), "new", {.Rule = SafeTargetRule::MustNotExist});
    EXPECT_EQ(readFile(Path("fresh.jpg")), "new");
}

// New bytes made from a file as it was read replace only that file, unchanged: another program
// that put a file in its place, or wrote in it, keeps its bytes; a link is never followed.
TEST_F(SafeFileReplaceTest, AReplacementOfAnUnchangedFileRefusesAFileThatChangedOrALink) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> meanwhile;
        bool replaced;
    };
    const Case cases[] = {
        {"unchanged", [](const QString&) {}, true},
        {"turned by another program", [](const QString& path) { ReplaceFileSafely(path, "theirs"); }, false},
        {"written in place",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("!");
         },
         false},
        {"removed", [](const QString& path) { QFile::remove(path); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path("picture.jpg");
        ASSERT_TRUE(writeFile(path, "ours"));
        SafeFileReplace replace(path, {.Unchanged = RegularFileIdentity(path)});
        replace.Write("turned");
        c.meanwhile(path);
        const QByteArray before = readFile(path);
        try {
            replace.Commit();
            EXPECT_TRUE(c.replaced);
            EXPECT_EQ(readFile(path), "turned");
        } catch (const SafeFileError& e) {
            EXPECT_FALSE(c.replaced);
            EXPECT_EQ(e.Error(), ESTALE);
            EXPECT_TRUE(QString(e.what()).contains("it changed while the new file was made")) << e.what();
            EXPECT_EQ(readFile(path), before);
        }
        QFile::remove(path);
    }
    ASSERT_TRUE(writeFile(Path("elsewhere.jpg"), "outside"));
    ASSERT_TRUE(QFile::link(Path("elsewhere.jpg"), Path("link.jpg")));
    EXPECT_FALSE(RegularFileIdentity(Path("link.jpg")));
    {
        SafeFileReplace throughLink(Path("link.jpg"),
                                    {.Unchanged = RegularFileIdentity(Path("elsewhere.jpg"))});
        throughLink.Write("turned");
        EXPECT_THROW(throughLink.Commit(), SafeFileError);
    }
    EXPECT_EQ(readFile(Path("elsewhere.jpg")), "outside");
    EXPECT_TRUE(QFileInfo(Path("link.jpg")).isSymLink());
    EXPECT_EQ(Entries(), QStringList({"elsewhere.jpg", "link.jpg"}));
}

TEST_F(SafeFileReplaceTest, OnlyOldRegularFilesOfTheExactTemporaryFormAreStale) {
    const auto now = std::chrono::system_clock::now() + std::chrono::hours(1);
    struct Case {
        const char* Name;
        bool Link;
        bool Removed;
    } cases[] = {{".am-0f8fad5b-d9cb-469f-a165-70867728950e.jpg", false, true},
                 {".am-0F8FAD5B-D9CB-469F-A165-70867728950E", false, true},
                 {".am-0f8fad5b-d9cb-469f-a165-70867728950e.jpg.Ab12Cd", false, true},
                 {".am-0f8fad5b-d9cb-469f-a165-70867728950f.jpg", true, false},
                 {".am-notes.txt", false, false},
                 {".am-0f8fad5b-d9cb-469f-a165-70867728950e.jpg~", false, false},
                 {"am-0f8fad5b-d9cb-469f-a165-70867728950e", false, false}};
    for (const Case& c : cases) {
        if (c.Link) {
            ASSERT_TRUE(writeFile(Path("kept.jpg"), "x"));
            ASSERT_TRUE(QFile::link("kept.jpg", Path(c.Name)));
        } else {
            ASSERT_TRUE(writeFile(Path(c.Name), "x"));
        }
    }
    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    for (const Case& c : cases) {
        EXPECT_EQ(RemoveStaleReplaceTemp(folder, c.Name, now), c.Removed) << c.Name;
        EXPECT_EQ(QFileInfo::exists(Path(c.Name)) || QFileInfo(Path(c.Name)).isSymLink(), !c.Removed)
            << c.Name;
    }
    ::close(folder);
}

// A folder no scan walks (a device's) is swept whole: stale files at any depth go, young ones
// and the files a link leads to stay.
TEST_F(SafeFileReplaceTest, ASweepRemovesStaleTemporaryFilesBelowAFolderWithoutFollowingLinks) {
    const QString stale = ".am-0f8fad5b-d9cb-469f-a165-70867728950e.jpg";
    const QString other = dir.path() + "-other";
    QDir().mkpath(other);
    ASSERT_TRUE(writeFile(other + "/" + stale, "x"));
    for (const QString& sub : {QString("card"), QString("card/DCIM/100CAM"), QString("card/Ndx")}) {
        QDir().mkpath(Path(sub));
        ASSERT_TRUE(writeFile(Path(sub + "/" + stale), "x"));
    }
    ASSERT_TRUE(QFile::link(other, Path("card/away")));
    const auto now = std::chrono::system_clock::now();
    EXPECT_EQ(RemoveStaleReplaceTemps(Path("card"), now), 0) << "young: a copy may still be writing it";
    EXPECT_EQ(RemoveStaleReplaceTemps(Path("card"), now + std::chrono::minutes(11)), 3);
    EXPECT_FALSE(QFileInfo::exists(Path("card/DCIM/100CAM/" + stale)));
    EXPECT_TRUE(QFileInfo::exists(other + "/" + stale));
    QDir(other).removeRecursively();
}

} // namespace
