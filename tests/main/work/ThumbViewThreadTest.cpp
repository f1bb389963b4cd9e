/*
 * Drives the thumbnail worker and the image-signature worker, mostly without starting their
 * threads: a test queues pictures, metadata updates or folder scans and then calls ExecutePass or
 * ProcessOne itself, which fixes the order of the steps. Replaceable operations in worker.Ops and
 * the callbacks record what happened or inject failures. Other tests use the real decoders,
 * external programs and files on disk. Where a test does start a thread, it ends the worker before
 * returning, because the callbacks write to variables of the test body.
 */
#include "main/work/ThumbViewThread.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/LibShell.h"
#include "common/PackedField.h"
#include "common/TestSupport.h"
#include "imaging/PictMetadata.h"
#include "imaging/PictThumbnailBuild.h"
#include "imaging/PipDLL.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Makes a record from a path. Tests that replace the build may pass a path with no file behind it,
// such as /p/a.jpg.
std::unique_ptr<TPict> Pict(const QString& fileName) {
    return TPict::CreateWithInit(fileName);
}

// The test body's variables go first, then built, then the worker, so a callback must not run once
// the body has returned.
class ThumbViewThreadTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TThumbViewThread worker;
    QStringList built;

    void SetUp() override {
        // Without an idle wait a pass that finds no work returns at once, and with a single
        // decoder no two builds append to built at the same time.
        worker.IdleWaitMs = 0;
        worker.DecoderThreads = 1;
        // Scales to a square of the size asked for, whatever the picture's shape, so a 400 x 300
        // picture comes back 180 wide. An unreadable file throws, which is how a build tells the
        // worker that it failed.
        worker.Ops.BuildThumbnail = [this](TPict& p, int size) {
            QImageReader reader(p.FileName());
            reader.setScaledSize(QSize(size, size));
            const QImage image = reader.read();
            if (image.isNull()) {
                throw std::runtime_error("cannot read");
            }
            p.Data.width = image.width();
            built << ExtractFileName(p.FileName());
        };
    }

    QString Jpeg(const QString& name, int w = 64, int h = 48) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = dir.path() + "/" + name;
        EXPECT_TRUE(image.save(path, "JPEG"));
        return path;
    }

    // A stand-in video creator: logs its arguments one a line, then runs body.
    QString Program(const QString& body) {
        const QString path = dir.path() + "/cvvideo";
        // The loop's output goes to args.txt even when there are no arguments, so the mere
        // existence of that file shows that the program ran.
        const QByteArray script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                  (dir.path() + "/args.txt").toUtf8() + "\"\n" + body.toUtf8() + "\n";
        EXPECT_TRUE(testsupport::writeFile(path, script));
        // Writing the file does not make it executable, and without the owner's execute bit the
        // system would refuse to start it.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    // A failed ASSERT returns from this helper alone: the remaining passes are skipped and the
    // test is marked failed, but the test body goes on.
    void Passes(int n) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(worker.ExecutePass());
        }
    }
};

TEST_F(ThumbViewThreadTest, FrontRequestMovesAQueuedPictureWithoutCountingItTwice) {
    auto a = Pict("/p/a.jpg"), b = Pict("/p/b.jpg"), c = Pict("/p/c.jpg");
    worker.AddThumbnailRequest(*a, false);
    worker.AddThumbnailRequest(*b, false);
    worker.AddThumbnailRequest(*c, false);
    // The queue is a, b, c at this point. Asking for c at the front moves it, giving c, a, b;
    // asking for a again at the back leaves it where it is. Both counts therefore stay at 3.
    worker.AddThumbnailRequest(*c, true);
    worker.AddThumbnailRequest(*a, false);
    EXPECT_EQ(worker.FThumbTotal, 3);
    EXPECT_EQ(worker.ThumbQueueCount(), 3);
    // These paths name no files, so the fixture's reading build would throw; this one just notes
    // the order.
    worker.Ops.BuildThumbnail = [this](TPict& p, int) { built << ExtractFileName(p.FileName()); };
    Passes(3);
    EXPECT_EQ(built, QStringList({"c.jpg", "a.jpg", "b.jpg"}));
}

TEST_F(ThumbViewThreadTest, SetThumbnailWorkReplacesTheQueueAndRestartsTheProgress) {
    std::vector<std::unique_ptr<TPict>> picts;
    for (int i = 0; i < 10; ++i) {
        picts.push_back(Pict(QString("/p/%1.jpg").arg(i)));
        worker.AddThumbnailRequest(*picts.back(), false);
    }
    worker.Ops.BuildThumbnail = [](TPict&, int) {};
    // Two of ten are done here. The new list of three must give 3 waiting, 3 in total and 0 done,
    // rather than carry the old progress over.
    Passes(2);
    EXPECT_EQ(worker.FThumbDone, 2);
    worker.SetThumbnailWork({picts[7].get(), picts[8].get(), picts[9].get()});
    EXPECT_EQ(worker.ThumbQueueCount(), 3);
    EXPECT_EQ(worker.FThumbTotal, 3);
    EXPECT_EQ(worker.FThumbDone, 0);
    // Checked from inside the build, because the percentage has to be right while the new batch is
    // under way and not just after the pass.
    worker.Ops.BuildThumbnail = [&](TPict&, int) { EXPECT_EQ(worker.Status().Percent, 0); };
    Passes(1);
}

TEST_F(ThumbViewThreadTest, ThumbnailsOfGeneratedJpegsAreHandedBackAndTheIdleStepReportsThem) {
    auto a = Pict(Jpeg("a.jpg", 400, 300));
    auto broken = Pict(dir.path() + "/broken.jpg");
    testsupport::writeFile(broken->FileName(), "not a jpeg");
    worker.AddThumbnailRequest(*a, false);
    worker.AddThumbnailRequest(*broken, false);
    QStringList generated;
    std::vector<bool> finished;
    worker.OnGenerated = [&](TPict& p) {
        generated << ExtractFileName(p.FileName()) + QString(":%1").arg(p.Data.width);
    };
    worker.OnFinishTasks = [&](bool changed) { finished.push_back(changed); };
    worker.FDebug = true;
    QStringList debug;
    worker.OnDebugText = [&](const QString& text) { debug << text; };
    // Two passes hand back the two pictures. The third finds the queue empty and takes the idle
    // step, which calls OnFinishTasks and sets the total back to 0.
    Passes(3);
    // The failed build still comes back, so the view can count the attempt.
    EXPECT_EQ(generated, QStringList({"a.jpg:180", "broken.jpg:0"}));
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_TRUE(debug.filter("Error building thumbnail for: " + broken->FileName()).size() == 1);
    EXPECT_EQ(worker.FThumbTotal, 0);
    EXPECT_EQ(worker.Status().Kind, 0);
}

