// The cart panel and the item details: duplicates, the empty cart, unknown products, finishes of
// a mixed selection, pictures that left the library, small images, and editing items one by one.
#include "online/shop/FormShoppingCart.h"
#include "Library/Utils/system/Branding.h"
#include "ShopFixtures.h"
#include "online/shop/FormItemDetails.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>

namespace {

using dialogfixtures::WhenShown;
using shoptests::Rows;

// Drives the cart panel and the item details dialog, and checks the outcome in up to three places:
// the cart in memory, the grid's cells and the rows of shop_carts. The base fixture provides the
// database, the pictures and the product list, so the panel is built after it and destroyed before
// it is torn down. Tests that edit through the dialog open it on the panel's own cart, so what it
// saves can be read back from the panel once the dialog is gone.
class FormShoppingCartTest : public shoptests::ShopTest {
protected:
    // The base class goes first because it opens the library database and fills the product list.
    // The global FormShoppingCart gets the same panel, so code that goes through the global works
    // on the cart the test looks at.
    void SetUp() override {
        ShopTest::SetUp();
        Panel = std::make_unique<TFormShoppingCart>();
        FormShoppingCart = Panel.get();
        // The test's product list stands for the one the library would bring.
        Panel->ProductsLoaded = true;
    }
    // Reverse order of SetUp: the panel goes before the base class restores the shop host and
    // takes down the program state.
    void TearDown() override {
        Panel.reset();
        ShopTest::TearDown();
    }
    // A missing grid item and an empty text both give "", so an empty result does not prove that
    // the cell exists. The tests read Qt::UserRole + 1 for the second text of a cell: the finish
    // in column 0, the price note in column 2.
    QString Cell(int row, int column, int role = Qt::DisplayRole) const {
        QTableWidgetItem* item = Panel->Grid->item(row, column);
        return item ? item->data(role).toString() : QString();
    }
    // Reads the table rather than the cart in memory, so it shows only what was really saved. A
    // line is sequence, product, quantity, glossy, crop: "1|4|3|1|1" is item 1, product 4, three
    // copies, glossy and cropped.
    QStringList StoredRows() const {
        return Rows("select item_seq, item_id, qty, glossy, crop from shop_carts order by item_seq", 5);
    }
    std::unique_ptr<TFormShoppingCart> Panel;
};

TEST_F(FormShoppingCartTest, DuplicateYesSumsNoAddsAndBothSurviveAReload) {
    const TPict& pict = AddPicture("a.jpg");
    Panel->AddItemToCart(pict.Data.picture_id, ".jpg", 4, 1);
    // One answer per question, in this order: the second add gets Yes and gives 1 + 2 = 3 in the
    // same row, the third gets No and becomes a row of its own. The first add finds no match and
    // uses no answer.
    Boxes.YesNoCancel = {ynYes, ynNo};
    Panel->AddItemToCart(pict.Data.picture_id, ".jpg", 4, 2);
    EXPECT_TRUE(
        Boxes.Shown.back().startsWith("Already in cart: The picture \"a.jpg\" is already in your cart"));
    EXPECT_EQ(StoredRows(), QStringList{"1|4|3|1|1"});
    Panel->AddItemToCart(pict.Data.picture_id, ".jpg", 4, 1);
    EXPECT_EQ(StoredRows(), (QStringList{"1|4|3|1|1", "2|4|1|1|1"}));

    // This panel has only the table to go by: the two rows of one picture and product must come
    // back as two items, not merged into one of quantity 4.
    TFormShoppingCart reloaded;
    reloaded.LoadCart();
    ASSERT_EQ(reloaded.Cart.ItemCount(), 2);
    EXPECT_EQ(reloaded.Cart.Item(0)->Qty, 3);
    EXPECT_EQ(reloaded.Cart.Item(1)->Qty, 1);
    EXPECT_EQ(reloaded.Grid->rowCount(), 2);
}

TEST_F(FormShoppingCartTest, EmptyCartUnknownProductAndPricesShown) {
    // An empty cart still shows one blank row, so the grid's row count is not the number of items.
    EXPECT_EQ(Panel->Grid->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), "");
    EXPECT_EQ(Panel->LabelSubTotalAmt->text(), "$0.00");
    EXPECT_FALSE(Panel->BtnPlaceOrder->isEnabled());
    EXPECT_FALSE(Panel->ActRemoveAll->isEnabled());

