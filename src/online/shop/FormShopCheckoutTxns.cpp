// The checkout's requests to the shop service: the product list, the pre-order, placing the
// order, the upload of the order's pictures and the finalize step.
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/LibUtilsStrings.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/Branding.h"
#include "main/frame/FormMainFrm.h"
#include "main/startup/AppErrors.h"
#include "online/OnlineService.h"
#include "online/shop/FormShopCheckout.h"
#include "online/shop/ShopHost.h"
#include "online/shop/model/ShopStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>

namespace {

// Builds the address of one shop request; the verb, such as "preorder", becomes the last part of
// the path.
QString AmshopUrl(const QString& verb) {
    return ShopTxnPrefix() + "/cvweb/sbin/amshop.dll/" + verb;
}

// Gives null both when the host has no Library function and when that function returns null, so
// callers test the result before using it.
TCvIndexFile* OpenLibrary() {
    return ShopHost().Library ? ShopHost().Library() : nullptr;
}

// Checks the size before parsing, so an oversized reply is refused by an exception without
// building a tree from it.
void ParseRoot(TXML& xml, const QString& reply) {
    if (reply.size() > kMaxServiceReplyBytes) {
        throw ECvPlainError(QStringLiteral("The shop's reply is too large."));
    }
    xml.SetString(reply);
}

} // namespace

// ---- fields ---------------------------------------------------------------------------------------

QString TFormShopCheckout::ProductFields() const {
    QString fields;
    TCvIndexFile* library = OpenLibrary();
    AddParm(fields, QStringLiteral("userid"), library ? library->GetUser().UserId : QString());
    AddParm(fields, QStringLiteral("amver"), GetProgramVersionText());
    AddParm(fields, QStringLiteral("oem"), ShopOemCode());
    return fields;
}

// Builds the fields for both the pre-order and the order itself. The cart is turned into XML anew
// at each call, so the order carries whatever changed in the cart since the prices were computed.
QString TFormShopCheckout::CartFields() const {
    QString fields;
    TCvIndexFile* library = OpenLibrary();
    AddParm(fields, QStringLiteral("userid"), library ? library->GetUser().UserId : QString());
    AddParm(fields, QStringLiteral("usec"), library ? library->GetUser().SecurityIdEnc : QString());
    AddParm(fields, QStringLiteral("amver"), GetProgramVersionText());
    // AddParm encodes the value once; the post decodes it once, so the field is the cart text itself.
    AddParm(fields, QStringLiteral("shopcart"), Cart().GetXML());
    return fields;
}

// Needs the OrderId and OrderNum that SendPlaceOrder read from its reply, and the total left in
// the cart by the pricing step.
QString TFormShopCheckout::FinalizeFields() const {
    QString fields;
    AddParm(fields, QStringLiteral("orderid"), OrderId);
    AddParm(fields, QStringLiteral("ordernum"), OrderNum);
    // The certificate number counts only while its box is ticked; text left in the field after
    // unticking is not sent.
    if (CbUseCertificate->isChecked()) {
        AddParm(fields, QStringLiteral("certnum"), EdCertNum->text());
    }
    AddParm(fields, QStringLiteral("totalamt"), Shop::MoneyText(Cart().Total));
    return fields;
}

// ---- one transaction ------------------------------------------------------------------------------

