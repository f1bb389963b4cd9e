// A second start of the program on a library of 2,000 pictures in one watch folder, through the
// real program file: the time until its main window is on the screen, and until its workers
// are idle (the start's rescan finds nothing to do). The reference is the floor: a Qt Widgets
// program that shows one main window and ends (bench_startfloor), started the same way in the
// same run. Both report their times through AMBRELIS_START_REPORT. The shared libraries the
// program loads and the loader's relocations at start (LD_DEBUG=statistics) are counters.
#include "common/BenchHome.h"
#include "common/RatioReporter.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/AmPrefs.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "platform/registry/RegistryStore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <time.h>

namespace {

constexpr int kPictures = 2000;

qint64 MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QString BenchFolder() {
    return QCoreApplication::applicationDirPath();
}

QString ProgramFile() {
    return BenchFolder() + "/../bin/ambrelis";
}

struct TStartTimes {
    double WindowMs = -1;
    double IdleMs = -1;
};

// Starts the program, waits for its end, and reads its report; the environment may add
// variables (NAME=value).
TStartTimes RunOnce(const QString& program, const QStringList& extraEnv = {}) {
    static int run = 0;
    const QString report = QDir::tempPath() + QString("/am-start-%1-%2.txt").arg(::getpid()).arg(++run);
    QFile::remove(report);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("AMBRELIS_START_REPORT", report);
    for (const QString& pair : extraEnv) {
        env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    const qint64 start = MonotonicNs();
    process.start(program, {});
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    TStartTimes times;
    QFile in(report);
    if (in.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : in.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2) {
                const double ms = double(parts[1].toLongLong() - start) / 1e6;
                (parts[0] == "window" ? times.WindowMs : times.IdleMs) = ms;
            }
        }
    }
    QFile::remove(report);
    return times;
}

// The library in <home>/lib, its watch folder <home>/pics with the pictures (small JPEGs in
// 20 folders), stored as the library the program opens; then starts that add the pictures and
// build their thumbnails, so that each counted start is a second start. The image signatures
// are read by a worker the start's idle does not wait for: the starts go on until every picture
// has one, else each counted start would read some and start the imaging library's decoders.
class TStartLibrary {
public:
    explicit TStartLibrary(const QString& home) {
        OpenSettings(home);
        QImage image(320, 240, QImage::Format_RGB32);
        for (int i = 0; i < kPictures; ++i) {
            image.fill(QColor::fromHsv(i % 360, 200, 200));
            const QString folder = QString("%1/pics/%2").arg(home).arg(i / 100);
            QDir().mkpath(folder);
            image.save(QString("%1/IMG_%2.jpg").arg(folder).arg(i, 5, 10, QChar('0')), "JPG", 80);
        }
        LibraryDb = std::make_unique<TAmDB>(dbSQLite);
        QDir().mkpath(home + "/lib");
        LibraryDb->ConnectToDatabases(home + "/lib", false);
        {
            TFormAlbumView view;
            view.IsWatchDirAvail = [] { return true; };
            view.IsReadOnly = [] { return false; };
            view.Initialize();
            TPicDir* dir = view.IndexFile()->GetPicDirs().AddPicDir("P1", ComputerName);
            dir->FPath = home + "/pics/";
            dir->FScanHost = ComputerName;
            dir->FOnline = true;
            dir->FAutoScan = true;
            dir->AddToDb(*LibraryDb->NdxDb);
            view.SaveChanges();
            view.Shutdown();
        }
        LibraryDb.reset();
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "DBDir", home + "/lib");
        // The service is a closed port on this computer: a start never waits on the network.
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "WebServer", "127.0.0.1:9");
        CloseSettings();
        for (int i = 0; i < 2 || (i < 20 && UnsignedPictures(home) > 0); ++i) {
            RunOnce(ProgramFile());
        }
    }

private:
    static void OpenSettings(const QString& home) {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        RegistryStore::SetDefaultFiles(config + "/ambrelis/registry.ini", home + "/machine.ini");
        InitializePictureDirectory();
        InitializeAmPrefs();
    }
    static void CloseSettings() {
        FinalizeAmPrefs();
        FinalizePictureDirectory();
        RegistryStore::SetDefaultFiles({}, {});
    }
    static int UnsignedPictures(const QString& home) {
        OpenSettings(home);
        LibraryDb = std::make_unique<TAmDB>(dbSQLite);
        LibraryDb->ConnectToDatabases(home + "/lib", false);
        const int count = GetStrValFromSQL(LibraryDb->NdxDb.get(),
                                           "select count(*) from pictures where coalesce(image_crc, 0) = 0")
                              .toInt();
        LibraryDb.reset();
        CloseSettings();
        return count;
    }
};