TEST_F(ThumbViewThreadTest, PictureRecordBuildsTheThumbnailsOfGeneratedPictures) {
    // A worker of its own, because the fixture's has its build replaced; here the default
    // operations run.
    TThumbViewThread real;
    real.IdleWaitMs = 0;
    QImage png(300, 200, QImage::Format_RGB32);
    png.fill(Qt::yellow);
    ASSERT_TRUE(png.save(dir.path() + "/b.png"));
    auto a = Pict(Jpeg("a.jpg", 640, 480));
    auto b = Pict(dir.path() + "/b.png");
    real.AddThumbnailRequest(*a, false);
    real.AddThumbnailRequest(*b, false);
    std::vector<QSize> sizes;
    real.OnGenerated = [&](TPict& p) {
        QImage thumb;
        p.CopyThumbnailToBitmap(thumb);
        sizes.push_back(thumb.size());
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(real.ExecutePass());
    }
    // The longer side becomes 180 and the shape is kept: 640 x 480 gives 180 x 135, and 300 x 200
    // gives 180 x 120.
    EXPECT_EQ(sizes, (std::vector<QSize>{QSize(180, 135), QSize(180, 120)}));
}

// Decoders share no imaging state: eight of them at once over hundreds of small pictures of both
// decoding paths (TurboJPEG, libvips) must each hand back a proper thumbnail. Run under
// AddressSanitizer it also checks that no decoder touches another's memory.
TEST_F(ThumbViewThreadTest, EightDecodersBuildManySmallPicturesOfBothKindsAtOnce) {
    TPictureModule module;
    TThumbViewThread real;
    real.IdleWaitMs = 0;
    real.DecoderThreads = 8;
    std::vector<std::unique_ptr<TPict>> picts;
    for (int i = 0; i < 600; ++i) {
        // Widths run from 190 to 339 and heights from 150 to 299; picture 1, for example, is 227 x
        // 203. Every width is above 180, so each thumbnail has to be a real reduction.
        QImage image(190 + (i * 37) % 150, 150 + (i * 53) % 150, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                line[x] = qRgb((x + i) & 255, (y * 3) & 255, ((x ^ y) * 7 + i) & 255);
            }
        }
        // Every third picture is a PNG and the others are JPEGs, 200 and 400 of them, mixed
        // through the queue so that both decoding paths are busy at the same time.
        const QString path = dir.filePath(QString("s%1.%2").arg(i).arg(i % 3 == 2 ? "png" : "jpg"));
        ASSERT_TRUE(image.save(path));
        picts.push_back(Pict(path));
        real.AddThumbnailRequest(*picts.back(), false);
    }
    int generated = 0;
    QStringList wrong;
    real.OnGenerated = [&](TPict& p) {
        ++generated;
        QImage thumb;
        p.CopyThumbnailToBitmap(thumb);
        const QSize full(p.Data.width, p.Data.height);
        // A picture that already fits keeps its size, a larger one is fitted into 180 x 180. For
        // 227 x 203 that is 180 x 160.97, which may be rounded to 160 or 161, so one pixel either
        // way is accepted.
        const QSize fit =
            full.boundedTo({180, 180}) == full ? full : full.scaled(180, 180, Qt::KeepAspectRatio);
        if (thumb.isNull() || std::abs(thumb.width() - fit.width()) > 1 ||
            std::abs(thumb.height() - fit.height()) > 1) {
            wrong << ExtractFileName(p.FileName());
        }
    };
    // Runs until all 600 have come back. A pass that returns false ends the test instead of
    // looping for ever.
    while (generated < int(picts.size())) {
        ASSERT_TRUE(real.ExecutePass());
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(' ').toStdString();
}

TEST_F(ThumbViewThreadTest, VideoCreatorGetsEachSwitchAsItsOwnArgumentAndItsBitmapIsTaken) {
    // A shell would split this name at the spaces, expand $HOME and trip over the quotes. The
    // creator must receive it unchanged, which holds only if the arguments are passed as a list.
    QDir().mkpath(dir.path() + "/it's a \"$HOME\" dir");
    const QString video = dir.path() + "/it's a \"$HOME\" dir/clip.mp4";
    // The content does not matter, but the file must not be empty: the creator is not run for an
    // empty video.
    testsupport::writeFile(video, QByteArray(100, 'v'));
    // Finds the argument that starts with -o=, strips that prefix and writes two bytes into the
    // file it names, so the worker has a bitmap to take.
    worker.FVideoProgram =
        Program("for a in \"$@\"; do case \"$a\" in -o=*) printf BM > \"${a#-o=}\";; esac; done");
    // The limit is a fraction of a day, so 15 seconds are 15 / 86400.
    worker.FVideoTimeLimit = 15.0 / 86400;
    auto p = Pict(video);
    p->Data.video_frame = 1.5f;
    worker.AddThumbnailRequest(*p, false);
    QString bitmap;
    QByteArray bitmapBytes;
    worker.Ops.LoadThumbnailFromBitmapFile = [&](TPict&, const QString& file) {
        bitmap = file;
        // Read inside the callback, because the temporary file is gone by the time the pass
        // returns.
        bitmapBytes = testsupport::readFile(file);
    };
    Passes(1);
    const QStringList args =
        QString::fromUtf8(testsupport::readFile(dir.path() + "/args.txt")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 4);
    EXPECT_EQ(args[0], "-x");
    EXPECT_EQ(args[1], "-i=" + video);
    EXPECT_EQ(args[2], "-o=" + bitmap);
    EXPECT_EQ(args[3], "-f=1.5");
    EXPECT_EQ(bitmapBytes, "BM");
    EXPECT_TRUE(ExtractFileName(bitmap).startsWith("ZZTH"));
    EXPECT_FALSE(QFile::exists(bitmap)) << "the temporary bitmap is removed";
    // A video goes to the creator program, and the picture build must not be called for it as
    // well.
    EXPECT_TRUE(built.isEmpty());
}

TEST_F(ThumbViewThreadTest, VideoCreatorProgramWritesTheFrameOfAGeneratedClip) {
    const QString program = testsupport::binDir() + "/cvvideo";
    // Both programs are optional on a test machine, so the test is skipped rather than failed when
    // either is absent.
    if (!QFile::exists(program) || QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
        GTEST_SKIP() << "needs cvvideo and ffmpeg";
    }
    const QString clip = dir.path() + "/clip $1 \"q\".mp4";
    QProcess ffmpeg;
    // ffmpeg makes the clip from its own test pattern: two seconds of 640 x 360 at ten frames a
    // second. A list of arguments again keeps the spaces, quotes and dollar sign in the file name
    // intact.
    ffmpeg.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=duration=2:size=640x360:rate=10",
                            "-pix_fmt", "yuv420p", "-y", clip});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
    worker.FVideoProgram = program;
    worker.FVideoTimeLimit = 60.0 / 86400;
    auto p = Pict(clip);
    p->Data.video_frame = 1;
    worker.AddThumbnailRequest(*p, false);
    QImage frame;
    // The default operation is kept and called after the frame was copied, so the rest of the pass
    // works on the record as usual and can hand back its size.
    const auto load = worker.Ops.LoadThumbnailFromBitmapFile;
    worker.Ops.LoadThumbnailFromBitmapFile = [&](TPict& pict, const QString& file) {
        frame.load(file, "BMP");
        load(pict, file);
    };
    QSize recorded;
    worker.OnGenerated = [&](TPict& pict) { recorded = QSize(pict.Data.width, pict.Data.height); };
    Passes(1);
    ASSERT_FALSE(frame.isNull());
    // For a 16:9 frame the quotient is 1. Whole pixels shift it slightly: 180 x 101 gives 1620 /
    // 1616, about 1.002, well inside the 0.02 allowed.
    EXPECT_NEAR(frame.width() * 9.0 / (frame.height() * 16.0), 1.0, 0.02) << "the clip's shape";
    EXPECT_LT(frame.width(), 640) << "a thumbnail";
    EXPECT_EQ(recorded, QSize(640, 360)) << "the video's own size, not its thumbnail's";
}

