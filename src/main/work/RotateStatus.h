#pragma once
// TFormRotateStatus: rotates or flips several pictures one after the other while it shows that
// it works, and lets the user stop after the picture in hand. A picture that cannot be turned
// does not stop the others; they are counted and reported at the end. Modal; made for one run
// and freed when it closes.
#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;
class TFormBaseView;
class TPict;

class TFormRotateStatus : public QDialog {
    Q_OBJECT
public:
    // transform: turns one picture (raises when it cannot); redraw: its thumbnail cell.
    TFormRotateStatus(std::vector<TPict*> picts, std::function<void(TPict*)> transform,
                      std::function<void(TPict*)> redraw, QWidget* parent = nullptr);

    void TimerStartTimer();
    void DoTransforms();
    void BtnCancelClick() { FCancelled = true; }
    int Failures() const { return FFailures; }

    // The wait between showing and starting, so that the dialog is drawn first; tests make it 0.
    int StartDelayMs = 100;
    // The box that reports failures (caption, text); the default reaches the main window.
    std::function<void(const QString& caption, const QString& text)> ShowMessage;

    QLabel* LblRotating;
    QLabel* LblWait;
    QPushButton* BtnCancel;
    QTimer* TimerStart;

protected:
    void showEvent(QShowEvent* event) override;
    // The dialog closes itself when the work is done; closing it earlier only asks to stop.
    void reject() override;

private:
    std::vector<TPict*> FPicts;
    std::function<void(TPict*)> FTransform;
    std::function<void(TPict*)> FRedraw;
    bool FCancelled = false;
    bool FWorking = false;
    int FFailures = 0;
};

// Rotates or flips every selected picture of the view with the operation (0 to 3) through
// transform, showing the progress dialog; failures are raised again with "StartMultipleTransforms: ".
void StartMultipleTransforms(TFormBaseView& view, int operation,
                             const std::function<void(TPict* pict, int operation)>& transform);
