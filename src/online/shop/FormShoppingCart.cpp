/*
 * Shows the shopping cart as a four-column grid with menus and keeps three copies in step: the
 * Cart items in memory, their stored rows and the grid. The item commands change Cart, write
 * through ShopStore when a database is available, then call RefreshCartGrid, which rebuilds the
 * rows. Grid row i stands for Cart item i, so selection is read by index, and that match holds
 * only until Cart changes. The surrounding application is reached through optional ShopHost()
 * hooks, which are tested before they are called. Product data must be loaded before rows can show
 * descriptions and prices.
 */
#include "online/shop/FormShoppingCart.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "dialogs/DialogServices.h"
#include "online/shop/FormItemDetails.h"
#include "online/shop/FormShopCheckout.h"
#include "online/shop/ShopHost.h"
#include "online/shop/model/ShopStore.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Reset by the destructor of the form it points to, so it doesn't dangle after that form is gone.
TFormShoppingCart* FormShoppingCart = nullptr;

namespace {

// Item data role for a cell's second line. FillRow sets it and the delegate reads it; an empty
// value gives a one-line cell.
constexpr int kSecondLineRole = Qt::UserRole + 1;
// The order must match the header labels and the widths array in BuildLayout, because these values
// are used as column indexes.
enum TCartColumn { colDescription, colQty, colAmount, colImage };

// Two-line cells (the second 14 pixels lower and 6 to the right) and fitted thumbnails.
class TCartCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints in two passes. The style first draws the bare cell with its selection background,
    // then the image or text goes on top by hand. A cell holding an image shows no text.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Taken before the option is emptied. The style must find neither text nor icon, or it
        // would draw them under the hand-made content.
        const QString first = opt.text;
        opt.text.clear();
        opt.icon = QIcon();
        opt.features &= ~QStyleOptionViewItem::HasDecoration;
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        painter->save();
        const bool selected = opt.state & QStyle::State_Selected;
        painter->setPen(selected ? opt.palette.highlightedText().color() : opt.palette.text().color());
        const QImage image = index.data(Qt::DecorationRole).value<QImage>();
        if (!image.isNull()) {
            const QRect cell = opt.rect.adjusted(1, 1, -1, -1);
            // Scales to the largest size that fits without distortion, then centres it. A 400 by
            // 200 image in an 80 by 58 cell becomes 80 by 40, placed (58 - 40) / 2 = 9 pixels
            // down.
            const QSize fitted = image.size().scaled(cell.size(), Qt::KeepAspectRatio);
            const QRect target(cell.x() + (cell.width() - fitted.width()) / 2,
                               cell.y() + (cell.height() - fitted.height()) / 2, fitted.width(),
                               fitted.height());
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, image);
        } else {
            const QRect line = opt.rect.adjusted(2, 2, -2, 0);
            painter->drawText(line, Qt::AlignLeft | Qt::AlignTop, first);
            const QString second = index.data(kSecondLineRole).toString();
            if (!second.isEmpty()) {
                // The second line starts 2 + 14 = 16 pixels below the cell top, so it still begins
                // inside the 30 pixel rows used for small images.
                painter->drawText(line.adjusted(6, 14, 0, 0), Qt::AlignLeft | Qt::AlignTop, second);
            }
        }
        painter->restore();
    }
};

} // namespace

// The layout has to exist first, since RefreshCartGrid reads ActSmallImages and fills Grid. The
// refresh also reaches UpdateActions, so the CartChanged hook can run before construction has
// finished.
TFormShoppingCart::TFormShoppingCart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormShoppingCart"));
    setWindowTitle(QStringLiteral("Shopping Cart"));
    BuildLayout();
    RefreshCartGrid();
}

// Compares first, so destroying some other instance leaves the global pointer alone.
TFormShoppingCart::~TFormShoppingCart() {
    if (FormShoppingCart == this) {
        FormShoppingCart = nullptr;
    }
}

