#pragma once
// The "Application Error" window: shown after an unexpected error was written to the error
// log; the user may look at the log or send it to the maker's online service. Made for each
// report, shown modally and freed.
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

class TFormGPF : public QDialog {
    Q_OBJECT
public:
    explicit TFormGPF(QWidget* parent = nullptr);

    // Sends the error log (the online service installs it); raises on failure.
    static std::function<void(const QString& logFile)> SendLogFile;
    // Shows a message box (title, text, is error); tests replace it.
    static std::function<void(const QString& title, const QString& text, bool error)> ShowBox;
    // Opens the log in the desktop's viewer; tests replace it.
    static std::function<void(const QString& logFile)> OpenLog;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QPushButton* BtnSend;
    QPushButton* BtnClose;

    void BtnSendClick();
    void Label3Click();

protected:
    void showEvent(QShowEvent* event) override;
};

// Creates the report window, shows it modally and frees it; errors are swallowed.
void ShowApplicationError(QWidget* parent = nullptr);
