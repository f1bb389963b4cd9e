// Scanners and cameras in the device list: a device's capture runs through the scanner's or the
// camera's layer with the device's settings, and a scanner's settings are "Scanner Settings".
#include "devices/capture/Capture.h"
#include "devices/capture/TwainDevProperties.h"
#include "devices/device/ImageDev.h"

#include "Library/Utils/pict/Pict.h"

#include <QApplication>

TCaptureSettings TCaptureImageDev::CaptureSettings() const {
    TCaptureSettings s;
    s.Name = GetDevName();
    s.DevTypeName = GetDevTypeName();
    s.DevLocation = GetDevLocation();
    s.ImportFolder = GetImportFolder();
    if (!s.ImportFolder.isEmpty() && !s.ImportFolder.endsWith(QLatin1Char('/'))) {
        s.ImportFolder += QLatin1Char('/');
    }
    s.ImportFilename = GetImportFilename();
    s.ImportFormat = int(ImportFormat);
    s.ImportCompression = ImportCompression;
    s.TwainDpi = TwainDpi;
    s.TwainAlternateMode = TwainAlternateMode;
    s.TwainMultiPageTransfers = TwainMultiPageTransfers;
    s.ImportAutoRotate = ImportAutoRotate();
    // A run the user asked to continue joins the batch of the run before.
    s.ContinueBatch = CaptureBatchId;
    return s;
}

void TCaptureImageDev::LoadImageList() {
    AcquiredCount = 0;
    TDeviceLibrary& library = DeviceLibrary();
    if (!library.Album) {
        return; // no library open: nothing to capture into
    }
    const TCaptureSettings settings = CaptureSettings();
    // The capture makes the import batch; the device view only shows each picture.
    Capture(*library.Album, settings, library.DialogParent, [this](TPict& pict) {
        CaptureBatchId = pict.batch_id;
        ++AcquiredCount;
        if (OnImageAcquired) {
            OnImageAcquired(pict);
        }
    });
}

int TTwainImageDev::Capture(TFormAlbumView& album, const TCaptureSettings& settings, QWidget* parent,
                            const std::function<void(TPict&)>& onImage) {
    return CaptureFromScanner(album, settings, parent, onImage);
}

int TWiaImageDev::Capture(TFormAlbumView& album, const TCaptureSettings& settings, QWidget* parent,
                          const std::function<void(TPict&)>& onImage) {
    return CaptureFromCamera(album, settings, parent, onImage);
}

bool TTwainImageDev::EditProperties() {
    TTwainDevSettings s;
    s.Name = GetDevName();
    s.ImportFormat = int(ImportFormat);
    s.ImportCompression = ImportCompression;
    s.UseGlobal = UseGlobal;
    s.TwainDpi = TwainDpi;
    s.TwainMultiPageTransfers = TwainMultiPageTransfers;
    s.TwainAlternateMode = TwainAlternateMode;
    s.ImportFolder = ImportFolderTemplate;
    s.ImportFilename = ImportFilenameTemplate;
    QWidget* parent =
        DeviceLibrary().DialogParent ? DeviceLibrary().DialogParent : QApplication::activeWindow();
    if (!EditTwainDevProperties(s, parent)) {
        return false;
    }
    ImportFormat = TScanSaveFormat(std::clamp(s.ImportFormat, int(tsfJPEG), int(tsfWiaNative)));
    ImportCompression = s.ImportCompression;
    UseGlobal = s.UseGlobal;
    TwainDpi = s.TwainDpi;
    TwainMultiPageTransfers = s.TwainMultiPageTransfers;
    TwainAlternateMode = s.TwainAlternateMode;
    ImportFolderTemplate = s.ImportFolder;
    ImportFilenameTemplate = s.ImportFilename;
    return true;
}
