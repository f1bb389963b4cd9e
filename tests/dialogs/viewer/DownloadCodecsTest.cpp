// The raw-decoder notice: once per run, only while the preference allows it, and its check box.
#include "dialogs/viewer/DownloadCodecs.h"
#include "DialogFixtures.h"
#include "Library/Utils/system/LibShell.h"
#include "common/PersonClick.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

using dialogfixtures::WhenShown;

namespace {

// Checks when the notice about raw decoding appears and what its check box and link do. The notice
// keeps a once-per-run state and two preference hooks outside the form, so the fixture resets the
// state around every test and lets the hooks read and clear its own Enabled flag. ExpectNotice
// registers what to do with the next dialog and counts it, and must come before the call that
// shows the dialog.
class DownloadCodecsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRawCodecNoticeForTesting();
        SetRawCodecNoticePrefs([this] { return Enabled; }, [this] { Enabled = false; });
    }
    void TearDown() override {
        // The hooks hold a pointer to this fixture, so they are removed before it is destroyed.
        SetRawCodecNoticePrefs({}, {});
        ResetRawCodecNoticeForTesting();
    }
    bool Enabled = true;
    int Shown = 0;
    void ExpectNotice(std::function<void(TFormDownloadCodecs&)> act = {}) {
        // act is copied, since it runs later, once the dialog is on screen.
        WhenShown<TFormDownloadCodecs>([this, act](TFormDownloadCodecs& form) {
            ++Shown;
            if (act) {
                act(form);
            }
        });
    }
};

TEST_F(DownloadCodecsTest, TheNoticeShowsAtMostOncePerRun) {
    ExpectNotice();
    EXPECT_TRUE(ShowRawCodecNoticeOnce());
    EXPECT_EQ(Shown, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(ShowRawCodecNoticeOnce());
    }
    EXPECT_EQ(Shown, 1);
    EXPECT_TRUE(RawCodecNoticeShown());
    EXPECT_TRUE(Enabled) << "closing without the box keeps the preference";
}

TEST_F(DownloadCodecsTest, TheNoticeNeverShowsWhileThePreferenceIsOff) {
    Enabled = false;
    EXPECT_FALSE(ShowRawCodecNoticeOnce());
    // A call refused by the preference must not use up the one showing, or the second half of the
    // test would see nothing.
    EXPECT_FALSE(RawCodecNoticeShown()) << "the run's one showing is still to come";
    Enabled = true;
    ExpectNotice();
    EXPECT_TRUE(ShowRawCodecNoticeOnce());
    EXPECT_EQ(Shown, 1);
}

TEST_F(DownloadCodecsTest, DoNotShowAgainClearsThePreferenceOnClose) {
    ExpectNotice([](TFormDownloadCodecs& form) {
        EXPECT_EQ(form.windowTitle(), "Raw Photo Codec Required");
        EXPECT_EQ(form.size(), QSize(493, 166));
        EXPECT_TRUE(form.LabelURL->text().contains(TFormDownloadCodecs::SupportedCamerasUrl()));
        form.cbDisplayDialog->setChecked(true);
        EXPECT_TRUE(testsupport::clickOn(form.BtnClose));
    });
    // This entry shows the dialog directly, without the once-per-run check. Closing with the box
    // ticked calls the second hook, which clears Enabled.
    DisplayDownloadCodecsDlg();
    EXPECT_EQ(Shown, 1);
    EXPECT_FALSE(Enabled);
}

TEST_F(DownloadCodecsTest, TheLinkOpensLibRawsCameraList) {
    QList<QUrl> opened;
    SetUrlOpenerForTesting([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    TFormDownloadCodecs form;
    form.LabelURLClick();
    // The opener refers to a local list, so it is taken out before the test ends.
    SetUrlOpenerForTesting({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), QUrl("https://www.libraw.org/supported-cameras"));
}

} // namespace
