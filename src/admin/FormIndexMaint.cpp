/*
 * Lists maintenance tasks as check boxes, runs the ticked ones on the open index and shows what
 * they did on a second tab. The constructor builds the controls, then SetupStats counts the
 * pictures and deletion records that decide captions and which boxes can be used. SetupEnabled
 * keeps the dependent boxes in step with the boxes they hang on. Go calls Run, which works through
 * the tasks in a fixed order and collects log lines, and then has the host save and refresh, even
 * when a task failed. Ran carries the outcome to Close, which turns it into the dialog's result.
 */
#include "admin/FormIndexMaint.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
QCheckBox* AddBox(QVBoxLayout* layout, const QString& caption) {
    auto* box = new QCheckBox(caption);
    layout->addWidget(box);
    return box;
}

// The id of this computer's folder without a path: its pictures lie outside every watch folder.
QString PathlessFolderId(const TCvIndexFile& index) {
    // Takes the first live folder of this host with an empty path. An empty result means there is
    // none, and callers must test for that before comparing ids.
    const TPicDirs& dirs = index.GetPicDirs();
    for (int i = 0; i < dirs.GetCount(); ++i) {
        const TPicDir* dir = dirs.GetPicDir(i);
        if (dir->IsForThisHost() && !dir->IsDeleted() && dir->FPath.isEmpty()) {
            return dir->FPicDirId;
        }
    }
    return {};
}
} // namespace

