#pragma once
// TIndexButton: a speed button whose glyphs come from image lists by index, and which can drop
// down a popup menu below itself on release.
#include "controls/SpeedButton.h"

#include <QMenu>
#include <QPointer>

class TImageList;

class TIndexButton : public TSpeedButtonBase {
    Q_OBJECT
public:
    explicit TIndexButton(QWidget* parent = nullptr);

    TImageList* EnabledImages() const { return FEnabledImages; }
    void SetEnabledImages(TImageList* list);
    int EnabledImageIndex() const { return FEnabledImageIndex; }
    void SetEnabledImageIndex(int index);
    TImageList* DisabledImages() const { return FDisabledImages; }
    void SetDisabledImages(TImageList* list);
    int DisabledImageIndex() const { return FDisabledImageIndex; }
    void SetDisabledImageIndex(int index);
    QMenu* DropdownMenu() const { return FDropdownMenu; }
    void SetDropdownMenu(QMenu* menu) { FDropdownMenu = menu; }

    QPixmap EnabledImage() const { return FEnabledImage; }
    QPixmap DisabledImage() const { return FDisabledImage; }
    // The image drawn while disabled: the disabled image, or the embossed enabled image.
    QPixmap DisabledGlyph() const;
    // Shows the menu at a global point and returns when it closes; tests replace it.
    using TMenuPopup = std::function<void(QMenu* menu, const QPoint& globalPos)>;
    static void SetMenuPopup(TMenuPopup popup);

protected:
    void paintEvent(QPaintEvent* event) override;
    void GlyphFromProgram(const QPixmap& glyph) override;
    void ReleaseDone(bool inside) override;

private:
    void ReloadEnabled();
    void ReloadDisabled();

    QPointer<TImageList> FEnabledImages;
    QPointer<TImageList> FDisabledImages;
    int FEnabledImageIndex = -1;
    int FDisabledImageIndex = -1;
    QPixmap FEnabledImage;
    QPixmap FDisabledImage;
    QPointer<QMenu> FDropdownMenu;
    QMetaObject::Connection FEnabledLink;
    QMetaObject::Connection FDisabledLink;
};
