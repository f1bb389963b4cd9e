/*
 * Drives the buttons with synthetic mouse events and checks their layout arithmetic, group
 * behaviour, signals and painted pixels. No event loop is needed, since Click delivers press and
 * release directly. Dialogs, program starts, confirmations and menu popups go through static hooks
 * that the tests replace with lambdas. These hooks are shared by all buttons and the lambdas may
 * refer to locals, so a test that sets one puts nullptr back before it ends.
 */
#include "controls/CoolButton.h"
#include "controls/IndexButton.h"
#include "controls/grid/ImageList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>

namespace {

// A releaseAt outside the widget imitates dragging off the button before letting go. Both events
// are handled before the function returns, so results can be checked at once.
void Click(QWidget* w, const QPoint& at = QPoint(5, 5), const QPoint& releaseAt = QPoint(5, 5)) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(releaseAt), QPointF(releaseAt), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Leaves a white border two pixels wide around the coloured area: in a 16x16 glyph, (8, 8) has the
// colour and (0, 0) is white. The pixel checks on the index button rely on this.
QPixmap Glyph(int w, int h, Qt::GlobalColor color = Qt::black) {
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.fillRect(2, 2, w - 4, h - 4, color);
    return pixmap;
}

} // namespace

// Margin -1 centres the whole block and spacing -1 shares out the free room. First row: 16 + 4 +
// 40 = 60, so the glyph starts at (100 - 60) / 2 = 20 and the caption at 20 + 16 + 4 = 40. With
// both at -1, the free 44 pixels split in three: glyph at 14, caption at 14 + 16 + 14 = 44. With
// margin 2 and spacing -1, the caption is centred in the 82 pixels right of the glyph: 18 + 21 =
// 39.
TEST(ButtonsTest, LayoutPlacesGlyphAndCaptionByMarginAndSpacing) {
    struct TCase {
        TButtonLayout Layout;
        int Margin, Spacing;
        bool CaptionFirst, Arrow;
        QPoint Glyph;
        QRect Text;
        QPoint ArrowPos;
    };
    // Face 100x30, glyph 16x16, caption 40x14.
    const TCase cases[] = {
        {blGlyphLeft, -1, 4, false, false, {20, 7}, {40, 8, 40, 14}, {}},
        {blGlyphLeft, 2, 4, false, false, {2, 7}, {22, 8, 40, 14}, {}},
        {blGlyphLeft, -1, -1, false, false, {14, 7}, {44, 8, 40, 14}, {}},
        {blGlyphLeft, 2, -1, false, false, {2, 7}, {39, 8, 40, 14}, {}},
        {blGlyphRight, 2, 4, false, false, {82, 7}, {38, 8, 40, 14}, {}},
        {blGlyphRight, 2, 4, true, false, {46, 7}, {2, 8, 40, 14}, {}},
        {blGlyphLeft, -1, 4, false, true, {16, 7}, {36, 8, 40, 14}, {77, 13}},
    };
    for (const TCase& c : cases) {
        TButtonLayoutInput in;
        in.Face = QSize(100, 30);
        in.Glyph = QSize(16, 16);
        in.Text = QSize(40, 14);
        in.Layout = c.Layout;
        in.Margin = c.Margin;
        in.Spacing = c.Spacing;
        // Matters for the glyph on the right with margin 2: normally the margin is kept at the
        // right edge (glyph at 100 - 2 - 16 = 82), but with this flag the caption starts at 2 and
        // the glyph follows at 2 + 40 + 4 = 46.
        in.CaptionFirstWhenRight = c.CaptionFirst;
        // The arrow takes its room from the centred block, which moves 4 pixels left, from 20 to
        // 16.
        in.Arrow = c.Arrow;
        const TButtonPlacement out = CalcButtonLayout(in);
        EXPECT_EQ(out.GlyphPos, c.Glyph) << int(c.Layout) << " m" << c.Margin << " s" << c.Spacing;
        EXPECT_EQ(out.TextRect, c.Text) << int(c.Layout) << " m" << c.Margin << " s" << c.Spacing;
        if (c.Arrow) {
            EXPECT_EQ(out.ArrowPos, c.ArrowPos);
        }
    }
    // Vertical: glyph on top, caption below, both centred across.
    TButtonLayoutInput in;
    // Margin and spacing keep their defaults, which act as -1 and 4 here: 16 + 4 + 14 = 34, so the
    // glyph's top is (60 - 34) / 2 = 13 and the caption's 13 + 16 + 4 = 33.
    in.Face = QSize(60, 60);
    in.Glyph = QSize(16, 16);
    in.Text = QSize(40, 14);
    in.Layout = blGlyphTop;
    const TButtonPlacement top = CalcButtonLayout(in);
    EXPECT_EQ(top.GlyphPos, QPoint(22, 13));
    EXPECT_EQ(top.TextRect, QRect(10, 33, 40, 14));
    // No caption: spacing counts 0.
    in.Text = QSize(0, 0);
    // (60 - 16) / 2 = 22; a spacing of 4 still counted would give 20.
    EXPECT_EQ(CalcButtonLayout(in).GlyphPos, QPoint(22, 22));
}

