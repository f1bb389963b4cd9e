#pragma once
// TFormReorderPics: asks by which attribute, and in which direction, the pictures shown in the
// album view get new sequence numbers. "Cancel" is the default button, so Enter changes
// nothing: the renumbering cannot be undone. Modal; made for one question and freed when it
// closes.
#include "Library/Utils/pict/PictTypes.h"

#include <QDialog>

class QCheckBox;
class QListWidget;
class QPushButton;

class TFormReorderPics : public QDialog {
    Q_OBJECT
public:
    explicit TFormReorderPics(QWidget* parent = nullptr);

    TPictAttrType ChosenAttribute() const;

    QListWidget* lbSortOrder;
    QCheckBox* cbAscending;
    QPushButton* BtnGo;
    QPushButton* BtnCancel;
};

// True when "Go !" was pressed; then the attribute and the direction chosen.
bool GetReorderSettings(TPictAttrType& attribute, bool& ascending);
