/*
 * Lists the known photo libraries, shows the details of the selected one, and opens, creates,
 * locates or deletes libraries through the host and helper functions. LoadList fills the tree and
 * FDetails in parallel, the open library first and then the history, so a row number indexes both.
 * Account and watch folders are read while the list loads; type and size wait until a row is
 * selected. Selecting a row runs ShowDetail and then SetupBtns, in that order, because loading
 * details can mark a library as unreadable. Row 0 is reserved for the open library and can be
 * neither opened nor deleted here.
 */
#include "admin/FormManageDatabases.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/DbEnvironment.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/system/LibShell.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/AdminHost.h"
#include "admin/DbHistory.h"
#include "admin/FormAddLibrary.h"
#include "admin/LibraryFolders.h"
#include "admin/SqlServerLibrary.h"

#include <QApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Must match the order of the header labels. The last two columns are hidden and hold the keys
// that AlreadyInList compares.
enum { colName, colAccount, colType, colLocation, colDatabase };
// Stored in a row's Folder when its details can't be read. It then shows as the location and makes
// SetupBtns disable Open and Delete.
const QString kError = QStringLiteral("<ERROR>");

QString ManagedFolderKey(const QString& folder) {
    return IncludeTrailingPathDelimiter(CanonicalPath(folder));
}

// A SQL Server connection logged in with a row's login; the caller frees it.
std::unique_ptr<TAmDB> LoginTo(const TDbDetInfo& info) {
    auto db = std::make_unique<TAmDB>(dbADO, info.Server, info.DatabaseName, info.User, info.Password);
    // The hook is optional, and it has to act on the connection before the login below.
    if (TFormAddLibrary::PrepareSqlConnection()) {
        TFormAddLibrary::PrepareSqlConnection()(*db->NdxDb);
    }
    // The password comes from the TAmDB, not from info: LoadList has to unscramble that same field
    // of the open library, so the two need not hold the same text. A failed login throws, and both
    // callers catch it.
    db->NdxDb->ADOLogin(info.Server, info.DatabaseName, db->DatabasePassword, info.User);
    return db;
}

QLabel* DetailLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

