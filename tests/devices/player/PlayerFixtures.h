#pragma once
// A fake player drive in a temporary folder, and small readers of the bytes our writer makes.
#include "devices/player/IpodDevice.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

namespace player {

class TFakePlayer {
public:
    // sysInfo: the text of iPod_Control/Device/SysInfo; none for a drive without one.
    explicit TFakePlayer(const QByteArray& sysInfo = "ModelNumStr: xA146\n") {
        QDir().mkpath(Root() + "/Photos/Thumbs");
        if (!sysInfo.isNull()) {
            QDir().mkpath(Root() + "/iPod_Control/Device");
            QFile file(Root() + "/iPod_Control/Device/SysInfo");
            file.open(QIODevice::WriteOnly);
            file.write(sysInfo);
        }
    }
    QString Root() const { return FDir.path(); }
    QString Photos() const { return Root() + "/Photos/"; }
    QString Thumbs() const { return Root() + "/Photos/Thumbs/"; }
    QString Database() const { return Root() + "/Photos/Photo Database"; }
    // A data file of a format holding slots slots (sparse).
    void MakeDataFile(qint32 correlationId, qint64 slotSize, qint64 slots, int number = 1) const {
        QFile file(Thumbs() + QStringLiteral("F%1_%2.ithmb").arg(correlationId).arg(number));
        file.open(QIODevice::ReadWrite);
        file.resize(slotSize * slots);
    }
    QString Picture(const QString& name, int width, int height, QColor color = Qt::red) const {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(color);
        const QString path = FDir.path() + "/" + name;
        image.save(path, "JPG", 95);
        return path;
    }

private:
    QTemporaryDir FDir;
};

inline qint32 Int32At(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<qint32>(bytes.constData() + at);
}
inline qint16 Int16At(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<qint16>(bytes.constData() + at);
}

// The offsets of every record of a kind (tags are lower case and never occur in our strings).
inline std::vector<qsizetype> Records(const QByteArray& bytes, const char* tag) {
    std::vector<qsizetype> found;
    for (qsizetype at = bytes.indexOf(tag); at >= 0; at = bytes.indexOf(tag, at + 4)) {
        found.push_back(at);
    }
    return found;
}

// A picture with one rendering per thumbnail format of the device, all in one slot of file 1.
inline TIpodImage* AddPlacedImage(TIpodDevice& device, qint32 id, qint64 slot) {
    TIpodImage* image = device.Images.AddImage(id);
    image->ImageDate = 40000.5;
    for (int i = 0; i < device.CorrelationItems.Count(); ++i) {
        const TCorrelationItem* format = device.CorrelationItems.GetCorrelationItem(i);
        if (format->FileType == kFileTypeFullRes) {
            continue;
        }
        TIpodPicture* picture = image->Pictures.AddPicture(format->CorrelationId);
        picture->SetAbsoluteSlot(slot);
        if (slot == 0) {
            picture->FileNumber = 1;
            picture->Offset = 0;
        }
        picture->Width = format->Width;
        picture->Height = format->Height;
    }
    return image;
}

// Data files of every thumbnail format of the device, slots slots each.
inline void MakeDataFiles(const TFakePlayer& player, const TIpodDevice& device, qint64 slots) {
    for (int i = 0; i < device.CorrelationItems.Count(); ++i) {
        const TCorrelationItem* format = device.CorrelationItems.GetCorrelationItem(i);
        if (format->FileType != kFileTypeFullRes) {
            player.MakeDataFile(format->CorrelationId, format->SlotSize(), slots);
        }
    }
}

} // namespace player
