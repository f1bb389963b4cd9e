// The device view's commands: sync (up to the wizard), import, properties, remote devices,
// clearing and ejecting, attaching players.
#include "devices/deviceview/DeviceView.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "controls/grid/ThumbView.h"
#include "devices/device/Drives.h"
#include "devices/device/ImageDev.h"
#include "devices/device/ImageDevices.h"
#include "devices/deviceview/FormClearDevice.h"
#include "devices/import/AssignTags.h"
#include "devices/import/ImportWizard.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/work/ThumbViewThread.h"

#include <QApplication>
#include <QFileInfo>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

// Carries out what the user does with the device picked in the tree, reading the selection anew on
// entry and returning quietly when nothing suitable is selected. Scanners and cameras go through a
// capture loop: SyncDevice starts a run, OnGotThumbnail files each delivered picture under the
// run's batch and marks it selected, and SyncDevice then gathers those pictures for the question
// whether to go on. Drives and remote folders are instead synced from a filtered copy of the
// library, imported from, cleared or ejected. NeedNewBatch, FirstCapture and the device's
// CaptureBatchId carry the capture state between calls. Commands that change a device refresh the
// tree and, where its pictures are affected, the grid.
std::function<void(TImageDev&, TCvIndexFile&, bool&)>& TFormDeviceView::StartSyncDevice() {
    // One function object shared by all device views, created empty on the first call. It is
    // returned by reference, so assigning to the result installs the wizard, and testing the
    // result as a bool tells whether there is one.
    static std::function<void(TImageDev&, TCvIndexFile&, bool&)> wizard;
    return wizard;
}

namespace {

// The tests run left to right, so a null LibraryDb is never dereferenced, and a closed or
// read-only library gives false.
bool LibraryWritable() {
    return LibraryDb && LibraryDb->Connected && !LibraryDb->IsReadOnly();
}

} // namespace

// Three outcomes: a capture label for scanners and cameras, a sync label for drives that can be
// written to, and an empty string for no device or an import-only one.
QString TFormDeviceView::SyncOrCaptureLabel() {
    TImageDev* device = GetSelectedDevice();
    if (device && device->IsCaptureDevice) {
        return QStringLiteral("Capture/Scan...");
    }
    return device && !device->IsImportOnly() ? QStringLiteral("Sync Device...") : QString();
}

bool TFormDeviceView::IsSyncAllowed() {
    // The library must be writable even for a capture, because captured pictures become library
    // pictures and join a batch there.
    TImageDev* device = GetSelectedDevice();
    // Syncing a drive waits for the sync wizard; a scanner or camera captures.
    return device && (device->IsCaptureDevice || (!device->IsImportOnly() && StartSyncDevice())) &&
           LibraryWritable();
}

