/*
 * Leads the user through one device sync as pages of a single dialog: compute the changes, let
 * them be checked, run the merge, show the result. Showing the dialog starts a timer for
 * ComputeNow, which ends on the summary or on the page saying nothing is needed. Go leads to
 * DoSync, by way of a warning page when pictures on the device would be removed unseen. The engine
 * in Sync holds the changes of both sides, and the summary is rebuilt from it after each
 * recompute. Running and Completed decide what Cancel, closing and a renewed show event do.
 */
#include "devices/sync/SyncDevice.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "admin/AmPrefs.h"
#include "controls/LinkLabel.h"
#include "devices/device/ImageDev.h"
#include "devices/sync/SyncDetails.h"
#include "dialogs/DialogServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The size is relative to the label's own font, so a 10 point font gives a 13 point title.
QLabel* Title(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    label->setFont(font);
    return label;
}

// Starts hidden; UpdateProgress or DisplayFinishedOk shows it once its side is done.
QLabel* DoneMark(QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8("\u2714"), parent);
    label->setStyleSheet(QStringLiteral("color: #1a8f2a; font-weight: bold;"));
    label->hide();
    return label;
}

// Placed in a layout at the position of a named control of the form.
QWidget* Page(QStackedWidget* book, const QString& name) {
    auto* page = new QWidget(book);
    page->setObjectName(name);
    // A stacked widget makes the first page added its current one. BuildPages therefore has to
    // create ComputingChanges first, since showEvent starts the computation only on that page.
    book->addWidget(page);
    return page;
}

} // namespace

// The drawing is chosen from parts of the name: "ALBUM" anywhere gives the book, otherwise the
// frame, and the last three letters give the mark. "MRGALBUMDEL" is a book with a red minus,
// "MRGPICUPD" a frame with a blue star. "MRGPICADD" matches no ending and keeps the green plus, as
// would an unknown name.
QIcon MergeGlyph(const QString& name) {
    // Our own glyphs: an album (a book) or a picture (a frame), marked by what happens to it.
    const bool album = name.contains(QStringLiteral("ALBUM"));
    QColor mark = QColor(0x2e, 0x7d, 0x32);
    QString sign = QStringLiteral("+");
    if (name.endsWith(QStringLiteral("DEL"))) {
        mark = QColor(0xc6, 0x28, 0x28);
        sign = QString::fromUtf8("\u2212");
    } else if (name.endsWith(QStringLiteral("UPD"))) {
        mark = QColor(0x15, 0x65, 0xc0);
        sign = QStringLiteral("*");
    } else if (name.endsWith(QStringLiteral("REF"))) {
        mark = QColor(0xef, 0x6c, 0x00);
        sign = QString::fromUtf8("\u21bb");
    }
    QIcon icon;
    // Both states are drawn here, so a label disabled by ShowMergeLabels gets this grey version
    // and not one derived by the style.
    for (const bool enabled : {true, false}) {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor body = enabled ? (album ? QColor(0x8d, 0x6e, 0x63) : QColor(0x60, 0x7d, 0x8b))
                                    : QColor(0xb0, 0xb0, 0xb0);
        painter.setPen(body.darker(130));
        painter.setBrush(body);
        if (album) {
            painter.drawRoundedRect(QRectF(1.5, 2.5, 9, 12), 1.5, 1.5);
        } else {
            painter.drawRect(QRectF(1.5, 3.5, 11, 9));
            painter.setBrush(Qt::white);
            painter.drawRect(QRectF(3.5, 5.5, 7, 5));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabled ? mark : QColor(0x90, 0x90, 0x90));
        // The mark fills the lower right quarter of the 16 by 16 image, from 8 to 16 both ways,
        // and the sign is centred in the same rectangle.
        painter.drawEllipse(QRectF(8, 8, 8, 8));
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(8);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(8, 8, 8, 8), Qt::AlignCenter, sign);
        // Painting is ended before the image is converted, so the pixmap receives the finished
        // drawing.
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image), enabled ? QIcon::Normal : QIcon::Disabled);
    }
    return icon;
}

// Prepares the engine, the pages and the timers but computes nothing; that begins with the first
// show event. Device, source and local are kept by reference and must outlive the dialog.
TFormSyncDevice::TFormSyncDevice(TImageDev& device, TCvIndexFile& source, TCvIndexFile& local,
                                 QWidget* parent)
    : QDialog(parent), Sync(std::make_unique<TDeviceIndexSync>()), Source(source), LocalIndex(local),
      Device(device) {
    CvGuard("FormSyncDevice.FormCreate : ", [&] {
        setWindowTitle(QStringLiteral("Device Sync"));
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        Sync->OpenLibrary = &local;
        // The engine is owned by this dialog, so the captured pointer stays valid for as long as
        // the engine can report progress.
        Sync->OnProgress = [this](TPict* pict, const QString& text, int devicePercent, int pcPercent) {
            CvGuard("FormSyncDevice.OnSyncProgress : ",
                    [&] { UpdateProgress(pict, text, devicePercent, pcPercent); });
        };
        // Without preferences the engine keeps its own thumbnail size.
        if (AmPrefs) {
            Sync->ThumbSize = AmPrefs->ThumbSize;
        }
        BuildPages();
        // Single-shot timers hand the long work to the event loop: the show event or the click
        // that starts one returns first, and the window can be painted before ComputeNow or DoSync
        // blocks it.
        TimerStartDiff = new QTimer(this);
        TimerStartDiff->setSingleShot(true);
        TimerStartDiff->setInterval(200);
        connect(TimerStartDiff, &QTimer::timeout, this, [this] { ComputeNow(); });
        TimerStartSync = new QTimer(this);
        TimerStartSync->setSingleShot(true);
        TimerStartSync->setInterval(50);
        connect(TimerStartSync, &QTimer::timeout, this, [this] { DoSync(); });
        // The buttons and labels call this member when clicked, so replacing it later redirects
        // them all. The open library is passed along for thumbnails the change index lacks.
        ShowDetails = [this](TCvIndexFile& changes, const QString& caption) {
            ShowSyncDetails(changes, caption, QString(), &LocalIndex, this);
        };
        resize(620, 420);
    });
}

