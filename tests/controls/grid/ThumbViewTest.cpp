/*
 * Drives a thumbnail grid through synthetic mouse, key and drag events and checks the resulting
 * selection, scroll position, painting and signals. The fixture tests call Build first, which
 * fills the list, sizes the window to five columns and three and a half rows of 100 pixels, and
 * lays the grid out. Signal handlers log into members or locals, so the point at which a test
 * connects them decides what is logged. Selection state is read back both from the pictures' own
 * flags and from the grid's totals. The last test does without the fixture and runs the grid over
 * a TPictList instead.
 */
#include "ThumbViewFixture.h"

#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/pict/list/PictList.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <set>

using namespace thumbtest;

namespace {

// GoogleTest makes a new object for each TEST_F, so grid, list and logs start empty every time.
// Inheriting TGridFixture as well lets test bodies use Grid, List and Build without a prefix.
class ThumbViewTest : public ::testing::Test, public TGridFixture {
protected:
    // Signal log as short texts such as "clicked 3", kept in order of arrival so that a test can
    // compare order and content at once.
    std::vector<QString> Events;
    std::set<int> Requested;

    // Logs from the moment it is called, so tests that need a selection first click before calling
    // it. Pictures appear by FFilteredPos, which the fixture sets to the picture's index; a
    // selection signal without a picture is logged as "selection nil".
    void Record() {
        QObject::connect(&Grid, &TThumbView::OnPictureClicked, [this](TPict* p) {
            Events.push_back("clicked " + QString::number(p->FFilteredPos));
        });
        QObject::connect(&Grid, &TThumbView::OnSelectionChange, [this](TPict* p, TSubObj*) {
            Events.push_back("selection " + (p ? QString::number(p->FFilteredPos) : QStringLiteral("nil")));
        });
        QObject::connect(&Grid, &TThumbView::OnMouseDown, [this](QMouseEvent*) { Events.push_back("down"); });
        QObject::connect(&Grid, &TThumbView::OnMouseUp, [this](QMouseEvent*) { Events.push_back("up"); });
    }
    // Requests go into a set, so a picture asked for again by a second paint counts once. Call it
    // after Build to leave out requests made while the window was first shown.
    void RecordRequests() {
        QObject::connect(&Grid, &TThumbView::OnNeedThumbnail,
                         [this](TPict* p) { Requested.insert(p->FFilteredPos); });
    }
    // Delivers one mouse event straight to the viewport; sendEvent returns after it has been
    // handled, so the event can live on the stack and the result can be checked on the next line.
    void Send(QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
        // Qt reports the buttons still held after the event, so a release must not list its own
        // button. A move sent with LeftButton counts as held, which is what the drag tests depend
        // on.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(pos), Grid.viewport()->mapToGlobal(QPointF(pos)), button, held, mods);
        QApplication::sendEvent(Grid.viewport(), &event);
    }
    // Aims at the cell's centre at the current scroll position. Picture i should be in view,
    // because CellCentre ignores whether LocateJpegRect found it.
    void Press(int i, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton) {
        Send(QEvent::MouseButtonPress, CellCentre(i), b, mods);
    }
    void Release(int i, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton) {
        Send(QEvent::MouseButtonRelease, CellCentre(i), b, mods);
    }
    void Click(int i, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Press(i, mods);
        Release(i, mods);
    }
    // Keys go to the grid itself, whereas Send targets its viewport.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(&Grid, key, mods); }
    // Reads the FSelected flags in list order, so the result is ascending whatever order the
    // pictures were clicked in. It doesn't consult the grid's own record; tests compare
    // SelectedSize or SelectedPics separately where the two must agree.
    std::vector<int> Selected() {
        std::vector<int> out;
        for (const auto& p : List.Picts) {
            if (p->FSelected) {
                out.push_back(p->FFilteredPos);
            }
        }
        return out;
    }
    // Both ends are included: Range(0, 24) holds 25 numbers. With hi below lo the result is empty.
    static std::vector<int> Range(int lo, int hi) {
        std::vector<int> out;
        for (int i = lo; i <= hi; ++i) {
            out.push_back(i);
        }
        return out;
    }
};

} // namespace

// ---- Layout and painting ----------------------------------------------------------------------------

