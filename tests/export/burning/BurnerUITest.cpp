// The burner controller on the scripted drive: drive selection, the checks before burning and
// erasing, ejecting at the end, and the erase time text.
#include "export/burning/BurnerUI.h"
#include "BurningFixtures.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace burnfixtures;

namespace {
// The writer control's back end by default: it tells readers from writers.
class BurnerUITest : public ::testing::Test {
protected:
    // Builds a fresh library and controller each time, so a test calls it again after changing the
    // scripted drive or to try another back end. Drives have to be scripted before the call,
    // because Initialize fills the drive list. A driveIndex of -1 names no drive and leaves the
    // choice to the controller.
    void Open(int type = 2, int driveIndex = -1) {
        // The controller puts the library's handlers back as it goes: it goes before its library.
        UI.reset();
        Library = TCDDVDBurners::CreateInstance(type);
        // Set before the controller is built, since the controller takes over the library's
        // handlers and passes events on to the ones it found. Each entry reads "ok toDisc", so a
        // failed burn to disc is noted as "0 1".
        Library->OnBurnComplete = [this](TCDBurnBase*, bool ok, bool toDisc) {
            Completions << QString("%1 %2").arg(ok).arg(toDisc);
        };
        UI = std::make_unique<TBurnerUI>(Library.get());
        UI->SetDriveControls(&Drives, &Speeds, &Erase, &Media);
        UI->SetProgressControls(&Progress, &Memo, &Cancel);
        UI->Initialize(true, driveIndex);
    }
    TScriptedDrive Reader() {
        TScriptedDrive d = ScriptedWriter(0x10, TBurnDiscState::Full, {0x08, 0x10});
        d.Identity.Path = "/dev/sr1";
        return d;
    }
    QStringList Shown() { return Burning.Prompter.Shown; }

    // Declared first so that it is destroyed last: the scripted drives, the clock and the prompter
    // stay in place while the controller, the library and the widgets go.
    ScriptedBurning Burning;
    QComboBox Drives, Speeds;
    QPushButton Erase, Cancel;
    QLabel Media;
    QProgressBar Progress;
    QPlainTextEdit Memo;
    std::unique_ptr<TCDBurnBase> Library;
    // Declared after Library, so it is destroyed before it at the end of a test too, the same
    // order that Open keeps.
    std::unique_ptr<TBurnerUI> UI;
    QStringList Completions;
};
} // namespace

// The reader is added first and takes index 0, so finding index 1 selected shows that the
// controller looked for a writer and did not just take the first entry. With two drives the valid
// indexes are 0 and 1, which makes 2 the first one past the end.
TEST_F(BurnerUITest, SelectsTheWriterUnlessAValidIndexIsGiven) {
    Burning.Install.AddDrive("/dev/sr1", Reader());
    Burning.Install.AddDrive("/dev/sr0", ScriptedWriter(0x1b, TBurnDiscState::Blank));
    for (int index : {-1, 2, 7}) {
        Open(2, index);
        EXPECT_EQ(Drives.currentIndex(), 1) << index;
        EXPECT_EQ(UI->CurrentDriveLetter(), "/dev/sr0");
    }
    // A valid index is obeyed even when it names the reader. Erase is then disabled.
    Open(2, 0);
    EXPECT_EQ(Drives.currentIndex(), 0);
    EXPECT_EQ(Media.text(), "Read-only media (DVD-ROM)");
    EXPECT_FALSE(Erase.isEnabled());
}

// The placeholder is an entry of the combo box, so a count of 1 does not mean that a drive exists;
// GetCurrentDrive returning null does. The two checks prompt separately, hence the same message
// twice.
TEST_F(BurnerUITest, NoDrivesListsThePlaceholderAndEveryCheckAsksForADrive) {
    Open();
    EXPECT_EQ(Drives.count(), 1);
    EXPECT_EQ(Drives.currentText(), "No valid burners found");
    EXPECT_EQ(UI->GetCurrentDrive(), nullptr);
    EXPECT_EQ(Media.text(), "Invalid drive");
    EXPECT_FALSE(UI->CheckBurnOK());
    EXPECT_FALSE(UI->CheckEraseOK());
    EXPECT_EQ(Shown(), QStringList(2, "Please select a drive from the list"));
}

