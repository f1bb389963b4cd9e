/*
 * Lets the user tick albums for a set of pictures in a panel that is built once and refilled on
 * each show. ShowAssignAlbums rebuilds the tree, merges the pictures' albums into its check marks
 * and records in FAllSame whether they agree; the mode queries depend on that flag, so they
 * describe the latest show. OkClick hands the stored picture pointers to FinishedAssigningAlbums,
 * which can read the ticks from the tree, and then ends through CancelClick.
 */
#include "dialogs/properties/FrameAssignAlbums.h"

#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "dialogs/DialogServices.h"
#include "dialogs/albums/AlbumCheckTree.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

TFormAssignAlbums::TFormAssignAlbums(QWidget* parent)
    : TQuickEditPanel(QStringLiteral("Assign Albums"), QSize(280, 447), parent) {
    setObjectName(QStringLiteral("FormAssignAlbums"));
    setWindowTitle(QStringLiteral("Assign Albums"));
    PanelOptions = new QWidget;
    auto* options = new QVBoxLayout(PanelOptions);
    options->setContentsMargins(0, 0, 0, 0);
    auto* different = new QLabel(QStringLiteral(
        "The selected images are assigned to different albums.  Choose what you wish to do below:"));
    different->setWordWrap(true);
    options->addWidget(different);
    RbAddToSelected = new QRadioButton(QStringLiteral("Add to selected albums"));
    RbAssignOnly = new QRadioButton(QStringLiteral("Assign to only selected"));
    RbRemove = new QRadioButton(QStringLiteral("Remove from albums"));
    auto* group = new QButtonGroup(this);
    for (QRadioButton* option : {RbAddToSelected, RbAssignOnly, RbRemove}) {
        options->addWidget(option);
        group->addButton(option);
        connect(option, &QRadioButton::clicked, this, [this] { OptionClick(); });
    }
    RbAddToSelected->setChecked(true);
    Body()->addWidget(PanelOptions);
    Albums = new TAlbumCheckTree(nullptr, true);
    Albums->DefaultButton = BtnOk;
    Albums->AlbumsChanged = [] { NotifyAlbumTreeChanged(); };
    Body()->addWidget(Albums, 1);
}

TFormAssignAlbums::~TFormAssignAlbums() = default;

QStandardItemModel& TFormAssignAlbums::AlbumTree() const {
    return *Albums->Model;
}

void TFormAssignAlbums::ShowAssignAlbums(const QPoint& position, const std::vector<TPict*>& picts) {
    CvGuard("FormAssignAlbums.ShowAssignAlbums: ", [&] {
        Albums->EditAlbumName->clear();
        PlaceAt(position);
        // Only the pointers are kept, until the next show, so the pictures must outlive the
        // panel's use of them.
        FPicts.clear();
        FAllSame = true;
        // Without a library the tree is set up with no albums and differs stays false, so the
        // pictures count as agreeing.
        TCvIndexFile* library = Library ? Library() : nullptr;
        Albums->SetAlbums(library ? &library->GetAlbums() : nullptr);
        Albums->Rebuild(false);
        for (TPict* pict : picts) {
            FPicts.push_back(pict);
            // The check marks gather the union of the pictures' albums; a later picture that adds
            // one, or lacks a ticked album, differs.
            const bool differs =
                library && SetupAlbumTreeChecks(library->GetAlbums(), *Albums->Model, pict, false);
            // The first picture only seeds the check marks, so its result is ignored. With one
            // picture in album A and a second in A and B, the second adds B and clears FAllSame.
            if (FPicts.size() > 1 && differs) {
                FAllSame = false;
            }
        }
        Albums->ClearRootCheck();
        PanelOptions->setVisible(!FAllSame);
        if (!FAllSame) {
            RbAddToSelected->setChecked(true);
            // The ticks gathered so far are the union of all the pictures' albums, which would not
            // be a choice made by the user, so differing pictures start with nothing ticked.
            Albums->UncheckAll();
        }
        // An IsReadOnly that is not set counts as editable.
        FEditable = !(IsReadOnly && IsReadOnly());
        Albums->EditAlbumName->setReadOnly(!FEditable);
        Albums->BtnAdd->setEnabled(false);
        BtnOk->setEnabled(FEditable);
        Albums->Tree->setEnabled(FEditable);
        show();
        raise();
        activateWindow();
        SetupCancelButton(FEditable);
        if (FEditable) {
            BtnOk->setFocus();
        }
    });
}

// RbAddToSelected can be left checked while its options are hidden, so FAllSame is tested first.
// When this and IsAssignOnlySelected are both false, the mode is removal.
bool TFormAssignAlbums::IsAddToSelected() const {
    return !FAllSame && RbAddToSelected->isChecked();
}

bool TFormAssignAlbums::IsAssignOnlySelected() const {
    return FAllSame || RbAssignOnly->isChecked();
}

void TFormAssignAlbums::OptionClick() {
    Albums->Tree->setEnabled(true);
}

QPushButton* TFormAssignAlbums::DefaultButton() const {
    return Albums->BtnAdd->isEnabled() ? Albums->BtnAdd : BtnOk;
}

void TFormAssignAlbums::OkClick() {
    CvGuard("FormAssignAlbums.BtnOkClick: ", [&] {
        if (FinishedAssigningAlbums) {
            FinishedAssigningAlbums(FPicts);
        }
        CancelClick();
    });
}
