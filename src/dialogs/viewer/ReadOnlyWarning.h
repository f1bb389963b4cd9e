#pragma once
// TFormReadOnlyWarning: the question about picture files marked read-only that a bulk job met:
// skip them, do the action (its caption given by the caller) anyway, or stop.
#include <QDialog>

class QPushButton;

enum TReadOnlyAnswer { roSkip = 0, roAction = 1, roCancel = 2 };

// Shows the prompt with that window caption and that text on its middle button.
int AskReadOnlyAction(const QString& caption, const QString& actionText);

class TFormReadOnlyWarning : public QDialog {
    Q_OBJECT
public:
    explicit TFormReadOnlyWarning(QWidget* parent = nullptr);
    int Answer() const { return FAnswer; }

    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;

private:
    int FAnswer = roCancel;
};
