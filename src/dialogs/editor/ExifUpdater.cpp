#include "dialogs/editor/ExifUpdater.h"

#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/OrderedWork.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "dialogs/DialogServices.h"
#include "dialogs/viewer/ImageWindowServices.h"
#include "dialogs/viewer/ReadOnlyWarning.h"
#include "imaging/PictMetadata.h"
#include "platform/files/SafeFileReplace.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <thread>

namespace {

QWidget* WhiteBand(const QStringList& lines, bool firstBold) {
    auto* band = new QWidget;
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, Qt::white);
    band->setPalette(pal);
    auto* layout = new QVBoxLayout(band);
    for (int i = 0; i < lines.size(); ++i) {
        auto* label = new QLabel(lines[i]);
        if (i == 0 && firstBold) {
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
        }
        layout->addWidget(label);
    }
    return band;
}

// What a worker made of one picture: the rewritten file waiting beside it, or the failure.
struct TMetadataOutcome {
    TPreparedMetadataWrite Prepared;
    QString Error;
};

// One picture on its way.
struct TMetadataJob {
    TPict* Pict = nullptr;
    QString File;
    // Its question is asked at its turn; its work starts only then.
    bool ReadOnly = false;
    // A failure before the work started.
    QString Error;
};

// Rewrites run at once, each in a slot of its own.
using TWorkSlots = std::counting_semaphore<64>;

// The worker's part over a copy of the record, taken now on this thread; never raises.
std::function<TMetadataOutcome()> MetadataWork(const TPict& pict, const TPicSettings* settings,
                                               const QString& backup, TWorkSlots* slots) {
    auto copy = std::make_shared<TPict>();
    copy->AssignFields(pict);
    return [copy, settings, backup, slots] {
        TMetadataOutcome outcome;
        slots->acquire();
        try {
            // The file is synced with its batch, the folders once at the end of the run.
            PrepareMetadataWrite(*copy, *settings, backup, outcome.Prepared, 0, TMetadataSync::Started);
        } catch (const std::exception& e) {
            outcome.Error = ExceptionMessage(e);
        }
        slots->release();
        return outcome;
    };
}

// Drops files put in place on a thread of its own: the last reference to one removes the picture's
// old file, whose blocks take milliseconds to free, too long for the window's thread.
class TDropBehind {
public:
    TDropBehind() : FThread([this] { Run(); }) {}
    ~TDropBehind() {
        {
            std::lock_guard lock(FLock);
            FStop = true;
        }
        FWake.notify_one();
        FThread.join();
    }
    TDropBehind(const TDropBehind&) = delete;
    TDropBehind& operator=(const TDropBehind&) = delete;

    void Drop(std::shared_ptr<SafeFileReplace> replaced) {
        {
            std::lock_guard lock(FLock);
            FItems.push_back(std::move(replaced));
        }
        FWake.notify_one();
    }

private:
    void Run() {
        std::unique_lock lock(FLock);
        for (;;) {
            FWake.wait(lock, [this] { return FStop || !FItems.empty(); });
            if (FItems.empty()) {
                return;
            }
            std::deque<std::shared_ptr<SafeFileReplace>> items;
            items.swap(FItems);
            lock.unlock();
            items.clear();
            lock.lock();
        }
    }

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::shared_ptr<SafeFileReplace>> FItems;
    bool FStop = false;
    std::thread FThread;
};

void ProcessEvents() {
    QApplication::processEvents();
}

// A picture taken back from the workers, in list order.
struct TTakenFile {
    TMetadataJob Job;
    std::optional<TMetadataOutcome> Outcome;
};

// Puts the taken files in place in batches: the rewritten files of a batch are synced together
// (one flush of the file system instead of one for each file) on a thread of their own while the
// next batch fills and the workers go on, then each is put in place in list order. An old file
// stays until its new one is on disk.
class TBatchedPutInPlace {
public:
    using TFinish = std::function<void(TTakenFile&)>;
    explicit TBatchedPutInPlace(TFinish finish) : FFinish(std::move(finish)) {}

    std::size_t Filling() const { return FFilling.size(); }
    void Add(TTakenFile file) { FFilling.push_back(std::move(file)); }

