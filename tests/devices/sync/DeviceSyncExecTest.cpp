// Running a computed sync: album and picture changes on both sides, the errors that stop the
// device phase, cancelling, and what crafted device libraries, an abort or a failing copy leave
// of the library and on the device.
#include "SyncFixture.h"

#include "Library/Utils/library/PictureBatch.h"
#include "admin/AmPrefs.h"
#include "common/PackedField.h"
#include "common/TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStorageInfo>

#include <csignal>
#include <sys/resource.h>

using namespace synctest;

namespace {

const TDateTime kLater = EncodeDate(2100, 1, 1);

quint32 FileCrc(const QString& file) {
    quint32 crc = 0;
    FileCrc32(file, crc);
    return crc;
}

QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Hidden files a copy left behind below folder.
QStringList LeftoverParts(const QString& folder) {
    QStringList parts;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.endsWith(".sync-part")) {
            parts << file;
        }
    }
    return parts;
}

// Files beyond bytes cannot be written while it lives: the write fails with EFBIG (the signal
// it would raise is ignored meanwhile).
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &Old);
        OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = Old;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &Old);
        std::signal(SIGXFSZ, OldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit Old{};
    void (*OldHandler)(int) = nullptr;
};

} // namespace

class SyncExecTest : public SyncTest {
public:
    // A picture only the device has, in the device library and on the device.
    void AddDeviceOnlyPic(const QString& name, int seed) {
        const QString file = Root + "/Backup/P1/" + name;
        WriteNoisyJpeg(file, seed);
        LoadDevice();
        InDeviceLibrary([&](TCvDB& db) {
            auto pict = TPict::CreateWithInit(file);
            pict->SetFilesize(QFileInfo(file).size());
            pict->ComputeCrc();
            TPict* added = Device.Index->AddNewPic(std::move(pict), false);
            added->SetPicDirId("P1");
            added->SaveToDb(db);
        });
    }

    // Changes the device's record of its only picture named name.
    void ChangeDevicePic(const QString& name, const std::function<void(TPict&)>& change) {
        LoadDevice();
        InDeviceLibrary([&](TCvDB& db) {
            for (const auto& pict : Device.Index->GetPictList().Picts()) {
                if (QFileInfo(pict->FileName()).fileName() == name) {
                    change(*pict);
                    pict->MarkModified();
                    pict->SaveToDb(db);
                }
            }
        });
    }

    // The library's files: its pictures and its databases.
    QMap<QString, quint32> LibraryFiles() const {
        QMap<QString, quint32> sums = Checksums(Dir.path() + "/pics");
        sums.insert(Checksums(Dir.path() + "/lib"));
        return sums;
    }

    // Every file not below root, the error log left out.
    QMap<QString, quint32> FilesOutside(const QString& root) const {
        QMap<QString, quint32> sums = Checksums(Dir.path());
        for (auto it = sums.begin(); it != sums.end();) {
            const bool skip = it.key().startsWith(QDir::cleanPath(root) + "/") || it.key() == LogFileName;
            it = skip ? sums.erase(it) : std::next(it);
        }
        return sums;
    }

    void Reset() {
        Device.Settings.BackupDevice = false;
        Device.Settings.BackupPath.clear();
        TearDown();
        Library.Clear();
        QDir(Root).removeRecursively();
        QDir(Dir.path() + "/pics").removeRecursively();
        QDir(Dir.path() + "/outside").removeRecursively();
        QFile::remove(Dir.path() + "/outside.jpg");
        SetUp();
    }
};

// ---- Albums ------------------------------------------------------------------------------------------

