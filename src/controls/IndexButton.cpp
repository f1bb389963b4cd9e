/*
 * Draws a button from two cached pixmaps, one for the enabled and one for the disabled look. A
 * reload, set off by a new list, a new index or a change in the list, copies the picture into its
 * cache and asks for a repaint, so painting never reads the lists. Without a disabled picture, the
 * disabled look is embossed from the enabled one at paint time. On release the drop-down menu runs
 * first, and the base class handles the release after it.
 */
#include "controls/IndexButton.h"

#include "controls/grid/ImageList.h"

#include <QBitmap>
#include <QPainter>

namespace {

// One function shared by all buttons. While it is empty, ReleaseDone runs the menu itself.
TIndexButton::TMenuPopup& MenuPopup() {
    static TIndexButton::TMenuPopup popup;
    return popup;
}

// The embossed look of a disabled glyph: its shape in highlight at (1,1) and in shadow at
// (0,0), over the button face. The transparent colour is the bottom-left pixel's.
QPixmap Emboss(const QPixmap& source, const QPalette& pal) {
    const QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = image.pixel(0, image.height() - 1);
    QImage mask(image.size(), QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            // Light pixels drop out of the shape: grey 128 is kept, white at 255 is not.
            const bool dark = px != transparent && qAlpha(px) > 0 && qGray(px) < 192;
            if (dark) {
                mask.setPixel(x, y, qRgba(0, 0, 0, 255));
            }
        }
    }
    const auto tinted = [&](const QColor& color) {
        QImage t = mask;
        QPainter tp(&t);
        // SourceIn keeps the mask's alpha and replaces its black with the colour.
        tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tp.fillRect(t.rect(), color);
        return t;
    };
    QPixmap out(source.size());
    out.fill(pal.color(QPalette::Button));
    QPainter p(&out);
    // The shadow goes on second and leaves a one-pixel highlight edge showing. The bottom-left
    // pixel keeps the button colour, so WithTransparentCorner later cuts that background out.
    p.drawImage(1, 1, tinted(pal.color(QPalette::Light)));
    p.drawImage(0, 0, tinted(pal.color(QPalette::Dark)));
    return out;
}

QPixmap WithTransparentCorner(const QPixmap& source) {
    // A null pixmap has no corner pixel to read.
    if (source.isNull()) {
        return source;
    }
    const QImage image = source.toImage();
    QPixmap out = source;
    out.setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, image.height() - 1))));
    return out;
}

} // namespace

TIndexButton::TIndexButton(QWidget* parent) : TSpeedButtonBase(parent) {}

void TIndexButton::SetMenuPopup(TMenuPopup popup) {
    MenuPopup() = std::move(popup);
}

void TIndexButton::SetEnabledImages(TImageList* list) {
    disconnect(FEnabledLink);
    FEnabledImages = list;
    if (list) {
        FEnabledLink = connect(list, &TImageList::Changed, this, &TIndexButton::ReloadEnabled);
        // With the index still at -1, a glyph set through GlyphFromProgram survives the assignment
        // of a list.
        if (FEnabledImageIndex >= 0) {
            ReloadEnabled();
        }
    }
}

void TIndexButton::SetEnabledImageIndex(int index) {
    FEnabledImageIndex = index;
    // Without a list the index is only remembered, and SetEnabledImages loads the picture later,
    // so the two can be set in either order.
    if (FEnabledImages) {
        ReloadEnabled();
    }
}

void TIndexButton::SetDisabledImages(TImageList* list) {
    disconnect(FDisabledLink);
    FDisabledImages = list;
    if (list) {
        FDisabledLink = connect(list, &TImageList::Changed, this, &TIndexButton::ReloadDisabled);
        if (FDisabledImageIndex >= 0) {
            ReloadDisabled();
        }
    }
}

void TIndexButton::SetDisabledImageIndex(int index) {
    FDisabledImageIndex = index;
    if (FDisabledImages) {
        ReloadDisabled();
    }
}

void TIndexButton::ReloadEnabled() {
    FEnabledImage = FEnabledImages ? FEnabledImages->Image(FEnabledImageIndex) : QPixmap();
    update();
}

void TIndexButton::ReloadDisabled() {
    FDisabledImage = FDisabledImages ? FDisabledImages->Image(FDisabledImageIndex) : QPixmap();
    update();
}

void TIndexButton::GlyphFromProgram(const QPixmap& glyph) {
    FEnabledImage = glyph;
}

QPixmap TIndexButton::DisabledGlyph() const {
    if (!FDisabledImage.isNull() && FDisabledImage.width() > 0 && FDisabledImage.height() > 0) {
        return FDisabledImage;
    }
    return FEnabledImage.isNull() ? QPixmap() : Emboss(FEnabledImage, palette());
}

void TIndexButton::paintEvent(QPaintEvent*) {
    CorrectState();
    QPainter p(this);
    p.setFont(font());
    if (!Flat()) {
        p.fillRect(rect(), palette().color(QPalette::Button));
    }
    QPoint offset;
    const QRect face = DrawFrame(p, false, offset);
    TButtonLayoutInput in;
    in.Face = face.size();
    // The layout is measured from the enabled glyph in both states, so swapping in the disabled
    // picture does not move the caption.
    in.Glyph = FEnabledImage.isNull() ? QSize(0, 0) : FEnabledImage.size();
    in.Text = MeasureCaption(p.fontMetrics(), face.width());
    in.Layout = Layout();
    in.Margin = Margin();
    in.Spacing = Spacing();
    in.CaptionFirstWhenRight = true;
    in.Arrow = FDropdownMenu != nullptr;
    const TButtonPlacement place = CalcButtonLayout(in);
    const QPoint shift = face.topLeft() + offset;
    const QPixmap glyph = FState == bsDisabled ? DisabledGlyph() : FEnabledImage;
    if (!glyph.isNull()) {
        p.drawPixmap(place.GlyphPos + shift, WithTransparentCorner(glyph));
    }
    DrawCaption(p, place.TextRect.translated(shift), false);
    if (in.Arrow) {
        p.setPen(palette().color(FState == bsDisabled ? QPalette::Dark : QPalette::ButtonText));
        const QPoint a = place.ArrowPos + shift;
        // The rows shrink from 7 pixels to 1, which makes an arrow pointing down: x to x+6, x+1 to
        // x+5, x+2 to x+4, then x+3 alone.
        for (int row = 0; row < 4; ++row) {
            p.drawLine(a.x() + row, a.y() + row, a.x() + 6 - row, a.y() + row);
        }
    }
}

void TIndexButton::ReleaseDone(bool inside) {
    if (FDropdownMenu) {
        // The menu opens just under the button's bottom edge.
        const QPoint global = mapToGlobal(QPoint(-1, height()));
        if (MenuPopup()) {
            MenuPopup()(FDropdownMenu, global);
        } else {
            FDropdownMenu->exec(global);
        }
    }
    TSpeedButtonBase::ReleaseDone(inside);
}