void TFormShopCheckout::SendWebTxn(const QString& url, const QString& fields, QString& reply) {
    CvGuard("TFormShopCheckout.SendWebTxn: ", [&] {
        reply.clear();
        // The state of Next and Back is remembered because callers may come here with either one
        // already disabled; Cancel is simply enabled again at the end.
        const bool next = BtnNext->isEnabled();
        const bool back = BtnBack->isEnabled();
        BtnNext->setEnabled(false);
        BtnBack->setEnabled(false);
        BtnCancel->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            ConfigureServiceRequest(*FHttp);
            RunHttpRequest(*FHttp, [&] { FHttp->PostMultiPart(url, fields, reply); });
        } catch (const std::exception& e) {
            // Every caller treats an empty reply as unreadable and says so; the log keeps the
            // cause (the fields, which may hold the card, are never part of it).
            AddToLog("TFormShopCheckout.SendWebTxn: " + url + ": " + ExceptionMessage(e));
            // The post may have written part of a reply before it failed; emptying it keeps
            // callers from reading a fragment as an answer.
            reply.clear();
        }
        // Reached after success and after a caught failure alike, since the handler above does not
        // rethrow. An early return added before this point would leave the wait cursor on and the
        // buttons disabled.
        QApplication::restoreOverrideCursor();
        BtnNext->setEnabled(next);
        BtnBack->setEnabled(back);
        BtnCancel->setEnabled(true);
    });
}

// ---- products ----------------------------------------------------------------------------------------

bool TFormShopCheckout::GetProductListFromWeb() {
    return CvGuard("TFormShopCheckout.GetProductListFromWeb: ", [&] {
        QString reply;
        SendWebTxn(AmshopUrl(QStringLiteral("getproducts")), ProductFields(), reply);
        // The tag is tested without its closing bracket, so attributes may follow the name. An
        // empty reply from a failed post fails this test too.
        if (!Shop::ReplyStartsWith(reply, QStringLiteral("<AMPRODUCTS"))) {
            Message(QStringLiteral("Error"),
                    "Unable to communicate with: " + ShopWebServer() + "\r\n" + "Please try again later.");
            return false;
        }
        TAvailShopProducts fresh;
        try {
            fresh.SetXML(reply);
        } catch (const std::exception& e) {
            // What was read before the fault is kept, as a partial list is still a usable one.
            AddToLog(ExceptionMessage(e));
        }
        TAvailShopProducts& held = AvailShopProducts();
        bool changed = false;
        // This pass finds products that are new or altered. It can't see removed ones, as it walks
        // only the fresh list.
        for (const auto& product : fresh.Products) {
            const TShopProduct* old = held.LocateProductById(product->ProductId);
            if (!old || !old->IsEqual(*product)) {
                changed = true;
                break;
            }
        }
        // This pass finds products that are gone. If A and B are held and only A arrives
        // unaltered, the first pass sees no change, and this one fails to find B and sets the
        // flag. It is skipped when a change is already known.
        for (int i = 0; !changed && i < held.Count(); ++i) {
            changed = !fresh.LocateProductById(held.Product(i)->ProductId);
        }
        // Must come before the assignment below, or an empty or wholly unreadable list would wipe
        // out the products already held.
        if (fresh.Count() == 0) {
            Message(QStringLiteral("Error"),
                    "Error retrieving product list from " + BrandingRecord().ServerHost);
            return false;
        }
        const TDateTime today = Today();
        // A held date other than today's counts as a change by itself, so the list is saved with
        // the new date even when no product differs.
        if (held.ListDate != today) {
            fresh.ListDate = today;
            changed = true;
        }
        held.Assign(fresh);
        if (changed) {
            SaveProductList();
        }
        return true;
    });
}

// Writes the held list, so GetProductListFromWeb assigns the fresh one before calling. Without a
// database it returns early and ProductListSavedThisRun stays as it was.
void TFormShopCheckout::SaveProductList() {
    TCvDB* db = ShopHost().Db ? ShopHost().Db() : nullptr;
    if (!db) {
        return;
    }
    ShopStore::SaveProducts(*db, AvailShopProducts());
    if (LibraryDb) {
        LibraryDb->UpdateLastProductRefreshDt();
    }
    ProductListSavedThisRun = true;
}

// ---- pre-order --------------------------------------------------------------------------------------------

