/*
 * Runs a modal album picker in two modes and hands the result back to the caller.
 * EditGroupSelections and EditGroupSelection each build a TFormSelectGroups, call SetupTree to
 * show the caller's present choice in the tree, and only then run the dialog. On OK, BtnOkClick
 * either rewrites the caller's list in place or stores one group in FChosen, which
 * EditGroupSelection copies out. Cancel leaves the caller's list or group as it was.
 */
#include "dialogs/albums/SelectGroups.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/LibList.h"
#include "dialogs/DialogServices.h"
#include "dialogs/albums/AlbumCheckTree.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItem>
#include <QVBoxLayout>

TFormSelectGroups::TFormSelectGroups(TCvAlbums& albums, TIdList* list, bool single, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FAlbums(albums),
      FList(list), FSingle(single) {
    setObjectName(QStringLiteral("FormSelectGroups"));
    setWindowTitle(QStringLiteral("Select Albums and Sub-Albums"));
    resize(303, 428);
    auto* top = new QVBoxLayout(this);
    LblMessage = new QLabel(QStringLiteral("Select the albums and sub-albums you wish included"));
    LblMessage->setWordWrap(true);
    top->addWidget(LblMessage);
    Albums = new TAlbumCheckTree(&albums, !single);
    Albums->AlbumsChanged = [] { NotifyAlbumTreeChanged(); };
    top->addWidget(Albums, 1);
    AddOkCancelRow(*top, BtnOk, BtnCancel);
    // BtnOk and BtnCancel are nullptr until AddOkCancelRow fills them, so this line and the
    // connects must stay below that call.
    Albums->DefaultButton = BtnOk;
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormSelectGroups::~TFormSelectGroups() = default;

void TFormSelectGroups::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centres the dialog in the usable screen area: at 303x428 on a 1920x1040 area the centres are
    // (959,519) and (151,213), so it moves to (808,306).
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    Albums->EditAlbumName->setFocus();
}

void TFormSelectGroups::SetupTree(const TCvGroup* selected) {
    CvGuard("FormSelectGroups.SetupTree: ", [&] {
        Albums->Rebuild(false);
        if (FSingle) {
            Albums->SelectGroup(selected);
            return;
        }
        if (!FList) {
            return;
        }
        Albums->UncheckAll();
        Albums->ForEachItem([&](QStandardItem& item) {
            const TCvGroup* group = Albums->GroupOf(&item);
            if (!group || !item.isCheckable()) {
                return;
            }
            // An album's root group is stored under the album's own GUID, a sub-album under its
            // group's. BtnOkClick writes by the same rule; if the two differed, a ticked album
            // would come back unticked the next time.
            const TGUID id = group->IsAllGroup() && group->Album() ? group->Album()->AlbumId() : group->Id;
            if (FList->IndexOf(id) >= 0) {
                Albums->CheckGroup(group);
            }
        });
    });
}

void TFormSelectGroups::BtnOkClick() {
    CvGuard("FormSelectGroups.BtnOkClick: ", [&] {
        if (FSingle) {
            TCvGroup* group = Albums->SelectedGroup();
            // The root of a system album is no acceptable choice and becomes nullptr, but the
            // dialog still closes with OK. EditGroupSelection then returns true with a null group,
            // so callers must test both.
            const bool systemRoot =
                group && group->IsAllGroup() && group->Album() && group->Album()->IsSystemAlbum;
            FChosen = systemRoot ? nullptr : group;
        } else if (FList) {
            // The list is built anew from the ticks, so a GUID without a ticked item in the tree
            // drops out.
            FList->Clear();
            Albums->ForEachItem([&](QStandardItem& item) {
                if (!item.isCheckable() || TAlbumCheckTree::CheckState(item) != Qt::Checked) {
                    return;
                }
                PlainGuard("BLogic: ", [&] {
                    if (const TCvGroup* group = Albums->GroupOf(&item)) {
                        FList->Add(group->IsAllGroup() && group->Album() ? group->Album()->AlbumId()
                                                                         : group->Id);
                    }
                });
            });
        }
        accept();
    });
}

bool EditGroupSelections(TCvAlbums& albums, TIdList& list, bool /*flag*/, const QString& message) {
    return PlainGuard("EditGroupSelections: ", [&] {
        TFormSelectGroups dialog(albums, &list, false);
        if (!message.isEmpty()) {
            dialog.LblMessage->setText(message);
        }
        // The argument matters in single mode only; here the ticks come from the list given to the
        // constructor.
        dialog.SetupTree(nullptr);
        return dialog.exec() == QDialog::Accepted;
    });
}

bool EditGroupSelection(TCvAlbums& albums, const QString& message, const QString& caption, TCvGroup*& group) {
    return PlainGuard("EditGroupSelections: ", [&] {
        TFormSelectGroups dialog(albums, nullptr, true);
        if (!message.isEmpty()) {
            dialog.LblMessage->setText(message);
        }
        if (!caption.isEmpty()) {
            dialog.setWindowTitle(caption);
        }
        dialog.SetupTree(group);
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        group = dialog.ChosenGroup();
        return true;
    });
}