TFormSyncDevice::~TFormSyncDevice() = default;

// Creates the pages and the button bar once. The other methods switch pages by pointer, so only
// the place of the first page matters. Much is created hidden or disabled and is revealed by the
// method that displays the page.
void TFormSyncDevice::BuildPages() {
    auto* layout = new QVBoxLayout(this);
    nbDeviceSync = new QStackedWidget(this);
    layout->addWidget(nbDeviceSync, 1);

    ComputingChanges = Page(nbDeviceSync, QStringLiteral("ComputingChanges"));
    {
        auto* v = new QVBoxLayout(ComputingChanges);
        v->addStretch();
        v->addWidget(new QLabel(QStringLiteral("Computing changes ..."), ComputingChanges), 0,
                     Qt::AlignCenter);
        v->addStretch();
    }

    ChangeSummary = Page(nbDeviceSync, QStringLiteral("ChangeSummary"));
    {
        auto* v = new QVBoxLayout(ChangeSummary);
        v->addWidget(Title(QStringLiteral("Verify Changes"), ChangeSummary));
        v->addWidget(new QLabel(QStringLiteral("Verify the proposed changes below"), ChangeSummary));
        auto* sides = new QHBoxLayout;
        // Both panels come from the same code, the PC's first and so on the left. The members are
        // assigned at the end of each pass, because the connections after the loop need both sets.
        for (const bool deviceSide : {false, true}) {
            auto* panel = new QWidget(ChangeSummary);
            panel->setObjectName(deviceSide ? QStringLiteral("PanelDevice") : QStringLiteral("PanelLocal"));
            auto* pv = new QVBoxLayout(panel);
            auto* head = new QHBoxLayout;
            auto* details = new QPushButton(panel);
            details->setIcon(MergeGlyph(QStringLiteral("MRGPICUPD")));
            details->setFlat(true);
            auto* label = new QLabel(
                deviceSide ? QStringLiteral("Device Changes") : QStringLiteral("Local Changes"), panel);
            StyleAsLink(label);
            head->addWidget(details);
            head->addWidget(label, 1);
            pv->addLayout(head);
            auto* rows = new QVBoxLayout;
            rows->setSpacing(2);
            pv->addLayout(rows);
            pv->addStretch();
            auto* master = new QPushButton(
                deviceSide ? QStringLiteral("<< Move updates") : QStringLiteral("Move updates >>"), panel);
            // Shown by DisplayDiffSummary, and only for a side that has changes.
            master->hide();
            pv->addWidget(master);
            auto* apply = new QCheckBox(deviceSide ? QStringLiteral("Apply changes to Device")
                                                   : QStringLiteral("My Computer"),
                                        panel);
            apply->setChecked(true);
            pv->addWidget(apply);
            sides->addWidget(panel, 1);
            if (deviceSide) {
                LblDeviceDetails = label;
                btnDevChgs = details;
                btnDevChgs->setToolTip(
                    QStringLiteral("Displays the details for the changes that will occur to your device"));
                BtnMakeDeviceMaster = master;
                cbApplyDeviceChgs = apply;
                DeviceRows = rows;
            } else {
                LblLocalChgsDetails = label;
                btnLocalChgs = details;
                btnLocalChgs->setToolTip(
                    QStringLiteral("Displays the details for the changes that will occur to your PC"));
                BtnMakeLocalMaster = master;
                cbApplyLocalChgs = apply;
                LocalRows = rows;
            }
        }
        v->addLayout(sides, 1);
        // The change indexes are looked up at the click and not now, because nothing has been
        // computed yet when the pages are built.
        const auto local = [this] {
            ShowDetails(*Sync->LocalMods, QStringLiteral("Device Sync Details: (Local PC)"));
        };
        const auto device = [this] { ShowDetails(*Sync->DeviceMods, QStringLiteral("Device Sync Details")); };
        connect(btnLocalChgs, &QPushButton::clicked, this, local);
        connect(btnDevChgs, &QPushButton::clicked, this, device);
        // A QLabel has no clicked signal, so eventFilter catches the mouse release on these labels
        // and passes it on to the button beside them.
        LblLocalChgsDetails->installEventFilter(this);
        LblDeviceDetails->installEventFilter(this);
        // Connected to clicked and not toggled: setChecked in DisplayDiffSummary does not emit
        // clicked, so only the user's own change runs this handler.
        connect(cbApplyLocalChgs, &QCheckBox::clicked, this, [this](bool on) {
            ShowMergeLabels(false, on);
            FixButtons();
        });
        connect(cbApplyDeviceChgs, &QCheckBox::clicked, this, [this](bool on) {
            ShowMergeLabels(true, on);
            FixButtons();
        });
        // Changes the sync mode, which makes the engine recompute both sides, and carries an
        // earlier Keep choice over. The summary has to be rebuilt afterwards, as its counts belong
        // to the previous computation.
        connect(BtnMakeLocalMaster, &QPushButton::clicked, this, [this] {
            CvGuard("FormSyncDevice.BtnMakeLocalMasterClick : ", [&] {
                Sync->ChangeSyncAndRecompute(tsmLocalMaster, Sync->KeepExtra);
                DisplayDiffSummary();
            });
        });
        connect(BtnMakeDeviceMaster, &QPushButton::clicked, this, [this] {
            CvGuard("FormSyncDevice.BtnMakeDeviceMasterClick : ", [&] {
                Sync->ChangeSyncAndRecompute(tsmDeviceMaster, Sync->KeepExtra);
                DisplayDiffSummary();
            });
        });
    }

    FinishedSyncOk = Page(nbDeviceSync, QStringLiteral("FinishedSyncOk"));
    {
        auto* v = new QVBoxLayout(FinishedSyncOk);
        v->addWidget(Title(QStringLiteral("Summary of Actions"), FinishedSyncOk));
        v->addWidget(new QLabel(QStringLiteral("Sync Operation Completed Sucessfully with"), FinishedSyncOk));
        LblCompletedWithDevice = new QLabel(FinishedSyncOk);
        LblCompletedWithDevice->setStyleSheet(QStringLiteral("font-weight: bold;"));
        v->addWidget(LblCompletedWithDevice);
        // Row 1 is the PC and row 2 the device; DisplayFinishedOk shows just the rows of the sides
        // that were chosen.
        for (int row = 1; row <= 2; ++row) {
            auto* h = new QHBoxLayout;
            QLabel* done = DoneMark(FinishedSyncOk);
            auto* sync = new QLabel(row == 1 ? QStringLiteral("Sync PC") : QStringLiteral("Sync Device"),
                                    FinishedSyncOk);
            auto* summary = new QLabel(FinishedSyncOk);
            sync->hide();
            summary->hide();
            h->addWidget(done);
            h->addWidget(sync);
            h->addWidget(summary, 1);
            v->addLayout(h);
            (row == 1 ? ImgDone1 : ImgDone2) = done;
            (row == 1 ? LblSync1 : LblSync2) = sync;
            (row == 1 ? LblSummary1 : LblSummary2) = summary;
        }
        v->addStretch();
    }

    FinishedSyncError = Page(nbDeviceSync, QStringLiteral("FinishedSyncError"));
    {
        auto* v = new QVBoxLayout(FinishedSyncError);
        v->addWidget(Title(QStringLiteral("Error(s) occurred while syncing:"), FinishedSyncError));
        MemoError = new QPlainTextEdit(FinishedSyncError);
        MemoError->setReadOnly(true);
        v->addWidget(MemoError, 1);
    }

    NoChangesNeeded = Page(nbDeviceSync, QStringLiteral("NoChangesNeeded"));
    {
        auto* v = new QVBoxLayout(NoChangesNeeded);
        v->addStretch();
        v->addWidget(Title(QStringLiteral("No changes are necessary"), NoChangesNeeded), 0, Qt::AlignCenter);
        v->addStretch();
    }

    SyncProgress = Page(nbDeviceSync, QStringLiteral("SyncProgress"));
    {
        auto* v = new QVBoxLayout(SyncProgress);
        auto* h = new QHBoxLayout;
        ImageCurDownload = new QLabel(SyncProgress);
        ImageCurDownload->setFixedSize(160, 160);
        ImageCurDownload->setAlignment(Qt::AlignCenter);
        h->addWidget(ImageCurDownload);
        auto* texts = new QVBoxLayout;
        LblCurPicOperation = new QLabel(QStringLiteral("Retrieving .."), SyncProgress);
        LblCurFname = new QLabel(SyncProgress);
        LblCurSize = new QLabel(SyncProgress);
        texts->addWidget(LblCurPicOperation);
        texts->addWidget(LblCurFname);
        texts->addWidget(LblCurSize);
        texts->addStretch();
        h->addLayout(texts, 1);
        v->addLayout(h);
        for (const bool deviceRow : {false, true}) {
            auto* row = new QHBoxLayout;
            auto* label = new QLabel(deviceRow ? QStringLiteral("Sync device") : QStringLiteral("Sync PC"),
                                     SyncProgress);
            auto* bar = new QProgressBar(SyncProgress);
            QLabel* done = DoneMark(SyncProgress);
            // Label and bar stay hidden until progress arrives, so a side that is not being synced
            // never appears on the page.
            label->hide();
            bar->hide();
            row->addWidget(label);
            row->addWidget(bar, 1);
            row->addWidget(done);
            v->addLayout(row);
            (deviceRow ? LblSyncToDevice : LblSyncToPc) = label;
            (deviceRow ? pbDevicePercent : pbPCPercent) = bar;
            (deviceRow ? ImgDeviceDone : ImgPcDone) = done;
        }
        v->addStretch();
    }

    AskIfReplaceExisting = Page(nbDeviceSync, QStringLiteral("AskIfReplaceExisting"));
    {
        auto* v = new QVBoxLayout(AskIfReplaceExisting);
        auto* text = new QLabel(
            QStringLiteral("You have images that already exist on the device that are not part of your "
                           "selected sync operation.   If you do not import those images, they will be "
                           "overwritten."),
            AskIfReplaceExisting);
        text->setWordWrap(true);
        v->addWidget(text);
        LblNumToRemove = new QLabel(AskIfReplaceExisting);
        LblNumToRemove->setStyleSheet(QStringLiteral("font-weight: bold;"));
        v->addWidget(LblNumToRemove);
        for (const bool import : {true, false}) {
            auto* h = new QHBoxLayout;
            auto* button = new QPushButton(import ? QStringLiteral("Import") : QStringLiteral("Replace"),
                                           AskIfReplaceExisting);
            auto* note = new QLabel(
                import ? QStringLiteral("This will exit the sync operation and start the Device Import "
                                        "Wizard.  Once you have completed importing the images, re-start "
                                        "the Device Sync Wizard.")
                       : QStringLiteral("This will finish the sync process and replace your existing "
                                        "pictures on the device with your current selection."),
                AskIfReplaceExisting);
            note->setWordWrap(true);
            h->addWidget(button);
            h->addWidget(note, 1);
            v->addLayout(h);
            (import ? BtnImportExisting : BtnReplaceExisting) = button;
        }
        v->addStretch();
        // Closes the dialog as accepted without syncing; StartSyncDevice passes the flag on so
        // that its caller can tell this from a completed run.
        connect(BtnImportExisting, &QPushButton::clicked, this, [this] {
            ImportRequested = true;
            accept();
        });
        // Calls DoSync directly. Going through BtnGoClick would meet the same condition again and
        // lead back to this page.
        connect(BtnReplaceExisting, &QPushButton::clicked, this, [this] { DoSync(); });
    }

    auto* bar = new QHBoxLayout;
    BtnMinimize = new QPushButton(QStringLiteral("Minimize"), this);
    BtnMinimize->hide();
    connect(BtnMinimize, &QPushButton::clicked, this, [this] { showMinimized(); });
    bar->addWidget(BtnMinimize);
    bar->addStretch();
    BtnBack = new QPushButton(QStringLiteral("< Back"), this);
    BtnBack->hide();
    // Going back rebuilds the summary from the changes already computed, which also shows Go again
    // and resets both check boxes.
    connect(BtnBack, &QPushButton::clicked, this, [this] { DisplayDiffSummary(); });
    BtnGo = new QPushButton(QStringLiteral("Go"), this);
    // Go and Cancel stay disabled until a page is displayed that gives them a meaning.
    BtnGo->setEnabled(false);
    connect(BtnGo, &QPushButton::clicked, this, [this] { BtnGoClick(); });
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setEnabled(false);
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    bar->addWidget(BtnBack);
    bar->addWidget(BtnGo);
    bar->addWidget(BtnCancel);
    layout->addLayout(bar);
}

