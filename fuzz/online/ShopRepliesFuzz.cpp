// Fuzz target of the print shop's replies and amounts: any product list or priced pre-order
// reads without harm, and every amount read writes back as the same amount.
#include "common/FuzzCheck.h"
#include "common/FuzzTarget.h"
#include "online/shop/model/ShopModel.h"

namespace {

constexpr TShopMoney kExactLimit = 1000000000000000LL;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TShopMoney amount = Shop::ParseMoney(text);
    // Beyond a hundred billion units a double no longer holds every ten-thousandth.
    if (amount > -kExactLimit && amount < kExactLimit) {
        FuzzCheck(Shop::ParseMoney(Shop::MoneyText(amount)) == amount, "an amount does not write back", data,
                  size);
    }
    Shop::FormatCurrency(amount, true);
    const auto guarded = [](auto&& read) {
        try {
            read();
        } catch (const std::exception&) {
            // a damaged reply: an error is the expected answer
        }
    };
    TAvailShopProducts products;
    guarded([&] { products.SetXML(text); });
    for (const auto& product : products.Products) {
        product->UnitPrice(true);
    }
    TShopPreOrderInfo preOrder;
    guarded([&] { preOrder.SetXML(text); });
    QString error;
    guarded([&] { Shop::ParseXMLStatus(text, QStringLiteral("Fuzz"), error, true); });
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    return {
        "12.50",
        ".35",
        "-5",
        "99999999999999.9999",
        "<Products date=\"2023-03-15\"><Product id=\"1\" type=\"P\" descr=\"4x6 print\" price=\".29\" "
        "subprice=\".25\" saleprice=\"0\"/></Products>",
        "<PreOrder verified=\"1\" tax=\"1.20\" subtotal=\"10\" total=\"11.20\"><Ship type=\"Standard\" "
        "cost=\"2.99\"/></PreOrder>",
        "<Status code=\"OK\"/>",
    };
}

std::vector<std::string> FuzzDictionary() {
    return {".",         "-",
            "0",         "9",
            "e9",        "1e308",
            "nan",       "inf",
            " ",         "<",
            ">",         "/>",
            "\"",        "price=",
            "subprice=", "saleprice=",
            "cost=",     "tax=",
            "total=",    "<Product ",
            "<Ship ",    "99999999999999999999"};
}