// Two-way: an album renamed on the device and one the device removed reach the library.
TEST_F(SyncExecTest, DeviceAlbumChangesReachTheLibrary) {
    MakeBackupDevice();
    TCvAlbum* trip = AddAlbum("Trip");
    TCvAlbum* zoo = AddAlbum("Zoo");
    AddPic("a.jpg", 1, trip);
    ASSERT_TRUE(Sync());
    const TGUID zooId = zoo->AlbumId();
    LoadDevice();
    InDeviceLibrary([&](TCvDB& db) {
        TCvAlbum* album = AlbumNamed(*Device.Index, "Trip");
        album->album_name = "Journey";
        album->mod_dt = kLater;
        album->UpdateInDb(db);
    });
    Sql(DeviceNdx(), "delete from albums where album_name='Zoo'; insert into deleted_objects (object_id, "
                     "object_type, delete_dt, object_name) values ('" +
                         GuidToString(zooId) + "', 'A', 46000, 'Zoo')");

    ASSERT_TRUE(Sync(tsm2Way)) << Engine->LastError.toStdString();
    EXPECT_EQ(trip->album_name, "Journey");
    EXPECT_DOUBLE_EQ(trip->mod_dt, kLater) << "the later of now and the device album's time";
    EXPECT_EQ(Library.FAlbumsUpdated, 1);
    EXPECT_FALSE(Library.GetAlbums().FindAlbumById(zooId));
    EXPECT_EQ(Library.FAlbumsDeleted, 1);
    EXPECT_EQ(Sql(LibraryDb->GetNdxFilename(),
                  "select object_type || ' ' || object_name from deleted_objects where object_id='" +
                      GuidToString(zooId) + "'"),
              "A Zoo");
    EXPECT_FALSE(Compute(tsm2Way).GetAnyMods());
}

// A library album renamed to the name of another device album stops the device phase.
TEST_F(SyncExecTest, RenameOntoAnotherDeviceAlbumFails) {
    MakeBackupDevice();
    TCvAlbum* trip = AddAlbum("Trip");
    AddPic("a.jpg", 1, trip);
    ASSERT_TRUE(Sync());
    LoadDevice();
    InDeviceLibrary([&](TCvDB& db) {
        TCvAlbum* zoo = Device.Index->GetAlbums().Add();
        zoo->album_name = "Zoo";
        zoo->AddRootGroup("Zoo", gtAll, 0);
        zoo->InsertIntoDb(db);
    });
    trip->album_name = "Zoo";
    EXPECT_FALSE(Sync(tsmLocalMaster));
    EXPECT_TRUE(Engine->LastError.endsWith(
        "Problem updating album: Trying to update duplicate ID album to device: Zoo"))
        << Engine->LastError.toStdString();
    EXPECT_EQ(DeviceLibraryFiles(), DeviceFiles());
}

// ---- Pictures ----------------------------------------------------------------------------------------

// A picture that already lies where its backup would go is neither copied nor recorded.
TEST_F(SyncExecTest, PictureAtItsOwnBackupNameStaysAlone) {
    MakeBackupDevice();
    TPicDir* watch = fixtures::AddWatchFolder(Library, "P2", Root + "/Backup/P2");
    watch->WriteIdFile();
    const auto markers = Checksums(Root + "/Backup/P2");
    const QString own = Root + "/Backup/P2/own.jpg";
    WriteNoisyJpeg(own, 4);
    TPict& pict = fixtures::AddPicture(Library, own, true);
    pict.SetPicDirId("P2");
    pict.SetFilesize(QFileInfo(own).size());
    pict.ComputeCrc();
    AddPic("a.jpg", 1);
    const quint32 crc = FileCrc(own);
    ASSERT_TRUE(Sync()) << Engine->LastError.toStdString();
    EXPECT_EQ(DeviceLibraryFiles(), QStringList{"Backup/P1/a.jpg"});
    EXPECT_EQ(FileCrc(own), crc);
    const auto after = Checksums(Root + "/Backup/P2");
    for (auto it = markers.begin(); it != markers.end(); ++it) {
        EXPECT_EQ(after.value(it.key()), it.value())
            << "the library's marker stays: " << it.key().toStdString();
    }
}

