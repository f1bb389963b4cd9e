// The three back ends over the burning core: real burns and image writes through libburn's stdio:
// pseudo-drive, read back with isoinfo and xorriso; media kinds, speeds and cancelling on the
// scripted drive.
#include "BurningFixtures.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/system/LibRegistry.h"
#include "common/TestSupport.h"
#include "platform/burner/IsoChecks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace burnfixtures;

namespace {
// Count adds up over all reports, while the two flags hold the values of the latest one. A test
// can thus tell a second report from a changed one.
struct Completion {
    int Count = 0;
    bool Success = false;
    bool ToDisc = false;
};

// The callback keeps a reference to done, so done has to be alive whenever a completion can
// arrive.
void Watch(TCDBurnBase& burner, Completion& done) {
    burner.OnBurnComplete = [&done](TCDBurnBase*, bool success, bool toDisc) {
        ++done.Count;
        done.Success = success;
        done.ToDisc = toDisc;
    };
}

// Finds a drive by part of its name, since the full name depends on how the back end presents it.
// The burner keeps ownership of the result; null means that no drive matched.
TCDBurnBaseDrive* DriveAt(TCDBurnBase& burner, const QString& part) {
    for (auto& drive : burner.Drives) {
        if (drive->DriveLetter().contains(part)) {
            return drive.get();
        }
    }
    return nullptr;
}

// The parameter is the library type given to CreateInstance, so the same burn runs through all
// three back ends.
class BackEndBurn : public ::testing::TestWithParam<int> {};
} // namespace

