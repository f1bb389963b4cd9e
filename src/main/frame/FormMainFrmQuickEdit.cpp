// The edit toolbar's quick-edit panels: the keyword panel, the album assignment panel and the
// other-fields panel, each opened under its button for the current view's selection, and the
// operations that apply a panel's result to a picture.
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/AmPrefs.h"
#include "dialogs/properties/FrameAssignAlbums.h"
#include "dialogs/properties/FrameEditKeywords.h"
#include "dialogs/properties/FrameEditOther.h"
#include "dialogs/properties/GroupEdit.h"
#include "dialogs/properties/PicSelDate.h"
#include "main/albumview/AlbumView.h"
#include "main/commands/ImageWindowsLink.h"
#include "main/explorer/ExplorerView.h"
#include "main/frame/FormMainFrm.h"

#include <QAction>
#include <QStandardItemModel>
#include <QToolBar>

namespace {

// The album model's codes of a check state: 1 unchecked, 2 checked, 3 a checked descendant.
int CheckCode(const QStandardItem& item) {
    // An item without a stored check state gives 0 here, which is Qt::Unchecked, and so gets code
    // 1.
    switch (Qt::CheckState(item.data(Qt::CheckStateRole).toInt())) {
    case Qt::Checked:
        return 2;
    case Qt::PartiallyChecked:
        return 3;
    default:
        return 1;
    }
}

// The action is owned by the toolbar. Being checkable, it flips its own mark when clicked, and the
// toggle methods then set the mark again from their own flag.
QAction* AddPanelAction(QToolBar* toolbar, const QString& caption, const QKeySequence& keys) {
    QAction* action = toolbar->addAction(caption);
    action->setCheckable(true);
    action->setShortcut(keys);
    return action;
}

} // namespace