TFormIndexMaint::TFormIndexMaint(TIndexMaintHost& host, QWidget* parent) : QDialog(parent), FHost(host) {
    setObjectName(QStringLiteral("FormIndexMaint"));
    setWindowTitle(QStringLiteral("Index Maintenance"));
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget;
    auto* tasks = new QWidget;
    auto* tasksLayout = new QVBoxLayout(tasks);

    auto* database = new QGroupBox(QStringLiteral("Database tasks"));
    auto* dbLayout = new QVBoxLayout(database);
    cbRebuildThumbnails = AddBox(dbLayout, QStringLiteral("Rebuild all thumbnails (can take a while)"));
    cbVacuum = AddBox(dbLayout, QStringLiteral("Free up unused space (vacuum...can require a lot of time)"));
    cbRemoveEmptyBatches = AddBox(dbLayout, QStringLiteral("Remove empty batches"));
    tasksLayout->addWidget(database);

    auto* web = new QGroupBox(QStringLiteral("Tidewell Tasks"));
    auto* webLayout = new QVBoxLayout(web);
    cbRemDelObjects = AddBox(webLayout, QStringLiteral("Remove deletion action history"));
    cbResetMod = AddBox(webLayout, QStringLiteral("Reset modification timestamps"));
    // Both buttons end up with the same group box as parent, which makes Qt treat them as
    // exclusive; no QButtonGroup is needed.
    rbSetPCMaster = new QRadioButton(QStringLiteral("Set PC = master  (ModDt = now)"));
    rbSetWebMaster = new QRadioButton(QStringLiteral("Set Web = master  (ModDt = Never)"));
    rbSetPCMaster->setChecked(true);
    auto* radios = new QVBoxLayout;
    radios->setContentsMargins(24, 0, 0, 0);
    radios->addWidget(rbSetPCMaster);
    radios->addWidget(rbSetWebMaster);
    webLayout->addLayout(radios);
    tasksLayout->addWidget(web);

    auto* folder = new QGroupBox(QStringLiteral("Current Picture Folder"));
    auto* folderLayout = new QVBoxLayout(folder);
    cbRemoveDelPics = AddBox(folderLayout, QStringLiteral("Compress index file (Remove deleted entries)"));
    cbRemoveArchivedImages = AddBox(folderLayout, QStringLiteral("Remove archived, removed entries"));
    cbRemovePicsOutside = AddBox(folderLayout, QStringLiteral("Remove non-watch folder entries"));
    for (QCheckBox* indented : {cbRemoveArchivedImages, cbRemovePicsOutside}) {
        indented->setStyleSheet(QStringLiteral("margin-left: 20px"));
    }
    cbCheckIntegrity = AddBox(folderLayout, QStringLiteral("Check album integrity"));
    cbRetryErrors = AddBox(folderLayout, QStringLiteral("Retry errored pictures (rescan)"));
    cbAutoKeywords = AddBox(folderLayout, QStringLiteral("Add missing auto-keywords"));
    cbResequenceAlbums = AddBox(folderLayout, QStringLiteral("Renumber pictures in manually sorted albums"));
    tasksLayout->addWidget(folder);
    PageControl1->addTab(tasks, QStringLiteral("Tasks"));

    MemoStatus = new QPlainTextEdit;
    MemoStatus->setReadOnly(true);
    // Results must stay the second tab: BtnGoClick brings it forward by index 1.
    PageControl1->addTab(MemoStatus, QStringLiteral("Results"));
    layout->addWidget(PageControl1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnGo = new QPushButton(QStringLiteral("Go"));
    BtnGo->setDefault(true);
    BtnClose = new QPushButton(QStringLiteral("Close"));
    buttons->addWidget(BtnGo);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);

    // These four tasks are ticked from the start. The compress box is left out because SetupStats
    // ticks it by the number of deleted entries.
    cbRemoveEmptyBatches->setChecked(true);
    cbCheckIntegrity->setChecked(true);
    cbRetryErrors->setChecked(true);
    cbAutoKeywords->setChecked(true);
    // Connected before SetupStats runs, so the ticks it sets already pass through SetupEnabled.
    connect(cbResetMod, &QCheckBox::toggled, this, [this] { SetupEnabled(); });
    connect(cbRemoveDelPics, &QCheckBox::toggled, this, [this] { SetupEnabled(); });
    connect(BtnGo, &QPushButton::clicked, this, [this] { BtnGoClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { BtnCloseClick(); });
    SetupStats();
}

// Makes one pass over the pictures and appends the counts to the captions as they stand, so it is
// meant to run once per dialog; the constructor does that. A picture can count twice, once as
// outside the watch folders and once as deleted.
void TFormIndexMaint::SetupStats() {
    CvGuard("TFormIndexMaint.SetupStats: ", [&] {
        Stats = {};
        TCvIndexFile& index = FHost.Index();
        const QString pathless = PathlessFolderId(index);
        const TPictList& picts = index.GetPictList();
        for (int i = 0; i < picts.Count(); ++i) {
            const TPict& pict = *picts.GetPict(i);
            // Without the test for an empty id, a library with no pathless folder would count each
            // picture whose picdir_id is empty.
            if (!pathless.isEmpty() && pict.picdir_id == pathless) {
                ++Stats.OutsideWatchFolders;
            }
            if (pict.Data.deleted != 0) {
                // Deleted entries split into two separate counts. With 5 deleted pictures of which
                // 2 are archived, Deleted becomes 3 and ArchivedRemoved 2.
                ++(pict.GetArchived() ? Stats.ArchivedRemoved : Stats.Deleted);
            }
        }
        // With no index database the count is 0, which keeps the deletion history box disabled and
        // its task from running.
        Stats.DeletionRecords = FHost.NdxDb() ? index.NumDeletedObjects(FHost.NdxDb()) : 0;

        cbRemovePicsOutside->setText(cbRemovePicsOutside->text() + " (" +
                                     QString::number(Stats.OutsideWatchFolders) + ")");
        if (Stats.Deleted > 0) {
            cbRemoveDelPics->setText(cbRemoveDelPics->text() + " (" + QString::number(Stats.Deleted) +
                                     " entries)");
        }
        if (Stats.ArchivedRemoved > 0) {
            cbRemoveArchivedImages->setText(cbRemoveArchivedImages->text() + " (" +
                                            QString::number(Stats.ArchivedRemoved) + " entries)");
        }
        if (Stats.DeletionRecords > 0) {
            cbRemDelObjects->setText(cbRemDelObjects->text() + " (" + QString::number(Stats.DeletionRecords) +
                                     " deletions)");
        }
        // Ticked for plain deleted entries alone, but enabled for any of the three counts. With
        // Deleted 0 and ArchivedRemoved 4 the box starts clear yet can be ticked, which then frees
        // the archived box.
        cbRemoveDelPics->setChecked(Stats.Deleted > 0);
        cbRemoveDelPics->setEnabled(Stats.Deleted + Stats.ArchivedRemoved + Stats.OutsideWatchFolders > 0);
        cbRemDelObjects->setEnabled(Stats.DeletionRecords > 0);
        // Needed even though setChecked can trigger it: toggled is not sent when the box already
        // has the requested state.
        SetupEnabled();
    });
}

// Sets the enabled state but leaves the ticks alone, so a disabled box may still be checked. Run
// allows for this by testing both.
void TFormIndexMaint::SetupEnabled() {
    rbSetPCMaster->setEnabled(cbResetMod->isChecked());
    rbSetWebMaster->setEnabled(cbResetMod->isChecked());
    const bool compress = cbRemoveDelPics->isChecked();
    cbRemoveArchivedImages->setEnabled(compress && Stats.ArchivedRemoved > 0);
    cbRemovePicsOutside->setEnabled(compress && Stats.OutsideWatchFolders > 0);
}

// Appends to log as it goes, so the lines of finished tasks survive when a later one throws. The
// order matters: entries are removed before batches are counted, and space is freed at the end.
void TFormIndexMaint::Run(QStringList& log) {
    TCvIndexFile& index = FHost.Index();
    TCvDB* ndx = FHost.NdxDb();
    // A sub-option left ticked under a cleared parent box is disabled and must not count as
    // chosen.
    const auto on = [](const QCheckBox* box) { return box->isChecked() && box->isEnabled(); };
    if (cbCheckIntegrity->isChecked()) {
        QString found;
        index.CheckIntegry(ndx, found);
        // Empty parts are dropped, so a check that reports nothing adds no line and the log can
        // stay empty.
        for (const QString& line : found.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            log << line;
        }
    }
    if (on(cbRemoveDelPics)) {
        // The archived box is passed negated: the second argument is true unless that box is on,
        // while the third follows its box directly.
        const int removed = index.Compress(ndx, !on(cbRemoveArchivedImages), on(cbRemovePicsOutside));
        log << "Removed " + QString::number(removed) + " entries marked as deleted";
    }
    if (on(cbRemDelObjects)) {
        // The number has to be read before the list is emptied, or the log would report what is
        // left.
        log << "Removed " + QString::number(index.NumDeletedObjects(ndx)) + " deletion action entries";
        index.RemoveAllDeletedList(ndx);
    }
    if (cbRetryErrors->isChecked()) {
        FHost.RetryErrors();
    }
    if (cbResetMod->isChecked()) {
        FHost.ResetModTimestamps(rbSetPCMaster->isChecked());
        log << QStringLiteral("Reset the modification timestamps for all objects.");
    }
    if (cbRebuildThumbnails->isChecked()) {
        FHost.RebuildAllThumbnails();
        log << QStringLiteral("Rebuilding all thumbnails.");
    }
    if (cbResequenceAlbums->isChecked()) {
        index.ResequenceAllAlbums();
    }
    // The batch rows removed match the batches dropped from the list, so a failure commits too.
    if (ndx) {
        ndx->StartTransaction();
    }
    try {
        if (cbRemoveEmptyBatches->isChecked()) {
            // Batches are counted here, after Compress may have removed the last pictures of some.
            index.ComputeBatchCounts();
            // Runs backwards because deleting shifts the later batches down. If 1 and 2 are empty,
            // a forward loop would delete 1, find the old 2 in its place and step past it.
            for (int i = index.GetBatchCount() - 1; i >= 0; --i) {
                TPictureBatch* batch = index.GetBatch(i);
                if (index.GetBatchPicCount(*batch) == 0) {
                    log << "Removed empty batch: " + batch->Caption();
                    index.DeleteBatch(batch, ndx);
                }
            }
        }
    } catch (...) {
        if (ndx) {
            ndx->Commit();
        }
        throw;
    }
    if (ndx) {
        ndx->Commit();
    }
    // The host is asked to update when the box is ticked, and the line is logged when it reports a
    // change.
    if (cbAutoKeywords->isChecked() && FHost.UpdateAutoKeywords()) {
        log << QStringLiteral("Corrected auto keywords on pictures.");
    }
    if (cbVacuum->isChecked()) {
        QString error;
        if (ndx && !ndx->Vacuum(error)) {
            log << "Unable to compress index database: " + error;
        }
        // Cleared so that a message from the index database can't be shown for the thumbnail
        // database; a failure of the first doesn't stop the second.
        error.clear();
        if (TCvDB* thumbs = FHost.ThumbsDb(); thumbs && !thumbs->Vacuum(error)) {
            log << "Unable to compress thumbnail database: " + error;
        }
    }
}

void TFormIndexMaint::BtnGoClick() {
    // Set before the work starts, so a run that fails halfway still makes Close accept.
    Ran = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList log;
    try {
        CvGuard("FormIndexMaint.BtnGoClick: ", [&] { Run(log); });
    } catch (const std::exception& e) {
        // The failure becomes the last log line, below those of the tasks that finished.
        log << ExceptionMessage(e);
    }
    // Reached also when tasks ran but had nothing to log, as with RetryErrors or renumbering
    // albums.
    if (log.isEmpty()) {
        log << QStringLiteral("No problems detected.");
    }
    MemoStatus->setPlainText(log.join(u'\n'));
    PageControl1->setCurrentIndex(1);
    // One run per dialog: the captions hold counts taken before it, and a new dialog counts
    // afresh.
    BtnGo->setEnabled(false);
    BtnGo->setDefault(false);
    BtnClose->setDefault(true);
    BtnClose->setFocus();
    try {
        // Called after a failed run as well, since earlier tasks may already have changed the
        // index. Its own error is added below the log already on show.
        FHost.AfterRun();
    } catch (const std::exception& e) {
        MemoStatus->appendPlainText(ExceptionMessage(e));
    }
    QApplication::restoreOverrideCursor();
}

void TFormIndexMaint::BtnCloseClick() {
    if (Ran) {
        accept();
    } else {
        reject();
    }
}

QString TFormIndexMaint::Log() const {
    return MemoStatus->toPlainText();
}

bool ShowIndexMaint(TIndexMaintHost& host, QWidget* parent) {
    return CvGuard("ShowIndexMaint: ", [&] {
        TFormIndexMaint form(host, parent);
        return form.exec() == QDialog::Accepted;
    });
}
