// The erase dialog through its two entry routines, on the scripted drive.
#include "export/burning/FormFormatCD.h"
#include "BurningFixtures.h"
#include "admin/AmPrefs.h"
#include "common/PersonClick.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

using namespace burnfixtures;

namespace {
// Runs act on the erase dialog once it is shown modally, after its start-up step; a dialog left
// open is closed, so no test waits for a user.
void WhenShown(std::function<void(TFormFormatCD&)> act) {
    // Queued before the test opens the dialog, since the entry routines return only when it has
    // closed; the timer then fires in the dialog's event loop. act is copied into the lambda
    // because WhenShown has long returned by then.
    QTimer::singleShot(0, [act] {
        QPointer<TFormFormatCD> dialog = qobject_cast<TFormFormatCD*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no erase dialog";
            return;
        }
        dialog->TimerStartupTimer();
        act(*dialog);
        // The pointer is checked again because act may have closed or even destroyed the dialog; a
        // QPointer turns null when its object goes.
        if (dialog && dialog->isVisible()) {
            dialog->done(QDialog::Rejected);
        }
    });
}

class FormFormatCDTest : public ::testing::Test {
protected:
    // The preferences are made anew for each test, so a library type set by one does not reach the
    // next. Burning is a member, so the scripted drive is in place before this runs and outlasts
    // TearDown.
    void SetUp() override {
        InitializeAmPrefs();
        AmPrefs->BurningLibrary = 1;
        AmPrefs->CreateCDDrive = -1;
    }
    void TearDown() override { FinalizeAmPrefs(); }
    ScriptedBurning Burning;
};
} // namespace

TEST_F(FormFormatCDTest, WithoutDrivesListsNoBurnersAndEraseAsksForADrive) {
    // Set inside the callback and checked at the end; without it the test could pass with none of
    // the callback's checks having run.
    bool shown = false;
    WhenShown([&](TFormFormatCD& form) {
        shown = true;
        EXPECT_EQ(form.windowTitle(), "Erase CD/DVD");
        EXPECT_EQ(form.cbDrives->currentText(), "No valid burners found");
        EXPECT_EQ(form.stMedia->text(), "Invalid drive");
        EXPECT_FALSE(form.BtnErase->isEnabled());
        // The slot is called directly because a disabled button takes no click. The drive check
        // has to stop the erase on its own, and the dialog stays on the options page.
        form.BtnEraseClick();
        EXPECT_EQ(form.Notebook1->currentWidget(), form.tsParms);
    });
    ShowFormatCD();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Burning.Prompter.Shown, QStringList{"Please select a drive from the list"});
}

