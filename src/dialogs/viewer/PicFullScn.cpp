// The viewer's window: its toolbar, pages, thumbnail strip, bars, docked pane, commands and menu.
#include "dialogs/viewer/PicFullScn.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"
#include "controls/ALStatusBar.h"
#include "controls/CvHtmlMemo.h"
#include "controls/RatingChanger.h"
#include "controls/viewer/PicViewer.h"
#include "dialogs/DialogServices.h"
#include "dialogs/properties/ObjectPropPicture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

// The constructor does not set this pointer; the destructor clears it when it names the window
// being destroyed.
TFormPicFullScn* FormPicFullScn = nullptr;

TFormPicFullScn::TFormPicFullScn(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FormPicFullScn"));
    setWindowTitle(QStringLiteral("Display Picture"));
    FormCreate();
}

TFormPicFullScn::~TFormPicFullScn() {
    // Both steps share one try, so if freeing the player throws, CleanUp is skipped and the
    // failure is logged. An exception leaving a destructor would end the program.
    try {
        FreeVideoPlayer();
        CleanUp();
    } catch (const std::exception& e) {
        AddToLog("PicFullScn.FormDestroy failed: " + ExceptionMessage(e));
    }
    // Compared first, so destroying one window does not clear a pointer that already names
    // another.
    if (FormPicFullScn == this) {
        FormPicFullScn = nullptr;
    }
}

// The middle three quarters of the screen, with an eighth left free on each side: 1920 x 1080
// gives left 240, top 135, width 1440 and height 810.
QRect TFormPicFullScn::DefaultWindowedBounds(const QSize& screen) {
    const int left = screen.width() / 8;
    const int top = screen.height() / 8;
    return {left, top, 7 * screen.width() / 8 - left, 7 * screen.height() / 8 - top};
}

// The order of the steps matters. CreateActions comes first because the toolbar and the menu look
// their commands up by name. CreateToolbar makes cbZoom and CreatePages makes Viewer, and both
// must exist before the event filters are installed at the end.
void TFormPicFullScn::FormCreate() {
    CvGuard("PicFullScn.FormCreate failed: ", [&] {
        setMinimumWidth(MinWidth);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        CreateActions();
        CreateToolbar();
        outer->addWidget(DockTopToolbar);
        Splitter = new QSplitter(Qt::Horizontal, this);
        Splitter->setObjectName(QStringLiteral("AdvSplitterObjProperties"));
        // Keeps a pane from being dragged down to zero width.
        Splitter->setChildrenCollapsible(false);
        Notebook1 = new QStackedWidget(Splitter);
        Notebook1->setObjectName(QStringLiteral("Notebook1"));
        CreatePages();
        PanelRHS = new QWidget(Splitter);
        PanelRHS->setObjectName(QStringLiteral("PanelRHS"));
        auto* rhs = new QVBoxLayout(PanelRHS);
        rhs->setContentsMargins(0, 0, 0, 0);
        // The pane lives as long as the window; its edits come back through the write-back.
        Pane = new TFormObjectPropPicture(PanelRHS);
        rhs->addWidget(Pane);
        Pane->OnSaveChanges = [this](TPict* pict, bool write, bool smart) {
            OnPaneSaveChanges(pict, write, smart);
        };
        // A failure while redrawing the caption bars is logged here, so it does not run back into
        // the pane that reported the edit.
        Pane->OnUserChangedSomething = [this](TPict*, bool) {
            try {
                UpdateCaptionBars();
            } catch (const std::exception& e) {
                AddToLog("PicFullScn.OnPaneUserChange: " + ExceptionMessage(e));
            }
        };
        // Host is read at each call rather than now, so a callback connected after construction is
        // found. Without one the library counts as writable.
        Pane->IsLibraryReadOnly = [this] { return Host.IsLibraryReadOnly && Host.IsLibraryReadOnly(); };
        Pane->PropertiesShown = [this] { return PanelRHS->isVisible(); };
        Pane->FullScreenViewerVisible = [this] { return isVisible(); };
        Pane->HideProperties = [this] { ClosePictureProperties(); };
        PanelRHS->hide();
        // The page area takes the extra width when the window grows; the pane keeps its own.
        Splitter->setStretchFactor(0, 1);
        connect(Splitter, &QSplitter::splitterMoved, this, [this] {
            // A new width is taken only inside (150, 500); anything else snaps back.
            const int width = PanelRHS->width();
            if (width <= 150 || width >= 500) {
                // A drag to 120 gives 151 and one to 640 gives 499; in a splitter 1000 wide the
                // first leaves 849 for the pages. setSizes does not emit splitterMoved, so this
                // handler does not call itself.
                const int keep = std::clamp(width, 151, 499);
                Splitter->setSizes({Splitter->width() - keep, keep});
            }
        });
        outer->addWidget(Splitter, 1);
        StatusBar = new TALStatusBar(this);
        StatusBar->setObjectName(QStringLiteral("StatusBar"));
        for (int width : {60, 80, 120, 120, 50}) {
            auto* panel = new QLabel(StatusBar);
            panel->setMinimumWidth(width);
            // The value 50 doubles as the mark of the last panel, which gets the stretch and fills
            // the rest of the bar. Another panel of width 50 would stretch as well.
            StatusBar->addWidget(panel, width == 50 ? 1 : 0);
        }
        outer->addWidget(StatusBar);
        TimerDisplay = new QTimer(this);
        // Fires once per start. Starting it again within the 10 ms restarts the wait, so a quick
        // run of requests ends in one TimerDisplayTimer call.
        TimerDisplay->setSingleShot(true);
        TimerDisplay->setInterval(10);
        connect(TimerDisplay, &QTimer::timeout, this, [this] {
            try {
                TimerDisplayTimer();
            } catch (const std::exception& e) {
                AddToLog(ExceptionMessage(e));
            }
        });
        CreateMenu();
        SetupZoomList();
        FZoom = 1.0;
        // With no primary screen 1280 x 800 is assumed, which gives a window of 960 x 600 at (160,
        // 100).
        FWindowedBounds = DefaultWindowedBounds(
            QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1280, 800));
        // Sets the flag without changing the window's state; BtnRestore passes the opposite of
        // this flag to SetWindowMode.
        FFullScreen = true;
        installEventFilter(this);
        Viewer->installEventFilter(this);
        // The drop-down list is a widget of its own, so a filter on the window or on the combo box
        // would not see its events.
        cbZoom->view()->installEventFilter(this);
    });
}

