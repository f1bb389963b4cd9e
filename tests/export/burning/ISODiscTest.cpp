/*
 * Exercises the disc tree held in memory: folders are found or created from a path, files are
 * added under them, and the tree is read out either as a flat list or as linked burn items. Each
 * test builds its own TISODisc, so no state passes between them. Paths go in with either slash and
 * in any case, and come out with backslashes: one in front and, for folders, one at the end.
 */
#include "export/burning/ISODisc.h"

#include <gtest/gtest.h>

namespace {
// Keeps the order of the items, so that one comparison checks both the paths and their sequence.
QStringList Names(const std::vector<TISOItemBase*>& items) {
    QStringList names;
    for (TISOItemBase* item : items) {
        names << item->GetDestinationPath();
    }
    return names;
}
} // namespace

TEST(ISODisc, FindOrAddDirectoryPaths) {
    struct Case {
        const char* Path;
        const char* Destination;
    };
    const std::vector<Case> cases = {
        {"", "\\"},         {"\\", "\\"},         {"\\\\ndx\\", "\\ndx\\"}, {"ndx", "\\ndx\\"},
        {"NDX", "\\ndx\\"}, {"/ndx/", "\\ndx\\"}, {"a\\\\b", "\\a\\\\b\\"}, {"a/b/c", "\\a\\b\\c\\"},
    };
    TISODisc disc(0);
    // Created before the loop, so "NDX" has to find this folder and report its lower-case name.
    disc.FindOrAddDirectory("ndx");
    for (const Case& c : cases) {
        EXPECT_EQ(disc.FindOrAddDirectory(c.Path)->GetDestinationPath(), QString(c.Destination)) << c.Path;
    }
    // "ndx" in any spelling is one folder; "a\\b" made a folder with an empty name between a and b.
    EXPECT_EQ(disc.SubDirectories.size(), 2u);
    ASSERT_NE(disc.FindSubDirectory("a")->FindSubDirectory(""), nullptr);
    EXPECT_NE(disc.FindSubDirectory("a")->FindSubDirectory("")->FindSubDirectory("b"), nullptr);
}

TEST(ISODisc, AddFileKeepsTheFirstOfSameNamedFiles) {
    TISODisc disc(0);
    TISOFileItem* first = disc.AddFile("a.jpg", "/src/one.jpg");
    EXPECT_EQ(disc.AddFile("A.JPG", "/src/two.jpg"), first);
    EXPECT_EQ(first->SourcePath, QString("/src/one.jpg"));
    EXPECT_EQ(first->GetDestinationPath(), QString("\\a.jpg"));
    EXPECT_EQ(disc.Files.size(), 1u);
}

TEST(ISODisc, ItemListPutsFoldersBeforeTheirContents) {
    TISODisc disc(0);
    // A disc without folders or files has no first item to return.
    EXPECT_EQ(disc.GetISOItemTree(), nullptr);
    disc.FindOrAddDirectory("d")->AddFile("x", "/src/x");
    disc.AddFile("top", "/src/top");
    disc.FindOrAddDirectory("d\\e")->AddFile("y", "/src/y");
    std::vector<TISOItemBase*> items;
    disc.GetISOItemList(items);
    // "top" was added after "d" yet comes first: a folder's own files precede its sub-folders in
    // this list.
    EXPECT_EQ(Names(items), QStringList({"\\top", "\\d\\", "\\d\\x", "\\d\\e\\", "\\d\\e\\y"}));
}

TEST(ISODisc, ItemTreeLinksFoldersFirstThenFiles) {
    TISODisc disc(0);
    // Added before the folder, so the folder coming first below cannot be due to insertion order.
    disc.AddFile("top", "/src/top");
    disc.FindOrAddDirectory("d")->AddFile("x", "/src/x");
    TBurnApiIsoItem* first = disc.GetISOItemTree();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsDirectory);
    EXPECT_EQ(first->FileName, QString("d"));
    ASSERT_NE(first->SubDirFirstItem, nullptr);
    EXPECT_EQ(first->SubDirFirstItem->SourceFilePath, QString("/src/x"));
    EXPECT_EQ(first->SubDirFirstItem->NextItem, nullptr);
    ASSERT_NE(first->NextItem, nullptr);
    EXPECT_EQ(first->NextItem->FileName, QString("top"));
    EXPECT_FALSE(first->NextItem->IsDirectory);
    EXPECT_EQ(first->NextItem->UserData, disc.Files[0].get());
    EXPECT_EQ(first->NextItem->NextItem, nullptr);
}

// Names and paths of any length are held whole.
TEST(ISODisc, LongNamesAndPathsAreKeptWhole) {
    TISODisc disc(0);
    const QString name(300, u'n');
    const QString source = "/src/" + QString(400, u's');
    disc.AddFile(name, source);
    TBurnApiIsoItem* item = disc.GetISOItemTree();
    EXPECT_EQ(item->FileName, name);
    EXPECT_EQ(item->SourceFilePath, source);
}
