// Display copies written by several workers at once: a copy that fails stops the run, yet what
// the device library lists is exactly what lies on the device, whole.
#include "SyncFixture.h"

#include <QFileInfo>

using namespace synctest;

namespace {

// The base names of the pictures a device library lists.
QStringList LibraryNames(const QString& db) {
    QProcess sqlite;
    sqlite.start("sqlite3", {db, "select filename from pictures"});
    sqlite.waitForFinished(10000);
    QStringList names;
    for (QString line : QString::fromUtf8(sqlite.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        names << line.replace('\\', '/').section('/', -1);
    }
    names.sort();
    return names;
}

class DisplayCopiesTest : public SyncTest, public ::testing::WithParamInterface<TDisplayDevSize> {};

} // namespace

TEST_P(DisplayCopiesTest, AFailedCopyAmongManyLeavesALibraryOfExactlyTheWholeFiles) {
    Device.Settings.ShrinkSize = GetParam();
    for (int i = 0; i < 12; ++i) {
        AddPic(QString("p%1.jpg").arg(i, 2, 10, QChar('0')), i);
    }
    QFile::remove(Dir.path() + "/pics/p05.jpg"); // listed, but gone
    const auto before = Checksums(Dir.path() + "/pics");
    EXPECT_FALSE(Sync());
    EXPECT_TRUE(Engine->LastError.contains("Unable to add/update image on device"))
        << Engine->LastError.toStdString();
    QStringList onDevice;
    for (const QString& file : DeviceFiles()) {
        onDevice << QFileInfo(file).fileName();
        if (GetParam() == dszFull) {
            EXPECT_EQ(Checksums(Root).value(Root + "/" + file),
                      before.value(Dir.path() + "/pics/" + QFileInfo(file).fileName()));
        } else {
            EXPECT_LE(QImage(Root + "/" + file).width(), 640) << file.toStdString();
        }
    }
    EXPECT_FALSE(onDevice.isEmpty());
    EXPECT_FALSE(onDevice.contains("p05.jpg"));
    EXPECT_EQ(LibraryNames(Root + "/Photos/Ndx/Am_Ndx.sq3"), onDevice);
    for (const QString& file : Checksums(Root).keys()) {
        EXPECT_FALSE(file.endsWith(".sync-part")) << file.toStdString();
    }
    EXPECT_EQ(Checksums(Dir.path() + "/pics"), before);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DisplayCopiesTest, ::testing::Values(dszFull, dszVGA));
