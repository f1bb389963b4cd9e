/*
 * Shows the list of backup files with the backup settings, and lets the user create, remove or
 * pick a backup. The TBackups object passed in holds the state: the constructor loads it into the
 * controls, the list is rebuilt from it after each change, and the Close button writes the
 * settings back. Restoring is not done here; the chosen path is kept in RestoreFile and returned
 * by ShowBackupHistory once the dialog has closed.
 */
#include "admin/FormBackups.h"

#include "Library/Utils/core/errors/CvException.h"
#include "admin/AdminHost.h"
#include "admin/Backups.h"
#include "dialogs/DialogServices.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

// Builds the widgets, connects them and only then loads the values, so a change of the check box
// during loading already updates the enabled states. Both references are kept, so the two objects
// must outlive the dialog.
TFormBackups::TFormBackups(TBackups& backups, TAdminUi& ui, QWidget* parent)
    : QDialog(parent), FBackups(backups), FUi(ui) {
    setObjectName(QStringLiteral("FormBackups"));
    setWindowTitle(QStringLiteral("Photo Library Backups"));
    auto* layout = new QVBoxLayout(this);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Backup Folder:")));
    LblFolder = new QLabel;
    LblFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folderRow->addWidget(LblFolder, 1);
    layout->addLayout(folderRow);

    auto* middle = new QHBoxLayout;
    lvBackups = new QTreeWidget;
    lvBackups->setObjectName(QStringLiteral("lvBackups"));
    lvBackups->setHeaderLabels({QStringLiteral("Backup File"), QStringLiteral("Date")});
    lvBackups->setRootIsDecorated(false);
    lvBackups->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvBackups->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    middle->addWidget(lvBackups, 1);
    auto* buttons = new QVBoxLayout;
    BtnRestore = new QPushButton(QStringLiteral("Restore"));
    BtnRemove = new QPushButton(QStringLiteral("Remove"));
    BtnRemoveAll = new QPushButton(QStringLiteral("Remove All"));
    BtnCreateNow = new QPushButton(QStringLiteral("Create now"));
    for (QPushButton* b : {BtnRestore, BtnRemove, BtnRemoveAll, BtnCreateNow}) {
        buttons->addWidget(b);
    }
    buttons->addStretch();
    middle->addLayout(buttons);
    layout->addLayout(middle, 1);

    auto* settings = new QGroupBox;
    auto* grid = new QVBoxLayout(settings);
    cbMaintain = new QCheckBox(QStringLiteral("Maintain Backup Files"));
    grid->addWidget(cbMaintain);
    auto* often = new QHBoxLayout;
    often->addWidget(new QLabel(QStringLiteral("How Often")));
    LblEvery = new QLabel(QStringLiteral("Every"));
    EditFreq = new QSpinBox;
    // The spin box clamps what it is given: a stored interval of 120 would show as 99, and Close
    // would then store 99.
    EditFreq->setRange(1, 99);
    LblDays = new QLabel(QStringLiteral("days"));
    often->addWidget(LblEvery);
    often->addWidget(EditFreq);
    often->addWidget(LblDays);
    often->addStretch();
    grid->addLayout(often);
    auto* many = new QHBoxLayout;
    many->addWidget(new QLabel(QStringLiteral("How many")));
    LblMax = new QLabel(QStringLiteral("Maximum # of backup files"));
    EditNum = new QSpinBox;
    // Clamped in the same way: a stored number of 60 would show, and be written back, as 50.
    EditNum->setRange(0, 50);
    many->addWidget(LblMax);
    many->addWidget(EditNum);
    many->addStretch();
    grid->addLayout(many);
    layout->addWidget(settings);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    BtnClose = new QPushButton(QStringLiteral("Close"));
    BtnClose->setDefault(true);
    BtnHelp = new QPushButton(QStringLiteral("Help"));
    bottom->addWidget(BtnClose);
    bottom->addWidget(BtnHelp);
    layout->addLayout(bottom);

    // Wraps a member function so that its click runs through RunUiHandler. The handler pointer is
    // captured by value, because the returned lambda is called long after this constructor has
    // ended.
    const auto guarded = [this](void (TFormBackups::*handler)()) {
        return [this, handler] { RunUiHandler(FUi, [&] { (this->*handler)(); }); };
    };
    connect(BtnRestore, &QPushButton::clicked, this, guarded(&TFormBackups::BtnRestoreClick));
    connect(BtnRemove, &QPushButton::clicked, this, guarded(&TFormBackups::BtnRemoveClick));
    connect(BtnRemoveAll, &QPushButton::clicked, this, guarded(&TFormBackups::BtnRemoveAllClick));
    connect(BtnCreateNow, &QPushButton::clicked, this, guarded(&TFormBackups::BtnCreateNowClick));
    connect(BtnClose, &QPushButton::clicked, this, guarded(&TFormBackups::BtnOkClick));
    connect(BtnHelp, &QPushButton::clicked, this, [] { ShowHelpPage(QStringLiteral("help-351")); });
    connect(cbMaintain, &QCheckBox::toggled, this, [this] { SetupBtns(); });
    connect(lvBackups, &QTreeWidget::itemSelectionChanged, this, [this] { SetupBtns(); });

    CvGuard("TBackups.FormShow: ", [&] {
        FBackups.LoadFromPrefs();
        LblFolder->setText(QDir::toNativeSeparators(FBackups.BackupDir));
        // Sends toggled only if the state changes, so an unchecked box triggers nothing here. The
        // call to SetupBtns at the end of BuildListView sets the enabled states in that case.
        cbMaintain->setChecked(FBackups.Enabled);
        EditFreq->setValue(FBackups.Interval);
        EditNum->setValue(FBackups.NumberKept);
        BuildListView();
    });
    resize(520, 420);
}

