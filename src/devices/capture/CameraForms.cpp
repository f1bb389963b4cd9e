/*
 * Lets the user pick pictures on a camera and follow their copying, with the widgets kept on the
 * window's thread even when the caller is a worker. The dialog opens with grey placeholders and
 * asks for previews one index at a time through a callback. With a worker, the dialog is posted to
 * the window while the calling thread waits on a shared choice record; preview requests go back to
 * the worker and their images return by another post. Without one, the same dialog runs modally.
 * Progress is posted the same way, and Cancel comes back through an atomic flag.
 */
#include "devices/capture/CameraForms.h"

#include "platform/camera/CameraWorker.h"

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

// A 128 by 96 grey card. The rectangle is drawn one pixel smaller because a one-pixel outline
// otherwise falls outside the pixmap on the right and bottom.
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
    // Cells of 152 by 164 around a 128 pixel icon leave room for the name beneath it.
    lvPictures->setGridSize(QSize(kIcon + 24, kIcon + 36));
    lvPictures->setResizeMode(QListView::Adjust);
    lvPictures->setMovement(QListView::Static);
    lvPictures->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvPictures->setUniformItemSizes(true);
    const QIcon placeholder = Placeholder();
    // Rows keep the order of items and are not sorted, so a row number is also the index that the
    // preview function takes and Chosen returns.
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
    // No selection signal has fired yet, so the label and the disabled Get Pictures button are set
    // by hand.
    count();
    // Previews come one at a time from the event loop, so the list can be used meanwhile.
    QTimer::singleShot(0, this, [this] { LoadNextPreview(); });
}