TEST_F(ThumbViewThreadTest, HangingVideoCreatorIsEndedAndThePlaceholderUsed) {
    // These timings are set by a free function and not on the worker, so they would outlast this
    // test; the call after the pass puts them back.
    SetProgramWaitTimings({5, 0});
    const QString video = dir.path() + "/clip.mov";
    testsupport::writeFile(video, QByteArray(100, 'v'));
    // With exec the shell is replaced by sleep, so ending the started process ends the sleep
    // itself and leaves no child process behind.
    worker.FVideoProgram = Program("exec sleep 600");
    worker.FVideoTimeLimit = 15.0 / 86400;
    TDateTime now = 45000;
    // The limit is 15 seconds and each look at the clock moves it on by 16, so the second look is
    // already past the limit. The time-out is reached without waiting for it in real time.
    worker.Clock = [&] {
        const TDateTime t = now;
        now += 16.0 / 86400; // each look at the clock is 16 s later
        return t;
    };
    auto p = Pict(video);
    worker.AddThumbnailRequest(*p, false);
    bool placeholder = false;
    worker.Ops.SetVideoPlaceholderThumbnail = [&](TPict& pict) {
        placeholder = true;
        // The file's checksum must already be in the record when the placeholder is set, although
        // the creator gave no picture.
        EXPECT_NE(pict.GetCrc(), 0);
    };
    worker.Ops.LoadThumbnailFromBitmapFile = [](TPict&, const QString&) {
        FAIL() << "the program did not end by itself";
    };
    Passes(1);
    SetProgramWaitTimings({});
    EXPECT_TRUE(placeholder);
    // A creator that was ended may leave its output behind. The ZZTH prefix is the one given to
    // the temporary bitmaps, so none may be left in the folder.
    EXPECT_TRUE(QDir(GetTempDirectory()).entryList({"ZZTH*"}).isEmpty());
}

TEST_F(ThumbViewThreadTest, EmptyVideoGetsNoThumbnailAndTheProgramIsNotRun) {
    const QString video = dir.path() + "/empty.avi";
    testsupport::writeFile(video, QByteArray());
    worker.FVideoProgram = Program("true");
    auto p = Pict(video);
    worker.AddThumbnailRequest(*p, false);
    TDateTime parsed = 0;
    worker.OnGenerated = [&](TPict& pict) { parsed = pict.Data.parsed_dt; };
    Passes(1);
    // The time of parsing is set although there is no thumbnail, so the record shows that the file
    // was looked at.
    EXPECT_GT(parsed, 1.0);
    // The script writes args.txt whenever it runs, so a missing file proves that it was not
    // started.
    EXPECT_FALSE(QFile::exists(dir.path() + "/args.txt"));
}

TEST_F(ThumbViewThreadTest, AutoRotationWritesTheBackupFirstAndSkipsWhenItCannot) {
    worker.FAutoRotate = true;
    // The build and the file agree on orientation 6, so all four pictures ask to be turned, and
    // only the backup path or the given reason decides what happens.
    worker.Ops.BuildThumbnail = [](TPict& p, int) { p.SetOrientation(6); };
    worker.Ops.IsEditable = [](const TPict&) { return true; };
    worker.Ops.FileOrientation = [](const QString&) { return 6; };
    QStringList calls;
    worker.Ops.SaveBackupFile = [&](TPict& pict, const QString& backup) {
        const QString file = pict.FileName();
        // Throws for b, whose backup path cannot be written. An empty path would throw too and
        // leave a log line, so the count of two lines below also shows that c, queued without a
        // path, does not get this far.
        if (backup.isEmpty() || backup.contains("unwritable")) {
            throw std::runtime_error("Error copying file to: " + backup.toStdString());
        }
        calls << "backup " + ExtractFileName(file);
    };
    worker.Ops.AutoRotateFile = [&](const QString& source, const QString& target) {
        // The picture is turned in place, which is why the backup has to be written first.
        EXPECT_EQ(source, target);
        calls << "rotate " + ExtractFileName(source);
    };
    // Whatever the debug setting, a picture left on its side says why in the log.
    QStringList logged;
    worker.OnDebugText = [&](const QString& text) { logged << text; };
    auto a = Pict(Jpeg("a.jpg")), b = Pict(Jpeg("b.jpg")), c = Pict(Jpeg("c.jpg")), d = Pict(Jpeg("d.jpg"));
    worker.AddThumbnailRequest(*a, false, dir.path() + "/backup/a.jpg.orig");
    worker.AddThumbnailRequest(*b, false, "/unwritable/b.jpg.orig");
    worker.AddThumbnailRequest(*c, false);
    // The last argument is a reason not to turn the picture; the worker repeats it in the log line
    // after the file name.
    worker.AddThumbnailRequest(*d, false, QString(), "its watch folder is scanned by PC-OTHER");
    Passes(4);
    // Only a is backed up and turned, in that order. The backup of b fails, c has no backup path
    // and d carries a reason; b and d each leave one line in the log.
    EXPECT_EQ(calls, QStringList({"backup a.jpg", "rotate a.jpg"}));
    ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[0].startsWith("Backup failed, not rotating: " + b->FileName()));
    EXPECT_TRUE(logged[0].contains("/unwritable/b.jpg.orig"));
    EXPECT_EQ(logged[1], "Not rotated: " + d->FileName() + ": its watch folder is scanned by PC-OTHER");
}

// A reload replaced a picture's record while its build was under way, and the new record was
// queued too: both builds read the file on its side before the first turn. The second turn finds
// the file upright, neither backs it up again nor turns it, and hands back what the file holds.
TEST_F(ThumbViewThreadTest, APictureTurnedSinceItsBuildReadItIsNeitherBackedUpNorTurnedAgain) {
    worker.FAutoRotate = true;
    worker.Ops.IsEditable = [](const TPict&) { return true; };
    int onFile = 6;
    // Each request's first build read the file before the turn.
    std::set<const TPict*> read;
    // The insertion succeeds on a record's first build, which therefore reports 6. A later build
    // of the same record reports what the file holds by then.
    worker.Ops.BuildThumbnail = [&](TPict& p, int) { p.SetOrientation(read.insert(&p).second ? 6 : onFile); };
    worker.Ops.FileOrientation = [&](const QString&) { return onFile; };
    QStringList calls;
    worker.Ops.SaveBackupFile = [&](TPict& p, const QString&) {
        calls << "backup " + ExtractFileName(p.FileName());
    };
    worker.Ops.AutoRotateFile = [&](const QString& source, const QString&) {
        calls << "rotate " + ExtractFileName(source);
        // From here on the file counts as upright, so FileOrientation answers 1 to the second
        // request.
        onFile = 1;
    };
    std::vector<int> handed;
    worker.OnGenerated = [&](TPict& p) { handed.push_back(p.GetOrientation()); };
    const QString file = Jpeg("a.jpg");
    // Two records of one file are two requests, unlike a repeated request for the same record,
    // which is not queued twice.
    auto before = Pict(file), reloaded = Pict(file);
    worker.AddThumbnailRequest(*before, false, dir.path() + "/backup/a.jpg.orig");
    worker.AddThumbnailRequest(*reloaded, false, dir.path() + "/backup/a.jpg.orig");
    Passes(2);
    EXPECT_EQ(calls, QStringList({"backup a.jpg", "rotate a.jpg"}));
    // Both records come back with 1: the first after its turn, the second because the file was
    // found upright, although its first build had read 6.
    EXPECT_EQ(handed, std::vector<int>({1, 1}));
}

