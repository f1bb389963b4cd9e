#pragma once
// TFormKeywordHistory: the modal keyword selection dialog. It lists the keywords the library's
// pictures carry (and those the caller gives, checked) and returns the checked ones. The
// property panes, the import wizard and the filter editor open it through ShowKeywordHIstory;
// it is made for one call and freed afterwards.
#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;
class TCvIndexFile;

class TFormKeywordHistory : public QDialog {
    Q_OBJECT
public:
    TFormKeywordHistory(TCvIndexFile& library, QStringList& keywords, QWidget* parent = nullptr);
    ~TFormKeywordHistory() override;

    // Fills the list (runs when the dialog is shown).
    void FormShow();
    void SelectAllClick();
    void UnselectAllClick();
    void BtnOkClick();

    QLabel* LblSelectBelow = nullptr;
    QListWidget* ListKeywords = nullptr;
    QLabel* LblSelectAll = nullptr;
    QLabel* LblUnselectAll = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetAllChecks(Qt::CheckState state);

    TCvIndexFile& FLibrary;
    QStringList& FKeywords;
    // Every keyword listed, compared without regard to case.
    QStringList FAllKeywords;
    bool FShown = false;
};

// The dialog with the keywords checked; on OK the list holds the checked keywords in the list's
// order. True on OK.
bool ShowKeywordHIstory(TCvIndexFile* library, QStringList& keywords);
