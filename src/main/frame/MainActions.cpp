// The main window's actions: made, placed in the menus and toolbars, and kept up to date.
#include "main/frame/MainActions.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/Branding.h"
#include "Library/Utils/system/LibShell.h"
#include "admin/AmPrefs.h"
#include "controls/RatingChanger.h"
#include "controls/grid/ThumbView.h"
#include "dialogs/properties/ObjectPropPicture.h"
#include "main/albumview/AlbumView.h"
#include "main/baseview/BaseView.h"
#include "main/explorer/ExplorerView.h"
#include "main/frame/FormMainFrm.h"
#include "main/startup/AppErrors.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

// The sort actions with their attribute, the sort button's caption and image index.
struct TSortEntry {
    // Doubles as the key into the action map, so the menus and RefreshSortButton find the action
    // again by this text. It has to match the name given to Make.
    const char* Name;
    const char* Caption;
    // Compared in RefreshSortButton with the low seven bits of the view's sort order, and handed
    // to SortExecute when the action is triggered.
    TPictAttrType Attribute;
    // The short text the sort button shows while this order is in force, such as "Seq." for the
    // entry captioned "Sort by Sequence".
    const char* Button;
};
// The order of the rows is the order of the items in the sort button's menu and in the Thumbnails
// menu, since both loop over this table. A new sort order needs a row here to get an action, a
// menu item and a button text.
const TSortEntry kSorts[] = {
    {"ActionSortDate", "Sort by Date", atPicDate, "Date"},
    {"ActionSortFilename", "Sort by Filename", atFilename, "Filename"},
    {"ActionSortSeq", "Sort by Sequence", atUserSeq, "Seq."},
    {"ActionSortFilesize", "Sort by Filesize", atFilesize, "Filesize"},
    {"ActionSortFileType", "Sort by Type", atFileType, "Type"},
    {"ActionSortFilePath", "Sort by Filepath", atFilePath, "Filepath"},
    {"ActionSortRating", "Sort by Rating", atRating, "Rating"},
    {"ActionSortFiledate", "Sort by Filedate", atFileDAte, "Filedate"},
};

// Indexed by TTooltipField, like the captions below and the fields in TooltipPref. The three lists
// must keep the order of the enum: index 4 is ttFilenameExt, "ActionTooltipExtension", "Filename
// Extension" and ToolFilenameExt. A value added to the enum needs an entry in each of them, or the
// last slot holds a null pointer.
const char* const kTooltipNames[ttCount] = {
    "ActionTooltipCaption",   "ActionTooltipComment",     "ActionTooltipKeywords",   "ActionTooltipFilename",
    "ActionTooltipExtension", "ActionTooltipPictureDate", "ActionTooltipDimensions", "ActionTooltipFiledate",
    "ActionTooltipFilesize",  "ActionTooltipAuthor",      "ActionTooltipCopyright"};
const char* const kTooltipCaptions[ttCount] = {
    "Caption",    "Comment",  "Keywords", "Filename", "Filename Extension", "Picture Date",
    "Dimensions", "Filedate", "Filesize", "Author",   "Copyright"};

// Maps a tooltip field to the preference behind it, so that the flag can be read or changed
// through one index. The pointer leads into prefs itself and is valid as long as prefs is. The
// index is not checked: field must lie between 0 and ttCount - 1.
bool* TooltipPref(TAmPrefs& prefs, int field) {
    bool* const fields[ttCount] = {&prefs.ToolCaptions,   &prefs.ToolComment,     &prefs.ToolKeywords,
                                   &prefs.ToolFilename,   &prefs.ToolFilenameExt, &prefs.ToolPicDate,
                                   &prefs.ToolDimensions, &prefs.ToolFiledate,    &prefs.ToolFilesize,
                                   &prefs.ToolAuthor,     &prefs.ToolCopyright};
    return fields[field];
}

// The container itself counts as inside. A null widget or container gives false, so callers may
// pass a focus widget or a grid that does not exist.
bool IsInside(const QWidget* widget, const QWidget* container) {
    return widget && container && (widget == container || container->isAncestorOf(widget));
}

} // namespace

// The main window is the QObject parent and so deletes this object. The order of the steps
// matters: the timers come before the connections that can start them, and the actions come before
// SetupBranding, which looks some of them up and uses them without a test. CreateViewActions also
// has to precede CreateLibraryActions, which looks up ActionLoadScheme.
TMainActions::TMainActions(TFormMainFrm& mainFrm) : QObject(&mainFrm), FMainFrm(mainFrm) {
    setObjectName(QStringLiteral("MainActions"));
    // Pasting into a widget goes through this callable member, which starts out with the default
    // delivery.
    DeliverPaste = [this](QWidget* target) { DeliverPasteDefault(target); };
    TimerUpdateActions = new QTimer(this);
    TimerUpdateActions->setSingleShot(true);
    // An interval of 0 fires once control is back in the event loop. Several requests made by one
    // handler therefore end in a single update, which sees the state the handler left behind.
    TimerUpdateActions->setInterval(0);
    connect(TimerUpdateActions, &QTimer::timeout, this, [this] { UpdateActions(); });
    TimerUpdateShopInfo = new QTimer(this);
    TimerUpdateShopInfo->setSingleShot(true);
    TimerUpdateShopInfo->setInterval(50);
    connect(TimerUpdateShopInfo, &QTimer::timeout, this, [this] { BuildShopMenus(); });
    CreatePictureActions();
    CreateViewActions();
    CreateOpeningActions();
    CreateLibraryActions();
    CreateDeviceAndShopActions();
    // Focus moves and clipboard changes change what cut, copy and paste can do.
    connect(qApp, &QApplication::focusChanged, this, [this] { RequestUpdate(); });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { RequestUpdate(); });
    SetupBranding();
}

// Gives null for a name that was never registered. Code that uses the result directly relies on
// the name being spelled as in Make, and AddAll would take the null for a separator.
QAction* TMainActions::Action(const QString& name) const {
    return FActions.value(name);
}

// Wraps a member function for the overload below. A null member pointer becomes an empty function,
// which leaves the action without a handler.
QAction* TMainActions::Make(const char* name, const QString& caption, void (TMainActions::*execute)()) {
    return Make(name, caption,
                execute ? std::function<void()>([this, execute] { (this->*execute)(); })
                        : std::function<void()>());
}

// Registers the action under its name in three ways: as object name, as key in FActions and on the
// main window. Names must be unique, since a second action of the same name would take the first
// one's place in the map. Both QString copies are made here, so name may point to a temporary.
QAction* TMainActions::Make(const char* name, const QString& caption, std::function<void()> execute) {
    // Parented to the main window: the shortcuts of actions outside the menus work there too.
    auto* action = new QAction(caption, &FMainFrm);
    // HideWaitingMenus passes this name to HookOfAction to learn which command entry the action
    // waits for. Items with an empty object name are treated there as present.
    action->setObjectName(QLatin1String(name));
    if (execute) {
        // Connected to triggered, not toggled: setChecked from an update changes the check mark
        // without running the command. With this object as context, the connection ends when it is
        // destroyed, so the captured pointers are not used afterwards.
        connect(action, &QAction::triggered, this, [execute = std::move(execute)] { execute(); });
    }
    FMainFrm.addAction(action);
    FActions.insert(QLatin1String(name), action);
    return action;
}

// The common frame of the command handlers. The body runs under PlainGuard with the handler's
// prefix; a std::exception that comes out of it is shown to the user as an error message. In both
// cases an update is requested afterwards, because a command that failed halfway may still have
// changed the selection or the library.
void TMainActions::Run(const char* prefix, const std::function<void()>& body) {
    try {
        PlainGuard(prefix, body);
    } catch (const std::exception& e) {
        FMainFrm.Prompter().ShowMessage(QStringLiteral("Error"), ExceptionMessage(e), true, false);
    }
    RequestUpdate();
}

// Null when no view is shown or when the current one is not a TFormBaseView. Handlers ask again at
// each call instead of keeping the pointer, since the view can change between two commands.
TFormBaseView* TMainActions::View() const {
    return dynamic_cast<TFormBaseView*>(FMainFrm.GetCurrentBaseView());
}

// Replaces the captions given at creation by those with the product name and web site of the
// branding record. The three actions must exist by now, as the lookups are not tested.
void TMainActions::SetupBranding() {
    PlainGuard("FormMainFrm.SetupBranding: ", [&] {
        const TBrandingRecord& branding = BrandingRecord();
        Action("ActionAbout")->setText("About " + branding.ProductName);
        Action("ActionCheckForUpdates")->setText(QStringLiteral("Check for updates"));
        Action("ActionViewCvWeb")->setText("View " + branding.WebSite + " website");
    });
}

// ---- Creating the actions -------------------------------------------------------------------------