bool TFormShopCheckout::SendPreOrder() {
    return CvGuard("TFormShopCheckout.SendPreOrder: ", [&] {
        QString reply;
        SendWebTxn(AmshopUrl(QStringLiteral("preorder")), CartFields(), reply);
        if (!Shop::ReplyStartsWith(reply, QStringLiteral("<ROOT"))) {
            PreOrder.Verified = false;
            QString error;
            const QString text =
                Shop::ParseXMLStatus(reply, QStringLiteral("SendPreOrder"), error, true)
                    ? "Unable to process response for PreOrderAction. \r\n(HTML=" + reply + ")"
                    : "Problem computing order prices.\r\n" + error;
            Message(QStringLiteral("Error computing order"), text);
            DisplayShipInfoPage();
            return false;
        }
        PreOrder.SetXML(reply);
        if (!PreOrder.ErrorMsg.isEmpty()) {
            Message(QStringLiteral("Error"), PreOrder.ErrorMsg);
            PreOrder.Verified = false;
            DisplayShipInfoPage();
            return false;
        }
        // Follows SendWebTxn on purpose: that call puts Next back as it found it, which may be
        // disabled, so enabling it any earlier could be undone.
        BtnNext->setText(QStringLiteral("Place Order"));
        BtnNext->setEnabled(true);
        PreOrder.Verified = true;
        if (!PreOrder.InfoMsg.isEmpty()) {
            Message(QStringLiteral("Shopping Information"), PreOrder.InfoMsg, false);
        }
        TShopCart& cart = Cart();
        // The rows are added in the order of PreOrder.ShipMethods, without a leading blank, so row
        // 0 is the first method.
        CbShipMethod->clear();
        if (PreOrder.ShipMethods.empty()) {
            // The list still gets one row to show. With no method to carry the amounts, the totals
            // come from the reply itself and shipping is set to zero.
            CbShipMethod->addItem(QStringLiteral("No shipping charges"));
            cart.Tax = PreOrder.Tax;
            cart.SubTotal = PreOrder.SubTotal;
            cart.Total = PreOrder.OrderTotal;
            cart.Shipping = 0;
        } else {
            for (const auto& method : PreOrder.ShipMethods) {
                CbShipMethod->addItem(method->Type + "  (" + Shop::FormatCurrency(method->Cost) + ")");
            }
        }
        CbShipMethod->setCurrentIndex(CbShipMethod->count() > 0 ? 0 : -1);
        // Each method has its own tax and total, so the cart takes those of the method now
        // selected. Without one, the amounts set above stay.
        if (const TShopPreOrderShip* method = SelectedShipMethod()) {
            cart.Tax = method->Tax;
            cart.SubTotal = method->SubTotal;
            cart.Total = method->OrderTotal;
        }
        return true;
    });
}

// ---- placing the order
// ---------------------------------------------------------------------------------------

