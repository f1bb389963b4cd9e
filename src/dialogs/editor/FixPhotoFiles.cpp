// The editor's file side: the entry routine, loading with the read-only check, the backup of the
// unedited file, Save with its fall-back to JPEG, Save As and the question on closing.
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/PicFormatList.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/PictureModule.h"
#include "controls/viewer/PicViewer.h"
#include "dialogs/DialogServices.h"
#include "dialogs/editor/FixPhoto.h"
#include "dialogs/viewer/ImageWindowServices.h"
#include "imaging/LibImageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>

namespace {

// Compared by name through the Qt meta-object, so this file needs no header of that window. The
// text has to equal the class name exactly; after a rename nothing would match and the window
// would stay visible.
const char* const kFullScreenViewerClass = "TFormPicFullScn";

// Shared by the JPEG fall-back of Save and by SaveDialogCanClose.
const QString kOverwriteText = QStringLiteral(
    "You are overwriting an existing file with your edited file.  The existing file will be overwritten and "
    "lost. Are you sure you want to do this?");

// The full-screen viewer hides while the editor shows the picture it was on.
void HideFullScreenViewer() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits(kFullScreenViewerClass) && widget->isVisible()) {
            widget->hide();
        }
    }
}

} // namespace

// Runs the editor modally and returns after it has closed. The form lives on the stack, so its
// saved name is read before it goes. The names are set before exec() because loading starts
// shortly after the window shows. The dialog result is not used: the empty name alone tells the
// caller that nothing was saved.
QString FixPhotoInEditor(const QString& fileName, const QString& backupFileName) {
    return PlainGuard("FixPhotoInEditor: ", [&] {
        TFormFixPhoto form(QApplication::activeWindow());
        form.setWindowFlag(Qt::Window);
        form.SetFiles(fileName, backupFileName);
        form.setWindowState(Qt::WindowMaximized);
        form.exec();
        return form.SavedFileName();
    });
}

// ---- Loading --------------------------------------------------------------------------------

void TFormFixPhoto::Timer1Timer() {
    // Loads the picture and sets the state that saving and zooming rely on. The format is read
    // after DisplayPic because it belongs to the loaded image, and FZoom is set before
    // RedrawToNewScale draws with it.
    PlainGuard("FormFixPhoto.Timer1Timer: ", [&] {
        Timer1->stop();
        HideFullScreenViewer();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Override cursors form a stack, so each set needs one restore. The destructor does it on
        // every way out, also when loading throws.
        struct TRestore {
            ~TRestore() { QApplication::restoreOverrideCursor(); }
        } restore;
        FViewer->DisplayPic(FFileName, false);
        FImageFormat = Image().ImageFormat();
        // Null when there is no format list or the lookup finds nothing; both save commands treat
        // null like a format that cannot be edited.
        FFormatInfo = PicFormatList ? PicFormatList->LookupPicFormatInfoByExt(FFileName) : nullptr;
        FSaved = false;
        FCustomZoom = FViewer->ComputeAutoFitZoom();
        FZoom = FCustomZoom;
        cbZoom->setCurrentIndex(0);
        // A read-only file can still be opened and edited. The state is read a second time after
        // ClearReadOnly, because the attempt may not have worked, and the user then learns of it
        // before starting to edit.
        if (FileAccess().IsReadOnly(FFileName)) {
            const bool tryIt = DialogPrompter().AskYesNo(
                QStringLiteral("File is read-only"),
                "The image file: " + FFileName +
                    "\r\nis read-only.  Do you wish to try and make the file writable ?\r\nIf you do not "
                    "change the file, you will not be able to save any changes.");
            if (tryIt) {
                FileAccess().ClearReadOnly(FFileName);
                if (FileAccess().IsReadOnly(FFileName)) {
                    DialogPrompter().ShowMessage(QStringLiteral("File is read-only"),
                                                 QStringLiteral("The file could not be made writable.  You "
                                                                "will not be able to save any changes."),
                                                 false, false);
                }
            }
        }
        RedrawToNewScale();
        UpdateActions();
    });
}

// ---- Saving ---------------------------------------------------------------------------------

