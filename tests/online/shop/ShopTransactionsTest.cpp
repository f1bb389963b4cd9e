// The checkout's requests against a fake shop on 127.0.0.1 over TLS: addresses, fields, the
// product download and when it is saved, the pre-order, placing the order, which pictures go up,
// cancelling, the refused card and the finalize step.
#include "Library/Utils/system/Branding.h"
#include "ShopFixtures.h"
#include "common/PackedField.h"
#include "online/shop/FormShopCheckout.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <thread>

namespace {

using shoptests::Posts;
using shoptests::Rows;

// Decimal prices as the shop sends them. One test swaps 2.99 for another price, so that text must
// stay unique to the second product.
const QByteArray kProducts =
    "<AMPRODUCTS SaleDate=\"0\"><Products>"
    "<P itemid=\"4\" descr=\"4x6 Print\" price=\"0.39\" subprice=\"0.24\" itemtype=\"P\"/>"
    "<P itemid=\"6\" descr=\"8x10 Print\" price=\"2.99\" subprice=\"2.49\" itemtype=\"P\"/>"
    "</Products></AMPRODUCTS>";
// The order total of 0.78 differs from both shipping methods' totals, which lets a test see which
// of them reaches the cart: Ground's 12.5 becomes 125000.
const QByteArray kPreOrder =
    "<ROOT><OrderTotals Tax=\"0\" SubTotal=\"0.78\" OrderTotal=\"0.78\"/><ShipMethods>"
    "<M type=\"Ground\" Cost=\"3\" tax=\"0.2\" subtotal=\"0.78\" ordertotal=\"12.5\" certdisc=\"0\"/>"
    "<M type=\"Air\" Cost=\"9\" tax=\"0.2\" subtotal=\"0.78\" ordertotal=\"18.5\" certdisc=\"0\"/>"
    "</ShipMethods></ROOT>";

// Each test starts with a running fake shop and a checkout window bound to an empty cart. Tests
// call the window's Send methods directly, then look at three things: the requests the shop
// received, the message boxes shown and the window's own state.
class ShopTransactionsTest : public shoptests::ShopTest {
protected:
    void SetUp() override {
        ShopTest::SetUp();
        StartShop();
        Checkout = std::make_unique<TFormShopCheckout>();
        // The window works on this very cart through the pointer, so tests can read results such
        // as Cart.Total directly. The cart must outlive the window.
        Checkout->SetCart(&Cart);
        // The upload waits through this hook. An empty one makes the waits take no time, and a
        // test can put its own here to act at a chosen pause.
        Checkout->UploadTiming.Pause = [](int) {};
        // A fixed day number, so the date given to a downloaded list can be compared exactly.
        Checkout->Today = [] { return 46000.0; };
    }
    void TearDown() override {
        // The window goes first, while the cart and whatever the base fixture set up still exist.
        Checkout.reset();
        ShopTest::TearDown();
    }
    // Two prints of two pictures; the second picture is the one the shop holds.
    void FillCart() {
        // The last two arguments are the size and CRC that the shop's list of held pictures is
        // compared with. The negative CRC makes sure that the sign survives the trip through text.
        TPict& a = AddPicture("a.jpg", 1000, 11);
        TPict& b = AddPicture("b.jpg", 2000, -22);
        Cart.AddItem(4, 1, a.Data.picture_id, ".jpg", "", 0, true)->ItemSeq = 1;
        Cart.AddItem(4, 1, b.Data.picture_id, ".jpg", "", 0, true)->ItemSeq = 2;
        // 12.50 in ten-thousandths. Tests that skip the pre-order still need a total for the
        // finalize step to send.
        Cart.Total = 125000;
        A = &a;
        B = &b;
    }
    // The argument goes in as raw XML, so it must be a run of P elements, or empty when the shop
    // holds no pictures.
    QByteArray Placed(const QString& existing) {
        return ("<ROOT><PlacedOrder Status=\"OK\" OrderNum=\"5150\" OrderId=\"{0RDER}\"/><ExistingPics>" +
                existing + "</ExistingPics></ROOT>")
            .toUtf8();
    }
    // Size and CRC are arguments rather than read from the picture, so that a test can make the
    // shop's copy differ from the local one.
    static QString Existing(const TPict& p, qint64 size, qint32 crc) {
        return "<P picid=\"" + GuidToString(p.Data.picture_id) + "\" fsize=\"" + QString::number(size) +
               "\" crc=\"" + QString::number(crc) + "\"/>";
    }

