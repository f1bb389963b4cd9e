/*
 * Walks the user from billing through shipping to a priced order, then places it and uploads the
 * pictures. A single Next button drives this: its handler looks at the page on show, checks the
 * input, copies it into the cart and moves on. The prices are confirmed over the web before the
 * last step, and the answer held in PreOrder supplies the shipping methods and the certificate
 * discount. One form object is created on first use and reused, so opening it resets the screen
 * and closing it wipes the card data. While Uploading is set, closing or cancelling only raises
 * CancelRequested.
 */
#include "online/shop/FormShopCheckout.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/system/Branding.h"
#include "dialogs/DialogServices.h"
#include "online/OnlineService.h"
#include "online/shop/FormShoppingCart.h"
#include "online/shop/ShopHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// The one checkout form, or null. Shop::ShowCheckout creates it on demand and the destructor
// clears it.
TFormShopCheckout* FormShopCheckout = nullptr;

namespace {

QLineEdit* ReadOnlyField() {
    auto* field = new QLineEdit;
    field->setReadOnly(true);
    return field;
}

} // namespace

// BuildLayout has to run before the year list is filled, because it creates CbExpYear. The list
// holds nine years starting with the current one, for example 2030 to 2038.
TFormShopCheckout::TFormShopCheckout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormShopCheckout"));
    setWindowTitle(QStringLiteral("Shopping Checkout"));
    Today = [] { return std::floor(NowLocal()); };
    BuildLayout();
    FHttp = NewServiceRequest();
    const int year = QDate::currentDate().year();
    for (int y = year; y < year + 9; ++y) {
        CbExpYear->addItem(QString::number(y));
    }
}

// The form is a child of the window that was active when it was created and is deleted along with
// that window. Clearing the pointer lets the next Shop::ShowCheckout build a new form instead of
// using a dead one.
TFormShopCheckout::~TFormShopCheckout() {
    if (FormShopCheckout == this) {
        FormShopCheckout = nullptr;
    }
}

// Gives the cart set by ShowCheckout and throws when there is none, so the other methods need no
// null check of their own. The event handlers turn the exception into an error dialog.
TShopCart& TFormShopCheckout::Cart() const {
    if (!FCart) {
        throw ECvPlainError(QStringLiteral("The checkout has no cart."));
    }
    return *FCart;
}

// Creates the widgets of one address, stores them in the given field set and returns the group box
// holding them. It is called once for billing and once for shipping, so the two pages stay alike.
QWidget* TFormShopCheckout::BuildAddressPage(TShopAddressFields& f, QWidget* page, int) {
    auto* box = new QGroupBox(page);
    auto* grid = new QGridLayout(box);
    const auto row = [&](int r, const QString& caption, QWidget* field) {
        grid->addWidget(new QLabel(caption), r, 0);
        grid->addWidget(field, r, 1);
    };
    f.First = new QLineEdit;
    f.Last = new QLineEdit;
    f.Company = new QLineEdit;
    f.Street = new QLineEdit;
    f.Line2 = new QLineEdit;
    f.City = new QLineEdit;
    f.Country = new QComboBox;
    f.State = new QComboBox;
    f.StateText = new QLineEdit;
    f.Zip = new QLineEdit;
    f.Phone = new QLineEdit;
    row(0, QStringLiteral("First name"), f.First);
    row(1, QStringLiteral("Last name"), f.Last);
    row(2, QStringLiteral("Company"), f.Company);
    row(3, QStringLiteral("Street address"), f.Street);
    row(4, QStringLiteral("Line 2"), f.Line2);
    row(5, QStringLiteral("City"), f.City);
    row(6, QStringLiteral("Country"), f.Country);
    // The state row holds both a list and a text field. SetupStateFlds shows one of them,
    // depending on the country.
    auto* state = new QWidget;
    auto* stateLayout = new QHBoxLayout(state);
    stateLayout->setContentsMargins(0, 0, 0, 0);
    stateLayout->addWidget(f.State);
    stateLayout->addWidget(f.StateText);
    row(7, QStringLiteral("State/region"), state);
    row(8, QStringLiteral("Zip/Postal code"), f.Zip);
    row(9, QStringLiteral("Phone"), f.Phone);
    // SetupStateFlds works on the billing and the shipping fields together, so the country lists
    // may be filled only after both address pages exist. They are still empty while the layout is
    // being built.
    connect(f.Country, &QComboBox::currentIndexChanged, this, [this] { SetupStateFlds(); });
    return box;
}

