#pragma once
// Names and formats of captured pictures.
#include <QString>

// A camera's item name as one safe file name: separators and NUL go, "." and ".." become "_".
QString SafeItemName(const QString& name);

// The extension (".jpg") and imaging save format of a device's ImportFormat; for a camera's
// native format, the item's own extension (lower case) with JPEG as the save format.
struct TCaptureTarget {
    QString Extension;
    int SaveFormat = 0;
};
TCaptureTarget CaptureTargetFor(int importFormat, const QString& itemExtension = QString());

// True when name lies inside folder (both absolute, folder with or without its separator).
bool CaptureInsideFolder(const QString& name, const QString& folder);
