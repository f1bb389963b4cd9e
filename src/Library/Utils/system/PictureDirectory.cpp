/*
 * Keeps the program's library and picture folders and builds the paths that depend on them.
 * LoadFromRegistry reads both from the application's registry key and goes through SetPictureDir,
 * so the delimited copy is made at the same time. The shared instance is null until
 * InitializePictureDirectory and again after FinalizePictureDirectory; the default-library
 * functions at the end need no instance.
 */
#include "Library/Utils/system/PictureDirectory.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/system/Branding.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/LibShell.h"

TPictureDirectory* PictureDirectory = nullptr;

namespace {
const QString kDbDirValue = QStringLiteral("DbDir");
const QString kPictureDirValue = QStringLiteral("PictureDir");
} // namespace

void TPictureDirectory::LoadFromRegistry() {
    DbDir = ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), kDbDirValue);
    SetPictureDir(ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), kPictureDirValue));
}

void TPictureDirectory::SaveToRegistry() const {
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), kDbDirValue, DbDir);
}

// PictureDir is public, but a direct write would leave FDelimitedPictureDir at the old folder. An
// empty folder empties both.
void TPictureDirectory::SetPictureDir(const QString& folder) {
    PictureDir = folder;
    FDelimitedPictureDir = folder.isEmpty() ? QString() : IncludeTrailingPathDelimiter(folder);
}

QString TPictureDirectory::GetDbDir() const {
    return DbDir.isEmpty() ? QString() : IncludeTrailingPathDelimiter(DbDir);
}

QString TPictureDirectory::GetBackupDir() const {
    return IncludeTrailingPathDelimiter(DbDir) + QStringLiteral("NdxBackups/");
}

QString TPictureDirectory::GetDefaultBaseDir() {
    return GetMyDocumentsFolder() + BrandingRecord().CompanyName + QLatin1Char('/');
}

// The trailing delimiter goes first, since nothing follows it: "/a/b/" becomes "/a/b" and gives
// "b".
QString TPictureDirectory::LastFolderName(const QString& path) {
    return ExtractFileName(ExcludeTrailingPathDelimiter(path));
}

void InitializePictureDirectory() {
    if (!PictureDirectory) {
        PictureDirectory = new TPictureDirectory();
    }
}

void FinalizePictureDirectory() {
    PlainGuard("Error with PictureDirectory.Finalization: ", [] {
        delete PictureDirectory;
        PictureDirectory = nullptr;
    });
}

QString DefaultLibraryParent() {
    return GetMyDocumentsFolder() + QStringLiteral("Corvane/");
}

QString GetDefaultLibraryName() {
    const QString base = DefaultLibraryParent();
    const QString name = QStringLiteral("My Photo Library");
    QString candidate = name;
    // With "My Photo Library" and "My Photo Library #2" on disk, the second pass makes "My Photo
    // Library #3" and the loop ends. No folder is created, so repeated calls give the same name
    // until one is.
    for (int n = 2; SafeDirectoryExists(base + candidate); ++n) {
        candidate = name + " #" + QString::number(n);
    }
    return candidate;
}
