// The shop's model: the price rule, adding items, item sequences, addresses and countries, and
// money read from and written as text.
#include "online/shop/model/ShopModel.h"

#include <gtest/gtest.h>

namespace {

// Checks the shop's model without a database or a window: cart totals, merging and numbering of
// items, address and country lookups, and the conversion of money. Amounts are whole numbers of
// ten-thousandths of a dollar, so 3900 is $0.39. The product list is shared by the whole program,
// which is why each test starts from the default items.
class ShopModelTest : public ::testing::Test {
protected:
    // Without the Clear, product 900 of the price test could still be listed when another test
    // expects exactly 14 products.
    void SetUp() override {
        AvailShopProducts().Clear();
        AvailShopProducts().LoadDefaultItems();
    }
};

TEST_F(ShopModelTest, PriceRuleSaleWinsThenSubscriberThenPlainAndUnknownAddsNothing) {
    // The subscriber price is lower than the sale price on purpose: if the rule took the cheapest
    // price, the first case would give 2300 instead of 7900.
    TShopProduct* onSale = AvailShopProducts().AddAvailItem(900, "P", "Sale print", 9900, 2300, 7900);
    ASSERT_NE(onSale, nullptr);
    struct Case {
        int product;
        int qty;
        bool subscriber;
        TShopMoney subtotal;
    } cases[] = {
        {900, 1, true, 7900},   // the sale price wins even over the subscriber price
        {900, 2, false, 15800}, //
        {4, 3, true, 7200},     // 0.24 subscriber price
        {4, 3, false, 11700},   // 0.39
        {12345, 5, false, 0},   // unknown product
    };
    for (const Case& c : cases) {
        TShopCart cart;
        cart.Subscriber = c.subscriber;
        cart.AddItem(c.product, c.qty, TGUID{}, ".jpg", QString(), 0, false);
        // The totals are read only after this call. For product 4 it gives 3 x 2400 = 7200 with
        // the subscriber flag and 3 x 3900 = 11700 without.
        cart.RecomputeTotals();
        EXPECT_EQ(cart.SubTotal, c.subtotal) << c.product << " subscriber " << c.subscriber;
        EXPECT_EQ(cart.Total, c.subtotal);
        EXPECT_EQ(cart.Tax, 0);
    }
    TShopCart empty;
    empty.RecomputeTotals();
    EXPECT_EQ(empty.SubTotal, 0);
    EXPECT_EQ(empty.NextItemSeq(), 1);
}

TEST_F(ShopModelTest, AddItemSumsUnlessForcedAndSequencesFollowTheLargest) {
    const TGUID pic = ParseGuid("{11111111-2222-3333-4444-555555555555}");
    TShopCart cart;
    TCartItem* first = cart.AddItem(4, 1, pic, ".jpg", "Beach", EncodeDate(2024, 7, 4), false);
    EXPECT_EQ(first->PicDate, "07/04/2024");
    EXPECT_TRUE(first->Glossy);
    EXPECT_TRUE(first->Crop);
    EXPECT_EQ(first->ItemSeq, 0);
    // A new item has sequence 0 and the caller numbers it. With 7 here and 3 on the later item,
    // the next number is 7 + 1 = 8, so neither the item count nor the last item decides it.
    first->ItemSeq = 7;
    EXPECT_EQ(cart.AddItem(4, 2, pic, ".jpg", "", 0, false), first);
    EXPECT_EQ(first->Qty, 3);
    EXPECT_EQ(cart.ItemCount(), 1);
    // The last argument forces a separate item although picture and product match;
    // LocateExistingItem then still returns the earlier of the two.
    TCartItem* second = cart.AddItem(4, 1, pic, ".jpg", "", 0, true);
    EXPECT_NE(second, first);
    // A date of 0 is not left blank but printed as day zero of the date type.
    EXPECT_EQ(second->PicDate, "12/30/1899");
    second->ItemSeq = 3;
    EXPECT_EQ(cart.ItemCount(), 2);
    EXPECT_EQ(cart.NextItemSeq(), 8);
    EXPECT_EQ(cart.LocateExistingItem(4, pic), first);
    EXPECT_EQ(cart.LocateExistingItem(5, pic), nullptr);
}

TEST_F(ShopModelTest, AddressesCountriesAndDefaultProducts) {
    TShopPersonLocation a, b;
    a.FirstName = "Ann";
    a.City = "Portland";
    a.Country = "USA";
    b.FirstName = "ANN";
    b.City = "portland";
    b.Country = "usa";
    EXPECT_TRUE(a.IsSame(b));
    b.Zip = "97201";
    EXPECT_FALSE(a.IsSame(b));

    TShopCountries countries;
    countries.LoadAllCountries();
    EXPECT_EQ(countries.Count(), 235);
    ASSERT_NE(countries.LocateByDescr("united states"), nullptr);
    EXPECT_EQ(countries.LocateByDescr("united states")->Code, "USA");
    EXPECT_EQ(countries.LocateByCode("kr")->Name, "South Korea");
    EXPECT_EQ(countries.Countries[9].Name, "Armed Forces Europe");
    EXPECT_EQ(countries.LocateByDescr("Atlantis"), nullptr);
    EXPECT_EQ(ShopStates().size(), 57u);

    EXPECT_EQ(AvailShopProducts().Count(), 14);
    EXPECT_EQ(AvailShopProducts().LocateProductById(5000)->Description, "5x5 Print");
    EXPECT_EQ(AvailShopProducts().LocateProductById(60)->SubPrice, 16900);
}

TEST_F(ShopModelTest, MoneyTextReadAndWritten) {
    // Digits beyond the fourth decimal are rounded: 1.23456 is 12345.6 units and becomes 12346.
    // Text that is no number, a decimal comma included, gives 0 and not an error.
    const std::pair<const char*, TShopMoney> read[] = {
        {"0.35", 3500}, {".5", 5000}, {"12.5", 125000}, {"1.23456", 12346}, {"", 0},
        {"abc", 0},     {"3,50", 0},  {"-5", -50000},   {"-.25", -2500},
    };
    for (const auto& [text, amount] : read) {
        EXPECT_EQ(Shop::ParseMoney(text), amount) << text;
    }
    // MoneyText drops trailing zeros and keeps up to four decimals, while FormatCurrency below
    // shows two and puts the minus sign after the dollar sign.
    const std::pair<TShopMoney, const char*> written[] = {
        {0, "0"}, {3500, "0.35"}, {125000, "12.5"}, {-50000, "-5"}, {10001, "1.0001"},
    };
    for (const auto& [amount, text] : written) {
        EXPECT_EQ(Shop::MoneyText(amount), text) << amount;
    }
    EXPECT_EQ(Shop::FormatCurrency(125000), "$12.50");
    EXPECT_EQ(Shop::FormatCurrency(-50000), "$-5.00");
    EXPECT_EQ(Shop::FormatCurrency(0), "$0.00");
    EXPECT_EQ(Shop::FormatCurrency(12345678900, true), "$1,234,567.89");
}

} // namespace