// The one place where commands are made: it names the action, gives it a shortcut if there is one,
// and wraps its run in error handling. The window owns the action, and FActions lists it for
// Action to find.
QAction* TFormPicFullScn::AddAction(const QString& name, const QString& caption, const QKeySequence& key,
                                    const std::function<void()>& run) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    // run and name are captured by value; both parameters are references that end with this call,
    // long before the action is triggered.
    connect(action, &QAction::triggered, this, [run, name] {
        // Nothing may be thrown out through Qt's signal delivery, so a failed command is logged
        // under its name and shown to the user.
        try {
            run();
        } catch (const std::exception& e) {
            AddToLog("PicFullScn." + name + "Execute failed: " + ExceptionMessage(e));
            ShowDialogError(ExceptionMessage(e));
        }
    });
    // Attached to the window itself, so the shortcut keeps working while the toolbar is hidden and
    // the menu closed.
    addAction(action);
    FActions.push_back(action);
    return action;
}

// Finds a command by its object name and gives null for an unknown one. Callers mostly use the
// result without a test, so renaming a command means changing each lookup of it too.
QAction* TFormPicFullScn::Action(const QString& name) const {
    for (QAction* action : FActions) {
        if (action->objectName() == name) {
            return action;
        }
    }
    return nullptr;
}

