/*
 * Shows a scanner's options in a dialog and carries the user's clicks back to the scanner. The
 * adapter stands between two threads: the source's calls may come from the scanner's worker and
 * are passed to the window's thread, while clicks leave through callbacks kept in a link under a
 * mutex. Open comes first, filling the link and making the form; SetScanning switches the form
 * while pages are read; Close empties the link and then deletes the form. The form works on a
 * snapshot of the options, which is read again whenever another source is chosen.
 */
#include "devices/capture/ScanSourceForm.h"

#include "platform/scanner/SaneDevice.h"
#include "platform/threads/ThreadHandOff.h"

#include <QApplication>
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
#include <QThread>
#include <QVBoxLayout>

#include <mutex>

namespace {

// The index ties these names to kAreaTitles and to the form's edArea, so the two tables must keep
// the same order.
const char* const kAreaOptions[4] = {"tl-x", "tl-y", "br-x", "br-y"};
const char* const kAreaTitles[4] = {"Left:", "Top:", "Right:", "Bottom:"};

// An option the device lacks leaves the box empty and disabled. A single choice is shown but
// disabled too, as there is nothing to choose; Settings then leaves a disabled mode out.
void FillChoices(QComboBox* box, const std::optional<TSaneOption>& option, const QVariant& current) {
    box->clear();
    if (!option) {
        box->setEnabled(false);
        return;
    }
    for (const QString& s : option->Strings) {
        box->addItem(s);
    }
    // The box is not editable, so a current value missing from the list selects nothing new and
    // the first item stays chosen.
    box->setCurrentText(current.toString());
    box->setEnabled(option->Settable && option->Active && box->count() > 1);
}

// Runs fn on the window's thread: the source calls the dialog from the scanner's worker.
void OnWindowThread(std::function<void()> fn) {
    // From another thread the call returns before fn has run, so fn must own everything it
    // captures and may not refer to the caller's locals.
    if (QThread::currentThread() == qApp->thread()) {
        fn();
    } else {
        QMetaObject::invokeMethod(qApp, HandedOver(std::move(fn)), Qt::QueuedConnection);
    }
}

// The source's calls as the form reaches them: cleared (under the lock) when the source closes,
// so that a click coming after reaches nothing.
struct TSourceLink {
    // Guards the four callbacks below. They are called while it is held and it is not recursive,
    // so a callback must not come back to the link on the same thread.
    std::mutex Lock;
    TScanDeviceRunner Run;
    std::function<void()> Scan;
    std::function<void()> Close;
    std::function<void()> Cancel;
};

class ScanSourceDialogAdapter : public TScanSourceDialog {
public:
    void Open(TSaneDevice& device, TScanDeviceRunner run, std::function<void()> scan,
              std::function<void()> close) override {
        {
            // The link is filled before the form is made, so the first click already finds its
            // callbacks.
            std::lock_guard<std::mutex> guard(FLink->Lock);
            FLink->Run = std::move(run);
            FLink->Scan = std::move(scan);
            FLink->Close = std::move(close);
        }
        // The snapshot is taken here, on the calling thread; the window's thread gets only the
        // captured copy and does not touch the device.
        OnWindowThread([form = FForm, link = FLink, options = device.Snapshot()] {
            auto* f = new TFormScanSource();
            *form = f;
            // The adapter's Close deletes the form, so Qt must not do it as well when the window
            // closes.
            f->setAttribute(Qt::WA_DeleteOnClose, false);
            f->Load(options);
            f->OnScan = [link](const TFormScanSource::TSettings& settings) {
                std::lock_guard<std::mutex> guard(link->Lock);
                // The settings go to the runner before Scan is called, so that they are set ahead
                // of the page. They are captured by value because the form's list ends with the
                // click.
                if (link->Run && link->Scan) {
                    link->Run([settings](TSaneDevice& d) {
                        for (const auto& [name, value] : settings) {
                            d.SetValue(name, value);
                        }
                    });
                    link->Scan();
                }
            };
            f->OnClose = [link] {
                std::lock_guard<std::mutex> guard(link->Lock);
                if (link->Close) {
                    link->Close();
                }
            };
            f->OnCancel = [link] {
                std::lock_guard<std::mutex> guard(link->Lock);
                if (link->Cancel) {
                    link->Cancel();
                }
            };
            f->OnSource = [link, form](const QString& source) {
                std::lock_guard<std::mutex> guard(link->Lock);
                if (link->Run) {
                    // The new source is set first and the snapshot taken after it, in the same run
                    // on the device, so that it holds the options as the new source left them. The
                    // result then travels back to the window's thread.
                    link->Run([form, source](TSaneDevice& d) {
                        d.SetValue(QStringLiteral("source"), source);
                        OnWindowThread([form, options = d.Snapshot()] {
                            // The form may have been deleted while the device was being read; the
                            // QPointer is null then.
                            if (*form) {
                                (*form)->Load(options);
                            }
                        });
                    });
                }
            };
            f->show();
            f->raise();
            f->activateWindow();
        });
    }
    void SetScanning(bool scanning, std::function<void()> cancel) override {
        {
            std::lock_guard<std::mutex> guard(FLink->Lock);
            // Each call replaces the cancel function; with an empty one the Cancel button does
            // nothing.
            FLink->Cancel = std::move(cancel);
        }
        OnWindowThread([form = FForm, scanning] {
            if (*form) {
                (*form)->SetScanning(scanning);
            }
        });
    }
    void Close() override {
        {
            // Taking the lock also waits for a click's callback that is still running, so none is
            // cut off half-way.
            std::lock_guard<std::mutex> guard(FLink->Lock);
            FLink->Run = nullptr;
            FLink->Scan = nullptr;
            FLink->Close = nullptr;
            FLink->Cancel = nullptr;
        }
        OnWindowThread([form = FForm] {
            if (*form) {
                (*form)->OnClose = nullptr;
                (*form)->hide();
                // Deleting the form clears the shared QPointer. A second Close, such as the
                // destructor's after the source's own, therefore finds no form and an empty link.
                delete form->data();
            }
        });
    }
    ~ScanSourceDialogAdapter() override { Close(); }

private:
    // Shared with the form's callbacks and with calls still queued for the window's thread, which
    // can run after the adapter is gone.
    std::shared_ptr<TSourceLink> FLink = std::make_shared<TSourceLink>();
    // Made and read on the window's thread only.
    std::shared_ptr<QPointer<TFormScanSource>> FForm = std::make_shared<QPointer<TFormScanSource>>();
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
        // Two fields to a row, each taking a label column and a value column: i = 3 ("Bottom:")
        // gives row 1, label in column 2, value in column 3.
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
        if (OnScan) {
            OnScan(Settings());
        }
    });
    // Goes through close() so that closeEvent runs and OnClose is told.
    connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] {
        if (OnCancel) {
            OnCancel();
        }
    });
    // A source change can change the other options (a feeder's area): read them again.
    connect(cbSource, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // Nothing is sent while a page is read, nor when the text is the source the loaded options
        // already name.
        if (OnSource && !FScanning && FOptions.Value(QStringLiteral("source")).toString() != text) {
            OnSource(text);
        }
    });
}

