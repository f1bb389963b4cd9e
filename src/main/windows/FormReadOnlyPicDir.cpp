/*
 * Puts up a modal prompt for a library opened read-only and carries out the answer. The dialog
 * itself changes nothing but its Choice; ShowReadOnlyPicDirPrompt reads that once exec has
 * returned, then either lifts the read-only state and opens the library again or stores that the
 * warning is off. The work goes through the global LibraryDb and RegSettings.
 */
#include "main/windows/FormReadOnlyPicDir.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "admin/AmPrefs.h"
#include "main/frame/FormMainFrm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TFormReadOnlyPicDir::TFormReadOnlyPicDir(const QString& libraryFolder, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Read Only Photo Library"));
    ImageWarning = new QLabel(this);
    ImageWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    ImageWarning->setAlignment(Qt::AlignTop);
    LblMsg = new QLabel(MessageText(libraryFolder), this);
    LblMsg->setWordWrap(true);
    LblMsg->setMinimumWidth(380);
    cbDoNotShow = new QCheckBox(QStringLiteral("Do not show this warning again."), this);
    BtnMakeWritable = new QPushButton(QStringLiteral("Make Writable"), this);
    BtnReadOnly = new QPushButton(QStringLiteral("Open read-only"), this);
    BtnReadOnly->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    auto* message = new QHBoxLayout;
    message->addWidget(ImageWarning);
    message->addWidget(LblMsg, 1);
    layout->addLayout(message);
    layout->addWidget(cbDoNotShow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnMakeWritable);
    buttons->addWidget(BtnReadOnly);
    layout->addLayout(buttons);
    // Both buttons accept, so the result code of exec cannot tell them apart and Choice must be
    // set first. Escape or closing the window leaves Choice at its initial choiceReadOnly.
    connect(BtnMakeWritable, &QPushButton::clicked, this, [this] {
        Choice = choiceMakeWritable;
        accept();
    });
    connect(BtnReadOnly, &QPushButton::clicked, this, [this] {
        Choice = choiceReadOnly;
        accept();
    });
}

QString TFormReadOnlyPicDir::MessageText(const QString& libraryFolder) {
    return QStringLiteral("The current photo library is read-only.\r\n\r\n") +
           "Ensure files within: " + libraryFolder + " are writable." + "\r\n\r\n" +
           "If you continue in read only mode, you will not be able to modify any pictures, captions, "
           "albums, etc.";
}

namespace {

// The order matters: first the file attributes of index and thumbnails, then the two read-only
// flags, and last the opening, which works from what the earlier steps left. A file that fails is
// logged and the loop goes on to the other one.
void MakeLibraryWritable(TFormMainFrm& mainFrm) {
    for (const QString& file : {LibraryDb->GetNdxFilename(), LibraryDb->GetThumbsFilename()}) {
        if (!ClearReadOnly(file)) {
            // Opening again finds the file still read-only and keeps the library so.
            AddToLog("Unable to make writable: " + file);
        }
    }
    // A -R start asked for read-only: the user now asks otherwise for this run.
    mainFrm.Parms.ReadOnly = false;
    LibraryDb->SetReadOnly(false);
    mainFrm.ConnectAndSetupDatabase();
}

} // namespace

void ShowReadOnlyPicDirPrompt(TFormMainFrm& mainFrm) {
    CvGuard("FormReadOnlyPicDir: ", [&] {
        if (!LibraryDb) {
            return;
        }
        // The dialog lives on the stack, so Choice and the check box can still be read after exec
        // has hidden it.
        TFormReadOnlyPicDir prompt(LibraryDb->DbFolder, &mainFrm);
        prompt.exec();
        if (prompt.Choice == TFormReadOnlyPicDir::choiceMakeWritable) {
            // A ticked check box has no effect on this path: the warning is turned off just for
            // those who go on read-only.
            MakeLibraryWritable(mainFrm);
        } else if (prompt.cbDoNotShow->isChecked() && RegSettings) {
            RegSettings->WarnReadOnly = false;
            RegSettings->Save();
        }
    });
}
