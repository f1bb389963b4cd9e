/*
 * Holds the cart, the order and the product list, and turns them into the XML the shop exchanges.
 * Items enter through TShopCart::AddItem, are priced against the shared product list by
 * RecomputeTotals, and leave as one document from GetXML, where each object writes its own
 * attributes and children. Replies come back through ParseReply into products, pre-order totals or
 * a status. Amounts are integers in ten-thousandths of a dollar throughout, converted only by
 * ParseMoney, MoneyText and FormatCurrency. The product list starts with built-in items, so
 * pricing works before a list has been downloaded.
 */
#include "online/shop/model/ShopModel.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/system/LibEncrypt.h"

#include <QLocale>

#include <cmath>

namespace {

// Replies above this size are refused before they are parsed.
constexpr qsizetype kMaxShopReplyChars = 4 * 1024 * 1024;

QString IntText(qint64 value) {
    return QString::number(value);
}

// True is written as "-1", not "1". The item flags in TCartItem::CreateXMLNodes use letters
// instead, so the two forms are not interchangeable.
QString Bool01(bool value) {
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// An unset id becomes an empty string rather than the text of an all-zero GUID.
QString GuidOrEmpty(const TGUID& guid) {
    return IsNullGuid(guid) ? QString() : GuidToString(guid);
}

// A day number with "." and no exponent; 0 as "0".
QString DateText(TDateTime value) {
    if (value == 0) {
        return QStringLiteral("0");
    }
    // The C locale keeps "." as the decimal sign whatever the user's settings. 45000.5 first
    // becomes "45000.5000000000" and is then trimmed to "45000.5".
    QString text = QLocale::c().toString(value, 'f', 10);
    while (text.endsWith(u'0')) {
        text.chop(1);
    }
    // A whole day such as 45000 has lost all its decimals by now and reads "45000."; the zeros
    // before the point are kept because the loop stops at the point.
    if (text.endsWith(u'.')) {
        text.chop(1);
    }
    return text;
}

// Missing or malformed numbers read as 0 instead of raising, so one bad attribute does not reject
// the whole reply.
int IntOf(const TXMLNode& node, const QString& name) {
    bool ok = false;
    const int value = node.GetAttributeValue(name).trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Shared entry for the shop's replies, so the size limit holds for products, pre-orders and
// statuses alike. It throws before the parser sees the text; the limit counts QString characters,
// not bytes.
void ParseReply(TXML& xml, const QString& text) {
    if (text.size() > kMaxShopReplyChars) {
        throw ECvPlainError(QStringLiteral("The shop's reply is too large."));
    }
    xml.SetString(text);
}

} // namespace

// ---- money --------------------------------------------------------------------------------------

TShopMoney Shop::ParseMoney(const QString& text) {
    // Amounts may come without a leading zero: ".35" becomes "0.35" and "-.35" becomes "-0.35"
    // before conversion.
    QString t = text.trimmed();
    if (t.startsWith(u'.')) {
        t.prepend(u'0');
    } else if (t.startsWith(QLatin1String("-."))) {
        t.insert(1, u'0');
    }
    QLocale c = QLocale::c();
    // Without this option "1,234" would be read as 1234; with it the text fails to convert and the
    // result is 0.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(t, &ok);
    // The bound keeps the scaled value inside a signed 64-bit integer: 9.0e14 times 10000 is
    // 9.0e18, below the limit of about 9.22e18. Unreadable and out-of-range text both give 0, so a
    // caller cannot tell them from a real zero.
    if (!ok || !std::isfinite(value) || std::fabs(value) > 9.0e14) {
        return 0;
    }
    // Rounding is needed because most decimal fractions have no exact binary form; truncation
    // could lose one unit. "0.35" gives 3500.
    return static_cast<TShopMoney>(std::llround(value * 10000.0));
}

// Writes the shortest exact form, without a currency sign or separators, for the order's XML. For
// example, -12500 splits into 1 and "2500", loses its trailing zeros and comes out as "-1.25";
// 20000 is just "2".
QString Shop::MoneyText(TShopMoney amount) {
    const bool negative = amount < 0;
    // Negating in unsigned arithmetic also handles the most negative amount, whose positive value
    // does not fit the signed type.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(amount) : static_cast<quint64>(amount);
    QString text = QString::number(magnitude / 10000);
    // Padding to four digits keeps small fractions in place: 50 must become "0050" and then
    // ".005", not ".5".
    QString fraction = QString::number(magnitude % 10000).rightJustified(4, u'0');
    while (fraction.endsWith(u'0')) {
        fraction.chop(1);
    }
    if (!fraction.isEmpty()) {
        text += u'.' + fraction;
    }
    return negative && magnitude != 0 ? u'-' + text : text;
}

// Text for display, not for the shop's XML. With thousands set, 12345678 rounds to 123457 cents
// and gives "$1,234.57".
QString Shop::FormatCurrency(TShopMoney amount, bool thousands) {
    return CvGuard("(Shop.FormatCurrency): ", [&] {
        // Rounded half away from zero to cents, computed in integers so no amount drifts.
        const bool negative = amount < 0;
        const quint64 magnitude = negative ? 0 - static_cast<quint64>(amount) : static_cast<quint64>(amount);
        // Adding half a cent before the integer division rounds the magnitude: 3950 gives 4000 /
        // 100 = 40 cents, while 3949 gives 39.
        const quint64 cents = (magnitude + 50) / 100;
        QString whole = QString::number(cents / 100);
        if (thousands) {
            // Commas go in from the right, so an insertion never shifts a position still to be
            // visited. "1234567" gets them at 4 and then at 1, giving "1,234,567".
            for (qsizetype i = whole.size() - 3; i > 0; i -= 3) {
                whole.insert(i, u',');
            }
        }
        const QString text = whole + u'.' + QString::number(cents % 100).rightJustified(2, u'0');
        // The sign follows the dollar sign, as in "$-0.40", and is dropped when the amount rounds
        // to zero cents.
        return QStringLiteral("$") + (negative && cents != 0 ? u'-' + text : text);
    });
}

// ---- addresses, card, customer -----------------------------------------------------------------

void TShopPersonLocation::Clear() {
    *this = TShopPersonLocation();
}

void TShopPersonLocation::Assign(const TShopPersonLocation& other) {
    *this = other;
}

// Compares case-insensitively, but spaces count as differences. The two arrays are matched by
// position, so a new field must be added at the same place in both and the loop's count of 11
// raised with them.
bool TShopPersonLocation::IsSame(const TShopPersonLocation& other) const {
    const QString* mine[] = {&FirstName, &LastName, &Address1, &Address2, &City,   &State,
                             &Zip,       &Country,  &Phone,    &EMail,    &Company};
    const QString* theirs[] = {&other.FirstName, &other.LastName, &other.Address1, &other.Address2,
                               &other.City,      &other.State,    &other.Zip,      &other.Country,
                               &other.Phone,     &other.EMail,    &other.Company};
    for (int i = 0; i < 11; ++i) {
        if (mine[i]->compare(*theirs[i], Qt::CaseInsensitive) != 0) {
            return false;
        }
    }
    return true;
}

// Writes onto the node it is given, so the same code serves the customer's BillTo and the order's
// ShipTo.
void TShopPersonLocation::CreateXMLNodes(TXMLNode& node) const {
    CvGuard("ShopPersonLocation.CreateXMLNodes: ", [&] {
        node.AddAttribute(QStringLiteral("phonenum"), Phone);
        node.AddAttribute(QStringLiteral("fname"), FirstName);
        node.AddAttribute(QStringLiteral("lname"), LastName);
        node.AddAttribute(QStringLiteral("state"), State);
        node.AddAttribute(QStringLiteral("company"), Company);
        node.AddAttribute(QStringLiteral("zip"), Zip);
        node.AddAttribute(QStringLiteral("addr1"), Address1);
        node.AddAttribute(QStringLiteral("addr2"), Address2);
        node.AddAttribute(QStringLiteral("email"), EMail);
        node.AddAttribute(QStringLiteral("country"), Country);
        node.AddAttribute(QStringLiteral("city"), City);
    });
}

void TShopCardInfo::Clear() {
    // Overwritten before release so the number does not linger in freed memory.
    CardNumber.fill(u' ');
    CardHolder.fill(u' ');
    *this = TShopCardInfo();
}

void TShopCardInfo::CreateXMLNodes(TXMLNode& node) const {
    CvGuard("ShopCardInfo.CreateXMLNodes: ", [&] {
        node.AddAttribute(QStringLiteral("cardexpyear"), IntText(ExpYear));
        node.AddAttribute(QStringLiteral("cardexpmonth"), IntText(ExpMonth));
        node.AddAttribute(QStringLiteral("cardnum"), CardNumber);
        node.AddAttribute(QStringLiteral("cardholder"), CardHolder);
        node.AddAttribute(QStringLiteral("cardtype"), CardType);
    });
}

// An empty password skips the scrambling and is passed on as an empty value. The billing address
// goes into a child node of its own.
void TShopCustomer::CreateXMLNodes(TXMLNode& node) const {
    CvGuard("ShopCustomer.CreateXMLNodes: ", [&] {
        node.AddAttribute(QStringLiteral("customerid"), GuidOrEmpty(CustomerId));
        node.AddAttribute(QStringLiteral("password"),
                          Password.isEmpty() ? QString() : ScrambleTextWithDefaultKey(Password));
        node.AddAttribute(QStringLiteral("userid"), UserId);
        BillTo.CreateXMLNodes(*node.AddChild(QStringLiteral("BillTo")));
    });
}

// The optional attributes are added only when they have something to say: a false Glossy or Crop
// is expressed by leaving the attribute out, not by writing "N".
void TCartItem::CreateXMLNodes(TXMLNode& node) const {
    CvGuard("CartItem.CreateXMLNodes: ", [&] {
        node.AddAttribute(QStringLiteral("PicId"), GuidToString(PictureId));
        node.AddAttribute(QStringLiteral("ItemId"), IntText(ProductId));
        node.AddAttribute(QStringLiteral("Qty"), IntText(Qty));
        if (!Caption.isEmpty()) {
            node.AddAttribute(QStringLiteral("Caption"), Caption);
        }
        if (!PicDate.isEmpty()) {
            node.AddAttribute(QStringLiteral("PicDate"), PicDate);
        }
        if (Glossy) {
            node.AddAttribute(QStringLiteral("Glossy"), QStringLiteral("Y"));
        }
        if (Crop) {
            node.AddAttribute(QStringLiteral("Crop"), QStringLiteral("Y"));
        }
        if (AlreadyOnServer) {
            node.AddAttribute(QStringLiteral("AlreadyOnSrv"), QStringLiteral("T"));
        }
        node.AddAttribute(QStringLiteral("PicExt"), PicExt);
    });
}

// Amounts go through MoneyText, dates through DateText and flags through Bool01, so the output
// does not depend on the user's locale. Several attribute names differ from the field names;
// renaming a field must leave the text beside it unchanged.
void TShopOrder::CreateXMLNodes(TXMLNode& node) const {
    CvGuard("ShopOrder.CreateXMLNodes: ", [&] {
        const auto add = [&](const char* name, const QString& value) {
            node.AddAttribute(QString::fromLatin1(name), value);
        };
        add("ordernum", IntText(OrderNum));
        add("shipvia", ShipVia);
        add("certnum", CertNum);
        add("customerid", GuidOrEmpty(CustomerId));
        add("orderstatus", OrderStatus);
        add("orderid", GuidOrEmpty(OrderId));
        add("shippeddate", DateText(ShippedDate));
        add("orderdate", DateText(OrderDate));
        add("authorization", Authorization);
        add("subtotal", Shop::MoneyText(SubTotal));
        add("ordertotal", Shop::MoneyText(OrderTotal));
        add("shipcoupon", Shop::MoneyText(ShipCoupon));
        add("ordertaxcoupon", Shop::MoneyText(OrderTaxCoupon));
        add("tax", Shop::MoneyText(Tax));
        add("shippingcharges", Shop::MoneyText(ShippingCharges));
        add("trackingnum", TrackingNum);
        add("orderbeforetaxdisc", Shop::MoneyText(OrderBeforeTaxDisc));
        add("orderaftertaxdisc", Shop::MoneyText(OrderAfterTaxDisc));
        add("refnum", RefNum);
        add("alreadycalculatedshipping", Bool01(AlreadyCalculatedShipping));
        add("ezprintcountry", PartnerCountry);
        add("ezprintcalcerror", Bool01(PartnerCalcError));
        add("shipcost", Shop::MoneyText(ShipCost));
        add("usedezprints", Bool01(UsedPartner));
        add("usercreateddt", DateText(UserCreatedDt));
        add("enhanceprints", Bool01(EnhancePrints));
        add("oem", OemCode);
        ShipTo.CreateXMLNodes(*node.AddChild(QStringLiteral("ShipTo")));
        // This node carries the card's data; the billing address is written under Customer.
        Card.CreateXMLNodes(*node.AddChild(QStringLiteral("BillingInfo")));
        TXMLNode* items = node.AddChild(QStringLiteral("Items"));
        for (const auto& item : Items) {
            item->CreateXMLNodes(*items->AddChild(QStringLiteral("Item")));
        }
    });
}

// ---- the cart -----------------------------------------------------------------------------------

int TShopCart::NextItemSeq() const {
    // Starts at 0 so an empty cart yields 1. Items numbered 1 and 4 yield 5: gaps are not filled,
    // but the highest number comes free again once its item is removed. AddItem does not assign a
    // number itself.
    int last = 0;
    for (const auto& item : Order.Items) {
        last = std::max(last, item->ItemSeq);
    }
    return last + 1;
}

// Only product and picture identify an item here. Finish and crop are not compared, so the same
// print in another finish counts as existing unless AddItem is called with forceNew.
TCartItem* TShopCart::LocateExistingItem(int productId, const TGUID& pictureId) const {
    for (const auto& item : Order.Items) {
        if (item->ProductId == productId && GuidsEqual(item->PictureId, pictureId)) {
            return item.get();
        }
    }
    return nullptr;
}

TCartItem* TShopCart::AddItem(int productId, int qty, const TGUID& pictureId, const QString& picExt,
                              const QString& caption, TDateTime picDate, bool forceNew) {
    return CvGuard("ShopCart.AddItem: ", [&] {
        if (!forceNew) {
            if (TCartItem* existing = LocateExistingItem(productId, pictureId)) {
                // Merging changes only the quantity: 2 held plus 1 added gives 3, and the
                // extension, caption and date passed in are ignored.
                existing->Qty += qty;
                return existing;
            }
        }
        auto item = std::make_unique<TCartItem>();
        item->ProductId = productId;
        item->PictureId = pictureId;
        item->Qty = qty;
        item->PicExt = picExt;
        item->Caption = caption;
        // The date is stored as text in fixed US form, so the value sent to the shop does not vary
        // with the user's regional settings.
        item->PicDate = FormatDateTime(QStringLiteral("mm/dd/yyyy"), picDate, UsaFormatSettings);
        Order.Items.push_back(std::move(item));
        // The cart owns the item. The returned pointer survives later additions, because the
        // vector moves only its unique_ptrs, and ends when the item is removed.
        return Order.Items.back().get();
    });
}

// The index must be that of a present item; it is not checked. The item is destroyed and those
// after it move down by one, so remove several from the highest index to the lowest.
void TShopCart::RemoveItem(int index) {
    Order.Items.erase(Order.Items.begin() + index);
}

// Rebuilds the totals from the current product list, so call it again after items, prices or the
// subscription change. Tax and shipping return to 0, which discards whatever ApplyShipMethod had
// set.
void TShopCart::RecomputeTotals() {
    CvGuard("ShopCart.RecomputeTotals: ", [&] {
        SubTotal = 0;
        Tax = 0;
        Shipping = 0;
        for (const auto& item : Order.Items) {
            // An item whose product is not in the list stays in the order but adds nothing to the
            // sum. Three prints at 3900 add 11700, which is $1.17.
            if (const TShopProduct* product = AvailShopProducts().LocateProductById(item->ProductId)) {
                SubTotal += static_cast<TShopMoney>(item->Qty) * product->UnitPrice(Subscriber);
            }
        }
        Total = SubTotal;
    });
}

// Replaces the local estimate with the amounts of the chosen shipping method. They are copied, so
// the cart does not depend on the method object afterwards. Null leaves the totals as they are.
void TShopCart::ApplyShipMethod(const TShopPreOrderShip* method) {
    if (!method) {
        return;
    }
    Total = method->OrderTotal;
    SubTotal = method->SubTotal;
    Tax = method->Tax;
    Shipping = method->Cost;
}

// The amounts in the document are those held in Order; RecomputeTotals and ApplyShipMethod change
// the cart's own totals, not these.
QString TShopCart::GetXML() const {
    return CvGuard("ShopCart.GetXML : ", [&] {
        TXML xml;
        xml.HighCharEntities = true;
        TXMLNode* root = xml.Root();
        root->SetName(QStringLiteral("AMCART"));
        if (Subscriber) {
            root->AddAttribute(QStringLiteral("IsSubscriber"), QStringLiteral("1"));
        }
        Order.CreateXMLNodes(*root->AddChild(QStringLiteral("Order")));
        Customer.CreateXMLNodes(*root->AddChild(QStringLiteral("Customer")));
        return xml.GetString();
    });
}

// ---- products -------------------------------------------------------------------------------------

bool TShopProduct::IsEqual(const TShopProduct& other) const {
    // ProductId is left out of the comparison, so match the two products by id first; this only
    // tells whether their details changed.
    return Description == other.Description && Price == other.Price && SubPrice == other.SubPrice &&
           SalePrice == other.SalePrice && LongDescription == other.LongDescription && Url == other.Url &&
           ItemType == other.ItemType;
}

TShopMoney TShopProduct::UnitPrice(bool subscriber, int* kind) const {
    // A sale price above 0 wins for everyone, even if the subscriber price is lower. With 3900,
    // 2400 and no sale, a subscriber pays 2400 and kind is 1; kind is 0 for the regular price and
    // 2 for a sale.
    const int which = SalePrice > 0 ? 2 : subscriber ? 1 : 0;
    if (kind) {
        *kind = which;
    }
    return which == 2 ? SalePrice : which == 1 ? SubPrice : Price;
}

void TShopProduct::SetXMLNode(const TXMLNode& node) {
    CvGuard("ShopProduct.SetXMLNode: ", [&] {
        ProductId = IntOf(node, QStringLiteral("itemid"));
        Description = node.GetAttributeValue(QStringLiteral("descr"));
        LongDescription = node.GetAttributeValue(QStringLiteral("longdescr"));
        Url = node.GetAttributeValue(QStringLiteral("url"));
        Price = Shop::ParseMoney(node.GetAttributeValue(QStringLiteral("price")));
        SubPrice = Shop::ParseMoney(node.GetAttributeValue(QStringLiteral("subprice")));
        // A sale price that cannot be read becomes 0, which UnitPrice takes as no sale.
        SalePrice = Shop::ParseMoney(node.GetAttributeValue(QStringLiteral("saleprice")));
        ItemType = node.GetAttributeValue(QStringLiteral("itemtype"));
    });
}

// The list keeps ownership. SetXML and Assign destroy the products they replace, so do not hold
// this pointer across a refresh.
TShopProduct* TAvailShopProducts::LocateProductById(int id) const {
    for (const auto& product : Products) {
        if (product->ProductId == id) {
            return product.get();
        }
    }
    return nullptr;
}

TShopProduct* TAvailShopProducts::AddAvailItem(int id, const QString& itemType, const QString& descr,
                                               TShopMoney price, TShopMoney subPrice, TShopMoney salePrice) {
    auto product = std::make_unique<TShopProduct>();
    product->ProductId = id;
    product->ItemType = itemType;
    product->Description = descr;
    product->Price = price;
    product->SubPrice = subPrice;
    product->SalePrice = salePrice;
    Products.push_back(std::move(product));
    return Products.back().get();
}

void TAvailShopProducts::Assign(const TAvailShopProducts& other) {
    // Clearing the list below would destroy the source if it were the same object.
    if (&other == this) {
        return;
    }
    ListDate = other.ListDate;
    Products.clear();
    for (const auto& product : other.Products) {
        // Each product is copied into a new object, so the two lists can change or go away
        // independently.
        Products.push_back(std::make_unique<TShopProduct>(*product));
    }
}

void TAvailShopProducts::LoadDefaultItems() {
    struct Row {
        int Id;
        const char* Descr;
        TShopMoney Price, Sub;
    };
    // Prices are in ten-thousandths of a dollar: 3500 is $0.35 and 149900 is $14.99. The sale
    // price is passed as 0 for every row.
    static const Row rows[] = {
        {2, "3.5x5 Print", 3500, 2300},      {4, "4x6 Print", 3900, 2400},
        {5, "5x7 Print", 9900, 7900},        {6, "8x10 Print", 29900, 24900},
        {5000, "5x5 Print", 9900, 7900},     {5000, "8x8 Print", 29900, 24900},
        {5000, "10x10 Print", 39900, 34900}, {22, "11x14 Print", 49900, 37900},
        {5000, "12x12 Print", 44900, 39900}, {23, "16x20 Print", 149900, 124900},
        {24, "18x24 Print", 179900, 157900}, {5000, "20x20 Print", 179900, 149900},
        {25, "20x30 Print", 199900, 169900}, {60, "8 Wallet prints", 19900, 16900},
    };
    for (const Row& row : rows) {
        AddAvailItem(row.Id, QStringLiteral("P"), QString::fromLatin1(row.Descr), row.Price, row.Sub, 0);
    }
}

void TAvailShopProducts::SetXML(const QString& text) {
    CvGuard("AvailShopProducts.SetXML: ", [&] {
        // The old products are dropped before the new text is parsed, so a refused or malformed
        // reply leaves this list empty. Parse into a separate object and use Assign when the
        // current list must survive a failure.
        Products.clear();
        TXML xml;
        ParseReply(xml, text);
        ListDate = String2DateTimeDef(xml.Root()->GetAttributeValue(QStringLiteral("SaleDate")));
        const TXMLNode* list = xml.Root()->FindChild(QStringLiteral("Products"));
        // The name is checked again with exact case; without a matching node the list stays empty,
        // though ListDate has already been taken from the reply.
        if (!list || list->Name() != QLatin1String("Products")) {
            return;
        }
        for (const auto& child : list->Children()) {
            auto product = std::make_unique<TShopProduct>();
            product->SetXMLNode(*child);
            Products.push_back(std::move(product));
        }
    });
}

// ---- the pre-order ----------------------------------------------------------------------------------

void TShopPreOrderShip::SetXMLNode(const TXMLNode& node) {
    // The attribute spellings mix upper and lower case, and differ from those read from
    // OrderTotals for the same kinds of amount; keep each as it stands.
    CvGuard("ShopPreOrderShip.SetXMLNode: ", [&] {
        Type = node.GetAttributeValue(QStringLiteral("type"));
        Cost = Shop::ParseMoney(node.GetAttributeValue(QStringLiteral("Cost")));
        Tax = Shop::ParseMoney(node.GetAttributeValue(QStringLiteral("tax")));
        SubTotal = Shop::ParseMoney(node.GetAttributeValue(QStringLiteral("subtotal")));
        OrderTotal = Shop::ParseMoney(node.GetAttributeValue(QStringLiteral("ordertotal")));
        CertDiscount = Shop::ParseMoney(node.GetAttributeValue(QStringLiteral("certdisc")));
    });
}

void TShopPreOrderInfo::SetXML(const QString& text) {
    CvGuard("ShopPreOrderInfo.SetXML: ", [&] {
        // Destroys the earlier methods, so pointers to them must be dropped before a new reply is
        // read.
        ShipMethods.clear();
        TXML xml;
        ParseReply(xml, text);
        const TXMLNode* root = xml.Root();
        // Without an OrderTotals node the four amounts keep their previous values, whereas the
        // messages below are always taken anew.
        if (const TXMLNode* totals = root->FindChild(QStringLiteral("OrderTotals"))) {
            Tax = Shop::ParseMoney(totals->GetAttributeValue(QStringLiteral("Tax")));
            SubTotal = Shop::ParseMoney(totals->GetAttributeValue(QStringLiteral("SubTotal")));
            CertDiscount = Shop::ParseMoney(totals->GetAttributeValue(QStringLiteral("certdisc")));
            OrderTotal = Shop::ParseMoney(totals->GetAttributeValue(QStringLiteral("OrderTotal")));
        }
        InfoMsg = root->GetAttributeValue(QStringLiteral("InfoMsg"));
        ErrorMsg = root->GetAttributeValue(QStringLiteral("ErrorMsg"));
        if (const TXMLNode* methods = root->FindChild(QStringLiteral("ShipMethods"))) {
            for (const auto& child : methods->Children()) {
                auto method = std::make_unique<TShopPreOrderShip>();
                method->SetXMLNode(*child);
                ShipMethods.push_back(std::move(method));
            }
        }
    });
}

// ---- countries ----------------------------------------------------------------------------------------

const TShopCountry* TShopCountries::LocateByDescr(const QString& name) const {
    // The returned pointer refers to an element inside Countries, so it is valid only until that
    // container changes. Case is ignored, and an unknown name gives null.
    for (const TShopCountry& country : Countries) {
        if (country.Name.compare(name, Qt::CaseInsensitive) == 0) {
            return &country;
        }
    }
    return nullptr;
}

const TShopCountry* TShopCountries::LocateByCode(const QString& code) const {
    for (const TShopCountry& country : Countries) {
        if (country.Code.compare(code, Qt::CaseInsensitive) == 0) {
            return &country;
        }
    }
    return nullptr;
}

// ---- program-wide objects ---------------------------------------------------------------------------

TAvailShopProducts& AvailShopProducts() {
    // Created on first use with the default items and never deleted, so the list can still be
    // reached while other static objects are destroyed at exit.
    static TAvailShopProducts* products = [] {
        auto* list = new TAvailShopProducts;
        list->LoadDefaultItems();
        return list;
    }();
    return *products;
}

TShopCountries& ShopCountries() {
    static TShopCountries countries;
    return countries;
}

TShopHistory& ShopHistory() {
    static TShopHistory history;
    return history;
}

// ---- Status replies ------------------------------------------------------------------------------------

bool Shop::ReplyStartsWith(const QString& reply, const QString& upperStart) {
    // upperStart must already be in upper case, since only the reply's side is converted: "ok 12"
    // matches "OK" but would not match "ok". Only the needed prefix is converted, not the whole
    // reply.
    return reply.left(upperStart.size()).toUpper() == upperStart;
}

// Returns true only for a status code of OK, in either case, and then leaves error untouched.
// Failures, parse exceptions included, come back as false with error set. Judge by the result, not
// by the text, as the server's message may be empty.
bool Shop::ParseXMLStatus(const QString& reply, const QString& caller, QString& error, bool detailed) {
    try {
        TXML xml;
        ParseReply(xml, reply);
        // The document element itself, or an element directly below it.
        const TXMLNode* status = xml.Root()->Name().compare(QLatin1String("Status"), Qt::CaseInsensitive) == 0
                                     ? xml.Root()
                                     : xml.Root()->FindChild(QStringLiteral("Status"));
        if (!status) {
            error = "(" + caller + ") Unable to interpret response from server: \r\n" + reply;
            return false;
        }
        if (status->GetAttributeValue(QStringLiteral("code")).toUpper() == QLatin1String("OK")) {
            return true;
        }
        const QString msg = status->GetAttributeValue(QStringLiteral("msg"));
        // The detailed form adds the caller and the server's procedure name; the short form is the
        // server's message alone.
        error = detailed ? "(" + caller + ") Cv Server error in (" +
                               status->GetAttributeValue(QStringLiteral("proc")) + ") " + "\r\n" + msg
                         : msg;
        return false;
    } catch (const std::exception& e) {
        // An oversized reply also ends here, because ParseReply throws inside this try block.
        error =
            "(Shop.ParseXMLStatus): Unable to interpret response from Corvane server: " + ExceptionMessage(e);
        return false;
    }
}
