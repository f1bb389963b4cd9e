// The shop's tables: cart rows as the cart changes, and the product list and addresses written
// whole, rolled back when a statement fails.
#include "online/shop/model/ShopStore.h"
#include "ShopFixtures.h"

namespace {

using shoptests::Rows;

// Both tests depend on order: each step works on the rows left by the one before, so a new check
// belongs after the state it needs.
class ShopStoreTest : public shoptests::ShopTest {
protected:
    TCvDB& Db() { return *LibraryDb->NdxDb; }
};

TEST_F(ShopStoreTest, CartRowsFollowEveryChangeAndLoadBackAsItems) {
    const TGUID pic = ParseGuid("{11111111-2222-3333-4444-555555555555}");
    TShopCart cart;
    // The second argument is the quantity: the row below reads back item_id 4 and qty 2.
    TCartItem* a = cart.AddItem(4, 2, pic, ".jpg", "x", 0, true);
    // The sequence number is set by hand before the insert, since it goes into item_seq and tells
    // the two rows apart.
    a->ItemSeq = 1;
    a->Glossy = false;
    TCartItem* b = cart.AddItem(6, 1, pic, ".jpg", "x", 0, true);
    b->ItemSeq = 2;
    ShopStore::InsertCartRow(Db(), *a);
    ShopStore::InsertCartRow(Db(), *b);
    // Changed after the insert, so just the update can bring 5 and 0 into the second row. The
    // first row must keep qty 2 and crop 1.
    b->Qty = 5;
    b->Crop = false;
    ShopStore::UpdateCartRow(Db(), *b);
    EXPECT_EQ(
        Rows("select item_seq, item_id, picture_id, qty, glossy, crop from shop_carts order by item_seq", 6),
        (QStringList{"1|4|{11111111-2222-3333-4444-555555555555}|2|0|1",
                     "2|6|{11111111-2222-3333-4444-555555555555}|5|1|0"}));

    TShopCart loaded;
    ASSERT_EQ(ShopStore::LoadCartRows(Db(), loaded), 2);
    EXPECT_EQ(loaded.Item(1)->Qty, 5);
    EXPECT_FALSE(loaded.Item(1)->Crop);
    EXPECT_FALSE(loaded.Item(0)->Glossy);
    // Caption and PicExt come back empty from a load, although the items were added with text
    // arguments.
    EXPECT_EQ(loaded.Item(0)->Caption, "");
    EXPECT_EQ(loaded.Item(0)->PicExt, "");
    // Rows 1 and 2 are loaded, so the next number is 3 and a new item cannot take a stored row's
    // number.
    EXPECT_EQ(loaded.NextItemSeq(), 3);

    ShopStore::DeleteCartRow(Db(), *a);
    EXPECT_EQ(Rows("select item_seq from shop_carts", 1), QStringList{"2"});
    ShopStore::DeleteAllCartRows(Db());
    EXPECT_TRUE(Rows("select item_seq from shop_carts", 1).isEmpty());
}

TEST_F(ShopStoreTest, ProductsAndAddressesAreWrittenWholeOrNotAtAll) {
    TAvailShopProducts products;
    // Prices are whole ten-thousandths: 3900 is stored as 0.39 and 2400 as 0.24. The apostrophe
    // checks that text reaches the SQL intact.
    products.AddAvailItem(4, "P", "4x6 Print", 3900, 2400, 1000)->LongDescription = "It's glossy";
    products.AddAvailItem(77, "G", "Mug", 99900, 80000, 0);
    ShopStore::SaveProducts(Db(), products);
    const QStringList saved =
        Rows("select product_id, product_type, item_seq, descr, long_descr, price, sub_price "
             "from shop_products order by item_seq",
             7);
    EXPECT_EQ(saved.size(), 2);
    EXPECT_TRUE(saved[0].startsWith("4|P|1|4x6 Print|It's glossy|0.39|0.24")) << saved[0].toStdString();
    TAvailShopProducts back;
    ShopStore::LoadProducts(Db(), back);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Product(1)->Price, 99900);
    // The product was added with a last argument of 1000, yet SalePrice loads as 0.
    EXPECT_EQ(back.Product(0)->SalePrice, 0);

    // A statement that fails half way leaves the table as it was.
    Db().ExecSQL("create trigger refuse_product before insert on shop_products when new.product_id = 99 "
                 "begin select raise(abort, 'refused'); end");
    TAvailShopProducts failing;
    // The trigger lets product 5 in and refuses 99, so the save fails after its first insert.
    // Finding 4 and 77 afterwards proves that the earlier rows were restored and product 5 was
    // undone.
    failing.AddAvailItem(5, "P", "5x7 Print", 9900, 7900, 0);
    failing.AddAvailItem(99, "P", "Refused", 100, 100, 0);
    EXPECT_ANY_THROW(ShopStore::SaveProducts(Db(), failing));
    EXPECT_EQ(Rows("select product_id from shop_products order by item_seq", 1), (QStringList{"4", "77"}));

    TShopHistory history;
    history.Billing.FirstName = "Ann";
    history.Billing.EMail = "ann@example.org";
    for (const char* street : {"1 Main St", "2 Elm St"}) {
        history.Shipping.push_back(std::make_unique<TShopPersonLocation>());
        history.Shipping.back()->Address1 = street;
    }
    // The billing address takes item_seq 0 and the shipping addresses follow from 1 in list order.
    ShopStore::SaveAddresses(Db(), history);
    EXPECT_EQ(Rows("select item_seq, first_name, addr1, email from shop_addresses order by item_seq", 4),
              (QStringList{"0|Ann||ann@example.org", "1||1 Main St|", "2||2 Elm St|"}));
    Db().ExecSQL("create trigger refuse_address before insert on shop_addresses when new.item_seq = 2 "
                 "begin select raise(abort, 'refused'); end");
    // This row is written before the refused one, so a save without rollback would leave the
    // changed street behind.
    history.Shipping.front()->Address1 = "9 Changed Rd";
    EXPECT_ANY_THROW(ShopStore::SaveAddresses(Db(), history));
    EXPECT_EQ(Rows("select addr1 from shop_addresses order by item_seq", 1),
              (QStringList{"", "1 Main St", "2 Elm St"}));

    TShopHistory loaded;
    // An entry already in the list shows that loading replaces it: appending would give three
    // addresses, not two.
    loaded.Shipping.push_back(std::make_unique<TShopPersonLocation>());
    ShopStore::LoadAddresses(Db(), loaded);
    EXPECT_EQ(loaded.Billing.FirstName, "Ann");
    // The address is in the email column, as checked above, but loading leaves the field empty.
    EXPECT_EQ(loaded.Billing.EMail, "");
    ASSERT_EQ(loaded.Shipping.size(), 2u);
    EXPECT_EQ(loaded.Shipping[1]->Address1, "2 Elm St");
}

} // namespace