// The count follows from width / height of the strip when that is a whole number up to 4: 64 / 16
// = 4 and 36 / 18 = 2, while 90 / 18 = 5 is too many and falls back to 1.
TEST(ButtonsTest, GlyphStripSetsTheNumberOfImages) {
    TCoolButton button;
    button.SetNumGlyphs(7);
    EXPECT_EQ(button.NumGlyphs(), 4);
    // Back to 1 first, so the 4 expected next can only come from the strip.
    button.SetNumGlyphs(1);
    button.SetGlyph(Glyph(64, 16));
    EXPECT_EQ(button.NumGlyphs(), 4);
    button.SetGlyph(Glyph(90, 18));
    EXPECT_EQ(button.NumGlyphs(), 1);
    button.SetGlyph(Glyph(36, 18));
    EXPECT_EQ(button.NumGlyphs(), 2);
    EXPECT_EQ(button.StateImage(bsUp).size(), QSize(18, 18));
    // A strip of two images has no picture of its own for this state, yet one must be returned.
    EXPECT_FALSE(button.StateImage(bsExclusive).isNull());
}

TEST(ButtonsTest, MarginBelowMinusOneIsRefused) {
    TCoolButton button;
    // A value other than -1 comes first, to show that the refused -2 leaves the old margin in
    // place instead of resetting it.
    button.SetMargin(3);
    button.SetMargin(-2);
    EXPECT_EQ(button.Margin(), 3);
    button.SetMargin(-1);
    EXPECT_EQ(button.Margin(), -1);
}

// The buttons share a parent and differ in group index, so releasing must stay within the group: b
// going up or down affects a but not other.
TEST(ButtonsTest, GroupedButtonsStayDownAndReleaseEachOther) {
    QWidget parent;
    auto* a = new TCoolButton(&parent);
    auto* b = new TCoolButton(&parent);
    auto* other = new TCoolButton(&parent);
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    other->SetGroupIndex(2);
    other->SetDown(true);
    QSignalSpy clicks(a, &TSpeedButtonBase::OnClick);

    Click(a);
    EXPECT_TRUE(a->Down());
    EXPECT_EQ(clicks.count(), 1);
    Click(a); // AllowAllUp off: a down button stays down
    EXPECT_TRUE(a->Down());
    Click(b);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    EXPECT_TRUE(other->Down());

    // Set on b and read from a: the setting spreads through the group. Only with it does a click
    // on the down button raise it again.
    b->SetAllowAllUp(true);
    EXPECT_TRUE(a->AllowAllUp());
    Click(b);
    EXPECT_FALSE(b->Down());
}

