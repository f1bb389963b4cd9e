/*
 * Shows and checks the settings of one watch folder, either a new one or an existing TPicDir. The
 * constructor builds the controls and fills them at once; a null FDir means that a folder is being
 * added. OK runs IsValidData first. An existing folder is then changed in place, while for a new
 * one the host must agree and EditNewPicDir copies the fields out to its caller. A shared folder
 * is stored with an empty host name, and reading it back relies on that same rule.
 */
#include "admin/FormEditPicDir.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "admin/AdminHost.h"
#include "controls/LinkLabel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {} // namespace

TFormEditPicDir::TFormEditPicDir(TWatchFolderHost& host, TPicDir* dir, QWidget* parent)
    : QDialog(parent), FHost(host), FDir(dir) {
    setObjectName(QStringLiteral("FormEditPicDir"));
    BuildControls();
    // Called directly and not on a show event, so the fields are filled once, before the caller
    // can set its own values, as EditNewPicDir does with the path.
    FormShow();
}

void TFormEditPicDir::BuildControls() {
    LblPathLbl = Named(new QLabel(QStringLiteral("Local path"), this), "LblPathLbl");
    EditWatchDirPath = Named(new QLineEdit(this), "EditWatchDirPath");
    EditWatchDirPath->setMinimumWidth(360);
    BtnGetPath = Named(new QPushButton(QStringLiteral("..."), this), "BtnGetPath");
    rbShared = Named(new QRadioButton(QStringLiteral("Shared by multiple systems (Network location)"), this),
                     "rbShared");
    rbSingleHost = Named(new QRadioButton(QStringLiteral("Used by a single machine"), this), "rbSingleHost");
    LblMachineName = Named(new QLabel(QStringLiteral("Machine Name (hostname)"), this), "LblMachineName");
    EditHostname = Named(new QLineEdit(this), "EditHostname");
    LblCurHostname = Named(new QLabel(this), "LblCurHostname");
    LblPicDirId = Named(new QLabel(this), "LblPicDirId");
    cbSaveOrig =
        Named(new QCheckBox(QStringLiteral("Save original images into ./OrigImages (On first change)"), this),
              "cbSaveOrig");
    cbIgnoreHiddenFolders =
        Named(new QCheckBox(QStringLiteral("Ignore Hidden Folders"), this), "cbIgnoreHiddenFolders");
    cbAutoScan = Named(new QCheckBox(QStringLiteral("Auto Scan"), this), "cbAutoScan");
    cbAutoScan->hide(); // carries the scan flag only
    BtnOk = Named(new QPushButton(QStringLiteral("OK"), this), "BtnOk");
    Button2 = Named(new QPushButton(QStringLiteral("Cancel"), this), "Button2");
    BtnOk->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(LblPathLbl, 0, 0);
    grid->addWidget(EditWatchDirPath, 0, 1);
    grid->addWidget(BtnGetPath, 0, 2);
    grid->addWidget(rbShared, 1, 1, 1, 2);
    grid->addWidget(rbSingleHost, 2, 1, 1, 2);
    grid->addWidget(LblMachineName, 3, 0);
    grid->addWidget(EditHostname, 3, 1);
    grid->addWidget(LblCurHostname, 4, 1);
    grid->addWidget(LblPicDirId, 5, 1);
    grid->addWidget(cbSaveOrig, 6, 1, 1, 2);
    grid->addWidget(cbIgnoreHiddenFolders, 7, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // The clicked signal comes from the user only. Checking a radio button from code does not
    // raise it, which is why FormShow calls SetupHostFlds itself.
    connect(rbShared, &QRadioButton::clicked, this,
            [this] { RunUiHandler(FHost, [this] { SetupHostFlds(); }); });
    connect(rbSingleHost, &QRadioButton::clicked, this,
            [this] { RunUiHandler(FHost, [this] { SetupHostFlds(); }); });
    connect(BtnGetPath, &QPushButton::clicked, this,
            [this] { RunUiHandler(FHost, [this] { BtnGetPathClick(); }); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { RunUiHandler(FHost, [this] { BtnOkClick(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormEditPicDir::FormShow() {
    CvGuard("FormEditPicDir.FormShow: ", [&] {
        LblCurHostname->setText("Current Machine: " + ComputerName);
        // A new folder starts as used by this machine alone, with scanning, saving of originals
        // and skipping of hidden folders switched on. The path is left blank for the caller to
        // fill.
        if (!FDir) {
            setWindowTitle(QStringLiteral("Add Watch Folder"));
            cbAutoScan->setChecked(true);
            cbSaveOrig->setChecked(true);
            cbIgnoreHiddenFolders->setChecked(true);
            rbSingleHost->setChecked(true);
            EditHostname->setText(ComputerName);
            LblPicDirId->setText(QStringLiteral("ID: <New>"));
            EditWatchDirPath->setFocus();
        } else {
            setWindowTitle(QStringLiteral("Edit Watch Folder"));
            EditWatchDirPath->setText(FDir->FPath);
            // An empty host name marks a shared folder and decides below which radio button is
            // checked.
            EditHostname->setText(FDir->FHostName);
            cbAutoScan->setChecked(FDir->FAutoScan);
            cbSaveOrig->setChecked(FDir->FSaveOrig);
            cbIgnoreHiddenFolders->setChecked(FDir->FIgnoreHiddenFolders);
            (FDir->FHostName.isEmpty() ? rbShared : rbSingleHost)->setChecked(true);
            LblPicDirId->setText("ID: " + FDir->FPicDirId);
            // The path of an existing folder is shown but cannot be typed over or browsed for; the
            // other settings remain open to change.
            EditWatchDirPath->setReadOnly(true);
            EditWatchDirPath->setEnabled(false);
            BtnGetPath->setEnabled(false);
        }
        // Runs last, because it depends on the radio button and the host name set in either
        // branch.
        SetupHostFlds();
    });
}

void TFormEditPicDir::SetupHostFlds() {
    CvGuard("FormEditPicDir.SetupHostFlds: ", [&] {
        const bool single = rbSingleHost->isChecked();
        EditHostname->setEnabled(single);
        LblMachineName->setEnabled(single);
        LblPathLbl->setText(single ? QStringLiteral("Local path") : QStringLiteral("Network path"));
        // Fills in this machine's name only when the field is empty. A name typed earlier survives
        // a switch to shared and back, since the field is merely disabled in between.
        if (single && EditHostname->text().isEmpty()) {
            EditHostname->setText(ComputerName);
        }
    });
}

void TFormEditPicDir::BtnGetPathClick() {
    CvGuard("FormEditPicDir.BtnGetPathClick: ", [&] {
        // An empty optional means no folder was chosen, and the path in the field stays as it was.
        if (const std::optional<QString> folder = FHost.SelectFolder(EditWatchDirPath->text())) {
            EditWatchDirPath->setText(*folder);
        }
    });
}

// Shows the error and returns false, so that a check can report and fail in one return statement.
bool TFormEditPicDir::Refuse(const QString& text) {
    FHost.ShowMessage(QStringLiteral("Error"), text, true, false);
    return false;
}

// Unlike Refuse, this leaves the decision to the user: true means to go on in spite of the
// warning.
bool TFormEditPicDir::Warn(const QString& text) {
    return FHost.ShowMessage(QStringLiteral("Warning"), text, false, true);
}

bool TFormEditPicDir::IsForThisComputer() const {
    // Compared in upper case, so "studio" matches a machine called "STUDIO". A shared folder
    // concerns every machine and therefore this one too.
    return EditHostname->text().toUpper() == UpperComputerName || rbShared->isChecked();
}

bool TFormEditPicDir::IsValidData() {
    return CvGuard("FormEditPicDir.IsValidData: ", [&] {
        const QString path = EditWatchDirPath->text().trimmed();
        if (path.isEmpty()) {
            return Refuse(QStringLiteral("You must supply a path for the watch folder."));
        }
        // The path can be looked at only from a machine that uses it. For a folder of another host
        // these checks are skipped and any path that is not empty passes.
        if (IsForThisComputer()) {
            // A missing folder is no hard error: the user may keep the path after the warning, and
            // the checks below still run.
            if (!SafeDirectoryExists(path) &&
                !Warn(QStringLiteral(
                    "The path does not exist or is invalid.  Enter a valid path to access the files."))) {
                return false;
            }
            const QString markerId = GetPicDirIdFromFile(GetPicDirIdFileName(path));
            const TCvIndexFile* index = FHost.IndexFile();
            // Looks for a watch folder that already covers the path. With no index open the result
            // is null, and the overlap checks find nothing.
            const TPicDir* found =
                index ? index->GetPicDirs().DeterminePicDirFromPath(path, UpperComputerName, true) : nullptr;
            const QString inside =
                QStringLiteral("That path is within an existing watch folder.  You can not add that path.");
            // A new folder is refused when it lies in a known one. An existing folder is refused
            // only if the path belongs to a different folder and the id read there is not its own.
            // With id A, reading A passes; reading B outside other watch folders brings the
            // warning; an empty id there passes without one.
            if (!FDir) {
                if (found && !found->FPath.isEmpty()) {
                    return Refuse(inside);
                }
            } else if (found && !found->FPath.isEmpty() && found != FDir &&
                       (markerId.isEmpty() || markerId != FDir->FPicDirId)) {
                return Refuse(inside);
            } else if (!markerId.isEmpty() && markerId != FDir->FPicDirId &&
                       !Warn(QStringLiteral(
                                 "That path does not reference the same files (PicDirId does not match).") +
                             "\r\n" +
                             "Are you sure you wish to make this change (this is the same as removing the "
                             "current "
                             "watch folder and adding this new one) !")) {
                return false;
            }
        }
        if (rbShared->isChecked() && IsDriveLocal(path)) {
            // This is the last check, so the user's answer becomes the result of the whole
            // validation.
            return Warn(
                QStringLiteral("That path is a local drive and you have marked this as a shared folder.") +
                "\r\n\r\n" + "Remote systems may not be able to use this path to access this folder." +
                "\r\n" + "You should use a network share such as /mnt/server/SharedPictures." + "\r\n");
        }
        return true;
    });
}

void TFormEditPicDir::BtnOkClick() {
    CvGuard("FormEditPicDir.BtnOkClick: ", [&] {
        if (!IsValidData()) {
            return;
        }
        const QString path = EditWatchDirPath->text().trimmed();
        // The folder's record is written only here, after validation, so Cancel or a failed check
        // leaves it as it was.
        if (FDir) {
            FDir->FAutoScan = cbAutoScan->isChecked();
            FDir->FPath = IncludeTrailingPathDelimiter(path);
            FDir->FSaveOrig = cbSaveOrig->isChecked();
            FDir->FIgnoreHiddenFolders = cbIgnoreHiddenFolders->isChecked();
            // The host name field may still hold text when shared is chosen; it is dropped so that
            // the folder reads back as shared.
            FDir->FHostName = rbShared->isChecked() ? QString() : EditHostname->text().trimmed();
            accept();
            return;
        }
        // The host has the last word on a new folder. If it declines, the dialog stays open with
        // the entries kept.
        if (FHost.ValidateNewWatchFolder(IncludeTrailingPathDelimiter(path))) {
            accept();
        }
    });
}

bool EditNewPicDir(TWatchFolderHost& host, QString& path, bool& autoScan, bool& saveOrig, bool& ignoreHidden,
                   QString& hostName, bool& shared) {
    return CvGuard("EditNewPicDir: ", [&] {
        TFormEditPicDir form(host, nullptr, host.DialogParent());
        // The incoming path is a suggestion placed in the field. The reference parameters are
        // written only after OK, so a cancelled dialog returns false and leaves all of them
        // unchanged.
        form.EditWatchDirPath->setText(path);
        if (form.exec() != QDialog::Accepted) {
            return false;
        }
        // Goes through the same trimming and delimiter call as in BtnOkClick, so the caller gets
        // the very path the host has validated.
        path = IncludeTrailingPathDelimiter(form.EditWatchDirPath->text().trimmed());
        autoScan = form.cbAutoScan->isChecked();
        saveOrig = form.cbSaveOrig->isChecked();
        ignoreHidden = form.cbIgnoreHiddenFolders->isChecked();
        shared = form.rbShared->isChecked();
        hostName = shared ? QString() : form.EditHostname->text().trimmed();
        return true;
    });
}

bool EditExistingPicDir(TWatchFolderHost& host, TPicDir& dir, bool) {
    return CvGuard("EditExistingPicDir: ", [&] {
        TFormEditPicDir form(host, &dir, host.DialogParent());
        // By the time this returns true, BtnOkClick has already written the new settings into dir;
        // on false, dir is unchanged.
        return form.exec() == QDialog::Accepted;
    });
}
