#pragma once
// The account wizard: links the open library to an online account (a new one or an existing
// one), switches accounts, changes the account's e-mail, name or password, and shows the
// web-sharing status, from where an evaluation starts or storage is bought. The result goes to
// the library's user record; the password and security id reach only the secret store through it.
// Pages are addressed by name; Next and Back dispatch on the current page's name.
#include "online/AcctInfo.h"

#include <QDialog>
#include <QHash>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class TCvDB;
class TCvIndexFile;
class TWizardFrame;

// What the wizard needs of the program around it.
struct TAcctWizardHost {
    TCvIndexFile* Library = nullptr;
    TCvDB* NdxDb = nullptr;
    TCvDB* ThumbsDb = nullptr;
    // Refreshes the shop's product list when due; may be empty.
    std::function<void()> RefreshProductsIfDue;
};

class TFormAcctWizard : public QDialog {
    Q_OBJECT
public:
    TFormAcctWizard(const TAcctWizardHost& host, QWidget* parent = nullptr);
    ~TFormAcctWizard() override;

    void SetupWizard(bool normalMode);
    QString CurrentPage() const;
    void ShowPage(const QString& name);
    void NextClick();
    void BackClick();

    // Posts one account request; the reply, or empty after a failure (the status label says why).
    QString SendWebTxn(const QString& path, const QString& body, const QString& statusText);
    bool CheckWebConnection();
    void ChangeIndexFile(bool renumber);

    void DisplayAddNew(bool clear);
    void DisplayUseExist();
    void DisplayModifyChoice();
    void DisplayModifyEmail();
    void DisplayModifyPersonal();
    void DisplayModifyPassword();
    void DisplaySwitch();
    void DisplayIntroExists();
    void DisplayNotActivated();
    void DisplayAcctStatusScn();
    void DisplayFinished(const QString& message);
    void DisplayError(const QString& message, const QString& caption, const QString& link);

    void DoAddNew();
    void DoUseExist();
    void DoModifyEmail();
    void DoModifyPersonal();
    void DoModifyPassword();
    void RequestEval(int type);
    void TimerGetStatusTimer();

    // The status request's password prompt (tests script it); passed to every status object.
    std::function<QString(const QString& email)> AskPassword;
    // The pause before a linked account's status is fetched; tests set 0.
    static int StatusDelayMs;

    TAcctInfo Acct;
    TWizardFrame* Frame = nullptr;
    QStackedWidget* Pages;
    QWidget* PanelHeading;
    QLabel* LabelHeading;
    QPushButton *BtnBack, *BtnNext, *BtnCancel;
    QRadioButton *RbIntroExisting, *RbIntroNew;
    QLineEdit *EditNewEmail, *EditNewFirst, *EditNewLast, *EditNewPassword, *EditNewConfirm;
    QLineEdit *EditExistEmail, *EditExistPassword;
    QLabel *LabelCurrentAcct, *LabelCurrentEmail;
    QRadioButton *RbChange, *RbSwitch, *RbViewStatus;
    QRadioButton *RbModPassword, *RbModEmail, *RbModPersonal;
    QLabel* LabelOldEmail;
    QLineEdit *EditModEmail, *EditModEmailConfirm, *EditModFirst, *EditModLast, *EditModPassword,
        *EditModConfirm;
    QRadioButton *RbSwitchExisting, *RbSwitchNew;
    QRadioButton *RbNAChangeEmail, *RbNAResend;
    QLabel *LabelAcctName, *LabelAcctEmail, *LinkWebSharing, *LabelWebShare, *LabelSpaceCaption, *LabelSpace,
        *LabelBandwidthCaption, *LabelBandwidth;
    QProgressBar *BarSpace, *BarBandwidth;
    QPushButton *BtnRenew, *BtnFreeEval;
    QWidget* PanelWait;
    QLabel *LabelFinishHint, *LabelFinishMsg;
    QPlainTextEdit* MemoError;
    QPushButton* BtnServer;
    QHash<QString, QLabel*> StatusLabels;

    // Closing (Cancel, Escape, the window's close) waits while a request runs.
    void reject() override;

private:
    QWidget* AddPage(const QString& name);
    void SetStatus(const QString& text);
    void SetupNextPrevBtns();
    bool ShowProblems(const QList<struct TFieldProblem>& problems, const QList<QLineEdit*>& fields);
    void AcctTxnFailed(const QString& prefix, const QString& reply);
    void RefreshProducts();
    QString Usec() const { return Acct.User.SecurityIdEnc; }

    TAcctWizardHost FHost;
    bool FNormalMode = true;
    bool FNotActivatedShown = false;
    QString FReturnPage;
    QString FServerLink;
    QLabel* FStatusLabel = nullptr;
    QTimer* FTimerGetStatus;
};

// Opens the wizard on the library; order mode (normalMode false) is the shop's. True when it
// ended on Finish. "DisplayAccountWizard: ".
bool DisplayAccountWizard(const TAcctWizardHost& host, bool normalMode, QWidget* parent = nullptr);
