// Device copies written by several workers at once (display copies, resized or not, and backup
// copies): a copy that fails stops the run, yet what the device library lists is exactly what
// lies on the device, whole.
#include "SyncFixture.h"

#include <QFileInfo>

#include <ostream>

using namespace synctest;

namespace {

// The base names of the pictures a device library lists.
QStringList LibraryNames(const QString& db) {
    // The list is read through the sqlite3 command-line program, so it must be on the path. If it
    // can't start or the query fails, the result is an empty list.
    QProcess sqlite;
    sqlite.start("sqlite3", {db, "select filename from pictures"});
    sqlite.waitForFinished(10000);
    QStringList names;
    for (QString line : QString::fromUtf8(sqlite.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        // Either separator is accepted: "Photos\Trip\p01.jpg" becomes "Photos/Trip/p01.jpg", and
        // the last section is "p01.jpg".
        names << line.replace('\\', '/').section('/', -1);
    }
    names.sort();
    return names;
}

// Error is a part of the engine's message, matched with contains; Library is appended to the
// device root, so it starts with a slash.
struct TCopyKind {
    const char* Name;
    bool Backup;
    TDisplayDevSize Size;
    const char* Error;
    const char* Library;
};

// GoogleTest finds this by argument lookup and prints the name in failure messages instead of the
// struct's raw bytes.
void PrintTo(const TCopyKind& kind, std::ostream* out) {
    *out << kind.Name;
}

class DeviceCopiesTest : public SyncTest, public ::testing::WithParamInterface<TCopyKind> {};

} // namespace

TEST_P(DeviceCopiesTest, AFailedCopyAmongManyLeavesALibraryOfExactlyTheWholeFiles) {
    const TCopyKind& kind = GetParam();
    if (kind.Backup) {
        MakeBackupDevice();
    }
    Device.Settings.ShrinkSize = kind.Size;
    for (int i = 0; i < 12; ++i) {
        // The number is padded to two digits, p00.jpg to p11.jpg, so name order is also number
        // order.
        AddPic(QString("p%1.jpg").arg(i, 2, 10, QChar('0')), i);
    }
    QFile::remove(Dir.path() + "/pics/p05.jpg"); // listed, but gone
    // Taken after p05.jpg is removed, so the last check proves that the run left the source folder
    // as it found it.
    const auto before = Checksums(Dir.path() + "/pics");
    EXPECT_FALSE(Sync());
    EXPECT_TRUE(Engine->LastError.contains(kind.Error)) << Engine->LastError.toStdString();
    QStringList onDevice;
    for (const QString& file : DeviceFiles()) {
        onDevice << QFileInfo(file).fileName();
        // Full-size copies must match their source byte for byte. Resized ones have other bytes,
        // so their width is checked against 640 instead.
        if (kind.Size == dszFull) {
            EXPECT_EQ(Checksums(Root).value(Root + "/" + file),
                      before.value(Dir.path() + "/pics/" + QFileInfo(file).fileName()));
        } else {
            EXPECT_LE(QImage(Root + "/" + file).width(), 640) << file.toStdString();
        }
    }
    // Without this, an empty device and an empty library would agree and the comparison below
    // would prove nothing.
    EXPECT_FALSE(onDevice.isEmpty());
    EXPECT_FALSE(onDevice.contains("p05.jpg"));
    EXPECT_EQ(LibraryNames(Root + kind.Library), onDevice);
    for (const QString& file : Checksums(Root).keys()) {
        EXPECT_FALSE(file.endsWith(".sync-part")) << file.toStdString();
    }
    EXPECT_EQ(Checksums(Dir.path() + "/pics"), before);
}

// The last argument names each instance after its kind; GoogleTest needs these names to be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DeviceCopiesTest,
    ::testing::Values(TCopyKind{"DisplayFullSize", false, dszFull, "Unable to add/update image on device",
                                "/Photos/Ndx/Am_Ndx.sq3"},
                      TCopyKind{"DisplayResized", false, dszVGA, "Unable to add/update image on device",
                                "/Photos/Ndx/Am_Ndx.sq3"},
                      TCopyKind{"Backup", true, dszFull,
                                "Error copying image to: ", "/Backup/Ndx/Am_Ndx.sq3"}),
    [](const ::testing::TestParamInfo<TCopyKind>& info) { return std::string(info.param.Name); });
