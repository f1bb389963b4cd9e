// A whole order in the program started by its start-up routine, against the fake shop over TLS:
// Refresh Product Prices fills the Shop menu, "4x6 Print" puts the two selected pictures (not the
// video) into the cart, the quantity changes in the item details, Place Order... creates an
// account and leads through billing, shipping, the price check, the order, the upload of the one
// picture the shop lacks and the finalize step; Close empties the cart. The card number is found
// in no file afterwards, the HTTP log included.
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "ProgramFeatures.h"
#include "StartedProgram.h"
#include "common/FakeOnlineService.h"
#include "common/PackedField.h"
#include "main/frame/MainActions.h"
#include "online/FormAcctWizard.h"
#include "online/OnlineProgramFixture.h"
#include "online/shop/FormItemDetails.h"
#include "online/shop/FormShopCheckout.h"
#include "online/shop/FormShoppingCart.h"
#include "platform/http/HttpSessionHandle.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

namespace {

const char* kCard = "4111222233334444";

class ShopProgramTest : public OnlineProgramFixture {
protected:
    void Trigger(TFormMainFrm& frm, QAction* action) {
        frm.MainActions->UpdateActions();
        ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
        action->trigger();
    }
    QString Jpeg(const QString& name) { return fixtures::WriteJpeg(Pics + name); }

    std::vector<FakeRequest> Posts(const QString& verb) const {
        std::vector<FakeRequest> posts;
        for (const FakeRequest& r : Service->Requests(verb)) {
            if (r.Method == QLatin1String("POST")) {
                posts.push_back(r);
            }
        }
        return posts;
    }
};

// Acts on each modal window of type T as it comes up, until the test ends; one act at a time
// (an act that waits for the network lets the timer fire again meanwhile).
template <class T> void OnModal(QTimer& poll, std::function<void(T&)> act) {
    static bool acting = false;
    QObject::connect(&poll, &QTimer::timeout, [act] {
        auto* w = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (!w || acting) {
            return;
        }
        acting = true;
        act(*w);
        acting = false;
    });
}

TEST_F(ShopProgramTest, AnOrderFromTheShopMenuToTheFinalizedOrder) {
    QDir().mkpath(Pics);
    const QString a = Jpeg("a.jpg"), b = Jpeg("b.jpg");
    QFile video(Pics + "clip.mp4");
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.write("not really a video");
    video.close();
    BuildLibraryWith({[&](TCvIndexFile& index) {
                          for (const QString& file : {a, b, Pics + "clip.mp4"}) {
                              TPict* p = index.AddNewPic(TPict::CreateWithInit(file), false);
                              p->SetFilesize(QFileInfo(file).size());
                              p->SetCrc(file == b ? -123456 : 42);
                          }
                      },
                      [](TAmPrefs& prefs) { prefs.DebugHttp = true; }});
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "WebServer", Service->Host());

    Service->Reply("getproducts",
                   "<AMPRODUCTS SaleDate=\"0\"><Products>"
                   "<P itemid=\"4\" descr=\"4x6 Print\" price=\"0.39\" subprice=\"0.24\" itemtype=\"P\"/>"
                   "<P itemid=\"77\" descr=\"Photo mug\" price=\"9.99\" subprice=\"8.99\" itemtype=\"G\"/>"
                   "</Products></AMPRODUCTS>");
    Service->Reply("AddAcct", FakeStatus("OK", "",
                                         {{"UserId", "{C0FFEE00-0000-4000-8000-000000000001}"},
                                          {"UserSec", ScrambleTextWithDefaultKey("SEC-1")}}));
    Service->Reply("AcctStatusSec", FakeStatus("OK", "",
                                               {{"ServerMsg", "OK"},
                                                {"Email", "ann@example.org"},
                                                {"userid", "{C0FFEE00-0000-4000-8000-000000000001}"},
                                                {"fname", "Ann"},
                                                {"lname", "Lee"},
                                                {"usec", ScrambleTextWithDefaultKey("SEC-1")},
                                                {"WebShare", "eval"},
                                                {"ServerEndDate", "12/31/2099"}}));
    Service->Reply(
        "preorder",
        "<ROOT><OrderTotals Tax=\"0\" SubTotal=\"1.56\" OrderTotal=\"1.56\"/><ShipMethods>"
        "<M type=\"Ground\" Cost=\"10.94\" tax=\"0\" subtotal=\"1.56\" ordertotal=\"12.5\" certdisc=\"0\"/>"
        "<M type=\"Air\" Cost=\"20\" tax=\"0\" subtotal=\"1.56\" ordertotal=\"21.56\" certdisc=\"0\"/>"
        "</ShipMethods></ROOT>");
    Service->Reply("finalizeorder",
                   "<ROOT><PlacedOrder Status=\"OK\" OrderNum=\"5150\" OrderId=\"{0RDER}\"/></ROOT>");
    TFormMainFrm& frm = Start();
    ASSERT_NE(FormShopCheckout, nullptr);
    FormShopCheckout->UploadTiming.Pause = [](int) {};
    TFormAlbumView& view = *Program->AlbumView();
    TPictList& picts = view.IndexFile()->GetPictList();
    const TPict* pa = picts.LocatePicByName(a);
    const TPict* pb = picts.LocatePicByName(b);
    ASSERT_TRUE(pa && pb);
    // The shop holds the second picture as the library knows it when the order is placed (the
    // post blocks the user-interface thread, so the record is read while nothing changes it).
    Service->On("placeorder", [pb](const FakeRequest&) {
        return FakeReply{200, ("<ROOT><PlacedOrder Status=\"OK\" OrderNum=\"5150\" OrderId=\"{0RDER}\"/>"
                               "<ExistingPics><P picid=\"" +
                               GuidToString(pb->Data.picture_id) + "\" fsize=\"" +
                               QString::number(pb->Data.filesize) + "\" crc=\"" +
                               QString::number(pb->GetCrc()) + "\"/></ExistingPics></ROOT>")
                                  .toUtf8()};
    });

