// The read-only prompt through the program's start-up on a library opened read-only (-R):
// "Make Writable" opens it again writable; "Open read-only" with the tick turns the prompt off.
#include "main/windows/FormReadOnlyPicDir.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/LibRegistry.h"
#include "LibraryFixtures.h"
#include "ModalDialogs.h"
#include "ScriptedPrompter.h"
#include "StartedProgram.h"
#include "common/PersonClick.h"
#include "common/QStringPrinter.h"
#include "main/albumview/AlbumView.h"
#include "main/startup/MainProgram.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test starts the whole program on a real library through StartReadOnly and judges the result
// by the number of prompts, the global LibraryDb and the stored "WarnReadOnly" value.
class FormReadOnlyPicDirTest : public StartedProgramTest {
protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        // A library with one watch folder, stored as the library to open.
        BuildLibraryWith();
    }
    // Starts the program read-only; each prompt that comes up is answered by act.
    int StartReadOnly(const std::function<void(TFormReadOnlyPicDir&)>& act) {
        // The new program is built before the assignment destroys the old one, so a test that
        // starts twice must reset Program and LibraryDb itself in between.
        Program = std::make_unique<TMainProgram>(QStringList{"-R"}, Prompter);
        bool started = false;
        // modal::Count returns how many prompts came up, so the result of Start() is carried out
        // through the captured flag.
        const int prompts = modal::Count<TFormReadOnlyPicDir>([&] { started = Program->Start(); }, act);
        EXPECT_TRUE(started);
        return prompts;
    }
    // The default is true: a value that was never written counts as "the prompt is on".
    bool WarnReadOnlyStored() {
        return ReadRegistryBool(HKEY_CURRENT_USER, GetAppRegistryKey(), "WarnReadOnly", true);
    }
};

TEST_F(FormReadOnlyPicDirTest, MakeWritableOpensTheLibraryAgainWritable) {
    const int prompts = StartReadOnly([&](TFormReadOnlyPicDir& prompt) {
        EXPECT_EQ(prompt.windowTitle(), "Read Only Photo Library");
        EXPECT_EQ(prompt.LblMsg->text(),
                  "The current photo library is read-only.\r\n\r\nEnsure files within: " + Dir.path() +
                      "/lib/ are writable.\r\n\r\nIf you continue in read "
                      "only mode, you will not be able to modify any pictures, captions, "
                      "albums, etc.");
        EXPECT_TRUE(testsupport::clickOn(prompt.BtnMakeWritable));
    });
    EXPECT_EQ(prompts, 1);
    ASSERT_TRUE(LibraryDb);
    EXPECT_FALSE(LibraryDb->IsReadOnly());
    // A real update statement is sent to the database, so the test does not rest on the read-only
    // flag alone.
    LibraryDb->NdxDb->ExecSQL("update active_sessions set last_ping_dt = 1 where hostname = 'x'");
    EXPECT_TRUE(WarnReadOnlyStored()) << "the prompt stays on";
}

// Three starts share one stored setting: without the tick the prompt comes back, with the tick it
// still shows in that run, and the third start shows none.
TEST_F(FormReadOnlyPicDirTest, DoNotShowAgainTurnsThePromptOffForTheNextStart) {
    EXPECT_EQ(StartReadOnly(
                  [](TFormReadOnlyPicDir& prompt) { EXPECT_TRUE(testsupport::clickOn(prompt.BtnReadOnly)); }),
              1);
    EXPECT_TRUE(LibraryDb->IsReadOnly());
    EXPECT_TRUE(WarnReadOnlyStored()) << "not ticked";
    Program.reset();
    LibraryDb.reset();

    EXPECT_EQ(StartReadOnly([](TFormReadOnlyPicDir& prompt) {
                  prompt.cbDoNotShow->setChecked(true);
                  EXPECT_TRUE(testsupport::clickOn(prompt.BtnReadOnly));
              }),
              1);
    EXPECT_TRUE(LibraryDb->IsReadOnly());
    EXPECT_FALSE(WarnReadOnlyStored());
    Program.reset();
    LibraryDb.reset();

    // An empty function will do as the answer, since no prompt may come up to call it.
    EXPECT_EQ(StartReadOnly({}), 0);
}

} // namespace