TEST_F(FormFormatCDTest, QuickAndCompleteErasesEndWithTheResultAndBothButtonsDisabledMeanwhile) {
    struct Case {
        int FormatType;
        bool Succeeds;
        const char* Action;
        const char* Time;
        const char* Status;
    };
    // The times are those of a CD-RW: 45 seconds quick, and 650 seconds in full, which is 10 * 60
    // + 50. A failed erase shows the same action and time texts, and only the status differs.
    const std::vector<Case> cases = {
        {0, true, "Quick erase CD-RW", "45 seconds", "CD/DVD has been erased."},
        {1, true, "Full erase CD-RW", "10 minutes 50 seconds", "CD/DVD has been erased."},
        {0, false, "Quick erase CD-RW", "45 seconds", "Errors occurred when erasing CD/DVD."},
    };
    for (int type : {0, 1, 2}) {
        AmPrefs->BurningLibrary = quint8(type);
        for (const Case& c : cases) {
            TScriptedDrive rw = ScriptedWriter(0x0a, TBurnDiscState::Full);
            rw.JobSucceeds = c.Succeeds;
            // Each round starts from an empty script, so the dialog finds one freshly filled
            // /dev/sr0 and not the disc that the round before has erased.
            Burning.Install.Script->Drives.clear();
            Burning.Install.Script->Scanned.clear();
            Burning.Install.AddDrive("/dev/sr0", rw);
            QStringList during;
            bool closedDuringErase = true;
            WhenShown([&](TFormFormatCD& form) {
                EXPECT_TRUE(form.BtnErase->isEnabled());
                EXPECT_EQ(form.stMedia->text(), "Rewriteable media (CD-RW)");
                form.cbFormatType->setCurrentIndex(c.FormatType);
                // Called from the wait of the erase loop, which is the moment when the dialog can
                // be seen in the middle of an erase. It notes both buttons as "erase cancel", and
                // "0 0" means both are disabled.
                Burning.OnWait = [&] {
                    during
                        << QString("%1 %2").arg(form.BtnErase->isEnabled()).arg(form.BtnCancel->isEnabled());
                    QTest::keyClick(&form, Qt::Key_Escape);
                    closedDuringErase = closedDuringErase && !form.isVisible();
                };
                EXPECT_TRUE(testsupport::clickOn(form.BtnErase));
                // The handler refers to this form and to locals of the round, so it must not
                // remain set after them.
                Burning.OnWait = nullptr;
                EXPECT_EQ(form.Label10->text(), QString(c.Action));
                EXPECT_EQ(form.Label9->text(), QString(c.Time));
                EXPECT_EQ(form.LblStatus->text(), QString(c.Status));
                EXPECT_EQ(form.Notebook1->currentWidget(), form.tsProgress);
                EXPECT_TRUE(form.BtnCancel->isEnabled());
                EXPECT_FALSE(form.Panel1->isVisible());
                // The controller is gone once the erase has ended, so code that runs on the result
                // page cannot count on BurnerUI.
                EXPECT_EQ(form.BurnerUI, nullptr);
                QTest::keyClick(&form, Qt::Key_Escape);
                EXPECT_FALSE(form.isVisible());
            });
            ShowFormatCD();
            // An ASSERT, because with no samples the next comparison would be 0 against 0 and
            // pass.
            ASSERT_FALSE(during.isEmpty()) << type;
            EXPECT_EQ(during.filter("0 0").size(), during.size()) << type;
            EXPECT_FALSE(closedDuringErase) << type;
            EXPECT_TRUE(Burning.Install.Script->Calls.contains(
                QString("erase %1 /dev/sr0").arg(c.FormatType == 0 ? "quick" : "full")));
        }
    }
}

TEST_F(FormFormatCDTest, ALibraryThatCannotStartGivesItsMessage) {
    Burning.Install.Script->Starts = false;
    WhenShown([&](TFormFormatCD& form) {
        // The message is already there because WhenShown has run the start-up step, where the
        // library is started, before this callback. The dialog stays open after it, but without a
        // drive.
        EXPECT_EQ(
            Burning.Prompter.Shown,
            QStringList{"Unable to initialize CD/DVD library.  You might try another choice in the CD/DVD "
                        "preferences."});
        form.BtnEraseClick();
    });
    ShowFormatCD();
    EXPECT_EQ(Burning.Prompter.Shown.last(), "Please select a drive from the list");
}

TEST_F(FormFormatCDTest, AWizardsLibraryIsBorrowedStartedOnceAndKept) {
    Burning.Install.AddDrive("/dev/sr0", ScriptedWriter(0x0a, TBurnDiscState::Full));
    auto library = TCDDVDBurners::CreateInstance(1);
    // Started and its drives listed before the dialog sees it, as a wizard would have done. The
    // counts after FormatDisc, one start and one drive, show that the dialog repeats neither.
    ASSERT_TRUE(library->Initialize());
    library->GetDrives();
    int wizardReports = 0;
    library->OnEraseProgress = [&](TCDBurnBase*, int, bool, bool) { ++wizardReports; };
    WhenShown([&](TFormFormatCD& form) {
        EXPECT_TRUE(form.BorrowedBurner);
        EXPECT_EQ(form.cbDrives->count(), 1);
        EXPECT_TRUE(testsupport::clickOn(form.BtnErase));
        EXPECT_EQ(form.LblStatus->text(), "CD/DVD has been erased.");
    });
    // The dialog gets a plain pointer and does not take ownership, so the library can still be
    // used below.
    FormatDisc(library.get());
    EXPECT_EQ(Burning.Install.Script->Initialized, 1);
    EXPECT_EQ(library->GetDriveCount(), 1);
    // The wizard's own handler is back, and hears the dialog's erase no more.
    const int before = wizardReports;
    // Compared with the count taken just before, so the check holds whatever number of reports
    // came in while the dialog was open.
    library->ReportEraseProgress(100, true, true);
    EXPECT_EQ(wizardReports, before + 1);
}