QWidget* TFormSyncDevice::CurrentPage() const {
    return nbDeviceSync->currentWidget();
}

// Starts the computation only while the dialog still stands on its first page. A later show event,
// for example after minimizing, must neither recompute nor leave a running or finished sync. A
// second event before the timer fires merely restarts the timer.
void TFormSyncDevice::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CvGuard("FormSyncDevice.FormShow : ", [&] {
        if (Completed || Running || nbDeviceSync->currentWidget() != ComputingChanges) {
            return;
        }
        nbDeviceSync->setCurrentWidget(ComputingChanges);
        TimerStartDiff->start();
    });
}

void TFormSyncDevice::ComputeNow() {
    CvGuard("FormSyncDevice.TimerStartDiffTimer : ", [&] {
        TimerStartDiff->stop();
        // Files held open on such a device are closed before the engine starts to work on it.
        if (Device.IsRemovable() || Device.IsRemote()) {
            Device.CloseAllFiles();
        }
        // Override cursors form a stack, so each one set needs exactly one restore. The failure
        // path restores it before passing the exception on, or the wait cursor would stay for the
        // whole application.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            Sync->ComputeSync(Source, Device, false, Device.Settings.SyncMode);
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        // One change on either side is enough for the summary page.
        if (Sync->GetAnyMods()) {
            DisplayDiffSummary();
        } else {
            DisplayNoChangesNeeded();
        }
    });
}