// A null image or an index outside the list leaves the placeholder standing. The longer side is
// fitted to 128: a 4000 by 3000 picture becomes 128 by 96.
void TFormCameraPictures::SetPreview(int index, const QImage& image) {
    if (index >= 0 && index < lvPictures->count() && !image.isNull()) {
        lvPictures->item(index)->setIcon(QIcon(
            QPixmap::fromImage(image.scaled(kIcon, kIcon, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    }
}

void TFormCameraPictures::LoadNextPreview() {
    if (FNextPreview >= lvPictures->count() || !FPreview) {
        return;
    }
    // The index moves on before the preview is asked for, so a picture that gives none is not
    // asked for again.
    const int i = FNextPreview++;
    SetPreview(i, FPreview(i));
    // The timer is bound to this dialog, so closing and freeing it ends the chain.
    QTimer::singleShot(0, this, [this] { LoadNextPreview(); });
}

void TFormCameraPictures::LoadAllPreviews() {
    while (FNextPreview < lvPictures->count()) {
        LoadNextPreview();
    }
}

// Rows come in list order, whatever order they were clicked in.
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
    // Freed on the window's thread after the worker.
    FWorker = nullptr;
    // With FWorker cleared, the progress dialog is deleted without going through a worker that is
    // already freed.
    EndTransfer();
}

// exec blocks here, so the test hook is queued beforehand and fires inside the dialog's own event
// loop. A cancelled dialog gives the same empty list as an empty choice.
QList<int> TCameraForms::SelectModal(const QString& deviceName, const QList<TCameraItem>& items,
                                     const std::function<QImage(int)>& preview) {
    TFormCameraPictures form(deviceName, items, preview, FParent);
    if (OnSelectShown) {
        QTimer::singleShot(0, &form, [this, &form] { OnSelectShown(form); });
    }
    return form.exec() == QDialog::Accepted ? form.Chosen() : QList<int>();
}

QList<int> TCameraForms::SelectItems(const QString& deviceName, const QList<TCameraItem>& items,
                                     const std::function<QImage(int)>& preview) {
    if (!FWorker) {
        return SelectModal(deviceName, items, preview);
    }
    // Written under the worker's lock (Wake), read by its wait; the form only on the window.
    struct TChoice {
        bool Done = false;
        QList<int> Chosen;
        QPointer<TFormCameraPictures> Form;
    };
    auto choice = std::make_shared<TChoice>();
    // preview may be asked only during this call: a request that comes later finds it gone.
    auto asking = std::make_shared<bool>(true);
    TCameraWorker* worker = FWorker;
    // The form calls this on the window's thread. It only queues the request and returns a null
    // image, which SetPreview ignores; the real one follows by post. choice and asking are shared
    // pointers, so a job that outlives this call still finds them valid, whereas preview is a
    // plain reference and may be used only while asking is true.
    auto ask = [worker, choice, asking, &preview](int i) {
        worker->RunOnWorker([worker, choice, asking, &preview, i] {
            if (*asking) {
                const QImage image = preview(i);
                worker->Post([choice, i, image] {
                    // The dialog may have closed while the preview was being read.
                    if (choice->Form) {
                        choice->Form->SetPreview(i, image);
                    }
                });
            }
        });
        return QImage();
    };
    worker->Post([this, worker, choice, deviceName, items, ask] {
        auto* form = new TFormCameraPictures(deviceName, items, ask, FParent);
        form->setAttribute(Qt::WA_DeleteOnClose);
        choice->Form = form;
        // A worker gone (the program's end) takes its dialog with it.
        QObject::connect(worker->WindowSide(), &QObject::destroyed, form, &QObject::deleteLater);
        // The connection's context is the worker's window side, so it is cut when the worker goes
        // and Wake is not called on a freed worker. The rows are read before Wake takes the lock.
        QObject::connect(form, &QDialog::finished, worker->WindowSide(), [worker, choice, form](int result) {
            const QList<int> chosen = result == QDialog::Accepted ? form->Chosen() : QList<int>();
            worker->Wake([&] {
                choice->Chosen = chosen;
                choice->Done = true;
            });
        });
        if (OnSelectShown) {
            QTimer::singleShot(0, form, [this, form] { OnSelectShown(*form); });
        }
        form->open();
    });
    // False means the wait ended without an answer; the dialog may still be open and is closed by
    // the post below.
    const bool chosen = worker->WaitUntil([&] { return choice->Done; });
    *asking = false;
    worker->DropJobs();
    if (!chosen) {
        worker->Post([choice] {
            if (choice->Form) {
                choice->Form->close();
            }
        });
        return {};
    }
    return choice->Chosen;
}

// The flag is cleared before the dialog is posted, so a Cancel from an earlier transfer cannot end
// this one. A progress dialog left from before is replaced.
void TCameraForms::BeginTransfer(const QString& deviceName, int count) {
    FCancelled = false;
    PostToWindow(FWorker, [this, deviceName, count] {
        delete FProgress.data();
        FProgress =
            new QProgressDialog(QStringLiteral("Copying pictures from ") + deviceName + QStringLiteral("..."),
                                QStringLiteral("Cancel"), 0, count, FParent);
        FProgress->setObjectName(QStringLiteral("FormCameraTransfer"));
        FProgress->setWindowTitle(QStringLiteral("Copying Pictures"));
        // Not modal: a modal progress turns the event loop inside each step.
        FProgress->setWindowModality(Qt::NonModal);
        // Without this, Qt holds a progress dialog back for its default delay.
        FProgress->setMinimumDuration(0);
        FProgress->setValue(0);
        QObject::connect(FProgress, &QProgressDialog::canceled, FProgress, [this] { FCancelled = true; });
    });
}

// done counts the pictures finished before this one: with done 2 of 10, the label says 3 of 10 and
// the bar stands at 2. The answer does not wait for the posted update; it reads the flag at once,
// so a Cancel is noticed at the next call. False tells the caller to stop.
bool TCameraForms::Progress(int done, const QString& itemName) {
    PostToWindow(FWorker, [this, done, itemName] {
        if (FProgress) {
            FProgress->setLabelText(QStringLiteral("Copying %1 (%2 of %3)")
                                        .arg(itemName)
                                        .arg(done + 1)
                                        .arg(FProgress->maximum()));
            FProgress->setValue(done);
        }
    });
    return !FCancelled && !(FWorker && FWorker->Stopping());
}

QProgressDialog* TCameraForms::Transfer() const {
    return FProgress.data();
}

void TCameraForms::EndTransfer() {
    PostToWindow(FWorker, [this] {
        delete FProgress.data();
        FProgress = nullptr;
    });
}
