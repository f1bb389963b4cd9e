/*
 * Keeps the shop's cart, product list and addresses in the database, building each statement as
 * SQL text on the connection the caller passes in. A cart row is tied to its TCartItem by item_seq
 * alone, so that number must be set and distinct before a row is inserted, updated or deleted.
 * Products and addresses have no such link: saving deletes the table's rows and inserts the list
 * again in order, and loading sorts by item_seq to restore that order. No state is held between
 * calls.
 */
#include "online/shop/model/ShopStore.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"
#include "online/shop/model/ShopModel.h"

namespace {

// Flags are stored as 1 or 0, which LoadCartRows turns back into bool by comparing with 1.
QString Bit(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Runs the statements in one transaction: all of them or, on any failure, none.
template <class F> void AllOrNothing(TCvDB& db, F&& body) {
    // Started outside the try block, so a transaction that could not be opened is not rolled back.
    db.StartTransaction();
    try {
        body();
    } catch (...) {
        try {
            db.Rollback();
        } catch (const std::exception&) {
            // The statement's own failure is the one worth reporting; the database drops the
            // open transaction when the connection closes.
        }
        // Rethrows the exception from body, not one from Rollback, because the inner handler has
        // already ended here.
        throw;
    }
    db.Commit();
}

// A column missing from the result and a null value both give empty text, so callers cannot tell
// either from a stored empty string.
QString Field(TCvQuery& query, const char* name) {
    TCvField* field = query.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() ? field->GetAsString() : QString();
}

} // namespace

// Only the columns named here survive a restart; the item's extension, caption and date are not
// stored. ItemSeq must already be set.
void ShopStore::InsertCartRow(TCvDB& db, const TCartItem& item) {
    CvGuard("FormShoppingCart.InsertCartRow: ", [&] {
        db.ExecSQL("insert into shop_carts (item_seq, item_id, picture_id, qty, glossy, crop) " +
                   QStringLiteral(" values (") + QString::number(item.ItemSeq) + "," +
                   QString::number(item.ProductId) + "," + db.QuotedString(GuidToString(item.PictureId)) +
                   "," + QString::number(item.Qty) + "," + Bit(item.Glossy) + "," + Bit(item.Crop) + ")");
    });
}

// The picture id is left as inserted. Product 5, quantity 3, glossy and uncropped at sequence 2
// gives "update shop_carts set item_id = 5, qty=3, glossy=1, crop=0 where item_seq = 2". When no
// row has that sequence, nothing changes.
void ShopStore::UpdateCartRow(TCvDB& db, const TCartItem& item) {
    CvGuard("FormShoppingCart.UpdateCartRow: ", [&] {
        db.ExecSQL("update shop_carts set item_id = " + QString::number(item.ProductId) +
                   ", qty=" + QString::number(item.Qty) + "," + " glossy=" + Bit(item.Glossy) +
                   ", crop=" + Bit(item.Crop) + " where item_seq = " + QString::number(item.ItemSeq));
    });
}

// Reads ItemSeq from the item, so it has to run before TShopCart::RemoveItem frees that item.
void ShopStore::DeleteCartRow(TCvDB& db, const TCartItem& item) {
    CvGuard("FormShoppingCart.DeleteCartRow: ",
            [&] { db.ExecSQL("delete from shop_carts where item_seq = " + QString::number(item.ItemSeq)); });
}

// Empties the table only; the items in memory stay until the cart's RemoveAllItems is called.
void ShopStore::DeleteAllCartRows(TCvDB& db) {
    CvGuard("FormShoppingCart.DeleteAllCartRows: ",
            [&] { db.ExecSQL(QStringLiteral("delete from shop_carts")); });
}

// Adds to whatever the cart already holds, so a caller wanting just the stored items must empty it
// first. The count covers the rows read here, not the whole cart.
int ShopStore::LoadCartRows(TCvDB& db, TShopCart& cart) {
    return CvGuard("FormShoppingCart.LoadCart: ", [&] {
        TCvQuery query(&db);
        query.GetSQL() << QStringLiteral("select * from shop_carts order by item_seq");
        query.Open();
        int count = 0;
        for (; !query.Eof(); query.Next()) {
            TGUID picture{};
            // The result is ignored on purpose of loading: a row whose picture id cannot be read
            // still becomes an item.
            TryStringToGuid(Field(query, "picture_id"), picture);
            TCartItem* item = cart.AddItem(query.FieldByName(QStringLiteral("item_id"))->GetAsInteger(),
                                           query.FieldByName(QStringLiteral("qty"))->GetAsInteger(), picture,
                                           QString(), QString(), 0, true);
            // The stored number must replace the one the new item came with, because UpdateCartRow
            // and DeleteCartRow find the row by it.
            item->ItemSeq = query.FieldByName(QStringLiteral("item_seq"))->GetAsInteger();
            item->Glossy = query.FieldByName(QStringLiteral("glossy"))->GetAsInteger() == 1;
            item->Crop = query.FieldByName(QStringLiteral("crop"))->GetAsInteger() == 1;
            ++count;
        }
        return count;
    });
}

// The list is cleared before the query runs, so a failing query leaves it empty rather than with
// its former products.
void ShopStore::LoadProducts(TCvDB& db, TAvailShopProducts& products) {
    CvGuard("FormShoppingCart.LoadProductInfo: ", [&] {
        products.Clear();
        TCvQuery query(&db);
        query.GetSQL() << QStringLiteral("select * from shop_products order by item_seq");
        query.Open();
        for (; !query.Eof(); query.Next()) {
            // The currency values go into TShopMoney without scaling, so they must already count
            // ten-thousandths.
            TShopProduct* product = products.AddAvailItem(
                query.FieldByName(QStringLiteral("product_id"))->GetAsInteger(), Field(query, "product_type"),
                Field(query, "descr"), query.FieldByName(QStringLiteral("price"))->GetAsCurrency(),
                query.FieldByName(QStringLiteral("sub_price"))->GetAsCurrency(), 0);
            product->LongDescription = Field(query, "long_descr");
        }
    });
}

// Prices are written as unquoted decimals: 3500 becomes 0.35. MoneyText's "." matters here, since
// a decimal comma would split one price into two values. The sequence is the list position plus
// one, which LoadProducts sorts by.
void ShopStore::SaveProducts(TCvDB& db, const TAvailShopProducts& products) {
    CvGuard("TFormShopCheckout.SaveProductList: ", [&] {
        AllOrNothing(db, [&] {
            db.ExecSQL(QStringLiteral("delete from shop_products"));
            for (int n = 0; n < products.Count(); ++n) {
                const TShopProduct& p = *products.Product(n);
                db.ExecSQL("insert into shop_products (product_id, product_type, item_seq," +
                           QStringLiteral("descr, long_descr, price, sub_price) values (") +
                           QString::number(p.ProductId) + "," + db.QuotedString(p.ItemType) + "," +
                           QString::number(n + 1) + "," + db.QuotedString(p.Description) + "," +
                           db.QuotedString(p.LongDescription) + "," + Shop::MoneyText(p.Price) + "," +
                           Shop::MoneyText(p.SubPrice) + ")");
            }
        });
    });
}

// The row with the lowest item_seq fills the billing address, whatever its number. With an empty
// table the shipping list is cleared but the billing address keeps its values.
void ShopStore::LoadAddresses(TCvDB& db, TShopHistory& history) {
    CvGuard("(FormShopCheckout.LoadPriorInfo): ", [&] {
        history.Shipping.clear();
        TCvQuery query(&db);
        query.GetSQL() << QStringLiteral("select * from shop_addresses order by item_seq");
        query.Open();
        bool first = true;
        for (; !query.Eof(); query.Next()) {
            TShopPersonLocation* target = &history.Billing;
            if (!first) {
                history.Shipping.push_back(std::make_unique<TShopPersonLocation>());
                target = history.Shipping.back().get();
            }
            first = false;
            target->FirstName = Field(query, "first_name");
            target->LastName = Field(query, "last_name");
            target->Address1 = Field(query, "addr1");
            target->Address2 = Field(query, "addr2");
            target->Company = Field(query, "company");
            target->City = Field(query, "city");
            target->State = Field(query, "state");
            target->Zip = Field(query, "zip");
            target->Country = Field(query, "country");
            target->Phone = Field(query, "phone");
        }
    });
}

void ShopStore::SaveAddresses(TCvDB& db, const TShopHistory& history) {
    CvGuard("(FormShopCheckout.SavePriorInfo): ", [&] {
        AllOrNothing(db, [&] {
            db.ExecSQL(QStringLiteral("delete from shop_addresses"));
            const auto insert = [&](int seq, const TShopPersonLocation& a) {
                QString values;
                // The order of these pointers must match the column list below. Each value brings
                // its own leading comma, because the sequence number comes first.
                for (const QString* v : {&a.FirstName, &a.LastName, &a.Company, &a.Address1, &a.Address2,
                                         &a.City, &a.State, &a.Zip, &a.Country, &a.EMail, &a.Phone}) {
                    values += "," + db.QuotedString(*v);
                }
                db.ExecSQL("insert into shop_addresses (item_seq, first_name, last_name, company, addr1," +
                           QStringLiteral("addr2, city, state, zip, country, email, phone) values (") +
                           QString::number(seq) + values + ")");
            };
            // Billing is written even when blank; otherwise LoadAddresses would take the first
            // shipping address for it. Shipping entries follow as 1, 2, 3 and so on.
            insert(0, history.Billing);
            int seq = 1;
            for (const auto& entry : history.Shipping) {
                insert(seq++, *entry);
            }
        });
    });
}
