// Exports of 2,000 camera-like 12-megapixel JPEGs (hard links to 100 distinct files): the HTML
// export (reduced copies, thumbnails, pages) against vipsthumbnail --size 640x480 at quality 55 on
// all cores, and the folder export in the album layout with links against cp -r of the same files.
// AMBRELIS_BENCH_EXPORT_PICTURES sets another picture count.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "ShowFixtures.h"
#include "common/BenchCopyReference.h"
#include "common/BenchHome.h"
#include "common/RatioReporter.h"
#include "export/exports/HtmlExport.h"
#include "export/exports/PictureExport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

// Path of the temporary folder, set in main. The pictures and the output of each side lie below
// it, so source and destination share one file system.
QString gFolder;
// Borrowed pointer to the library on main's stack. The exports work on copies made with Assign, so
// this one stays the same for each run.
TCvIndexFile* gLibrary = nullptr;

void RemoveTree(const QString& path) {
    QDir(path).removeRecursively();
}

void HtmlOurs(benchmark::State& state) {
    const QString out = gFolder + "/site";
    for (auto _ : state) {
        // A fresh copy for each iteration keeps changes made by one export out of the next. Making
        // the copy is part of the measured time.
        TCvIndexFile set;
        set.Assign(*gLibrary);
        TExportContext context;
        THtmlExport html(context, set, out, true);
        // Pictures first, then the pages; if the pictures fail, the pages aren't attempted.
        if (!html.ExportHtmlPicts() || !html.ExportHtmlData()) {
            state.SkipWithError("export failed");
            return;
        }
        state.counters["pictures"] = context.Exported;
        // Removal is left out of the timing, and the next iteration starts without the output
        // folder.
        state.PauseTiming();
        RemoveTree(out);
        state.ResumeTiming();
    }
}

void HtmlReference(benchmark::State& state) {
    const QString out = gFolder + "/vips";
    // xargs hands out batches of 25 files, with one process per core at a time: 2,000 pictures
    // make 80 calls. QString::arg replaces only the numbered markers, so %s reaches vipsthumbnail,
    // which puts the picture's base name there. Names are separated by null bytes, so spaces in
    // them do no harm.
    const QString script = QString("find '%1' -name '*.jpg' -print0 | xargs -0 -P %2 -n 25 vipsthumbnail "
                                   "--size 640x480 -o '%3/%s.jpg[Q=55]'")
                               .arg(gFolder + "/pics")
                               .arg(QThread::idealThreadCount())
                               .arg(out);
    for (auto _ : state) {
        // vipsthumbnail doesn't create the output folder, so it must exist before the script
        // starts.
        QDir().mkpath(out);
        QProcess p;
        p.start("bash", {"-c", script});
        // The exit code of the pipeline is that of xargs, which is not 0 when one of its
        // vipsthumbnail calls fails.
        if (!p.waitForFinished(3600000) || p.exitCode() != 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
        state.PauseTiming();
        RemoveTree(out);
        state.ResumeTiming();
    }
}

void FolderOurs(benchmark::State& state) {
    const QString out = gFolder + "/ours";
    for (auto _ : state) {
        TCvIndexFile set;
        set.Assign(*gLibrary);
        // Set on the copy, so the shared library keeps its own setting.
        set.GetPictList().AllowDupNames = true;
        TExportContext context;
        TPictureExport step(context, set, nullptr, ComputerName);
        if (!step.ExportPicts({out, 0, true, true})) {
            state.SkipWithError("export failed");
            return;
        }
        state.PauseTiming();
        RemoveTree(out);
        state.ResumeTiming();
    }
}

void FolderReference(benchmark::State& state) {
    // cp -r doesn't keep hard links, so each name in pics is written out as a full file of its
    // own.
    CopyTreeReference(state, gFolder + "/pics", gFolder + "/reference");
}

} // namespace

