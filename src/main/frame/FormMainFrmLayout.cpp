// The main window's layout, view switching, property pane, thumbnail size and window state.
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/thumbnails/ThumbnailDisplay.h"
#include "Library/Utils/system/LibRegistry.h"
#include "admin/AmPrefs.h"
#include "controls/timeline/SelTime.h"
#include "dialogs/properties/ObjectPropPicture.h"
#include "dialogs/slideshow/SlideShow.h"
#include "dialogs/viewer/PicFullScn.h"
#include "main/albumview/AlbumView.h"
#include "main/baseview/BaseView.h"
#include "main/baseview/QuickSearch.h"
#include "main/commands/PrefsLink.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"
#include "main/frame/ObjectPropMultiPics.h"
#include "main/frame/ObjectPropNone.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Bounds of the thumbnail slider. tbThumbnailSliderChange also clamps the custom size range to
// them, so changing one here moves both the control and the sizes it can produce.
constexpr int kSliderMin = 75;
constexpr int kSliderMax = 275;
constexpr int kDateBarHeight = 44;
// Indexed by thumbnail mode, 0 to 3. CreateLayout takes entry 2 as the button's first caption;
// later captions come from the texts of ActionThumbModes.
const char* const kThumbModeNames[] = {"Small", "Medium", "Large", "Custom"};
// The order must match the view indices, because CreateLayout stores entry i in ActionViews[i] and
// ArrangeForView checks the button with the same index it uses for FViews.
const char* const kViewActions[] = {"ActionChangeViewAlbums", "ActionChangeViewDevices",
                                    "ActionChangeViewExplorer"};

// The colour schemes, as style sheets; the first is the platform's own look.
const char* const kSchemeSheets[] = {
    "",
    "QMainWindow, QToolBar { background: #dfe8f6; }",
    "QMainWindow, QToolBar { background: #e7eef9; } QToolBar { border-bottom: 1px solid #9db9e6; }",
    "QMainWindow, QToolBar { background: #c3daf9; }",
    "QMainWindow, QToolBar { background: #d6e4c2; }",
    "QMainWindow, QToolBar { background: #e3e3ea; }",
    "QMainWindow, QToolBar { background: #ececec; }",
    "QMainWindow, QToolBar { background: #d5e2f6; }",
    "QMainWindow, QToolBar { background: #e4dcef; }",
    "QMainWindow, QToolBar { background: #dce6f2; }",
};

} // namespace