// Widgets, menus and action groups get a Qt parent here, so they are destroyed with the form and
// need no deletes.
void TFormShoppingCart::BuildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    BtnActions = new QToolButton(this);
    BtnActions->setText(QStringLiteral("Actions"));
    BtnActions->setPopupMode(QToolButton::InstantPopup);
    MenuActions = new QMenu(BtnActions);
    ActRemoveAll =
        MenuActions->addAction(QStringLiteral("Remove all items"), this, [this] { RemoveAllItems(); });
    ActRemoveSelected = MenuActions->addAction(QStringLiteral("Remove selected items"), this,
                                               [this] { ClearSelectedItems(); });
    MenuActions->addSeparator();
    ActEditDetails =
        MenuActions->addAction(QStringLiteral("Edit details (Qty)"), this, [this] { EditDetails(); });
    // Wired through toggled rather than a click handler, so a change made by code with setChecked
    // takes the same path as a click by the user.
    ActSmallImages = MenuActions->addAction(QStringLiteral("Small images"));
    ActSmallImages->setCheckable(true);
    connect(ActSmallImages, &QAction::toggled, this, [this](bool on) { SetSmallImages(on); });
    MenuActions->addSeparator();
    ActRefreshProducts = MenuActions->addAction(QStringLiteral("Refresh Product Prices"), this, [] {
        if (ShopHost().RefreshProductPrices) {
            ShopHost().RefreshProductPrices();
        }
    });
    ActHide = MenuActions->addAction(QStringLiteral("Hide"), this, [this] { HideCart(); });
    BtnActions->setMenu(MenuActions);
    BtnPlaceOrder = new QPushButton(QStringLiteral("Place order..."), this);
    connect(BtnPlaceOrder, &QPushButton::clicked, this, [this] { PlaceOrder(); });
    bar->addWidget(BtnActions);
    bar->addStretch();
    bar->addWidget(BtnPlaceOrder);
    layout->addLayout(bar);

    Grid = new QTableWidget(0, 4, this);
    Grid->setHorizontalHeaderLabels({QStringLiteral("Description"), QStringLiteral("Qty"),
                                     QStringLiteral("Amount"), QStringLiteral("Image")});
    const int widths[] = {70, 22, 53, 82};
    for (int c = 0; c < 4; ++c) {
        Grid->setColumnWidth(c, widths[c]);
    }
    Grid->horizontalHeader()->setFixedHeight(18);
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Grid->horizontalHeader()->setStretchLastSection(false);
    Grid->horizontalHeader()->setMinimumSectionSize(10);
    Grid->verticalHeader()->hide();
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A view doesn't take ownership of its delegate, so the Grid parent is what frees it.
    Grid->setItemDelegate(new TCartCellDelegate(Grid));
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse events of a scrolling view arrive at its viewport, not at the view itself, so
    // eventFilter has to be installed there.
    Grid->viewport()->installEventFilter(this);
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { EditDetails(); });
    // Selection changes pass through UpdateActions too, so the CartChanged hook also fires when
    // nothing in the cart has changed.
    connect(Grid, &QTableWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    layout->addWidget(Grid, 1);

    MenuGrid = new QMenu(this);
    PopRemoveSelected =
        MenuGrid->addAction(QStringLiteral("Remove selected items"), this, [this] { ClearSelectedItems(); });
    PopRemoveAll =
        MenuGrid->addAction(QStringLiteral("Remove all items"), this, [this] { RemoveAllItems(); });
    MenuGrid->addSeparator();
    auto* cropGroup = new QActionGroup(MenuGrid);
    PopCrop = MenuGrid->addAction(QStringLiteral("Crop image"), this, [this] { SetSelectedCrop(true); });
    PopFit = MenuGrid->addAction(QStringLiteral("Fit image"), this, [this] { SetSelectedCrop(false); });
    MenuGrid->addSeparator();
    auto* finishGroup = new QActionGroup(MenuGrid);
    PopGlossy =
        MenuGrid->addAction(QStringLiteral("Glossy finish"), this, [this] { SetSelectedGlossy(true); });
    PopMatte =
        MenuGrid->addAction(QStringLiteral("Matte finish"), this, [this] { SetSelectedGlossy(false); });
    for (QAction* a : {PopCrop, PopFit}) {
        a->setCheckable(true);
        cropGroup->addAction(a);
    }
    for (QAction* a : {PopGlossy, PopMatte}) {
        a->setCheckable(true);
        finishGroup->addAction(a);
    }
    // Both radio groups may show neither entry checked (a mixed selection).
    cropGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    finishGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    PopGlossy->setChecked(true);
    MenuGrid->addSeparator();
    PopEditDetails =
        MenuGrid->addAction(QStringLiteral("Edit details (Qty)"), this, [this] { EditDetails(); });
    // The check marks are worked out just before the menu opens, so they match the selection at
    // that moment. The position is in viewport coordinates, which is why the viewport does the
    // mapping.
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        UpdateFinishEntries();
        MenuGrid->popup(Grid->viewport()->mapToGlobal(pos));
    });

    auto* bottom = new QHBoxLayout;
    LabelSubTotal = new QLabel(QStringLiteral("Sub-total"), this);
    LabelSubTotalAmt = new QLabel(this);
    LabelSubTotalAmt->setObjectName(QStringLiteral("LabelSubTotalAmt"));
    LinkPricing = new QLabel(QStringLiteral("<a href=\"#\">Pricing Information</a>"), this);
    connect(LinkPricing, &QLabel::linkActivated, this, [this] { ShowPricingInformation(); });
    bottom->addWidget(LabelSubTotal);
    bottom->addWidget(LabelSubTotalAmt);
    bottom->addStretch();
    bottom->addWidget(LinkPricing);
    layout->addLayout(bottom);
    // The bottom margin counts toward the 15 pixels, so 15 - 2 = 13 are added.
    layout->addSpacing(15 - layout->contentsMargins().bottom());
}

