/*
 * Asks which album should take pictures that are about to be published. GetAutoAddAlbum first
 * makes sure that the library has an album at all, then fills the list, runs the dialog and reads
 * the selection. Each list entry carries its album's pointer, so the choice does not depend on the
 * name shown.
 */
#include "dialogs/albums/AutoAdd.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "dialogs/DialogServices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

bool HasUserAlbum(const TCvAlbums& albums) {
    for (int i = 0; i < albums.GetCount(); ++i) {
        if (!albums.GetAlbum(i)->IsSystemAlbum) {
            return true;
        }
    }
    return false;
}

} // namespace

TFormAutoAdd::TFormAutoAdd(TCvIndexFile& library, QWidget* parent) : QDialog(parent), FLibrary(library) {
    setObjectName(QStringLiteral("FormAutoAdd"));
    setWindowTitle(QStringLiteral("Add Picture(s) to Album ?"));
    auto* top = new QVBoxLayout(this);
    for (const char* line :
         {"Some of the picture(s) you want to publish", "are not in an album.  Do you want to add",
          "these to an album and publish them ?"}) {
        top->addWidget(new QLabel(QLatin1String(line)));
    }
    top->addWidget(new QLabel(QStringLiteral("Albums:")));
    ListAlbums = new QListWidget;
    ListAlbums->setObjectName(QStringLiteral("ListAlbums"));
    top->addWidget(ListAlbums, 1);
    auto* buttons = new QHBoxLayout;
    BtnAddToAlbum = new QPushButton(QStringLiteral("Add To Album"));
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addStretch();
    buttons->addWidget(BtnAddToAlbum);
    buttons->addWidget(BtnCancel);
    top->addLayout(buttons);
    BtnAddToAlbum->setDefault(true);
    connect(BtnAddToAlbum, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click answers like the "Add To Album" button, with the clicked entry as the current
    // one.
    connect(ListAlbums, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

TFormAutoAdd::~TFormAutoAdd() = default;

// Has to be called before the dialog is shown, as nothing in the class loads the list by itself.
// Calling it again starts from an empty list.
void TFormAutoAdd::LoadAlbumList() {
    CvGuard("FormAutoAdd.LoadAlbumList: ", [&] {
        ListAlbums->clear();
        const TCvAlbums& albums = FLibrary.GetAlbums();
        for (int i = 0; i < albums.GetCount(); ++i) {
            TCvAlbum* album = albums.GetAlbum(i);
            // Albums that never go to the web cannot publish.
            if (album->IsSystemAlbum || album->is_smart || album->GetSyncMode() == 1) {
                continue;
            }
            auto* item = new QListWidgetItem(album->album_name, ListAlbums);
            // The pointer is stored as void*, and GetSelectedAlbum must read it back as the same
            // type. The entry does not own the album, so the album has to exist for as long as the
            // list is used.
            item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(album)));
        }
        // The first album is preselected so that Enter is enough. If no album fits, there is no
        // current entry and GetSelectedAlbum returns nullptr.
        if (ListAlbums->count() > 0) {
            ListAlbums->setCurrentRow(0);
        }
        BtnAddToAlbum->setFocus();
    });
}

TCvAlbum* TFormAutoAdd::GetSelectedAlbum() const {
    return CvGuard("TFormAutoAdd.GetSelectedAlbum: ", [&]() -> TCvAlbum* {
        const QListWidgetItem* item = ListAlbums->currentItem();
        return item ? static_cast<TCvAlbum*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
    });
}

TCvAlbum* GetAutoAddAlbum(TCvIndexFile* library) {
    return PlainGuard("GetAutoAddAlbum: ", [&]() -> TCvAlbum* {
        if (!library) {
            throw ECvPlainError(QStringLiteral("Ndx=nil"));
        }
        if (!HasUserAlbum(library->GetAlbums())) {
            ShowDialogError(QStringLiteral(
                "You can not publish picture(s) without having at least 1 album (add an album first)."));
            return nullptr;
        }
        TFormAutoAdd dialog(*library);
        CvGuard("FormAutoAdd.AutoAddToAlbum: ", [&] { dialog.LoadAlbumList(); });
        // The selection is read while the dialog still exists, because the list entries are
        // destroyed with it.
        return dialog.exec() == QDialog::Accepted ? dialog.GetSelectedAlbum() : nullptr;
    });
}
