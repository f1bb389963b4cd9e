#pragma once
// Sharing a folder library between computers, and attaching to one: "Share or Attach Photo
// Library" shows what must still move to a network folder and moves the database files; on
// another computer it attaches to a shared folder library or a SQL Server database. Network
// shares are not made here: a shared library needs one path on every computer, which only a
// network folder mounted at the same place everywhere gives.
#include "admin/AdminHost.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TAmDB;
class TCvDB;

// What sharing needs of the running program besides switching libraries.
class TShareHost : public TLibraryHost {
public:
    // Stops the background work and saves pending changes, so the database files hold everything.
    virtual void StopAndSave() = 0;
    virtual void RestartBackground() = 0;
    // "Manage Watch Folders..." on the open library; true when it ended with OK.
    virtual bool ManageWatchFolders() = 0;
};

class TFormMoveCurDb : public QDialog {
    Q_OBJECT
public:
    explicit TFormMoveCurDb(TShareHost& host, QWidget* parent = nullptr);
    bool ValidDest(const QString& path);
    void BtnMoveClick();

    QLabel* LblCurPath;
    QLineEdit* EditNewPath;
    QPushButton* btnGetSharedLoc;
    QLabel* LblCopying;
    QPushButton* BtnMove;
    QPushButton* BtnCancel;

private:
    TShareHost& FHost;
};

// The move dialog; true when the library was moved.
bool ShowMoveCurDb(TShareHost& host, QWidget* parent = nullptr);

class TFormShareOrMoveDb : public QDialog {
    Q_OBJECT
public:
    explicit TFormShareOrMoveDb(TShareHost& host, QWidget* parent = nullptr);
    ~TFormShareOrMoveDb() override;
    // Called on each new SQL Server connection before it logs in (tests point it elsewhere).
    static std::function<void(TCvDB& db)>& PrepareSqlConnection();

    void GotoPage(QWidget* page);
    void BtnNextClick();
    void BtnBackClick();
    void SetupMaster();
    void BtnMoveDbClick();
    void BtnMoveWatchFolderClick();
    void BtnManageWatchDirsClick();
    bool AttachToFolder();
    bool Login();
    bool AttachToSqlServer();

    QStackedWidget* nbSharePhotoLibrary;
    QWidget* pcIntro;
    QWidget* pcShareADO;
    QWidget* pcSetupMaster;
    QWidget* pcAttach;
    QWidget* pcSetupClient;
    QWidget* pcSqlServerLogin;
    QWidget* pcAttachSqlServer;
    QWidget* PanelHdg;
    QLabel* LabelHdg;
    QLabel* LabelMsg;
    QRadioButton* rbShare;
    QRadioButton* rbAttach;
    QRadioButton* rbAttachDefault;
    QRadioButton* rbAttachSqlServer;
    QLabel* LblCurDbLoc;
    QLabel* LblDbLoc;
    QLabel* ImgDbLoc;
    QLabel* ImgWatchDirs;
    QListWidget* lbWatchFolders;
    QPushButton* BtnMoveDb;
    QPushButton* BtnMoveWatchFolder;
    QPushButton* BtnManageWatchDirs;
    QLineEdit* EditSelectDbLoc;
    QLineEdit* EditServerName;
    QComboBox* cbAuthentication;
    QLineEdit* EditUserName;
    QLineEdit* EditPassword;
    QComboBox* cbExistDb;
    QPushButton* BtnBack;
    QPushButton* BtnNext;
    QPushButton* BtnCancel;
    bool DbLocationOk = false;
    bool WatchFoldersOk = false;

private:
    bool Fail(const QString& text, const QString& title = QStringLiteral("Error"));
    void SetupWatchFolderButtons();
    TShareHost& FHost;
    std::unique_ptr<TAmDB> FSqlDb;
};

// The share-or-attach wizard, shown modally.
void PromptForShareAction(TShareHost& host, QWidget* parent = nullptr);