// Wrapper for commands started by the user. A std::exception that leaves CvGuard ends here in an
// error dialog instead of travelling up into the Qt event loop. Exceptions of other types still
// pass through.
void TFormShoppingCart::Guarded(const char* name, const std::function<void()>& body) {
    try {
        CvGuard(name, body);
    } catch (const std::exception& e) {
        ShowDialogError(ExceptionMessage(e));
    }
}

// Null can mean that no library is available or that the picture wasn't found; callers can't tell
// which.
TPict* TFormShoppingCart::LibraryPicture(const TGUID& id) const {
    TCvIndexFile* library = ShopHost().Library ? ShopHost().Library() : nullptr;
    return library ? library->GetPictList().LocatePicById(id) : nullptr;
}

// ---- docking --------------------------------------------------------------------------------------

void TFormShoppingCart::ShowShoppingCart() {
    CvGuard("FormShoppingCart.ShowShoppingCart: ", [&] {
        // Docking comes before show(), so the form already has its place when it appears.
        if (ShopHost().DockCart) {
            ShopHost().DockCart(this);
        }
        // Records that the cart is meant to be on screen. closeEvent clears it and RedockIfVisible
        // relies on it.
        FShown = true;
        show();
        RefreshCartGrid();
    });
}

void TFormShoppingCart::RedockIfVisible() {
    if (FShown) {
        ShowShoppingCart();
    }
}

// Goes through close() so that closeEvent does the clean-up, the same as when the window is closed
// directly.
void TFormShoppingCart::HideCart() {
    close();
}

void TFormShoppingCart::closeEvent(QCloseEvent* event) {
    // Cleared before the hook runs, so a RedockIfVisible call made from inside HidePanels does
    // nothing.
    FShown = false;
    if (ShopHost().HidePanels) {
        ShopHost().HidePanels();
    }
    event->accept();
}

// ---- the stored cart ---------------------------------------------------------------------------------

