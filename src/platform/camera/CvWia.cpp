/*
 * Finds cameras through a backend, connects to one on demand, has pictures chosen and hands each
 * fetched file to the OnImageAcquired callback. RefreshDevices fills the device list by way of
 * Detection. On a device, SelectItems fills Chosen, and TransferSelections fetches those items
 * through a TCameraTransfer and wraps each in a TCvWiaFile, which keeps the properties as
 * name=value lines. Both get their session from GetIDevice, which holds on to it. Devices refer
 * back to their owner for the backend, dialogs and callbacks, so the owner must outlive them.
 */
#include "platform/camera/CvWia.h"

#include "platform/camera/CameraTransfer.h"
#include "platform/camera/UsbMonitor.h"
#include "platform/files/RenameNoReplace.h"
#include "platform/registry/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <exception>

namespace {

// A camera that cannot be reached, without being busy, costs nine pauses of 500 ms, so 4.5 seconds
// on top of the ten attempts themselves.
constexpr int kConnectAttempts = 10;
constexpr int kAttemptPauseMs = 500;

// Runs body, returns what it returns and puts prefix before the text of a standard exception, so
// nested guards add up to a trail of names. ECameraBusy is caught first and thrown again as its
// own type; as a plain runtime_error a held camera could no longer be told from other failures.
template <class F> decltype(auto) Guard(const char* prefix, F&& body) {
    try {
        return body();
    } catch (const ECameraBusy& e) {
        throw ECameraBusy(std::string(prefix) + e.what());
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(prefix) + e.what());
    }
}

// Days since 1899-12-30 in local time, the form dates are kept in.
double DayNumber(const QDateTime& t) {
    const QDateTime local = t.toLocalTime();
    // Adding the zone's offset to the UTC milliseconds makes the division count local days. 25569
    // is the number of days from 1899-12-30 to 1970-01-01, so noon on 1970-01-02 local time gives
    // 1.5 + 25569 = 25570.5.
    const qint64 ms = local.toMSecsSinceEpoch() + qint64(local.offsetFromUtc()) * 1000;
    return double(ms) / 86400000.0 + 25569.0;
}

QString NumberText(double v) {
    return QString::number(v, 'f', 8);
}

} // namespace

// Prefers TIFF, then JPEG, then BMP, and otherwise takes the first format offered. The comparison
// ignores case but the result is lower case: "CR2" and "JPG" give "jpg", "CR2" alone gives "cr2".
// An empty list gives an empty string.
QString ChooseTransferFormat(const QStringList& offered) {
    auto has = [&](std::initializer_list<const char*> names) -> QString {
        for (const char* n : names) {
            if (offered.contains(QLatin1String(n), Qt::CaseInsensitive)) {
                return QString::fromLatin1(n);
            }
        }
        return {};
    };
    QString format = has({"tif", "tiff"});
    if (format.isEmpty()) {
        format = has({"jpg", "jpeg"});
    }
    if (format.isEmpty()) {
        format = has({"bmp"});
    }
    if (format.isEmpty() && !offered.isEmpty()) {
        format = offered.front().toLower();
    }
    return format;
}

// ---- TCvWiaFile ------------------------------------------------------------------------------

TCvWiaFile::TCvWiaFile(const QString& image, const QString& format, const QList<TCameraProperty>& properties)
    : ImageFile(image), FFormat(format) {
    Guard("TCvWiaFile.Create failed: ", [&] {
        QString itemName;
        for (const TCameraProperty& p : properties) {
            QString value;
            // The name is remembered across the passes, so "Top" also blanks a "Full Item Name"
            // that comes later in the list.
            if (p.Name == QLatin1String("Item Name")) {
                itemName = p.Value.toString();
            }
            if (p.Type > 16) {
                // Of the vector types only 104 with a valid date is understood. Another one, say
                // type 20, is kept as the text "Unknown value type: 20", so the property still
                // shows up.
                if (p.Type == 104 && p.Value.canConvert<QDateTime>() && p.Value.toDateTime().isValid()) {
                    value = NumberText(DayNumber(p.Value.toDateTime()));
                } else {
                    value = QStringLiteral("Unknown value type: ") + QString::number(p.Type);
                }
            } else if (p.Value.typeId() == QMetaType::QDateTime) {
                // Decided by what the variant holds and not by the type number, so a date becomes
                // a day number whichever type up to 16 it was reported with.
                value = NumberText(DayNumber(p.Value.toDateTime()));
            } else {
                value = p.Value.toString();
            }
            // The device's root item names no picture.
            if (itemName == QLatin1String("Top") &&
                (p.Name == QLatin1String("Item Name") || p.Name == QLatin1String("Full Item Name"))) {
                value.clear();
            }
            // A value is one line: outside text never adds lines of its own.
            value.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
            Properties << p.Name + QLatin1Char('=') + value;
        }
    });
}