// Deletes the count buttons of both sides and empties the lists, so no pointer to a deleted button
// is left. KeepLabel is in neither list and survives. This must not be reached from a count
// button's own click, since the button would be deleted while it is still emitting its signal.
void TFormSyncDevice::FreeMergeLabels() {
    CvGuard("FormSyncDevice.FreeMergeLabels : ", [&] {
        for (QPushButton* button : LocalLabels + DeviceLabels) {
            delete button;
        }
        LocalLabels.clear();
        DeviceLabels.clear();
    });
}

// Adds one row such as "Add 3 pictures" to the side's panel and records its button for
// ShowMergeLabels and FreeMergeLabels. A count of 0 adds nothing, so the summary lists just the
// kinds of change that occur.
void TFormSyncDevice::AddMergeLabel(bool deviceSide, const QString& verb, bool withKeep, const QString& glyph,
                                    const QString& noun, int count) {
    PlainGuard("AddMergeLabel: ", [&] {
        if (count == 0) {
            return;
        }
        // The side's panel is found through its details button and becomes the parent of the new
        // button.
        QWidget* panel = (deviceSide ? btnDevChgs : btnLocalChgs)->parentWidget();
        auto* button = new QPushButton(panel);
        button->setText("  " + verb + " " + QString::number(count) + " " + noun + "s" + "      ");
        button->setFlat(true);
        button->setIcon(MergeGlyph(glyph));
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px; }"));
        connect(button, &QPushButton::clicked, this, [this, deviceSide] {
            if (deviceSide) {
                ShowDetails(*Sync->DeviceMods, QStringLiteral("Device Sync Details"));
            } else {
                ShowDetails(*Sync->LocalMods, QStringLiteral("Device Sync Details: (Local PC)"));
            }
        });
        auto* row = new QHBoxLayout;
        row->addWidget(button);
        // There is one KeepLabel for the life of the dialog. It is made with the first row that
        // asks for it and moved into the new row after a rebuild. Adding it to a layout does not
        // undo an explicit hide, so it stays out of sight once the user has chosen Keep.
        if (withKeep && !KeepLabel) {
            KeepLabel = new QLabel(QStringLiteral("Keep"), panel);
            KeepLabel->setObjectName(QStringLiteral("KeepLabel"));
            StyleAsLink(KeepLabel);
            KeepLabel->installEventFilter(this);
            row->addWidget(KeepLabel);
        } else if (withKeep && KeepLabel) {
            row->addWidget(KeepLabel);
        }
        row->addStretch();
        (deviceSide ? DeviceRows : LocalRows)->addLayout(row);
        (deviceSide ? DeviceLabels : LocalLabels) << button;
    });
}

