#pragma once
// The main window: opens the library at start (with the user's help when it cannot), shows the
// three picture views as pages with the property pane on the right, keeps the window state in
// the library's preferences, drives the periodic work with its timers and status bar, and shuts
// everything down in order when it closes. There is one, made by the program's main function.
#include "admin/DbHistory.h"
#include "dialogs/DialogServices.h"
#include "main/frame/MainCommandHooks.h"
#include "main/frame/MainFrameView.h"
#include "main/startup/StartupParms.h"

#include <QKeySequence>
#include <QLocale>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSlider;
class QSplitter;
class QStackedWidget;
class QThread;
class QTimer;
class QToolBar;
class QToolButton;
class TQuickSearch;
class TLibraryWriteWatch;
class TFirstInputWatch;
class TAmDB;
class TCvIndexFile;
class TPict;
class TFormObjectPropMultiPics;
class TFormObjectPropNone;
class TSelTime;
class TAlbumTreeActions;
class TMainActions;
class TFormObjectPropPicture;
class TFormAssignAlbums;
class TFormAssignOtherFields;
class TFormEditKeywords;
class QStandardItemModel;
class TFormSaveLog;
class THttpRequest;

// The program-wide flags of start-up and shutdown.
extern bool ExitRequest;
extern bool ShuttingDown;
// The open library's database object; replaced when another library is opened.
extern std::unique_ptr<TAmDB> LibraryDb;
// Frees the program-wide objects above in order. Registered to run at any exit() once the
// program starts, so they go before the modules they use (SQLite) unload.
void FreeProgramWideObjects();
void FreeProgramWideObjectsAtExit();

// The program's message boxes and the questions start-up asks while it looks for a library;
// tests answer them in a script. The dialogs below the main window show their boxes through it
// too (ShowMessage and AskYesNo of TMessagePrompter).
class TLibraryPrompter : public TMessagePrompter {
public:
    // Yes/No box titled "Error"; true for Yes.
    virtual bool AskLocateAnother(const QString& text) = 0;
    // The folder dialog; no value when cancelled.
    virtual std::optional<QString> SelectFolder(const QString& start) = 0;
    // Yes/No box titled "Warning"; true for Yes.
    virtual bool AskCreateHere(const QString& text) = 0;
};
std::unique_ptr<TLibraryPrompter> MakeDialogPrompter(QWidget* parent);

// An external tool as the menus need it.
struct TToolMenuEntry {
    QString Name;
    int Digit = 0;
    bool BackupFirst = false;
};

class TFormMainFrm : public QMainWindow {
    Q_OBJECT
public:
    enum { viewAlbum = 0, viewDevice = 1, viewExplorer = 2 };

    explicit TFormMainFrm(const QStringList& args, std::shared_ptr<TLibraryPrompter> prompter = {},
                          QWidget* parent = nullptr);
    ~TFormMainFrm() override;

    // ---- Start-up (FormMainFrm.cpp)
    // The creation steps: command line, logging, library folder, library opened in the retry
    // loop. Afterwards the library is open, or ExitRequest is set / LibraryDb not connected.
    void FormCreate();
    void SetView(int index, TMainFrameView* view);
    // The views placed and initialised, the window state restored, the command line's items
    // opened, the timers started.
    void Initialize();
    TLibraryPrompter& Prompter() const { return *FPrompter; }
    void ShowFirstTime(bool maximised);
    void HandleInstanceMessage(int wParam, const QString& path);
    bool IsLibraryOpen() const;

