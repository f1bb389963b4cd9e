#pragma once
// The cart panel: the ordered items with product, finish, price and thumbnail, kept at once in
// the library's shop_carts table, docked in the view's shop panel, and the way to the checkout.
// Made once at start-up; the cart follows the open library.
#include "online/shop/model/ShopModel.h"

#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class QToolButton;
class TPict;

class TFormShoppingCart : public QWidget {
public:
    explicit TFormShoppingCart(QWidget* parent = nullptr);
    ~TFormShoppingCart() override;

    void ShowShoppingCart();
    void RedockIfVisible();
    void RefreshPrices() { RefreshCartGrid(); }
    void HideCart();
    bool CartHasItems() const { return Cart.ItemCount() > 0; }
    bool CartShown() const { return FShown; }
    void LoadCart();
    void ClearCart(bool withRows);
    void VerifyProductsLoaded();
    void LoadProductInfo();
    // Adds the product for the picture; the item, or null when the picture is not in the library.
    TCartItem* AddItemToCart(const TGUID& pictureId, const QString& picExt, int productId, int qty);
    void PlaceOrder();
    void UpdateCartRow(const TCartItem& item);
    void RemoveBadItems();
    void RefreshCartGrid();
    void ClearSelectedItems();
    void RemoveAllItems();
    void SetSelectedCrop(bool crop);
    void SetSelectedGlossy(bool glossy);
    // Enables and checks the finish and crop entries of the context menu from the selection.
    void UpdateFinishEntries();
    void EditDetails();
    void SetSmallImages(bool small);
    void ShowPricingInformation();
    bool IsItemSelected(int index) const;

    TShopCart Cart;
    bool ProductsLoaded = false;

    QTableWidget* Grid = nullptr;
    QToolButton* BtnActions = nullptr;
    QPushButton* BtnPlaceOrder = nullptr;
    QLabel* LabelSubTotal = nullptr;
    QLabel* LabelSubTotalAmt = nullptr;
    QLabel* LinkPricing = nullptr;
    QMenu* MenuActions = nullptr;
    QMenu* MenuGrid = nullptr;
    QAction *ActRemoveAll = nullptr, *ActRemoveSelected = nullptr, *ActEditDetails = nullptr,
            *ActSmallImages = nullptr, *ActHide = nullptr, *ActRefreshProducts = nullptr;
    QAction *PopRemoveSelected = nullptr, *PopRemoveAll = nullptr, *PopCrop = nullptr, *PopFit = nullptr,
            *PopGlossy = nullptr, *PopMatte = nullptr, *PopEditDetails = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void UpdateActions();
    void FillRow(int row, const TCartItem& item);
    TPict* LibraryPicture(const TGUID& id) const;
    void Guarded(const char* name, const std::function<void()>& body);

    bool FShown = false;
};

extern TFormShoppingCart* FormShoppingCart;
