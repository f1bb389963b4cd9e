/*
 * Implements a button with caption, glyph and optional arrow that can act as a plain push button,
 * stay down within a group, or start a program. CalcButtonLayout is pure geometry, while the
 * TSpeedButtonBase methods keep the state and draw the frame and caption. Mouse events move FState
 * between up, down and exclusive; a release inside may toggle FDown through SetDown, and
 * ReleaseDone then calls Click. Buttons of one group are the direct children of one parent with
 * the same nonzero group index, and ButtonPressed keeps them consistent. The program starter and
 * the run confirmation are shared by all buttons.
 */
#include "controls/SpeedButton.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QShortcut>
#include <QStyleOptionButton>

namespace {

// Holds the one starter for the whole program; it is empty until SetProgramStarter is called, and
// RunApp checks for that.
TSpeedButtonBase::TProgramStarter& Starter() {
    static TSpeedButtonBase::TProgramStarter starter;
    return starter;
}

TSpeedButtonBase::TRunConfirmation& Confirmation() {
    static TSpeedButtonBase::TRunConfirmation confirmation;
    return confirmation;
}

// Main-axis sizes are x for the horizontal layouts and y for the vertical ones.
bool Horizontal(TButtonLayout layout) {
    return layout == blGlyphLeft || layout == blGlyphRight;
}

} // namespace

// Works along a main axis (x or y, by layout) and a cross axis, so one set of formulas serves all
// four layouts. A margin or spacing of -1 asks for it to be computed from the free room. Positions
// are relative to the face's top left corner.
TButtonPlacement CalcButtonLayout(const TButtonLayoutInput& in) {
    const bool horizontal = Horizontal(in.Layout);
    const int face = horizontal ? in.Face.width() : in.Face.height();
    const int crossFace = horizontal ? in.Face.height() : in.Face.width();
    const int glyph = horizontal ? in.Glyph.width() : in.Glyph.height();
    const int glyphCross = horizontal ? in.Glyph.height() : in.Glyph.width();
    // The arrow takes room in the horizontal layouts only.
    const int text = (horizontal ? in.Text.width() : in.Text.height()) + (in.Arrow && horizontal ? 8 : 0);
    const int textCross = horizontal ? in.Text.height() : in.Text.width();

    int margin = in.Margin;
    int spacing = in.Spacing;
    // With only one item there is nothing to separate. This also turns an automatic spacing of -1
    // into 0, so the single item is centred below. In the horizontal layouts an arrow counts as
    // text, so the spacing then stays.
    if (glyph == 0 || text == 0) {
        spacing = 0;
    }
    if (margin == -1 && spacing == -1) {
        // Equal gaps before, between and after: face 100, glyph 16 and text 40 give 44 / 3 = 14,
        // so with the glyph on the left it starts at 14 and the text at 44.
        margin = spacing = (face - glyph - text) / 3;
    } else if (margin == -1) {
        // Centres glyph, spacing and text as one block, rounding up: face 100, glyph 16, spacing 4
        // and text 40 give 41 / 2 = 20.
        margin = (face - glyph - spacing - text + 1) / 2;
    } else if (spacing == -1) {
        // Centres the text in what remains after the margin and glyph: face 100, margin 4, glyph
        // 16 and text 40 give 20, so the text runs from 40 to 80 with 20 left after it.
        spacing = (face - margin - glyph - text) / 2;
    }

    int glyphMain = 0;
    int textMain = 0;
    switch (in.Layout) {
    case blGlyphLeft:
    case blGlyphTop:
        glyphMain = margin;
        textMain = margin + glyph + spacing;
        break;
    case blGlyphRight:
        // Here the margin is measured from the left edge and the caption leads; otherwise the
        // margin is measured from the right edge and positions are worked out backwards.
        if (in.CaptionFirstWhenRight) {
            textMain = margin;
            glyphMain = margin + text + spacing;
        } else {
            glyphMain = face - margin - glyph;
            textMain = glyphMain - spacing - text;
        }
        break;
    case blGlyphBottom:
        glyphMain = face - margin - glyph;
        textMain = glyphMain - spacing - text;
        break;
    }
    // The +1 puts an odd leftover pixel before the item: a glyph of 16 in a face of 25 starts at
    // 5, leaving 4 after it.
    const int glyphCrossPos = (crossFace - glyphCross + 1) / 2;
    const int textCrossPos = (crossFace - textCross + 1) / 2;

    TButtonPlacement out;
    if (horizontal) {
        out.GlyphPos = QPoint(glyphMain, glyphCrossPos);
        out.TextRect = QRect(textMain, textCrossPos, in.Text.width(), in.Text.height());
    } else {
        out.GlyphPos = QPoint(glyphCrossPos, glyphMain);
        out.TextRect = QRect(textCrossPos, textMain, in.Text.width(), in.Text.height());
    }
    if (!in.Arrow) {
        return out;
    }
    if (horizontal) {
        const int top = (in.Face.height() - 3) / 2;
        const int left = in.Layout == blGlyphLeft ? out.TextRect.left() + in.Text.width() + 1
                                                  : out.GlyphPos.x() + in.Glyph.width() + 1;
        out.ArrowPos = QPoint(left, top);
    } else if (!in.Glyph.isEmpty()) {
        // The vertical layouts reserved no room for the arrow, so the glyph is centred again
        // together with it: width 40 and glyph 16 put the glyph at 8 and the arrow at 25.
        out.GlyphPos.setX((in.Face.width() - in.Glyph.width() - 7) / 2);
        out.ArrowPos =
            QPoint(out.GlyphPos.x() + in.Glyph.width() + 1, out.GlyphPos.y() + (in.Glyph.height() - 3) / 2);
    } else {
        // Without a glyph the arrow follows the caption, which moves left to make room in the same
        // way.
        out.TextRect.moveLeft((in.Face.width() - in.Text.width() - 7) / 2);
        out.ArrowPos = QPoint(out.TextRect.left() + in.Text.width() + 1,
                              (in.Face.height() - in.Text.height() + 1) / 2 + 2);
    }
    return out;
}

