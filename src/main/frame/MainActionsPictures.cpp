// The picture operations of the main window's commands: the image editor's result taken into the
// library, ratings and publishing of the selection, the edit toolbar, and the shop's menus.
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/lists/LibList.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/RatingChanger.h"
#include "main/albumview/AlbumView.h"
#include "main/baseview/BaseView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

// ---- The image editor ---------------------------------------------------------------------------

void TMainActions::EditPic(TPict* pict) {
    // A picture is edited either by an external tool or by the editor behind the FixPhotoInEditor
    // hook. Only the second way goes on to the library bookkeeping below. Each return leaves just
    // the lambda, and the background tasks restart only after an edit that was entered in the
    // library.
    PlainGuard("MainFrm.EditPic: ", [&] {
        if (!pict || !FMainFrm.IsLibraryOpen() || LibraryDb->IsReadOnly() || !FMainFrm.IsWatchDirAvail()) {
            return;
        }
        const int tool = AmPrefs ? AmPrefs->ExternalEditor : -1;
        // The preference is an index into Tools. With three tools, 0 to 2 start a tool, while -1,
        // 3 or missing preferences fall through to the hook.
        if (tool >= 0 && tool < int(FMainFrm.Tools.size())) {
            FMainFrm.OnToolClick(tool);
            return;
        }
        auto* albums = dynamic_cast<TFormAlbumView*>(FMainFrm.AlbumView());
        TCvIndexFile* index = albums ? albums->IndexFile() : nullptr;
        if (!index || !FMainFrm.Commands.FixPhotoInEditor) {
            return;
        }
        // The editor saves over the file: one reached through a link to elsewhere stays as it is.
        if (const QString refusal = index->RewriteRefusal(pict->FileName()); !refusal.isEmpty()) {
            const QString text =
                "The file " + pict->FileName() + " was not opened for editing: " + refusal + ".";
            AddToLog(text);
            FMainFrm.Prompter().ShowMessage(QStringLiteral("Error"), text, true, false);
            return;
        }
        // An earlier original stays: the editor gets no backup name then.
        QString backup = index->GetPicBackupFilename(pict);
        if (!backup.isEmpty() && QFile::exists(backup)) {
            backup.clear();
        }
        const QString saved = FMainFrm.Commands.FixPhotoInEditor(pict->FileName(), backup);
        if (saved.isEmpty()) {
            return;
        }
        TPictList& list = index->GetPictList();
        // A different name means the editor wrote a second file, which gets its own entry. The
        // same name means the existing entry now describes changed content.
        if (saved != pict->FileName()) {
            if (TPict* existing = list.LocatePicByName(saved)) {
                // An entry marked deleted still holds its name, so it is removed to make room for
                // the copy. A live entry is kept and no second one is added.
                if (!existing->Data.deleted) {
                    FMainFrm.Prompter().ShowMessage(
                        QStringLiteral("Error"),
                        "Unable to save edited image.  File entry already exists: " + saved, true, false);
                    return;
                }
                index->RemovePicByFilename(saved, LibraryDb->NdxDb.get());
            }
            auto copy = std::make_unique<TPict>();
            // Assign comes first because the steps after it replace what the copy must not share
            // with the original: file name, GUID, archive ids, modification date and thumbnail.
            copy->Assign(*pict);
            copy->SetFileName(saved);
            copy->AssignGuid();
            copy->FArchiveIds.Assign(TIdList());
            copy->SetModDateNow();
            copy->ForceRegenThumbnail();
            // Clearing the selection before the new picture is added to it leaves the edited copy
            // as the selected picture.
            albums->ClearAllSelectedLists();
            // The move hands the copy over to the index and empties the local pointer, so the
            // later steps work through the returned one.
            TPict* added = index->AddNewPic(std::move(copy), false);
            index->SetupPicDirId(*added);
            albums->AddToSelectedList(added);
        } else {
            // The entry is looked up again by name after the editor returns. The picture passed in
            // is used only when the list has none by that name.
            TPict* target = list.LocatePicByName(saved);
            if (!target) {
                target = pict;
            }
            // The name is still set only if no backup file existed before this edit. On a second
            // edit the first backup is there, the name was cleared above, and this step is
            // skipped.
            if (!backup.isEmpty()) {
                target->SavePreCrc();
            }
            target->ForceRegenThumbnail();
        }
        albums->RestartAllBackgroundTasks();
    });
}

