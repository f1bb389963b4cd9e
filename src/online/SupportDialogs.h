#pragma once
// The small dialogs around the online service: the upload of a debug file to the service's bug
// log, the description of a sync problem, the sync help with the switch for HTTP logging, and
// the terms of service.
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class THttpRequest;

class TFormSendDebug : public QDialog {
    Q_OBJECT
public:
    TFormSendDebug(const QString& message, const QString& userId, const QString& bugId,
                   const QString& fileName, const QString& type, bool deleteAfter, QWidget* parent = nullptr);
    ~TFormSendDebug() override;

    // Runs the upload (the timer's work); the dialog closes at its end.
    void Send();

    QLabel* LabelInfo;
    QPushButton* BtnCancel;
    // The pause before the upload starts, so the dialog is on the screen; tests set 0.
    static int SendDelayMs;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString FUserId, FBugId, FFileName, FType;
    bool FDeleteAfter;
    bool FCancel = false;
    QTimer* FTimer;
    std::unique_ptr<THttpRequest> FHttp;
};

// The logbugc address of one upload, keys in the service's order.
QString DebugUploadUrl(const QString& userId, const QString& bugId, const QString& type);

// Uploads one debug item; never raises. A file name that does not exist makes it a no-op; an
// empty bug id becomes a new auth code; an empty file name sends a bare notice of the type.
void SendDebugFile(const QString& message, const QString& userId, const QString& bugId, bool deleteAfter,
                   const QString& type, const QString& fileName);

class TFormSyncBug : public QDialog {
    Q_OBJECT
public:
    explicit TFormSyncBug(QWidget* parent = nullptr);
    void OkClick();
    QPlainTextEdit* Memo;
    QPushButton *BtnOk, *BtnCancel;
};
// The description typed by the user, or empty when cancelled. "GetSyncBugText: ".
QString GetSyncBugText();

// What the sync help needs of the program.
struct TSyncHelpHost {
    QString LogFile;
    bool DebugHttp = false;
    // Saves the preference (when the library is writable).
    std::function<void(bool)> SaveDebugHttp;
    std::function<void(int topic)> ShowHelpTopic;
    // Opens the connection settings; empty: the link is disabled.
    std::function<void()> ConnectionSetup;
};

class TFormSyncHelp : public QDialog {
    Q_OBJECT
public:
    explicit TFormSyncHelp(const TSyncHelpHost& host, QWidget* parent = nullptr);
    void CheckDebugClick();
    void ClearLogClick();

    QLabel *LinkInternet, *LinkConnection, *LinkAdditional, *LinkViewLog, *LinkClearLog;
    QCheckBox* CheckDebug;
    QPushButton* BtnClose;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TSyncHelpHost FHost;
};
void ShowSyncHelp(const TSyncHelpHost& host);

class TFormTermsOfService : public QDialog {
    Q_OBJECT
public:
    explicit TFormTermsOfService(QWidget* parent = nullptr);
    QPlainTextEdit* Memo;
    QLabel* LinkTerms;
    QPushButton *BtnAgree, *BtnDisagree;

protected:
    void showEvent(QShowEvent* event) override;
};
// True when the user chose "I Agree".
bool ShowTermsOfService();
// The terms' text with its branding tags as written.
QString TermsOfServiceText();