void TMainActions::CreatePictureActions() {
    using A = TMainActions;
    const auto keys = [](QAction* action, const QKeySequence& key) { action->setShortcut(key); };
    // Make returns the new action, so the shortcut is set in the same statement. Each shortcut may
    // belong to one action of the window: Qt treats a key shared by two enabled actions as
    // ambiguous and triggers neither.
    keys(Make("ActionDeletePicture", "Delete Picture(s)", &A::DeletePictureExecute),
         Qt::CTRL | Qt::Key_Delete);
    keys(Make("ActionRemoveFromGroup", "Remove From Album/Group", &A::RemoveFromGroupExecute),
         Qt::SHIFT | Qt::Key_Delete);
    // A second action with the same handler, for the Edit menu, with a caption of its own. It
    // carries no shortcut, since sharing Shift+Delete with ActionRemoveFromGroup would make the
    // key ambiguous. The other names ending in Mi follow the same pattern.
    Make("ActionRemoveFromGroupMi", "Remove From Album", &A::RemoveFromGroupExecute);
    Make("ActionPicIsHidden", "Hidden", &A::PicIsHiddenExecute)->setCheckable(true);
    Make("ActionPictureProperties", "Picture Properties", &A::PicturePropertiesExecute);
    keys(Make("ActionSelectAll", "Select All", &A::SelectAllExecute), Qt::CTRL | Qt::Key_A);
    keys(Make("ActionUnselectAll", "Unselect All", &A::UnselectAllExecute), Qt::Key_F10);
    Make("ActionSelectNew", "Select New", &A::SelectNewExecute)->setToolTip("Select only new pictures");
    keys(Make("ActionEditCut", "Cut", &A::EditCutExecute), Qt::CTRL | Qt::Key_X);
    keys(Make("ActionEditCopy", "Copy", &A::EditCopyExecute), Qt::CTRL | Qt::Key_C);
    keys(Make("ActionCopyImage", "Copy Image", &A::CopyImageExecute), Qt::CTRL | Qt::ALT | Qt::Key_C);
    keys(Make("ActionEditPaste", "Paste", &A::EditPasteExecute), Qt::CTRL | Qt::Key_V);
    keys(Make("ActionRename", "Rename File...", &A::RenameExecute), Qt::CTRL | Qt::Key_R);
    const struct {
        const char* Name;
        const char* Caption;
        QKeySequence Key;
        int Code;
    } transforms[] = {{"ActionRotateRight", "Rotate Right", Qt::CTRL | Qt::ALT | Qt::Key_R, 0},
                      {"ActionRotateLeft", "Rotate Left", Qt::CTRL | Qt::ALT | Qt::Key_L, 1},
                      {"ActionFlipVert", "Flip Vertical", Qt::CTRL | Qt::ALT | Qt::Key_V, 2},
                      {"ActionFlipHoriz", "Flip Horizontal", Qt::CTRL | Qt::ALT | Qt::Key_H, 3}};
    for (const auto& t : transforms) {
        // The code is copied because the table is local to this function and gone by the time the
        // action is triggered. It is what TransformSelectedPics receives: 0 for right, 1 for left,
        // 2 for vertical and 3 for horizontal.
        const int code = t.Code;
        keys(Make(t.Name, t.Caption,
                  [this, code] {
                      Run("FormMainFrm.ActionTransformExecute: ", [&] {
                          if (TFormBaseView* view = View()) {
                              view->TransformSelectedPics(code);
                          }
                      });
                  }),
             t.Key);
    }
    Action("ActionFlipVert")->setToolTip("Flip picture vertically");
    Action("ActionFlipHoriz")->setToolTip("Flip picture horizontally");
    // Has no command of its own. Its enabled state is set by the rules, and ApplyLooks copies it
    // to the submenu titled "Transform Picture".
    Make("ActionSubMenuTransform", "Transform Picture", [] {});
    QAction* edit = Make("ActionEditImage", "Edit Image", &A::EditImageExecute);
    edit->setShortcut(Qt::CTRL | Qt::ALT | Qt::Key_F);
    edit->setToolTip("Modify the appearance of an image (crop, fix red-eye, enhance, etc)");
    Make("ActionEditImageMi", "Edit Image", &A::EditImageExecute);
    Make("ActionRevertToOrig", "Revert to Original", &A::RevertToOrigExecute);
    // The entry is tested at the click, not here, so it may be filled in after the actions are
    // made. While it is unset, the click does nothing.
    Make("ActionUndoFix", "Undo", [this] {
        if (FMainFrm.Commands.UndoFix) {
            FMainFrm.Commands.UndoFix();
        }
    });
    Make("ActionRedoFix", "Redo", [this] {
        if (FMainFrm.Commands.RedoFix) {
            FMainFrm.Commands.RedoFix();
        }
    });
    auto* ratings = new QActionGroup(this);
    // At most one rating is checked, and none may be: a selection without a single common rating
    // can be shown that way, which a strictly exclusive group would not let the user reach by
    // clicking.
    ratings->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int n = 0; n <= 5; ++n) {
        const QString caption = n == 0 ? QStringLiteral("Unrated") : QStringLiteral("Rating %1").arg(n);
        // The name and the shortcut are derived from n: for 3 they are "ActionSetRating3" and
        // Alt+3, as the digit keys follow each other from Qt::Key_0. The menus rebuild the same
        // names in their own loops from 0 to 5, so a change of the range has to be made there too.
        QAction* rating = Make(qPrintable(QStringLiteral("ActionSetRating%1").arg(n)), caption,
                               [this, n] { SetRating(n); });
        rating->setShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + n)));
        rating->setCheckable(true);
        ratings->addAction(rating);
    }
    Action("ActionSetRating0")->setChecked(true);
    const struct {
        const char* Name;
        const char* Caption;
        Qt::Key Key;
        const char* Hint;
    } publish[] = {{"ActionPublishNone", "Non Published", Qt::Key_F6, "Not shared on Corvane site"},
                   {"ActionPublishPublic", "Published - Public", Qt::Key_F7,
                    "Images are shared on Corvane and viewable without an invitation"},
                   {"ActionPublishPrivate", "Published - Private", Qt::Key_F8,
                    "Images are shared on Corvane website but only viewable with explicit invitation"}};
    // The position in the table is the mode handed to Publish: 0 none, 1 public, 2 private. The
    // lambda captures just this number, as the table does not outlive the function. The three
    // actions are not grouped here, so checking one does not uncheck the others by itself.
    for (int mode = 0; mode < 3; ++mode) {
        QAction* action = Make(publish[mode].Name, publish[mode].Caption, [this, mode] { Publish(mode); });
        action->setShortcut(publish[mode].Key);
        action->setToolTip(publish[mode].Hint);
        action->setCheckable(true);
    }
    keys(Make("ActionRegenThumbnails", "Regen Thumbnail(s)", &A::RegenThumbnailsExecute),
         Qt::CTRL | Qt::ALT | Qt::Key_U);
    Make("ActionResend", "Re-Send Selected", &A::ResendExecute);
    Make("ActionViewDefault", "View with Default", &A::ViewDefaultExecute);
    Make("ActionLocateInExplorer", "Locate in Explorer", &A::LocateInExplorerExecute);
    Make("ActionAddWatchFolderFromCurFolder", "Add watch folder", &A::AddWatchFolderFromCurFolderExecute);
    QAction* location = Make("ActionAssignLocation", "Location", &A::AssignLocationExecute);
    location->setShortcut(Qt::CTRL | Qt::Key_G);
    location->setToolTip("View or modify the GPS location of selected images");
    Make("ActionAssignLocationMi", "Assign Location", &A::AssignLocationExecute);
}