TEST_P(BackEndBurn, BurnsTheTreeToAStdioDriveAndWritesItAsAnImage) {
    QTemporaryDir dir;
    SampleDisc sample(dir.path());
    const QString target = dir.filePath("disc.iso");
    // Names a plain file as an additional drive. It has to be in the registry before GetDrives
    // builds the list.
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "ExtraBurnDrives", "stdio:" + target);
    std::unique_ptr<TCDBurnBase> burner = TCDDVDBurners::CreateInstance(GetParam());
    ASSERT_TRUE(burner);
    Completion done;
    Watch(*burner, done);
    ASSERT_TRUE(burner->Initialize());
    burner->GetDrives();
    TCDBurnBaseDrive* drive = DriveAt(*burner, "disc.iso");
    ASSERT_NE(drive, nullptr);
    drive->LoadMediaInfo();
    EXPECT_TRUE(drive->HasMediaInserted());
    EXPECT_TRUE(drive->DiscIsEmpty());
    // The drive is backed by a file, yet the media code seen from outside is that of a DVD+RW, in
    // all three back ends.
    EXPECT_EQ(drive->MediaType(), MediaCode::DVDPlusRW);

    drive->BurnISO(&sample.Disc, 0, "PICTURES_2024");
    // BurnISO does not report its result by returning; the completion callback does. The wait
    // processes events for up to 30 seconds until it arrives.
    ASSERT_TRUE(testsupport::waitFor([&] { return done.Count > 0; }, 30000));
    // Gives a second completion that may still be queued the chance to arrive, so the count of 1
    // below really means one report.
    QCoreApplication::processEvents();
    EXPECT_EQ(done.Count, 1);
    EXPECT_TRUE(done.Success);
    EXPECT_TRUE(done.ToDisc);
    EXPECT_FALSE(burner->IsBurning());

    const QString image = dir.filePath("image.iso");
    burner->SaveISOImageFile(&sample.Disc, "IMAGE_VOL", image, true);
    // The same Completion is used for both jobs, so the image is finished when the count goes from
    // 1 to 2. ToDisc tells the two apart: true for the burn, false for the image file.
    ASSERT_TRUE(testsupport::waitFor([&] { return done.Count > 1; }, 30000));
    EXPECT_EQ(done.Count, 2);
    EXPECT_TRUE(done.Success);
    EXPECT_FALSE(done.ToDisc);
    EXPECT_FALSE(burner->IsBurning());

    // The path has an umlaut, a space and a long file name, which a plain ISO 9660 name could not
    // hold. It must come back unchanged from both the Joliet names and the Rock Ridge names.
    const QString photo = "/pictures/2024/Zürich Sommer/" + sample.LongName;
    for (const auto& [iso, volume] :
         {std::pair{target, QString("PICTURES_2024")}, std::pair{image, QString("IMAGE_VOL")}}) {
        EXPECT_EQ(isochecks::VolumeId(iso), volume);
        const QStringList joliet = isochecks::JolietList(iso);
        EXPECT_TRUE(joliet.contains("/ndx/Am_Ndx.sq3")) << joliet.join(", ").toStdString();
        EXPECT_TRUE(joliet.contains(photo)) << joliet.join(", ").toStdString();
        const QStringList found = isochecks::XorrisoFind(iso);
        EXPECT_TRUE(found.contains("/autorun.inf")) << found.join(", ").toStdString();
        EXPECT_TRUE(found.contains(photo)) << found.join(", ").toStdString();
        // Compares the contents and not just the listing: the file read back from the image must
        // match the sample byte for byte.
        EXPECT_EQ(isochecks::RockRidgeFile(iso, photo), sample.Data);
        EXPECT_EQ(isochecks::RockRidgeFile(iso, "/ndx/Am_Ndx.sq3"), QByteArray("index data\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(AllThree, BackEndBurn, ::testing::Values(0, 1, 2));

namespace {
class BackEndScripted : public ::testing::TestWithParam<int> {
protected:
    // The scripted drive is added before Initialize and GetDrives, which look for drives. EXPECT
    // is used because the ASSERT macros cannot leave a function that returns a value.
    std::unique_ptr<TCDBurnBase> Start(const TScriptedDrive& drive) {
        Burning.Install.AddDrive("/dev/sr0", drive);
        auto burner = TCDDVDBurners::CreateInstance(GetParam());
        EXPECT_TRUE(burner->Initialize());
        burner->GetDrives();
        return burner;
    }
    ScriptedBurning Burning;
};
} // namespace

TEST_P(BackEndScripted, CancelDuringABurnEndsItAsFailedAndClearsTheBurningFlag) {
    QTemporaryDir dir;
    SampleDisc sample(dir.path());
    TScriptedDrive writer = ScriptedWriter(0x1b, TBurnDiscState::Blank);
    // Keeps the drive busy for several polls, so that progress is reported while the burn still
    // runs and there is something to cancel.
    writer.PollsUntilIdle = 6;
    auto burner = Start(writer);
    TCDBurnBaseDrive* drive = burner->GetDrive(0);
    Completion done;
    Watch(*burner, done);
    // Cancels from inside the progress callback, possibly more than once if further reports come.
    // There must still be exactly one completion.
    burner->OnBurnProgress = [&](TCDBurnBase*, int) {
        if (burner->IsBurning()) {
            drive->CancelBurn();
        }
    };
    drive->LoadMediaInfo();
    drive->BurnISO(&sample.Disc, 0, "VOL");
    ASSERT_TRUE(testsupport::waitFor([&] { return done.Count > 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(done.Count, 1);
    EXPECT_FALSE(done.Success);
    // A cancelled burn still reports that it was meant for a disc; only the success flag changes.
    EXPECT_TRUE(done.ToDisc);
    EXPECT_FALSE(burner->IsBurning());
    // The script's log shows that the cancel reached the drive and did not merely set a flag in
    // the back end.
    EXPECT_TRUE(Burning.Install.Script->Calls.contains("cancel /dev/sr0"));
}

TEST_P(BackEndScripted, ProfilesMapToEachBackEndsMediaCodes) {
    struct Case {
        int Profile;
        // The position in both arrays is the test parameter. For profile 0x43, type 0 expects
        // media 0 and medium 0, type 1 expects 257 and 1, and type 2 expects 1 and 1.
        int Media[3]; // by library type
        int Medium[3];
    };
    const std::vector<Case> cases = {
        {0x08, {1024, 1, 1}, {1, 1, 1}},          {0x09, {257, 257, 1}, {2, 2, 1}},
        {0x0a, {129, 129, 129}, {3, 3, 3}},       {0x10, {512, 512, 512}, {1, 1, 1}},
        {0x11, {2052, 2052, 2052}, {2, 2, 2}},    {0x12, {16, 16, 16}, {3, 3, 3}},
        {0x13, {4100, 4100, 4100}, {3, 3, 3}},    {0x14, {4100, 4100, 4100}, {3, 2, 3}},
        {0x1a, {16392, 16392, 16392}, {3, 3, 3}}, {0x1b, {8200, 8200, 8200}, {2, 2, 2}},
        {0x2b, {8200, 8200, 8200}, {2, 2, 2}},    {0x43, {0, 257, 1}, {0, 1, 1}},
    };
    const int type = GetParam();
    auto burner = Start(ScriptedWriter(0x09, TBurnDiscState::Full));
    TCDBurnBaseDrive* drive = burner->GetDrive(0);
    for (const Case& c : cases) {
        // Changes the disc in the same drive, so LoadMediaInfo has to read the profile afresh each
        // time and must not keep the codes of the case before.
        Burning.Install.Script->Drives["/dev/sr0"].Media.Profile = c.Profile;
        drive->LoadMediaInfo();
        EXPECT_EQ(drive->MediaType(), c.Media[type]) << std::hex << c.Profile;
        EXPECT_EQ(drive->MediumType(), c.Medium[type]) << std::hex << c.Profile;
    }
}

TEST_P(BackEndScripted, EraseThatDoesNotStartEndsWithOneFailedReport) {
    TScriptedDrive writer = ScriptedWriter(0x0a, TBurnDiscState::Full);
    writer.EraseStarts = false;
    auto burner = Start(writer);
    QStringList reports;
    burner->OnEraseProgress = [&](TCDBurnBase*, int percent, bool done, bool ok) {
        // Written as percent, done and ok, so "100 1 0" is a final report of a failed erase.
        reports << QString("%1 %2 %3").arg(percent).arg(done).arg(ok);
    };
    EXPECT_NE(burner->GetDrive(0)->EraseMedia(true), 0);
    // The track API follows its erase thread until the end; the other two end at once.
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last(), "100 1 0");
    // With a space on both sides the filter can match only the middle field, done. It counts the
    // final reports and must find one.
    EXPECT_EQ(reports.filter(" 1 ").size(), 1);
    if (GetParam() != 0) {
        EXPECT_EQ(reports.size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(AllThree, BackEndScripted, ::testing::Values(0, 1, 2));

namespace {
// Turns a list into "text=speed" strings, so that order, wording and value are compared in one go.
QStringList Texts(const TSpeedList& list) {
    QStringList texts;
    for (const TSpeedEntry& e : list) {
        texts << QString("%1=%2").arg(e.Text).arg(e.Speed);
    }
    return texts;
}
} // namespace

TEST(BackEndSpeeds, WriterControlStepsDownFromTheMaximum) {
    ScriptedBurning burning;
    TScriptedDrive cd = ScriptedWriter(0x0a, TBurnDiscState::Blank);
    cd.MaxSpeed = 7056;
    burning.Install.AddDrive("/dev/sr0", cd);
    auto burner = TCDDVDBurners::CreateInstance(2);
    ASSERT_TRUE(burner->Initialize());
    burner->GetDrives();
    TSpeedList list;
    burner->GetDrive(0)->GetWriteSpeeds(list);
    QList<int> speeds;
    for (const TSpeedEntry& e : list) {
        speeds << e.Speed;
    }
    // The list runs upwards and ends at the drive's maximum, 7056, although that is where the
    // stepping begins.
    EXPECT_EQ(speeds.mid(0, 5), QList<int>({176, 368, 720, 1424, 2128}));
    EXPECT_EQ(speeds.last(), 7056);
    EXPECT_EQ(list.first().Text, FormatTransferSpeed(176, 176));

    // The same list is passed in again. That it then holds a single entry shows that
    // GetWriteSpeeds replaces the old contents and does not add to them.
    burning.Install.Script->Drives["/dev/sr0"].MaxSpeed = 0;
    burner->GetDrive(0)->GetWriteSpeeds(list);
    EXPECT_EQ(Texts(list), QStringList{"Default=0"});
}

TEST(BackEndSpeeds, BurnerComponentEndsWithMaxAndHasOnlyMaxWithoutASpeed) {
    ScriptedBurning burning;
    TScriptedDrive cd = ScriptedWriter(0x09, TBurnDiscState::Blank);
    cd.MaxSpeed = 704;
    // With just these two speeds, 704 settles on 704, and 528 is the first probe to settle on 352.
    // The entry reading 352 therefore carries 528, and the lower probes add nothing new.
    cd.Speeds = {352, 704};
    burning.Install.AddDrive("/dev/sr0", cd);
    auto burner = TCDDVDBurners::CreateInstance(1);
    ASSERT_TRUE(burner->Initialize());
    burner->GetDrives();
    TSpeedList list;
    burner->GetDrive(0)->GetWriteSpeeds(list);
    // Probing 704, 528, 352 and 176 settles the device on its two speeds; each text comes once, with
    // the probed value the device was asked for.
    EXPECT_EQ(Texts(list), QStringList({FormatCDSpeed(352) + "=528", FormatCDSpeed(704) + "=704", "Max=0"}));

    // Without a maximum there is nothing to probe from, so only the closing "Max" entry with speed
    // 0 is left.
    burning.Install.Script->Drives["/dev/sr0"].MaxSpeed = 0;
    burner->GetDrive(0)->GetWriteSpeeds(list);
    EXPECT_EQ(Texts(list), QStringList{"Max=0"});
}

TEST(BackEndSpeeds, TrackApiGivesTheDriveSpeedsAsMultiplesOfTheBase) {
    ScriptedBurning burning;
    TScriptedDrive cd = ScriptedWriter(0x09, TBurnDiscState::Blank);
    // Against the base of 176 these are about 10 and 20 times. The multiple appears in the text
    // only; the entry keeps the drive's own figure, 1764 or 3528.
    cd.Speeds = {1764, 3528};
    burning.Install.AddDrive("/dev/sr0", cd);
    auto burner = TCDDVDBurners::CreateInstance(0);
    ASSERT_TRUE(burner->Initialize());
    burner->GetDrives();
    TSpeedList list;
    burner->GetDrive(0)->GetWriteSpeeds(list);
    EXPECT_EQ(Texts(list), QStringList({FormatTransferSpeed(1764, 176) + "=1764",
                                        FormatTransferSpeed(3528, 176) + "=3528"}));
}

// The track API's erase runs on its own thread; a long one is followed past its estimate.
TEST(BackEndErase, TrackApiEraseGoesPastItsEstimateThenEndsOnce) {
    ScriptedBurning burning;
    burning.StepMs = 2000; // every short wait of the loop stands for two seconds
    TScriptedDrive rw = ScriptedWriter(0x0a, TBurnDiscState::Full);
    // The drive stays busy for four polls. With two seconds counted for each short wait, the erase
    // outlasts its estimate without the test taking that long.
    rw.PollsUntilIdle = 4;
    burning.Install.AddDrive("/dev/sr0", rw);
    auto burner = TCDDVDBurners::CreateInstance(0);
    ASSERT_TRUE(burner->Initialize());
    burner->GetDrives();
    QList<int> percents;
    QStringList ends;
    // Separates the final report from the running ones, so the end can be counted and the
    // percentages checked by themselves.
    burner->OnEraseProgress = [&](TCDBurnBase*, int percent, bool done, bool ok) {
        if (done) {
            ends << QString("%1 %2").arg(percent).arg(ok);
        } else {
            percents << percent;
        }
    };
    TCDBurnBaseDrive* drive = burner->GetDrive(0);
    drive->LoadMediaInfo();
    // For this back end the call returns after the erase has ended, so the reports can be checked
    // at once without waiting.
    EXPECT_EQ(drive->EraseMedia(true), 0);
    EXPECT_EQ(ends, QStringList{"100 1"});
    ASSERT_FALSE(percents.isEmpty());
    // Running reports are not capped: a slow erase goes beyond 100 percent before the final report
    // says 100. Code that shows the progress has to cope with that.
    EXPECT_GT(percents.last(), 100);
    // The percentage may repeat but must never fall.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}