// Rebuilds the summary page from the engine's current counts. It runs after the first computation,
// after each recompute and on Back, so it sets every control it depends on and assumes nothing
// about the page shown before.
void TFormSyncDevice::DisplayDiffSummary() {
    CvGuard("FormSyncDevice.DisplayDiffSummary : ", [&] {
        BtnGo->setText(QStringLiteral("Go"));
        BtnGo->show();
        BtnGo->setEnabled(true);
        BtnBack->hide();
        BtnCancel->setEnabled(true);
        nbDeviceSync->setCurrentWidget(ChangeSummary);
        // Buttons and rows are freed separately, because deleting a layout leaves its widgets
        // alive. takeAt hands the item over to the caller, which then has to delete it.
        FreeMergeLabels();
        for (QVBoxLayout* rows : {LocalRows, DeviceRows}) {
            while (QLayoutItem* item = rows->takeAt(0)) {
                delete item;
            }
        }
        for (const bool deviceSide : {false, true}) {
            const TCvIndexFile& mods = deviceSide ? *Sync->DeviceMods : *Sync->LocalMods;
            AddMergeLabel(deviceSide, QStringLiteral("Remove"), false, QStringLiteral("MRGALBUMDEL"),
                          QStringLiteral("album"), mods.FAlbumsDeleted);
            AddMergeLabel(deviceSide, QStringLiteral("Add"), false, QStringLiteral("MRGALBUMADD"),
                          QStringLiteral("album"), mods.FAlbumsAdded);
            AddMergeLabel(deviceSide, QStringLiteral("Update"), false, QStringLiteral("MRGALBUMUPD"),
                          QStringLiteral("album"), mods.FAlbumsUpdated);
            // The gap divides album rows from picture rows, so it is left out when there is no
            // album row above it.
            if (mods.FAlbumsDeleted + mods.FAlbumsAdded + mods.FAlbumsUpdated > 0) {
                (deviceSide ? DeviceRows : LocalRows)->addSpacing(14);
            }
            // The side itself is passed as the keep flag, so Keep is offered only beside pictures
            // that would be removed from the device.
            AddMergeLabel(deviceSide, QStringLiteral("Remove"), deviceSide, QStringLiteral("MRGPICDEL"),
                          QStringLiteral("picture"), mods.FPicsDeleted);
            // Unpublishing is listed for the PC side only.
            if (!deviceSide) {
                AddMergeLabel(false, QStringLiteral("Unpublish"), false, QStringLiteral("MRGPICDEL"),
                              QStringLiteral("picture"), mods.FPicsUnpublished);
            }
            AddMergeLabel(deviceSide, QStringLiteral("Add"), false, QStringLiteral("MRGPICADD"),
                          QStringLiteral("picture"), mods.FPicsAdded);
            AddMergeLabel(deviceSide, QStringLiteral("Update"), false, QStringLiteral("MRGPICUPD"),
                          QStringLiteral("picture"), mods.FPicsUpdated);
            AddMergeLabel(deviceSide, QStringLiteral("Refresh"), false, QStringLiteral("MRGPICREF"),
                          QStringLiteral("picture"), mods.FPicsRefreshed);
        }
        // The labels are enabled first, then the boxes are set, and FixButtons comes after both
        // because it reads the boxes. If only the device has changes, the local box ends up
        // unchecked and disabled, and Go applies the device side alone.
        ShowMergeLabels(false, true);
        ShowMergeLabels(true, true);
        const bool localChanges = Sync->LocalMods->HasChanges();
        const bool deviceChanges = Sync->DeviceMods->HasChanges();
        BtnMakeLocalMaster->setVisible(localChanges);
        cbApplyLocalChgs->setEnabled(localChanges);
        cbApplyLocalChgs->setChecked(localChanges);
        cbApplyDeviceChgs->setEnabled(deviceChanges);
        cbApplyDeviceChgs->setChecked(deviceChanges);
        FixButtons();
        // Making the device the master is offered for backup devices only, and only when there are
        // device changes it could replace.
        BtnMakeDeviceMaster->setVisible(deviceChanges && Device.Settings.BackupDevice);
    });
}

