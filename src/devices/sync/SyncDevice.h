#pragma once
// The device sync wizard: computes the changes as soon as it opens, shows how many albums and
// pictures each side gains, loses or changes, lets the user look at the details, switch the
// winning side, keep extra device pictures or leave a side out, then runs the sync with a
// progress page and a result page. Also the warning before a sync into a picture folder.
#include "devices/sync/DeviceIndexSync.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class QWidget;
class TCvIndexFile;
class TImageDev;

class TFormSyncDevice : public QDialog {
    Q_OBJECT
public:
    TFormSyncDevice(TImageDev& device, TCvIndexFile& source, TCvIndexFile& local, QWidget* parent = nullptr);
    ~TFormSyncDevice() override;

    void DisplayDiffSummary();
    void DisplayNoChangesNeeded();
    void DisplayReplaceWarning();
    void DisplayFinishedOk();
    // The files the sync left alone, listed on a finish page; hidden when there are none.
    void ShowSkippedFiles(QWidget* page);
    void DisplayFinishedError(const QString& text);
    void FixButtons();
    void DoSync();
    void UpdateProgress(TPict* pict, const QString& text, int devicePercent, int pcPercent);
    void OnKeepDisplayPics();
    void ComputeNow();
    QWidget* CurrentPage() const;

    std::unique_ptr<TDeviceIndexSync> Sync;
    TCvIndexFile& Source;
    TCvIndexFile& LocalIndex;
    TImageDev& Device;
    bool FirstProgress = false;
    QList<QPushButton*> LocalLabels;
    QList<QPushButton*> DeviceLabels;
    QLabel* KeepLabel = nullptr;
    bool ApplyToDevice = false;
    bool ApplyToLocal = false;
    bool Running = false;
    bool Completed = false;
    bool ImportRequested = false;
    // After the merge: the album view rebuilds its tree and saves the library.
    std::function<void()> AfterMerge;

    // ---- Controls
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnGo = nullptr;
    QPushButton* BtnBack = nullptr;
    QPushButton* BtnMinimize = nullptr;
    QStackedWidget* nbDeviceSync = nullptr;
    QWidget* ComputingChanges = nullptr;
    QWidget* ChangeSummary = nullptr;
    QWidget* FinishedSyncOk = nullptr;
    QWidget* FinishedSyncError = nullptr;
    QWidget* NoChangesNeeded = nullptr;
    QWidget* SyncProgress = nullptr;
    QWidget* AskIfReplaceExisting = nullptr;
    QLabel* LblLocalChgsDetails = nullptr;
    QPushButton* btnLocalChgs = nullptr;
    QPushButton* BtnMakeLocalMaster = nullptr;
    QCheckBox* cbApplyLocalChgs = nullptr;
    QLabel* LblDeviceDetails = nullptr;
    QPushButton* btnDevChgs = nullptr;
    QPushButton* BtnMakeDeviceMaster = nullptr;
    QCheckBox* cbApplyDeviceChgs = nullptr;
    QVBoxLayout* LocalRows = nullptr;
    QVBoxLayout* DeviceRows = nullptr;
    QLabel* LblCompletedWithDevice = nullptr;
    QLabel* LblSync1 = nullptr;
    QLabel* LblSummary1 = nullptr;
    QLabel* LblSync2 = nullptr;
    QLabel* LblSummary2 = nullptr;
    QLabel* ImgDone1 = nullptr;
    QLabel* ImgDone2 = nullptr;
    QPlainTextEdit* MemoError = nullptr;
    QLabel* ImageCurDownload = nullptr;
    QLabel* LblCurSize = nullptr;
    QLabel* LblCurPicOperation = nullptr;
    QLabel* LblCurFname = nullptr;
    QLabel* LblSyncToPc = nullptr;
    QProgressBar* pbPCPercent = nullptr;
    QLabel* ImgPcDone = nullptr;
    QLabel* LblSyncToDevice = nullptr;
    QProgressBar* pbDevicePercent = nullptr;
    QLabel* ImgDeviceDone = nullptr;
    QLabel* LblNumToRemove = nullptr;
    QPushButton* BtnImportExisting = nullptr;
    QPushButton* BtnReplaceExisting = nullptr;
    QTimer* TimerStartDiff = nullptr;
    QTimer* TimerStartSync = nullptr;

    // The details dialog; tests replace it: (change index, caption).
    std::function<void(TCvIndexFile& changes, const QString& caption)> ShowDetails;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPages();
    void FreeMergeLabels();
    void AddMergeLabel(bool deviceSide, const QString& verb, bool withKeep, const QString& glyph,
                       const QString& noun, int count);
    void ShowMergeLabels(bool deviceSide, bool enabled);
    void BtnGoClick();
    void BtnCancelClick();
};

class TFormWarnSyncToPicDir : public QDialog {
    Q_OBJECT
public:
    explicit TFormWarnSyncToPicDir(QWidget* parent = nullptr);
    QPushButton* BtnContinue = nullptr;
    QPushButton* Button2 = nullptr;
    QCheckBox* cbDoNotShowAgain = nullptr;
};

// The icon of a change-count row ("MRGALBUMADD" ...): normal and disabled.
QIcon MergeGlyph(const QString& name);

// Opens the wizard modally; true when it closed with OK. importRequested: the user chose to
// import the device's pictures instead.
bool StartSyncDevice(TImageDev& device, TCvIndexFile& source, TCvIndexFile& local, bool& importRequested,
                     const std::function<void()>& afterMerge, QWidget* parent = nullptr);
// Asks before a sync into a picture folder (unless the user turned the warning off).
bool ConfirmSyncToPicDir(QWidget* parent = nullptr);
