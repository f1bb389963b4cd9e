/*
 * Lets the user add, edit, remove and import mail accounts on a private copy of the program-wide
 * list. The buttons change FList and then rebuild the grid from it, so a grid row and a list index
 * mean the same account. OK writes the copy to the library, when one is open, and then to the
 * program-wide list; Cancel drops it. A failure in a button's work leaves the dialog open.
 */
#include "print/email/FormEmailSetup.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "dialogs/DialogServices.h"
#include "print/email/FormEditSMTP.h"
#include "print/email/ThunderbirdAccounts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

void ShowError(const std::exception& e) {
    DialogPrompter().ShowMessage(QStringLiteral("Error"), ExceptionMessage(e), true, false);
}

// Runs a button's work; a failure is shown, the dialog stays.
template <class F> void Guarded(const char* prefix, F&& body) {
    // Catching here keeps exceptions out of Qt's event loop, which is not built to carry them.
    try {
        CvGuard(prefix, std::forward<F>(body));
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
        ShowError(e);
    }
}

} // namespace

TFormEmailSetup::TFormEmailSetup(TCvDB* db, QWidget* parent) : QDialog(parent), FDb(db) {
    setWindowTitle(QStringLiteral("Setup E-Mail"));
    auto* layout = new QVBoxLayout(this);
    auto* middle = new QHBoxLayout;
    GridServers = new QTableWidget(0, 4);
    GridServers->setHorizontalHeaderLabels({"Name", "E-Mail Address", "SMTP Server", ""});
    GridServers->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridServers->setSelectionMode(QAbstractItemView::SingleSelection);
    GridServers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridServers->verticalHeader()->hide();
    GridServers->horizontalHeader()->setStretchLastSection(true);
    GridServers->setWordWrap(false);
    GridServers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GridServers->setColumnWidth(0, 130);
    GridServers->setColumnWidth(1, 170);
    GridServers->setColumnWidth(2, 190);
    middle->addWidget(GridServers, 1);
    auto* side = new QVBoxLayout;
    BtnAdd = new QPushButton(QStringLiteral("Add"));
    BtnEdit = new QPushButton(QStringLiteral("Edit"));
    BtnRemove = new QPushButton(QStringLiteral("Remove"));
    BtnImport = new QPushButton(QStringLiteral("Import..."));
    for (QPushButton* b : {BtnAdd, BtnEdit, BtnRemove, BtnImport}) {
        side->addWidget(b);
    }
    side->addStretch();
    middle->addLayout(side);
    layout->addLayout(middle, 1);
    auto* buttons = new QHBoxLayout;
    BtnHelp = new QPushButton(QStringLiteral("Help"));
    buttons->addWidget(BtnHelp);
    buttons->addStretch();
    BtnOk = new QPushButton(QStringLiteral("OK"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    SetupHelpButton(BtnHelp, QStringLiteral("FormEmailSetup"));

    connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddServerClick(); });
    connect(BtnEdit, &QPushButton::clicked, this, [this] { EditCurrentRow(); });
    // A double click has already made its row the current one, so both ways of editing share one
    // method.
    connect(GridServers, &QTableWidget::cellDoubleClicked, this, [this] { EditCurrentRow(); });
    connect(BtnRemove, &QPushButton::clicked, this, [this] { BtnRemoveServerClick(); });
    connect(BtnImport, &QPushButton::clicked, this, [this] { BtnImportClick(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Copies the accounts themselves, so edits stay in this dialog until OK.
    FList.Assign(EMailInfo());
    // Sets the visibility of BtnImport, so it must follow the creation of that button.
    SetThunderbirdFolder(ThunderbirdFolder());
    ReloadGrid();
    resize(640, 300);
}

void TFormEmailSetup::SetThunderbirdFolder(const QString& folder) {
    // Import is offered only when at least one prefs file is found for the folder. The folder is
    // remembered because the import searches it again when clicked.
    FThunderbirdFolder = folder;
    BtnImport->setVisible(!ThunderbirdPrefsFiles(folder).isEmpty());
}

void TFormEmailSetup::ReloadGrid() {
    CvGuard("Mail.ReloadGrid: ", [&] {
        // Taken before the row count changes, because shrinking the grid can move the current row.
        const int current = GridServers->currentRow();
        // An empty list shows one empty row, as the grid always has one.
        GridServers->setRowCount(std::max(1, FList.GetCount()));
        for (int row = 0; row < GridServers->rowCount(); ++row) {
            // nullptr for the placeholder row of an empty list, which then gets blank cells.
            const TSMTPServer* s = FList.GetSMTPServer(row);
            const QStringList cells{s ? s->Name : QString(), s ? s->EMailAddress : QString(),
                                    s ? s->SMTPServer : QString(), QString()};
            for (int col = 0; col < 4; ++col) {
                // The grid takes ownership of the item and deletes the one it replaces.
                GridServers->setItem(row, col, new QTableWidgetItem(cells[col]));
            }
        }
        // After the last of three accounts is removed, current is 2 and the count is 2, so no row
        // is selected here.
        if (current >= 0 && current < FList.GetCount()) {
            GridServers->selectRow(current);
        }
    });
}

void TFormEmailSetup::BtnAddServerClick() {
    Guarded("Mail.BtnAddServerClick: ", [&] {
        // The account joins the list only after a confirmed edit; on cancel it is destroyed with
        // this pointer.
        auto server = std::make_unique<TSMTPServer>();
        if (EditSMTPServer(*server, this)) {
            FList.Add(std::move(server));
            ReloadGrid();
            // Add appends, so the last index is the row of the new account.
            GridServers->selectRow(FList.GetCount() - 1);
        }
    });
}

void TFormEmailSetup::EditCurrentRow() {
    Guarded("Mail.EditCurrentRow: ", [&] {
        // Row -1 and the placeholder row give nullptr, so there is nothing to edit. The dialog
        // works directly on the account in FList, which changes only when the edit is confirmed.
        if (TSMTPServer* server = FList.GetSMTPServer(GridServers->currentRow())) {
            if (EditSMTPServer(*server, this)) {
                ReloadGrid();
            }
        }
    });
}

void TFormEmailSetup::BtnRemoveServerClick() {
    Guarded("Mail.BtnRemoveServerClick: ", [&] {
        // No current row (the header) or the empty row: nothing to take out.
        if (FList.Delete(GridServers->currentRow())) {
            ReloadGrid();
        }
    });
}

void TFormEmailSetup::BtnImportClick() {
    const QString question =
        QStringLiteral(
            "Do you wish to continue and import all e-mail accounts you have defined in Thunderbird ?") +
        "\r\n\r\n" +
        "You will need to enter the passwords on any of these accounts that require authentication." +
        "\r\n" + "(Select the account and use the Edit option to enter the password).";
    if (!DialogPrompter().ShowMessage(QStringLiteral("Continue Import ?"), question, false, true)) {
        return;
    }
    try {
        for (const QString& prefs : ThunderbirdPrefsFiles(FThunderbirdFolder)) {
            for (const TImportedMailAccount& account : ReadThunderbirdAccounts(prefs)) {
                // Searches the list as it grows, so an account found in two prefs files is added
                // once, and one already set up keeps its settings.
                if (FList.FindServer(account.SMTPServer, account.EMailAddress)) {
                    continue;
                }
                auto server = std::make_unique<TSMTPServer>();
                server->Name = account.Name;
                server->EMailAddress = account.EMailAddress;
                server->SMTPServer = account.SMTPServer;
                // A login id is taken as the sign that the server wants authentication; the
                // password stays empty for the user to enter.
                server->RequiresAuth = !account.LoginId.isEmpty();
                server->LoginId = account.LoginId;
                FList.Add(std::move(server));
            }
        }
    } catch (const std::exception& e) {
        // The accounts added so far stay; the user sees them in the grid.
        AddToLog("Mail.BtnImportClick: " + ExceptionMessage(e));
    }
    ReloadGrid();
}

void TFormEmailSetup::BtnOkClick() {
    try {
        // The library comes first: if saving fails, the program-wide list is unchanged and the
        // dialog stays open with the edits. Without a library the accounts are kept in memory
        // only.
        if (FDb) {
            FList.SaveToDb(*FDb);
        }
        EMailInfo().Assign(FList);
        accept();
    } catch (const std::exception& e) {
        AddToLog("Mail.BtnOkClick: " + ExceptionMessage(e));
        ShowError(e);
    }
}

void ShowEmailSetup(TCvDB* db, QWidget* parent) {
    TFormEmailSetup form(db, parent);
    form.exec();
}
