/*
 * Checks a notifier of changes in a folder tree against real temporary folders, watched through
 * Linux inotify. The fixture turns each reported change into one line of text, so a test acts on
 * the disk, calls Read() to drain what the kernel queued, and compares the lines. Tests set the
 * roots first and then switch the notifier on. One test replaces the function that adds a watch,
 * to reach the periodic reports used when the kernel has no watches left.
 */
#include "main/work/ShellChangeNotifier.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>

// inotify queues an event before the system call that caused it returns, so each test reads
// the queue right after acting: no waiting.
namespace {

class ShellChangeNotifierTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QTemporaryDir outside;
    TShellChangeNotifier notifier;
    QStringList events;

    void SetUp() override {
        notifier.OnChange = [this](const QString& event, const QString& p1, const QString& p2) {
            events << event + " " + p1 + (p2.isEmpty() ? QString() : " -> " + p2);
        };
    }

    QString Path(const QString& relative) const { return root.path() + "/" + relative; }

    // Clears the list before draining, so what comes back belongs to the steps since the last
    // call.
    QStringList Read() {
        events.clear();
        notifier.ReadEvents();
        return events;
    }
};

TEST_F(ShellChangeNotifierTest, ReportsFilesCreatedWrittenRenamedAndDeletedInSubFolders) {
    ASSERT_TRUE(QDir().mkpath(Path("a/b")));
    notifier.SetRoots({root.path()});
    notifier.SetActive(true);

    ASSERT_TRUE(testsupport::writeFile(Path("a/b/one.jpg"), "x"));
    // Asks for the line among others, since creating and writing one file can raise several
    // events.
    EXPECT_TRUE(Read().contains("Update " + Path("a/b/one.jpg")));

    ASSERT_TRUE(QFile::rename(Path("a/b/one.jpg"), Path("a/two.jpg")));
    // Equality matters here: a move between two watched folders must come out as one rename with
    // both paths, not as a deletion and a creation.
    EXPECT_EQ(Read(), QStringList{"RenameItem " + Path("a/b/one.jpg") + " -> " + Path("a/two.jpg")});

    ASSERT_TRUE(QFile::remove(Path("a/two.jpg")));
    EXPECT_EQ(Read(), QStringList{"Delete " + Path("a/two.jpg")});
}

TEST_F(ShellChangeNotifierTest, WatchesFoldersMadeAfterTheStart) {
    notifier.SetRoots({root.path()});
    notifier.SetActive(true);
    ASSERT_TRUE(QDir().mkdir(Path("new")));
    EXPECT_EQ(Read(), QStringList{"MkDir " + Path("new")});

    ASSERT_TRUE(testsupport::writeFile(Path("new/pic.png"), "x"));
    EXPECT_TRUE(Read().contains("Update " + Path("new/pic.png")));
}

TEST_F(ShellChangeNotifierTest, NeverEntersALinkedFolder) {
    ASSERT_TRUE(QFile::link(outside.path(), Path("link")));
    notifier.SetRoots({root.path()});
    notifier.SetActive(true);
    // One watch for the root alone; following the link would make it two.
    EXPECT_EQ(notifier.WatchCount(), 1);

    ASSERT_TRUE(testsupport::writeFile(outside.path() + "/elsewhere.jpg", "x"));
    EXPECT_TRUE(Read().isEmpty());
}

TEST_F(ShellChangeNotifierTest, StoppedReportsNothingAndRestartsWithNewRoots) {
    notifier.SetRoots({root.path()});
    notifier.SetActive(true);
    notifier.SetActive(false);
    ASSERT_TRUE(testsupport::writeFile(Path("quiet.jpg"), "x"));
    EXPECT_TRUE(Read().isEmpty());

    notifier.SetRoots({outside.path()});
    notifier.SetActive(true);
    ASSERT_TRUE(testsupport::writeFile(Path("still-quiet.jpg"), "x"));
    ASSERT_TRUE(testsupport::writeFile(outside.path() + "/seen.jpg", "x"));
    EXPECT_EQ(Read().filter("Update"), QStringList{"Update " + outside.path() + "/seen.jpg"});
}

TEST_F(ShellChangeNotifierTest, FallsBackToPeriodicReportsWhenTheKernelRefusesWatches) {
    ASSERT_TRUE(QDir().mkpath(Path("a")));
    notifier.AddWatch = [](int, const QByteArray&, quint32) {
        errno = ENOSPC;
        return -1;
    };
    notifier.SetRoots({root.path()});
    EXPECT_FALSE(notifier.UsingFallback());
    notifier.SetActive(true);
    EXPECT_TRUE(notifier.UsingFallback());
    notifier.FallbackTick();
    // The tick calls OnChange directly, so the line is there without Read().
    EXPECT_EQ(events, QStringList{"Rescan " + root.path()});

    // An unreadable folder is no reason for the fallback: it has nothing the scan could read.
    notifier.SetActive(false);
    notifier.AddWatch = [](int, const QByteArray&, quint32) {
        errno = EACCES;
        return -1;
    };
    notifier.SetActive(true);
    EXPECT_FALSE(notifier.UsingFallback());
}

} // namespace
