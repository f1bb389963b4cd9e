/*
 * Checks how the burner core turns drive profiles into media codes, lists drives and writes a disc
 * image, and how the media watcher turns property changes into insert and eject events. The
 * mapping tests call free functions, while the drive list tests install a scripted boundary in
 * place of real drives. The write test uses the real libraries and follows the full order: Start,
 * ScanDrives, StartWrite, WaitIdle, Release, and then reading the image back. Addresses that begin
 * with stdio: name image files instead of devices.
 */
#include "platform/burner/BurnerCore.h"
#include "platform/burner/MediaWatcher.h"

#include "IsoChecks.h"
#include "ScriptedBurnBoundary.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(BurnerCore, ProfilesMapToMediaCodes) {
    // Several profiles share a code, such as 0x11 and 0x15. The last row shows that an unknown
    // profile gets 16392, the same as 0x1a.
    const std::vector<std::pair<int, int>> cases = {
        {0x08, 1024}, {0x09, 257},  {0x0a, 129},   {0x10, 512},  {0x11, 2052}, {0x15, 2052}, {0x12, 16},
        {0x13, 4100}, {0x14, 4100}, {0x1a, 16392}, {0x1b, 8200}, {0x2b, 8200}, {0x41, 0},    {0xffff, 16392}};
    for (auto [profile, code] : cases) {
        EXPECT_EQ(MediaCodeOfProfile(profile), code) << profile;
    }
}

TEST(BurnerCore, WritableSetFollowsTheDriveProfiles) {
    TBurnDriveIdentity id;
    struct Case {
        QList<int> Profiles;
        int Set;
    };
    // Related profiles keep only the bits they share, and the groups are then added. 257 is 256 +
    // 1 and 129 is 128 + 1, so together they give 1; likewise 2052 and 4100 share 4, and 16392 and
    // 8200 share 8. Profiles 0x08 and 0x10 add nothing.
    const std::vector<Case> cases = {{{0x09}, 257},
                                     {{0x09, 0x0a}, 1},
                                     {{0x0a, 0x12}, 129 + 16},
                                     {{0x09, 0x0a, 0x11, 0x13, 0x1a, 0x1b}, 1 + 12},
                                     {{0x11, 0x14}, 4},
                                     {{0x1b}, 8200},
                                     {{0x08, 0x10}, 0}};
    for (const Case& c : cases) {
        id.Profiles = c.Profiles;
        EXPECT_EQ(WritableMediaSet(id, QStringLiteral("/dev/sr0")), c.Set);
    }
    id.Profiles.clear();
    // A stdio: address gives 8 even with an empty profile list.
    EXPECT_EQ(WritableMediaSet(id, QStringLiteral("stdio:/tmp/x.iso")), 8);
}

TEST(BurnerCore, StdioDriveIsBlankAndNotErasableWhateverTheBoundarySays) {
    TScriptedBurnerInstall install;
    // The scripted drive claims a full 0x0a disc, so the values expected below can only come from
    // the core's own rule for stdio: addresses.
    TScriptedDrive odd = ScriptedWriter(0x0a, TBurnDiscState::Full);
    install.AddDrive(QStringLiteral("stdio:/tmp/d.iso"), odd);
    TBurnerCore core;
    ASSERT_TRUE(core.Start());
    core.ScanDrives({});
    const TBurnMediaInfo media = core.Media(QStringLiteral("stdio:/tmp/d.iso"));
    EXPECT_EQ(media.Profile, kStdioProfile);
    EXPECT_EQ(media.State, TBurnDiscState::Blank);
    EXPECT_FALSE(media.Erasable);
}

TEST(BurnerCore, DriveListIsScannedDrivesThenExtraStdioAddresses) {
    TScriptedBurnerInstall install;
    install.AddDrive(QStringLiteral("/dev/sr0"), ScriptedWriter(0x09, TBurnDiscState::Blank));
    TBurnerCore core;
    ASSERT_TRUE(core.Start());
    // /dev/sda is not a stdio: address, so it is dropped and the list has two entries.
    core.ScanDrives({QStringLiteral("stdio:/tmp/a.iso"), QStringLiteral("/dev/sda")});
    ASSERT_EQ(core.Drives().size(), 2u);
    EXPECT_EQ(core.Drives()[0].Address, QStringLiteral("/dev/sr0"));
    EXPECT_EQ(core.Drives()[1].Address, QStringLiteral("stdio:/tmp/a.iso"));
}