void TFormDeviceView::SyncDevice() {
    CvGuard("FormDeviceView.SyncDevice: ", [&] {
        TImageDev* device = GetSelectedDevice();
        TCvIndexFile* library = FAlbum.IndexFile();
        if (!device || !library) {
            return;
        }
        library->CleanupFilter(*device->Settings.Filter);
        if (device->IsCaptureDevice) {
            // Read by OnGotThumbnail at the first picture delivered, so it must be set before the
            // refresh below. Example: a first run enters with FirstCapture true and starts a new
            // batch; the user asks for more, so FirstCapture becomes false and the second run
            // keeps CaptureBatchId; after a "no" it stays true and the third run starts a new
            // batch again.
            NeedNewBatch = FirstCapture;
            if (FirstCapture) {
                CapturedCount = 0;
                // A fresh capture makes its own batch; one the user continues joins the last.
                device->CaptureBatchId = NullGuid;
            }
            // Back to the default before the pictures come in, so that a run that fails or
            // delivers nothing does not make the next one join an old batch. Only a "more" answer
            // below turns it off.
            FirstCapture = true;
            RefreshImagesForCurDevice();
            if (TimerShowCaptured->isActive()) {
                // The capture ran on this thread and is over: its pictures show before the
                // question.
                ShowCapturedPics();
            }
            if (device->AcquiredCount > 0) {
                // OnGotThumbnail gave the delivered pictures this batch id and set FSelected. In a
                // continued run the batch also holds the earlier pictures, and those still
                // selected are gathered again. The pointers belong to the library's list and are
                // borrowed for the question only.
                std::vector<TPict*> captured;
                for (const auto& pict : library->GetPictList().Picts()) {
                    if (pict->batch_id == device->CaptureBatchId && pict->FSelected) {
                        captured.push_back(pict.get());
                    }
                }
                // A set AskScanMore takes precedence, then the tag dialog if there is a main
                // window. With neither, the answer is no and the capture ends.
                const bool more = AskScanMore   ? AskScanMore(captured)
                                  : FormMainFrm ? AssignTagsToPics(FAlbum, FormMainFrm->Prompter(), true,
                                                                   captured, FormMainFrm)
                                                : false;
                if (more) {
                    // The next run is left to the timer rather than called from here, so this one
                    // can save and return first.
                    TimerNeedToImport->start();
                    FirstCapture = false;
                }
            }
            // Reached also when nothing was acquired or the user wants no more.
            FAlbum.SaveChanges();
            return;
        }
        if (device->IsImportOnly()) {
            return;
        }
        // A sync is refused, not queued, while the worker is busy; the user has to start it again.
        if (FThumbThread && FThumbThread->GetBusy()) {
            ShowMessage(
                QStringLiteral(
                    "You must wait until all thumbnails have been built before you can sync to the device."),
                QStringLiteral("Please wait..."));
            return;
        }
        // A missing settings file means no filter was ever defined for this device. The user must
        // agree and the properties must be edited and saved, otherwise the sync ends before
        // anything is touched.
        if (!QFileInfo::exists(device->GetSettingsFilePath())) {
            const QString text =
                QStringLiteral(
                    "You have not synced to this device (Settings for this device do not exist).\r\n") +
                "You need to define what albums and pictures you want on the device." + "\r\n" +
                "Use the following Device Properties dialog to setup the filter that" + "\r\n" +
                "used to control the sync.";
            if (!AskOkCancel(text, QStringLiteral("Define what to sync to device.")) ||
                !ShowSelectedDeviceProperties()) {
                return;
            }
        }
        if (!StartSyncDevice()) {
            return; // the sync wizard is not part of the program yet
        }
        // The library is copied and handed to the wizard with no background work running on it.
        // From here on each way out has to restart the tasks, which is why the exception path does
        // so too.
        FAlbum.StopAllBackgroundTasks();
        auto subset = std::make_unique<TCvIndexFile>();
        bool importRequested = false;
        try {
            // IncludeEmpty is passed inverted: a setting of false arrives as true.
            library->CopyUsingFilter(*subset, *device->Settings.Filter, !device->Settings.IncludeEmpty,
                                     device->Settings.IncludeSmart);
            subset->GetPictList().RemoveDeletedPics();
            StartSyncDevice()(*device, *subset, importRequested);
        } catch (...) {
            // The subset is freed before the tasks start again, in the same order as on the normal
            // path.
            subset.reset();
            FAlbum.RestartAllBackgroundTasks();
            throw;
        }
        subset.reset();
        // A requested import is left to the timer, so it begins after this command has finished.
        // Otherwise the device's index is emptied first, so that the refresh does not build on
        // entries from before the sync.
        if (importRequested) {
            TimerNeedToImport->start();
        } else {
            device->Index->Clear();
            RefreshImagesForCurDevice();
            ExpandCurNodeAndRefresh();
        }
        FAlbum.RestartAllBackgroundTasks();
        QString log;
        // The check runs without a database when none is open.
        library->CheckIntegry(LibraryDb ? LibraryDb->NdxDb.get() : nullptr, log);
    });
}

bool TFormDeviceView::OkToImport() {
    TImageDev* device = GetSelectedDevice();
    return device && device->HasImages();
}