    TShopCart Cart;
    std::unique_ptr<TFormShopCheckout> Checkout;
    // Null until FillCart runs. The pictures are not owned here.
    TPict* A = nullptr;
    TPict* B = nullptr;
};

TEST_F(ShopTransactionsTest, AddressesOfTheRequests) {
    RegSettings->WebServer = "shop.example.org";
    // A host without a scheme gets https in front.
    EXPECT_EQ(ShopTxnPrefix(), "https://shop.example.org");
    RegSettings->WebServer = "http://127.0.0.1:8080";
    // An address that names its own scheme is used as it is, and plain http passes here because it
    // points to this computer.
    EXPECT_EQ(ShopTxnPrefix(), "http://127.0.0.1:8080");
    // A plain-http override to another computer would send the card in the clear: refused.
    RegSettings->WebServer = "http://shop.example.org";
    EXPECT_ANY_THROW(ShopTxnPrefix());
    RegSettings->WebServer.clear();
    // With no override, the host comes from the branding record.
    EXPECT_EQ(ShopTxnPrefix(), "https://" + BrandingRecord().ShopServerHost);
    // The requests below must reach the fake shop again, so its address has to be back before the
    // first of them.
    RegSettings->WebServer = Service->Host();

    FillCart();
    Service->Reply("preorder", kPreOrder);
    Service->Reply("placeorder", Placed(QString()));
    Service->Reply("finalizeorder",
                   "<ROOT><PlacedOrder Status=\"OK\" OrderNum=\"5150\" OrderId=\"{0RDER}\"/></ROOT>");
    // The three steps run in checkout order. The upload needs the order id that the reply to
    // placing the order brought, which is why the uploads below carry {0RDER}.
    ASSERT_TRUE(Checkout->SendPreOrder());
    ASSERT_TRUE(Checkout->SendPlaceOrder());
    ASSERT_TRUE(Checkout->SendImages());
    const auto pre = Posts(*Service, "preorder");
    ASSERT_EQ(pre.size(), 1u);
    EXPECT_EQ(pre[0].Path, "/cvweb/sbin/amshop.dll/preorder");
    const auto uploads = Posts(*Service, "uploadorderpic");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].Path, "/cvweb/bin/sync.dll/uploadorderpic");
    // The upload's parameters travel in the address, and their order is checked as well as their
    // names.
    EXPECT_EQ(uploads[0].QueryKeys(), (QStringList{"userid", "orderid", "pictid", "auth"}));
    EXPECT_EQ(uploads[0].Param("pictid"), GuidToString(Unpacked(A->Data.picture_id)));
    EXPECT_EQ(uploads[0].Param("orderid"), "{0RDER}");
}

