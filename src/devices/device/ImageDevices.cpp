/*
 * Holds the program's list of image devices, finds entries by id, mount point or name, and matches
 * the list to what the computer reports. A refresh asks callbacks for scanners, cameras and
 * drives, looks each one up, and adds a device where none is found. Devices that went away are
 * flagged Missing and stay in the list, so pointers to them remain valid. Stored rows come last
 * because they are matched against devices already listed. A separate function writes the desktop
 * entry that offers the program for camera cards.
 */
#include "devices/device/ImageDevices.h"

#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "admin/AmPrefs.h"
#include "devices/device/Drives.h"
#include "devices/device/ImageDev.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// Brings a mount point to one spelling for comparison: "/media/cam/" and "/media//cam" both give
// "/media/cam". An empty path counts as the root.
QString MountKey(const QString& path) {
    QString key = QDir::cleanPath(path);
    return key.isEmpty() ? QStringLiteral("/") : key;
}

// A preference drive is a mount point (several separated by ";").
QStringList PreferenceDrives(const QString& value) {
    // Parts that don't start with "/" after trimming are dropped, so " /mnt/a/ ;D:;/mnt/b" gives
    // "/mnt/a" and "/mnt/b".
    QStringList drives;
    for (const QString& part : value.split(u';', Qt::SkipEmptyParts)) {
        if (part.trimmed().startsWith(u'/')) {
            drives << MountKey(part.trimmed());
        }
    }
    return drives;
}

} // namespace

// The list is built at the first call and lives until the program ends. Its construction is
// thread-safe, but the methods here take no lock on the list.
TImageDevices& ImageDevices() {
    static TImageDevices devices;
    return devices;
}

TImageDevices::TImageDevices() = default;
// Destroying the owned devices needs the complete TImageDev type, which is included here.
TImageDevices::~TImageDevices() = default;

// Takes ownership; the device must not be null. Owner is set before the move because the parameter
// is empty afterwards. Duplicates aren't checked, so callers look the device up first. Adding may
// invalidate iterators into FDevices, while pointers to the devices stay good.
void TImageDevices::AddImageDev(std::unique_ptr<TImageDev> device) {
    device->Owner = this;
    FDevices.push_back(std::move(device));
}

// Deletes the stored settings first, then hands the device to the caller, who decides when it is
// destroyed. The row is deleted even if the device isn't in this list; the result is then null.
std::unique_ptr<TImageDev> TImageDevices::RemoveImageDev(TCvDB& db, TImageDev* device) {
    db.ExecSQL("delete from device_settings where dev_id = " + db.QuotedString(device->DevId));
    for (auto it = FDevices.begin(); it != FDevices.end(); ++it) {
        if (it->get() == device) {
            // Ownership moves out before the erase, which would otherwise destroy the device.
            std::unique_ptr<TImageDev> owned = std::move(*it);
            FDevices.erase(it);
            owned->Owner = nullptr;
            return owned;
        }
    }
    return nullptr;
}

// An index out of range, negative ones included, gives null.
TImageDev* TImageDevices::GetImageDev(int index) const {
    return index >= 0 && index < GetCount() ? FDevices[std::size_t(index)].get() : nullptr;
}

int TImageDevices::GetRemoteCount() const {
    return int(std::count_if(FDevices.begin(), FDevices.end(), [](const auto& d) { return d->IsRemote(); }));
}

TImageDev* TImageDevices::LocateDeviceById(const QString& id) const {
    for (const auto& device : FDevices) {
        if (device->DevId == id) {
            return device.get();
        }
    }
    return nullptr;
}

// The cast relies on IsRemovable being true for TRemovableImageDev objects alone. A new class
// answering true would have to derive from it.
TRemovableImageDev* TImageDevices::LocateRemovableImageDev(const QString& location) const {
    const QString key = MountKey(location);
    for (const auto& device : FDevices) {
        if (device->IsRemovable() && MountKey(device->Location) == key) {
            return static_cast<TRemovableImageDev*>(device.get());
        }
    }
    return nullptr;
}

// The name must match exactly, including case, unlike in LocateDevice.
TImageDev* TImageDevices::LocateWiaImageDev(const QString& name) const {
    for (const auto& device : FDevices) {
        if (device->IsWia() && device->GetDevName() == name) {
            return device.get();
        }
    }
    return nullptr;
}

TImageDev* TImageDevices::LocateTwainDeviceByName(const QString& name) const {
    for (const auto& device : FDevices) {
        if (device->IsTwain() && device->GetDevName() == name) {
            return device.get();
        }
    }
    return nullptr;
}