// A camera picture found with orientation 6 is turned upright losslessly after its backup is
// written, keeps its file times, and comes back with what the turned file holds; one whose size
// no lossless turn fits stays as it is, and the worker goes on.
TEST_F(ThumbViewThreadTest, RotatedCameraPictureIsTurnedUprightLosslesslyAfterItsBackupIsWritten) {
    if (QStandardPaths::findExecutable("exiftool").isEmpty()) {
        GTEST_SKIP() << "needs exiftool";
    }
    // What the program sets up at start: the format table, and the build reading the picture's
    // metadata, orientation included.
    TPictureModule module;
    TPicSettings settings;
    SetImageMetadataImport(
        [&](TPict& pict, TCvImageBox& box) { ImportMetadataFromImage(pict, box, settings); });
    // The import hook belongs to the whole process and refers to settings. Its removal in a
    // destructor also happens when an ASSERT leaves the test early. Being declared after settings,
    // this object is destroyed before it, and the worker declared further down is gone by then.
    struct Unregister {
        ~Unregister() { SetImageMetadataImport({}); }
    } unregister;
    // Grey noise: any re-encoding would change it by far more than the rounding of a turn.
    const auto camera = [&](const QString& name, int w, int h) {
        QImage image(w, h, QImage::Format_Grayscale8);
        quint32 seed = 7;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The fixed seed gives the same noise in every run, and the 32-bit value wraps on
                // overflow by design. The top byte is used because the low bits of such a
                // generator repeat after short cycles.
                seed = seed * 1103515245u + 12345u;
                image.scanLine(y)[x] = uchar(seed >> 24);
            }
        }
        const QString path = dir.path() + "/" + name;
        EXPECT_TRUE(image.save(path, "JPEG", 80));
        // With -n the value 6 is taken as the raw number, and -overwrite_original keeps exiftool
        // from leaving a second copy beside the file.
        EXPECT_EQ(QProcess::execute("exiftool", {"-q", "-overwrite_original", "-n", "-Orientation=6", path}),
                  0);
        // An old file: the turn must not make it look new.
        EXPECT_EQ(QProcess::execute("touch", {"-d", "2011-05-06 07:08:09.123456789", path}), 0);
        return path;
    };
    // Both sides are multiples of the 8-pixel JPEG block, 8 x 5 blocks, so a quarter turn can move
    // whole blocks. The other picture has 5 rows of blocks and 4 pixel rows over.
    const QString turned = camera("turned.jpg", 64, 40);
    const QString ragged = camera("ragged.jpg", 64, 44); // 44 rows: no whole number of blocks
    const QByteArray original = testsupport::readFile(turned);
    const QByteArray raggedBytes = testsupport::readFile(ragged);
    const QDateTime written = QFileInfo(turned).lastModified();
    QImageReader plain(turned);
    // Otherwise the reader could apply the orientation itself, and the reference picture would be
    // turned twice.
    plain.setAutoTransform(false);
    // Orientation 6 is put right by a quarter turn clockwise, which makes the 64 x 40 picture 40 x
    // 64.
    const QImage upright = plain.read().transformed(QTransform().rotate(90));

    TThumbViewThread real;
    real.IdleWaitMs = 0;
    real.DecoderThreads = 1;
    real.FAutoRotate = true;
    std::vector<std::unique_ptr<TPict>> handed;
    real.OnGenerated = [&](TPict& p) {
        // Copied inside the callback, so the checks below see the record as it was at the moment
        // it was handed back.
        handed.push_back(std::make_unique<TPict>());
        handed.back()->Assign(p);
    };
    // The picture that cannot be turned goes first, so the second one shows that the worker
    // carries on after it.
    auto first = Pict(ragged), second = Pict(turned);
    real.AddThumbnailRequest(*first, false, dir.path() + "/backup/ragged.jpg.orig");
    real.AddThumbnailRequest(*second, false, dir.path() + "/backup/turned.jpg.orig");
    ASSERT_TRUE(real.ExecutePass());
    ASSERT_TRUE(real.ExecutePass());
    ASSERT_EQ(handed.size(), 2u);

    EXPECT_EQ(testsupport::readFile(ragged), raggedBytes) << "not trimmed, not re-encoded";
    EXPECT_EQ(handed[0]->GetOrientation(), 6);

    // The test makes no backup folder, so finding the copy here also shows that the worker creates
    // the folder. The bytes must be those from before the turn.
    EXPECT_EQ(testsupport::readFile(dir.path() + "/backup/turned.jpg.orig"), original);
    QImageReader reader(turned);
    reader.setAutoTransform(false);
    const QImage now = reader.read();
    ASSERT_EQ(now.size(), QSize(40, 64));
    int worst = 0;
    for (int y = 0; y < now.height(); ++y) {
        for (int x = 0; x < now.width(); ++x) {
            worst = std::max(worst, std::abs(qGray(now.pixel(x, y)) - qGray(upright.pixel(x, y))));
        }
    }
    EXPECT_LE(worst, 2) << "the coefficients are turned, not the pixels re-encoded";
    EXPECT_EQ(QFileInfo(turned).lastModified(), written);
    const TPict& back = *handed[1];
    EXPECT_EQ(back.GetOrientation(), 1);
    // Width and height are exchanged in the record as well; keeping those of the first build would
    // leave it at 64 x 40.
    EXPECT_EQ(QSize(back.Data.width, back.Data.height), QSize(40, 64));
    EXPECT_EQ(Unpacked(back.Data.filesize), QFileInfo(turned).size());
}

TEST_F(ThumbViewThreadTest, FailedMetadataWriteIsCountedAndTheNextOneIsWritten) {
    const QString ids[] = {NewGuidString(), NewGuidString(), NewGuidString()};
    for (const QString& id : ids) {
        worker.AddExifUpdateRequest(id, false);
    }
    // The first id is waiting already, so this request may change its place but not the total,
    // which stays at 3.
    worker.AddExifUpdateRequest(ids[0], true); // queued once
    EXPECT_EQ(worker.FExifTotal, 3);
    worker.OnNeedExifUpdatePic = [&](const QString& guid, TPict& pict, QString& backup, TPicSettings&) {
        // For the third id the record is left without a file name, which is how the worker learns
        // that there is nothing to write.
        if (guid != ids[2]) { // the third is unknown to the view
            pict.SetFileName(dir.path() + "/" + guid + ".jpg");
            backup = pict.FileName() + ".orig";
        }
    };
    QStringList written, errors, finished;
    worker.Ops.WriteMetadataToFile = [&](TPict& pict, const TPicSettings&, const QString& backup) {
        EXPECT_EQ(backup, pict.FileName() + ".orig");
        if (pict.FileName().contains(ids[0])) {
            throw std::runtime_error("read-only file");
        }
        written << pict.FileName();
        return true;
    };
    worker.OnError = [&](const QString& text) { errors << text; };
    worker.OnFinishedExifUpdate = [&](TPict& pict) { finished << pict.FileName(); };
    EXPECT_TRUE(worker.GetExifBusy());
    // Three passes for the three updates and one for the idle step. The first id throws, the
    // second is written and the third has no file; the one exception gives one error text and one
    // counted failure, and it does not keep the next update from being written.
    Passes(4);
    EXPECT_EQ(written, QStringList({dir.path() + "/" + ids[1] + ".jpg"}));
    EXPECT_EQ(errors, QStringList({"read-only file"}));
    EXPECT_EQ(finished.size(), 2);
    EXPECT_EQ(worker.FExifFailures, 1);
    EXPECT_FALSE(worker.GetExifBusy());
}

