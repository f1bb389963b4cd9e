#pragma once
// Copying one picture file into the library for the import: the copy never replaces a file that
// appeared under the new name meanwhile, and a failed copy leaves no partial file behind.
#include <QString>

#include <functional>

struct TImportCopyResult {
    bool Ok = false;
    // The system's text for the failure (strerror), empty on success.
    QString Message;
};

// Copies source to target (whose folder exists) through a hidden file renamed into place without
// replacing; with sync the copy is on the disk first (before a source may be removed, its copy
// must be). The copy takes the source's read and write bits and the time of the import.
TImportCopyResult CopyFileExclusive(const QString& source, const QString& target, bool sync = true);

// Tests put a step here that runs after the new name is chosen and before the copy (for example
// creating a file of that name); nullptr removes it.
void SetBeforeImportCopyForTesting(std::function<void(const QString& target)> step);
void RunBeforeImportCopy(const QString& target);

// True when the two files have the same size and CRC (the check before a source is removed).
bool SameSizeAndCrc(const QString& a, const QString& b);