    // The filling batch starts its sync; the batch synced before it goes in place first.
    void Close() {
        FinishSynced();
        FSyncing.swap(FFilling);
        std::vector<SafeFileReplace*> files;
        for (TTakenFile& taken : FSyncing) {
            if (taken.Outcome && taken.Outcome->Error.isEmpty() && taken.Outcome->Prepared.Changed) {
                files.push_back(taken.Outcome->Prepared.Prepared.get());
            }
        }
        if (!files.empty()) {
            FSync = std::async(std::launch::async,
                               [files = std::move(files)] { SafeFileReplace::SyncReplacements(files); });
        }
    }
    // Every file taken goes in place.
    void Flush() {
        Close();
        FinishSynced();
    }

private:
    void FinishSynced() {
        if (FSync.valid()) {
            while (FSync.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready) {
                ProcessEvents();
            }
            FSync.get();
        }
        for (TTakenFile& taken : FSyncing) {
            FFinish(taken);
        }
        FSyncing.clear();
    }

    TFinish FFinish;
    std::vector<TTakenFile> FFilling;
    std::vector<TTakenFile> FSyncing;
    // Declared after the files it syncs: it goes first, and its end waits for the sync.
    std::future<void> FSync;
};

// Enough files for one flush to pay, few enough that the first ones are soon in place.
constexpr std::size_t kFilesPerSync = 32;

} // namespace

void UpdateEXIFImages() {
    PlainGuard("UpdateEXIFImages: ", [&] {
        TFormExifUpdater form(QApplication::activeWindow());
        form.exec();
    });
}

TFormExifUpdater::TFormExifUpdater(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("EXIF/IPTC Updater"));
    setObjectName(QStringLiteral("FormExifUpdater"));
    auto* layout = new QVBoxLayout(this);
    Pages = new QStackedWidget;
    layout->addWidget(Pages);
    BuildOptionsPage();
    BuildProgressPage();
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    BtnGo = new QPushButton(QStringLiteral("Go"));
    BtnGo->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    row->addWidget(BtnGo);
    row->addWidget(BtnCancel);
    layout->addLayout(row);
    connect(BtnGo, &QPushButton::clicked, this, [this] {
        try {
            BtnGoClick();
        } catch (const std::exception& e) {
            ShowDialogError(ExceptionMessage(e));
        }
    });
    connect(BtnCancel, &QPushButton::clicked, this, [this] {
        try {
            BtnCancelClick();
        } catch (const std::exception& e) {
            ShowDialogError(ExceptionMessage(e));
        }
    });
}

void TFormExifUpdater::BuildOptionsPage() {
    pgOptions = new QWidget;
    auto* layout = new QVBoxLayout(pgOptions);
    layout->addWidget(WhiteBand({"Update metadata", "This feature allows you to update the metadata",
                                 "within your images using a lossless update.",
                                 "Note: This may cause extra Tidewell uploads."},
                                true));
    auto* options = new QGroupBox(QStringLiteral("Options"));
    auto* grid = new QGridLayout(options);
    const auto box = [&](const QString& caption, bool checked, int r, int c) {
        auto* b = new QCheckBox(caption);
        b->setChecked(checked);
        grid->addWidget(b, r, c);
        return b;
    };
    cbUpdateCaption = box("Update caption", true, 0, 0);
    cbUpdateDate = box("Update date", true, 1, 0);
    cbCreateBackupFiles = box("Create backup files", true, 2, 0);
    // The writer always keeps the first backup of a file it changes.
    cbCreateBackupFiles->setEnabled(false);
    cbUpdateKeywords = box("Update keywords", false, 3, 0);
    cbUpdateRatings = box("Update rating", false, 0, 1);
    cbUpdateAuthor = box("Update author", false, 1, 1);
    cbUpdateComment = box("Update comment", false, 2, 1);
    cbUpdateCopyright = box("Update copyright", false, 3, 1);
    layout->addWidget(options);
    auto* images = new QGroupBox(QStringLiteral("Images to update"));
    auto* column = new QVBoxLayout(images);
    rbAllImages = new QRadioButton(QStringLiteral("All images in Watch Folders"));
    rbSelected = new QRadioButton(QStringLiteral("Selected images"));
    rbSelected->setChecked(true);
    rbAllDisplayed = new QRadioButton(QStringLiteral("All displayed images"));
    for (QRadioButton* r : {rbAllImages, rbSelected, rbAllDisplayed}) {
        column->addWidget(r);
    }
    layout->addWidget(images);
    Pages->addWidget(pgOptions);
}

