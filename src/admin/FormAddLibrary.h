#pragma once
// The library wizard: "Create Photo Library" (a folder library, or a SQL Server database, new or
// existing, optionally filled with a copy of the open library) and "Open Photo Library" (a
// library folder, a former-version picture folder, or a SQL Server database). Its pages sit in
// one QStackedWidget; Next and Back move between them. Made, shown modally and freed by
// GetNewLibraryInfo and OpenLibrary.
#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TAmDB;
class TCvDB;
class TLibraryHost;

// What the create wizard returns.
struct TNewLibraryInfo {
    QString Name;        // in/out: the library name
    QString WatchFolder; // in/out: the initial watch folder (empty for SQL Server)
    QString Folder;      // in: the location proposed (the name when empty); out: the library folder
    QString FileName;    // out: "am_ndx.sq3", or the database name + ".mdf"
    bool SqlServer = false;
};

class TFormAddLibrary : public QDialog {
    Q_OBJECT
public:
    enum TMode { amCreate, amOpen };
    TFormAddLibrary(TLibraryHost& host, TMode mode, QWidget* parent = nullptr);
    ~TFormAddLibrary() override;

    // Called on each new SQL Server connection before it logs in (tests point it at another
    // ODBC driver or a recorder).
    static std::function<void(TCvDB& db)>& PrepareSqlConnection();

    void GotoPage(QWidget* page);
    void BtnAddClick();  // Next
    void BtnBackClick(); // Back
    void btnGetSharedLocClick();
    void BtnSelWatchFolderClick();

    TMode Mode;
    QStackedWidget* NoteLibrary;
    QLabel* LabelHdg;
    QLabel* LabelHdgText;
    QWidget* tsIntro;
    QWidget* tsDefault;
    QWidget* tsSqlLogin;
    QWidget* tsSqlSetup;
    QWidget* tsFinish;
    QWidget* tsOpenIntro;
    QWidget* tsOpenDb;
    QWidget* tsOpenNdx;
    QRadioButton* rbDefaultLibrary;
    QRadioButton* rbSqlServer;
    QLineEdit* EditCatalogLoc;
    QPushButton* btnGetSharedLoc;
    QLineEdit* EditWatchFolder;
    QPushButton* BtnSelWatchFolder;
    QLineEdit* EditServerName;
    QComboBox* cbAuthentication;
    QLabel* LblUserName;
    QLineEdit* EditUserName;
    QLabel* LblPassword;
    QLineEdit* EditPassword;
    QRadioButton* rbCreateDb;
    QLineEdit* EditDatabaseName;
    QRadioButton* rbExistDb;
    QComboBox* cbExistDb;
    QCheckBox* cbImport;
    QLabel* lbFinish;
    QRadioButton* rbOpenDefaultLibrary;
    QRadioButton* rbOpenSqlServerLibrary;
    QComboBox* cbOpenDb;
    QLineEdit* EditOpenLocation;
    QPushButton* BtnOpenLocation;
    QPushButton* BtnBack;
    QPushButton* BtnAdd;
    QPushButton* BtnCancel;

    // Results of a finished create wizard.
    QString SqlFolder;
    QString ChosenDatabase;

private:
    void BuildPages();
    QWidget* AddPage(const char* name);
    void SetupAuthentication();
    bool Fail(const QString& text, QWidget* focus = nullptr, const QString& title = QStringLiteral("Error"));
    bool CheckDefaultLibrary();
    bool CheckLoginFields();
    bool Login();
    bool SetupSqlDatabase();
    bool CreateNewSqlDatabase(const QString& name);
    void UseExistingSqlDatabase(const QString& name);
    void FillNewDatabase(bool import);
    void EnsureSchema(const QString& name);
    void SaveSqlLogin(const QString& name);
    bool OpenSqlDatabase();
    bool OpenFolder();
    void Finish(const QString& text);
    TCvDB& Sql();

    TLibraryHost& FHost;
    std::unique_ptr<TAmDB> FSqlDb;
    // Database setup runs: Cancel stays disabled.
    bool FSettingUp = false;
};

// The create wizard; true when finished. watchFolderEditable: the watch folder may be changed
// (otherwise it shows read-only, without its browse button).
bool GetNewLibraryInfo(TLibraryHost& host, TNewLibraryInfo& info, bool watchFolderEditable);
// The open wizard; true when it opened a library.
bool OpenLibrary(TLibraryHost& host);
