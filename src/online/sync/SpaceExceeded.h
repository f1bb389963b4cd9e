#pragma once
// The online space warning shown before a sync that may need more space than the account has.
#include <QDialog>

class QLabel;
class QRadioButton;

class TFormSpaceExceeded : public QDialog {
    Q_OBJECT
public:
    TFormSpaceExceeded(const QString& text, bool freeAccount, QWidget* parent = nullptr);
    // 0 go ahead, 1 buy space, 2 cancel (also when the dialog was not confirmed).
    int Answer() const;

    QLabel* LabelText;
    QRadioButton *RbGoAhead, *RbBuySpace, *RbCancel;
};

// Shows the warning modally and returns its answer.
int ShowSpaceExceeded(const QString& text, bool freeAccount, QWidget* parent = nullptr);
