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
    // A file that already has the destination's name is never replaced: the copy fails with
    // EEXIST instead (a name chosen as free can be taken meanwhile).
    bool NoReplace = false;
    // The copy keeps the source's modification time (else it gets the time of the copy).
    bool KeepTimes = true;
    // The copy gets the source's read and write bits, and is always the user's to write; else
    // 0644.
    bool KeepMode = false;
};

// Why a copy failed: the text for the log, and the system's error number when one caused it.
struct WholeCopyFailure {
    QString Text;
    int Errno = 0;
};

// The hidden name a copy to dest is written under.
QString WholeCopyTempName(const QString& dest);

// Empty once dest holds the whole copy of source, else why not (dest then unchanged). The source
// must be a regular file, not a link.
QString CopyFileThroughTemp(const QString& source, const QString& dest, const WholeCopyOptions& options = {});
// The same, with the system's error number of a failure.
WholeCopyFailure CopyFileThroughTempWithErrno(const QString& source, const QString& dest,
                                              const WholeCopyOptions& options = {});

// The same for bytes made in memory (an encoded picture): dest holds all of them or is unchanged.
QString WriteFileThroughTemp(const QString& dest, QByteArrayView bytes, const WholeCopyOptions& options = {});