int main(int argc, char** argv) {
    TBenchHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TPictureModule module;
    QTemporaryDir folder(QDir::tempPath() + "/ambrelis-bench-exports-XXXXXX");
    gFolder = folder.path();
    const int count = qEnvironmentVariableIsSet("AMBRELIS_BENCH_EXPORT_PICTURES")
                          ? qEnvironmentVariableIntValue("AMBRELIS_BENCH_EXPORT_PICTURES")
                          : 2000;
    // With 2,000 pictures there are 100 files of 20 names each; with 30 there are 30 files of one
    // name each. A count of 0 makes this 0 too, but the loop with i % distinct then doesn't run.
    const int distinct = std::min(count, 100);
    const QString pics = gFolder + "/pics";
    QDir().mkpath(pics + "/distinct");
    const QString master = gFolder + "/camera.jpg";
    if (!WriteCameraJpeg(master, 4000, 3000)) {
        std::fprintf(stderr, "could not write the camera picture\n");
        return 1;
    }
    QFile source(master);
    source.open(QIODevice::ReadOnly);
    const QByteArray bytes = source.readAll();
    for (int i = 0; i < distinct; ++i) {
        QFile file(pics + QString("/distinct/D_%1.jpg").arg(i, 3, 10, QChar('0')));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        // The number after the end of the JPEG makes the files differ while the picture they show
        // stays the same.
        file.write(QByteArray::number(i));
    }
    // The library: every picture in the album Camera, every tenth also in Best (a link there).
    TCvIndexFile library;
    TCvAlbum* camera = library.GetAlbums().Add();
    camera->SetName("Camera");
    camera->AddRootGroup("Camera", gtAll, -1);
    TCvAlbum* best = library.GetAlbums().Add();
    best->SetName("Best");
    best->AddRootGroup("Best", gtAll, -1);
    for (int i = 0; i < count; ++i) {
        const QString name = pics + QString("/IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
        // Picture 137 links to D_037, because 137 % 100 is 37. Neighbouring pictures therefore
        // have different data.
        const QString target = pics + QString("/distinct/D_%1.jpg").arg(i % distinct, 3, 10, QChar('0'));
        // A hard link is an ordinary file to both sides and takes no extra space for data. It
        // needs both names on one file system, which holds because both lie under pics.
        if (::link(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) != 0) {
            std::fprintf(stderr, "could not link the pictures\n");
            return 1;
        }
        TPict* pict = library.AddNewPic(TPict::CreateWithInit(name), false);
        pict->SetFilesize(bytes.size());
        pict->AddToAlbum(camera->AlbumId(), float(i));
        // Of 2,000 pictures, 200 are in both albums, which makes 2,200 album entries.
        if (i % 10 == 0) {
            pict->AddToAlbum(best->AlbumId(), float(i));
        }
    }
    // Must come after the linking and before the benchmarks. The data stays, since the IMG names
    // still refer to it, but with the folder left in place find and cp would also pick up the 100
    // D files.
    QDir(pics + "/distinct").removeRecursively();
    QProcess::execute("sync", {"-f", pics});
    // Library is complete at this point and, being declared in main, outlives the run below.
    gLibrary = &library;
    std::printf("%d pictures of %.1f MB (%d distinct files)\n", count, bytes.size() / 1e6, distinct);

    for (const char* name :
         {"HtmlExport/ours", "HtmlExport/reference", "FolderExport/ours", "FolderExport/reference"}) {
        // A std::string, because comparing the char pointers themselves would compare addresses
        // and not text. A name that matches none of the first three gets FolderReference, so a new
        // entry needs its own case.
        const std::string n(name);
        auto* bench = benchmark::RegisterBenchmark(name, n == "HtmlExport/ours"        ? HtmlOurs
                                                         : n == "HtmlExport/reference" ? HtmlReference
                                                         : n == "FolderExport/ours"    ? FolderOurs
                                                                                       : FolderReference);
        // Wall-clock time is needed because the reference tools work in child processes, whose
        // processor time isn't counted for this one.
        bench->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
    }
    return RunRatioBenchmarks(argc, argv);
}
