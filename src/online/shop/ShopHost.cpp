/*
 * Supplies the shop windows with one shared table of callbacks and with the server addresses they
 * use. The defaults look up the album view, library and preferences at each call, so they follow a
 * library that is opened or closed later. Entries for docking, panels and the account wizard are
 * not set here; LinkShopCommands assigns them on the same object.
 */
#include "online/shop/ShopHost.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/system/Branding.h"
#include "Library/Utils/system/LibRegistry.h"
#include "admin/AmPrefs.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "online/AcctInfo.h"
#include "online/OnlineService.h"

TShopHost& ShopHost() {
    static TShopHost host = [] {
        TShopHost h;
        h.Library = []() -> TCvIndexFile* { return FormAlbumView ? FormAlbumView->IndexFile() : nullptr; };
        h.Db = []() -> TCvDB* { return LibraryDb ? LibraryDb->NdxDb.get() : nullptr; };
        h.Subscriber = [] { return LastAccountStatusSubscribed(NowLocal()); };
        // Before the preferences exist, new items default to cropped and glossy, while print
        // enhancement defaults to off.
        h.ShopCrop = [] { return AmPrefs ? AmPrefs->ShopCrop : true; };
        h.ShopGlossy = [] { return AmPrefs ? AmPrefs->ShopGlossy : true; };
        h.EnhancePrints = [] { return AmPrefs && AmPrefs->Brightquill; };
        return h;
    }();
    return host;
}

QString ShopWebServer() {
    return CvGuard("ShopWebServer Failed: ", [] {
        const QString server = RegSettings ? RegSettings->WebServer : QString();
        return server.isEmpty() ? BrandingRecord().ShopServerHost : server;
    });
}

QString ShopTxnPrefix() {
    return CvGuard("(Shop.TxnPrefix): ", [] { return ServiceOrigin(ShopWebServer()); });
}

QString ShopOemCode() {
    return QString();
}

QString ShopSupportEmail() {
    return QStringLiteral("support@") + BrandingRecord().ServerHost;
}
