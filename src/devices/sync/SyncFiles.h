#pragma once
// File work of a device sync: whole-or-nothing copies, names a FAT device accepts, flushing a
// device, and running one file operation off the user-interface thread while it keeps
// answering (Cancel, repaints).
#include <QString>

#include <functional>

// Copies source to dest through a hidden file beside dest (copy_file_range), synced and
// checked against the source's size (and CRC when crc is not 0) before it is renamed over
// dest. An existing dest is replaced only by a complete copy. Empty on success, else why not.
QString CopyFileWhole(const QString& source, const QString& dest, qint32 crc = 0);

// True when the folder (or its nearest existing parent) lies on vfat or exfat.
bool IsFatFileSystem(const QString& path);
// Each component of path below root with the characters FAT refuses replaced by "_".
QString FatSafePath(const QString& path, const QString& root);

// Flushes the file system that holds path (syncfs); false when it could not be flushed.
bool SyncFileSystemOf(const QString& path);

// Runs work on a worker thread; the caller waits in a local event loop. What work raises is
// raised here again.
void RunOffUiThread(const std::function<void()>& work);