void TMainActions::CreateViewActions() {
    using A = TMainActions;
    // Builds the handler for a view switch. The index is that of TActionSnapshot::View, 0 album, 1
    // device, 2 explorer, and force goes through to ChangeDisplayMode: the ActionChangeView
    // actions pass true, ActionViewAll and ActionViewDevices pass false.
    const auto view = [this](int index, bool force) {
        return [this, index, force] {
            Run("FormMainFrm.ActionChangeViewExecute: ", [&] { FMainFrm.ChangeDisplayMode(index, force); });
        };
    };
    Make("ActionChangeViewAlbums", "My Photos", view(0, true))
        ->setToolTip("View all images in current library");
    Make("ActionChangeViewDevices", "Devices", view(1, true))
        ->setToolTip("View or Import images from scanners, cameras and other devices");
    Make("ActionChangeViewExplorer", "Explorer", view(2, true))
        ->setToolTip("View images in an Explorer mode");
    Make("ActionViewAll", "All Photos", view(0, false));
    Make("ActionViewDevices", "Devices", view(1, false));
    Make("ActionCameraConnect", "Connect", [this] {
        Run("FormMainFrm.ActionCameraConnectExecute: ", [&] {
            // Nothing happens without a view or when the device view is already shown, so a
            // repeated Connect does not rebuild it.
            if (View() && FMainFrm.CurViewIndex != TFormMainFrm::viewDevice) {
                FMainFrm.ChangeDisplayMode(TFormMainFrm::viewDevice, false);
                // Lets the events queued by the switch run before the command ends. Other
                // handlers, the update timer's among them, can therefore run inside this call.
                QCoreApplication::processEvents();
            }
        });
    });
    Make("ActionShowFullScn", "Full Screen", &A::ShowFullScnExecute)->setShortcut(Qt::Key_F3);
    QAction* play = Make("ActionStartSlideshow", "Play", &A::StartSlideshowExecute);
    play->setToolTip("Play slideshow of current images");
    // A step of 1 goes to the next image and -1 to the previous one. These handlers bypass Run and
    // so request no update themselves.
    const auto move = [this](int step) {
        return [this, step] {
            if (TFormBaseView* view = View()) {
                view->MoveCursor(step);
            }
        };
    };
    // The caption is empty, and the tooltip tells the user what the action does. The shortcut
    // works without a menu entry because Make adds the action to the main window.
    QAction* right = Make("ActionViewRight", QString(), move(1));
    right->setToolTip("Next Image");
    right->setShortcut(Qt::CTRL | Qt::Key_F10);
    QAction* left = Make("ActionViewLeft", QString(), move(-1));
    left->setToolTip("Previous Image");
    left->setShortcut(Qt::CTRL | Qt::Key_F9);
    Make("ActionToggleMapMode", "View Map", &A::ToggleMapModeExecute);
    QAction* map = Make("ActionViewMap", "View Map", [this] {
        Run("FormMainFrm.OpenMapMode: ", [&] { FMainFrm.Commands.OpenMapMode(); });
    });
    map->setShortcut(Qt::CTRL | Qt::ALT | Qt::Key_M);
    map->setToolTip("View pictures with assigned GPS locations on a map");
    QAction* thumbs = Make("ActionViewThumbnails", "View Thumbnails", [this] {
        Run("FormMainFrm.CloseMapMode: ", [&] { FMainFrm.Commands.CloseMapMode(); });
    });
    thumbs->setShortcut(Qt::CTRL | Qt::ALT | Qt::Key_T);
    thumbs->setToolTip("Close map mode (Display images as thumbnails)");
    QAction* tree = Make("ActionToggleTree", "Show Album Tree", &A::ToggleTreeExecute);
    tree->setShortcut(Qt::CTRL | Qt::Key_B);
    tree->setCheckable(true);
    QAction* status = Make("ActionViewStatusBar", "Show Status Bar", &A::ViewStatusBarExecute);
    status->setShortcut(Qt::CTRL | Qt::Key_Z);
    status->setCheckable(true);
    // Matches the snapshot's default for ShowStatusBar, so the mark is right before the first
    // update has run.
    status->setChecked(true);
    Make("ActionViewDateBar", "Show Photo Timeline", &A::ViewDateBarExecute)->setCheckable(true);
    QAction* preview = Make("ActionViewPreview", "Show Picture Preview", &A::ViewPreviewExecute);
    preview->setShortcut(Qt::CTRL | Qt::Key_Y);
    preview->setCheckable(true);
    QAction* properties =
        Make("ActionToggleObjectProperties", "Show Picture Properties", &A::ToggleObjectPropertiesExecute);
    properties->setShortcut(Qt::CTRL | Qt::Key_Return);
    properties->setCheckable(true);
    properties->setChecked(true);
    Make("ActionShowPicturePropertiesNoImage", "Show Picture Properties", &A::ToggleObjectPropertiesExecute);
    const char* const tabs[] = {"ActionSwitchToGeneralTab", "ActionSwitchToFileTab",
                                "ActionSwitchToMetadataTab"};
    const Qt::Key tabKeys[] = {Qt::Key_G, Qt::Key_I, Qt::Key_Z};
    for (int page = 0; page < 3; ++page) {
        Make(tabs[page], QString(), [this, page] {
            SwitchToTab(page);
        })->setShortcut(Qt::CTRL | Qt::ALT | tabKeys[page]);
    }
    Make("ActionShowHidden", "Show Hidden pictures", &A::ShowHiddenExecute)->setCheckable(true);
    Make("ActionShowArchivedRemoved", "Show old archived images", &A::ShowArchivedRemovedExecute)
        ->setCheckable(true);
    Make("ActionViewRecursive", "Show photos only in selected album", &A::ViewRecursiveExecute)
        ->setCheckable(true);
    QAction* filter = Make("ActionFilter", "Filter...", &A::FilterExecute);
    filter->setShortcut(Qt::CTRL | Qt::Key_F);
    filter->setToolTip("Display or edit active filter");
    QAction* clear =
        Make("ActionClearFilter", "Clear Filter", [this] { FMainFrm.ActionClearFilterExecute(); });
    clear->setShortcut(Qt::Key_F4);
    clear->setToolTip("Clear active filter (Display all images)");
    Make("ActionShowSystemFilter", "Show system filter", &A::ShowSystemFilterExecute);
    Make("ActionRefresh", "Refresh", &A::RefreshExecute)->setShortcut(Qt::Key_F5);
    // Checking one sort action unchecks the others, which RefreshSortButton relies on.
    // ActionSortAsc is left out of the group on purpose of its meaning: the direction combines
    // with each of the sort attributes.
    SortGroup = new QActionGroup(this);
    SortGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const TSortEntry& sort : kSorts) {
        const int attribute = sort.Attribute;
        QAction* action = Make(sort.Name, sort.Caption, [this, attribute] { SortExecute(attribute); });
        action->setCheckable(true);
        SortGroup->addAction(action);
    }
    Make("ActionSortAsc", "Sort ascending", &A::SortAscExecute)->setCheckable(true);
    Make("ActionReorderPics", "Reorder Pictures...", &A::ReorderPicsExecute);
    const char* const sizes[] = {"ActionSmallThumbs", "ActionMedThumbs", "ActionLargeThumbs",
                                 "ActionXLargeThumbs"};
    const char* const sizeCaptions[] = {"Small", "Medium", "Large", "Custom"};
    const Qt::Key sizeKeys[] = {Qt::Key_S, Qt::Key_M, Qt::Key_L, Qt::Key_H};
    // The loop index is the thumbnail mode itself: it selects the name, caption and key here, is
    // passed to ChangeThumbnailSize, and is the slot in the main window's ActionThumbModes.
    // Reordering one of the arrays alone would attach a size to the wrong action.
    for (int mode = 0; mode < 4; ++mode) {
        QAction* size = Make(sizes[mode], sizeCaptions[mode], [this, mode] {
            Run("FormMainFrm.ActionThumbsExecute: ", [&] { FMainFrm.ChangeThumbnailSize(mode); });
        });
        size->setShortcut(Qt::CTRL | sizeKeys[mode]);
        size->setCheckable(true);
        FMainFrm.ActionThumbModes[mode] = size;
    }
    Make("ActionCustomThumbnails", "Customize Thumbnails", &A::CustomizeThumbnailsExecute);
    // The field number is the TTooltipField value, so the action toggled, its caption and the
    // preference read in Snapshot belong together through this one index.
    for (int field = 0; field < ttCount; ++field) {
        Make(kTooltipNames[field], kTooltipCaptions[field], [this, field] {
            TooltipExecute(field);
        })->setCheckable(true);
    }
    Make("ActionLoadScheme", "Load Scheme from File", &A::LoadSchemeExecute);
}

void TMainActions::CreateOpeningActions() {
    using A = TMainActions;
    // Runs a command entry under the handler's prefix.
    const auto call = [this](const char* prefix, std::function<void()> body) {
        // The prefix is kept as a plain pointer until the action is triggered, so it must be a
        // string literal or something else that lives as long as the action.
        return [this, prefix, body = std::move(body)] { Run(prefix, body); };
    };
    // The lambdas refer to the main window's Commands object through this reference, not to a copy
    // of it. An entry set after the actions were made is therefore found when the action is
    // triggered.
    TMainCommandHooks& h = FMainFrm.Commands;
    QAction* import = Make("ActionImport", "Import", &A::ImportExecute);
    import->setShortcut(Qt::Key_F9);
    import->setToolTip("Import images from selected location");
    Make("ActionImportFolder", "Import from Folder", call("FormMainFrm.ActionImportFolderExecute: ", [&h] {
             h.StartImportWizardForPath(QString(), {});
         }));
    Make("ActionImportCorvane", "Import from Corvane",
         call("FormMainFrm.ActionImportCorvaneExecute: ", [&h] { h.StartImportWizardForCorvane(); }));
    Make("ActionImportDataFile", "Import from Data File",
         call("FormMainFrm.ActionImportDataFileExecute: ", [&h] { h.StartImportWizardForDataFile(); }));
    Make("ActionImportAlbums", "Import Albums/Pictures...", &A::ImportAlbumsExecute);
    // Builds the handler for one export mode: 0 folder, 1 HTML, 2 Facebook. The mode is fixed
    // here, while the view index is read at the click, so the wizard gets the view shown at that
    // moment.
    const auto exportWizard = [this, &h](int mode) {
        return [this, &h, mode] {
            Run("FormMainFrm.ActionExportExecute: ",
                [&] { h.DisplayExportWizard(mode, FMainFrm.CurViewIndex); });
        };
    };
    Make("ActionExportAlbums", "Export to Folder", exportWizard(0));
    Make("ActionExportHtml", "Export to Html", exportWizard(1));
    Make("ActionSendFacebook", "Facebook", exportWizard(2))->setToolTip("Send Photos and Videos to Facebook");
    QAction* email = Make("ActionSendEmail", "Email", [this, &h] {
        Run("FormMainFrm.ActionSendEMailExecute: ", [&] {
            // The selection belongs to the current view; without a view no mail is started.
            if (TFormBaseView* view = View()) {
                h.SendEmailWithPics(*view->GetSelectedList());
            }
        });
    });
    email->setShortcut(Qt::CTRL | Qt::Key_E);
    email->setToolTip("E-mail selected images");
    QAction* print = Make("ActionPrint", "Print", &A::PrintExecute);
    print->setShortcut(Qt::CTRL | Qt::Key_P);
    print->setToolTip("Print selected images");
    // The system's photo printing wizard is a Windows program.
    FMainFrm.ActPrintWithWindows = Make("ActionPrintUsingXP", "Print with Windows...");
    // The File menu still contains the action, and a hidden action takes no room there. Being
    // disabled as well, it cannot be triggered by other means.
    FMainFrm.ActPrintWithWindows->setVisible(false);
    FMainFrm.ActPrintWithWindows->setEnabled(false);
    Make("ActionPrintContactSheet", "Print Contact Sheet",
         call("FormMainFrm.ActionPrintContactSheetExecute: ", [&h] { h.DisplayPrintWizard(); }));
    Make("ActionCreateCD", "Create Discavo...",
         call("FormMainFrm.ActionCreateCDExecute: ", [&h] { h.DisplayCreateCDWizard(); }));
    // One handler serves both show commands; the flag is true for the LumoShow and false for the
    // slideshow.
    Make("ActionCreatePhotoShow", "Create LumoShow...", [this] { CreateShowExecute(true); });
    Make("ActionCreateSlideshow", "Create Slideshow...", [this] { CreateShowExecute(false); });
    Make("ActionArchive", "Archive Images...", call("FormMainFrm.ActionArchiveExecute: ", [this, &h] {
             h.DisplayArchiveWizard();
             // The view is asked for after the wizard has returned, so the one shown by then is
             // refreshed. If the wizard throws, Run reports the error and this refresh is skipped.
             // The archive maintenance and the duplicates window work the same way.
             if (TFormBaseView* view = View()) {
                 view->RefreshDisplayedPics();
             }
         }));
    Make("ActionArchiveRestore", "Restore Archived Pictures...", &A::ArchiveRestoreExecute);
    Make("ActionArchiveVerify", "Verify/Remove Archived Pictures...",
         call("FormMainFrm.ActionArchiveVerifyExecute: ", [&h] { h.DisplayVerifyArchiveWizard(); }));
    Make("ActionArchiveMaint", "Archive Maintenance...",
         call("FormMainFrm.ActionArchiveMaintExecute: ", [this, &h] {
             h.ShowArchiveMaint();
             if (TFormBaseView* view = View()) {
                 view->RefreshDisplayedPics();
             }
         }));
    Make("ActionEraseCD", "Erase CD/DVD...",
         call("FormMainFrm.ActionEraseCDExecute: ", [&h] { h.ShowFormatCD(); }));
    Make("ActionUpdateEXIF", "Update Metadata...",
         call("FormMainFrm.ActionUpdateEXIFExecute: ", [&h] { h.UpdateEXIFImages(); }));
    Make("ActionClearExifUpdates", "Clear Metadata Updates", &A::ClearExifUpdatesExecute);
    Make("ActionBulkOps", "Image operations...", &A::BulkOpsExecute);
    Make("ActionRenameWizard", "Batch Rename...",
         call("FormMainFrm.ActionRenameWizardExecute: ", [&h] { h.DisplayRenameWizard(); }));
    QAction* sync = Make("ActionSync", "Tidewell...", &A::SyncExecute);
    sync->setShortcut(Qt::CTRL | Qt::ALT | Qt::Key_W);
    sync->setToolTip("Sync published albums and images to Corvane");
    Make("ActionViewWeb", "View Web", &A::ViewWebExecute)->setShortcut(Qt::CTRL | Qt::Key_W);
    Make("ActionDisplayWebSettings", "Account Settings",
         call("FormMainFrm.ActionDisplayWebSettingsExecute: ", [&h] { h.DisplayAccountWizard(); }));
    Make("ActionAccountStatus", "Account Status",
         call("FormMainFrm.ActionAccountStatusExecute: ", [&h] { h.ShowAccountStatus(); }));
}

