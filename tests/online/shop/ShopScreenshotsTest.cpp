// Screenshots of the cart panel with items, both pages of the item details and the five pages of
// the checkout, taken under Xvfb.
#include "ShopFixtures.h"
#include "common/Photograph.h"
#include "online/shop/FormItemDetails.h"
#include "online/shop/FormShopCheckout.h"
#include "online/shop/FormShoppingCart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include <array>

namespace {

// Takes pictures of the shop's windows in fixed states, without a shop to talk to. One test starts
// the other under Xvfb, and that one fills a cart, opens both kinds of item details and leads a
// single checkout window through its pages. The later pages are set up by hand from made-up
// replies and labels. Each name here is used by its index in the photographing test, and the whole
// list is also handed to the starting test, so order and count have to stay in step with both.
constexpr std::array<const char*, 8> kShots = {
    "shop-cart.png",
    "shop-item-details-print.png",
    "shop-item-details-gift.png",
    "shop-checkout-billing.png",
    "shop-checkout-shipping.png",
    "shop-checkout-prices.png",
    "shop-checkout-upload.png",
    "shop-checkout-completed.png",
};

class ShopScreenshotsTest : public shoptests::ShopTest {
protected:
    // Gives the picture a thumbnail drawn in memory, a plain colour with a lighter circle in the
    // middle, so that the pictures can be told apart in the screenshots.
    TPict& Picture(const QString& name, QColor colour) {
        TPict& pict = AddPicture(name);
        QImage thumb(160, 120, QImage::Format_RGB32);
        thumb.fill(colour);
        QPainter p(&thumb);
        p.setBrush(colour.lighter(160));
        p.drawEllipse(QRect(40, 20, 80, 80));
        // The painter has to finish before the image is passed on, since it is still drawing on it
        // until then.
        p.end();
        pict.UpdateThumbnailBitmap(thumb);
        return pict;
    }
};

TEST_F(ShopScreenshotsTest, PhotographsWhenRunUnderXvfb) {
    // In an ordinary test run the variable is not set and the test is skipped.
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by ShopWindowsUnderXvfb";
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TShopProduct* mug = AvailShopProducts().AddAvailItem(77, "G", "Photo mug", 99900, 89900, 0);
    mug->LongDescription =
        "A white ceramic mug, 11 oz, with your picture printed all around. Dishwasher safe.";
    // Declared before the dialogs and the checkout, which work on its cart: locals are destroyed
    // in reverse order, so the cart outlives them.
    TFormShoppingCart cart;
    FormShoppingCart = &cart;
    cart.ProductsLoaded = true;
    const TPict& a = Picture("beach.jpg", QColor(40, 120, 200));
    const TPict& b = Picture("forest.jpg", QColor(30, 140, 60));
    const TPict& c = Picture("sunset.jpg", QColor(220, 110, 40));
    cart.AddItemToCart(a.Data.picture_id, ".jpg", 4, 3);
    cart.AddItemToCart(b.Data.picture_id, ".jpg", 6, 1);
    cart.Cart.Item(1)->Glossy = false;
    cart.AddItemToCart(c.Data.picture_id, ".jpg", 77, 1);
    cart.resize(260, 420);
    testsupport::photograph(cart, kShots[0]);

    TFormItemDetails print(cart.Cart, 0);
    testsupport::photograph(print, kShots[1]);
    // Item 2 is the mug, whose type "G" leads to the gift page; item 0 above is a print.
    TFormItemDetails gift(cart.Cart, 2);
    testsupport::photograph(gift, kShots[2]);

    TFormShopCheckout checkout;
    checkout.SetCart(&cart.Cart);
    checkout.show();
    // The billing page is filled in completely before BtnNextClick, which has to lead on to the
    // shipping page for the next picture.
    checkout.FormShow();
    checkout.Bill.First->setText("Ann");
    checkout.Bill.Last->setText("Lee");
    checkout.Bill.Street->setText("1 Main St");
    checkout.Bill.City->setText("Portland");
    checkout.Bill.State->setCurrentIndex(checkout.Bill.State->findData("OR"));
    checkout.Bill.Zip->setText("97201");
    checkout.EdCardHolder->setText("Ann Lee");
    checkout.EdCardNumber->setText("4111 1111 1111 1111");
    testsupport::photograph(checkout, kShots[3]);
    checkout.show();
    checkout.BtnNextClick();
    checkout.CbSelectShipTo->setCurrentIndex(1);
    checkout.SelectShipToChange();
    testsupport::photograph(checkout, kShots[4]);

    checkout.show();
    // Stands in for the shop's answer to the price check. The figures agree with each other: for
    // Ground 13.16 + 0.95 + 4.94 - 5 = 14.05, for the air method 13.16 + 0.95 + 12.50 - 5 = 21.61.
    checkout.PreOrder.SetXML(
        "<ROOT><OrderTotals Tax=\"0.95\" SubTotal=\"13.16\" certdisc=\"-5\" OrderTotal=\"14.05\"/>"
        "<ShipMethods><M type=\"Ground\" Cost=\"4.94\" tax=\"0.95\" subtotal=\"13.16\" "
        "ordertotal=\"14.05\" certdisc=\"-5\"/><M type=\"Two-day air\" Cost=\"12.5\" tax=\"0.95\" "
        "subtotal=\"13.16\" ordertotal=\"21.61\" certdisc=\"-5\"/></ShipMethods></ROOT>");
    checkout.Pages->setCurrentWidget(checkout.OrderStatus);
    checkout.ResetSteps(2);
    // The total fields count as not valid while the list of methods is refilled, and become valid
    // again once RecomputeTotals has run for the chosen method. The entries are in the order of
    // the M elements, so index 0 is Ground.
    checkout.SetTotalFieldsValid(false);
    checkout.CbShipMethod->clear();
    checkout.CbShipMethod->addItems({"Ground  ($4.94)", "Two-day air  ($12.50)"});
    checkout.CbShipMethod->setCurrentIndex(0);
    checkout.RecomputeTotals();
    checkout.SetTotalFieldsValid(true);
    checkout.BtnNext->setText("Place Order");
    testsupport::photograph(checkout, kShots[5]);

    checkout.show();
    checkout.Pages->setCurrentWidget(checkout.FinalizeOrderPage);
    checkout.BtnNext->setEnabled(false);
    checkout.BtnBack->setEnabled(false);
    checkout.LabelInfo->setText("Sending images (1 of 2).");
    checkout.LabelTask->setText("Sending: beach.jpg");
    checkout.LabelFileSize->setText("1.2 MB");
    QImage preview;
    // The cast is needed because a is a const reference; the picture itself was returned by
    // Picture as non-const.
    const_cast<TPict&>(a).CopyThumbnailToBitmap(preview);
    // Keeps the proportions: an image of 160 by 120 becomes 120 by 90.
    checkout.ImagePreview->setPixmap(QPixmap::fromImage(preview.scaled(120, 120, Qt::KeepAspectRatio)));
    checkout.ImagePreview->show();
    checkout.LabelFileSize->show();
    checkout.Progress->setValue(40);
    testsupport::photograph(checkout, kShots[6]);

    checkout.show();
    // Set by hand, as no order was placed, and before the call that shows the closing page.
    checkout.OrderNum = "5150";
    checkout.DisplayFinalizeSuccess();
    testsupport::photograph(checkout, kShots[7]);
    // The cart is a local variable, so the global must not keep pointing at it after the test.
    FormShoppingCart = nullptr;
    QLocale::setDefault(QLocale::c());
}

TEST(ShopScreenshotsUnderXvfb, ShopWindowsUnderXvfb) {
    // The test is named by text, which the compiler does not check: renaming the class or the test
    // above means changing it here too.
    testsupport::photographUnderXvfb("ShopScreenshotsTest.PhotographsWhenRunUnderXvfb", kShots);
}

} // namespace