void TFormExifUpdater::BuildProgressPage() {
    pgProgress = new QWidget;
    auto* layout = new QVBoxLayout(pgProgress);
    auto* band = WhiteBand({"Progress"}, true);
    Label6 = new QLabel(QStringLiteral("Your images are being updated.  Please wait."));
    band->layout()->addWidget(Label6);
    layout->addWidget(band);
    LblProgress = new QLabel(QStringLiteral("Updating"));
    LblProgressFname = new QLabel;
    pbProgress = new QProgressBar;
    LblProgress3 = new QLabel;
    LblProgress3->setCursor(Qt::PointingHandCursor);
    LblProgress3->hide();
    connect(LblProgress3, &QLabel::linkActivated, this, [this] {
        try {
            LblProgress3Click();
        } catch (const std::exception& e) {
            ShowDialogError(ExceptionMessage(e));
        }
    });
    for (QWidget* w : {static_cast<QWidget*>(LblProgress), static_cast<QWidget*>(LblProgressFname),
                       static_cast<QWidget*>(pbProgress), static_cast<QWidget*>(LblProgress3)}) {
        layout->addWidget(w);
    }
    layout->addStretch(1);
    Pages->addWidget(pgProgress);
}

bool TFormExifUpdater::IsImageOkToUpdate(const TPict& pict) {
    return CvGuard("FormExifUpdater.IsImageOkToUpdate: ", [&] {
        return pict.Data.deleted == 0 && pict.IsValidImage() && pict.FOnline &&
               IsJpegOrTiffFile(pict.FileName());
    });
}

void TFormExifUpdater::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous() && !FRunning) {
        try {
            FormShow();
        } catch (const std::exception& e) {
            ShowDialogError(ExceptionMessage(e));
        }
    }
}

void TFormExifUpdater::FormShow() {
    PlainGuard("FormExifUpdater.FormShow: ", [&] {
        if (PicSettings) {
            FSettings.Assign(*PicSettings);
        }
        cbUpdateCaption->setChecked(FSettings.psExportCaptions);
        cbUpdateComment->setChecked(FSettings.psExportComments);
        cbUpdateAuthor->setChecked(FSettings.psExportAuthor);
        cbUpdateDate->setChecked(FSettings.psExportDates);
        cbUpdateKeywords->setChecked(FSettings.psExportKeywords);
        cbUpdateRatings->setChecked(FSettings.psExportRatings);
        cbUpdateCopyright->setChecked(FSettings.psExportCopyright);
        const TImageWindowServices& services = ImageWindowServices();
        FSelectedCount = FDisplayedCount = FAllCount = 0;
        if (services.CurrentSelection) {
            for (const TPict* pict : services.CurrentSelection()) {
                FSelectedCount += pict && IsImageOkToUpdate(*pict) ? 1 : 0;
            }
        }
        if (TCvIndexFile* index = services.CurrentIndex ? services.CurrentIndex() : nullptr) {
            const TPictList& list = index->GetPictList();
            for (int i = 0; i < list.FilteredCount(); ++i) {
                FDisplayedCount += IsImageOkToUpdate(*list.GetFilteredPict(i)) ? 1 : 0;
            }
        }
        if (TCvIndexFile* index = ImageLibraryIndex()) {
            const TPictList& list = index->GetPictList();
            for (int i = 0; i < list.Count(); ++i) {
                FAllCount += IsImageOkToUpdate(*list.GetPict(i)) ? 1 : 0;
            }
        }
        Pages->setCurrentWidget(pgOptions);
        rbAllImages->setText("All images in watch folders  (" + QString::number(FAllCount) + " pictures)");
        rbAllDisplayed->setText("All displayed images (" + QString::number(FDisplayedCount) + " pictures)");
        if (FSelectedCount > 0) {
            rbSelected->setText("Selected images  (" + QString::number(FSelectedCount) + " pictures)");
        } else {
            rbSelected->setEnabled(false);
            rbAllDisplayed->setChecked(true);
        }
    });
}