// Reads the backup list again and makes one row for each file. Column 0 must hold the plain file
// name, because GetSelectedBackupFile builds the path from it.
void TFormBackups::BuildListView() {
    CvGuard("FormBackups.BuildListView: ", [&] {
        FBackups.LoadBackupList();
        lvBackups->clear();
        for (int i = 0; i < FBackups.Files.size(); ++i) {
            // A file without a valid date still gets its row, with the date column left empty.
            const QDate date = FBackups.GetBackupDate(i);
            // Passing the tree as parent adds the row and makes the tree its owner; clear()
            // deletes it later.
            new QTreeWidgetItem(lvBackups,
                                {FBackups.Files[i],
                                 date.isValid() ? date.toString(QStringLiteral("MM/dd/yyyy")) : QString()});
        }
        // The rows and the selection have changed, so the buttons must be set again; on an empty
        // list this disables Remove All.
        SetupBtns();
    });
}

// Derives the enabled states from the check box, the selection and the row count alone, so it can
// be called at any time and in any order.
void TFormBackups::SetupBtns() {
    CvGuard("TBackups.SetupBtns: ", [&] {
        const bool on = cbMaintain->isChecked();
        for (QWidget* w : std::initializer_list<QWidget*>{LblEvery, EditFreq, LblDays, LblMax, EditNum}) {
            w->setEnabled(on);
        }
        const bool selected = !lvBackups->selectedItems().isEmpty();
        BtnRemoveAll->setEnabled(lvBackups->topLevelItemCount() > 0);
        BtnRemove->setEnabled(selected);
        // A SQL Server library is not loaded back from a backup here.
        BtnRestore->setEnabled(selected);
    });
}

// Joins the backup folder and the name in the selected row: folder "/backups" and name "a.zip"
// give "/backups/a.zip". Empty when no row is selected, which the callers test before acting. The
// tree keeps its default single selection, so the first item is the only one.
QString TFormBackups::GetSelectedBackupFile() const {
    return CvGuard("FormBackups.GetSelectecBackupFile: ", [&] {
        const QList<QTreeWidgetItem*> items = lvBackups->selectedItems();
        return items.isEmpty() ? QString() : QDir(FBackups.BackupDir).filePath(items.first()->text(0));
    });
}

// Runs for the Close button and is the one place where the edited settings go back to TBackups.
// They are copied first, because SaveToStatic takes no arguments and works on the object's fields.
void TFormBackups::BtnOkClick() {
    CvGuard("FormBackups.BtnOkClick: ", [&] {
        FBackups.Enabled = cbMaintain->isChecked();
        FBackups.Interval = EditFreq->value();
        FBackups.NumberKept = EditNum->value();
        FBackups.SaveToStatic();
        accept();
    });
}

void TFormBackups::BtnRestoreClick() {
    CvGuard("FormBackups.BtnRestoreClick: ", [&] {
        const QString file = GetSelectedBackupFile();
        if (file.isEmpty()) {
            return;
        }
        if (FUi.ShowMessage(QStringLiteral("Restore from backup"),
                            QStringLiteral("Are you sure you wish to restore from this backup?\n\r"
                                           "WARNING!  All work done since this backup will be lost!"),
                            false, true)) {
            // Only records the choice. It is set before the dialog closes, because
            // ShowBackupHistory reads it as soon as exec returns.
            RestoreFile = file;
            accept();
        }
    });
}

void TFormBackups::BtnRemoveClick() {
    CvGuard("FormBackups.BtnRemoveClick: ", [&] {
        const QString file = GetSelectedBackupFile();
        if (!file.isEmpty() &&
            FUi.ShowMessage(QStringLiteral("Remove File"),
                            "Are you sure you wish to remove the backup file (" + file + ")?", false, true)) {
            QFile::remove(file);
            // Reads the folder's list again instead of deleting the row, so the view and
            // FBackups.Files stay in step.
            BuildListView();
        }
    });
}

void TFormBackups::BtnRemoveAllClick() {
    CvGuard("FormBackups.BtnRemoveAllClick: ", [&] {
        if (FUi.ShowMessage(QStringLiteral("Remove All Backups"),
                            QStringLiteral("Are you sure you wish to remove ALL backup files?"), false,
                            true)) {
            // Goes through the names from the last BuildListView. The list is rebuilt only after
            // the loop, since loading it inside would change Files while it is being walked.
            for (const QString& name : FBackups.Files) {
                QFile::remove(QDir(FBackups.BackupDir).filePath(name));
            }
            BuildListView();
        }
    });
}

void TFormBackups::BtnCreateNowClick() {
    FBackups.BackupCurNdx();
    // Needed for the new file to appear; it also clears the selection, so Restore and Remove are
    // disabled afterwards.
    BuildListView();
}

// Shows the dialog modally and returns the full path of the backup to restore. The result of exec
// is not needed: RestoreFile is set only after the user has confirmed a restore, and carrying it
// out is left to the caller.
QString ShowBackupHistory(TBackups& backups, TAdminUi& ui, QWidget* parent) {
    return CvGuard("ShowBackupHistory: ", [&] {
        TFormBackups form(backups, ui, parent);
        form.exec();
        return form.RestoreFile;
    });
}