// ---- TSpeedButtonBase ----------------------------------------------------------------------

TSpeedButtonBase::TSpeedButtonBase(QWidget* parent) : QWidget(parent) {
    resize(25, 25);
    // Tells Qt not to erase the background first, so painting must cover the whole widget. SetFlat
    // turns this off for flat buttons.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void TSpeedButtonBase::SetProgramStarter(TProgramStarter starter) {
    Starter() = std::move(starter);
}

void TSpeedButtonBase::SetRunConfirmation(TRunConfirmation confirmation) {
    Confirmation() = std::move(confirmation);
}

// A checkerboard of the Light and Button colours, used by DrawFrame as the face of a button that
// stays down. It is made once, from the application palette at first use.
const QBrush& TSpeedButtonBase::PatternBrush() {
    static const QBrush brush = [] {
        QImage image(8, 8, QImage::Format_RGB32);
        const QPalette pal = QApplication::palette();
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool highlight = (x % 2) == (y % 2);
                image.setPixelColor(x, y, pal.color(highlight ? QPalette::Light : QPalette::Button));
            }
        }
        return QBrush(image);
    }();
    return brush;
}

void TSpeedButtonBase::SetCaption(const QString& caption) {
    if (caption == FCaption) {
        return;
    }
    FCaption = caption;
    // The old shortcut must go first: two shortcuts for the same key under one parent would be
    // ambiguous, and Qt would activate neither normally.
    delete FAccelerator;
    FAccelerator = nullptr;
    const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
    if (!mnemonic.isEmpty() && parentWidget()) {
        // The shortcut belongs to the parent, so the key works without focus on the button. A
        // caption such as "&Open" gives Alt+O; a button without a parent at this moment gets no
        // shortcut.
        FAccelerator = new QShortcut(mnemonic, parentWidget());
        connect(FAccelerator, &QShortcut::activated, this, [this] {
            if (isEnabled()) {
                Click();
            }
        });
    }
    update();
}

void TSpeedButtonBase::SetShowCaption(bool show) {
    if (show != FShowCaption) {
        FShowCaption = show;
        update();
    }
}

