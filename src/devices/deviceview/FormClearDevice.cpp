/*
 * Builds a modal warning that names a device and asks whether to remove all its pictures and
 * videos. The constructor lays out the text and buttons, while the device name and extra text stay
 * empty until ConfirmClearDevice fills them in. Nothing is deleted here: the caller gets only the
 * yes or no.
 */
#include "devices/deviceview/FormClearDevice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormClearDevice::TFormClearDevice(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormClearDevice"));
    setWindowTitle(QStringLiteral("Clear device"));
    auto* layout = new QVBoxLayout(this);
    auto* warning = new QLabel(QStringLiteral("WARNING !"), this);
    QFont bold = warning->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    warning->setFont(bold);
    layout->addWidget(warning);
    layout->addWidget(
        new QLabel(QStringLiteral("This will remove all pictures and videos from the device:"), this));
    LblDevName = new QLabel(this);
    LblDevName->setObjectName(QStringLiteral("LblDevName"));
    QFont name = LblDevName->font();
    name.setBold(true);
    LblDevName->setFont(name);
    layout->addWidget(LblDevName);
    layout->addWidget(new QLabel(QStringLiteral("Are you sure you wish to continue ?"), this));
    LblExtraInfo = new QLabel(this);
    LblExtraInfo->setObjectName(QStringLiteral("LblExtraInfo"));
    LblExtraInfo->setWordWrap(true);
    layout->addWidget(LblExtraInfo);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    BtnClear = new QPushButton(QStringLiteral("Clear Device"), this);
    BtnClear->setObjectName(QStringLiteral("BtnClear"));
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // Enter falls on Cancel when the dialog opens, so clearing takes a deliberate choice.
    BtnCancel->setDefault(true);
    buttons->addWidget(BtnClear);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    // The two buttons do nothing but set the dialog's result, which ConfirmClearDevice turns into
    // its answer.
    connect(BtnClear, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool ConfirmClearDevice(const QString& deviceName, const QString& extra, QWidget* parent) {
    TFormClearDevice form(parent);
    // The labels must be filled before exec, which blocks until the dialog is closed.
    form.LblDevName->setText(deviceName);
    form.LblExtraInfo->setText(extra);
    return form.exec() == QDialog::Accepted;
}