bool TFormShopCheckout::SendPlaceOrder() {
    return CvGuard("TFormShopCheckout.SendPlaceOrder: ", [&] {
        Progress->setValue(0);
        LabelInfo->setText(QStringLiteral("Sending order."));
        LabelTask->setText(QStringLiteral("Sending order information."));
        LabelFileSize->hide();
        ImagePreview->hide();
        QString reply;
        SendWebTxn(AmshopUrl(QStringLiteral("placeorder")), CartFields(), reply);
        const QString problem = QStringLiteral("There was a problem placing the order.  Your card was not "
                                               "charged and the order will not be sent.\r\n");
        if (!Shop::ReplyStartsWith(reply, QStringLiteral("<ROOT"))) {
            QString error;
            const QString text = Shop::ParseXMLStatus(reply, QStringLiteral("SendPlaceOrder"), error, true)
                                     ? problem + "(HTML=" + reply + ")"
                                     : problem + error;
            Message(QStringLiteral("Error placing order"), text);
            DisplayShipInfoPage();
            return false;
        }
        TXML xml;
        ParseRoot(xml, reply);
        const TXMLNode* root = xml.Root();
        const QString error = root->GetAttributeValue(QStringLiteral("ErrorMsg"));
        if (!error.isEmpty()) {
            Message(QStringLiteral("Error"), error);
            // An error the shop reports leads to the billing page, while an unreadable reply leads
            // to the shipping page.
            DisplayBillingPage();
            BtnNext->setEnabled(true);
            return false;
        }
        const QString info = root->GetAttributeValue(QStringLiteral("InfoMsg"));
        if (!info.isEmpty()) {
            Message(QStringLiteral("Order Information"), info, false);
        }
        const TXMLNode* placed = root->FindChild(QStringLiteral("PlacedOrder"));
        if (!placed) {
            Message(QStringLiteral("Error"),
                    QStringLiteral("Error with response from Corvane server.\r\n") +
                        "Your order was NOT placed and your credit card was not charged." + "\r\n" +
                        "Please try to place the order again, or contact " + ShopSupportEmail() + ".");
            return false;
        }
        // A card problem arrives inside an otherwise good reply: the root has no error, and the
        // status and its text are on the PlacedOrder node. It must be tested before the order
        // numbers are taken.
        if (placed->GetAttributeValue(QStringLiteral("Status")) == QLatin1String("CardError")) {
            Message(QStringLiteral("Credit Card Error"),
                    "There is an error with your credit card information.  Your order was not placed.\r\n" +
                        placed->GetAttributeValue(QStringLiteral("ErrorMsg")));
            DisplayBillingPage();
            BtnNext->setEnabled(true);
            return false;
        }
        // FinalizeFields and the upload addresses read these members, so they must be set before
        // SendImages runs.
        OrderNum = placed->GetAttributeValue(QStringLiteral("OrderNum"));
        OrderId = placed->GetAttributeValue(QStringLiteral("OrderId"));
        TCvIndexFile* library = OpenLibrary();
        OrderUserId = library ? library->GetUser().UserId : QString();
        ComputeIMagesToUpload(xml);
        return true;
    });
}

// Fills UploadList with the order's pictures that the shop does not already hold in the same form.
// Whatever can't be matched counts as missing, so a reply without ExistingPics, or no open
// library, puts every item that has a picture on the list.
void TFormShopCheckout::ComputeIMagesToUpload(const TXML& reply) {
    CvGuard("FormShopCheckout.ComputeIMagesToUpload): ", [&] {
        UploadList.clear();
        QSet<QString> present;
        TCvIndexFile* library = OpenLibrary();
        if (const TXMLNode* existing = reply.Root()->FindChild(QStringLiteral("ExistingPics"))) {
            for (const auto& child : existing->Children()) {
                const QString picId = child->GetAttributeValue(QStringLiteral("picid"));
                bool sizeOk = false, crcOk = false;
                // The reply's 32-bit size, sign-extended as the service writes it.
                const qint64 size = static_cast<qint32>(
                    child->GetAttributeValue(QStringLiteral("fsize")).toLongLong(&sizeOk));
                const qint32 crc = child->GetAttributeValue(QStringLiteral("crc")).toInt(&crcOk);
                TGUID id{};
                // An entry with a bad number or id is passed over, and its picture is uploaded
                // again. A crc written as 4000000000 fails this way, as it exceeds the signed
                // 32-bit range of toInt.
                if (!sizeOk || !crcOk || !library || !TryStringToGuid(picId, id)) {
                    continue;
                }
                const TPict* pict = library->GetPictList().LocatePicById(id);
                // Both sizes are cut to signed 32 bits so that large files still compare equal:
                // 3000000000 becomes -1294967296 on either side. Size and checksum must both
                // match, so a picture edited since its last upload is sent again.
                if (pict && static_cast<qint32>(pict->Data.filesize) == size && pict->GetCrc() == crc) {
                    // Stored as GuidToString writes it and not as the reply spelled it, because
                    // the items below are looked up in that same form.
                    present.insert(GuidToString(id));
                }
            }
        }
        for (const auto& item : Cart().Order.Items) {
            if (IsNullGuid(item->PictureId)) {
                continue;
            }
            const QString id = GuidToString(item->PictureId);
            item->AlreadyOnServer = present.contains(id);
            if (!item->AlreadyOnServer) {
                UploadList << id;
            }
        }
    });
}

