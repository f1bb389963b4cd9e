/*
 * Finds cameras and reads their pictures through libgphoto2. Detect yields model and port pairs,
 * Connect turns one pair into an opened session, and the session lists, previews and downloads
 * items addressed by folder and name. Handles made inside a call are released there, except the
 * camera and context that Connect hands to the session, which frees them in its destructor.
 * Detect, Connect and that destructor share one lock; listing, previews and downloads run without
 * it.
 */
#include "platform/camera/CameraBackend.h"

#include <gphoto2/gphoto2.h>

#include <QFileInfo>

#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

// Folder trees deeper than this, or with more files, are not followed further: a camera (or a
// folder standing in for one) must not make the listing grow without bound.
constexpr int kMaxDepth = 16;
constexpr int kMaxItems = 200000;

std::runtime_error Error(const char* what, int code) {
    return std::runtime_error(std::string(what) + ": " + gp_result_as_string(code));
}

// The camera library loads its drivers and port modules through libltdl, which keeps its state
// unguarded: looking for cameras, connecting to one and letting it go (which load and unload
// them) take turns across the program's threads (the device list's worker and each capture's).
std::mutex& DriverLoadLock() {
    // Built on first use, which C++ makes thread-safe. The mutex is not recursive: a thread that
    // already holds it must not destroy a session, since that destructor takes it again.
    static std::mutex lock;
    return lock;
}

class Gphoto2Session : public TCameraSession {
public:
    // Takes over both handles: the caller must not free them afterwards.
    Gphoto2Session(Camera* camera, GPContext* context) : FCamera(camera), FContext(context) {}
    ~Gphoto2Session() override {
        const std::lock_guard unloading(DriverLoadLock());
        // The order matters: the connection is closed while camera and context still exist, then
        // the camera is released, and the context it was using goes last.
        gp_camera_exit(FCamera, FContext);
        gp_camera_free(FCamera);
        gp_context_unref(FContext);
    }

    QList<TCameraItem> Items() override {
        QList<TCameraItem> items;
        List(QStringLiteral("/"), 0, items);
        return items;
    }

    // Returns a null image when the camera has no preview, the data is empty or Qt cannot decode
    // it; nothing is thrown.
    QImage Preview(const TCameraItem& item) override {
        CameraFile* file = nullptr;
        gp_file_new(&file);
        QImage image;
        if (gp_camera_file_get(FCamera, item.Folder.toUtf8().constData(), item.Name.toUtf8().constData(),
                               GP_FILE_TYPE_PREVIEW, file, FContext) >= GP_OK) {
            const char* data = nullptr;
            unsigned long size = 0;
            if (gp_file_get_data_and_size(file, &data, &size) >= GP_OK && data && size > 0) {
                // The bytes belong to the camera file, so they are decoded before it is released
                // below. At most 1 << 26 = 67108864 bytes are read, which also keeps the cast to
                // int in range.
                image.loadFromData(reinterpret_cast<const uchar*>(data),
                                   int(std::min<unsigned long>(size, 1u << 26)));
            }
        }
        gp_file_unref(file);
        return image;
    }