// The lambdas run when a command is triggered, not now, which is why they may use StatusBar,
// PanelRHS, Viewer and others that FormCreate makes later.
void TFormPicFullScn::CreateActions() {
    // Viewing commands.
    AddAction("ActionNextImage", "Next Image", Qt::Key_PageDown, [this] { OnNextPicture(); });
    AddAction("ActionPreviousImage", "Previous Image", Qt::Key_PageUp, [this] { OnPreviousPicture(); });
    AddAction("ActionEscape", "Close", Qt::Key_Escape, [this] { CloseShow(); });
    AddAction("ActionZoomIn", "Zoom In", QKeySequence("Ctrl+I"), [this] { ZoomIn(); });
    AddAction("ActionZoomOut", "Zoom Out", QKeySequence("Ctrl+O"), [this] { ZoomOut(); });
    AddAction("ActionZoom100", "100 %", QKeySequence("Ctrl+U"), [this] { Zoom100(); });
    AddAction("ActionFillScreen", "Fit to screen", QKeySequence("Ctrl+F"), [this] { FillScreen(); });
    // One command both starts and ends the region selection, depending on the mouse mode the
    // viewer is in at that moment.
    QAction* region = AddAction("ActionZoomRegion", "Zoom to region", QKeySequence("Ctrl+Z"),
                                [this] { Viewer->MouseMode() == pvmZoomSelect ? EndZoom() : StartZoom(); });
    region->setCheckable(true);
    AddAction("ActionRefreshDisplay", "Refresh", Qt::Key_F5, [this] { RefreshCurPic(); });
    // Goes by whether the pane is visible, whereas ActionToggleProps below goes by the stored
    // preference.
    QAction* props =
        AddAction("ActionToggleProperties", "Show Properties", QKeySequence("Ctrl+Return"),
                  [this] { PanelRHS->isVisible() ? ClosePictureProperties() : ShowPictureProperties(); });
    props->setToolTip(QStringLiteral("Display or hide picture properties"));
    QAction* toggleProps = AddAction("ActionToggleProps", "Picture Properties", {}, [this] {
        // The preference is read before it is flipped: set means the pane is to close now.
        Prefs.ShowFSObject ? ClosePictureProperties() : ShowPictureProperties();
        FlipPreference(Prefs.ShowFSObject);
    });
    toggleProps->setCheckable(true);
    const char* tabs[] = {"ActionShowGeneralTab", "ActionShowFileTab", "ActionShowMetaTab",
                          "ActionShowAlbumTab"};
    // The position in these lists is the page number given to ShowPage, so names and keys must
    // keep the order of the pane's pages. The empty key leaves the album tab without a shortcut.
    const char* tabKeys[] = {"Ctrl+Alt+G", "Ctrl+Alt+I", "Ctrl+Alt+M", ""};
    for (int page = 0; page < 4; ++page) {
        AddAction(tabs[page], tabs[page], QKeySequence(tabKeys[page]), [this, page] {
            ShowPictureProperties();
            Pane->ShowPage(page, true);
        });
    }
    QAction* status = AddAction("ActionToggleStatusBar", "Status Bar", QKeySequence("Ctrl+Q"), [this] {
        // The bar is switched first and the preference copied from the result. isVisible is false
        // for children of a hidden window, so this counts on the viewer being on screen.
        StatusBar->setVisible(!StatusBar->isVisible());
        Prefs.ShowFSStatus = StatusBar->isVisible();
        SavePrefs();
    });
    QAction* toolbar = AddAction("ActionToggleToolbar", "Tool Bar", QKeySequence("Ctrl+W"), [this] {
        DockTopToolbar->setVisible(!DockTopToolbar->isVisible());
        Prefs.ShowFSToolbar = DockTopToolbar->isVisible();
        SavePrefs();
    });
    QAction* caption = AddAction("ActionToggleCaption", "Caption", QKeySequence("Ctrl+N"), [this] {
        FlipPreference(Prefs.DispCaptionBar);
        UpdateCaptionBars();
    });
    QAction* thumbs = AddAction("ActionToggleThumbs", "Thumbnails", {}, [this] {
        // FlipPreference catches a failed save, so the strip follows the new value even then.
        FlipPreference(Prefs.FSShowThumbnails);
        PanelThumbs->setVisible(Prefs.FSShowThumbnails);
    });
    for (QAction* a : {status, toolbar, caption, thumbs}) {
        a->setCheckable(true);
    }

    // Picture commands.
    AddAction("ActionEditImage", "Edit Image", QKeySequence("Ctrl+Alt+F"), [this] {
        FixCurImage();
    })->setToolTip(QStringLiteral("Crop, fix red-eye, rotate, adjust brightness, etc."));
    AddAction("ActionPrint", "Print", QKeySequence("Ctrl+P"), [this] {
        PrintCurImage();
    })->setToolTip(QStringLiteral("Print Image"));
    // These have no caption of their own: the Tools submenu makes separate items that carry the
    // tools' names and call RunTool with the same digit.
    for (int digit = 1; digit <= 9; ++digit) {
        AddAction("ActionTool" + QString::number(digit), QString(),
                  QKeySequence("Ctrl+" + QString::number(digit)), [this, digit] { RunTool(digit); });
    }
    const char* publish[] = {"ActionPublishNone", "ActionPublishPublic", "ActionPublishPrivate"};
    for (int mode = 0; mode < 3; ++mode) {
        // Adding the mode to Key_F6 gives F6, F7 and F8 for modes 0, 1 and 2.
        AddAction(publish[mode], publish[mode], QKeySequence(Qt::Key_F6 + mode),
                  [this, mode] { ChangePublish(mode); });
    }
    for (int rating = 0; rating <= 5; ++rating) {
        QAction* a = AddAction("ActionRating" + QString::number(rating),
                               rating == 0 ? QStringLiteral("Unrated") : "Rating " + QString::number(rating),
                               QKeySequence("Alt+" + QString::number(rating)), [this, rating] {
                                   // The pane's pending edits go first, written at once.
                                   ApplyPaneFinalChanges();
                                   ChangeRating(rating);
                               });
        a->setCheckable(true);
        // Added in rising order, so the index in the list equals the rating; UpdateRatingMenu
        // depends on that.
        FRatingActions.push_back(a);
    }
    AddAction("ActionEditCopy", "Copy", QKeySequence("Ctrl+C"), [this] { CopyFileToClipboard(); });
    AddAction("ActionCopyImage", "Copy Image", {}, [this] { CopyImageToClipboard(); });
    AddAction("ActionDeletePic", "Delete Picture", QKeySequence("Ctrl+Del"), [this] { DeleteCurrentPic(); });
    AddAction("ActionRemoveFromGroup", "Remove From Album/Group", QKeySequence("Shift+Del"),
              [this] { RemoveCurrentPicFromGroup(); });
    // The codes passed to RotateCurPic do not follow the order of the commands: 0 is right, 1
    // left, 2 vertical and 3 horizontal.
    AddAction("ActionRotateRight", "Rotate Right", QKeySequence("Ctrl+Alt+R"), [this] { RotateCurPic(0); });
    AddAction("ActionRotateLeft", "Rotate Left", QKeySequence("Ctrl+Alt+L"), [this] { RotateCurPic(1); });
    AddAction("ActionFlipHoriz", "Flip Horizontal", QKeySequence("Ctrl+Alt+H"), [this] { RotateCurPic(3); });
    AddAction("ActionFlipVertical", "Flip Vertical", QKeySequence("Ctrl+Alt+V"), [this] { RotateCurPic(2); });
    AddAction("ActionSendEmail", "Send E-Mail", QKeySequence("Ctrl+E"), [this] { SendEmail(); });
    AddAction("ActionStartSlideShow", "Start slideshow", {}, [this] { StartSlideShow(); });
    FPanelActions[pnKeywords] = AddAction("ActionAssignKeywords", "Keywords", QKeySequence("Ctrl+K"),
                                          [this] { TogglePanel(pnKeywords); });
    FPanelActions[pnAlbums] = AddAction("ActionAssignAlbums", "Albums", QKeySequence("Ctrl+Alt+A"),
                                        [this] { TogglePanel(pnAlbums); });
    FPanelActions[pnOther] = AddAction("ActionAssignOther", "Additional", QKeySequence("Ctrl+Alt+O"),
                                       [this] { TogglePanel(pnOther); });
    // Each slot is used without a null test, so a further panel constant needs its action assigned
    // above.
    for (QAction* a : FPanelActions) {
        a->setCheckable(true);
    }
    AddAction("ActionAssignLocation", "Location", QKeySequence("Ctrl+G"), [this] { ShowMapLocation(); });
    AddAction("ActionHidden", "Hidden", {}, [this] {
        // Qt flips the check mark before it emits triggered, so isChecked already gives the state
        // the user asked for.
        SetHidden(Action("ActionHidden")->isChecked());
    })->setCheckable(true);
    AddAction("ActionViewWithDefault", "View with Default", {}, [this] { DisplayWithDefaultViewer(); });
}

