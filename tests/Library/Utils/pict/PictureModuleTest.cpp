/*
 * Starts and stops the picture module's global objects and checks what a start leaves behind:
 * default values, bitmaps, fallbacks and settings read from the registry. Each test runs
 * InitializePicture, looks at the globals and relies on the fixture to run FinalizePicture
 * afterwards, because these objects are shared by the whole process. The list of hidden bitmaps is
 * global too, so a test fills it before the start and the fixture empties it again.
 */
#include "Library/Utils/pict/PictureModule.h"

#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/RegistryFixture.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/pict/PicFormatList.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/thumbnails/BitmapResources.h"
#include "Library/Utils/pict/thumbnails/ResizeModes.h"
#include "Library/Utils/pict/thumbnails/ThumbnailDisplay.h"
#include "Library/Utils/system/LibRegistry.h"

#include <gtest/gtest.h>

namespace {

class PictureModuleTest : public RegistryFixture {
protected:
    // Also runs after tests that have already finalized and after starts that failed halfway, so
    // FinalizePicture has to cope with objects that are already null. Emptying the hidden list
    // keeps one test's missing bitmaps out of the next.
    void TearDown() override {
        FinalizePicture();
        HideBitmapResourcesForTesting({});
        RegistryFixture::TearDown();
    }
    void StoreInteger(const char* name, int value) {
        WriteRegistryInteger(HKEY_CURRENT_USER, GetAppRegistryKey(), name, value);
    }
};

} // namespace

TEST_F(PictureModuleTest, StartUpMakesEveryObjectWithItsStartValues) {
    // A value other than 180, to show that the start assigns the size and does not just keep what
    // was there.
    ThumbnailBuildSize = 75;
    InitializePicture();
    EXPECT_EQ(ThumbnailBuildSize, 180);
    EXPECT_EQ(ThumbnailResizeMethod, 6);
    EXPECT_EQ(DefaultGpsZoom, 10);
    ASSERT_NE(PicSettings, nullptr);
    EXPECT_TRUE(PicSettings->psImportMethod3);
    ASSERT_NE(PicFormatList, nullptr);
    EXPECT_EQ(PicFormatList->Count(), 74);
    ASSERT_NE(PictureLock, nullptr);
    {
        std::lock_guard outer(*PictureLock);
        std::lock_guard inner(*PictureLock); // re-entrant
    }
    // Indexed like ThumbnailDisplays, so a further display needs a name here too.
    const QStringList names = {"Small", "Medium", "Large", "Automatic", "Mode ?", "Mode ?"};
    for (int i = 0; i < ThumbnailDisplayCount; ++i) {
        ASSERT_NE(ThumbnailDisplays[std::size_t(i)], nullptr);
        EXPECT_EQ(ThumbnailDisplays[std::size_t(i)]->tName, names[i]);
    }
    EXPECT_TRUE(ThumbnailDisplays[2]->tDispFilenames);
    EXPECT_TRUE(ThumbnailDisplays[2]->tDispPicDate);
    EXPECT_TRUE(ThumbnailDisplays[4]->ShowMergeAction);
    EXPECT_FALSE(ImageThumbnailDisplay->tShadow);
    EXPECT_FALSE(ImageThumbnailDisplay->HasIndicators());
    EXPECT_EQ(ImageThumbnailDisplay->tSpacing, 1);
    EXPECT_EQ(FullResizeModes->Count(), 7);
    EXPECT_EQ(ShortResizeModes->Count(), 4);
    EXPECT_EQ(PictureBitmaps->ShadowCornerColor, -1);
    EXPECT_TRUE(PictureBitmaps->Scratch.isNull());

    FinalizePicture();
    EXPECT_EQ(PicSettings, nullptr);
    EXPECT_EQ(PicFormatList, nullptr);
    EXPECT_EQ(ThumbnailDisplays[0], nullptr);
    EXPECT_EQ(PictureBitmaps, nullptr);
    EXPECT_EQ(PictureLock, nullptr);
}