// Builds the widgets from the centre outwards: first the splitter with the view stack and the
// property pane, then the tool bars in display order. It only creates and connects; which bars
// show is decided later by ArrangeForView and ApplyShowDateBar.
void TFormMainFrm::CreateLayout() {
    // Sized first because the splitter sizes below are computed from width().
    resize(1100, 720);
    // Created before the tool bars because the view buttons are looked up in it by name and the
    // Fill calls below go through it.
    MainActions = new TMainActions(*this);
    pcfMain = new QStackedWidget(this);
    pcfMain->setObjectName(QStringLiteral("pcfMain"));
    PanelRHS = new QWidget(this);
    PanelRHS->setObjectName(QStringLiteral("PanelRHS"));
    pcfObjectProperty = new QStackedWidget(PanelRHS);
    (new QVBoxLayout(PanelRHS))->addWidget(pcfObjectProperty);
    PanelRHS->layout()->setContentsMargins(0, 0, 0, 0);
    AdvSplitterProperties = new QSplitter(Qt::Horizontal, this);
    AdvSplitterProperties->setObjectName(QStringLiteral("AdvSplitterProperties"));
    AdvSplitterProperties->setHandleWidth(5);
    AdvSplitterProperties->addWidget(pcfMain);
    AdvSplitterProperties->addWidget(PanelRHS);
    // Only the view stack takes up extra width when the window grows; the property pane keeps the
    // width it was given.
    AdvSplitterProperties->setStretchFactor(0, 1);
    // At the starting width of 1100 this gives the views 883 pixels and the property pane 217.
    AdvSplitterProperties->setSizes({width() - 217, 217});
    // A drag is checked as it happens: an accepted pane width is remembered in FAcceptedSplit, a
    // refused one puts the splitter back to the last accepted sizes. Setting the sizes from code
    // does not emit splitterMoved, so the reset does not call this handler again.
    connect(AdvSplitterProperties, &QSplitter::splitterMoved, this, [this] {
        // sizes[1] is the property pane, the second widget added to the splitter. value() gives 0
        // instead of failing if the entry is missing.
        const QList<int> sizes = AdvSplitterProperties->sizes();
        if (AcceptPropertyWidth(sizes.value(1))) {
            FAcceptedSplit = sizes;
        } else if (!FAcceptedSplit.isEmpty()) {
            AdvSplitterProperties->setSizes(FAcceptedSplit);
        }
    });
    setCentralWidget(AdvSplitterProperties);

    SetupPicturePane();
    CreatePropertyPanes();
    ConnectPaneDialogs();

    tbViewBtns = addToolBar(QStringLiteral("Views"));
    tbViewBtns->setObjectName(QStringLiteral("tbViewBtns"));
    tbViewBtns->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // One view is shown at a time; a view's button is enabled once the view is placed.
    ViewButtons = new QActionGroup(this);
    ViewButtons->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (int index = 0; index < 3; ++index) {
        ActionViews[index] = MainActions->Action(QLatin1String(kViewActions[index]));
        tbViewBtns->addAction(ActionViews[index]);
        ActionViews[index]->setCheckable(true);
        ActionViews[index]->setEnabled(false);
        ViewButtons->addAction(ActionViews[index]);
    }
    ToolbarActions = addToolBar(QStringLiteral("Actions"));
    ToolbarActions->setObjectName(QStringLiteral("ToolbarActions"));
    MainActions->FillActionToolbar();
    ToolbarFilter = addToolBar(QStringLiteral("Filter"));
    ToolbarFilter->setObjectName(QStringLiteral("ToolbarFilter"));
    ToolbarFilter->addWidget(new QLabel(QStringLiteral("  Search"), ToolbarFilter));
    EditQuickSearch = new QLineEdit(ToolbarFilter);
    EditQuickSearch->setObjectName(QStringLiteral("EditQuickSearch"));
    EditQuickSearch->setMaximumWidth(180);
    ToolbarFilter->addWidget(EditQuickSearch);
    QuickSearch = new TQuickSearch(EditQuickSearch, this);
    // The view is looked up on each call rather than stored, so the quick search follows a view
    // switch without being told.
    QuickSearch->CurrentView = [this] { return GetCurrentBaseView(); };
    EditQuickSearch->addAction(QuickSearch->ClearButton(), QLineEdit::TrailingPosition);
    BtnQuickFilterFlds = new QToolButton(ToolbarFilter);
    BtnQuickFilterFlds->setObjectName(QStringLiteral("BtnQuickFilterFlds"));
    BtnQuickFilterFlds->setArrowType(Qt::DownArrow);
    BtnQuickFilterFlds->setToolTip(QStringLiteral("Fields to search"));
    BtnQuickFilterFlds->setPopupMode(QToolButton::InstantPopup);
    BtnQuickFilterFlds->setMenu(QuickSearch->BtnQuickFilterFlds());
    ToolbarFilter->addWidget(BtnQuickFilterFlds);
    MainActions->FillFilterToolbar();
    BtnThumbSize = ToolbarFilter->addAction(QLatin1String(kThumbModeNames[2]));
    tbThumbnailSlider = new QSlider(Qt::Horizontal, ToolbarFilter);
    tbThumbnailSlider->setObjectName(QStringLiteral("tbThumbnailSlider"));
    // The range is set before valueChanged is connected. A new slider stands at 0, so this moves
    // it to 75 and emits a change; with the connection already made, that would count as a user's
    // move and switch to the custom mode.
    tbThumbnailSlider->setRange(kSliderMin, kSliderMax);
    tbThumbnailSlider->setSingleStep(5);
    tbThumbnailSlider->setPageStep(5);
    tbThumbnailSlider->setTickInterval(5);
    tbThumbnailSlider->setTickPosition(QSlider::TicksBelow);
    tbThumbnailSlider->setMaximumWidth(160);
    tbThumbnailSlider->setToolTip(QStringLiteral("Change size of displayed thumbnails"));
    ToolbarFilter->addWidget(tbThumbnailSlider);
    connect(tbThumbnailSlider, &QSlider::valueChanged, this,
            [this](int position) { tbThumbnailSliderChange(position); });
    // The edit bar gets a row of its own: beside the filter bar the window's usual width leaves
    // its controls no room.
    addToolBarBreak();
    ToolbarEdit = addToolBar(QStringLiteral("Edit"));
    ToolbarEdit->setObjectName(QStringLiteral("ToolbarEdit"));
    // The quick edit panels are set up between the two fill calls, so keep the three in this
    // order: items join a tool bar in the order they are added.
    MainActions->FillEditToolbarStart();
    SetupQuickEditPanels();
    MainActions->FillEditToolbarEnd();
    addToolBarBreak();
    ToolbarDate = addToolBar(QStringLiteral("Date"));
    ToolbarDate->setObjectName(QStringLiteral("ToolbarDate"));
    SelTimePic = new TSelTime(ToolbarDate);
    SelTimePic->setObjectName(QStringLiteral("SelTimePic"));
    SelTimePic->SetAllDatesBtn(true);
    SelTimePic->SetDisplayBorder(false);
    SelTimePic->setMinimumHeight(kDateBarHeight);
    SelTimePic->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ToolbarDate->addWidget(SelTimePic);
    // The date change goes to whichever view is current at that moment; with no view placed it is
    // dropped.
    connect(SelTimePic, &TSelTime::OnChangedDates, this, [this](QObject*) {
        if (TMainFrameView* view = GetCurrentBaseView()) {
            view->SelTimePicChangedDates();
        }
    });
}

