/*
 * Pins down how library folder paths are built, named and stored. Default names are probed against
 * real folders on disk, derived folders gain one trailing delimiter at most, and the registry
 * round trip shows which of two folder fields a save writes. The last test drives the initialise
 * and finalise calls that manage the global PictureDirectory pointer.
 */
#include "Library/Utils/system/PictureDirectory.h"

#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/RegistryFixture.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/LibShell.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

TEST(PictureDirectory, DefaultLibraryNameIsTheFirstFolderNotThereYet) {
    // The test's own documents folder (the shared test main gives each process a home).
    const QString base = GetMyDocumentsFolder() + "Corvane/";
    struct Case {
        QStringList Existing;
        const char* Expected;
    };
    // The third row leaves a gap: with the plain name and #3 taken the answer is #2, so the number
    // is the first free one and not the highest in use plus one.
    const Case cases[] = {
        {{}, "My Photo Library"},
        {{"My Photo Library"}, "My Photo Library #2"},
        {{"My Photo Library", "My Photo Library #3"}, "My Photo Library #2"},
        {{"My Photo Library", "My Photo Library #2"}, "My Photo Library #3"},
    };
    for (const Case& c : cases) {
        // Each case starts without the base folder, since a name left by the case before would
        // shift the expected number.
        QDir(base).removeRecursively();
        for (const QString& name : c.Existing) {
            ASSERT_TRUE(QDir().mkpath(base + name));
        }
        EXPECT_EQ(GetDefaultLibraryName(), c.Expected) << c.Existing.join(", ").toStdString();
    }
    QDir(base).removeRecursively();
}

TEST(PictureDirectory, DerivedFoldersEndWithADelimiter) {
    TPictureDirectory dirs;
    EXPECT_TRUE(dirs.GetDbDir().isEmpty());
    dirs.SetDbDir("/data/Lib");
    EXPECT_EQ(dirs.GetDbDir(), "/data/Lib/");
    dirs.SetDbDir("/data/Lib/");
    EXPECT_EQ(dirs.GetDbDir(), "/data/Lib/");
    EXPECT_EQ(dirs.GetBackupDir(), "/data/Lib/NdxBackups/");
    dirs.SetPictureDir("/pics");
    EXPECT_EQ(dirs.GetDelimitedPictureDir(), "/pics/");
    // An empty picture folder stays empty; adding the delimiter to it would give "/", the root of
    // the disk.
    dirs.SetPictureDir("");
    EXPECT_TRUE(dirs.GetDelimitedPictureDir().isEmpty());
    EXPECT_EQ(TPictureDirectory::GetDefaultBaseDir(), GetMyDocumentsFolder() + "Corvane/");
}

TEST(PictureDirectory, LastFolderNameReadsEitherSeparator) {
    EXPECT_EQ(TPictureDirectory::LastFolderName("/home/ann/My Lib/"), "My Lib");
    EXPECT_EQ(TPictureDirectory::LastFolderName("/home/ann/My Lib"), "My Lib");
    EXPECT_EQ(TPictureDirectory::LastFolderName("D:\\Photos\\Lib\\"), "Lib");
}

class PictureDirectoryRegistry : public RegistryFixture {};

TEST_F(PictureDirectoryRegistry, OnlyTheLibraryFolderIsWrittenBack) {
    const QString key = GetAppRegistryKey();
    // The value is planted first so that a save which wrote PictureDir too would show up as
    // "/elsewhere".
    WriteRegistryString(HKEY_CURRENT_USER, key, "PictureDir", "/pics");
    TPictureDirectory dirs;
    dirs.SetDbDir("/data/Lib");
    dirs.SetPictureDir("/elsewhere");
    dirs.SaveToRegistry();
    // The stored text is the folder as it was set, without the delimiter that GetDbDir adds.
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, "DbDir"), "/data/Lib");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, "PictureDir"), "/pics");

    TPictureDirectory loaded;
    loaded.LoadFromRegistry();
    EXPECT_EQ(loaded.DbDir, "/data/Lib");
    EXPECT_EQ(loaded.PictureDir, "/pics");
    EXPECT_EQ(loaded.GetDelimitedPictureDir(), "/pics/");
}

TEST(PictureDirectory, ModuleMakesAndFreesTheOneInstance) {
    InitializePictureDirectory();
    ASSERT_NE(PictureDirectory, nullptr);
    TPictureDirectory* first = PictureDirectory;
    // A second call has to keep the instance, or pointers taken after the first call would no
    // longer match the global.
    InitializePictureDirectory();
    EXPECT_EQ(PictureDirectory, first);
    FinalizePictureDirectory();
    EXPECT_EQ(PictureDirectory, nullptr);
}

} // namespace