void TFormShoppingCart::LoadCart() {
    // Loading problems are logged and not passed on, so callers get no sign of failure. The cart
    // is emptied first, which keeps a repeated load from doubling the items.
    try {
        Cart.RemoveAllItems();
        TCvDB* db = ShopHost().Db ? ShopHost().Db() : nullptr;
        // Product data is fetched only when rows were found, and before the refresh, because
        // FillRow looks up each product.
        if (db && ShopStore::LoadCartRows(*db, Cart) > 0) {
            VerifyProductsLoaded();
        }
        RefreshCartGrid();
    } catch (const std::exception& e) {
        AddToLog("Unable to LoadCart: " + ExceptionMessage(e));
    }
}

// With withRows false only the memory copy is emptied, and the stored rows stay for a later
// LoadCart.
void TFormShoppingCart::ClearCart(bool withRows) {
    CvGuard("FormShoppingCart.ClearCart: ", [&] {
        Cart.RemoveAllItems();
        TCvDB* db = ShopHost().Db ? ShopHost().Db() : nullptr;
        if (withRows && db) {
            ShopStore::DeleteAllCartRows(*db);
        }
        RefreshCartGrid();
    });
}

void TFormShoppingCart::VerifyProductsLoaded() {
    if (!ProductsLoaded) {
        LoadProductInfo();
    }
}

void TFormShoppingCart::LoadProductInfo() {
    CvGuard("FormShoppingCart.LoadProductInfo: ", [&] {
        TCvDB* db = ShopHost().Db ? ShopHost().Db() : nullptr;
        if (db) {
            ShopStore::LoadProducts(*db, AvailShopProducts());
        }
        ShopCountries().LoadAllCountries();
        // Set last, so an exception above leaves it false and the next VerifyProductsLoaded tries
        // again.
        ProductsLoaded = true;
    });
}

// Without a database the change stays in memory only.
void TFormShoppingCart::UpdateCartRow(const TCartItem& item) {
    if (TCvDB* db = ShopHost().Db ? ShopHost().Db() : nullptr) {
        ShopStore::UpdateCartRow(*db, item);
    }
}

// Returns null when the picture can't be found. Otherwise it either raises the quantity of a
// matching item or adds a new one, stores that and refreshes the grid.
TCartItem* TFormShoppingCart::AddItemToCart(const TGUID& pictureId, const QString& picExt, int productId,
                                            int qty) {
    return CvGuard("FormShoppingCart.AddItemToCart: ", [&]() -> TCartItem* {
        VerifyProductsLoaded();
        TPict* pict = LibraryPicture(pictureId);
        if (!pict) {
            return nullptr;
        }
        TCvDB* db = ShopHost().Db ? ShopHost().Db() : nullptr;
        TCartItem* item = Cart.LocateExistingItem(productId, pictureId);
        if (item) {
            const QString text = "The picture \"" + ExtractFileName(pict->FileName()) +
                                 "\" is already in your cart for this product.\r\n" +
                                 "Do you wish to increment the quantity of the existing item \"Yes\" ?\r\n" +
                                 "(If you wish to add another instance of the item, press \"No\")";
            // Answering No drops the match, so a separate item is added. With 2 in the cart and
            // qty 3, Yes gives one item of 5, while No leaves the 2 and adds an item of 3.
            if (DialogPrompter().AskYesNoCancel(QStringLiteral("Already in cart"), text) == ynNo) {
                item = nullptr;
            }
        }
        if (item) {
            item->Qty += qty;
            if (db) {
                ShopStore::UpdateCartRow(*db, *item);
            }
        } else {
            // Asked for before AddItem, so the number comes from the cart as it was without the
            // new item.
            const int seq = Cart.NextItemSeq();
            item = Cart.AddItem(productId, qty, pictureId, picExt, pict->caption, pict->Data.pict_date, true);
            // Without a host setting, new items start out cropped and glossy. These fields and
            // ItemSeq must be set before the insert, which stores the item.
            item->Crop = ShopHost().ShopCrop ? ShopHost().ShopCrop() : true;
            item->Glossy = ShopHost().ShopGlossy ? ShopHost().ShopGlossy() : true;
            item->ItemSeq = seq;
            if (db) {
                // The removal below takes the last index, so it depends on AddItem appending.
                // Rethrowing skips the refresh and lets the caller learn that nothing was added.
                try {
                    ShopStore::InsertCartRow(*db, *item);
                } catch (...) {
                    // The stored cart must match the items in memory: the unsaved item goes.
                    Cart.RemoveItem(Cart.ItemCount() - 1);
                    throw;
                }
            }
        }
        RefreshCartGrid();
        return item;
    });
}

