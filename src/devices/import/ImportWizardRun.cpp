/*
 * Runs the import chosen on the wizard's pages and turns its outcome into a finished or failed
 * page. ExecuteImport is the entry: it opens a batch, then lets the Merge object do an online or
 * data file import, while folder and device imports fill FolderPicts and share CopyPicList, which
 * hands one picture at a time to CopyOnePicture. These steps talk through members: Cancelled stops
 * the loop between pictures, Copied and CopyErrors feed the closing text, and a picture's
 * destination name stays empty unless its copy succeeded. Work on the two databases is grouped in
 * transactions that CopyPicList commits even when the loop throws.
 */
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/LibraryUser.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "controls/grid/ThumbView.h"
#include "devices/import/ImportDevice.h"
#include "devices/import/ImportFileCopy.h"
#include "devices/import/ImportMerge.h"
#include "devices/import/ImportThumbPrefetch.h"
#include "devices/import/ImportWizard.h"
#include "dialogs/files/FilenameFormatPreview.h"
#include "imaging/PictMetadata.h"
#include "imaging/PictThumbnailBuild.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>

namespace {

// Pictures handled between two commits of the thumbnail database. A run of 70 commits after 32 and
// 64, and the closing commit takes the last 6.
constexpr int kThumbnailsPerCommit = 32;

// Groups digits from the right with commas: 1234567 has seven digits, so commas go in at index 4
// and then 1, giving 1,234,567. Working from the right keeps the remaining indexes valid after
// each insert. The count must not be negative, as a minus sign would be counted as a digit.
QString Thousands(int count) {
    QString digits = QString::number(count);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) {
        digits.insert(i, u',');
    }
    return digits;
}

// True when name lies inside folder once "." and ".." are resolved.
bool InsideFolder(const QString& name, const QString& folder) {
    // The closing slash keeps out siblings that merely begin alike: with folder /pics, the name
    // /pics2/a.jpg does not start with /pics/. The folder itself is not inside either.
    const QString base = CanonicalPath(folder) + u'/';
    return CanonicalPath(name).startsWith(base);
}

// True when the file name lies inside folder once links on the way are followed (the file
// itself may be a link: removing it removes only the link).
bool InsideRealFolder(const QString& name, const QString& folder) {
    // Qt gives an empty canonical path for something that does not exist, so a missing root or
    // parent folder answers false. The parent carries no closing slash, which is why a file
    // directly in the root needs the equality test.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString parent = QFileInfo(ExtractFilePath(name)).canonicalFilePath();
    return !root.isEmpty() && !parent.isEmpty() &&
           (parent == root || parent.startsWith(IncludeTrailingPathDelimiter(root)));
}