void TFormScanSource::Load(const TScanOptions& device) {
    FOptions = device;
    setWindowTitle(QStringLiteral("Scan: ") + device.Device);
    // Clearing and refilling the box changes its text on the way; unblocked, those passing values
    // would go to the device as a newly chosen source.
    const QSignalBlocker block(cbSource);
    FillChoices(cbSource, device.Option(QStringLiteral("source")), device.Value(QStringLiteral("source")));
    FillChoices(cbMode, device.Option(QStringLiteral("mode")), device.Value(QStringLiteral("mode")));
    const std::optional<TSaneOption> res = device.Option(QStringLiteral("resolution"));
    const int current = int(device.Value(QStringLiteral("resolution")).toDouble());
    cbResolution->clear();
    // A list of resolutions shows the combo box, an option without a list shows the spin box, and
    // no option at all hides both.
    cbResolution->setVisible(res && !res->Numbers.isEmpty());
    edResolution->setVisible(res && res->Numbers.isEmpty());
    if (res && !res->Numbers.isEmpty()) {
        for (double n : res->Numbers) {
            cbResolution->addItem(QString::number(int(n)));
        }
        // The items and the current value are both cut to whole numbers, so that their texts
        // match: 300.0 is found as "300".
        cbResolution->setCurrentText(QString::number(current));
    } else if (res) {
        edResolution->setRange(int(res->HasRange ? res->Min : 1), int(res->HasRange ? res->Max : 9600));
        edResolution->setValue(current);
    }
    edResolution->setEnabled(bool(res));
    for (int i = 0; i < 4; ++i) {
        const std::optional<TSaneOption> o = device.Option(QString::fromLatin1(kAreaOptions[i]));
        edArea[i]->setEnabled(o && o->Active && o->Settable);
        // The range is set before the value because setValue clamps to it. Values are kept to one
        // decimal, so 215.88 becomes 215.9 and is handed back like that.
        if (o && o->HasRange) {
            edArea[i]->setRange(o->Min, o->Max);
        }
        edArea[i]->setValue(device.Value(QString::fromLatin1(kAreaOptions[i])).toDouble());
    }
}

// The source is not among the settings, since choosing it has already set it on the device.
// Disabled mode and area controls are left out, so options the device would not accept are not
// sent.
TFormScanSource::TSettings TFormScanSource::Settings() const {
    TSettings settings;
    if (cbMode->isEnabled()) {
        settings.append({QStringLiteral("mode"), cbMode->currentText()});
    }
    // Load shows the combo box only for a list of resolutions, so its visibility tells which
    // control holds the value.
    const int dpi = cbResolution->isVisible() ? cbResolution->currentText().toInt() : edResolution->value();
    if (dpi > 0) {
        settings.append({QStringLiteral("resolution"), dpi});
    }
    for (int i = 0; i < 4; ++i) {
        if (edArea[i]->isEnabled()) {
            settings.append({QString::fromLatin1(kAreaOptions[i]), edArea[i]->value()});
        }
    }
    return settings;
}

// The flag does more than the buttons show: it also stops closeEvent, reject and source changes
// until scanning ends.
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
        // A copy is called because the callback may lead to the adapter's Close, which empties
        // OnClose while the function is still running.
        auto close = OnClose;
        close();
    }
}

// Esc arrives here. QDialog's own reject would hide the form without a close event, and OnClose
// would not be called.
void TFormScanSource::reject() {
    if (!FScanning) {
        close();
    }
}

void UseScanSourceForm() {
    // Each call of the factory makes an adapter with its own link and form, so two sources share
    // no state.
    SetScanSourceDialogFactory([] { return std::make_unique<ScanSourceDialogAdapter>(); });
}