// ---- the grid ------------------------------------------------------------------------------------------

void TFormShoppingCart::RemoveBadItems() {
    CvGuard("FormShoppingCart.RemoveBadItems: ", [&] {
        TCvDB* db = ShopHost().Db ? ShopHost().Db() : nullptr;
        // Runs backwards because a removal shifts later items down. When item 2 of 0 to 3 goes,
        // item 3 moves to index 2 and has already been checked.
        for (int i = Cart.ItemCount() - 1; i >= 0; --i) {
            const TCartItem& item = *Cart.Item(i);
            const TPict* pict = LibraryPicture(item.PictureId);
            if (!pict || pict->Data.deleted != 0) {
                // The stored row goes first, because item refers into Cart and must not be used
                // after RemoveItem. If the delete throws, the item remains in memory.
                if (db) {
                    ShopStore::DeleteCartRow(*db, item);
                }
                Cart.RemoveItem(i);
            }
        }
        Cart.RecomputeTotals();
    });
}

// Expects Cart.Subscriber to be current, since the unit price depends on it. An unknown product
// still gets a row with placeholder text.
void TFormShoppingCart::FillRow(int row, const TCartItem& item) {
    auto* description = new QTableWidgetItem;
    auto* qty = new QTableWidgetItem(QString::number(item.Qty));
    auto* amount = new QTableWidgetItem;
    auto* image = new QTableWidgetItem;
    if (const TShopProduct* product = AvailShopProducts().LocateProductById(item.ProductId)) {
        description->setText(product->Description);
        // Only this item type shows finish and crop; UpdateFinishEntries makes the same test for
        // the menu.
        if (product->ItemType == QLatin1String("P")) {
            description->setData(kSecondLineRole,
                                 QString(item.Glossy ? QStringLiteral("Glossy") : QStringLiteral("Matte")) +
                                     (item.Crop ? " - Crop" : " - Fit"));
        }
        int kind = 0;
        const TShopMoney unit = product->UnitPrice(Cart.Subscriber, &kind);
        // Shows the unit price, not the line total: an item with Qty 3 gets the price of one
        // followed by " ea.".
        amount->setText(Shop::FormatCurrency(unit, true) + (item.Qty > 1 ? " ea." : ""));
        amount->setData(kSecondLineRole, kind == 2   ? QStringLiteral(" (Sale)")
                                         : kind == 1 ? QStringLiteral(" (Sub.)")
                                                     : QString());
    } else {
        description->setText(QStringLiteral("<Unknown product>"));
        amount->setText(QStringLiteral("??"));
    }
    if (TPict* pict = LibraryPicture(item.PictureId)) {
        QImage thumbnail;
        // A thumbnail that fails to load must not stop the refresh, so the error is logged and the
        // rest of the row is still filled in.
        try {
            if (pict->VerifyThumbnailIsLoaded()) {
                pict->CopyThumbnailToBitmap(thumbnail);
            }
        } catch (const std::exception& e) {
            AddToLog("FormShoppingCart.RefreshCartGrid: " + ExceptionMessage(e));
        }
        image->setData(Qt::DecorationRole, thumbnail);
    }
    // The table takes ownership of the cells and deletes those they replace.
    Grid->setItem(row, colDescription, description);
    Grid->setItem(row, colQty, qty);
    Grid->setItem(row, colAmount, amount);
    Grid->setItem(row, colImage, image);
}