TEST(ButtonsTest, ReleaseOutsideDoesNotClick) {
    TCoolButton button;
    QSignalSpy clicks(&button, &TSpeedButtonBase::OnClick);
    // The press is inside and the release at x = 40, which counts as outside as long as a new
    // button is at most 40 pixels wide. The button must also return to bsUp.
    Click(&button, QPoint(5, 5), QPoint(40, 5));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(button.State(), bsUp);
    button.SetDown(true); // no group: cannot be down
    EXPECT_FALSE(button.Down());
}

TEST(ButtonsTest, ColorSelectorShowsItsSwatchAndKeepsTheColourWhenCancelled) {
    TCoolButton button;
    button.resize(40, 25);
    button.SetColorSelector(true);
    button.SetColor(QColor(10, 200, 30));
    // Rendered off screen, so the swatch is checked without showing the button.
    const QImage shot = button.grab().toImage();
    EXPECT_EQ(shot.pixelColor(button.SwatchRect().center()), QColor(10, 200, 30));

    QSignalSpy changes(&button, &TCoolButton::OnColorChange);
    int dialogs = 0;
    TCoolButton::SetColorDialog([&](QColor&, const std::array<QColor, 16>&) {
        ++dialogs;
        // False stands for a cancelled dialog: the colour stays and no change is signalled,
        // although the dialog was opened.
        return false;
    });
    Click(&button);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(button.Color(), QColor(10, 200, 30));

    TCoolButton::SetColorDialog([](QColor& color, const std::array<QColor, 16>&) {
        color = QColor(1, 2, 3);
        return true;
    });
    Click(&button);
    TCoolButton::SetColorDialog(nullptr);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(button.Color(), QColor(1, 2, 3));

    const QStringList custom = TCoolButton::CustomColorTexts();
    ASSERT_EQ(custom.size(), 16);
    EXPECT_TRUE(custom.first().startsWith("ColorA="));
    // Only the length is compared: the name, an equals sign and six characters of colour. Sixteen
    // entries run from ColorA to ColorP.
    EXPECT_EQ(custom.last().size(), QString("ColorP=RRGGBB").size());
}

TEST(ButtonsTest, AutoSizeFitsTheCaptionPlusMarginAndEight) {
    TCoolButton button;
    button.SetAutoSize(true);
    button.SetCaption("A caption");
    const int textWidth =
        button.fontMetrics().boundingRect(QRect(0, 0, 400, 0), Qt::TextSingleLine, "A caption").width();
    // The margin is still -1 here and is added as it stands: a text 50 wide gives 50 - 1 + 8 = 57,
    // and 50 + 4 + 8 = 62 once the margin is 4.
    EXPECT_EQ(button.width(), textWidth - 1 + 8);
    button.SetMargin(4);
    button.SetCaption("Another caption");
    const int another =
        button.fontMetrics().boundingRect(QRect(0, 0, 400, 0), Qt::TextSingleLine, "Another caption").width();
    EXPECT_EQ(button.width(), another + 4 + 8);
}

TEST(ButtonsTest, AutoRunStartsTheProgramWithItsArgumentsAndNoShell) {
    struct TStart {
        QString Program;
        QStringList Args;
        QString Dir;
    };
    std::vector<TStart> starts;
    // Records the request instead of starting anything; true reports a successful start.
    TSpeedButtonBase::SetProgramStarter(
        [&](const QString& program, const QStringList& args, const QString& dir) {
            starts.push_back({program, args, dir});
            return true;
        });
    TCoolButton button;
    button.SetAutoRun(true);
    button.SetAppPath("/usr/bin/viewer");
    // Quotes group the first argument and are then dropped. The semicolon, spaces and tilde inside
    // must arrive unchanged as plain text of a file name, which a shell would have interpreted.
    button.SetAppParams(R"("/pics/my holiday; rm -rf ~.jpg" --fullscreen)");
    button.SetAppDir("/pics");
    // No glyph was set, so this picture comes from the automatic run settings.
    EXPECT_EQ(button.Glyph().size(), QSize(18, 18));
    Click(&button);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].Program, "/usr/bin/viewer");
    EXPECT_EQ(starts[0].Args, (QStringList{"/pics/my holiday; rm -rf ~.jpg", "--fullscreen"}));
    EXPECT_EQ(starts[0].Dir, "/pics");

    // Refusing the confirmation must keep the starter from being called, so the count stays at 1.
    TSpeedButtonBase::SetRunConfirmation([](const QString&, const QStringList&) { return false; });
    Click(&button);
    EXPECT_EQ(starts.size(), 1u);
    button.SetAutoRun(false);
    // Removed before the last click, so that only the switched-off AutoRun can be what prevents a
    // start.
    TSpeedButtonBase::SetRunConfirmation(nullptr);
    Click(&button);
    EXPECT_EQ(starts.size(), 1u);
    TSpeedButtonBase::SetProgramStarter(nullptr);
}

