#include "online/shop/ShopCommands.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/pict/Pict.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"
#include "online/FormAcctWizard.h"
#include "online/shop/FormShopCheckout.h"
#include "online/shop/FormShoppingCart.h"
#include "online/shop/ShopHost.h"

#include <QAction>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The views' "add to cart": a product chosen from the menus for one picture of the selection.
void LinkView(TFormBaseView* view) {
    if (!view || view->Windows.AddItemToCart) {
        return;
    }
    view->Windows.AddItemToCart = [](TPict& pict, const QString& product, const QString& extension) {
        if (FormShoppingCart) {
            FormShoppingCart->AddItemToCart(pict.Data.picture_id, extension, product.toInt(), 1);
        }
    };
}

void DockInto(QWidget* panel, QWidget* cart) {
    if (!panel->layout()) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    if (cart->parentWidget() != panel) {
        cart->setParent(panel);
        panel->layout()->addWidget(cart);
    }
    panel->show();
}

} // namespace

void LinkShopCommands(TFormMainFrm& frm) {
    // Both windows are made at start-up and live as long as the main window.
    if (!FormShoppingCart) {
        FormShoppingCart = new TFormShoppingCart(&frm);
        FormShoppingCart->hide();
    }
    if (!FormShopCheckout) {
        FormShopCheckout = new TFormShopCheckout(&frm);
    }
    TShopHost& host = ShopHost();
    // The host outlives this main window (tests start several): its entries check it is still there.
    const QPointer<TFormMainFrm> main(&frm);
    host.DisplayAccountWizard = [main] {
        if (!main) {
            return;
        }
        TFormMainFrm& frm = *main;
        if (!FormAlbumView || !FormAlbumView->IndexFile()) {
            return;
        }
        // The wizard in order mode: an account for the order, then back to the checkout.
        TAcctWizardHost wizard;
        wizard.Library = FormAlbumView->IndexFile();
        wizard.NdxDb = LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
        wizard.ThumbsDb = LibraryDb ? LibraryDb->ThumbsDb.get() : nullptr;
        wizard.RefreshProductsIfDue = [main] {
            if (main && main->MainActions) {
                main->MainActions->RefreshProductsFromWebIfNeeded(NowLocal());
            }
        };
        DisplayAccountWizard(wizard, false, &frm);
        FormAlbumView->RebuildMainCaption();
    };
    host.DockCart = [main](QWidget* cart) {
        if (!main || !FormAlbumView || !FormAlbumView->PanelShop) {
            return;
        }
        DockInto(FormAlbumView->PanelShop, cart);
        main->HideObjectProperties();
    };
    host.HidePanels = [] {
        if (FormAlbumView && FormAlbumView->PanelShop) {
            FormAlbumView->PanelShop->hide();
        }
    };
    host.RefreshProductPrices = [main] {
        if (main && main->MainActions) {
            main->MainActions->Action("ActionRefreshProductList")->trigger();
        }
    };
    host.CartChanged = [main] {
        if (main && main->MainActions) {
            main->MainActions->UpdateActions();
        }
    };

    TMainCommandHooks& h = frm.Commands;
    h.ShopProducts = [] {
        LinkView(FormAlbumView);
        std::vector<TShopMenuItem> items;
        if (FormShoppingCart) {
            try {
                FormShoppingCart->VerifyProductsLoaded();
            } catch (const std::exception& e) {
                // The menus offer the products held; the next refresh reads the library again.
                AddToLog(ExceptionMessage(e));
            }
        }
        const TAvailShopProducts& products = AvailShopProducts();
        for (int i = 0; i < products.Count(); ++i) {
            const TShopProduct& p = *products.Product(i);
            items.push_back({p.ProductId, p.Description, p.ItemType});
        }
        return items;
    };
    h.GetProductListFromWeb = [] {
        if (FormShoppingCart) {
            FormShoppingCart->VerifyProductsLoaded();
        }
        // A download that did not arrive has shown its own message; only failures raise.
        if (FormShopCheckout) {
            FormShopCheckout->GetProductListFromWeb();
        }
    };
    h.RefreshPrices = [] {
        if (FormShoppingCart) {
            FormShoppingCart->RefreshPrices();
        }
    };
    h.LastProductRefresh = []() -> double { return LibraryDb ? LibraryDb->LastProductRefreshDt : 0; };
    h.CartVisible = [] { return FormShoppingCart && FormShoppingCart->CartShown(); };
    h.ShowShoppingCart = [] {
        LinkView(FormAlbumView);
        if (FormShoppingCart) {
            FormShoppingCart->ShowShoppingCart();
        }
    };
    h.HideCart = [] {
        if (FormShoppingCart) {
            FormShoppingCart->HideCart();
        }
    };
    h.CartHasItems = [] { return FormShoppingCart && FormShoppingCart->CartHasItems(); };
    h.PlaceOrder = [] {
        if (FormShoppingCart) {
            FormShoppingCart->PlaceOrder();
        }
    };
    h.LibraryCartSwitch = [](bool loaded) {
        LinkView(FormAlbumView);
        if (!FormShoppingCart) {
            return;
        }
        if (loaded) {
            FormShoppingCart->LoadCart();
        } else {
            FormShoppingCart->ClearCart(false);
        }
    };
    // The album view is made after the commands are linked; joined on the next turn of the loop.
    QTimer::singleShot(0, &frm, [] { LinkView(FormAlbumView); });
}