bool TFormFixPhoto::SaveBackup() {
    // True means the save may go on, not that a copy was made. An existing backup is left alone:
    // after an earlier save the file already holds edited content, and copying it would destroy
    // the only unedited version.
    if (FBackupFileName.isEmpty() || SafeFileExists(FBackupFileName)) {
        return true;
    }
    try {
        const QString folder = ExtractFilePath(FBackupFileName);
        if (!folder.isEmpty() && !QDir().mkpath(folder)) {
            throw ECvPlainError("Unable to create " + folder);
        }
        CopyFileNoReplace(FFileName, FBackupFileName);
        return true;
    } catch (const std::exception& e) {
        // The user decides whether the save goes on without the copy.
        qWarning("FormFixPhoto backup of %s failed: %s", qPrintable(FFileName), e.what());
        // The user's answer becomes the result, so a refusal stops the save before the file is
        // touched.
        return DialogPrompter().ShowMessage(QStringLiteral("Warning"),
                                            QStringLiteral("Unable to save backup file.. continue ??"), false,
                                            true);
    }
}

// The JPEG quality is set before every save, whatever the format, so the current preference
// applies. A failure has been shown to the user by the time this returns false; callers just stop.
bool TFormFixPhoto::SaveTo(const QString& target, int format) {
    Image().Set_JPEG_SaveQuality(qint16(ImageEditPrefs().FixCompress));
    if (Image().Save(target, format, false)) {
        return true;
    }
    DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                 "Unable to save image: " + Image().Get_LastErrorMessage(), true, false);
    return false;
}

bool TFormFixPhoto::ActionSaveExecute() {
    return PlainGuard("FormFixPhoto.ActionSaveExecute: ", [&] {
        // The copy comes before the first write, while the file still has its unedited content.
        if (!SaveBackup()) {
            return false;
        }
        QString target = FFileName;
        int format = FImageFormat;
        bool asJpeg = false;
        if (!FFormatInfo || !FFormatInfo->Editable) {
            if (!DialogPrompter().ShowMessage(QStringLiteral("Warning"),
                                              "Unable to save image in the existing format.  Do you wish to "
                                              "continue saving the file as a "
                                              "JPEG ?\r\nThe original file will be replaced (you can get it "
                                              "back using the Edit->Revert menu "
                                              "option).",
                                              false, true)) {
                return false;
            }
            // A file photo.xyz is saved as photo.jpg beside it. The format passed to the image
            // changes together with the name.
            target = ChangeFileExt(FFileName, ".jpg");
            format = 4;
            asJpeg = true;
            // Another file of the new name is replaced only with the user's consent.
            if (target != FFileName && SafeFileExists(target) &&
                !DialogPrompter().AskYesNo(QStringLiteral("Overwrite Warning"), kOverwriteText)) {
                // Answering No does not end the save; the picture goes to a free name derived from
                // the JPEG name, and the existing file stays.
                target = MakeUniqueFilename(target, "_");
            }
        }
        if (!SaveTo(target, format)) {
            return false;
        }
        // The original goes away only after the JPEG has been written. Without the comparison of
        // names, a file already called photo.jpg would be deleted right after it was saved.
        if (asJpeg && target != FFileName) {
            QFile::remove(FFileName);
        }
        // Both fields are set before close(), since closing asks OkToClose, which lets a saved
        // picture go without a question. When the save was started by the closing itself, FClosing
        // is set and a second close is left out.
        FSavedFileName = target;
        FSaved = true;
        if (!FClosing) {
            close();
        }
        return true;
    });
}

// For cat.png the extension is cut off and put back behind the suffix, giving cat_edited.png; a
// name without an extension just gets the suffix. MakeUniqueFilename then avoids names already in
// use.
QString TFormFixPhoto::SuggestedSaveAsName() const {
    const QString ext = ExtractFileExt(FFileName);
    const QString base = FFileName.left(FFileName.size() - ext.size());
    return MakeUniqueFilename(base + "_edited" + ext, "_");
}

bool TFormFixPhoto::SaveDialogCanClose(const QString& name) {
    return PlainGuard("FormFixPhoto.SaveDialogCanClose: ", [&] {
        // Writing over the edited file itself needs no question when a backup name is set, because
        // ActionSaveAsExecute runs SaveBackup first in that case. Without one the file is treated
        // like any other existing file.
        if (name == FFileName && !FBackupFileName.isEmpty()) {
            return true;
        }
        if (SafeFileExists(name)) {
            return DialogPrompter().AskYesNo(QStringLiteral("Overwrite Warning"), kOverwriteText);
        }
        return true;
    });
}

