#pragma once
// TCoolButton: a speed button with a glyph strip (up, disabled, down, exclusive) and caption,
// which can also be a colour picker (a swatch and a colour dialog) or a borderless link button.
#include "controls/SpeedButton.h"

#include <QColor>

#include <array>

class TCoolButton : public TSpeedButtonBase {
    Q_OBJECT
public:
    explicit TCoolButton(QWidget* parent = nullptr);

    QPixmap Glyph() const { return FGlyph; }
    // A strip whose width is an exact multiple of its height sets NumGlyphs to that multiple
    // (below 5; else 1).
    void SetGlyph(const QPixmap& glyph);
    int NumGlyphs() const { return FNumGlyphs; }
    // 1..4; larger values become 4.
    void SetNumGlyphs(int count);
    bool HTMLButton() const { return FHTMLButton; }
    void SetHTMLButton(bool value);
    bool ColorSelector() const { return FColorSelector; }
    void SetColorSelector(bool value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    int MaxWidth() const { return FMaxWidth; }
    void SetMaxWidth(int value) { FMaxWidth = value; }
    void SetCaption(const QString& caption) override;

    // The image drawn for a state: the strip's image, or one made from the up image.
    QPixmap StateImage(TButtonState state) const;
    // The rectangle the colour swatch fills.
    QRect SwatchRect() const;

    void Click() override;

    // The colour dialog: gets the current colour and the sixteen custom colours, returns false
    // when cancelled. Tests replace it.
    using TColorDialog = std::function<bool(QColor& color, const std::array<QColor, 16>& custom)>;
    static void SetColorDialog(TColorDialog dialog);
    // The sixteen custom colours offered, as "ColorA=RRGGBB" .. "ColorP=RRGGBB".
    static QStringList CustomColorTexts();

Q_SIGNALS:
    void OnColorChange(QObject* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void GlyphFromProgram(const QPixmap& glyph) override;

private:
    void AdjustAutoSize();

    QPixmap FGlyph;
    int FNumGlyphs = 1;
    bool FHTMLButton = false;
    bool FColorSelector = false;
    QColor FColor;
    bool FAutoSize = false;
    int FMaxWidth = 400;
};
