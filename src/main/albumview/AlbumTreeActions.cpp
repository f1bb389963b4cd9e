/*
 * Builds the commands of the album tree, puts them into the tree's popup, the view's Add menu, its
 * toolbar and the File menu, and passes each click on to the album view. The constructor makes the
 * actions and menus with no view; Attach then hands the view its dialogs and ties the updates to
 * its selection. UpdateActions works out what is enabled from the selected node, after a command,
 * on a selection change and before a menu opens. The popup then narrows what is visible for its
 * node. Handlers test their conditions again, since an action's state dates from the last update.
 */
#include "main/albumview/AlbumTreeActions.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "admin/FormManagePicDirs.h"
#include "dialogs/albums/AlbumEditor.h"
#include "dialogs/albums/CreateAlbumsForFolders.h"
#include "dialogs/filters/PicFilterProperties.h"
#include "dialogs/properties/GroupEdit.h"
#include "main/albumview/AlbumView.h"
#include "main/albumview/WatchFolderGroups.h"
#include "main/commands/LibraryAdminHosts.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"

#include <QAction>
#include <QActionGroup>
#include <QItemSelectionModel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

// Accepts null. A keyword group is renamed in place instead of opening a dialog, so the F2 logic
// and the popup branch on this.
bool IsKeywordGroup(const TCvGroup* group) {
    return group && group->GroupType == gtSmartKeyword;
}

// Accepts null. True also proves the group the album came from is there, which lets callers read
// that group without testing it.
bool IsFolderAlbum(const TCvAlbum* album) {
    return album && album->IsSystemAlbum && album->smart_grp_by == atFilePath;
}

} // namespace

