/*
 * Lets the user turn a folder into albums and sub-albums below a chosen destination. ShowDialog
 * calls Prepare to set the folder and the defaults, then runs the dialog; OK passes folder,
 * destination and the top-level option to the library, which does the merging. FDestination holds
 * the target group between these steps, and null stands for the "Albums" node.
 */
#include "dialogs/albums/CreateAlbumsForFolders.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "dialogs/DialogServices.h"
#include "dialogs/albums/SelectGroups.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormCreateAlbumsForFolders::TFormCreateAlbumsForFolders(TCvIndexFile& library, QWidget* parent)
    : QDialog(parent), FLibrary(library) {
    setObjectName(QStringLiteral("FormCreateAlbumsForFolders"));
    setWindowTitle(QStringLiteral("Create Albums to Match Folders"));
    auto* top = new QVBoxLayout(this);
    LblExplanation = new QLabel(QStringLiteral(
        "You can create albums and sub-albums to match a specific folder within your watch folders.  You can "
        "repeat this process at later times to refresh the albums structure and pictures within each "
        "album."));
    LblExplanation->setWordWrap(true);
    top->addWidget(LblExplanation);
    top->addWidget(new QLabel(QStringLiteral("Source Folder")));
    LblSourceFolder = new QLabel;
    LblSourceFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(LblSourceFolder);
    top->addWidget(new QLabel(QStringLiteral("Destination")));
    LblDestination = new QLabel;
    LblDestination->setObjectName(QStringLiteral("LblDestination"));
    LblDestination->setCursor(Qt::PointingHandCursor);
    connect(LblDestination, &QLabel::linkActivated, this, [this] { LblDestinationClick(); });
    top->addWidget(LblDestination);
    ChkSingleTopLevel = new QCheckBox(QStringLiteral("Create single top-level node"));
    top->addWidget(ChkSingleTopLevel);
    top->addStretch();
    AddOkCancelRow(*top, BtnOk, BtnCancel, QStringLiteral("Ok"));
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormCreateAlbumsForFolders::~TFormCreateAlbumsForFolders() = default;

// The label has to contain a link, since linkActivated is what opens the selection. Escaping keeps
// "<Albums>" from being read as a tag and does the same for special characters in a group's name.
void TFormCreateAlbumsForFolders::ShowDestination() {
    const QString text = FDestination ? QStringLiteral("Destination = ") + FDestination->Name
                                      : QStringLiteral("Destination = <Albums>");
    LblDestination->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
}

// Sets the folder that BtnOkClick uses later, so it must run before the dialog is shown. The
// destination is not reset here and stays as last chosen.
void TFormCreateAlbumsForFolders::Prepare(const QString& folder) {
    CvGuard("FormCreateAlbumsForFolders.FormShow: ", [&] {
        FFolder = folder;
        LblSourceFolder->setText(QDir::toNativeSeparators(folder));
        ShowDestination();
        // The single top-level node is suggested unless the folder counts as a watch folder path;
        // the user can still change it.
        ChkSingleTopLevel->setChecked(!FLibrary.GetPicDirs().IsWatchFolderPath(folder));
    });
}

bool TFormCreateAlbumsForFolders::ShowDialog(const QString& folder) {
    Prepare(folder);
    return exec() == QDialog::Accepted;
}

void TFormCreateAlbumsForFolders::LblDestinationClick() {
    CvGuard("FormCreateAlbumsForFolders.LblDestinationClick: ", [&] {
        // The selection works on a copy, so cancelling it leaves the destination and its label
        // unchanged.
        TCvGroup* group = FDestination;
        if (EditGroupSelection(FLibrary.GetAlbums(), QStringLiteral("Select album to create folders within."),
                               QStringLiteral("Select destination"), group)) {
            FDestination = group;
            ShowDestination();
        }
    });
}

void TFormCreateAlbumsForFolders::BtnOkClick() {
    CvGuard("FormCreateAlbumsForFolders.BtnOkClick: ", [&] {
        // The merge runs before the callback, which can therefore rely on the finished albums. If
        // the merge throws, neither the callback nor accept is reached.
        FLibrary.LoadFolderAsGroup(FDestination, FFolder, ChkSingleTopLevel->isChecked());
        if (FinishedMergingFolders) {
            FinishedMergingFolders();
        }
        accept();
    });
}
