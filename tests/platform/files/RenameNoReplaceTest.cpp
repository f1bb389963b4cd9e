#include "platform/files/RenameNoReplace.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// What the folder holds: each entry with its contents ("<dir>" for a folder).
QStringList Contents(const QString& folder) {
    QStringList result;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QString path = dir.filePath(name);
        result << name + "=" +
                      (QFileInfo(path).isDir() ? QString("<dir>") : QString::fromUtf8(readFile(path)));
    }
    return result;
}

int RefuseRenameAt2(const char*, const char*) {
    errno = EINVAL;
    return -1;
}

class RenameNoReplaceTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            SetRenameAt2ForTesting(RefuseRenameAt2);
        }
    }
    void TearDown() override { SetRenameAt2ForTesting(nullptr); }
    QTemporaryDir Dir;
};

// Every case once with RENAME_NOREPLACE and once where the system lacks it (link and unlink,
// or a checked rename for folders).
TEST_P(RenameNoReplaceTest, RenamesOnlyWhereNothingHasTheNewNameWhateverTheCase) {
    struct Case {
        const char* Name;
        QStringList Before; // "name=contents", "name/" for a folder
        const char* From;
        const char* To;
        int Error;
        QStringList After;
    } cases[] = {
        {"free name", {"a.jpg=A"}, "a.jpg", "b.jpg", 0, {"b.jpg=A"}},
        {"existing file", {"a.jpg=A", "b.jpg=B"}, "a.jpg", "b.jpg", EEXIST, {"a.jpg=A", "b.jpg=B"}},
        {"case only", {"a.jpg=A"}, "a.jpg", "A.JPG", 0, {"A.JPG=A"}},
        {"case only onto another file",
         {"A.JPG=B", "a.jpg=A"},
         "a.jpg",
         "A.JPG",
         EEXIST,
         {"A.JPG=B", "a.jpg=A"}},
        {"file onto empty folder", {"a.jpg=A", "b/"}, "a.jpg", "b", EEXIST, {"a.jpg=A", "b=<dir>"}},
        {"folder onto empty folder", {"a/", "b/"}, "a", "b", EEXIST, {"a=<dir>", "b=<dir>"}},
        {"folder to free name", {"a/"}, "a", "c", 0, {"c=<dir>"}},
        {"missing source", {"b.jpg=B"}, "a.jpg", "c.jpg", ENOENT, {"b.jpg=B"}},
    };
    for (const Case& c : cases) {
        const QString folder = Dir.filePath(QString::number(&c - cases));
        QDir().mkpath(folder);
        for (const QString& entry : c.Before) {
            if (entry.endsWith('/')) {
                QDir().mkpath(folder + "/" + entry);
            } else {
                ASSERT_TRUE(
                    writeFile(folder + "/" + entry.section('=', 0, 0), entry.section('=', 1).toUtf8()));
            }
        }
        EXPECT_EQ(RenameNoReplace(folder + "/" + c.From, folder + "/" + c.To), c.Error) << c.Name;
        EXPECT_EQ(Contents(folder), c.After) << c.Name;
    }
}

TEST_P(RenameNoReplaceTest, ADanglingLinkOfTheNewNameStays) {
    ASSERT_TRUE(writeFile(Dir.filePath("a.jpg"), "A"));
    ASSERT_TRUE(QFile::link("nowhere.jpg", Dir.filePath("b.jpg")));
    EXPECT_EQ(RenameNoReplace(Dir.filePath("a.jpg"), Dir.filePath("b.jpg")), EEXIST);
    EXPECT_EQ(QFile::symLinkTarget(Dir.filePath("b.jpg")), Dir.filePath("nowhere.jpg"));
    EXPECT_EQ(readFile(Dir.filePath("a.jpg")), "A");
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutNoReplaceFlag, RenameNoReplaceTest, ::testing::Bool());

} // namespace