void TSpeedButtonBase::SetAlignment(Qt::Alignment alignment) {
    if (alignment != FAlignment) {
        FAlignment = alignment;
        update();
    }
}

void TSpeedButtonBase::SetWordWrap(bool wrap) {
    if (wrap != FWordWrap) {
        FWordWrap = wrap;
        update();
    }
}

void TSpeedButtonBase::SetLayout(TButtonLayout layout) {
    if (layout != FLayout) {
        FLayout = layout;
        update();
    }
}

void TSpeedButtonBase::SetMargin(int margin) {
    if (margin != FMargin && margin >= -1) {
        FMargin = margin;
        update();
    }
}

void TSpeedButtonBase::SetSpacing(int spacing) {
    if (spacing != FSpacing) {
        FSpacing = spacing;
        update();
    }
}

void TSpeedButtonBase::SetFlat(bool flat) {
    if (flat != FFlat) {
        FFlat = flat;
        // A flat button shows its parent through it.
        setAttribute(Qt::WA_OpaquePaintEvent, !flat);
        update();
    }
}

// Outside a group a button cannot stay down. Within one, a button that is down ignores requests to
// rise unless FAllowAllUp is set, so it normally rises only when ButtonPressed hears of another
// one going down.
void TSpeedButtonBase::SetDown(bool down) {
    if (FGroupIndex == 0) {
        down = false;
    }
    if (down == FDown || (FDown && !FAllowAllUp)) {
        return;
    }
    FDown = down;
    if (down) {
        if (FState == bsUp) {
            update();
        }
        FState = bsExclusive;
    } else {
        FState = bsUp;
        update();
    }
    if (down) {
        // FDown must be set by now, since ButtonPressed raises the siblings only if the sender is
        // down.
        ButtonPressed(FGroupIndex, this);
    }
}

void TSpeedButtonBase::SetGroupIndex(int index) {
    if (index != FGroupIndex) {
        FGroupIndex = index;
        // Joining a group while down raises the member that was down there, and hands this
        // button's FAllowAllUp to the others.
        ButtonPressed(FGroupIndex, this);
    }
}

void TSpeedButtonBase::SetAllowAllUp(bool allow) {
    if (allow != FAllowAllUp) {
        FAllowAllUp = allow;
        ButtonPressed(FGroupIndex, this);
    }
}

// Brings the sender's group in line with it. If A is down and B calls this after going down, A
// gets FDown false and state bsUp. Siblings are changed directly rather than through SetDown,
// which would refuse to raise them when FAllowAllUp is off.
void TSpeedButtonBase::ButtonPressed(int groupIndex, TSpeedButtonBase* sender) {
    if (!parentWidget() || groupIndex == 0) {
        return;
    }
    const auto siblings = parentWidget()->findChildren<TSpeedButtonBase*>(Qt::FindDirectChildrenOnly);
    for (TSpeedButtonBase* other : siblings) {
        if (other == sender || other->FGroupIndex != groupIndex) {
            continue;
        }
        if (sender->FDown && other->FDown) {
            other->FDown = false;
            other->FState = bsUp;
            other->update();
        }
        other->FAllowAllUp = sender->FAllowAllUp;
    }
}

void TSpeedButtonBase::SetAppPath(const QString& path) {
    if (path == FAppPath) {
        return;
    }
    FAppPath = path;
    // An empty path is stored, but the glyph stays as it was.
    if (!path.isEmpty()) {
        GlyphFromProgram(ProgramGlyph(path));
        update();
    }
}

// Centres the file's 16x16 icon in an 18x18 pixmap, leaving a one-pixel border in the button
// colour.
QPixmap TSpeedButtonBase::ProgramGlyph(const QString& path) {
    const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
    QPixmap glyph(18, 18);
    glyph.fill(QApplication::palette().color(QPalette::Button));
    QPainter p(&glyph);
    p.drawPixmap(QRect(1, 1, 16, 16), icon.pixmap(16, 16));
    return glyph;
}

