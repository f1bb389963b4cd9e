#include "platform/files/MappedFile.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class MappedFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString Write(const QString& name, const QByteArray& data) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testsupport::writeFile(path, data));
        return path;
    }

    static QString ErrorOf(const QString& path) {
        try {
            TMappedFile file(path);
        } catch (const EMappedFileError& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
};

// A SIGBUS handler installed after the guard that does not pass faults on, as the main window's
// crash report is: it counts what reaches it and puts zeros under the access so the test goes on.
std::atomic<int> gForeignFaults{0};
void ForeignHandler(int, siginfo_t* info, void*) {
    ++gForeignFaults;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    void* at = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(info->si_addr) & ~(page - 1));
    mmap(at, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
}

// The main window installs its crash report at start-up, after the library's checksums have
// mapped files: the guard must still catch a file cut short, and pass on faults it does not own.
// Runs in a child process, as the handler installed here must not outlive the test.
void CutShortUnderALaterHandler(const QString& path) {
    QStringList wrong;
    { TMappedFile first(path); }
    struct sigaction foreign {};
    foreign.sa_sigaction = ForeignHandler;
    foreign.sa_flags = SA_SIGINFO;
    sigemptyset(&foreign.sa_mask);
    sigaction(SIGBUS, &foreign, nullptr);
    {
        TMappedFile file(path);
        ::truncate(QFile::encodeName(path).constData(), 4096);
        if (file.Data()[600000] != '\0' || !file.Damaged()) {
            wrong << "the guarded mapping did not read zeros and turn damaged";
        }
        if (gForeignFaults != 0) {
            wrong << "the later handler got the guarded mapping's fault";
        }
    }
    // A mapping the guard does not know.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    void* raw = ::mmap(nullptr, 1 << 20, PROT_READ, MAP_PRIVATE, fd, 0);
    if (raw == MAP_FAILED || static_cast<const char*>(raw)[600000] != '\0' || gForeignFaults != 1) {
        wrong << "an unguarded mapping's fault did not reach the later handler";
    }
    std::fprintf(stderr, "%s\n", qPrintable(wrong.join("; ")));
    std::_Exit(wrong.isEmpty() ? 0 : 1);
}

} // namespace

TEST_F(MappedFileTest, MappedBytesAreTheFilesBytes) {
    QByteArray data(300000, '\0');
    for (int i = 0; i < data.size(); ++i) {
        data[i] = char(i * 7);
    }
    TMappedFile file(Write("a.bin", data));
    ASSERT_EQ(file.Size(), size_t(data.size()));
    EXPECT_EQ(QByteArray(file.Data(), int(file.Size())), data);
    EXPECT_FALSE(file.Damaged());
    EXPECT_NO_THROW(file.CheckIntact());
}

TEST_F(MappedFileTest, FilesThatCannotBeMappedFailWithTheirReason) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
    QDir(dir.path()).mkdir("folder");
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {dir.filePath("missing.jpg"), "Unable to open file"},
        {Write("empty.jpg", QByteArray()), "The file is empty"},
        {dir.filePath("folder"), "Not a regular file"},
        {dir.filePath("fifo"), "Not a regular file"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(ErrorOf(c.path).startsWith(QLatin1String(c.reason))) << ErrorOf(c.path).toStdString();
    }
}

// Another program cutting the file short while it is mapped must not end this one.
TEST_F(MappedFileTest, PagesCutOffWhileMappedReadAsZerosAndMarkTheFileDamaged) {
    const QString path = Write("shrinks.jpg", QByteArray(1 << 20, 'x'));
    TMappedFile file(path);
    EXPECT_EQ(file.Data()[100], 'x');
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 4096), 0);
    EXPECT_EQ(file.Data()[100], 'x');
    EXPECT_EQ(file.Data()[600000], '\0');
    EXPECT_EQ(file.Data()[(1 << 20) - 1], '\0');
    EXPECT_TRUE(file.Damaged());
    EXPECT_THROW(file.CheckIntact(), EMappedFileError);
    // Another mapping of the same file is not affected by the first one's damage.
    TMappedFile again(path);
    EXPECT_EQ(again.Size(), 4096u);
    EXPECT_FALSE(again.Damaged());
}

TEST_F(MappedFileTest, AHandlerInstalledLaterTakesNeitherTheGuardNorTheFaultsItDoesNotOwn) {
    const QString path = Write("edited.jpg", QByteArray(1 << 20, 'x'));
    EXPECT_EXIT(CutShortUnderALaterHandler(path), ::testing::ExitedWithCode(0), "");
}

TEST_F(MappedFileTest, MoreFilesThanGuardedMappingsAreStillReadWhole) {
    const QString path = Write("many.bin", QByteArray("0123456789"));
    std::vector<std::unique_ptr<TMappedFile>> files;
    for (int i = 0; i < 400; ++i) {
        files.push_back(std::make_unique<TMappedFile>(path));
    }
    for (const auto& f : files) {
        ASSERT_EQ(QByteArray(f->Data(), int(f->Size())), QByteArray("0123456789"));
    }
}