TEST_F(ThumbViewThreadTest, ScanRunsAtTheNextIdleStepAndALaterRequestStopsTheRunningOne) {
    QDir().mkpath(dir.path() + "/one");
    QDir().mkpath(dir.path() + "/two");
    Jpeg("one/a.jpg");
    Jpeg("two/b.jpg");
    TPictList library;
    // This file is not on disk, so a completed scan of the first folder would report it as
    // missing. Its absence from the result shows that nothing of the stopped scan was handed back.
    library.AddPictToLists(Pict(dir.path() + "/one/gone.jpg"));
    std::vector<std::pair<int, QStringList>> reported;
    worker.OnFinishScan = [&](int tag, TScanResults& r) {
        QStringList names;
        for (const auto& p : r.NewFiles) {
            names << "new " + ExtractFileName(p->FileName());
        }
        for (TPict* p : r.MissingPicts) {
            names << "missing " + ExtractFileName(p->FileName());
        }
        reported.push_back({tag, names});
    };
    worker.FDebug = true;
    bool interrupted = false;
    worker.OnDebugText = [&](const QString& text) {
        // The debug text is used to act in the middle of a running scan, which is why FDebug must
        // be on. The flag limits this to the first scan; without it the scan of the second folder
        // would be interrupted too.
        if (!interrupted && text.startsWith("Inside DoScanDirForPath")) {
            interrupted = true;
            worker.ScanFolder(nullptr, dir.path() + "/two", 2, true, true);
        }
    };
    worker.ScanFolder(&library, dir.path() + "/one", 3, true, true);
    Passes(1); // idle step: the task becomes current
    EXPECT_TRUE(reported.empty());
    Passes(1); // the scan is stopped by the second request; nothing is handed back
    EXPECT_TRUE(reported.empty());
    // One pass takes up the second request and the next one runs that scan to its end.
    Passes(2);
    ASSERT_EQ(reported.size(), 1u);
    // The tag of the second request comes back with the result, which tells the owner which scan
    // it belongs to.
    EXPECT_EQ(reported[0].first, 2);
    EXPECT_EQ(reported[0].second, QStringList({"new b.jpg"}));
}

// A pause (the views' save) cuts a scan short; the scan starts again when the work resumes,
// unless a plain stop, a discard or a newer request came instead.
TEST_F(ThumbViewThreadTest, ScanCutShortByAPauseStartsAgainWhenTheWorkResumes) {
    QDir().mkpath(dir.path() + "/one");
    QDir().mkpath(dir.path() + "/two");
    Jpeg("one/a.jpg");
    Jpeg("two/b.jpg");
    struct Case {
        const char* name;
        // While the scan of "one" runs, and once it was cut short.
        std::function<void(TThumbViewThread&)> during;
        std::function<void(TThumbViewThread&)> after;
        QStringList expected; // the new files of each scan handed back, in order
    };
    const auto pause = [](TThumbViewThread& w) { w.PauseScanning(); };
    const auto resume = [](TThumbViewThread& w) { w.ResumeScanning(); };
    const auto none = [](TThumbViewThread&) {};
    const Case cases[] = {
        {"paused, resumed later", pause, resume, {"a.jpg"}},
        {"paused and resumed before the scan noticed",
         [](TThumbViewThread& w) {
             // Both calls happen within one debug callback, so the pause is over before the scan
             // can look for it. The folder must still be handed back exactly once.
             w.PauseScanning();
             w.ResumeScanning();
         },
         none,
         {"a.jpg"}},
        {"paused, never resumed", pause, none, {}},
        {"stopped", [](TThumbViewThread& w) { w.StopScanning(); }, resume, {}},
        {"paused, then discarded",
         pause,
         [](TThumbViewThread& w) {
             // Discarding comes before resuming, so the resumed worker has no cut scan left to
             // start again.
             w.DiscardScans();
             w.ResumeScanning();
         },
         {}},
        {"paused, then another scan asked for",
         pause,
         [&](TThumbViewThread& w) {
             // The newer request takes the place of the cut scan, so resuming yields the second
             // folder alone.
             w.ScanFolder(nullptr, dir.path() + "/two", 3, true, true);
             w.ResumeScanning();
         },
         {"b.jpg"}},
    };
    for (const Case& c : cases) {
        // A new worker for each case, so a pause, a stop or a waiting request does not leak into
        // the next one.
        TThumbViewThread w;
        w.IdleWaitMs = 0;
        QStringList reported;
        w.OnFinishScan = [&](int, TScanResults& r) {
            QStringList names;
            for (const auto& p : r.NewFiles) {
                names << ExtractFileName(p->FileName());
            }
            // One entry for each scan handed back, so a folder reported twice would show up as two
            // entries.
            reported << names.join(',');
        };
        w.FDebug = true;
        bool cut = false;
        w.OnDebugText = [&](const QString& text) {
            if (!cut && text.startsWith("Inside DoScanDirForPath")) {
                cut = true;
                c.during(w);
            }
        };
        w.ScanFolder(nullptr, dir.path() + "/one", 3, true, true);
        // An undisturbed scan takes two passes, one to take up the request and one to run it. Four
        // leave room for a cut scan to start again, both here and after the second step.
        for (int pass = 0; pass < 4; ++pass) {
            ASSERT_TRUE(w.ExecutePass());
        }
        // Cases that expect no result would also succeed if their scan had never begun; this check
        // rules that out.
        ASSERT_TRUE(cut) << c.name;
        c.after(w);
        for (int pass = 0; pass < 4; ++pass) {
            ASSERT_TRUE(w.ExecutePass());
        }
        EXPECT_EQ(reported, c.expected) << c.name;
    }
}

TEST_F(ThumbViewThreadTest, FolderScanReportsNewAndMissingPictures) {
    QDir().mkpath(dir.path() + "/one");
    Jpeg("one/a.jpg");
    TPictList library;
    library.AddPictToLists(Pict(dir.path() + "/one/gone.jpg"));
    // This file is not on disk either, but it lies outside the scanned folder, so it must not be
    // reported as missing.
    library.AddPictToLists(Pict(dir.path() + "/other/x.jpg"));
    QStringList names;
    worker.OnFinishScan = [&](int, TScanResults& r) {
        for (const auto& p : r.NewFiles) {
            names << "new " + ExtractFileName(p->FileName());
        }
        for (TPict* p : r.MissingPicts) {
            names << "missing " + ExtractFileName(p->FileName());
        }
    };
    worker.ScanFolder(&library, dir.path() + "/one", 3, true, true);
    Passes(2);
    EXPECT_EQ(names, QStringList({"new a.jpg", "missing gone.jpg"}));
}

