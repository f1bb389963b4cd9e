/*
 * Turns camera item names into file names, picks the extension and save format for a device
 * setting, and tests whether a path stays inside a folder.
 */
#include "devices/capture/CaptureNames.h"

#include "devices/capture/CaptureDevice.h"

#include <QDir>

namespace {
// The imaging library's save formats.
constexpr int kSaveBitmap = 2;
constexpr int kSaveJpeg = 4;
constexpr int kSaveTiff = 18;
} // namespace

QString SafeItemName(const QString& name) {
    QString safe;
    safe.reserve(name.size());
    for (QChar c : name) {
        if (c != QLatin1Char('/') && c != QLatin1Char('\\') && c != QChar(0)) {
            safe += c;
        }
    }
    // Tested after the separators are gone, so "./." is caught too, having become "..".
    if (safe == QLatin1String(".") || safe == QLatin1String("..")) {
        return QStringLiteral("_");
    }
    return safe;
}

TCaptureTarget CaptureTargetFor(int importFormat, const QString& itemExtension) {
    switch (importFormat) {
    case cfBitmap:
        return {QStringLiteral(".bmp"), kSaveBitmap};
    case cfTIFF:
        return {QStringLiteral(".tif"), kSaveTiff};
    case cfWiaNative:
        // An item ".PNG" gives ".png"; one without an extension falls back to ".jpg".
        if (!itemExtension.isEmpty()) {
            return {itemExtension.toLower(), kSaveJpeg};
        }
        return {QStringLiteral(".jpg"), kSaveJpeg};
    default:
        return {QStringLiteral(".jpg"), kSaveJpeg};
    }
}

bool CaptureInsideFolder(const QString& name, const QString& folder) {
    // The closing separator keeps "/in/Scan2" from counting as inside "/in/Scan". cleanPath
    // resolves ".." first.
    const QString root = QDir::cleanPath(folder) + QLatin1Char('/');
    return QDir::cleanPath(name).startsWith(root);
}
