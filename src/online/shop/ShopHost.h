#pragma once
// What the shop's windows need of the program around them: the open library and its index
// database, the account's subscription, the account wizard, the shop panel the cart docks into,
// and the preferences of new cart items. The program's defaults reach the album view and the
// main window; tests set their own.
#include <QString>

#include <functional>

class QWidget;
class TCvDB;
class TCvIndexFile;

struct TShopHost {
    // The open library and its index database; null when none is open.
    std::function<TCvIndexFile*()> Library;
    std::function<TCvDB*()> Db;
    // The user holds a current paid subscription (the last valid account status of the run).
    std::function<bool()> Subscriber;
    // The online account wizard (in order mode).
    std::function<void()> DisplayAccountWizard;
    // Shows the cart in the current view's shop panel; hides the shop panels.
    std::function<void(QWidget* cart)> DockCart;
    std::function<void()> HidePanels;
    // The defaults of new cart items and of the enhance-prints box.
    std::function<bool()> ShopCrop, ShopGlossy, EnhancePrints;
    // The main window's "Refresh Product Prices".
    std::function<void()> RefreshProductPrices;
    // Tells the main window the cart's item count may have changed.
    std::function<void()> CartChanged;
};

TShopHost& ShopHost();

// The shop's host: the WebServer override when set, else the branding record's shop host.
QString ShopWebServer();
// The origin of the shop's requests (https; plain http only for a loopback override).
QString ShopTxnPrefix();
// Deployment values: the OEM code (empty: the field is left out) and the support address.
QString ShopOemCode();
QString ShopSupportEmail();