// The equals sign is part of the prefix, so asking for "Item" does not match "Item Name=...". The
// first matching line wins. found separates a property with an empty value from one that is
// absent, as both return an empty string.
QString TCvWiaFile::Value(const QString& name, bool* found) const {
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : Properties) {
        if (line.startsWith(prefix)) {
            if (found) {
                *found = true;
            }
            return line.mid(prefix.size());
        }
    }
    if (found) {
        *found = false;
    }
    return {};
}

void TCvWiaFile::SaveToFile(const QString& fileName) const {
    Guard("TCvWiaFile.SaveToFile failed: ", [&] {
        // The transferred file is moved when it can be (same file system), never over another.
        if (RenameNoReplace(ImageFile, fileName) == 0) {
            return;
        }
        QFile source(ImageFile);
        QFile target(fileName);
        // Reached whenever the move did not succeed, also when fileName already exists. NewOnly
        // makes the open fail in that case, so the copy overwrites nothing either. After a copy
        // the source is still there, after a move it is not.
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            throw std::runtime_error("cannot write " + fileName.toStdString());
        }
        QByteArray block;
        while (!(block = source.read(1 << 20)).isEmpty()) {
            if (target.write(block) != block.size()) {
                target.close();
                // The half-written file may be deleted, because NewOnly has shown that this call
                // created it.
                QFile::remove(fileName);
                throw std::runtime_error("cannot write " + fileName.toStdString());
            }
        }
    });
}

QString TCvWiaFile::GetExtension() const {
    return QLatin1Char('.') + FFormat.toLower();
}

// Turns the day number that the constructor wrote as text back into a number. A missing property,
// or a text that is no number, gives 0.
double TCvWiaFile::GetTimeStamp() const {
    bool ok = false;
    const double v = Value(QStringLiteral("Item Time Stamp")).toDouble(&ok);
    return ok ? v : 0;
}

QString TCvWiaFile::GetFileName() const {
    bool hasName = false;
    bool hasExt = false;
    const QString name = Value(QStringLiteral("Item Name"), &hasName);
    const QString ext = Value(QStringLiteral("Filename extension"), &hasExt);
    // Both properties must be present: "IMG_1" and "JPG" give "IMG_1.JPG", while either one alone
    // gives an empty string.
    return hasName && hasExt ? name + QLatin1Char('.') + ext : QString();
}

// ---- TCvWiaDevice ----------------------------------------------------------------------------

TCvWiaDevice::TCvWiaDevice(TCvWia& owner, const TCameraInfo& info) : FOwner(owner), FInfo(info) {}

TCvWiaDevice::~TCvWiaDevice() = default;

int TCvWiaDevice::GetDeviceType() const {
    return FInfo.Type >= 1 && FInfo.Type <= 3 ? FInfo.Type : 0;
}

QString TCvWiaDevice::GetName() const {
    return CameraName(FInfo);
}

// Connects on first use and returns the same session afterwards. When the attempts fail the result
// is null, not an exception, and the reason is left in LastConnectError, so callers must test the
// pointer.
TCameraSession* TCvWiaDevice::GetIDevice() {
    if (FSession) {
        return FSession.get();
    }
    for (int attempt = 1; attempt <= kConnectAttempts && FOwner.FBackend; ++attempt) {
        try {
            FSession = FOwner.FBackend->Connect(FInfo);
            LastConnectError.clear();
            return FSession.get();
        } catch (const std::exception& e) {
            // Only the last attempt's reason is kept; a held camera will not free itself.
            LastConnectError = QString::fromUtf8(e.what());
            if (dynamic_cast<const ECameraBusy*>(&e)) {
                return nullptr;
            }
        }
        // After the last attempt there is nothing left to wait for.
        if (attempt < kConnectAttempts) {
            FOwner.Wait(kAttemptPauseMs);
        }
    }
    return nullptr;
}