void EnsureLibrary(const QString& home) {
    static TStartLibrary library(home);
}

const TBenchHome* gHome = nullptr;

void Start(benchmark::State& state, bool idle) {
    EnsureLibrary(gHome->Path());
    for (auto _ : state) {
        const TStartTimes times = RunOnce(ProgramFile());
        const double ms = idle ? times.IdleMs : times.WindowMs;
        if (ms < 0) {
            state.SkipWithError("the program reported no start");
            break;
        }
        state.SetIterationTime(ms / 1e3);
    }
}

void Floor(benchmark::State& state) {
    for (auto _ : state) {
        const TStartTimes times = RunOnce(BenchFolder() + "/bench_startfloor");
        if (times.WindowMs < 0) {
            state.SkipWithError("the floor reported no window");
            break;
        }
        state.SetIterationTime(times.WindowMs / 1e3);
    }
}

// The loader's statistics of one start: the objects it loaded and its relocations.
void LoaderStatistics(benchmark::State& state) {
    EnsureLibrary(gHome->Path());
    const QString log = QDir::tempPath() + QString("/am-ld-%1").arg(::getpid());
    double relocations = 0;
    double fromCache = 0;
    double objects = 0;
    double objectsUntilIdle = 0;
    double relocationsUntilIdle = 0;
    double imagingLibraries = 0;
    for (auto _ : state) {
        for (const QString& file :
             QDir(QDir::tempPath()).entryList({QString("am-ld-%1.*").arg(::getpid())})) {
            QFile::remove(QDir::tempPath() + "/" + file);
        }
        RunOnce(ProgramFile(), {"LD_DEBUG=statistics,files", "LD_DEBUG_OUTPUT=" + log});
        for (const QString& file :
             QDir(QDir::tempPath()).entryList({QString("am-ld-%1.*").arg(::getpid())})) {
            QFile in(QDir::tempPath() + "/" + file);
            in.open(QIODevice::ReadOnly);
            const QString text = QString::fromLocal8Bit(in.readAll());
            // The program's own process: the first statistics block, at start.
            const auto number = [&](const QString& label) {
                const QRegularExpressionMatch m = QRegularExpression(label + ":\\s*([0-9]+)").match(text);
                return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
            };
            if (text.contains("ambrelis")) {
                relocations = number("number of relocations");
                fromCache = number("number of relocations from cache");
                // Objects loaded before main (the start's needed libraries).
                const int initPos = text.indexOf("transferring control");
                objects = text.left(initPos < 0 ? text.size() : initPos).count("generating link map");
                // The report ends the program once idle: the whole log is the start until idle,
                // the libraries opened by the program included. libvips is bound on first image.
                objectsUntilIdle = text.count("generating link map");
                relocationsUntilIdle = number("final number of relocations");
                imagingLibraries = text.count("file=libvips.so") + text.count("file=libvips-cpp.so");
            }
            in.remove();
        }
    }
    state.counters["relocations"] = relocations;
    state.counters["relocations_from_cache"] = fromCache;
    state.counters["objects_at_start"] = objects;
    state.counters["objects_until_idle"] = objectsUntilIdle;
    state.counters["relocations_until_idle"] = relocationsUntilIdle;
    state.counters["libvips_until_idle"] = imagingLibraries;
}

void StartWindow_ours(benchmark::State& state) {
    Start(state, false);
}
void StartIdle_ours(benchmark::State& state) {
    Start(state, true);
}

BENCHMARK(StartWindow_ours)
    ->Name("Start_2000/window/ours")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Floor)
    ->Name("Start_2000/window/reference")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StartIdle_ours)
    ->Name("Start_2000/idle/ours")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Floor)
    ->Name("Start_2000/idle/reference")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LoaderStatistics)->Name("Start_2000/loader")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const TBenchHome home;
    gHome = &home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const TPictureModule pictures;
    return RunRatioBenchmarks(argc, argv);
}
