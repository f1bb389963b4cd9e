// The burning abstraction: the factory, the shared drive operations on a drive whose answers the
// test sets, and the elapsed-time erase progress on a clock the test moves.
#include "BurningFixtures.h"

#include <gtest/gtest.h>

using namespace burnfixtures;

namespace {
// A drive that answers what the test sets; erases end when the test says.
class FakeDrive : public TCDBurnBaseDrive {
public:
    explicit FakeDrive(TCDBurnBase* owner) : TCDBurnBaseDrive(owner) {}
    // Tests set these directly, and the base class's own calculations read them through the
    // overrides below. Writable and Media are sets of bits; a Media of 0 means that no disc is
    // inserted.
    int Writable = 0, Media = 0, Medium = 0;
    QString Path = "/dev/sr0";
    QString GetDisplayName() override { return "Fake"; }
    int GetWritableMediaTypes() override { return Writable; }
    void EjectCD() override {}
    void LoadCD() override {}
    void GetWriteSpeeds(TSpeedList& list) override { list.clear(); }
    int EraseMedia(bool) override { return 0; }
    bool HasMediaInserted() override { return Media != 0; }
    int MediumType() override { return Medium; }
    QString MediumTypeDisplay() override { return MediumClassText(Medium); }
    int MediaType() override { return Media; }
    QString MediaTypeDisplay() override { return "X"; }
    bool CanErase() override { return false; }
    bool IsWritableDisc() override { return false; }
    qint64 FreeBlocks() override { return 0; }
    qint64 FreeMB() override { return 0; }
    int NumTracks() override { return 0; }
    bool DiscIsEmpty() override { return true; }
    QString DriveLetter() override { return Path; }
    int HostAdapterNumber() override { return -1; }
    QString HostAdapterName() override { return {}; }
    int DeviceId() override { return -1; }
    void BurnISO(TISODisc*, int, const QString&) override {}
    void CancelBurn() override {}
};

class FakeLibrary : public TCDBurnBase {
public:
    int GetDriveCount() override { return int(Drives.size()); }
    QString LibraryName() const override { return "Fake"; }
    bool CanCreateVCD() const override { return false; }
    // Outside 0 to 2, so the fake cannot pass for one of the real back ends.
    int BurningLibrary() const override { return 9; }
    bool Initialize() override { return true; }
    void SaveISOImageFile(TISODisc*, const QString&, const QString&, bool) override {}
    // The library owns the drive through a unique_ptr, so the returned reference stays valid when
    // a later Add makes the vector grow. The cast holds because the last element is the FakeDrive
    // just pushed.
    FakeDrive& Add() {
        Drives.push_back(std::make_unique<FakeDrive>(this));
        return static_cast<FakeDrive&>(*Drives.back());
    }
};
} // namespace

TEST(CDDVDBurners, FactoryNamesAndInstances) {
    ScriptedBurning burning;
    const std::vector<std::pair<int, const char*>> names = {{0, "Nero"},
                                                            {1, "Magic"},
                                                            {2, "CD/DVD Writer Pro"},
                                                            {3, "Unknown burning library"},
                                                            {-1, "Unknown burning library"}};
    for (auto [type, name] : names) {
        EXPECT_EQ(TCDDVDBurners::LibraryName(type), QString(name)) << type;
        auto instance = TCDDVDBurners::CreateInstance(type);
        // Types outside 0 to 2 still have a name text but give a null instance, so callers have to
        // test the pointer.
        EXPECT_EQ(instance != nullptr, type >= 0 && type <= 2) << type;
        if (instance) {
            EXPECT_EQ(instance->BurningLibrary(), type);
            EXPECT_EQ(instance->LibraryName(), QString(name));
            EXPECT_FALSE(instance->CanCreateVCD());
            EXPECT_EQ(instance->DefaultImageExtension(), QString(".iso"));
        }
    }
    EXPECT_EQ(TCDDVDBurners::DefaultLibrary(), 0);
    for (int type : {0, 1, 2}) {
        EXPECT_TRUE(TCDDVDBurners::Supports(type));
    }
    EXPECT_FALSE(TCDDVDBurners::Supports(3));
    // Supports(1) was true in the loop above and turns false here, so it depends on the back end
    // being able to start and not only on the number.
    burning.Install.Script->Starts = false;
    EXPECT_FALSE(TCDDVDBurners::Supports(1));
}

TEST(CDDVDBurners, VideoCDIsRefusedByEveryBackEnd) {
    FakeLibrary library;
    try {
        // FakeDrive does not override this method, so the refusal comes from the base class.
        library.Add().BurnVideoCD({}, 0, "V", true, nullptr);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "This library does not support creation of Video CDs");
    }
}

// The CD kinds share the CD bit, so a CD-R-only drive is taken to write CD-RW too.
TEST(CDDVDBurners, CanWriteToMediaByWritableSet) {
    struct Case {
        int Writable, Media;
        bool Can;
    };
    // The answer is true when the two numbers share a bit. 257 is 256 + 1 and 129 is 128 + 1, so
    // they meet in bit 1, while 2052 is 2048 + 4 and has nothing in common with 257. In the same
    // way 2052 and 4100 meet in bit 4, and 8200 and 16392 in bit 8. An empty writable set matches
    // nothing.
    const std::vector<Case> cases = {{1 + 12 + 16, 512, false},
                                     {257, 2052, false},
                                     {257, 257, true},
                                     {257, 129, true},
                                     {129, 129, true},
                                     {1, 1, true},
                                     {4, 2052, true},
                                     {4, 4100, true},
                                     {4, 8200, false},
                                     {8, 16392, true},
                                     {2052, 2052, true},
                                     {2052, 4100, true},
                                     {16, 16, true},
                                     {12, 16, false},
                                     {1 + 12, 1024, false},
                                     {1 + 12, 2, false},
                                     {0, 257, false},
                                     {16392, 8200, true}};
    FakeLibrary library;
    FakeDrive& drive = library.Add();
    for (const Case& c : cases) {
        drive.Writable = c.Writable;
        EXPECT_EQ(drive.CanWriteToMedia(c.Media), c.Can) << c.Writable << " " << c.Media;
    }
}

