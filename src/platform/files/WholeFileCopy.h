#pragma once
// Copying a file so that its destination is either the old file or the whole new one: the bytes
// go to a hidden file beside the destination (copy_file_range, in the kernel, where the file
// systems allow it; read and write where not), are checked, and the hidden file is renamed
// over the destination. A copy that fails halfway leaves the destination as it was.
#include <QByteArrayView>
#include <QString>

#include <functional>

struct WholeCopyOptions {
    // Syncs the new file before the rename. Without it the caller flushes the file system once
    // after many copies, before anything relies on them being on the medium.
    bool Flush = true;
    // Runs on the hidden file once its bytes are all there, before the rename (a checksum, a
    // file date); a non-empty answer is the error and the copy is dropped.
    std::function<QString(const QString& tempPath)> Finish;
};

// The hidden name a copy to dest is written under.
QString WholeCopyTempName(const QString& dest);

// Empty once dest holds the whole copy of source, else why not (dest then unchanged). The source
// must be a regular file, not a link.
QString CopyFileThroughTemp(const QString& source, const QString& dest, const WholeCopyOptions& options = {});

// The same for bytes made in memory (an encoded picture): dest holds all of them or is unchanged.
QString WriteFileThroughTemp(const QString& dest, QByteArrayView bytes, const WholeCopyOptions& options = {});
