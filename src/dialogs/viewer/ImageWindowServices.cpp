/*
 * Keeps one table of callbacks and one replaceable pair of file permission functions, with helpers
 * that fall back to defaults, null or no action where a callback is empty. Setting the services
 * replaces the whole table, so callbacks missing from the new one are gone.
 */
#include "dialogs/viewer/ImageWindowServices.h"

#include "Library/Utils/core/LibUtilsFiles.h"

namespace {

TImageWindowServices& Services() {
    static TImageWindowServices services;
    return services;
}

TFileAccess DefaultFileAccess() {
    return {[](const QString& path) { return IsFileReadOnly(path); },
            [](const QString& path) { return ClearReadOnly(path); }};
}

} // namespace

void SetImageWindowServices(TImageWindowServices services) {
    Services() = std::move(services);
}

const TImageWindowServices& ImageWindowServices() {
    return Services();
}

TImageEditPrefs ImageEditPrefs() {
    return Services().EditPrefs ? Services().EditPrefs() : TImageEditPrefs();
}

TCvIndexFile* ImageLibraryIndex() {
    return Services().LibraryIndex ? Services().LibraryIndex() : nullptr;
}

void StopImageBackgroundWork() {
    if (Services().StopAllBackgroundTasks) {
        Services().StopAllBackgroundTasks();
    }
}

void RescanAfterImageWork() {
    // Rescanning is enabled before a scan is asked for, and either step runs without the other
    // being connected.
    if (Services().EnableWatchDirRescan) {
        Services().EnableWatchDirRescan();
    }
    if (Services().RescanPictureDir) {
        Services().RescanPictureDir();
    }
}

TFileAccess& FileAccess() {
    static TFileAccess access = DefaultFileAccess();
    return access;
}

void ResetFileAccess() {
    FileAccess() = DefaultFileAccess();
}