TEST_F(ThumbViewThreadTest, CallbackFailureStopsTheWorkerForTheRestOfTheRun) {
    auto a = Pict("/p/a.jpg"), b = Pict("/p/b.jpg");
    worker.Ops.BuildThumbnail = [](TPict&, int) {};
    worker.OnGenerated = [](TPict&) { throw std::runtime_error("view gone"); };
    worker.AddThumbnailRequest(*a, false);
    worker.AddThumbnailRequest(*b, false);
    QStringList debug;
    worker.FDebug = true;
    worker.OnDebugText = [&](const QString& text) { debug << text; };
    // The exception from the callback makes the pass return false. The second call must return
    // false too and leave b in the queue, so a worker that failed once takes no further work.
    EXPECT_FALSE(worker.ExecutePass());
    EXPECT_FALSE(worker.ExecutePass());
    EXPECT_EQ(worker.Status().Kind, 4);
    EXPECT_EQ(worker.ThumbQueueCount(), 1);
    // One line for two calls: the second attempt does not report the failure again. The text names
    // the step, the picture and the callback before the message that was thrown.
    ASSERT_EQ(debug.size(), 1);
    EXPECT_TRUE(debug[0].startsWith("Error with Thumbnail Thread: ProcessThumbnail (Pic: /p/a.jpg): "
                                    "Error with ThumbViewThread.MainFormOnGenerated: view gone"))
        << debug[0].toStdString();
}

TEST_F(ThumbViewThreadTest, DecodersBuildAheadInParallelAndResultsComeBackInQueueOrder) {
    worker.DecoderThreads = 4;
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
    worker.Ops.BuildThumbnail = [&](TPict& p, int) {
        // Builds run on several decoder threads, so the counter is guarded by the lock, and every
        // start wakes a waiting build.
        std::unique_lock guard(lock);
        ++started;
        changed.notify_all();
        // The first build waits until a second one runs beside it.
        if (p.FileName().endsWith("/0.jpg")) {
            // Waiting gives up the lock, so a second build can count itself and end the wait. If
            // builds ran one after another, nobody would, and the check would fail after 20
            // seconds.
            EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return started >= 2; }));
        }
        p.Data.width = 1;
    };
    std::vector<std::unique_ptr<TPict>> picts;
    for (int i = 0; i < 12; ++i) {
        picts.push_back(Pict(QString("/p/%1.jpg").arg(i)));
        worker.AddThumbnailRequest(*picts.back(), false);
    }
    QStringList order;
    worker.OnGenerated = [&](TPict& p) {
        EXPECT_EQ(Unpacked(p.Data.width), 1);
        order << ExtractFileName(p.FileName());
    };
    Passes(6);
    worker.ClearOutstandingWork(); // drops the queue and what the decoders hold
    // Six of the twelve were handed back before the clearing. Further passes must bring none of
    // the others, not even those already built ahead, so the order ends at 5.jpg and the done
    // count is back at 0.
    Passes(8);
    QStringList expected;
    for (int i = 0; i < 6; ++i) {
        expected << QString("%1.jpg").arg(i);
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(worker.FThumbDone, 0);
}

TEST_F(ThumbViewThreadTest, ClearRequestAndClearOutstandingWorkEmptyBothQueues) {
    auto a = Pict("/p/a.jpg");
    worker.AddThumbnailRequest(*a, false);
    worker.AddExifUpdateRequest(NewGuidString(), false);
    // One picture and one metadata update are waiting; a single call has to empty both queues and
    // reset both totals.
    worker.ClearOutstandingWork();
    EXPECT_EQ(worker.ThumbQueueCount(), 0);
    EXPECT_EQ(worker.ExifQueueCount(), 0);
    EXPECT_EQ(worker.FThumbTotal, 0);
    EXPECT_EQ(worker.FExifTotal, 0);
}

TEST_F(ThumbViewThreadTest, RunningThreadHandsResultsToTheUserInterfaceThreadAndEndsWhenAsked) {
    std::vector<std::unique_ptr<TPict>> picts;
    for (int i = 0; i < 3; ++i) {
        picts.push_back(Pict(Jpeg(QString("t%1.jpg").arg(i), 800, 600)));
    }
    // The loop runs by itself here, so it gets a short wait instead of the fixture's zero.
    worker.IdleWaitMs = 10;
    worker.DecoderThreads = 2;
    std::atomic<int> generated{0};
    bool onUiThread = true;
    worker.OnGenerated = [&](TPict&) {
        // Keeps the first failure: once a call has come on another thread, the value stays false.
        onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        ++generated;
    };
    bool finished = false;
    worker.OnFinishTasks = [&](bool) { finished = true; };
    worker.Start();
    for (const auto& p : picts) {
        // Queued from this thread while the loop is already running, so the requests cross from
        // one thread to the other.
        worker.AddThumbnailRequest(*p, false);
    }
    EXPECT_TRUE(testsupport::waitFor([&] { return generated == 3 && finished; }));
    EXPECT_TRUE(onUiThread);
    // A status read while the thread runs is one consistent copy.
    EXPECT_EQ(worker.Status().File, picts[2]->FileName());
    // Ends the thread before the callbacks' variables and the picture records go out of scope.
    EXPECT_TRUE(worker.TerminateAndWait(5000));
}

// Linux's scheduler ignores thread priorities; nice values make the loop and the decoders yield
// to the user interface.
TEST_F(ThumbViewThreadTest, LoopAndDecodersRunBelowTheUserInterface) {
    // On Linux a nice value belongs to a single thread, and getpriority accepts a thread id, so
    // this gives the value of whichever thread calls it.
    const auto nice = [] { return ::getpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid))); };
    const int own = nice();
    // Nice values lie between -20 and 19, so -100 can mean that no value has been taken yet.
    std::atomic<int> loop{-100}, decoder{-100};
    worker.DecoderThreads = 2;
    worker.Ops.BuildThumbnail = [&](TPict&, int) { decoder = nice(); };
    worker.OnNeedExifUpdatePic = [&](const QString&, TPict& pict, QString&, TPicSettings&) {
        pict.SetFileName("/p/a.jpg");
    };
    worker.Ops.WriteMetadataToFile = [&](TPict&, const TPicSettings&, const QString&) {
        // Metadata is written on the loop's own thread, while the build runs on a decoder thread;
        // that is how one test samples both.
        loop = nice();
        return false;
    };
    auto p = Pict("/p/a.jpg");
    worker.AddThumbnailRequest(*p, false);
    worker.AddExifUpdateRequest(NewGuidString(), false);
    worker.Start();
    EXPECT_TRUE(testsupport::waitFor([&] { return loop != -100 && decoder != -100; }));
    EXPECT_TRUE(worker.TerminateAndWait(5000));
    // The scale ends at 19, so a test started at 0 expects 5, and one started at 16 expects 19 and
    // not 21.
    EXPECT_EQ(loop, std::min(own + 5, 19));
    EXPECT_GT(decoder, own);
}

