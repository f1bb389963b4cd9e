#pragma once
// The program's scanner and cameras, and the capture runs the device list and the device
// commands call: the device list's scanner and camera names, their connect and disconnect
// events, and Devices > "Capture/Scan..." on a scanner or camera device.
#include "devices/capture/CaptureDevice.h"

#include <QStringList>

#include <functional>

class QWidget;
class TCvWia;
class TScanner;
class TCameraForms;

// Made on first use with the program's product name; the scanner opens the scan dialog.
TScanner& ProgramScanner();
// Made on first use; cameras from detection and the registry's "ExtraCameras"; its dialogs
// are the camera forms.
TCvWia& ProgramCameras();
TCameraForms& ProgramCameraForms();
// Frees both (at shutdown, or a test starting over).
void FreeCaptureDevices();

// The device list's two enumerations, asked for on a worker. The cameras' is made on the
// window's thread (where the program's cameras are made) and runs on any.
QStringList CaptureScannerNames();
std::function<QStringList()> CaptureCameraNames();
// USB cameras arriving and leaving: (event id, port).
void SetCameraEventHandler(std::function<void(const QString& eventId, const QString& deviceId)> handler);

// Captures from the scanner or camera into the album view's library: one import batch for the
// run, each picture handed to onImage (the device view shows it). Returns how many pictures
// joined the library. Both run on their device's worker: they return at once (0), and done gets
// the count once the capture ended, after its error was shown; while one runs on a device another
// is refused.
int CaptureFromScanner(TFormAlbumView& view, const TCaptureSettings& device, QWidget* parent,
                       const std::function<void(TPict&)>& onImage = {}, std::function<void(int)> done = {});
// A scan runs.
bool ScannerBusy();
int CaptureFromCamera(TFormAlbumView& view, const TCaptureSettings& device, QWidget* parent,
                      const std::function<void(TPict&)>& onImage = {}, std::function<void(int)> done = {});
// A camera's capture runs (on the camera's worker).
bool CameraBusy();