// Needs the commands from CreateActions. The toolbar holds the same action objects as the menu, so
// enabling or checking one shows in both places.
void TFormPicFullScn::CreateToolbar() {
    DockTopToolbar = new QWidget(this);
    DockTopToolbar->setObjectName(QStringLiteral("DockTopToolbar"));
    DockTopToolbar->setFixedHeight(27);
    auto* row = new QHBoxLayout(DockTopToolbar);
    row->setContentsMargins(0, 0, 0, 0);
    ToolbarEdit = new QToolBar(DockTopToolbar);
    ToolbarEdit->setObjectName(QStringLiteral("ToolbarEdit"));
    ToolbarEdit->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolbarEdit->addAction(Action("ActionPreviousImage"));
    ToolbarEdit->addAction(Action("ActionNextImage"));
    ToolbarEdit->addAction(Action("ActionStartSlideShow"));
    cbZoom = new QComboBox(ToolbarEdit);
    cbZoom->setObjectName(QStringLiteral("cbZoom"));
    cbZoom->setFixedWidth(150);
    cbZoom->setMaxVisibleItems(12);
    cbZoom->setToolTip(QStringLiteral("Change display zoom"));
    // A combo box with the focus would take the arrow keys to change its entry; without it the
    // keys stay with the viewer.
    cbZoom->setFocusPolicy(Qt::NoFocus);
    // addWidget returns the action that stands for the combo box on the toolbar. Showing or hiding
    // the combo has to go through this action, because the toolbar manages the widget's visibility
    // itself.
    FImageTools[0] = ToolbarEdit->addWidget(cbZoom);
    FImageTools[1] = Action("ActionZoomIn");
    FImageTools[2] = Action("ActionZoomOut");
    FImageTools[3] = Action("ActionZoomRegion");
    ToolbarEdit->addAction(FImageTools[1]);
    ToolbarEdit->addAction(FImageTools[2]);
    ToolbarEdit->addAction(FImageTools[3]);
    ToolbarEdit->addAction(Action("ActionToggleProperties"));
    FImageTools[4] = Action("ActionPrint");
    ToolbarEdit->addAction(FImageTools[4]);
    ToolbarEdit->addSeparator();
    FImageTools[5] = Action("ActionEditImage");
    ToolbarEdit->addAction(FImageTools[5]);
    ToolbarEdit->addAction(Action("ActionAssignKeywords"));
    ToolbarEdit->addAction(Action("ActionAssignLocation"));
    ToolbarEdit->addAction(Action("ActionAssignAlbums"));
    ToolbarEdit->addAction(Action("ActionAssignOther"));
    // The stars sit on the right-hand bar, which the row never squeezes: on a screen narrower
    // than the whole edit bar they would go into its overflow and be out of sight.
    auto* rhs = new QToolBar(DockTopToolbar);
    rhs->setObjectName(QStringLiteral("TBXToolbarRHS"));
    RatingChangerFullScn = new TRatingChanger(rhs);
    RatingChangerFullScn->setObjectName(QStringLiteral("RatingChangerFullScn"));
    RatingChangerFullScn->setToolTip(QStringLiteral("Click on stars to change rating"));
    rhs->addWidget(RatingChangerFullScn);
    auto* blank = new QWidget(rhs);
    blank->setFixedWidth(8);
    rhs->addWidget(blank);
    connect(RatingChangerFullScn, &TRatingChanger::OnRatingChange, this, [this] {
        try {
            ChangeRating(RatingChangerFullScn->Rating());
        } catch (const std::exception& e) {
            ShowDialogError(ExceptionMessage(e));
        }
    });
    // The stretch gives the edit bar the width that the right-hand bar leaves over.
    row->addWidget(ToolbarEdit, 1);
    // Kept at the dock's right end by the layout.
    BtnRestore = new QPushButton(QStringLiteral("Restore"), rhs);
    BtnRestore->setObjectName(QStringLiteral("BtnRestore"));
    BtnRestore->setToolTip(QStringLiteral("Restore"));
    BtnRestore->setFocusPolicy(Qt::NoFocus);
    rhs->addWidget(BtnRestore);
    rhs->addAction(Action("ActionEscape"));
    connect(BtnRestore, &QPushButton::clicked, this, [this] { SetWindowMode(!FFullScreen); });
    row->addWidget(rhs);
    // The toolbar makes these buttons itself, so they can be reached only once the actions are on
    // it. A command added to the bar later is not covered by this loop.
    for (QAction* a : ToolbarEdit->actions()) {
        if (QWidget* button = ToolbarEdit->widgetForAction(a)) {
            button->setFocusPolicy(Qt::NoFocus);
        }
    }
}

