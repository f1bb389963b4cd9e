#pragma once
// The "Debug Log" window: shows the main window's list of debug lines live. Created at
// start-up and kept; only shown and hidden.
#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class TFormSaveLog : public QDialog {
    Q_OBJECT
public:
    // lines: the main window's list, which this window shows and clears.
    TFormSaveLog(QStringList* lines, QWidget* parent = nullptr);

    // Appends a line while shown: with Follow the view scrolls to it, else it stays put.
    void AddLine(const QString& line);

    QPlainTextEdit* MemoLog;
    QPushButton* BtnClear;
    QPushButton* BtnClose;
    QCheckBox* CbFollow;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QStringList* FLines;
};