// Builds the five pages and the shared button row once, in the constructor. Contents that may
// change between two openings are filled in by FormShow.
void TFormShopCheckout::BuildLayout() {
    auto* layout = new QVBoxLayout(this);
    auto* steps = new QHBoxLayout;
    const QString names[] = {QStringLiteral("Step 1"), QStringLiteral("Step 2"), QStringLiteral("Step 3")};
    const QString descr[] = {QStringLiteral("Enter billing Info."), QStringLiteral("Enter shipping info."),
                             QStringLiteral("Place order")};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            steps->addWidget(new QLabel(QStringLiteral("---->")));
        }
        Step[i] = new QLabel(names[i]);
        StepDescr[i] = new QLabel(descr[i]);
        steps->addWidget(Step[i]);
        steps->addWidget(StepDescr[i]);
    }
    steps->addStretch();
    layout->addLayout(steps);

    Pages = new QStackedWidget(this);
    // Billing.
    BillingInfo = new QWidget;
    BillingInfo->setObjectName(QStringLiteral("BillingInfo"));
    {
        auto* row = new QHBoxLayout(BillingInfo);
        auto* left = new QVBoxLayout;
        QWidget* address = BuildAddressPage(Bill, BillingInfo, 0);
        // The cast holds because BuildAddressPage returns its QGroupBox as a plain QWidget.
        static_cast<QGroupBox*>(address)->setTitle(QStringLiteral("Billing Information"));
        left->addWidget(address);
        CbRemember = new QCheckBox(QStringLiteral("Remember details"));
        left->addWidget(CbRemember);
        row->addLayout(left, 1);
        auto* pay = new QGroupBox(QStringLiteral("Payment Information"));
        auto* grid = new QGridLayout(pay);
        EdCardHolder = new QLineEdit;
        CbCardType = new QComboBox;
        CbCardType->addItems({QStringLiteral("Visa"), QStringLiteral("MasterCard"),
                              QStringLiteral("Discover"), QStringLiteral("American Express")});
        EdCardNumber = new QLineEdit;
        CbExpMonth = new QComboBox;
        // Months are added in order, so the row index is the month minus 1. ClearCardInfo and
        // CheckBillingReq depend on that.
        for (int m = 1; m <= 12; ++m) {
            CbExpMonth->addItem(QString::number(m));
        }
        CbExpYear = new QComboBox;
        grid->addWidget(new QLabel(QStringLiteral("Name on card")), 0, 0);
        grid->addWidget(EdCardHolder, 0, 1, 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("Card type")), 1, 0);
        grid->addWidget(CbCardType, 1, 1, 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("Card number")), 2, 0);
        grid->addWidget(EdCardNumber, 2, 1, 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("Expires:")), 3, 0);
        grid->addWidget(CbExpMonth, 3, 1);
        grid->addWidget(new QLabel(QStringLiteral("/")), 3, 2);
        grid->addWidget(CbExpYear, 3, 3);
        CbUseCertificate = new QCheckBox(QStringLiteral("Apply certificate towards purchase"));
        grid->addWidget(CbUseCertificate, 4, 0, 1, 4);
        LabelCert = new QLabel(QStringLiteral("Certificate #"));
        EdCertNum = new QLineEdit;
        grid->addWidget(LabelCert, 5, 0);
        grid->addWidget(EdCertNum, 5, 1, 1, 3);
        LabelCertNote = new QLabel(QStringLiteral("Note: If the certificate does not cover the entire cost, "
                                                  "then Credit Card information must also be supplied."));
        LabelCertNote->setWordWrap(true);
        grid->addWidget(LabelCertNote, 6, 0, 1, 4);
        grid->setRowStretch(7, 1);
        // The toggled signal fires for changes made by code as well as by the user, but not when
        // the state stays the same.
        connect(CbUseCertificate, &QCheckBox::toggled, this, [this] { UseCertificateClick(); });
        row->addWidget(pay, 1);
    }
    // Shipping.
    ShipInfo = new QWidget;
    ShipInfo->setObjectName(QStringLiteral("ShipInfo"));
    {
        auto* col = new QVBoxLayout(ShipInfo);
        auto* top = new QHBoxLayout;
        top->addWidget(new QLabel(QStringLiteral("Ship To")));
        CbSelectShipTo = new QComboBox;
        CbSelectShipTo->setMinimumWidth(280);
        top->addWidget(CbSelectShipTo, 1);
        BtnClearHist = new QPushButton(QStringLiteral("Clear history"));
        top->addWidget(BtnClearHist);
        col->addLayout(top);
        col->addWidget(BuildAddressPage(Ship, ShipInfo, 0));
        // The activated signal is sent for a choice by the user only, so setting the index from
        // code, as FormShow does, does not run SelectShipToChange.
        connect(CbSelectShipTo, &QComboBox::activated, this, [this] {
            Guarded("(FormShopCheckout.cbSelectShipToChange): ", [&] { SelectShipToChange(); });
        });
        connect(BtnClearHist, &QPushButton::clicked, this,
                [this] { Guarded("(FormShopCheckout.BtnClearHistClick): ", [&] { ClearHistClick(); }); });
    }
    // Price check.
    OrderStatus = new QWidget;
    OrderStatus->setObjectName(QStringLiteral("OrderStatus"));
    {
        auto* grid = new QGridLayout(OrderStatus);
        LabelStatus = new QLabel;
        LabelPleaseWait = new QLabel(QStringLiteral("Please wait"));
        grid->addWidget(LabelStatus, 0, 0, 1, 2);
        grid->addWidget(LabelPleaseWait, 0, 2);
        LabelSubTotal = new QLabel(QStringLiteral("Sub Total"));
        LabelTax = new QLabel(QStringLiteral("Tax"));
        LabelShipping = new QLabel(QStringLiteral("Shipping"));
        LabelCertDisc = new QLabel(QStringLiteral("Certificate"));
        LabelTotal = new QLabel(QStringLiteral("Total"));
        EdSubTotal = ReadOnlyField();
        EdTax = ReadOnlyField();
        EdShipping = ReadOnlyField();
        EdCertDisc = ReadOnlyField();
        EdTotal = ReadOnlyField();
        grid->addWidget(LabelSubTotal, 1, 0);
        grid->addWidget(EdSubTotal, 1, 1);
        grid->addWidget(LabelTax, 2, 0);
        grid->addWidget(EdTax, 2, 1);
        grid->addWidget(LabelShipping, 3, 0);
        grid->addWidget(EdShipping, 3, 1);
        grid->addWidget(LabelCertDisc, 4, 0);
        grid->addWidget(EdCertDisc, 4, 1);
        grid->addWidget(LabelTotal, 5, 0);
        grid->addWidget(EdTotal, 5, 1);
        grid->addWidget(new QLabel(QStringLiteral("Ship Method")), 6, 0);
        CbShipMethod = new QComboBox;
        grid->addWidget(CbShipMethod, 6, 1, 1, 2);
        // The tag in this caption is a placeholder that FormShow replaces through FixBrandingTags
        // on each opening.
        CbEnhance = new QCheckBox(QStringLiteral("Use <Tag=PrintEnhance>"));
        grid->addWidget(CbEnhance, 7, 0, 1, 2);
        auto* what = new QLabel(QStringLiteral("<a href=\"#\">What is it ?</a>"));
        connect(what, &QLabel::linkActivated, this, [] {
            OpenWebLink(PageUrl(BrandingServerHost(), QStringLiteral("/pages/BrightquillProcessing")));
        });
        grid->addWidget(what, 7, 2);
        grid->setRowStretch(8, 1);
        grid->setColumnStretch(2, 1);
        // Again activated and not currentIndexChanged: filling the list from code, as with the
        // "Retrieving options..." entry, must not start a recomputation.
        connect(CbShipMethod, &QComboBox::activated, this,
                [this] { Guarded("(FormShopCheckout.cbShipMethodChange): ", [&] { RecomputeTotals(); }); });
    }
    // Finalize.
    FinalizeOrderPage = new QWidget;
    FinalizeOrderPage->setObjectName(QStringLiteral("FinalizeOrder"));
    {
        auto* col = new QVBoxLayout(FinalizeOrderPage);
        LabelInfo = new QLabel;
        LabelTask = new QLabel;
        ImagePreview = new QLabel;
        ImagePreview->setFixedSize(120, 120);
        LabelFileSize = new QLabel;
        Progress = new QProgressBar;
        Progress->setRange(0, 100);
        col->addWidget(LabelInfo);
        col->addWidget(LabelTask);
        col->addWidget(ImagePreview);
        col->addWidget(LabelFileSize);
        col->addWidget(Progress);
        col->addStretch();
    }
    // Completed.
    OrderCompletedPage = new QWidget;
    OrderCompletedPage->setObjectName(QStringLiteral("OrderCompleted"));
    {
        auto* col = new QVBoxLayout(OrderCompletedPage);
        LabelCompleted = new QLabel;
        LabelCompleted->setWordWrap(true);
        CbClearCart = new QCheckBox(QStringLiteral("Clear shopping cart"));
        col->addWidget(LabelCompleted);
        col->addWidget(CbClearCart);
        col->addStretch();
    }
    // Pages are selected by widget and not by number, so the order in the stack carries no
    // meaning. It differs from the order of the steps: shipping is added first, yet billing is the
    // first step.
    for (QWidget* page : {ShipInfo, BillingInfo, OrderStatus, FinalizeOrderPage, OrderCompletedPage}) {
        Pages->addWidget(page);
    }
    layout->addWidget(Pages, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Data is secured with SSL")));
    bottom->addStretch();
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    BtnBack = new QPushButton(QStringLiteral("< Back"));
    BtnNext = new QPushButton(QStringLiteral("Next >"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // whichever has the focus. With this off, Enter follows the explicit setDefault calls made by
    // the pages.
    for (QPushButton* b : {BtnCancel, BtnBack, BtnNext}) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);
    connect(BtnNext, &QPushButton::clicked, this,
            [this] { Guarded("(FormShopCheckout.BtnNextClick): ", [&] { BtnNextClick(); }); });
    connect(BtnBack, &QPushButton::clicked, this,
            [this] { Guarded("(FormShopCheckout.BtnPreviousClick): ", [&] { BtnPreviousClick(); }); });
    connect(BtnCancel, &QPushButton::clicked, this,
            [this] { Guarded("(FormShopCheckout.BtnCancelClick): ", [&] { BtnCancelClick(); }); });
    resize(720, 460);
}

// Event handlers run their work through this. An exception ends the action and is shown to the
// user instead of leaving the slot.
void TFormShopCheckout::Guarded(const char* name, const std::function<void()>& body) {
    try {
        PlainGuard(name, body);
    } catch (const std::exception& e) {
        ShowDialogError(ExceptionMessage(e));
    }
}

void TFormShopCheckout::Message(const QString& caption, const QString& text, bool error) {
    DialogPrompter().ShowMessage(caption, text, error, false);
}

QString TFormShopCheckout::CurrentPage() const {
    return Pages->currentWidget()->objectName();
}

// Keeps a pointer to the cart, not a copy, so the cart must stay alive while the form uses it.
// FormShow is called here and not from a show event, so it runs once per opening, before the
// dialog appears. If it fails, the error is shown and the dialog still opens.
void TFormShopCheckout::ShowCheckout(TShopCart& cart) {
    FCart = &cart;
    Guarded("(FormShopCheckout.FormShow): ", [&] { FormShow(); });
    exec();
}

// Reuses the form from an earlier checkout if it still exists. Field values survive between
// openings for that reason, and FormShow has to reset them.
void Shop::ShowCheckout(TShopCart& cart) {
    if (!FormShopCheckout) {
        FormShopCheckout = new TFormShopCheckout(QApplication::activeWindow());
    }
    FormShopCheckout->ShowCheckout(cart);
}

// ---- opening and closing ------------------------------------------------------------------------------

void TFormShopCheckout::FormShow() {
    // Puts a reused form back to its first step. The order matters: the state and country lists
    // have to be filled before an address is put on screen, since LocationToScreen finds entries
    // by their codes, and ClearShipToFields needs the default country that LoadCountries
    // determines.
    CbEnhance->setText(FixBrandingTags(QStringLiteral("Use <Tag=PrintEnhance>")));
    ClearCardInfo();
    OrderCompleted = false;
    LoadStates();
    LoadCountries();
    CbUseCertificate->setChecked(false);
    // Called directly because setChecked sends no signal when the box is already unchecked, and
    // the certificate fields would then keep their enabled state from the layout.
    UseCertificateClick();
    BtnCancel->setDefault(false);
    // The callback may be unset, in which case the box starts unchecked.
    CbEnhance->setChecked(ShopHost().EnhancePrints && ShopHost().EnhancePrints());
    LoadPriorInfo();
    ClearShipToFields();
    CbSelectShipTo->setCurrentIndex(0);
    BtnCancel->setText(QStringLiteral("Cancel"));
    DisplayBillingPage();
}

void TFormShopCheckout::closeEvent(QCloseEvent* event) {
    if (Uploading) {
        // Closing while pictures go up only asks the upload to stop.
        CancelRequested = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Both accept and reject end here, so the Escape key and the Cancel button are covered too. During
// an upload the dialog stays open and only the stop request is recorded. Otherwise the entries are
// saved first, and then the card, the certificate number and the password are removed from the
// fields and from the cart, which lives on after the dialog. The base call comes last, as it hides
// the dialog and ends exec.
void TFormShopCheckout::done(int result) {
    if (Uploading) {
        CancelRequested = true;
        return;
    }
    Guarded("(FormShopCheckout.FormClose): ", [&] { SavePriorInfo(); });
    ClearCardInfo();
    if (FCart) {
        FCart->Order.Card.Clear();
        FCart->Order.CertNum.clear();
        FCart->Customer.Password.clear();
    }
    QDialog::done(result);
}

// Preselects the current month and the first year of the list: in March the month index is 2,
// which shows 3. The year list may be empty, and then nothing is selected.
void TFormShopCheckout::ClearCardInfo() {
    EdCertNum->clear();
    EdCardHolder->clear();
    EdCardNumber->clear();
    CbCardType->setCurrentIndex(0);
    CbExpMonth->setCurrentIndex(QDate::currentDate().month() - 1);
    CbExpYear->setCurrentIndex(CbExpYear->count() > 0 ? 0 : -1);
}

// Each entry shows the state's name and carries its code as data; the code is what
// ScreenToLocation stores. Nothing is preselected, so CheckShipReq can tell that no state was
// chosen.
void TFormShopCheckout::LoadStates() {
    for (QComboBox* box : {Bill.State, Ship.State}) {
        box->clear();
        for (const TShopState& state : ShopStates()) {
            box->addItem(QString::fromLatin1(state.Name), QString::fromLatin1(state.Code));
        }
        box->setCurrentIndex(-1);
    }
}

// Loads the country table only when it is empty and refills both lists from it. FDefaultCountry
// becomes the row of the code "USA", or stays -1 if the table lacks it. Rows match table positions
// because each list is cleared first, so the same number serves both.
void TFormShopCheckout::LoadCountries() {
    TShopCountries& countries = ShopCountries();
    if (countries.Count() == 0) {
        countries.LoadAllCountries();
    }
    FDefaultCountry = -1;
    for (QComboBox* box : {Bill.Country, Ship.Country}) {
        // Without the blocker, clearing and filling would run SetupStateFlds while the lists are
        // half built. It is called once at the end instead.
        const QSignalBlocker block(box);
        box->clear();
        for (int i = 0; i < countries.Count(); ++i) {
            box->addItem(countries.Countries[i].Name, countries.Countries[i].Code);
            if (countries.Countries[i].Code == QLatin1String("USA")) {
                FDefaultCountry = i;
            }
        }
        box->setCurrentIndex(FDefaultCountry);
    }
    SetupStateFlds();
}

void TFormShopCheckout::UseCertificateClick() {
    const bool on = CbUseCertificate->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(LabelCert), static_cast<QWidget*>(LabelCertNote),
                       static_cast<QWidget*>(EdCertNum)}) {
        w->setEnabled(on);
    }
    if (on) {
        EdCertNum->setFocus();
    }
}

// ---- pages ---------------------------------------------------------------------------------------------

void TFormShopCheckout::ResetSteps(int current) {
    // Highlights one step label and resets the other two: 0 is billing, 1 is shipping and 2 is
    // placing the order.
    for (int i = 0; i < 3; ++i) {
        const bool on = i == current;
        Step[i]->setStyleSheet(on ? QStringLiteral("font-weight: bold; color: blue;") : QString());
        StepDescr[i]->setStyleSheet(on ? QStringLiteral("font-weight: bold; color: navy;") : QString());
    }
}

// Sets the caption and state of Next again, because the user may come back from the order page,
// where PreProcessOrder changed it to "Place Order" and disabled it.
void TFormShopCheckout::DisplayBillingPage() {
    Pages->setCurrentWidget(BillingInfo);
    BtnBack->setEnabled(false);
    BtnNext->setText(QStringLiteral("Next >"));
    BtnNext->setEnabled(true);
    BtnNext->setDefault(true);
    ResetSteps(0);
    EdCardHolder->setFocus();
}

void TFormShopCheckout::DisplayShipInfoPage() {
    Pages->setCurrentWidget(ShipInfo);
    ShipInfo->setEnabled(true);
    ResetSteps(1);
    BtnBack->setEnabled(true);
    BtnNext->setText(QStringLiteral("Next >"));
    BtnNext->setEnabled(true);
    SetupStateFlds();
}

// Shows the state list for the United States and the free text field for any other country or
// none. The test uses the displayed name, ignoring case, so it depends on the wording in the
// country table and not on the code. The checks elsewhere read the result with isHidden, which,
// unlike isVisible, also gives the right answer while the page itself is not on show.
void TFormShopCheckout::SetupStateFlds() {
    for (TShopAddressFields* f : {&Bill, &Ship}) {
        const bool usa = f->Country->currentText().toUpper() == QLatin1String("UNITED STATES");
        f->State->setVisible(usa);
        f->StateText->setVisible(!usa);
    }
}

// The page on show decides what Next means. Billing and shipping move on only when their check
// passes; from there on, Next tries to place the order.
void TFormShopCheckout::BtnNextClick() {
    if (Pages->currentWidget() == BillingInfo) {
        if (CheckBillingReq()) {
            UpdateCustomerInfoFromScn();
            UpdateBillingHistory();
            // Entry 1 of the list stands for shipping to the billing address. The billing fields
            // must already be in the cart at this point, since the copy is taken from
            // Customer.BillTo and then written to the shipping fields.
            if (CbSelectShipTo->currentIndex() == 1) {
                Cart().Order.ShipTo.Assign(Cart().Customer.BillTo);
                UpdateScnShipToInfoFromCart();
            }
            DisplayShipInfoPage();
        }
    } else if (Pages->currentWidget() == ShipInfo) {
        if (CheckShipReq()) {
            UpdateShippingHistory();
            PreProcessOrder();
        }
    } else if (IsReadyToPlaceOrder()) {
        PlaceOrder();
    }
}

// Going back from the order page leads to shipping, and the next click on Next prices the order
// anew. The finalize and completed pages have no way back.
void TFormShopCheckout::BtnPreviousClick() {
    if (Pages->currentWidget() == ShipInfo) {
        DisplayBillingPage();
    } else if (Pages->currentWidget() == OrderStatus) {
        DisplayShipInfoPage();
    }
}

// The same button has three roles. During an upload it asks for a stop, after a completed order it
// closes the form and empties the cart if the box is ticked, and otherwise it gives up the
// checkout.
void TFormShopCheckout::BtnCancelClick() {
    if (Uploading) {
        CancelRequested = true;
        return;
    }
    if (OrderCompleted && CbClearCart->isChecked() && FormShoppingCart) {
        FormShoppingCart->ClearCart(true);
        FormShoppingCart->HideCart();
    }
    reject();
}

// ---- validation -----------------------------------------------------------------------------------------

bool TFormShopCheckout::CheckBillingReq() {
    // Collects all problems and shows them in one message, so the user can correct them in one go.
    // Returns true only if there are none.
    QStringList errors;
    bool cardChecks = true;
    if (CbUseCertificate->isChecked()) {
        if (EdCertNum->text().isEmpty()) {
            errors << QStringLiteral("Certificate number is required.");
        }
        // With a certificate, the card may be left out entirely, but a card that has been started
        // must be complete: a number without a holder name still reports the missing name. Without
        // a certificate the card is always required.
        cardChecks = !EdCardHolder->text().isEmpty() || !EdCardNumber->text().isEmpty();
    }
    if (cardChecks) {
        if (EdCardHolder->text().isEmpty()) {
            errors << QStringLiteral("Cardholder name is required.");
        }
        if (EdCardNumber->text().isEmpty()) {
            errors << QStringLiteral("Card number is required.");
        }
        try {
            bool ok = false;
            int year = CbExpYear->currentText().toInt(&ok);
            if (!ok) {
                year = QDate::currentDate().year();
            }
            const int month = CbExpMonth->currentIndex() + 1;
            // A card is good through the last day of its month. For 2/2031 the expiry is 1 March
            // minus one day, 28 February 2031. Comparing it with the first of the current month
            // accepts the card throughout February and rejects it from 1 March on. Going through
            // addMonths also handles December and leap years.
            const QDate firstOfThisMonth(QDate::currentDate().year(), QDate::currentDate().month(), 1);
            const QDate expiry = QDate(year, month, 1).addMonths(1).addDays(-1);
            if (firstOfThisMonth > expiry) {
                errors << QStringLiteral("Credit card expiration date is invalid.");
            }
        } catch (const std::exception&) {
            // A date that cannot be checked is left to the shop, which checks the card itself.
        }
    }
    const auto need = [&](QLineEdit* field, const char* text) {
        if (field->text().isEmpty()) {
            errors << QString::fromLatin1(text);
        }
    };
    need(Bill.First, "First name is required.");
    need(Bill.Last, "Last name is required.");
    need(Bill.Street, "Street address is required.");
    need(Bill.City, "City is required.");
    // The text field counts only when the chosen country uses it; a hidden field must not block
    // the user.
    if (!Bill.StateText->isHidden() && Bill.StateText->text().isEmpty()) {
        errors << QStringLiteral("State or region is required.");
    }
    need(Bill.Zip, "Zip/Postal code is required.");
    if (!errors.isEmpty()) {
        Message(QStringLiteral("Error"), errors.join(QStringLiteral("\r\n")) + "\r\n");
        return false;
    }
    return true;
}

// Stricter than the billing check: country and state must be selected here. LocationToScreen
// leaves the shipping country empty when it does not recognise the code, whereas billing falls
// back to the default country.
bool TFormShopCheckout::CheckShipReq() {
    QStringList errors;
    const auto need = [&](QLineEdit* field, const char* text) {
        if (field->text().isEmpty()) {
            errors << QString::fromLatin1(text);
        }
    };
    need(Ship.First, "First name is required.");
    need(Ship.Last, "Last name is required.");
    need(Ship.Street, "Street address is required.");
    if (Ship.Country->currentIndex() < 0) {
        errors << QStringLiteral("Country must be selected.");
    }
    need(Ship.City, "City is required.");
    if (!Ship.StateText->isHidden() && Ship.StateText->text().isEmpty()) {
        errors << QStringLiteral("State or region is required.");
    }
    if (!Ship.State->isHidden() && Ship.State->currentIndex() < 0) {
        errors << QStringLiteral("State must be selected.");
    }
    need(Ship.Zip, "Zip/Postal code is required.");
    if (!errors.isEmpty()) {
        Message(QStringLiteral("Error"), errors.join(QStringLiteral("\r\n")) + "\r\n");
        return false;
    }
    return true;
}

// ---- screen and model ------------------------------------------------------------------------------------

void TFormShopCheckout::ScreenToLocation(const TShopAddressFields& f, TShopPersonLocation& l) const {
    // Copies one address from the screen into the model. The state is the code from the list or
    // the typed text, whichever field is in use, and an empty string if no list entry is selected.
    // The country is stored as a code, found by its displayed name; if the name is not found, the
    // location keeps the code it had.
    l.FirstName = f.First->text();
    l.LastName = f.Last->text();
    l.Company = f.Company->text();
    l.Address1 = f.Street->text();
    l.Address2 = f.Line2->text();
    l.City = f.City->text();
    l.Zip = f.Zip->text();
    l.Phone = f.Phone->text();
    l.State = !f.State->isHidden() ? f.State->currentData().toString() : f.StateText->text();
    if (const TShopCountry* country = ShopCountries().LocateByDescr(f.Country->currentText())) {
        l.Country = country->Code;
    }
}

// The reverse of ScreenToLocation. Codes are matched without regard to case, so "usa" finds "USA".
// An unknown country selects the default for billing and nothing for shipping.
void TFormShopCheckout::LocationToScreen(const TShopPersonLocation& l, TShopAddressFields& f, bool billing) {
    f.First->setText(l.FirstName);
    f.Last->setText(l.LastName);
    f.Company->setText(l.Company);
    f.Street->setText(l.Address1);
    f.Line2->setText(l.Address2);
    f.City->setText(l.City);
    f.Zip->setText(l.Zip);
    f.Phone->setText(l.Phone);
    const int country = f.Country->findData(l.Country, Qt::UserRole, Qt::MatchFixedString);
    f.Country->setCurrentIndex(country >= 0 ? country : billing ? FDefaultCountry : -1);
    // Must run before the state is filled in, because it decides which state field is in use. The
    // explicit call is needed as well as the signal, which is not sent when the country index
    // stays the same.
    SetupStateFlds();
    if (!f.State->isHidden()) {
        f.State->setCurrentIndex(f.State->findData(l.State, Qt::UserRole, Qt::MatchFixedString));
        // The field not in use is emptied, so the state of an earlier address does not reappear
        // when the country is switched.
        f.StateText->clear();
    } else {
        f.StateText->setText(l.State);
        f.State->setCurrentIndex(-1);
    }
}

// The form has no fields for e-mail and password, so they come from the library's user. With no
// library open, the customer keeps the values it has. As closing the form clears the password,
// this has to run again in each checkout.
void TFormShopCheckout::UpdateCustomerInfoFromScn() {
    TShopCustomer& customer = Cart().Customer;
    ScreenToLocation(Bill, customer.BillTo);
    TCvIndexFile* library = ShopHost().Library ? ShopHost().Library() : nullptr;
    if (library) {
        customer.BillTo.EMail = library->GetUser().EMailAddress;
        customer.Password = library->GetUser().Password;
    }
}

void TFormShopCheckout::UpdateOrderShipToInfoFromScn() {
    ScreenToLocation(Ship, Cart().Order.ShipTo);
}

// The certificate number counts only while its box is ticked; a number typed earlier and then
// switched off is stored as empty.
void TFormShopCheckout::UpdateCardInfoFromScn() {
    TShopOrder& order = Cart().Order;
    order.Card.ExpYear = CbExpYear->currentText().toInt();
    order.Card.ExpMonth = CbExpMonth->currentText().toInt();
    order.Card.CardNumber = EdCardNumber->text();
    order.Card.CardHolder = EdCardHolder->text();
    order.Card.CardType = CbCardType->currentText();
    order.CertNum = CbUseCertificate->isChecked() ? EdCertNum->text() : QString();
}

// Stores an empty method when none is selected, so an earlier choice does not linger in the order.
void TFormShopCheckout::UpdateShipMethodFromScn() {
    const TShopPreOrderShip* method = SelectedShipMethod();
    Cart().Order.ShipVia = method ? method->Type : QString();
}

void TFormShopCheckout::UpdateScnBillingInfoFromCart() {
    LocationToScreen(Cart().Customer.BillTo, Bill, true);
}

void TFormShopCheckout::UpdateScnShipToInfoFromCart() {
    LocationToScreen(Cart().Order.ShipTo, Ship, false);
}

// Gives shipping the default country, unlike an unknown address loaded through LocationToScreen.
// The country must be set before SetupStateFlds picks the matching state field.
void TFormShopCheckout::ClearShipToFields() {
    for (QLineEdit* e : {Ship.First, Ship.Last, Ship.Company, Ship.Street, Ship.Line2, Ship.City, Ship.Zip,
                         Ship.Phone, Ship.StateText}) {
        e->clear();
    }
    Ship.State->setCurrentIndex(-1);
    Ship.Country->setCurrentIndex(FDefaultCountry);
    SetupStateFlds();
}

// ---- step 3
// ------------------------------------------------------------------------------------------------

void TFormShopCheckout::PreProcessOrder() {
    // Prices the order in two rounds. First the current product list is fetched and the cart is
    // recomputed from it, then the addresses, card and options are sent as a pre-order whose
    // answer gives the final totals. The user is told after each round if the subtotal has moved.
    Pages->setCurrentWidget(OrderStatus);
    BtnNext->setEnabled(false);
    BtnNext->setText(QStringLiteral("Place Order"));
    ResetSteps(2);
    SetTotalFieldsValid(false);
    // Lets the page with its "Computing..." texts be painted before the web requests start. Next
    // is disabled beforehand, so a click still waiting in the queue cannot start another action.
    QApplication::processEvents();
    if (!GetProductListFromWeb()) {
        DisplayShipInfoPage();
        return;
    }
    TShopCart& cart = Cart();
    // Taken before the prices are refreshed, as the cart keeps no record of its former subtotal.
    TShopMoney old = cart.SubTotal;
    if (FormShoppingCart) {
        FormShoppingCart->RefreshPrices();
    }
    cart.RecomputeTotals();
    if (cart.SubTotal != old) {
        Message(QStringLiteral("Price changes"),
                QStringLiteral("Some item prices have changed after checking.\r\n") +
                    "Original subtotal was: " + Shop::FormatCurrency(old) + "\r\n" +
                    "New subtotal is: " + Shop::FormatCurrency(cart.SubTotal) + "\r\n" +
                    "The prices have changed because of sales or other recent changes.",
                false);
    }
    // The cart must hold the current screen values before SendPreOrder is called, since the
    // shipping address and card have not been copied into it by the earlier steps as a matter of
    // course.
    UpdateOrderShipToInfoFromScn();
    UpdateCustomerInfoFromScn();
    UpdateCardInfoFromScn();
    // The comparison starts afresh here, so the second message reports only what the pre-order
    // changed. If the subtotal went from 20 to 22 above and the pre-order makes it 21, this
    // message says 22 to 21.
    old = cart.SubTotal;
    cart.Order.EnhancePrints = CbEnhance->isChecked();
    cart.Order.OemCode = ShopOemCode();
    if (SendPreOrder()) {
        RecomputeTotals();
        SetTotalFieldsValid(true);
        if (cart.SubTotal != old) {
            Message(QStringLiteral("Price changes"),
                    QStringLiteral("Subtotal of items has changed once confirming prices from the web.\r\n") +
                        "Original subtotal was: " + Shop::FormatCurrency(old) + "\r\n" +
                        "New subtotal is: " + Shop::FormatCurrency(cart.SubTotal) + "\r\n",
                    false);
        }
    }
}

// Switches the totals between waiting and ready. Waiting also replaces the shipping methods with a
// single placeholder entry; ready leaves the list alone, so the real methods have to be filled in
// separately.
void TFormShopCheckout::SetTotalFieldsValid(bool valid) {
    for (QLineEdit* e : {EdSubTotal, EdTax, EdShipping, EdCertDisc, EdTotal}) {
        e->setEnabled(valid);
    }
    LabelPleaseWait->setVisible(!valid);
    if (valid) {
        LabelStatus->setText(QStringLiteral("Please select a shipping method."));
    } else {
        LabelStatus->setText(QStringLiteral("Computing tax and shipping."));
        for (QLineEdit* e : {EdSubTotal, EdTax, EdShipping, EdCertDisc, EdTotal}) {
            e->setText(QStringLiteral("Computing..."));
        }
        CbShipMethod->clear();
        CbShipMethod->addItem(QStringLiteral("Retrieving options..."));
        CbShipMethod->setCurrentIndex(0);
    }
}

// Rows of the list must correspond one to one with PreOrder.ShipMethods. Returns null when nothing
// is selected or the row has no method behind it. The object belongs to PreOrder, so the pointer
// must not be kept once the methods are replaced.
const TShopPreOrderShip* TFormShopCheckout::SelectedShipMethod() const {
    const int index = CbShipMethod->currentIndex();
    if (index < 0 || index >= static_cast<int>(PreOrder.ShipMethods.size())) {
        return nullptr;
    }
    return PreOrder.ShipMethods[index].get();
}

// Applies the selected method to the cart and shows the results. The discount belongs to the
// method when one is selected and to the pre-order otherwise. It is held as a negative amount, so
// "less than zero" means that a certificate applies.
void TFormShopCheckout::RecomputeTotals() {
    const TShopPreOrderShip* method = SelectedShipMethod();
    const TShopMoney discount = method ? method->CertDiscount : PreOrder.CertDiscount;
    TShopCart& cart = Cart();
    cart.ApplyShipMethod(method);
    EdTotal->setText(Shop::FormatCurrency(cart.Total));
    EdShipping->setText(Shop::FormatCurrency(cart.Shipping));
    EdTax->setText(Shop::FormatCurrency(cart.Tax));
    EdSubTotal->setText(Shop::FormatCurrency(cart.SubTotal));
    auto* grid = static_cast<QGridLayout*>(OrderStatus->layout());
    // Both widgets leave the grid before they are placed again, since their row may change. With a
    // discount of -10 the certificate takes row 4 and the total row 5; with 0 the certificate row
    // is hidden and the total moves up to row 4.
    grid->removeWidget(LabelTotal);
    grid->removeWidget(EdTotal);
    // The total takes the certificate's row when no discount applies, the row below it otherwise.
    const int totalRow = discount < 0 ? 5 : 4;
    grid->addWidget(LabelTotal, totalRow, 0);
    grid->addWidget(EdTotal, totalRow, 1);
    LabelCertDisc->setVisible(discount < 0);
    EdCertDisc->setVisible(discount < 0);
    if (discount < 0) {
        EdCertDisc->setText(Shop::FormatCurrency(discount));
    }
}

// The last check before PlaceOrder. Called from a page other than the order page, it only switches
// to that page and returns false, so the user sees the totals before confirming. An order must be
// verified, and a total above zero needs a card number.
bool TFormShopCheckout::IsReadyToPlaceOrder() {
    if (Pages->currentWidget() != OrderStatus) {
        ResetSteps(2);
        Pages->setCurrentWidget(OrderStatus);
        return false;
    }
    if (!PreOrder.Verified) {
        Message(QStringLiteral("Error"),
                QStringLiteral("Order has not been verified by Corvane servers yet."));
        return false;
    }
    // This looks at the total from the pre-order, while PlaceOrder tests the cart's total, which
    // depends on the shipping method selected. A certificate may cover one and not the other.
    if (PreOrder.OrderTotal > 0 && EdCardNumber->text().isEmpty()) {
        Message(
            QStringLiteral("Error"),
            QStringLiteral("Credit card information is required because order total is greater than zero."));
        DisplayBillingPage();
        return false;
    }
    return true;
}

// Asks for confirmation, then sends the order and the pictures. Nothing is sent and the page stays
// as it is when the user declines.
void TFormShopCheckout::PlaceOrder() {
    TShopCart& cart = Cart();
    if (cart.Total > 0 && EdCardNumber->text().isEmpty()) {
        Message(QStringLiteral("Credit card information required."),
                QStringLiteral("The certificate does not cover the entire cost of the order.\r\n") +
                    "In order to place the order, you must supply credit card information" + "\r\n" +
                    "for the remainder of the cost.  " + "\r\n" + "\r\n" +
                    "The amount not covered is: " + Shop::FormatCurrency(cart.Total));
        DisplayBillingPage();
        return;
    }
    QString text = QStringLiteral("Do you want to continue placing your order ?\r\n");
    text += cart.Total > 0
                ? Shop::FormatCurrency(cart.Total) + " will be charged on your credit card." + "\r\n"
                : QStringLiteral("Your certificate will be used to pay for the purchase.") + "\r\n";
    const TShopPreOrderShip* method = SelectedShipMethod();
    const QString count = QString::number(cart.ItemCount());
    text += method ? "\r\nThe " + count + " items(s) will be shipped by: " + method->Type
                   : "\r\nThe " + count + " items(s) ordered will be purchased.";
    if (!DialogPrompter().ShowMessage(QStringLiteral("Continue placing order ?"), text, false, true)) {
        return;
    }
    LabelInfo->setText(QStringLiteral("Finalizing order.  Please wait..."));
    LabelTask->setText(QStringLiteral("Uploading images..."));
    Pages->setCurrentWidget(FinalizeOrderPage);
    LabelTask->show();
    Progress->show();
    LabelFileSize->hide();
    ImagePreview->hide();
    Progress->setValue(0);
    // The buttons are disabled before processEvents runs, because that call delivers waiting
    // clicks, and a second click on Next would otherwise enter this method again.
    BtnBack->setEnabled(false);
    BtnNext->setEnabled(false);
    BtnNext->setDefault(false);
    BtnBack->setDefault(false);
    QApplication::processEvents();
    // Read once more, because the checkbox and the shipping method sit on the order page and may
    // have been changed since the pre-order.
    cart.Order.EnhancePrints = CbEnhance->isChecked();
    cart.Order.OemCode = ShopOemCode();
    UpdateShipMethodFromScn();
    // The upload starts only after the order itself has been accepted.
    if (SendPlaceOrder()) {
        SendImages();
    }
}

// The message is shown before the form closes. As reject ends in done, which refuses to close
// during an upload, Uploading must already be false when this is called.
void TFormShopCheckout::DisplayFinalizeError(const QString& text) {
    Message(QStringLiteral("Error"), text);
    reject();
}

// Setting OrderCompleted is what allows BtnCancelClick to empty the cart, and the box for it
// starts ticked. Cancel now serves as the Close button and becomes the default, as Next was
// disabled by PlaceOrder. FormShow restores the caption at the next opening.
void TFormShopCheckout::DisplayFinalizeSuccess() {
    OrderCompleted = true;
    Pages->setCurrentWidget(OrderCompletedPage);
    CbClearCart->setChecked(true);
    LabelCompleted->setText("Your order was successfully placed.\r\nThe order number is " + OrderNum + "." +
                            "\r\n" + "A receipt was e-mailed to \"" + Cart().Customer.BillTo.EMail + "\"");
    BtnCancel->setText(QStringLiteral("Close"));
    BtnCancel->setDefault(true);
    BtnCancel->setFocus();
    for (QWidget* w : {static_cast<QWidget*>(LabelTask), static_cast<QWidget*>(Progress),
                       static_cast<QWidget*>(ImagePreview), static_cast<QWidget*>(LabelFileSize)}) {
        w->hide();
    }
    BtnBack->setEnabled(false);
}
