#pragma once
// TFormSelectFileTypes: the tool window in which a file-type condition of the filter editor
// ticks file extensions. It offers every extension of the program's picture format table once.
// Made for one call of SelectFileTypes and freed afterwards.
#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

class TFormSelectFileTypes : public QDialog {
    Q_OBJECT
public:
    // types: the caller's chosen extensions (upper case, no dot), replaced on OK.
    explicit TFormSelectFileTypes(QStringList& types, QWidget* parent = nullptr);

    // Ticks the caller's types (runs when the dialog is shown).
    void FormShow();
    void Button1Click();
    void SetAllChecks(bool checked);

    QListWidget* clbFileTypes = nullptr;
    QLabel* LblSelectAll = nullptr;
    QLabel* LblUnselectAll = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QStringList& FTypes;
    bool FShown = false;
};

// The items the picker offers as (extension, text), sorted by text.
QList<QPair<QString, QString>> FileTypeItems();
// Shows the picker; true on OK, the list then holding the ticked extensions in list order.
bool SelectFileTypes(QStringList& types);
