#pragma once
// "Manage Watch Folders": the open library's watch folders with Add, Edit and Remove. Made,
// shown modally and freed by EditPicDirs.
#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class TPicDir;
class TWatchFolderHost;

class TFormManagePicDirs : public QDialog {
    Q_OBJECT
public:
    // forThisComputer: a folder added here is proposed for this computer.
    TFormManagePicDirs(TWatchFolderHost& host, bool forThisComputer, QWidget* parent = nullptr);

    void RefreshList();
    // The picture counts only, the rows as they are.
    void RefreshCounts();
    void SetupBtns();
    TPicDir* SelectedPicDir();
    void BtnAddClick();
    void BtnEditClick();
    void BtnRemoveClick();

    QLabel* LblDatabase;
    QTreeWidget* lvPicDirs;
    QPushButton* BtnAdd;
    QPushButton* BtnEdit;
    QPushButton* BtnRemove;
    QPushButton* Button3;

private:
    TWatchFolderHost& FHost;
    bool FForThisComputer;
};

// The watch-folder manager on the open library; true when closed with Close.
bool EditPicDirs(TWatchFolderHost& host, bool forThisComputer);
