#include "devices/capture/ScanSourceForm.h"

#include "platform/scanner/SaneDevice.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const char* const kAreaOptions[4] = {"tl-x", "tl-y", "br-x", "br-y"};
const char* const kAreaTitles[4] = {"Left:", "Top:", "Right:", "Bottom:"};

void FillChoices(QComboBox* box, const std::optional<TSaneOption>& option, const QVariant& current) {
    box->clear();
    if (!option) {
        box->setEnabled(false);
        return;
    }
    for (const QString& s : option->Strings) {
        box->addItem(s);
    }
    box->setCurrentText(current.toString());
    box->setEnabled(option->Settable && option->Active && box->count() > 1);
}

class ScanSourceDialogAdapter : public TScanSourceDialog {
public:
    void Open(TSaneDevice& device, std::function<void()> scan, std::function<void()> close) override {
        FForm = new TFormScanSource();
        FForm->setAttribute(Qt::WA_DeleteOnClose, false);
        FForm->Load(device);
        FForm->OnScan = std::move(scan);
        FForm->OnClose = std::move(close);
        FForm->show();
        FForm->raise();
        FForm->activateWindow();
    }
    void SetScanning(bool scanning, std::function<void()> cancel) override {
        if (FForm) {
            FForm->OnCancel = std::move(cancel);
            FForm->SetScanning(scanning);
        }
    }
    void Close() override {
        if (FForm) {
            FForm->OnClose = nullptr;
            FForm->hide();
            delete FForm.data();
        }
    }
    ~ScanSourceDialogAdapter() override { Close(); }

private:
    QPointer<TFormScanSource> FForm;
};

} // namespace

TFormScanSource::TFormScanSource(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormScanSource"));
    setWindowTitle(QStringLiteral("Scan"));
    auto* layout = new QVBoxLayout(this);
    auto* options = new QGroupBox(QStringLiteral("Scanner options"), this);
    auto* form = new QFormLayout(options);
    cbSource = new QComboBox(options);
    cbMode = new QComboBox(options);
    cbResolution = new QComboBox(options);
    edResolution = new QSpinBox(options);
    auto* resolution = new QHBoxLayout();
    resolution->addWidget(cbResolution);
    resolution->addWidget(edResolution);
    resolution->addWidget(new QLabel(QStringLiteral("dpi"), options));
    form->addRow(QStringLiteral("Source:"), cbSource);
    form->addRow(QStringLiteral("Mode:"), cbMode);
    form->addRow(QStringLiteral("Resolution:"), resolution);
    layout->addWidget(options);
    auto* area = new QGroupBox(QStringLiteral("Scan area (mm)"), this);
    auto* grid = new QGridLayout(area);
    for (int i = 0; i < 4; ++i) {
        edArea[i] = new QDoubleSpinBox(area);
        edArea[i]->setDecimals(1);
        grid->addWidget(new QLabel(QString::fromLatin1(kAreaTitles[i]), area), i / 2, (i % 2) * 2);
        grid->addWidget(edArea[i], i / 2, (i % 2) * 2 + 1);
    }
    layout->addWidget(area);
    lbStatus = new QLabel(this);
    layout->addWidget(lbStatus);
    auto* buttons = new QHBoxLayout();
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnScan = new QPushButton(QStringLiteral("Scan"), this);
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    BtnScan->setDefault(true);
    buttons->addWidget(BtnCancel);
    buttons->addStretch();
    buttons->addWidget(BtnScan);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);
    BtnCancel->hide();
    connect(BtnScan, &QPushButton::clicked, this, [this] {
        Apply();
        if (OnScan) {
            OnScan();
        }
    });
    connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] {
        if (OnCancel) {
            OnCancel();
        }
    });
    // A source change can change the other options (a feeder's area): read them again.
    connect(cbSource, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (FDevice && !FScanning && FDevice->Value(QStringLiteral("source")).toString() != text) {
            FDevice->SetValue(QStringLiteral("source"), text);
            Load(*FDevice);
        }
    });
}

void TFormScanSource::Load(TSaneDevice& device) {
    FDevice = &device;
    setWindowTitle(QStringLiteral("Scan: ") + device.Name());
    const QSignalBlocker block(cbSource);
    FillChoices(cbSource, device.Option(QStringLiteral("source")), device.Value(QStringLiteral("source")));
    FillChoices(cbMode, device.Option(QStringLiteral("mode")), device.Value(QStringLiteral("mode")));
    const std::optional<TSaneOption> res = device.Option(QStringLiteral("resolution"));
    const int current = int(device.Value(QStringLiteral("resolution")).toDouble());
    cbResolution->clear();
    cbResolution->setVisible(res && !res->Numbers.isEmpty());
    edResolution->setVisible(res && res->Numbers.isEmpty());
    if (res && !res->Numbers.isEmpty()) {
        for (double n : res->Numbers) {
            cbResolution->addItem(QString::number(int(n)));
        }
        cbResolution->setCurrentText(QString::number(current));
    } else if (res) {
        edResolution->setRange(int(res->HasRange ? res->Min : 1), int(res->HasRange ? res->Max : 9600));
        edResolution->setValue(current);
    }
    edResolution->setEnabled(bool(res));
    for (int i = 0; i < 4; ++i) {
        const std::optional<TSaneOption> o = device.Option(QString::fromLatin1(kAreaOptions[i]));
        edArea[i]->setEnabled(o && o->Active && o->Settable);
        if (o && o->HasRange) {
            edArea[i]->setRange(o->Min, o->Max);
        }
        edArea[i]->setValue(device.Value(QString::fromLatin1(kAreaOptions[i])).toDouble());
    }
}

void TFormScanSource::Apply() {
    if (!FDevice) {
        return;
    }
    if (cbMode->isEnabled()) {
        FDevice->SetValue(QStringLiteral("mode"), cbMode->currentText());
    }
    const int dpi = cbResolution->isVisible() ? cbResolution->currentText().toInt() : edResolution->value();
    if (dpi > 0) {
        FDevice->SetValue(QStringLiteral("resolution"), dpi);
    }
    for (int i = 0; i < 4; ++i) {
        if (edArea[i]->isEnabled()) {
            FDevice->SetValue(QString::fromLatin1(kAreaOptions[i]), edArea[i]->value());
        }
    }
}

void TFormScanSource::SetScanning(bool scanning) {
    FScanning = scanning;
    BtnScan->setEnabled(!scanning);
    BtnClose->setEnabled(!scanning);
    BtnCancel->setVisible(scanning);
    lbStatus->setText(scanning ? QStringLiteral("Scanning...") : QString());
}

void TFormScanSource::closeEvent(QCloseEvent* event) {
    if (FScanning) {
        // The page being read ends first; Cancel stops it.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
    if (OnClose) {
        auto close = OnClose;
        close();
    }
}

void TFormScanSource::reject() {
    if (!FScanning) {
        close();
    }
}

void UseScanSourceForm() {
    SetScanSourceDialogFactory([] { return std::make_unique<ScanSourceDialogAdapter>(); });
}
