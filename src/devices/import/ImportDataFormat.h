#pragma once
// TFormImportDataFormat: the rules a picture data file must follow, with a sample file.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TFormImportDataFormat : public QDialog {
    Q_OBJECT
public:
    explicit TFormImportDataFormat(QWidget* parent = nullptr);

    QPlainTextEdit* MemoSample = nullptr;
    QPushButton* BtnClose = nullptr;
};

// The sample file the dialog shows.
QString ImportDataSampleText();

// Shows the dialog modally.
void ShowImportDataFormat(QWidget* parent);
