/*
 * Shows the open library's watch folders as rows of text and runs adding, editing and removing
 * through the TWatchFolderHost. A row holds no pointer to its folder: the folder is found again
 * from the ID and "Used by" cells. RefreshList rebuilds the rows from the index and ends in
 * SetupBtns, which sets the buttons from the selection and the read-only state. Between rebuilds a
 * timer rewrites just the picture counts.
 */
#include "admin/FormManagePicDirs.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "admin/AdminHost.h"
#include "admin/FormEditPicDir.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Stands in the "Used by" column for an empty host name. RefreshCounts and SelectedPicDir turn it
// back into an empty string before the lookup; otherwise the label itself would be searched for as
// a host.
const QString kAllHosts = QStringLiteral("<All hosts>");
// The order must match the header labels set in the constructor, since cells are both written and
// read back by these indexes.
enum { colPath, colScan, colCount, colOnline, colId, colUsedBy };

QString YesNo(bool value) {
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}
} // namespace

TFormManagePicDirs::TFormManagePicDirs(TWatchFolderHost& host, bool forThisComputer, QWidget* parent)
    : QDialog(parent), FHost(host), FForThisComputer(forThisComputer) {
    setObjectName(QStringLiteral("FormManagePicDirs"));
    setWindowTitle(QStringLiteral("Manage Watch Folders"));
    auto* caption = new QLabel(QStringLiteral("Current Photo Library:"), this);
    LblDatabase = new QLabel(this);
    LblDatabase->setObjectName(QStringLiteral("LblDatabase"));
    lvPicDirs = new QTreeWidget(this);
    lvPicDirs->setObjectName(QStringLiteral("lvPicDirs"));
    lvPicDirs->setRootIsDecorated(false);
    lvPicDirs->setHeaderLabels({QStringLiteral("Watch Folder Path"), QStringLiteral("Scan"),
                                QStringLiteral("# Pictures"), QStringLiteral("Online"), QStringLiteral("ID"),
                                QStringLiteral("Used by")});
    // "Used by" gets no width because a tree's last column stretches over the remaining space by
    // default.
    for (const auto& [column, width] :
         {std::pair{colPath, 280}, {colScan, 50}, {colCount, 80}, {colOnline, 60}, {colId, 50}}) {
        lvPicDirs->setColumnWidth(column, width);
    }
    lvPicDirs->setMinimumSize(640, 240);
    BtnAdd = new QPushButton(QStringLiteral("Add..."), this);
    BtnEdit = new QPushButton(QStringLiteral("Edit..."), this);
    BtnRemove = new QPushButton(QStringLiteral("Remove"), this);
    Button3 = new QPushButton(QStringLiteral("Close"), this);
    BtnAdd->setObjectName(QStringLiteral("BtnAdd"));
    BtnEdit->setObjectName(QStringLiteral("BtnEdit"));
    BtnRemove->setObjectName(QStringLiteral("BtnRemove"));
    Button3->setObjectName(QStringLiteral("Button3"));

    auto* top = new QHBoxLayout;
    top->addWidget(caption);
    top->addWidget(LblDatabase, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnAdd);
    buttons->addWidget(BtnEdit);
    buttons->addWidget(BtnRemove);
    buttons->addStretch();
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lvPicDirs);
    layout->addLayout(buttons);

    connect(BtnAdd, &QPushButton::clicked, this, [this] { RunUiHandler(FHost, [this] { BtnAddClick(); }); });
    connect(BtnEdit, &QPushButton::clicked, this,
            [this] { RunUiHandler(FHost, [this] { BtnEditClick(); }); });
    connect(BtnRemove, &QPushButton::clicked, this,
            [this] { RunUiHandler(FHost, [this] { BtnRemoveClick(); }); });
    connect(Button3, &QPushButton::clicked, this, &QDialog::accept);
    connect(lvPicDirs, &QTreeWidget::itemSelectionChanged, this,
            [this] { RunUiHandler(FHost, [this] { SetupBtns(); }); });
    // Goes through the button so that a double click obeys the same enabled state and runs the
    // same handler as Edit.
    connect(lvPicDirs, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (BtnEdit->isEnabled()) {
            BtnEdit->click();
        }
    });
    // Must come after the label, tree and buttons exist, because it fills them and ends by
    // enabling the buttons.
    RefreshList();
    // A folder just added is scanned while the list is open: its count follows the scan.
    auto* counts = new QTimer(this);
    counts->setInterval(1000);
    connect(counts, &QTimer::timeout, this, [this] { PlainGuard("", [&] { RefreshCounts(); }); });
    counts->start();
}

// Updates the cells in place, so the selection and scroll position survive a call every second. A
// folder that can no longer be found keeps its last count, and a new one gets no row until
// RefreshList runs.
void TFormManagePicDirs::RefreshCounts() {
    TCvIndexFile* index = FHost.IndexFile();
    if (!index) {
        return;
    }
    index->RecomputePicDirStats();
    for (int i = 0; i < lvPicDirs->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvPicDirs->topLevelItem(i);
        const QString host = item->text(colUsedBy) == kAllHosts ? QString() : item->text(colUsedBy);
        if (const TPicDir* dir = index->GetPicDirs().LocatePicDirById(item->text(colId), host)) {
            item->setText(colCount, QString::number(dir->FPicCount));
        }
    }
}

