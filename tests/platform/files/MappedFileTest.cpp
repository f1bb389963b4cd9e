#include "platform/files/MappedFile.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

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