// The order of the page calls fixes the indexes in Notebook1: picture 0, video 1, archive 2, start
// 3, PDF 4 and the unused strip page 5. A page put in between would shift those after it.
void TFormPicFullScn::CreatePages() {
    const auto page = [this](const QString& name) {
        auto* w = new QWidget(Notebook1);
        w->setObjectName(name);
        w->setAutoFillBackground(true);
        Notebook1->addWidget(w);
        auto* box = new QVBoxLayout(w);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        return w;
    };
    // The bars start hidden and take no room in the page's layout until they are shown.
    const auto bar = [](QWidget* parent, const QString& name, bool readOnly) {
        auto* memo = new TCvHtmlMemo(parent);
        memo->setObjectName(name);
        memo->SetReadOnly(readOnly);
        memo->hide();
        return memo;
    };
    QWidget* image = page(QStringLiteral("ImageBox"));
    // Made before the viewer, so the vertical layout puts the strip above the picture.
    CreateStrip(image);
    Viewer = new TPicViewer(image);
    Viewer->setObjectName(QStringLiteral("Viewer"));
    Viewer->hide();
    image->layout()->addWidget(Viewer);
    // page() gives each page a QVBoxLayout, which makes the cast valid. The viewer gets the spare
    // height while strip and bars keep theirs.
    static_cast<QVBoxLayout*>(image->layout())->setStretchFactor(Viewer, 1);
    HtmlPicCaption = bar(image, QStringLiteral("HtmlPicCaption"), true);
    HtmlPicFilename = bar(image, QStringLiteral("HtmlPicFilename"), false);
    image->layout()->addWidget(HtmlPicCaption);
    image->layout()->addWidget(HtmlPicFilename);
    connect(Viewer, &TPicViewer::OnZoomSelected, this,
            [this](const QRect& rect) { OnViewerZoomSelected(rect); });
    connect(Viewer, &TPicViewer::OnMouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
                if (button == Qt::RightButton) {
                    UpdateActions();
                    // popup returns at once, unlike exec, so the viewer's mouse handler is not
                    // held up while the menu is open.
                    pmEditFullScn->popup(QCursor::pos());
                }
            });

    QWidget* video = page(QStringLiteral("VideoBox"));
    auto* videoHost = new QWidget(video);
    videoHost->setObjectName(QStringLiteral("VideoHost"));
    videoHost->setLayout(new QVBoxLayout);
    videoHost->layout()->setContentsMargins(0, 0, 0, 0);
    video->layout()->addWidget(videoHost);
    static_cast<QVBoxLayout*>(video->layout())->setStretchFactor(videoHost, 1);
    HtmlVideoCaption = bar(video, QStringLiteral("HtmlVideoCaption"), true);
    HtmlVideoFilename = bar(video, QStringLiteral("HtmlVideoFilename"), false);
    video->layout()->addWidget(HtmlVideoCaption);
    video->layout()->addWidget(HtmlVideoFilename);

    QWidget* archive = page(QStringLiteral("PanelArchive"));
    // page() has given this page a layout too, but its children are placed by hand. They get no
    // position here, so code that shows the page has to set one.
    delete archive->layout();
    PanelArchivedImage = new QWidget(archive);
    PanelArchivedImage->setObjectName(QStringLiteral("PanelArchivedImage"));
    PanelArchivedImage->setFixedSize(150, 150);
    ImageArchived = new QLabel(PanelArchivedImage);
    ImageArchived->setObjectName(QStringLiteral("ImageArchived"));
    ImageArchived->setGeometry(0, 0, 150, 150);
    ImageArchived->setAlignment(Qt::AlignCenter);
    lbArchiveMsg = new QLabel(archive);
    lbArchiveMsg->setObjectName(QStringLiteral("lbArchiveMsg"));
    lbArchiveMsg->installEventFilter(this);

    page(QStringLiteral("PanelStartup"));
    QWidget* pdf = page(QStringLiteral("PDFBox"));
    // Undoes the background fill that page() switches on.
    pdf->setAutoFillBackground(false);
    // Never shown: the strip lives on the image page.
    page(QStringLiteral("PanelThumbs"));
}

