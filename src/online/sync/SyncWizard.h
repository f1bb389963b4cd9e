#pragma once
// The sync wizard: two-way synchronisation of the open library with the user's online account.
// It fetches the account status and the online index, lets the index merge work out what
// changes on each side, shows the changes, checks the online space, carries the merge out and
// reports the counts, times and speeds. Pages are named pages of the wizard frame; every page is
// entered through its display routine. Runs modally on the user-interface thread.
#include "online/AcctInfo.h"
#include "online/sync/IndexMerge.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TCoolButton;
class TCvDB;
class TCvIndexFile;
class THttpRequest;
class TWizardFrame;
class TPictList;
class TPictureBatch;

// What the wizard needs of the main window and the album view.
struct TSyncWizardHost {
    TCvIndexFile* Library = nullptr;
    TCvDB* NdxDb = nullptr;
    int ThumbSize = 160;
    std::function<void()> StopBackground;
    std::function<void()> RestartBackground;
    std::function<void()> RebuildAfterMerge;
    std::function<void()> RescanPictureDir;
    std::function<void()> RefreshDisplayedPics;
    std::function<void()> SortAlbumsToMatchDisplay;
    std::function<bool()> AlbumsSortedByPos;
    std::function<void()> RefreshProductsIfDue;
    std::function<void()> MinimizeMain;
    // Holds the library's own saves and reloads while the merge applies.
    std::function<void(bool applying)> SetMergeApplying;
    std::function<TPictureBatch*(const QString& name, const QString& source)> AddNewImportBatch;
    // The preferences the wizard reads.
    bool AutoSelPc = false;
    bool AutoSelWeb = true;
    QString ImportFixedPart;
    QString ImportDynamicFilename;
    int HttpMethod = 0;
    // The program's file version, sent as amversion.
    QString ProgramVersion;
};

// Gives the web pictures that carry a destination name that name, or the first free
// name-with-number when another web picture has it. "FixNdxFilenames: ".
void FixNdxFilenames(TCvIndexFile& index);
// Shows one side's change index (album tree and changed pictures) as a modal dialog: (changes,
// caption, online user id, the open library for thumbnails the index lacks, parent). The details
// window lives on a floor this one cannot link, so the program sets it; while it is unset the
// wizard's "Details..." buttons stay disabled.
using TSyncDetailsShower = std::function<void(TCvIndexFile& changes, const QString& caption,
                                              const QString& userId, TCvIndexFile* library, QWidget* parent)>;
TSyncDetailsShower& SyncDetailsShower();

// "2 minutes 5 seconds" and the like, rounded as the progress page shows them.
QString FormatTimeRemaining(qint64 seconds);
// "3 hrs 0 mins " and the like for a duration in days.
QString FormatTimeDiff(double days);

class TFormSyncWizard : public QDialog {
    Q_OBJECT
public:
    explicit TFormSyncWizard(const TSyncWizardHost& host, QWidget* parent = nullptr);
    ~TFormSyncWizard() override;

    QString CurrentPage() const;
    void ShowPage(const QString& name);

    // ---- The flow ------------------------------------------------------------------------------
    void ConnectToServer();
    bool GetWebIndexFile(QString& errorText);
    void BtnSyncClick();
    void ApplySyncMods();
    void DownloadedPic(TPict& pict);
    void HandleError(const QString& text);
    void BtnCloseClick();
    void SendDebugInfo();
    // Opens the change details of the PC side (pc) or the web side.
    void ShowChangeDetails(bool pc);

    // ---- The displays ----------------------------------------------------------------------------
    void FixButtons();
    void AddMergeLabel(bool pcSide, const QString& verb, QWidget* anchor, int& top, int left,
                       const QString& glyph, const QString& noun, int count);
    void ClearOldMergeLabels(bool pcSide, bool enabled);
    void SetupSummaryScn();
    void RefreshSummaryScn();
    void SetupTaskDisplay();
    void UpdateTimeRemaining();
    void ShowCompletedStats();
    void FixUsageCaptions();
    void DrawSendingPic(TPict& pict);
    void DrawGettingPic(TPict& pict);

