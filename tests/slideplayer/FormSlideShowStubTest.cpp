// The player's window in this process, reading a show built by our own writer.
#include "slideplayer/FormSlideShowStub.h"

#include "ShowFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace showfixture;

namespace {

// Opens shows in the player's form inside the test process, so that its labels, timer and picture
// can be read directly. Build saves a show of flat colour slides behind a fake player program, and
// the form is given that file's path as the place to read from. Centre samples the painted slide,
// and Near compares it loosely because JPEG does not keep colours exact. The tests then press
// keys, click labels or call the timer handler by hand.
class FormSlideShowStubTest : public ::testing::Test {
protected:
    // Each call gets a new file name, so a test can build several shows in the one folder. adjust
    // changes the show after its slides are added and before it is saved.
    QString Build(int count, const std::function<void(TCvSlideshow&)>& adjust = {}) {
        const QString target = dir.filePath("show" + QString::number(++shows) + ".run");
        EXPECT_TRUE(BuildShow(dir.path(), FakeStub(dir.path()), target, count, adjust));
        return target;
    }
    // The middle of the paint box lies on the slide itself, away from any border left around it.
    QColor Centre(TFormSlideShowStub& form) {
        const QImage shot = form.PaintBox1->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    }
    QTemporaryDir dir;
    int shows = 0;
};

TEST_F(FormSlideShowStubTest, KeysAndLabels) {
    TFormSlideShowStub form({}, Build(3));
    ASSERT_TRUE(form.StartupError.isEmpty()) << form.StartupError.toStdString();
    form.resize(640, 480);
    form.show();
    QApplication::processEvents();
    TCvSlideshow& show = form.Show();
    EXPECT_TRUE(Near(Centre(form), Colors()[0]));
    struct Step {
        std::function<void()> act;
        int index;
        bool timerOn;
        const char* pauseLabel;
    };
    // The code k is captured by value, because the returned action runs later, when the table is
    // walked.
    const auto key = [&](int k) { return [&form, k] { QTest::keyClick(&form, Qt::Key(k)); }; };
    // Every step starts where the one before it ended, so their order matters. Down goes from the
    // last slide, 2, round to 0, and Up goes back from 0 to 2. After ">>" the timer runs while the
    // label still reads "Play"; the next click on that label leaves the timer on and only turns
    // the text to "Pause", and the click after it pauses.
    const Step steps[] = {
        {key(Qt::Key_Right), 1, true, "Pause"},
        {key(Qt::Key_P), 1, false, "Play"},
        {key(Qt::Key_Right), 2, false, "Play"}, // stepping keeps the pause
        {key(Qt::Key_Down), 0, false, "Play"},
        {key(Qt::Key_Up), 2, false, "Play"},
        {key(Qt::Key_Left), 1, false, "Play"},
        {[&] { QTest::mouseClick(form.LabelNext, Qt::LeftButton); }, 2, true, "Play"}, // ">>" resumes
        {[&] { QTest::mouseClick(form.LabelPrev, Qt::LeftButton); }, 1, true, "Play"},
        {[&] { QTest::mouseClick(form.LabelPause, Qt::LeftButton); }, 1, true, "Pause"},
        {[&] { QTest::mouseClick(form.LabelPause, Qt::LeftButton); }, 1, false, "Play"},
        {key(Qt::Key_P), 1, true, "Pause"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].act();
        QApplication::processEvents();
        EXPECT_EQ(show.CurrentIndex, steps[i].index) << "step " << i;
        EXPECT_EQ(show.Timer().Enabled(), steps[i].timerOn) << "step " << i;
        EXPECT_EQ(form.LabelPause->text(), steps[i].pauseLabel) << "step " << i;
    }
    EXPECT_TRUE(Near(Centre(form), Colors()[1]));
    // The counter starts at one while file names and captions start at zero, so index 1 reads "2
    // of 3" beside slide1.jpg. The file was saved as Slide1.jpg; the name is shown in lower case.
    EXPECT_EQ(form.LabelCounter->text(), "2 of 3 - slide1.jpg");
    EXPECT_EQ(form.CvHtmlMemo1->text(), "Caption 1");
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    // Closing must also stop the timer, or slides would go on changing behind a hidden window.
    EXPECT_FALSE(show.Timer().Enabled());
}

TEST_F(FormSlideShowStubTest, CounterShowsALongFileNameWhole) {
    TFormSlideShowStub form({}, Build(2, [&](TCvSlideshow& s) {
                                const QString longName =
                                    dir.filePath("Summer holiday at the lake house 2024 number 0001.jpg");
                                ASSERT_TRUE(QFile::copy(s.Files[0], longName));
                                // The path is replaced before the show is saved, so the long name
                                // is the one stored in it.
                                s.Files[0] = longName;
                            }));
    ASSERT_TRUE(form.StartupError.isEmpty()) << form.StartupError.toStdString();
    form.resize(1024, 480);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.LabelCounter->text(), "1 of 2 - summer holiday at the lake house 2024 number 0001.jpg");
    // The size hint is the width the whole text needs; a narrower label would cut the name off.
    EXPECT_GE(form.LabelCounter->width(), form.LabelCounter->sizeHint().width());
}

