// The checkout's pages: states and countries, the billing checks, the totals with a certificate,
// closing after an order, and the remembered addresses with their table.
#include "online/shop/FormShopCheckout.h"
#include "ShopFixtures.h"
#include "online/shop/FormShoppingCart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace {

using shoptests::Rows;

// Drives the checkout window over a local cart, opening and closing the same window repeatedly as
// a user would. PassBilling clicks through the first page, and LeaveShipping runs the second
// page's check and history update directly, so no prices are requested. Results are read from the
// widgets, the cart, the messages in Boxes.Shown and the rows of shop_addresses and shop_carts.
// Several tests depend on Close, which writes the addresses and wipes the card data, before the
// next Open loads what was remembered.
class FormShopCheckoutTest : public shoptests::ShopTest {
protected:
    void SetUp() override {
        ShopTest::SetUp();
        Checkout = std::make_unique<TFormShopCheckout>();
        Checkout->SetCart(&Cart);
    }
    void TearDown() override {
        // Destroyed here because members outlive TearDown: left to the destructor, the window
        // would go only after the base class has taken down its set-up.
        Checkout.reset();
        ShopTest::TearDown();
    }
    void Open() {
        // The window has to be shown for the isVisible checks, which are false for any widget in a
        // hidden window.
        Checkout->show();
        Checkout->FormShow();
    }
    void Close() { Checkout->reject(); }
    static void Fill(TShopAddressFields& f, const QString& first, const QString& street) {
        // Leaves state and country alone, so callers set those themselves where they matter.
        f.First->setText(first);
        f.Last->setText("Lee");
        f.Street->setText(street);
        f.City->setText("Portland");
        f.Zip->setText("97201");
    }
    void FillCard() {
        Checkout->EdCardHolder->setText("Ann Lee");
        Checkout->EdCardNumber->setText("4111111111111111");
    }
    // Step 1 to step 2 with a valid billing page.
    void PassBilling() {
        Fill(Checkout->Bill, "Ann", "1 Main St");
        // Looked up by the item's data, which holds the state's code, and not by the text the user
        // sees.
        Checkout->Bill.State->setCurrentIndex(Checkout->Bill.State->findData("OR"));
        FillCard();
        Checkout->BtnNextClick();
        ASSERT_EQ(Checkout->CurrentPage(), "ShipInfo");
    }
    // Leaves step 2 as the Next button does, without asking the shop for prices.
    void LeaveShipping() {
        // The check comes first, as only an address that passes it should enter the history.
        ASSERT_TRUE(Checkout->CheckShipReq());
        Checkout->UpdateShippingHistory();
    }
    void ChooseShipTo(int index) {
        // The handler is called explicitly after the index is set. Index 0 is for a new address, 1
        // is the billing address, and remembered addresses start at 2.
        Checkout->CbSelectShipTo->setCurrentIndex(index);
        Checkout->SelectShipToChange();
    }

    // Declared before Checkout and so destroyed after it, since the window is given a pointer to
    // this cart.
    TShopCart Cart;
    std::unique_ptr<TFormShopCheckout> Checkout;
};

TEST_F(FormShopCheckoutTest, StatesCountriesAndTheFreeStateField) {
    Open();
    Close();
    Open();
    // The window has been opened twice by now. Lists filled again without being emptied would hold
    // double the entries, 114 instead of 57.
    EXPECT_EQ(Checkout->Bill.State->count(), 57);
    EXPECT_EQ(Checkout->Ship.State->count(), 57);
    EXPECT_EQ(Checkout->Bill.Country->count(), 235);
    EXPECT_EQ(Checkout->Bill.Country->currentText(), "United States");
    EXPECT_TRUE(Checkout->Bill.State->isVisible());
    EXPECT_FALSE(Checkout->Bill.StateText->isVisible());

    Fill(Checkout->Bill, "Ann", "1 Main St");
    FillCard();
    Checkout->Bill.Country->setCurrentIndex(Checkout->Bill.Country->findText("Canada"));
    // Outside the United States the list of states gives way to a free text field, and that field
    // is then the one the billing check requires.
    EXPECT_FALSE(Checkout->Bill.State->isVisible());
    EXPECT_TRUE(Checkout->Bill.StateText->isVisible());
    EXPECT_FALSE(Checkout->CheckBillingReq());
    EXPECT_EQ(Boxes.Shown.back(), "Error: State or region is required.\r\n");
    Checkout->Bill.StateText->setText("BC");
    EXPECT_TRUE(Checkout->CheckBillingReq());
    Checkout->UpdateCustomerInfoFromScn();
    // The cart gets the country's three-letter code, not the name shown in the list.
    EXPECT_EQ(Cart.Customer.BillTo.Country, "CAN");
    EXPECT_EQ(Cart.Customer.BillTo.State, "BC");
    EXPECT_EQ(Cart.Customer.BillTo.EMail, "ann@example.org");
}

