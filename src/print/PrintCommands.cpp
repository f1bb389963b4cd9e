#include "print/PrintCommands.h"

#include "Library/Utils/core/CvException.h"
#include "Library/Utils/core/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/pict/Pict.h"
#include "dialogs/DialogServices.h"
#include "dialogs/PicFullScn.h"
#include "main/FormMainFrm.h"
#include "print/FormPrintPreview.h"

namespace {

TCvDB* OpenLibraryDb() {
    return LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
}

} // namespace

void LinkPrintCommands(TFormMainFrm& frm) {
    frm.Commands.PrintPreview = [&frm](const TPictVector& picts) {
        QStringList files;
        for (const TPict* pict : picts) {
            files << pict->FileName();
        }
        PrintPictures(files, OpenLibraryDb(), &frm);
    };
    // The viewer is made after the main window's commands are linked; when it exists already
    // (a second link) its Print opens the same preview.
    if (FormPicFullScn) {
        FormPicFullScn->Host.PrintPicture = [](const QString& file) {
            try {
                PrintPictures({file}, OpenLibraryDb(), FormPicFullScn);
            } catch (const std::exception& e) {
                AddToLog("PRINTING_ERROR: " + ExceptionMessage(e));
                ShowDialogError(QStringLiteral("Unable to print.  Error initializing printer."));
            }
        };
    }
}