// The main frame becomes the QObject parent and so deletes this object. FView stays unset until
// Attach, and until then ReadOnly() answers true.
TAlbumTreeActions::TAlbumTreeActions(TFormMainFrm& mainFrm) : QObject(&mainFrm), FMainFrm(mainFrm) {
    setObjectName(QStringLiteral("AlbumTreeActions"));
    using A = TAlbumTreeActions;
    ActionAddAlbum = MakeAction(QStringLiteral("Add Album..."), &A::AddAlbumClick);
    ActionAlbumProperties = MakeAction(QStringLiteral("Album Properties"), &A::AlbumPropertiesExecute);
    ActionAlbumProperties->setShortcut(Qt::Key_F11);
    ActionRemoveAlbum = MakeAction(QStringLiteral("Remove Album"), &A::RemoveAlbumExecute);
    ActionAddGroup = MakeAction(QStringLiteral("Add Sub-album..."), &A::AddGroupExecute);
    ActionGroupProperties = MakeAction(QStringLiteral("Group Properties"), &A::GroupPropertiesExecute);
    ActionRemoveGroup = MakeAction(QStringLiteral("Remove Group"), &A::RemoveGroupExecute);
    ActionMoveAlbumGrpUp = MakeAction(QStringLiteral("Up"), &A::MoveUpExecute);
    ActionMoveAlbumGrpUp->setToolTip(QStringLiteral("Move selected node up"));
    ActionMoveAlbumGrpDown = MakeAction(QStringLiteral("Down"), &A::MoveDownExecute);
    ActionMoveAlbumGrpDown->setToolTip(QStringLiteral("Move selected node down"));
    ActionAddSmartAlbum = MakeAction(QStringLiteral("Add Smart Album..."), &A::AddSmartAlbumExecute);
    ActionDeleteSmartAlbum = MakeAction(QStringLiteral("Remove Smart Album"), nullptr);
    ActionSortAlbums = MakeAction(QStringLiteral("Sort Albums..."), nullptr);
    ActionMainMenuAlbums = MakeAction(QString(), nullptr);
    ActionAddTreeObject = MakeAction(QStringLiteral("Add ..."), &A::AddTreeObjectExecute);
    ActionRemoveSelectedTreeObject =
        MakeAction(QStringLiteral("Remove nnnn"), &A::RemoveSelectedTreeObjectExecute);
    ActionTreeObjProperties = MakeAction(QStringLiteral("Properties ..."), &A::TreeObjPropertiesExecute);
    ActionTreeObjProperties->setShortcut(Qt::Key_F2);
    // F2 belongs to "Properties ...", which renames a keyword too; the menu shows it here as well
    // without a second binding, which would make the key ambiguous.
    ActionKeywordObjectProperties =
        MakeAction(QStringLiteral("Edit Keyword"), &A::KeywordObjectPropertiesExecute);
    ActionKeywordObjectProperties->setShortcut(Qt::Key_F2);
    ActionKeywordObjectProperties->setShortcutContext(Qt::WidgetShortcut);
    ActionCreateAlbumsForFolders =
        MakeAction(QStringLiteral("Create albums to match folders..."), &A::CreateAlbumsForFoldersExecute);
    ActionManagePicDirs = MakeAction(QStringLiteral("Manage Watch Folders..."), &A::ManagePicDirsExecute);
    ActionManagePicDirs->setToolTip(
        QStringLiteral("Add or remove folders that are part of your library (scanned)"));
    ActionAddWatchFolder = MakeAction(QStringLiteral("Add watch folder"), &A::AddWatchFolderExecute);
    ActionEditSavedLocations = MakeAction(QStringLiteral("Edit Locations..."), &A::EditSavedLocationsExecute);
    ActionAddLocation = MakeAction(QStringLiteral("Add location"), &A::AddLocationExecute);
    ActionEditLocation = MakeAction(QStringLiteral("Edit Location"), &A::EditLocationExecute);
    ActionRemoveLocation = MakeAction(QStringLiteral("Remove Location"), &A::RemoveLocationExecute);
    ActionSortNodeByName = MakeAction(QStringLiteral("Sort by Name"), &A::SortNodeExecute);
    ActionSortNodeByCreateDate = MakeAction(QStringLiteral("Sort by Create Date"), &A::SortNodeExecute);
    ActionSortNodeByRank = MakeAction(QStringLiteral("Sort Manually"), &A::SortNodeExecute);
    // Exclusive, so checking one sort key unchecks the others. AlbumSortOrderChanged relies on
    // that when it reads the order back from the check marks.
    SortNodeGroup = new QActionGroup(this);
    SortNodeGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (QAction* sort : {ActionSortNodeByName, ActionSortNodeByCreateDate, ActionSortNodeByRank}) {
        sort->setCheckable(true);
        SortNodeGroup->addAction(sort);
    }
    // Kept out of SortNodeGroup: the direction toggles on its own, beside whichever key is
    // checked.
    ActionSortNodeAscending = MakeAction(QStringLiteral("Sort Ascending"), &A::SortNodeAscendingExecute);
    ActionSortNodeAscending->setCheckable(true);
    ActionPasteAlbumTree = MakeAction(QStringLiteral("Paste"), &A::PasteAlbumTreeExecute);
    ActionViewMap = MakeAction(QStringLiteral("View Map"), &A::ViewMapExecute);
    ActionViewMap->setToolTip(QStringLiteral("View pictures with assigned GPS locations on a map"));

    pmAlbumTree = new QMenu(&FMainFrm);
    pmAlbumTree->setObjectName(QStringLiteral("pmAlbumTree"));
    pmAlbumTree->addActions({ActionAddTreeObject, ActionManagePicDirs, ActionCreateAlbumsForFolders,
                             ActionEditSavedLocations, ActionPasteAlbumTree});
    pmAlbumTree->addSeparator();
    pmAlbumTree->addActions(
        {ActionSortNodeByName, ActionSortNodeByCreateDate, ActionSortNodeByRank, ActionSortNodeAscending});
    pmAlbumTree->addSeparator();
    pmAlbumTree->addActions({ActionRemoveSelectedTreeObject, ActionViewMap, ActionTreeObjProperties,
                             ActionKeywordObjectProperties});
    // The order matters. UpdateActions sets visibility by general rules, and SetupAlbumPopup then
    // overrides it for this popup: on a keyword node the first shows "Properties ..." and the
    // second swaps it for "Edit Keyword".
    connect(pmAlbumTree, &QMenu::aboutToShow, this, [this] {
        UpdateActions();
        SetupAlbumPopup();
    });
    // The popup hides items for its node; the shortcuts follow the selection again.
    connect(pmAlbumTree, &QMenu::aboutToHide, this, [this] { UpdateActions(); });
    // Shortcuts work wherever the main window has the focus.
    FMainFrm.addActions({ActionAlbumProperties, ActionTreeObjProperties});
    // Must run before the first UpdateActions, which uses MenuManagePicDirs without a null test.
    AddManagePicDirsToFileMenu();
}

