/*
 * Shows the keywords of a set of pictures as a checkable list and gives back the checked ones
 * together with the chosen mode. DisplayEditKeywords counts the pictures' keywords, adds the
 * library's others, sorts the list and decides from FAllSame and FEditable which controls start
 * usable. When editable pictures differ, the list and the entry field stay disabled until
 * OptionClick runs. The list widget itself holds the state: typed keywords become checked items,
 * and OkClick reads the checked items back for FinishedEditingKeywords.
 */
#include "dialogs/properties/FrameEditKeywords.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "dialogs/DialogServices.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

TFormEditKeywords::TFormEditKeywords(QWidget* parent)
    : TQuickEditPanel(QStringLiteral("Edit Keywords"), QSize(252, 434), parent) {
    setObjectName(QStringLiteral("FormEditKeywords"));
    setWindowTitle(QStringLiteral("Edit Keywords"));
    PanelOptions = new QWidget;
    auto* options = new QVBoxLayout(PanelOptions);
    options->setContentsMargins(0, 0, 0, 0);
    auto* different = new QLabel(
        QStringLiteral("The selected images have different keywords.  Choose what to do with these images:"));
    different->setWordWrap(true);
    options->addWidget(different);
    RbAddKeywords = new QRadioButton(QStringLiteral("Add keywords"));
    RbRemoveKeywords = new QRadioButton(QStringLiteral("Remove keywords"));
    RbAssignOnly = new QRadioButton(QStringLiteral("Assign only selected"));
    FOptions = new QButtonGroup(this);
    for (QRadioButton* option : {RbAddKeywords, RbRemoveKeywords, RbAssignOnly}) {
        options->addWidget(option);
        FOptions->addButton(option);
        connect(option, &QRadioButton::clicked, this, [this] { OptionClick(); });
    }
    Body()->addWidget(PanelOptions);
    LblSelectBelow = new QLabel(QStringLiteral("Select the keywords below"));
    Body()->addWidget(LblSelectBelow);
    ListKeywords = new QListWidget;
    ListKeywords->setObjectName(QStringLiteral("ListKeywords"));
    Body()->addWidget(ListKeywords, 1);
    auto* entry = new QHBoxLayout;
    EditNewKeyword = new QLineEdit;
    EditNewKeyword->setObjectName(QStringLiteral("EditNewKeyword"));
    BtnAdd = new QPushButton(QStringLiteral("Add"));
    BtnAdd->setEnabled(false);
    entry->addWidget(EditNewKeyword, 1);
    entry->addWidget(BtnAdd);
    Body()->addLayout(entry);
    connect(EditNewKeyword, &QLineEdit::textChanged, this, [this] { EditNewKeywordChange(); });
    connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddClick(); });
}

TFormEditKeywords::~TFormEditKeywords() = default;

QListWidgetItem* TFormEditKeywords::FindKeyword(const QString& keyword) const {
    for (int row = 0; row < ListKeywords->count(); ++row) {
        if (ListKeywords->item(row)->text().compare(keyword, Qt::CaseInsensitive) == 0) {
            return ListKeywords->item(row);
        }
    }
    return nullptr;
}

// The item's constructor appends it to the end of the list, so callers sort afterwards. The flags
// leave out editing, so the user can change only the check mark.
void TFormEditKeywords::AddKeywordItem(const QString& keyword, Qt::CheckState state) {
    auto* item = new QListWidgetItem(keyword, ListKeywords);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(state);
}

void TFormEditKeywords::SortList() {
    std::vector<QListWidgetItem*> items;
    while (ListKeywords->count() > 0) {
        // takeItem gives up the list's ownership, so each item must go back through addItem below.
        // Moving the items themselves keeps their check states and keeps pointers to them valid.
        items.push_back(ListKeywords->takeItem(0));
    }
    std::stable_sort(items.begin(), items.end(), [](const QListWidgetItem* a, const QListWidgetItem* b) {
        return a->text().compare(b->text(), Qt::CaseInsensitive) < 0;
    });
    for (QListWidgetItem* item : items) {
        ListKeywords->addItem(item);
    }
}

void TFormEditKeywords::ClearOptions() {
    // An exclusive group does not let its checked button be unchecked, so exclusiveness is lifted
    // while the buttons are cleared.
    FOptions->setExclusive(false);
    for (QAbstractButton* option : FOptions->buttons()) {
        option->setChecked(false);
    }
    FOptions->setExclusive(true);
}

void TFormEditKeywords::FinishBuildingList(TCvIndexFile& library, TPicFilter& filter) {
    CvGuard("FormKeywordHistory.FinishBuildingList: ", [&] {
        library.GetPictList().GetAllKeywords(FAllKeywords, &filter);
        for (const QString& keyword : std::as_const(FAllKeywords)) {
            // Keywords that came from the pictures are already listed, with their check state; the
            // case-insensitive lookup keeps them and prevents a second item.
            if (!FindKeyword(keyword)) {
                AddKeywordItem(keyword, Qt::Unchecked);
            }
        }
        SortList();
    });
}