void TFormDeviceView::DisplayImportWizard() {
    CvGuard("FormDeviceView.DisplayImportWizard: ", [&] {
        TImageDev* device = GetSelectedDevice();
        if (!device) {
            return;
        }
        // A scanner or camera has no stored pictures to choose from in a wizard, so importing from
        // it means capturing.
        if (device->IsCaptureDevice) {
            SyncDevice();
            return;
        }
        if (!FormMainFrm) {
            return;
        }
        const bool imported = StartImportWizardForDevice(FAlbum, FormMainFrm->Prompter(), *device,
                                                         GetSelectedGroup(), FormMainFrm);
        // A cancelled wizard changes nothing on display. After an import the device's pictures,
        // the batch nodes in the tree and the grid are all brought up to date.
        if (imported) {
            RefreshImagesForCurDevice();
            RefreshBatchesInTree();
            RefreshDisplayedPics();
        }
    });
}

void TFormDeviceView::OnPicImported(const QString& fileName) {
    try {
        TImageDev* device = GetSelectedDevice();
        if (!device) {
            return;
        }
        // The lookup is by name in the index of the device selected now, which need not be the one
        // the import began with. A name it does not hold is ignored.
        TPict* pict = device->Index->GetPictList().LocatePicByName(fileName);
        if (!pict) {
            return;
        }
        pict->SetNewFlag(false);
        RedrawThumbnail(pict);
        if (device->IsImportOnly()) {
            AddUpdateAlbumViewPic(*pict, *device);
        }
    } catch (const std::exception& e) {
        // The mark comes right when the device is read again.
        AddToLog("FormDeviceView.OnPicImported: " + ExceptionMessage(e));
    }
}

// True only when the user accepted the dialog and the settings were saved; SyncDevice relies on
// this to decide whether to go on. A failed save still refreshes the views, since the edited
// device remains in use.
bool TFormDeviceView::ShowSelectedDeviceProperties() {
    return CvGuard(" Error in FormDeviceView.ShowSelectedDeviceProperties: ", [&] {
        TImageDev* device = GetSelectedDevice();
        if (!device || !device->EditProperties()) {
            return false;
        }
        bool result = true;
        if (!LibraryDb || !device->SaveDevSettings(*LibraryDb->NdxDb)) {
            AskOkCancel(QStringLiteral(
                            "Unable to save properties to device.  Ensure device is turned on and writable."),
                        QStringLiteral("Error"));
            result = false;
        }
        RefreshTree();
        if (FormMainFrm) {
            FormMainFrm->RefreshSortButton();
        }
        // Scanners and cameras are left out because for them SyncDevice uses this same call to run
        // the capture.
        if (device->IsRemovable() || device->IsRemote()) {
            RefreshImagesForCurDevice();
        }
        ExpandCurNodeAndRefresh();
        return result;
    });
}

void TFormDeviceView::AddRemoteDevice() {
    CvGuard(" Error in FormDeviceView.AddRemoteDevice: ", [&] {
        // Held locally until the user accepts, so a cancelled dialog destroys it and the device
        // list never sees it.
        auto device = std::make_unique<TRemoteImageDev>();
        if (!device->EditProperties()) {
            return;
        }
        // Ownership moves to FDevices two lines down; this plain pointer stays usable because the
        // list keeps the object alive.
        TImageDev* added = device.get();
        // Counted before the device is added: with two remote devices present the new one gets 3.
        added->Seq = FDevices.GetRemoteCount() + 1;
        FDevices.AddImageDev(std::move(device));
        // A failed save is only reported. The device stays in the list and in the tree.
        if (!LibraryDb || !added->SaveDevSettings(*LibraryDb->NdxDb)) {
            ShowMessage(
                QStringLiteral("Unable to save properties to device.  Ensure remote device is writable."),
                QStringLiteral("Error"));
        }
        RefreshTree();
        if (QStandardItem* node = LocateDevNode(added->DevId)) {
            tvDevices->expand(node->index());
        }
        if (FormMainFrm) {
            FormMainFrm->RefreshSortButton();
        }
        RefreshImagesForCurDevice();
        ExpandCurNodeAndRefresh();
    });
}