// Cancelling while device pictures come to the library: the picture in hand is finished, the
// device phase is skipped, the log still gains its entry.
TEST_F(SyncExecTest, CancelWhileAddingToThePcSkipsTheDevice) {
    MakeBackupDevice();
    AddPic("a.jpg", 1);
    ASSERT_TRUE(Sync());
    AddDeviceOnlyPic("x.jpg", 8);
    AddDeviceOnlyPic("y.jpg", 9);
    AddPic("c.jpg", 3);
    AmPrefs->ImportFixedPart = Dir.path() + "/imports/";
    const quint32 ndx = FileCrc(DeviceNdx());
    const QStringList files = DeviceFiles();
    const int entries = ReadAll(Device.GetSyncLogPath()).count("<Synced ");
    OnProgress = [&](TPict*, const QString& text, int, int) {
        if (text == "Adding to PC") {
            Engine->Abort();
        }
    };
    EXPECT_FALSE(Sync(tsm2Way));
    EXPECT_TRUE(Engine->LastError.contains("cancelled")) << Engine->LastError.toStdString();
    EXPECT_EQ(Library.FPicsAdded, 1);
    EXPECT_EQ(DeviceFiles(), files) << "c did not go to the device";
    EXPECT_EQ(FileCrc(DeviceNdx()), ndx);
    EXPECT_EQ(ReadAll(Device.GetSyncLogPath()).count("<Synced "), entries + 1);
}

// Two-way refresh: the newer side's file replaces the other's. The library takes only the
// file (its original backed up first); the device takes the file and the fields.
TEST_F(SyncExecTest, RefreshGoesBothWays) {
    MakeBackupDevice();
    TPict& a = AddPic("a.jpg", 1);
    ASSERT_TRUE(Sync());
    const QString onDevice = Root + "/Backup/P1/a.jpg";
    ASSERT_TRUE(QFileInfo::exists(onDevice));
    QStringList backedUp;
    SyncSavePicBackup() = [&](const QString& file) {
        backedUp << file;
        return true;
    };

    // Newer on the device: file (now upright) and caption.
    WriteNoisyJpeg(onDevice, 20, 150, 200);
    ChangeDevicePic("a.jpg", [&](TPict& pict) {
        pict.SetFilesize(QFileInfo(onDevice).size());
        pict.ComputeCrc();
        pict.SetCaption("device");
        pict.Data.mod_dt = kLater;
    });
    const bool fromDevice = Sync(tsm2Way);
    SyncSavePicBackup() = {};
    ASSERT_TRUE(fromDevice) << Engine->LastError.toStdString();
    EXPECT_EQ(FileCrc(a.FileName()), FileCrc(onDevice));
    EXPECT_EQ(Unpacked(a.Data.filesize), QFileInfo(onDevice).size());
    EXPECT_EQ(backedUp, QStringList{a.FileName()});
    EXPECT_EQ(a.caption, "") << "a refresh applies no fields to the library";
    QImage thumb;
    a.CopyThumbnailToBitmap(thumb);
    EXPECT_GT(thumb.height(), thumb.width()) << "the thumbnail is rebuilt from the new file";
    EXPECT_EQ(Library.FPicsRefreshed, 1);

    // Newer in the library: file and caption.
    WriteNoisyJpeg(a.FileName(), 30, 180, 140);
    a.SetFilesize(QFileInfo(a.FileName()).size());
    a.ComputeCrc();
    a.SetCaption("library");
    a.Data.mod_dt = EncodeDate(2200, 1, 1);
    ASSERT_TRUE(Sync(tsm2Way)) << Engine->LastError.toStdString();
    EXPECT_EQ(FileCrc(onDevice), FileCrc(a.FileName()));
    EXPECT_EQ(Sql(DeviceNdx(), "select caption from pictures"), "library");
    EXPECT_FALSE(Compute(tsm2Way).GetAnyMods());
}

// ---- Safety ------------------------------------------------------------------------------------------

// No scan walks a device: the sync removes the temporary files a sync cut short left there,
// once they are old enough to belong to no running copy.
TEST_F(SyncExecTest, ASyncRemovesStaleTemporaryFilesFromTheDevice) {
    MakeBackupDevice();
    AddPic("a.jpg", 1);
    ASSERT_TRUE(Sync());
    const QString left = Root + "/Backup/P1/.am-0f8fad5b-d9cb-469f-a165-70867728950e.jpg";
    ASSERT_TRUE(testsupport::writeFile(left, "half a picture"));
    SyncClock() = [] { return std::chrono::system_clock::now(); };
    ASSERT_TRUE(Sync());
    EXPECT_TRUE(QFileInfo::exists(left)) << "a copy may still be writing it";
    SyncClock() = [] { return std::chrono::system_clock::now() + std::chrono::minutes(11); };
    const bool synced = Sync();
    SyncClock() = {};
    ASSERT_TRUE(synced) << Engine->LastError.toStdString();
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo::exists(Root + "/Backup/P1/a.jpg"));
}

