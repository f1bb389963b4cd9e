#pragma once
// "Send E-Mail Wizard": copies the chosen pictures (shrunk to the chosen size) into a private
// folder and hands the copies to the desktop's mail program, an SMTP account of the library or
// an external tool. It remembers the choices in the library's preferences. Modal; long steps
// keep the window alive and honour Cancel.
#include "Library/Utils/pict/list/PictList.h"

#include <QDialog>

#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TCvMapi;
class TSMTPServer;
class TThumbView;

class TFormSendEMail : public QDialog {
    Q_OBJECT
public:
    enum TMethod { smClient = 0, smSMTP = 1, smTool = 2 };

    explicit TFormSendEMail(QWidget* parent = nullptr);
    ~TFormSendEMail() override;

    // Adds a copy of the picture whose destination is its own file, unselected.
    void AddPicture(const TPict& source);
    TPictList& Pictures() { return FPicts; }
    QString CurrentPage() const;
    TMethod Method() const;

    void FormShow();
    void DisplayIntroError();
    void DisplayThumbnails();
    void DisplaySendMethod();
    void DisplayEmailBody();
    void DisplayMsgSentOk();
    void DisplayMsgHadError(const QString& text);
    void LoadMethodLists();
    void LoadMethodDefaults();
    void SetupSizeFields();
    void SetupPasswordFields();
    void OnChangeMethod();
    void BtnNextClick();
    void BtnBackClick();
    void BtnCloseClick();
    void BtnSetupSMTPClick();
    void SaveSendMethodDefaults();
    int GetMaxSize() const;
    TSMTPServer* SelectedSMTPServer() const;
    void PrepareAndSend();

    QStackedWidget* nbPages;
    QLabel* LblHeading;
    QLabel* LblSubHeading;
    QWidget* PanelHeading;
    TThumbView* ThumbView1;
    QComboBox* CbSize;
    QLabel* LblMaxDim;
    QLineEdit* EdtMaxDim;
    QRadioButton* RbClient;
    QComboBox* CbClient;
    QRadioButton* RbSMTP;
    QComboBox* CbSMTP;
    QPushButton* BtnSetup;
    QLabel* LblPassword;
    QLineEdit* EdtPassword;
    QCheckBox* ChkRememberPassword;
    QRadioButton* RbTool;
    QComboBox* CbTool;
    QLineEdit* EdtTo;
    QLineEdit* EdtCC;
    QLineEdit* EdtSubject;
    QPlainTextEdit* MemoMessage;
    QLabel* LblProgress;
    QProgressBar* ProgressBar1;
    QLabel* LblSentOk;
    QLabel* LblErrorText;
    QPushButton* BtnHelp;
    QPushButton* BtnBack;
    QPushButton* BtnNext;
    QPushButton* BtnClose;

    // Escape and the window's close box during work cancel it, as the Cancel button does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* AddPage(const QString& name, QWidget* page);
    void ShowPage(const QString& name, const QString& subHeading);
    void DisplayErrorPrompt(const QString& text);
    void BuildPages();
    void NeedThumbnail(TPict* pict);
    void SetWorking(bool working);
    // The copies; false when cancelled (the error page is shown).
    bool MakeCopies();
    void MakeCopy(TPict& pict, int maxSize);
    void SendMsgWithSMTP();
    void LaunchMapiClient();
    void SendWithTool();
    bool SMTPWork(qint64 bytesWritten);

    TPictList FPicts;
    // The library record each copy was made from, for its thumbnail.
    std::map<const TPict*, const TPict*> FOriginals;
    std::unique_ptr<TCvMapi> FMapi;
    bool FCancel = false;
    bool FWorking = false;
    bool FShown = false;
    qint32 FEstSize = 0;
    QString FSentOkText;
};

// Opens the wizard on copies of the pictures, modally.
void SendEmailWithPics(const std::vector<TPict*>& picts, QWidget* parent = nullptr);
