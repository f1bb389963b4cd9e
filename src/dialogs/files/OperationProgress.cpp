/*
 * Runs a bulk image job from a modal dialog: showing it starts a one-shot timer, and the timer
 * calls DoOperations, which stays on the window's thread until the run ends. There a dispatch step
 * prepares each picture (target name, backup name) and queues its pixel work, while the main loop
 * takes results back in list order, commits them and counts them. The button sets FCancel, which
 * the loop reads between steps. After the loop, the queue is emptied before the summary is shown.
 */
#include "dialogs/files/OperationProgress.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/OrderedWork.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "dialogs/DialogServices.h"
#include "platform/files/SafeFileReplace.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One picture on its way: its job and target.
struct TInFlight {
    TPict* Pict = nullptr;
    TBulkPicJob Job;
    QString Target;
    QString Error; // a failure before the work started (the backup)
};

} // namespace

void ShowOperationProgress(const std::vector<TPict*>& pictures, const TBulkImageOptions& options,
                           TCvIndexFile* index) {
    TFormOperationProgress form(pictures, options, index, QApplication::activeWindow());
    form.exec();
}

TFormOperationProgress::TFormOperationProgress(const std::vector<TPict*>& pictures,
                                               const TBulkImageOptions& options, TCvIndexFile* index,
                                               QWidget* parent)
    : QDialog(parent), FPictures(pictures), FOptions(options), FIndex(index) {
    setWindowTitle(QStringLiteral("Image operation progress"));
    setObjectName(QStringLiteral("FormOperationProgress"));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Please wait while the operation(s) are performed."));
    layout->addWidget(Label1);
    ProgressBar = new QProgressBar;
    ProgressBar->setRange(0, int(FPictures.size()));
    layout->addWidget(ProgressBar);
    LblStatus = new QLabel;
    LblStatus->setMinimumWidth(380);
    layout->addWidget(LblStatus);
    Button1 = new QPushButton(QStringLiteral("Cancel"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(Button1);
    layout->addLayout(row);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    Timer = new QTimer(this);
    // The 50 ms let showEvent return and the window appear before DoOperations occupies this
    // thread.
    Timer->setSingleShot(true);
    Timer->setInterval(50);
    connect(Timer, &QTimer::timeout, this, [this] {
        try {
            DoOperations();
        } catch (const std::exception& e) {
            ShowDialogError(ExceptionMessage(e));
        }
    });
}

void TFormOperationProgress::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, for example after minimising, and
    // must not start the pictures a second time.
    if (!event->spontaneous() && !FRunning) {
        FCancel = false;
        Timer->start();
    }
}

void TFormOperationProgress::Button1Click() {
    // During a run the loop sees the flag at its next check. done() hides the window at once, but
    // exec() returns only after DoOperations, which runs inside its event loop, so the form
    // outlives the run.
    FCancel = true;
    done(QDialog::Rejected);
}

void TFormOperationProgress::DoOperations() {
    PlainGuard("FormOperationProgress.DoOperations: ", [&] {
        FRunning = true;
        // Clears FRunning on each way out, also when an exception passes. Declared first, it is
        // destroyed after the queue.
        struct TEnd {
            bool& Running;
            ~TEnd() { Running = false; }
        } end{FRunning};
        // Names are chosen ahead of the commits, so a target given to an earlier picture may not
        // be on disk yet. The set tells BulkTargetName about it.
        QSet<QString> reserved;
        // The renames of the run last once their folders are synced: each folder once, when the
        // run ends, however it ends.
        FolderSyncs folders;
        // The record learns of its backup on this thread, as the backup routine of the picture
        // does it; also for a picture whose new file is dropped by Cancel or a stop.
        const auto noteBackup = [](const TInFlight& item, const TBulkPicResult& result) {
            if (!item.Job.BackupFile.isEmpty()) {
                item.Pict->SavePreCrc();
            }
            if (result.BackupMade) {
                item.Pict->SetOrigExt(ExtractFileExt(item.Pict->FileName()));
                item.Pict->MarkModified();
            }
        };
        TOrderedWork<TInFlight, TBulkPicResult> queue(Parallelism);
        std::size_t next = 0;
        const auto dispatch = [&] {
            // next runs ahead of the main loop's i. With ten pictures and a limit of 4, the first
            // call queues 0 to 3; after picture 0 is taken, the second call adds picture 4.
            while (queue.HasRoom() && next < FPictures.size()) {
                TPict* pict = FPictures[next++];
                TInFlight item;
                std::function<TBulkPicResult()> work;
                item.Pict = pict;
                item.Job.FileName = StoredPathToOsPath(pict->FileName());
                item.Job.Editable = pict->IsEditable();
                // A failure here is kept in the item, which is queued with empty work. That way it
                // keeps its place and is reported when its turn comes.
                try {
                    item.Target = BulkTargetName(FOptions, item.Job, reserved);
                    reserved.insert(item.Target);
                    // The worker copies the unchanged file there before it can change; an existing
                    // copy stays.
                    if (FOptions.Overwrite && FIndex) {
                        // A file reached through a link to elsewhere is read, never replaced.
                        if (const QString refusal = FIndex->RewriteRefusal(item.Job.FileName);
                            !refusal.isEmpty()) {
                            throw ECvPlainError("not replaced: " + refusal);
                        }
                        item.Job.BackupFile = StoredPathToOsPath(FIndex->GetRequiredPicBackupFilename(*pict));
                    }
                    // Captured by value: the worker gets its own copies and touches neither the
                    // dialog nor the TPict, and item can be moved away below.
                    work = [options = FOptions, job = item.Job, target = item.Target] {
                        return RunBulkPicWork(options, job, target);
                    };
                } catch (const std::exception& e) {
                    item.Error = ExceptionMessage(e);
                }
                queue.Push(std::move(item), std::move(work));
            }
        };
        for (std::size_t i = 0; i < FPictures.size() && !FCancel; ++i) {
            dispatch();
            ProgressBar->setValue(int(i));
            LblStatus->setText("Processing: " +
                               ExtractFileName(StoredPathToOsPath(FPictures[i]->FileName())));
            QApplication::processEvents();
            // The front item belongs to FPictures[i], because dispatch pushes exactly one item per
            // picture in list order. finished is empty when the item had no work.
            auto [item, finished] = queue.TakeFront(WaitForWindowEvents);
            if (finished) {
                noteBackup(item, *finished);
            }
            // Cancel may have been clicked during the wait. The result is then dropped uncommitted
            // and counts neither as a success nor as an error.
            if (FCancel) {
                break;
            }
            QString text;
            if (!item.Error.isEmpty()) {
                text = "Error updating image: " + item.Job.FileName + "  (" + item.Error + ")";
            } else {
                // finished holds a value here: an empty item.Error means that the work was made
                // and queued.
                TBulkPicResult result = std::move(*finished);
                if (!result.Error.isEmpty()) {
                    text = "Error updating image: " + item.Job.FileName + "  (" + result.Error + ")";
                } else if (!result.Saved) {
                    text = "Unable to save image: " + item.Job.FileName;
                } else {
                    try {
                        CommitBulkPicResult(result, item.Job, item.Target);
                        folders.Add(item.Target);
                    } catch (const std::exception& e) {
                        text =
                            "Error updating image: " + item.Job.FileName + "  (" + ExceptionMessage(e) + ")";
                    }
                }
            }
            if (text.isEmpty()) {
                ++FSuccesses;
                continue;
            }
            ++FErrors;
            // A refusal leaves the loop without setting FCancel, so the summary still appears. If
            // the third of ten pictures fails and the user stops, it reports 2 saved and 1 with
            // errors.
            if (!DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                              text + "\r\nContinue with other images ?", true, true)) {
                break;
            }
        }
        // Pictures already being worked on finish (a write is never cut short); their new files go,
        // the backups they made stay and are the records'.
        while (!queue.Empty()) {
            auto [item, finished] = queue.TakeFront(WaitForWindowEvents);
            if (finished) {
                noteBackup(item, *finished);
            }
        }
        // Tested after the draining, since a click can also arrive during that wait.
        if (FCancel) {
            done(QDialog::Rejected);
            return;
        }
        ProgressBar->setValue(ProgressBar->maximum());
        ProgressBar->hide();
        Label1->hide();
        QString summary =
            "Finished processing. \r\n" + QString::number(FSuccesses) + " image(s) successfully saved.";
        if (FErrors > 0) {
            summary += "\r\n" + QString::number(FErrors) + " image(s) had errors.";
        }
        LblStatus->setText(summary);
        Button1->setText(QStringLiteral("Close"));
    });
}