// The cursor of a running import, restored however the run ends.
struct TBusyCursor {
    // Qt keeps override cursors on a stack, so each one set must be matched by one restore; tying
    // the pair to a scope does that on returns and exceptions alike.
    TBusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Runs one import from start to closing page. The flags name the source, and if none applies ok
// stays false and the run ends as failed. Standard exceptions from the try block are shown in the
// memo and end on the failed state instead of reaching the caller.
void TFormImportWizard::ExecuteImport(bool online, bool dataFile, bool folder, bool device) {
    TBusyCursor cursor;
    ImportRan = true;
    BtnBack->setEnabled(false);
    BtnNext->setEnabled(false);
    if (online) {
        RebuildCurSelectedGrpIds();
    }
    try {
        if (dataFile) {
            SourcePath = EditPicDataFile->text().trimmed();
        }
        // The batch must exist before the source's work starts, because its id is passed to Merge
        // or stamped on the pictures. The result may be null: Merge then gets an empty id, and the
        // other paths leave the pictures' batch id alone.
        Batch = device     ? AlbumView.AddNewImportBatch(Device->DevTypeName(), Device->DevLocation())
                : dataFile ? AlbumView.AddNewImportBatch(QStringLiteral("File"), SourcePath)
                : online   ? AlbumView.AddNewImportBatch(QStringLiteral("Corvane"),
                                                         LibraryIndex->GetUser().EMailAddress)
                           : AlbumView.AddNewImportBatch(QStringLiteral("Explorer"), SourcePath);
        lbDownloadCnt->clear();
        lbDownloadCnt->setVisible(online);
        MemoTasks->hide();
        MemoTasks->clear();
        BtnCancel->setText(QStringLiteral("Cancel"));
        lbStatus->setText(QStringLiteral("Please wait.."));
        NoteWizard->setCurrentWidget(tsImportStatus);
        PanelStatus->show();
        ImageCurrent->show();
        Pump();
        ProgressImport->setValue(0);
        Copied = 0;
        CopyErrors = 0;
        bool ok = false;
        if (online || dataFile) {
            ProgressImport->setMaximum(100);
            // The handler keeps the last status when a report has no text, so a pure progress step
            // does not blank the line. Positions are measured against the maximum of 100 set
            // above.
            Merge->OnProgress = [this](int position, const QString& text) {
                ProgressImport->setValue(position);
                if (!text.isEmpty()) {
                    lbStatus->setText(text);
                }
            };
            Merge->SetBatchId(Batch ? Batch->batch_id : TGUID{});
            Merge->SetDestination(IncludeTrailingPathDelimiter(Preview->FixedPart()), Preview->DynamicPart());
            Merge->SetThumbnailSize(ThumbSize());
            Merge->SetCancel(false);
        }
        Importing = true;
        // This inner block clears Importing for anything thrown, including types the outer handler
        // does not catch because they are not derived from std::exception.
        try {
            if (dataFile) {
                ok = ExecuteDataFileMerge();
            } else if (online) {
                ok = ExecuteWebImport();
            } else {
                ok = device ? ExecuteDeviceImport() : folder ? ExecuteFolderImport() : false;
            }
        } catch (...) {
            Importing = false;
            throw;
        }
        Importing = false;
        if (online || dataFile) {
            const QString result = Merge->ResultText();
            const QString error = Merge->ErrorText();
            if (!result.isEmpty() || !error.isEmpty()) {
                MemoTasks->show();
                MemoTasks->appendPlainText(result);
                MemoTasks->appendPlainText(error);
            }
            lbFinishedMsg->setText(result);
            if (ok) {
                ImportSuccess();
            } else {
                ImportFailed(result);
            }
            // Done after a failed result too, since part of the pictures may have reached the
            // library before the failure.
            FinishImportRun();
            return;
        }
        // Only folder and device runs get here. With 1200 copied and 3 failed the text reads
        // "Copied: 1,200 images successfully." and, on the next line, "3 had errors copying."
        // Whether the run counts as successful comes from NumErrored, not from these counters.
        QString text =
            QStringLiteral("Copied: ") + Thousands(Copied) + QStringLiteral(" images successfully. ");
        if (CopyErrors > 0) {
            text += u'\n' + Thousands(CopyErrors) + QStringLiteral(" had errors copying.");
        }
        if (ok) {
            lbFinishedMsg->setText(text);
            ImportSuccess();
        } else {
            MemoTasks->show();
            MemoTasks->appendPlainText(text);
            ImportFailed(QString());
        }
        FinishImportRun();
    } catch (const std::exception& e) {
        Importing = false;
        MemoTasks->show();
        MemoTasks->appendPlainText(QStringLiteral("Error importing !"));
        MemoTasks->appendPlainText(ExceptionMessage(e));
        ImportFailed(QString());
    }
}

// Brings the library and its view in line after a run. The album nodes are completed and the index
// checked first, so that the view is rebuilt from the corrected state; events are handled between
// the steps because each may take a while.
void TFormImportWizard::FinishImportRun() {
    LibraryIndex->AddAndFixAlbumContainerNodes();
    Pump();
    QString log;
    LibraryIndex->CheckIntegry(LibraryDb ? LibraryDb->NdxDb.get() : nullptr, log);
    Pump();
    AlbumView.RebuildAfterMerge();
    Pump();
}

bool TFormImportWizard::ExecuteDataFileMerge() {
    return CvGuard("FormImportWizard.ExecuteDataFileMerge : ", [&] {
        // The ticks choose what is applied, and the new pictures join the run's batch.
        DropUnselectedChanges();
        ThumbView->SetPictList(nullptr);
        // The batch id has to be on the pictures before ExecuteFileMerge takes them over, and
        // after the unticked changes are dropped, so that just the remaining ones are stamped.
        for (const auto& p : Merge->ModIndex().GetPictList().Picts()) {
            if (p->Data.merge == 1 && Batch) {
                p->batch_id = Batch->batch_id;
            }
        }
        const bool ok = Merge->ExecuteFileMerge(*LibraryIndex);
        const QStringList skipped = Merge->SkippedFiles();
        for (const QString& name : skipped) {
            MemoTasks->show();
            MemoTasks->appendPlainText(QStringLiteral("Not imported: ") + name);
        }
        // One skipped file is enough to make the run count as failed, even when the merge itself
        // reports success; the names are already in the memo by then.
        return ok && skipped.isEmpty();
    });
}

bool TFormImportWizard::ExecuteFolderImport() {
    return CvGuard("FormImportWizard.ExecuteFolderImport: ", [&] {
        Cancelled = false;
        lbHdg->setText(QStringLiteral("Please wait while the images are imported to your system."));
        PanelHdg->show();
        NoteWizard->setCurrentWidget(tsImportStatus);
        Pump();
        BtnBack->setEnabled(false);
        BtnNext->setEnabled(false);
        // Called on both ways out, before the exception goes on or before the result is counted,
        // so a failed import does not leave the background work idle.
        const auto restart = [&] {
            AlbumView.RestartAllBackgroundTasks();
            AlbumView.AddParseWorkToBackgroundList(true, QString());
        };
        try {
            // With hand-picked files the list is rebuilt from their names, and a name listed twice
            // is added once. Otherwise FolderPicts is used as it was filled before this run.
            if (rbImportSelectedFromFolder->isChecked()) {
                FolderPicts->Clear();
                for (const QString& name : SelectedFiles) {
                    if (!FolderPicts->LocatePicByName(name)) {
                        FolderPicts->AddPictToLists(TPict::CreateWithInit(name));
                    }
                }
            }
            // A Qt progress bar whose minimum and maximum are both 0 shows an endless busy
            // animation, so an empty list still gets a maximum of 1.
            ProgressImport->setMaximum(std::max(1, FolderPicts->Count()));
            CopyPicList();
            // Must follow the copying, because the folder albums are looked up picture by picture
            // in CopyOnePicture.
            if (cbCreateAlbumsToMatch->isChecked()) {
                AlbumView.FinishedMergingFolders();
            }
        } catch (...) {
            restart();
            throw;
        }
        restart();
        return NumErrored() == 0;
    });
}

bool TFormImportWizard::ExecuteDeviceImport() {
    return CvGuard("FormImportWizard.ExecuteDeviceImport: ", [&] {
        Cancelled = false;
        lbHdg->setText(QStringLiteral("Please wait while the images are imported to your system."));
        PanelHdg->show();
        NoteWizard->setCurrentWidget(tsImportStatus);
        Pump();
        BtnBack->setEnabled(false);
        BtnNext->setEnabled(false);
        const auto restart = [&] {
            AlbumView.RestartAllBackgroundTasks();
            AlbumView.AddParseWorkToBackgroundList(true, QString());
        };
        try {
            // The list comes first: the bar's maximum and the copy loop both depend on its count.
            BuildPicList();
            ProgressImport->setMaximum(std::max(1, FolderPicts->Count()));
            CopyPicList();
        } catch (...) {
            restart();
            throw;
        }
        restart();
        return NumErrored() == 0;
    });
}

void TFormImportWizard::BuildPicList() {
    CvGuard("FormImportWizard.BuildPicList: ", [&] {
        FolderPicts->Clear();
        FolderPicts->AllowDupNames = true;
        for (TPict* pict : Device->FilteredPicts()) {
            // The first checked button decides. If none is checked nothing is chosen, and the
            // empty list runs through as a success with 0 copied.
            const bool chosen = rbAllImages->isChecked()        ? true
                                : rbNewImages->isChecked()      ? pict->IsNew()
                                : rbSelectedImages->isChecked() ? Device->IsSelected(*pict)
                                                                : false;
            if (chosen) {
                FolderPicts->AddPictCopy(*pict);
            }
        }
    });
}

void TFormImportWizard::CopyPicList() {
    CvGuard("FormImportWizard.CopyPicList: ", [&] {
        const QString destFolder = IncludeTrailingPathDelimiter(Preview->FixedPart());
        TCvDB* db = LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
        // A transaction that is already open is joined and left for its owner to commit; only one
        // started here is committed here. The same rule holds for the thumbnails below.
        const bool ownTransaction = db && !db->InTransaction();
        if (ownTransaction) {
            db->StartTransaction();
        }
        // Each record's thumbnail is written as the record is, in transactions of a few dozen
        // pictures: one per picture would sync each, one for the run would hold the window at
        // the end for as long as the run's thumbnails take to reach the disk.
        TCvDB* thumbs = LibraryDb ? LibraryDb->ThumbsDb.get() : nullptr;
        const bool ownThumbTransaction = thumbs && !thumbs->ReadOnly && !thumbs->InTransaction();
        if (ownThumbTransaction) {
            thumbs->StartTransaction();
        }
        // Cleared for each run. CopyOnePicture raises it once a record is written, and the closing
        // commit stamps the library as changed only then.
        FRecordsWritten = false;
        // In this mode the list also holds pictures the library already has, which CopyOnePicture
        // passes over, so its length is not the number to import and the count is shown without a
        // total.
        const bool countOnly = Mode == 1 && rbImportNewFromFolder->isChecked();
        if (Mode == 1) {
            QStringList files;
            // Positions in this list must match those in FolderPicts, since CopyOnePicture asks
            // the prefetch for its result by index. Neither adding, removing nor sorting pictures
            // is possible while the loop runs.
            for (int i = 0; i < FolderPicts->Count(); ++i) {
                files << FolderPicts->GetPict(i)->FileName();
            }
            FPrefetch = std::make_unique<TImportThumbPrefetch>(files, ThumbSize(), 32);
        }
        // The decoders stop however the loop ends.
        const auto stopPrefetch = qScopeGuard([this] {
            FPrefetch.reset();
            FCopyIndex = -1;
        });
        // What was added stays, also when the loop fails: the records are in the library
        // already, and the batch row and names written so far belong to them.
        const auto commitThumbs = [&](bool again) {
            try {
                if (ownThumbTransaction && thumbs->InTransaction()) {
                    thumbs->Commit();
                }
                if (ownThumbTransaction && again) {
                    thumbs->StartTransaction();
                }
            } catch (const std::exception& e) {
                // A thumbnail that did not reach its table is built again when next shown.
                AddToLog(QStringLiteral("FormImportWizard.CopyPicList: ") + ExceptionMessage(e));
            }
        };
        // Thumbnails go first, then the change stamp, then the index. The stamp is written inside
        // the index transaction, so it takes effect together with the records it announces.
        // Failures of the first two are logged, while a failed index commit is passed on to the
        // caller.
        const auto commit = [&] {
            commitThumbs(false);
            try {
                if (FRecordsWritten && db) {
                    LibraryIndex->StampPicturesChanged(*db);
                }
            } catch (const std::exception& e) {
                // Other computers then learn of the pictures at their next full reload.
                AddToLog(QStringLiteral("FormImportWizard.CopyPicList: ") + ExceptionMessage(e));
            }
            if (ownTransaction) {
                db->Commit();
            }
        };
        try {
            // Cancelled is read only between pictures, so the one in hand is always completed or
            // refused as a whole before the loop stops. The button's event can arrive during any
            // Pump call.
            for (int i = 0; i < FolderPicts->Count() && !Cancelled; ++i) {
                FCopyIndex = i;
                CopyOnePicture(*FolderPicts->GetPict(i), destFolder);
                QString count = QStringLiteral("Copied ") + QString::number(i + 1);
                if (!countOnly) {
                    count += QStringLiteral(" of ") + QString::number(FolderPicts->Count());
                }
                lbDownloadCnt->setText(count);
                lbDownloadCnt->show();
                ProgressImport->setValue(i + 1);
                if ((i + 1) % kThumbnailsPerCommit == 0) {
                    commitThumbs(true);
                }
                Pump();
            }
        } catch (...) {
            commit();
            throw;
        }
        commit();
    });
}

// Takes one picture from thumbnail to stored record: copy the file, make a new library record for
// the copy, rotate, add metadata, save. A refused copy is counted and the run goes on; an
// exception outside the guarded steps leaves the loop and ends the run.
void TFormImportWizard::CopyOnePicture(TPict& pict, const QString& destFolder) {
    const int size = ThumbSize();
    // A folder's pictures are fresh records of their file name: the one read ahead replaces it.
    if (FPrefetch && !pict.HasThumbnailLoaded()) {
        // The window's events go on while the picture is still being read.
        if (std::unique_ptr<TPict> built = FPrefetch->Take(FCopyIndex, [this] { Pump(); })) {
            pict.Assign(*built);
        }
    }
    if (Mode == 1 && rbImportNewFromFolder->isChecked()) {
        // The thumbnail is attempted before the lookup for an existing picture. A failure is only
        // logged, the lookup then runs without it, and the build is tried again below if the
        // picture turns out to be new.
        if (!pict.HasThumbnailLoaded()) {
            try {
                BuildThumbnail(pict, size, size);
            } catch (const std::exception& e) {
                AddToLog(QStringLiteral("FormImportWizard.CopyOnePicture: ") + ExceptionMessage(e));
            }
        }
        if (AlbumView.LocateExistingPic(pict)) {
            return;
        }
    }
    lbStatus->setText(QStringLiteral("Importing: ") + ExtractFileName(pict.FileName()));
    lbStatus->show();
    try {
        if (!pict.HasThumbnailLoaded()) {
            BuildThumbnail(pict, size, size);
        }
        QImage image;
        pict.CopyThumbnailToBitmap(image);
        if (!image.isNull()) {
            ImageCurrent->setPixmap(
                QPixmap::fromImage(image).scaled(ImageCurrent->size(), Qt::KeepAspectRatio));
        }
        // Zero means that no file date has been read yet; it is filled in before the record is
        // copied from pict, so both carry it.
        if (pict.Data.filedate == 0) {
            pict.SetFileDate(GetFileWriteTimeUtc(pict.FileName()));
        }
    } catch (const std::exception& e) {
        // The picture is copied without its preview; its thumbnail is built again later.
        AddToLog(QStringLiteral("FormImportWizard.CopyOnePicture: ") + ExceptionMessage(e));
    }

    TCvAlbum* album = nullptr;
    TCvGroup* group = nullptr;
    // Albums that mirror the folders take precedence over the selected ones. Otherwise the first
    // id in AlbumIds decides, tried as a group and then as an album. AddMetadata refills that list
    // when albums are typed in, so later pictures may see other ids here than the first one did.
    if (cbCreateAlbumsToMatch->isChecked()) {
        LocateFolderAlbumAndGroup(pict.FileName(), SourcePath, album, group);
    } else if (AlbumIds.GetCount() > 0) {
        if (TCvGroup* found = LibraryIndex->GetAlbums().FindGroupById(AlbumIds.GetGuid(0))) {
            album = found->Album();
            group = found;
        } else if (TCvAlbum* a = LibraryIndex->GetAlbums().FindAlbumById(AlbumIds.GetGuid(0))) {
            album = a;
            group = a->GetAllGroup();
        }
    }
    TCvDB* db = LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
    const QString newName =
        LibraryIndex->ComputeNewImportFilename(pict, destFolder, Preview->DynamicPart(), true, group, db);
    // Emptied before the copy and set again only once the copy is in the library, which is how
    // NumErrored recognises a picture that failed.
    pict.SetDestFilename(QString());
    Pump();
    TImportCopyResult copy;
    // The name is tested before mkpath, so a refused one creates no folders. With destination
    // /pics/, the name /pics/../a.jpg resolves to /a.jpg and is refused. Both refusals set only
    // the message and rely on a fresh result not being Ok.
    if (!InsideFolder(newName, destFolder)) {
        copy.Message = QStringLiteral("the name leads outside the destination folder");
    } else if (!QDir().mkpath(ExtractFilePath(newName))) {
        copy.Message = QStringLiteral("the folder cannot be created");
    } else {
        RunBeforeImportCopy(newName);
        copy = CopyFileExclusive(pict.FileName(), newName, cbRemoveFilesAfterImport->isChecked());
    }
    if (!copy.Ok) {
        ++CopyErrors;
        MemoTasks->show();
        MemoTasks->appendPlainText(QStringLiteral("Unable to copy \"%1\"  To  \"%2\"  (%3)")
                                       .arg(pict.FileName(), newName, copy.Message));
        return;
    }
    // Checked before any rotation changes the copy: only a copy equal to its source lets the
    // source go.
    bool removeSource = cbRemoveFilesAfterImport->isChecked() && SameSizeAndCrc(pict.FileName(), newName);
    // A device's index names the files to remove: one naming a file outside the device never
    // makes the import delete it.
    if (removeSource && Device && !InsideRealFolder(pict.FileName(), Device->DevLocation())) {
        removeSource = false;
        AddToLog(QStringLiteral("FormImportWizard.CopyOnePicture: not removed, outside the device ") +
                 Device->DevLocation() + ": " + pict.FileName());
    }

    auto owned = std::make_unique<TPict>();
    owned->Assign(pict);
    TPict& record = *owned;
    // The copied thumbnail is the record's own, to be stored with it.
    record.CopyThumbnail(pict);
    // The source file's CRC is the record's own from now on: stored with it, it finds this picture
    // again in a later import, whatever rotation or metadata writing does to the copy.
    record.precrc = pict.GetCrc();
    // Assign brought over the source's identity and memberships. The copy is a picture of its own,
    // so it starts without albums and groups and gets a new id.
    record.FAlbumIds.Clear();
    record.FUserGrps.Clear();
    record.AssignGuid();
    record.picdir_id.clear();
    record.SetNewFlag(false);
    record.SetOrigFilename(pict.FileName());
    // A copy can inherit the read-only mark of its source, which would make the rotation below
    // fail to write it.
    ClearReadOnly(newName);
    LibraryIndex->ChangeFilename(record, newName);
    // Ownership passes to the library here, so the rest of the method works through the returned
    // pointer. The new file name is set beforehand so that the record is added under it.
    TPict* added = LibraryIndex->AddNewPic(std::move(owned), false);
    if (album) {
        AlbumView.AddToAlbumAndGroup(added, album, group);
    }
    // In EXIF, orientation 1 is upright and higher values mean turned or mirrored. The file is
    // rewritten in place, so its CRC has to be saved first, and the thumbnail is built anew
    // because the old one shows the picture unturned.
    if (cbAutoRotate->isChecked() && added->GetOrientation() > 1 && IsJpegFile(newName)) {
        added->SavePreCrc();
        AutoRotateFileUsingOrientation(newName, newName);
        try {
            BuildThumbnail(*added, ThumbSize(), ThumbSize());
        } catch (const std::exception& e) {
            AddToLog(QStringLiteral("FormImportWizard.CopyOnePicture: ") + ExceptionMessage(e));
        }
    }
    pict.SetDestFilename(newName);
    // A picture without a date of its own takes the source file's date. This has to come before
    // the removal below, after which there is no source file left to ask.
    if (ckbImportPicDate->isChecked() && pict.Data.pict_date == 0) {
        added->SetPictDate(GetFileDate(pict.FileName()));
    }
    // A source that cannot be removed is only logged: the picture is in the library and still
    // counts as copied.
    if (removeSource && !QFile::remove(pict.FileName())) {
        AddToLog(QStringLiteral("FormImportWizard.CopyOnePicture: could not remove ") + pict.FileName());
    }
    // Keywords, albums and batch id are applied before SavePictNow, so that the record is written
    // with them.
    AddMetadata(*added);
    if (Batch) {
        added->batch_id = Batch->batch_id;
    }
    added->MarkModified();
    if (Device) {
        Device->OnPicImported(pict.FileName());
    }
    // Written now, in the run's transaction, rather than all at once by the save after the run,
    // which would hold the window for as long as the whole import's records take.
    if (TCvDB* db = LibraryDb ? LibraryDb->NdxDb.get() : nullptr) {
        // The |= operator evaluates its right side every time, so each picture is saved. A
        // short-circuiting || would stop saving after the first success.
        FRecordsWritten |= LibraryIndex->SavePictNow(*added, *db, LibraryDb->ThumbsDb.get());
    }
    ++Copied;
}

// Finds the album and group that mirror a file's folder below root. For root /in and file
// /in/2020/Rome/a.jpg the relative part splits into 2020 and Rome, and the entry looked up is
// 2020/Rome. Both results are null when nothing fits.
void TFormImportWizard::LocateFolderAlbumAndGroup(const QString& file, const QString& root, TCvAlbum*& album,
                                                  TCvGroup*& group) {
    album = nullptr;
    group = nullptr;
    const QString base = IncludeTrailingPathDelimiter(root);
    const QString folder = ExtractFilePath(file);
    // A file directly in the root, or outside it, has no folder name to make an album from.
    if (!folder.startsWith(base) || folder.size() <= base.size()) {
        return;
    }
    // Local paths split at "/"; "\" is read as well for names stored by other systems.
    QString relative = folder.mid(base.size());
    relative.replace(u'\\', u'/');
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return;
    }
    TCvGroup* deepest = AlbumView.LocateGroupBySimpleEntry(parts.join(u'/'), true);
    if (!deepest) {
        return;
    }
    album = deepest->Album();
    // A null group stands for the album as a whole, so the album's own all-group is turned into
    // null, as AddMetadata does too.
    group = album && deepest == album->GetAllGroup() ? nullptr : deepest;
}

