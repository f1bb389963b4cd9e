#include "devices/capture/CameraForms.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kIcon = 128;

QIcon Placeholder() {
    QPixmap pixmap(kIcon, kIcon * 3 / 4);
    pixmap.fill(QColor(0xe0, 0xe0, 0xe0));
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x90, 0x90, 0x90));
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

} // namespace

TFormCameraPictures::TFormCameraPictures(const QString& deviceName, const QList<TCameraItem>& items,
                                         std::function<QImage(int)> preview, QWidget* parent)
    : QDialog(parent), FPreview(std::move(preview)) {
    setObjectName(QStringLiteral("FormCameraPictures"));
    setWindowTitle(QStringLiteral("Get Pictures from ") + deviceName);
    resize(720, 520);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select the pictures you want to copy:"), this));
    lvPictures = new QListWidget(this);
    lvPictures->setViewMode(QListView::IconMode);
    lvPictures->setIconSize(QSize(kIcon, kIcon));
    lvPictures->setGridSize(QSize(kIcon + 24, kIcon + 36));
    lvPictures->setResizeMode(QListView::Adjust);
    lvPictures->setMovement(QListView::Static);
    lvPictures->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvPictures->setUniformItemSizes(true);
    const QIcon placeholder = Placeholder();
    for (const TCameraItem& item : items) {
        auto* row = new QListWidgetItem(placeholder, item.Name, lvPictures);
        row->setToolTip(item.Folder + QLatin1Char('/') + item.Name);
    }
    layout->addWidget(lvPictures, 1);
    auto* buttons = new QHBoxLayout();
    lbCount = new QLabel(this);
    BtnSelectAll = new QPushButton(QStringLiteral("Select All"), this);
    BtnOk = new QPushButton(QStringLiteral("Get Pictures"), this);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnOk->setDefault(true);
    buttons->addWidget(lbCount);
    buttons->addStretch();
    buttons->addWidget(BtnSelectAll);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    auto count = [this] {
        const int chosen = int(lvPictures->selectedItems().size());
        lbCount->setText(QStringLiteral("%1 of %2 pictures selected").arg(chosen).arg(lvPictures->count()));
        BtnOk->setEnabled(chosen > 0);
    };
    connect(lvPictures, &QListWidget::itemSelectionChanged, this, count);
    connect(BtnSelectAll, &QPushButton::clicked, lvPictures, &QListWidget::selectAll);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    count();
    // Previews come one at a time from the event loop, so the list can be used meanwhile.
    QTimer::singleShot(0, this, [this] { LoadNextPreview(); });
}

void TFormCameraPictures::LoadNextPreview() {
    if (FNextPreview >= lvPictures->count() || !FPreview) {
        return;
    }
    const int i = FNextPreview++;
    const QImage image = FPreview(i);
    if (!image.isNull()) {
        lvPictures->item(i)->setIcon(QIcon(
            QPixmap::fromImage(image.scaled(kIcon, kIcon, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    }
    QTimer::singleShot(0, this, [this] { LoadNextPreview(); });
}

void TFormCameraPictures::LoadAllPreviews() {
    while (FNextPreview < lvPictures->count()) {
        LoadNextPreview();
    }
}

QList<int> TFormCameraPictures::Chosen() const {
    QList<int> chosen;
    for (int i = 0; i < lvPictures->count(); ++i) {
        if (lvPictures->item(i)->isSelected()) {
            chosen << i;
        }
    }
    return chosen;
}

TCameraForms::~TCameraForms() {
    EndTransfer();
}

QList<int> TCameraForms::SelectItems(const QString& deviceName, const QList<TCameraItem>& items,
                                     const std::function<QImage(int)>& preview) {
    TFormCameraPictures form(deviceName, items, preview, FParent);
    if (OnSelectShown) {
        QTimer::singleShot(0, &form, [this, &form] { OnSelectShown(form); });
    }
    return form.exec() == QDialog::Accepted ? form.Chosen() : QList<int>();
}

void TCameraForms::BeginTransfer(const QString& deviceName, int count) {
    EndTransfer();
    FProgress =
        new QProgressDialog(QStringLiteral("Copying pictures from ") + deviceName + QStringLiteral("..."),
                            QStringLiteral("Cancel"), 0, count, FParent);
    FProgress->setObjectName(QStringLiteral("FormCameraTransfer"));
    FProgress->setWindowTitle(QStringLiteral("Copying Pictures"));
    FProgress->setWindowModality(Qt::WindowModal);
    FProgress->setMinimumDuration(0);
    FProgress->setValue(0);
}

bool TCameraForms::Progress(int done, const QString& itemName) {
    if (!FProgress) {
        return true;
    }
    FProgress->setLabelText(
        QStringLiteral("Copying %1 (%2 of %3)").arg(itemName).arg(done + 1).arg(FProgress->maximum()));
    FProgress->setValue(done);
    QApplication::processEvents();
    return !FProgress->wasCanceled();
}

void TCameraForms::EndTransfer() {
    delete FProgress;
    FProgress = nullptr;
}