    // ---- Layout and views (FormMainFrmLayout.cpp)
    TMainFrameView* GetCurrentBaseView() const;
    TMainFrameAlbumView* AlbumView() const;
    void ChangeDisplayMode(int index, bool force);
    void SetTreeVisible(bool visible);
    void SetupObjectPropertyForms();
    // The multi-picture pane, when left, lets go of its pictures.
    bool SetActivePropertyForm(QWidget* form);
    void ShowNoObjectProperties(const QString& message);
    void ShowMultiPicProperties(const std::vector<TPict*>& picts, TCvIndexFile* library);
    // ---- The picture property pane (FormMainFrmProperties.cpp)
    // Applies the picture pane's pending edits and empties it, and lets the multi-picture pane
    // go of its pictures: before a view switch, before the library is reloaded or closed, and
    // at shutdown, so no edit is lost and no record a pane held outlives a reload.
    void ApplyPropertyChanges();
    // The pane shows the picture and becomes the current property page.
    void ShowPictureProperties(TPict* pict, TCvIndexFile* library);
    void ShowObjectProperties();
    void HideObjectProperties();
    // A picture pane's links to the keyword selection, the calendar and the auto-add question,
    // over the current view's library: the main window's pane and the viewer's docked one.
    void ConnectPicturePaneDialogs(TFormObjectPropPicture& pane);
    // A new width of the property pane is taken only inside (150, 500).
    static bool AcceptPropertyWidth(int width) { return width > 150 && width < 500; }
    void LoadCurrentState();
    void SaveCurrentState();
    void ChangeThumbnailSize(int mode);
    void SetupThumbnailState();
    void tbThumbnailSliderChange(int position);
    void ConfigureHttp(THttpRequest& request);
    void OnPrefsChanged();
    // A slide show of the pictures the current view shows, with its audio file.
    void StartSlideShow();
    // The date toolbar and its menu item follow the ShowDateBar preference.
    void ApplyShowDateBar();
    // The preferences dialog on a page; OnPrefsChanged when it closes with OK.
    void DisplayPrefs(const QString& startPage);
    // The current view's grid takes the tooltip preferences, which are saved.
    void TooltipsChanged();
    // The current view's filter cleared, and the quick search emptied.
    void ActionClearFilterExecute();
    // ---- Commands (MainActions*.cpp); the main window's side of them
    void EditPic(TPict* pict);
    void UpdateEditToolbar();
    void RefreshSortButton();
    // The Tools menu's own items, which RefreshToolsb keeps.
    static constexpr int ToolsMenuFixedItems = 2;
    void ShowErrorBox(const QString& text);
    void SetupScheme(int scheme);
    void SetupDebugMode();
    void OpenDriveInDeviceView(const QString& drive);
    void OpenDeviceInDeviceView(const QString& device);
    // A picture file: found in the library or added to it, then shown selected.
    void OpenFileInViewer(const QString& fileName);
    // Rebuilds a tools menu: keeps the first `keep` items, then one item per tool.
    void RefreshToolsb(QMenu* menu, int keep);
    // Runs a tool on the selected files: each file its own argument, no shell.
    void OnToolClick(int toolIndex);
    // With a keyboard layout other than US English, the remembered shortcuts are taken off
    // while an edit field has the focus, so that their keys type characters.
    void CheckInternationalKeyboard();
    // With EnableInternationalKeyboards, keys typed into an edit field go to the field.
    bool FormShortCut(QObject* target, QEvent* event);
    // The actions whose shortcuts the keyboard guard removes and restores.
    std::vector<std::pair<QAction*, QKeySequence>> RememberedShortcuts;
    bool ShortcutsRemoved = false;
    // The keyboard layout's locale; tests set it.
    std::function<QLocale()> KeyboardLocale;

    // ---- Library (FormMainFrmLibrary.cpp)
    void ConnectAndSetupDatabase();
    void LoadPrefs();
    void CloseDatabase();
    bool OpenLibraryAtStartup();
    void ChangeDbDir(const QString& folder, const QString& databaseName, const QString& server,
                     const QString& user, const QString& password, bool addToHistory, int kind);
    void ChangeSqliteDbDir(const QString& folder, bool addToHistory);
    void CreateAndOpenNewDb(const QString& name, const QString& folder, const QString& dbFileName,
                            const QString& picFolder, int kind);
    bool IsWatchDirAvail();
    void SetupWatchDirAvail();
    void DispDiskWriteNdxError(const QString& text);
    void RefreshDbHistoryMenu();
    void AddDbHistoryMenuItem(QMenu* submenu, const TDbHistoryEntry& entry);
    void ClearDbHistoryMenu();
    void SwitchToHistoryEntry(const TDbHistoryEntry& entry);

    // ---- Timers and status bar (FormMainFrmTimers.cpp)
    void UpdateThreadStatus(const QString& text, int progress);
    void UpdateStatusBar();
    // Panels 2 to 5 from the picture under focus (all empty for none).
    void UpdateSTatusBarPic(const TPict* pict);
    void TimerPicDirCheckTimer();
    // The status bar follows the background work while there is some; at rest its timer stops,
    // so that an idle program makes no wake-ups. The views call this when work starts.
    void TimerStatusBarTimer();
    void WatchBackgroundStatus();
    void TimerUpdateActiveSessionsTimer();
    // Starts the session and change-check timer for the library just opened, and the watch on
    // its file where this machine sees every write to it.
    void StartSessionUpkeep();
    // After a renewal: on a watched library the timer rests while no other computer's session
    // is live (until another connection writes), or wakes only to keep the row from going stale.
    void PaceSessionTimer(TSessionRenewal next);
    // The current view searches for the quick-search text and shows what it found.
    void TimerQuickSearchTimer();