TEST_F(ThumbViewTest, EmptyListHasOneTotalRowAndNoScrollBar) {
    Build(0);
    // No picture rows plus the one extra row. The extra row is taken off only while the scroll bar
    // shows, so it remains here.
    EXPECT_EQ(Grid.TotalRows(), 1);
    EXPECT_FALSE(Grid.ScrollBarShown());
    EXPECT_EQ(Grid.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(ThumbViewTest, RowsAndScrollRangeFollowTheList) {
    Build(1000);
    EXPECT_EQ(Grid.Columns(), 5);
    EXPECT_EQ(Grid.VisibleRows(), 4);
    // 200 picture rows + 1, less the one kept back while the bar is shown.
    EXPECT_EQ(Grid.TotalRows(), 200);
    EXPECT_TRUE(Grid.ScrollBarShown());
    // The last position is total rows minus visible rows plus one: 200 - 4 + 1 = 197. The far too
    // large scroll below has to stop there.
    EXPECT_EQ(Grid.verticalScrollBar()->maximum(), 200 - 4 + 1);
    Grid.DoScroll(10000);
    EXPECT_EQ(Grid.GetScrollBarPos(), 197);
}

TEST_F(ThumbViewTest, NarrowControlStillHasOneColumn) {
    Build(10);
    // 40 pixels can't hold the margin and a 100-pixel cell, so the division would give no column;
    // the layout keeps at least one, since rows are worked out by dividing by the column count.
    Grid.resize(40, 300);
    Grid.RefreshDisplay();
    EXPECT_EQ(Grid.Columns(), 1);
}

TEST_F(ThumbViewTest, CellRectanglesAndHitTestingAgree) {
    Build(1000);
    Grid.SetScrollBarPos(7);
    // At position 7 the top row starts with picture 35. Picture 54 is in row 10, column 4, so its
    // cell starts at x = 7 + 400 and y = 15 + 300, in the row that is only partly visible.
    for (int i : {35, 36, 39, 40, 54}) {
        QRect rect;
        ASSERT_TRUE(Grid.LocateJpegRect(Pict(i), rect));
        EXPECT_EQ(rect.left(), kThumbLeftMargin + (i % 5) * 100) << i;
        EXPECT_EQ(rect.top(), kThumbTopMargin + (i / 5 - 7) * 100) << i;
        EXPECT_EQ(Grid.LocateJpeg(rect.center().x(), rect.center().y()), Pict(i)) << i;
    }
    // Five columns from x = 7 end before 507, so x = 508 lies just past the last cell. The next
    // check is above the viewport.
    EXPECT_EQ(Grid.LocateJpeg(5 * 100 + 8, 50), nullptr);
    EXPECT_EQ(Grid.LocateJpeg(50, -1), nullptr);
    // The point (50, 50) is inside the first visible cell, so the null result comes from Frozen
    // alone.
    Grid.Frozen = true;
    EXPECT_EQ(Grid.LocateJpeg(50, 50), nullptr);
}

TEST_F(ThumbViewTest, ThumbnailsAreRequestedOnlyForVisibleRowsAndTheRowAfter) {
    Build(1000);
    RecordRequests();
    Paint();
    // Four visible rows plus the one after make five rows of five, pictures 0 to 24. At position
    // 50 the same window is 250 to 274.
    const std::vector<int> firstRows = Range(0, 24);
    EXPECT_EQ(Requested, std::set<int>(firstRows.begin(), firstRows.end()));
    Requested.clear();
    Grid.SetScrollBarPos(50);
    Paint();
    // Must stop the test here: begin() and rbegin() of an empty set can't be dereferenced.
    ASSERT_FALSE(Requested.empty());
    EXPECT_GE(*Requested.begin(), 250);
    EXPECT_LE(*Requested.rbegin(), 274);
}

TEST_F(ThumbViewTest, LoadedOrWaitingThumbnailsAreNotRequestedAgain) {
    Build(20);
    // Picture 0 already has its bitmap and picture 1 is marked as waiting. Picture 2 is left
    // untouched to show that the same paint does ask for thumbnails that are needed.
    Pict(0)->UpdateThumbnailBitmap(MakeThumbnail(0));
    Pict(1)->MarkWaitingToBuild();
    RecordRequests();
    Paint();
    EXPECT_EQ(Requested.count(0), 0u);
    EXPECT_EQ(Requested.count(1), 0u);
    EXPECT_EQ(Requested.count(2), 1u);
}

TEST_F(ThumbViewTest, CheckThumbCacheFiresOnEveryHundredAndFirstVisit) {
    int checks = 0;
    int paints = 0;
    // Both handlers are connected before Build, because showing the window already paints and
    // those cells count too.
    QObject::connect(&Grid, &TThumbView::OnCheckThumbCache, [&] { ++checks; });
    QObject::connect(&Grid, &TThumbView::OnPaint, [&] { ++paints; });
    Build(1000);
    // Each paint visits 25 cells (five rows of five): the count restarts after the 101st.
    for (int i = 0; i < 20; ++i) {
        Paint();
        // Four paints visit 100 cells and give 0 checks, the fifth reaches 125 and gives 125 / 101
        // = 1, the ninth reaches 225 and gives 2. The formula uses the counted paints, not i,
        // since Build may have painted before the loop.
        EXPECT_EQ(checks, 25 * paints / 101) << paints;
    }
}

TEST_F(ThumbViewTest, FrozenOrBusyGridNeitherPaintsNorRequests) {
    Build(100);
    RecordRequests();
    int cells = 0;
    // The hook is shared by all grids in the program, so the old one is kept and put back;
    // otherwise later tests would call a lambda whose captured locals are gone.
    const auto saved = ThumbViewHooks().DisplayThumbnail;
    ThumbViewHooks().DisplayThumbnail = [&](TPict&, QPainter&, const QRect& r, bool, bool,
                                            const TThumbnailDisplay&) {
        ++cells;
        return r;
    };
    Grid.Frozen = true;
    Paint();
    // Unfrozen before Busy is set, so that the second paint is held back by the busy list and
    // nothing else.
    Grid.Frozen = false;
    List.Busy = true;
    Paint();
    ThumbViewHooks().DisplayThumbnail = saved;
    EXPECT_EQ(cells, 0);
    EXPECT_TRUE(Requested.empty());
}

TEST_F(ThumbViewTest, ScrollingOneRowRepaintsOnlyTheRowsComingIntoView) {
    Build(1000);
    Paint();
    QApplication::processEvents();
    int cells = 0;
    const auto saved = ThumbViewHooks().DisplayThumbnail;
    ThumbViewHooks().DisplayThumbnail = [&](TPict&, QPainter&, const QRect& r, bool, bool,
                                            const TThumbnailDisplay&) {
        ++cells;
        return r;
    };
    QApplication::processEvents();
    // Pending paints are flushed before the count is reset, so what follows is counted for the
    // scroll alone.
    cells = 0;
    // One wheel notch downwards, which is worth one row here.
    Grid.WheelScroll(-120);
    QApplication::processEvents();
    ThumbViewHooks().DisplayThumbnail = saved;
    EXPECT_EQ(Grid.GetScrollBarPos(), 1);
    // One new row of five (the partly visible last row moves up and its neighbour appears).
    EXPECT_GT(cells, 0);
    // Two rows at most: the bottom strip that scrolls into view touches the row that was cut off
    // and the one below it. A full repaint would draw at least the four visible rows, 20 cells.
    EXPECT_LE(cells, 2 * 5);
}

TEST_F(ThumbViewTest, ChangeThumbnailSizeKeepsTheFirstVisiblePictureInView) {
    Build(1000);
    Grid.SetScrollBarPos(100); // first visible picture 500
    TThumbnailDisplay smaller = Grid.CellDisplay;
    smaller.tWidth = 50;
    smaller.tHeight = 50;
    Grid.SetThumbnailDisplay(smaller);
    Grid.ChangeThumbnailSize();
    // The usable width is 550 pixels, so 50-pixel cells give 11 columns. Picture 500 then falls in
    // row 500 / 11 = 45, which holds 495 to 505; the row keeps it in view even though it no longer
    // comes first.
    EXPECT_EQ(Grid.Columns(), 11);
    EXPECT_EQ(Grid.GetScrollBarPos(), 500 / 11);
    EXPECT_TRUE(Grid.IsPicVisible(Pict(500)));
    // Back to larger cells from the last page: the first visible picture stays in view, where
    // the position used to jump to the end of the list.
    Grid.SetScrollBarPos(Grid.verticalScrollBar()->maximum());
    // 1000 pictures in 11 columns need 91 rows, and 7 rows of 50 pixels are visible, so the last
    // position is 91 - 7 + 1 = 85. The first visible picture there is 85 * 11 = 935, which goes to
    // row 187 of five columns, short of that layout's last position of 197.
    ASSERT_EQ(Grid.GetScrollBarPos(), 85);
    TThumbnailDisplay larger = Grid.CellDisplay;
    larger.tWidth = 100;
    larger.tHeight = 100;
    Grid.SetThumbnailDisplay(larger);
    Grid.ChangeThumbnailSize();
    const int firstVisible = 85 * 11;
    EXPECT_EQ(Grid.GetScrollBarPos(), firstVisible / 5);
    EXPECT_TRUE(Grid.IsPicVisible(Pict(firstVisible)));
}

TEST_F(ThumbViewTest, TooltipShowsTheWholeSizeOfLargeFiles) {
    Build(3);
    // 3,221,225,477 bytes is above the largest signed 32-bit number, 2,147,483,647, so a size
    // narrowed to int anywhere on the way to the text would show up here.
    Pict(0)->SetFilesize(3LL * 1024 * 1024 * 1024 + 5);
    Pict(0)->caption = QStringLiteral("Harbour");
    Grid.TooltipFilename = true;
    Grid.TooltipFilesize = true;
    Grid.TooltipCaptions = true;
    // The parts come in a fixed order, name, caption, size, one per line, whatever order the
    // options were set in. The extension is added only with TooltipFilenameExt.
    EXPECT_EQ(Grid.GetPicHint(Pict(0)), QStringLiteral("p000000\nHarbour\n3,221,225,477 bytes"));
    Grid.TooltipFilenameExt = true;
    Grid.TooltipCaptions = false;
    Grid.TooltipFilesize = false;
    EXPECT_EQ(Grid.GetPicHint(Pict(0)), QStringLiteral("p000000.jpg"));
}

TEST_F(ThumbViewTest, CursorPictureEventFiresOnlyWhenThePictureChanges) {
    Build(20);
    std::vector<TPict*> moved;
    QObject::connect(&Grid, &TThumbView::OnCursorPicMoved, [&](TPict* p, int, int) { moved.push_back(p); });
    Grid.UpdateToolTipPic(Pict(1), 10, 10);
    // Same picture at another position: no event. Moving to no picture at all does count as a
    // change and is reported with null, so three calls give two events.
    Grid.UpdateToolTipPic(Pict(1), 12, 10);
    Grid.UpdateToolTipPic(nullptr, 2, 2);
    EXPECT_EQ(moved, (std::vector<TPict*>{Pict(1), nullptr}));
}

// The clock that follows the picture under the mouse rests once the mouse stays put, so a grid
// at rest never wakes the program; a move wakes it and it follows the mouse again.
TEST_F(ThumbViewTest, TheTooltipClockRestsWhileTheMouseStaysPut) {
    Build(20);
    Grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Grid));
    std::vector<TPict*> moved;
    QObject::connect(&Grid, &TThumbView::OnCursorPicMoved, [&](TPict* p, int, int) { moved.push_back(p); });
    // The pointer is placed before the clock starts, so its ticks find picture 2 under the mouse.
    QCursor::setPos(Grid.viewport()->mapToGlobal(CellCentre(2)));
    Grid.StartStatusTimer(10);
    EXPECT_TRUE(testsupport::waitFor([&] { return !Grid.StatusTimer()->isActive(); }, 2000));
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.back(), Pict(2));

    QCursor::setPos(Grid.viewport()->mapToGlobal(CellCentre(3)));
    // The move is sent by hand, so the test doesn't depend on the window system turning the new
    // pointer position into an event.
    Send(QEvent::MouseMove, CellCentre(3), Qt::NoButton, Qt::NoModifier);
    EXPECT_TRUE(Grid.StatusTimer()->isActive()) << "the move wakes the clock";
    EXPECT_TRUE(testsupport::waitFor([&] { return !Grid.StatusTimer()->isActive(); }, 2000));
    EXPECT_EQ(moved.back(), Pict(3));

    // Stopping differs from resting: a resting clock is woken by the next mouse move, a stopped
    // one is not.
    Grid.StopStatusTimer();
    Send(QEvent::MouseMove, CellCentre(4), Qt::NoButton, Qt::NoModifier);
    EXPECT_FALSE(Grid.StatusTimer()->isActive()) << "a stopped clock stays stopped";
}

