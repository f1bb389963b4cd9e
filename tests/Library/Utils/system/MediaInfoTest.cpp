/*
 * Checks the binding to the MediaInfo library and the reports it gives for video files. The
 * library is bound once for the process, while each TMediaInfo holds its own handle: Init binds
 * the library if needed and makes the handle, then Open, Inform and Close work on one file.
 * Failing to bind raises an exception, whereas a file that cannot be opened gives false. Picture
 * objects turn that false into an error text, and the last tests cover this path.
 */
#include "Library/Utils/system/MediaInfo.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/Pict.h"
#include "common/TestSupport.h"
#include "imaging/VideoFixtures.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using videofixtures::Clip;

namespace {

// Each test starts from an unbound library and leaves the system's library as the one to bind.
class MediaInfoTest : public ::testing::Test {
protected:
    void SetUp() override { SetMediaInfoLibraryForTesting(QString()); }
    void TearDown() override { SetMediaInfoLibraryForTesting(QString()); }
};

} // namespace

TEST_F(MediaInfoTest, ReportOfAClipNamesItsContainerStreamsAndDuration) {
    TMediaInfo info;
    info.Init();
    ASSERT_TRUE(IsMediaInfoDllLoaded());
    ASSERT_TRUE(info.Open(Clip("clip.mp4")));
    // The report is taken before Close, while the file is still open.
    const QString report = info.Inform();
    info.Close();
    // Only single words are looked for, as the layout of the report belongs to the library and may
    // differ between its releases.
    for (const char* expected : {"General", "MPEG-4", "Video", "AVC", "Audio", "AAC", "Duration", "320"}) {
        EXPECT_TRUE(report.contains(QLatin1String(expected))) << expected << "\n" << report.toStdString();
    }
}

TEST_F(MediaInfoTest, FileTheLibraryCannotOpenGivesFalse) {
    QTemporaryDir dir;
    TMediaInfo info;
    info.Init();
    EXPECT_FALSE(info.Open(dir.path() + "/missing.mp4"));
    // A name with characters outside ASCII reaches the library intact.
    const QString named = dir.path() + "/Ålesund clip é.mp4";
    ASSERT_TRUE(QFile::copy(Clip("silent.mp4"), named));
    EXPECT_TRUE(info.Open(named));
    EXPECT_TRUE(info.Inform().contains("Video"));
}

TEST_F(MediaInfoTest, SecondInitKeepsTheHandle) {
    TMediaInfo info;
    info.Init();
    ASSERT_TRUE(info.HasHandle());
    info.Init();
    // Opening a file after the second Init shows that the handle is still usable, which HasHandle
    // alone would not prove.
    ASSERT_TRUE(info.Open(Clip("silent.mp4")));
    EXPECT_FALSE(info.Inform().isEmpty());
}

TEST_F(MediaInfoTest, MissingLibraryFailsEveryInitAndIsTriedAgain) {
    SetMediaInfoLibraryForTesting("libambrelis-no-such-mediainfo.so.0");
    TMediaInfo info;
    // The second round shows that a failed load is not remembered as final: Init tries again and
    // raises the same error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            info.Init();
            FAIL() << "Init succeeded without a library";
        } catch (const std::exception& e) {
            EXPECT_EQ(ExceptionMessage(e), "Failed to load dll");
        }
        EXPECT_FALSE(IsMediaInfoDllLoaded());
    }
    EXPECT_FALSE(info.HasHandle());
    // Without a handle Open gives false and does not raise, so a caller that ignored the failed
    // Init gets an ordinary failure.
    EXPECT_FALSE(info.Open(Clip("silent.mp4")));
}

TEST_F(MediaInfoTest, LibraryWithoutTheEntryPointsIsNamedAndLetGo) {
    // This is a real library that loads but has no MediaInfo functions, so the failure comes from
    // the lookup of the first entry point and not from loading.
    SetMediaInfoLibraryForTesting("libz.so.1");
    try {
        LoadMediaInfoDll();
        FAIL() << "a library without the entry points was bound";
    } catch (const std::exception& e) {
        EXPECT_EQ(ExceptionMessage(e), "Could not find MediaInfo_New in dll");
    }
    EXPECT_FALSE(IsMediaInfoDllLoaded());
}

TEST_F(MediaInfoTest, OnlyBareSonamesAreBoundNeverAFolderGiven) {
    // The folder of older releases is not searched: a planted copy there is never loaded.
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.path() + "/mediainfo.dll", "not a library"));
    // Loading succeeds in spite of the unusable file in the given folder, so the library came from
    // the system.
    EXPECT_TRUE(LoadMediaInfoDll(dir.path()));
    UnloadMediaInfoDll();
    EXPECT_FALSE(IsMediaInfoDllLoaded());
    EXPECT_TRUE(LoadMediaInfoDll());
    // Loading again while the library is bound is allowed and also gives true.
    EXPECT_TRUE(LoadMediaInfoDll());
}

TEST_F(MediaInfoTest, VideoInfoOfAPictureIsTheReportOrAnOpenError) {
    auto clip = TPict::CreateWithInit(Clip("clip.mp4"));
    // Both texts start out filled, to show that the call overwrites the report and clears the
    // error even on success.
    QString info = "old", error = "old";
    clip->GetVideoInfo(info, error);
    EXPECT_TRUE(info.contains("Duration"));
    EXPECT_TRUE(error.isEmpty());

    auto missing = TPict::CreateWithInit("/nowhere/missing.mp4");
    missing->GetVideoInfo(info, error);
    // The report of the clip was still in this variable, so a failure must clear it or the caller
    // would show details of another file.
    EXPECT_TRUE(info.isEmpty());
    EXPECT_EQ(error, "Unable to open video file: /nowhere/missing.mp4");
}

TEST_F(MediaInfoTest, ReportOfAClipNamesTheDateItsContainerRecorded) {
    QTemporaryDir dir;
    const QString dated = dir.filePath("dated.mp4");
    // The streams are copied without encoding and only the date is added. This needs ffmpeg on the
    // PATH, and a non-zero exit code ends the test before a missing file could confuse the result.
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "error", "-i", Clip("clip.mp4"), "-c", "copy", "-metadata",
                                           "creation_time=2023-08-03T09:30:00Z", dated}),
              0);
    auto clip = TPict::CreateWithInit(dated);
    QString info, error;
    clip->GetVideoInfo(info, error);
    // The date was given with a T and a Z, while the report separates date and time with a blank.
    EXPECT_TRUE(info.contains("2023-08-03 09:30:00")) << info.toStdString();
}
