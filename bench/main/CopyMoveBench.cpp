// The copy window on a generated tree (by default 1,000 files of 1 to 4 MB and one 1 GiB video;
// AMBRELIS_COPY_BENCH_FILES and AMBRELIS_COPY_BENCH_VIDEO_MB make it smaller): a copy to another
// folder of the same disk against cp -a, and a move from /dev/shm to the disk against mv, both
// followed by sync. The longest gap of a 5 ms timer on the window's thread during our copy or
// move is reported as max_ui_gap_ms (the largest of the repetitions is the one that counts).
// The runs start from a program that is up: its main window drawn and a picture read.
#include "common/RatioReporter.h"

#include "dialogs/DialogServices.h"
#include "dialogs/files/CopyMoveFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

int EnvInt(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

// The tree: photos/NNNN.jpg of 1 to 4 MB of noise and photos/clip.mp4.
void WriteTree(const QString& root) {
    QDir().mkpath(root + "/photos");
    QRandomGenerator random(42);
    const int files = EnvInt("AMBRELIS_COPY_BENCH_FILES", 1000);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (char& c : block) {
        c = char(random.generate());
    }
    for (int i = 0; i < files; ++i) {
        QFile file(root + QString("/photos/%1.jpg").arg(i, 4, 10, QChar('0')));
        file.open(QIODevice::WriteOnly);
        const int megabytes = 1 + int(random.bounded(4));
        for (int m = 0; m < megabytes; ++m) {
            block[m] = char(i);
            file.write(block);
        }
    }
    QFile video(root + "/photos/clip.mp4");
    video.open(QIODevice::WriteOnly);
    for (int m = EnvInt("AMBRELIS_COPY_BENCH_VIDEO_MB", 1024); m > 0; --m) {
        video.write(block);
    }
}

bool Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The first copy of a freshly written tree is much slower than the next ones, whoever makes it
// (cp -a alone on a new tree: 0.7 to 3.0 s for 1 GiB, then 0.7 s), so one untimed copy goes
// first and neither side pays for it.
const QString& DiskTree() {
    static QTemporaryDir dir(QDir::tempPath() + "/amcopybench-XXXXXX");
    static const QString root = [] {
        WriteTree(dir.path() + "/src");
        ::sync();
        Run("cp", {"-a", dir.path() + "/src/photos", dir.path() + "/warm"});
        QDir(dir.path() + "/warm").removeRecursively();
        ::sync();
        return dir.path() + "/src";
    }();
    return root;
}

// Copies or moves source's "photos" into target through the window; the longest timer gap in ms.
double WindowRun(const QString& source, const QString& target, bool copy) {
    QStringList done;
    QStringList sources;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    tick.start();
    FormCopyMoveFiles()->StartCopyMove({source + "/photos"}, target, &done, &sources, 1, copy, QString());
    tick.stop();
    return double(longest);
}

void CopyTree_ours(benchmark::State& state) {
    const QString source = DiskTree();
    QTemporaryDir target(QDir::tempPath() + "/amcopybench-XXXXXX");
    double gap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(target.path() + "/photos").removeRecursively();
        ::sync();
        state.ResumeTiming();
        gap = std::max(gap, WindowRun(source, target.path(), true));
        ::sync();
    }
    state.counters["max_ui_gap_ms"] = gap;
}
BENCHMARK(CopyTree_ours)->Name("CopyTree/ours")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void CopyTree_reference(benchmark::State& state) {
    const QString source = DiskTree();
    QTemporaryDir target(QDir::tempPath() + "/amcopybench-XXXXXX");
    for (auto _ : state) {
        state.PauseTiming();
        QDir(target.path() + "/photos").removeRecursively();
        ::sync();
        state.ResumeTiming();
        if (!Run("cp", {"-a", source + "/photos", target.path()})) {
            state.SkipWithError("cp failed");
        }
        ::sync();
    }
}
BENCHMARK(CopyTree_reference)
    ->Name("CopyTree/reference")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// The tree copied into /dev/shm before each run (not timed), then moved to the disk.
void MoveFromShm(benchmark::State& state, bool ours) {
    const QString source = DiskTree();
    QTemporaryDir shm("/dev/shm/amcopybench-XXXXXX");
    QTemporaryDir target(QDir::tempPath() + "/amcopybench-XXXXXX");
    if (!shm.isValid()) {
        state.SkipWithError("no /dev/shm");
        return;
    }
    double gap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(target.path() + "/photos").removeRecursively();
        Run("cp", {"-a", source + "/photos", shm.path()});
        ::sync();
        state.ResumeTiming();
        if (ours) {
            gap = std::max(gap, WindowRun(shm.path(), target.path(), false));
        } else if (!Run("mv", {shm.path() + "/photos", target.path()})) {
            state.SkipWithError("mv failed");
        }
        ::sync();
    }
    if (ours) {
        state.counters["max_ui_gap_ms"] = gap;
    }
}
BENCHMARK_CAPTURE(MoveFromShm, ours, true)
    ->Name("MoveFromShm/ours")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(MoveFromShm, reference, false)
    ->Name("MoveFromShm/reference")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// What the program has done before the user can copy anything: its main window drawn, pictures
// read through Qt (the first read of a process loads every image plugin, the first drawing
// loads the fonts). Neither is part of a copy.
void StartLikeTheProgram(QWidget& mainWindow) {
    auto* layout = new QVBoxLayout(&mainWindow);
    auto* group = new QGroupBox(QStringLiteral("Albums"), &mainWindow);
    (new QVBoxLayout(group))->addWidget(new QLabel(QStringLiteral("Pictures"), group));
    layout->addWidget(group);
    mainWindow.show();
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QBuffer jpeg;
    jpeg.open(QIODevice::ReadWrite);
    picture.save(&jpeg, "JPG");
    jpeg.seek(0);
    QImageReader(&jpeg).read();
    QElapsedTimer drawn;
    drawn.start();
    while (drawn.elapsed() < 200) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QWidget mainWindow;
    StartLikeTheProgram(mainWindow);
    // The disk is shared with whatever else runs: each side runs three times in a random order
    // and the medians are compared, unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=3";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    const auto given = [&](const char* prefix) {
        return std::any_of(args.begin() + 1, args.end(), [&](const char* arg) {
            return std::strncmp(arg, prefix, std::strlen(prefix)) == 0;
        });
    };
    if (!given("--benchmark_repetitions")) {
        args.push_back(repetitions);
    }
    if (!given("--benchmark_enable_random_interleaving")) {
        args.push_back(interleave);
    }
    int count = int(args.size());
    args.push_back(nullptr);
    return RunRatioBenchmarks(count, args.data());
}
