#pragma once
// The dialog that erases a rewritable CD or DVD, quickly or completely. From the main window it
// creates the burning library of the preferences and frees it at the end; from a disc wizard it
// borrows the wizard's library, which it neither starts again nor frees.
#include "export/burning/BurnerUI.h"

#include <QDialog>
#include <QTimer>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QWidget;

class TFormFormatCD : public QDialog {
    Q_OBJECT
public:
    TFormFormatCD(std::unique_ptr<TCDBurnBase> owned, TCDBurnBase* borrowed, QWidget* parent = nullptr);
    ~TFormFormatCD() override;

    QPushButton* BtnErase = nullptr;
    QPushButton* BtnCancel = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    QWidget* tsParms = nullptr;
    QWidget* tsProgress = nullptr;
    QComboBox* cbDrives = nullptr;
    QComboBox* cbFormatType = nullptr;
    QComboBox* cbSpeed = nullptr;
    QLabel* stMedia = nullptr;
    QLabel* LblStatus = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label9 = nullptr;
    QProgressBar* Animate1 = nullptr;
    QTimer TimerStartup;

    TCDBurnBase* Burner = nullptr;
    std::unique_ptr<TBurnerUI> BurnerUI;
    bool BorrowedBurner = false;
    bool ErasingNow() const { return FErasing; }

    void TimerStartupTimer();
    void BtnEraseClick();
    void OnEraseProgress(TCDBurnBase* sender, int percent, bool done, bool success);
    void Cleanup();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void BuildForm();

    std::unique_ptr<TCDBurnBase> FOwned;
    decltype(TCDBurnBase::OnEraseProgress) FCallerEraseProgress;
    bool FErasing = false;
};

// The main window's erase command: the library of the preferences, created and freed here.
void ShowFormatCD(QWidget* parent = nullptr);
// A disc wizard's "Erase..." button: works with the wizard's library.
void FormatDisc(TCDBurnBase* burner, QWidget* parent = nullptr);
