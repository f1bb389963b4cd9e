/*
 * Copies one file for the import and compares two files, turning the copy helper's failure record
 * into a plain result.
 */
#include "devices/import/ImportFileCopy.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/streams/CRC.h"
#include "platform/files/WholeFileCopy.h"

#include <cstring>

namespace {

// A function-local static is built on first use, so it does not depend on static initialization
// order.
std::function<void(const QString&)>& BeforeCopy() {
    static std::function<void(const QString&)> step;
    return step;
}

} // namespace

void SetBeforeImportCopyForTesting(std::function<void(const QString& target)> step) {
    BeforeCopy() = std::move(step);
}

void RunBeforeImportCopy(const QString& target) {
    if (BeforeCopy()) {
        BeforeCopy()(target);
    }
}

TImportCopyResult CopyFileExclusive(const QString& source, const QString& target, bool sync) {
    WholeCopyOptions options;
    options.Flush = sync;
    options.NoReplace = true;
    options.KeepTimes = false;
    options.KeepMode = true;
    const WholeCopyFailure failure = CopyFileThroughTempWithErrno(source, target, options);
    if (failure.Text.isEmpty()) {
        return {true, QString()};
    }
    // An errno of 0 means there is no system code to translate, so the helper's own text is passed
    // on.
    return {false, failure.Errno ? QString::fromLocal8Bit(std::strerror(failure.Errno)) : failure.Text};
}

bool SameSizeAndCrc(const QString& a, const QString& b) {
    const qint64 sizeA = GetFileSize64(a);
    // A negative size fails at once; otherwise two unreadable files would seem equal in size.
    if (sizeA < 0 || sizeA != GetFileSize64(b)) {
        return false;
    }
    quint32 crcA = 0;
    quint32 crcB = 0;
    return FileCrc32(a, crcA) && FileCrc32(b, crcB) && crcA == crcB;
}
