#pragma once
// TFormEditKeywords: the keyword panel, which edits the keywords of the selected pictures in one
// step. Pictures that agree open with "Assign only selected"; pictures that differ first make
// the user choose to add, remove or assign, with every keyword unchecked. OK hands the checked
// keywords to the window that shows the pictures. Made once at start-up and reused.
#include "dialogs/properties/QuickEditPanel.h"

#include <QStringList>

#include <functional>
#include <vector>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QRadioButton;
class TCvIndexFile;
class TPicFilter;
class TPict;

class TFormEditKeywords : public TQuickEditPanel {
    Q_OBJECT
public:
    explicit TFormEditKeywords(QWidget* parent = nullptr);
    ~TFormEditKeywords() override;

    // Fills the panel for the pictures and shows it (placed beforehand by the caller).
    void DisplayEditKeywords(const std::vector<TPict*>& picts);
    void OptionClick();
    void EditNewKeywordChange();
    void BtnAddClick();
    void FormActivate();
    // The checked keywords, in the list's order.
    QStringList CheckedKeywords() const;
    bool AllSame() const { return FAllSame; }
    bool Editable() const { return FEditable; }
    // The item of a keyword (without regard to case), or nullptr.
    QListWidgetItem* FindKeyword(const QString& keyword) const;

    // What the panel needs of the program: the open library, whether it is read-only, and the
    // receiver of OK (keywords, add, assign only).
    std::function<TCvIndexFile*()> Library;
    std::function<bool()> IsReadOnly;
    std::function<void(const QStringList& keywords, bool add, bool assignOnly)> FinishedEditingKeywords;

    QLabel* LblSelectBelow = nullptr;
    QWidget* PanelOptions = nullptr;
    QRadioButton* RbAddKeywords = nullptr;
    QRadioButton* RbRemoveKeywords = nullptr;
    QRadioButton* RbAssignOnly = nullptr;
    QListWidget* ListKeywords = nullptr;
    QLineEdit* EditNewKeyword = nullptr;
    QPushButton* BtnAdd = nullptr;

protected:
    void OkClick() override;
    QPushButton* DefaultButton() const override;
    void showEvent(QShowEvent* event) override;

private:
    void AddKeywordItem(const QString& keyword, Qt::CheckState state);
    void SortList();
    void FinishBuildingList(TCvIndexFile& library, TPicFilter& filter);
    void ClearOptions();

    QButtonGroup* FOptions = nullptr;
    bool FEditable = true;
    bool FAllSame = true;
    QStringList FAllKeywords;
};