TEST_F(BurnerUITest, ChecksTellWhyADriveOrDiscIsUnfit) {
    struct Case {
        int Profile;
        TBurnDiscState State;
        QList<int> Writable;
        const char* Burn;  // message, or "" when the burn check passes
        const char* Erase; // the same for erasing
    };
    const QList<int> all = {0x09, 0x0a, 0x11, 0x13, 0x14, 0x1a, 0x1b, 0x12};
    // The rows also fix which check answers first. The full 0x14 disc in a drive that cannot write
    // it gets "Cannot burn", not "is not blank", so the drive's ability is tested before
    // blankness. The 0x11 row gets "not re-writable" for erasing although the drive cannot write
    // that disc either, so the disc's kind is tested before the drive's ability.
    const std::vector<Case> cases = {
        {0x1b, TBurnDiscState::Blank, all, "", "Disc in drive /dev/sr0 is not re-writable"},
        {0x10, TBurnDiscState::Full, all, "Disc in drive /dev/sr0 is not writable",
         "Disc in drive /dev/sr0 is not re-writable"},
        {0x11,
         TBurnDiscState::Blank,
         {0x09},
         "Cannot burn DVD-R in this drive.",
         "Disc in drive /dev/sr0 is not re-writable"},
        {0x14,
         TBurnDiscState::Full,
         {0x09, 0x0a},
         "Cannot burn DVD-RW in this drive.",
         "Cannot erase DVD-RW in this drive."},
        {0x0a, TBurnDiscState::Blank, all, "", "Disc in drive /dev/sr0 is already blank."},
        {0x0a, TBurnDiscState::Full, all, "Disc in drive /dev/sr0 is not blank.", ""},
        {0x1a, TBurnDiscState::NoDisc, all, "Please insert a blank disc in drive /dev/sr0",
         "Please insert a blank disc in drive /dev/sr0"},
    };
    Burning.Install.AddDrive("/dev/sr0", ScriptedWriter(0x1b, TBurnDiscState::Blank));
    Open();
    for (const Case& c : cases) {
        TScriptedDrive& drive = Burning.Install.Script->Drives["/dev/sr0"];
        drive = ScriptedWriter(c.Profile, c.State, c.Writable);
        // The library has to be made anew to take in the replaced drive. The prompts are cleared
        // after this, so only those of the two checks are compared.
        Open();
        Burning.Prompter.Shown.clear();
        EXPECT_EQ(UI->CheckBurnOK(), QString(c.Burn).isEmpty()) << c.Profile;
        EXPECT_EQ(UI->CheckEraseOK(), QString(c.Erase).isEmpty()) << c.Profile;
        // The burn message comes first because CheckBurnOK is called first. A passing check adds
        // nothing, so the blank 0x1b row expects one entry and the 0x10 row two.
        QStringList expected;
        for (const char* text : {c.Burn, c.Erase}) {
            if (*text) {
                expected << text;
            }
        }
        EXPECT_EQ(Shown(), expected) << c.Profile;
    }
}

TEST_F(BurnerUITest, EjectsAfterEveryBurnToDiscButNeverAfterAnImage) {
    QTemporaryDir dir;
    SampleDisc sample(dir.path());
    TScriptedDrive writer = ScriptedWriter(0x1b, TBurnDiscState::Blank);
    Burning.Install.AddDrive("/dev/sr0", writer);
    for (int type : {0, 1, 2}) {
        for (bool succeeds : {true, false}) {
            // Set for both jobs of the round: the eject has to follow a failed burn as well as a
            // good one.
            Burning.Install.Script->Drives["/dev/sr0"].JobSucceeds = succeeds;
            Open(type);
            Completions.clear();
            Burning.Install.Script->TrayCalls.clear();
            UI->GetCurrentDrive()->BurnISO(&sample.Disc, UI->GetCurrentBurnSpeed(), "V");
            // The burn may still be running when BurnISO returns, so the test waits for the
            // completion report before it looks at the tray calls.
            ASSERT_TRUE(testsupport::waitFor([&] { return !Completions.isEmpty(); }, 10000));
            EXPECT_EQ(Completions, QStringList{QString("%1 1").arg(succeeds)}) << type;
            EXPECT_TRUE(Burning.Install.Script->TrayCalls.contains("open /dev/sr0")) << type << succeeds;

            Completions.clear();
            Burning.Install.Script->TrayCalls.clear();
            // The image goes through the same controller and library as the burn just before, so
            // an empty tray list shows that the eject depends on the burn's target.
            UI->SaveISOImageFile(&sample.Disc, "V", dir.filePath("x.iso"), false);
            ASSERT_TRUE(testsupport::waitFor([&] { return !Completions.isEmpty(); }, 10000));
            EXPECT_EQ(Completions.size(), 1);
            EXPECT_TRUE(Burning.Install.Script->TrayCalls.isEmpty()) << type;
        }
    }
}

