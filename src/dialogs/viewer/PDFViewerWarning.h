#pragma once
// TFormPDFWarning: the notice the full-screen viewer shows when it cannot create its PDF reader
// control. It names the missing component and offers to open the file in the desktop's PDF
// application instead; "Do not show again" sets the preference that silences it.
#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

class TFormPDFWarning : public QDialog {
    Q_OBJECT
public:
    explicit TFormPDFWarning(const QString& pdfFile, QWidget* parent = nullptr);

    void Label2Click();
    void BtnCloseClick();

    QLabel* LblText;
    QLabel* Label2;
    QCheckBox* cbDoNotShow;
    QPushButton* BtnClose;

private:
    QString FPdfFile;
};

// What "Do not show again" does: the program sets IgnorePDFWarning and saves its preferences.
// Without a handler the check box changes nothing.
void SetPDFWarningIgnoreHandler(std::function<void()> handler);

// Shows the warning centred on the viewer window (in screen coordinates, so over the full-screen
// viewer it is centred on the screen); its link opens pdfFile with the desktop's application.
void ShowPDFWarning(QWidget* viewer, const QString& pdfFile = QString());