void TFormShoppingCart::RefreshCartGrid() {
    CvGuard("FormShoppingCart.RefreshCartGrid: ", [&] {
        // Must come before the rows are built, so that the row count and indexes match the items
        // that remain.
        RemoveBadItems();
        const int height = ActSmallImages->isChecked() ? 30 : 60;
        Grid->clearContents();
        if (Cart.ItemCount() > 0) {
            // Set before FillRow asks for unit prices.
            Cart.Subscriber = ShopHost().Subscriber && ShopHost().Subscriber();
            Grid->setRowCount(Cart.ItemCount());
            for (int i = 0; i < Cart.ItemCount(); ++i) {
                Grid->setRowHeight(i, height);
                FillRow(i, *Cart.Item(i));
            }
        } else {
            // An empty cart keeps one blank row, so a row can be selected with no item behind it.
            // Loops over the selection therefore count Cart items, not grid rows.
            Grid->setRowCount(1);
            Grid->setRowHeight(0, height);
        }
        // RemoveBadItems already computed totals, but before Subscriber was updated, so they are
        // computed again for the label.
        Cart.RecomputeTotals();
        LabelSubTotalAmt->setText(Shop::FormatCurrency(Cart.SubTotal, true));
        UpdateActions();
        Grid->viewport()->update();
    });
}

// Enabling depends on the cart having items, not on the selection. A CartChanged handler must not
// call RefreshCartGrid, which ends up here again and would recurse without end.
void TFormShoppingCart::UpdateActions() {
    const bool items = CartHasItems();
    for (QAction* a : {ActRemoveAll, ActRemoveSelected, PopRemoveAll, PopRemoveSelected}) {
        a->setEnabled(items);
    }
    BtnPlaceOrder->setEnabled(items);
    if (ShopHost().CartChanged) {
        ShopHost().CartChanged();
    }
}

// The index serves as both grid row and Cart index, so ask before Cart changes or after the grid
// is rebuilt.
bool TFormShoppingCart::IsItemSelected(int index) const {
    return index >= 0 && index < Grid->rowCount() &&
           Grid->selectionModel()->isRowSelected(index, QModelIndex());
}