TEST_F(ShopTransactionsTest, ProductDownloadSavesWhenChangedOrFirstOfTheDay) {
    // The root element's name is in lower case here and must still be accepted. Both tags are
    // changed, or the reply would not be well-formed.
    Service->Reply(
        "getproducts",
        QByteArray(kProducts).replace("<AMPRODUCTS", "<amproducts").replace("</AMPRODUCTS", "</amproducts"));
    ASSERT_TRUE(Checkout->GetProductListFromWeb());
    const FakeRequest sent = Posts(*Service, "getproducts").back();
    EXPECT_EQ(sent.Files.count("userid"), 1u);
    EXPECT_EQ(sent.Files.count("amver"), 1u);
    EXPECT_EQ(sent.Files.count("oem"), 0u); // an empty OEM code is left out
    EXPECT_EQ(AvailShopProducts().Count(), 2);
    // The date comes from the Today hook, not from the reply, whose SaleDate is 0.
    EXPECT_EQ(AvailShopProducts().ListDate, 46000.0);
    EXPECT_EQ(Rows("select product_id, price from shop_products order by item_seq", 2),
              (QStringList{"4|0.39", "6|2.99"}));
    EXPECT_GT(LibraryDb->LastProductRefreshDt, 0);

    // The same list later that day writes nothing.
    LibraryDb->NdxDb->ExecSQL("delete from shop_products where product_id = 6");
    // Row 6 was deleted behind the program's back. A second save would bring it back, so its
    // absence proves that nothing was written.
    ASSERT_TRUE(Checkout->GetProductListFromWeb());
    EXPECT_EQ(Rows("select product_id from shop_products", 1), QStringList{"4"});
    // A changed price does.
    Service->Reply("getproducts", QByteArray(kProducts).replace("2.99", "3.49"));
    // Row 6 is back along with its new price, so a change rewrites the whole list and not just the
    // product that changed.
    ASSERT_TRUE(Checkout->GetProductListFromWeb());
    EXPECT_EQ(Rows("select product_id, price from shop_products order by item_seq", 2),
              (QStringList{"4|0.39", "6|3.49"}));

    // No products: the list and the table stay.
    Service->Reply("getproducts", "<AMPRODUCTS><Products/></AMPRODUCTS>");
    // An empty list counts as a failure, so a bad reply from the shop cannot wipe out the products
    // on hand.
    EXPECT_FALSE(Checkout->GetProductListFromWeb());
    EXPECT_EQ(AvailShopProducts().Count(), 2);
    EXPECT_EQ(Rows("select product_id from shop_products", 1).size(), 2);
    EXPECT_EQ(Boxes.Shown.back(), "Error: Error retrieving product list from " + BrandingRecord().ServerHost);

    // A reply that is no product list at all is reported as a communication failure, and the
    // message names the address in use rather than the branding host.
    Service->Reply("getproducts", "<html>maintenance</html>");
    EXPECT_FALSE(Checkout->GetProductListFromWeb());
    EXPECT_EQ(Boxes.Shown.back(),
              "Error: Unable to communicate with: " + Service->Host() + "\r\nPlease try again later.");
}

TEST_F(ShopTransactionsTest, UntrustedCertificateEndsTheRequest) {
    // Without the test's CA file, the fake shop's certificate has no known issuer, so the TLS
    // handshake must fail.
    SetHttpTestCaFile(QString());
    // A good reply is waiting, so the certificate is the one thing that can make the download
    // fail.
    Service->Reply("getproducts", kProducts);
    EXPECT_FALSE(Checkout->GetProductListFromWeb());
    EXPECT_TRUE(Boxes.Shown.back().startsWith("Error: Unable to communicate with: "));
    // The 14 products are those present before any download. The two in the reply must not have
    // replaced them.
    EXPECT_EQ(AvailShopProducts().Count(), 14);
}

TEST_F(ShopTransactionsTest, PreOrderRepliesAndTheCartTextAsSent) {
    FillCart();
    Cart.Order.Card.CardNumber = "4111111111111111";
    // A Status of OK is still no pre-order: without totals the reply is refused, and its text is
    // quoted in the message.
    Service->Reply("preorder", FakeStatus("OK"));
    EXPECT_FALSE(Checkout->SendPreOrder());
    EXPECT_FALSE(Checkout->PreOrder.Verified);
    EXPECT_EQ(Boxes.Shown.back(),
              "Error computing order: Unable to process response for PreOrderAction. \r\n(HTML=" +
                  QString::fromUtf8(FakeStatus("OK")) + ")");
    EXPECT_EQ(Checkout->CurrentPage(), "ShipInfo");
    const FakeRequest sent = Posts(*Service, "preorder").back();
    // The text is built again after the reply and must equal what was sent, so this also relies on
    // a failed pre-order leaving the cart as it was.
    EXPECT_EQ(QString::fromUtf8(sent.Files.at("shopcart")), Cart.GetXML());
    EXPECT_EQ(QString::fromUtf8(sent.Files.at("usec")), "SCRAMBLED-SEC");

    // When the reply carries its own error text, the user sees that alone, without the raw reply.
    Service->Reply("preorder", "<ROOT ErrorMsg=\"Cannot ship there\"/>");
    EXPECT_FALSE(Checkout->SendPreOrder());
    EXPECT_EQ(Boxes.Shown.back(), "Error: Cannot ship there");

    Service->Reply("preorder",
                   "<ROOT><OrderTotals Tax=\"0.1\" SubTotal=\"0.78\" OrderTotal=\"0.88\"/></ROOT>");
    ASSERT_TRUE(Checkout->SendPreOrder());
    // With no shipping methods the box still gets one entry, but there is no method behind it, so
    // SelectedShipMethod gives null and callers must allow for that. The cart then takes the
    // order's own total: 0.88 becomes 8800.
    EXPECT_EQ(Checkout->CbShipMethod->count(), 1);
    EXPECT_EQ(Checkout->CbShipMethod->currentText(), "No shipping charges");
    EXPECT_EQ(Cart.Total, 8800);
    EXPECT_EQ(Checkout->SelectedShipMethod(), nullptr);

    Service->Reply("preorder", kPreOrder);
    ASSERT_TRUE(Checkout->SendPreOrder());
    EXPECT_TRUE(Checkout->PreOrder.Verified);
    EXPECT_EQ(Checkout->BtnNext->text(), "Place Order");
    // The second entry shows its cost with two decimals, 9 as $9.00, while the first method
    // supplies the cart's total of 12.50.
    EXPECT_EQ(Checkout->CbShipMethod->itemText(1), "Air  ($9.00)");
    EXPECT_EQ(Cart.Total, 125000);
}