    // ---- Shutdown (FormMainFrmShutdown.cpp)
    void ShutdownForUpgrade();
    void FormClose();

    // ---- Quick-edit panels of the edit toolbar (FormMainFrmQuickEdit.cpp)
    // Each button opens its panel under itself for the current view's selection and closes it
    // again; the open flag and the button's checked state change together.
    void ToggleKeywordDisplay();
    void ToggleAlbumDisplay();
    void ToggleOtherDisplay();
    void OpenKeywordDisplay();
    void OpenAlbumDisplay();
    void OpenOtherDisplay();
    // With the hover test, a panel whose button is under the mouse stays: the click under way
    // closes it through the button's toggle.
    void CloseKeywordDisplay(bool hoverTest);
    void CloseAlbumDisplay(bool hoverTest);
    void CloseOtherDisplay(bool hoverTest);
    // The left and bottom edges of the toolbar item, in screen coordinates.
    QPoint GetFramePosForEditToolbar(QAction* item) const;
    // The album panel's check marks applied to one picture (codes: 1 unchecked, 2 checked, 3 a
    // checked descendant); true when its keywords changed.
    bool ApplyAlbumAssignmentsToPic(TPict* pict, const QStandardItemModel& tree, bool updateMetadata,
                                    bool assignOnly, bool add);
    void CopyOtherFieldsFromFrame(TPict& pict);
    // The other-fields panel's OK for the current view's selection.
    void FinishedEditingOther();
    bool KeywordDisplayOpen = false;
    bool AlbumDisplayOpen = false;
    bool OtherDisplayOpen = false;
    // Whether the mouse is over the toolbar button of the action (tests set it).
    std::function<bool(QAction* button)> ButtonHovered;

    // ---- Errors and the debug log (FormMainFrm.cpp)
    void OnAppException(const std::exception& e);
    void AddToDebugLog(const QString& line);
    void ShowDebugLogWindow();

    // State
    TStartupParms Parms;
    bool Initialized = false;
    bool DebugMode = false;
    bool ShowMaximised = false;
    bool PortableDriveMode = false;
    int CurViewIndex = 0;
    int ThumbMode = 2;
    bool SliderChanged = false;
    bool SettingSlider = false;
    bool TreeVisible = true;
    bool ReportDiskWriteError = true;
    bool PicDirCheckRan = false;
    // Asking the imaging library for its file types starts libvips, which loads some sixty
    // libraries: left until the start is over. The picture settings keep the last answer meanwhile.
    int ExtraFileTypesDelayMs = 10000;
    bool InActiveSessionsTimer = false;
    double LastActiveSessionUpdate = 0;
    QString HttpLogFileName;
    QStringList DebugLogLines;
    QString ArchiveCDName;
    // The history entries behind the menu items, in item order.
    std::vector<TDbHistoryEntry> HistoryEntries;
    std::vector<TToolMenuEntry> Tools;
    // Where the file list of a tool goes: the tool, then one entry per file.
    std::function<void(int toolIndex, const QStringList& files)> RunTool;
    std::function<QStringList()> SelectedFiles;
    // The windows and operations of other parts of the program that the commands open.
    TMainCommandHooks Commands;
    // The clock of the session timer (days); tests set it.
    std::function<double()> Now;
    // One-time start work of later subsystems: the web checks (program version, library user)
    // and whether the system's photo printing wizard is present. Empty until they are part of
    // the program.
    std::function<void(const QString& version, const QString& userId)> StartWebChecks;
    std::function<bool()> PhotoPrintingWizardPresent;
    // Ends the application: closing the main window and window message 1424 with wParam 200.
    // It ends the running event loops outright; quitting by closing windows would leave the
    // program running behind any window that stays open.
    std::function<void()> Terminate;
    // Called before each named shutdown step (tests make one fail).
    std::function<void(const QString& step)> BeforeShutdownStep;
    // The library backup: due (backups on, interval passed) and made.
    std::function<bool()> BackupIsDue;
    std::function<void()> BackupLibrary;

