// The worker's turn by orientation in the running program: a picture found by the scan is turned
// upright once, with one backup, only when its real file lies in a watch folder this computer
// scans. A link to a file elsewhere is read and never rewritten; two computers on one library
// never turn a picture twice.
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "LibraryFixtures.h"
#include "QueryRows.h"
#include "StartedProgram.h"
#include "imaging/ImagingFixtures.h"

#include <QDirIterator>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A camera picture lying on its side: 64 x 48 pixels (whole blocks, so the turn is lossless)
// with orientation 6.
QString CameraPicture(const QString& path, int seed) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image = fixtures::DetailedImage(64, 48);
    image.setPixelColor(seed % 64, 0, QColor::fromHsv(seed * 37 % 360, 200, 200));
    fixtures::WritePicture(path, image);
    fixtures::EditMetadata(
        path, [](Exiv2::Image& picture) { picture.exifData()["Exif.Image.Orientation"] = uint16_t(6); });
    return path;
}

// The stored pixel size and orientation: 48 x 64 with orientation 1 once turned upright.
QString Shape(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    const Exiv2::ExifData exif = fixtures::ReadExif(path);
    const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    return QString("%1x%2/%3")
        .arg(size.width())
        .arg(size.height())
        .arg(orientation == exif.end() ? 1 : int(orientation->toLong()));
}

QStringList Backups(const QString& folder) {
    return QDir(folder + "OrigImages").entryList({"*.orig"}, QDir::Files);
}

constexpr char kUpright[] = "48x64/1";
constexpr char kOnItsSide[] = "64x48/6";

class AutoRotateTest : public StartedProgramTest {};

TEST_F(AutoRotateTest, ALinkToAFileOutsideTheWatchFolderIsReadButNeverTurned) {
    const QString outside = CameraPicture(Dir.path() + "/elsewhere/secret.jpg", 1);
    const QByteArray outsideBytes = testsupport::readFile(outside);
    const QString own = CameraPicture(Pics + "own.jpg", 2);
    ASSERT_TRUE(QFile::link(outside, Pics + "secret.jpg"));
    BuildLibraryWith({.prefs =
                          [](TAmPrefs& prefs) {
                              prefs.AVSelectedPath = "Dates";
                              prefs.ImportAutoRotate = true;
                          },
                      .autoScan = true});
    Start();
    const auto logged = [&] {
        return QString::fromUtf8(testsupport::readFile(LogFileName))
            .contains("Not rotated: " + Pics + "secret.jpg: it leads through a symbolic link to " + outside);
    };
    ASSERT_TRUE(testsupport::waitFor([&] { return Shape(own) == kUpright && logged(); }, 60000))
        << Shape(own).toStdString() << "\n"
        << testsupport::readFile(LogFileName).toStdString();
    EXPECT_EQ(testsupport::readFile(outside), outsideBytes);
    EXPECT_TRUE(QFileInfo(Pics + "secret.jpg").isSymLink());
    EXPECT_EQ(Backups(Pics).size(), 1) << "the turned picture's backup alone";
}

// Two instances of the program, named as two computers, on one library whose watch folder both
// share; pictures lying on their side are copied in while both run. The computer that scans the
// folder turns each once; the other only shows them.
class TwoComputersAutoRotateTest : public StartedProgramTest {
protected:
    void TearDown() override {
        for (QProcess* process : {&First, &Second}) {
            process->terminate();
            process->waitForFinished(30000);
        }
        StartedProgramTest::TearDown();
    }
    void Launch(QProcess& process, const QString& home, const QString& computer) {
        QProcessEnvironment env = testsupport::privateProgramEnvironment(home);
        env.insert("AMBRELIS_COMPUTER_NAME", computer);
        env.insert("AMBRELIS_STATE_REPORT", home + "/state.json");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(testsupport::binDir() + "/ambrelis", {});
        ASSERT_TRUE(process.waitForStarted());
    }
    QStringList Rows(const QString& sql) {
        try {
            TCvDB db(dbSQLite);
            db.SetFilename(Dir.path() + "/lib/am_ndx.sq3");
            db.SetReadOnly(true);
            db.SetConnected(true);
            return QueryRows(db, sql);
        } catch (const std::exception&) {
            return {}; // busy: asked again on the next turn of the wait
        }
    }
    int Grid(const QString& home, const char* what) {
        const QJsonObject state =
            QJsonDocument::fromJson(testsupport::readFile(home + "/state.json")).object();
        return state["grid"][what].toInt(-1);
    }
    QTemporaryDir SecondHome;
    QProcess First, Second;
};

TEST_F(TwoComputersAutoRotateTest, OnlyTheComputerThatScansTheFolderTurnsEachPictureOnce) {
    BuildLibraryWith({.prefs =
                          [](TAmPrefs& prefs) {
                              prefs.AVSelectedPath = "Dates";
                              prefs.ImportAutoRotate = true;
                          },
                      .saved = [] { LibraryDb->NdxDb->ExecSQL("update picture_dirs set hostname = ''"); },
                      .autoScan = true});
    const QString registry = "/.config/ambrelis/registry.ini";
    ASSERT_TRUE(
        testsupport::writeFile(SecondHome.path() + registry, testsupport::readFile(Dir.path() + registry)));
    Launch(First, Dir.path(), "PC-FIRST");
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            return Rows("select master_for_picdirs from active_sessions where hostname = 'PC-FIRST'") ==
                   QStringList{"P1"};
        },
        60000));
    Launch(Second, SecondHome.path(), "PC-SECOND");
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            return Rows("select master_for_picdirs from active_sessions where hostname = 'PC-SECOND'") ==
                   QStringList{""};
        },
        60000));

    // Made beside the folder and moved in whole, as a copy from a card ends.
    constexpr int kFiles = 24;
    const QString staging = Dir.path() + "/staging/";
    QStringList names;
    for (int i = 0; i < kFiles; ++i) {
        names << QString("p%1.jpg").arg(i);
        CameraPicture(staging + names.back(), i);
    }
    for (const QString& name : names) {
        ASSERT_TRUE(QFile::rename(staging + name, Pics + name));
    }
    const auto shapes = [&] {
        QStringList all;
        for (const QString& name : names) {
            all << Shape(Pics + name);
        }
        return all;
    };
    const QStringList upright(kFiles, kUpright);
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            return shapes() == upright && Grid(Dir.path(), "thumbnails") == kFiles &&
                   Grid(SecondHome.path(), "thumbnails") == kFiles;
        },
        120000))
        << shapes().join(' ').toStdString() << " thumbnails " << Grid(Dir.path(), "thumbnails") << "/"
        << Grid(SecondHome.path(), "thumbnails");
    EXPECT_EQ(shapes(), upright) << "none turned twice, none left on its side";
    EXPECT_EQ(Backups(Pics).size(), kFiles) << Backups(Pics).join(' ').toStdString();
    // Every backup is a picture as it came in: on its side.
    for (const QString& backup : Backups(Pics)) {
        const QString copy = Dir.path() + "/check.jpg";
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(Pics + "OrigImages/" + backup, copy));
        EXPECT_EQ(Shape(copy), kOnItsSide) << backup.toStdString();
    }
    EXPECT_EQ(First.state(), QProcess::Running);
    EXPECT_EQ(Second.state(), QProcess::Running);
}

} // namespace