void TFormManagePicDirs::RefreshList() {
    CvGuard("FormManagePicDirs.RefreshList: ", [&] {
        // Copied as text before clear(), which deletes the items. ID and host are both compared
        // later, so rows with the same ID but different hosts are told apart.
        QString selectedId;
        QString selectedHost;
        if (const QTreeWidgetItem* item = lvPicDirs->currentItem()) {
            selectedId = item->text(colId);
            selectedHost = item->text(colUsedBy);
        }
        lvPicDirs->clear();
        LblDatabase->setText(FHost.LibraryFolder());
        if (TCvIndexFile* index = FHost.IndexFile()) {
            index->RecomputePicDirStats();
            for (const auto& dir : index->GetPicDirs().FDirList) {
                // Entries without a path or marked as deleted can still be in the index's list;
                // they get no row.
                if (dir->FPath.isEmpty() || dir->IsDeleted()) {
                    continue;
                }
                auto* item = new QTreeWidgetItem(lvPicDirs);
                item->setText(colPath, dir->FPath);
                item->setText(colScan, YesNo(dir->FAutoScan));
                item->setText(colCount, QString::number(dir->FPicCount));
                item->setText(colOnline, YesNo(dir->FOnline));
                item->setText(colId, dir->FPicDirId);
                item->setText(colUsedBy, dir->FHostName.isEmpty() ? kAllHosts : dir->FHostName);
                if (item->text(colId) == selectedId && item->text(colUsedBy) == selectedHost) {
                    lvPicDirs->setCurrentItem(item);
                }
            }
        }
        // Called directly because a rebuild that leaves nothing selected need not send a selection
        // change. With no library open the list is empty, so Edit and Remove are disabled.
        SetupBtns();
    });
}

void TFormManagePicDirs::SetupBtns() {
    CvGuard("FormManagePicDirs.SetupBtns: ", [&] {
        const bool writable = !FHost.IsReadOnly();
        // An item can be current without being selected, for instance after a Ctrl+click on it, so
        // both are tested.
        const bool selected = lvPicDirs->currentItem() && lvPicDirs->currentItem()->isSelected();
        BtnAdd->setEnabled(writable);
        BtnRemove->setEnabled(writable && selected);
        BtnEdit->setEnabled(BtnRemove->isEnabled());
        // Exactly one of the two is the default: Edit for a selected row in a writable library,
        // otherwise Close.
        BtnEdit->setDefault(BtnEdit->isEnabled());
        Button3->setDefault(!BtnEdit->isEnabled());
    });
}

// Looks the folder up afresh on each call; nullptr when no row is current, no library is open or
// the lookup finds nothing. Callers must test the result.
TPicDir* TFormManagePicDirs::SelectedPicDir() {
    return CvGuard("FormManagePicDirs.SelectedPicDir: ", [&]() -> TPicDir* {
        const QTreeWidgetItem* item = lvPicDirs->currentItem();
        TCvIndexFile* index = FHost.IndexFile();
        if (!item || !index) {
            return nullptr;
        }
        const QString host = item->text(colUsedBy) == kAllHosts ? QString() : item->text(colUsedBy);
        return index->GetPicDirs().LocatePicDirById(item->text(colId), host);
    });
}

void TFormManagePicDirs::BtnAddClick() {
    CvGuard("FormManagePicDirs.BtnAddClick: ", [&] {
        if (FHost.AddWatchFolder(QString(), FForThisComputer)) {
            RefreshList();
        }
    });
}

void TFormManagePicDirs::BtnEditClick() {
    CvGuard("FormManagePicDirs.BtnEditClick: ", [&] {
        TPicDir* dir = SelectedPicDir();
        if (!dir) {
            return;
        }
        // The old values are copied first because the editor works on the folder itself. If the
        // path changes from C:\A to C:\B, the calls below still pass C:\A.
        const bool wasForThisComputer = dir->IsForThisHost();
        const QString path = dir->FPath;
        const QString hostName = dir->FHostName;
        if (!EditExistingPicDir(FHost, *dir, false)) {
            return;
        }
        if (TCvDB* db = FHost.IndexDb()) {
            dir->UpdateInDb(*db);
        }
        if (dir->FHostName != hostName) {
            FHost.UserChangedPicDirHosts(path);
        }
        // The row keeps its place under its new host name.
        if (QTreeWidgetItem* item = lvPicDirs->currentItem()) {
            item->setText(colUsedBy, dir->FHostName.isEmpty() ? kAllHosts : dir->FHostName);
        }
        // RefreshList reads the current row's ID and host before clearing it. As the cell already
        // shows the new host, the edited folder matches and is selected again.
        RefreshList();
        // The state before the edit decides, so a folder just moved from this computer to another
        // one still has its old group dropped.
        if (wasForThisComputer) {
            FHost.DropWatchFolderGroup(path);
        }
        FHost.RefreshTreeView();
        FHost.UserChangedPicDirs();
    });
}

void TFormManagePicDirs::BtnRemoveClick() {
    CvGuard("FormManagePicDirs.BtnRemoveClick: ", [&] {
        const QTreeWidgetItem* item = lvPicDirs->currentItem();
        if (!item) {
            return;
        }
        // The path is read before RefreshList, which deletes the row that item points to. The list
        // is then rebuilt from the index, so a folder still there is shown again.
        FHost.RemoveWatchDir(item->text(colPath), true);
        FHost.SaveChanges();
        RefreshList();
    });
}

// Closing with Esc or the window's own button gives false, but changes made in the dialog have
// already taken effect by then.
bool EditPicDirs(TWatchFolderHost& host, bool forThisComputer) {
    return CvGuard("EditPicDirs: ", [&] {
        TFormManagePicDirs form(host, forThisComputer, host.DialogParent());
        return form.exec() == QDialog::Accepted;
    });
}