// Greys or restores one side's count rows when its box is clicked. A disabled KeepLabel also stops
// reacting, since eventFilter tests its state.
void TFormSyncDevice::ShowMergeLabels(bool deviceSide, bool enabled) {
    PlainGuard(deviceSide ? "FormSyncDevice.ShowMergeLabels: " : "FormSyncDevice.ShowMergeLabels: ", [&] {
        for (QPushButton* button : deviceSide ? DeviceLabels : LocalLabels) {
            button->setEnabled(enabled);
        }
        if (deviceSide && KeepLabel) {
            KeepLabel->setEnabled(enabled);
        }
    });
}

// Brings the details button and its label into line with the change counts and the boxes. Both
// always get the same enabled state per side, which eventFilter relies on when it forwards a label
// click to the button. Without changes the local label is only greyed, while the device label is
// hidden.
void TFormSyncDevice::FixButtons() {
    CvGuard("FormSyncDevice.FixButtons : ", [&] {
        const bool local = Sync->LocalMods->HasChanges() && cbApplyLocalChgs->isChecked();
        btnLocalChgs->setEnabled(local);
        LblLocalChgsDetails->setEnabled(local);
        const bool deviceChanges = Sync->DeviceMods->HasChanges();
        LblDeviceDetails->setVisible(deviceChanges);
        btnDevChgs->setEnabled(deviceChanges && cbApplyDeviceChgs->isChecked());
        LblDeviceDetails->setEnabled(deviceChanges && cbApplyDeviceChgs->isChecked());
    });
}

// Recomputes in the current mode with the device's extra pictures kept, then shows the new counts.
// It runs inside the label's own mouse event, so the label is hidden and not deleted.
void TFormSyncDevice::OnKeepDisplayPics() {
    PlainGuard("FormSyncDevice.OnKeepDisplayPics: ", [&] {
        Sync->ChangeSyncAndRecompute(Sync->Mode, true);
        DisplayDiffSummary();
        if (KeepLabel) {
            KeepLabel->hide();
        }
    });
}

// Ends in one of three ways: a message when neither box is checked, the replace warning, or the
// start of the run. Up to this point nothing has been written, and the first two leave the user
// free to change the selection.
void TFormSyncDevice::BtnGoClick() {
    CvGuard("FormSyncDevice.BtnGoClick : ", [&] {
        if (!cbApplyLocalChgs->isChecked() && !cbApplyDeviceChgs->isChecked()) {
            DialogPrompter().ShowMessage(
                QStringLiteral("Error"),
                QStringLiteral("You must update either the local computer or device to continue."), true,
                false);
            return;
        }
        // All three conditions are needed: a display device, pictures that would be removed from
        // it, and no sync log. Once a log exists, the same removals go ahead without this
        // question.
        if (Device.Settings.DisplayDevice && Sync->DeviceMods->FPicsDeleted > 0 && !Device.SyncLogExists()) {
            DisplayReplaceWarning();
            return;
        }
        // The run starts from the timer, so this click handler returns before the merge begins.
        TimerStartSync->start();
    });
}

// Go is hidden here, which leaves Import, Replace and Back as the ways on. With 12 pictures to
// remove the text reads "12 pictures could be removed."
void TFormSyncDevice::DisplayReplaceWarning() {
    PlainGuard("FormSyncDevice.DisplayReplaceWarning: ", [&] {
        nbDeviceSync->setCurrentWidget(AskIfReplaceExisting);
        LblNumToRemove->setText(QString::number(Sync->DeviceMods->FPicsDeleted) +
                                " pictures could be removed.");
        BtnBack->show();
        BtnGo->hide();
    });
}

// Runs the merge and shows its result. It is entered from the start timer or from Replace, and
// both need the changes to have been computed. Completed is set at the start, so from then on no
// show event recomputes and Cancel closes the dialog as accepted.
void TFormSyncDevice::DoSync() {
    CvGuard("FormSyncDevice.BtnGoClick : ", [&] {
        TimerStartSync->stop();
        FirstProgress = true;
        Completed = true;
        BtnGo->setEnabled(false);
        BtnBack->hide();
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // While this is set, Cancel asks the engine to abort, and a close event does the same and
        // is refused.
        Running = true;
        BtnMinimize->show();
        // Shared by the normal and the failing path, so the cursor and the Running flag are reset
        // exactly once on either.
        const auto finish = [this] {
            QApplication::restoreOverrideCursor();
            Running = false;
        };
        try {
            // The choice is remembered because UpdateProgress and DisplayFinishedOk need it during
            // and after the run. A checked device box without device changes counts as not
            // applied.
            ApplyToLocal = cbApplyLocalChgs->isChecked();
            ApplyToDevice = cbApplyDeviceChgs->isChecked() && Sync->DeviceMods->HasChanges();
            nbDeviceSync->setCurrentWidget(SyncProgress);
            LblCurPicOperation->setText(QStringLiteral("Preparing sync ..."));
            LblCurFname->clear();
            LblCurSize->clear();
            // Paints the progress page before the merge takes over this thread. Events handled
            // here meet a disabled Go button and Running already set, so a second run cannot be
            // started from Go and Cancel goes to Abort.
            QCoreApplication::processEvents();
            const bool ok =
                Sync->ExecuteMerge(LocalIndex, cbApplyLocalChgs->isChecked(), cbApplyDeviceChgs->isChecked());
            // Called after a successful and after a failed merge alike, before the result page
            // appears; an exception from the merge skips it.
            if (AfterMerge) {
                AfterMerge();
            }
            if (Device.Settings.BackupDevice) {
                Device.UseSqlNdx = true;
            }
            BtnMinimize->hide();
            // A failure the engine reports by its return value has its reason in LastError; one
            // thrown as an exception goes on to the caller after the cleanup.
            if (ok) {
                DisplayFinishedOk();
            } else {
                DisplayFinishedError(Sync->LastError);
            }
        } catch (...) {
            finish();
            throw;
        }
        finish();
    });
}