bool TCvWiaDevice::SelectItems() {
    return Guard("TCvWiaDevice.SelectItems failed: ", [&] {
        // Cleared before connecting, so that a failed connection leaves no earlier choice behind
        // for TransferSelections to fetch.
        Chosen.clear();
        TCameraSession* session = GetIDevice();
        if (!session) {
            return false;
        }
        const QList<TCameraItem> items = session->Items();
        QList<int> picked;
        if (FOwner.Dialogs) {
            // The dialog is given a function instead of finished pictures, so a preview is read
            // from the camera only when it is asked for. The function refers to local variables
            // here and must not be kept after SelectItems returns.
            picked = FOwner.Dialogs->SelectItems(GetName(), items, [&](int i) {
                return i >= 0 && i < items.size() ? session->Preview(items[i]) : QImage();
            });
        } else {
            for (int i = 0; i < items.size(); ++i) {
                picked << i;
            }
        }
        // Indexes outside the list are skipped. The order of picked becomes the order of the
        // transfer.
        for (int i : picked) {
            if (i >= 0 && i < items.size()) {
                Chosen << items[i];
            }
        }
        return !Chosen.isEmpty();
    });
}

bool TCvWiaDevice::TransferSelections() {
    return Guard("TCvWiaDevice.TransferSelections failed: ", [&] {
        // What went wrong before says nothing of this transfer.
        LastConnectError.clear();
        TCameraSession* session = GetIDevice();
        if (!session || Chosen.isEmpty()) {
            return false;
        }
        // Checked before the temporary folder is made and the dialog is opened, since the callback
        // is the only way a picture leaves this method.
        if (!FOwner.OnImageAcquired) {
            throw std::runtime_error(
                "TCvWia.GotFile failed: Must hook into OnImageAcquired event to get images.");
        }
        // Each transfer lands in a private folder under a name of our own; the camera's
        // names only become properties.
        QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/ambrelis-camera-XXXXXX"));
        if (!temp.isValid()) {
            throw std::runtime_error("no temporary folder");
        }
        if (FOwner.Dialogs) {
            FOwner.Dialogs->BeginTransfer(GetName(), int(Chosen.size()));
        }
        // Declared outside the inner block because the end of that block destroys transfer. This
        // waits for the running download and preparations, so they are over before EndTransfer is
        // called and before temp deletes the folder they write to.
        bool all = true;
        {
            // The next pictures come from the camera while this thread hands one on.
            TCameraTransfer transfer(*session, Chosen, temp.path(), FOwner.PrepareImage);
            for (int i = 0; i < Chosen.size(); ++i) {
                const TCameraItem& item = Chosen.at(i);
                // Asked before Take, so a cancel does not wait for this picture first. The index
                // starts at 0 for the first picture.
                if (FOwner.Dialogs && !FOwner.Dialogs->Progress(i, item.Name)) {
                    all = false;
                    break;
                }
                TCameraTransfer::TLanded landed = transfer.Take(i);
                if (!landed.Error.isEmpty()) {
                    // No picture from the camera ends the transfer, as a cancelled one does.
                    LastConnectError = landed.Error;
                    all = false;
                    break;
                }
                TCvWiaFile wiaFile(landed.File, landed.Format, item.Properties);
                wiaFile.Prepared = std::move(landed.Prepared);
                bool cancel = false;
                FOwner.OnImageAcquired(wiaFile, *this, cancel);
                // Removes the file if the callback left it in place, so pictures already handed on
                // do not pile up during a long transfer. A callback that wants to keep the file
                // has to move or copy it before it returns.
                QFile::remove(landed.File);
                if (cancel) {
                    all = false;
                    break;
                }
            }
        }
        if (FOwner.Dialogs) {
            FOwner.Dialogs->EndTransfer();
        }
        return all;
    });
}

// ---- TCvWia ----------------------------------------------------------------------------------

TCvWia::TCvWia(const QString& extraCamerasKey, std::unique_ptr<TCameraBackend> backend, bool watchUsb)
    : FBackend(std::move(backend)), FExtraKey(extraCamerasKey) {
    // On the camera's worker: the pause holds up nothing else.
    Wait = [](int ms) { QThread::msleep(ms); };
    Available = FBackend != nullptr;
    if (Available && watchUsb) {
        // OnDeviceEvent is looked up when an event comes, so it can be set after construction, and
        // events before that are dropped.
        FMonitor = std::make_unique<TUsbMonitor>([this](bool added, const QString& port) {
            if (OnDeviceEvent) {
                OnDeviceEvent(added ? kWiaEventDeviceConnected : kWiaEventDeviceDisconnected, port);
            }
        });
    }
}