TEST_F(ShopTransactionsTest, PlaceOrderUploadsOnlyWhatTheShopLacksThenFinalizes) {
    FillCart();
    // The size and CRC are what the shop claims to hold for the second picture. The first is not
    // listed in any case, so it goes up each time: 1 means it went alone, 2 means both went.
    struct Case {
        const char* name;
        qint64 sizeOfB;
        qint32 crcOfB;
        int uploads;
    } cases[] = {
        {"b held unchanged", 2000, -22, 1},
        {"b's size changed", 2001, -22, 2},
        {"b's CRC changed", 2000, 5, 2},
    };
    for (const Case& c : cases) {
        // The service keeps its requests from one case to the next, so uploads are counted as a
        // difference.
        const std::size_t before = Posts(*Service, "uploadorderpic").size();
        Service->Reply("placeorder", Placed(Existing(*B, c.sizeOfB, c.crcOfB)));
        Service->Reply("finalizeorder",
                       "<ROOT><PlacedOrder Status=\"OK\" OrderNum=\"5150\" OrderId=\"{0RDER}\"/></ROOT>");
        ASSERT_TRUE(Checkout->SendPlaceOrder()) << c.name;
        ASSERT_TRUE(Checkout->SendImages()) << c.name;
        EXPECT_EQ(Posts(*Service, "uploadorderpic").size() - before, static_cast<std::size_t>(c.uploads))
            << c.name;
        // The cart is shared by the cases. The first one sets the flag, so the later ones also
        // prove that it is cleared again once the shop's copy no longer matches.
        EXPECT_EQ(Cart.Item(1)->AlreadyOnServer, c.uploads == 1) << c.name;
        EXPECT_EQ(Checkout->CurrentPage(), "OrderCompleted") << c.name;
    }
    const FakeRequest finalize = Posts(*Service, "finalizeorder").back();
    // The total is turned back into a decimal without trailing zeros: 125000 is sent as 12.5.
    EXPECT_EQ(QString::fromUtf8(finalize.Files.at("totalamt")), "12.5");
    EXPECT_EQ(QString::fromUtf8(finalize.Files.at("ordernum")), "5150");

    // Every picture held: nothing goes up, the finalize follows at once.
    const std::size_t before = Posts(*Service, "uploadorderpic").size();
    // Both entries carry the sizes and CRCs given in FillCart, so neither picture needs sending.
    Service->Reply("placeorder", Placed(Existing(*A, 1000, 11) + Existing(*B, 2000, -22)));
    ASSERT_TRUE(Checkout->SendPlaceOrder());
    ASSERT_TRUE(Checkout->SendImages());
    EXPECT_EQ(Posts(*Service, "uploadorderpic").size(), before);
    EXPECT_EQ(Checkout->OrderNum, "5150");
}