void TMainActions::CreateLibraryActions() {
    using A = TMainActions;
    TMainCommandHooks& h = FMainFrm.Commands;
    const auto call = [this](const char* prefix, std::function<void()> body) {
        return [this, prefix, body = std::move(body)] { Run(prefix, body); };
    };
    Make("ActionSetPicDir", "Manage Databases (Add, move, change)...",
         call("FormMainFrm.ActionSetPicDirExecute: ", [&h] { h.ShowManageDatabases(); }));
    // Opens the same window as ActionSetPicDir; the two differ in name and caption, and the File
    // menu uses this one.
    Make("ActionManageLibraries", "Manage Photo Libraries...",
         call("FormMainFrm.ActionManageLibrariesExecute: ", [&h] { h.ShowManageDatabases(); }));
    Make("ActionSharedLibrary", "Setup or connect to shared library...",
         call("FormMainFrm.ActionSharedLibraryExecute: ", [&h] { h.PromptForShareAction(); }));
    Make("ActionIndexfileBackups", "Photo Library Backups...", &A::IndexfileBackupsExecute);
    Make("ActionIndexMaint", "Cleanup Current Library...",
         call("FormMainFrm.ActionIndexMaintExecute: ", [this, &h] {
             // The maintenance window is opened only while a view is shown.
             if (View()) {
                 h.ShowIndexMaint();
             }
         }));
    Make("ActionShowDups", "Show Duplicate Pictures...",
         call("FormMainFrm.ActionShowDupsExecute: ", [this, &h] {
             h.ShowDuplicates();
             if (TFormBaseView* view = View()) {
                 view->RefreshDisplayedPics();
             }
         }));
    Make("ActionRebuildAllThumbnails", "Rebuild All Thumbnails", &A::RebuildAllThumbnailsExecute);
    Make("ActionSaveChanges", "Save Changes", call("FormMainFrm.ActionSaveChangesExecute: ", [this] {
             // Goes to the album view whichever view is shown at the moment, since that is where
             // Snapshot looks for unsaved changes. If there is no album view, the command does
             // nothing.
             if (auto* albums = dynamic_cast<TFormAlbumView*>(FMainFrm.AlbumView())) {
                 albums->SaveChanges();
             }
         }));
    Make("ActionSendLog", "Send Error Log", &A::SendLogExecute);
    FMainFrm.ActShowSaveLog =
        Make("ActionShowSaveLog", "Show Save Log", [this] { FMainFrm.ShowDebugLogWindow(); });
    Make("ActionClearDebugLocks", "Clear Debug Locks",
         call("FormMainFrm.ActionClearDebugLocksExecute: ", [&h] { h.ClearDebugLocks(); }));
    Make("ActionPurgeExplorer", "Purge Explorer Cache",
         call("FormMainFrm.ActionPurgeExplorerExecute: ", [&h] { h.PurgeExplorer(); }));
    Make("ActionExit", "Exit", [this] { FMainFrm.close(); });
    Make("ActionEditPrefs", "Preferences...", &A::PrefsExecute);
    // Opens the preferences on the page named "tsTools". The action stands first in each of the
    // Tools menus, ahead of the external tools themselves.
    QAction* tools = Make("ActionEditTools", "Edit Tools",
                          call("FormMainFrm.ActionEditToolsExecute: ",
                               [this] { FMainFrm.DisplayPrefs(QStringLiteral("tsTools")); }));
    tools->setToolTip("External applications used to view or modify images");
    // A missing UserId entry counts as an empty user id, so the check does not depend on an
    // account being set up.
    Make("ActionCheckForUpdates", "Check for Updates",
         call("FormMainFrm.ActionCheckForUpdatesExecute: ",
              [&h] { h.CheckForUpgrades(h.UserId ? h.UserId() : QString(), GetProgramVersionText()); }));
    Make("ActionWhatsNew", "Whats New (Online)", call("FormMainFrm.ActionWhatsNewExecute: ", [] {
             // The registry's server, when set, stands in for the branding record's.
             const QString page = QStringLiteral("/cvweb/bin/cv.dll/whatsnew?prod=am");
             const QString server = RegSettings ? RegSettings->WebServer : QString();
             // The configured server has to be a bare host name: the scheme is put in front of it,
             // and the page already starts with a slash. Without registry settings, or with an
             // empty server, the address comes from ServiceAddress.
             DisplayURLWithBrowser(server.isEmpty() ? ServiceAddress(page) : "https://" + server + page);
         }));
    Make("ActionHelp", "Ambrelis Help (User Manual)", [this] { ShowHelpTopic(161); });
    Make("ActionOnlineHelp", "Online Help",
         call("FormMainFrm.ActionOnlineHelpExecute: ",
              [] { DisplayURLWithBrowser(ServiceAddress(QStringLiteral("/help"))); }))
        ->setShortcut(Qt::CTRL | Qt::Key_F1);
    Make("ActionOnlineSupport", "Online Support", call("FormMainFrm.ActionOnlineSupportExecute: ", [] {
             DisplayURLWithBrowser(ServiceAddress(QStringLiteral("/support")));
         }));
    Make("ActionViewCvWeb", "View Corvane Web Site", call("FormMainFrm.ActionViewCvWebExecute: ", [] {
             DisplayURLWithBrowser(ServiceAddress(QString()));
         }));
    Make("ActionSyncHelp", "Tidewell Help",
         call("FormMainFrm.ActionSyncHelpExecute: ", [&h] { h.ShowSyncHelp(); }));
    Make("ActionSysInfo", "System Information",
         call("FormMainFrm.ActionSysInfoExecute: ", [&h] { h.ShowSystemInfo(); }));
    Make("ActionAbout", "About", call("FormMainFrm.ActionAboutExecute: ", [&h] { h.ShowAbout(); }));
    Make("ActionTestRefresh", "Test (refresh albums/pics)",
         call("FormMainFrm.ActionTestRefreshExecute: ", [this] {
             // The tree is rebuilt first and the pictures of the current view are refreshed after
             // it, so the second step works on the new tree. Each step is skipped when its view is
             // missing.
             if (FMainFrm.AlbumView()) {
                 FMainFrm.AlbumView()->RebuildTree();
             }
             if (TFormBaseView* view = View()) {
                 view->RefreshDisplayedPics();
             }
         }));
    // The main window keeps direct pointers to these two. ActionLoadScheme was made by
    // CreateViewActions, which must have run before this line, or the pointer would be null.
    FMainFrm.ActLoadScheme = Action("ActionLoadScheme");
    FMainFrm.ActTestRefresh = Action("ActionTestRefresh");
}

void TMainActions::CreateDeviceAndShopActions() {
    using A = TMainActions;
    TMainCommandHooks& h = FMainFrm.Commands;
    // A device command runs only while the device view is the one shown.
    const auto device = [this](const char* prefix, std::function<void()> body) {
        // The view is tested when the action is triggered, not when it is made. In another view
        // the body is skipped silently, but Run still requests an update, which corrects an action
        // that was left enabled.
        return [this, prefix, body = std::move(body)] {
            Run(prefix, [&] {
                if (FMainFrm.CurViewIndex == TFormMainFrm::viewDevice) {
                    body();
                }
            });
        };
    };
    QAction* sync = Make("ActionDeviceSyncOrCapture", "Capture/Scan...",
                         device("FormMainFrm.ActionDeviceSyncOrCaptureExecute: ", [&h] { h.DeviceSync(); }));
    sync->setToolTip("Retrieve images from the current selected device");
    Make("ActionDeviceCapture", "Capture...", device("FormMainFrm.ActionDeviceCaptureExecute: ", [this] {
             if (TFormBaseView* view = View()) {
                 view->DisplayImportWizard();
             }
         }));
    Make("ActionClearDeviceView", "Clear View",
         device("FormMainFrm.ActionClearDeviceViewExecute: ", [&h] { h.DeviceClearView(); }))
        ->setToolTip("Clears images from view (does not remove files)");
    Make("ActionDeviceProperties", "Device Settings...",
         device("FormMainFrm.DeviceProperties: ", [&h] { h.DeviceProperties(); }))
        ->setToolTip("View or change settings for the selected device");
    Make("ActionClearDevice", "Clear device",
         device("FormMainFrm.ActionClearDeviceExecute: ", [&h] { h.DeviceClear(); }));
    Make("ActionEjectDevice", "Eject",
         device("FormMainFrm.ActionEjectDeviceExecute: ", [&h] { h.DeviceEject(); }));
    // Asks the device view to look again for players the desktop mounted; any view may be shown.
    Make("ActionAttachIpods", "Attach iPod",
         [this, &h] { Run("FormMainFrm.ActionAttachIpodsExecute: ", [&] { h.DeviceMountIpods(); }); });
    Make("ActionAddRemoteDevice", "Add remote device...",
         device("FormMainFrm.ActionAddRemoteDeviceExecute: ", [&h] { h.DeviceAddRemote(); }))
        ->setToolTip("Add a device that allows viewing or syncing to a different system or network drive");
    Make("ActionRemoveRemoteDevice", "Remove remote device",
         device("FormMainFrm.ActionRemoveRemoteDeviceExecute: ", [&h] { h.DeviceRemoveRemote(); }));
    // At most one flag is set in each row, and a centered wallpaper is the one with none of them.
    const struct {
        const char* Name;
        const char* Caption;
        bool Tile, Stretch, Fit;
    } wallpapers[] = {{"ActionWallpaperAuto", "Wallpaper - Auto Size", false, false, true},
                      {"ActionWallpaperCentered", "Wallpaper - Centered", false, false, false},
                      {"ActionWallpaperStretched", "Wallpaper - Stretched", false, true, false},
                      {"ActionWallpaperTiled", "Wallpaper - Tiled", true, false, false}};
    for (const auto& w : wallpapers) {
        // Copied out of the row because the table ends with this function while the handlers stay.
        // The order tile, stretch, fit must match the parameters of WallpaperExecute.
        const bool tile = w.Tile, stretch = w.Stretch, fit = w.Fit;
        Make(w.Name, w.Caption, [this, tile, stretch, fit] { WallpaperExecute(tile, stretch, fit); });
    }
    QAction* restore = Make("ActionWallpaperRestore", "Wallpaper - Restore", &A::WallpaperRestoreExecute);
    // Set at start from the remembered wallpaper; afterwards only the wallpaper commands change it.
    restore->setEnabled(AmPrefs && AmPrefs->WallSet);
    // Placed in no menu here. ApplyLooks reads its visibility and enabled state and passes them on
    // to the submenus titled "Wallpaper".
    Make("ActionMainMenuWallpaper", "Wallpaper", [] {});
    Make("ActionViewCart", "View Shopping Cart", &A::ViewCartExecute)->setCheckable(true);
    Make("ActionPlaceOrder", "Place Order...",
         [this, &h] { Run("FormMainFrm.ActionPlaceOrderExecute: ", [&] { h.PlaceOrder(); }); });
    Make("ActionRefreshProductList", "Refresh Product Prices", &A::RefreshProductListExecute);
    // Owners of submenus and of the product items: their state is read, their Execute is empty
    // (a product's click goes to OnProductClick).
    Make("ActionAddPrintItem", QString(), [] {});
    Make("ActionSubMenuGiftItems", "Gift Items", [] {});
    Make("ActionShopMain", "Shop", [] {});
}

