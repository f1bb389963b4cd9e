#pragma once
// "Setup E-Mail": the library's SMTP accounts in a grid, edited on a copy of the program-wide
// list; OK saves the copy to the library and only then makes it the program's list.
#include "print/email/EMailInfo.h"

#include <QDialog>

class QPushButton;
class QTableWidget;
class TCvDB;

class TFormEmailSetup : public QDialog {
    Q_OBJECT
public:
    // db: where OK saves the accounts (the open library); nullptr keeps them in memory only.
    TFormEmailSetup(TCvDB* db, QWidget* parent = nullptr);

    TEMailInfo& Accounts() { return FList; }
    // Where "Import..." reads Thunderbird's profiles; the button shows only when one exists.
    void SetThunderbirdFolder(const QString& folder);

    void ReloadGrid();
    void BtnAddServerClick();
    void EditCurrentRow();
    void BtnRemoveServerClick();
    void BtnImportClick();
    void BtnOkClick();

    QTableWidget* GridServers;
    QPushButton* BtnAdd;
    QPushButton* BtnEdit;
    QPushButton* BtnRemove;
    QPushButton* BtnImport;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;

private:
    TCvDB* FDb;
    TEMailInfo FList;
    QString FThunderbirdFolder;
};

// Opens "Setup E-Mail" on a copy of EMailInfo(); OK saves it to db and takes it over.
void ShowEmailSetup(TCvDB* db, QWidget* parent = nullptr);