// The strip has a fixed height but no layout, and its children get sizes without positions. The
// filter on PanelThumbs lets the window see its resize events as well as its mouse events.
void TFormPicFullScn::CreateStrip(QWidget* page) {
    PanelThumbs = new QWidget(page);
    PanelThumbs->setObjectName(QStringLiteral("PanelThumbs"));
    PanelThumbs->setFixedHeight(80);
    PanelThumbs->installEventFilter(this);
    page->layout()->addWidget(PanelThumbs);
    const auto image = [this](const QString& name) {
        auto* label = new QLabel(PanelThumbs);
        label->setObjectName(name);
        label->setFixedSize(100, 75);
        label->setAlignment(Qt::AlignCenter);
        // QLabel has no clicked signal; the filter is how mouse events on the small pictures reach
        // the window.
        label->installEventFilter(this);
        return label;
    };
    const auto button = [this](const QString& name, const QString& caption, const QString& hint) {
        auto* b = new QPushButton(caption, PanelThumbs);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedWidth(60);
        return b;
    };
    ImgPrevThumb = image(QStringLiteral("ImgPrevThumb"));
    ImgNextThumb = image(QStringLiteral("ImgNextThumb"));
    BtnPrevThumb = button(QStringLiteral("BtnPrevThumb"), "Prev", "Display the previous picture");
    BtnNextThumb = button(QStringLiteral("BtnNextThumb"), "Next", "Display the next picture");
    BtnOptions = button(QStringLiteral("BtnOptions"), "Options", QString());
    LbCount = new QLabel(PanelThumbs);
    LbCount->setObjectName(QStringLiteral("LbCount"));
    LbCount->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    QFont bold = LbCount->font();
    bold.setBold(true);
    LbCount->setFont(bold);
    connect(BtnPrevThumb, &QPushButton::clicked, this, [this] { OnPreviousPicture(); });
    connect(BtnNextThumb, &QPushButton::clicked, this, [this] { OnNextPicture(); });
    connect(BtnOptions, &QPushButton::clicked, this, [this] {
        UpdateActions();
        pmEditFullScn->popup(BtnOptions->mapToGlobal(BtnOptions->rect().bottomRight()));
    });
}