TEST_F(FormShopCheckoutTest, CertificateAndCardExpiryRules) {
    Open();
    Fill(Checkout->Bill, "Ann", "1 Main St");
    Checkout->CbUseCertificate->setChecked(true);
    EXPECT_TRUE(Checkout->EdCertNum->isEnabled());
    EXPECT_FALSE(Checkout->CheckBillingReq());
    EXPECT_EQ(Boxes.Shown.back(), "Error: Certificate number is required.\r\n");
    Checkout->EdCertNum->setText("GIFT-1");
    // A certificate alone is enough to pass. As soon as one card field is filled, as the holder is
    // below, the remaining card details are required again.
    EXPECT_TRUE(Checkout->CheckBillingReq());
    Checkout->EdCardHolder->setText("Ann Lee");
    EXPECT_FALSE(Checkout->CheckBillingReq());
    EXPECT_EQ(Boxes.Shown.back(), "Error: Card number is required.\r\n");

    Checkout->CbUseCertificate->setChecked(false);
    FillCard();
    const QDate today = QDate::currentDate();
    Checkout->CbExpYear->setCurrentIndex(0);
    // The month list counts from 0, so the current month is month() - 1. In June, index 5 is
    // accepted because a card is good through its month, and index 4 is refused.
    Checkout->CbExpMonth->setCurrentIndex(today.month() - 1);
    EXPECT_TRUE(Checkout->CheckBillingReq());
    // In January the current year offers no earlier month to choose, so the refusal cannot be
    // tried.
    if (today.month() > 1) {
        Checkout->CbExpMonth->setCurrentIndex(today.month() - 2);
        EXPECT_FALSE(Checkout->CheckBillingReq());
        EXPECT_EQ(Boxes.Shown.back(), "Error: Credit card expiration date is invalid.\r\n");
    }
}

TEST_F(FormShopCheckoutTest, NegativeDiscountShowsTheCertificateRowAboveTheTotal) {
    Open();
    // Amounts are whole numbers with 10000 to the dollar: -50000 shows as $-5.00 and 75000 as
    // $7.50.
    Checkout->PreOrder.CertDiscount = -50000;
    Cart.Total = 75000;
    Checkout->RecomputeTotals();
    EXPECT_FALSE(Checkout->EdCertDisc->isHidden());
    EXPECT_EQ(Checkout->EdCertDisc->text(), "$-5.00");
    EXPECT_EQ(Checkout->EdTotal->text(), "$7.50");
    auto* grid = static_cast<QGridLayout*>(Checkout->OrderStatus->layout());
    int certRow = 0, totalRow = 0, span = 0;
    // Only the row is of interest; the other three results all go into span and are ignored.
    grid->getItemPosition(grid->indexOf(Checkout->EdCertDisc), &certRow, &span, &span, &span);
    grid->getItemPosition(grid->indexOf(Checkout->EdTotal), &totalRow, &span, &span, &span);
    EXPECT_EQ(totalRow, certRow + 1);

    Checkout->PreOrder.CertDiscount = 0;
    Checkout->RecomputeTotals();
    EXPECT_TRUE(Checkout->EdCertDisc->isHidden());
    grid->getItemPosition(grid->indexOf(Checkout->EdTotal), &totalRow, &span, &span, &span);
    // With the certificate row hidden the total moves up into its place, so no gap is left in the
    // grid.
    EXPECT_EQ(totalRow, certRow);
}

TEST_F(FormShopCheckoutTest, CloseAfterAnOrderClearsTheCartOnlyWhenAsked) {
    TFormShoppingCart panel;
    FormShoppingCart = &panel;
    panel.ProductsLoaded = true;
    const TPict& pict = AddPicture("a.jpg");
    // The round that keeps the cart comes first, so the second one starts with its item still
    // there and has to clear that as well.
    for (bool clear : {false, true}) {
        panel.AddItemToCart(pict.Data.picture_id, ".jpg", 4, 1);
        Checkout->SetCart(&panel.Cart);
        Open();
        Checkout->DisplayFinalizeSuccess();
        EXPECT_EQ(Checkout->BtnCancel->text(), "Close");
        Checkout->CbClearCart->setChecked(clear);
        Checkout->BtnCancelClick();
        EXPECT_EQ(panel.CartHasItems(), !clear);
        EXPECT_EQ(Rows("select item_seq from shop_carts", 1).isEmpty(), clear);
    }
    // The global pointer refers to a local panel and must be reset before the panel goes out of
    // scope.
    FormShoppingCart = nullptr;
}

