#pragma once
// The camera's dialogs: its pictures with their previews to choose from (several at once), and
// the transfer's progress with Cancel. The camera asks for them from its worker: they show on the
// window's thread without a local event loop, and the worker waits for the choice.
#include "platform/camera/CvWia.h"

#include <QDialog>
#include <QPointer>

#include <atomic>

class QListWidget;
class QLabel;
class QProgressDialog;
class QPushButton;

class TFormCameraPictures : public QDialog {
public:
    TFormCameraPictures(const QString& deviceName, const QList<TCameraItem>& items,
                        std::function<QImage(int)> preview, QWidget* parent = nullptr);
    QList<int> Chosen() const;
    // Loads the previews still missing now (they otherwise come one by one while it shows).
    void LoadAllPreviews();
    // A preview that came later (the preview function asked for it and gave none then).
    void SetPreview(int index, const QImage& image);

    QListWidget* lvPictures = nullptr;
    QLabel* lbCount = nullptr;
    QPushButton* BtnSelectAll = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void LoadNextPreview();
    std::function<QImage(int)> FPreview;
    int FNextPreview = 0;
};

class TCameraWorker;

class TCameraForms : public TCameraDialogs {
public:
    // Without a worker the calls come on the window's thread, and the choice is modal.
    explicit TCameraForms(QWidget* parent = nullptr, TCameraWorker* worker = nullptr)
        : FParent(parent), FWorker(worker) {}
    ~TCameraForms() override;
    QList<int> SelectItems(const QString& deviceName, const QList<TCameraItem>& items,
                           const std::function<QImage(int)>& preview) override;
    void BeginTransfer(const QString& deviceName, int count) override;
    bool Progress(int done, const QString& itemName) override;
    void EndTransfer() override;
    // The window the dialogs belong to (they are centred over it and kept above it); set on the
    // window's thread before a run.
    void SetParent(QWidget* parent) { FParent = parent; }
    // Tests answer the selection dialog (it is shown modally).
    std::function<void(TFormCameraPictures&)> OnSelectShown;
    QProgressDialog* Transfer() const;

private:
    QList<int> SelectModal(const QString& deviceName, const QList<TCameraItem>& items,
                           const std::function<QImage(int)>& preview);
    QPointer<QWidget> FParent;
    TCameraWorker* FWorker;
    // Made, read and freed on the window's thread.
    QPointer<QProgressDialog> FProgress;
    // Cancel was pressed in the transfer's progress.
    std::atomic<bool> FCancelled{false};
};
