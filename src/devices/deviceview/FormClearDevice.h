#pragma once
// The confirmation asked before the program removes its pictures and videos from a device.
#include <QDialog>

class QLabel;
class QPushButton;

class TFormClearDevice : public QDialog {
    Q_OBJECT
public:
    explicit TFormClearDevice(QWidget* parent = nullptr);
    QLabel* LblDevName = nullptr;
    QLabel* LblExtraInfo = nullptr;
    QPushButton* BtnClear = nullptr;
    QPushButton* BtnCancel = nullptr;
};

// True only when "Clear Device" was pressed; "Cancel" and the close button give false.
bool ConfirmClearDevice(const QString& deviceName, const QString& extra, QWidget* parent = nullptr);
