#pragma once
// "Index Maintenance": the chosen clean-up and repair tasks run on the open library in a fixed
// order, and what they did shown as a log. The album view's part is reached through the host.
#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TCvDB;
class TCvIndexFile;

// What the maintenance tasks need of the running program.
class TIndexMaintHost {
public:
    virtual ~TIndexMaintHost() = default;
    virtual TCvIndexFile& Index() = 0;
    virtual TCvDB* NdxDb() = 0;
    virtual TCvDB* ThumbsDb() = 0;
    // Rescans the watch folders, parses the errored pictures again and queues the parse work.
    virtual void RetryErrors() = 0;
    virtual void ResetModTimestamps(bool pcIsMaster) = 0;
    virtual void RebuildAllThumbnails() = 0;
    // True when a picture's automatic keywords changed.
    virtual bool UpdateAutoKeywords() = 0;
    // After a run: save the changes, clear the views' selections, rebuild the batch groups and
    // refresh the shown pictures.
    virtual void AfterRun() = 0;
};

// The counts the task captions show.
struct TIndexMaintStats {
    int OutsideWatchFolders = 0;
    int Deleted = 0;
    int ArchivedRemoved = 0;
    int DeletionRecords = 0;
};

class TFormIndexMaint : public QDialog {
    Q_OBJECT
public:
    explicit TFormIndexMaint(TIndexMaintHost& host, QWidget* parent = nullptr);

    void SetupStats();
    void SetupEnabled();
    void BtnGoClick();
    void BtnCloseClick();
    // The log of a run, as MemoStatus shows it.
    QString Log() const;

    TIndexMaintStats Stats;
    bool Ran = false;
    QTabWidget* PageControl1;
    QPlainTextEdit* MemoStatus;
    QPushButton* BtnGo;
    QPushButton* BtnClose;
    QCheckBox* cbRebuildThumbnails;
    QCheckBox* cbVacuum;
    QCheckBox* cbRemoveEmptyBatches;
    QCheckBox* cbRemDelObjects;
    QCheckBox* cbResetMod;
    QRadioButton* rbSetPCMaster;
    QRadioButton* rbSetWebMaster;
    QCheckBox* cbRemoveDelPics;
    QCheckBox* cbCheckIntegrity;
    QCheckBox* cbRetryErrors;
    QCheckBox* cbRemoveArchivedImages;
    QCheckBox* cbRemovePicsOutside;
    QCheckBox* cbAutoKeywords;
    QCheckBox* cbResequenceAlbums;

private:
    void Run(QStringList& log);
    TIndexMaintHost& FHost;
};

// Shows the dialog modally: false when it was closed without running Go.
bool ShowIndexMaint(TIndexMaintHost& host, QWidget* parent = nullptr);
