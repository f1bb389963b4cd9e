/*
 * Runs the dialog in which a user creates, links, switches or changes a web account and looks at
 * its status. The constructor builds the pages once and names them; SetupWizard, called before the
 * dialog is shown, picks the first one. From then on NextClick and BackClick branch on the current
 * page's name, the Display methods open a page and set its buttons, and the Do methods check the
 * typed fields, send a transaction and act on the reply. Acct is the working copy of the account
 * and the library's user is the stored one. ChangeIndexFile carries the first into the second, so
 * Acct must be up to date before it is called.
 */
#include "online/FormAcctWizard.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/LibUtilsStrings.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/Branding.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "controls/wizard/WizardFrame.h"
#include "dialogs/DialogServices.h"
#include "online/AccountRequests.h"
#include "online/OnlineService.h"
#include "online/ServiceStatus.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

// Milliseconds between SetupWizard starting the timer and the first status request. The gap lets
// the dialog appear with its "Retrieving" text before the network wait begins. It is static and
// not const, so a new value applies to every wizard set up afterwards.
int TFormAcctWizard::StatusDelayMs = 100;

namespace {

// The field is made without a parent. Qt hands it to the page when the form layout holding it is
// added to the page's own layout, so a field left out of a layout would belong to nobody.
QLineEdit* NewEdit(bool masked = false) {
    auto* edit = new QLineEdit;
    if (masked) {
        edit->setEchoMode(QLineEdit::Password);
    }
    return edit;
}

// The text is escaped because the label shows rich text: an ampersand in the caption has to come
// out as an ampersand and not start an entity. The "#" target is only a placeholder, since the
// slot connected to linkActivated decides what opens.
QLabel* NewLink(const QString& text) {
    auto* label = new QLabel("<a href=\"#\">" + text.toHtmlEscaped() + "</a>");
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

// Runs an action's body; an error becomes a box with the action's prefix.
template <class F> void Guarded(const QString& prefix, F&& body) {
    // Bodies run from button and timer signals, and Qt does not support exceptions passing through
    // its event loop, so std::exception errors end here. Other thrown types are not caught.
    try {
        body();
    } catch (const std::exception& e) {
        ShowDialogError(prefix + ExceptionMessage(e));
    }
}

// Rounds to the nearest whole megabyte so the figure fits QProgressBar's int range. For example
// 1572864 bytes is 1.5 and gives 2, while 400000 bytes is about 0.38 and gives 0, a result the
// callers must allow for when they set a bar's maximum.
int Megabytes(qint64 bytes) {
    return static_cast<int>(std::llround(static_cast<double>(bytes) / 1048576.0));
}

} // namespace

// Builds every page up front, so the Display methods only fill and switch pages. The names given
// to AddPage are the keys that NextClick, BackClick and SetupNextPrevBtns compare with, so
// renaming a page means changing it in all of those places.
TFormAcctWizard::TFormAcctWizard(const TAcctWizardHost& host, QWidget* parent)
    : QDialog(parent), FHost(host), FTimerGetStatus(new QTimer(this)) {
    setWindowTitle(QStringLiteral("Account Wizard"));
    setObjectName(QStringLiteral("FormAcctWizard"));
    resize(540, 400);
    TWizardFrameLayout frame;
    frame.Heading = TWizardFrameLayout::hdPanel;
    frame.HeadingText = false;
    frame.CancelGap = 10;
    // The frame has to exist before the first AddPage call, which goes through it. The members set
    // below are shortcuts to the frame's own widgets, so changing one of them changes the frame.
    Frame = new TWizardFrame(*this, frame);
    PanelHeading = Frame->PanelHdg;
    LabelHeading = Frame->lbHdg;
    Pages = Frame->Pages;
    BtnBack = Frame->BtnBack;
    BtnNext = Frame->BtnNext;
    BtnCancel = Frame->BtnCancel;

    // Adds a hidden message line to a page and records it under the page's name.
    // AM_PAGE_WITH_STATUS looks it up by that name, so the string passed here must match the
    // page's name exactly; otherwise the lookup gives null and SetStatus shows nothing.
    const auto statusLabel = [this](const QString& page, QBoxLayout* to) {
        auto* label = new QLabel;
        label->hide();
        StatusLabels.insert(page, label);
        to->addWidget(label);
    };

    { // tsIntro
        auto* l = new QVBoxLayout(AddPage(QStringLiteral("tsIntro")));
        l->addWidget(new QLabel(QStringLiteral("Welcome to the Corvane Web Account Setup Wizard.")));
        RbIntroExisting = new QRadioButton(QStringLiteral("I already have a Corvane account"));
        RbIntroNew = new QRadioButton(QStringLiteral("I want to create a new Corvane account"));
        // Radio buttons with the same parent exclude each other in Qt, so the buttons of one page
        // form one group. Checking one at the start means NextClick has a choice to act on even if
        // the user touches nothing.
        RbIntroNew->setChecked(true);
        l->addWidget(RbIntroExisting);
        l->addWidget(RbIntroNew);
        l->addStretch();
    }
    { // tsAddNew
        auto* page = AddPage(QStringLiteral("tsAddNew"));
        auto* l = new QVBoxLayout(page);
        auto* form = new QFormLayout;
        EditNewEmail = NewEdit();
        EditNewFirst = NewEdit();
        EditNewLast = NewEdit();
        EditNewPassword = NewEdit(true);
        EditNewConfirm = NewEdit(true);
        form->addRow(QStringLiteral("E-mail address:"), EditNewEmail);
        form->addRow(QStringLiteral("First name:"), EditNewFirst);
        form->addRow(QStringLiteral("Last name:"), EditNewLast);
        form->addRow(QStringLiteral("Password:"), EditNewPassword);
        form->addRow(QStringLiteral("Confirm password:"), EditNewConfirm);
        l->addLayout(form);
        statusLabel(QStringLiteral("tsAddNew"), l);
        auto* privacy = NewLink(QStringLiteral("Privacy policy"));
        connect(privacy, &QLabel::linkActivated, this,
                [] { OpenWebLink(PageUrl(BrandingServerHost(), QStringLiteral("/privacy"))); });
        l->addStretch();
        l->addWidget(privacy);
    }
    { // tsUseExist
        auto* l = new QVBoxLayout(AddPage(QStringLiteral("tsUseExist")));
        auto* form = new QFormLayout;
        EditExistEmail = NewEdit();
        EditExistPassword = NewEdit(true);
        form->addRow(QStringLiteral("E-mail address:"), EditExistEmail);
        form->addRow(QStringLiteral("Password:"), EditExistPassword);
        l->addLayout(form);
        statusLabel(QStringLiteral("tsUseExist"), l);
        l->addStretch();
    }
    { // tsIntroExist
        auto* l = new QVBoxLayout(AddPage(QStringLiteral("tsIntroExist")));
        LabelCurrentAcct = new QLabel(QStringLiteral("Current Corvane account:"));
        LabelCurrentEmail = new QLabel;
        RbChange = new QRadioButton(QStringLiteral("I want to change my account (e-mail, name, etc.)"));
        RbSwitch = new QRadioButton(QStringLiteral("I want to change which account I'm associated with"));
        RbViewStatus =
            new QRadioButton(QStringLiteral("I want to view my account status or start evaluations"));
        RbViewStatus->setChecked(true);
        // The list type is spelled out because labels and radio buttons are different pointer
        // types, from which the compiler could not deduce a common one.
        for (QWidget* w : std::initializer_list<QWidget*>{LabelCurrentAcct, LabelCurrentEmail, RbChange,
                                                          RbSwitch, RbViewStatus}) {
            l->addWidget(w);
        }
        l->addStretch();
    }
    { // tsModifyChoice
        auto* l = new QVBoxLayout(AddPage(QStringLiteral("tsModifyChoice")));
        RbModPassword = new QRadioButton(QStringLiteral("I want to change my password"));
        RbModEmail = new QRadioButton(QStringLiteral("I want to change my email address"));
        RbModPersonal = new QRadioButton(QStringLiteral("I want to change my personal information (name)"));
        RbModEmail->setChecked(true);
        l->addWidget(RbModPassword);
        l->addWidget(RbModEmail);
        l->addWidget(RbModPersonal);
        statusLabel(QStringLiteral("tsModifyChoice"), l);
        l->addStretch();
    }
    { // tsModifyEmail
        auto* l = new QVBoxLayout(AddPage(QStringLiteral("tsModifyEmail")));
        auto* form = new QFormLayout;
        LabelOldEmail = new QLabel;
        EditModEmail = NewEdit();
        EditModEmailConfirm = NewEdit();
        form->addRow(QStringLiteral("Old e-mail address:"), LabelOldEmail);
        form->addRow(QStringLiteral("New e-mail address:"), EditModEmail);
        form->addRow(QStringLiteral("Confirm new e-mail:"), EditModEmailConfirm);
        l->addLayout(form);
        statusLabel(QStringLiteral("tsModifyEmail"), l);
        l->addStretch();
    }
    { // tsModifyPersonal
        auto* l = new QVBoxLayout(AddPage(QStringLiteral("tsModifyPersonal")));
        auto* form = new QFormLayout;
        EditModFirst = NewEdit();
        EditModLast = NewEdit();
        form->addRow(QStringLiteral("First name:"), EditModFirst);
        form->addRow(QStringLiteral("Last name:"), EditModLast);
        l->addLayout(form);
        statusLabel(QStringLiteral("tsModifyPersonal"), l);
        l->addStretch();
    }
    { // tsModifyPassword
        auto* l = new QVBoxLayout(AddPage(QStringLiteral("tsModifyPassword")));
        auto* form = new QFormLayout;
        EditModPassword = NewEdit(true);
        EditModConfirm = NewEdit(true);
        form->addRow(QStringLiteral("New password:"), EditModPassword);
        form->addRow(QStringLiteral("Confirm password:"), EditModConfirm);
        l->addLayout(form);
        statusLabel(QStringLiteral("tsModifyPassword"), l);
        l->addStretch();
    }
    { // tsSwitch
        auto* l = new QVBoxLayout(AddPage(QStringLiteral("tsSwitch")));
        RbSwitchExisting =
            new QRadioButton(QStringLiteral("I want to switch to an existing Corvane account"));
        RbSwitchNew = new QRadioButton(QStringLiteral("I want to create a new Corvane account and switch"));
        RbSwitchExisting->setChecked(true);
        l->addWidget(RbSwitchExisting);
        l->addWidget(RbSwitchNew);
        l->addStretch();
    }
    { // tsNotActivated
        auto* l = new QVBoxLayout(AddPage(QStringLiteral("tsNotActivated")));
        l->addWidget(new QLabel(
            QStringLiteral("You must respond to an e-mail that is sent to activate your account.")));
        RbNAChangeEmail = new QRadioButton(
            QStringLiteral("Change your e-mail address (sends welcome message to new e-mail)"));
        RbNAResend = new QRadioButton(
            QStringLiteral("Have another welcome e-mail message sent (that you must reply to)"));
        // Resending is the default here. NextClick tests only RbNAChangeEmail and treats
        // everything else as a resend.
        RbNAResend->setChecked(true);
        l->addWidget(RbNAChangeEmail);
        l->addWidget(RbNAResend);
        l->addStretch();
    }
    { // tsAcctStatus
        auto* l = new QVBoxLayout(AddPage(QStringLiteral("tsAcctStatus")));
        LabelAcctName = new QLabel;
        LabelAcctEmail = new QLabel;
        l->addWidget(LabelAcctName);
        l->addWidget(LabelAcctEmail);
        auto* share = new QHBoxLayout;
        share->setSpacing(10);
        LinkWebSharing = NewLink(QStringLiteral("Corvane Web Sharing"));
        connect(LinkWebSharing, &QLabel::linkActivated, this, [] {
            OpenWebLink(PageUrl(BrandingServerHost(), QStringLiteral("/pages/features_corvane")));
        });
        LabelWebShare = new QLabel;
        share->addWidget(LinkWebSharing);
        share->addWidget(LabelWebShare, 1);
        l->addLayout(share);
        auto* grid = new QFormLayout;
        LabelSpaceCaption = new QLabel(QStringLiteral("Space used"));
        BarSpace = new QProgressBar;
        // The bar's own percentage is switched off because the label in the row below shows the
        // used and total sizes.
        BarSpace->setTextVisible(false);
        LabelSpace = new QLabel;
        LabelBandwidthCaption = new QLabel(QStringLiteral("Bandwidth used"));
        BarBandwidth = new QProgressBar;
        BarBandwidth->setTextVisible(false);
        LabelBandwidth = new QLabel;
        grid->addRow(LabelSpaceCaption, BarSpace);
        grid->addRow(QString(), LabelSpace);
        grid->addRow(LabelBandwidthCaption, BarBandwidth);
        grid->addRow(QString(), LabelBandwidth);
        l->addLayout(grid);
        auto* buttons = new QHBoxLayout;
        BtnRenew = new QPushButton(QStringLiteral("Renew/Increase/Buy"));
        BtnFreeEval = new QPushButton(QStringLiteral("Free Evaluation"));
        buttons->addWidget(BtnRenew);
        buttons->addWidget(BtnFreeEval);
        buttons->addStretch();
        l->addLayout(buttons);
        PanelWait = new QLabel(QStringLiteral("Retrieving account status ..."));
        PanelWait->hide();
        l->addWidget(PanelWait);
        l->addStretch();
        connect(BtnFreeEval, &QPushButton::clicked, this, [this] {
            const QString text =
                QStringLiteral("This will start an evaluation of Corvane photo sharing.\r\n") +
                "It will activate an account \"" + Acct.User.EMailAddress + "\" that you can" + "\r\n" +
                "use to share photos with family and friends.";
            // The last argument is true here and in the tsSwitch warning, the two places that act
            // on the user's answer. Declining sends nothing to the server.
            if (DialogPrompter().ShowMessage(QStringLiteral("Verify request"), text, false, true)) {
                RequestEval(1);
            }
        });
        connect(BtnRenew, &QPushButton::clicked, this, [this] {
            // The user id's auth code, never the security code: the address reaches browser
            // history and logs.
            OpenWebLink(PageUrl(BrandingServerHost(), QStringLiteral("/cvweb/bin/cv.dll/buyspace"),
                                {{QStringLiteral("userid"), Acct.User.UserId},
                                 {QStringLiteral("sid"), GuidTextToAuthCode(Acct.User.UserId)}}));
        });
    }
    { // tsFinished
        auto* l = new QVBoxLayout(AddPage(QStringLiteral("tsFinished")));
        auto* title = new QLabel(QStringLiteral("Completing the Account Wizard"));
        // DisplayFinished hides the heading panel, so this page carries a title of its own and
        // borrows the heading's font to match the other pages.
        title->setFont(LabelHeading->font());
        l->addWidget(title);
        LabelFinishMsg = new QLabel;
        LabelFinishMsg->setWordWrap(true);
        l->addWidget(LabelFinishMsg);
        l->addStretch();
        LabelFinishHint = new QLabel(QStringLiteral("To close this wizard, click Finish"));
        l->addWidget(LabelFinishHint);
    }
    { // tsError
        auto* l = new QVBoxLayout(AddPage(QStringLiteral("tsError")));
        MemoError = new QPlainTextEdit;
        MemoError->setReadOnly(true);
        // Caption, visibility and link are set by DisplayError each time the page opens. The
        // button starts without text because the server supplies the caption.
        BtnServer = new QPushButton;
        l->addWidget(MemoError);
        l->addWidget(BtnServer, 0, Qt::AlignLeft);
        connect(BtnServer, &QPushButton::clicked, this, [this] {
            // A caption may come with an empty link. The click then only closes the wizard.
            if (!FServerLink.isEmpty()) {
                OpenWebLink(FServerLink);
            }
            reject();
        });
    }

    // The transactions and the status request wait on the network with events pumped: a close
    // asked for meanwhile closes once they return.
    Frame->OnNext = [this](const QString&) { Frame->RunStep([this] { NextClick(); }); };
    // Back needs no RunStep because BackClick only switches pages and sends nothing over the
    // network.
    Frame->OnBack = [this](const QString&) { BackClick(); };
    Frame->OnCancel = [this] { reject(); };
    // One status request per SetupWizard call; a repeating timer would ask again while the user is
    // working on another page.
    FTimerGetStatus->setSingleShot(true);
    connect(FTimerGetStatus, &QTimer::timeout, this,
            [this] { Frame->RunStep([this] { TimerGetStatusTimer(); }); });
}

TFormAcctWizard::~TFormAcctWizard() = default;

// Cancel, Escape and the window's close button all end up here, since QDialog routes them through
// reject(). While a step runs the wish is only noted: closing at once would end the dialog while
// the transaction's remaining code still goes on to open pages and update the library.
void TFormAcctWizard::reject() {
    if (Frame->StepRunning()) {
        Frame->RequestCancel();
        return;
    }
    QDialog::reject();
}

QWidget* TFormAcctWizard::AddPage(const QString& name) {
    return Frame->AddPage(name, new QWidget);
}

QString TFormAcctWizard::CurrentPage() const {
    return Frame->CurrentPageName();
}

void TFormAcctWizard::ShowPage(const QString& name) {
    Frame->ShowPage(name);
}

// Writes to the label of the page last opened through AM_PAGE_WITH_STATUS. An empty text also
// hides the label so it takes no room in the layout, and with no label set the call does nothing.
void TFormAcctWizard::SetStatus(const QString& text) {
    if (FStatusLabel) {
        FStatusLabel->setText(text);
        FStatusLabel->setVisible(!text.isEmpty());
    }
}

// The host's callback is optional, and a host that leaves it unset simply gets no refresh.
void TFormAcctWizard::RefreshProducts() {
    if (FHost.RefreshProductsIfDue) {
        FHost.RefreshProductsIfDue();
    }
}

// ---- set-up and the status of a linked account ------------------------------------------------------

void TFormAcctWizard::SetupWizard(bool normalMode) {
    CvGuard("FormAcctWizard.SetupWizard: ", [&] {
        // False means the wizard was opened on the way to an order. The finish page then tells the
        // user to continue the order, the closing hint is hidden, and DoAddNew passes the opposite
        // of this flag to AddNewBody.
        FNormalMode = normalMode;
        Acct.AskPassword = AskPassword;
        PanelHeading->hide();
        BtnNext->setText(QStringLiteral("Next >"));
        BtnCancel->setEnabled(true);
        const TCvUser& user = FHost.Library->GetUser();
        // A user id in the library means an account is linked already: the wizard starts on
        // tsIntroExist and asks the server about it. Without one, Acct is emptied so nothing from
        // an earlier set-up remains, and the choice between a new and an existing account comes
        // first.
        if (!user.UserId.isEmpty()) {
            Acct.User.Assign(user);
            ShowPage(QStringLiteral("tsIntroExist"));
            LabelCurrentAcct->setText(QStringLiteral("Retrieving account status..."));
            LabelCurrentEmail->clear();
            // The choices and Next stay off until TimerGetStatusTimer has a valid answer and turns
            // them back on. Until then Acct holds only what the library had stored, which may be
            // out of date.
            RbChange->setEnabled(false);
            RbSwitch->setEnabled(false);
            BtnNext->setEnabled(false);
            BtnBack->setEnabled(false);
            // Started last, when the page is ready. The timer can fire only once an event loop
            // runs, which in DisplayAccountWizard is the one inside exec().
            FTimerGetStatus->start(StatusDelayMs);
        } else {
            Acct.Clear();
            ShowPage(QStringLiteral("tsIntro"));
            BtnBack->setEnabled(false);
        }
    });
}

// Asks the server about the linked account and sorts the answer into five cases, tested in this
// order: valid, account gone, no message from the server, account not activated, and any other
// server message.
void TFormAcctWizard::TimerGetStatusTimer() {
    Guarded(QStringLiteral("FormAcctWizard.Timer1Timer: "), [&] {
        // Lets the waiting page paint itself before the request starts.
        QApplication::processEvents();
        // Override cursors form a stack in Qt, so each set needs exactly one restore. That is why
        // the catch below restores the cursor and then rethrows to Guarded; without it an error
        // would leave the wait cursor on for the whole application.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        bool valid = false;
        try {
            valid = Acct.GetAccountStatus();
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        if (valid) {
            RefreshProducts();
            // Stores what the server sent in the library. False because the account is still the
            // same one, so the pictures keep their ids.
            ChangeIndexFile(false);
            BtnNext->setEnabled(true);
            RbChange->setEnabled(true);
            RbSwitch->setEnabled(true);
            LabelCurrentEmail->setText(Acct.User.EMailAddress);
            LabelCurrentAcct->setText(QStringLiteral("Current Corvane account:"));
        } else if (Acct.User.UserId.isEmpty() && Acct.User.EMailAddress.isEmpty()) {
            // SetupWizard starts the timer only when there is a user id, so finding both id and
            // e-mail empty means the status request cleared them. Copying the blanks into the
            // library unlinks the account, and the next SetupWizard starts on tsIntro.
            ChangeIndexFile(false);
            DialogPrompter().ShowMessage(
                QStringLiteral("Error"),
                QStringLiteral("Your account does not exist ! \r\nYou must register to use "
                               "Tidewell."),
                true, false);
            reject();
        } else if (Acct.ServerMsg.isEmpty()) {
            DisplayError(QStringLiteral("Unable to retrieve account status. \r\n") + Acct.ServerMsg + "\r\n" +
                             "Verify your connection to the Internet and try again later.",
                         QString(), QString());
        } else if (Acct.ServerURL.contains(QLatin1String("resendwelcomemessage"), Qt::CaseInsensitive)) {
            // The not-activated case is recognised by a word in the server's link, whatever its
            // letter case. The link is kept because Next on the tsNotActivated page opens it when
            // the user wants the message sent again.
            FServerLink = Acct.ServerURL;
            DisplayNotActivated();
        } else {
            DisplayError(Acct.ServerMsg, Acct.ServerURLCaption, Acct.ServerURL);
        }
    });
}

// ---- navigation -----------------------------------------------------------------------------------------

void TFormAcctWizard::SetupNextPrevBtns() {
    // Runs last in NextClick and BackClick, so for the three pages named here it overrides what
    // their openers set. DisplayAcctStatusScn, for instance, turns Back off, and this turns it on
    // again when the user came through Next. Other pages keep the state their opener left.
    const QString page = CurrentPage();
    if (page == QLatin1String("tsIntro") || page == QLatin1String("tsIntroExist")) {
        BtnBack->setEnabled(false);
        BtnNext->setEnabled(true);
        PanelHeading->hide();
    } else if (page == QLatin1String("tsAcctStatus")) {
        BtnBack->setEnabled(true);
        BtnNext->setEnabled(false);
        PanelHeading->hide();
    }
}

// Acts according to the page the click came from: pages with choices open the next page, pages
// with fields run their transaction. The branches that close the dialog return early and so skip
// SetupNextPrevBtns. The tsError and tsAcctStatus pages have no branch because Next is disabled on
// them.
void TFormAcctWizard::NextClick() {
    Guarded(QStringLiteral("FormAcctWizard.BtnNextClick: "), [&] {
        const QString page = CurrentPage();
        if (page == QLatin1String("tsIntro")) {
            PanelHeading->show();
            if (RbIntroNew->isChecked()) {
                // The intro pages hide the heading panel, so it is shown again just before; the
                // openers themselves only set its text.
                DisplayAddNew(true);
            } else {
                DisplayUseExist();
            }
        } else if (page == QLatin1String("tsAddNew")) {
            DoAddNew();
        } else if (page == QLatin1String("tsNotActivated")) {
            if (RbNAChangeEmail->isChecked()) {
                DisplayModifyEmail();
            } else {
                // The resending itself is done by the server behind the link that
                // TimerGetStatusTimer kept, so there is nothing left for the wizard to do and it
                // closes.
                OpenWebLink(FServerLink);
                reject();
                return;
            }
        } else if (page == QLatin1String("tsUseExist")) {
            DoUseExist();
        } else if (page == QLatin1String("tsModifyEmail")) {
            DoModifyEmail();
        } else if (page == QLatin1String("tsModifyPersonal")) {
            DoModifyPersonal();
        } else if (page == QLatin1String("tsModifyPassword")) {
            DoModifyPassword();
        } else if (page == QLatin1String("tsIntroExist")) {
            PanelHeading->show();
            if (RbChange->isChecked()) {
                DisplayModifyChoice();
            } else if (RbSwitch->isChecked()) {
                DisplaySwitch();
            } else {
                DisplayAcctStatusScn();
            }
        } else if (page == QLatin1String("tsModifyChoice")) {
            PanelHeading->show();
            if (RbModPassword->isChecked()) {
                DisplayModifyPassword();
            } else if (RbModEmail->isChecked()) {
                DisplayModifyEmail();
            } else {
                DisplayModifyPersonal();
            }
        } else if (page == QLatin1String("tsSwitch")) {
            const QString text =
                "Do you wish to continue ?\r\n\r\nIf you continue, " + BrandingRecord().ProductName +
                " will renumber your pictures !" + "\r\n" +
                "This will change the way Tidewell works with your current account." + "\r\n" +
                "You should only use this feature if you initially linked your account incorrectly." +
                "\r\n" + "\r\n" + "(You will NOT lose any captions or albums)";
            // Declining leaves the user on tsSwitch with nothing changed. Accepting only opens the
            // next page; the account changes later, once the transaction there has succeeded.
            if (DialogPrompter().ShowMessage(QStringLiteral("Warning"), text, false, true)) {
                if (RbSwitchExisting->isChecked()) {
                    DisplayUseExist();
                } else {
                    DisplayAddNew(true);
                }
            }
        } else if (page == QLatin1String("tsFinished")) {
            // Makes exec() return Accepted, and with it DisplayAccountWizard return true.
            accept();
            return;
        }
        SetupNextPrevBtns();
    });
}

// There is no history of visited pages. Most pages have one fixed predecessor, and the few that
// can be reached in two ways work out the right one from the library's user or from a remembered
// field.
void TFormAcctWizard::BackClick() {
    Guarded(QStringLiteral("FormAcctWizard.BtnBackClick: "), [&] {
        const QString page = CurrentPage();
        // Asks the library and not Acct, because the library's user decided the wizard's starting
        // page. With a linked account the tsAddNew and tsUseExist pages were reached through
        // tsSwitch, without one through tsIntro.
        const bool hasAccount = !FHost.Library->GetUser().UserId.isEmpty();
        if (page == QLatin1String("tsAddNew") || page == QLatin1String("tsUseExist")) {
            BtnNext->setText(QStringLiteral("Next >"));
            if (hasAccount) {
                DisplaySwitch();
            } else {
                ShowPage(QStringLiteral("tsIntro"));
            }
        } else if (page == QLatin1String("tsModifyChoice")) {
            // FReturnPage is noted by DisplayModifyChoice when it opens the page; tsIntroExist is
            // the fallback while it is still empty.
            ShowPage(FReturnPage.isEmpty() ? QStringLiteral("tsIntroExist") : FReturnPage);
        } else if (page == QLatin1String("tsModifyEmail")) {
            // The e-mail page is reached from tsNotActivated as well as from tsModifyChoice. The
            // flag sends users whose account is not active back to their own page, not to choices
            // that were never offered to them.
            if (FNotActivatedShown) {
                DisplayNotActivated();
            } else {
                ShowPage(QStringLiteral("tsModifyChoice"));
            }
        } else if (page == QLatin1String("tsModifyPersonal") || page == QLatin1String("tsModifyPassword")) {
            BtnNext->setText(QStringLiteral("Next >"));
            ShowPage(QStringLiteral("tsModifyChoice"));
        } else if (page == QLatin1String("tsSwitch") || page == QLatin1String("tsAcctStatus")) {
            // Uses the opener and not a bare ShowPage because the status page changed the Cancel
            // caption and the default button, and both must be put back.
            DisplayIntroExists();
        }
        SetupNextPrevBtns();
    });
}

// ---- page openers ---------------------------------------------------------------------------------------

namespace {
// A zero timer runs after the current event has been handled, so the focus is set once the click
// that opened the page is over and the button can't take it back. The widget is also the timer's
// context, so Qt drops the call if the widget is destroyed first.
void FocusLater(QWidget* w) {
    QTimer::singleShot(0, w, [w] { w->setFocus(); });
}
} // namespace

// Shared tail of the openers whose pages have a status label. FStatusLabel must be switched before
// SetStatus, so that the new page's old message is cleared and not the previous page's. It expands
// to several statements, so it can't be the body of an if without braces, and the name must be a
// literal for QStringLiteral.
#define AM_PAGE_WITH_STATUS(name)                                                                            \
    ShowPage(QStringLiteral(name));                                                                          \
    FStatusLabel = StatusLabels.value(QStringLiteral(name));                                                 \
    SetStatus(QString());                                                                                    \
    BtnBack->setEnabled(true);                                                                               \
    BtnNext->setText(QStringLiteral("Next >"))

// With clear set the page opens blank, passwords included; false would keep what was typed
// earlier. The fields are emptied before the page is shown.
void TFormAcctWizard::DisplayAddNew(bool clear) {
    CvGuard("FormAcctWizard.DisplayAddNew: ", [&] {
        LabelHeading->setText(QStringLiteral("Create a new Corvane web account"));
        if (clear) {
            for (QLineEdit* e : {EditNewEmail, EditNewFirst, EditNewLast, EditNewPassword, EditNewConfirm}) {
                e->clear();
            }
        }
        AM_PAGE_WITH_STATUS("tsAddNew");
        FocusLater(EditNewEmail);
    });
}

void TFormAcctWizard::DisplayUseExist() {
    CvGuard("FormAcctWizard.DisplayUseExist: ", [&] {
        LabelHeading->setText(QStringLiteral("Change to an existing Corvane web account"));
        EditExistEmail->clear();
        EditExistPassword->clear();
        AM_PAGE_WITH_STATUS("tsUseExist");
        FocusLater(EditExistEmail);
    });
}

void TFormAcctWizard::DisplayModifyChoice() {
    CvGuard("FormAcctWizard.DisplayModifyChoice: ", [&] {
        LabelHeading->setText(QStringLiteral("What account information do you want to view or modify?"));
        // Must be read before the macro shows the new page. Taken afterwards it would be
        // tsModifyChoice itself, and Back would lead to the same page.
        FReturnPage = CurrentPage();
        // This button is on the tsIntroExist page. Resetting it means a user who goes back finds
        // the default choice again.
        RbViewStatus->setChecked(true);
        AM_PAGE_WITH_STATUS("tsModifyChoice");
    });
}

void TFormAcctWizard::DisplayModifyEmail() {
    CvGuard("FormAcctWizard.DisplayModifyEmail: ", [&] {
        LabelHeading->setText(QStringLiteral("Change your Corvane web account e-mail address"));
        LabelOldEmail->setText(Acct.User.EMailAddress);
        AM_PAGE_WITH_STATUS("tsModifyEmail");
        FocusLater(EditModEmail);
    });
}

void TFormAcctWizard::DisplayModifyPersonal() {
    CvGuard("FormAcctWizard.DisplayModifyPersonal: ", [&] {
        LabelHeading->setText(QStringLiteral("Change your Corvane web account information"));
        // Filled with the current names because both are sent together: someone who corrects only
        // the last name keeps the first name as it was.
        EditModFirst->setText(Acct.User.FirstName);
        EditModLast->setText(Acct.User.LastName);
        AM_PAGE_WITH_STATUS("tsModifyPersonal");
        FocusLater(EditModFirst);
    });
}

void TFormAcctWizard::DisplayModifyPassword() {
    CvGuard("FormAcctWizard.DisplayModifyPassword: ", [&] {
        LabelHeading->setText(QStringLiteral("Change your Corvane web account password"));
        AM_PAGE_WITH_STATUS("tsModifyPassword");
        FocusLater(EditModPassword);
    });
}

// This page has no status label and starts no transaction, so it sets its buttons directly instead
// of using the macro.
void TFormAcctWizard::DisplaySwitch() {
    CvGuard("FormAcctWizard.DisplaySwitch: ", [&] {
        LabelHeading->setText("Change the account " + BrandingRecord().ProductName + " syncs to");
        ShowPage(QStringLiteral("tsSwitch"));
        BtnBack->setEnabled(true);
        BtnNext->setText(QStringLiteral("Next >"));
    });
}

// Undoes what DisplayAcctStatusScn did to the shared buttons: Close becomes Cancel again, and Next
// is enabled and made the default.
void TFormAcctWizard::DisplayIntroExists() {
    CvGuard("FormAcctWizard.DisplayIntroExists: ", [&] {
        ShowPage(QStringLiteral("tsIntroExist"));
        BtnBack->setEnabled(false);
        BtnNext->setEnabled(true);
        BtnNext->setDefault(true);
        BtnCancel->setText(QStringLiteral("Cancel"));
        PanelHeading->hide();
    });
}

// Called from the status timer and again by BackClick from the e-mail page. Next has to be enabled
// here because SetupWizard switched it off before the request, and Back is off because the way to
// tsIntroExist makes no sense without an active account.
void TFormAcctWizard::DisplayNotActivated() {
    CvGuard("FormAcctWizard.DisplayNotActivated: ", [&] {
        LabelHeading->setText(QStringLiteral("Your account has not been activated."));
        PanelHeading->show();
        FNotActivatedShown = true;
        ShowPage(QStringLiteral("tsNotActivated"));
        BtnBack->setEnabled(false);
        BtnNext->setEnabled(true);
    });
}

// Fills the status page from Acct alone and sends no request, so the caller must have a fresh
// account status first. RequestEval calls it again to redraw the page after the account has
// changed.
void TFormAcctWizard::DisplayAcctStatusScn() {
    CvGuard("FormAcctWizard.DisplayAcctStatusScn: ", [&] {
        PanelWait->hide();
        ShowPage(QStringLiteral("tsAcctStatus"));
        PanelHeading->hide();
        BtnBack->setEnabled(false);
        BtnNext->setEnabled(false);
        BtnNext->setDefault(false);
        BtnCancel->setText(QStringLiteral("Close"));
        const TCvUser& u = Acct.User;
        LabelAcctName->setText(u.FirstName + " " + u.LastName);
        LabelAcctEmail->setText(u.EMailAddress);
        // This label is on tsIntroExist; updating it here keeps the two pages in step if the user
        // goes back.
        LabelCurrentEmail->setText(u.EMailAddress);
        const QString end = FormatDateTime(QStringLiteral("mm/dd/yy"), Acct.EndDate, LocaleFormatSettings());
        // Decides between the two wordings below: an end date still to come is shown as a renewal
        // or purge date, a past one as expired.
        const bool current = Acct.SubscriptionCurrent(NowLocal());
        qint64 total = 0;
        bool figures = true;
        // Picks the offered buttons and the space allowance that applies. Without web sharing
        // there is nothing to measure, so total stays 0 and is never read, because figures hides
        // the bars and labels.
        switch (Acct.WebShare) {
        case TAcctInfo::TWebShare::None:
            LabelWebShare->setText(QStringLiteral("To start sharing pictures, choose Buy or Evaluate."));
            BtnFreeEval->show();
            BtnRenew->show();
            BtnRenew->setText(QStringLiteral("Buy Now !"));
            figures = false;
            break;
        case TAcctInfo::TWebShare::Paid:
            BtnFreeEval->hide();
            BtnRenew->hide();
            LabelWebShare->setText(current ? "Subscribed (Renewal date = " + end + ")"
                                           : "Subscriber (Expired on " + end + ")");
            total = Acct.PaidSpace;
            break;
        case TAcctInfo::TWebShare::Eval:
            BtnRenew->show();
            BtnRenew->setText(QStringLiteral("Buy Now !"));
            BtnFreeEval->hide();
            LabelWebShare->setText(current ? "Evaluation (Purge date = " + end + ")"
                                           : "Evaluation (Expired on " + end + ")");
            total = Acct.TrialSpace;
            break;
        }
        for (QWidget* w :
             std::initializer_list<QWidget*>{LabelSpaceCaption, BarSpace, LabelSpace, LabelBandwidthCaption,
                                             BarBandwidth, LabelBandwidth}) {
            w->setVisible(figures);
        }
        if (figures) {
            LabelSpace->setText(FormattedSizeMB(static_cast<double>(Acct.SpaceUsed)) + " of " +
                                FormattedSizeMB(static_cast<double>(total)));
            // The maximum is at least 1 because QProgressBar turns into a busy indicator when its
            // range is 0 to 0, which an allowance under half a megabyte would give after rounding.
            BarSpace->setRange(0, std::max(1, Megabytes(total)));
            // QProgressBar ignores a value outside its range, so usage over the allowance is
            // clamped to a full bar. With 100 MB allowed, 30 MB used gives 30 and 120 MB used
            // gives 100.
            BarSpace->setValue(std::clamp(Megabytes(Acct.SpaceUsed), 0, BarSpace->maximum()));
            LabelBandwidth->setText(FormattedSizeMB(static_cast<double>(Acct.BandwidthUsed)) + " of " +
                                    FormattedSizeMB(static_cast<double>(Acct.BandwidthAvail)));
            BarBandwidth->setRange(0, std::max(1, Megabytes(Acct.BandwidthAvail)));
            BarBandwidth->setValue(std::clamp(Megabytes(Acct.BandwidthUsed), 0, BarBandwidth->maximum()));
        }
    });
}

// The change has already been made when this page opens, so Back and Cancel are turned off and
// Finish is the way on. Next must be enabled here because the page may follow one that had it off.
void TFormAcctWizard::DisplayFinished(const QString& message) {
    CvGuard("FormAcctWizard.DisplayFinished: ", [&] {
        LabelHeading->setText(QStringLiteral("Corvane Web Account Setup Wizard Finished"));
        PanelHeading->hide();
        LabelFinishMsg->setText(message);
        // In order mode the message itself already says to press Finish, so the hint would only
        // repeat it.
        LabelFinishHint->setVisible(FNormalMode);
        ShowPage(QStringLiteral("tsFinished"));
        BtnNext->setText(QStringLiteral("Finish"));
        BtnNext->setEnabled(true);
        BtnBack->setEnabled(false);
        BtnCancel->setEnabled(false);
    });
}

// Ends the wizard's normal flow: Back and Next are off and the user can only close, or follow the
// server's link if there is one. Callers without a link pass two empty strings.
void TFormAcctWizard::DisplayError(const QString& message, const QString& caption, const QString& link) {
    CvGuard("FormAcctWizard.DisplayError: ", [&] {
        MemoError->setPlainText(message);
        BtnServer->setVisible(!caption.isEmpty());
        BtnServer->setText(caption);
        // The link is dropped along with the hidden button. This also replaces any link kept for
        // tsNotActivated, since the two pages share the field.
        FServerLink = caption.isEmpty() ? QString() : link;
        ShowPage(QStringLiteral("tsError"));
        BtnCancel->setText(QStringLiteral("Close"));
        BtnCancel->setEnabled(true);
        BtnBack->setEnabled(false);
        BtnNext->setEnabled(false);
    });
}

// ---- transactions ---------------------------------------------------------------------------------------

bool TFormAcctWizard::CheckWebConnection() {
    // Fetches a small page before the real transaction. Any text at all counts as a working
    // connection, while an empty page or an error counts as none.
    return CvGuard("FormAcctWizard.CheckWebConnection: ", [&] {
        try {
            const QString url = PageUrl(SyncWebServer(), QStringLiteral("/cvweb/html/cvsmallfile.htm"));
            QString text;
            RunHttpRequest(Acct.Http(), [&] { text = GetServiceText(Acct.Http(), url); });
            return !text.isEmpty();
        } catch (const std::exception&) {
            // The empty answer is the result: the caller reports the failed connection.
            return false;
        }
    });
}

// Posts one transaction and returns the server's text. Failures do not throw but give an empty
// string, whether the connection test, the post or the size check failed, so callers pass the
// result to ParseHTMLStatus and treat a failed parse as a failed transaction.
QString TFormAcctWizard::SendWebTxn(const QString& path, const QString& body, const QString& statusText) {
    return CvGuard("FormAcctWizard.SendWebTxn: ", [&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Next is put back as it was and not simply enabled, because RequestEval calls this from
        // the status page, where Next is off. The buttons are blocked meanwhile so the user can't
        // send the same transaction twice.
        const bool nextEnabled = BtnNext->isEnabled();
        BtnNext->setEnabled(false);
        BtnBack->setEnabled(false);
        BtnCancel->setEnabled(false);
        QString reply;
        SetStatus(QStringLiteral("Connecting to Web Site..."));
        if (!CheckWebConnection()) {
            SetStatus(QStringLiteral("Error communicating with Corvane server "));
        } else {
            SetStatus(statusText.isEmpty() ? QStringLiteral("Sending Registration Information...")
                                           : statusText);
            try {
                const QString url = ServiceOrigin(SyncWebServer()) + path;
                RunHttpRequest(Acct.Http(), [&] { Acct.Http().Post1(url, body, reply, true); });
                // An oversized reply is treated like a failed post: the throw goes to the catch
                // below, which empties the reply and sets the error text.
                if (reply.size() > kMaxServiceReplyBytes) {
                    reply.clear();
                    throw ECvPlainError(QStringLiteral("reply too large"));
                }
                SetStatus(QString());
            } catch (const std::exception&) {
                // The status label says it; the caller turns the empty reply into its message.
                reply.clear();
                SetStatus(QStringLiteral("Error communicating with Corvane server"));
            }
        }
        // Reached after success and failure alike, since the catch above absorbs the error.
        // Callers open their next page only after this returns, so that page's button settings
        // win; DisplayFinished, for example, turns Back off again.
        BtnNext->setEnabled(nextEnabled);
        BtnBack->setEnabled(true);
        BtnCancel->setEnabled(true);
        QApplication::restoreOverrideCursor();
        return reply;
    });
}

// Shows every problem in a box of its own, then puts the cursor in the field of the first one.
// Returns true when there was nothing to report, so callers stop on false.
bool TFormAcctWizard::ShowProblems(const QList<TFieldProblem>& problems, const QList<QLineEdit*>& fields) {
    for (const TFieldProblem& p : problems) {
        DialogPrompter().ShowMessage(QStringLiteral("Information"), p.Message, false, false);
    }
    // Field is an index into the caller's list, so that list must have the order the check
    // function counts in. An index outside it, such as -1, belongs to no field and leaves the
    // focus alone.
    if (!problems.isEmpty() && problems.first().Field >= 0 && problems.first().Field < fields.size()) {
        fields[problems.first().Field]->setFocus();
    }
    return problems.isEmpty();
}

// Reads the reply a second time just for its message; the caller already knows the transaction
// failed. The page stays open with its fields filled in, so the user can correct them and try
// again.
void TFormAcctWizard::AcctTxnFailed(const QString& prefix, const QString& reply) {
    QString message;
    TServiceStatus::ParseHTMLStatus(reply, message);
    DialogPrompter().ShowMessage(QStringLiteral("Error"), prefix + message, true, false);
}

// Copies the account in Acct into the library's user and saves it. Pass true only when the library
// moves to a different account, since that resets the picture ids.
void TFormAcctWizard::ChangeIndexFile(bool renumber) {
    CvGuard("FormAcctWizard.ChangeIndexFile: ", [&] {
        TCvUser& user = FHost.Library->GetUser();
        // Must come before the copying below, because it asks whether the library had an account
        // until now. After the copy it would see the new id, and a library linked for the first
        // time would be renumbered for nothing.
        if (renumber && !user.UserId.isEmpty()) {
            FHost.Library->GetPictList().ResetPicIds(FHost.NdxDb, FHost.ThumbsDb);
            FHost.Library->GetOfflinePictList().ResetPicIds(FHost.NdxDb, FHost.ThumbsDb);
        }
        user.UserId = Acct.User.UserId;
        user.EMailAddress = Acct.User.EMailAddress;
        user.LastName = Acct.User.LastName;
        user.FirstName = Acct.User.FirstName;
        user.Password = Acct.User.Password;
        user.SetSecurityId(Acct.User.GetSecurityId());
        // Without an index database the change is kept in memory only.
        if (FHost.NdxDb) {
            user.AddUpdInDb(*FHost.NdxDb);
        }
    });
}

void TFormAcctWizard::DoAddNew() {
    Guarded(QStringLiteral("FormAcctWizard.DoAddNew: "), [&] {
        // The fields are read once, so the check, the request and the saved account all use the
        // same values even though events are handled while the request is waiting.
        const TNewAccount typed{EditNewEmail->text(), EditNewFirst->text(), EditNewLast->text(),
                                EditNewPassword->text(), EditNewConfirm->text()};
        if (!ShowProblems(AddNewCheckReq(typed),
                          {EditNewEmail, EditNewFirst, EditNewLast, EditNewPassword, EditNewConfirm})) {
            return;
        }
        const QString reply =
            SendWebTxn(QStringLiteral("/cvweb/bin/sync.dll/AddAcct"), AddNewBody(typed, !FNormalMode),
                       QStringLiteral("Sending new user information..."));
        RefreshProducts();
        QString message;
        if (!TServiceStatus::ParseHTMLStatus(reply, message)) {
            DialogPrompter().ShowMessage(QStringLiteral("Error"), "Error adding user: " + message, true,
                                         false);
            return;
        }
        // Here the data goes into the library's user first and from there into Acct, the reverse
        // of the other transactions, because the ids come in this reply and not from a status
        // request.
        TCvUser& user = FHost.Library->GetUser();
        user.UserId = TServiceStatus::ParseHTML(reply, QStringLiteral("UserId"));
        // The account exists on the server by now, so a security id that can't be unscrambled is
        // reported but does not stop the rest from being saved. A reply without the field stores
        // an empty id.
        try {
            const QString sec = TServiceStatus::ParseHTML(reply, QStringLiteral("UserSec"));
            user.SetSecurityId(sec.isEmpty() ? QString() : UnscrambleTextWithDefaultKey(sec));
        } catch (const std::exception&) {
            DialogPrompter().ShowMessage(QStringLiteral("Error"), QStringLiteral("Error with security ID"),
                                         true, false);
        }
        user.Password = typed.Password.trimmed();
        user.LastName = typed.LastName.trimmed();
        user.FirstName = typed.FirstName.trimmed();
        user.EMailAddress = typed.Email.trimmed();
        // Saved before the status request, so the new account stays linked even if that request
        // fails.
        if (FHost.NdxDb) {
            user.AddUpdInDb(*FHost.NdxDb);
        }
        // GetAccountStatus works on Acct, so Acct must have the new ids before it is called.
        Acct.User.Assign(user);
        if (Acct.GetAccountStatus()) {
            if (FNormalMode) {
                DisplayAcctStatusScn();
            } else {
                DisplayFinished(QStringLiteral("To continue placing your order, press Finish"));
            }
        } else {
            DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                         "Error getting new account status: " + Acct.ServerMsg, true, false);
        }
        // Runs whether or not the status arrived, so whatever the request changed in Acct.User
        // also reaches the library. False keeps the picture ids as they are.
        ChangeIndexFile(false);
    });
}

void TFormAcctWizard::DoUseExist() {
    Guarded(QStringLiteral("FormAcctWizard.DoUseExist: "), [&] {
        if (!ShowProblems(UseExistCheckReq(EditExistEmail->text(), EditExistPassword->text()),
                          {EditExistEmail, EditExistPassword})) {
            return;
        }
        // Signing in uses a separate object, so a wrong password or a failed connection leaves
        // Acct and the library on the current account. It needs AskPassword set by hand, as
        // SetupWizard did that only for Acct.
        TAcctInfo fresh;
        fresh.AskPassword = AskPassword;
        fresh.User.EMailAddress = EditExistEmail->text().trimmed();
        fresh.User.Password = EditExistPassword->text().trimmed();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        bool valid = false;
        try {
            valid = fresh.GetAccountStatus();
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        if (!valid) {
            // An empty message is taken to mean the server never answered, so the text speaks of
            // the connection. Otherwise the server's own message is shown, with its link if it
            // sent one.
            if (fresh.ServerMsg.isEmpty()) {
                DisplayError(QStringLiteral("Unable to retrieve account status. \r\n") +
                                 "Verify your connection to the Internet and try again later.",
                             QString(), QString());
            } else {
                DisplayError(fresh.ServerMsg, fresh.ServerURLCaption, fresh.ServerURL);
            }
            return;
        }
        // Acct has to take over the new account before ChangeIndexFile, which copies from it.
        Acct.Assign(fresh);
        RefreshProducts();
        // True because the picture ids belong to the previous account. If none was linked,
        // ChangeIndexFile skips the renumbering by itself.
        ChangeIndexFile(true);
        if (FNormalMode) {
            DisplayFinished(QStringLiteral("Your Ambrelis account has been set.") +
                            "  You will now sync to: " + Acct.User.EMailAddress);
        } else {
            DisplayFinished(QStringLiteral("To continue placing your order, press Finish"));
        }
    });
}

void TFormAcctWizard::DoModifyEmail() {
    Guarded(QStringLiteral("FormAcctWizard.DoModifyEmail: "), [&] {
        if (!ShowProblems(ModifyEmailCheckReq(EditModEmail->text(), EditModEmailConfirm->text()),
                          {EditModEmail, EditModEmailConfirm})) {
            return;
        }
        // Trimmed once and used for the request, the saved account and the final message, so what
        // is stored is exactly what was sent.
        const QString email = EditModEmail->text().trimmed();
        const QString reply = SendWebTxn(QStringLiteral("/cvweb/bin/sync.dll/changeemail"),
                                         ModifyEmailBody(Acct.User.UserId, email, Usec()),
                                         QStringLiteral("Modifying Email address..."));
        QString message;
        if (!TServiceStatus::ParseHTMLStatus(reply, message)) {
            AcctTxnFailed(QStringLiteral("Error updating email: "), reply);
            return;
        }
        // Set only after the server has accepted the change. A refusal returns above and leaves
        // Acct and the library with the old address.
        Acct.User.EMailAddress = email;
        ChangeIndexFile(false);
        DisplayFinished("Your Corvane account E-Mail address has been changed to " + email + "\r\n");
    });
}

void TFormAcctWizard::DoModifyPersonal() {
    Guarded(QStringLiteral("FormAcctWizard.DoModifyPersonal: "), [&] {
        if (!ShowProblems(ModifyPersonalCheckReq(EditModFirst->text(), EditModLast->text()),
                          {EditModFirst, EditModLast})) {
            return;
        }
        // Read before sending, because the wait handles events and the fields could change before
        // the reply arrives.
        const QString first = EditModFirst->text().trimmed();
        const QString last = EditModLast->text().trimmed();
        const QString reply = SendWebTxn(QStringLiteral("/cvweb/bin/sync.dll/UpdateAcct"),
                                         ModifyPersonalBody(Acct.User.UserId, first, last, Usec()),
                                         QStringLiteral("Modifying information..."));
        QString message;
        if (!TServiceStatus::ParseHTMLStatus(reply, message)) {
            AcctTxnFailed(QStringLiteral("Error updating user: "), reply);
            return;
        }
        // Both names go into Acct first, since ChangeIndexFile copies from there into the library
        // and its database.
        Acct.User.FirstName = first;
        Acct.User.LastName = last;
        ChangeIndexFile(false);
        DisplayFinished(QStringLiteral("Your Corvane account was changed to:\r\n\r\n") + "     First Name:" +
                        "\t" + first + "\r\n" + "     Last Name:" + "\t" + last + "\r\n");
    });
}

void TFormAcctWizard::DoModifyPassword() {
    Guarded(QStringLiteral("FormAcctWizard.DoModifyPassword: "), [&] {
        if (!ShowProblems(ModifyPasswordCheckReq(EditModPassword->text(), EditModConfirm->text()),
                          {EditModPassword, EditModConfirm})) {
            return;
        }
        const QString password = EditModPassword->text().trimmed();
        const QString reply = SendWebTxn(QStringLiteral("/cvweb/bin/sync.dll/changepwd"),
                                         ModifyPasswordBody(Acct.User.UserId, password, Usec()),
                                         QStringLiteral("Modifying Password..."));
        QString message;
        if (!TServiceStatus::ParseHTMLStatus(reply, message)) {
            AcctTxnFailed(QStringLiteral("Error updating password: "), reply);
            return;
        }
        // Acct must hold the new password from here on, as later status requests are made through
        // it and the library's copy is taken from it.
        Acct.User.Password = password;
        ChangeIndexFile(false);
        DisplayFinished(QStringLiteral("Your Corvane password was changed "));
    });
}

void TFormAcctWizard::RequestEval(int type) {
    Guarded(QStringLiteral("FormAcctWizard.RequestEval: "), [&] {
        // The status page has no status label. Without this reset, SendWebTxn would write its
        // progress to the label of whichever page last used one, out of sight.
        FStatusLabel = nullptr;
        const QString reply = SendWebTxn(QStringLiteral("/cvweb/bin/sync.dll/RequestEval"),
                                         RequestEvalBody(Acct.User.UserId, Usec(), type),
                                         QStringLiteral("Requesting a photo-sharing evaluation..."));
        QString message;
        if (!TServiceStatus::ParseHTMLStatus(reply, message)) {
            DisplayError(message, QString(), QString());
            return;
        }
        // Asks for the status again because the request's own reply is read only for success or
        // failure; the new sharing state and allowance come from this call. The page is redrawn
        // first, so the success box appears over the new figures.
        if (Acct.GetAccountStatus()) {
            DisplayAcctStatusScn();
            DialogPrompter().ShowMessage(
                QStringLiteral("Successful"),
                QStringLiteral("Successfully setup your photo-sharing account.\r\n") +
                    "Now you can sync photographs and share them with family and friends." + "\r\n",
                false, false);
        } else {
            DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                         "Error getting upgraded account status: " + Acct.ServerMsg, true,
                                         false);
        }
    });
}

// Shows the wizard and waits until it closes. Returns true only when the user ended on the finish
// page with Finish; every other way out gives false, even if the account was changed before. A
// null parent falls back to the active window, so the dialog still opens over the application.
bool DisplayAccountWizard(const TAcctWizardHost& host, bool normalMode, QWidget* parent) {
    return CvGuard("DisplayAccountWizard: ", [&] {
        TFormAcctWizard form(host, parent ? parent : QApplication::activeWindow());
        form.SetupWizard(normalMode);
        return form.exec() == QDialog::Accepted;
    });
}
