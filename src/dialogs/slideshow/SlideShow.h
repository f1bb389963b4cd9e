#pragma once
// TFormSlideShow: the program's own slide show. It plays copies of a list of pictures on a
// borderless full-screen window: images for the delay of the preferences with the viewer's
// transition, videos to their end, an audio file looping behind them, and a task bar that comes
// with the mouse. Made once at start-up and hidden, not freed, when a show ends; it owns its
// copies, the viewer, the video player, the audio player and the task bar, never the library.
#include "dialogs/slideshow/SlideShowAudio.h"

#include <QColor>
#include <QDateTime>
#include <QDialog>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QStackedWidget;
class QTimer;
class TCvHtmlMemo;
class TCvIndexFile;
class TFormSlideShowTaskbar;
class TPicViewer;
class TPict;
class TVideoPlayerCtl;

// The preferences the show reads; the program fills them from its preferences at each start and
// after the preferences dialog.
struct TSlideShowPrefs {
    int SSDelay = 4; // seconds per picture, already clamped to 0..999
    bool SSRandom = false;
    bool CycleSlideShow = true;
    bool SSUseTrans = false;
    int SSTransDelay = 50;
    int SSTransEffect = 0;
    bool SSUseFilter = false;
    int SSResizeMethod = 0;
    bool SSUseCap = true;
    bool SSUseFname = false;
    QColor FSBackgroundColor = Qt::black;
    int MaxScaling = 200;
    int FSVideoSize = 1;
    bool FSStartVideos = true;
    // The caption font and the bars' heights.
    QString FontName;
    int FontSize = 12;
    QColor FontColor = Qt::white;
    bool FontBold = false;
    bool FontItalic = false;
    bool FontUnderline = false;
    bool CaptionAutoSize = true;
    bool CaptionFixedSize = false;
    int CaptionFixedHt = 200;
    int CaptionMaxHt = 200;
};

class TFormSlideShow : public QDialog {
    Q_OBJECT
public:
    explicit TFormSlideShow(QWidget* parent = nullptr);
    ~TFormSlideShow() override;

    // ---- Entry (SlideShow.cpp)
    // Copies the pictures and starts the show from the start index once the caller has returned
    // (a queued StartShowMsg). An empty list frees the video player and takes the library and
    // the audio file, nothing more.
    void StartShow(const std::vector<TPict*>& pictures, TCvIndexFile* library, const QString& audioFile,
                   int startIndex);
    // The queued half: prepares, runs the modal loop and hands the start and last index to
    // SelectDisplayedPic, however the loop ended.
    void StartShowMsg();
    void StartShowNow();
    void FreeVideoPlayer();
    // Re-reads the preferences while the show is visible.
    void OnPrefsChanged();

    // ---- What the program gives the show
    std::function<TSlideShowPrefs()> ReadPrefs;
    // The current view selects the picture shown last (start index, last index).
    std::function<void(int startIndex, int lastIndex)> SelectDisplayedPic;
    // The modal loop (tests replace it: the show is then only shown).
    std::function<void(TFormSlideShow& show)> RunModal;
    // Now, for the task bar's four seconds.
    std::function<QDateTime()> Clock;
    // A random index below count.
    std::function<int(int count)> RandomIndex;
    // Makes the background audio's player on first use.
    TSlideShowAudioFactory MakeAudio;

    // ---- Moving and the timers (SlideShow.cpp)
    void OnNextPicture();
    void OnPreviousPicture();
    void ShowRandomPicture();
    void PauseSlideShow();
    void ResumeSlideShow();
    void StopSlideShow();
    void OnTaskbarCommand(int command);
    void SlideShowTimerTimer();
    void TimerHideCursorTimer();
    void OnVideoDonePlaying();
    void MediaPlayerAudioNotify(bool playedToEnd);
    // Left and Up go back, Right and Down on; true when the key was one of them.
    bool CMDialogKey(int key, bool autoRepeat = false);