// Builds the controls, connects them and then loads the list. Loading logs in to each listed SQL
// Server library, so construction can be slow; ShowManageDatabases puts up a wait cursor for it.
TFormManageDatabases::TFormManageDatabases(TLibraryHost& host, QWidget* parent)
    : QDialog(parent), FHost(host) {
    CvGuard("FormManageDatabases.FormCreate: ", [&] {
        setObjectName(QStringLiteral("FormManageDatabases"));
        setWindowTitle(QStringLiteral("Manage Photo Libraries"));
        lvDatabases = new QTreeWidget(this);
        lvDatabases->setObjectName(QStringLiteral("lvDatabases"));
        lvDatabases->setRootIsDecorated(false);
        lvDatabases->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Corvane Account"),
                                      QStringLiteral("Library Type"), QString(), QString()});
        lvDatabases->setColumnHidden(colLocation, true);
        lvDatabases->setColumnHidden(colDatabase, true);
        lvDatabases->setColumnWidth(colName, 320);
        lvDatabases->setColumnWidth(colAccount, 200);
        lvDatabases->setMinimumSize(700, 180);
        LbCatalogLoc = DetailLabel(this, "LbCatalogLoc");
        LbCatalogName = DetailLabel(this, "LbCatalogName");
        LbCatalogType = DetailLabel(this, "LbCatalogType");
        LbCatalogSize = DetailLabel(this, "LbCatalogSize");
        LbAcctInfo = DetailLabel(this, "LbAcctInfo");
        LblWatchFolders = new QLabel(QStringLiteral("Watch Folders"), this);
        LblWatchFolders->setObjectName(QStringLiteral("LblWatchFolders"));
        lbWatchFolders = new QListWidget(this);
        lbWatchFolders->setObjectName(QStringLiteral("lbWatchFolders"));
        lbWatchFolders->setSelectionMode(QAbstractItemView::NoSelection);
        lbWatchFolders->setFocusPolicy(Qt::NoFocus);
        // The read-only look.
        lbWatchFolders->setStyleSheet(QStringLiteral("QListWidget { background: palette(window); }"));
        lbWatchFolders->setMaximumHeight(90);
        BtnNew = new QPushButton(QStringLiteral("Create new..."), this);
        BtnLocate = new QPushButton(QStringLiteral("Open other..."), this);
        BtnOpen = new QPushButton(QStringLiteral("Open"), this);
        BtnDelete = new QPushButton(QStringLiteral("Delete"), this);
        BtnCancel = new QPushButton(QStringLiteral("Close"), this);
        BtnNew->setObjectName(QStringLiteral("BtnNew"));
        BtnLocate->setObjectName(QStringLiteral("BtnLocate"));
        BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
        BtnDelete->setObjectName(QStringLiteral("BtnDelete"));
        BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
        BtnOpen->setEnabled(false);

        auto* details = new QFormLayout;
        details->addRow(QStringLiteral("Library Location"), LbCatalogLoc);
        details->addRow(QStringLiteral("Name"), LbCatalogName);
        details->addRow(QStringLiteral("Type"), LbCatalogType);
        details->addRow(QStringLiteral("Library Size"), LbCatalogSize);
        details->addRow(QStringLiteral("Corvane Acct"), LbAcctInfo);
        details->addRow(LblWatchFolders, lbWatchFolders);
        auto* buttons = new QHBoxLayout;
        for (QPushButton* button : {BtnNew, BtnLocate, BtnOpen, BtnDelete}) {
            buttons->addWidget(button);
        }
        buttons->addStretch();
        buttons->addWidget(BtnCancel);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(lvDatabases, 1);
        layout->addLayout(details);
        layout->addLayout(buttons);

        // The handlers can throw, and Qt doesn't support exceptions passing from a slot into its
        // event loop, so each goes through RunUiHandler.
        connect(BtnOpen, &QPushButton::clicked, this,
                [this] { RunUiHandler(FHost, [this] { BtnOpenClick(); }); });
        connect(BtnDelete, &QPushButton::clicked, this,
                [this] { RunUiHandler(FHost, [this] { BtnDeleteClick(); }); });
        connect(BtnNew, &QPushButton::clicked, this,
                [this] { RunUiHandler(FHost, [this] { BtnNewClick(); }); });
        connect(BtnLocate, &QPushButton::clicked, this,
                [this] { RunUiHandler(FHost, [this] { BtnLocateClick(); }); });
        connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(lvDatabases, &QTreeWidget::itemSelectionChanged, this, [this] {
            RunUiHandler(FHost, [this] {
                // ShowDetail must come first: it may set Folder to kError, which SetupBtns then
                // reads.
                ShowDetail(CurrentRow());
                SetupBtns();
            });
        });
        // Goes through the button, so a double click obeys the same rule as Open: on row 0 the
        // button is disabled and nothing happens.
        connect(lvDatabases, &QTreeWidget::itemDoubleClicked, this, [this] {
            if (BtnOpen->isEnabled()) {
                BtnOpen->click();
            }
        });
        LoadList();
        SelectRow(0);
    });
}

TFormManageDatabases::~TFormManageDatabases() = default;

int TFormManageDatabases::CurrentRow() const {
    const QTreeWidgetItem* item = lvDatabases->currentItem();
    // Gives -1 when no row is current, which Detail and ShowDetail treat as no library. The cast
    // is there because Qt's lookup takes a non-const pointer, though it changes nothing.
    return item ? lvDatabases->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
}

const TDbDetInfo* TFormManageDatabases::Detail(int row) const {
    // The pointer belongs to FDetails and dies with the next LoadList; copy the record before
    // doing anything that may reload the list.
    return row >= 0 && row < int(FDetails.size()) ? FDetails[std::size_t(row)].get() : nullptr;
}

