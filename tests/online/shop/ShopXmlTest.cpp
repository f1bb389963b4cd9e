// The shop's XML texts: the cart sent with the pre-order and the order, and the product list,
// pre-order and Status replies read back.
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "online/shop/model/ShopModel.h"

#include <gtest/gtest.h>

namespace {

// One item's attributes as "name=value" in document order.
QStringList ItemAttributes(const TCartItem& item) {
    TXML xml;
    // With this on, accented characters read back from the attributes as numeric entities, so the
    // expected lists hold &#233; and not the letter.
    xml.HighCharEntities = true;
    // The item writes its attributes onto whatever element it is given, so the root can stand in
    // for a cart's item element.
    xml.Root()->SetName("Item");
    item.CreateXMLNodes(*xml.Root());
    QStringList out;
    for (int i = 0; i < xml.Root()->GetAttributeCount(); ++i) {
        out << xml.Root()->GetAttributeName(i) + "=" + xml.Root()->Attributes().Item(i)->Value;
    }
    return out;
}

// Compares the whole text, so attribute order, indentation by one space per level and CRLF line
// ends are all fixed. Unset numbers appear as 0 and unset texts as empty attributes. IsSubscriber
// is missing altogether for a cart that is not a subscriber's.
TEST(ShopXmlTest, FreshCartIsTheGoldenText) {
    TShopCart cart;
    const QString expected =
        "<AMCART>\r\n"
        " <Order ordernum=\"0\" shipvia=\"\" certnum=\"\" customerid=\"\" orderstatus=\"\" orderid=\"\" "
        "shippeddate=\"0\" orderdate=\"0\" authorization=\"\" subtotal=\"0\" ordertotal=\"0\" "
        "shipcoupon=\"0\" "
        "ordertaxcoupon=\"0\" tax=\"0\" shippingcharges=\"0\" trackingnum=\"\" orderbeforetaxdisc=\"0\" "
        "orderaftertaxdisc=\"0\" refnum=\"\" alreadycalculatedshipping=\"0\" ezprintcountry=\"\" "
        "ezprintcalcerror=\"0\" shipcost=\"0\" usedezprints=\"0\" usercreateddt=\"0\" enhanceprints=\"0\" "
        "oem=\"\">\r\n"
        "  <ShipTo phonenum=\"\" fname=\"\" lname=\"\" state=\"\" company=\"\" zip=\"\" addr1=\"\" "
        "addr2=\"\" "
        "email=\"\" country=\"\" city=\"\"/>\r\n"
        "  <BillingInfo cardexpyear=\"0\" cardexpmonth=\"0\" cardnum=\"\" cardholder=\"\" cardtype=\"\"/>\r\n"
        "  <Items/>\r\n"
        " </Order>\r\n"
        " <Customer customerid=\"\" password=\"\" userid=\"\">\r\n"
        "  <BillTo phonenum=\"\" fname=\"\" lname=\"\" state=\"\" company=\"\" zip=\"\" addr1=\"\" "
        "addr2=\"\" "
        "email=\"\" country=\"\" city=\"\"/>\r\n"
        " </Customer>\r\n"
        "</AMCART>\r\n";
    EXPECT_EQ(cart.GetXML(), expected);
}

TEST(ShopXmlTest, SubscriberEnhancementPasswordAndAccents) {
    TShopCart cart;
    cart.Subscriber = true;
    // True is written as -1 here, while the subscriber flag is written as 1.
    cart.Order.EnhancePrints = true;
    // Markup characters in the password check that scrambling and XML escaping together lose
    // nothing on the way there and back.
    cart.Customer.Password = "pw & <1>";
    // The two bytes are the UTF-8 form of code point 233, hence &#233; in the text.
    cart.Order.ShipTo.FirstName = QString::fromUtf8("Ren\xc3\xa9");
    const QString xml = cart.GetXML();
    EXPECT_TRUE(xml.startsWith("<AMCART IsSubscriber=\"1\">")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("enhanceprints=\"-1\""));
    EXPECT_TRUE(xml.contains("fname=\"Ren&#233;\""));
    TXML back;
    // The password is taken from the parsed text, so any escaping is undone before it is
    // unscrambled.
    back.SetString(xml);
    EXPECT_EQ(UnscrambleTextWithDefaultKey(back.Root()->FindChild("Customer")->GetAttributeValue("password")),
              "pw & <1>");
}

TEST(ShopXmlTest, ItemAttributesAppearOnlyWhenSet) {
    TCartItem print;
    print.PictureId = ParseGuid("{11111111-2222-3333-4444-555555555555}");
    print.ProductId = 4;
    print.Qty = 2;
    print.Glossy = true;
    print.Crop = false;
    print.PicExt = ".jpg";
    print.PicDate = "07/04/2024";
    // One character each of two, three and four bytes in UTF-8. The last takes two QChars, yet
    // must come out as the single entity &#128512; and not as two halves.
    print.Caption = QString::fromUtf8("Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80");
    // Crop is false and AlreadyOnServer was not set, so neither has an attribute.
    EXPECT_EQ(ItemAttributes(print), (QStringList{"PicId={11111111-2222-3333-4444-555555555555}", "ItemId=4",
                                                  "Qty=2", "Caption=Caf&#233; &#26085; &#128512;",
                                                  "PicDate=07/04/2024", "Glossy=Y", "PicExt=.jpg"}));

    TShopCart stored;
    // The date argument of 0 is day zero of the date count, which is written as 12/30/1899.
    TCartItem* item = stored.AddItem(4, 1, print.PictureId, QString(), QString(), 0, true);
    item->Glossy = false;
    item->AlreadyOnServer = true;
    // An empty caption is left out, but PicExt is written even when empty. Glossy and Crop use Y,
    // while AlreadyOnSrv uses T.
    EXPECT_EQ(ItemAttributes(*item),
              (QStringList{"PicId={11111111-2222-3333-4444-555555555555}", "ItemId=4", "Qty=1",
                           "PicDate=12/30/1899", "Crop=Y", "AlreadyOnSrv=T", "PicExt="}));
}

TEST(ShopXmlTest, ProductListReply) {
    TAvailShopProducts products;
    // Covers lenient reading: any element under Products counts, whatever its name, and the type
    // comes from itemtype. A price of .2 is valid, while an empty or unreadable number becomes 0.
    products.SetXML(
        "<AMPRODUCTS SaleDate=\"45000.5\"><Products>"
        "<P itemid=\"4\" descr=\"4x6 Print\" price=\"0.35\" subprice=\".2\" saleprice=\"\" itemtype=\"P\"/>"
        "<Gift itemid=\"77\" descr=\"Mug &amp; Co\" longdescr=\"A mug\" url=\"https://example.org/mug\" "
        "price=\"9.99\" subprice=\"8\" saleprice=\"7.5\" itemtype=\"G\"/>"
        "<P itemid=\"\" price=\"x\"/></Products></AMPRODUCTS>");
    // The last element has neither a usable id nor a price, but it still counts as a product.
    ASSERT_EQ(products.Count(), 3);
    EXPECT_EQ(products.ListDate, 45000.5);
    // This reference and the next point into the list, so they are not used after the SetXML
    // below, which empties it.
    const TShopProduct& print = *products.Product(0);
    // 0.35 times 10000.
    EXPECT_EQ(print.Price, 3500);
    EXPECT_EQ(print.SubPrice, 2000);
    EXPECT_EQ(print.SalePrice, 0);
    const TShopProduct& gift = *products.Product(1);
    EXPECT_EQ(gift.Description, "Mug & Co");
    EXPECT_EQ(gift.Url, "https://example.org/mug");
    EXPECT_EQ(gift.SalePrice, 75000);
    EXPECT_EQ(gift.ItemType, "G");
    EXPECT_EQ(products.Product(2)->ProductId, 0);
    EXPECT_EQ(products.Product(2)->Price, 0);

    // A valid text without products empties the list. Keeping the old products in that case is up
    // to the caller, as the checkout does. The text after it never closes its P element and must
    // throw.
    products.SetXML("<AMPRODUCTS SaleDate=\"1\"/>");
    EXPECT_EQ(products.Count(), 0);
    EXPECT_ANY_THROW(products.SetXML("<AMPRODUCTS><Products><P itemid=\"1\"></AMPRODUCTS>"));
}

TEST(ShopXmlTest, PreOrderReplyWithAndWithoutShipMethods) {
    TShopPreOrderInfo info;
    // The discount is negative and already part of the order's total: 10 + 1.5 - 5 = 6.5.
    info.SetXML(
        "<ROOT InfoMsg=\"Hi\"><OrderTotals Tax=\"1.5\" SubTotal=\"10\" certdisc=\"-5\" OrderTotal=\"6.5\"/>"
        "<ShipMethods><M type=\"Ground\" Cost=\"4\" tax=\"1\" subtotal=\"10\" ordertotal=\"15\" "
        "certdisc=\"0\"/>"
        "<M type=\"Air\" Cost=\"9.95\" tax=\"1\" subtotal=\"10\" ordertotal=\"20.95\" certdisc=\"-5\"/>"
        "</ShipMethods></ROOT>");
    EXPECT_EQ(info.InfoMsg, "Hi");
    EXPECT_EQ(info.OrderTotal, 65000);
    EXPECT_EQ(info.CertDiscount, -50000);
    ASSERT_EQ(info.ShipMethods.size(), 2u);
    EXPECT_EQ(info.ShipMethods[1]->Type, "Air");
    // Each method's total is taken as sent, not computed: 20.95 is 10 + 1 + 9.95, without the
    // discount of -5.
    EXPECT_EQ(info.ShipMethods[1]->OrderTotal, 209500);

    // The same object is filled again, so the two methods from the first reply must be gone. An
    // ErrorMsg that is present but empty does not make the reply an error.
    info.SetXML("<ROOT ErrorMsg=\"\"><OrderTotals Tax=\"0\" SubTotal=\"12.5\" OrderTotal=\"12.5\"/></ROOT>");
    EXPECT_TRUE(info.ShipMethods.empty());
    EXPECT_EQ(info.SubTotal, 125000);
    EXPECT_EQ(info.OrderTotal, 125000);
}

TEST(ShopXmlTest, StatusReplies) {
    // The error is the expected start of the message. The cases show that the code's letter case
    // does not matter, that Status may be the root or lie inside it, and that other markup and
    // broken XML give different messages.
    struct Case {
        const char* reply;
        bool ok;
        const char* error;
    } cases[] = {
        {"<Status code=\"ok\" proc=\"p\" msg=\"\"/>", true, ""},
        {"<Reply><Status code=\"FAIL\" proc=\"preorder\" msg=\"No stock\"/></Reply>", false,
         "(SendPreOrder) Cv Server error in (preorder) \r\nNo stock"},
        {"<html>busy</html>", false,
         "(SendPreOrder) Unable to interpret response from server: \r\n<html>busy</html>"},
        {"<Status code=\"OK\"><x></Status>", false,
         "(Shop.ParseXMLStatus): Unable to interpret response from Corvane server: "},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(Shop::ParseXMLStatus(c.reply, "SendPreOrder", error, true), c.ok) << c.reply;
        // Cut to the expected length, because the last case may go on with text that is not
        // checked here.
        EXPECT_EQ(error.left(static_cast<int>(strlen(c.error))), QString::fromUtf8(c.error))
            << c.reply << " gave " << error.toStdString();
    }
}

} // namespace
