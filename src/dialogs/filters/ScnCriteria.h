#pragma once
// TScnCriteria: the controls of one condition row of the filter editor. The editor owns the rows
// and builds, reads and rebuilds them (PicFilterPropertiesRows.cpp); a row only holds its
// controls and frees them. Every control lives in the editor's scroll box; the operand panel
// owns the operand controls and is made anew whenever the row's field or operation changes.
#include "Library/Utils/filters/FilterCriteria.h"

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;
class TRatingChanger;

class TScnCriteria {
public:
    TScnCriteria() = default;
    TScnCriteria(const TScnCriteria&) = delete;
    TScnCriteria& operator=(const TScnCriteria&) = delete;
    ~TScnCriteria();

    // Frees the operand panel with every control inside; the row's own boxes stay.
    void FreeOperandPanel();

    // "and"/"or" left of the field box; none on row 0 (made but hidden there).
    QLabel* LblConnector = nullptr;
    QComboBox* CbField = nullptr;
    QComboBox* CbOperation = nullptr;
    QWidget* PanelOperand = nullptr;
    QToolButton* BtnRemove = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QToolButton* BtnDate1 = nullptr;
    QToolButton* BtnDate2 = nullptr;
    TRatingChanger* Rating = nullptr;
    QComboBox* CbValue = nullptr;
    // A clickable blue link, or the plain "to" label of a range.
    QLabel* LblLink = nullptr;
    QLabel* LblTo = nullptr;
    int Index = 0;
    // Still offering "<Select Field>": the operation box and the text edit stay hidden.
    bool NewRow = false;
};

// The label the editor shows for an operation of a kind of value ("Is in ", "Has any of", ...).
QString FilterOperationLabel(TFilterOperationGroup group, TFilterOperation operation);