void TFormManageDatabases::SelectRow(int row) {
    // On an empty list there is no item 0; the calls below then blank the details and disable the
    // buttons.
    if (QTreeWidgetItem* item = lvDatabases->topLevelItem(row)) {
        lvDatabases->setCurrentItem(item);
    }
    // Called directly because the selection signal isn't sent when the row was already selected.
    // If the signal did run, the repeat is cheap, as SetupDetail returns at once for a loaded row.
    ShowDetail(CurrentRow());
    SetupBtns();
}

void TFormManageDatabases::LoadList() {
    CvGuard("ManageDatabases.LoadList: ", [&] {
        LoadImported50PDirs();
        // Tree and FDetails are emptied together; a row left in just one of them would shift all
        // later indexes.
        lvDatabases->clear();
        FDetails.clear();
        const TAmDB* open = FHost.OpenLibrary();
        // Added before the history so that the open library gets row 0, the row that SetupBtns and
        // BtnDeleteClick protect.
        if (open) {
            TDbDetInfo info;
            info.Folder = open->DbFolder;
            info.DatabaseName = open->DatabaseName;
            info.SqlServer = open->DbType == dbADO;
            info.Server = open->ServerName;
            info.User = open->DatabaseUser;
            // TDbDetInfo carries the password unscrambled, whether it comes from the open library
            // or from the history. Folder libraries carry none.
            info.Password = info.SqlServer && !open->DatabasePassword.isEmpty()
                                ? UnscrambleDbPassword(open->DatabasePassword)
                                : QString();
            AddDbFile(info);
        }
        for (const TDbHistoryEntry& entry : LoadDbHistory()) {
            const bool sqlServer = entry.Kind == dbkSqlServer;
            // Skips the open library's own history entry even if AddDbFile left the open one out,
            // so a server that didn't answer isn't tried a second time.
            if (sqlServer && open && open->DbType == dbADO && entry.DatabaseName == open->DatabaseName &&
                entry.Server == open->ServerName) {
                continue;
            }
            TDbDetInfo info;
            info.Folder = entry.Folder;
            // Folder libraries get one fixed database name. An open library in the same folder
            // whose database is named am_ndx, in any case, therefore matches the history entry and
            // is listed once.
            info.DatabaseName = sqlServer ? entry.DatabaseName : QStringLiteral("am_ndx");
            info.SqlServer = sqlServer;
            info.Server = entry.Server;
            info.User = entry.User;
            info.Password = sqlServer ? DbHistoryPassword(entry) : QString();
            AddDbFile(info);
        }
    });
}

