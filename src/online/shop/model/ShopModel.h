#pragma once
// The print shop's model: the cart with its order, items, customer and card; the products on
// offer with their three prices; the priced pre-order with its shipping methods; the countries
// and states of the address forms; and the remembered addresses. Money is a signed count of
// ten-thousandths of the currency unit (3500 is 0.35) everywhere.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/lists/LibGuid.h"

#include <QString>

#include <memory>
#include <vector>

class TXMLNode;

using TShopMoney = qint64;

namespace Shop {
// Decimal text with "." (a leading "." is read as "0."), times 10000 rounded; empty or bad: 0.
TShopMoney ParseMoney(const QString& text);
// The amount / 10000 in the shortest decimal form with "." (0, 0.35, 12.5).
QString MoneyText(TShopMoney amount);
// "$" + the amount with two decimals ($12.50, $-5.00); thousands separated when asked.
QString FormatCurrency(TShopMoney amount, bool thousands = false);
} // namespace Shop

class TShopPersonLocation {
public:
    void Clear();
    void Assign(const TShopPersonLocation& other);
    // All eleven fields equal without regard to case.
    bool IsSame(const TShopPersonLocation& other) const;
    void CreateXMLNodes(TXMLNode& node) const;

    QString FirstName, LastName, Address1, Address2, City, State, Zip, Country, Phone, EMail, Company;
};

// The payment card: lives in memory for one checkout only.
class TShopCardInfo {
public:
    void Clear();
    void CreateXMLNodes(TXMLNode& node) const;

    int ExpYear = 0;
    int ExpMonth = 0;
    QString CardNumber, CardHolder, CardType;
};

class TShopCustomer {
public:
    void CreateXMLNodes(TXMLNode& node) const;

    TGUID CustomerId{};
    QString Password; // the online account's, set at checkout; scrambled in the cart text
    QString UserId;
    TShopPersonLocation BillTo;
};

class TCartItem {
public:
    void CreateXMLNodes(TXMLNode& node) const;

    int ItemSeq = 0;
    TGUID PictureId{};
    int ProductId = 0;
    int Qty = 0;
    bool Glossy = true;
    bool Crop = true;
    bool AlreadyOnServer = false;
    QString PicExt;
    QString PicDate; // mm/dd/yyyy
    QString Caption;
};

class TShopOrder {
public:
    void RemoveAllItems() { Items.clear(); }
    void CreateXMLNodes(TXMLNode& node) const;

    std::vector<std::unique_ptr<TCartItem>> Items;
    TShopCardInfo Card;
    TShopPersonLocation ShipTo;
    qint32 OrderNum = 0;
    QString ShipVia;
    TGUID CustomerId{}, OrderId{};
    QString OrderStatus, CertNum;
    TDateTime ShippedDate = 0, OrderDate = 0;
    QString Authorization;
    TShopMoney SubTotal = 0, OrderTotal = 0, ShipCoupon = 0, OrderTaxCoupon = 0, Tax = 0, ShippingCharges = 0;
    QString TrackingNum;
    TShopMoney OrderBeforeTaxDisc = 0, OrderAfterTaxDisc = 0;
    QString RefNum;
    bool AlreadyCalculatedShipping = false;
    QString PartnerCountry;
    bool PartnerCalcError = false;
    TShopMoney ShipCost = 0;
    bool UsedPartner = false;
    TDateTime UserCreatedDt = 0;
    bool EnhancePrints = false;
    QString OemCode;
};

class TShopPreOrderShip;

class TShopCart {
public:
    void RemoveAllItems() { Order.RemoveAllItems(); }
    int ItemCount() const { return static_cast<int>(Order.Items.size()); }
    TCartItem* Item(int index) const { return Order.Items.at(index).get(); }
    int NextItemSeq() const;
    TCartItem* LocateExistingItem(int productId, const TGUID& pictureId) const;
    TCartItem* AddItem(int productId, int qty, const TGUID& pictureId, const QString& picExt,
                       const QString& caption, TDateTime picDate, bool forceNew);
    // Frees the item at the index.
    void RemoveItem(int index);
    // Prices the cart from the program-wide product list.
    void RecomputeTotals();
    void ApplyShipMethod(const TShopPreOrderShip* method);
    QString GetXML() const;

    TShopOrder Order;
    TShopCustomer Customer;
    bool Subscriber = false;
    TShopMoney SubTotal = 0, Tax = 0, Shipping = 0, Total = 0;
};

class TShopProduct {
public:
    bool IsEqual(const TShopProduct& other) const;
    void SetXMLNode(const TXMLNode& node);
    // The unit price by the price rule; which one it was (0 plain, 1 subscriber, 2 sale).
    TShopMoney UnitPrice(bool subscriber, int* kind = nullptr) const;

    qint32 ProductId = 0;
    QString Description, LongDescription, Url;
    TShopMoney Price = 0, SubPrice = 0, SalePrice = 0;
    QString ItemType; // "P" print, "G" gift item
};

class TAvailShopProducts {
public:
    int Count() const { return static_cast<int>(Products.size()); }
    TShopProduct* Product(int index) const { return Products.at(index).get(); }
    TShopProduct* LocateProductById(int id) const;
    TShopProduct* AddAvailItem(int id, const QString& itemType, const QString& descr, TShopMoney price,
                               TShopMoney subPrice, TShopMoney salePrice);
    void Assign(const TAvailShopProducts& other);
    void Clear() { Products.clear(); }
    void LoadDefaultItems();
    void SetXML(const QString& text);

    std::vector<std::unique_ptr<TShopProduct>> Products;
    TDateTime ListDate = 0;
};

class TShopPreOrderShip {
public:
    void SetXMLNode(const TXMLNode& node);

    QString Type;
    TShopMoney Cost = 0, SubTotal = 0, Tax = 0, OrderTotal = 0, CertDiscount = 0;
};

class TShopPreOrderInfo {
public:
    void SetXML(const QString& text);

    bool Verified = false;
    QString InfoMsg, ErrorMsg;
    TShopMoney Tax = 0, SubTotal = 0, CertDiscount = 0, OrderTotal = 0;
    std::vector<std::unique_ptr<TShopPreOrderShip>> ShipMethods;
};

struct TShopCountry {
    QString Code;
    QString Name;
};

class TShopCountries {
public:
    void LoadAllCountries();
    void AddCountry(const QString& code, const QString& name) { Countries.push_back({code, name}); }
    const TShopCountry* LocateByDescr(const QString& name) const;
    const TShopCountry* LocateByCode(const QString& code) const;
    int Count() const { return static_cast<int>(Countries.size()); }

    std::vector<TShopCountry> Countries;
};

// The 57 states of the address forms, as name and code.
struct TShopState {
    const char* Name;
    const char* Code;
};
const std::vector<TShopState>& ShopStates();

class TShopHistory {
public:
    std::vector<std::unique_ptr<TShopPersonLocation>> Shipping;
    TShopPersonLocation Billing;
};

// The program-wide objects, made on first use: the product list (with the default products),
// the country list (empty until loaded) and the address history.
TAvailShopProducts& AvailShopProducts();
TShopCountries& ShopCountries();
TShopHistory& ShopHistory();

namespace Shop {
// True when the reply is a Status reply whose code is "OK" in any case; else false with the
// error text. Used for replies that do not begin with "<ROOT".
bool ParseXMLStatus(const QString& reply, const QString& caller, QString& error, bool detailed);
// The reply begins with the text, upper-cased.
bool ReplyStartsWith(const QString& reply, const QString& upperStart);
} // namespace Shop
