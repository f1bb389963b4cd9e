/*
 * Lets the user page through the items of a cart in a modal dialog that has one page for prints
 * and one for gifts. Showing the dialog fills the list of print products and then loads the start
 * item; from there the arrow buttons copy the widgets into the cart item before the neighbour is
 * loaded. The cart is held by reference and edited in place, so Close drops only the edits of the
 * item on screen, not those already stored by moving on. FIndex ties the widgets to a cart row and
 * stays -1 until a valid index has been loaded.
 */
#include "online/shop/FormItemDetails.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "dialogs/DialogServices.h"
#include "online/OnlineService.h"
#include "online/shop/FormShoppingCart.h"
#include "online/shop/ShopHost.h"
#include "online/shop/model/ShopModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Limits a quantity to 1 to 100. The spin box clamps what setValue is given, so a cart quantity of
// 0 would show as 1.
QSpinBox* QtyField(QWidget* parent) {
    auto* field = new QSpinBox(parent);
    field->setRange(1, 100);
    return field;
}

// The href is a placeholder: QLabel does not open it by itself but emits linkActivated, which the
// caller must connect. The text becomes part of the HTML, so it has to be valid markup.
QLabel* Link(const QString& text, QWidget* parent) {
    auto* label = new QLabel("<a href=\"#\">" + text + "</a>", parent);
    return label;
}

} // namespace

// The start index is only remembered here. The item is loaded in showEvent, so ItemIndex returns
// -1 until the dialog has been shown.
TFormItemDetails::TFormItemDetails(TShopCart& cart, int index, QWidget* parent)
    : QDialog(parent), FCart(cart), FStartIndex(index) {
    setObjectName(QStringLiteral("FormItemDetails"));
    setWindowTitle(QStringLiteral("Item Details"));
    BuildLayout();
}