// Builds the three toolbar actions and their panels, and connects both directions: an action
// toggles its panel, while a panel reports its result and asks to be closed through callbacks. The
// callbacks look up the current view when they run, so changing the view needs no new connection.
void TFormMainFrm::SetupQuickEditPanels() {
    ActionAssignKeywords =
        AddPanelAction(ToolbarEdit, QStringLiteral("Keywords"), QKeySequence(Qt::CTRL | Qt::Key_K));
    ActionAssignAlbums =
        AddPanelAction(ToolbarEdit, QStringLiteral("Albums"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A));
    ActionAssignOther = AddPanelAction(ToolbarEdit, QStringLiteral("Additional"),
                                       QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
    ActionAssignKeywords->setObjectName(QStringLiteral("ActionAssignKeywords"));
    ActionAssignAlbums->setObjectName(QStringLiteral("ActionAssignAlbums"));
    ActionAssignOther->setObjectName(QStringLiteral("ActionAssignOther"));
    connect(ActionAssignKeywords, &QAction::triggered, this, [this] { ToggleKeywordDisplay(); });
    connect(ActionAssignAlbums, &QAction::triggered, this, [this] { ToggleAlbumDisplay(); });
    connect(ActionAssignOther, &QAction::triggered, this, [this] { ToggleOtherDisplay(); });
    // Tells the close methods whether the mouse is on the panel's own button. An action without a
    // widget on the toolbar counts as not hovered.
    ButtonHovered = [this](QAction* button) {
        const QWidget* widget = ToolbarEdit->widgetForAction(button);
        return widget && widget->underMouse();
    };

    const auto library = [this]() -> TCvIndexFile* {
        auto* view = dynamic_cast<TFormBaseView*>(GetCurrentBaseView());
        return view ? view->GetPicIndexFile() : nullptr;
    };
    // With no library open the panels are read only.
    const auto readOnly = [] { return !LibraryDb || LibraryDb->IsReadOnly(); };
    FormEditKeywords = new TFormEditKeywords(this);
    FormEditKeywords->Library = library;
    FormEditKeywords->IsReadOnly = readOnly;
    // The close requests of all three panels pass true, which keeps a panel open while the mouse
    // is on its button. Otherwise a click on the button could close the panel first, and the
    // toggle that follows would open it again.
    FormEditKeywords->CloseRequest = [this] { CloseKeywordDisplay(true); };
    FormAssignAlbums = new TFormAssignAlbums(this);
    FormAssignAlbums->Library = library;
    FormAssignAlbums->IsReadOnly = readOnly;
    FormAssignAlbums->CloseRequest = [this] { CloseAlbumDisplay(true); };
    FormAssignOtherFields = new TFormAssignOtherFields(this);
    FormAssignOtherFields->IsReadOnly = readOnly;
    FormAssignOtherFields->CloseRequest = [this] { CloseOtherDisplay(true); };
    FormAssignOtherFields->FinishedEditingOther = [this] { FinishedEditingOther(); };
    // The keyword panel edits the selection of the explorer or the album view, whichever shows
    // it; the album panel the album view's.
    FormEditKeywords->FinishedEditingKeywords = [this](const QStringList& keywords, bool add,
                                                       bool assignOnly) {
        // The views take the keywords as comma text, so "sea" and "sun" arrive as "sea,sun". When
        // the current view is neither of the two types, the result is dropped.
        TMainFrameView* current = GetCurrentBaseView();
        if (auto* explorer = dynamic_cast<TFormExplorerView*>(current)) {
            explorer->FinishedEditingKeywords(keywords.join(u','), add, assignOnly);
        } else if (auto* view = dynamic_cast<TFormAlbumView*>(current)) {
            view->FinishedEditingKeywords(keywords.join(u','), add, assignOnly);
        }
    };
    FormAssignAlbums->FinishedAssigningAlbums = [this](const std::vector<TPict*>& picts) {
        auto* view = dynamic_cast<TFormAlbumView*>(GetCurrentBaseView());
        if (!view) {
            return;
        }
        // The view gets this function before it handles the pictures. The function reads the tree
        // and the chosen mode from the panel each time it is called, so the panel's state has to
        // stay unchanged until the pictures are done.
        view->ApplyAlbumAssignmentsToPic = [this](TPict& pict) {
            ApplyAlbumAssignmentsToPic(&pict, FormAssignAlbums->AlbumTree(), true,
                                       FormAssignAlbums->IsAssignOnlySelected(),
                                       FormAssignAlbums->IsAddToSelected());
        };
        view->FinishedAssigningAlbums(picts);
    };
}

// Sets up what dialogs outside this window need from it. The handlers hold this window and the
// prompter by plain pointer, so ReleaseDialogServices must run before either is destroyed.
void TFormMainFrm::SetupDialogServices() {
    // Neither pointer is kept here; the two dialogs are given this window as their parent.
    new TFormGrpEdit(this);
    new TFormPicDate(this);
    SetDialogPrompter(FPrompter.get());
    SetSystemFilterBuilder([this](TPicFilter& filter) {
        if (auto* view = dynamic_cast<TFormBaseView*>(GetCurrentBaseView())) {
            view->InitializeSystemFilter(filter, true);
        }
    });
    SetAlbumTreeChangedHandler([this] {
        if (TMainFrameAlbumView* albums = AlbumView()) {
            albums->RebuildTree();
        }
    });
    ConnectImageWindows(*this);
}

// Takes back the prompter, the two handlers and the image window connection made in
// SetupDialogServices, so that no later call reaches a window that is gone.
void TFormMainFrm::ReleaseDialogServices() {
    SetDialogPrompter(nullptr);
    SetSystemFilterBuilder({});
    SetAlbumTreeChangedHandler({});
    DisconnectImageWindows();
}

// Gives the screen position of the button's lower left corner, where the panel opens: a button at
// 200, 50 with a height of 30 gives 200, 80. If the action has no button, the window's upper left
// corner is used.
QPoint TFormMainFrm::GetFramePosForEditToolbar(QAction* item) const {
    const QWidget* button = ToolbarEdit->widgetForAction(item);
    if (!button) {
        return mapToGlobal(QPoint(0, 0));
    }
    return button->mapToGlobal(QPoint(0, button->height()));
}

// ---- Opening and closing ---------------------------------------------------------------------------------

void TFormMainFrm::ToggleKeywordDisplay() {
    // The flag decides and not the action's check mark, as the panel can also be closed by its own
    // request. The two other toggles work in the same way. Closing from here passes false, since
    // the mouse is normally on the button at that moment and the hover test would keep the panel
    // open.
    KeywordDisplayOpen = !KeywordDisplayOpen;
    ActionAssignKeywords->setChecked(KeywordDisplayOpen);
    KeywordDisplayOpen ? OpenKeywordDisplay() : CloseKeywordDisplay(false);
}

void TFormMainFrm::ToggleAlbumDisplay() {
    AlbumDisplayOpen = !AlbumDisplayOpen;
    ActionAssignAlbums->setChecked(AlbumDisplayOpen);
    AlbumDisplayOpen ? OpenAlbumDisplay() : CloseAlbumDisplay(false);
}

void TFormMainFrm::ToggleOtherDisplay() {
    OtherDisplayOpen = !OtherDisplayOpen;
    ActionAssignOther->setChecked(OtherDisplayOpen);
    OtherDisplayOpen ? OpenOtherDisplay() : CloseOtherDisplay(false);
}

namespace {

// Returns a copy, so a caller can go through the pictures even if the view changes its selection
// meanwhile. A view without a list gives an empty selection.
std::vector<TPict*> SelectionOf(TFormBaseView& view) {
    const std::vector<TPict*>* selected = view.GetSelectedList();
    return selected ? *selected : std::vector<TPict*>();
}

} // namespace

void TFormMainFrm::OpenKeywordDisplay() {
    CvGuard("FormMainFrm.OpenKeywordDisplay: ", [&] {
        // Set here as well as in the toggle, so the flag is also right when the panel is opened by
        // a direct call.
        KeywordDisplayOpen = true;
        FormEditKeywords->PlaceAt(GetFramePosForEditToolbar(ActionAssignKeywords));
        if (auto* view = dynamic_cast<TFormBaseView*>(GetCurrentBaseView())) {
            FormEditKeywords->DisplayEditKeywords(SelectionOf(*view));
        }
    });
}

void TFormMainFrm::OpenAlbumDisplay() {
    CvGuard("FormMainFrm.OpenAlbumDisplay: ", [&] {
        AlbumDisplayOpen = true;
        if (auto* view = dynamic_cast<TFormBaseView*>(GetCurrentBaseView())) {
            FormAssignAlbums->ShowAssignAlbums(GetFramePosForEditToolbar(ActionAssignAlbums),
                                               SelectionOf(*view));
        }
    });
}

void TFormMainFrm::OpenOtherDisplay() {
    CvGuard("FormMainFrm.OpenOtherDisplay: ", [&] {
        OtherDisplayOpen = true;
        if (auto* view = dynamic_cast<TFormBaseView*>(GetCurrentBaseView())) {
            FormAssignOtherFields->DisplayOtherProperties(GetFramePosForEditToolbar(ActionAssignOther),
                                                          SelectionOf(*view));
        }
    });
}

void TFormMainFrm::CloseKeywordDisplay(bool hoverTest) {
    CvGuard("FormMainFrm.CloseKeywordDisplay: ", [&] {
        // Leaving here keeps the flag set, so the click on the button that follows toggles it to
        // closed and closes the panel with hoverTest off.
        if (hoverTest && ButtonHovered && ButtonHovered(ActionAssignKeywords)) {
            return;
        }
        FormEditKeywords->hide();
        KeywordDisplayOpen = false;
        ActionAssignKeywords->setChecked(false);
        // Keywords feed the smart albums.
        if (auto* albums = dynamic_cast<TFormAlbumView*>(FViews[viewAlbum]); albums && albums->IndexFile()) {
            // Reached only when the album view has an index, as there are no smart albums to
            // refresh without one.
            albums->RefreshSmartAlbumGroups(false);
        }
    });
}

void TFormMainFrm::CloseAlbumDisplay(bool hoverTest) {
    if (hoverTest && ButtonHovered && ButtonHovered(ActionAssignAlbums)) {
        return;
    }
    // Unlike the keyword panel, closing this one refreshes nothing in the album view.
    FormAssignAlbums->hide();
    AlbumDisplayOpen = false;
    ActionAssignAlbums->setChecked(false);
}

void TFormMainFrm::CloseOtherDisplay(bool hoverTest) {
    if (hoverTest && ButtonHovered && ButtonHovered(ActionAssignOther)) {
        return;
    }
    FormAssignOtherFields->hide();
    OtherDisplayOpen = false;
    ActionAssignOther->setChecked(false);
}

// ---- Applying a panel's result --------------------------------------------------------------------------

bool TFormMainFrm::ApplyAlbumAssignmentsToPic(TPict* pict, const QStandardItemModel& tree,
                                              bool updateMetadata, bool assignOnly, bool add) {
    try {
        auto* view = dynamic_cast<TFormBaseView*>(GetCurrentBaseView());
        TCvIndexFile* library = view ? view->GetPicIndexFile() : nullptr;
        // Without a picture or a library in the current view nothing is applied, and the result is
        // false.
        if (!pict || !library) {
            return false;
        }
        TCvAlbums& albums = library->GetAlbums();
        // There are three modes. With assignOnly, checked items are joined and unchecked ones
        // left, so the picture ends up as the tree shows. With add, checked items are joined and
        // the others stay as they are. With neither, checked items are the ones to leave.
        const bool joining = assignOnly || add;
        // Collects the automatic keywords of everything the picture leaves, each with a blank in
        // front: leaving groups with the keys "beach" and "sun" gives " beach sun". They are
        // handed over together after the tree has been walked.
        QString removedKeywords;
        const auto leaveAlbum = [&](TCvAlbum& album) {
            album.RemovePicture(*pict);
            removedKeywords += u' ' + album.GetAllGroup()->AllAutoKeywords(true, true);
        };
        const auto leaveGroup = [&](TCvGroup& group) {
            pict->RemoveFromGroup(group.Id);
            removedKeywords += u' ' + group.AutoKeys;
        };
        // The const_cast is needed because the walk takes a changeable root item. The function
        // passed to it only reads the items, and it must stay that way for the promise of the
        // const parameter to hold.
        ForEachTreeItem(const_cast<QStandardItemModel&>(tree).invisibleRootItem(), [&](QStandardItem& item) {
            // An item that stands for no group gives a null album and is skipped below.
            TCvGroup* group = albums.FindGroupByTreeObj(TreeObjOf(&item));
            TCvAlbum* album = group ? group->Album() : nullptr;
            // The "Albums" node stands for a system album, which holds no pictures.
            if (!album || album->IsSystemAlbum) {
                return;
            }
            const int state = CheckCode(item);
            // The all group stands for the album itself, so membership is tested by album id and
            // the item is finished here, without reaching the group handling below.
            if (group->IsAllGroup()) {
                const bool in = pict->IsInAlbum(album->AlbumId());
                // Codes 2 and 3 both join the album: when only a group below it is checked, the
                // picture still has to be in the album. Leaving is stricter, as a partly checked
                // album is not left when checked items are to be removed.
                if (state > 1 && joining) {
                    if (!in) {
                        // Without preferences a WebCompress of 85 and a ShrinkType of 0 are used.
                        library->AddPicToAlbum(*pict, *album, AmPrefs ? AmPrefs->WebCompress : 85,
                                               AmPrefs ? AmPrefs->ShrinkType : 0, true);
                    }
                } else if ((state == 2 && !joining) || (state <= 1 && assignOnly)) {
                    if (in) {
                        leaveAlbum(*album);
                    }
                }
                return;
            }
            // The membership test avoids joining twice. It also keeps the keywords of a group the
            // picture was never in out of removedKeywords.
            const bool in = pict->IsInGroup(group->Id);
            // A group is joined only with code 2. Code 3 means that just a group below it is
            // checked, so with assignOnly the picture leaves the upper group and joins only the
            // lower one.
            if (state == 2 && joining) {
                if (!in) {
                    view->AddToAlbumAndGroup(pict, album, group);
                }
            } else if ((state == 2 && !joining) || (state != 2 && assignOnly)) {
                if (in) {
                    leaveGroup(*group);
                }
            }
        });
        // Runs once after the walk, when all joins are done and removedKeywords is complete. The
        // method returns this result, so false does not mean that the albums stayed the same.
        const bool changed = library->UpdateAutoKeywordsForPic(*pict, removedKeywords);
        // The picture is queued for a metadata update only if its keywords changed, the caller
        // asked for it and the automatic update is switched on. The queue belongs to the album
        // view, even when another view is current.
        if (changed && updateMetadata && PicSettings && PicSettings->psAutoUpdateMetadata) {
            if (auto* albumView = dynamic_cast<TFormAlbumView*>(FViews[viewAlbum])) {
                albumView->AddPictureToExifUpdateList(pict);
            }
        }
        return changed;
    } catch (const std::exception&) {
        // The picture keeps what was applied before the failure; the caller saves and redraws it.
        return false;
    }
}

void TFormMainFrm::CopyOtherFieldsFromFrame(TPict& pict) {
    CvGuard("MainFrm.CopyOtherFieldsFromFrame: ", [&] { FormAssignOtherFields->CopyFieldsToPict(pict); });
}

// Copies the panel's fields to each selected picture and marks it as modified, then tells the view
// and saves. The marking comes before the save, so that all changed pictures are already marked
// when SaveChanges runs.
void TFormMainFrm::FinishedEditingOther() {
    CvGuard("MainFrm.FinishedEditingOther: ", [&] {
        if (auto* view = dynamic_cast<TFormBaseView*>(GetCurrentBaseView())) {
            for (TPict* pict : SelectionOf(*view)) {
                CopyOtherFieldsFromFrame(*pict);
                pict->MarkModified();
            }
            view->SelectedPicsChanged();
            if (auto* albums = dynamic_cast<TFormAlbumView*>(FViews[viewAlbum])) {
                // Saving goes through the album view, whichever view the selection came from.
                albums->SaveChanges();
            }
        }
        // Asks for the close with the hover test on: if the mouse is on the panel's button, the
        // panel stays open and the click on the button closes it.
        CloseOtherDisplay(true);
    });
}
