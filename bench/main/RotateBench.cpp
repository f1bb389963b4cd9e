// Turning 100 selected 24-megapixel JPEGs a quarter turn through the album view's command and its
// rotation progress dialog: each file's backup, the lossless turn, the file's data read again and
// its thumbnail rebuilt. The
// reference does the same with the tools on copies of the same files, one file after the other:
// cp to the backup, jpegtran -rotate 90 -copy all, vipsthumbnail -s 180.
#include "common/BenchPhotos.h"
#include "common/RatioReporter.h"

#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/AmPrefs.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "platform/registry/RegistryStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// The sides must differ: a quarter turn makes a 6000 by 4000 picture 4000 wide, and that is how
// the benchmark tells that a picture was turned.
constexpr int kFiles = 100;
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Every question answered OK; nothing is shown.
class TQuietPrompter : public TLibraryPrompter {
public:
    // The text goes to stderr, so a message raised during a run still reaches the console without
    // a window waiting for a click.
    bool ShowMessage(const QString&, const QString& text, bool, bool) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return true;
    }
    bool AskYesNo(const QString&, const QString&) override { return true; }
    // These three are declined: two answer no and SelectFolder returns no value.
    bool AskLocateAnother(const QString&) override { return false; }
    std::optional<QString> SelectFolder(const QString&) override { return std::nullopt; }
    bool AskCreateHere(const QString&) override { return false; }
};

// A camera-sized picture with detail in every part, about 1.5 MB as a JPEG.
const QString& MasterFile() {
    // Both statics are set up on the first call and last until the process exits, so the returned
    // reference stays valid. The folder comes first because the file is written into it.
    static QTemporaryDir dir;
    static const QString file = [] {
        const QImage image = WavyPhoto(kWidth, kHeight, 12345);
        const QString path = dir.path() + "/master.jpg";
        image.save(path, "JPEG", 90);
        return path;
    }();
    return file;
}

void CopyMaster(const QString& target) {
    // QFile::copy does not overwrite, so an earlier copy, perhaps already turned, has to go first.
    // On the first call there is nothing to remove.
    QFile::remove(target);
    QFile::copy(MasterFile(), target);
}

// The album view over a library of the 100 pictures, all selected.
struct Library {
    // Members are destroyed in reverse order, so the view goes first, while the prompter its
    // callback points to and the folder with the files still exist.
    QTemporaryDir dir;
    TQuietPrompter prompter;
    std::unique_ptr<TFormAlbumView> view;
    TPicDir* watch = nullptr;
    // In file order and not owned; back() is IMG_0099.JPG.
    std::vector<TPict*> picts;

    Library() {
        RegistryStore::SetDefaultFiles(dir.path() + "/user.ini", dir.path() + "/machine.ini");
        InitializePictureDirectory();
        InitializeAmPrefs();
        AmPrefs->PhysicalMemoryMB = [] { return 4096; };
        QDir().mkpath(dir.path() + "/lib");
        LibraryDb = std::make_unique<TAmDB>(dbSQLite);
        LibraryDb->ConnectToDatabases(dir.path() + "/lib", false);
        view = std::make_unique<TFormAlbumView>();
        view->IsWatchDirAvail = [] { return true; };
        view->IsReadOnly = [] { return false; };
        view->Prompter = [this] { return &prompter; };
        view->resize(1200, 800);
        view->Initialize();
        watch = view->IndexFile()->GetPicDirs().AddPicDir(QStringLiteral("P1"), ComputerName);
        // The path ends in a slash because file names are appended to it directly. The fields are
        // filled in before AddToDb is called.
        watch->FPath = dir.path() + "/pics/";
        watch->FScanHost = ComputerName;
        watch->FOnline = true;
        watch->FAutoScan = false;
        QDir().mkpath(watch->FPath);
        watch->AddToDb(*LibraryDb->NdxDb);
        for (int i = 0; i < kFiles; ++i) {
            const QString file = watch->FPath + QString("IMG_%1.JPG").arg(i, 4, 10, QChar('0'));
            // The file is put on disk before its picture object is created from it; index 7
            // becomes IMG_0007.JPG.
            CopyMaster(file);
            TPict* pict = view->IndexFile()->AddNewPic(TPict::CreateWithInit(file), false);
            pict->SetPicFormat(pfmt_JPG);
            pict->FOnline = true;
            picts.push_back(pict);
        }
        // This runs once the watch folder and all pictures are in the index.
        view->IndexFile()->FixAllPicDirIds();
        view->show();
        view->SelectNodeByPath(QStringLiteral("Dates"));
        view->RefreshDisplayedPics();
        // Selecting comes last, after the node is chosen and its pictures are displayed; the
        // benchmark checks that the selection holds all 100.
        view->OnSelectAll();
    }