void TFormImportWizard::AddMetadata(TPict& record) {
    CvGuard("FormImportWizard.AddMetadata: ", [&] {
        if (cbAddKeywords->isChecked()) {
            record.AddKeywords(EditAddKeywords->text());
        }
        if (cbAssignAuthor->isChecked()) {
            record.SetAuthor(EditAuthor->text());
        }
        if (cbAssignCopyright->isChecked()) {
            record.SetCopyright(EditCopyright->text());
        }
        if (cbAddToAlbums->isChecked()) {
            const QString text = EditSelAlbums->text();
            // The typed albums are made to exist first, because the ids are then looked up from
            // the same text.
            AlbumView.VerifyAllMultiAlbumsExist(text);
            AlbumIds.Clear();
            AlbumView.SetupMultiGrpIdList(text, AlbumIds);
            for (int i = 0; i < AlbumIds.GetCount(); ++i) {
                // An id may belong to a group or to an album, and one that matches neither is
                // passed over.
                if (TCvGroup* group = LibraryIndex->GetAlbums().FindGroupById(AlbumIds.GetGuid(i))) {
                    TCvAlbum* album = group->Album();
                    AlbumView.AddToAlbumAndGroup(&record, album,
                                                 album && group == album->GetAllGroup() ? nullptr : group);
                } else if (TCvAlbum* album = LibraryIndex->GetAlbums().FindAlbumById(AlbumIds.GetGuid(i))) {
                    AlbumView.AddToAlbumAndGroup(&record, album, nullptr);
                }
            }
        }
    });
}

