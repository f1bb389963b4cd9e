/*
 * Asks for a sort attribute and a direction and hands them back only when the user confirms. The
 * list rows come from kChoices, and ChosenAttribute uses the current row as an index into the same
 * table. GetReorderSettings copies the answers out before its local dialog is destroyed; the
 * renumbering is left to the caller.
 */
#include "main/baseview/ReorderPics.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct TSortChoice {
    const char* Caption;
    TPictAttrType Attribute;
};
// The order here is the row order of the list. A further choice needs just an entry, as both the
// list and the lookup follow the table's size.
constexpr TSortChoice kChoices[] = {{"Picture Date", atPicDate},
                                    {"Filename", atFilename},
                                    {"Filesize", atFilesize},
                                    {"Filepath", atFilePath}};

} // namespace

TFormReorderPics::TFormReorderPics(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Reorder Pictures"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Choose the sort order to use"), this));
    lbSortOrder = new QListWidget(this);
    for (const TSortChoice& choice : kChoices) {
        lbSortOrder->addItem(QLatin1String(choice.Caption));
    }
    // A row is selected from the start, so "Go !" without a click in the list means "Picture
    // Date".
    lbSortOrder->setCurrentRow(0);
    // Must follow the loop, since an empty list has no row to measure and gives -1. Rows of 18
    // pixels limit the list to 90, one row more than the four entries need.
    lbSortOrder->setMaximumHeight(lbSortOrder->sizeHintForRow(0) * 5);
    layout->addWidget(lbSortOrder);
    cbAscending = new QCheckBox(QStringLiteral("Sort ascending"), this);
    cbAscending->setChecked(true);
    layout->addWidget(cbAscending);
    auto* warning = new QLabel(QStringLiteral("Note: This operation can not be undone !"), this);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    layout->addWidget(warning);
    auto* note =
        new QLabel(QStringLiteral("This allows you to reorder all pictures that are currently displayed.   "
                                  "This only applies to sort by sequence."),
                   this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QHBoxLayout();
    BtnGo = new QPushButton(QStringLiteral("Go !"), this);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default and become the default button on getting the
    // focus; switched off here, so that Enter stays with "Cancel".
    BtnGo->setAutoDefault(false);
    BtnCancel->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(BtnGo);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnGo, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TPictAttrType TFormReorderPics::ChosenAttribute() const {
    const int row = lbSortOrder->currentRow();
    // currentRow is -1 when nothing is selected; the fallback equals the first row's attribute.
    return row >= 0 && row < int(std::size(kChoices)) ? kChoices[row].Attribute : atPicDate;
}

bool GetReorderSettings(TPictAttrType& attribute, bool& ascending) {
    TFormReorderPics dialog;
    // After a cancel both output arguments keep the values the caller had in them.
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    attribute = dialog.ChosenAttribute();
    ascending = dialog.cbAscending->isChecked();
    return true;
}