    const TPict& a = AddPicture("a.jpg");
    const TPict& b = AddPicture("b.jpg");
    // Prices are in ten-thousandths of a dollar: 2.99 plain, 2.49 for subscribers, 1.99 on sale.
    AvailShopProducts().AddAvailItem(900, "P", "Sale 8x10", 29900, 24900, 19900);
    Panel->AddItemToCart(a.Data.picture_id, ".jpg", 900, 2);
    Panel->AddItemToCart(b.Data.picture_id, ".jpg", 31337, 1);
    // Set before the last add, so the totals checked below are a subscriber's. The sale item keeps
    // its sale price and the unknown product counts as nothing: 2 x 1.99 + 0 + 0.24 = 4.22.
    Subscriber = true;
    Panel->AddItemToCart(b.Data.picture_id, ".jpg", 4, 1);
    EXPECT_EQ(Cell(0, 0), "Sale 8x10");
    EXPECT_EQ(Cell(0, 0, Qt::UserRole + 1), "Glossy - Crop");
    EXPECT_EQ(Cell(0, 2), "$1.99 ea.");
    EXPECT_EQ(Cell(0, 2, Qt::UserRole + 1), " (Sale)");
    EXPECT_EQ(Cell(1, 0), "<Unknown product>");
    EXPECT_EQ(Cell(1, 2), "??");
    EXPECT_EQ(Cell(2, 2), "$0.24");
    EXPECT_EQ(Cell(2, 2, Qt::UserRole + 1), " (Sub.)");
    EXPECT_EQ(Panel->LabelSubTotalAmt->text(), "$4.22");
    EXPECT_TRUE(Panel->BtnPlaceOrder->isEnabled());
}

TEST_F(FormShoppingCartTest, MixedFinishesCheckNeitherAndChoosingOneRewritesTheRows) {
    const TPict& a = AddPicture("a.jpg");
    const TPict& b = AddPicture("b.jpg");
    Panel->AddItemToCart(a.Data.picture_id, ".jpg", 4, 1);
    Panel->AddItemToCart(b.Data.picture_id, ".jpg", 4, 1);
    // Changed in memory only. The selection now differs in finish but agrees on crop, so neither
    // finish may be checked while crop still is.
    Panel->Cart.Item(1)->Glossy = false;
    Panel->Grid->selectAll();
    Panel->UpdateFinishEntries();
    EXPECT_TRUE(Panel->PopGlossy->isEnabled());
    EXPECT_FALSE(Panel->PopGlossy->isChecked());
    EXPECT_FALSE(Panel->PopMatte->isChecked());
    EXPECT_TRUE(Panel->PopCrop->isChecked());

    // Selected anew before each setter, so that both rows are its target whatever the call before
    // did to the selection.
    Panel->Grid->selectAll();
    Panel->SetSelectedGlossy(false);
    Panel->Grid->selectAll();
    Panel->SetSelectedCrop(false);
    EXPECT_EQ(StoredRows(), (QStringList{"1|4|1|0|0", "2|4|1|0|0"}));
    EXPECT_EQ(Cell(0, 0, Qt::UserRole + 1), "Matte - Fit");
}

TEST_F(FormShoppingCartTest, APictureThatLeftTheLibraryLeavesAtTheNextRefresh) {
    const TPict& a = AddPicture("a.jpg");
    TPict& b = AddPicture("b.jpg");
    Panel->AddItemToCart(a.Data.picture_id, ".jpg", 4, 1);
    Panel->AddItemToCart(b.Data.picture_id, ".jpg", 4, 1);
    // The item is still in the cart at this point; the refresh has to remove it from memory and
    // from the table, not merely leave its row out of the grid.
    b.SetDeleted(true);
    Panel->RefreshCartGrid();
    EXPECT_EQ(Panel->Cart.ItemCount(), 1);
    EXPECT_EQ(StoredRows(), QStringList{"1|4|1|1|1"});

    Panel->ActSmallImages->setChecked(true);
    EXPECT_EQ(Panel->Grid->rowHeight(0), 30);
    EXPECT_EQ(Panel->Grid->columnWidth(3), 60);
    Panel->ActSmallImages->setChecked(false);
    EXPECT_EQ(Panel->Grid->rowHeight(0), 60);
    EXPECT_EQ(Panel->Grid->columnWidth(3), 82);
}

