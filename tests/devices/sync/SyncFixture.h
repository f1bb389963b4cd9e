#pragma once
// A library of real JPEG files in a watch folder and a network-folder device in a folder of
// the test's, with the engine run on both the way the wizard runs it.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "LibraryFixtures.h"
#include "devices/device/ImageDev.h"
#include "devices/sync/DeviceIndexSync.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace synctest {

// A JPEG of noisy content (its size differs with the seed).
inline void WriteNoisyJpeg(const QString& path, int seed, int width = 160, int height = 120) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(quint32(seed + 7));
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = random.generate() | 0xff000000u;
        }
    }
    ASSERT_TRUE(image.save(path, path.endsWith(".png") ? "PNG" : "JPEG", 80));
}

// Gives the file the modification time its record holds.
inline void StampFileDate(const QString& file, TDateTime date) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(DateTimeToQDateTime(date), QFileDevice::FileModificationTime));
}

// Name -> CRC of every file below folder (links as links).
inline QMap<QString, quint32> Checksums(const QString& folder) {
    QMap<QString, quint32> sums;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        quint32 crc = 0;
        FileCrc32(file, crc);
        sums[file] = crc;
    }
    return sums;
}

// Relative names of the files below folder, the device library's folder left out.
inline QStringList FilesBelow(const QString& folder) {
    QStringList names;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString rel = QDir(folder).relativeFilePath(file);
        if (!rel.split('/').contains("Ndx") && rel != "AmProp.xml" && !rel.endsWith(".fif")) {
            names << rel;
        }
    }
    names.sort();
    return names;
}

inline int ActionCount(const TCvIndexFile& index, quint8 action) {
    int n = 0;
    for (const auto& pict : index.GetPictList().Picts()) {
        n += pict->Data.merge == action ? 1 : 0;
    }
    return n;
}

inline TCvAlbum* AlbumNamed(const TCvIndexFile& index, const QString& name) {
    for (int i = 0; i < index.GetAlbums().GetCount(); ++i) {
        if (index.GetAlbums().GetAlbum(i)->album_name == name) {
            return index.GetAlbums().GetAlbum(i);
        }
    }
    return nullptr;
}

// xmllint finds the file well formed.
inline bool XmlWellFormed(const QString& path) {
    QProcess lint;
    lint.start("xmllint", {"--noout", path});
    lint.waitForFinished(10000);
    return lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0;
}