// ---- Placing the actions --------------------------------------------------------------------------

namespace {
// A null pointer in the list stands for a separator, which is why the menu lists below contain
// nullptr. The actions are shared, not copied: one action may sit in several menus and toolbars,
// and a change of its state shows in all of them.
void AddAll(QMenu* menu, std::initializer_list<QAction*> items) {
    for (QAction* item : items) {
        if (item) {
            menu->addAction(item);
        } else {
            menu->addSeparator();
        }
    }
}

// The caption is more than text: ApplyLooks and DisableEmptySubmenus recognise the wallpaper,
// transform, tools, gift and library submenus by their titles. Renaming one of those here needs
// the same change there.
QMenu* SubMenu(QMenu* parent, const QString& caption, std::initializer_list<QAction*> items) {
    QMenu* menu = parent->addMenu(caption);
    AddAll(menu, items);
    return menu;
}

// The button does not take over the menu, so the menu needs an owner of its own; the callers
// parent theirs to the main window. The toolbar item made for the button is not returned: a caller
// that wants to hide the button later takes the last of the bar's actions right after this call.
QToolButton* DropDown(QToolBar* bar, const QString& caption, QMenu* menu, const QString& hint) {
    auto* button = new QToolButton(bar);
    button->setText(caption);
    button->setToolTip(hint);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(button);
    return button;
}
} // namespace

void TMainActions::FillActionToolbar() {
    // A menu shows an action's text and a toolbar button its icon text, so one action can read
    // "Print Pictures..." in the File menu and "Print" on the toolbar. Setting only the text would
    // carry the long caption over to the button.
    Action("ActionStartSlideshow")->setText(QStringLiteral("Start Slideshow"));
    Action("ActionStartSlideshow")->setIconText(QStringLiteral("Play"));
    Action("ActionSendEmail")->setText(QStringLiteral("Send E-Mail..."));
    Action("ActionSendEmail")->setIconText(QStringLiteral("Email"));
    Action("ActionPrint")->setText(QStringLiteral("Print Pictures..."));
    Action("ActionPrint")->setIconText(QStringLiteral("Print"));
    Action("ActionSendFacebook")->setText(QStringLiteral("Send to Facebook"));
    Action("ActionSendFacebook")->setIconText(QStringLiteral("Facebook"));
    for (const char* name :
         {"ActionStartSlideshow", "ActionSendEmail", "ActionPrint", "ActionSendFacebook"}) {
        FMainFrm.ToolbarActions->addAction(Action(QLatin1String(name)));
    }
}

void TMainActions::FillFilterToolbar() {
    QToolBar* bar = FMainFrm.ToolbarFilter;
    bar->addAction(Action("ActionFilter"));
    bar->addAction(Action("ActionClearFilter"));
    // Kept by the main window although the bar holds it too; it is the action itself, not the
    // button widget.
    FMainFrm.BtnViewMap = Action("ActionViewMap");
    bar->addAction(FMainFrm.BtnViewMap);
    // The menu holds the very actions that also stand in the Thumbnails menu, so the check mark
    // and the enabled state agree in both without further work.
    mSortMenu = new QMenu(&FMainFrm);
    for (const TSortEntry& sort : kSorts) {
        mSortMenu->addAction(Action(QLatin1String(sort.Name)));
    }
    AddAll(mSortMenu, {nullptr, Action("ActionSortAsc"), Action("ActionReorderPics")});
    // "Date" is a start value. RefreshSortButton puts in the text for the order the view really
    // uses.
    BtnSortOrder = DropDown(bar, QStringLiteral("Date"), mSortMenu, QStringLiteral("Change sort order"));
    BtnSortOrder->setObjectName(QStringLiteral("BtnSortOrder"));
}

void TMainActions::FillEditToolbarStart() {
    QToolBar* bar = FMainFrm.ToolbarEdit;
    mEditToolsMenu = new QMenu(&FMainFrm);
    // Two fixed entries, Edit Tools and a separator, open the menu. RefreshToolsb is called with 2
    // for this menu and for the pop-up's Tools menu, which begins with the same two.
    mEditToolsMenu->addAction(Action("ActionEditTools"));
    mEditToolsMenu->addSeparator();
    DropDown(bar, QStringLiteral("Tools"), mEditToolsMenu,
             QStringLiteral("External applications used to view or modify images"));
    // Must directly follow DropDown, while the new button is still the bar's last item.
    // HideWaitingMenus hides the button through this item, because Qt toolbars control the
    // visibility of their widgets through the action.
    EditToolsItem = bar->actions().constLast();
    // The external tools are listed when the menu opens, so a change of the tool list shows the
    // next time without a rebuild.
    connect(mEditToolsMenu, &QMenu::aboutToShow, this, [this] { FMainFrm.RefreshToolsb(mEditToolsMenu, 2); });
    Action("ActionEditImage")->setIconText(QStringLiteral("Edit Image"));
    for (const char* name :
         {"ActionRotateRight", "ActionRotateLeft", "ActionEditImage", "ActionAssignLocation"}) {
        bar->addAction(Action(QLatin1String(name)));
    }
}

void TMainActions::FillEditToolbarEnd() {
    QToolBar* bar = FMainFrm.ToolbarEdit;
    mPublishedMenu = new QMenu(&FMainFrm);
    AddAll(mPublishedMenu,
           {Action("ActionPublishNone"), Action("ActionPublishPublic"), Action("ActionPublishPrivate")});
    BtnPublished =
        DropDown(bar, QStringLiteral("Not published"), mPublishedMenu, QStringLiteral("Published"));
    BtnPublished->setObjectName(QStringLiteral("BtnPublished"));
    RatingChangerMain = new TRatingChanger(bar);
    RatingChangerMain->setObjectName(QStringLiteral("RatingChangerMain"));
    RatingChangerMain->setToolTip(QStringLiteral("Click on stars to change rating"));
    // The toolbar item of the star control, kept for the same reason as EditToolsItem: showing or
    // hiding goes through it and not through the widget.
    RatingChangerItem = bar->addWidget(RatingChangerMain);
    connect(RatingChangerMain, &TRatingChanger::OnRatingChange, this, [this] {
        Run("FormMainFrm.RatingChangerMainChange: ", [&] {
            if (TFormBaseView* view = View()) {
                // The rating is read from the control at the time of the change and applied to the
                // selection of the current view. Without a view the change has no effect.
                view->ChangeSelectedRating(RatingChangerMain->Rating());
            }
        });
    });
    mRatingMenu = new QMenu(&FMainFrm);
    for (int n = 0; n <= 5; ++n) {
        mRatingMenu->addAction(Action(QStringLiteral("ActionSetRating%1").arg(n)));
    }
    // The rating menus share their six actions, so the check marks are prepared each time one of
    // them opens. The Edit menu and the picture pop-up do the same with their own submenus.
    connect(mRatingMenu, &QMenu::aboutToShow, this, [this] { PrepareRatingMenu(); });
    BtnChangeRatingMulti = DropDown(bar, QStringLiteral("Change Rating"), mRatingMenu,
                                    QStringLiteral("Change rating for selected images"));
    BtnChangeRatingMulti->setObjectName(QStringLiteral("BtnChangeRatingMulti"));
    // Taken right after DropDown, while the rating button is the bar's last item.
    BtnChangeRatingMultiItem = bar->actions().constLast();
}

// ApplyLooks and HideWaitingMenus use the menus and the tools button's item without testing them.
// The toolbars must therefore be filled and this method must have run before the first update,
// which the timer may start as soon as the event loop runs.
void TMainActions::BuildMenus() {
    BuildFileMenu();
    BuildEditMenu();
    BuildViewMenus();
    BuildOtherMenus();
    BuildPopups();
    // Every menu is brought up to date as it opens.
    for (QMenu* menu : FMainFrm.findChildren<QMenu*>()) {
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
    }
    // Connected after the general update, so the shop's products are requested once the actions
    // are already up to date.
    for (QMenu* shop : {mShop, mPopupShop}) {
        connect(shop, &QMenu::aboutToShow, this, [this] { RequestShopMenuRefresh(); });
    }
}