void TFormMainFrm::CreateMenus() {
    MainActions->BuildMenus();
    ActShowSaveLog->setVisible(false);
    SetupDebugMode();
}

// Creates the panes for no picture and for several pictures and wires their buttons to the current
// view. They join the pane stack later, in SetupObjectPropertyForms.
void TFormMainFrm::CreatePropertyPanes() {
    FNonePane = new TFormObjectPropNone(this);
    FMultiPane = new TFormObjectPropMultiPics(this);
    // The same two objects under a second pair of members: the F members are used for calls
    // specific to the pane's class, the Form members where any widget will do.
    FormNoObjectProp = FNonePane;
    FormMultiObjectProp = FMultiPane;
    // Copied into each handler below, since the handlers outlive this method. It gives null when
    // no view is placed or the view is not a TFormBaseView, and the handlers then do nothing.
    const auto currentView = [this] { return dynamic_cast<TFormBaseView*>(GetCurrentBaseView()); };
    connect(FNonePane, &TFormObjectPropNone::SelectAllClicked, this, [currentView] {
        if (TFormBaseView* view = currentView()) {
            view->OnSelectAll();
        }
    });
    connect(FNonePane, &TFormObjectPropNone::SelectNewClicked, this, [currentView] {
        if (TFormBaseView* view = currentView()) {
            view->OnSelectNew();
        }
    });
    connect(FNonePane, &TFormObjectPropNone::HidePropertiesClicked, this, [this] { HideObjectProperties(); });
    connect(FMultiPane, &TFormObjectPropMultiPics::HidePropertiesClicked, this,
            [this] { HideObjectProperties(); });
    // One publishing rule for every window: the view's.
    FMultiPane->ChangePublishedValue = [currentView](TPict& pict, int mode) {
        if (TFormBaseView* view = currentView()) {
            view->ChangePublishedValue(pict, mode);
        }
    };
}

// Gives null while CurViewIndex is outside 0 to 2, and also when that slot has no view yet, so
// callers must test the result.
TMainFrameView* TFormMainFrm::GetCurrentBaseView() const {
    return CurViewIndex >= 0 && CurViewIndex <= 2 ? FViews[CurViewIndex] : nullptr;
}

// Null when the album slot is empty or holds a view of another class; dynamic_cast accepts a null
// pointer.
TMainFrameAlbumView* TFormMainFrm::AlbumView() const {
    return dynamic_cast<TMainFrameAlbumView*>(FViews[viewAlbum]);
}

// Can be called more than once: a form already in the stack is not added again. The single-picture
// form ends up in front each time.
void TFormMainFrm::SetupObjectPropertyForms() {
    for (QWidget* form :
         {static_cast<QWidget*>(FormObjectPropPicture), FormNoObjectProp, FormMultiObjectProp}) {
        if (pcfObjectProperty->indexOf(form) < 0) {
            pcfObjectProperty->addWidget(form);
        }
    }
    pcfObjectProperty->setCurrentWidget(FormObjectPropPicture);
}

// Brings a form to the front of the property stack. Returns true only if another form was in front
// before, which ShowMultiPicProperties passes on to its pane.
bool TFormMainFrm::SetActivePropertyForm(QWidget* form) {
    form->setVisible(true);
    if (pcfObjectProperty->currentWidget() == form) {
        return false;
    }
    // Edits still pending in the multi-picture pane are applied while it is still the current
    // page, before the stack turns to another form.
    if (pcfObjectProperty->currentWidget() == FMultiPane) {
        FMultiPane->ApplyPendingEdits();
    }
    pcfObjectProperty->setCurrentWidget(form);
    return true;
}

void TFormMainFrm::ShowNoObjectProperties(const QString& message) {
    SetActivePropertyForm(FormNoObjectProp);
    FNonePane->ShowMessage(message, CurViewIndex == viewDevice);
}

// The pane is brought forward before it gets its pictures, because ShowPics is told whether it has
// just become current or is only getting another selection.
void TFormMainFrm::ShowMultiPicProperties(const std::vector<TPict*>& picts, TCvIndexFile* library) {
    const bool becameCurrent = SetActivePropertyForm(FMultiPane);
    FMultiPane->ShowPics(picts, library, becameCurrent);
}