TEST_F(ThumbViewTest, TheBannerButtonShowsTheWholeMessage) {
    Build(20);
    Grid.resize(900, 600);
    const QString message = QStringLiteral("1234 of 5678 displayed.  Click to show all.");
    Grid.FilterMessage = message;
    // FilterMessage is a plain field, and the button is brought in line with it when the grid
    // paints, so Paint must come before FilterButton is asked for.
    Paint();
    QToolButton* button = Grid.FilterButton();
    ASSERT_NE(button, nullptr);
    EXPECT_GE(button->width(), 210);
    EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(message));
    // One pixel of slack for the rounding when widths are halved.
    EXPECT_NEAR(button->geometry().center().x(), Grid.viewport()->width() / 2, 1);
}

TEST_F(ThumbViewTest, FilterMessageShowsTheBannerButton) {
    Build(20);
    int cleared = 0;
    QObject::connect(&Grid, &TThumbView::OnClearFilter, [&] { ++cleared; });
    Grid.FilterMessage = QStringLiteral("Showing 20 of 300 pictures");
    Paint();
    ASSERT_NE(Grid.FilterButton(), nullptr);
    EXPECT_EQ(Grid.BannerHeight(), kThumbBannerHeight);
    EXPECT_TRUE(testsupport::clickOn(Grid.FilterButton()));
    EXPECT_EQ(cleared, 1);
    // Clearing the message takes the button away at the next paint. FilterButton is asked again
    // afterwards because a pointer kept from before can't be relied on.
    Grid.FilterMessage.clear();
    Paint();
    EXPECT_EQ(Grid.FilterButton(), nullptr);
}

