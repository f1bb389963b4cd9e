#pragma once
// Camera access: the device manager with its connect and disconnect events and its device list
// (TCvWia), one device with its name, kind, selection dialog and transfer of the chosen pictures
// (TCvWiaDevice), and one transferred picture with its properties (TCvWiaFile). Cameras come
// from the camera library's detection plus the ones the registry names; USB events from udev.
// The device calls run on the calling thread and take seconds: the program makes them on the
// camera's worker (TCameraWorker), and its dialogs take their requests to the window from there.
#include "platform/camera/CameraBackend.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <any>
#include <functional>
#include <memory>
#include <vector>

class TCvWia;
class TCvWiaDevice;
class TUsbMonitor;

inline const QString kWiaEventDeviceConnected = QStringLiteral("{A28BBADE-64B6-11D2-A231-00C04FA31809}");
inline const QString kWiaEventDeviceDisconnected = QStringLiteral("{143E4E83-6497-11D2-A231-00C04FA31809}");

// The format a picture is transferred in, among those it offers: TIFF over JPEG over BMP; an
// item offering none of the three comes in its first (its own) format.
QString ChooseTransferFormat(const QStringList& offered);

// The dialogs of a camera: the choice of pictures and the transfer's progress. The program
// supplies windows; without them every picture is chosen and no progress is shown.
class TCameraDialogs {
public:
    virtual ~TCameraDialogs() = default;
    // The indexes of the chosen items; empty when the user cancelled. Called on the device's
    // thread; preview(i) must be asked on that thread too, and may take a while.
    virtual QList<int> SelectItems(const QString& deviceName, const QList<TCameraItem>& items,
                                   const std::function<QImage(int)>& preview) = 0;
    virtual void BeginTransfer(const QString& deviceName, int count) = 0;
    // False once the user pressed Cancel.
    virtual bool Progress(int done, const QString& itemName) = 0;
    virtual void EndTransfer() = 0;
};

class TCvWiaFile {
public:
    // image: the transferred file (owned by the transfer); format: its extension.
    TCvWiaFile(const QString& image, const QString& format, const QList<TCameraProperty>& properties);
    void SaveToFile(const QString& fileName) const;
    QString GetExtension() const;
    // The day number of "Item Time Stamp"; 0 when missing or unreadable.
    double GetTimeStamp() const;
    // "Item Name" + "." + "Filename extension", or empty.
    QString GetFileName() const;
    // Lines name=value.
    QStringList Properties;
    QString ImageFile;
    // What TCvWia::PrepareImage made of the file; empty without it or when it failed.
    std::any Prepared;

private:
    QString Value(const QString& name, bool* found = nullptr) const;
    QString FFormat;
};

// A camera's shown name: its "Name" property.
QString CameraName(const TCameraInfo& info);

class TCvWiaDevice {
public:
    TCvWiaDevice(TCvWia& owner, const TCameraInfo& info);
    ~TCvWiaDevice();
    int GetDeviceType() const;
    QString GetName() const;
    const TCameraInfo& Info() const { return FInfo; }
    // Connects (up to 10 attempts, 500 ms apart); null when every attempt failed.
    TCameraSession* GetIDevice();
    bool SelectItems();
    bool TransferSelections();
    // Why the last connection failed (the busy-camera text when another program holds it), or
    // why the camera gave no picture when a transfer ended early; empty when a transfer was
    // cancelled.
    QString LastConnectError;
    QList<TCameraItem> Chosen;

private:
    TCvWia& FOwner;
    TCameraInfo FInfo;
    std::unique_ptr<TCameraSession> FSession;
};

class TCvWia : public QObject {
public:
    // extraCamerasKey: the registry key (current user) whose value "ExtraCameras" names more
    // cameras, one "model|port" a line. A null backend stands for a system without cameras.
    explicit TCvWia(const QString& extraCamerasKey = {},
                    std::unique_ptr<TCameraBackend> backend = CreateGphoto2Backend(), bool watchUsb = true);
    ~TCvWia() override;

    // Writes the desktop entry that offers command for camera cards; every error is ignored.
    void RegisterPersistentEvent(const QString& command, const QString& name, const QString& description,
                                 const QString& icon);
    // Finds the cameras there are now (detection, then the registry's): takes seconds, and may run
    // on a worker, even after this object is gone.
    std::function<QList<TCameraInfo>()> Detection() const;
    // Devices made anew from DetectCameras (takes seconds: on the camera's worker).
    void RefreshDevices();
    TCvWiaDevice* FindDevice(const QString& name) const;
    int DeviceCount() const { return int(Devices.size()); }
    TCvWiaDevice* GetDevice(int index) const;
    void FreeDevices() { Devices.clear(); }

    std::vector<std::unique_ptr<TCvWiaDevice>> Devices;
    bool Available = false;
    // Each transferred picture; setting cancel stops the transfer.
    std::function<void(TCvWiaFile& file, TCvWiaDevice& device, bool& cancel)> OnImageAcquired;
    // Work on each transferred file before OnImageAcquired gets it (its result comes as the
    // file's Prepared): run on worker threads, for several files at once, while the camera goes on
    // with the next ones. It must not touch windows or the library; an error only drops its result.
    std::function<std::any(const QString& file)> PrepareImage;
    // A USB device was connected or removed: the event id and its port ("usb:001,004").
    std::function<void(const QString& eventId, const QString& deviceId)> OnDeviceEvent;

    // The pause between connection attempts; tests count instead of waiting.
    std::function<void(int ms)> Wait;
    TCameraDialogs* Dialogs = nullptr;
    TCameraBackend* Backend() const { return FBackend.get(); }
    // Where the desktop entry goes (the XDG applications folder unless set).
    QString ApplicationsFolder;

private:
    friend class TCvWiaDevice;
    std::shared_ptr<TCameraBackend> FBackend;
    std::unique_ptr<TUsbMonitor> FMonitor;
    QString FExtraKey;
};