TEST_F(ThumbViewThreadTest, OwnerWaitingForTheThreadIsNotBlockedByACallbackWaitingForTheOwner) {
    std::atomic<bool> building{false};
    worker.Ops.BuildThumbnail = [&](TPict&, int) { building = true; };
    bool called = false;
    worker.OnGenerated = [&](TPict&) { called = true; };
    auto p = Pict("/p/a.jpg");
    worker.Start();
    worker.AddThumbnailRequest(*p, false);
    QDeadlineTimer deadline(20000);
    // Waits until the build has begun, so the worker may soon need this thread for OnGenerated.
    // Yielding processes no events, so that call cannot be served here.
    while (!building && !deadline.hasExpired()) {
        std::this_thread::yield();
    }
    // The user-interface thread processes no events here, as in a shutdown.
    EXPECT_TRUE(worker.TerminateAndWait(10000));
    // A hand-over may still be waiting in this thread's event queue. It must be dropped, because
    // the owner has already ended the worker.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// Calls held by the window thread wait for the release and then run in their order; a held call
// never blocks the owner that ends the worker: it is dropped.
TEST_F(ThumbViewThreadTest, HeldCallsRunInOrderAfterTheReleaseAndAnEndedWorkerDropsThem) {
    QStringList ran;
    worker.HoldCalls();
    worker.Post([&] { ran << "first"; });
    worker.Post([&] { ran << "second"; });
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, QStringList());
    worker.ReleaseCalls();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, QStringList({"first", "second"}));

    worker.HoldCalls();
    // Starts as true, so the false checked below can only have come from Synchronize.
    bool returned = true;
    // Synchronize waits until its call has run, so it needs a thread of its own here. Terminate
    // must release it whether it is already waiting or has yet to begin, and false tells the
    // caller that the call did not run.
    std::thread caller([&] { returned = worker.Synchronize([&] { ran << "late"; }); });
    QCoreApplication::processEvents();
    worker.Terminate();
    caller.join();
    worker.ReleaseCalls();
    QCoreApplication::processEvents();
    EXPECT_FALSE(returned);
    EXPECT_EQ(ran.size(), 2);
}

// Context switches so far of the process's thread of that name (-1 when there is none).
long long ThreadSwitches(const QString& name) {
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + tid + "/comm");
        if (!comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != name) {
            continue;
        }
        QFile status("/proc/self/task/" + tid + "/status");
        if (!status.open(QIODevice::ReadOnly)) {
            return -1;
        }
        long long switches = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            // Matches both the voluntary and the nonvoluntary counter, and the two are added up.
            if (line.contains("ctxt_switches:")) {
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
        return switches;
    }
    return -1;
}

// An idle program must let the processor sleep: both workers wait for work, not for a clock.
TEST(IdleWorkersTest, IdleWorkersMakeNoWakeUpsAndNewWorkStillWakesThem) {
    TThumbViewThread worker;
    // Set before the start, because Qt hands the object name to the system when the thread begins.
    // Linux keeps 15 characters of a thread name; this one has 14, so the lookup by name finds it
    // whole.
    worker.setObjectName("am-idle-thumbs");
    worker.DecoderThreads = 1;
    worker.Ops.BuildThumbnail = [](TPict&, int) {};
    std::atomic<int> generated{0};
    worker.OnGenerated = [&](TPict&) { ++generated; };
    int active = 0; // posted to this thread: the status bar wakes only when work starts
    worker.OnStatusActive = [&] { ++active; };
    TImageCRCThread crc;
    crc.setObjectName("am-idle-crc");
    worker.Start();
    crc.RestartCrcWork();
    // The lookup gives -1 until a thread of that name exists, so this waits for both threads to
    // have started.
    ASSERT_TRUE(testsupport::waitFor(
        [] { return ThreadSwitches("am-idle-thumbs") >= 0 && ThreadSwitches("am-idle-crc") >= 0; }));
    // Settled: a first pass of each found nothing to do.
    const auto settled = [](const char* name) {
        long long last = ThreadSwitches(name);
        return testsupport::waitFor([&] {
            QThread::msleep(50);
            const long long now = ThreadSwitches(name);
            // Stores the new count and compares it with the previous one: true once two readings
            // 50 ms apart are equal.
            return std::exchange(last, now) == now;
        });
    };
    ASSERT_TRUE(settled("am-idle-thumbs"));
    ASSERT_TRUE(settled("am-idle-crc"));
    const long long thumbs = ThreadSwitches("am-idle-thumbs");
    const long long signatures = ThreadSwitches("am-idle-crc");
    // The absence of wake-ups can only be seen over a stretch of time.
    QThread::msleep(400);
    // Even a wake-up that finds nothing to do costs a context switch, so an unchanged count means
    // that the thread slept throughout.
    EXPECT_EQ(ThreadSwitches("am-idle-thumbs"), thumbs);
    EXPECT_EQ(ThreadSwitches("am-idle-crc"), signatures);

    auto p = Pict("/p/a.jpg");
    worker.AddThumbnailRequest(*p, false);
    EXPECT_TRUE(testsupport::waitFor([&] {
        // Both callbacks are posted to this thread and run only when it processes its events.
        QCoreApplication::processEvents();
        return generated == 1 && active == 1;
    }));
    EXPECT_TRUE(worker.TerminateAndWait(5000));
    EXPECT_TRUE(crc.TerminateAndWait(5000));
}

// ---- Image signatures ---------------------------------------------------------------------------

class ImageCRCThreadTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared before the worker, so a worker thread still running at the end never writes to it
    // after it is gone.
    std::vector<std::pair<QString, qint32>> results;
    TImageCRCThread worker;

    void SetUp() override {
        // Copies the name and the signature, so the results do not depend on how long the record
        // lives.
        worker.FOnFinishedCRC = [this](TPict& p) {
            results.push_back({ExtractFileName(p.FileName()), p.image_crc});
        };
    }
    QString Image(const QString& name, QColor colour, const char* format = "PNG") {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.path() + "/" + name;
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
};

