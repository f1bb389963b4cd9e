#pragma once
// What the shop's tests share: a library database in a temporary folder with a few pictures in
// memory, the shop's host pointed at them, the program-wide product list and address history
// reset, boxes answered from a script, and the fake shop over TLS when a test asks for it.
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "LibraryFixtures.h"
#include "admin/AmPrefs.h"
#include "common/FakeOnlineService.h"
#include "common/TestSupport.h"
#include "dialogs/DialogFixtures.h"
#include "online/shop/ShopHost.h"
#include "online/shop/model/ShopModel.h"
#include "platform/http/HttpSessionHandle.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace shoptests {

// The rows of a table as "a|b|c" lines, in the order given.
inline QStringList Rows(const QString& sql, int columns) {
    QStringList rows;
    TCvQuery query(LibraryDb->NdxDb.get());
    query.GetSQL() << sql;
    query.Open();
    for (; !query.Eof(); query.Next()) {
        QStringList cells;
        for (int c = 0; c < columns; ++c) {
            cells << query.GetCvField(c)->GetAsString();
        }
        rows << cells.join(u'|');
    }
    return rows;
}

// The posts of a verb (the HTTP layer opens a new session with a GET of the same address).
inline std::vector<FakeRequest> Posts(const FakeOnlineService& service, const QString& verb) {
    std::vector<FakeRequest> posts;
    for (const FakeRequest& r : service.Requests(verb)) {
        if (r.Method == QLatin1String("POST")) {
            posts.push_back(r);
        }
    }
    return posts;
}

class ShopTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path());
        fixtures::OpenLibraryIn(Dir.path());
        SavedHost = ShopHost();
        ShopHost().Library = [this] { return &Library; };
        ShopHost().Db = [] { return LibraryDb->NdxDb.get(); };
        ShopHost().Subscriber = [this] { return Subscriber; };
        ShopHost().DisplayAccountWizard = nullptr;
        ShopHost().DockCart = nullptr;
        ShopHost().HidePanels = nullptr;
        ShopHost().CartChanged = nullptr;
        ShopHost().RefreshProductPrices = nullptr;
        AvailShopProducts().Clear();
        AvailShopProducts().LoadDefaultItems();
        AvailShopProducts().ListDate = 0;
        ShopHistory().Shipping.clear();
        ShopHistory().Billing.Clear();
        Library.GetUser().UserId = QStringLiteral("{C0FFEE00-0000-4000-8000-000000000001}");
        Library.GetUser().EMailAddress = QStringLiteral("ann@example.org");
        Library.GetUser().SecurityIdEnc = QStringLiteral("SCRAMBLED-SEC");
    }
    void TearDown() override {
        ShopHost() = SavedHost;
        SetHttpTestCaFile(QString());
        Service.reset();
        fixtures::TearDownProgramState();
    }

    // The fake shop over TLS, named by the WebServer value.
    void StartShop() {
        Service = std::make_unique<FakeOnlineService>(Dir.path() + "/tls");
        RegSettings->WebServer = Service->Host();
        SetHttpTestCaFile(Service->CaFile);
    }

    // A picture of the library with a real file of the given size and CRC.
    TPict& AddPicture(const QString& name, qint64 size = 1000, qint32 crc = 77) {
        const QString path = fixtures::WriteJpeg(Dir.path() + "/" + name);
        TPict& pict = fixtures::AddPicture(Library, path, true, true);
        pict.SetFilesize(size);
        pict.SetCrc(crc);
        return pict;
    }

    QTemporaryDir Dir;
    TPictureModule Module;
    TCvIndexFile Library;
    bool Subscriber = false;
    dialogfixtures::ScriptedBoxes Boxes;
    std::unique_ptr<FakeOnlineService> Service;
    TShopHost SavedHost;
};

} // namespace shoptests