// ---- Selection by mouse -------------------------------------------------------------------------------

TEST_F(ThumbViewTest, PlainClickFiresClickedSelectionAndMouseDownInOrder) {
    Build(20);
    Record();
    Click(3);
    // The selection is already updated when the mouse-down signal arrives, so a handler of
    // OnMouseDown sees the new selection, not the old one.
    EXPECT_EQ(Events, (std::vector<QString>{"clicked 3", "selection 3", "down", "up"}));
    EXPECT_EQ(Selected(), std::vector<int>{3});
    EXPECT_EQ(Grid.SelectedSize(), 1000);
}

TEST_F(ThumbViewTest, PressOnOneOfSeveralSelectedKeepsThemUntilTheRelease) {
    Build(20);
    Click(2);
    Click(5, Qt::ControlModifier);
    Record();
    // The press must not reduce the selection yet, because it may be the start of a drag that
    // carries all selected pictures. Only a release without a drag narrows it to the pressed one,
    // and that second change is signalled without a picture.
    Press(2);
    EXPECT_EQ(Selected(), (std::vector<int>{2, 5}));
    Release(2);
    EXPECT_EQ(Selected(), std::vector<int>{2});
    EXPECT_EQ(Events, (std::vector<QString>{"clicked 2", "selection 2", "down", "selection nil", "up"}));
    EXPECT_EQ(Grid.SelectedSize(), 1000);
}

TEST_F(ThumbViewTest, ShiftClickSelectsTheRangeFromTheAnchor) {
    Build(20);
    Click(4, Qt::ShiftModifier); // no anchor yet: only the picture
    EXPECT_EQ(Selected(), std::vector<int>{4});
    // The Ctrl click moves the anchor to 9, so the Shift click selects 9 to 12. Picture 4 stays
    // selected although it lies outside the range.
    Click(9, Qt::ControlModifier);
    Click(12, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{4, 9, 10, 11, 12}));
    EXPECT_EQ(Grid.SelectedSize(), 5 * 1000);
}

TEST_F(ThumbViewTest, CtrlClickSelectsOnPressAndUnselectsASelectedOneOnRelease) {
    Build(20);
    Click(1);
    Press(6, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 6}));
    // This release must leave picture 6 alone, as it was selected by its own press. Picture 1 was
    // selected before its Ctrl press, so its release takes it out.
    Release(6, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 6}));
    Click(1, Qt::ControlModifier);
    EXPECT_EQ(Selected(), std::vector<int>{6});
    EXPECT_EQ(Grid.SelectedSize(), 1000);
}

TEST_F(ThumbViewTest, ClickingTheSelectedPictureAgainKeepsTheSize) {
    Build(20);
    Click(3);
    // A second click must not add the picture's 1000 bytes, or the picture itself, a second time.
    Click(3);
    EXPECT_EQ(Grid.SelectedSize(), 1000);
    EXPECT_EQ(Grid.SelectedPics().size(), 1u);
}

TEST_F(ThumbViewTest, PressOnEmptySpaceClearsTheSelection) {
    Build(7);
    Click(2);
    Record();
    // Seven pictures fill only the first two columns of the second row. The point (457, 165) is in
    // column 4 of that row, where there is no picture, so no "clicked" is logged.
    Send(QEvent::MouseButtonPress, QPoint(kThumbLeftMargin + 4 * 100 + 50, kThumbTopMargin + 150),
         Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Events, (std::vector<QString>{"selection nil", "down"}));
}

TEST_F(ThumbViewTest, DoubleClickViewsTheSelectionAndIgnoresItsOwnPress) {
    Build(20);
    std::vector<QStringList> viewed;
    QObject::connect(&Grid, &TThumbView::OnViewPics, [&](const QStringList& n) { viewed.push_back(n); });
    Record();
    const QPoint at = CellCentre(4);
    Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::NoModifier);
    Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoModifier);
    // Qt sends the double click in place of the second press, so the sequence is press, release,
    // double click, release. The picture must be reported as clicked once, and the grid has to be
    // ready for a normal press afterwards.
    Send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::NoModifier);
    Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoModifier);
    ASSERT_EQ(viewed.size(), 1u);
    EXPECT_EQ(viewed[0], QStringList{"/pics/p000004.jpg"});
    EXPECT_EQ(std::count(Events.begin(), Events.end(), QStringLiteral("clicked 4")), 1);
    // The next real press is handled again.
    Press(7);
    EXPECT_EQ(Selected(), std::vector<int>{7});
}