// Widgets made here without a parent get one when their layout or the page stack takes them in, so
// Qt deletes them together with the dialog.
void TFormItemDetails::BuildLayout() {
    auto* layout = new QVBoxLayout(this);
    Pages = new QStackedWidget(this);

    pgPictureProp = new QWidget;
    pgPictureProp->setObjectName(QStringLiteral("pgPictureProp"));
    {
        auto* row = new QHBoxLayout(pgPictureProp);
        ImagePrint = new QLabel;
        // The fixed size is also the box that SetupItem scales thumbnails into, for both pages.
        ImagePrint->setFixedSize(140, 140);
        ImagePrint->setAlignment(Qt::AlignCenter);
        row->addWidget(ImagePrint, 0, Qt::AlignTop);
        auto* col = new QVBoxLayout;
        auto* heading = new QLabel(QStringLiteral("<b>Print details</b>"));
        col->addWidget(heading);
        col->addWidget(new QLabel(
            QStringLiteral("Choose the options below to control the type of prints you will receive.")));
        auto* finish = new QGroupBox(QStringLiteral("Finish of print"));
        auto* fl = new QHBoxLayout(finish);
        // Both buttons end up with the same group box as parent, which makes them exclusive:
        // checking one unchecks the other.
        RbMatte = new QRadioButton(QStringLiteral("Matte finish"));
        RbGlossy = new QRadioButton(QStringLiteral("Glossy finish"));
        fl->addWidget(RbMatte);
        fl->addWidget(RbGlossy);
        col->addWidget(finish);
        auto* crop = new QGroupBox(QStringLiteral("Crop or Fit image"));
        auto* cl = new QHBoxLayout(crop);
        CbCrop = new QCheckBox(QStringLiteral("Crop image"));
        cl->addWidget(CbCrop);
        col->addWidget(crop);
        auto* type = new QGroupBox(QStringLiteral("Print type and quantity"));
        auto* tl = new QHBoxLayout(type);
        tl->addWidget(new QLabel(QStringLiteral("Item:")));
        CbItem = new QComboBox;
        tl->addWidget(CbItem, 1);
        tl->addWidget(new QLabel(QStringLiteral("Qty:")));
        EdQty = QtyField(type);
        tl->addWidget(EdQty);
        col->addWidget(type);
        QLabel* more = Link(QStringLiteral("Click to learn more about this product"), pgPictureProp);
        connect(more, &QLabel::linkActivated, this, [this] { LearnMoreClick(); });
        col->addWidget(more);
        row->addLayout(col, 1);
    }
    pgGiftProp = new QWidget;
    pgGiftProp->setObjectName(QStringLiteral("pgGiftProp"));
    {
        auto* row = new QHBoxLayout(pgGiftProp);
        ImageGift = new QLabel;
        ImageGift->setFixedSize(140, 140);
        ImageGift->setAlignment(Qt::AlignCenter);
        row->addWidget(ImageGift, 0, Qt::AlignTop);
        auto* col = new QVBoxLayout;
        col->addWidget(new QLabel(QStringLiteral("<b>Gift Item Details</b>")));
        col->addWidget(
            new QLabel(QStringLiteral("Please verify the item you wish to order and select the quantity.")));
        auto* options = new QGroupBox(QStringLiteral("Options"));
        auto* ol = new QHBoxLayout(options);
        ol->addWidget(new QLabel(QStringLiteral("Item:")));
        LabelGiftItem = new QLabel;
        ol->addWidget(LabelGiftItem, 1);
        ol->addWidget(new QLabel(QStringLiteral("Qty")));
        EdGiftQty = QtyField(options);
        ol->addWidget(EdGiftQty);
        col->addWidget(options);
        QLabel* more = Link(QStringLiteral("Click to learn more about this product"), pgGiftProp);
        connect(more, &QLabel::linkActivated, this, [this] { LearnMoreClick(); });
        col->addWidget(more);
        auto* descr = new QGroupBox(QStringLiteral("Item description"));
        auto* dl = new QVBoxLayout(descr);
        MemoGiftDescr = new QPlainTextEdit;
        MemoGiftDescr->setReadOnly(true);
        MemoGiftDescr->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        dl->addWidget(MemoGiftDescr);
        col->addWidget(descr, 1);
        row->addLayout(col, 1);
    }
    Pages->addWidget(pgPictureProp);
    Pages->addWidget(pgGiftProp);
    layout->addWidget(Pages, 1);

    auto* bottom = new QHBoxLayout;
    LabelPosition = new QLabel;
    BtnPrev = new QPushButton(QStringLiteral("<-"));
    BtnNext = new QPushButton(QStringLiteral("->"));
    BtnOk = new QPushButton(QStringLiteral("OK"));
    BtnClose = new QPushButton(QStringLiteral("Close"));
    BtnOk->setDefault(true);
    bottom->addWidget(LabelPosition);
    bottom->addWidget(BtnPrev);
    bottom->addWidget(BtnNext);
    bottom->addStretch();
    bottom->addWidget(BtnOk);
    bottom->addWidget(BtnClose);
    layout->addLayout(bottom);
    connect(BtnPrev, &QPushButton::clicked, this, [this] { PreviousClick(); });
    connect(BtnNext, &QPushButton::clicked, this, [this] { NextClick(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { OkClick(); });
    // Close goes straight to reject, without SaveCurrentItemValues.
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 300);
}

// The outermost guard of the event handlers: whatever std::exception comes out of the body is
// shown as an error dialog here, so it does not travel on into Qt's event loop.
void TFormItemDetails::Guarded(const char* name, const std::function<void()>& body) {
    try {
        CvGuard(name, body);
    } catch (const std::exception& e) {
        ShowDialogError(ExceptionMessage(e));
    }
}

// Runs on each show, so the product list is rebuilt and the dialog returns to the start item. The
// list must be filled before SetupItem, which looks up the item's product in it. Each entry
// carries the ProductId as its data, and only products of type "P" are offered.
void TFormItemDetails::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Guarded("FormItemDetails.FormShow: ", [&] {
        CbItem->clear();
        const TAvailShopProducts& products = AvailShopProducts();
        for (int i = 0; i < products.Count(); ++i) {
            if (products.Product(i)->ItemType == QLatin1String("P")) {
                CbItem->addItem(products.Product(i)->Description, products.Product(i)->ProductId);
            }
        }
        SetupItem(FStartIndex);
    });
}

QString TFormItemDetails::CurrentPage() const {
    return Pages->currentWidget()->objectName();
}