// Pane and menu check mark are set together here and in HideObjectProperties. ArrangeForView hides
// the pane directly instead, so the check mark keeps the user's choice while the map is shown.
void TFormMainFrm::ShowObjectProperties() {
    PanelRHS->setVisible(true);
    ActShowProperties->setChecked(true);
}

void TFormMainFrm::HideObjectProperties() {
    PanelRHS->setVisible(false);
    ActShowProperties->setChecked(false);
}

void TFormMainFrm::SetTreeVisible(bool visible) {
    CvGuard("FormMainFrm.SetTreeVisible: ", [&] {
        // Stored even when there is no album view to act on, since SaveCurrentState writes this
        // value to the preferences.
        TreeVisible = visible;
        if (auto* albums = dynamic_cast<TFormAlbumView*>(FViews[viewAlbum])) {
            visible ? albums->ShowTree() : albums->HideTree();
        }
    });
}

// Switches the window to another view. Pending property edits are applied and the quick search is
// cleared even if the switch is then refused for a bad index, an empty slot or the view already
// shown. With force, the current view is set up again, which LoadCurrentState needs at the start.
void TFormMainFrm::ChangeDisplayMode(int index, bool force) {
    CvGuard(" Error in FormMainFrm.ChangeDisplayMode: ", [&] {
        ApplyPropertyChanges();
        TMainFrameView* old = GetCurrentBaseView();
        // The switch needs a view to leave, so CurViewIndex must already point to a placed view
        // before the first call, forced or not.
        if (!old) {
            return;
        }
        // Read before the old view is left, so that the new view can open with its divider at the
        // same place. A position of 0 or less is not carried over.
        const int splitPos = old->GetSplitterPos();
        QuickSearch->ClearBeforeViewSwitch(*old);
        if (index < 0 || index > 2 || !FViews[index] || (!force && index == CurViewIndex)) {
            return;
        }
        const bool busy = index == viewExplorer;
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        // A forced call for the same index skips this, because the view is not being hidden.
        if (index != CurViewIndex) {
            old->OnHidingView();
        }
        // Set before OnDisplay and the steps after it, because GetCurrentBaseView reads this index
        // and must give the new view from here on.
        CurViewIndex = index;
        TMainFrameView* view = FViews[index];
        view->OnDisplay();
        ArrangeForView(index);
        if (splitPos > 0) {
            view->SetSplitterPos(splitPos);
        }
        if (index == viewAlbum && AlbumView()) {
            AlbumView()->CheckForFirstScan();
        }
        if (AmPrefs) {
            ApplyShowDateBar();
        }
        pcfMain->setCurrentWidget(view->Form());
        view->FormShow();
        view->OnSelectionChange(nullptr);
        // The status bar shows the retrieval of the view shown.
        WatchBackgroundStatus();
        RefreshSortButton();
        MainActions->RequestUpdate();
        if (busy) {
            QApplication::restoreOverrideCursor();
        }
    });
}

// Sets which tool bars and panes go with a view. The device view loses the filter and edit bars;
// map mode in the album view loses the action, filter and edit bars and the property pane.
void TFormMainFrm::ArrangeForView(int index) {
    const bool mapMode = index == viewAlbum && AlbumView() && AlbumView()->IsMapMode();
    // isHidden is used rather than isVisible because it tells only whether the pane itself was
    // hidden. isVisible is also false while the main window is not on screen yet.
    if (mapMode && !PanelRHS->isHidden()) {
        // Remembers that the map, not the user, hid the pane. It is shown again on a switch to a
        // view other than the album view, and SaveCurrentState still stores it as shown.
        FPropertiesHiddenByMap = true;
        PanelRHS->setVisible(false);
    } else if (index != viewAlbum && FPropertiesHiddenByMap) {
        FPropertiesHiddenByMap = false;
        PanelRHS->setVisible(true);
    }
    // The map button stays disabled until the album view's map mode is part of the program.
    ActionViews[index]->setChecked(true);
    ToolbarActions->setVisible(!mapMode);
    ToolbarFilter->setVisible(index != viewDevice && !mapMode);
    // Outside the watch folders the explorer shows its own pictures' tool bar: nothing there
    // is edited before it is imported.
    auto* explorer = index == viewExplorer ? dynamic_cast<TFormBaseView*>(FViews[viewExplorer]) : nullptr;
    const bool browsing = explorer && explorer->IsOutsideWatchFolders();
    ToolbarEdit->setVisible(index != viewDevice && !mapMode && !browsing);
}

