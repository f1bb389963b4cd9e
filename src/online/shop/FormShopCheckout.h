#pragma once
// The checkout: billing address and card, shipping address (with the remembered addresses),
// the price check, placing the order, the picture upload and the completion page; and the five
// requests to the shop service behind them. Made once at start-up, shown modally per checkout.
// The card and certificate live only in this window's memory and are cleared when it opens and
// when it closes.
#include "Library/Utils/http/LibHttp.h"
#include "online/TransferThreads.h"
#include "online/shop/model/ShopModel.h"

#include <QDialog>
#include <QStringList>

#include <atomic>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class THttpRequest;
class TXML;

// The address fields of one page.
struct TShopAddressFields {
    QLineEdit *First = nullptr, *Last = nullptr, *Company = nullptr, *Street = nullptr, *Line2 = nullptr,
              *City = nullptr, *Zip = nullptr, *Phone = nullptr, *StateText = nullptr;
    QComboBox *Country = nullptr, *State = nullptr;
};

class TFormShopCheckout : public QDialog {
public:
    explicit TFormShopCheckout(QWidget* parent = nullptr);
    ~TFormShopCheckout() override;

    // Gives the window the cart and shows it modally.
    void ShowCheckout(TShopCart& cart);
    void SetCart(TShopCart* cart) { FCart = cart; }
    QString CurrentPage() const;

    // ---- pages and navigation ----
    void FormShow();
    void DisplayBillingPage();
    void DisplayShipInfoPage();
    void SetupStateFlds();
    void BtnNextClick();
    void BtnPreviousClick();
    void BtnCancelClick();
    bool CheckBillingReq();
    bool CheckShipReq();
    void PreProcessOrder();
    void SetTotalFieldsValid(bool valid);
    const TShopPreOrderShip* SelectedShipMethod() const;
    void RecomputeTotals();
    bool IsReadyToPlaceOrder();
    void PlaceOrder();
    void DisplayFinalizeError(const QString& text);
    void DisplayFinalizeSuccess();
    void ClearCardInfo();
    void LoadStates();
    void LoadCountries();
    void UseCertificateClick();

    // ---- screen and model ----
    void UpdateCustomerInfoFromScn();
    void UpdateOrderShipToInfoFromScn();
    void UpdateCardInfoFromScn();
    void UpdateShipMethodFromScn();
    void UpdateScnBillingInfoFromCart();
    void UpdateScnShipToInfoFromCart();
    void ClearShipToFields();

    // ---- address history ----
    void LoadPriorInfo();
    void SavePriorInfo();
    void FixHistoryDropDown();
    void UpdateShippingHistory();
    void UpdateBillingHistory();
    void SelectShipToChange();
    void ClearHistClick();

    // ---- the shop's requests ----
    // One post; a failed post leaves the reply empty.
    void SendWebTxn(const QString& url, const QString& fields, QString& reply);
    bool GetProductListFromWeb();
    bool SendPreOrder();
    bool SendPlaceOrder();
    void ComputeIMagesToUpload(const TXML& reply);
    bool SendImages();
    bool FinalizeOrder();
    void SaveProductList();
    // The form fields of the requests; exposed for their tests.
    QString ProductFields() const;
    QString CartFields() const;
    QString FinalizeFields() const;

    // Today's date for the product list's date (midnight); tests fix it.
    std::function<TDateTime()> Today;
    // The upload thread's pauses; tests put their own here so they never sleep.
    TTransferTiming UploadTiming;
    // Called on the user-interface thread after each upload progress step (tests cancel here).
    std::function<void()> OnUploadProgress;

    // The running upload was asked to stop.
    bool UploadStopAsked() const { return FUploadThread && FUploadThread->Http().Cancelled; }

    // Transaction state.
    TShopPreOrderInfo PreOrder;
    QStringList UploadList;
    QString OrderNum, OrderId, OrderUserId;
    int PicCount = 0, SentCount = 0;
    bool Uploading = false;
    // Set on the user-interface thread; read there and, in tests, by the upload's pauses.
    std::atomic<bool> CancelRequested{false};
    bool OrderCompleted = false;
    bool ProductListSavedThisRun = false;

    // ---- widgets ----
    QStackedWidget* Pages = nullptr;
    QWidget *BillingInfo = nullptr, *ShipInfo = nullptr, *OrderStatus = nullptr, *FinalizeOrderPage = nullptr,
            *OrderCompletedPage = nullptr;
    QLabel *Step[3] = {}, *StepDescr[3] = {};
    TShopAddressFields Bill, Ship;
    QCheckBox* CbRemember = nullptr;
    QLineEdit *EdCardHolder = nullptr, *EdCardNumber = nullptr, *EdCertNum = nullptr;
    QComboBox *CbCardType = nullptr, *CbExpMonth = nullptr, *CbExpYear = nullptr;
    QCheckBox* CbUseCertificate = nullptr;
    QLabel *LabelCert = nullptr, *LabelCertNote = nullptr;
    QComboBox* CbSelectShipTo = nullptr;
    QPushButton* BtnClearHist = nullptr;
    QLabel *LabelStatus = nullptr, *LabelPleaseWait = nullptr;
    QLabel *LabelSubTotal = nullptr, *LabelTax = nullptr, *LabelShipping = nullptr, *LabelCertDisc = nullptr,
           *LabelTotal = nullptr;
    QLineEdit *EdSubTotal = nullptr, *EdTax = nullptr, *EdShipping = nullptr, *EdCertDisc = nullptr,
              *EdTotal = nullptr;
    QComboBox* CbShipMethod = nullptr;
    QCheckBox* CbEnhance = nullptr;
    QLabel *LabelInfo = nullptr, *LabelTask = nullptr, *ImagePreview = nullptr, *LabelFileSize = nullptr;
    QProgressBar* Progress = nullptr;
    QLabel* LabelCompleted = nullptr;
    QCheckBox* CbClearCart = nullptr;
    QPushButton *BtnCancel = nullptr, *BtnBack = nullptr, *BtnNext = nullptr;

    // Highlights one step of the step bar (0 to 2).
    void ResetSteps(int current);

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void BuildLayout();
    QWidget* BuildAddressPage(TShopAddressFields& f, QWidget* page, int firstRow);
    void Guarded(const char* name, const std::function<void()>& body);
    void ScreenToLocation(const TShopAddressFields& f, TShopPersonLocation& l) const;
    void LocationToScreen(const TShopPersonLocation& l, TShopAddressFields& f, bool billing);
    void Message(const QString& caption, const QString& text, bool error = true);
    void OnSendingFile(TWebActionThread& thread);
    void OnHttpProgress(THttpRequest& http);
    TShopCart& Cart() const;

    TShopCart* FCart = nullptr;
    int FDefaultCountry = -1;
    std::unique_ptr<THttpRequest> FHttp;
    TWebActionThread* FUploadThread = nullptr;
};

extern TFormShopCheckout* FormShopCheckout;

namespace Shop {
// The checkout window on the cart.
void ShowCheckout(TShopCart& cart);
} // namespace Shop