// Called by the engine through OnProgress. A negative percentage leaves that side's row as it is,
// so a call can report on one side alone.
void TFormSyncDevice::UpdateProgress(TPict* pict, const QString& text, int devicePercent, int pcPercent) {
    CvGuard("FormSyncDevice.UpdateProgress : ", [&] {
        // The first report of a run shows the rows of the chosen sides; DoSync sets the flag again
        // for each run.
        if (FirstProgress) {
            FirstProgress = false;
            LblSyncToPc->setVisible(ApplyToLocal);
            pbPCPercent->setVisible(ApplyToLocal);
            LblSyncToDevice->setVisible(ApplyToDevice);
        }
        LblCurPicOperation->setText(text);
        // Below 100 the bar is shown, and from 100 on the mark takes its place. A value of 40
        // shows the bar at 40, while 104 is capped to 100, hides the bar and shows the mark.
        if (pcPercent >= 0 && ApplyToLocal) {
            pbPCPercent->setVisible(pcPercent < 100);
            pbPCPercent->setValue(std::min(pcPercent, 100));
            ImgPcDone->setVisible(pcPercent >= 100);
        }
        if (devicePercent >= 0 && ApplyToDevice) {
            pbDevicePercent->setVisible(devicePercent < 100);
            pbDevicePercent->setValue(std::min(devicePercent, 100));
            ImgDeviceDone->setVisible(devicePercent >= 100);
        }
        if (pict) {
            LblCurSize->setText(FormattedSizeInt(true, pict->Data.filesize));
            LblCurFname->setText(QFileInfo(pict->FileName()).fileName());
            // The thumbnail is fitted into the fixed 160 by 160 label with its proportions kept:
            // one of 320 by 240 becomes 160 by 120.
            if (pict->HasThumbnailLoaded()) {
                QImage image;
                pict->CopyThumbnailToBitmap(image);
                ImageCurDownload->setPixmap(
                    QPixmap::fromImage(image).scaled(ImageCurDownload->size(), Qt::KeepAspectRatio));
            }
            ImageCurDownload->show();
        } else {
            LblCurSize->clear();
            LblCurFname->clear();
            LblCurPicOperation->clear();
            ImageCurDownload->hide();
        }
    });
}

// Lists the files the engine skipped at the bottom of the given page, which must already have a
// layout. The widgets are created at the first call for a page and found again by object name; the
// search covers that page only, so each result page has its own pair.
void TFormSyncDevice::ShowSkippedFiles(QWidget* page) {
    auto* memo = page->findChild<QPlainTextEdit*>(QStringLiteral("MemoSkipped"));
    if (!memo) {
        auto* title = new QLabel(QStringLiteral("These files were left alone: they belong to the library's "
                                                "watch folders or lie outside the device."),
                                 page);
        title->setObjectName(QStringLiteral("LblSkipped"));
        title->setWordWrap(true);
        memo = new QPlainTextEdit(page);
        memo->setObjectName(QStringLiteral("MemoSkipped"));
        memo->setReadOnly(true);
        page->layout()->addWidget(title);
        page->layout()->addWidget(memo);
    }
    // Works on a copy, so the engine's list stays as it is. A file skipped twice is listed once:
    // a, b, a becomes two lines.
    QStringList skipped = Sync->Skipped;
    skipped.removeDuplicates();
    memo->setPlainText(skipped.join(QStringLiteral("\n")));
    // Title and list disappear together when nothing was skipped, also if an earlier call had
    // filled them.
    memo->setVisible(!skipped.isEmpty());
    page->findChild<QLabel*>(QStringLiteral("LblSkipped"))->setVisible(!skipped.isEmpty());
}

// Shows a summary row for each side that was applied. Cancel becomes Close and, with Completed
// set, ends the dialog as accepted.
void TFormSyncDevice::DisplayFinishedOk() {
    CvGuard("FormSyncDevice.DisplayFinishedOk : ", [&] {
        ShowSkippedFiles(FinishedSyncOk);
        BtnCancel->setEnabled(true);
        ImgDone1->setVisible(ApplyToLocal);
        LblSync1->setVisible(ApplyToLocal);
        LblSummary1->setVisible(ApplyToLocal);
        ImgDone2->setVisible(ApplyToDevice);
        LblSync2->setVisible(ApplyToDevice);
        LblSummary2->setVisible(ApplyToDevice);
        // The summary arrives with one entry per line and is joined for the label, so "A\r\nB"
        // reads "A; B". A missing index gives an empty text.
        LblSummary1->setText(
            Sync->Local ? Sync->Local->MergeSummary().replace(QStringLiteral("\r\n"), QStringLiteral("; "))
                        : QString());
        LblSummary2->setText(
            Device.Index ? Device.Index->MergeSummary().replace(QStringLiteral("\r\n"), QStringLiteral("; "))
                         : QString());
        LblCompletedWithDevice->setText(Device.GetDescr());
        nbDeviceSync->setCurrentWidget(FinishedSyncOk);
        BtnGo->hide();
        BtnCancel->setText(QStringLiteral("Close"));
    });
}

