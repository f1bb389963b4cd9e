/*
 * Lists the library's archives in a modal dialog and removes the records of the selected ones,
 * from memory and, where it can be written, from the index database. List items carry the
 * archive's id, and removal finds the record by that id rather than by its position. RefreshList
 * rebuilds the list from the library when the dialog is made and after a removal, whether it
 * succeeded or failed.
 */
#include "online/archives/ArchiveMaint.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/system/Branding.h"
#include "dialogs/DialogServices.h"
#include "export/discs/ArchiveInfoFile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// The dialog owns neither the library nor the database, so both must outlive it.
TFormArchiveMaint::TFormArchiveMaint(TCvIndexFile& library, TCvDB* db, QWidget* parent)
    : QDialog(parent), FLibrary(library), FDb(db) {
    CvGuard("FormRemoveArchives.FormShow: ", [&] {
        setObjectName(QStringLiteral("FormArchiveMaint"));
        setWindowTitle(QStringLiteral("Archive Maintenance"));
        resize(520, 380);
        // The widgets below are made without a parent; adding them to this layout, or to the row
        // nested in it, makes the dialog their owner.
        auto* l = new QVBoxLayout(this);
        auto* heading = new QLabel(QStringLiteral("Maintaining your list of archives"));
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        l->addWidget(heading);
        auto* text = new QLabel(QStringLiteral("This screen allows you to view or modify your list of "
                                               "archives.  This list should represent the list of "
                                               "archives you still have available.  If archives have been "
                                               "erased or destroyed, they should be removed "
                                               "from this list."));
        text->setWordWrap(true);
        l->addWidget(text);
        lbArchives = new QListWidget;
        lbArchives->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->addWidget(lbArchives, 1);
        auto* row = new QHBoxLayout;
        BtnRemove = new QPushButton(QStringLiteral("Remove selected"));
        BtnClose = new QPushButton(QStringLiteral("Close"));
        // Enter closes the dialog by default instead of starting a removal.
        BtnClose->setDefault(true);
        row->addWidget(BtnRemove);
        row->addStretch();
        row->addWidget(BtnClose);
        l->addLayout(row);
        connect(lbArchives, &QListWidget::itemSelectionChanged, this,
                [this] { BtnRemove->setEnabled(!lbArchives->selectedItems().isEmpty()); });
        connect(BtnRemove, &QPushButton::clicked, this, [this] { BtnRemoveClick(); });
        connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
        RefreshList();
    });
}

void TFormArchiveMaint::RefreshList() {
    CvGuard("FormRemoveArchives.RefreshList: ", [&] {
        lbArchives->clear();
        for (int i = 0; i < FLibrary.GetArchiveCount(); ++i) {
            const TArchiveObject* archive = FLibrary.GetArchive(i);
            auto* item = new QListWidgetItem(archive->FVolumeName + "    (" +
                                             ArchiveDateTimeText(archive->FCreateDate, true) + ")");
            // The id identifies the archive even when two items show the same volume name and
            // date.
            item->setData(Qt::UserRole, archive->FArchiveId);
            lbArchives->addItem(item);
        }
        // Set here explicitly because filling a new list selects nothing and so need not send the
        // selection signal that would disable the button.
        BtnRemove->setEnabled(false);
    });
}

void TFormArchiveMaint::BtnRemoveClick() {
    CvGuard("FormArchiveMaint.BtnRemoveClick: ", [&] {
        QList<int> rows;
        for (const QListWidgetItem* item : lbArchives->selectedItems()) {
            rows << lbArchives->row(item);
        }
        // The button is disabled without a selection, but this method is public and can be called
        // directly.
        if (rows.isEmpty()) {
            return;
        }
        const QString question =
            "Are you sure you wish to remove archive information for the " + QString::number(rows.size()) +
            " archives ?\r\nYou will still be able to restore from "
            "the archives in the future, but " +
            BrandingRecord().ProductName +
            " will no longer \r\nknow which albums or pictures are on the archives until you "
            "start the restore operation.";
        if (!DialogPrompter().ShowMessage(QStringLiteral("Verify removal"), question, false, true)) {
            return;
        }
        // Works from the bottom of the list up, so rows 1, 4 and 3 are handled as 4, 3, 1. The
        // list widget is not changed inside the loop, so each row number still finds its item.
        std::sort(rows.begin(), rows.end(), std::greater<>());
        // With a null or read-only database the records leave memory only. The value is read once,
        // so the start, the deletes and the commit agree on whether there is a transaction.
        const bool write = FDb && CanWriteTo(FDb);
        if (write) {
            FDb->StartTransaction();
        }
        try {
            for (const int row : rows) {
                const QString id = lbArchives->item(row)->data(Qt::UserRole).toString();
                // An id the library no longer knows is skipped without an error.
                if (TArchiveObject* archive = FLibrary.LocateArchiveById(id)) {
                    if (write) {
                        // The database comes first: if this throws, the record is still in memory
                        // and shows up again in the refreshed list.
                        archive->RemoveFromDb(*FDb);
                    }
                    FLibrary.RemoveArchive(archive);
                }
            }
        } catch (...) {
            // The rows deleted so far match the records already gone from memory.
            if (write) {
                FDb->Commit();
            }
            // If rows 4, 3 and 1 were chosen and the delete for 3 fails, 4 is gone while 3 and 1
            // are listed again. The exception then goes on to the guard around the method.
            RefreshList();
            throw;
        }
        if (write) {
            FDb->Commit();
        }
        RefreshList();
    });
}

void ShowArchiveMaint(TCvIndexFile& library, TCvDB* db, QWidget* parent) {
    CvGuard("ShowArchiveMaint: ", [&] {
        // The form lives on the stack and exec returns only once it is closed, so library and db
        // are needed just for the length of this call.
        TFormArchiveMaint form(library, db, parent);
        form.exec();
    });
}