TEST_F(ShopTransactionsTest, FailuresOfPlacingTheOrder) {
    FillCart();
    // OK in a Status is not a placed order. The user is told that the card was not charged,
    // followed by the raw reply.
    Service->Reply("placeorder", FakeStatus("OK"));
    EXPECT_FALSE(Checkout->SendPlaceOrder());
    EXPECT_TRUE(Boxes.Shown.back().contains(
        "Your card was not charged and the order will not be sent.\r\n(HTML=<Status"));
    EXPECT_EQ(Checkout->CurrentPage(), "ShipInfo");

    // Disabled by hand, so that the check below can see the card error switch it on again for
    // another try.
    Checkout->BtnNext->setEnabled(false);
    Service->Reply("placeorder",
                   "<ROOT><PlacedOrder Status=\"CardError\" ErrorMsg=\"Expired card\"/></ROOT>");
    EXPECT_FALSE(Checkout->SendPlaceOrder());
    EXPECT_EQ(Boxes.Shown.back(),
              "Credit Card Error: There is an error with your credit card information.  Your order "
              "was not placed.\r\nExpired card");
    // A card error leads to the billing page, where the card can be corrected, while the
    // unreadable reply above led back to the shipping page.
    EXPECT_EQ(Checkout->CurrentPage(), "BillingInfo");
    EXPECT_TRUE(Checkout->BtnNext->isEnabled());

    // A well-formed reply without a PlacedOrder element is an error too.
    Service->Reply("placeorder", "<ROOT/>");
    EXPECT_FALSE(Checkout->SendPlaceOrder());
    EXPECT_TRUE(Boxes.Shown.back().startsWith("Error: Error with response from Corvane server."));
    // Covers all three failures: an order that was not placed must not be finalized.
    EXPECT_TRUE(Posts(*Service, "finalizeorder").empty());
}

TEST_F(ShopTransactionsTest, UploadFailureAndCancelCloseWithoutFinalizing) {
    FillCart();
    Service->Reply("placeorder", Placed(QString()));
    // The order itself is accepted, so the failure comes from the first picture's upload.
    Service->Reply("uploadorderpic", FakeStatus("FAIL", "disk full"));
    ASSERT_TRUE(Checkout->SendPlaceOrder());
    Checkout->SendImages();
    EXPECT_TRUE(
        Boxes.Shown.back().startsWith("Error: Error uploading images: (SendNextFile) Cv Server error"));
    // The message is built in layers: the step, the sender's error, the server's own text and last
    // the outcome for the order.
    EXPECT_TRUE(Boxes.Shown.back().endsWith("disk full\r\nOrder was not placed."));

    // Cancelled after the last picture went up: the cancel text.
    Service->Reply("uploadorderpic", FakeStatus("OK"));
    ASSERT_TRUE(Checkout->SendPlaceOrder());
    int pauses = 0;
    Checkout->UploadTiming.Pause = [&](int ms) {
        // The counter rises just for pauses of 50 ms, because the left side is tested first. The
        // cart holds two pictures, so the second such pause comes after both have gone up.
        if (ms == 50 && ++pauses == 2) {
            Checkout->CancelRequested = true;
            // Held until the window has asked the thread to stop.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // If the upload thread went on at once, it could end before the window acted on the
            // cancel, and the upload would look complete. The ten-second limit keeps a missing
            // stop request from hanging the test.
            while (!Checkout->UploadStopAsked() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
        }
    };
    Checkout->SendImages();
    EXPECT_EQ(Boxes.Shown.back(), "Error: User cancelled order during image upload.  Order was not placed.");

    // Cancelled while a picture is on its way: the aborted request's error wins.
    ASSERT_TRUE(Checkout->SendPlaceOrder());
    // The stalled request stays open, so the 500 ms pause sets the cancel while the first picture,
    // a.jpg, is still being sent. That is why the error names it.
    Service->Stall("uploadorderpic");
    Checkout->UploadTiming.Pause = [&](int ms) {
        if (ms == 500) {
            Checkout->CancelRequested = true;
        }
    };
    Checkout->SendImages();
    // Released after SendImages has returned. Any earlier, the upload could finish normally and
    // the cancel would no longer meet an open request.
    Service->ReleaseStall();
    EXPECT_TRUE(Boxes.Shown.back().startsWith("Error: Error uploading images: Error uploading file: a.jpg"))
        << Boxes.Shown.back().toStdString();
    // None of the three runs, one failed and two cancelled, may reach the finalize step.
    EXPECT_TRUE(Posts(*Service, "finalizeorder").empty());
}

} // namespace
