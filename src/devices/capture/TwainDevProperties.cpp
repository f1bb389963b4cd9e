/*
 * Edits one scanner's save format, compression, resolution, transfer modes and import destination
 * in a modal dialog. The settings are copied into the controls by LoadFrom and read back by SaveTo
 * only after OK, so a cancelled dialog leaves the caller's values as they were. The destination
 * preview shows either the program-wide folder and name or the device's own, depending on the
 * global box; the device's own pair is kept in two fields so that it can be shown again when the
 * box is cleared.
 */
#include "devices/capture/TwainDevProperties.h"

#include "admin/AmPrefs.h"
#include "dialogs/files/FilenameFormatPreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TFormTwainDevProperties::TFormTwainDevProperties(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormTwainDevProperties"));
    setWindowTitle(QStringLiteral("Scanner Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QHBoxLayout();
    name->addWidget(new QLabel(QStringLiteral("Settings For:"), this));
    LblScannerName = new QLabel(this);
    LblScannerName->setStyleSheet(QStringLiteral("font-weight: bold"));
    name->addWidget(LblScannerName, 1);
    layout->addLayout(name);

    auto* saveAs = new QGroupBox(QStringLiteral("Save as"), this);
    auto* saveLayout = new QVBoxLayout(saveAs);
    rbJpeg = new QRadioButton(QStringLiteral("JPEG (Will use native)"), saveAs);
    rbBitmap = new QRadioButton(QStringLiteral("Bitmap (24-bit)"), saveAs);
    rbTiff = new QRadioButton(QStringLiteral("TIFF (uncompressed)"), saveAs);
    saveLayout->addWidget(rbJpeg);
    saveLayout->addWidget(rbBitmap);
    saveLayout->addWidget(rbTiff);
    auto* compression = new QHBoxLayout();
    EditScanCompression = new QSpinBox(saveAs);
    // setValue clamps to this range, so a stored compression of 0 is shown, and saved after OK, as
    // 1.
    EditScanCompression->setRange(1, 100);
    compression->addWidget(new QLabel(QStringLiteral("Compression Level"), saveAs));
    compression->addWidget(EditScanCompression);
    compression->addWidget(new QLabel(QStringLiteral("(100=Best Quality)"), saveAs));
    compression->addStretch();
    saveLayout->addLayout(compression);
    layout->addWidget(saveAs);

    auto* options = new QGroupBox(QStringLiteral("Device options"), this);
    auto* optionsLayout = new QVBoxLayout(options);
    auto* dpi = new QHBoxLayout();
    cbDPI = new QComboBox(options);
    // Editable, so that resolutions outside the list can be typed; SaveTo has to cope with any
    // text.
    cbDPI->setEditable(true);
    cbDPI->addItems({QStringLiteral("Auto"), QStringLiteral("100"), QStringLiteral("150"),
                     QStringLiteral("200"), QStringLiteral("300"), QStringLiteral("450"),
                     QStringLiteral("600"), QStringLiteral("1200")});
    dpi->addWidget(new QLabel(QStringLiteral("DPI"), options));
    dpi->addWidget(cbDPI);
    dpi->addStretch();
    optionsLayout->addLayout(dpi);
    cbMulti = new QCheckBox(QStringLiteral("Enable multiple transfers (if available)"), options);
    cbEpsonMode = new QCheckBox(QStringLiteral("Use alternate multi-image mode (Epson)"), options);
    optionsLayout->addWidget(cbMulti);
    optionsLayout->addWidget(cbEpsonMode);
    layout->addWidget(options);

    auto* destination = new QGroupBox(QStringLiteral("Import destination"), this);
    auto* destLayout = new QVBoxLayout(destination);
    cbUseGlobal = new QCheckBox(QStringLiteral("Use global settings"), destination);
    destLayout->addWidget(cbUseGlobal);
    auto* panel = new QWidget(destination);
    panel->setMinimumHeight(48);
    Preview = CreateFilenameFormatPreview(panel, false);
    destLayout->addWidget(panel);
    layout->addWidget(destination);

    auto* buttons = new QHBoxLayout();
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnOk->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the preview is made, because the handler uses it at once.
    connect(cbUseGlobal, &QCheckBox::toggled, this, [this] { UseGlobalChanged(); });
}

// Fills the preview from the chosen side and locks it while the global settings apply. The
// device's own side comes from what LoadFrom stored, so LoadFrom must set those fields before
// calling this.
void TFormTwainDevProperties::UseGlobalChanged() {
    const bool global = cbUseGlobal->isChecked();
    if (global) {
        // Without preferences the global destination is shown as empty.
        Preview->SetFixedPart(AmPrefs ? AmPrefs->ImportFixedPart : QString());
        Preview->SetDynamicPart(AmPrefs ? AmPrefs->ImportDynamicFilename : QString());
    } else {
        Preview->SetFixedPart(FOwnFolder);
        Preview->SetDynamicPart(FOwnFilename);
    }
    Preview->SetDisabled(global);
    Preview->SetClickable(!global);
}

void TFormTwainDevProperties::LoadFrom(const TTwainDevSettings& device) {
    LblScannerName->setText(device.Name);
    // 0 stands for "Auto", and SaveTo turns it back: 0 becomes "Auto" and then 0, 300 becomes
    // "300" and then 300.
    cbDPI->setCurrentText(device.TwainDpi == 0 ? QStringLiteral("Auto") : QString::number(device.TwainDpi));
    (device.ImportFormat == 1 ? rbBitmap : device.ImportFormat == 2 ? rbTiff : rbJpeg)->setChecked(true);
    FOwnFolder = device.ImportFolder;
    FOwnFilename = device.ImportFilename;
    EditScanCompression->setValue(device.ImportCompression);
    cbMulti->setChecked(device.TwainMultiPageTransfers);
    cbEpsonMode->setChecked(device.TwainAlternateMode);
    // toggled is sent only when the state changes. A new box is unchecked, so a device with
    // UseGlobal false would send nothing and the preview would stay unfilled. The signal is
    // blocked and the handler called directly, which runs it exactly once in both cases.
    const QSignalBlocker block(cbUseGlobal);
    cbUseGlobal->setChecked(device.UseGlobal);
    UseGlobalChanged();
}

void TFormTwainDevProperties::SaveTo(TTwainDevSettings& device) const {
    // TIFF is what remains when neither of the other two is checked; LoadFrom always checks one of
    // the three.
    device.ImportFormat = rbJpeg->isChecked() ? 0 : rbBitmap->isChecked() ? 1 : 2;
    device.ImportCompression = EditScanCompression->value();
    device.TwainMultiPageTransfers = cbMulti->isChecked();
    device.TwainAlternateMode = cbEpsonMode->isChecked();
    // Blanks around the text are cut, so " 300 " gives 300, while "300 dpi" is not a number as a
    // whole and gives 0.
    const QString dpi = cbDPI->currentText().trimmed();
    // "Auto" in any case, and anything that is not a number, scans at the default.
    device.TwainDpi = dpi.compare(QLatin1String("AUTO"), Qt::CaseInsensitive) == 0 ? 0 : dpi.toInt();
    // The preview holds the global folder and name now; storing them would make them the device's
    // own. The own pair is emptied instead.
    if (cbUseGlobal->isChecked()) {
        device.ImportFolder.clear();
        device.ImportFilename.clear();
    } else {
        device.ImportFolder = Preview->FixedPart();
        device.ImportFilename = Preview->DynamicPart();
    }
    device.UseGlobal = cbUseGlobal->isChecked();
}

// The device is written only after OK. Its Name is shown but not changed.
bool EditTwainDevProperties(TTwainDevSettings& device, QWidget* parent) {
    TFormTwainDevProperties form(parent);
    form.LoadFrom(device);
    if (form.exec() != QDialog::Accepted) {
        return false;
    }
    form.SaveTo(device);
    return true;
}
