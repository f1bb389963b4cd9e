/*
 * Exercises the error log through the bytes, permissions and folders it leaves on disk. The log's
 * settings are globals (file name, clock, folder to make), so the fixture points the name into a
 * temporary folder and freezes the clock before a test, and undoes both afterwards. Tests then log
 * and compare the whole file byte for byte. The default-log test runs outside the fixture and
 * reads the untouched default name, so it relies on the fixture having restored it.
 */
#include "Library/Utils/core/errors/ErrorLog.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class ErrorLogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // Saved before the override, because LogFileName outlives the test and a later test
        // compares it with the default.
        SavedName = LogFileName;
        LogFileName = Dir.filePath("Ambrelis.log");
        // Day and month differ, so a header that swapped them would show.
        LogClock = [] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); };
    }
    void TearDown() override {
        LogFileName = SavedName;
        LogClock = nullptr;
    }
    QByteArray Log() const { return testsupport::readFile(LogFileName); }

    QTemporaryDir Dir;
    QString SavedName;
};

// Gives the permissions of the path itself, since lstat does not follow links. The mask drops the
// file type and keeps setuid, setgid and sticky, so a match with 0600 also shows those three to be
// off. If lstat fails, the zeroed struct gives 0.
mode_t LogModeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST_F(ErrorLogFixture, EntryWithoutHeaderIsTheTextAndOneLineEnd) {
    AddToLog(QString::fromUtf8("first\r\nsecond ü"));
    AddToLogFile(QStringLiteral("third"), false);
    EXPECT_EQ(Log(), QByteArray("first\r\nsecond \xC3\xBC\r\nthird\r\n"));
}

TEST_F(ErrorLogFixture, HeaderIsAnEmptyLineThenTheTimeBetweenEqualsSigns) {
    AddToLogFile(QStringLiteral("Save failed"), true);
    AddToLogFile(QString(), true);
    EXPECT_EQ(Log(), QByteArray("\r\n================ 07:08:09 05/03/2024 =====================\r\n"
                                "Save failed\r\n"
                                "\r\n================ 07:08:09 05/03/2024 =====================\r\n"
                                "\r\n"));
}

TEST_F(ErrorLogFixture, FormatLogTimeIsA24HourClockThenDayMonthYear) {
    LogClock = [] { return QDateTime(QDate(987, 12, 31), QTime(23, 59, 58)); };
    EXPECT_EQ(FormatLogTime(), QStringLiteral("23:59:58 31/12/0987"));
}

TEST_F(ErrorLogFixture, EmptyFileNameWritesNothing) {
    LogFileName.clear();
    AddToLogFile(QStringLiteral("x"), true);
    EXPECT_TRUE(QDir(Dir.path()).isEmpty());
}

TEST_F(ErrorLogFixture, NewLogIsPrivateToTheUser) {
    AddToLog(QStringLiteral("x"));
    // A plain create with mode 0666 under a umask of 022 would give 0644, so this mode has to be
    // asked for.
    EXPECT_EQ(LogModeOf(LogFileName), mode_t(0600));
}

// A link planted at the log's name must not redirect the entry into another file.
TEST_F(ErrorLogFixture, LinkAtTheLogNameIsNotFollowedAndTheCallReturns) {
    const QString target = Dir.filePath("victim");
    ASSERT_TRUE(testsupport::writeFile(target, "keep"));
    ASSERT_TRUE(QFile::link(target, LogFileName));
    AddToLogFile(QStringLiteral("x"), true);
    EXPECT_EQ(testsupport::readFile(target), QByteArray("keep"));
}

TEST_F(ErrorLogFixture, UnwritableLogNamesDropTheEntryWithoutBlocking) {
    LogFileName = Dir.filePath("missing/Ambrelis.log");
    AddToLog(QStringLiteral("x"));
    EXPECT_FALSE(QFileInfo::exists(LogFileName));
    LogFileName = Dir.path(); // a folder
    AddToLog(QStringLiteral("x"));
    LogFileName = Dir.filePath("fifo"); // no reader: opening it for writing would block
    ASSERT_EQ(::mkfifo(QFile::encodeName(LogFileName).constData(), 0600), 0);
    AddToLogFile(QStringLiteral("x"), true);
}