    // 1. Refresh Product Prices fills the Shop menu.
    Trigger(frm, frm.MainActions->Action("ActionRefreshProductList"));
    QAction* print = nullptr;
    for (QAction* action : frm.findChildren<QAction*>()) {
        if (action->text() == "4x6 Print" && !print) {
            print = action;
        }
    }
    ASSERT_NE(print, nullptr);

    // 2. "4x6 Print" with the two pictures and the video selected: two items.
    view.ClearAllSelectedLists();
    for (const QString& file : {a, b, Pics + "clip.mp4"}) {
        view.AddToSelectedList(picts.LocatePicByName(file));
    }
    Trigger(frm, print);
    TFormShoppingCart& cart = *FormShoppingCart;
    ASSERT_EQ(cart.Cart.ItemCount(), 2);
    EXPECT_TRUE(cart.CartShown());
    EXPECT_TRUE(view.PanelShop->isVisible());

    // The quantity of the first print becomes 2 in the item details.
    QTimer poll;
    OnModal<TFormItemDetails>(poll, [](TFormItemDetails& details) {
        details.EdQty->setValue(2);
        details.OkClick();
    });
    // 3. No account yet: the account wizard in order mode comes first.
    int wizardSteps = 0;
    OnModal<TFormAcctWizard>(poll, [&](TFormAcctWizard& wizard) {
        if (++wizardSteps > 4) {
            ADD_FAILURE() << "the account wizard stays on " << wizard.CurrentPage().toStdString();
            wizard.reject();
            return;
        }
        if (wizard.CurrentPage() == "tsIntro") {
            wizard.NextClick();
            wizard.EditNewEmail->setText("ann@example.org");
            wizard.EditNewFirst->setText("Ann");
            wizard.EditNewLast->setText("Lee");
            wizard.EditNewPassword->setText("secret pw");
            wizard.EditNewConfirm->setText("secret pw");
        }
        wizard.NextClick();
    });
    // 4-6. Billing, shipping, the price check with two methods, the order, upload, finalize.
    QString completed;
    int shipMethods = 0;
    OnModal<TFormShopCheckout>(poll, [&](TFormShopCheckout& c) {
        const QString page = c.CurrentPage();
        if (page == "BillingInfo") {
            c.Bill.First->setText("Ann");
            c.Bill.Last->setText("Lee");
            c.Bill.Street->setText("1 Main St");
            c.Bill.City->setText("Portland");
            c.Bill.State->setCurrentIndex(c.Bill.State->findData("OR"));
            c.Bill.Zip->setText("97201");
            c.EdCardHolder->setText("Ann Lee");
            c.EdCardNumber->setText(kCard);
            c.CbRemember->setChecked(true);
            c.BtnNextClick();
        } else if (page == "ShipInfo") {
            c.CbSelectShipTo->setCurrentIndex(1);
            c.SelectShipToChange();
            c.BtnNextClick();
        } else if (page == "OrderStatus" && c.BtnNext->isEnabled()) {
            shipMethods = c.CbShipMethod->count();
            c.BtnNextClick();
        } else if (page == "OrderCompleted") {
            completed = c.LabelCompleted->text();
            EXPECT_TRUE(c.CbClearCart->isChecked());
            c.BtnCancelClick();
        }
    });
    poll.start(10);
    cart.Grid->setCurrentCell(0, 0);
    cart.EditDetails();
    EXPECT_EQ(cart.Cart.Item(0)->Qty, 2);
    Trigger(frm, frm.MainActions->Action("ActionPlaceOrder"));
    poll.stop();