std::vector<TPict*> TFormExifUpdater::PicturesToWalk(int& maximum) const {
    std::vector<TPict*> picts;
    const TImageWindowServices& services = ImageWindowServices();
    if (rbSelected->isChecked()) {
        maximum = FSelectedCount;
        if (services.CurrentSelection) {
            picts = services.CurrentSelection();
        }
    } else {
        const bool all = rbAllImages->isChecked();
        maximum = all ? FAllCount : FDisplayedCount;
        TCvIndexFile* index =
            all ? ImageLibraryIndex() : (services.CurrentIndex ? services.CurrentIndex() : nullptr);
        if (index) {
            const TPictList& list = index->GetPictList();
            const int count = all ? list.Count() : list.FilteredCount();
            for (int i = 0; i < count; ++i) {
                picts.push_back(all ? list.GetPict(i) : list.GetFilteredPict(i));
            }
        }
    }
    return picts;
}

void TFormExifUpdater::BtnGoClick() {
    PlainGuard("FormExifUpdater.BtnGoClick: ", [&] {
        const QCheckBox* fields[] = {cbUpdateCaption, cbUpdateDate,   cbUpdateKeywords, cbUpdateRatings,
                                     cbUpdateComment, cbUpdateAuthor, cbUpdateCopyright};
        if (std::none_of(std::begin(fields), std::end(fields),
                         [](const QCheckBox* b) { return b->isChecked(); })) {
            DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                         QStringLiteral("You must update at least one field."), true, false);
            return;
        }
        FShowErrors = FAsk = FUpdateReadOnly = true;
        StopImageBackgroundWork();
        FSettings.psExportCaptions = cbUpdateCaption->isChecked();
        FSettings.psExportDates = cbUpdateDate->isChecked();
        FSettings.psExportKeywords = cbUpdateKeywords->isChecked();
        FSettings.psExportRatings = cbUpdateRatings->isChecked();
        FSettings.psExportComments = cbUpdateComment->isChecked();
        FSettings.psExportAuthor = cbUpdateAuthor->isChecked();
        FSettings.psExportCopyright = cbUpdateCopyright->isChecked();
        // The watch folders are rescanned at the end even when a failure cuts the run short.
        struct TRescan {
            ~TRescan() {
                try {
                    RescanAfterImageWork();
                } catch (const std::exception& e) {
                    // The next periodic scan brings the files' changes in; nothing is lost.
                    qWarning("FormExifUpdater rescan: %s", e.what());
                }
            }
        } rescan;
        Pages->setCurrentWidget(pgProgress);
        BtnGo->setEnabled(false);
        FCancel = false;
        FRunning = true;
        FProcessed = FUpdatedCount = 0;
        const std::vector<TPict*> picts = PicturesToWalk(FMaximum);
        pbProgress->setRange(0, std::max(1, FMaximum));
        UpdateImages(picts);
        pbProgress->hide();
        LblProgress->hide();
        LblProgress3->show();
        LblProgressFname->setText("Finished processing " + QString::number(FProcessed) + " images.");
        if (FUpdatedCount > 0) {
            LblProgress3->setText("<a href=\"#\" style=\"color: blue\">Updated " +
                                  QString::number(FUpdatedCount) + "</a>");
        } else {
            LblProgress3->setText(QStringLiteral("None were updated."));
            LblProgress3->setCursor(Qt::ArrowCursor);
        }
        Label6->setText(QStringLiteral("Finished update."));
        FRunning = false;
        BtnCancel->setText(QStringLiteral("Close"));
        BtnCancel->setFocus();
        if (ImageWindowServices().HasCurrentView && ImageWindowServices().HasCurrentView() &&
            ImageWindowServices().CurrentSelectedPicsChanged) {
            ImageWindowServices().CurrentSelectedPicsChanged();
        }
    });
}