TEST_F(PictureModuleTest, BitmapsHaveTheSizesTheLayoutAssumes) {
    InitializePicture();
    // The image is held by reference, so the table must not be used once FinalizePicture has run.
    struct Case {
        const QImage& image;
        int width, height;
    };
    const TPictureBitmaps& b = *PictureBitmaps;
    const Case cases[] = {
        {b.Globe, 17, 17},        {b.WaitingToBuild, 90, 60}, {b.UnknownImage, 50, 33},
        {b.DelIndicator, 17, 17}, {b.UnableToLoad, 60, 40},   {b.QEditAdded, 32, 32},
        {b.RotateLeft, 16, 16},   {b.HiddenPic, 16, 16},      {b.NewBitmap, 27, 17},
        {b.MergeUnknown, 16, 16}, {b.Stars[4], 16, 16},       {b.GpsAvail, 16, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.image.size(), QSize(c.width, c.height));
    }
    // Artwork is drawn, not blank.
    EXPECT_NE(b.Stars[4], b.Stars[0]);
    EXPECT_NE(b.Globe, QImage(17, 17, b.Globe.format()));
}

TEST_F(PictureModuleTest, MissingPlaceholdersFallBackAndOtherMissingBitmapsFailStartUp) {
    HideBitmapResourcesForTesting({"WAITING_TO_BUILD", "UNKNOWN_IMAGE", "DEL_INDICATOR"});
    InitializePicture();
    // These sizes differ from the 90x60, 50x33 and 17x17 of the real artwork, which is how the
    // test can tell that a substitute was used.
    EXPECT_EQ(PictureBitmaps->WaitingToBuild.size(), QSize(30, 32));
    EXPECT_EQ(PictureBitmaps->UnknownImage.size(), QSize(60, 40));
    EXPECT_EQ(PictureBitmaps->DelIndicator.size(), QSize(60, 40));
    FinalizePicture();

    // PDF has no fallback, so the start stops with an error that names it.
    HideBitmapResourcesForTesting({"PDF"});
    EXPECT_EQ(dbtest::Message([] { InitializePicture(); }),
              "Error with Picture.Initialization: Bitmap resource not found: PDF");
    EXPECT_EQ(ThumbnailDisplays[0], nullptr); // later steps did not run
}

TEST_F(PictureModuleTest, RegistryValuesForTheMetadataWriteBack) {
    // An empty optional leaves the value out of the registry: debug is then off and the retry
    // count is 3.
    struct Case {
        std::optional<int> debug;
        std::optional<int> retries;
        bool expectedDebug;
        int expectedRetries;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, 3},
        {5, std::nullopt, true, 3},
        {0, 0, false, 0}, // stays 0 here; its users make one try
        {std::nullopt, 7, false, 7},
    };
    for (const Case& c : cases) {
        // An empty optional must mean an absent value. Without the deletion the last case would
        // read the debug value 0 left by the third and no longer test the default.
        DeleteRegistryKey(HKEY_CURRENT_USER, GetAppRegistryKey());
        if (c.debug) {
            StoreInteger("MergeMetaDataDebug", *c.debug);
        }
        if (c.retries) {
            StoreInteger("MergeMetaDataRetryCount", *c.retries);
        }
        InitializePicture();
        EXPECT_EQ(MergeMetaDataDebug, c.expectedDebug);
        EXPECT_EQ(MergeMetaDataRetryCount, c.expectedRetries);
        FinalizePicture();
    }
}

TEST_F(PictureModuleTest, ValueThatIsNoIntegerFailsStartUp) {
    // The right name but stored as text: the start fails here instead of falling back to 3.
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "MergeMetaDataRetryCount", "three");
    const QString message = dbtest::Message([] { InitializePicture(); });
    EXPECT_TRUE(message.startsWith("Error with Picture.Initialization: ")) << message.toStdString();
}
