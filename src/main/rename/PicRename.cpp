/*
 * Asks for a picture's new file name and checks it, without renaming anything itself.
 * GetNewPicName runs the dialog; OK goes through BtnOKClick, which accepts only when the name
 * built by NewFileName passes each check. The caller gets a full path back and does the rename.
 */
#include "main/rename/PicRename.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "main/commands/ProgramMessages.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

// Any entry counts, a dangling link too: the rename never replaces one.
bool EntryExists(const QString& path) {
    // Unlike stat, lstat looks at the link itself, so a link whose target is gone is still found.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

TFormPicRename::TFormPicRename(const QString& oldFileName, QWidget* parent)
    : QDialog(parent), FOldFileName(oldFileName), FFolder(ExtractFilePath(oldFileName)) {
    setWindowTitle(QStringLiteral("Picture Rename"));
    setModal(true);
    // Held as a replaceable function, so a caller can show the refusals in another way.
    ShowError = [](const QString& text) { ShowProgramMessage(QStringLiteral("Error"), text, true); };

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter the new filename for the picture.  "), this));
    auto* grid = new QGridLayout();
    EditFilename = new QLineEdit(ExtractFileName(oldFileName), this);
    EditFilename->setMinimumWidth(320);
    LblFolder = new QLabel(FFolder, this);
    grid->addWidget(new QLabel(QStringLiteral("New Filename:"), this), 0, 0);
    grid->addWidget(EditFilename, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Folder:"), this), 1, 0);
    grid->addWidget(LblFolder, 1, 1);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout();
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnOK->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    // OK is not tied to accept directly: a refused name must leave the dialog open for another
    // try.
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFormPicRename::NewFileName() const {
    const QString text = EditFilename->text();
    // For "/p/a.JPG" the text "b" gives "/p/b.JPG". The text "trip.2" already counts as having the
    // extension ".2", so nothing is added and BtnOKClick refuses it.
    return FFolder + text + (ExtractFileExt(text).isEmpty() ? ExtractFileExt(FOldFileName) : QString());
}

void TFormPicRename::BtnOKClick() {
    const QString text = EditFilename->text();
    // A separator or ".." would move the file into another folder.
    if (text.isEmpty() || !IsValidFilename(text)) {
        ShowError(QStringLiteral("Invalid filename, choose a different filename."));
        return;
    }
    // The tests from here on use the completed name, so a text without an extension is compared as
    // the file it would become. The unchanged name is let through, as the entry found would be the
    // picture itself.
    const QString newName = NewFileName();
    // File names differ by case on Linux: "A.JPG" may be another file beside "a.jpg".
    if (newName != FOldFileName && EntryExists(newName)) {
        ShowError(QStringLiteral("File already exists, choose a different filename."));
        return;
    }
    // Case is ignored, so ".JPG" may become ".jpg".
    if (ExtractFileExt(newName).compare(ExtractFileExt(FOldFileName), Qt::CaseInsensitive) != 0) {
        ShowError(QStringLiteral("You can not change the file extension of the picture"));
        return;
    }
    accept();
}

void TFormPicRename::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    EditFilename->setFocus();
    BtnOK->setDefault(true);
}

QString GetNewPicName(const QString& oldFileName) {
    TFormPicRename dialog(oldFileName);
    // Cancel and an unchanged name give the same result, so a caller can compare it with the old
    // name to see whether there is work to do.
    return dialog.exec() == QDialog::Accepted ? dialog.NewFileName() : oldFileName;
}