// Restores the view, filters, thumbnail size, property pane and quick search from the preferences.
// The view comes first because ChangeThumbnailSize and the splitter step act on the current view.
void TFormMainFrm::LoadCurrentState() {
    try {
        if (!AmPrefs) {
            return;
        }
        if (Parms.DiscMode) {
            ChangeDisplayMode(viewAlbum, true);
        } else {
            int last = AmPrefs->LastView;
            // Falls back to the album view for a stored index out of range, such as 5, for a view
            // that is not placed, and when a slide show is to start.
            if (last < 0 || last > 2 || Parms.StartSlideShow || !FViews[last]) {
                last = viewAlbum;
            }
            SetTreeVisible(AmPrefs->ShowTree);
            // Forced because the stored view may be the one CurViewIndex already names; without
            // force the call would return before setting it up.
            ChangeDisplayMode(last, true);
            if (last == viewAlbum && AlbumView()) {
                AlbumView()->SelectPath(AmPrefs->AVSelectedPath);
            }
        }
        if (FViews[viewAlbum]) {
            FViews[viewAlbum]->SetFilterText(AmPrefs->CurAVFilter);
        }
        if (FViews[viewExplorer]) {
            FViews[viewExplorer]->SetFilterText(AmPrefs->CurEXPFilter);
        }
        ChangeThumbnailSize(AmPrefs->ThumbMode);
        AmPrefs->ShowObjectProp ? ShowObjectProperties() : HideObjectProperties();
        LoadPicturePaneState(true);
        if (!AmPrefs->QuickFilter.isEmpty()) {
            EditQuickSearch->setText(AmPrefs->QuickFilter);
            TimerQuickSearchTimer();
        }
        // Done after ChangeDisplayMode, which copies the divider position of the view being left
        // and would otherwise replace the stored one.
        if (TMainFrameView* view = GetCurrentBaseView(); view && AmPrefs->MainSplitPos > 0) {
            view->SetSplitterPos(AmPrefs->MainSplitPos);
        }
    } catch (const std::exception& e) {
        AddToLog(" Error in FormMainFrm.LoadCurrentState: " + ExceptionMessage(e));
    }
}

// The counterpart of LoadCurrentState. Nothing is written without preferences or an open library,
// or when the library is read-only.
void TFormMainFrm::SaveCurrentState() {
    try {
        if (!AmPrefs || !IsLibraryOpen() || LibraryDb->IsReadOnly()) {
            return;
        }
        // Saved ahead of the view test below, so a moved slider still leads to a save when no view
        // is current.
        if (SliderChanged) {
            AmPrefs->SaveIfWritable();
            SliderChanged = false;
        }
        TMainFrameView* view = GetCurrentBaseView();
        if (!view) {
            return;
        }
        AmPrefs->LastView = CurViewIndex;
        AmPrefs->ShowTree = TreeVisible;
        if (AlbumView()) {
            AmPrefs->AVSelectedPath = AlbumView()->GetSelectedPath();
        }
        if (auto* albums = dynamic_cast<TFormAlbumView*>(FViews[viewAlbum])) {
            AmPrefs->ExpandedNodes = albums->GetNodesExpanded();
            albums->SaveExpandedAlbumState();
        }
        if (FViews[viewAlbum]) {
            AmPrefs->CurAVFilter = FViews[viewAlbum]->GetFilterText();
        }
        if (FViews[viewExplorer]) {
            AmPrefs->CurEXPFilter = FViews[viewExplorer]->GetFilterText();
        }
        AmPrefs->ThumbMode = ThumbMode;
        // A pane hidden only by the map counts as shown; otherwise quitting in map mode would
        // leave it closed at the next start.
        AmPrefs->ShowObjectProp = !PanelRHS->isHidden() || FPropertiesHiddenByMap;
        SavePicturePaneState();
        // A width of 0 is not stored, so the last usable width stays in the preferences.
        if (PanelRHS->width() > 0) {
            AmPrefs->ObjectPropWidth = PanelRHS->width();
        }
        AmPrefs->QuickFilter = EditQuickSearch->text();
        AmPrefs->MainSplitPos = view->GetSplitterPos();
        AmPrefs->SaveIfWritable();
        // The window position goes to the registry of the computer in use, so it is left out when
        // running from a portable drive.
        if (!PortableDriveMode) {
            SaveWindowPosition();
        }
    } catch (...) {
        AddCaughtToLog(QStringLiteral(" Error in FormMainFrm.SaveCurrentState: "));
    }
}

// Left, Top, Width and Height are the restored window's inner (client) rectangle, written and read
// as such: mixing it with the frame's position moved the window down by the title bar each start.
void TFormMainFrm::RestoreWindowPosition() {
    const QString key = GetAppRegistryKey();
    const int w = ReadRegistryInteger(HKEY_CURRENT_USER, key, QStringLiteral("Width"), 0);
    const int h = ReadRegistryInteger(HKEY_CURRENT_USER, key, QStringLiteral("Height"), 0);
    // Missing values read as 0 and fail this test, as do sizes of 100 or less; the window then
    // keeps the size it has, such as the 1100 by 720 from CreateLayout.
    if (w > 100 && h > 100) {
        setGeometry(ReadRegistryInteger(HKEY_CURRENT_USER, key, QStringLiteral("Left"), 0),
                    ReadRegistryInteger(HKEY_CURRENT_USER, key, QStringLiteral("Top"), 0), w, h);
    }
    if (ReadRegistryBool(HKEY_CURRENT_USER, key, QStringLiteral("Maximized"), false)) {
        // Only noted here; this method does not maximise the window itself.
        ShowMaximised = true;
    }
}