// Reached straight from the computation, so Completed is still false: Close rejects the dialog and
// StartSyncDevice returns false.
void TFormSyncDevice::DisplayNoChangesNeeded() {
    CvGuard("FormSyncDevice.DisplayNoChangesNeeded : ", [&] {
        ShowSkippedFiles(NoChangesNeeded);
        nbDeviceSync->setCurrentWidget(NoChangesNeeded);
        BtnGo->hide();
        BtnCancel->setText(QStringLiteral("Close"));
        BtnCancel->setEnabled(true);
    });
}

// Completed is already set when this is displayed, so closing the page accepts the dialog although
// the sync failed.
void TFormSyncDevice::DisplayFinishedError(const QString& text) {
    CvGuard("FormSyncDevice.DisplayFinishedError : ", [&] {
        BtnCancel->setEnabled(true);
        MemoError->setPlainText(text);
        nbDeviceSync->setCurrentWidget(FinishedSyncError);
        BtnGo->hide();
        BtnCancel->setText(QStringLiteral("Close"));
    });
}

// One button with three meanings. During a run it only asks the engine to stop, and the result
// page follows when DoSync gets control back. After a run it accepts, and before one it rejects.
void TFormSyncDevice::BtnCancelClick() {
    CvGuard("FormSyncDevice.BtnCancelClick : ", [&] {
        if (Running) {
            Sync->Abort();
            return;
        }
        if (Completed) {
            accept();
        } else {
            reject();
        }
    });
}

void TFormSyncDevice::closeEvent(QCloseEvent* event) {
    if (Running) {
        // The run ends at the next picture and shows its result; the window stays meanwhile.
        Sync->Abort();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Makes the three link labels act like buttons on mouse release. The enabled tests keep a greyed
// label from acting, and the details labels go through click() so that label and button share one
// handler. A handled release is consumed; all else goes to the base class.
bool TFormSyncDevice::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == KeepLabel && KeepLabel->isEnabled()) {
            OnKeepDisplayPics();
            return true;
        }
        if (watched == LblLocalChgsDetails && LblLocalChgsDetails->isEnabled()) {
            btnLocalChgs->click();
            return true;
        }
        if (watched == LblDeviceDetails && LblDeviceDetails->isEnabled()) {
            btnDevChgs->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Only collects the answer: the result tells Continue from Cancel, and ConfirmSyncToPicDir reads
// the check box and stores it.
TFormWarnSyncToPicDir::TFormWarnSyncToPicDir(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Warning"));
    auto* v = new QVBoxLayout(this);
    auto* text = new QLabel(
        QStringLiteral("Syncing to a Picture Folder can be risky.  You must understand all the settings "
                       "and the implications before proceeding.   An incorrect sync may remove albums or "
                       "images from either location."),
        this);
    text->setWordWrap(true);
    v->addWidget(text);
    auto* ask = new QLabel(QStringLiteral("Are you sure you wish to sync to a picture folder ?"), this);
    ask->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(ask);
    cbDoNotShowAgain = new QCheckBox(QStringLiteral("Do not show warning again"), this);
    v->addWidget(cbDoNotShowAgain);
    auto* h = new QHBoxLayout;
    h->addStretch();
    BtnContinue = new QPushButton(QStringLiteral("Continue Sync"), this);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    connect(BtnContinue, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    h->addWidget(BtnContinue);
    h->addWidget(Button2);
    v->addLayout(h);
    resize(440, 180);
}

// Runs the whole dialog and returns once it is closed. True means it was accepted, which covers a
// finished run, a failed one and a request to import; it does not mean the sync succeeded.
// importRequested is written for both results and should be looked at first.
bool StartSyncDevice(TImageDev& device, TCvIndexFile& source, TCvIndexFile& local, bool& importRequested,
                     const std::function<void()>& afterMerge, QWidget* parent) {
    return CvGuard("SyncDevice.StartSyncDevice : ", [&] {
        TFormSyncDevice form(device, source, local, parent);
        // Set before exec, since the computation and the run both happen inside it.
        form.AfterMerge = afterMerge;
        form.setWindowTitle("Sync with device: " + device.GetDescr());
        // Replaces the general caption from BuildPages with the name of the device at hand.
        form.cbApplyDeviceChgs->setText(device.GetDescr());
        const bool ok = form.exec() == QDialog::Accepted;
        importRequested = form.ImportRequested;
        return ok;
    });
}

// Returns true when the sync may go on. The question is skipped only if preferences exist and have
// the warning switched off; without preferences it is asked each time.
bool ConfirmSyncToPicDir(QWidget* parent) {
    if (AmPrefs && !AmPrefs->WarnSyncToPicDir) {
        return true;
    }
    TFormWarnSyncToPicDir form(parent);
    // Cancel leaves before the check box is read, so the warning can be switched off only together
    // with Continue.
    if (form.exec() != QDialog::Accepted) {
        return false;
    }
    if (form.cbDoNotShowAgain->isChecked() && AmPrefs) {
        AmPrefs->WarnSyncToPicDir = false;
        AmPrefs->SaveIfWritable();
    }
    return true;
}
