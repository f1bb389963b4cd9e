#include "print/PrintCommands.h"

#include "Library/Utils/core/CvException.h"
#include "Library/Utils/core/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/pict/Pict.h"
#include "dialogs/DialogServices.h"
#include "dialogs/PicFullScn.h"
#include "main/FormMainFrm.h"
#include "print/FormPrintPreview.h"

#include <QTimer>

namespace {

TCvDB* OpenLibraryDb() {
    return LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
}

void PrintFromViewer(const QString& file) {
    try {
        PrintPictures({file}, OpenLibraryDb(), FormPicFullScn);
    } catch (const std::exception& e) {
        AddToLog("PRINTING_ERROR: " + ExceptionMessage(e));
        ShowDialogError(QStringLiteral("Unable to print.  Error initializing printer."));
    }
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
    // The full-screen viewer is made after the main window's commands are linked: its Print is
    // joined now when it exists, else once start-up has made it (the next turn of the event loop).
    const auto linkViewer = [] {
        if (FormPicFullScn && !FormPicFullScn->Host.PrintPicture) {
            FormPicFullScn->Host.PrintPicture = [](const QString& file) { PrintFromViewer(file); };
        }
    };
    linkViewer();
    QTimer::singleShot(0, &frm, linkViewer);
}