void TFormMainFrm::SaveWindowPosition() {
    const QString key = GetAppRegistryKey();
    // normalGeometry gives the rectangle the window returns to when no longer maximised. Saving
    // the current geometry would store the full-screen size as the normal one.
    const QRect inner = normalGeometry();
    WriteRegistryInteger(HKEY_CURRENT_USER, key, QStringLiteral("Left"), inner.x());
    WriteRegistryInteger(HKEY_CURRENT_USER, key, QStringLiteral("Top"), inner.y());
    WriteRegistryInteger(HKEY_CURRENT_USER, key, QStringLiteral("Width"), inner.width());
    WriteRegistryInteger(HKEY_CURRENT_USER, key, QStringLiteral("Height"), inner.height());
    WriteRegistryBool(HKEY_CURRENT_USER, key, QStringLiteral("Maximized"), isMaximized());
}

// Applies a thumbnail mode to the menu, the current view, the slider and the button caption.
// Without a view nothing changes, not even ThumbMode.
void TFormMainFrm::ChangeThumbnailSize(int mode) {
    TMainFrameView* view = GetCurrentBaseView();
    if (!view) {
        return;
    }
    ThumbMode = mode;
    // Only the lookups use the clamped value: mode 7 checks entry 3, while ThumbMode and the view
    // receive 7 as given.
    const int slot = std::clamp(mode, 0, 3);
    for (int i = 0; i < 4; ++i) {
        ActionThumbModes[i]->setChecked(i == slot);
    }
    view->OnChangeThumbnailSize(mode);
    // setValue calls tbThumbnailSliderChange at once if the position changes. The flag makes that
    // call stop after the tooltip; without it, choosing a fixed mode would turn straight into mode
    // 3.
    SettingSlider = true;
    if (ThumbnailDisplays[std::size_t(slot)]) {
        tbThumbnailSlider->setValue(ThumbnailDisplays[std::size_t(slot)]->tWidth);
    }
    SettingSlider = false;
    SetupThumbnailState();
}

void TFormMainFrm::SetupThumbnailState() {
    CvGuard("FormMainFrm.SetupThumbnailState: ",
            [&] { BtnThumbSize->setText(ActionThumbModes[std::clamp(ThumbMode, 0, 3)]->text()); });
}

// Runs for both a user's move and a move made by ChangeThumbnailSize. The tooltip is updated in
// either case; only a user's move switches to mode 3 and resizes the thumbnails.
void TFormMainFrm::tbThumbnailSliderChange(int position) {
    // The size thumbnails are created at, 180 without preferences. Positions above it add the note
    // to the tooltip that they are shown larger than created.
    const int created = AmPrefs ? AmPrefs->ThumbSize : 180;
    tbThumbnailSlider->setToolTip(
        position > created
            ? QStringLiteral("Change size of displayed thumbnails\r\n(Currently larger than created)")
            : QStringLiteral("Change size of displayed thumbnails"));
    if (SettingSlider) {
        return;
    }
    SliderChanged = true;
    ThumbMode = 3;
    if (TThumbnailDisplay* custom = ThumbnailDisplays[3]) {
        custom->tDispAuto = true;
        // The custom size may vary by 5 either way within the slider's range. Position 180 gives
        // 175 to 185, width 180 and height 165; position 75 gives 75 to 80, since the lower end is
        // held at 75.
        custom->tMinSize = std::max(position - 5, kSliderMin);
        custom->tMaxSize = std::min(position + 5, kSliderMax);
        custom->tWidth = position;
        custom->tHeight = position - 15;
    }
    if (TMainFrameView* view = GetCurrentBaseView()) {
        view->OnChangeThumbnailSize(3);
    }
    SetupThumbnailState();
}