class SyncTest : public ::testing::Test {
public:
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path());
        fixtures::OpenLibraryIn(Dir.path());
        LogFileName = Dir.path() + "/test.log";
        DeviceLibrary() = {};
        DeviceLibrary().Index = &Library;
        fixtures::AddWatchFolder(Library, "P1", Dir.path() + "/pics");
        Library.AddAndFixAlbumContainerNodes();
        Device.Location = Root;
        QDir().mkpath(Root);
        Device.Name = "NAS";
        Device.Settings.DisplayDevice = true;
        Device.Settings.DisplayPath = "Photos";
        Device.Settings.DispFnameFmt = "<FileName>";
        Device.Settings.ShrinkSize = dszFull;
        Device.Settings.SyncMode = tsmLocalMaster;
    }
    void TearDown() override {
        DeviceLibrary() = {};
        Device.CloseAllFiles();
        fixtures::TearDownProgramState();
    }

    void MakeBackupDevice() {
        Device.Settings.DisplayDevice = false;
        Device.Settings.BackupDevice = true;
        Device.Settings.BackupPath = "Backup";
    }

    TPict& AddPic(const QString& name, int seed, TCvAlbum* album = nullptr) {
        const QString file = Dir.path() + "/pics/" + name;
        WriteNoisyJpeg(file, seed);
        TPict& pict = fixtures::AddPicture(Library, file, true);
        pict.SetFilesize(QFileInfo(file).size());
        pict.ComputeCrc();
        pict.SetFileDate(45000 + seed);
        StampFileDate(file, pict.Data.filedate);
        pict.Data.mod_dt = 45000;
        if (album) {
            pict.AddToAlbum(album->AlbumId(), float(Library.GetPictList().Count()));
        }
        return pict;
    }

    TCvAlbum* AddAlbum(const QString& name) {
        TCvAlbum* album = Library.GetAlbums().Add();
        album->album_name = name;
        album->AddRootGroup(name, gtAll, 0);
        album->mod_dt = 45000;
        return album;
    }

    // The subset the device's filter selects, as the sync command builds it.
    std::unique_ptr<TCvIndexFile> Subset() {
        auto subset = std::make_unique<TCvIndexFile>();
        Library.CopyUsingFilter(*subset, *Device.Settings.Filter, false, false);
        return subset;
    }

    void LoadDevice() {
        Device.CloseAllFiles();
        Device.Index->Clear();
        Device.LoadImageList();
    }

    // Compute then execute, both sides; the engine stays for inspection.
    bool Sync(TSyncMode mode = tsmLocalMaster, bool keepExtra = false) {
        LoadDevice();
        Source = Subset();
        Engine = std::make_unique<TDeviceIndexSync>();
        Engine->OpenLibrary = &Library;
        Engine->OnProgress = OnProgress;
        Engine->ComputeSync(*Source, Device, keepExtra, mode);
        Computed = Engine->GetAnyMods();
        const bool ok = Engine->ExecuteMerge(Library, true, true);
        // Every log a run writes stays readable XML.
        const QString log = Device.GetSyncLogPath();
        if (QFileInfo::exists(log)) {
            EXPECT_TRUE(XmlWellFormed(log)) << log.toStdString();
        }
        return ok;
    }

    // Compute only.
    TDeviceIndexSync& Compute(TSyncMode mode = tsmLocalMaster, bool keepExtra = false) {
        LoadDevice();
        Source = Subset();
        Engine = std::make_unique<TDeviceIndexSync>();
        Engine->OpenLibrary = &Library;
        Engine->ComputeSync(*Source, Device, keepExtra, mode);
        return *Engine;
    }

    QStringList DeviceFiles() const { return FilesBelow(Root); }

    static int CountRows(const QString& db, const QString& table) {
        return Sql(db, "select count(*) from " + table).toInt();
    }

    // What the sqlite3 shell prints for the statements, trimmed.
    static QString Sql(const QString& db, const QString& statements) {
        QProcess sqlite;
        sqlite.start("sqlite3", {db, statements});
        sqlite.waitForFinished(10000);
        EXPECT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    }

    // Changes the device library the way the program on another computer would.
    void InDeviceLibrary(const std::function<void(TCvDB& db)>& work) {
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(Device.GetNdxPath(), false);
        work(*db.NdxDb);
    }

    QString DeviceNdx() const { return FindNoCase(Device.GetNdxPath(), kDevNdxDb); }

    // Every file of the test outside the device (the library's pictures and databases), with
    // its CRC; the error log left out.
    QMap<QString, quint32> OutsideTheDevice() const {
        QMap<QString, quint32> sums = Checksums(Dir.path());
        for (auto it = sums.begin(); it != sums.end();) {
            const bool skip = it.key().startsWith(Root + "/") || it.key() == LogFileName;
            it = skip ? sums.erase(it) : std::next(it);
        }
        return sums;
    }

    // The files the device library's pictures name (its watch folder's path + the picture's
    // name), relative to the device's root.
    QStringList DeviceLibraryFiles() const {
        QStringList names;
        const QString ndx = DeviceNdx();
        if (!QFileInfo::exists(ndx)) {
            return names;
        }
        const QString rows =
            Sql(ndx, "select coalesce(d.picdir_path, '') || p.filename from pictures p left join "
                     "picture_dirs d on d.picdir_id = p.picdir_id");
        for (QString row : rows.split('\n', Qt::SkipEmptyParts)) {
            names << QDir(Root).relativeFilePath(QDir::cleanPath(row.replace('\\', '/')));
        }
        names.sort();
        return names;
    }

    TPictureModule Module;
    QTemporaryDir Dir;
    QString Root = Dir.path() + "/remote";
    TCvIndexFile Library;
    TRemoteImageDev Device;
    std::unique_ptr<TCvIndexFile> Source;
    std::unique_ptr<TDeviceIndexSync> Engine;
    TDeviceIndexSync::TProgressEvent OnProgress;
    bool Computed = false;
};

} // namespace synctest