// Loads one cart item into the widgets of both pages and then picks the page to show. An index
// outside the cart changes nothing, which also covers an empty cart. Edits of the item shown
// before are overwritten, so callers that want to keep them save first.
void TFormItemDetails::SetupItem(int index) {
    CvGuard("FormItemDetails.SetupItem: ", [&] {
        if (index < 0 || index >= FCart.ItemCount()) {
            return;
        }
        FIndex = index;
        // The position counts from 1: index 2 of 5 items reads "3 of 5" with both arrows enabled,
        // while index 4 disables the next arrow.
        LabelPosition->setText(QString::number(index + 1) + " of " + QString::number(FCart.ItemCount()));
        BtnNext->setEnabled(index < FCart.ItemCount() - 1);
        BtnPrev->setEnabled(index > 0);
        const TCartItem& item = *FCart.Item(index);
        const TShopProduct* product = AvailShopProducts().LocateProductById(item.ProductId);
        if (!product) {
            DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                         "Unable to display item details (ItemId is not known): " +
                                             QString::number(item.ProductId),
                                         true, false);
            return;
        }
        // The Library callback may be unset and may return null. In both cases, or when the
        // picture is not found, the thumbnail stays a null pixmap, which clears the image left by
        // the previous item.
        TCvIndexFile* library = ShopHost().Library ? ShopHost().Library() : nullptr;
        TPict* pict = library ? library->GetPictList().LocatePicById(item.PictureId) : nullptr;
        QPixmap thumbnail;
        if (pict && pict->VerifyThumbnailIsLoaded()) {
            QImage image;
            pict->CopyThumbnailToBitmap(image);
            // Keeping the aspect ratio fits the picture inside the 140 by 140 label: a 200 by 100
            // thumbnail becomes 140 by 70.
            thumbnail = QPixmap::fromImage(
                image.scaled(ImagePrint->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        ImagePrint->setPixmap(thumbnail);
        ImageGift->setPixmap(thumbnail);
        EdQty->setValue(item.Qty);
        EdGiftQty->setValue(item.Qty);
        (item.Glossy ? RbGlossy : RbMatte)->setChecked(true);
        // A gift is not in the print list, so findData gives -1 and the first entry is selected
        // instead. That does no harm to a gift, because the gift page never writes the list's
        // choice back.
        const int entry = CbItem->findData(item.ProductId);
        CbItem->setCurrentIndex(entry >= 0 ? entry : (CbItem->count() > 0 ? 0 : -1));
        CbCrop->setChecked(item.Crop);
        LabelGiftItem->setText(product->Description);
        MemoGiftDescr->setPlainText(product->LongDescription);
        // Type "G" alone gets the gift page; any other type is shown as a print.
        Pages->setCurrentWidget(product->ItemType == QLatin1String("G") ? pgGiftProp : pgPictureProp);
    });
}

// Writes back only the fields of the page on show, since the widgets of the other page do not
// describe this kind of item. The cart item is changed directly, and the cart window, if there is
// one, is told to update that row.
void TFormItemDetails::SaveCurrentItemValues() {
    CvGuard("FormItemDetails.SaveCurrentItemValues: ", [&] {
        if (FIndex < 0 || FIndex >= FCart.ItemCount()) {
            return;
        }
        TCartItem& item = *FCart.Item(FIndex);
        if (Pages->currentWidget() == pgPictureProp) {
            item.Glossy = RbGlossy->isChecked();
            item.Qty = EdQty->value();
            item.Crop = CbCrop->isChecked();
            // With no print product selected, the item keeps the product it had.
            if (CbItem->currentIndex() >= 0) {
                item.ProductId = CbItem->currentData().toInt();
            }
        } else {
            item.Qty = EdGiftQty->value();
        }
        if (FormShoppingCart) {
            FormShoppingCart->UpdateCartRow(item);
        }
    });
}

// Saving comes first because SetupItem moves FIndex and refills the widgets. If the save throws,
// the move is skipped and the item stays on screen.
void TFormItemDetails::NextClick() {
    Guarded("FormItemDetails.BtnNextClick: ", [&] {
        if (FIndex < FCart.ItemCount() - 1) {
            SaveCurrentItemValues();
            SetupItem(FIndex + 1);
        }
    });
}

void TFormItemDetails::PreviousClick() {
    Guarded("FormItemDetails.BtnPrevClick: ", [&] {
        if (FIndex > 0) {
            SaveCurrentItemValues();
            SetupItem(FIndex - 1);
        }
    });
}

// The accept call stands outside the guard, so the dialog also closes after a save error has been
// shown.
void TFormItemDetails::OkClick() {
    Guarded("FormItemDetails.BtnOkClick: ", [&] { SaveCurrentItemValues(); });
    accept();
}

// Uses the product stored in the cart, so a different print chosen in the list counts only after
// it has been saved. Without an address of its own, a product with id 42 gets the shop's detail
// page with id=42 as its query.
QString TFormItemDetails::ProductPageUrl() const {
    if (FIndex < 0 || FIndex >= FCart.ItemCount()) {
        return QString();
    }
    const int id = FCart.Item(FIndex)->ProductId;
    const TShopProduct* product = AvailShopProducts().LocateProductById(id);
    if (!product) {
        return QString();
    }
    return !product->Url.isEmpty() ? product->Url
                                   : PageUrl(ShopWebServer(), QStringLiteral("/cvweb/bin/cv.dll/shopdetail"),
                                             {{QStringLiteral("id"), QString::number(id)}});
}

void TFormItemDetails::LearnMoreClick() {
    Guarded("FormItemDetails.LearnMoreClick: ", [&] {
        const QString url = ProductPageUrl();
        if (!url.isEmpty()) {
            // Only http and https addresses are opened; a product's page comes from the shop.
            OpenWebLink(url);
        }
    });
}

// Blocks until the dialog is closed. The dialog lives on the stack and refers to the cart, so the
// cart must outlive this call.
void DisplayCartItems(TShopCart& cart, int index, QWidget* parent) {
    CvGuard("DisplayCartItems: ", [&] {
        TFormItemDetails dialog(cart, index, parent);
        dialog.exec();
    });
}