bool TFormShoppingCart::eventFilter(QObject* watched, QEvent* event) {
    // A right press outside the selection selects that row alone; inside it, the selection stays.
    if (watched == Grid->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // rowAt gives -1 below the last row, and the selection then stays as it was.
            const int row = Grid->rowAt(mouse->position().toPoint().y());
            if (row >= 0 && !IsItemSelected(row)) {
                Grid->selectRow(row);
            }
            // Swallows the press so the table doesn't apply its own selection handling, which
            // could collapse a multiple selection before the menu opens.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// An entry is checked only when all selected items of type P agree. With 3 such items, 3 glossy
// checks Glossy, 0 checks Matte and 2 checks neither. Other selected items don't count.
void TFormShoppingCart::UpdateFinishEntries() {
    int prints = 0, glossy = 0, crop = 0;
    for (int i = 0; i < Cart.ItemCount(); ++i) {
        const TCartItem& item = *Cart.Item(i);
        const TShopProduct* product = AvailShopProducts().LocateProductById(item.ProductId);
        if (IsItemSelected(i) && product && product->ItemType == QLatin1String("P")) {
            ++prints;
            glossy += item.Glossy ? 1 : 0;
            crop += item.Crop ? 1 : 0;
        }
    }
    for (QAction* a : {PopCrop, PopFit, PopGlossy, PopMatte}) {
        a->setEnabled(prints > 0);
        a->setChecked(false);
    }
    // With no matching items both comparisons would hold, 0 == prints and 0 == 0, so the entries
    // are left unchecked.
    if (prints > 0) {
        PopGlossy->setChecked(glossy == prints);
        PopMatte->setChecked(glossy == 0);
        PopCrop->setChecked(crop == prints);
        PopFit->setChecked(crop == 0);
    }
}

// Clicking an entry that is already checked unchecks it, as the group allows none checked, so the
// code checks it again. setChecked doesn't emit triggered, so this handler isn't re-entered.
void TFormShoppingCart::SetSelectedCrop(bool crop) {
    Guarded("FormShoppingCart.CropImageClick: ", [&] {
        (crop ? PopCrop : PopFit)->setChecked(true);
        for (int i = Cart.ItemCount() - 1; i >= 0; --i) {
            if (IsItemSelected(i)) {
                Cart.Item(i)->Crop = crop;
                UpdateCartRow(*Cart.Item(i));
            }
        }
        RefreshCartGrid();
    });
}

// Works like SetSelectedCrop, including checking the chosen entry again. Each selected item is
// stored before the refresh rebuilds the grid.
void TFormShoppingCart::SetSelectedGlossy(bool glossy) {
    Guarded("FormShoppingCart.GlossyFinishClick: ", [&] {
        (glossy ? PopGlossy : PopMatte)->setChecked(true);
        for (int i = Cart.ItemCount() - 1; i >= 0; --i) {
            if (IsItemSelected(i)) {
                Cart.Item(i)->Glossy = glossy;
                UpdateCartRow(*Cart.Item(i));
            }
        }
        RefreshCartGrid();
    });
}

void TFormShoppingCart::ClearSelectedItems() {
    Guarded("FormShoppingCart.ClearSelectedItems: ", [&] {
        TCvDB* db = ShopHost().Db ? ShopHost().Db() : nullptr;
        // The grid keeps its old rows until the refresh, so removal must run from the end. With
        // rows 1 and 3 selected, 3 goes first and 1 still matches; going forwards, old item 3
        // would have moved to index 2.
        for (int i = Cart.ItemCount() - 1; i >= 0; --i) {
            if (IsItemSelected(i)) {
                if (db) {
                    ShopStore::DeleteCartRow(*db, *Cart.Item(i));
                }
                Cart.RemoveItem(i);
            }
        }
        RefreshCartGrid();
    });
}

void TFormShoppingCart::RemoveAllItems() {
    Guarded("FormShoppingCart.RemoveAllItemsClick: ", [&] { ClearCart(true); });
}

void TFormShoppingCart::EditDetails() {
    Guarded("FormShoppingCart.EditDetailsClick: ", [&] {
        // Needed because the blank row of an empty cart can still be double-clicked.
        if (!CartHasItems()) {
            return;
        }
        // currentRow is -1 when no cell is current, and max turns that into the first item. The
        // refresh afterwards picks up changes made to Cart in the dialog.
        DisplayCartItems(Cart, std::max(0, Grid->currentRow()), this);
        RefreshCartGrid();
    });
}

// Works in two passes when the state differs: setChecked emits toggled, which calls back here with
// the states equal, and that inner call sets the width and refreshes. The outer call then returns,
// so the work is done once.
void TFormShoppingCart::SetSmallImages(bool small) {
    if (ActSmallImages->isChecked() != small) {
        ActSmallImages->setChecked(small);
        return;
    }
    Grid->setColumnWidth(colImage, small ? 60 : 82);
    RefreshCartGrid();
}

void TFormShoppingCart::ShowPricingInformation() {
    DialogPrompter().ShowMessage(
        QStringLiteral("Pricing Information"),
        QStringLiteral("Prices reflect the last known prices for the items ordered.\r\n") +
            "Sales, subscriber pricing and other factors may change the final cost." + "\r\n" +
            "Your actual prices will be updated in the checkout process and if there" + "\r\n" +
            "are any changes, you will be notified of them." + "\r\n" +
            "In addition, sales tax and shipping costs will be computed " + "\r\n" +
            "during the checkout process.",
        false, false);
}

void TFormShoppingCart::PlaceOrder() {
    Guarded("FormShoppingCart.PlaceOrder: ", [&] {
        // Drops items whose pictures are gone or marked deleted, so they don't reach the checkout.
        RemoveBadItems();
        TCvIndexFile* library = ShopHost().Library ? ShopHost().Library() : nullptr;
        if (!library) {
            return;
        }
        if (library->GetUser().EMailAddress.isEmpty() && ShopHost().DisplayAccountWizard) {
            ShopHost().DisplayAccountWizard();
        }
        // Tested again because the wizard may end without an address being entered; the order then
        // stops without a message.
        if (library->GetUser().EMailAddress.isEmpty()) {
            return;
        }
        Shop::ShowCheckout(Cart);
    });
}
