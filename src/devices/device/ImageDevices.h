#pragma once
// TImageDevices: the program's one list of picture devices. It finds scanners and cameras
// through the capture layers, removable drives through the drive source and remote devices
// through the library's device_settings rows, and keeps each device across refreshes: one
// that disappears is marked missing and comes back with its identity and settings.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TCvDB;
class TImageDev;
class TRemovableImageDev;

class TImageDevices {
public:
    TImageDevices();
    ~TImageDevices();
    TImageDevices(const TImageDevices&) = delete;
    TImageDevices& operator=(const TImageDevices&) = delete;

    void AddImageDev(std::unique_ptr<TImageDev> device);
    // Deletes the device's row and takes it out of the list; the caller owns it then.
    std::unique_ptr<TImageDev> RemoveImageDev(TCvDB& db, TImageDev* device);
    int GetCount() const { return int(FDevices.size()); }
    TImageDev* GetImageDev(int index) const;
    int GetRemoteCount() const;
    TImageDev* LocateDeviceById(const QString& id) const;
    // Mount points compare exactly (trailing "/" aside).
    TRemovableImageDev* LocateRemovableImageDev(const QString& location) const;
    TImageDev* LocateWiaImageDev(const QString& name) const;
    TImageDev* LocateTwainDeviceByName(const QString& name) const;
    // A device_settings row's device: the last of its class with that location (removable)
    // or name (the others); nullptr for none.
    TImageDev* LocateDevice(const QString& type, const QString& location, const QString& name) const;
    void RefreshAllDevices(TCvDB* db);
    // Forgets every device (a library closed for good, or a test starting over).
    void Clear() { FDevices.clear(); }

    // The capture layers' lists; none until they exist.
    std::function<QStringList()> TwainSourceNames;
    std::function<QStringList()> WiaDeviceNames;
    // Called on the capture layers' device events (connected, removed).
    std::function<void(const QString& eventId, const QString& device)> OnDevicesChanged;
    void WiaDevicesChanged(const QString& eventId, const QString& device);

private:
    std::vector<std::unique_ptr<TImageDev>> FDevices;
};

// The program's list, made when first asked for.
TImageDevices& ImageDevices();

// Writes a desktop entry that offers this program for camera cards (Exec=<program>
// -DeviceConnect %f). A failure only logs.
void RegisterPersistentCallbacks(const QString& program, const QString& name, const QString& folder = {});
// A root holds a current library ("Ndx" with its two database files), or a legacy one.
bool HasSqlNdx(const QString& root);
bool HasLegacyNdx(const QString& root);
