/*
 * Builds a picture library inside a session's home by running the library code in the test process
 * itself, and checks or alters what lies on disk there. Building and changing preferences follow
 * one path: program state is set up on the session's own registry file, the library is opened,
 * worked on and saved, and the state is torn down again. That state includes the global LibraryDb,
 * so these calls cannot be nested. They belong before the program is started, which then opens the
 * finished library through the registry. The clip and damage helpers touch only files and outside
 * tools.
 */
#include "DesktopLibrary.h"

#include "DesktopSession.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/LibRegistry.h"
#include "imaging/PictThumbnailBuild.h"
#include "main/LibraryFixtures.h"
#include "main/albumview/AlbumView.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>

namespace desktop {

namespace {
// An album gets its name twice, once for itself and once for its root group, and hangs below the
// node of all albums. The caller gets a pointer to the album that albums.Add() made and does not
// delete it.
TCvAlbum* AddAlbum(TCvAlbums& albums, const QString& name) {
    TCvAlbum* album = albums.Add();
    album->SetName(name);
    album->AddRootGroup(name, gtAll, -1);
    album->SetParentNodeId(albums.GetAllAlbumsNodeId());
    return album;
}
} // namespace

QString AddClip(const QString& folder, const QString& name) {
    // The unfinished clip has a hidden name one level above folder: for .../Pictures/Walk and
    // clip.mp4 it is .../Pictures/.clip.mp4. Being so near, it can be moved into place by a plain
    // rename.
    const QString made = folder + "/../." + name;
    const int status =
        QProcess::execute("/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                              "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                                              "sine=frequency=440", "-t", "4", "-pix_fmt", "yuv420p", made});
    const QString path = folder + "/" + name;
    // QFile::rename does not overwrite, so a clip of that name already in folder gives an empty
    // path as well.
    return status == 0 && QFile::rename(made, path) ? path : QString();
}

// The SQLite databases below folder that fail PRAGMA integrity_check, each with its answer; and
// the pictures there that do not decode.
QStringList DamagedFilesUnder(const QString& folder) {
    QStringList damaged;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            damaged << path + ": unreadable";
            continue;
        }
        // The 16 bytes are the 15 letters and the zero byte that ends the literal, as an SQLite
        // file starts. Databases are thus found by content, whatever their file name.
        if (file.read(16) == QByteArray("SQLite format 3", 16)) {
            QProcess check;
            check.start("sqlite3", {"-readonly", path, "pragma integrity_check"});
            check.waitForFinished(60000);
            const QString answer = QString::fromUtf8(check.readAllStandardOutput()).trimmed();
            // A sqlite3 that did not start or did not finish in time leaves an answer other than
            // "ok", so the database is listed rather than passed over.
            if (answer != "ok") {
                damaged << path + ": " + answer;
            }
        } else if (path.endsWith(".jpg", Qt::CaseInsensitive) && QImage(path).isNull()) {
            damaged << path + ": does not decode";
        }
    }
    return damaged;
}

// The picture files are written first, because the index entries below are made from their paths.
// The view lives in an inner block so that it is gone before the program state it works on is torn
// down.
DesktopLibrary BuildDesktopLibrary(const DesktopSession& session, int count) {
    DesktopLibrary library;
    library.Folder = session.Home() + "/Pictures/Walk";
    library.Pictures = DesktopSession::WritePictures(library.Folder, count, "walk");
    const TPictureModule module;
    const QString home = session.Home();
    fixtures::SetUpProgramState(home, home + "/.config/ambrelis/registry.ini");
    fixtures::OpenLibraryIn(home);
    {
        TFormAlbumView view;
        view.IsWatchDirAvail = [] { return true; };
        view.IsReadOnly = [] { return false; };
        view.Initialize();
        TCvIndexFile& index = *view.IndexFile();
        // A new library watches the user's pictures folder: here the test process's own, no
        // part of the session's library.
        QStringList taken;
        // The paths are copied out before the first removal, since RemoveWatchDir changes the list
        // this loop walks by index.
        for (int i = 0; i < index.GetPicDirs().GetCount(); ++i) {
            taken << index.GetPicDirs().GetPicDir(i)->FPath;
        }
        for (const QString& path : taken) {
            view.RemoveWatchDir(path, false);
        }
        TPicDir* dir = fixtures::AddWatchFolder(index, "P1", library.Folder);
        // Scanned for new files as a folder a person adds is: the program sees what lands there.
        dir->FAutoScan = true;
        dir->AddToDb(*LibraryDb->NdxDb);
        std::vector<TPict*> picts;
        for (int i = 0; i < library.Pictures.size(); ++i) {
            TPict* pict = index.AddNewPic(TPict::CreateWithInit(library.Pictures[i]), false);
            BuildThumbnail(*pict, 160, 160);
            // Consecutive numbers give each picture a day of its own: six pictures get 45000 to
            // 45005.
            pict->SetPictDate(45000 + i);
            if (i < 3) {
                pict->FKeywordList = {"Snow"};
            }
            picts.push_back(pict);
        }
        index.FixAllPicDirIds();
        view.SetupWatchFolderGroup(library.Folder, dir, true);
        TCvAlbums& albums = index.GetAlbums();
        TCvAlbum* trips = AddAlbum(albums, "Trips");
        TCvAlbum* hiking = AddAlbum(albums, "Hiking");
        TCvGroup* alps = trips->GetAllGroup()->CreateChildGroup("Alps", -1);
        // A smaller library is allowed: with a count of 2, "Trips" and "Alps" hold two pictures
        // and "Hiking" stays empty.
        for (int i = 0; i < 3 && i < int(picts.size()); ++i) {
            picts[i]->AddToAlbum(trips->AlbumId(), float(i));
            picts[i]->AddToGroup(alps->Id);
        }
        if (picts.size() > 3) {
            picts[3]->AddToAlbum(hiking->AlbumId(), 0);
        }
        index.AddAndFixAlbumContainerNodes();
        albums.CheckAndFixAlbumPos();
        view.SaveChanges();
        // The refresh stands between two saves: it runs on a library already saved, and the second
        // save keeps what it changes.
        view.RefreshSmartAlbumGroups(false);
        view.SaveChanges();
    }
    // Written while the registry is still set up, so that the program started later finds the
    // library in this home.
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "DBDir", home + "/lib");
    fixtures::TearDownProgramState();
    return library;
}

// The stored preferences are loaded before change runs, so those it leaves alone keep their values
// when all are saved.
void ChangeLibraryPreferences(const DesktopSession& session, const std::function<void(TAmPrefs&)>& change) {
    const QString home = session.Home();
    fixtures::SetUpProgramState(home, home + "/.config/ambrelis/registry.ini");
    fixtures::OpenLibraryIn(home);
    AmPrefs->LoadFromDb(LibraryDb->GetSettingsDb());
    change(*AmPrefs);
    AmPrefs->SaveIfWritable();
    fixtures::TearDownProgramState();
}

} // namespace desktop