TEST_F(FormShopCheckoutTest, ShippingHistoryKeepsEachAddressOnceAndOverwritesTheChosenOne) {
    Open();
    PassBilling();
    ChooseShipTo(0);
    Fill(Checkout->Ship, "Bob", "5 Oak Ave");
    Checkout->Ship.State->setCurrentIndex(0);
    LeaveShipping();
    Close();
    Open();
    // The two fixed entries and the one address just remembered make 3.
    EXPECT_EQ(Checkout->CbSelectShipTo->count(), 3);
    EXPECT_EQ(Checkout->CbSelectShipTo->itemText(2), "Lee, Bob  (5 Oak Ave)");
    EXPECT_FALSE(Checkout->CbRemember->isChecked());

    // The same address in other letter case adds nothing.
    PassBilling();
    ChooseShipTo(0);
    Fill(Checkout->Ship, "BOB", "5 oak ave");
    // The state is set as before, so the two addresses differ in letter case alone.
    Checkout->Ship.State->setCurrentIndex(0);
    LeaveShipping();
    EXPECT_EQ(ShopHistory().Shipping.size(), 1u);

    // "<Use billing address>" adds nothing either.
    ChooseShipTo(1);
    EXPECT_EQ(Checkout->Ship.Street->text(), "1 Main St");
    Checkout->UpdateShippingHistory();
    EXPECT_EQ(ShopHistory().Shipping.size(), 1u);

    // Editing a chosen entry overwrites it.
    ChooseShipTo(2);
    EXPECT_EQ(Checkout->Ship.Street->text(), "5 Oak Ave");
    Checkout->Ship.Street->setText("7 Pine Rd");
    LeaveShipping();
    ASSERT_EQ(ShopHistory().Shipping.size(), 1u);
    EXPECT_EQ(ShopHistory().Shipping[0]->Address1, "7 Pine Rd");
    Close();
    // Row 0 belongs to the billing details and is written empty because remembering is off.
    // Shipping addresses are numbered from 1, and the edited one has replaced the old street.
    EXPECT_EQ(Rows("select item_seq, addr1 from shop_addresses order by item_seq", 2),
              (QStringList{"0|", "1|7 Pine Rd"}));
}

TEST_F(FormShopCheckoutTest, RememberDetailsAndClearHistory) {
    Open();
    Checkout->CbRemember->setChecked(true);
    PassBilling();
    Fill(Checkout->Ship, "Bob", "5 Oak Ave");
    Checkout->Ship.State->setCurrentIndex(0);
    LeaveShipping();
    Close();
    // With remembering on, row 0 holds the billing details, and the next opening fills the page
    // from them.
    EXPECT_EQ(Rows("select item_seq, first_name, addr1 from shop_addresses order by item_seq", 3),
              (QStringList{"0|Ann|1 Main St", "1|Bob|5 Oak Ave"}));
    Open();
    EXPECT_TRUE(Checkout->CbRemember->isChecked());
    EXPECT_EQ(Checkout->Bill.First->text(), "Ann");
    EXPECT_EQ(Checkout->Bill.State->currentData().toString(), "OR");

    // Unticked: the next checkout starts empty, and row 0 is written empty.
    Checkout->CbRemember->setChecked(false);
    PassBilling();
    Close();
    Open();
    EXPECT_FALSE(Checkout->CbRemember->isChecked());
    EXPECT_EQ(Checkout->Bill.First->text(), "");
    // Unticking the box affects row 0 only; the shipping address in row 1 stays.
    EXPECT_EQ(Rows("select item_seq, first_name from shop_addresses order by item_seq", 2),
              (QStringList{"0|", "1|Bob"}));

    Checkout->DisplayShipInfoPage();
    Checkout->ClearHistClick();
    // Clearing the history leaves the two fixed entries and selects the first. In the table only
    // row 0 remains after closing.
    EXPECT_EQ(Checkout->CbSelectShipTo->count(), 2);
    EXPECT_EQ(Checkout->CbSelectShipTo->currentIndex(), 0);
    Close();
    EXPECT_EQ(Rows("select item_seq from shop_addresses", 1), QStringList{"0"});
}

TEST_F(FormShopCheckoutTest, CardDataIsClearedWhenTheWindowOpensAndCloses) {
    Open();
    PassBilling();
    Checkout->CbUseCertificate->setChecked(true);
    Checkout->EdCertNum->setText("GIFT-1");
    // Copies the fields into the cart's order, so there is something in both places for Close to
    // wipe.
    Checkout->UpdateCardInfoFromScn();
    EXPECT_EQ(Cart.Order.Card.CardNumber, "4111111111111111");
    Close();
    EXPECT_EQ(Cart.Order.Card.CardNumber, "");
    EXPECT_EQ(Cart.Order.CertNum, "");
    EXPECT_EQ(Checkout->EdCardNumber->text(), "");
    EXPECT_EQ(Checkout->EdCertNum->text(), "");
}

} // namespace
