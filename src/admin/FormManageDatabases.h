#pragma once
// "Manage Photo Libraries": the open library (row 0) and those used before on this computer,
// with the selected one's location, type, size, account and watch folders; Open, Delete,
// Create new... and Open other.... Made, shown modally and freed by ShowManageDatabases.
#include <QDialog>
#include <QStringList>

#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class TLibraryHost;

// The details of one row, in row order.
struct TDbDetInfo {
    bool Loaded = false;
    QString Folder; // "<ERROR>" when the details could not be computed
    QString DatabaseName;
    QString TypeText;
    QString SizeText;
    QString Account;
    QStringList WatchFolders;
    bool SqlServer = false;
    QString User;
    QString Server;
    // Plain, in memory only: from the secret store or an older release's scrambled value.
    QString Password;
};

class TFormManageDatabases : public QDialog {
    Q_OBJECT
public:
    explicit TFormManageDatabases(TLibraryHost& host, QWidget* parent = nullptr);
    ~TFormManageDatabases() override;

    void LoadList();
    void SetupBtns();
    void ShowDetail(int row);
    void BtnOpenClick();
    void BtnDeleteClick();
    void BtnNewClick();
    void BtnLocateClick();
    int CurrentRow() const;
    const TDbDetInfo* Detail(int row) const;

    QTreeWidget* lvDatabases;
    QLabel* LbCatalogLoc;
    QLabel* LbCatalogName;
    QLabel* LbCatalogType;
    QLabel* LbCatalogSize;
    QLabel* LbAcctInfo;
    QLabel* LblWatchFolders;
    QListWidget* lbWatchFolders;
    QPushButton* BtnNew;
    QPushButton* BtnLocate;
    QPushButton* BtnOpen;
    QPushButton* BtnDelete;
    QPushButton* BtnCancel;

private:
    void AddDbFile(const TDbDetInfo& info);
    bool AlreadyInList(const QString& location, const QString& databaseName, bool sqlServer) const;
    bool GetQuickDbDetails(TDbDetInfo& info);
    void SetupDetail(TDbDetInfo& info);
    void SelectRow(int row);

    TLibraryHost& FHost;
    std::vector<std::unique_ptr<TDbDetInfo>> FDetails;
};

// Shows the dialog; errors reach the caller as "Error starting ManageDatabases: " + message.
void ShowManageDatabases(TLibraryHost& host);
