#pragma once
// The question asked when a copied or moved folder meets a folder of the same name in the
// destination: replace it (once, or for every further folder of the run), leave it, or stop.
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;

class TFormOverwriteFolderWarning : public QDialog {
    Q_OBJECT
public:
    enum TAnswer { faYes, faYesAll, faNo, faCancel };
    explicit TFormOverwriteFolderWarning(const QString& folder, QWidget* parent = nullptr);
    TAnswer Answer() const { return FAnswer; }
    QLabel* LabelFirst = nullptr;

private:
    TAnswer FAnswer = faCancel;
};

// True to replace. "Yes All" clears askAgain; "Cancel" sets cancel.
bool OverwriteFolderWarning(const QString& folder, bool& askAgain, bool& cancel);

// Tests answer in place of the window (nullptr restores it).
using TFolderWarningAnswerer = std::function<TFormOverwriteFolderWarning::TAnswer(const QString& folder)>;
void SetOverwriteFolderWarningAnswerer(TFolderWarningAnswerer answerer);