// Uploads the pictures in UploadList and then finalizes the order. The result is false only when a
// picture is not found, which is checked before anything is sent. True does not mean success:
// upload errors, a cancel and a failed finalize also end in true, after the outcome has been put
// on screen.
bool TFormShopCheckout::SendImages() {
    return PlainGuard("(FormShopCheckout.SendImages): ", [&] {
        TCvIndexFile* library = OpenLibrary();
        QStringList urls, files;
        for (const QString& id : UploadList) {
            TGUID guid{};
            const TPict* pict =
                library && TryStringToGuid(id, guid) ? library->GetPictList().LocatePicById(guid) : nullptr;
            if (!pict) {
                Message(QStringLiteral("Error"), "Unable to locate picture to upload: " + id);
                return false;
            }
            // Addresses and files are added in pairs, so entry n of one belongs to entry n of the
            // other; a picture may not be skipped in just one list.
            urls << ServiceUrl(ShopWebServer(), QStringLiteral("sync.dll"), QStringLiteral("uploadorderpic"),
                               {{QStringLiteral("userid"), OrderUserId},
                                {QStringLiteral("orderid"), OrderId},
                                {QStringLiteral("pictid"), GuidToString(pict->Data.picture_id)},
                                {QStringLiteral("auth"), GuidToAuthCode(pict->Data.picture_id)}});
            files << pict->FileName();
        }
        QString error;
        Uploading = true;
        // Clears a cancel left from an earlier attempt, which would otherwise stop this upload at
        // its first progress step.
        CancelRequested = false;
        PicCount = static_cast<int>(urls.size());
        try {
            // With nothing to upload no thread is made, the error stays empty, and control goes
            // straight on to FinalizeOrder.
            if (PicCount > 0) {
                SentCount = 0;
                TWebActionThread thread(urls, 0, {}, {}, files);
                thread.Timing = UploadTiming;
                ConfigureServiceRequest(thread.Http());
                // Timing, request settings and callbacks are all in place before start(), since
                // the thread may use them as soon as it runs.
                thread.OnSendingFile = [this](TWebActionThread& t) { OnSendingFile(t); };
                thread.OnProgress = [this](THttpRequest& http) { OnHttpProgress(http); };
                // Points at a local object, so it must be null again before that object's scope
                // ends; UploadStopAsked reads through it.
                FUploadThread = &thread;
                thread.start();
                RunTransferThread(
                    thread, [this] { return CancelRequested.load(); }, 100);
                FUploadThread = nullptr;
                // Copied while the thread object still exists, as the checks below run after it is
                // gone.
                error = thread.ErrorText();
            }
        } catch (...) {
            // The thread object is already destroyed when this handler runs, so the pointer is
            // dropped before the exception goes on.
            FUploadThread = nullptr;
            Uploading = false;
            throw;
        }
        Uploading = false;
        // The error is tested before the cancel flag, so an upload that ends with an error text is
        // reported as an error even if a cancel was asked for. Only when neither is present is the
        // order finalized.
        if (!error.isEmpty()) {
            DisplayFinalizeError("Error uploading images: " + error + "\r\n" + "Order was not placed.");
        } else if (CancelRequested) {
            DisplayFinalizeError(
                QStringLiteral("User cancelled order during image upload.  Order was not placed."));
        } else {
            FinalizeOrder();
        }
        return true;
    });
}

