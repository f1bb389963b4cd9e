#pragma once
// "Duplicate Files": pictures of the open library that duplicate each other by one of five
// criteria, one tile per set and the selected set in a grid; a set is merged into its master,
// whose record takes over the others' data, and the others' files go to the trash. The merge
// runs in "Merge progress", which pumps events after each file so that Cancel is heard.
#include "admin/AdminHost.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TCvIndexFile;
class TPict;
class TPictList;
class TPictListGridSource;
class TThumbView;

// What the duplicates windows need of the running program.
class TDuplicatesHost : public TAdminUi {
public:
    virtual TCvIndexFile& Index() = 0;
    virtual void StopBackground() = 0;
    // Restarts the background work, queues the parse work and saves the album view's changes.
    virtual void RestartBackgroundAndSave() = 0;
    // Removes the picture from the views and the library.
    virtual void DeletePic(const QString& fileName) = 0;
    // Files are deleted at once instead of going to the trash.
    virtual bool SkipRecycleBin() = 0;
};

// The grid's columns.
enum TDupColumn {
    nColKeep,
    nColMaster,
    nColPhoto,
    nColFilename,
    nColModDt,
    nColFilesize,
    nColDimension,
    nColCaption,
    nColKeywords
};

class TFormDuplicates : public QDialog {
    Q_OBJECT
public:
    explicit TFormDuplicates(TDuplicatesHost& host, QWidget* parent = nullptr);
    ~TFormDuplicates() override;

    // The criterion item (0 "Exact Match" ... 4 "Date Match") and the mode it selects.
    static int ModeOfItem(int item);
    void SetCriterion(int item);
    void GetDups();
    void DisplayDups();
    void DisplaySelectedDetails();
    void BtnChangeKeepClick();
    void BtnMergeSelectedClick();
    // The selected set, or none.
    TPict* SelectedSet() const;
    void SelectSet(int index);
    TPictList& Sets() const { return *FSets; }

    QButtonGroup* rbOptions;
    QLabel* LblStats;
    TThumbView* ThumbView1;
    QLabel* PanelNoDups;
    QTableWidget* ngDupDetail;
    QLabel* LblSelMsg;
    QPushButton* BtnChangeKeep;
    QPushButton* BtnMergeSelected;
    QPushButton* BtnClose;
    // The files the last merge kept because they were not exact copies of the master.
    QStringList NotRemoved;

private:
    TPict* RowPict(int row) const;
    bool RowTicked(int row) const;
    void NeedThumbnail(TPict* pict);
    TDuplicatesHost& FHost;
    std::unique_ptr<TPictList> FSets;
    std::unique_ptr<TPictListGridSource> FSource;
    int FItem = 0;
};

class TFormMergeDupProgress : public QDialog {
    Q_OBJECT
public:
    TFormMergeDupProgress(TDuplicatesHost& host, TPict& set, bool exactOnly, QWidget* parent = nullptr);
    // Runs the merge; the number of files removed.
    int Execute();

    QLabel* LblMsg;
    QProgressBar* ProgressBar1;
    QPushButton* BtnCancel;
    bool Stop = false;
    int Count = 0;
    QStringList NotRemoved;

private:
    void Merge();
    bool RemoveFile(const QString& fileName);
    TDuplicatesHost& FHost;
    TPict& FSet;
    bool FExactOnly;
};

// Whether two files hold the same bytes (sizes first, then every byte).
bool SameFileContent(const QString& a, const QString& b);

// Shows the duplicates dialog on the host's library.
void ShowDuplicates(TDuplicatesHost& host, QWidget* parent = nullptr);