void TMainActions::BuildFileMenu() {
    const auto a = [this](const char* name) { return Action(QLatin1String(name)); };
    QMenuBar* bar = FMainFrm.menuBar();
    mFile = bar->addMenu(QStringLiteral("&File"));
    mFile->setObjectName(QStringLiteral("mFile"));
    FMainFrm.miSwitchDatabase = mFile->addMenu(QStringLiteral("Photo Libraries"));
    FMainFrm.miSwitchDatabase->setObjectName(QStringLiteral("miSwitchDatabase"));
    // The list of libraries is filled as the submenu opens. That is why "Photo Libraries" is among
    // the titles DisableEmptySubmenus leaves alone: while still empty it would be disabled and
    // could not be opened to fill.
    connect(FMainFrm.miSwitchDatabase, &QMenu::aboutToShow, &FMainFrm,
            [this] { FMainFrm.RefreshDbHistoryMenu(); });
    mFile->addSeparator();
    SubMenu(mFile, QStringLiteral("Import"),
            {a("ActionImportCorvane"), a("ActionImportFolder"), a("ActionImportDataFile")});
    mFile->addAction(a("ActionImportAlbums"));
    SubMenu(mFile, QStringLiteral("Export"), {a("ActionExportAlbums"), a("ActionExportHtml")});
    // With a single entry, this submenu is disabled whenever ActionSendEmail is:
    // DisableEmptySubmenus finds nothing enabled in it.
    SubMenu(mFile, QStringLiteral("Send"), {a("ActionSendEmail")});
    SubMenu(mFile, QStringLiteral("Print"), {a("ActionPrint"), a("ActionPrintContactSheet")});
    mFile->addAction(a("ActionPrintUsingXP"));
    mFile->addSeparator();
    SubMenu(
        mFile, QStringLiteral("Archiving"),
        {a("ActionArchive"), a("ActionArchiveRestore"), a("ActionArchiveVerify"), a("ActionArchiveMaint")});
    AddAll(mFile,
           {a("ActionShowDups"), a("ActionRenameWizard"), a("ActionUpdateEXIF"), a("ActionClearExifUpdates"),
            nullptr, a("ActionSaveChanges"), a("ActionRebuildAllThumbnails")});
    SubMenu(mFile, QStringLiteral("Maintenance Tasks"),
            {a("ActionManageLibraries"), a("ActionIndexMaint"), a("ActionShowSaveLog"), nullptr,
             a("ActionIndexfileBackups"), a("ActionSendLog"), a("ActionEraseCD")});
    QMenu* wallpaper =
        SubMenu(mFile, QStringLiteral("Wallpaper"),
                {a("ActionWallpaperAuto"), a("ActionWallpaperCentered"), a("ActionWallpaperStretched"),
                 a("ActionWallpaperTiled"), nullptr, a("ActionWallpaperRestore")});
    wallpaper->setObjectName(QStringLiteral("miWallpaper"));
    AddAll(mFile, {a("ActionLoadScheme"), nullptr, a("ActionExit")});
}

void TMainActions::BuildEditMenu() {
    const auto a = [this](const char* name) { return Action(QLatin1String(name)); };
    mEdit = FMainFrm.menuBar()->addMenu(QStringLiteral("&Edit"));
    mEdit->setObjectName(QStringLiteral("mEdit"));
    AddAll(mEdit, {a("ActionSelectAll"), a("ActionUnselectAll"), a("ActionRename"), nullptr,
                   a("ActionEditCut"), a("ActionEditCopy"), a("ActionCopyImage"), a("ActionEditPaste"),
                   nullptr, a("ActionRemoveFromGroupMi")});
    // Holds the same six actions as the toolbar's rating menu, so a rating set from either place
    // runs the same handler.
    mEditRating = mEdit->addMenu(QStringLiteral("Set Rating"));
    for (int n = 0; n <= 5; ++n) {
        mEditRating->addAction(Action(QStringLiteral("ActionSetRating%1").arg(n)));
    }
    connect(mEditRating, &QMenu::aboutToShow, this, [this] { PrepareRatingMenu(); });
    AddAll(mEdit, {a("ActionAssignLocationMi"), nullptr, a("ActionEditImageMi"), a("ActionBulkOps"),
                   a("ActionRotateLeft"), a("ActionRotateRight"), a("ActionFlipHoriz"), a("ActionFlipVert"),
                   a("ActionRegenThumbnails"), a("ActionDeletePicture"), a("ActionRevertToOrig"), nullptr,
                   a("ActionEditPrefs")});
}

void TMainActions::BuildViewMenus() {
    const auto a = [this](const char* name) { return Action(QLatin1String(name)); };
    mView = FMainFrm.menuBar()->addMenu(QStringLiteral("&View"));
    mView->setObjectName(QStringLiteral("mView"));
    AddAll(mView, {a("ActionShowFullScn"), a("ActionViewDefault"), a("ActionToggleMapMode"), nullptr,
                   a("ActionToggleTree"), a("ActionViewDateBar"), a("ActionViewStatusBar"),
                   a("ActionViewPreview"), a("ActionToggleObjectProperties"), nullptr, a("ActionShowHidden"),
                   a("ActionViewRecursive"), a("ActionShowArchivedRemoved")});
    QMenu* tooltips = mView->addMenu(QStringLiteral("Display with tooltips"));
    // The submenu lists the tooltip fields in the order of TTooltipField.
    for (const char* name : kTooltipNames) {
        tooltips->addAction(Action(QLatin1String(name)));
    }
    AddAll(mView, {nullptr, a("ActionFilter"), a("ActionClearFilter"), a("ActionRefresh")});
    mThumbnails = FMainFrm.menuBar()->addMenu(QStringLiteral("&Thumbnails"));
    mThumbnails->setObjectName(QStringLiteral("mThumbnails"));
    AddAll(mThumbnails, {a("ActionSmallThumbs"), a("ActionMedThumbs"), a("ActionLargeThumbs"),
                         a("ActionXLargeThumbs"), a("ActionCustomThumbnails"), nullptr});
    for (const TSortEntry& sort : kSorts) {
        mThumbnails->addAction(Action(QLatin1String(sort.Name)));
    }
    AddAll(mThumbnails, {nullptr, a("ActionSortAsc")});
    // A second menu over the size actions, this one for the toolbar. A QAction can belong to
    // several menus, so the check mark set on a size shows in both.
    auto* sizes = new QMenu(&FMainFrm);
    AddAll(sizes, {a("ActionSmallThumbs"), a("ActionMedThumbs"), a("ActionLargeThumbs"),
                   a("ActionXLargeThumbs"), nullptr, a("ActionCustomThumbnails")});
    FMainFrm.BtnThumbSize->setMenu(sizes);
    FMainFrm.BtnThumbSize->setToolTip(QStringLiteral("Change thumbnail display mode (size and options)"));
    // A drop-down like the sort button: the action itself does nothing, so a click opens the
    // sizes (a tool bar's button for an action with a menu opens it only when held).
    if (auto* button =
            qobject_cast<QToolButton*>(FMainFrm.ToolbarFilter->widgetForAction(FMainFrm.BtnThumbSize))) {
        // widgetForAction gives null when BtnThumbSize is not on the filter toolbar, and then the
        // popup mode stays as it was. The main window must have put the action on the bar before
        // the menus are built for this to take effect.
        button->setPopupMode(QToolButton::InstantPopup);
    }
    // The main window keeps these two actions for its own use; both were made in
    // CreateViewActions.
    FMainFrm.ActViewDateBar = a("ActionViewDateBar");
    FMainFrm.ActShowProperties = a("ActionToggleObjectProperties");
}

void TMainActions::BuildOtherMenus() {
    const auto a = [this](const char* name) { return Action(QLatin1String(name)); };
    QMenuBar* bar = FMainFrm.menuBar();
    mCreate = bar->addMenu(QStringLiteral("&Create"));
    mCreate->setObjectName(QStringLiteral("mCreate"));
    AddAll(mCreate, {a("ActionCreateCD"), a("ActionCreatePhotoShow"), a("ActionCreateSlideshow")});
    mWeb = bar->addMenu(QStringLiteral("&Web"));
    mWeb->setObjectName(QStringLiteral("mWeb"));
    AddAll(mWeb,
           {a("ActionSync"), a("ActionViewWeb"), nullptr, a("ActionPublishNone"), a("ActionPublishPublic"),
            a("ActionPublishPrivate"), nullptr, a("ActionDisplayWebSettings")});
    mDevices = bar->addMenu(QStringLiteral("&Devices"));
    mDevices->setObjectName(QStringLiteral("mDevices"));
    AddAll(mDevices, {a("ActionViewDevices"), a("ActionAttachIpods"), a("ActionAddRemoteDevice"),
                      a("ActionRemoveRemoteDevice"), nullptr, a("ActionEjectDevice"),
                      a("ActionDeviceSyncOrCapture"), a("ActionImport")});
    mShop = bar->addMenu(QStringLiteral("&Shop"));
    mShop->setObjectName(QStringLiteral("mShop"));
    // The gift submenu is returned through mGiftItems, while the pop-up's copy of the shop gets
    // mPopupGiftItems. The two shops need separate submenus, as the product items are children of
    // the menu they stand in.
    AddShopItems(mShop, mGiftItems);
    mTools = bar->addMenu(QStringLiteral("&Tools"));
    mTools->setObjectName(QStringLiteral("mTools"));
    AddAll(mTools, {a("ActionEditTools"), nullptr});
    // Gives the main window the menu to add the external tools to, below Edit Tools and the
    // separator.
    FMainFrm.ToolsMenu = mTools;
    mHelp = bar->addMenu(QStringLiteral("&Help"));
    mHelp->setObjectName(QStringLiteral("mHelp"));
    AddAll(mHelp, {a("ActionHelp"), a("ActionAccountStatus"), a("ActionSysInfo"), nullptr,
                   a("ActionOnlineHelp"), a("ActionOnlineSupport"), a("ActionWhatsNew"), a("ActionViewCvWeb"),
                   nullptr, a("ActionCheckForUpdates"), a("ActionAbout"), nullptr, a("ActionTestRefresh")});
}

