/*
 * Draws a speed button from a glyph strip and a caption, and optionally lets the user pick a
 * colour with it. Painting asks StateImage for the picture of the current state, has the base
 * class work out the placement, and puts the swatch on top. A click runs the base behaviour, then
 * the colour dialog, then the attached program. The dialog is one replaceable function shared by
 * all buttons, with Qt's own dialog as the fallback.
 */
#include "controls/CoolButton.h"

#include <QApplication>
#include <QColorDialog>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

// Holds the replacement dialog for all buttons. While it is empty, Click uses RunColorDialog.
TCoolButton::TColorDialog& ColorDialog() {
    static TCoolButton::TColorDialog dialog;
    return dialog;
}

// The system colours offered as custom colours, in the dialog's order.
std::array<QColor, 16> CustomColors() {
    // The palette is read on each call, so a changed palette shows up the next time. Position
    // matters: CustomColorTexts turns the index into a letter, entry 0 into ColorA and entry 15
    // into ColorP.
    const QPalette pal = QApplication::palette();
    return {pal.color(QPalette::Button),
            pal.color(QPalette::Window),
            pal.color(QPalette::Active, QPalette::Highlight),
            pal.color(QPalette::Inactive, QPalette::Highlight),
            pal.color(QPalette::Base),
            pal.color(QPalette::Base),
            pal.color(QPalette::Shadow),
            pal.color(QPalette::Text),
            pal.color(QPalette::WindowText),
            pal.color(QPalette::HighlightedText),
            pal.color(QPalette::Mid),
            pal.color(QPalette::Highlight),
            pal.color(QPalette::HighlightedText),
            pal.color(QPalette::Midlight),
            pal.color(QPalette::ButtonText),
            pal.color(QPalette::Dark)};
}

// The colour is both input and output: it preselects the dialog's choice and is overwritten only
// when the user accepts.
bool RunColorDialog(QColor& color, const std::array<QColor, 16>& custom) {
    for (int i = 0; i < 16; ++i) {
        QColorDialog::setCustomColor(i, custom[size_t(i)]);
    }
    const QColor chosen = QColorDialog::getColor(color, QApplication::activeWindow());
    if (!chosen.isValid()) {
        return false;
    }
    color = chosen;
    return true;
}

} // namespace

TCoolButton::TCoolButton(QWidget* parent) : TSpeedButtonBase(parent) {
    FColor = palette().color(QPalette::Button);
}

// Replaces the dialog for every button at once; an empty function brings back the built-in one.
void TCoolButton::SetColorDialog(TColorDialog dialog) {
    ColorDialog() = std::move(dialog);
}

QStringList TCoolButton::CustomColorTexts() {
    QStringList texts;
    const auto colors = CustomColors();
    for (int i = 0; i < 16; ++i) {
        // The mask drops the alpha byte and the padding keeps six digits, so pure blue reads
        // 0000FF.
        const QString hex =
            QStringLiteral("%1").arg(colors[size_t(i)].rgb() & 0xFFFFFF, 6, 16, QChar('0')).toUpper();
        texts << QStringLiteral("Color") + QChar('A' + i) + QLatin1Char('=') + hex;
    }
    return texts;
}

void TCoolButton::SetGlyph(const QPixmap& glyph) {
    FGlyph = glyph;
    // A 64 x 16 strip sets four images, an 80 x 16 one would be five and so counts as a single
    // image. A null glyph, or a width that is no multiple of the height, keeps the previous count.
    if (!glyph.isNull() && glyph.height() > 0 && glyph.width() % glyph.height() == 0) {
        const int multiple = glyph.width() / glyph.height();
        FNumGlyphs = multiple < 5 ? std::max(multiple, 1) : 1;
    }
    update();
}

void TCoolButton::SetNumGlyphs(int count) {
    // The count must never drop below 1, since StateImage divides the strip's width by it.
    count = std::clamp(count, 1, 4);
    if (count != FNumGlyphs) {
        FNumGlyphs = count;
        update();
    }
}

void TCoolButton::SetHTMLButton(bool value) {
    if (value != FHTMLButton) {
        FHTMLButton = value;
        update();
    }
}

