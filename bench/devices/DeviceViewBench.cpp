// Choosing a memory card of 2,000 distinct camera JPEGs (1200 x 900, 10 folders of 200, import only,
// no library on the card) in the device view until every thumbnail is shown, offscreen; the
// reference makes the same thumbnails with vipsthumbnail at the library's thumbnail size on all
// cores. Then the card chosen again after a refresh of the device list: the thumbnails now come
// from the library's mirror of the card, and no picture may be decoded.
#include "common/BenchCard.h"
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
#include "devices/device/Drives.h"
#include "devices/device/ImageDev.h"
#include "devices/device/ImageDevices.h"
#include "devices/deviceview/DeviceView.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "platform/registry/RegistryStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

namespace {

constexpr int kFolders = 10;
constexpr int kPerFolder = 200;
// The library's thumbnail size (the ThumbSize preference's default).
constexpr int kThumbSize = 180;

// The card: 10 folders of 200 distinct pictures below DCIM.
const QString& Card() {
    static QTemporaryDir dir;
    static const QString card = [] {
        const QString root = dir.path() + "/CARD";
        MakeBenchCard(root, {.Folders = kFolders, .PerFolder = kPerFolder, .Dcim = true});
        return root;
    }();
    return card;
}

// A library with one watch folder elsewhere, its album view and a device view over it.
struct Program {
    QTemporaryDir dir;
    std::unique_ptr<TFormAlbumView> album;
    std::unique_ptr<TFormDeviceView> view;
    TImageDevices devices;

    Program() {
        RegistryStore::SetDefaultFiles(dir.path() + "/user.ini", dir.path() + "/machine.ini");
        InitializePictureDirectory();
        InitializeAmPrefs();
        AmPrefs->PhysicalMemoryMB = [] { return 4096; };
        QDir().mkpath(dir.path() + "/lib");
        LibraryDb = std::make_unique<TAmDB>(dbSQLite);
        LibraryDb->ConnectToDatabases(dir.path() + "/lib", false);
        album = std::make_unique<TFormAlbumView>();
        album->IsWatchDirAvail = [] { return true; };
        album->IsReadOnly = [] { return false; };
        album->Initialize();
        TPicDir* watch = album->IndexFile()->GetPicDirs().AddPicDir(QStringLiteral("P1"), ComputerName);
        watch->FPath = dir.path() + "/pics/";
        watch->FScanHost = ComputerName;
        watch->FOnline = true;
        QDir().mkpath(watch->FPath);
        DriveSource() = [](const QStringList&, const QStringList&) {
            TDriveInfo card;
            card.MountPoint = Card();
            card.Label = "CARD";
            return QList<TDriveInfo>{card};
        };
        view = std::make_unique<TFormDeviceView>(*album, devices);
        view->resize(1200, 800);
        view->Initialize();
        // Without a main window the worker's results reach the shown view through this.
        album->CurrentBaseView = [this]() -> TFormBaseView* { return view.get(); };
        view->CurrentBaseView = album->CurrentBaseView;
        view->show();
    }
    ~Program() {
        view.reset();
        album.reset();
        LibraryDb.reset();
    }

    // Chooses the card and waits until every picture shown has its thumbnail.
    void ChooseCardAndWait() {
        view->RefreshTree();
        QStandardItem* card = view->RemovableRoot->child(0);
        view->tvDevices->setCurrentIndex(QModelIndex());
        view->tvDevices->setCurrentIndex(card->index());
        // Looked at ten times a second: the event loop runs freely in between, as in use.
        QEventLoop loop;
        QTimer check;
        check.setInterval(100);
        QObject::connect(&check, &QTimer::timeout, [&] {
            const std::vector<TPict*> shown = view->ShownPicts();
            if (shown.size() == std::size_t(kFolders * kPerFolder) &&
                std::all_of(shown.begin(), shown.end(), [](TPict* p) { return p->IsParsed(); })) {
                loop.quit();
            }
        });
        check.start();
        loop.exec();
    }
};

std::unique_ptr<Program> gProgram;
int gDecodedAgain = -1;

void Choose_ours(benchmark::State& state) {
    Card();
    for (auto _ : state) {
        state.PauseTiming();
        gProgram.reset();
        gProgram = std::make_unique<Program>();
        state.ResumeTiming();
        gProgram->ChooseCardAndWait();
    }
}

void ChooseAgain_ours(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        if (!gProgram) {
            state.SkipWithError("the first choice did not run");
            break;
        }
        const int before = gProgram->album->NumGenerated();
        state.ResumeTiming();
        gProgram->ChooseCardAndWait();
        state.PauseTiming();
        gDecodedAgain = gProgram->album->NumGenerated() - before;
        state.ResumeTiming();
    }
    state.counters["decoded_again"] = gDecodedAgain;
}

void Choose_reference(benchmark::State& state) {
    Card();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir out;
        QStringList files;
        for (const QString& sub : QDir(Card() + "/DCIM").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString& name : QDir(Card() + "/DCIM/" + sub).entryList(QDir::Files)) {
                files << Card() + "/DCIM/" + sub + "/" + name;
            }
        }
        state.ResumeTiming();
        const int cores = std::max(1, QThread::idealThreadCount());
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int c = 0; c < cores; ++c) {
            QStringList share;
            for (int i = c; i < files.size(); i += cores) {
                share << files[i];
            }
            auto run = std::make_unique<QProcess>();
            run->start("vipsthumbnail",
                       QStringList{"-s", QString::number(kThumbSize), "-o", out.path() + "/%s_tn.jpg"} +
                           share);
            runs.push_back(std::move(run));
        }
        for (auto& run : runs) {
            run->waitForFinished(-1);
        }
    }
}

} // namespace

BENCHMARK(Choose_ours)
    ->Name("ChooseCard2000/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(Choose_reference)
    ->Name("ChooseCard2000/reference")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(ChooseAgain_ours)
    ->Name("ChooseCardAgain2000/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const TPictureModule pictures;
    const int result = RunRatioBenchmarks(argc, argv);
    std::printf("pictures decoded when the card was chosen again: %d\n", gDecodedAgain);
    gProgram.reset();
    LibraryDb.reset();
    return result;
}
