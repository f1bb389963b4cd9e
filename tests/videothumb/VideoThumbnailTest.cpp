/*
 * Checks the thumbnails themselves, partly through BuildVideoThumbnail in this process and partly
 * by running the built program in batch mode and reading the bitmap it leaves. Results are
 * compared with frames of the fixture clips by mean difference, with a tolerance for scaling and
 * colour reduction, while placeholders must match exactly. Bitmaps go into temporary folders, so a
 * missing file shows that nothing was written.
 */
#include "videothumb/VideoThumbnail.h"

#include "common/TestSupport.h"
#include "imaging/VideoFixtures.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cvvideo;

using videofixtures::Clip;
using videofixtures::ClipFrame;
using videofixtures::MeanDifference;

namespace {

// Runs the program as the main program does; true when it ended by itself with exit code 0.
bool RunCvVideo(const QStringList& args, const QString& program = testsupport::binDir() + "/cvvideo") {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LD_LIBRARY_PATH"}) {
        env.remove(name); // a batch run must need no display at all
    }
    process.setProcessEnvironment(env);
    process.start(program, args);
    const bool ended = process.waitForFinished(60000);
    // A run over 60 seconds counts as failed; it is killed and waited for, so that no running
    // child is left when the QProcess is destroyed.
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

TEST(VideoThumbnail, BatchRunWritesTheFrameAtThePositionAsA256ColourBitmap) {
    QTemporaryDir out;
    const QString bitmap = out.path() + "/thumb one.bmp";
    ASSERT_TRUE(RunCvVideo({"-x", "-i=" + Clip("clip.mp4"), "-o=" + bitmap, "-f=2.5"}));
    const QImage thumb(bitmap, "BMP");
    ASSERT_FALSE(thumb.isNull());
    // The 180 by 180 box keeps the clip's shape: a 4:3 picture becomes 180 by 135.
    EXPECT_EQ(thumb.size(), QSize(180, 135));
    EXPECT_EQ(thumb.depth(), 8);
    // Frame 25 is the one at 2.5 seconds, at ten frames a second.
    const QImage expected =
        ClipFrame("clip.mp4", 25).scaled(180, 135, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage first =
        ClipFrame("clip.mp4", 0).scaled(180, 135, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(MeanDifference(thumb, expected), 12.0);
    // The tolerance alone might also accept the opening frame, so the thumbnail must be nearer to
    // the requested one.
    EXPECT_LT(MeanDifference(thumb, expected), MeanDifference(thumb, first));
}

TEST(VideoThumbnail, VideoWithoutAFrameGivesThePlaceholder) {
    QTemporaryDir out;
    const QImage placeholder = BuildVideoThumbnail({Clip("garbage.mp4"), {}, 180, 180, -1});
    for (const QString& video : {Clip("garbage.mp4"), Clip("empty.mp4"), out.path() + "/missing.avi"}) {
        SCOPED_TRACE(video.toStdString());
        const QString bitmap = out.path() + "/placeholder.bmp";
        // Each pass uses the same name, so a bitmap left by the previous video would hide a run
        // that wrote nothing.
        QFile::remove(bitmap);
        ASSERT_TRUE(RunCvVideo({"-x", "-i=" + video, "-o=" + bitmap, "-f=1"}));
        const QImage thumb(bitmap, "BMP");
        EXPECT_EQ(thumb.size(), VideoPlaceholderBitmap().size());
        EXPECT_EQ(MeanDifference(thumb, placeholder), 0.0);
    }
}

TEST(VideoThumbnail, PosterFrameWhenNoPositionIsGiven) {
    const QImage thumb = BuildVideoThumbnail({Clip("rotated.mp4"), {}, 180, 180, -1});
    // The rotated clip comes out upright, so here the height fills the box and the width shrinks
    // to 135.
    EXPECT_EQ(thumb.size(), QSize(135, 180));
    const QImage first =
        ClipFrame("rotated.mp4", 0).scaled(135, 180, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(MeanDifference(thumb, first), 12.0);
}

TEST(VideoThumbnail, RealMediaGetsItsOwnPlaceholderUnscaled) {
    // The test creates no such file: the name alone selects this placeholder, whereas a missing
    // .avi gets the general one.
    const QImage thumb = BuildVideoThumbnail({"/videos/old.rm", {}, 180, 180, 2});
    EXPECT_EQ(thumb.size(), RealVideoPlaceholderBitmap().size());
    EXPECT_EQ(MeanDifference(thumb, RealVideoPlaceholderBitmap()), 0.0);
}

TEST(VideoThumbnail, BatchWithoutOutputOrVideoEndsWithoutOutput) {
    QTemporaryDir out;
    for (const QStringList& args :
         {QStringList{"-x", "-i=" + Clip("clip.mp4")}, QStringList{"-x", "-o=" + out.path() + "/x.bmp"}}) {
        // Exit code 0 is expected even when there is nothing to do, so a caller can't tell from it
        // whether a bitmap was written.
        EXPECT_TRUE(RunCvVideo(args));
    }
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

TEST(VideoThumbnail, WithoutTheImagingLibraryABatchRunEndsWithoutOutput) {
    QTemporaryDir out;
    const QString lonely = out.path() + "/cvvideo";
    // The program is copied alone into an empty folder, away from what lies beside it in the
    // build, and RunCvVideo has removed LD_LIBRARY_PATH as another way to find the library.
    ASSERT_TRUE(QFile::copy(testsupport::binDir() + "/cvvideo", lonely));
    const QString bitmap = out.path() + "/thumb.bmp";
    EXPECT_TRUE(RunCvVideo({"-x", "-i=" + Clip("silent.mp4"), "-o=" + bitmap, "-f=1"}, lonely));
    EXPECT_FALSE(QFileInfo::exists(bitmap));
}