// ---- Ratings and publishing -----------------------------------------------------------------------

bool TMainActions::OkToPublish(TFormBaseView* view) const {
    return PlainGuard("FormMainFrm.OkToPublish: ", [&] {
        if (!view) {
            return false;
        }
        // The album view always qualifies, the explorer view only while it is inside the watch
        // folders, and other views never.
        const bool allowed =
            FMainFrm.CurViewIndex == TFormMainFrm::viewAlbum ||
            (FMainFrm.CurViewIndex == TFormMainFrm::viewExplorer && !view->IsOutsideWatchFolders());
        // IsLibraryOpen is tested before LibraryDb is used, and the short circuit keeps that
        // order.
        return allowed && !view->GetSelectedList()->empty() && view->GetPicIndexFile() &&
               FMainFrm.IsLibraryOpen() && !LibraryDb->IsReadOnly() && FMainFrm.IsWatchDirAvail();
    });
}

// Returns the rating shared by the whole selection, or -1 when there is none to show. Ratings 3,
// 3, 3 give 3, while 3, 3, 5 or an empty selection give -1.
int TMainActions::SelectedRatingValue() const {
    try {
        TFormBaseView* view = View();
        const std::vector<TPict*>* selected = view ? view->GetSelectedList() : nullptr;
        if (!selected || selected->empty()) {
            return -1;
        }
        const int rating = selected->front()->GetRating();
        for (const TPict* pict : *selected) {
            if (pict->GetRating() != rating) {
                return -1;
            }
        }
        return rating;
    } catch (...) {
        // No common rating can be told: none is shown.
        return -1;
    }
}

bool TMainActions::OkToChangeRating() const {
    TFormBaseView* view = View();
    return view && view->CanChangeRating();
}

// Sets the actions ActionSetRating0 to ActionSetRating5. A value of -1 from SelectedRatingValue
// equals none of them, so no rating is checked for a mixed or empty selection.
void TMainActions::PrepareRatingMenu() {
    const bool enabled = OkToChangeRating();
    const int value = SelectedRatingValue();
    for (int n = 0; n <= 5; ++n) {
        QAction* rating = Action(QStringLiteral("ActionSetRating%1").arg(n));
        rating->setEnabled(enabled);
        rating->setChecked(n == value);
    }
}

// Sets the toolbar for one of three cases: nothing selected, one picture, or several. Each case
// sets both rating controls, so nothing lingers from the previous selection.
void TMainActions::UpdateEditToolbar() {
    TFormBaseView* view = View();
    if (!view || !BtnPublished) {
        return;
    }
    PlainGuard("FormMainFrm.UpdateEditToolbar: ", [&] {
        const std::vector<TPict*>& selected = *view->GetSelectedList();
        const int n = int(selected.size());
        QAction* assign[] = {FMainFrm.ActionAssignAlbums, FMainFrm.ActionAssignKeywords,
                             FMainFrm.ActionAssignOther};
        if (n == 0) {
            RatingChangerItem->setVisible(false);
            RatingChangerMain->setEnabled(false);
            RatingChangerMain->SetRating(0);
            BtnChangeRatingMultiItem->setVisible(false);
            for (QAction* button : assign) {
                if (button) {
                    button->setEnabled(false);
                }
            }
            BtnPublished->setText(QStringLiteral("Not published"));
            BtnPublished->setIcon(QIcon());
            BtnPublished->setEnabled(false);
            return;
        }
        for (QAction* button : assign) {
            if (button) {
                button->setEnabled(true);
            }
        }
        BtnPublished->setEnabled(true);
        const bool editable =
            FMainFrm.IsLibraryOpen() && !LibraryDb->IsReadOnly() && FMainFrm.IsWatchDirAvail();
        // Index 3 is the caption "Change published", which stands for several pictures. A single
        // picture replaces it with its own state.
        int published = 3;
        if (n == 1) {
            RatingChangerMain->setEnabled(editable);
            RatingChangerItem->setVisible(true);
            RatingChangerMain->SetRating(selected.front()->GetRating());
            BtnChangeRatingMultiItem->setVisible(false);
            published = selected.front()->Data.published;
        } else {
            // For several pictures exactly one rating control is visible: the multi-picture button
            // when editing is allowed, otherwise the disabled rating changer.
            BtnChangeRatingMultiItem->setVisible(editable);
            RatingChangerItem->setVisible(!editable);
            RatingChangerMain->setEnabled(false);
            BtnPublished->setText(QString());
            BtnPublished->setIcon(QIcon());
        }
        static const char* const captions[] = {"Not published", "Public", "Private", "Change published"};
        // A stored value outside 0 to 3 also falls back to index 3, which keeps the array access
        // in range. For example, 1 shows "Public" and 7 shows "Change published".
        BtnPublished->setText(QLatin1String(captions[published >= 0 && published <= 3 ? published : 3]));
    });
}