// Works in two guarded steps: the first settles the name, the second writes. An empty name after
// the first step means Cancel, and nothing has been touched.
bool TFormFixPhoto::ActionSaveAsExecute() {
    QString chosen;
    bool asJpeg = false;
    PlainGuard("FormFixPhoto.BtnSaveClick: ", [&] {
        QString suggestion = SuggestedSaveAsName();
        QString filter, defaultExt;
        if (FFormatInfo && FFormatInfo->Editable && !FFormatInfo->Extensions.isEmpty()) {
            defaultExt = FFormatInfo->Extensions.first().toLower();
            // Linux names are case-sensitive: both cases of the extension are offered.
            filter = FFormatInfo->Description + " (*." + defaultExt + " *." + defaultExt.toUpper() + ")";
        } else {
            suggestion = ChangeFileExt(suggestion, ".JPG");
            defaultExt = "jpg";
            filter = "JPEG File Interchange Format (*.jpg *.JPG)";
            asJpeg = true;
        }
        // Each refused overwrite opens the dialog again with the refused name filled in. The loop
        // ends with an accepted name or with Cancel.
        for (QString start = suggestion;;) {
            if (RunSaveDialog) {
                chosen = RunSaveDialog(start, filter, defaultExt);
            } else {
                QFileDialog dialog(this, QStringLiteral("Save As"), start, filter);
                dialog.setAcceptMode(QFileDialog::AcceptSave);
                dialog.setDefaultSuffix(defaultExt);
                // SaveDialogCanClose asks its own overwrite question; without this option the user
                // would be asked twice.
                dialog.setOption(QFileDialog::DontConfirmOverwrite);
                dialog.selectFile(start);
                chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                             ? dialog.selectedFiles().first()
                             : QString();
            }
            if (chosen.isEmpty() || SaveDialogCanClose(chosen)) {
                break;
            }
            start = chosen;
            if (RunSaveDialog) {
                // A scripted dialog gives the same answer again: No ends the command.
                chosen.clear();
                break;
            }
        }
    });
    if (chosen.isEmpty()) {
        return false;
    }
    return PlainGuard("FormFixPhoto.ActionSaveAsClick: ", [&] {
        // A copy is needed just when the chosen name is the original; saving under another name
        // leaves the original as it is.
        if (chosen == FFileName && !FBackupFileName.isEmpty() && !SaveBackup()) {
            return false;
        }
        // The format follows the loaded image or the JPEG fall-back, not the extension the user
        // typed.
        if (!SaveTo(chosen, asJpeg ? 4 : FImageFormat)) {
            return false;
        }
        FSavedFileName = chosen;
        FSaved = true;
        if (!FClosing) {
            close();
        }
        return true;
    });
}

// ---- Closing --------------------------------------------------------------------------------

bool TFormFixPhoto::OkToClose() {
    return PlainGuard("FormFixPhoto.OkToClose: ", [&] {
        // With no undo step there is no edit to lose, and after a save the result is already on
        // disk.
        if (CanUndo() < 1 || FSaved) {
            return true;
        }
        // The system ends the program: no one answers, and the answer that keeps the edit is Yes
        // (the original stays in the backup folder). The window closes even when the save
        // fails, as it must for the program to end.
        if (SystemEnding()) {
            SaveBeforeClosing();
            return true;
        }
        switch (DialogPrompter().AskYesNoCancel(
            QStringLiteral("Save Changes?"),
            QStringLiteral(
                "You are exiting without saving your changes.  Would you like to save your changes?"))) {
        case ynCancel:
            return false;
        // No drops the edits; the file is unchanged, as edits live in memory until a save.
        case ynNo:
            return true;
        case ynYes:
            break;
        }
        // A failed or cancelled save keeps the window, the image and its undo history.
        return SaveBeforeClosing();
    });
}

// FClosing keeps the save from calling close() while a close is already under way. It is lowered
// again on both ways out, because after a failed save the window stays open and the next attempt
// to close must ask again. After a success closeEvent raises it itself.
bool TFormFixPhoto::SaveBeforeClosing() {
    FClosing = true;
    bool saved = false;
    try {
        saved = ActionSaveExecute();
    } catch (...) {
        FClosing = false;
        throw;
    }
    FClosing = false;
    return saved;
}
