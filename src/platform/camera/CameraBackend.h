#pragma once
// What the camera-access classes need of a camera library: the cameras it finds, a connection
// to one, its pictures with their properties, a picture's preview and the download of a
// picture into a file. The program's backend is libgphoto2; tests script their own.
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>

// A property of a device or an item as the camera reports it. Type follows the numbering of
// the property types the device's items were designed around: 8 text, 7 date, 3 integer, above
// 16 vectors (104: a vector of unsigned integers holding a date).
struct TCameraProperty {
    QString Name;
    int Type = 8;
    QVariant Value;
};

struct TCameraInfo {
    QString Model;
    QString Port;
    // 0 none, 1 scanner, 2 camera, 3 video.
    int Type = 2;
    QList<TCameraProperty> Properties;
};

struct TCameraItem {
    QString Folder;
    QString Name;
    // The formats the item can be had in, as lower-case extensions ("jpg").
    QStringList Formats;
    qint64 Size = 0;
    QList<TCameraProperty> Properties;
};

// A camera that refuses a connection because another program holds it.
class ECameraBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCameraSession {
public:
    virtual ~TCameraSession() = default;
    virtual QList<TCameraItem> Items() = 0;
    // The camera's small picture of the item; null when it has none.
    virtual QImage Preview(const TCameraItem& item) = 0;
    // Writes the item's file, in the given format, into target (created exclusively).
    virtual void Download(const TCameraItem& item, const QString& format, const QString& target) = 0;
};

class TCameraBackend {
public:
    virtual ~TCameraBackend() = default;
    virtual QList<TCameraInfo> Detect() = 0;
    // Raises ECameraBusy or std::runtime_error when the camera cannot be reached.
    virtual std::unique_ptr<TCameraSession> Connect(const TCameraInfo& camera) = 0;
};

std::unique_ptr<TCameraBackend> CreateGphoto2Backend();