// Finds the device a stored row belongs to: removable ones by mount point, the other kinds by name
// without regard to case. An unknown type gives null.
TImageDev* TImageDevices::LocateDevice(const QString& type, const QString& location,
                                       const QString& name) const {
    const QString kind = type.toUpper();
    TImageDev* found = nullptr;
    for (const auto& device : FDevices) {
        bool match = false;
        if (kind == QLatin1String("REMOVABLE")) {
            match = device->IsRemovable() && MountKey(device->Location) == MountKey(location);
        } else if (kind == QLatin1String("REMOTE")) {
            match = device->IsRemote() && device->GetDevName().toUpper() == name.toUpper();
        } else if (kind == QLatin1String("WIA")) {
            match = device->IsWia() && device->GetDevName().toUpper() == name.toUpper();
        } else if (kind == QLatin1String("TWAIN")) {
            match = device->IsTwain() && device->GetDevName().toUpper() == name.toUpper();
        }
        if (match) {
            // The search goes on after a match, so the last of several wins, whereas the other
            // lookups return the first.
            found = device.get();
        }
    }
    return found;
}

void TImageDevices::WiaDevicesChanged(const QString& eventId, const QString& device) {
    CvGuard("Error with TImageDevices.WiaDevicesChanged: ", [&] {
        if (OnDevicesChanged) {
            OnDevicesChanged(eventId, device);
        }
    });
}

// Can be run repeatedly: known devices are updated in place and keep their identity. With a null
// db the hardware steps still run and the stored rows are left out.
void TImageDevices::RefreshAllDevices(TCvDB* db) {
    CvGuard("TImageDevices.RefreshAllDevices: ", [&] {
        // 1. Scanners.
        const QStringList twain = TwainSourceNames ? TwainSourceNames() : QStringList();
        for (const QString& name : twain) {
            if (TImageDev* device = LocateTwainDeviceByName(name)) {
                device->Missing = false;
            } else {
                auto made = std::make_unique<TTwainImageDev>();
                made->SetDevName(name);
                made->Descr = name;
                AddImageDev(std::move(made));
            }
        }
        // Without a TwainSourceNames callback the name list is empty, so this marks each TWAIN
        // device missing. Without a WIA callback, the WIA flags below stay as they were.
        for (const auto& device : FDevices) {
            if (device->IsTwain() && !twain.contains(device->GetDevName())) {
                device->Missing = true;
            }
        }
        // 2. Cameras and scanners of the other capture layer.
        if (WiaDeviceNames) {
            try {
                // The names are fetched before any flag changes, so an exception here leaves the
                // Missing flags untouched. The local catch lets the drives be refreshed all the
                // same.
                const QStringList wia = WiaDeviceNames();
                for (const auto& device : FDevices) {
                    if (device->IsWia()) {
                        device->Missing = true;
                    }
                }
                for (const QString& name : wia) {
                    if (TImageDev* device = LocateWiaImageDev(name)) {
                        device->Missing = false;
                    } else {
                        auto made = std::make_unique<TWiaImageDev>();
                        made->SetDevName(name);
                        made->Descr = name;
                        AddImageDev(std::move(made));
                    }
                }
            } catch (const std::exception& e) {
                AddToLog("Unable to refresh WIA devices: " + ExceptionMessage(e));
            }
        }
        // 3.-4. Drives.
        const QList<TDriveInfo> drives =
            DriveSource()(AmPrefs ? PreferenceDrives(AmPrefs->AddRemDrives) : QStringList(),
                          AmPrefs ? PreferenceDrives(AmPrefs->AddCDDrives) : QStringList());
        // Collects the normalised mount points of the reported drives; step 5 compares against
        // them.
        QStringList present;
        PlainGuard("Error adding removable drive device: ", [&] {
            for (const TDriveInfo& drive : drives) {
                const QString name = DriveDisplayName(drive);
                present << MountKey(drive.MountPoint);
                if (TRemovableImageDev* device = LocateRemovableImageDev(drive.MountPoint)) {
                    device->Missing = false;
                    // The kind of medium decides first; another medium in the drive may differ.
                    TRemovableDevType& type = device->Settings.RemDevType;
                    // The reference writes straight into the device's settings. Optical is tested
                    // before floppy, as for new devices below.
                    if (drive.Optical) {
                        type = dstCDDVD;
                    } else if (drive.Floppy) {
                        type = dstFloppy;
                    } else if (type == dstCDDVD || type == dstFloppy) {
                        // Just the two medium kinds are reset. A drive last seen as dstCDDVD and
                        // now neither optical nor floppy becomes dstNotDefined, while any other
                        // type is kept.
                        type = dstNotDefined;
                    }
                    device->LoadDevSettings();
                    device->SetupDeviceName(name);
                    continue;
                }
                auto made = std::make_unique<TRemovableImageDev>();
                made->Location = MountKey(drive.MountPoint);
                made->Settings.RemDevType = drive.Optical  ? dstCDDVD
                                            : drive.Floppy ? dstFloppy
                                                           : dstNotDefined;
                made->LoadDevSettings();
                made->SetupDeviceName(name);
                // Filter folders are added when a drive is first listed; known drives took the
                // branch above and don't get them again.
                made->DevFilter->AddFiltSubDirs(made->GetDevLocationPath());
                AddImageDev(std::move(made));
            }
        });
        // 5. Every device is read again at its next selection; drives that went are missing.
        PlainGuard("Error removing Removable device that was no longer known by the OS: ", [&] {
            for (auto it = FDevices.rbegin(); it != FDevices.rend(); ++it) {
                TImageDev& device = **it;
                device.ImagesLoaded = false;
                if (device.IsRemovable()) {
                    // Both sides go through MountKey, so a trailing slash can't make a mounted
                    // drive look missing.
                    device.Missing = !present.contains(MountKey(device.Location));
                }
            }
        });
        // 6. This computer's rows: identities and options, and the remote devices.
        if (!db) {
            // Leaves the lambda after the hardware steps are done.
            return;
        }
        TCvQuery query(db);
        // Rows stored under another host name are not read, so computers sharing a database keep
        // separate devices.
        query.GetSQL() << "select * from device_settings where hostname = " + db->QuotedString(ComputerName);
        query.Open();
        while (!query.Eof()) {
            const QString type = query.FieldByName(QStringLiteral("dev_type"))->GetAsString();
            const QString location = query.FieldByName(QStringLiteral("location"))->GetAsString();
            const QString name = query.FieldByName(QStringLiteral("name"))->GetAsString();
            // A remote device's folder must be a full path; a row with another is skipped.
            if (type.toUpper() == QLatin1String("REMOTE") && !location.startsWith(u'/')) {
                AddToLog("Remote device with a relative path skipped: " + location);
            } else if (TImageDev* device = LocateDevice(type, location, name)) {
                device->LoadFromStatic(query);
            } else if (type.toUpper() == QLatin1String("REMOTE")) {
                // Remote devices are created from their rows, as no hardware step reports them. A
                // row of another kind without a matching device is passed over and stays in the
                // table.
                auto made = std::make_unique<TRemoteImageDev>();
                made->LoadFromStatic(query);
                AddImageDev(std::move(made));
            }
            // Stands outside the branches so that skipped rows advance too; otherwise the loop
            // would not end.
            query.Next();
        }
    });
}