TEST_F(FormSlideShowStubTest, BarOnTopOnlyForExactTop) {
    // The comparison is exact: "Top" and the empty text put the bar at the bottom, just as
    // "bottom" does.
    for (const QString location : {"top", "Top", "bottom", ""}) {
        TFormSlideShowStub form({}, Build(1, [&](TCvSlideshow& s) { s.CaptionLocation = location; }));
        ASSERT_TRUE(form.StartupError.isEmpty());
        form.resize(640, 480);
        form.show();
        QApplication::processEvents();
        EXPECT_EQ(form.BarAtTop(), location == "top") << location.toStdString();
        // BarAtTop is what the form reports, and the panel's position is where the bar really is.
        // Both must agree.
        EXPECT_EQ(form.Panel1->y() == 0, location == "top") << location.toStdString();
    }
}

TEST_F(FormSlideShowStubTest, CaptionsOffHideCaptionAndCounterButKeepTheLabels) {
    TFormSlideShowStub form({}, Build(2, [](TCvSlideshow& s) { s.ShowCaptions = false; }));
    form.resize(640, 480);
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(form.CvHtmlMemo1->isHidden());
    EXPECT_TRUE(form.LabelCounter->isHidden());
    // The labels that steer the show stay, since a viewer using the mouse still needs them.
    EXPECT_TRUE(form.LabelClose->isVisible());
    EXPECT_TRUE(form.LabelNext->isVisible());
}

TEST_F(FormSlideShowStubTest, OneSlideIsShownAgainOnEveryTick) {
    TFormSlideShowStub form({}, Build(1));
    int shown = 0;
    // Set after the form is built, so only the two ticks below are counted. Going on from the only
    // slide leads back to index 0, and it must still be displayed.
    form.Show().OnDisplayImage = [&](TCvSlideshow&, int index) {
        EXPECT_EQ(index, 0);
        ++shown;
    };
    form.Show().Timer().OnTimer();
    form.Show().Timer().OnTimer();
    EXPECT_EQ(shown, 2);
}

TEST_F(FormSlideShowStubTest, TestModeNeedsTheExactSwitch) {
    const QString plain = FakeStub(dir.path());
    // In lower case the switch is not recognised, so the form looks for a show in a file that has
    // none and reports that.
    TFormSlideShowStub lower({"/test"}, plain);
    EXPECT_EQ(lower.StartupError,
              "Unable to start SlideShow: CvSlideShow.LoadFromEXE: Session not found on extract from " +
                  plain);

    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    image.save(dir.filePath("Test1.jpg"), "JPEG");
    image.save(dir.filePath("Test2.jpg"), "JPEG");
    const QString previous = QDir::currentPath();
    // Test mode finds Test1.jpg and Test2.jpg in the current folder, so the folder is switched
    // just while the form is built and put back before any check.
    QDir::setCurrent(dir.path());
    TFormSlideShowStub test({"/TEST"}, plain);
    QDir::setCurrent(previous);
    EXPECT_TRUE(test.StartupError.isEmpty());
    EXPECT_EQ(test.Show().SlideCount, 2);
    EXPECT_TRUE(test.BarAtTop());
    // The first picture is already loaded although the form was never shown.
    EXPECT_EQ(test.Show().Image.size(), QSize(64, 48));
}

} // namespace