void TCoolButton::SetColorSelector(bool value) {
    if (value != FColorSelector) {
        FColorSelector = value;
        update();
    }
}

void TCoolButton::SetColor(const QColor& color) {
    if (color != FColor) {
        FColor = color;
        update();
    }
}

void TCoolButton::SetAutoSize(bool value) {
    FAutoSize = value;
    AdjustAutoSize();
}

void TCoolButton::SetCaption(const QString& caption) {
    TSpeedButtonBase::SetCaption(caption);
    AdjustAutoSize();
}

void TCoolButton::AdjustAutoSize() {
    if (!FAutoSize) {
        return;
    }
    const QRect bound = fontMetrics().boundingRect(QRect(0, 0, FMaxWidth, 0),
                                                   Qt::TextSingleLine | Qt::TextShowMnemonic, Caption());
    // Only the width follows the caption: text 60 pixels wide with a margin of 4 gives 72. The
    // height stays as it is.
    resize(bound.width() + Margin() + 8, height());
}

void TCoolButton::GlyphFromProgram(const QPixmap& glyph) {
    SetGlyph(glyph);
}

// The state's number is the index into the strip: in a 64 x 16 strip of four, index 2 is cut from
// x = 32. A state beyond the strip uses the first image, which the style greys for the disabled
// state.
QPixmap TCoolButton::StateImage(TButtonState state) const {
    if (FGlyph.isNull()) {
        return QPixmap();
    }
    const int w = FGlyph.width() / FNumGlyphs;
    const auto image = [&](int index) { return FGlyph.copy(index * w, 0, w, FGlyph.height()); };
    const int index = int(state);
    if (index < FNumGlyphs) {
        return image(index);
    }
    if (state == bsDisabled) {
        QStyleOption option;
        option.initFrom(this);
        return style()->generatedIconPixmap(QIcon::Disabled, image(0), &option);
    }
    return image(0);
}

QRect TCoolButton::SwatchRect() const {
    // Both corners belong to the rectangle: a button of 30 x 25 gets a swatch from (3,3) to
    // (24,20), 22 x 18 pixels.
    return QRect(QPoint(3, 3), QPoint(width() - 1 - 5, height() - 1 - 4));
}

void TCoolButton::paintEvent(QPaintEvent*) {
    CorrectState();
    QPainter p(this);
    p.setFont(font());
    if (!Flat() && !FHTMLButton) {
        p.fillRect(rect(), palette().color(QPalette::Button));
    }
    QPoint offset;
    const QRect face = DrawFrame(p, FHTMLButton, offset);
    const QPixmap glyph = StateImage(FState);
    TButtonLayoutInput in;
    in.Face = face.size();
    in.Glyph = glyph.isNull() ? QSize(0, 0) : glyph.size();
    in.Text = MeasureCaption(p.fontMetrics(), face.width());
    in.Layout = Layout();
    in.Margin = Margin();
    in.Spacing = Spacing();
    const TButtonPlacement place = CalcButtonLayout(in);
    // The placement is relative to the face, so glyph and caption are both moved by its corner
    // plus the offset that DrawFrame reported.
    const QPoint shift = face.topLeft() + offset;
    if (!glyph.isNull()) {
        p.drawPixmap(place.GlyphPos + shift, glyph);
    }
    DrawCaption(p, place.TextRect.translated(shift), true);
    if (FColorSelector) {
        p.fillRect(SwatchRect(), FColor);
    }
}

void TCoolButton::Click() {
    TSpeedButtonBase::Click();
    if (FColorSelector) {
        // The dialog works on a copy, so cancelling leaves the button's colour alone. FColor is
        // set before the signal, so a receiver already reads the new colour; SetColor sends no
        // signal.
        QColor color = FColor;
        const bool ok =
            ColorDialog() ? ColorDialog()(color, CustomColors()) : RunColorDialog(color, CustomColors());
        if (ok) {
            FColor = color;
            Q_EMIT OnColorChange(this);
            update();
        }
    }
    // The program runs after the dialog has closed, even when it was cancelled.
    if (AutoRun() && !AppPath().isEmpty()) {
        RunApp();
    }
}