TCvWia::~TCvWia() {
    // The monitor's callback uses this object, so the monitor goes first, while the other members
    // still exist.
    FMonitor.reset();
    FreeDevices();
}

void TCvWia::RegisterPersistentEvent(const QString& command, const QString& name, const QString& description,
                                     const QString& icon) {
    try {
        QString folder = ApplicationsFolder;
        if (folder.isEmpty()) {
            folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        }
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            return;
        }
        // The entry holds one key on each line, so a line break inside a value would start a new
        // key. Breaks become spaces instead.
        auto line = [](QString v) {
            return v.replace(QLatin1Char('\n'), QLatin1Char(' '))
                .replace(QLatin1Char('\r'), QLatin1Char(' '));
        };
        // All four texts go into a single arg call, which leaves a "%1" inside a name or command
        // as it is; chained calls would replace it with the next value.
        const QByteArray text =
            QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nComment=%2\nIcon=%3\n"
                           "Exec=%4\nNoDisplay=true\nMimeType=x-content/image-dcf;\n")
                .arg(line(name), line(description), line(icon), line(command))
                .toUtf8();
        // The fixed file name makes a repeated registration replace the entry before it.
        QFile file(folder + QStringLiteral("/ambrelis-camera.desktop"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(text);
        }
    } catch (const std::exception&) {
        // Registration is a convenience: the program works the same without it.
    }
}

// Nothing is detected until the returned function is called, which RefreshDevices does at once. It
// captures the key by copy and not this object, so it can also run on another thread without
// touching the device list.
std::function<QList<TCameraInfo>()> TCvWia::Detection() const {
    // Holds the backend itself: a listing under way outlives the device manager that began it.
    return [backend = Available ? FBackend : nullptr, key = FExtraKey] {
        return Guard("TCvWia.DetectCameras failed: ", [&] {
            QList<TCameraInfo> cameras;
            if (!backend) {
                return cameras;
            }
            cameras = backend->Detect();
            const auto value = key.isEmpty()
                                   ? std::nullopt
                                   : RegistryStore::Default().ReadValue(RegistryRoot::CurrentUser, key,
                                                                        QStringLiteral("ExtraCameras"));
            if (value) {
                for (const QString& line : value->Text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                    const int bar = line.indexOf(QLatin1Char('|'));
                    // The first bar splits the line, and both sides must have at least one
                    // character. "My camera | usb:001,004" gives the model "My camera" and the
                    // port "usb:001,004"; lines without a bar are skipped.
                    if (bar > 0 && bar < line.size() - 1) {
                        TCameraInfo info;
                        info.Model = line.left(bar).trimmed();
                        info.Port = line.mid(bar + 1).trimmed();
                        // CameraName reads the Name property and not Model, so without this entry
                        // the camera would be listed as "Unnamed".
                        info.Properties = {{QStringLiteral("Name"), 8, info.Model},
                                           {QStringLiteral("Port"), 8, info.Port}};
                        cameras << info;
                    }
                }
            }
            return cameras;
        });
    };
}

void TCvWia::RefreshDevices() {
    Guard("TCvWia.RefreshDevices failed: ", [&] {
        if (!Available) {
            return;
        }
        FreeDevices();
        const QList<TCameraInfo> cameras = Detection()();
        for (const TCameraInfo& info : cameras) {
            // Each device is a heap object of its own, so its address stays the same while the
            // list grows.
            Devices.push_back(std::make_unique<TCvWiaDevice>(*this, info));
        }
    });
}

// When several cameras share a name, the first in the list is returned. An unknown name gives
// null.
TCvWiaDevice* TCvWia::FindDevice(const QString& name) const {
    for (const auto& device : Devices) {
        if (device->GetName() == name) {
            return device.get();
        }
    }
    return nullptr;
}

QString CameraName(const TCameraInfo& info) {
    for (const TCameraProperty& p : info.Properties) {
        if (p.Name == QLatin1String("Name")) {
            return p.Value.toString();
        }
    }
    // Used only when the property is absent; one that is present but empty is returned as an empty
    // name.
    return QStringLiteral("Unnamed");
}

// An index outside the list raises an exception here, whereas FindDevice answers an unknown name
// with null.
TCvWiaDevice* TCvWia::GetDevice(int index) const {
    return Guard("TCvWia.GetDevice failed: ", [&] {
        if (index < 0 || index >= int(Devices.size())) {
            throw std::runtime_error("List index out of bounds (" + std::to_string(index) + ")");
        }
        return Devices[size_t(index)].get();
    });
}