// libburn writes the libisofs tree to a stdio: pseudo-drive; the image reads back whole.
TEST(BurnerCore, WritesIsoTreeToStdioDrive) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("b.bin"));
    QFile fa(a);
    ASSERT_TRUE(fa.open(QIODevice::WriteOnly));
    fa.write("alpha\n");
    fa.close();
    // 300000 bytes fill 146 sectors of 2048 bytes and 992 bytes of one more, so the comparison
    // also proves that the file's length survives the padding.
    QByteArray big(300000, 'x');
    for (int i = 0; i < big.size(); ++i) {
        big[i] = char(i * 7);
    }
    QFile fb(b);
    ASSERT_TRUE(fb.open(QIODevice::WriteOnly));
    fb.write(big);
    fb.close();
    const QString iso = dir.filePath(QStringLiteral("disc.iso"));
    TIsoTree tree;
    tree.VolumeId = QStringLiteral("CORE_TEST");
    // An empty source makes a directory. /deep/er has no entry of its own and has to be created
    // from the path of b.bin.
    tree.Entries = {{QStringLiteral("/docs"), {}},
                    {QStringLiteral("/docs/a.txt"), a},
                    {QStringLiteral("/deep/er/b.bin"), b}};
    TBurnerCore core;
    ASSERT_TRUE(core.Start());
    const QString address = QStringLiteral("stdio:") + iso;
    // The file drive is listed (grabbed and let go) before it is written.
    core.ScanDrives({address});
    ASSERT_TRUE(core.StartWrite(address, tree, 0)) << core.LastError().toStdString();
    int polls = 0;
    EXPECT_TRUE(core.WaitIdle(address, 5, [&](const TBurnRunStatus&) { ++polls; }));
    EXPECT_GE(polls, 1);
    // The drive is let go before the image file is opened for reading.
    core.Release(address);
    EXPECT_EQ(isochecks::VolumeId(iso), QStringLiteral("CORE_TEST"));
    EXPECT_EQ(isochecks::RockRidgeFile(iso, QStringLiteral("/deep/er/b.bin")), big);
    EXPECT_TRUE(isochecks::JolietList(iso).contains(QStringLiteral("/docs/a.txt")));
}

TEST(MediaWatcher, DriveMediaChangesNameTheBlockDevice) {
    const auto deviceOf = [](const QString& drive) {
        return drive == "/org/freedesktop/UDisks2/drives/ACME_Writer" ? QString("/dev/sr0") : QString();
    };
    const QString drive = "/org/freedesktop/UDisks2/drives/ACME_Writer";
    const QString iface = "org.freedesktop.UDisks2.Drive";
    struct Case {
        QString Path, Interface;
        QVariantMap Changed;
        QString Expected; // "" for no event
    };
    // Either MediaAvailable or Media can signal a change, and an empty Media means that the disc
    // is gone. Other properties, other interfaces and drives without a known device give no event.
    const std::vector<Case> cases = {
        {drive, iface, {{"MediaAvailable", true}}, "/dev/sr0 in"},
        {drive, iface, {{"MediaAvailable", false}}, "/dev/sr0 out"},
        {drive, iface, {{"Media", "optical_cd_rw"}}, "/dev/sr0 in"},
        {drive, iface, {{"Media", ""}}, "/dev/sr0 out"},
        {drive, iface, {{"Size", 700}}, ""},
        {drive, "org.freedesktop.UDisks2.Block", {{"MediaAvailable", true}}, ""},
        {"/org/freedesktop/UDisks2/drives/Other", iface, {{"MediaAvailable", true}}, ""},
    };
    for (const Case& c : cases) {
        const auto event = MediaEventOf(c.Path, c.Interface, c.Changed, deviceOf);
        // The optional event is flattened to text, so that no event compares equal to the empty
        // Expected.
        const QString seen = event ? event->DevicePath + (event->Inserted ? " in" : " out") : QString();
        EXPECT_EQ(seen, c.Expected) << c.Path.toStdString();
    }
}
