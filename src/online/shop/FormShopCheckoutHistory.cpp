// The checkout's memory of addresses: the remembered billing address and the shipping history,
// the "Ship To" list built from them, and their table.
#include "Library/Utils/core/errors/CvException.h"
#include "online/shop/FormShopCheckout.h"
#include "online/shop/ShopHost.h"
#include "online/shop/model/ShopStore.h"

#include <QCheckBox>
#include <QComboBox>

// Fills the shared history from the database, rebuilds the "Ship To" list from it, then copies the
// billing address to the cart and from there to the screen. Without a database the shipping list
// just stays empty.
void TFormShopCheckout::LoadPriorInfo() {
    CvGuard("(FormShopCheckout.LoadPriorInfo): ", [&] {
        TShopHistory& history = ShopHistory();
        history.Shipping.clear();
        if (TCvDB* db = ShopHost().Db ? ShopHost().Db() : nullptr) {
            ShopStore::LoadAddresses(*db, history);
        }
        FixHistoryDropDown();
        Cart().Customer.BillTo.Assign(history.Billing);
        UpdateScnBillingInfoFromCart();
        CbRemember->setChecked(!history.Billing.FirstName.isEmpty() || !history.Billing.LastName.isEmpty());
    });
}

// Stores the history as it stands in memory, so UpdateBillingHistory and UpdateShippingHistory
// must run first for this checkout's addresses to be kept. Does nothing without a database.
void TFormShopCheckout::SavePriorInfo() {
    CvGuard("(FormShopCheckout.SavePriorInfo): ", [&] {
        if (TCvDB* db = ShopHost().Db ? ShopHost().Db() : nullptr) {
            ShopStore::SaveAddresses(*db, ShopHistory());
        }
    });
}

void TFormShopCheckout::FixHistoryDropDown() {
    CvGuard("(FormShopCheckout.FixHistoryDropDown): ", [&] {
        const int chosen = CbSelectShipTo->currentIndex();
        // Clearing and refilling moves the current row; with signals blocked, no slot on the list
        // takes that for a choice by the user.
        const QSignalBlocker block(CbSelectShipTo);
        CbSelectShipTo->clear();
        CbSelectShipTo->addItem(QStringLiteral("<New shipping location>"));
        CbSelectShipTo->addItem(QStringLiteral("<Use billing address>"));
        for (const auto& entry : ShopHistory().Shipping) {
            CbSelectShipTo->addItem(entry->LastName + ", " + entry->FirstName + "  (" + entry->Address1 +
                                    ")");
        }
        // Two fixed rows come first, so row n stands for Shipping[n - 2]. With three entries there
        // are five rows and row 4 can be restored; once the history is emptied, row 4 is out of
        // range.
        if (chosen >= 0 && chosen < CbSelectShipTo->count()) {
            CbSelectShipTo->setCurrentIndex(chosen);
        }
    });
}

void TFormShopCheckout::SelectShipToChange() {
    const int chosen = CbSelectShipTo->currentIndex();
    const auto& shipping = ShopHistory().Shipping;
    if (chosen == 0) {
        ClearShipToFields();
    } else if (chosen == 1) {
        // Reads the cart, not the billing fields, so edits on screen count only after
        // UpdateCustomerInfoFromScn.
        Cart().Order.ShipTo.Assign(Cart().Customer.BillTo);
        UpdateScnShipToInfoFromCart();
    } else if (chosen >= 2 && chosen - 2 < static_cast<int>(shipping.size())) {
        Cart().Order.ShipTo.Assign(*shipping[chosen - 2]);
        UpdateScnShipToInfoFromCart();
    }
}

void TFormShopCheckout::UpdateBillingHistory() {
    CvGuard("(FormShopCheckout.UpdateBillingHistory): ", [&] {
        if (CbRemember->isChecked()) {
            UpdateCustomerInfoFromScn();
            ShopHistory().Billing.Assign(Cart().Customer.BillTo);
        } else {
            // Unticking the box forgets the address remembered earlier as well.
            ShopHistory().Billing.Clear();
        }
    });
}

void TFormShopCheckout::UpdateShippingHistory() {
    CvGuard("(FormShopCheckout.UpdateShippingHistory): ", [&] {
        const int chosen = CbSelectShipTo->currentIndex();
        // The billing address has its own place in the history and is not repeated as a shipping
        // entry.
        if (chosen == 1) {
            return;
        }
        UpdateOrderShipToInfoFromScn();
        const TShopPersonLocation& shipTo = Cart().Order.ShipTo;
        auto& shipping = ShopHistory().Shipping;
        if (chosen >= 2 && chosen - 2 < static_cast<int>(shipping.size())) {
            // A remembered row was chosen, so the edited fields replace that entry instead of
            // adding a second one.
            shipping[chosen - 2]->Assign(shipTo);
        } else {
            bool known = false;
            for (const auto& entry : shipping) {
                known = known || entry->IsSame(shipTo);
            }
            // Row 0 stays chosen after an address is added, so a repeated call finds the same
            // address here and adds nothing.
            if (!known) {
                shipping.push_back(std::make_unique<TShopPersonLocation>(shipTo));
            }
        }
        FixHistoryDropDown();
    });
}

// Empties the list in memory only; the stored addresses change when SavePriorInfo next runs.
void TFormShopCheckout::ClearHistClick() {
    ShopHistory().Shipping.clear();
    FixHistoryDropDown();
    CbSelectShipTo->setCurrentIndex(0);
}