    // The files as they came from the camera, without backups, the workers idle.
    void Reset() {
        // Only the files and the workers are reset here. The picture objects keep their data, so
        // the width check after a turn counts on a new Library for each single-iteration run.
        QDir(watch->FPath + "OrigImages").removeRecursively();
        for (TPict* pict : picts) {
            CopyMaster(pict->FileName());
        }
        view->StopAllBackgroundTasks();
    }
};

void Rotate_ours(benchmark::State& state) {
    // The master is encoded and the library built before the loop, outside the measured time.
    MasterFile();
    Library lib;
    for (auto _ : state) {
        state.PauseTiming();
        lib.Reset();
        if (lib.view->GetSelectedList()->size() != kFiles) {
            state.SkipWithError("the pictures are not all selected");
            // SkipWithError does not leave the loop by itself, hence the break.
            break;
        }
        state.ResumeTiming();
        lib.view->TransformSelectedPics(0);
        // The width held in the picture object is compared, not the file's: 4000 after the turn,
        // 6000 before it. The check directly follows the command, so it relies on the command
        // returning only when the work is done.
        if (lib.picts.back()->Data.width != kHeight) {
            state.SkipWithError("the last picture was not turned");
            break;
        }
    }
}
// One iteration already covers 100 files. Wall-clock time is used because CPU time of the
// benchmark's thread would miss other threads and, in the reference, the child processes.
BENCHMARK(Rotate_ours)->Name("Rotate_100x24MP/ours")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

bool Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // There is no time limit. A program that cannot start makes the wait return false, and the
    // exit status is tested first because an exit code means nothing after a crash.
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

void Rotate_reference(benchmark::State& state) {
    const QString jpegtran = QStandardPaths::findExecutable(QStringLiteral("jpegtran"));
    const QString vipsthumbnail = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (jpegtran.isEmpty() || vipsthumbnail.isEmpty()) {
        state.SkipWithError("jpegtran or vipsthumbnail is not installed");
        return;
    }
    MasterFile();
    QTemporaryDir dir;
    const QString pics = dir.path() + "/pics/";
    const QString backups = pics + "OrigImages/";
    const QString thumbs = dir.path() + "/thumbs/";
    QDir().mkpath(thumbs);
    QStringList files;
    for (int i = 0; i < kFiles; ++i) {
        files << pics + QString("IMG_%1.JPG").arg(i, 4, 10, QChar('0'));
    }
    for (auto _ : state) {
        state.PauseTiming();
        QDir(backups).removeRecursively();
        // This also creates the pictures folder above it on the first pass, which the copies below
        // need, since QFile::copy creates no folders.
        QDir().mkpath(backups);
        for (const QString& file : files) {
            CopyMaster(file);
        }
        state.ResumeTiming();
        for (const QString& file : files) {
            const QString turned = file + ".tmp";
            // The chain stops at the first step that fails. The original is removed before the
            // rename because QFile::rename does not replace an existing file. For IMG_0007.JPG the
            // backup is IMG_0007.JPG.orig, and vipsthumbnail puts the base name in place of %s,
            // giving IMG_0007.jpg. Three programs start per file, so the time includes 300 process
            // starts.
            const bool done = Run("cp", {file, backups + QFileInfo(file).fileName() + ".orig"}) &&
                              Run(jpegtran, {"-rotate", "90", "-copy", "all", "-outfile", turned, file}) &&
                              QFile::remove(file) && QFile::rename(turned, file) &&
                              Run(vipsthumbnail, {"-s", "180", file, "-o", thumbs + "%s.jpg"});
            if (!done) {
                state.SkipWithError("a tool failed");
                break;
            }
        }
    }
}
BENCHMARK(Rotate_reference)
    ->Name("Rotate_100x24MP/reference")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const TPictureModule pictures;
    const int result = RunRatioBenchmarks(argc, argv);
    // The library itself ended with its benchmark, so only the database is left to free while the
    // application still lives. If just the reference ran, there is nothing to free.
    LibraryDb.reset();
    return result;
}