// Fills a request from the preferences. Without preferences the request is left as it came.
void TFormMainFrm::ConfigureHttp(THttpRequest& request) {
    CvGuard(" Error in FormMainFrm.ConfigureHttp: ", [&] {
        if (!AmPrefs) {
            return;
        }
        // The preference says whether the proxy is disabled, while the request is passed the
        // opposite, hence the negation.
        request.SetProxySettings(AmPrefs->ProxyAuto, !AmPrefs->ProxyDisable, AmPrefs->ProxyPort,
                                 AmPrefs->ProxyHost);
        request.SetRetryCount(AmPrefs->NumRetries);
        if (AmPrefs->DebugHttp) {
            // Made private before the first line: the log shows requests of the user's account.
            QFile log(HttpLogFileName);
            QDir().mkpath(QFileInfo(HttpLogFileName).absolutePath());
            // Append mode creates a missing log and keeps the lines of an existing one. The file
            // closes again when this block ends, and the request gets only its name.
            if (log.open(QIODevice::Append)) {
                log.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            }
            request.LogFileName = HttpLogFileName;
        }
    });
}

// Passes changed preferences on to the window's parts. The picture pane and the resize method are
// updated even without a current view; the open dialogs, tools menu, status bar and date bar only
// with one.
void TFormMainFrm::OnPrefsChanged() {
    if (!AmPrefs) {
        return;
    }
    LoadPicturePaneState(false);
    ThumbnailResizeMethod = AmPrefs->SmoothThumbnails ? 6 : 0;
    if (TMainFrameView* view = GetCurrentBaseView()) {
        view->OnPrefsChanged();
        if (FormSlideShow) {
            FormSlideShow->OnPrefsChanged();
        }
        if (FormPicFullScn) {
            FormPicFullScn->OnPrefsChanged();
        }
        RefreshToolsb(ToolsMenu, ToolsMenuFixedItems);
        // A portable drive keeps the status bar visible whatever the preference says.
        statusBar()->setVisible(AmPrefs->ShowStatusBar || PortableDriveMode);
        ApplyShowDateBar();
    }
    MainActions->RequestUpdate();
}

void TFormMainFrm::StartSlideShow() {
    CvGuard("StartSlideShow Failed: ", [&] {
        auto* view = dynamic_cast<TFormBaseView*>(GetCurrentBaseView());
        // Without a picture index file in the view the request is ignored.
        if (view && view->GetPicIndexFile()) {
            view->StartSlideShow(view->ShownPicts(), view->GetCurrentAudioFile());
        }
    });
}

void TFormMainFrm::DisplayPrefs(const QString& startPage) {
    // The dialog is reached through a function that may be unset; the preferences are applied
    // again only when it returns true.
    if (Commands.DisplayPrefs && Commands.DisplayPrefs(startPage)) {
        OnPrefsChanged();
    }
}

void TFormMainFrm::TooltipsChanged() {
    if (ShuttingDown) {
        return;
    }
    if (auto* view = dynamic_cast<TFormBaseView*>(GetCurrentBaseView())) {
        view->SetupThumbView();
        if (AmPrefs) {
            AmPrefs->SaveIfWritable();
        }
    }
}

// Clears the view's filter and the quick search together. The actions are updated even if one of
// the two steps throws.
void TFormMainFrm::ActionClearFilterExecute() {
    try {
        if (auto* view = dynamic_cast<TFormBaseView*>(GetCurrentBaseView())) {
            view->ClearFilter();
        }
        // The quick search goes with the filter, also when no filter was set.
        QuickSearch->ClearQuickSearch();
    } catch (...) {
        AddCaughtToLog(QStringLiteral(" Error in FormMainFrm.ActionClearFilterExecute: "));
    }
    MainActions->RequestUpdate();
}

void TFormMainFrm::EditPic(TPict* pict) {
    MainActions->EditPic(pict);
}

void TFormMainFrm::UpdateEditToolbar() {
    MainActions->UpdateEditToolbar();
}

void TFormMainFrm::RefreshSortButton() {
    MainActions->RefreshSortButton();
}

// Missing preferences count as off. The bar and its check mark are set from one value so that they
// cannot disagree.
void TFormMainFrm::ApplyShowDateBar() {
    const bool on = AmPrefs && AmPrefs->ShowDateBar;
    ToolbarDate->setVisible(on);
    ActViewDateBar->setChecked(on);
}

void TFormMainFrm::ShowErrorBox(const QString& text) {
    QMessageBox::critical(this, QStringLiteral("Error"), text, QMessageBox::Ok);
}

// Selects a style sheet by index. There are ten, so 0 to 9 are used as given, and a negative
// number or 10 and above falls back to the platform's look.
void TFormMainFrm::SetupScheme(int scheme) {
    CvGuard("FormMainFrm.SetupScheme: ", [&] {
        const int count = int(std::size(kSchemeSheets));
        setStyleSheet(QLatin1String(kSchemeSheets[scheme >= 0 && scheme < count ? scheme : 0]));
    });
}

// Reads DebugMode once, so it has to be called again after the flag changes.
void TFormMainFrm::SetupDebugMode() {
    ActLoadScheme->setVisible(DebugMode);
    ActTestRefresh->setVisible(DebugMode);
}

