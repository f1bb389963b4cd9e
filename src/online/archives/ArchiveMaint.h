#pragma once
// TFormArchiveMaint: the library's list of archives, from which the records of archives that no
// longer exist are removed. The archives themselves are not touched and can still be restored
// from; the library just no longer knows which pictures they hold.
#include <QDialog>

#include <functional>

class QListWidget;
class QPushButton;
class TCvDB;
class TCvIndexFile;

class TFormArchiveMaint : public QDialog {
    Q_OBJECT
public:
    // db: the library's index database (nullptr: the records change in memory only).
    TFormArchiveMaint(TCvIndexFile& library, TCvDB* db, QWidget* parent = nullptr);

    QListWidget* lbArchives = nullptr;
    QPushButton* BtnRemove = nullptr;
    QPushButton* BtnClose = nullptr;

    void RefreshList();
    void BtnRemoveClick();

private:
    TCvIndexFile& FLibrary;
    TCvDB* FDb;
};

void ShowArchiveMaint(TCvIndexFile& library, TCvDB* db, QWidget* parent = nullptr);
