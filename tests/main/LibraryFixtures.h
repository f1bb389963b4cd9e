#pragma once
// Watch folders, pictures and picture files of a library built by a test.
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/AmPrefs.h"
#include "main/frame/FormMainFrm.h"
#include "platform/registry/RegistryStore.h"

#include <QColor>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace fixtures {

// The program-wide state a view needs: the settings files (userSettings, else dir/user.ini),
// the picture-folder settings and the preferences (with a fixed memory size).
inline void SetUpProgramState(const QString& dir, const QString& userSettings = {}) {
    RegistryStore::SetDefaultFiles(userSettings.isEmpty() ? dir + "/user.ini" : userSettings,
                                   dir + "/machine.ini");
    InitializePictureDirectory();
    InitializeAmPrefs();
    AmPrefs->PhysicalMemoryMB = [] { return 4096; };
}

// A new SQLite library in dir/lib, open as the program's library.
inline void OpenLibraryIn(const QString& dir) {
    LibraryDb = std::make_unique<TAmDB>(dbSQLite);
    QDir().mkpath(dir + "/lib");
    LibraryDb->ConnectToDatabases(dir + "/lib", false);
}

// Undoes both, once the views are gone.
inline void TearDownProgramState() {
    LibraryDb.reset();
    FinalizeAmPrefs();
    FinalizePictureDirectory();
    RegistryStore::SetDefaultFiles({}, {});
}

// An online watch folder of this computer at path (made on disk).
inline TPicDir* AddWatchFolder(TCvIndexFile& index, const QString& id, const QString& path) {
    TPicDir* dir = index.GetPicDirs().AddPicDir(id, ComputerName);
    dir->FPath = path + "/";
    dir->FScanHost = ComputerName;
    dir->FOnline = true;
    EXPECT_TRUE(QDir().mkpath(dir->FPath));
    return dir;
}

// A picture of the library; shown pictures are in the filtered list; a parsed one has a
// thumbnail of 64 x 48.
inline TPict& AddPicture(TCvIndexFile& index, const QString& fileName, bool shown, bool parsed = false) {
    TPict* pict = index.AddNewPic(TPict::CreateWithInit(fileName), shown);
    pict->SetFilesize(10);
    if (parsed) {
        pict->Data.parsed_dt = 45000;
        pict->Data.width = 64;
        pict->Data.height = 48;
    }
    return *pict;
}

// A small JPEG of one colour.
inline QString WriteJpeg(const QString& fileName, QColor colour = Qt::darkCyan) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(fileName, "JPEG"));
    return fileName;
}

} // namespace fixtures