    void Download(const TCameraItem& item, const QString& format, const QString& target) override {
        // Describe stores the extension in lower case, so "IMG_0001.JPG" is offered as "jpg", and
        // asking for "JPG" throws.
        if (!item.Formats.contains(format)) {
            throw std::runtime_error("the camera does not offer this picture as " + format.toStdString());
        }
        // A new file's usual mode (0666 less the umask); the folder it lands in is private.
        const int fd =
            ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL makes the open fail when the target exists. An existing file is therefore not
        // overwritten, and the removal after a failed transfer only deletes what this call
        // created.
        if (fd < 0) {
            throw std::runtime_error("cannot create " + target.toStdString());
        }
        CameraFile* file = nullptr;
        // The file takes the descriptor and closes it when freed.
        int rc = gp_file_new_from_fd(&file, fd);
        // No file object took the descriptor in this case, so it is closed here.
        if (rc < GP_OK) {
            ::close(fd);
            throw Error("gp_file_new_from_fd", rc);
        }
        rc = gp_camera_file_get(FCamera, item.Folder.toUtf8().constData(), item.Name.toUtf8().constData(),
                                GP_FILE_TYPE_NORMAL, file, FContext);
        // Released before the result is checked, so that the descriptor is closed on success and
        // failure alike, and before a partial file is removed.
        gp_file_unref(file);
        if (rc < GP_OK) {
            QFile::remove(target);
            throw Error("gp_camera_file_get", rc);
        }
    }

private:
    // Walks depth first: the files of a folder, then each subfolder in turn. A folder the camera
    // refuses to list adds nothing, and the walk goes on with the others.
    void List(const QString& folder, int depth, QList<TCameraItem>& items) {
        const QByteArray path = folder.toUtf8();
        CameraList* list = nullptr;
        gp_list_new(&list);
        if (gp_camera_folder_list_files(FCamera, path.constData(), list, FContext) >= GP_OK) {
            const int count = gp_list_count(list);
            for (int i = 0; i < count && items.size() < kMaxItems; ++i) {
                const char* name = nullptr;
                gp_list_get_name(list, i, &name);
                if (name) {
                    items << Describe(folder, QString::fromUtf8(name));
                }
            }
        }
        // The same list is used for files and then folders; without the reset, file names could be
        // taken for folders.
        gp_list_reset(list);
        // The root has depth 0, so a folder at depth 16 still has its files listed but its
        // subfolders are not entered.
        if (depth < kMaxDepth &&
            gp_camera_folder_list_folders(FCamera, path.constData(), list, FContext) >= GP_OK) {
            const int count = gp_list_count(list);
            QStringList subs;
            for (int i = 0; i < count; ++i) {
                const char* name = nullptr;
                gp_list_get_name(list, i, &name);
                if (name) {
                    subs << QString::fromUtf8(name);
                }
            }
            for (const QString& sub : subs) {
                // Only the root ends in a slash: "/" and "DCIM" give "/DCIM", which with "100"
                // gives "/DCIM/100".
                List(folder.endsWith(QLatin1Char('/')) ? folder + sub : folder + QLatin1Char('/') + sub,
                     depth + 1, items);
            }
        }
        gp_list_free(list);
    }

    // Splits the name at its last dot: "IMG_0001.JPG" gets the item name "IMG_0001", the extension
    // "JPG" and the single format "jpg".
    TCameraItem Describe(const QString& folder, const QString& name) {
        TCameraItem item;
        item.Folder = folder;
        item.Name = name;
        const QFileInfo info(name);
        const QString ext = info.suffix().toLower();
        item.Formats = {ext};
        CameraFileInfo fileInfo{};
        QDateTime stamp;
        // The camera may not tell size or time. The item is listed all the same, with its size
        // left at the default and no time stamp.
        if (gp_camera_file_get_info(FCamera, folder.toUtf8().constData(), name.toUtf8().constData(),
                                    &fileInfo, FContext) >= GP_OK) {
            if (fileInfo.file.fields & GP_FILE_INFO_SIZE) {
                item.Size = qint64(fileInfo.file.size);
            }
            if (fileInfo.file.fields & GP_FILE_INFO_MTIME) {
                stamp = QDateTime::fromSecsSinceEpoch(fileInfo.file.mtime);
            }
        }
        const QString full =
            folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
        item.Properties = {{QStringLiteral("Item Name"), 8, info.completeBaseName()},
                           {QStringLiteral("Filename extension"), 8, info.suffix()},
                           {QStringLiteral("Full Item Name"), 8, full}};
        // The property is left out, rather than added with an invalid date, when the camera gave
        // no time.
        if (stamp.isValid()) {
            item.Properties.append({QStringLiteral("Item Time Stamp"), 7, stamp});
        }
        return item;
    }