TEST(ButtonsTest, IndexButtonEmbossesItsEnabledImageWhenNoDisabledOneIsSet) {
    TImageList images;
    images.Add(Glyph(16, 16, Qt::red));
    images.Add(Glyph(16, 16, Qt::blue));
    TIndexButton button;
    button.SetEnabledImages(&images);
    button.SetEnabledImageIndex(1);
    EXPECT_EQ(button.EnabledImage().toImage().pixelColor(8, 8), QColor(Qt::blue));
    // The button is not told of the change, so it must look up its image in the list on demand
    // instead of keeping a copy.
    images.Replace(1, Glyph(16, 16, Qt::green));
    EXPECT_EQ(button.EnabledImage().toImage().pixelColor(8, 8), QColor(Qt::green));

    const QImage embossed = button.DisabledGlyph().toImage();
    ASSERT_EQ(embossed.size(), QSize(16, 16));
    // The coloured middle turns into the palette's dark shade and the white border into the button
    // face, so the result depends on the palette and not on the glyph's green.
    EXPECT_EQ(embossed.pixel(8, 8), button.palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(embossed.pixel(0, 0), button.palette().color(QPalette::Button).rgb());

    TImageList disabled;
    disabled.Add(Glyph(16, 16, Qt::gray));
    button.SetDisabledImages(&disabled);
    button.SetDisabledImageIndex(0);
    // A disabled image of its own is used as it is, without embossing, and leaves the enabled
    // image and its index alone.
    EXPECT_EQ(button.DisabledGlyph().toImage().pixelColor(8, 8), QColor(Qt::gray));
    EXPECT_EQ(button.EnabledImage().toImage().pixelColor(8, 8), QColor(Qt::green));
}

TEST(ButtonsTest, DropDownMenuOpensBelowTheLeftEdgeBeforeTheClick) {
    QWidget window;
    auto* button = new TIndexButton(&window);
    button->move(30, 40);
    button->resize(50, 20);
    QMenu menu;
    button->SetDropdownMenu(&menu);
    QStringList order;
    QPoint shownAt;
    // Takes the place of the real popup, noting where the menu would open and when relative to the
    // click.
    TIndexButton::SetMenuPopup([&](QMenu* m, const QPoint& at) {
        EXPECT_EQ(m, &menu);
        shownAt = at;
        order << "menu";
    });
    QObject::connect(button, &TSpeedButtonBase::OnClick, [&] { order << "click"; });
    Click(button);
    EXPECT_EQ(order, (QStringList{"menu", "click"}));
    // With a height of 20 the last row is 19, so y = 20 is just below the button, and x = -1 is
    // one pixel left of its edge.
    EXPECT_EQ(shownAt, button->mapToGlobal(QPoint(-1, 20)));
    // The menu belongs to the press: releasing outside adds "menu" again but no "click".
    Click(button, QPoint(5, 5), QPoint(200, 5));
    EXPECT_EQ(order, (QStringList{"menu", "click", "menu"}));
    TIndexButton::SetMenuPopup(nullptr);
    {
        auto* gone = new QMenu;
        button->SetDropdownMenu(gone);
        // The button does not own the menu, and its pointer must become null when the menu is
        // deleted elsewhere.
        delete gone;
    }
    EXPECT_EQ(button->DropdownMenu(), nullptr);
}
