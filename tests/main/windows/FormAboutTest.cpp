// The About window: its version text, how it closes, and what a right click and Info open.
#include "main/windows/FormAbout.h"

#include "ModalDialogs.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "main/windows/FormSysInfo.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

TEST(FormAboutTest, VersionTextDropsTrailingZeroParts) {
    const struct {
        const char* Version;
        const char* Shown;
    } cases[] = {
        {"7.0.7.11", "Version: 7.0.7.11"}, {"7.0.0.0", "Version: 7.0"},     {"7.0.7.0", "Version: 7.0.7"},
        {"7.1.0.0", "Version: 7.1"},       {"7.0.0.3", "Version: 7.0.0.3"}, {"8.2", "Version: 8.2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AboutVersionText(c.Version), c.Shown) << c.Version;
    }
}

TEST(FormAboutTest, RightClickOpensTheDebugLogLeftClickOrAKeyCloses) {
    TFormSplash about;
    int debugLogs = 0;
    int infos = 0;
    // The hooks count calls, so the test can tell which click asked for which window without
    // opening one.
    about.OnShowDebugLog = [&] { ++debugLogs; };
    about.OnShowInfo = [&] { ++infos; };
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_TRUE(about.LblRelease->text().startsWith("Version: "));
    EXPECT_TRUE(about.LabelCopyright->text().endsWith(QString::number(QDate::currentDate().year())));
    // QRect::right() is x + width - 1, hence the extra -1: a button at 100, 80 wide, has right()
    // 179, and in a window 190 wide the gap is 190 - 179 - 1 = 10.
    EXPECT_EQ(about.width() - about.BtnOK->geometry().right() - 1, 10) << "OK 10 pixels from the edge";
    EXPECT_EQ(about.BtnOK->x() - about.BtnInfo->geometry().right() - 1, 10) << "Info 10 pixels left of OK";

    QTest::mouseClick(about.LblApplication, Qt::RightButton);
    EXPECT_EQ(debugLogs, 1);
    EXPECT_TRUE(about.isVisible()) << "a right click on a label does not close";
    QTest::mouseClick(about.BtnInfo, Qt::LeftButton);
    EXPECT_EQ(infos, 1);
    EXPECT_TRUE(about.isVisible());
    QTest::mouseClick(about.ImageNormal, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());

    // The left click closed the window, so it is shown again before the key is tried.
    about.show();
    QTest::keyClick(&about, Qt::Key_Space);
    EXPECT_FALSE(about.isVisible());
}

TEST(FormAboutTest, ShowAboutOpensSystemInformationFromInfo) {
    int infos = 0;
    const int abouts = modal::Count<TFormSplash>(ShowAbout, [&](TFormSplash& about) {
        // The inner count runs inside the answer to the About window: its action clicks Info, and
        // its callback closes the information window again. Only then is OK clicked, which ends
        // the outer ShowAbout.
        infos = modal::Count<TFormInfo>([&] { EXPECT_TRUE(testsupport::clickOn(about.BtnInfo)); },
                                        [](TFormInfo& info) {
                                            EXPECT_EQ(info.Lines.value(0), "//System Information");
                                            EXPECT_TRUE(info.Lines.contains("//DLL Information"));
                                            EXPECT_TRUE(testsupport::clickOn(info.BtnClose));
                                        });
        EXPECT_TRUE(testsupport::clickOn(about.BtnOK));
    });
    EXPECT_EQ(abouts, 1);
    EXPECT_EQ(infos, 1);
}

} // namespace