void TFormExifUpdater::UpdateImages(const std::vector<TPict*>& picts) {
    TCvIndexFile* index = ImageLibraryIndex();
    // Up to Parallelism files are rewritten at once, and as many more wait their turn ahead, so
    // that the workers stay busy while this thread puts the oldest files in place. The slots and
    // the dropper outlive the queue, whose end waits for the work still running.
    const int parallel = std::max(1, Parallelism);
    TWorkSlots slots(std::min(parallel, 64));
    TDropBehind dropped;
    const auto work = [&](TMetadataJob& job) -> std::function<TMetadataOutcome()> {
        try {
            return MetadataWork(*job.Pict, &FSettings,
                                index ? index->GetPicBackupFilename(job.Pict) : QString(), &slots);
        } catch (const std::exception& e) {
            job.Error = ExceptionMessage(e);
            return {};
        }
    };
    // The renames of the run last once their folders are synced: once each, before the run ends.
    FolderSyncs folders;
    TBatchedPutInPlace batches([&](TTakenFile& taken) {
        TMetadataJob& job = taken.Job;
        std::optional<TMetadataOutcome>& outcome = taken.Outcome;
        if (FCancel) {
            // Cancelled before its turn: the file stays as it was; a backup made is the record's.
            if (outcome) {
                NoteMetadataBackup(*job.Pict, outcome->Prepared);
            }
            return;
        }
        PlainGuard("FormExifUpdater.UpdateImage: ", [&] {
            ++FProcessed;
            LblProgressFname->setText(job.File);
            if (outcome && outcome->Error.isEmpty() && job.Error.isEmpty()) {
                try {
                    // Syncs only a file its batch could not.
                    SyncMetadataWrite(*job.Pict, outcome->Prepared);
                } catch (const std::exception& e) {
                    outcome->Error = ExceptionMessage(e);
                }
            }
            const QString error = !job.Error.isEmpty() ? job.Error : outcome ? outcome->Error : QString();
            if (FinishImage(*job.Pict, job.File, outcome ? &outcome->Prepared : nullptr, error)) {
                folders.Add(outcome->Prepared.Prepared->TargetPath());
            }
            if (outcome && outcome->Prepared.Prepared) {
                dropped.Drop(std::move(outcome->Prepared.Prepared));
            }
        });
    });
    TOrderedWork<TMetadataJob, TMetadataOutcome> queue(2 * parallel);
    std::size_t next = 0;
    // A read-only file waits for its question; nothing after it starts before the answer, so a
    // Cancel leaves every later file as it was.
    bool held = false;
    const auto dispatch = [&] {
        while (!held && queue.HasRoom() && next < picts.size()) {
            TPict* pict = picts[next++];
            if (!pict || !IsImageOkToUpdate(*pict)) {
                continue;
            }
            TMetadataJob job;
            job.Pict = pict;
            job.File = StoredPathToOsPath(pict->FileName());
            std::function<TMetadataOutcome()> run;
            if (FileAccess().IsReadOnly(job.File)) {
                job.ReadOnly = held = true;
            } else {
                run = work(job);
            }
            queue.Push(std::move(job), std::move(run));
        }
    };
    const auto takeReadOnly = [&] {
        auto [job, outcome] = queue.TakeFront(WaitForWindowEvents);
        held = false;
        if (!MayUpdateReadOnly(job.File)) {
            ++FProcessed; // left as it is
            return;
        }
        if (std::function<TMetadataOutcome()> run = work(job)) {
            TOrderedWork<TMetadataJob, TMetadataOutcome> alone(1);
            alone.Push(job, std::move(run));
            outcome = alone.TakeFront(WaitForWindowEvents).second;
        }
        batches.Add({std::move(job), std::move(outcome)});
        batches.Flush();
    };
    // A batch closes when it is full or when no work is left ahead of it (the end, or a question):
    // the workers never wait for a batch, nor a batch for work that cannot come.
    while (!FCancel) {
        dispatch();
        if (queue.Empty()) {
            break;
        }
        if (queue.Front().ReadOnly) {
            // Its question comes at its turn, after every file before it is in place.
            batches.Flush();
            if (!FCancel) {
                PlainGuard("FormExifUpdater.UpdateImage: ", takeReadOnly);
            }
            continue;
        }
        if (batches.Filling() >= kFilesPerSync) {
            batches.Close();
        }
        DrawIfDue();
        auto [job, outcome] = queue.TakeFront(WaitForWindowEvents);
        // The next file starts before this one is put in place, so that the workers stay busy.
        if (!FCancel) {
            dispatch();
        }
        batches.Add({std::move(job), std::move(outcome)});
    }
    batches.Flush();

    // Files being rewritten ahead finish, and are dropped unchanged in place; a backup one of
    // them made is still the record's.
    while (!queue.Empty()) {
        auto [job, outcome] = queue.TakeFront(WaitForWindowEvents);
        if (outcome) {
            NoteMetadataBackup(*job.Pict, outcome->Prepared);
        }
    }
}