// Splits the parameters with quotes respected, so -f "a b" becomes two arguments. Without a
// confirmation hook it proceeds directly; if the hook refuses, nothing starts and the result is
// false. A starter hook replaces QProcess entirely, and its result is passed on.
bool TSpeedButtonBase::RunApp() {
    const QStringList args = QProcess::splitCommand(FAppParams);
    if (Confirmation() && !Confirmation()(FAppPath, args)) {
        return false;
    }
    if (Starter()) {
        return Starter()(FAppPath, args, FAppDir);
    }
    return QProcess::startDetached(FAppPath, args, FAppDir);
}

void TSpeedButtonBase::Click() {
    Q_EMIT OnClick();
}

// Brings FState in line with the enabled flag. Disabling also ends a press in progress, so the
// later release does not click; enabling again restores bsExclusive for a group button that was
// down.
void TSpeedButtonBase::CorrectState() {
    if (!isEnabled()) {
        FState = bsDisabled;
        FDragging = false;
    } else if (FState == bsDisabled) {
        FState = (FDown && FGroupIndex != 0) ? bsExclusive : bsUp;
    }
}

void TSpeedButtonBase::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        return;
    }
    // A button already down keeps its exclusive look, but FDragging is still set so that its
    // release is handled.
    if (!FDown) {
        FState = bsDown;
        update();
    }
    FDragging = true;
}

// While the button is held, the look follows the pointer: dragging off shows it up again and
// coming back shows it pressed. FDown does not change until the release.
void TSpeedButtonBase::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (!FDragging) {
        return;
    }
    const QPoint p = event->position().toPoint();
    TButtonState state = bsUp;
    if (FDown) {
        state = bsExclusive;
    } else if (p.x() >= 0 && p.x() < width() && p.y() >= 0 && p.y() <= height()) {
        state = bsDown;
    }
    if (state != FState) {
        FState = state;
        update();
    }
}

void TSpeedButtonBase::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (!FDragging) {
        return;
    }
    FDragging = false;
    const QPoint p = event->position().toPoint();
    const bool inside = p.x() >= 0 && p.x() < width() && p.y() >= 0 && p.y() <= height();
    // A plain button always springs back. Released outside, it needs no repaint here, as the move
    // handler has already drawn it up.
    if (FGroupIndex == 0) {
        FState = bsUp;
        FMouseInControl = false;
        if (inside) {
            update();
        }
    } else if (inside) {
        // SetDown may refuse to raise the button when its group needs one down; the click still
        // follows.
        SetDown(!FDown);
        if (FDown) {
            // SetDown repaints only when coming from bsUp, and after a press the state was bsDown,
            // so the change to the exclusive look is repainted here.
            update();
        }
    } else {
        if (FDown) {
            FState = bsExclusive;
        }
        update();
    }
    // Runs after the new state is set, so click handlers see the final FDown; the hover state is
    // checked last, after whatever those handlers changed.
    ReleaseDone(inside);
    UpdateTracking();
}

void TSpeedButtonBase::ReleaseDone(bool inside) {
    if (inside) {
        Click();
    }
}

void TSpeedButtonBase::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt's base handler calls the virtual mousePressEvent, so the second press of a double click
    // also arms the button and its release clicks again.
    QWidget::mouseDoubleClickEvent(event);
    if (FDown) {
        Q_EMIT OnDblClick();
    }
}

// Works out the hover state from the real cursor position, for moments when no enter or leave
// event reports it, such as a change of the enabled flag or the end of a press. Only flat buttons
// show hover.
void TSpeedButtonBase::UpdateTracking() {
    if (!FFlat) {
        return;
    }
    const bool inside = isEnabled() && rect().contains(mapFromGlobal(QCursor::pos())) && underMouse();
    if (inside != FMouseInControl) {
        FMouseInControl = inside;
        update();
    }
}

void TSpeedButtonBase::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (FFlat && !FMouseInControl && isEnabled()) {
        FMouseInControl = true;
        update();
    }
}

void TSpeedButtonBase::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // During a press the hover look is kept; mouseReleaseEvent settles it through UpdateTracking.
    if (FFlat && FMouseInControl && isEnabled() && !FDragging) {
        FMouseInControl = false;
        update();
    }
}

