#pragma once
// The item details dialog: one cart item at a time, a print's size, quantity, finish and crop or
// a gift item's quantity; moving between items and OK save the shown item's row.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class TShopCart;

class TFormItemDetails : public QDialog {
public:
    TFormItemDetails(TShopCart& cart, int index, QWidget* parent = nullptr);

    void SetupItem(int index);
    void SaveCurrentItemValues();
    void NextClick();
    void PreviousClick();
    void OkClick();
    // Opens the shown item's ProductPageUrl in the browser.
    void LearnMoreClick();
    // The product's own page, or the shop's detail page for it; empty when the product is unknown.
    QString ProductPageUrl() const;
    QString CurrentPage() const;
    int ItemIndex() const { return FIndex; }

    QStackedWidget* Pages = nullptr;
    QWidget *pgPictureProp = nullptr, *pgGiftProp = nullptr;
    QLabel *ImagePrint = nullptr, *ImageGift = nullptr;
    QRadioButton *RbMatte = nullptr, *RbGlossy = nullptr;
    QCheckBox* CbCrop = nullptr;
    QComboBox* CbItem = nullptr;
    QSpinBox *EdQty = nullptr, *EdGiftQty = nullptr;
    QLabel *LabelGiftItem = nullptr, *LabelPosition = nullptr;
    QPlainTextEdit* MemoGiftDescr = nullptr;
    QPushButton *BtnPrev = nullptr, *BtnNext = nullptr, *BtnOk = nullptr, *BtnClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void Guarded(const char* name, const std::function<void()>& body);

    TShopCart& FCart;
    int FIndex = -1;
    int FStartIndex;
};

// Shows the dialog modally on the item.
void DisplayCartItems(TShopCart& cart, int index, QWidget* parent = nullptr);
