#pragma once
// Copying one picture file into the library for the import: the target is created exclusively,
// so a file that appeared under the new name is never replaced, and a failed copy leaves no
// partial file behind.
#include <QString>

#include <functional>

struct TImportCopyResult {
    bool Ok = false;
    // The system's text for the failure (strerror), empty on success.
    QString Message;
};

// Copies source to target (whose folder exists): O_CREAT|O_EXCL, copy_file_range with a
// read/write fallback, then with sync an fsync (before a source may be removed, its copy must
// be on the disk). On failure the target made here is removed.
TImportCopyResult CopyFileExclusive(const QString& source, const QString& target, bool sync = true);

// Tests put a step here that runs after the new name is chosen and before the copy (for example
// creating a file of that name); nullptr removes it.
void SetBeforeImportCopyForTesting(std::function<void(const QString& target)> step);
void RunBeforeImportCopy(const QString& target);

// True when the two files have the same size and CRC (the check before a source is removed).
bool SameSizeAndCrc(const QString& a, const QString& b);
