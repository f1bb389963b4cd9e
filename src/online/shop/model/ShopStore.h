#pragma once
// The shop's three tables in the library's index database: the cart (shop_carts), the product
// list (shop_products) and the remembered addresses (shop_addresses). Every cart change is
// written at once; the lists are written whole inside one transaction that is rolled back when
// any statement fails, so a table is never left half deleted or half written.
class TAvailShopProducts;
class TCartItem;
class TCvDB;
class TShopCart;
class TShopHistory;

namespace ShopStore {
void InsertCartRow(TCvDB& db, const TCartItem& item);
void UpdateCartRow(TCvDB& db, const TCartItem& item);
void DeleteCartRow(TCvDB& db, const TCartItem& item);
void DeleteAllCartRows(TCvDB& db);
// Each stored row becomes its own item (no extension, caption or date); the number read.
int LoadCartRows(TCvDB& db, TShopCart& cart);

// Replaces the list's products by the stored ones (sale price 0, no URL).
void LoadProducts(TCvDB& db, TAvailShopProducts& products);
// Rewrites the table; raises (after rolling back) when a statement fails.
void SaveProducts(TCvDB& db, const TAvailShopProducts& products);

// Row 0 into the billing address, further rows appended to the shipping history (emptied first).
void LoadAddresses(TCvDB& db, TShopHistory& history);
void SaveAddresses(TCvDB& db, const TShopHistory& history);
} // namespace ShopStore