// Writes a desktop entry that ties the program to the content type for camera cards. Failures are
// logged and not passed to the caller.
void RegisterPersistentCallbacks(const QString& program, const QString& name, const QString& folder) {
    try {
        const QString dir =
            folder.isEmpty()
                ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications"
                : folder;
        QDir().mkpath(dir);
        // Exec quoting: a program path with blanks or quotes stays one argument.
        QString exec = program;
        // Backslashes must be doubled first. A quote then becomes \" as intended; in the reverse
        // order its new backslash would be doubled as well, giving \\" and ending the argument
        // early.
        exec.replace(u'\\', QStringLiteral("\\\\"))
            .replace(u'"', QStringLiteral("\\\""))
            .replace(u'`', "\\`")
            .replace(u'$', "\\$");
        // The closing quote comes before the option, so -DeviceConnect and the path put in for %f
        // arrive as separate arguments. NoDisplay keeps the entry out of the menus.
        const QString text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=" +
                             name +
                             "\n"
                             "Comment=Import pictures from a camera card with " +
                             name +
                             "\n"
                             "Exec=\"" +
                             exec +
                             "\" -DeviceConnect %f\n"
                             "MimeType=x-content/image-dcf;\n"
                             "NoDisplay=true\n"
                             "Terminal=false\n";
        // The file name is fixed, so registering again replaces the former entry.
        QFile file(dir + "/ambrelis-deviceconnect.desktop");
        // A folder that could not be created shows up here, since the result of mkpath isn't
        // tested.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
            throw ECvPlainError("Unable to write " + file.fileName());
        }
    } catch (const std::exception& e) {
        AddToLog("Error with TImageDevices.RegisterPersistentCallbacks: " + ExceptionMessage(e));
    }
}