// Runs after CreateActions, which fills both FActions and FRatingActions; a name missing there
// would put a null action into the menu.
void TFormPicFullScn::CreateMenu() {
    pmEditFullScn = new QMenu(this);
    pmEditFullScn->setObjectName(QStringLiteral("pmEditFullScn"));
    QMenu& m = *pmEditFullScn;
    for (const char* name : {"ActionEditCopy", "ActionCopyImage", "ActionDeletePic", "ActionRemoveFromGroup",
                             "ActionEditImage", "ActionHidden"}) {
        m.addAction(Action(name));
    }
    m.addSeparator();
    m.addAction(Action("ActionPrint"));
    m.addAction(Action("ActionSendEmail"));
    QMenu* transform = m.addMenu(QStringLiteral("Transform Picture"));
    for (const char* name :
         {"ActionRotateRight", "ActionRotateLeft", "ActionFlipHoriz", "ActionFlipVertical"}) {
        transform->addAction(Action(name));
    }
    QMenu* tools = m.addMenu(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("ToolsMenu"));
    // Rebuilt at each opening, so a change in the host's tools shows without a new menu. clear
    // also deletes the items made last time, since the submenu owns them.
    connect(tools, &QMenu::aboutToShow, this, [this, tools] {
        tools->clear();
        if (!Host.ToolEntries) {
            return;
        }
        for (const auto& [name, digit] : Host.ToolEntries()) {
            // The shortcut is the viewer's own command's; the item only names it.
            const QString key = digit >= 1 && digit <= 9 ? "\tCtrl+" + QString::number(digit) : QString();
            // Text after a tab is drawn in the shortcut column without registering a key; a second
            // action with Ctrl+3 would make that key ambiguous and neither would run. A digit
            // outside 1 to 9 shows the bare name but still goes to RunTool. The digit = digit form
            // copies the structured binding, which C++17 does not let a lambda capture directly.
            tools->addAction(name + key, this, [this, digit = digit] { RunTool(digit); });
        }
    });
    QMenu* rating = m.addMenu(QStringLiteral("Set Rating"));
    rating->setObjectName(QStringLiteral("TBXSubmenuItem3"));
    for (QAction* a : FRatingActions) {
        rating->addAction(a);
    }
    // The ratings are separate checkable actions, so a click flips just one mark; the refresh at
    // opening makes the marks agree with the picture again.
    connect(rating, &QMenu::aboutToShow, this, [this] { UpdateRatingMenu(); });
    m.addAction(Action("ActionViewWithDefault"));
    m.addSeparator();
    FToolbarsMenu = m.addMenu(QStringLiteral("Toolbars"));
    for (const char* name : {"ActionToggleStatusBar", "ActionToggleToolbar", "ActionToggleCaption",
                             "ActionToggleThumbs", "ActionToggleProps"}) {
        FToolbarsMenu->addAction(Action(name));
    }
    m.addAction(Action("ActionStartSlideShow"));
    // Kept as the anchor for the host's preferences item, which is inserted in front of this
    // separator.
    FToolbarAction = m.addSeparator();
    m.addAction(Action("ActionToggleProperties"));
    connect(pmEditFullScn, &QMenu::aboutToShow, this, [this] {
        // The main window's "Preferences..." follows "Start slideshow"; the host gives it after
        // the menu is made.
        if (Host.PreferencesAction && !pmEditFullScn->actions().contains(Host.PreferencesAction)) {
            // insertAction puts the item before the given action. The test above keeps it from
            // being inserted again at each opening.
            pmEditFullScn->insertAction(FToolbarAction, Host.PreferencesAction);
        }
        UpdateActions();
    });
}