TEST_F(BurnerUITest, AfterAnEraseTheMediaTextIsRefreshedBeforeTheEject) {
    TScriptedDrive rw = ScriptedWriter(0x0a, TBurnDiscState::Full);
    rw.HasAfterErase = true;
    rw.AfterErase = ScriptedWriter(0x0a, TBurnDiscState::Blank).Media;
    Burning.Install.AddDrive("/dev/sr0", rw);
    QStringList seen;
    // The label's text is copied at the moment of the tray call, which is what proves the order.
    // Had the eject come first, the entry would still say "Rewriteable media (CD-RW)" without
    // "Blank".
    Burning.Install.Script->OnTray = [&](const QString& call) { seen << call + " " + Media.text(); };
    for (int type : {0, 1, 2}) {
        // The previous round's erase left the blank disc in the drive, so the full one is put back
        // before the controller reads it.
        Burning.Install.Script->Drives["/dev/sr0"].Media = rw.Media;
        Open(type);
        EXPECT_TRUE(Erase.isEnabled()) << type;
        seen.clear();
        EXPECT_EQ(UI->GetCurrentDrive()->EraseMedia(true), 0) << type;
        ASSERT_FALSE(seen.isEmpty()) << type;
        EXPECT_TRUE(seen.first().startsWith("open /dev/sr0 Blank Rewriteable media (CD-RW)"))
            << seen.first().toStdString();
        EXPECT_EQ(Progress.value(), 100);
    }
}

TEST_F(BurnerUITest, EraseTimeTexts) {
    // The seconds are split into minutes and a rest: 650 is 10 * 60 + 50 and 1100 is 18 * 60 + 20.
    // Below a minute the minutes part is dropped.
    const std::vector<std::pair<int, const char*>> cases = {
        {0x0a, "10 minutes 50 seconds"}, {0x1a, "18 minutes 20 seconds"}, {0x09, "30 seconds"}};
    Burning.Install.AddDrive("/dev/sr0", ScriptedWriter(0x0a, TBurnDiscState::Full));
    for (auto [profile, text] : cases) {
        Burning.Install.Script->Drives["/dev/sr0"].Media.Profile = profile;
        Open();
        EXPECT_EQ(UI->EraseTimeString(false), QString(text));
    }
    EXPECT_EQ(UI->EraseTimeString(true), "30 seconds");
}

TEST_F(BurnerUITest, CancelOutsideABurnSaysSo) {
    Burning.Install.AddDrive("/dev/sr0", ScriptedWriter(0x1b, TBurnDiscState::Blank));
    Open();
    // The button stands for the burn window's Cancel, on the screen as that is.
    Cancel.show();
    EXPECT_TRUE(testsupport::clickOn(&Cancel));
    EXPECT_EQ(Shown(), QStringList{"Drive is not currently burning"});
}

// "one" reaches both the memo and the window's handler, which makes calls 1. Once the inner block
// has freed the controller, "two" reaches the handler alone: calls is 2 and the memo still holds
// "one".
TEST_F(BurnerUITest, FreeingTheControllerPutsTheWindowsHandlersBack) {
    int calls = 0;
    Library = TCDDVDBurners::CreateInstance(1);
    Library->OnBurnMessage = [&](TCDBurnBase*, const QString&) { ++calls; };
    {
        TBurnerUI ui(Library.get());
        ui.SetProgressControls(nullptr, &Memo, nullptr);
        Library->ReportBurnMessage("one");
        EXPECT_EQ(Memo.toPlainText(), "one");
    }
    Library->ReportBurnMessage("two");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Memo.toPlainText(), "one");
}

TEST_F(BurnerUITest, MediaEventsRefreshTheSelectedDrive) {
    Burning.Install.AddDrive("/dev/sr0", ScriptedWriter(0x1b, TBurnDiscState::Blank));
    Open();
    EXPECT_EQ(Media.text(), "Blank Recordable media (DVD+R)");
    // A default media record stands for an empty drive. Open is not called again, so the new label
    // text can only come from the MediaChanged event.
    Burning.Install.Script->Drives["/dev/sr0"].Media = TBurnMediaInfo{};
    Library->MediaChanged("/dev/sr0", false);
    EXPECT_EQ(Media.text(), "No media inserted");
    Burning.Install.Script->Drives["/dev/sr0"] = ScriptedWriter(0x0a, TBurnDiscState::Full);
    // An event naming no listed drive still refreshes the selected one.
    Library->MediaChanged("/dev/sr7", true);
    EXPECT_EQ(Media.text(), "Rewriteable media (CD-RW)");
    EXPECT_TRUE(Erase.isEnabled());
}