void TFormEditKeywords::DisplayEditKeywords(const std::vector<TPict*>& picts) {
    CvGuard("FormEditKeywords.DisplayEditKeywords: ", [&] {
        ListKeywords->clear();
        EditNewKeyword->clear();
        FAllSame = true;
        TPicFilter filter;
        BuildSystemFilter(filter);
        // Keyword (upper-cased) -> the first spelling met and how many pictures carry it.
        QMap<QString, std::pair<QString, int>> counts;
        for (const TPict* pict : picts) {
            if (!pict || !pict->IsDisplayedWithFilter(&filter)) {
                continue;
            }
            for (const QString& keyword : pict->FKeywordList) {
                auto& entry = counts[keyword.toUpper()];
                // A new map entry starts with a count of 0, which marks the first spelling met.
                // Three pictures carrying Sea, sea and SEA share the key SEA and show as Sea with
                // a count of 3.
                if (entry.second == 0) {
                    entry.first = keyword;
                }
                ++entry.second;
            }
        }
        // Looping over a QMap yields its values, so keyword is the stored first spelling, not the
        // upper-cased key. With three displayed pictures, a count of 3 gives a checked item, while
        // a count of 2 gives a partial mark and makes FAllSame false.
        for (const auto& [keyword, count] : std::as_const(counts)) {
            const bool everyPicture = count == int(picts.size());
            FAllSame = FAllSame && everyPicture;
            AddKeywordItem(keyword, everyPicture ? Qt::Checked : Qt::PartiallyChecked);
        }
        if (TCvIndexFile* library = Library ? Library() : nullptr) {
            FinishBuildingList(*library, filter);
        } else {
            SortList();
        }
        FEditable = !(IsReadOnly && IsReadOnly());
        // Read-only display uses the assign layout even for differing pictures, so their full and
        // partial marks stay visible instead of being cleared below.
        const bool assign = FAllSame || !FEditable;
        LblSelectBelow->setVisible(assign);
        PanelOptions->setVisible(!assign);
        if (assign) {
            RbAssignOnly->setChecked(true);
        } else {
            ClearOptions();
            for (int row = 0; row < ListKeywords->count(); ++row) {
                ListKeywords->item(row)->setCheckState(Qt::Unchecked);
            }
        }
        ListKeywords->setEnabled(assign && FEditable);
        EditNewKeyword->setEnabled(assign);
        EditNewKeyword->setReadOnly(!FEditable);
        BtnAdd->setEnabled(false);
        BtnOk->setEnabled(FEditable);
        show();
        raise();
        activateWindow();
        // showEvent does not run when the panel is already visible, so focus and the cancel button
        // are set up here as well.
        FormActivate();
    });
}

void TFormEditKeywords::OptionClick() {
    CvGuard("FormEditKeywords.rbAddKeywordsClick: ", [&] {
        const bool removing = RbRemoveKeywords->isChecked();
        // This is where the list becomes usable for differing pictures. Removing works on listed
        // keywords only, so it closes the entry field and Add.
        ListKeywords->setEnabled(FEditable);
        EditNewKeyword->setEnabled(!removing);
        BtnAdd->setEnabled(!removing && FEditable && !EditNewKeyword->text().isEmpty());
    });
}

void TFormEditKeywords::FormActivate() {
    SetupCancelButton(FEditable);
    if (FEditable) {
        if (EditNewKeyword->isEnabled()) {
            EditNewKeyword->setFocus();
        } else {
            BtnOk->setFocus();
        }
    }
}

void TFormEditKeywords::showEvent(QShowEvent* event) {
    TQuickEditPanel::showEvent(event);
    FormActivate();
}

void TFormEditKeywords::EditNewKeywordChange() {
    const bool typed = !EditNewKeyword->text().isEmpty();
    BtnAdd->setEnabled(typed && FEditable && EditNewKeyword->isEnabled());
    // The default button follows the text: Add while there is something to add, OK otherwise.
    // DefaultButton answers by the same test.
    BtnAdd->setDefault(BtnAdd->isEnabled());
    BtnOk->setDefault(!BtnAdd->isEnabled());
}

QPushButton* TFormEditKeywords::DefaultButton() const {
    return BtnAdd->isEnabled() ? BtnAdd : BtnOk;
}

void TFormEditKeywords::BtnAddClick() {
    CvGuard("FormEditKeywords.BtnAddClick: ", [&] {
        // If sea is not listed yet, the text "sea, ,Sea" adds a checked item for the first part,
        // skips the blank part and finds that same item for the last.
        for (const QString& part : EditNewKeyword->text().split(u',')) {
            const QString keyword = part.trimmed();
            if (keyword.isEmpty()) {
                continue;
            }
            QListWidgetItem* item = FindKeyword(keyword);
            if (!item) {
                AddKeywordItem(keyword, Qt::Checked);
                SortList();
                item = FindKeyword(keyword);
            }
            item->setCheckState(Qt::Checked);
        }
        BtnAdd->setEnabled(false);
        // Clearing emits textChanged, and EditNewKeywordChange then makes OK the default button
        // again.
        EditNewKeyword->clear();
    });
}

QStringList TFormEditKeywords::CheckedKeywords() const {
    QStringList keywords;
    for (int row = 0; row < ListKeywords->count(); ++row) {
        if (ListKeywords->item(row)->checkState() == Qt::Checked) {
            keywords << ListKeywords->item(row)->text();
        }
    }
    return keywords;
}

void TFormEditKeywords::OkClick() {
    CvGuard("FormEditKeywords.BtnOkClick: ", [&] {
        if (FinishedEditingKeywords) {
            // Both flags are false for removal, and also when differing pictures were left without
            // a choice; in that case nothing is checked and the keyword list is empty.
            FinishedEditingKeywords(CheckedKeywords(), RbAddKeywords->isChecked(), RbAssignOnly->isChecked());
        }
        CancelClick();
    });
}