void TSpeedButtonBase::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        UpdateTracking();
        update();
    } else if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        update();
    }
}

// Draws the border and returns the area left inside it: a 25x25 button leaves 23x23 when flat or
// frameless and 21x21 with a bevel. The offset is (1, 1) while pressed, so contents can shift with
// the button, but stays zero without a frame.
QRect TSpeedButtonBase::DrawFrame(QPainter& p, bool noFrame, QPoint& offset) {
    QRect face = rect();
    offset = QPoint(0, 0);
    if (noFrame) {
        return face.adjusted(1, 1, -1, -1);
    }
    const bool pressed = FState == bsDown || FState == bsExclusive;
    if (FFlat) {
        // A flat button at rest gets no border, yet its face is inset all the same, so contents do
        // not jump when the border appears.
        if (pressed || (FMouseInControl && isEnabled())) {
            QStyleOptionFrame option;
            option.initFrom(this);
            option.rect = face;
            option.lineWidth = 1;
            option.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
            style()->drawPrimitive(QStyle::PE_Frame, &option, &p, this);
        }
        face.adjust(1, 1, -1, -1);
    } else {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = face;
        if (pressed) {
            option.state |= QStyle::State_Sunken;
        } else {
            option.state |= QStyle::State_Raised;
        }
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);
        face.adjust(2, 2, -2, -2);
    }
    if (FState == bsExclusive) {
        p.fillRect(face, PatternBrush());
    }
    if (pressed) {
        offset = QPoint(1, 1);
    }
    return face;
}

// Left wins if both left and right are set, and anything else is centred; vertically the text is
// always centred.
int TSpeedButtonBase::TextFlags(bool /*ellipsis*/) const {
    int flags = Qt::AlignVCenter;
    if (FAlignment & Qt::AlignLeft) {
        flags |= Qt::AlignLeft;
    } else if (FAlignment & Qt::AlignRight) {
        flags |= Qt::AlignRight;
    } else {
        flags |= Qt::AlignHCenter;
    }
    if (FWordWrap) {
        flags |= Qt::TextWordWrap;
    }
    return flags;
}

// Returns the size the caption needs, without counting the mnemonic mark. The width is capped at
// the face but the height is not, so wrapped text may be taller than the button. A hidden or empty
// caption gives 0x0, which CalcButtonLayout takes as no text.
QSize TSpeedButtonBase::MeasureCaption(const QFontMetrics& fm, int faceWidth) const {
    const QString text = FShowCaption ? FCaption : QString();
    if (text.isEmpty()) {
        return QSize(0, 0);
    }
    const QRect bound = fm.boundingRect(QRect(0, 0, std::max(faceWidth, 1), 0),
                                        TextFlags(false) | Qt::TextShowMnemonic, text);
    return QSize(std::min(bound.width(), std::max(faceWidth, 0)), bound.height());
}

void TSpeedButtonBase::DrawCaption(QPainter& p, const QRect& rect, bool ellipsis) {
    QString text = FShowCaption ? FCaption : QString();
    if (text.isEmpty()) {
        return;
    }
    const int flags = TextFlags(ellipsis) | Qt::TextShowMnemonic;
    if (ellipsis && !FWordWrap) {
        text =
            p.fontMetrics().elidedText(text, Qt::ElideRight, std::max(rect.width(), 0), Qt::TextShowMnemonic);
    }
    p.setBackgroundMode(Qt::TransparentMode);
    if (FState == bsDisabled) {
        p.setPen(palette().color(QPalette::Light));
        // The light copy, one pixel down and right, must come before the dark text so that it
        // shows only as an etched edge.
        p.drawText(rect.translated(1, 1), flags, text);
        p.setPen(palette().color(QPalette::Dark));
    } else {
        p.setPen(palette().color(QPalette::ButtonText));
    }
    // Without word wrap the caption is clipped to its rectangle.
    p.save();
    p.setClipRect(rect.adjusted(0, 0, 1, 1));
    p.drawText(rect, flags, text);
    p.restore();
}
