/*
 * Checks how files are opened while another holder has them locked: the stream tries again up to a
 * given number of times, waiting between attempts. The fixture replaces the wait with a counter,
 * so no test sleeps, and onWait lets a test change the lock between two attempts. The locks are
 * taken with flock on a separate open file description, so they conflict even inside one process.
 * The last test loads a file into a memory stream.
 */
#include "Library/Utils/core/streams/LibFileStream.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Another holder of the file: its own open file description with a lock, as another process has.
class Holder {
public:
    // LOCK_NB makes a conflicting lock fail at once instead of blocking the test.
    Holder(const QString& path, int lock) : FFd(::open(QFile::encodeName(path).constData(), O_RDONLY)) {
        EXPECT_EQ(::flock(FFd, lock | LOCK_NB), 0);
    }
    ~Holder() { Release(); }
    void Release() {
        if (FFd >= 0) {
            ::close(FFd);
            // Closing the descriptor drops the lock. The -1 makes the destructor's second call do
            // nothing; otherwise it could close a descriptor that has since been given the same
            // number.
            FFd = -1;
        }
    }

private:
    int FFd;
};

class LibFileStreamTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file = dir.path() + "/index.xml";
    int waits = 0;
    std::function<void()> onWait;

    void SetUp() override {
        testsupport::writeFile(file, "content");
        TSafeFileStream::SetRetryWait([this](int ms) {
            EXPECT_EQ(ms, 250);
            ++waits;
            if (onWait) {
                onWait();
            }
        });
    }
    // The wait function is set for the whole class and captures this fixture, so it has to be
    // cleared before the fixture is destroyed.
    void TearDown() override { TSafeFileStream::SetRetryWait({}); }
};

TEST_F(LibFileStreamTest, HeldFileOpensOnALaterAttempt) {
    Holder writer(file, LOCK_EX);
    onWait = [&] {
        // The lock goes during the eighth wait, so the ninth attempt opens the file and the count
        // stays at 8.
        if (waits == 8) { // about two seconds
            writer.Release();
        }
    };
    TSafeFileStream stream(file, fmOpenRead | fmShareDenyNone, 40);
    EXPECT_EQ(stream.readAll(), "content");
    EXPECT_EQ(waits, 8);
}

TEST_F(LibFileStreamTest, FileHeldThroughoutFailsAfterAllAttempts) {
    Holder writer(file, LOCK_EX);
    try {
        TSafeFileStream stream(file, fmOpenRead | fmShareDenyNone, 40);
        ADD_FAILURE() << "opened a held file";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "Tried 40 times to access : " + file + " - Error " + SharingViolationText);
    }
    // Waits lie only between attempts, so 40 attempts have 39 waits and none follows the last.
    EXPECT_EQ(waits, 39);
}

TEST_F(LibFileStreamTest, MissingFileFailsAtOnce) {
    // Only a held file is worth waiting for; a missing file or folder has to fail without a single
    // wait.
    EXPECT_THROW(TSafeFileStream(dir.path() + "/missing.xml", fmOpenRead | fmShareDenyNone, 40),
                 std::exception);
    EXPECT_THROW(TSafeFileStream(dir.path() + "/no/folder.xml", fmCreate, 40), std::exception);
    EXPECT_EQ(waits, 0);
}

TEST_F(LibFileStreamTest, ReadersShareAndWritersWait) {
    Holder reader(file, LOCK_SH);
    {
        // The inner scope closes this stream again, so the shared lock of reader is the only one
        // that stands against the create below.
        TSafeFileStream second(file, fmOpenRead | fmShareDenyNone, 40);
        EXPECT_EQ(second.readAll(), "content");
    }
    EXPECT_EQ(waits, 0);
    EXPECT_THROW(TSafeFileStream(file, fmCreate, 3), std::exception);
    EXPECT_EQ(testsupport::readFile(file), "content") << "a refused create must not empty the file";
}

TEST_F(LibFileStreamTest, CreateEmptiesTheFileAndHoldsItExclusively) {
    {
        TSafeFileStream stream(file, fmCreate, 40);
        EXPECT_TRUE(IsFileLocked(file));
        stream.write("new");
    }
    EXPECT_FALSE(IsFileLocked(file));
    EXPECT_EQ(testsupport::readFile(file), "new");
}

TEST_F(LibFileStreamTest, MemoryStreamLoadsTheWholeFile) {
    TSafeMemoryStream memory;
    memory.LoadFromFile(file);
    EXPECT_EQ(memory.pos(), 0);
    EXPECT_EQ(memory.data(), "content");
    // The new text is one byte shorter than the old one, so a byte left over from the first load
    // would show.
    testsupport::writeFile(file, "second");
    memory.LoadFromFile(file);
    EXPECT_EQ(memory.readAll(), "second");
}

} // namespace