// Counts the pictures of the list with an empty destination name. That takes in failed copies and,
// after a cancel, pictures with no name that the loop never reached, so such a run does not pass
// as a success.
int TFormImportWizard::NumErrored() const {
    int errored = 0;
    for (int i = 0; i < FolderPicts->Count(); ++i) {
        errored += FolderPicts->GetPict(i)->GetDestFilename().isEmpty() ? 1 : 0;
    }
    return errored;
}

// Leaves Next, now reading "Finished", as the one enabled button of the three, since a completed
// import can be neither cancelled nor gone back on.
void TFormImportWizard::ImportSuccess() {
    Cancelled = false;
    PanelHdg->hide();
    BtnBack->setEnabled(false);
    BtnCancel->setEnabled(false);
    BtnNext->setEnabled(true);
    BtnNext->setText(QStringLiteral("Finished"));
    NoteWizard->setCurrentWidget(tsFinished);
}

// Stays on the current page so that the memo's messages remain readable. Back and Next are still
// disabled from the start of the run, which leaves Cancel, renamed "Close", as the way out.
void TFormImportWizard::ImportFailed(const QString& resultText) {
    lbHdg->setText(QStringLiteral("Error importing albums/pictures"));
    PanelHdg->show();
    PanelStatus->hide();
    ProgressImport->setValue(0);
    BtnCancel->setText(QStringLiteral("Close"));
    BtnCancel->setEnabled(true);
    Cancelled = false;
    ImageCurrent->hide();
    lbStatus->setText(resultText);
    BtnCancel->setFocus();
}