// Updates the page when the upload moves to another file. It changes widgets, so it must run on
// the user-interface thread. A file not found in the picture list leaves the page and the count as
// they were.
void TFormShopCheckout::OnSendingFile(TWebActionThread& thread) {
    CvGuard("(FormShopCheckout.OnSendingFile): ", [&] {
        TCvIndexFile* library = OpenLibrary();
        TPict* pict = library ? library->GetPictList().LocatePicByName(thread.CurrentFile()) : nullptr;
        if (!pict) {
            return;
        }
        LabelTask->setText("Sending: " + ExtractFileName(pict->FileName()));
        Progress->setValue(0);
        // SentCount still holds the files begun before this one, hence the + 1: for the first of
        // three it is 0 and the text reads "1 of 3". The count goes up only afterwards.
        LabelInfo->setText("Sending images (" + QString::number(SentCount + 1) + " of " +
                           QString::number(PicCount) + ").");
        ++SentCount;
        LabelFileSize->setText(FormattedSizeInt(false, pict->Data.filesize));
        LabelFileSize->show();
        QImage thumbnail;
        if (pict->VerifyThumbnailIsLoaded()) {
            pict->CopyThumbnailToBitmap(thumbnail);
            // Fits the thumbnail inside the preview without distorting it: one of 400 by 300 in a
            // 200 by 200 label is drawn at 200 by 150.
            ImagePreview->setPixmap(QPixmap::fromImage(
                thumbnail.scaled(ImagePreview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            ImagePreview->show();
        }
    });
}

void TFormShopCheckout::OnHttpProgress(THttpRequest& http) {
    CvGuard("(FormShopCheckout.OnHttpProgress): ", [&] {
        Progress->setValue(http.GetPercentDone());
        // Called before the cancel flag is read, so a cancel made inside the callback takes effect
        // in this same step.
        if (OnUploadProgress) {
            OnUploadProgress();
        }
        if (CancelRequested) {
            try {
                http.Cancel();
            } catch (const std::exception&) {
                // The thread is told to stop as well; a request that cannot be cancelled ends on its own.
            }
        }
    });
}

// Asks the shop to complete the order once the pictures are up. Every reply it can read ends in
// one of two displays, success or an error text; SendImages ignores the returned value and relies
// on them.
bool TFormShopCheckout::FinalizeOrder() {
    return CvGuard("TFormShopCheckout.FinalizeOrder: ", [&] {
        QString reply;
        SendWebTxn(AmshopUrl(QStringLiteral("finalizeorder")), FinalizeFields(), reply);
        QString error;
        bool finalized = false;
        if (!Shop::ReplyStartsWith(reply, QStringLiteral("<ROOT"))) {
            QString status;
            error = Shop::ParseXMLStatus(reply, QStringLiteral("FinalizeOrder"), status, true)
                        ? "HTML=\"" + reply + "\""
                        : status;
        } else {
            TXML xml;
            ParseRoot(xml, reply);
            error = xml.Root()->GetAttributeValue(QStringLiteral("ErrorMsg"));
            const TXMLNode* placed = xml.Root()->FindChild(QStringLiteral("PlacedOrder"));
            // An error on the root takes precedence, and a missing node is reported only if there
            // is none. After this check an empty error also means that placed is not null, which
            // the code below relies on.
            if (error.isEmpty() && !placed) {
                error = "Unable to locate Order status node in XML: " + reply;
            }
            if (error.isEmpty()) {
                if (placed->GetAttributeValue(QStringLiteral("Status")) != QLatin1String("CardError")) {
                    // The numbers in this reply replace the ones from SendPlaceOrder, and they are
                    // set before the success page is shown.
                    OrderNum = placed->GetAttributeValue(QStringLiteral("OrderNum"));
                    OrderId = placed->GetAttributeValue(QStringLiteral("OrderId"));
                    finalized = true;
                } else {
                    error = placed->GetAttributeValue(QStringLiteral("ErrorMsg"));
                }
            }
        }
        if (finalized) {
            DisplayFinalizeSuccess();
        } else {
            DisplayFinalizeError("Error finalizing your order.  Error message: " + error);
        }
        return finalized;
    });
}
