#pragma once
// The camera's dialogs: its pictures with their previews to choose from (several at once), and
// the transfer's progress with Cancel.
#include "platform/camera/CvWia.h"

#include <QDialog>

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

class TCameraForms : public TCameraDialogs {
public:
    explicit TCameraForms(QWidget* parent = nullptr) : FParent(parent) {}
    ~TCameraForms() override;
    QList<int> SelectItems(const QString& deviceName, const QList<TCameraItem>& items,
                           const std::function<QImage(int)>& preview) override;
    void BeginTransfer(const QString& deviceName, int count) override;
    bool Progress(int done, const QString& itemName) override;
    void EndTransfer() override;
    // Tests answer the selection dialog (it is shown modally).
    std::function<void(TFormCameraPictures&)> OnSelectShown;
    QProgressDialog* Transfer() const { return FProgress; }

private:
    QWidget* FParent;
    QProgressDialog* FProgress = nullptr;
};