void TFormMainFrm::OpenDriveInDeviceView(const QString& drive) {
    // The device view keeps the drive to open; without one there is nothing to show it in.
    if (FViews[viewDevice]) {
        FViews[viewDevice]->OpenInView(drive, QString());
        // Forced because the device view may already be showing; it then still goes through its
        // display steps and takes up the drive set just before.
        ChangeDisplayMode(viewDevice, true);
    }
}

void TFormMainFrm::OpenDeviceInDeviceView(const QString& device) {
    if (FViews[viewDevice]) {
        FViews[viewDevice]->OpenInView(QString(), device);
        ChangeDisplayMode(viewDevice, true);
    }
}

// Rebuilds the tools part of a menu: the first keep entries stay, everything after them is
// removed, and one item per entry in Tools is added.
void TFormMainFrm::RefreshToolsb(QMenu* menu, int keep) {
    CvGuard(" Error in FormMainFrm.RefreshToolsb: ", [&] {
        // This list is a copy taken before the loop, so removing actions from the menu does not
        // shift the positions still to be visited.
        const QList<QAction*> actions = menu->actions();
        for (qsizetype i = keep; i < actions.size(); ++i) {
            menu->removeAction(actions[i]);
            // The menu's own items go; a command's action placed there lives on elsewhere.
            if (actions[i]->parent() == menu) {
                delete actions[i];
            }
        }
        for (int index = 0; index < int(Tools.size()); ++index) {
            // addAction makes the menu the item's parent, which is how the next refresh knows it
            // may delete it. The index is copied into the handler, so the menu must be refreshed
            // when the order of Tools changes.
            QAction* item =
                menu->addAction(Tools[std::size_t(index)].Name, this, [this, index] { OnToolClick(index); });
            item->setData(index);
            // Digit 3 gives Ctrl+3; a digit of 0 or less means no shortcut.
            if (Tools[std::size_t(index)].Digit > 0) {
                item->setShortcut(
                    QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + Tools[std::size_t(index)].Digit)));
            }
        }
        // A menu without items is hidden rather than left empty.
        menu->menuAction()->setVisible(!menu->actions().isEmpty());
    });
}

void TFormMainFrm::OnToolClick(int toolIndex) {
    try {
        // The index is tested again at the click, because Tools may have become shorter since the
        // menu was built.
        if (!GetCurrentBaseView() || toolIndex < 0 || toolIndex >= int(Tools.size())) {
            return;
        }
        RunToolOnFiles(*this, toolIndex, SelectedFiles ? SelectedFiles() : QStringList());
    } catch (const std::exception& e) {
        AddToLog(" Error in FormMainFrm.OnToolClick: " + ExceptionMessage(e));
    }
}

namespace {
// Also false for a null widget, so callers can pass on the result of focusWidget or a failed cast
// without a test.
bool IsEditControl(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget);
}
} // namespace

// Takes the remembered shortcuts away while the user types in a text field on a keyboard other
// than US English, and gives them back once either condition ends. British English counts as
// other, because the territory must match too.
void TFormMainFrm::CheckInternationalKeyboard() {
    const QLocale locale = KeyboardLocale ? KeyboardLocale() : QGuiApplication::inputMethod()->locale();
    const bool usEnglish =
        locale.language() == QLocale::English && locale.territory() == QLocale::UnitedStates;
    const bool typing = IsEditControl(QApplication::focusWidget());
    if (!usEnglish && typing) {
        // Keys are read only on the first pass. A second pass would read the shortcuts already
        // emptied and overwrite the saved keys, leaving nothing to restore.
        if (!ShortcutsRemoved) {
            // Bound by reference so that the keys are stored in the list itself, not in a copy.
            for (auto& [action, keys] : RememberedShortcuts) {
                keys = action->shortcut();
                action->setShortcut(QKeySequence());
            }
            ShortcutsRemoved = true;
        }
    } else if (ShortcutsRemoved) {
        for (const auto& [action, keys] : RememberedShortcuts) {
            action->setShortcut(keys);
        }
        ShortcutsRemoved = false;
    }
}

// Handles only the event Qt sends before it tries a key as a shortcut, and only with the
// international keyboard preference on. It returns false on every path, so the event is still
// delivered.
bool TFormMainFrm::FormShortCut(QObject* target, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride || !AmPrefs || !AmPrefs->EnableInternationalKeyboards) {
        return false;
    }
    if (!IsEditControl(qobject_cast<QWidget*>(target))) {
        return false;
    }
    event->accept(); // the key goes to the field, not to a shortcut
    return false;
}

bool TFormMainFrm::eventFilter(QObject* watched, QEvent* event) {
    // The result is not needed: accepting the event inside is the whole effect, and the base class
    // decides whether it is filtered.
    FormShortCut(watched, event);
    return QMainWindow::eventFilter(watched, event);
}