// A device library folder the sync cannot write in: the message names the folder and the
// system's reason.
TEST_F(SyncExecTest, ADeviceLibraryFolderThatCannotBeWrittenIsNamedWithTheReason) {
    struct Case {
        const char* Name;
        // Makes the folder unwritable; false when it cannot here.
        std::function<bool(const QString& ndx)> Block;
        const char* Reason;
    };
    const Case cases[] = {
        {"no permission",
         [](const QString& ndx) {
             QFile::setPermissions(ndx, QFile::ReadOwner | QFile::ExeOwner);
             return !QFileInfo(ndx).isWritable();
         },
         "Permission denied"},
        {"a file where the sync builds",
         [](const QString& ndx) { return testsupport::writeFile(ndx + "/.sync-new", "x"); }, "File exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Reset();
        MakeBackupDevice();
        AddPic("a.jpg", 1);
        ASSERT_TRUE(Sync()) << Engine->LastError.toStdString();
        const QString ndx = QDir::cleanPath(Device.GetNdxPath());
        const QFile::Permissions before = QFile::permissions(ndx);
        const bool blocked = c.Block(ndx);
        AddPic("b.jpg", 2);
        const bool synced = blocked && Sync();
        QFile::setPermissions(ndx, before);
        QFile::remove(ndx + "/.sync-new");
        if (!blocked) {
            continue; // the user may write any folder
        }
        EXPECT_FALSE(synced);
        EXPECT_TRUE(Engine->LastError.contains("The folder " + ndx + " cannot be written: " + c.Reason))
            << Engine->LastError.toStdString();
        EXPECT_FALSE(Engine->LastError.contains("Unable to clear")) << Engine->LastError.toStdString();
    }
}

// Whatever a device library or the device's folders say, a sync touches no library file and
// nothing outside the device.
TEST_F(SyncExecTest, CraftedDevicesTouchNothingOutside) {
    struct Case {
        const char* name;
        bool backup;
        // Run after a first sync; may move the device's root.
        std::function<void(SyncExecTest&)> craft;
        // Deletions are refused and reported.
        bool refuses = false;
    };
    const auto sql = [](const QString& statements) {
        return [statements](SyncExecTest& t) {
            QString text = statements;
            text.replace("{outside}", t.Dir.path() + "/outside.jpg");
            text.replace("{library}", t.Dir.path() + "/pics/b.jpg");
            text.replace("{id}", NewGuidString());
            Sql(t.DeviceNdx(), text);
        };
    };
    const std::vector<Case> cases = {
        {"backup: watch-folder id ../..", true,
         sql("update picture_dirs set picdir_id='../..'; update pictures set picdir_id='../..', filesize=1")},
        {"backup: names that climb out", true,
         sql("update pictures set filename='..\\..\\..\\..\\outside.jpg', filesize=1")},
        {"backup: absolute names", true,
         sql("update pictures set filename='{outside}', filesize=1 where filename like '%a.jpg'; "
             "create temp table t as select * from pictures where filename like '%b.jpg'; "
             "update t set picture_id='{id}', filename='{library}'; "
             "insert into pictures select * from t")},
        {"display: absolute and climbing names", false,
         sql("update pictures set filename='{library}' where filename like '%a.jpg'; "
             "update picture_dirs set picdir_id='../..'; "
             "update pictures set picdir_id='../..', filename='..\\..\\..\\outside.jpg' where filename like "
             "'%b.jpg'")},
        {"display: links to a library file and to folders outside", false,
         [](SyncExecTest& t) {
             QDir().mkpath(t.Dir.path() + "/outside");
             WriteNoisyJpeg(t.Dir.path() + "/outside/x.jpg", 7);
             QFile::link(t.Dir.path() + "/pics/a.jpg", t.Root + "/Photos/link.jpg");
             QFile::link(t.Dir.path() + "/outside", t.Root + "/Photos/out");
             QFile::link(t.Dir.path() + "/pics", t.Root + "/Photos/lib");
         }},
        {"display: the display folder is a watch folder", false,
         [](SyncExecTest& t) {
             t.Device.Location = t.Dir.path();
             t.Device.Settings.DisplayPath = "pics";
             t.Device.Settings.ShrinkSize = dszQVGA;
             QFile::link(t.Dir.path() + "/pics/a.jpg", t.Dir.path() + "/pics/link.jpg");
         },
         true},
        {"display: the display path holds a watch folder", false,
         [](SyncExecTest& t) {
             t.Device.Location = t.Dir.path();
             t.Device.Settings.DisplayPath = "";
             t.Device.Settings.ShrinkSize = dszQVGA;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        if (c.backup) {
            MakeBackupDevice();
        }
        AddPic("a.jpg", 1);
        AddPic("b.jpg", 2);
        Library.GetPicDirs().GetPicDir(0)->WriteIdFile();
        ASSERT_TRUE(Sync()) << Engine->LastError.toStdString();
        WriteNoisyJpeg(Dir.path() + "/outside.jpg", 3);
        c.craft(*this);
        const auto library = LibraryFiles();
        const auto outside = FilesOutside(Device.Location);
        // The library sends nothing, so every device picture is unwanted; then everything again.
        Device.Settings.Filter->AddCriteria(fdcCaption, fdoIs, "nothing matches");
        Sync(tsmLocalMaster);
        EXPECT_EQ(!Engine->Skipped.isEmpty(), c.refuses);
        Device.Settings.Filter->ClearCriteria();
        Library.GetPictList().GetPict(0)->SetFilesize(1);
        Sync(tsmLocalMaster);
        // The device's own library may come to lie beside the library's files; they stay.
        const auto after = LibraryFiles();
        for (auto it = library.begin(); it != library.end(); ++it) {
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        }
        EXPECT_EQ(FilesOutside(Device.Location), outside);
        if (!(Dir.path() + "/outside.jpg").startsWith(Device.GetDisplayPath())) {
            EXPECT_TRUE(QFileInfo::exists(Dir.path() + "/outside.jpg"));
        }
    }
}

// An abort after a few copies leaves the library as it was and a device library that holds
// exactly the pictures on the device; the next sync completes the device.
TEST_F(SyncExecTest, AbortLeavesTheDeviceLibraryTrue) {
    for (bool backup : {false, true}) {
        for (int n : {1, 4}) {
            SCOPED_TRACE((backup ? "backup, abort after " : "display, abort after ") + std::to_string(n));
            Reset();
            if (backup) {
                MakeBackupDevice();
            }
            for (int i = 0; i < 6; ++i) {
                AddPic(QString("p%1.jpg").arg(i), i);
            }
            const auto library = LibraryFiles();
            int copies = 0;
            OnProgress = [&](TPict*, const QString& text, int, int) {
                if (text.startsWith("Adding") && ++copies == n) {
                    Engine->Abort();
                }
            };
            EXPECT_FALSE(Sync());
            EXPECT_TRUE(Engine->LastError.contains("cancelled")) << Engine->LastError.toStdString();
            EXPECT_EQ(LibraryFiles(), library);
            EXPECT_EQ(DeviceFiles().size(), n);
            EXPECT_EQ(DeviceLibraryFiles(), DeviceFiles());
            EXPECT_TRUE(LeftoverParts(Root).isEmpty());
            EXPECT_TRUE(QFileInfo::exists(Device.GetSyncLogPath()));

            OnProgress = {};
            ASSERT_TRUE(Sync()) << Engine->LastError.toStdString();
            EXPECT_EQ(DeviceFiles().size(), 6);
            EXPECT_EQ(DeviceLibraryFiles(), DeviceFiles());
        }
    }
}

// A copy cut short by the file-size limit: the library stays byte-identical, the device library
// holds exactly the files that are in place, and no partial file is left.
TEST_F(SyncExecTest, CopyCutShortLeavesEverythingTrue) {
    constexpr rlim_t kLimit = 1 << 20;
    struct Case {
        const char* name;
        bool backup;
        bool intoLibrary;
    };
    const std::vector<Case> cases = {
        {"backup copy", true, false},
        {"display copy", false, false},
        {"device file replacing a library original", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        if (c.backup) {
            MakeBackupDevice();
        }
        AddPic("a.jpg", 1);
        TPict& big = AddPic("big.jpg", 2);
        AddPic("c.jpg", 3);
        const QString onDevice = Root + "/Backup/P1/big.jpg";
        if (c.intoLibrary) {
            ASSERT_TRUE(Sync());
            WriteNoisyJpeg(onDevice, 40, 1600, 1200);
            ASSERT_GT(QFileInfo(onDevice).size(), qint64(kLimit));
            ChangeDevicePic("big.jpg", [&](TPict& pict) {
                pict.SetFilesize(QFileInfo(onDevice).size());
                pict.ComputeCrc();
                pict.Data.mod_dt = kLater;
            });
        } else {
            WriteNoisyJpeg(big.FileName(), 40, 1600, 1200);
            big.SetFilesize(QFileInfo(big.FileName()).size());
            big.ComputeCrc();
            ASSERT_GT(Unpacked(big.Data.filesize), qint64(kLimit));
        }
        const auto library = LibraryFiles();
        bool ok = true;
        {
            TFileSizeLimit limit(kLimit);
            ok = Sync(tsm2Way);
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(Engine->LastError.contains("big.jpg")) << Engine->LastError.toStdString();
        EXPECT_EQ(LibraryFiles(), library);
        EXPECT_EQ(DeviceLibraryFiles(), DeviceFiles());
        EXPECT_FALSE(DeviceFiles().join(",").contains("big.jpg") && !c.intoLibrary);
        EXPECT_TRUE(LeftoverParts(Root).isEmpty() && LeftoverParts(Dir.path() + "/pics").isEmpty());
    }
}

// ---- Read-only and full devices ----------------------------------------------------------------------

namespace {

struct TOwnMountRun {
    bool Mounted = false;
    int ExitCode = -1;
    QString Output;
};

// Runs the tests filter names in a child of this test program that sees a tmpfs mounted with
// options at mount, in a mount namespace of its own (and a user namespace, so no privilege is
// needed).
TOwnMountRun RunOnOwnMount(const QString& mount, const QString& options, const QString& filter) {
    QDir().mkpath(mount);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("AMBRELIS_TEST_DEVICE_MOUNT", mount);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("unshare",
                {"-rm", "sh", "-c", "mount -t tmpfs -o \"$1\" none \"$2\" || exit 97; exec \"$3\" \"$4\"",
                 "sh", options, mount, QCoreApplication::applicationFilePath(), "--gtest_filter=" + filter});
    TOwnMountRun run;
    if (!child.waitForStarted(10000) || !child.waitForFinished(240000)) {
        return run;
    }
    run.Output = QString::fromUtf8(child.readAll());
    run.ExitCode = child.exitCode();
    run.Mounted = run.ExitCode != 97 && !run.Output.contains("unshare failed");
    return run;
}

} // namespace

// The device is a real mount that refuses writes or runs out of room; the test runs inside its
// own mount, started by the test below.
class SyncOnOwnMountTest : public SyncExecTest {
public:
    void SetUp() override {
        const QString mount = qEnvironmentVariable("AMBRELIS_TEST_DEVICE_MOUNT");
        if (mount.isEmpty()) {
            GTEST_SKIP() << "runs inside SyncOnRealMountsTest.ReadOnlyAndFullDevicesOnRealMounts";
        }
        SyncExecTest::SetUp();
        Root = mount;
        Device.Location = Root;
        MakeBackupDevice();
    }

    // Leaves room bytes free on the device (a file of zeros takes the rest).
    void LeaveRoom(qint64 room) {
        const qint64 free = QStorageInfo(Root).bytesAvailable();
        ASSERT_GT(free, room);
        QFile filler(Root + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray zeros(64 * 1024, '\0');
        for (qint64 left = free - room; left > 0; left -= zeros.size()) {
            ASSERT_EQ(filler.write(zeros.constData(), std::min<qint64>(left, zeros.size())),
                      std::min<qint64>(left, zeros.size()));
        }
        ASSERT_TRUE(filler.flush());
    }
};

TEST_F(SyncOnOwnMountTest, AReadOnlyDeviceIsNamedSo) {
    AddPic("a.jpg", 1);
    EXPECT_FALSE(Sync());
    EXPECT_TRUE(Engine->LastError.contains("The device is read-only: " + Root))
        << Engine->LastError.toStdString();
    EXPECT_FALSE(Engine->LastError.contains("Unable to clear")) << Engine->LastError.toStdString();
}

// A device too full for the pictures, or for their library: the message says so without SQL,
// and the next sync, with room again, removes the whole copies no device library names (the
// library holds their bytes) and only names a file of unknown bytes.
TEST_F(SyncOnOwnMountTest, AFullDeviceIsNamedSoAndItsUnrecordedCopiesGoAtTheNextSync) {
    struct Case {
        const char* name;
        // The share of the pictures' bytes the device has room for.
        double share;
    };
    for (const Case& c :
         {Case{"room for the pictures, not their library", 1.0}, Case{"room for half the pictures", 0.5}}) {
        SCOPED_TRACE(c.name);
        Reset();
        qint64 bytes = 0;
        for (int i = 0; i < 6; ++i) {
            TPict& pict = AddPic(QString("p%1.jpg").arg(i), i);
            WriteNoisyJpeg(pict.FileName(), i, 400, 300);
            pict.SetFilesize(QFileInfo(pict.FileName()).size());
            pict.ComputeCrc();
            StampFileDate(pict.FileName(), pict.Data.filedate);
            pict.SetCaption(i < 3 ? "keep" : "");
            bytes += pict.Data.filesize;
        }
        // Each file takes whole pages.
        LeaveRoom(qint64(bytes * c.share) + 16 * 4096);
        EXPECT_FALSE(Sync());
        EXPECT_TRUE(Engine->LastError.contains("The device is full: there is no room for "))
            << Engine->LastError.toStdString();
        EXPECT_FALSE(Engine->LastError.contains("Unable to execute SQL")) << Engine->LastError.toStdString();
        const QStringList left = DeviceFiles();
        ASSERT_FALSE(left.isEmpty()) << "whole copies were left on the device";

        QFile::remove(Root + "/filler");
        QFile::remove(LogFileName);
        WriteNoisyJpeg(Root + "/Backup/P1/stranger.jpg", 99);
        Device.Settings.Filter->AddCriteria(fdcCaption, fdoIs, "keep");
        ASSERT_TRUE(Sync()) << Engine->LastError.toStdString();
        const QStringList kept{"Backup/P1/p0.jpg", "Backup/P1/p1.jpg", "Backup/P1/p2.jpg"};
        EXPECT_EQ(DeviceLibraryFiles(), kept);
        EXPECT_EQ(DeviceFiles(), kept + QStringList{"Backup/P1/stranger.jpg"});
        EXPECT_TRUE(ReadAll(LogFileName).contains(Root + "/Backup/P1/stranger.jpg"));
        Device.Settings.Filter->ClearCriteria();
    }
}

TEST(SyncOnRealMountsTest, ReadOnlyAndFullDevicesOnRealMounts) {
    QTemporaryDir dir;
    const struct {
        const char* options;
        const char* filter;
    } cases[] = {
        {"ro", "SyncOnOwnMountTest.AReadOnlyDeviceIsNamedSo"},
        {"size=8m", "SyncOnOwnMountTest.AFullDevice*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        const TOwnMountRun run = RunOnOwnMount(dir.path() + "/device", c.options, c.filter);
        if (!run.Mounted) {
            GTEST_SKIP() << "no mount of its own here: " << run.Output.toStdString();
        }
        EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains("[  PASSED  ] 1 test.")) << run.Output.toStdString();
    }
}
