#include "devices/deviceview/DeviceCommands.h"

#include "devices/capture/Capture.h"
#include "devices/device/ImageDev.h"
#include "devices/device/ImageDevices.h"
#include "devices/deviceview/DevProperties.h"
#include "devices/deviceview/DeviceView.h"
#include "devices/sync/SyncDevice.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"

#include <QCoreApplication>

void LinkDeviceCommands(TFormMainFrm& frm) {
    TMainCommandHooks& h = frm.Commands;
    h.CreateDeviceView = [&frm](TFormAlbumView& album) -> TMainFrameView* {
        TImageDev::PropertyEditor() = EditDeviceProperties;
        // The scanner and cameras of the device list, and cameras plugged in or out.
        SetCameraEventHandler([](const QString& eventId, const QString& device) {
            ImageDevices().WiaDevicesChanged(eventId, device);
        });
        // The desktop offers the program for camera cards; a failure only logs.
        RegisterPersistentCallbacks(QCoreApplication::applicationFilePath(), QStringLiteral("Ambrelis"));
        auto* deviceView = new TFormDeviceView(album, ImageDevices(), &frm);
        // SANE probes every backend, camera detection every port: seconds the window must not wait.
        deviceView->ListScannersOnWorker(CaptureScannerNames);
        deviceView->ListCamerasOnWorker(CaptureCameraNames());
        return deviceView;
    };
    // Each entry asks the window's device view, made by the entry above.
    const auto view = [&frm]() { return DeviceViewOf(frm); };
    const auto ask = [view](bool (TFormDeviceView::*test)()) {
        return [view, test] {
            TFormDeviceView* v = view();
            return v && (v->*test)();
        };
    };
    const auto run = [view](void (TFormDeviceView::*command)()) {
        return [view, command] {
            if (TFormDeviceView* v = view()) {
                (v->*command)();
            }
        };
    };
    h.DeviceMountIpods = run(&TFormDeviceView::MountIpods);
    // Sync Device... opens the sync wizard on the subset the device's filter selects; a remote
    // device that shows albums first warns of syncing into a picture folder.
    TFormDeviceView::StartSyncDevice() = [view](TImageDev& device, TCvIndexFile& subset,
                                                bool& importRequested) {
        TFormDeviceView* v = view();
        TCvIndexFile* library = v ? v->AlbumView().IndexFile() : nullptr;
        if (!library || (device.IsRemote() && device.DisplayAsAlbums && !ConfirmSyncToPicDir(v))) {
            return;
        }
        SyncSavePicBackup() = [v](const QString& fileName) { return v->AlbumView().SavePicBackup(fileName); };
        StartSyncDevice(
            device, subset, *library, importRequested,
            [v] {
                v->AlbumView().RebuildAfterMerge();
                v->AlbumView().SaveChanges();
            },
            v);
    };
    h.DeviceSync = run(&TFormDeviceView::SyncDevice);
    h.DeviceSyncLabel = [view] {
        TFormDeviceView* v = view();
        return v ? v->SyncOrCaptureLabel() : QString();
    };
    h.DeviceIsSyncAllowed = ask(&TFormDeviceView::IsSyncAllowed);
    h.DeviceOkToImport = ask(&TFormDeviceView::OkToImport);
    h.DeviceClearView = run(&TFormDeviceView::ClearView);
    h.DeviceSelected = ask(&TFormDeviceView::IsDeviceSelected);
    h.DeviceProperties = [view] {
        if (TFormDeviceView* v = view()) {
            v->ShowSelectedDeviceProperties();
        }
    };
    h.DeviceOkToClear = ask(&TFormDeviceView::OkToClearDevice);
    h.DeviceClear = run(&TFormDeviceView::ClearDevice);
    h.DeviceIsEjectAllowed = ask(&TFormDeviceView::IsEjectAllowed);
    h.DeviceEject = run(&TFormDeviceView::EjectDevice);
    h.DeviceAddRemote = run(&TFormDeviceView::AddRemoteDevice);
    h.DeviceIsRemoteSelected = ask(&TFormDeviceView::IsRemoteDeviceSelected);
    h.DeviceRemoveRemote = run(&TFormDeviceView::RemoveRemoteDevice);
}