    // The space warning's answer: 0 go ahead, 1 buy space, 2 cancel. Tests replace it.
    std::function<int(const QString& text, bool freeAccount)> AskSpaceExceeded;
    // The status request's password prompt (tests script it).
    std::function<QString(const QString& email)> AskPassword;
    // Opens a page in the browser (null: OpenWebLink).
    std::function<void(const QString& url)> OpenUrl;

    // Showing the form starts the work (screenshots of single pages clear it).
    bool AutoStart = true;
    TIndexMerge Merge;
    TCvIndexFile* WebIndex() const { return FWebIndex.get(); }
    TAcctInfo Acct;
    bool Finished = false;
    bool CancelRequested = false;
    bool Applying = false;
    bool FetchingIndex = false;
    int PicsSent = 0;
    int PicsReceived = 0;
    QString ServerUrl;

    // ---- Controls ------------------------------------------------------------------------------
    TWizardFrame* Frame;
    QLabel* LabelHeading;
    QPushButton *BtnClose, *BtnSync, *BtnMinimize, *BtnContinue;
    QTimer* TimerStartSync;
    QLabel* LabelConnectStatus;
    QProgressBar* ProgressConnect;
    QCheckBox *CheckApplyPc, *CheckApplyWeb;
    QPushButton *BtnPcChgs, *BtnWebChgs;
    QLabel *LblPcChgs, *LblWebChgs, *LblPcNoChgs, *LblWebNoChgs;
    QLabel *ImageOptions, *LabelDebug, *LabelAcctCaption, *LabelAcctText;
    QLabel *TaskMarker[3], *TaskCaption[3], *TaskTime[3], *TaskDone[3];
    QLabel *ImageCurPic, *LabelCurFile, *LabelCurSize, *LabelOperation;
    QProgressBar* ProgressFile;
    QLabel* LinkNoMods;
    QLabel *LabelPcHeading, *LabelWebHeading, *LabelElapsed, *LabelDownSpeed, *LabelUpSpeed;
    QWidget *AnchorPcDone, *AnchorWebDone;
    QPlainTextEdit* MemoError;
    QPushButton* BtnServer;
    std::vector<TCoolButton*> PcLines, WebLines;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* AddPage(const QString& name);
    // Cancel (or the window's close) while a step runs.
    void CancelRunningStep();
    void SendDebugFiles();
    void TimerStartSyncTimer();
    void OnHTTPProgress(THttpRequest& request);
    void OnGettingIndexProgress(THttpRequest& request);
    void OnMergeProgress(int position, const QString& text);
    void OnMergeRefresh();
    void OnPicSent(TPict& pict);
    void AfterPicShrunk(qint64 size);
    void Open(const QString& url);
    QString BuySpaceUrl() const;
    void ClearLines(bool pcSide);
    void AddSideLines(bool pcSide, const TCvIndexFile& index, QWidget* anchor, int top, int left, bool past,
                      bool withUser);

    TSyncWizardHost FHost;
    std::unique_ptr<TCvIndexFile> FWebIndex;
    std::unique_ptr<TPictList> FDbPicts;
    std::unique_ptr<THttpRequest> FHttp;
    TPictureBatch* FBatch = nullptr;
    QString FUserId, FEmail, FSecurityId, FPassword;
    TDateTime FTaskStart = 0;
    // The cancel stops the running transfer, which ends on a page of its own.
    bool FCancelEndsOnPage = false;
};

// The entry of the sync action: saves pending changes, asks when thumbnails or metadata
// updates are still running, and shows the wizard. "Error syncing: ".
void ShowSyncWizard(const TSyncWizardHost& host, bool thumbnailsBusy, bool exifBusy,
                    QWidget* parent = nullptr,
                    const std::function<bool(const QString& question)>& askOkCancel = {});
