// The import's exclusive copy: a target that exists is never replaced, a full disk leaves no
// part file, and the size-and-CRC check behind "Remove files from source".
#include "devices/import/ImportFileCopy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

void Write(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ImportFileCopyTest, CopiesNeverReplaceAndFailuresLeaveNothing) {
    QTemporaryDir dir;
    const QByteArray data(300000, 'q');
    Write(dir.filePath("src"), data);
    TImportCopyResult ok = CopyFileExclusive(dir.filePath("src"), dir.filePath("dst"));
    EXPECT_TRUE(ok.Ok);
    EXPECT_EQ(Read(dir.filePath("dst")), data);
    EXPECT_TRUE(SameSizeAndCrc(dir.filePath("src"), dir.filePath("dst")));

    Write(dir.filePath("held"), "mine");
    TImportCopyResult held = CopyFileExclusive(dir.filePath("src"), dir.filePath("held"));
    EXPECT_FALSE(held.Ok);
    EXPECT_EQ(held.Message, "File exists");
    EXPECT_EQ(Read(dir.filePath("held")), "mine");

    EXPECT_EQ(CopyFileExclusive(dir.filePath("none"), dir.filePath("x")).Message,
              "No such file or directory");
    EXPECT_FALSE(QFile::exists(dir.filePath("x")));

    // A disk that fills up midway: the file size limit stands in for it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = 65536;
    setrlimit(RLIMIT_FSIZE, &limit);
    TImportCopyResult full = CopyFileExclusive(dir.filePath("src"), dir.filePath("full"));
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(full.Ok);
    EXPECT_EQ(full.Message, "File too large");
    EXPECT_FALSE(QFile::exists(dir.filePath("full")));

    // The copy is the user's to write and keeps the source's other bits; a link or a pipe on a
    // card is no picture and is refused, never followed or waited on.
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("src"), QFile::ReadOwner | QFile::ReadGroup));
    ASSERT_TRUE(CopyFileExclusive(dir.filePath("src"), dir.filePath("modes")).Ok);
    struct stat modes {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("modes")).constData(), &modes), 0);
    EXPECT_EQ(modes.st_mode & 0777, 0640u);
    ASSERT_TRUE(QFile::link(dir.filePath("src"), dir.filePath("link")));
    EXPECT_FALSE(CopyFileExclusive(dir.filePath("link"), dir.filePath("fromlink")).Ok);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    EXPECT_FALSE(CopyFileExclusive(dir.filePath("pipe"), dir.filePath("frompipe")).Ok);
    EXPECT_FALSE(QFile::exists(dir.filePath("fromlink")) || QFile::exists(dir.filePath("frompipe")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(".sync-part"), QStringList());

    Write(dir.filePath("other"), QByteArray(300000, 'r'));
    EXPECT_FALSE(SameSizeAndCrc(dir.filePath("src"), dir.filePath("other")));
    EXPECT_FALSE(SameSizeAndCrc(dir.filePath("src"), dir.filePath("missing")));
}