TEST_F(FormShoppingCartTest, ItemDetailsMoveSaveAndDiscard) {
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}) {
        Panel->AddItemToCart(AddPicture(name).Data.picture_id, ".jpg", 4, 1);
    }
    {
        // The index counts from 0 and the label from 1, so index 2 reads "3 of 5".
        TFormItemDetails details(Panel->Cart, 2);
        details.show();
        EXPECT_EQ(details.LabelPosition->text(), "3 of 5");
        EXPECT_TRUE(details.BtnNext->isEnabled());
        EXPECT_TRUE(details.BtnPrev->isEnabled());
        EXPECT_EQ(details.CurrentPage(), "pgPictureProp");
        details.CbItem->setCurrentIndex(details.CbItem->findText("8x10 Print"));
        details.EdQty->setValue(4);
        // Moving on saves the item being left, so the new product and quantity of item 3 are kept
        // even though the dialog is closed with reject later. The second step reaches the last
        // item.
        details.NextClick();
        details.NextClick();
        EXPECT_EQ(details.LabelPosition->text(), "5 of 5");
        EXPECT_FALSE(details.BtnNext->isEnabled());
        details.RbMatte->setChecked(true);
        details.EdQty->setValue(9);
        details.reject(); // Close: the shown item's changes go
    }
    EXPECT_EQ(Panel->Cart.Item(2)->ProductId, 6);
    EXPECT_EQ(Panel->Cart.Item(2)->Qty, 4);
    EXPECT_EQ(Panel->Cart.Item(4)->Qty, 1);
    EXPECT_TRUE(Panel->Cart.Item(4)->Glossy);
    EXPECT_EQ(StoredRows()[2], "3|6|4|1|1");
    {
        TFormItemDetails details(Panel->Cart, 0);
        details.show();
        EXPECT_FALSE(details.BtnPrev->isEnabled());
        details.CbCrop->setChecked(false);
        details.OkClick();
    }
    EXPECT_EQ(StoredRows()[0], "1|4|1|1|0");
    // The dialogs were given the cart, not the panel, so the grid is rebuilt before its cells are
    // read.
    Panel->RefreshCartGrid();
    EXPECT_EQ(Cell(2, 0), "8x10 Print");
    EXPECT_EQ(Cell(2, 2), "$2.99 ea.");
}

TEST_F(FormShoppingCartTest, ItemDetailsOfAGiftAndOfAnUnknownProduct) {
    TShopProduct* mug = AvailShopProducts().AddAvailItem(77, "G", "Photo mug", 99900, 89900, 0);
    mug->LongDescription = "A white mug with your picture.";
    const TPict& a = AddPicture("a.jpg");
    Panel->AddItemToCart(a.Data.picture_id, ".jpg", 77, 2);
    Panel->AddItemToCart(a.Data.picture_id, ".jpg", 31337, 1);
    {
        TFormItemDetails details(Panel->Cart, 0);
        details.show();
        EXPECT_EQ(details.CurrentPage(), "pgGiftProp");
        EXPECT_EQ(details.LabelGiftItem->text(), "Photo mug");
        EXPECT_EQ(details.MemoGiftDescr->toPlainText(), "A white mug with your picture.");
        EXPECT_TRUE(details.MemoGiftDescr->isReadOnly());
        EXPECT_EQ(details.EdGiftQty->value(), 2);
        EXPECT_EQ(details.ProductPageUrl(),
                  "https://" + BrandingRecord().ShopServerHost + "/cvweb/bin/cv.dll/shopdetail?id=77");
        details.EdGiftQty->setValue(3);
        // Leaving the gift saves its quantity of 3. The next item's product is unknown, which
        // brings up the error box, yet the dialog still moves to that position.
        details.NextClick();
        EXPECT_EQ(Boxes.Shown.back(), "Error: Unable to display item details (ItemId is not known): 31337");
        EXPECT_EQ(details.LabelPosition->text(), "2 of 2");
    }
    EXPECT_EQ(Panel->Cart.Item(0)->Qty, 3);
}

} // namespace