// Adds the fixed part of a shop menu and hands the new gift submenu back through the reference,
// overwriting what was there. The submenu starts empty, and ApplyLooks keeps it disabled until it
// holds an item. The return value is the menu passed in.
QMenu* TMainActions::AddShopItems(QMenu* menu, QMenu*& gifts) {
    menu->addSeparator();
    gifts = menu->addMenu(QStringLiteral("Gift Items"));
    gifts->menuAction()->setObjectName(QStringLiteral("miGiftItems"));
    AddAll(menu, {nullptr, Action("ActionViewCart"), Action("ActionPlaceOrder"),
                  Action("ActionRefreshProductList")});
    return menu;
}

void TMainActions::BuildPopups() {
    const auto a = [this](const char* name) { return Action(QLatin1String(name)); };
    pmPictures = new QMenu(&FMainFrm);
    pmPictures->setObjectName(QStringLiteral("pmPictures"));
    // The pop-up uses ActionRemoveFromGroup, which carries the shortcut, where the Edit menu has
    // its twin ActionRemoveFromGroupMi. The other clipboard and publish actions are the same
    // objects as in the menu bar.
    AddAll(pmPictures, {a("ActionPublishNone"), a("ActionPublishPublic"), a("ActionPublishPrivate"), nullptr,
                        a("ActionEditCut"), a("ActionEditCopy"), a("ActionCopyImage"), a("ActionEditPaste"),
                        a("ActionRemoveFromGroup"), a("ActionDeletePicture"), nullptr});
    mPopupShop = pmPictures->addMenu(QStringLiteral("Shop"));
    AddShopItems(mPopupShop, mPopupGiftItems);
    AddAll(pmPictures, {nullptr, a("ActionEditImageMi"), a("ActionBulkOps"), a("ActionRevertToOrig")});
    QMenu* transform =
        SubMenu(pmPictures, QStringLiteral("Transform Picture"),
                {a("ActionRotateRight"), a("ActionRotateLeft"), a("ActionFlipHoriz"), a("ActionFlipVert")});
    transform->menuAction()->setObjectName(QStringLiteral("miTransform"));
    QMenu* tools = pmPictures->addMenu(QStringLiteral("Tools"));
    tools->addAction(a("ActionEditTools"));
    tools->addSeparator();
    // The pointer to the menu is captured by value. The connection belongs to that same menu and
    // ends with it, so the pointer is valid whenever the handler runs.
    connect(tools, &QMenu::aboutToShow, this, [this, tools] { FMainFrm.RefreshToolsb(tools, 2); });
    QMenu* wallpaper =
        SubMenu(pmPictures, QStringLiteral("Wallpaper"),
                {a("ActionWallpaperAuto"), a("ActionWallpaperCentered"), a("ActionWallpaperStretched"),
                 a("ActionWallpaperTiled"), nullptr, a("ActionWallpaperRestore")});
    wallpaper->menuAction()->setObjectName(QStringLiteral("miPopupWallpaper"));
    mPopupRating = pmPictures->addMenu(QStringLiteral("Set Rating"));
    for (int n = 0; n <= 5; ++n) {
        mPopupRating->addAction(Action(QStringLiteral("ActionSetRating%1").arg(n)));
    }
    connect(mPopupRating, &QMenu::aboutToShow, this, [this] { PrepareRatingMenu(); });
    AddAll(pmPictures,
           {nullptr, a("ActionUpdateEXIF"), nullptr, a("ActionRename"), a("ActionLocateInExplorer"),
            a("ActionViewDefault"), a("ActionPicIsHidden"), a("ActionPictureProperties")});
    pmDevice = new QMenu(&FMainFrm);
    pmDevice->setObjectName(QStringLiteral("pmDevice"));
    AddAll(pmDevice,
           {a("ActionImport"), a("ActionEjectDevice"), a("ActionClearDevice"), nullptr,
            a("ActionAddRemoteDevice"), a("ActionRemoveRemoteDevice"), nullptr, a("ActionDeviceProperties")});
}

// ---- State ----------------------------------------------------------------------------------------

TActionSnapshot TMainActions::Snapshot() const {
    // Starts from the defaults of TActionSnapshot. A field not filled below, for want of
    // preferences, a library, a view or a command entry, keeps its default, so the rules can run
    // at any stage of the program's start.
    TActionSnapshot s;
    const TMainCommandHooks& h = FMainFrm.Commands;
    s.Hooks = h.SetNames();
    // The device view is not a command entry, so its name is added by hand while its action exists
    // and is enabled. HideWaitingMenus adds the same name, which keeps both places in agreement on
    // what is available.
    if (FMainFrm.ActionViews[TFormMainFrm::viewDevice] &&
        FMainFrm.ActionViews[TFormMainFrm::viewDevice]->isEnabled()) {
        s.Hooks.insert(QStringLiteral("DeviceView"));
    }
    s.Closing = ShuttingDown;
    s.DiscMode = FMainFrm.Parms.DiscMode;
    // No open library counts as read-only, and the database is asked only when one is open. With
    // the next line this makes Editable() false: ReadOnly is true and WatchOnline is false.
    s.ReadOnly = !FMainFrm.IsLibraryOpen() || LibraryDb->IsReadOnly();
    s.WatchOnline = FMainFrm.IsLibraryOpen() && FMainFrm.IsWatchDirAvail();
    s.ViewerShown = h.ViewerVisible && h.ViewerVisible();
    // Asks isHidden and not isVisible: a panel that was not hidden itself counts as shown even
    // while the main window is not on screen.
    s.PropertiesShown = FMainFrm.PanelRHS && !FMainFrm.PanelRHS->isHidden();
    s.PreviewShown = FMainFrm.FormObjectPropPicture && FMainFrm.FormObjectPropPicture->IsPreviewVisible();
    s.TreeVisible = FMainFrm.TreeVisible;
    s.ThumbMode = FMainFrm.ThumbMode;
    s.ErrorLogExists = !LogFileName.isEmpty() && QFile::exists(LogFileName);
    s.UserHasEmail = h.UserEmail && !h.UserEmail().isEmpty();
    s.MapMode = h.IsMapMode && h.IsMapMode();
    s.CartHasItems = h.CartHasItems && h.CartHasItems();
    // An unset entry counts as nothing to undo; the same holds for redo.
    s.CanUndo = h.CanUndoFix ? h.CanUndoFix() : 0;
    s.CanRedo = h.CanRedoFix ? h.CanRedoFix() : 0;
    s.WallpaperSupported = h.WallpaperSupported && h.WallpaperSupported();
    if (AmPrefs) {
        s.ShowHidden = AmPrefs->ShowHidden;
        s.DisplayArchivedDeleted = AmPrefs->DisplayArchivedDeleted;
        s.ShowStatusBar = AmPrefs->ShowStatusBar;
        s.ShowDateBar = AmPrefs->ShowDateBar;
        s.RecursiveMode = AmPrefs->RecursiveMode;
        for (int field = 0; field < ttCount; ++field) {
            // TooltipPref returns a pointer into the preferences, and the value is copied so that
            // the snapshot stays as it was when the preferences change.
            s.Tooltips[field] = *TooltipPref(*AmPrefs, field);
        }
    }
    // An entry that is not set answers no, so device actions that depend on these flags see the
    // same state as with no device.
    const auto answer = [](const std::function<bool()>& hook) { return hook && hook(); };
    s.DeviceSelected = answer(h.DeviceSelected);
    s.DeviceSyncAllowed = answer(h.DeviceIsSyncAllowed);
    s.DeviceOkToImport = answer(h.DeviceOkToImport);
    s.DeviceOkToClear = answer(h.DeviceOkToClear);
    s.DeviceEjectAllowed = answer(h.DeviceIsEjectAllowed);
    s.DeviceRemoteSelected = answer(h.DeviceIsRemoteSelected);
    s.DeviceSyncLabel = h.DeviceSyncLabel ? h.DeviceSyncLabel() : QString();
    // Asks the album view even while another view is shown, because unsaved changes and pending
    // metadata belong to its library and not to the view. Without an album view or an index both
    // flags stay false.
    if (auto* albums = dynamic_cast<TFormAlbumView*>(FMainFrm.AlbumView()); albums && albums->IndexFile()) {
        s.UnsavedChanges = albums->IndexFile()->GetModified();
        for (const auto& pict : albums->IndexFile()->GetPictList().Picts()) {
            if (pict->exif_upd_req) {
                s.PendingMetadataUpdates = true;
                // One pending picture is enough. When none is pending the loop visits the whole
                // list, and it does so at each update, so the test inside should stay cheap.
                break;
            }
        }
    }
    TFormBaseView* view = View();
    if (!view) {
        // What follows asks the view. Without one, View stays -1 and Selected stays 0, while the
        // preferences and device answers above are already filled in.
        return s;
    }
    s.View = FMainFrm.CurViewIndex;
    const std::vector<TPict*>* selected = view->GetSelectedList();
    // A missing list counts as an empty selection.
    s.Selected = selected ? int(selected->size()) : 0;
    TCvIndexFile* index = view->GetPicIndexFile();
    s.HasIndex = index != nullptr;
    // Only here is front() known to be the whole selection. With two or more pictures the three
    // flags stay false, whatever the files are.
    if (s.Selected == 1) {
        const QString file = selected->front()->FileName();
        s.SinglePicture = IsPictureFile(file);
        s.SingleVideo = IsVideoFile(file);
        // The backup file's name comes from the library's index, so a picture shown without one
        // has no backup to revert to.
        s.SingleBackupExists = index && QFile::exists(index->GetPicBackupFilename(selected->front()));
    }
    const QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        s.Focus = fkNone;
    } else if (IsInside(focus, view->ThumbView())) {
        s.Focus = fkGrid;
    } else if (qobject_cast<const QTreeView*>(focus)) {
        s.Focus = fkTree;
    } else if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
               qobject_cast<const QPlainTextEdit*>(focus)) {
        s.Focus = fkEdit;
    } else {
        s.Focus = fkOther;
    }
    s.CanEdit = view->CanEdit();
    // The view answers this question by setting the state of an action. A throwaway one takes the
    // answer, so the real Select All stays untouched until the looks are applied. A new QAction is
    // enabled, which is the result if the view leaves it alone.
    QAction probe;
    view->OnSelectAllUpdate(&probe);
    s.SelectAllEnabled = probe.isEnabled();
    s.OkToCut = view->OkToCut();
    s.OkToCopy = view->OkToCopy();
    s.OkToPaste = view->OkToPaste();
    s.OkToAssignLocation = view->OkToAssignLocation();
    s.AllHidden = view->AreSelectedPicsHidden();
    s.PublishedMode = view->GetCurrentPicPublishedMode();
    s.InsideWatchFolders = !view->IsOutsideWatchFolders();
    if (auto* explorer = dynamic_cast<TFormExplorerView*>(view)) {
        s.CurFolderWatchable = explorer->OkToAddOrRemoveCurFolderAsWatchFolder();
    }
    // The group is asked for in the album view alone; elsewhere both flags stay false. A group
    // without an album cannot lose pictures either, as the null test makes RemovableGroup false.
    if (TCvGroup* group = s.View == TFormMainFrm::viewAlbum ? view->GetSelectedGroup() : nullptr) {
        const TCvAlbum* album = group->Album();
        s.RemovableGroup = album && !album->is_smart;
        s.SubAlbumGroup = group->GroupType == gtUserGrp;
    }
    s.FilterEnabled = view->IsFilterEnabled();
    // Without an index the filtered list counts as empty.
    s.FilteredEmpty = !index || index->GetPictList().FilteredCount() == 0;
    // The mask drops the bits above the low seven, so an order stored as 0x80 + atUserSeq still
    // counts as the sequence sort. RefreshSortButton reads the order the same way, while a plain
    // comparison would miss it.
    s.SortBySeq = (view->GetCurSortOrder() & 0x7f) == atUserSeq;
    s.AlbumSelected = view->GetSelectedAlbum() != nullptr;
    return s;
}