TEST(CDDVDBurners, WritableMediaDisplayNamesOneDvdAndOneCdEntry) {
    // An exact kind wins over its group: 8200 is 8192 + 8 and gives "DVD+R", where 8 alone gives
    // "DVD+R/RW". In the same way 257 gives "CD-R" and a plain 1 gives "CD-R/RW". The DVD entries
    // come before the CD one whatever the order of the sum, and an empty set gives an empty text
    // without commas.
    const std::vector<std::pair<int, const char*>> cases = {
        {1 + 16 + 12, "DVD+R/RW,DVD-R/RW,DVD-RAM,CD-R/RW"},
        {257 + 8, "DVD+R/RW,CD-R"},
        {129 + 4, "DVD-R/RW,CD-RW"},
        {8200, "DVD+R"},
        {16392, "DVD+RW"},
        {2052, "DVD-R"},
        {4100, "DVD-RW"},
        {1, "CD-R/RW"},
        {0, ""}};
    FakeLibrary library;
    FakeDrive& drive = library.Add();
    for (auto [set, text] : cases) {
        drive.Writable = set;
        EXPECT_EQ(drive.GetWritableMediaTypesDisplay(), QString(text)) << set;
    }
}

TEST(CDDVDBurners, EraseSecondsByMedium) {
    // Each row is media, quick seconds, full seconds. Media that cannot be erased, and no media at
    // all, fall back to 30 seconds for both, so a percentage worked out from the estimate never
    // divides by zero in these cases. The estimate is taken from Media at each call, which is why
    // one drive serves all rows.
    const std::vector<std::tuple<int, int, int>> cases = {{16, 45, 500},     {129, 45, 650}, {4100, 45, 1100},
                                                          {16392, 45, 1100}, {257, 30, 30},  {0, 30, 30}};
    FakeLibrary library;
    FakeDrive& drive = library.Add();
    for (auto [media, quick, full] : cases) {
        drive.Media = media;
        EXPECT_EQ(drive.EraseSeconds(true), quick) << media;
        EXPECT_EQ(drive.EraseSeconds(false), full) << media;
    }
}

// The path has to match exactly, case included. An unknown or an empty path gives null, not the
// first drive.
TEST(CDDVDBurners, FindDriveByDevicePathAndFirstRecorder) {
    FakeLibrary library;
    library.Add().Path = "/dev/sr0";
    library.Add().Path = "/dev/sr1";
    EXPECT_EQ(library.FindDrive("/dev/sr1"), library.Drives[1].get());
    EXPECT_EQ(library.FindDrive("/dev/SR1"), nullptr);
    EXPECT_EQ(library.FindDrive(""), nullptr);
    EXPECT_EQ(library.FirstRecorder(), library.Drives[0].get());
}

namespace {
// Notes each report as "percent done ok", so "100 1 0" is a finished erase that failed. The
// handler keeps a pointer to this object, which therefore has to stay in place while the library
// reports.
struct EraseRun {
    QStringList Reports;
    void Watch(TCDBurnBase& library) {
        library.OnEraseProgress = [this](TCDBurnBase*, int percent, bool done, bool ok) {
            Reports << QString("%1 %2 %3").arg(percent).arg(done).arg(ok);
        };
    }
};
} // namespace

TEST(CDDVDBurners, EraseEndingInTheFirstRoundGivesOneReport) {
    ScriptedBurning burning;
    FakeLibrary library;
    FakeDrive& drive = library.Add();
    drive.Media = 129;
    EraseRun run;
    run.Watch(library);
    // This runs inside the loop's first wait, as if the drive had finished in that time. The loop
    // looks for the end after waiting and before reporting a percentage, so no progress line comes
    // before or after the final one.
    burning.OnWait = [&] { library.ReportEraseProgress(100, true, true); };
    drive.StartEraseProgress(true);
    EXPECT_EQ(run.Reports, QStringList{"100 1 1"});
    EXPECT_FALSE(library.Erasing);
    EXPECT_TRUE(library.ReportEraseDone);
}

TEST(CDDVDBurners, SlowEraseGoesPastAHundredThenEndsOnce) {
    ScriptedBurning burning;
    burning.StepMs = 15000; // each round of the loop is 15 seconds of a 30-second quick erase
    FakeLibrary library;
    FakeDrive& drive = library.Add();
    drive.Media = 257;
    EraseRun run;
    run.Watch(library);
    int rounds = 0;
    // The percentage is elapsed time over the 30-second estimate, without a cap: 15 s is 50, 30 s
    // is 100 and 45 s is 150. In the fourth round the clock stands at 60 s, but the drive reports
    // its end during the wait, so 200 is never sent. An end with ok false stops the loop just as a
    // good one does.
    burning.OnWait = [&] {
        if (++rounds == 4) {
            library.ReportEraseProgress(100, true, false);
        }
    };
    drive.StartEraseProgress(true);
    EXPECT_EQ(run.Reports, QStringList({"50 0 0", "100 0 0", "150 0 0", "100 1 0"}));
}