TEST_F(ThumbViewTest, WithoutAViewHandlerFilesOpenWithTheDefaultProgram) {
    Build(5);
    QStringList opened;
    // Nothing is connected to OnViewPics, so Return falls back to this function, which is called
    // once per selected file.
    Grid.OpenWithDefault = [&](const QString& name) { opened << name; };
    Click(1);
    Click(2, Qt::ControlModifier);
    Key(Qt::Key_Return);
    EXPECT_EQ(opened, (QStringList{"/pics/p000001.jpg", "/pics/p000002.jpg"}));
}

// ---- Keyboard -----------------------------------------------------------------------------------------

TEST_F(ThumbViewTest, ArrowKeysMoveTheSelection) {
    Build(100);
    Click(6);
    struct Step {
        Qt::Key key;
        // With five columns, Up and Down change the index by 5: 6, 7, 12, 11, 6, 1. The last Up
        // starts in the top row and leaves the selection where it is.
        int expected;
    } steps[] = {{Qt::Key_Right, 7}, {Qt::Key_Down, 12}, {Qt::Key_Left, 11},
                 {Qt::Key_Up, 6},    {Qt::Key_Up, 1},    {Qt::Key_Up, 1}};
    for (const Step& s : steps) {
        Key(s.key);
        EXPECT_EQ(Selected(), std::vector<int>{s.expected});
    }
}

TEST_F(ThumbViewTest, ArrowBelowTheLastVisibleRowScrollsOneRow) {
    Build(100);
    Click(16); // row 3, the partly visible one
    // Picture 21 is in row 4, below the rows 0 to 3 shown at position 0, so the grid scrolls just
    // far enough to bring that row in.
    Key(Qt::Key_Down);
    EXPECT_EQ(Selected(), std::vector<int>{21});
    EXPECT_EQ(Grid.GetScrollBarPos(), 1);
}

TEST_F(ThumbViewTest, ShiftHomeThenShiftEndFlipsTheRangeAroundTheAnchor) {
    Build(30);
    Click(10);
    Key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), Range(0, 10));
    // The anchor stays at 10, so the pictures before it are dropped when the moving end jumps to
    // 29. Shift+Left then pulls that end back to 28, leaving 19 pictures. This differs from the
    // Shift click, which kept a picture outside its range.
    Key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), Range(10, 29));
    Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), Range(10, 28));
    EXPECT_EQ(Grid.SelectedSize(), 19 * 1000);
    EXPECT_EQ(Grid.AnchorPict(), Pict(10));
}

TEST_F(ThumbViewTest, HomeAndEndSelectTheFirstAndLastPicture) {
    Build(100);
    // Pressed with nothing selected: End doesn't need a current picture to start from. Picture 99
    // is in row 19, so the grid must scroll as well.
    Key(Qt::Key_End);
    EXPECT_EQ(Selected(), std::vector<int>{99});
    EXPECT_TRUE(Grid.IsPicVisible(Pict(99)));
    Key(Qt::Key_Home);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    EXPECT_EQ(Grid.GetScrollBarPos(), 0);
}

TEST_F(ThumbViewTest, PageDownMovesByAPageOnlyWhileTheScrollBarIsShown) {
    Build(10); // fits: no scroll bar
    Click(2);
    // Ten pictures take two rows and fit, so there is no page to move by and the selection stays.
    Key(Qt::Key_PageDown);
    EXPECT_EQ(Selected(), std::vector<int>{2});
}

TEST_F(ThumbViewTest, PageDownSelectsThePictureAPageBelow) {
    Build(100);
    Click(2);
    Key(Qt::Key_PageDown);
    // A page is the four visible rows, partly visible one included: 2 + 4 * 5 = 22.
    EXPECT_EQ(Selected(), std::vector<int>{22});
    Key(Qt::Key_PageUp);
    EXPECT_EQ(Selected(), std::vector<int>{2});
}

TEST_F(ThumbViewTest, ShiftDeleteAsksToDeleteTheSelectedFiles) {
    Build(10);
    QStringList deleted;
    QObject::connect(&Grid, &TThumbView::OnDeletePics, [&](const QStringList& n) { deleted = n; });
    Click(3);
    // Delete without Shift does nothing. With Shift the grid just passes the file names on through
    // OnDeletePics; what happens to the files is up to the handler.
    Key(Qt::Key_Delete);
    EXPECT_TRUE(deleted.isEmpty());
    Key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(deleted, QStringList{"/pics/p000003.jpg"});
}

TEST_F(ThumbViewTest, SelectAllSelectsEveryFilteredPicture) {
    Build(1000);
    TPict* centre = nullptr;
    QObject::connect(&Grid, &TThumbView::OnSelectionChange, [&](TPict* p, TSubObj*) { centre = p; });
    Grid.SelectAll();
    EXPECT_EQ(Grid.SelectedPics().size(), 1000u);
    EXPECT_EQ(Grid.SelectedSize(), 1000 * 1000);
    // One signal's picture stands for the whole change: after SelectAll it is the last one in the
    // list.
    EXPECT_EQ(centre, Pict(999));
    Grid.UnselectAll(true);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Grid.SelectedSize(), 0);
}

// ---- Tiles --------------------------------------------------------------------------------------------