void TMainActions::PopupPictures(const QPoint& globalPos) {
    // Updates at once instead of through the timer, which would fire only after the menu was
    // already being opened.
    UpdateActions();
    pmPictures->popup(globalPos);
}

void TMainActions::RequestUpdate() {
    // A request made while one is pending is dropped, since the pending update takes its snapshot
    // when it runs and so covers this change too.
    if (!TimerUpdateActions->isActive()) {
        TimerUpdateActions->start();
    }
}

// Takes a snapshot, lets the rules decide and applies the result. The order matters: the submenus
// come last because they are judged by the visible and enabled states that ApplyLooks has just
// set. During shutdown nothing is touched, as the views and the library may already be going away.
void TMainActions::UpdateActions() {
    if (ShuttingDown) {
        return;
    }
    try {
        ApplyLooks(ComputeActionLooks(Snapshot()));
        HideWaitingMenus();
        for (QMenu* menu : {mFile, mEdit, mView, mThumbnails, pmPictures, pmDevice}) {
            DisableEmptySubmenus(menu);
        }
    } catch (...) {
        // A failing update leaves the actions as they were; the next change tries again.
        AddCaughtToLog(QStringLiteral(" Error in FormMainFrm.UpdateActions: "));
    }
}

void TMainActions::ApplyLooks(const std::map<QString, TActionLook>& looks) {
    for (const auto& [name, look] : looks) {
        // A look for a name without an action is skipped, so the rules may know more actions than
        // the window has made.
        QAction* action = FActions.value(name);
        if (!action) {
            continue;
        }
        action->setEnabled(look.Enabled);
        if (look.Checked) {
            // Changes the mark without running the command, because the handlers listen to
            // triggered and setChecked does not emit it. The optional fields are applied only when
            // the rules gave a value, so an empty one leaves the caption, the mark or the
            // visibility as it is.
            action->setChecked(*look.Checked);
        }
        if (look.Caption) {
            action->setText(*look.Caption);
        }
        if (look.Visible) {
            action->setVisible(*look.Visible);
        }
    }
    // The product items follow the action they stand for.
    const bool order = Action("ActionAddPrintItem")->isEnabled();
    for (QMenu* menu : {mShop, mPopupShop, mGiftItems, mPopupGiftItems}) {
        for (QAction* item : menu->actions()) {
            // Tells a menu's own items from the shared ones: a product is a child of the menu it
            // stands in, while actions from Make are children of the main window and a submenu's
            // entry is a child of that submenu. The shared ones already got their state from the
            // rules above.
            if (item->parent() == menu) {
                item->setEnabled(order);
            }
        }
    }
    // An empty submenu would open on nothing: it waits for its products.
    for (QMenu* gifts : {mGiftItems, mPopupGiftItems}) {
        // Both conditions are needed: products must be there and the rules must allow gift items.
        // As this runs at each update, the submenu becomes usable at the first update after it was
        // filled.
        gifts->menuAction()->setEnabled(!gifts->isEmpty() && Action("ActionSubMenuGiftItems")->isEnabled());
    }
    // The wallpaper submenus follow their hidden owner action.
    const bool wallpaper = Action("ActionMainMenuWallpaper")->isVisible();
    for (QMenu* menu : {mFile, pmPictures}) {
        for (QAction* item : menu->actions()) {
            // Found by title, since the submenus of the two menus are not kept in members. Only
            // direct entries of the menus are looked at.
            if (item->menu() && item->text() == QLatin1String("Wallpaper")) {
                item->setVisible(wallpaper);
                // In the File menu the submenu stays enabled whenever it is visible; in the
                // picture pop-up it follows the owner action's enabled state as well.
                item->setEnabled(menu == mFile || Action("ActionMainMenuWallpaper")->isEnabled());
            }
            if (item->menu() && item->text() == QLatin1String("Transform Picture")) {
                item->setEnabled(Action("ActionSubMenuTransform")->isEnabled());
            }
        }
    }
}

// A submenu whose entries are all disabled is disabled itself.
void TMainActions::DisableEmptySubmenus(QMenu* menu) {
    for (QAction* item : menu->actions()) {
        if (QMenu* sub = item->menu()) {
            // Goes to the innermost submenus first, so that a submenu disabled there no longer
            // counts as an enabled entry when its parent is judged.
            DisableEmptySubmenus(sub);
            bool any = false;
            for (const QAction* entry : sub->actions()) {
                // Separators and hidden entries do not count. A submenu with just those, or with
                // nothing in it, ends up disabled.
                any = any || (!entry->isSeparator() && entry->isVisible() && entry->isEnabled());
            }
            // The shop's, the tools' and the libraries' submenus fill as they open; wallpaper and
            // transform have owner actions of their own.
            static const QStringList own = {"Tools", "Gift Items", "Wallpaper", "Transform Picture",
                                            "Photo Libraries"};
            if (!own.contains(sub->title())) {
                item->setEnabled(any);
            }
        }
    }
}

// Devices, Shop, Web and Tools hold only commands of other parts of the program: while every one
// of them waits for its window, the menu is hidden.
void TMainActions::HideWaitingMenus() {
    QSet<QString> hooks = FMainFrm.Commands.SetNames();
    if (FMainFrm.ActionViews[TFormMainFrm::viewDevice]->isEnabled()) {
        hooks.insert(QStringLiteral("DeviceView"));
    }
    // An entry is there when its window is; the tools' and products' own items always are.
    const std::function<bool(const QMenu*)> available = [&](const QMenu* menu) {
        for (const QAction* item : menu->actions()) {
            if (item->isSeparator()) {
                continue;
            }
            // A submenu is judged by its contents, a plain item by its name: no object name means
            // an item added by the tools or products, otherwise the entry from HookOfAction must
            // be among those set. Whether the item is enabled plays no part, so a menu does not
            // vanish because nothing is selected.
            if (item->menu()
                    ? available(item->menu())
                    : item->objectName().isEmpty() || hooks.contains(HookOfAction(item->objectName()))) {
                return true;
            }
        }
        return false;
    };
    for (QMenu* menu : {mDevices, mShop, mWeb, mTools}) {
        menu->menuAction()->setVisible(available(menu));
    }
    // The user's external tools count on their own, so the button stays as long as there is one,
    // even with the tools command itself not yet available.
    EditToolsItem->setVisible(available(mEditToolsMenu) || !FMainFrm.Tools.empty());
    // Replaces what the loop above decided for this menu, adding the external tools as a reason to
    // show it. It has to stay after the loop, or the loop would hide the menu again.
    mTools->menuAction()->setVisible(available(mTools) || !FMainFrm.Tools.empty());
}

// Brings the sort button and the sort actions in line with the view's current order. Without a
// view they keep their last state.
void TMainActions::RefreshSortButton() {
    TFormBaseView* view = View();
    if (!view) {
        return;
    }
    PlainGuard(" Error in FormMainFrm.RefreshSortButton: ", [&] {
        // Takes the attribute from the low seven bits, as Snapshot does, so that it can be
        // compared with the attributes in kSorts.
        const int order = view->GetCurSortOrder() & 0x7f;
        bool found = false;
        for (const TSortEntry& sort : kSorts) {
            if (sort.Attribute == order) {
                BtnSortOrder->setText(QLatin1String(sort.Button));
                // The sort group unchecks the previous action. SortExecute is not run by this,
                // because setChecked does not emit triggered.
                Action(QLatin1String(sort.Name))->setChecked(true);
                found = true;
            }
        }
        if (!found && order == atPublished) {
            // The published order has no item: the button says so and keeps its image.
            BtnSortOrder->setText(QStringLiteral("Published"));
        }
        // The direction is a separate answer of the view and is shown whichever attribute is in
        // force, including one without an item.
        Action("ActionSortAsc")->setChecked(view->GetCurSortOrderAsc());
        const bool allowed = view->SortAllowed();
        BtnSortOrder->setEnabled(allowed);
        for (const char* name : {"ActionSortDate", "ActionSortFilename", "ActionSortFilesize",
                                 "ActionSortFiledate", "ActionSortFileType", "ActionSortAsc"}) {
            Action(QLatin1String(name))->setEnabled(allowed);
        }
        // Sorting by sequence depends on its own answer from the view and not on SortAllowed, so
        // it can be available or not apart from the others.
        Action("ActionSortSeq")->setEnabled(view->GetSeqSortSupport());
    });
}
