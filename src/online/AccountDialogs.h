#pragma once
// The account status window and the password prompt of the online account.
#include "online/AcctInfo.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

class TFormAcctStatus : public QDialog {
    Q_OBJECT
public:
    explicit TFormAcctStatus(QWidget* parent = nullptr);
    ~TFormAcctStatus() override;

    // Fetch for this user when shown (after StatusDelayMs), or show the filled status at once.
    void FetchFor(const TCvUser& user);
    void ShowFilled(const TAcctInfo& info);
    // Shows the result on page tsOk or tsErr.
    void SetupScreenWithStatus();

    // The pause before the request, so the window is on the screen first; tests set 0.
    static int StatusDelayMs;

    TAcctInfo Info;
    QStackedWidget* Pages;
    QWidget *tsOk, *tsErr, *tsGetting;
    QLabel *LabelEndDateCaption, *LabelEndDate, *LabelSpaceCaption, *LabelSpace, *LabelUsed, *LabelEmail;
    QLabel* LabelRetrieving;
    QPlainTextEdit* MemoErr;
    QPushButton *BtnErr, *BtnClose;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void TimerFired();
    QTimer* FTimer;
    bool FFetch = false;
};

class TFormPasswordMismatch : public QDialog {
    Q_OBJECT
public:
    explicit TFormPasswordMismatch(const QString& email, QWidget* parent = nullptr);
    QString Password() const;
    void OkClick();

    QLabel* LabelEmail;
    QLineEdit* EditPassword;
    QPushButton *BtnOk, *BtnCancel;
    QLabel* LinkForgot;

private:
    QString FEmail;
};

// Opens the status window for a user record; the window fetches the status. "ShowAccountStatus: ".
void ShowAccountStatus(const TCvUser& user);
// Opens it on an already filled status (a copy is shown).
void ShowAccountStatusInfo(const TAcctInfo& info);
// The password typed by the user, or empty.
QString ShowPasswordMismatch(const QString& email);