    EXPECT_GT(wizardSteps, 0);
    EXPECT_EQ(FormAlbumView->IndexFile()->GetUser().EMailAddress, "ann@example.org");
    EXPECT_EQ(shipMethods, 2);
    EXPECT_TRUE(completed.contains("The order number is 5150.")) << completed.toStdString();
    EXPECT_TRUE(completed.contains("\"ann@example.org\""));
    const auto placed = Posts("placeorder");
    ASSERT_EQ(placed.size(), 1u);
    const QString sentCart = QString::fromUtf8(placed[0].Files.at("shopcart"));
    EXPECT_TRUE(sentCart.startsWith("<AMCART>")) << sentCart.toStdString();
    EXPECT_TRUE(sentCart.contains("cardnum=\"" + QString(kCard) + "\""));
    EXPECT_TRUE(sentCart.contains("shipvia=\"Ground\""));
    EXPECT_TRUE(sentCart.contains("Qty=\"2\""));
    const auto uploads = Posts("uploadorderpic");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].Param("pictid"), GuidToString(Unpacked(pa->Data.picture_id)));
    const auto finalize = Posts("finalizeorder");
    ASSERT_EQ(finalize.size(), 1u);
    EXPECT_EQ(QString::fromUtf8(finalize[0].Files.at("totalamt")), "12.5");

    // 7. Close with "Clear shopping cart" emptied the cart and its table.
    EXPECT_EQ(cart.Cart.ItemCount(), 0);
    {
        TCvQuery rows(LibraryDb->NdxDb.get());
        rows.GetSQL() << "select count(*) from shop_carts";
        rows.Open();
        EXPECT_EQ(rows.GetCvField(0)->GetAsInteger(), 0);
    }

    // The card number is in no file of the test's folder, home and XDG folders, the library and
    // the logs (the HTTP log was on) included.
    const QString httpLog = frm.HttpLogFileName;
    Program.reset();
    LibraryDb.reset();
    ASSERT_FALSE(httpLog.isEmpty());
    EXPECT_GT(QFileInfo(httpLog).size(), 0) << httpLog.toStdString();
    int files = 0;
    for (const QString& root : {Dir.path(), QDir::homePath()}) {
        for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            EXPECT_FALSE(file.readAll().contains(kCard)) << file.fileName().toStdString();
            ++files;
        }
    }
    EXPECT_GT(files, 3);
}

} // namespace

namespace {

TEST_F(ShopProgramTest, EachLoadedLibraryBringsItsStoredCart) {
    QDir().mkpath(Pics);
    const QString a = Jpeg("a.jpg");
    TGUID id{};
    BuildLibraryWith(
        {[&](TCvIndexFile& index) { id = index.AddNewPic(TPict::CreateWithInit(a), false)->Data.picture_id; },
         {},
         [&] {
             LibraryDb->NdxDb->ExecSQL("insert into shop_carts (item_seq, item_id, picture_id, qty, "
                                       "glossy, crop) values (4, 6, '" +
                                       GuidToString(id) + "', 3, 0, 1)");
         }});
    TFormMainFrm& frm = Start();
    ASSERT_NE(FormShoppingCart, nullptr);
    ASSERT_EQ(FormShoppingCart->Cart.ItemCount(), 1);
    EXPECT_EQ(FormShoppingCart->Cart.Item(0)->Qty, 3);
    EXPECT_FALSE(FormShoppingCart->Cart.Item(0)->Glossy);
    EXPECT_EQ(FormShoppingCart->Cart.NextItemSeq(), 5);
    frm.MainActions->UpdateActions();
    EXPECT_TRUE(frm.MainActions->Action("ActionPlaceOrder")->isEnabled());

    // View Shopping Cart docks it in the album view's shop panel, and hides it again.
    QAction* view = frm.MainActions->Action("ActionViewCart");
    view->trigger();
    EXPECT_TRUE(FormShoppingCart->isVisible());
    EXPECT_EQ(FormShoppingCart->parentWidget(), Program->AlbumView()->PanelShop);
    view->trigger();
    EXPECT_FALSE(Program->AlbumView()->PanelShop->isVisible());
}

} // namespace