// ---- Shop ---------------------------------------------------------------------------------------

void TMainActions::RequestShopMenuRefresh() {
    TimerUpdateShopInfo->start();
}

void TMainActions::BuildShopMenus() {
    if (ShopMenusBuilt || !FMainFrm.Commands.ShopProducts) {
        return;
    }
    try {
        const std::vector<TShopMenuItem> products = FMainFrm.Commands.ShopProducts();
        // The flag is set only once the product list has arrived, so if ShopProducts throws, the
        // next call tries again.
        ShopMenusBuilt = true;
        // The product items are the leading items that carry an action; the separator after
        // them carries none.
        for (QMenu* shop : {mShop, mPopupShop}) {
            // Stops at the first separator or submenu, so the fixed part of the menu survives.
            // removeAction only detaches an item, hence the delete.
            while (!shop->actions().isEmpty() && !shop->actions().constFirst()->isSeparator() &&
                   !shop->actions().constFirst()->menu()) {
                QAction* item = shop->actions().constFirst();
                shop->removeAction(item);
                delete item;
            }
        }
        for (QMenu* gifts : {mGiftItems, mPopupGiftItems}) {
            gifts->clear();
        }
        // Counts the print products placed so far, which is also the position of the next one in
        // both shop menus.
        int prints = 0;
        for (const TShopMenuItem& product : products) {
            if (product.Type != QLatin1String("P") && product.Type != QLatin1String("G")) {
                continue;
            }
            const bool print = product.Type == QLatin1String("P");
            // Each product gets a separate action in the main menu and in the popup menu, owned by
            // the menu it sits in.
            for (QMenu* menu : {print ? mShop : mGiftItems, print ? mPopupShop : mPopupGiftItems}) {
                auto* item = new QAction(product.Name, menu);
                item->setData(product.Id);
                item->setEnabled(Action("ActionAddPrintItem")->isEnabled());
                // The id is copied because the handler outlives the local product list.
                const int id = product.Id;
                connect(item, &QAction::triggered, this, [this, id] { OnProductClick(id); });
                if (print) {
                    const QList<QAction*> items = menu->actions();
                    // Inserting before the item at this position keeps the prints in list order
                    // ahead of the separator. With A already placed, the menu is A, separator; B
                    // goes in before position 1, giving A, B, separator. Past the end, value()
                    // yields null and insertAction appends.
                    menu->insertAction(items.value(prints), item);
                } else {
                    menu->addAction(item);
                }
            }
            // Advances once per product, after both menus are served, since both use the same
            // position.
            prints += print ? 1 : 0;
        }
    } catch (...) {
        // The menus keep what was built; the next refresh of the product list builds them again.
        AddCaughtToLog(QStringLiteral(" Error in FormMainFrm.BuildShopMenus: "));
    }
}

void TMainActions::OnProductClick(int productId) {
    Run("FormMainFrm.OnProductClick: ", [&] {
        TFormBaseView* view = View();
        if (!view) {
            return;
        }
        view->AddProductToCartForSelected(QString::number(productId));
        if (FMainFrm.Commands.ShowShoppingCart) {
            FMainFrm.Commands.ShowShoppingCart();
        }
        Action("ActionViewCart")->setChecked(true);
    });
}

void TMainActions::RefreshProductsFromWebIfNeeded(double now) {
    PlainGuard("FormMainFrm.RefreshProductsFromWebIfNeeded: ", [&] {
        const TMainCommandHooks& h = FMainFrm.Commands;
        const double last = h.LastProductRefresh ? h.LastProductRefresh() : 0;
        // A refresh is due only when more than 30 has passed: with a last value of 1000, 1030 does
        // nothing and 1030.5 refreshes. Without a LastProductRefresh hook the last value is 0, so
        // any time above 30 counts as due.
        if (now - 30 > last && h.GetProductListFromWeb) {
            RefreshProductListExecute();
        }
    });
}