// Without a callback the library counts as writable; the host is asked anew at each call.
bool TFormPicFullScn::Writable() const {
    return !(Host.IsLibraryReadOnly && Host.IsLibraryReadOnly());
}

// The Update handlers of the commands, run before the menu shows and after each display.
void TFormPicFullScn::UpdateActions() {
    try {
        TPict* pict = GetCurPic();
        const bool writable = Writable();
        const bool editable = Editable();
        for (const char* name : {"ActionPublishNone", "ActionPublishPublic", "ActionPublishPrivate",
                                 "ActionDeletePic", "ActionRemoveFromGroup", "ActionRotateRight",
                                 "ActionRotateLeft", "ActionFlipHoriz", "ActionFlipVertical"}) {
            Action(name)->setEnabled(writable);
        }
        for (QAction* a : FRatingActions) {
            a->setEnabled(writable);
        }
        // A command is offered only while the host has connected the callback behind it. Disabling
        // the action switches off its shortcut too, not just its button and menu item.
        Action("ActionEditImage")->setEnabled(writable && bool(Host.EditImage));
        Action("ActionPrint")->setEnabled(bool(Host.PrintPicture));
        Action("ActionSendEmail")->setEnabled(bool(Host.SendEmail));
        Action("ActionStartSlideShow")->setEnabled(bool(Host.StartSlideShow));
        Action("ActionAssignLocation")->setEnabled(editable && bool(Host.EditMapLocation));
        Action("ActionAssignKeywords")->setEnabled(editable && bool(Host.OpenPanel));
        // Opening the panel is not enough: the callback that takes over its result must be
        // connected too, as with the additional fields below.
        Action("ActionAssignAlbums")
            ->setEnabled(editable && bool(Host.OpenPanel) && bool(Host.ApplyAlbumPanel));
        Action("ActionAssignOther")
            ->setEnabled(editable && bool(Host.OpenPanel) && bool(Host.CopyOtherFields));
        for (int digit = 1; digit <= 9; ++digit) {
            Action("ActionTool" + QString::number(digit))->setEnabled(bool(Host.RunToolByShortcut));
        }
        Action("ActionViewWithDefault")->setEnabled(bool(Host.OpenWithDesktop));
        // setChecked does not emit triggered, so refreshing the marks does not run the commands.
        // Without a current picture the mark is cleared.
        Action("ActionHidden")->setChecked(pict && pict->hidden);
        Action("ActionToggleProps")->setChecked(Prefs.ShowFSObject);
        Action("ActionToggleCaption")->setChecked(Prefs.DispCaptionBar);
        Action("ActionToggleThumbs")->setChecked(Prefs.FSShowThumbnails);
        // These two marks come from the widgets' real visibility, not from the preferences, so an
        // update made while the window is hidden clears them.
        Action("ActionToggleStatusBar")->setChecked(StatusBar->isVisible());
        Action("ActionToggleToolbar")->setChecked(DockTopToolbar->isVisible());
    } catch (const std::exception& e) {
        // Update handlers only set states; the next update tries again.
        AddToLog("PicFullScn.UpdateActions: " + ExceptionMessage(e));
    }
}

void TFormPicFullScn::UpdateRatingMenu() {
    const bool writable = Writable();
    TPict* pict = GetCurPic();
    for (int rating = 0; rating <= 5; ++rating) {
        FRatingActions[std::size_t(rating)]->setEnabled(writable);
        // Without a picture no rating is ticked; otherwise the one equal to the picture's rating
        // is, with 0 for unrated.
        FRatingActions[std::size_t(rating)]->setChecked(pict && pict->GetRating() == rating);
    }
}

// Hands over the whole preference structure; without a host callback the changes last only as long
// as the window.
void TFormPicFullScn::SavePrefs() {
    if (Host.SavePrefs) {
        Host.SavePrefs(Prefs);
    }
}

// Expects a reference to a field of Prefs, because SavePrefs passes that structure on; a flag kept
// elsewhere would flip but not be saved.
void TFormPicFullScn::FlipPreference(bool& preference) {
    try {
        preference = !preference;
        SavePrefs();
    } catch (const std::exception& e) {
        // The preference holds the new value; only its saving failed.
        AddToLog("PicFullScn.FlipPreference: " + ExceptionMessage(e));
    }
}