TEST_F(ImageCRCThreadTest, APictureOverThePixelLimitIsLoggedWithTheReason) {
    // The log file name and the pixel limit belong to the whole process. The destructor puts them
    // back even when an ASSERT ends the test early, so later tests are not affected.
    struct Restore {
        QString Log = LogFileName;
        ~Restore() {
            SetPipPixelLimit(0);
            LogFileName = Log;
        }
    } restore;
    LogFileName = dir.path() + "/test.log";
    QImage image(1200, 1000, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString file = dir.path() + "/big.jpg";
    ASSERT_TRUE(image.save(file, "JPEG"));
    SetPipPixelLimit(1);
    auto big = TPict::CreateWithInit(file);
    worker.AddPicture(*big, false);
    // ProcessOne returns false once no picture is left, which ends the loop.
    while (worker.ProcessOne()) {
    }
    ASSERT_EQ(results.size(), 1u);
    // The picture still comes back, with 0 in place of a signature, so whoever waits for it is not
    // left waiting.
    EXPECT_EQ(results[0].second, 0);
    const QString logged = QString::fromUtf8(testsupport::readFile(LogFileName));
    EXPECT_TRUE(logged.contains("Error computing the image signature of: " + file)) << logged.toStdString();
    EXPECT_TRUE(logged.contains("The picture is too large: 1200 x 1000 pixels")) << logged.toStdString();
}

// The start is idle only once the signatures are made: the worker is busy from a picture's
// queueing until its signature was handed over.
TEST_F(ImageCRCThreadTest, BusyFromTheQueueingUntilTheSignatureIsHandedOver) {
    auto a = TPict::CreateWithInit(Image("a.png", Qt::red));
    EXPECT_FALSE(worker.Busy());
    worker.AddPicture(*a, false);
    EXPECT_TRUE(worker.Busy());
    bool busyWhileHanded = false;
    // Sampled during the hand-over itself: the worker has to count the picture it is working on,
    // and not just those still queued.
    worker.FOnFinishedCRC = [&](TPict&) { busyWhileHanded = worker.Busy(); };
    EXPECT_TRUE(worker.ProcessOne());
    EXPECT_TRUE(busyWhileHanded);
    EXPECT_FALSE(worker.Busy());
}

TEST_F(ImageCRCThreadTest, SignaturesOfDecodedPicturesFileCrcOfVideosAndZeroForBrokenFiles) {
    auto a = TPict::CreateWithInit(Image("a.png", Qt::red));
    auto same = TPict::CreateWithInit(Image("same.jpg", Qt::red, "JPEG"));
    auto broken = TPict::CreateWithInit(dir.path() + "/broken.jpg");
    testsupport::writeFile(broken->FileName(), "garbage");
    auto video = TPict::CreateWithInit(dir.path() + "/v.mp4");
    video->SetCrc(12345);
    // The first picture and the video are both named twice but queued once. With the JPEG added at
    // the front that makes four, in the order same.jpg, a.png, broken.jpg, v.mp4.
    worker.AddPictures({a.get(), broken.get(), video.get(), a.get()});
    worker.AddPictures({video.get()});
    worker.AddPicture(*same, true);
    EXPECT_EQ(worker.QueueCount(), 4);
    a.reset(); // the library may free its record while its GUID waits
    while (worker.ProcessOne()) {
    }
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].first, "same.jpg");
    EXPECT_EQ(results[1].first, "a.png");
    EXPECT_NE(results[1].second, 0);
    EXPECT_EQ(results[2], std::make_pair(QString("broken.jpg"), 0));
    // The video's signature is the checksum already in its record. No file of that name was
    // written, so nothing could have been decoded.
    EXPECT_EQ(results[3], std::make_pair(QString("v.mp4"), 12345));
}

// A view that closes waits for the picture the worker is on; on a machine whose cores are all
// busy that picture must still end. The test shares one core between the worker and a thread
// that spins until the signature is handed over or until it has used two seconds of processor time,
// many times what the signature needs at an equal share.
TEST_F(ImageCRCThreadTest, ABusyCoreDoesNotStarveTheWorker) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int core = 0;
    // Takes the first core this process may use; core 0 may be closed to it, for instance in a
    // container.
    while (!CPU_ISSET(core, &before)) {
        ++core;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    // Threads started from here on inherit the single core: the spinner, the worker and its
    // decoder's pool.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Puts the old set of cores back however the test ends, since the tests that follow run on
    // this same thread.
    const auto restore = qScopeGuard([&] { sched_setaffinity(0, sizeof before, &before); });

    // Some tens of milliseconds of decoding.
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString file = dir.path() + "/large.png";
    ASSERT_TRUE(image.save(file, "PNG"));
    auto a = TPict::CreateWithInit(file);
    worker.AddPicture(*a, false);
    std::atomic<bool> handed{false};
    std::atomic<bool> spent{false};
    std::thread spinner([&] {
        timespec cpu{};
        while (!handed) {
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            // Counts the processor time of this thread and not the time on the clock, so other
            // load on the machine does not use up the two seconds.
            if (cpu.tv_sec >= 2) {
                spent = true;
                return;
            }
        }
    });
    worker.RestartCrcWork();
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            QCoreApplication::processEvents();
            // The result arrives on this thread through the events just processed, so the list
            // needs no lock; the spinner sees only the atomic flag.
            handed = results.size() == 1;
            return handed || spent;
        },
        60000));
    // Stops the spinner after a time-out as well, before it is joined.
    handed = true;
    spinner.join();
    EXPECT_EQ(results.size(), 1u) << "the signature worker got no share of a busy core";
    EXPECT_TRUE(worker.TerminateAndWait(5000));
}

TEST_F(ImageCRCThreadTest, StoppedWorkerTakesNothingUntilRestartedAndRemovedPicturesAreDropped) {
    auto a = TPict::CreateWithInit(Image("a.png", Qt::blue));
    auto b = TPict::CreateWithInit(Image("b.png", Qt::green));
    worker.AddPicture(*a, false);
    worker.AddPicture(*b, false);
    // Two pictures are waiting and the worker is stopped, so ProcessOne must refuse to take one.
    worker.StopCrcWork();
    EXPECT_FALSE(worker.ProcessOne());
    worker.RemovePicture(a->Data.picture_id);
    worker.IdleWaitMs = 10;
    worker.RestartCrcWork(); // starts the thread
    // The removed picture was first in the queue, so one result named b.png shows that it was
    // dropped and that the queue went on.
    ASSERT_TRUE(testsupport::waitFor([&] { return results.size() == 1; }, 60000));
    EXPECT_EQ(results[0].first, "b.png");
    EXPECT_TRUE(worker.TerminateAndWait(5000));
}

} // namespace

// A file still being written is found changed at every rescan and read again each time: each
// reader logs its failure once, and again only after the file was read fine.
TEST_F(ImageCRCThreadTest, AFileThatKeepsGrowingIsLoggedOnceUntilItReadsFine) {
    struct Restore {
        QString Log = LogFileName;
        ~Restore() { LogFileName = Log; }
    } restore;
    LogFileName = dir.path() + "/test.log";
    TPictureModule module;
    QImage image(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 5) % 256, (x * y) % 256));
        }
    }
    // The complete JPEG is kept in memory, so the file can be written again cut off at any length.
    QByteArray whole;
    QBuffer buffer(&whole);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "JPEG", 90));
    const QString file = dir.path() + "/growing.jpg";
    // Each rescan makes a new record, so the memory of a logged failure cannot sit in the record.
    // The file is read twice, by the thumbnail build and by the signature worker, and each of them
    // logs on its own.
    const auto rescan = [&](qsizetype bytes) {
        ASSERT_TRUE(testsupport::writeFile(file, whole.left(bytes)));
        auto pict = TPict::CreateWithInit(file);
        BuildThumbnail(*pict, 160, 160);
        worker.AddPicture(*pict, false);
        while (worker.ProcessOne()) {
        }
    };
    const auto count = [&](const QString& line) {
        // The path is part of the text searched for, so messages about other files are not
        // counted.
        return QString::fromUtf8(testsupport::readFile(LogFileName)).count(line + file);
    };
    // Three lengths, each far short of the whole picture: every rescan fails in both readers, yet
    // each may log just one line.
    for (qsizetype bytes : {qsizetype(100), qsizetype(160), qsizetype(400)}) {
        rescan(bytes);
    }
    EXPECT_EQ(count("Unable to read "), 1);
    EXPECT_EQ(count("Error computing the image signature of: "), 1);
    // A complete read logs nothing and lets the next failure be logged again; cutting the file
    // back to 100 bytes then brings each count to 2.
    rescan(whole.size());
    EXPECT_EQ(count("Unable to read "), 1);
    rescan(100);
    EXPECT_EQ(count("Unable to read "), 2);
    EXPECT_EQ(count("Error computing the image signature of: "), 2);
}