    Camera* FCamera;
    GPContext* FContext;
};

class Gphoto2Backend : public TCameraBackend {
public:
    QList<TCameraInfo> Detect() override {
        const std::lock_guard loading(DriverLoadLock());
        QList<TCameraInfo> result;
        GPContext* context = gp_context_new();
        CameraList* list = nullptr;
        gp_list_new(&list);
        // A failed detection gives an empty list, the same as no camera; callers cannot tell the
        // two apart.
        if (gp_camera_autodetect(list, context) >= GP_OK) {
            for (int i = 0; i < gp_list_count(list); ++i) {
                const char* model = nullptr;
                const char* port = nullptr;
                gp_list_get_name(list, i, &model);
                gp_list_get_value(list, i, &port);
                if (model && port) {
                    result << Info(QString::fromUtf8(model), QString::fromUtf8(port));
                }
            }
        }
        gp_list_free(list);
        gp_context_unref(context);
        return result;
    }

    std::unique_ptr<TCameraSession> Connect(const TCameraInfo& info) override {
        const std::lock_guard loading(DriverLoadLock());
        GPContext* context = gp_context_new();
        Camera* camera = nullptr;
        gp_camera_new(&camera);
        // Always throws, so the code after each call can count on the step having succeeded. It
        // frees camera and context first, because no session owns them yet. A claimed USB
        // interface gets its own exception type, so that callers can tell a busy camera from other
        // failures.
        auto fail = [&](const char* what, int code) {
            gp_camera_free(camera);
            gp_context_unref(context);
            if (code == GP_ERROR_IO_USB_CLAIM) {
                throw ECameraBusy(
                    "The camera is in use by another program. Unmount it in the file manager and try "
                    "again.");
            }
            throw Error(what, code);
        };
        CameraAbilitiesList* abilities = nullptr;
        gp_abilities_list_new(&abilities);
        gp_abilities_list_load(abilities, context);
        const int model = gp_abilities_list_lookup_model(abilities, info.Model.toUtf8().constData());
        CameraAbilities a{};
        // A negative lookup result is itself an error code; carrying it on in ra lets one check
        // cover both the lookup and the fetch.
        const int ra = model >= 0 ? gp_abilities_list_get_abilities(abilities, model, &a) : model;
        gp_abilities_list_free(abilities);
        if (ra < GP_OK) {
            fail("unknown camera model", ra);
        }
        // The abilities select the driver and the port info selects the connection; both must be
        // set before gp_camera_init opens the camera.
        gp_camera_set_abilities(camera, a);
        GPPortInfoList* ports = nullptr;
        gp_port_info_list_new(&ports);
        gp_port_info_list_load(ports);
        const int p = gp_port_info_list_lookup_path(ports, info.Port.toUtf8().constData());
        GPPortInfo portInfo;
        const int rp = p >= 0 ? gp_port_info_list_get_info(ports, p, &portInfo) : p;
        // The port info comes from the list, so the camera is given it before the list is freed.
        if (rp >= GP_OK) {
            gp_camera_set_port_info(camera, portInfo);
        }
        gp_port_info_list_free(ports);
        if (rp < GP_OK) {
            fail("unknown camera port", rp);
        }
        const int ri = gp_camera_init(camera, context);
        if (ri < GP_OK) {
            fail("gp_camera_init", ri);
        }
        // From here on the session owns camera and context.
        return std::make_unique<Gphoto2Session>(camera, context);
    }

    static TCameraInfo Info(const QString& model, const QString& port) {
        TCameraInfo info;
        info.Model = model;
        info.Port = port;
        info.Type = 2;
        info.Properties = {{QStringLiteral("Name"), 8, model}, {QStringLiteral("Port"), 8, port}};
        return info;
    }
};

} // namespace

std::unique_ptr<TCameraBackend> CreateGphoto2Backend() {
    return std::make_unique<Gphoto2Backend>();
}