bool TFormManageDatabases::AlreadyInList(const QString& location, const QString& databaseName,
                                         bool sqlServer) const {
    return CvGuard("ManageDatabases.AlreadyInList: ", [&] {
        for (int i = 0; i < lvDatabases->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = lvDatabases->topLevelItem(i);
            // Folders compare as paths, exactly; server and database names without case.
            const bool sameLocation =
                sqlServer ? item->text(colLocation).compare(location, Qt::CaseInsensitive) == 0
                          : item->text(colLocation) == ManagedFolderKey(location);
            if (sameLocation && item->text(colDatabase).compare(databaseName, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    });
}

void TFormManageDatabases::AddDbFile(const TDbDetInfo& source) {
    CvGuard("ManageDatabases.AddDbFile: ", [&] {
        const QString location = source.SqlServer ? source.Server : source.Folder;
        // Tested before anything is opened, so a repeated history entry costs no login.
        if (AlreadyInList(location, source.DatabaseName, source.SqlServer)) {
            return;
        }
        // A SQL Server library's folder is the server's: only folder libraries must exist here.
        if (!source.SqlServer && !QFileInfo(StoredPathToOsPath(source.Folder)).isDir()) {
            return;
        }
        // Giving the tree as parent appends the row at the end, which matches the push_back below.
        auto* item = new QTreeWidgetItem(lvDatabases);
        item->setText(colName, source.SqlServer ? source.Server + "\\" + source.DatabaseName : source.Folder);
        FDetails.push_back(std::make_unique<TDbDetInfo>(source));
        if (!GetQuickDbDetails(*FDetails.back())) {
            // Row and details leave together, so their indexes stay aligned.
            delete item;
            FDetails.pop_back();
            return;
        }
        const TDbDetInfo& info = *FDetails.back();
        item->setText(colAccount, info.Account);
        item->setText(colType, info.SqlServer ? QStringLiteral("Microsoft SqlServer")
                                              : QStringLiteral("7.x Photo Library"));
        // From here on the row can be found as a duplicate; the keys are set once its details have
        // been read.
        item->setText(colLocation, info.SqlServer ? info.Server : ManagedFolderKey(info.Folder));
        item->setText(colDatabase, info.DatabaseName);
    });
}

// Reads what the list needs: the account and the watch folders. False means a failed SQL Server
// login; an error while reading the details afterwards is thrown instead.
bool TFormManageDatabases::GetQuickDbDetails(TDbDetInfo& info) {
    return CvGuard("FormManageDatabases.GetQuickDbDetails: ", [&] {
        TLibraryQuickDetails details;
        if (info.SqlServer) {
            std::unique_ptr<TAmDB> db;
            try {
                db = LoginTo(info);
            } catch (const std::exception&) {
                return false; // an unreachable server's library is left out of the list
            }
            details = ReadLibraryQuickDetails(*db->NdxDb);
        } else {
            details = ReadFolderLibraryDetails(info.Folder);
        }
        // The size stays blank until SetupDetail works it out for a selected row.
        info.SizeText.clear();
        info.Account = details.Account;
        info.WatchFolders = details.WatchFolders;
        return true;
    });
}

void TFormManageDatabases::SetupDetail(TDbDetInfo& info) {
    CvGuard("FormManageDatabases.SetupDetail: ", [&] {
        if (info.Loaded) {
            return;
        }
        // Set before the work, so a library that fails is not tried again at each selection.
        // LoadList makes new records, which gives it another chance.
        info.Loaded = true;
        try {
            if (info.SqlServer) {
                info.TypeText = QStringLiteral("7.x Microsoft Sql Server Photo Library");
                try {
                    std::unique_ptr<TAmDB> db = LoginTo(info);
                    info.SizeText = SqlServerDbSize(*db->NdxDb, info.DatabaseName);
                } catch (const std::exception&) {
                    // For a server library a failure costs the size alone, and the row stays
                    // usable. A folder library that fails falls through to the outer catch and is
                    // marked with kError.
                    info.SizeText.clear(); // the size is only shown when the server answers
                }
            } else {
                info.TypeText = QStringLiteral("7.x Photo Library");
                info.SizeText = FolderLibrarySizeText(info.Folder);
            }
        } catch (const std::exception&) {
            info.Folder = kError;
        }
    });
}

void TFormManageDatabases::ShowDetail(int row) {
    // Looks the row up itself because Detail gives a const record, while SetupDetail has to fill
    // it in.
    TDbDetInfo* info = row >= 0 && row < int(FDetails.size()) ? FDetails[std::size_t(row)].get() : nullptr;
    if (info) {
        SetupDetail(*info);
    }
    // An empty Folder blanks the whole pane and hides the watch folder list; SetupBtns refuses the
    // same rows.
    const bool shown = info && !info->Folder.isEmpty();
    LbCatalogLoc->setText(shown ? info->Folder : QString());
    LbCatalogName->setText(shown ? info->DatabaseName : QString());
    LbCatalogType->setText(shown ? info->TypeText : QString());
    LbCatalogSize->setText(shown ? info->SizeText : QString());
    LbAcctInfo->setText(shown ? (info->Account.isEmpty() ? QStringLiteral("<Not Setup>") : info->Account)
                              : QString());
    lbWatchFolders->clear();
    if (shown) {
        for (const QString& folder : info->WatchFolders) {
            if (!folder.isEmpty()) {
                lbWatchFolders->addItem(folder);
            }
        }
    }
    lbWatchFolders->setVisible(shown);
    LblWatchFolders->setVisible(shown);
}

void TFormManageDatabases::SetupBtns() {
    CvGuard("FormManageDatabases.SetupBtns: ", [&] {
        const int row = CurrentRow();
        const TDbDetInfo* info = Detail(row);
        // Row 0 is excluded as the open library's place, so with three rows only 1 and 2 can
        // qualify. A row marked kError is refused too, since its real folder is no longer in the
        // record.
        const bool usable = row > 0 && info && !info->Folder.isEmpty() && info->Folder != kError;
        BtnOpen->setEnabled(usable);
        BtnDelete->setEnabled(usable);
    });
}

void TFormManageDatabases::BtnOpenClick() {
    try {
        const TDbDetInfo* info = Detail(CurrentRow());
        if (!info || info->DatabaseName.isEmpty()) {
            return;
        }
        // Copied because LoadList frees the records, and a pointer into FDetails would not survive
        // a reload during the switch.
        const TDbDetInfo chosen = *info;
        FHost.ChangeDbDir(chosen.Folder, chosen.DatabaseName, chosen.Server, chosen.User, chosen.Password,
                          false, chosen.SqlServer);
        // The library just opened now comes first in the list, so row 0 is selected. The dialog
        // closes after all this has worked; an error leaves it open.
        LoadList();
        SelectRow(0);
        accept();
    } catch (const std::exception& e) {
        throw ECvPlainError("BtnOpenClick" + ExceptionMessage(e));
    }
}

void TFormManageDatabases::BtnDeleteClick() {
    CvGuard("ManageDatabases.BtnDeleteClick: ", [&] {
        const TDbDetInfo* info = Detail(CurrentRow());
        // Repeats the rule of SetupBtns, so the open library is refused here even if the button
        // state were out of date.
        if (!info || CurrentRow() == 0) {
            return;
        }
        const TDbDetInfo chosen = *info;
        if (!FHost.ShowMessage(
                QStringLiteral("Warning!"),
                "Are you sure you wish to delete the Photo Library: " + chosen.Folder + "\r\n" +
                    "The files can not be recovered and any albums and data within the database "
                    "will be lost!" +
                    "\r\n\r\n" +
                    "NOTE:  The pictures and videos referenced in the database will be left intact.",
                false, true)) {
            return;
        }
        if (chosen.SqlServer) {
            // The database stays on the server; only this computer forgets it.
            RemoveFromDbHistory(chosen.DatabaseName, chosen.Server);
        } else {
            // Files first, history second: if deleting throws, the entry stays and the library can
            // still be chosen from the list.
            DeleteFolderLibrary(chosen.Folder);
            RemoveFromDbHistory(chosen.Folder);
        }
        LoadList();
        if (lvDatabases->topLevelItemCount() > 0) {
            SelectRow(0);
        }
    });
}

void TFormManageDatabases::BtnNewClick() {
    CvGuard("ManageDatabases.BtnNewClick: ", [&] {
        TNewLibraryInfo info;
        info.Name = GetDefaultLibraryName();
        info.WatchFolder = GetMyPicturesFolder();
        if (!GetNewLibraryInfo(FHost, info, true)) {
            return;
        }
        // Closes before the library is created, unlike Open, so an error in creation arrives with
        // the dialog already gone. The form still exists meanwhile, because exec can't return
        // until this handler has ended.
        accept();
        FHost.CreateAndOpenNewDb(info.Name, info.Folder, info.FileName, info.WatchFolder, info.SqlServer);
    });
}

void TFormManageDatabases::BtnLocateClick() {
    CvGuard("ManageDatabases.BtnLocateClick: ", [&] {
        // The dialog stays open if this throws and closes once it returns.
        OpenLibrary(FHost);
        accept();
    });
}

void ShowManageDatabases(TLibraryHost& host) {
    try {
        // Qt stacks override cursors, so this one needs exactly one restore on each path: in the
        // catch when construction fails, otherwise before exec, or the wait cursor would cover the
        // open dialog.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        std::unique_ptr<TFormManageDatabases> form;
        try {
            form = std::make_unique<TFormManageDatabases>(host, host.DialogParent());
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        form->exec();
    } catch (const std::exception& e) {
        throw ECvPlainError("Error starting ManageDatabases: " + ExceptionMessage(e));
    }
}
