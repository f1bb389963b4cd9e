/*
 * Edits the name, description and automatic keywords of a sub-album in a modal dialog.
 * AddNewSubAlbum and EditSubAlbum both go through Prepare, which binds the group and fills the
 * editors, and then run exec(). While the dialog is open, the texts live in the editors alone;
 * BtnOkClick checks the name and copies them into the group, so Cancel leaves the group as it was.
 * FGroup and FReadOnly carry the state of the current call between these methods, which is why
 * Prepare has to run before the dialog is shown.
 */
#include "dialogs/properties/GroupEdit.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "dialogs/DialogServices.h"
#include "dialogs/albums/AlbumEntry.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TFormGrpEdit* FormGrpEdit = nullptr;

TFormGrpEdit::TFormGrpEdit(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormGrpEdit"));
    setWindowTitle(QStringLiteral("Sub-Album Properties"));
    BuildForm();
    // The first instance registers itself as the global one; a later instance leaves that pointer
    // alone.
    if (!FormGrpEdit) {
        FormGrpEdit = this;
    }
}

TFormGrpEdit::~TFormGrpEdit() {
    // The pointer is cleared just for the registered instance, so destroying another one does not
    // unhook the dialog still in use.
    if (FormGrpEdit == this) {
        FormGrpEdit = nullptr;
    }
}

void TFormGrpEdit::BuildForm() {
    auto* top = new QVBoxLayout(this);
    LblExplanation = new QLabel(QStringLiteral("Enter the name and description of the sub-album as it should "
                                               "appear in the album  and the Corvane web site."));
    LblExplanation->setWordWrap(true);
    top->addWidget(LblExplanation);
    auto* form = new QFormLayout;
    EditName = new QLineEdit;
    EditName->setMaxLength(kMaxAlbumNameLength);
    form->addRow(QStringLiteral("Sub-album Name"), EditName);
    MemoDescr = new QPlainTextEdit;
    form->addRow(QStringLiteral("Description"), MemoDescr);
    EditAutoKeywords = new QLineEdit;
    form->addRow(QStringLiteral("Auto keywords"), EditAutoKeywords);
    top->addLayout(form);
    // OK and Cancel keep to the right edge, 10 pixels from it and from each other.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 10, 0);
    buttons->setSpacing(10);
    BtnHelp = new QPushButton(QStringLiteral("Help"));
    BtnOk = new QPushButton(QStringLiteral("OK"));
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(BtnHelp);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    top->addLayout(buttons);
    SetupHelpButton(BtnHelp, QStringLiteral("sub-album-properties"));

    connect(EditName, &QLineEdit::textChanged, this, [this] { EditNameChange(); });
    // QPlainTextEdit has no length limit of its own, so text that is too long is cut back after
    // the change. setPlainText fires textChanged again, but the second pass finds the text within
    // the limit and stops there.
    connect(MemoDescr, &QPlainTextEdit::textChanged, this, [this] {
        if (MemoDescr->toPlainText().size() > kMaxAlbumDescrLength) {
            MemoDescr->setPlainText(MemoDescr->toPlainText().left(kMaxAlbumDescrLength));
        }
    });
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormGrpEdit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen, like the form was designed.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        // Subtracting half the dialog's size puts its middle on the screen's middle. With an
        // available area of 1920 x 1040 at the origin and a dialog of 400 x 300, (959, 519) minus
        // (199, 149) gives the position (760, 370).
        move(screen->availableGeometry().center() - rect().center());
    }
    EditName->setFocus();
}

void TFormGrpEdit::Prepare(TCvGroup* group, bool isNew, bool readOnly) {
    CvGuard("FormGrpEdit.FormShow: ", [&] {
        if (!group) {
            throw ECvPlainError(QStringLiteral("Group=nil"));
        }
        FGroup = group;
        // Must be set before the name is filled in: setText can fire textChanged, and
        // EditNameChange reads this flag.
        FReadOnly = readOnly;
        setWindowTitle(isNew ? QStringLiteral("Add New Sub-album") : QStringLiteral("Edit Sub-album"));
        EditName->setText(isNew ? QString() : group->Name);
        MemoDescr->setPlainText(isNew ? QString() : group->Descr);
        EditAutoKeywords->setText(isNew ? QString() : group->AutoKeys);
        for (QLineEdit* edit : {EditName, EditAutoKeywords}) {
            edit->setReadOnly(readOnly);
        }
        MemoDescr->setReadOnly(readOnly);
        // Set here as well as in EditNameChange, because setText fires no textChanged when the
        // text stays the same, for example when an empty name follows an empty name.
        BtnOk->setEnabled(!readOnly && !EditName->text().isEmpty());
        // Enter triggers OK in a writable dialog and Cancel in a read-only one, where OK is
        // disabled.
        BtnOk->setDefault(!readOnly);
        BtnCancel->setDefault(readOnly);
        EditName->setFocus();
    });
}

bool TFormGrpEdit::AddNewSubAlbum(TCvGroup* group) {
    Prepare(group, true, false);
    return exec() == QDialog::Accepted;
}

bool TFormGrpEdit::EditSubAlbum(TCvGroup* group, bool readOnly) {
    Prepare(group, false, readOnly);
    return exec() == QDialog::Accepted;
}

void TFormGrpEdit::EditNameChange() {
    // Tests the text untrimmed, so a name of two spaces enables OK; BtnOkClick trims it and
    // CheckName then refuses it as empty.
    BtnOk->setEnabled(!FReadOnly && !EditName->text().isEmpty());
}

// Tests in turn for an empty name, invalid characters and a name already taken, and reports the
// first failure alone. Expects a trimmed name and a non-null FGroup. On refusal the dialog stays
// open with the focus back in the name field.
bool TFormGrpEdit::CheckName(const QString& name) {
    QString refusal;
    if (name.isEmpty()) {
        refusal = QStringLiteral("A name must be supplied for this group");
    } else if (!IsValidFilename(name)) {
        // A sub-album's name has to pass as a file name too.
        refusal = SpecialCharactersMessage();
    } else if (FGroup->Parent() && !FGroup->Parent()->IsGroupNameUnique(name, FGroup)) {
        refusal = QStringLiteral("Sub-album names must be unique for a given level in an album.\n"
                                 "Please enter another sub-album name that is not already used.");
    }
    if (refusal.isEmpty()) {
        return true;
    }
    ShowDialogError(refusal);
    EditName->setFocus();
    return false;
}

void TFormGrpEdit::BtnOkClick() {
    CvGuard("FormGrpEdit.BtnOkClick: ", [&] {
        const QString name = EditName->text().trimmed();
        // FGroup is tested first because CheckName dereferences it. The return leaves just the
        // lambda, and without accept() the dialog stays open.
        if (!FGroup || !CheckName(name)) {
            return;
        }
        const QString descr = MemoDescr->toPlainText();
        const QString keywords = EditAutoKeywords->text();
        // OK without a change closes the dialog with success but touches no modification date and
        // marks nothing as modified. The name is compared trimmed, so added outer spaces do not
        // count as a change.
        if (name == FGroup->Name && descr == FGroup->Descr && keywords == FGroup->AutoKeys) {
            accept();
            return;
        }
        FGroup->Name = name;
        FGroup->Descr = descr;
        FGroup->AutoKeys = keywords;
        FGroup->UpdateModDt();
        FGroup->SetModified(true);
        // The change is passed on to the album that holds the group, if there is one.
        if (TCvAlbum* album = FGroup->Album()) {
            album->UpdateModDt();
            album->UserChangedAlbum();
        }
        accept();
    });
}