// The File menu gets an action of its own because ActionManagePicDirs is hidden whenever the
// selected node is not a root of the folders album. The action is made before the menu is looked
// up, so it exists even when there is no File menu.
void TAlbumTreeActions::AddManagePicDirsToFileMenu() {
    MenuManagePicDirs = MakeAction(ActionManagePicDirs->text(), &TAlbumTreeActions::ManagePicDirsExecute);
    MenuManagePicDirs->setObjectName(QStringLiteral("miManagePicDirs"));
    MenuManagePicDirs->setToolTip(ActionManagePicDirs->toolTip());
    QMenu* file = FMainFrm.MainActions ? FMainFrm.MainActions->mFile : nullptr;
    if (!file) {
        return;
    }
    // Beside the library's other maintenance, before "Maintenance Tasks".
    QAction* before = nullptr;
    // If the submenu is not found, before stays null and insertAction appends the item at the end
    // of the menu.
    for (QAction* item : file->actions()) {
        if (item->menu() && item->text() == QStringLiteral("Maintenance Tasks")) {
            before = item;
        }
    }
    file->insertAction(before, MenuManagePicDirs);
    connect(file, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
}

// Forwards to the main window's own map action, so that the map is opened in one place. Does
// nothing when that action is not there.
void TAlbumTreeActions::ViewMapExecute() {
    if (QAction* map = FMainFrm.MainActions ? FMainFrm.MainActions->Action("ActionViewMap") : nullptr) {
        map->trigger();
    }
}

// Joins a caption to a member function. The actions are refreshed after the handler returns,
// because a command may have changed the selection or the tree. With a null handler nothing is
// connected, so a trigger runs neither a command nor the refresh.
QAction* TAlbumTreeActions::MakeAction(const QString& caption, void (TAlbumTreeActions::*execute)()) {
    auto* action = new QAction(caption, this);
    if (execute) {
        connect(action, &QAction::triggered, this, [this, execute] {
            (this->*execute)();
            UpdateActions();
        });
    }
    return action;
}

// Fills the view's dialog hooks and hangs the actions on its menu and toolbar. An empty hook means
// the command is not available, and the update code disables the action for it. With null only
// FView is cleared, which turns the handlers into no-ops.
void TAlbumTreeActions::Attach(TFormAlbumView* view) {
    FView = view;
    if (!view) {
        return;
    }
    // The album and sub-album dialogs.
    view->PromptForNewAlbum = [view](TCvAlbums&) { return ::PromptForNewAlbum(view->IndexFile()); };
    // The leading :: names the free dialog function and not the hook of the same name that is
    // being filled. IndexFile() is asked for at each call, so the dialog gets the index the view
    // has then.
    view->EditAlbumProperties = [view](TCvAlbum& album, bool readOnly) {
        return ::EditAlbumProperties(view->IndexFile(), &album, readOnly);
    };
    // The filter and smart-album editor.
    view->PromptForNewSmartAlbum = [view] { return ::PromptForNewSmartAlbum(view->IndexFile()); };
    view->EditSmartAlbumProperties = [view](TCvAlbum& album) {
        return ::EditSmartAlbumProperties(view->IndexFile(), &album, false);
    };
    view->EditPicFilterProperties = [view](TPicFilter& filter) {
        return ::EditPicFilterProperties(view->IndexFile(), &filter, false);
    };
    SetAddedNewSmartAlbumHandler([view](TCvAlbum* album) { view->AddedNewSmartAlbum(album); });
    // Looks LibraryDb up on each call instead of keeping a pointer, so a library opened or closed
    // later is followed. Gives null when none is open.
    SetFilterSearchDb([]() -> TCvDB* { return LibraryDb ? LibraryDb->NdxDb.get() : nullptr; });
    // FormGrpEdit is tested at call time; without it the hook answers false, as if nothing had
    // been added.
    view->AddNewSubAlbum = [](TCvGroup& group) { return FormGrpEdit && FormGrpEdit->AddNewSubAlbum(&group); };
    view->EditSubAlbum = [](TCvGroup& group, bool readOnly) {
        return FormGrpEdit && FormGrpEdit->EditSubAlbum(&group, readOnly);
    };
    // The index file is dereferenced here, so the view must have one when this runs. The dialog
    // lives on the stack for the one call, and its callback refers only to the view.
    CreateAlbumsForFolders = [view](const QString& folder) {
        TFormCreateAlbumsForFolders dialog(*view->IndexFile(), view);
        dialog.FinishedMergingFolders = [view] { view->FinishedMergingFolders(); };
        dialog.ShowDialog(folder);
    };
    // The result decides whether ManagePicDirsExecute refreshes anything. The host needs to live
    // only as long as the call. The :: is needed because the plain name is this class's own hook.
    EditPicDirs = [view] {
        TAlbumViewWatchFolderHost host(*view);
        return ::EditPicDirs(host, true);
    };
    // The button must already have its menu when Attach is called.
    QMenu* addMenu = view->AddMenuButton->menu();
    addMenu->addActions(
        {ActionAddAlbum, ActionAddSmartAlbum, ActionAddGroup, ActionAddLocation, ActionAddWatchFolder});
    connect(addMenu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
    for (QAction* move : {ActionMoveAlbumGrpUp, ActionMoveAlbumGrpDown}) {
        view->TBXToolbar1->addAction(move);
        // The toolbar creates the button itself, so it can be reached only after addAction.
        // Auto-repeat lets a held button move the node on step by step.
        if (auto* button = qobject_cast<QToolButton*>(view->TBXToolbar1->widgetForAction(move))) {
            button->setAutoRepeat(true);
        }
    }
    view->ShowTreePopup = [this](const QPoint& globalPos) { PopupAt(globalPos); };
    view->MoveFlagsChanged = [this] { UpdateMoveActions(); };
    // Bound to the selection model the tree has now. QTreeView gets a new one with setModel, so
    // the model must be in place before Attach, or selection changes would no longer reach
    // UpdateActions.
    connect(view->tvMain->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateActions(); });
    UpdateActions();
}

void TAlbumTreeActions::PopupAt(const QPoint& globalPos) {
    pmAlbumTree->popup(globalPos);
}

// Gives the album view only while it is the main window's current view, else null. Handlers that
// use this do nothing behind another view; those that use FView directly work whichever view is in
// front.
TFormAlbumView* TAlbumTreeActions::CurrentAlbumView() const {
    return FView && FMainFrm.GetCurrentBaseView() == static_cast<TMainFrameView*>(FView) ? FView : nullptr;
}

// No view counts as read-only, so writing commands are off before Attach. It also means that a
// writable library implies a non-null FView, which UpdateAlbumActions relies on.
bool TAlbumTreeActions::ReadOnly() const {
    return !FView || FView->IsReadOnly();
}

// Runs the body of a handler under PlainGuard. A std::exception that still gets out is shown to
// the user here, so it does not travel on into Qt's event loop.
void TAlbumTreeActions::Execute(const char* prefix, const std::function<void()>& body) {
    try {
        PlainGuard(prefix, body);
    } catch (const std::exception& e) {
        FMainFrm.Prompter().ShowMessage(QStringLiteral("Error"), ExceptionMessage(e), true, false);
    }
}

// ---- Update handlers ------------------------------------------------------------------------------

void TAlbumTreeActions::UpdateActions() {
    if (ShuttingDown) {
        return;
    }
    // Failures go to the log and not to a message box, as this runs on each change of selection
    // and would interrupt the user again and again.
    try {
        TFormAlbumView* view = CurrentAlbumView();
        UpdateAlbumActions(view);
        UpdateTreeObjectActions(view);
        UpdateMoveActions();
        // Depends on FView and not on the view in front, because the File menu can be opened from
        // other views too.
        MenuManagePicDirs->setEnabled(FView && EditPicDirs);
    } catch (const std::exception& e) {
        // A failed update leaves the actions as they were.
        AddToLog("FormMainFrm.UpdateAlbumTreeActions: " + ExceptionMessage(e));
    }
}

// Behind another view, view is null, and so are group and album: what depends on the selection
// goes off. Adding an album, a watch folder or a location needs only the attached view and stays
// on.
void TAlbumTreeActions::UpdateAlbumActions(TFormAlbumView* view) {
    const bool writable = !ReadOnly();
    TCvGroup* group = view ? view->GetSelectedGroup() : nullptr;
    TCvAlbum* album = group ? group->Album() : nullptr;
    const bool userAlbum = album && !album->IsSystemAlbum;
    ActionAddAlbum->setEnabled(writable && FView && FView->PromptForNewAlbum);
    ActionAlbumProperties->setEnabled(view && group && AlbumPropertiesServe(album));
    ActionRemoveAlbum->setEnabled(writable && userAlbum);
    // A sub-album can go under the album's root or under another sub-album, but not into a smart
    // album. FView needs no test here because writable is false without it.
    ActionAddGroup->setEnabled(writable && userAlbum && !album->is_smart && FView->AddNewSubAlbum &&
                               (group->GroupType == gtUserGrp || group->IsAllGroup()));
    // Narrower than the test for adding: the album's root is not a sub-album, so it can be neither
    // edited nor removed as one. userAlbum being true means group is set.
    const bool subAlbum = writable && userAlbum && group->GroupType == gtUserGrp;
    ActionGroupProperties->setEnabled(subAlbum && FView->EditSubAlbum);
    ActionRemoveGroup->setEnabled(subAlbum);
    ActionAddSmartAlbum->setEnabled(view && writable && view->PromptForNewSmartAlbum);
    ActionDeleteSmartAlbum->setEnabled(view && view->GetSelectedFilter());
    // Sorting takes at least two user albums: with one the count is 1 and the action is off, with
    // two it is on.
    ActionSortAlbums->setEnabled(writable && UserAlbumCount() > 1);
    ActionMainMenuAlbums->setEnabled(view);
    ActionAddWatchFolder->setEnabled(writable && FView && FView->NewWatchFolderDialogAvailable);
    ActionAddLocation->setEnabled(writable && FView && FView->AddSavedLocation);
    ActionEditSavedLocations->setEnabled(writable && DisplayEditSavedLocations);
    const bool watchDirs = FView && FView->IsWatchDirAvail();
    // Off while a paste is running. OkToPaste() comes last, so it is asked only when the cheaper
    // conditions hold.
    ActionPasteAlbumTree->setEnabled(view && writable && watchDirs && !FPasteInProgress && view->OkToPaste());
}

// Smart and plain albums have different dialogs, so the hook tested is the one that would be
// called. System albums have no properties here.
bool TAlbumTreeActions::AlbumPropertiesServe(const TCvAlbum* album) const {
    return FView && album && !album->IsSystemAlbum &&
           (album->is_smart ? bool(FView->EditSmartAlbumProperties) : bool(FView->EditAlbumProperties));
}

// System albums are left out of the count. Without an index file the answer is 0, which also turns
// sorting off.
int TAlbumTreeActions::UserAlbumCount() const {
    const TCvIndexFile* index = FView ? FView->IndexFile() : nullptr;
    if (!index) {
        return 0;
    }
    int count = 0;
    const TCvAlbums& albums = index->GetAlbums();
    for (int i = 0; i < albums.GetCount(); ++i) {
        count += albums.GetAlbum(i)->IsSystemAlbum ? 0 : 1;
    }
    return count;
}

// Without a view these actions keep their last state. Their handlers look at the view again before
// acting.
void TAlbumTreeActions::UpdateTreeObjectActions(TFormAlbumView* view) {
    if (!view) {
        return;
    }
    view->SetupAddToTreeAction(*ActionAddTreeObject);
    view->SetupRemoveFromTreeAction(*ActionRemoveSelectedTreeObject);
    // Visibility matters beyond the menu: Qt ignores the shortcut of a hidden action, so this also
    // decides whether F2 works for the node.
    ActionTreeObjProperties->setVisible(IsTreeObjPropertiesAvailable());
    ActionTreeObjProperties->setEnabled(TreeObjPropertiesEnabled());
    TCvGroup* group = view->GetSelectedGroup();
    const TCvAlbum* album = group ? group->Album() : nullptr;
    // Not the top-level node of the folders album: the folders below it (a root with a parent
    // included).
    ActionCreateAlbumsForFolders->setVisible(IsFolderAlbum(album) &&
                                             !(group->IsAllGroup() && !group->Parent()));
    ActionCreateAlbumsForFolders->setEnabled(!ReadOnly() && CreateAlbumsForFolders);
    // Traced with the test above: the folders album's top node has no parent and gets only this
    // action, a root below it gets both, and an ordinary folder gets only "Create albums". A null
    // group cannot get here, as album would be null too.
    ActionManagePicDirs->setVisible(IsFolderAlbum(album) && group->IsAllGroup());
    ActionManagePicDirs->setEnabled(bool(EditPicDirs));
    ActionKeywordObjectProperties->setEnabled(!ReadOnly());
}

// Also called on its own through the view's MoveFlagsChanged, so it has to make the shutdown test
// itself.
void TAlbumTreeActions::UpdateMoveActions() {
    if (ShuttingDown) {
        return;
    }
    TFormAlbumView* view = CurrentAlbumView();
    ActionMoveAlbumGrpUp->setEnabled(view && view->CanMoveUp());
    ActionMoveAlbumGrpDown->setEnabled(view && view->CanMoveDown());
}

// Tells whether the selected node has properties at all; whether they can be edited now is for
// TreeObjPropertiesEnabled. The root of a smart album passes through IsAllGroup(), while a group
// inside it fails both final tests and gets no item.
bool TAlbumTreeActions::IsTreeObjPropertiesAvailable() {
    try {
        TFormAlbumView* view = CurrentAlbumView();
        if (ShuttingDown || !view) {
            return false;
        }
        // Asked before the node type, so that the switch below cannot turn a saved location away.
        if (view->IsSavedLocationSelected()) {
            return true;
        }
        const TCvGroup* group = view->GetSelectedGroup();
        switch (view->SelectedNodeType()) {
        // Among system nodes only keywords qualify, because they can be renamed.
        case fntSystem:
            return IsKeywordGroup(group);
        case fntAlbumsAll:
        case fntSmartAlbumsAll:
            return false;
        default:
            break;
        }
        if (!group) {
            return false;
        }
        return group->IsAllGroup() || (group->Album() && !group->Album()->is_smart);
    } catch (const std::exception& e) {
        AddToLog("FormMainFrm.IsTreeObjPropertiesAvailable: " + ExceptionMessage(e));
        return false;
    }
}

// Takes the cases in the order the execute handler does. Saved locations and keywords need a
// writable library; albums and sub-albums need only their dialog hook, so they are not switched
// off here for a read-only one.
bool TAlbumTreeActions::TreeObjPropertiesEnabled() {
    TFormAlbumView* view = CurrentAlbumView();
    if (!view || !IsTreeObjPropertiesAvailable()) {
        return false;
    }
    const TCvGroup* group = view->GetSelectedGroup();
    const TCvAlbum* album = group ? group->Album() : nullptr;
    if (view->IsSavedLocationSelected()) {
        return !ReadOnly() && view->EditSavedLocation;
    }
    if (IsKeywordGroup(group)) {
        return !ReadOnly() && view->IsRenamableKeywordGroup(group);
    }
    if (group && group->IsAllGroup()) {
        return album &&
               (album->is_smart ? bool(view->EditSmartAlbumProperties) : bool(view->EditAlbumProperties));
    }
    return bool(view->EditSubAlbum);
}

// ---- The popup ------------------------------------------------------------------------------------

void TAlbumTreeActions::SetupAlbumPopup() {
    // Runs after UpdateActions and decides which items this node shows. A null node hides the sort
    // items and Paste.
    try {
        TFormAlbumView* view = FView;
        if (!view) {
            return;
        }
        const TCvAlbumTreeNode* node = view->SelectedAlbumTreeNode();
        const TCvGroup* group = view->GetSelectedGroup();
        const TCvAlbum* album = view->GetSelectedAlbum();
        const TCvNodeType nodeType = view->SelectedNodeType();
        // Starts hidden; the two cases below, the node above the albums and an album that is not
        // smart, show it again.
        ActionViewMap->setVisible(false);
        if (FMainFrm.MainActions) {
            // Brought up to date first, so that the enabled state copied from the main map action
            // is not an old one.
            FMainFrm.MainActions->UpdateActions();
            const QAction* map = FMainFrm.MainActions->Action("ActionViewMap");
            ActionViewMap->setEnabled(map && map->isEnabled());
        }
        bool sortVisible = false;
        bool ascendingVisible = false;
        if (node) {
            sortVisible = nodeType != fntSystem;
            // Sorting by a key is not offered on system nodes, but their direction may be. The
            // root of a keyword album shows only "Sort Ascending"; a system node grouped by file
            // path shows none of the four.
            ascendingVisible =
                sortVisible || (node->smart_grp_by != atFilePath && group && group->IsAllGroup());
            if (nodeType == fntAlbumsAll) {
                ActionViewMap->setVisible(true);
            }
        }
        for (QAction* sort : SortNodeGroup->actions()) {
            sort->setVisible(sortVisible);
        }
        ActionSortNodeAscending->setVisible(ascendingVisible);
        ActionPasteAlbumTree->setVisible(node && nodeType == fntSystem && group &&
                                         group->GroupType == gtSmartPath);
        if (sortVisible) {
            // An order that is neither by name nor by date is shown as manual. setChecked does not
            // emit triggered, so marking the current order here does not sort the node again.
            QAction* checked = node->sort_children_by == fasName         ? ActionSortNodeByName
                               : node->sort_children_by == fasCreateDate ? ActionSortNodeByCreateDate
                                                                         : ActionSortNodeByRank;
            checked->setChecked(true);
        }
        if (ascendingVisible) {
            ActionSortNodeAscending->setChecked(node->sort_children_asc);
        }
        // Only for the root of a smart album grouped by GPS location, not for the single places
        // below it.
        ActionEditSavedLocations->setVisible(
            album && album->is_smart && album->smart_grp_by == atGPSLocation && group && group->IsAllGroup());
        if (album && !album->is_smart) {
            ActionViewMap->setVisible(true);
        }
        // The two items share F2, so at most one of them is shown: a keyword gets "Edit Keyword",
        // other nodes get "Properties ..." if they have any.
        const bool keyword = IsKeywordGroup(group);
        ActionKeywordObjectProperties->setVisible(keyword);
        ActionTreeObjProperties->setVisible(!keyword && IsTreeObjPropertiesAvailable());
    } catch (const std::exception& e) {
        // The popup shows whatever state was reached.
        AddToLog("FormMainFrm.SetupAlbumPopup: " + ExceptionMessage(e));
    }
}

// Reads the new order from the check marks; with neither name nor manual checked it is the create
// date. The last argument is the direction, so choosing a key always sets the node back to
// ascending.
void TAlbumTreeActions::AlbumSortOrderChanged() {
    Execute("FormMainFrm.AlbumSortOrderChanged: ", [&] {
        const TAtNodeSortBy order = ActionSortNodeByName->isChecked()   ? fasName
                                    : ActionSortNodeByRank->isChecked() ? fasManual
                                                                        : fasCreateDate;
        if (FView) {
            if (TCvAlbumTreeNode* node = FView->SelectedAlbumTreeNode()) {
                FView->ChangeTreeNodeSortOrder(node, order, true);
            }
        }
    });
}

// ---- Execute handlers -------------------------------------------------------------------------------

void TAlbumTreeActions::AddAlbumClick() {
    Execute("FormMainFrm.AddAlbumClick: ", [&] {
        if (FView && !ReadOnly()) {
            FView->AddNewAlbum(true, QString());
        }
    });
}

// The view is fetched at trigger time, because F11 can arrive while another view is in front. The
// handlers below that forward to the view do the same.
void TAlbumTreeActions::AlbumPropertiesExecute() {
    Execute("FormMainFrm.ActionAlbumPropertiesExecute: ", [&] {
        if (TFormAlbumView* view = CurrentAlbumView()) {
            view->OnMiAlbumProperties();
        }
    });
}

void TAlbumTreeActions::RemoveAlbumExecute() {
    Execute("FormMainFrm.ActionRemoveAlbumExecute: ", [&] {
        if (TFormAlbumView* view = CurrentAlbumView()) {
            view->OnMiRemoveAlbum();
        }
    });
}

void TAlbumTreeActions::AddGroupExecute() {
    Execute("FormMainFrm.ActionAddGroupExecute: ", [&] {
        if (TFormAlbumView* view = CurrentAlbumView()) {
            view->OnMiAddGroup();
        }
    });
}

void TAlbumTreeActions::GroupPropertiesExecute() {
    Execute("FormMainFrm.ActionGroupPropertiesExecute: ", [&] {
        if (TFormAlbumView* view = CurrentAlbumView()) {
            view->OnMiGroupProperties();
        }
    });
}

void TAlbumTreeActions::RemoveGroupExecute() {
    Execute("FormMainFrm.ActionRemoveGroupExecute: ", [&] {
        if (TFormAlbumView* view = CurrentAlbumView()) {
            view->OnMiRemoveGroup();
        }
    });
}

void TAlbumTreeActions::MoveUpExecute() {
    Execute("FormMainFrm.ActionMoveAlbumGrpUpExecute: ", [&] {
        if (TFormAlbumView* view = CurrentAlbumView()) {
            view->MoveCurrentAlbumGroupUpDown(true);
        }
    });
}

void TAlbumTreeActions::MoveDownExecute() {
    Execute("FormMainFrm.ActionMoveAlbumGrpDownExecute: ", [&] {
        if (TFormAlbumView* view = CurrentAlbumView()) {
            view->MoveCurrentAlbumGroupUpDown(false);
        }
    });
}

void TAlbumTreeActions::AddSmartAlbumExecute() {
    Execute("FormMainFrm.ActionAddSmartAlbumExecute: ", [&] {
        TFormAlbumView* view = CurrentAlbumView();
        if (view && !ReadOnly() && view->PromptForNewSmartAlbum) {
            // A null album means the dialog made none, and the tree is left alone.
            if (TCvAlbum* album = view->PromptForNewSmartAlbum()) {
                view->AddedNewSmartAlbum(album);
            }
        }
    });
}

void TAlbumTreeActions::AddTreeObjectExecute() {
    Execute("FormMainFrm.ActionAddTreeObjectExecute: ", [&] {
        if (TFormAlbumView* view = CurrentAlbumView()) {
            view->AddTreeObject();
        }
    });
}

void TAlbumTreeActions::RemoveSelectedTreeObjectExecute() {
    Execute("ActionRemovedSelectedTreeObject: ", [&] {
        if (TFormAlbumView* view = CurrentAlbumView(); view && !ShuttingDown) {
            // A saved location goes through ActionRemoveLocation, so the read-only test and the
            // error prefix of its own handler apply.
            if (view->IsSavedLocationSelected()) {
                ActionRemoveLocation->trigger();
            } else {
                view->RemoveSelectedTreeObject();
            }
        }
    });
}

// Serves F2 and the popup. Availability is tested again, since the key does not open the menu and
// so does not refresh the state first.
void TAlbumTreeActions::TreeObjPropertiesExecute() {
    Execute("ObjPropertiesExecute: ", [&] {
        TFormAlbumView* view = CurrentAlbumView();
        if (!view || !IsTreeObjPropertiesAvailable()) {
            return;
        }
        const TCvGroup* group = view->GetSelectedGroup();
        const TCvAlbum* album = group ? group->Album() : nullptr;
        // Must come first, as in IsTreeObjPropertiesAvailable, so that a saved location is edited
        // as a place and not handled by the type of its album.
        if (view->IsSavedLocationSelected()) {
            ActionEditLocation->trigger();
        } else if (album && album->IsSystemAlbum && album->NodeType == fntSystem) {
            if (IsKeywordGroup(group)) {
                view->StartKeywordRename();
            }
        } else {
            view->ShowSelectedObjectProperties();
        }
    });
}

// The popup's counterpart to F2 on a keyword. For any other node it does nothing, where
// TreeObjPropertiesExecute would open a dialog.
void TAlbumTreeActions::KeywordObjectPropertiesExecute() {
    Execute("FormMainFrm.ActionKeywordObjectPropertiesExecute: ", [&] {
        TFormAlbumView* view = CurrentAlbumView();
        const TCvGroup* group = view ? view->GetSelectedGroup() : nullptr;
        const TCvAlbum* album = group ? group->Album() : nullptr;
        if (album && album->IsSystemAlbum && album->NodeType == fntSystem && IsKeywordGroup(group)) {
            view->StartKeywordRename();
        }
    });
}

void TAlbumTreeActions::CreateAlbumsForFoldersExecute() {
    Execute("FormMainFrm.ActionCreateAlbumsForFoldersExecute: ", [&] {
        TFormAlbumView* view = CurrentAlbumView();
        if (!view || !CreateAlbumsForFolders) {
            return;
        }
        // The folder comes from the selected node; an empty one opens no dialog.
        const QString folder = view->SelectedFolder();
        if (!folder.isEmpty()) {
            CreateAlbumsForFolders(folder);
        }
    });
}

void TAlbumTreeActions::ManagePicDirsExecute() {
    Execute("FormMainFrm.ActionManagePicDirsExecute: ", [&] {
        // Only a true result from the dialog leads to a refresh. The album view is told of the
        // changed folders first, then the view in front, which may be another one, reloads its
        // pictures.
        if (FView && EditPicDirs && EditPicDirs()) {
            FView->UserChangedPicDirs();
            if (TMainFrameView* current = FMainFrm.GetCurrentBaseView()) {
                current->RefreshDisplayedPics();
            }
        }
    });
}

void TAlbumTreeActions::AddWatchFolderExecute() {
    Execute("FormMainFrm.ActionAddWatchFolderExecute: ", [&] {
        if (FView && FView->NewWatchFolderDialogAvailable && !ReadOnly()) {
            FView->AddWatchFolder(QString(), true);
        }
    });
}

void TAlbumTreeActions::EditSavedLocationsExecute() {
    Execute("FormMainFrm.ActionEditSavedLocationsExecute: ", [&] {
        // The hook is tested here as well as in the update, because calling an empty std::function
        // throws.
        if (DisplayEditSavedLocations && !ReadOnly()) {
            DisplayEditSavedLocations();
        }
    });
}

void TAlbumTreeActions::AddLocationExecute() {
    Execute("FormMainFrm.ActionAddLocationExecute: ", [&] {
        TFormAlbumView* view = CurrentAlbumView();
        // The locations are refreshed only when the hook reports that one was added.
        if (view && !ReadOnly() && view->AddSavedLocation && view->AddSavedLocation()) {
            view->SavedLocationsChanged();
        }
    });
}

void TAlbumTreeActions::EditLocationExecute() {
    Execute("FormMainFrm.ActionEditLocationExecute: ", [&] {
        if (TFormAlbumView* view = CurrentAlbumView(); view && !ReadOnly()) {
            view->EditSelectedLocation();
        }
    });
}

void TAlbumTreeActions::RemoveLocationExecute() {
    Execute("FormMainFrm.ActionRemoveLocationExecute: ", [&] {
        // A read-only library keeps its locations, as it keeps everything else.
        if (FView && !ReadOnly()) {
            FView->RemoveSelectedLocation();
        }
    });
}

// Shared by the three sort keys. Qt moves the check mark before it emits triggered, so the group
// already holds the new choice.
void TAlbumTreeActions::SortNodeExecute() {
    AlbumSortOrderChanged();
}

// Changes only the direction and passes the node's own key back. The action has already toggled by
// now, so isChecked() is the direction wanted.
void TAlbumTreeActions::SortNodeAscendingExecute() {
    Execute("FormMainFrm.ActionSortNodeAscendingExecute: ", [&] {
        if (!FView) {
            return;
        }
        if (TCvAlbumTreeNode* node = FView->SelectedAlbumTreeNode()) {
            FView->ChangeTreeNodeSortOrder(node, node->sort_children_by,
                                           ActionSortNodeAscending->isChecked());
        }
    });
}

// A paste onto the tree goes to the grid, whose paste puts the files onto the selected node.
void TAlbumTreeActions::PasteAlbumTreeExecute() {
    // Ignores a second paste that arrives while the first is still running, for instance from a
    // nested event loop. The view test also covers the dereference below.
    if (FPasteInProgress || !CurrentAlbumView()) {
        return;
    }
    FPasteInProgress = true;
    Execute("FormMainFrm.ActionPasteAlbumTreeExecute: ", [&] { CurrentAlbumView()->PasteOntoSelection(); });
    // Execute turns a std::exception into a message, so this line is reached after a failed paste
    // too. The flag must be down before MakeAction's closing UpdateActions, or Paste would stay
    // disabled until the next update.
    FPasteInProgress = false;
}