bool TFormExifUpdater::MayUpdateReadOnly(const QString& file) {
    if (FUpdateReadOnly && FAsk) {
        const int answer = AskReadOnly ? AskReadOnly("Update read-only image ?", "Update")
                                       : AskReadOnlyAction("Update read-only image ?", "Update");
        if (answer == roSkip) {
            FUpdateReadOnly = false;
        } else if (answer == roAction) {
            FAsk = false;
        } else {
            FCancel = true;
            return false;
        }
    }
    if (!FUpdateReadOnly) {
        return false;
    }
    FileAccess().ClearReadOnly(file);
    return true;
}

bool TFormExifUpdater::FinishImage(TPict& pict, const QString& file, TPreparedMetadataWrite* prepared,
                                   const QString& error) {
    bool updated = false;
    QString message = error;
    if (message.isEmpty() && prepared) {
        try {
            updated = CommitMetadataWrite(pict, *prepared);
        } catch (const std::exception& e) {
            message = ExceptionMessage(e);
        }
    } else {
        // As a write-back that failed leaves it: the request stays, the record counts as changed.
        pict.exif_save_dt = pict.GetLocalModDate();
        pict.SetModified(true);
        if (prepared) {
            NoteMetadataBackup(pict, *prepared);
        }
    }
    if (!message.isEmpty()) {
        updated = false;
        if (FShowErrors) {
            const TYesNoCancel answer = DialogPrompter().AskYesNoCancel(
                QStringLiteral("Error"),
                "Error updating EXIF: \r\n" + message + "\r\nDo you want to continue to show errors ?");
            if (answer == ynNo) {
                FShowErrors = false;
            } else if (answer == ynCancel) {
                return false;
            }
        }
    }
    if (updated) {
        FUpdated << file;
        ++FUpdatedCount;
    }
    LblProgress->setText("Processed " + QString::number(FProcessed) + " of " + QString::number(FMaximum) +
                         "  (" + QString::number(FUpdatedCount) + " updated)");
    pbProgress->setValue(FProcessed);
    DrawIfDue();
    return updated;
}

void TFormExifUpdater::DrawIfDue() {
    if (!FLastDraw.isValid() || FLastDraw.elapsed() >= kDrawMs) {
        ProcessEvents();
        FLastDraw.start();
    }
}

void TFormExifUpdater::BtnCancelClick() {
    PlainGuard("FormExifUpdater.BtnCancelClick: ", [&] {
        if (FRunning) {
            FCancel = true;
        } else {
            done(QDialog::Rejected);
        }
    });
}

void TFormExifUpdater::reject() {
    // Esc and the window's close button while the run goes on stop it like Cancel.
    BtnCancelClick();
}

void TFormExifUpdater::LblProgress3Click() {
    PlainGuard("FormExifUpdater.LblProgress3Click: ", [&] {
        QString text;
        for (const QString& name : FUpdated) {
            text += name + "\r\n";
        }
        QGuiApplication::clipboard()->setText(text);
        DialogPrompter().ShowMessage(QStringLiteral("Copied"),
                                     QStringLiteral("The list of updated files was placed in the clipboard."),
                                     false, false);
    });
}