bool TFormDeviceView::IsRemoteDeviceSelected() {
    TImageDev* device = GetSelectedDevice();
    return device && device->IsRemote();
}

void TFormDeviceView::RemoveRemoteDevice() {
    try {
        TImageDev* device = GetSelectedDevice();
        if (!device || !device->IsRemote() || !LibraryDb) {
            return;
        }
        if (!AskOkCancel("Are you sure you wish to remove the remote device: " + device->GetDescr(),
                         QStringLiteral("Ok to remove device ?"))) {
            return;
        }
        QStandardItem* node = LocateDevNode(device->DevId);
        // Removing a row can make the tree pick another current item. The flag marks that as the
        // view's own doing, and it has to be cleared on the error path as well, or the view would
        // remain in its refreshing state.
        FInTreeRefresh = true;
        if (node) {
            // A top-level item has no parent item, and the model expects an invalid index for that
            // case.
            TreeModel->removeRow(node->row(), node->parent() ? node->parent()->index() : QModelIndex());
        }
        FInTreeRefresh = false;
        // The removed device is owned here until the block ends, so it outlives the rebuilding of
        // the tree, whose old nodes may still refer to it.
        std::unique_ptr<TImageDev> removed = FDevices.RemoveImageDev(*LibraryDb->NdxDb, device);
        RefreshTree();
    } catch (const std::exception& e) {
        FInTreeRefresh = false;
        AddToLog("FormDeviceView.RemoveRemoteDevice: " + ExceptionMessage(e));
    }
}

bool TFormDeviceView::OkToClearDevice() {
    TImageDev* device = GetSelectedDevice();
    // Only storage the program can delete from qualifies: removable drives and remote folders, but
    // no CD or DVD, and no scanner or camera.
    return device && (device->IsRemovable() || device->IsRemote()) && device->Settings.RemDevType != dstCDDVD;
}

void TFormDeviceView::ClearDevice() {
    try {
        TImageDev* device = GetSelectedDevice();
        if (!device || !OkToClearDevice()) {
            return;
        }
        QString extra;
        if (device->IsIpod()) {
            extra = QStringLiteral(
                "Only pictures will be removed from the IPOD.  All music will be left intact.");
        } else if (device->IsPSP()) {
            extra = QStringLiteral("Only pictures will be removed from the PSP.\r\nAll games, data files and "
                                   "videos will be left intact.");
        }
        const bool confirmed = ConfirmClear ? ConfirmClear(device->GetDescr(), extra)
                                            : ConfirmClearDevice(device->GetDescr(), extra, this);
        if (!confirmed) {
            return;
        }
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // The selected lists hold plain pointers to pictures, so they are emptied before the
        // device drops its own.
        ClearAllSelectedLists();
        device->ClearDevice();
        RefreshTree();
        RefreshImagesForCurDevice();
        RefreshDisplayedPics();
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        AddToLog("FormDeviceView.ClearDevice: " + ExceptionMessage(e));
    }
}

bool TFormDeviceView::IsEjectAllowed() {
    TImageDev* device = GetSelectedDevice();
    return device && device->IsRemovable();
}

void TFormDeviceView::EjectDevice() {
    try {
        TImageDev* device = GetSelectedDevice();
        if (!device || !device->IsRemovable()) {
            return;
        }
        // The view lets go of the drive's files before it goes, and does not read it again
        // afterwards: a drive that stays (the eject failed) is read once the user selects it.
        ThumbViewDevices->SetPictList(nullptr);
        // Moves the selection off the device so that later refreshes do not open its files again.
        // Without a removable root the invalid index leaves nothing current. The device pointer is
        // still good, as the tree does not own the device.
        tvDevices->setCurrentIndex(RemovableRoot ? RemovableRoot->index() : QModelIndex());
        ReleaseShownDevice();
        device->CloseAllFiles();
        // The eject is the left operand, so it is attempted whether or not a message handler is
        // set; the handler only decides if a failure is shown.
        if (!EjectDisk(device->Location) && ShowMessage) {
            ShowMessage("The device " + device->GetDescr() +
                            " could not be ejected.\r\nClose any program that uses its files and try again.",
                        QStringLiteral("Error"));
        }
        RefreshTree();
    } catch (const std::exception& e) {
        AddToLog("FormDeviceView.EjectDevice: " + ExceptionMessage(e));
    }
}