    // ---- Display (SlideShowDisplay.cpp)
    void RedisplayPic(bool force);
    void TimerDisplayTimer();
    void SetupDisplayPrefs();
    void UpdateCaptionBars();

    // ---- Mouse
    void FormMouseMove(const QPoint& pos);
    void NoteMouseMoved(const QPoint& pos);
    void OnDDViewerMouseDown();
    bool WasRecentlyActive() const;
    void ShowSlideShowTaskBar();
    void HideSlideShowTaskBar();

    // ---- State, for the views and tests
    TPict* GetCurPic() const;
    int Count() const { return int(FPicts.size()); }
    int CurrentIndex() const { return FCurIndex; }
    int StartIndex() const { return FStartIndex; }
    int LastIndex() const { return FLastIndex; }
    QString DisplayedFile() const { return FDisplayedFile; }
    QString ErrorText() const { return FErrorText; }
    QString AudioFile() const { return FAudioFile; }
    TCvIndexFile* Library() const { return FLibrary; }
    const TSlideShowPrefs& Prefs() const { return FPrefs; }
    TVideoPlayerCtl* VideoPlayer() const { return FVideoPlayer; }
    TSlideShowAudio* Audio() const { return FAudio.get(); }
    bool IsVideo(const TPict* pict) const;

    QStackedWidget* Notebook1;
    QWidget* PanelStartup;
    QWidget* PanelImageBox;
    QWidget* PanelVideoBox;
    QWidget* PanelArchive;
    QLabel* PanelArchivedImage;
    QLabel* LbArchiveMsg;
    TCvHtmlMemo* HtmlPicCaption;
    TCvHtmlMemo* HtmlPicFilename;
    TCvHtmlMemo* HtmlVideoCaption;
    TCvHtmlMemo* HtmlVideoFilename;
    TPicViewer* Viewer;
    TFormSlideShowTaskbar* Taskbar;
    QTimer* SlideShowTimer;
    QTimer* TimerHideCursor;
    QTimer* TimerDisplay;
    QAction* ActionEscape;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    // SlideShow.cpp
    void CleanUp();
    void FormClose();
    bool OkToStartTimer() const;
    void StartAudio();
    void WaitUntilCurPicFinished();
    void StopVideo();
    bool CountsAsMove(const QPoint& pos) const;
    void RecordActivity(const QPoint& pos);
    TSlideShowAudio& AudioPlayer();
    // SlideShowDisplay.cpp
    void CreatePages();
    void DisplayPicture(TPict& pict);
    void DisplayVideo(TPict& pict);
    void DisplayArchive(const QString& text);
    void CenterArchiveMsg();
    TVideoPlayerCtl* GetVideoPlayer();
    void ApplyResizeMethod();
    void ApplyBackground();
    void SetupBar(TCvHtmlMemo& bar, const QColor& fontColor);
    void FocusPending(QWidget* widget);

    std::vector<std::unique_ptr<TPict>> FPicts;
    TCvIndexFile* FLibrary = nullptr;
    TSlideShowPrefs FPrefs;
    QString FAudioFile;
    int FCurIndex = 0;
    int FStartIndex = 0;
    int FLastIndex = 0;
    int FLastDisplayedIndex = -1;
    QString FDisplayedFile;
    bool FDisplayPending = false;
    bool FStarting = false;
    bool FFocusPending = false;
    bool FKeyGuard = false;
    QDateTime FLastActivity;
    QPoint FLastMouse{-100, -100};
    QString FErrorText;
    TVideoPlayerCtl* FVideoPlayer = nullptr;
    std::unique_ptr<TSlideShowAudio> FAudio;
};

// The slide show of the running program (made at start-up; nullptr before and after).
extern TFormSlideShow* FormSlideShow;

// Starts the program's slide show on the pictures from the start index with the audio file
// (empty for none); returns at once. Does nothing before the show exists.
void StartSlideShow(const std::vector<TPict*>& pictures, TCvIndexFile* library, const QString& audioFile,
                    int startIndex);