    // Widgets
    QStackedWidget* pcfMain;
    QStackedWidget* pcfObjectProperty;
    QWidget* PanelRHS;
    QSplitter* AdvSplitterProperties;
    QToolBar* ToolbarActions;
    QToolBar* ToolbarFilter;
    QToolBar* ToolbarEdit;
    QToolBar* ToolbarDate;
    // The date bar on ToolbarDate.
    TSelTime* SelTimePic;
    QToolBar* tbViewBtns;
    QLineEdit* EditQuickSearch;
    // The search field's logic, and the drop-down of the fields it compares.
    TQuickSearch* QuickSearch;
    QToolButton* BtnQuickFilterFlds;
    QSlider* tbThumbnailSlider;
    QAction* BtnThumbSize;
    QAction* BtnViewMap;
    QMenu* miSwitchDatabase;
    QMenu* ToolsMenu;
    QAction* ActionViews[3];
    QActionGroup* ViewButtons;
    QAction* ActionThumbModes[4];
    QAction* ActShowProperties;
    // "Show Photo Timeline": the date toolbar, kept in the ShowDateBar preference.
    QAction* ActViewDateBar;
    QAction* ActShowSaveLog;
    QAction* ActLoadScheme;
    QAction* ActTestRefresh;
    // Shown only where the system's photo printing wizard is present.
    QAction* ActPrintWithWindows;
    QLabel* StatusPanels[6];
    QProgressBar* Gauge;
    TFormObjectPropPicture* FormObjectPropPicture;
    // The quick-edit panels and the edit toolbar's buttons that open them.
    TFormEditKeywords* FormEditKeywords = nullptr;
    TFormAssignAlbums* FormAssignAlbums = nullptr;
    TFormAssignOtherFields* FormAssignOtherFields = nullptr;
    QAction* ActionAssignKeywords = nullptr;
    QAction* ActionAssignAlbums = nullptr;
    QAction* ActionAssignOther = nullptr;
    // The no-picture and multi-picture panes (FNonePane, FMultiPane), as pages of the stack.
    QWidget* FormNoObjectProp;
    QWidget* FormMultiObjectProp;
    TFormSaveLog* FormSaveLog = nullptr;
    // The album tree's actions and popup menu.
    TAlbumTreeActions* AlbumTreeActions = nullptr;
    // Every other command of the main window, its menus, toolbars and popups.
    TMainActions* MainActions = nullptr;
    QTimer* TimerPicDirCheck;
    // Whether a person clicked or typed before the start's one-time check gave the tree the focus.
    TFirstInputWatch* FirstInputWatch = nullptr;
    std::unique_ptr<QThread> ExtraFileTypesQuery;
    QTimer* TimerStatusBar;
    QTimer* TimerUpdateActiveSessions;
    TLibraryWriteWatch* LibraryWriteWatch;
    QTimer* TimerQuickSearch;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateLayout();
    void CreatePropertyPanes();
    // The picture pane's events and what it needs of the program; its preferences.
    void SetupPicturePane();
    // The property panes' links to the keyword selection, the calendar and the auto-add question.
    void ConnectPaneDialogs();
    // The three quick-edit panels and their actions on the edit toolbar.
    void SetupQuickEditPanels();
    // The dialogs made once and reused (sub-album, picture date), and what every dialog needs of
    // the main window: its prompter, the views' system filter and the album tree's rebuild.
    void SetupDialogServices();
    void ReleaseDialogServices();
    // The preview follows the preferences only when asked (start-up and a library switch).
    void LoadPicturePaneState(bool withPreview);
    void SavePicturePaneState();
    void CreateMenus();
    void CreateStatusBar();
    void CreateTimers();
    // OpenFileInViewer for the command line's file; a failure is reported, not raised.
    void OpenFileArgument(const QString& fileName);
    // The imaging layer's extra readable file types into the picture settings (and saved):
    // asked on a worker ExtraFileTypesDelayMs after the call, the answer taken on this thread.
    void TakeExtraFileTypes();
    void ApplyExtraFileTypes(const QString& extra);
    void RestoreWindowPosition();
    void SaveWindowPosition();
    void ArrangeForView(int index);
    using TShutdownStep = std::pair<const char*, std::function<void()>>;
    std::vector<TShutdownStep> FirstShutdownSteps();
    void RunShutdownStep(const QString& name, const std::function<void()>& step, const QString& logPrefix,
                         bool header);

    std::shared_ptr<TLibraryPrompter> FPrompter;
    TFormObjectPropNone* FNonePane = nullptr;
    TFormObjectPropMultiPics* FMultiPane = nullptr;
    QStringList FArgs;
    TMainFrameView* FViews[3] = {nullptr, nullptr, nullptr};
    bool FPropertiesHiddenByMap = false;
    // The last splitter sizes whose property pane width was accepted.
    QList<int> FAcceptedSplit;
};

extern TFormMainFrm* FormMainFrm;

Q_DECLARE_METATYPE(TDbHistoryEntry)