void TFormDeviceView::MountIpods() {
    try {
        // Without the disk service nothing is mounted, but drives mounted by other means still
        // appear through the refresh below.
        if (TUDisks2::Available()) {
            TUDisks2::MountRemovable();
        }
        if (IsDeviceView()) {
            RefreshTree();
        }
    } catch (const std::exception& e) {
        AddToLog("Error mounting iPods: " + ExceptionMessage(e));
    }
}

void TFormDeviceView::ClearView() {
    if (TImageDev* device = GetSelectedDevice()) {
        device->ClearDevFilter();
    }
    RefreshDisplayedPics();
}

void TFormDeviceView::OnGotThumbnail(TPict& pict) {
    CvGuard(" Error in FormDeviceView.OnGotThumbnail: ", [&] {
        TImageDev* device = GetSelectedDevice();
        TCvIndexFile* library = FAlbum.IndexFile();
        if (!device || !library) {
            return;
        }
        if (NeedNewBatch) {
            // The capture made the run's batch with its first picture: the tree shows it now.
            NeedNewBatch = false;
            if (!device->IsCaptureDevice) {
                if (TPictureBatch* batch =
                        FAlbum.AddNewImportBatch(device->GetDevTypeName(), device->GetDevLocation())) {
                    device->CaptureBatchId = batch->batch_id;
                }
            }
            RefreshBatchesInTree();
        }
        ++CapturedCount;
        // The delivered object may be the library's own or a separate one with the same id. Only a
        // separate one has its parsed details copied over; a picture the library does not know is
        // counted but not put in the batch.
        TPict* known = library->GetPictList().LocatePicById(pict.Data.picture_id);
        if (known && known != &pict) {
            known->AssignParsedInfo(pict);
        }
        if (known) {
            known->batch_id = device->CaptureBatchId;
            known->MarkModified();
            RedrawThumbnail(known);
            // SyncDevice picks its captured pictures by this flag together with the batch id, so
            // both must be set here.
            known->FSelected = true;
        }
        // Not restarted by each picture: a steady stream still shows as it comes.
        if ((known || device->IsCaptureDevice) && !TimerShowCaptured->isActive()) {
            TimerShowCaptured->start();
        }
    });
}

void TFormDeviceView::ShowCapturedPics() {
    CvGuard(" Error in FormDeviceView.ShowCapturedPics: ", [&] {
        TImageDev* device = GetSelectedDevice();
        if (device && device->IsCaptureDevice) {
            RefreshDisplayedPics();
            return;
        }
        TimerShowCaptured->stop();
        SetupFilter();
        AddParseWorkToBackgroundList(false, QString());
    });
}

void TFormDeviceView::AssignTagsToSelected() {
    CvGuard("FormDeviceView.AssignTagsToSelected: ", [&] {
        // The list may be null as well as empty, and either way no dialog opens.
        const std::vector<TPict*>* selected = GetSelectedList();
        if (selected && !selected->empty() && FormMainFrm) {
            AssignTagsToPics(FAlbum, FormMainFrm->Prompter(), false, *selected, FormMainFrm);
        }
    });
}

void TFormDeviceView::OnWiaDevicesChanged(const QString& eventId, const QString& device) {
    CvGuard("FormDeviceView.OnWiaDevicesChanged: ", [&] {
        // The tree is rebuilt first, so a device that has just appeared can have its node before
        // the view is asked to open it.
        RefreshTree();
        // Upper-casing makes the comparison independent of how the identifier's hex digits were
        // written. Other events only refresh the tree.
        if (eventId.toUpper() == QLatin1String("{A28BBADE-64B6-11D2-A231-00C04FA31809}") && FormMainFrm) {
            FormMainFrm->OpenDeviceInDeviceView(device);
        }
    });
}
