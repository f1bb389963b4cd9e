// The tool editor.
#include "admin/PictureToolEditor.h"

#include "dialogs/DialogServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The layout makes the row the parent of both widgets, and the row itself gets its parent from the
// form it is added to, so nothing here needs freeing. The edit field takes the spare width and the
// button keeps its size.
QWidget* WithBrowse(QLineEdit* edit, QPushButton* browse) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(browse);
    return row;
}
} // namespace

// The fields start as copies of the tool's values, and the tool is not written to until OK passes
// its checks. Both the tool and the list are held by reference and must outlive the dialog.
TFormEditTool::TFormEditTool(TPictureTool& tool, const TPictureTools& tools, QWidget* parent)
    : QDialog(parent), FTool(tool), FTools(tools) {
    setWindowTitle(QStringLiteral("Picture Tool Editor"));
    EditName = new QLineEdit(tool.Name);
    EditProgram = new QLineEdit(tool.Program);
    BtnBrowseProgram = new QPushButton(QStringLiteral("..."));
    EditFolder = new QLineEdit(tool.WorkingDir);
    BtnBrowseFolder = new QPushButton(QStringLiteral("..."));
    EditParms = new QLineEdit(tool.Parameters);
    CbShortcut = new QComboBox;
    // "None" takes index 0, so each entry's index equals its digit. Validate and BtnOkClick use
    // the index directly as the shortcut, so the order of entries must stay.
    CbShortcut->addItem(QStringLiteral("None"));
    for (int digit = 1; digit <= 9; ++digit) {
        CbShortcut->addItem("<CTRL> " + QString::number(digit));
    }
    // A shortcut outside 0 to 9 shows as "None"; an index that is not in the box would leave it
    // without a selection.
    CbShortcut->setCurrentIndex(tool.Shortcut >= 0 && tool.Shortcut <= 9 ? tool.Shortcut : 0);
    ChkBackup = new QCheckBox(QStringLiteral("Create backup files before launching"));
    ChkBackup->setChecked(tool.AutoBackup);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), EditName);
    form->addRow(QStringLiteral("Program"), WithBrowse(EditProgram, BtnBrowseProgram));
    form->addRow(QStringLiteral("Working Folder"), WithBrowse(EditFolder, BtnBrowseFolder));
    form->addRow(QStringLiteral("Parameters"), EditParms);
    form->addRow(QStringLiteral("Shortcut"), CbShortcut);
    form->addRow(QString(), ChkBackup);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    BtnOk = new QPushButton(QStringLiteral("OK"));
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    BtnHelp = new QPushButton(QStringLiteral("Help"));
    BtnOk->setDefault(true);
    buttons->addStretch();
    for (QPushButton* button : {BtnOk, BtnCancel, BtnHelp}) {
        buttons->addWidget(button);
    }
    buttons->setContentsMargins(0, 0, 10, 0);
    layout->addLayout(buttons);
    SetupHelpButton(BtnHelp, QStringLiteral("help-202"));
    connect(BtnOk, &QPushButton::clicked, this, &TFormEditTool::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnBrowseProgram, &QPushButton::clicked, this, &TFormEditTool::BrowseProgram);
    connect(BtnBrowseFolder, &QPushButton::clicked, this, &TFormEditTool::BrowseFolder);
    resize(520, sizeHint().height());
    // The height follows the fields; only the width is the user's.
    setFixedHeight(sizeHint().height());
}

// The order of the checks matters: each failure moves the focus, so the last one keeps it, and
// BtnOkClick shows the last message to match. With a taken shortcut and an empty name, both are
// returned, but the user sees the name message with the cursor in the name field.
QStringList TFormEditTool::Validate() {
    QStringList failed;
    const int shortcut = CbShortcut->currentIndex();
    // "None" is not checked, as many tools may go without a shortcut.
    if (shortcut > 0) {
        for (int i = 0; i < FTools.GetCount(); ++i) {
            const TPictureTool* other = FTools.GetTool(i);
            // Compared by id, because the list may hold the edited tool itself, whose own shortcut
            // is no conflict.
            if (other->ToolId != FTool.ToolId && other->Shortcut == shortcut) {
                failed << QStringLiteral("That shortcut is already in use by another tool.");
                CbShortcut->setFocus();
                break;
            }
        }
    }
    // Trimming serves the test alone; the name is stored as typed, with its outer spaces.
    if (EditName->text().trimmed().isEmpty()) {
        failed << QStringLiteral("A name for the tool is required.");
        EditName->setFocus();
    }
    // A scratch tool runs the text through the same lookup that Execute uses, so a bare name on
    // PATH passes here just as it does when the tool is started.
    TPictureTool probe;
    probe.Program = EditProgram->text();
    if (probe.Program.isEmpty() || probe.ResolvedProgram().isEmpty()) {
        failed << QStringLiteral("The program does not exist.");
        EditProgram->setFocus();
    }
    return failed;
}

void TFormEditTool::BtnOkClick() {
    const QStringList failed = Validate();
    if (!failed.isEmpty()) {
        // Shows one message at a time; the next failure appears when OK is pressed again.
        DialogPrompter().ShowMessage(QStringLiteral("Error"), failed.last(), true, false);
        return;
    }
    // All fields are written together after the checks, so a failed OK or a Cancel leaves the tool
    // as it was. The id is not touched, which lets the list still recognise the tool.
    FTool.Name = EditName->text();
    FTool.Program = EditProgram->text();
    FTool.Parameters = EditParms->text();
    FTool.WorkingDir = EditFolder->text();
    FTool.Shortcut = CbShortcut->currentIndex();
    FTool.AutoBackup = ChkBackup->isChecked();
    accept();
}

void TFormEditTool::BrowseProgram() {
    QFileDialog dialog(this, QStringLiteral("Select the program"), EditProgram->text());
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Programs only: executable files, and folders to walk through.
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    // Cancelling keeps the text already in the field.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        EditProgram->setText(dialog.selectedFiles().first());
    }
}

void TFormEditTool::BrowseFolder() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Select the working folder."), EditFolder->text());
    // The folder dialog returns an empty string when cancelled, which must not wipe the current
    // entry.
    if (!folder.isEmpty()) {
        EditFolder->setText(folder);
    }
}

// Runs modally with the form on the stack, so the references it holds are needed only until this
// call returns. Saving the list is left to the caller, as only the tool object is changed here.
bool EditTool(TPictureTool& tool, const TPictureTools& tools, QWidget* parent) {
    TFormEditTool form(tool, tools, parent);
    return form.exec() == QDialog::Accepted;
}
