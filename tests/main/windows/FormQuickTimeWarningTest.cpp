// The QuickTime warning over an injected movie-layer version: once per run, and "Do not show
// again" kept in the preferences of the library it was ticked in.
#include "main/windows/FormQuickTimeWarning.h"

#include "LibraryFixtures.h"
#include "ModalDialogs.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FormQuickTimeWarningTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path());
        SetQuickTimeVersionForTesting([this] { return Version; });
    }
    void TearDown() override {
        SetQuickTimeVersionForTesting({});
        ResetQuickTimeCheckForTesting();
        fixtures::TearDownProgramState();
    }
    // A new run of the program on the library in Dir/<name>, its preferences loaded.
    void StartRunOn(const QString& name) {
        ResetQuickTimeCheckForTesting();
        fixtures::OpenLibraryIn(Dir.path() + "/" + name);
        AmPrefs->DatabaseId = LibraryDb->DatabaseId;
        AmPrefs->LoadFromDb(LibraryDb->GetSettingsDb());
    }
    // How many warnings one check showed; each is answered by ticking or not, then Close.
    int Check(bool doNotShowAgain) {
        return modal::Count<TFormQuickTimeWarning>(CheckQuickTime, [&](TFormQuickTimeWarning& warning) {
            Texts << warning.LblMsg->text();
            EXPECT_FALSE(warning.LblLink->isVisibleTo(&warning)) << "nothing to install here";
            warning.cbDoNotShow->setChecked(doNotShowAgain);
            EXPECT_TRUE(testsupport::clickOn(warning.BtnClose));
        });
    }

    QTemporaryDir Dir;
    double Version = 0;
    QStringList Texts;
};

TEST_F(FormQuickTimeWarningTest, ShownOncePerRunThenNotInTheLibraryThatTurnedItOff) {
    StartRunOn("A");
    EXPECT_EQ(Check(true), 1);
    EXPECT_EQ(Texts, QStringList("You do not have QuickTime installed."));
    EXPECT_EQ(Check(false), 0) << "once per run";

    StartRunOn("A");
    EXPECT_TRUE(AmPrefs->IgnoreQuickTime) << "saved in library A";
    EXPECT_EQ(Check(false), 0);

    StartRunOn("B");
    EXPECT_FALSE(AmPrefs->IgnoreQuickTime);
    EXPECT_EQ(Check(false), 1) << "library B never turned it off";
    StartRunOn("B");
    EXPECT_EQ(Check(false), 1) << "closed without the tick: shown again next run";
}

TEST_F(FormQuickTimeWarningTest, VersionSixOrLaterShowsNothingAnOlderOneIsNamed) {
    Version = 6;
    StartRunOn("A");
    EXPECT_EQ(Check(false), 0);
    Version = 5.5;
    StartRunOn("A");
    EXPECT_EQ(Check(false), 1);
    EXPECT_EQ(Texts, QStringList("You currently have QuickTime version 5.5 installed."));
}

} // namespace