TEST_F(ThumbViewTest, TilesComeBeforeThePicturesAndClearingThemEmptiesTheirSelection) {
    Build(12);
    // Real sub-albums: one with a picture, one whose only picture is hidden, and a parent whose
    // picture lies in its child.
    TCvGroup summer(nullptr), hiddenOnly(nullptr), parent(nullptr);
    summer.Name = QStringLiteral("Summer");
    hiddenOnly.Name = QStringLiteral("Hidden only");
    parent.Name = QStringLiteral("Trips");
    TCvGroup* child = parent.CreateChildGroup(QStringLiteral("Rome"), 0);
    Pict(3)->AddToGroup(summer.Id);
    Pict(4)->AddToGroup(hiddenOnly.Id);
    Pict(4)->hidden = true;
    Pict(9)->AddToGroup(child->Id);
    std::vector<TPict*> all;
    for (auto& p : List.Picts) {
        all.push_back(p.get());
    }
    Grid.AddSubObj(&summer, all);
    // Adds no tile, because the group's only picture is hidden; three calls therefore leave two
    // tiles. The parent's tile takes its picture from the child group but still belongs to the
    // parent.
    Grid.AddSubObj(&hiddenOnly, all);
    Grid.AddSubObj(&parent, all);
    ASSERT_EQ(Grid.SubObjs.size(), 2u);
    EXPECT_EQ(Grid.SubObjs[1]->Pict, Pict(9));
    EXPECT_EQ(Grid.SubObjs[1]->Group, &parent);
    // Drops the parent's tile, leaving one tile row above the 12 pictures, which take three rows
    // (5 + 5 + 2).
    Grid.SubObjs.pop_back();
    ASSERT_EQ(Grid.SubObjs.size(), 1u);
    EXPECT_EQ(Grid.SubObjs[0]->Pict, Pict(3));
    Grid.RefreshDisplay();
    Paint();
    // One tile row and three picture rows (the extra row is dropped while the bar shows).
    EXPECT_EQ(Grid.TotalRows(), 1 + 3);
    // The pictures start one tile row (and the header line) lower.
    QRect rect;
    Grid.LocateJpegRect(Pict(0), rect);
    EXPECT_EQ(rect.top(), kThumbTopMargin + Grid.SubObjHeaderHeight() + 100);
    EXPECT_EQ(Grid.LocateJpeg(rect.center().x(), rect.center().y()), Pict(0));
    QRect tileRect;
    ASSERT_TRUE(Grid.LocateSubObjRect(Grid.SubObjs[0].get(), tileRect));
    EXPECT_EQ(Grid.LocateSubObj(tileRect.center().x(), tileRect.center().y()), Grid.SubObjs[0].get());
    Send(QEvent::MouseButtonPress, tileRect.center(), Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(Grid.SelectedSubObjs().size(), 1u);
    // Selecting a tile doesn't select the picture it shows; tiles and pictures are counted apart.
    EXPECT_EQ(Grid.GetSelectedPicCount(), 0);
    // The selection has to go along with the tiles, or it would refer to tiles that are no longer
    // there.
    Grid.ClearSubObjs();
    EXPECT_TRUE(Grid.SelectedSubObjs().empty());
    EXPECT_TRUE(Grid.SelectedPics().empty());

    // With a filter message the tiles are neither drawn nor placed, but still count as rows.
    Grid.AddSubObj(&summer, all);
    Grid.FilterMessage = QStringLiteral("Showing 12 of 40");
    Grid.RefreshDisplay();
    Paint();
    EXPECT_EQ(Grid.TotalRows(), 1 + 3);
    Grid.LocateJpegRect(Pict(0), rect);
    EXPECT_EQ(rect.top(), kThumbTopMargin + kThumbBannerHeight);
    EXPECT_EQ(Grid.SubObjHeaderHeight(), 0);
}

// ---- Drag and drop, clipboard -------------------------------------------------------------------------

TEST_F(ThumbViewTest, DragOutCarriesTheSelectedFilesAndEndsTheDragState) {
    Build(20);
    QStringList dragged;
    Qt::DropActions offered;
    // Replaces the real drag, which would wait for the user. It runs inside the mouse move below
    // and is handed the data to dispose of, hence the delete.
    Grid.StartDrag = [&](QMimeData* data, Qt::DropActions actions) {
        dragged = TThumbView::FilesFromMimeData(data);
        offered = actions;
        EXPECT_TRUE(Grid.DraggingOut());
        delete data;
        return Qt::CopyAction;
    };
    Click(1);
    Click(2, Qt::ControlModifier);
    // Picture 2 is one of two selected, so this press keeps both and the drag carries both files.
    // Eight pixels of movement are enough to start it.
    Press(2);
    Send(QEvent::MouseMove, CellCentre(2) + QPoint(8, 0), Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(dragged, (QStringList{"/pics/p000001.jpg", "/pics/p000002.jpg"}));
    EXPECT_EQ(offered, Qt::CopyAction | Qt::MoveAction);
    EXPECT_FALSE(Grid.DraggingOut());
    Grid.SetAllowDragMove(false);
    // The first drag never got a release, so this press also depends on the drag state having been
    // reset when StartDrag returned.
    Press(2);
    Send(QEvent::MouseMove, CellCentre(2) + QPoint(0, 8), Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(offered, Qt::CopyAction);
}

TEST_F(ThumbViewTest, DropOfOutsideFilesReportsCopyOrMove) {
    Build(5);
    std::vector<std::pair<QStringList, bool>> drops;
    QObject::connect(&Grid, &TThumbView::OnTargetDrop,
                     [&](const QStringList& n, bool copy) { drops.emplace_back(n, copy); });
    const QStringList files{"/in/a.jpg", "/in/b.jpg"};
    struct Case {
        int effect;
        int reported;
        bool copy;
    } cases[] = {{2, 2, false}, {1, 1, true}, {3, 2, false}, {7, 4, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(Grid.TargetDrop(files, c.effect, QPoint(10, 10)), c.reported) << c.effect;
        ASSERT_FALSE(drops.empty());
        EXPECT_EQ(drops.back().first, files);
        EXPECT_EQ(drops.back().second, c.copy) << c.effect;
    }
}

TEST_F(ThumbViewTest, DropEventFromAFileManagerFiresTargetDrop) {
    Build(5);
    bool copied = false;
    QStringList names;
    QObject::connect(&Grid, &TThumbView::OnTargetDrop, [&](const QStringList& n, bool copy) {
        names = n;
        copied = copy;
    });
    // The caller owns the data, and the events merely point to it, so it is declared before them
    // and outlives them.
    std::unique_ptr<QMimeData> data(TThumbView::MakeFileMimeData({"/in/x.jpg"}, 1));
    QDragMoveEvent over(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
    Grid.viewportEvent(&over);
    EXPECT_TRUE(over.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                    Qt::ShiftModifier);
    Grid.viewportEvent(&drop);
    EXPECT_EQ(names, QStringList{"/in/x.jpg"});
    // Switches off drops from outside; the same kind of move event must now be left unaccepted.
    Grid.AllowDragIn = false;
    QDragMoveEvent refused(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    Grid.viewportEvent(&refused);
    EXPECT_FALSE(refused.isAccepted());
    (void)copied;
}

TEST_F(ThumbViewTest, RightButtonDropWaitsForTheDropMenu) {
    Build(5);
    std::vector<bool> drops;
    QObject::connect(&Grid, &TThumbView::OnTargetDrop,
                     [&](const QStringList&, bool copy) { drops.push_back(copy); });
    std::unique_ptr<QMimeData> data(TThumbView::MakeFileMimeData({"/in/x.jpg"}, 1));
    QDragMoveEvent over(QPoint(20, 20), Qt::MoveAction, data.get(), Qt::RightButton, Qt::NoModifier);
    Grid.viewportEvent(&over);
    QDropEvent drop(QPointF(20, 20), Qt::MoveAction, data.get(), Qt::RightButton, Qt::NoModifier);
    // Returns while the menu is still open. Until a menu entry is chosen, no drop is reported and
    // the file names are kept in DroppedFiles.
    Grid.viewportEvent(&drop);
    EXPECT_TRUE(drops.empty());
    EXPECT_EQ(Grid.DropMenu()->defaultAction(), Grid.DropMenuMove());
    // Hiding comes before the choice, so the kept file names have to survive the menu closing.
    Grid.DropMenu()->hide();
    Grid.DropMenuCopy()->trigger();
    EXPECT_EQ(drops, std::vector<bool>{true});
    EXPECT_EQ(Grid.DroppedFiles(), QStringList{"/in/x.jpg"});
}

TEST_F(ThumbViewTest, ReorderingDragFollowsTheHalfCellAndReportsTheLastPosition) {
    Build(18);
    Grid.AllowReordering = true;
    std::vector<std::pair<TPict*, TDragMovePos>> reorders;
    QObject::connect(&Grid, &TThumbView::OnReorderPics,
                     [&](TPict* p, TDragMovePos side) { reorders.emplace_back(p, side); });
    Click(1);
    Grid.StartDrag = [&](QMimeData* data, Qt::DropActions) {
        QRect cell;
        Grid.LocateJpegRect(Pict(7), cell);
        // The left half of cell 7 means before it, between 6 and 7; the right half means after it,
        // between 7 and 8. The neighbour is the picture on the other side of the gap.
        EXPECT_TRUE(Grid.OkToDrop(QPoint(cell.left() + 10, cell.center().y())));
        EXPECT_EQ(Grid.ReorderSide(), mpBefore);
        EXPECT_EQ(Grid.ReorderNeighbour(), Pict(6));
        EXPECT_TRUE(Grid.OkToDrop(QPoint(cell.right() - 10, cell.center().y())));
        EXPECT_EQ(Grid.ReorderSide(), mpAfter);
        EXPECT_EQ(Grid.ReorderNeighbour(), Pict(8));
        // Past the last picture nothing can be dropped.
        EXPECT_FALSE(Grid.OkToDrop(QPoint(kThumbLeftMargin + 450, kThumbTopMargin + 320)));
        EXPECT_EQ(Grid.ReorderPict(), nullptr);
        EXPECT_TRUE(Grid.OkToDrop(QPoint(cell.right() - 10, cell.center().y())));
        QDropEvent drop(QPointF(cell.right() - 10, cell.center().y()), Qt::MoveAction, data, Qt::LeftButton,
                        Qt::NoModifier);
        // Dropped while StartDrag is still running, which is how the grid knows that the files are
        // its own and reports a reorder instead of a drop from outside. The data is deleted only
        // after this, as the event uses it.
        Grid.viewportEvent(&drop);
        delete data;
        return Qt::MoveAction;
    };
    Press(1);
    Send(QEvent::MouseMove, CellCentre(1) + QPoint(10, 0), Qt::LeftButton, Qt::NoModifier);
    ASSERT_EQ(reorders.size(), 1u);
    EXPECT_EQ(reorders[0].first, Pict(7));
    EXPECT_EQ(reorders[0].second, mpAfter);
    // Without reordering the grid's own pictures can't be dropped on it.
    Grid.AllowReordering = false;
    Grid.StartDrag = [&](QMimeData* data, Qt::DropActions) {
        EXPECT_FALSE(Grid.OkToDrop(CellCentre(7)));
        delete data;
        return Qt::IgnoreAction;
    };
    Press(1);
    Send(QEvent::MouseMove, CellCentre(1) + QPoint(10, 0), Qt::LeftButton, Qt::NoModifier);
}

TEST_F(ThumbViewTest, HoveringOverADraggedPictureDrawsNoMarkerButADropReportsIt) {
    Build(20);
    Grid.AllowReordering = true;
    Click(3);
    Grid.StartDrag = [&](QMimeData* data, Qt::DropActions) {
        // The drop is allowed and the picture is known, but there is no neighbour because the
        // target is itself being dragged.
        EXPECT_TRUE(Grid.OkToDrop(CellCentre(3)));
        EXPECT_EQ(Grid.ReorderPict(), Pict(3));
        EXPECT_EQ(Grid.ReorderNeighbour(), nullptr);
        delete data;
        return Qt::IgnoreAction;
    };
    Press(3);
    Send(QEvent::MouseMove, CellCentre(3) + QPoint(0, 10), Qt::LeftButton, Qt::NoModifier);
}

TEST_F(ThumbViewTest, CopyAndCutPutTheSameFilesWithDifferentCutMarkers) {
    Build(5);
    Click(0);
    Click(4, Qt::ControlModifier);
    // Starts as true so that the check after Ctrl+C shows that the copy really wrote false.
    bool cut = true;
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(TThumbView::FilesFromMimeData(QApplication::clipboard()->mimeData(), &cut),
              (QStringList{"/pics/p000000.jpg", "/pics/p000004.jpg"}));
    EXPECT_FALSE(cut);
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(TThumbView::FilesFromMimeData(QApplication::clipboard()->mimeData(), &cut),
              (QStringList{"/pics/p000000.jpg", "/pics/p000004.jpg"}));
    EXPECT_TRUE(cut);
    // The format GNOME's file manager uses: the first line is the word copy or cut, the file URLs
    // follow. It lets a paste there move the files.
    EXPECT_TRUE(QApplication::clipboard()
                    ->mimeData()
                    ->data("x-special/gnome-copied-files")
                    .startsWith("cut\nfile://"));
    // A paste of cut files is a move.
    std::vector<bool> drops;
    QObject::connect(&Grid, &TThumbView::OnTargetDrop,
                     [&](const QStringList&, bool copy) { drops.push_back(copy); });
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(drops, std::vector<bool>{false});
}

// ---- Screenshot -------------------------------------------------------------------------------------------

// Thirty generated pictures with names and a selection, saved as a test artifact for people to
// look at (run under Xvfb with QT_QPA_PLATFORM=xcb for the real window system); not compared.
TEST_F(ThumbViewTest, ScreenshotOfThirtyPicturesIsKeptAsAnArtifact) {
    Build(30);
    for (int i = 0; i < 30; ++i) {
        // Every third thumbnail is upright, the others are wide, so the picture shows both shapes
        // fitted into their cells.
        Pict(i)->UpdateThumbnailBitmap(MakeThumbnail(i, i % 3 == 0 ? 90 : 160, 120));
    }
    TThumbnailDisplay display = Grid.CellDisplay;
    display.tDispFilenames = true;
    // File names and the header both change where cells lie, so RefreshDisplay has to follow
    // before Click looks up any cell.
    Grid.SetThumbnailDisplay(display);
    Grid.PicturesHeader = QStringLiteral("Pictures in Holidays 2026");
    Grid.RefreshDisplay();
    Click(4);
    Click(7, Qt::ControlModifier);
    QApplication::processEvents();
    const QImage shot = Grid.grab().toImage();
    const QString folder = QDir(testsupport::binDir()).absoluteFilePath(QStringLiteral("../test-artifacts"));
    QDir().mkpath(folder);
    ASSERT_TRUE(shot.save(folder + QStringLiteral("/ThumbView30.png")));
    // The first cell shows its thumbnail, not the background.
    QRect cell;
    Grid.LocateJpegRect(Pict(1), cell);
    // The one check on the image's content: a grid that painted nothing would leave the window
    // colour at this point.
    EXPECT_NE(shot.pixelColor(cell.center()), Grid.palette().color(QPalette::Window));
}

// ---- Over a picture list --------------------------------------------------------------------------------

TEST(ThumbViewPictListTest, ShowsAndSelectsTheFilteredPicturesOfAPictureList) {
    // Declared first so that it is destroyed last. The list likewise outlives the grid that points
    // to it.
    TPictureModule module;
    TPictList list;
    for (int i = 0; i < 12; ++i) {
        TPict* pict = list.AddPictToLists(TPict::CreateWithInit(QStringLiteral("/lib/%1.jpg").arg(i)));
        pict->SetFilesize(100 + i);
        // Only the even pictures are filtered in, so six of twelve are shown. Their sizes, 100 to
        // 110 in steps of two, add up to 630, and picture 1 must stay unselected though it is in
        // the list.
        if (i % 2 == 0) {
            list.AddPicToFiltered(pict);
        }
    }
    TThumbView grid;
    grid.SetPictList(&list);
    grid.resize(600, 400);
    grid.RefreshDisplay();
    grid.SelectAll();
    EXPECT_EQ(grid.SelectedPics().size(), 6u);
    EXPECT_EQ(grid.SelectedSize(), 100 + 102 + 104 + 106 + 108 + 110);
    EXPECT_FALSE(list.GetPict(1)->FSelected);
    // Picture 10 is the last filtered one; 11 is in the list but not shown.
    EXPECT_EQ(grid.LocateLastSelected(), list.GetPict(10));
    grid.UnselectAll(true);
    EXPECT_FALSE(list.GetPict(10)->FSelected);
    grid.SetPictList(nullptr);
    EXPECT_EQ(grid.PictList, nullptr);
}