TEST_F(ErrorLogFixture, TheNamedFolderIsMadeWithTheFirstEntryOnly) {
    // Two levels are missing here, one Corvane inside the other, so both have to be made.
    const QString folder = Dir.filePath("Corvane/Corvane/");
    LogFolderMadeOnFirstEntry = folder;
    LogFileName = folder + "ambrelis.log";
    EXPECT_FALSE(QFileInfo::exists(folder)) << "nothing logged, no folder";
    AddToLog(QStringLiteral("x"));
    EXPECT_EQ(testsupport::readFile(LogFileName), QByteArray("x\r\n"));
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther), 0);
    // TearDown does not reset this global, so a value left here would reach later tests. The
    // checks above are EXPECT ones, which do not return, so this line is reached even when they
    // fail.
    LogFolderMadeOnFirstEntry.clear();
}

TEST_F(ErrorLogFixture, ConcurrentWritersNeverInterleaveEntries) {
    const QString line(300, u'a');
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // The number t is copied because the loop changes it while threads run. The line is shared
        // by reference, which holds because the threads are joined before it goes out of scope.
        writers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                AddToLog(QString::number(t) + line + QString::number(t));
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    const QList<QByteArray> entries = Log().split('\n');
    ASSERT_EQ(entries.size(), 801); // 800 entries and what follows the last line end
    for (qsizetype i = 0; i < 800; ++i) {
        // Split at the line feed, an entry is a digit, 300 letters, the same digit and a carriage
        // return: 1 + 300 + 1 + 1 = 303 bytes, with the closing digit at size - 2. A torn entry
        // would break the length or pair two different digits.
        const QByteArray& e = entries[i];
        ASSERT_EQ(e.size(), 303) << i;
        ASSERT_EQ(e.front(), e[e.size() - 2]) << i;
        ASSERT_EQ(e.back(), '\r') << i;
    }
}

TEST(ErrorLogDefault, DefaultLogLivesInAPrivateStateFolder) {
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    ASSERT_FALSE(state.isEmpty()); // set by the test main
    EXPECT_EQ(DefaultLogFileName(), state + "/Ambrelis/Ambrelis.log");
    EXPECT_EQ(LogFileName, DefaultLogFileName());
    AddToLog(QStringLiteral("first"));
    // Holds only if nothing was logged to the default file before this test.
    EXPECT_EQ(testsupport::readFile(LogFileName), QByteArray("first\r\n"));
    EXPECT_EQ(LogModeOf(state + "/Ambrelis"), mode_t(0700));
    EXPECT_FALSE(LogFileName.startsWith(QDir::tempPath() + "/Ambrelis"));
}

TEST(ErrorLogDefault, APrivateTemporaryLogIsNoFixedNameInTheSharedTempFolder) {
    const QString name = PrivateTempLogFileName(QStringLiteral("ambrelis.log"));
    const QString folder = QFileInfo(name).absolutePath();
    EXPECT_EQ(QFileInfo(name).fileName(), "ambrelis.log");
    EXPECT_NE(QDir::cleanPath(folder), QDir::cleanPath(QDir::tempPath()));
    EXPECT_EQ(LogModeOf(folder), mode_t(0700));
    EXPECT_EQ(QFileInfo(folder).ownerId(), ::getuid());
}

TEST_F(ErrorLogFixture, CaughtExceptionIsLoggedWithItsContextWhateverItsType) {
    try {
        throw std::runtime_error("disk gone");
    } catch (...) {
        // The call gets no exception argument, so it has to stand inside the catch block, where
        // the current exception can still be found. An int carries no message, hence the fixed
        // text below.
        AddCaughtToLog(QStringLiteral("Save: "));
    }
    try {
        throw 42;
    } catch (...) {
        AddCaughtToLog(QStringLiteral("Load: "));
    }
    EXPECT_EQ(Log(), QByteArray("Save: disk gone\r\nLoad: unknown exception\r\n"));
}
