// Archives: computing the merge of a 20,000-picture archive against a 100,000-picture library
// (half shared by GUID, a quarter by CRC and size) against sqlite3 joining the two picture tables
// on GUID and on CRC with size; the full verify's 1 MB block reads of 1,000 files of 5 MB against
// cat of the same files to /dev/null; restoring 2,000 camera JPEGs from an archive folder (copy,
// CRC, thumbnail) against cp of the same files followed by vipsthumbnail on all cores over the
// copies. AMBRELIS_BENCH_VERIFY_FILES and AMBRELIS_BENCH_RESTORE_PICTURES set other counts.
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "ShowFixtures.h"
#include "common/BenchHome.h"
#include "common/RatioReporter.h"
#include "online/sync/IndexMerge.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

QString gFolder;
std::unique_ptr<TCvIndexFile> gArchive;
std::unique_ptr<TCvIndexFile> gLibrary;
QStringList gVerifyFiles;
std::unique_ptr<TCvIndexFile> gRestoreArchive;
constexpr int kRestoreThumbSize = 160;
constexpr int kCameraWidth = 4000;
constexpr int kCameraHeight = 3000;

// A version 4 GUID drawn from a generator seeded with n, as a library's ids are random: numbered
// ids would put 100,000 pictures into a few hundred chains of the GUID hash, which no library has.
TGUID IdOf(int n) {
    QRandomGenerator rng(quint32(n) * 2654435761u + 1);
    const quint32 a = rng.generate();
    const quint32 b = rng.generate();
    const quint32 c = rng.generate();
    const quint32 d = rng.generate();
    return ParseGuid(QStringLiteral("{%1-%2-4%3-%4-%5%6}")
                         .arg(a, 8, 16, QLatin1Char('0'))
                         .arg(b >> 16, 4, 16, QLatin1Char('0'))
                         .arg(b & 0xfff, 3, 16, QLatin1Char('0'))
                         .arg(0x8000 | (c >> 18), 4, 16, QLatin1Char('0'))
                         .arg(c & 0xffff, 4, 16, QLatin1Char('0'))
                         .arg(d, 8, 16, QLatin1Char('0')));
}

TPict* Add(TCvIndexFile& index, const QString& folder, int n, const TGUID& id, qint32 crc, qint64 size) {
    auto pict = TPict::CreateWithInit(folder + QString("IMG_%1.jpg").arg(n));
    pict->SetUniqueId(id);
    pict->Data.parsedcrc = crc;
    pict->SetFilesize(size);
    return index.GetPictList().AddPictToLists(std::move(pict));
}

void BuildIndexes() {
    gArchive = std::make_unique<TCvIndexFile>();
    gLibrary = std::make_unique<TCvIndexFile>();
    // An online watch folder of this computer: its pictures are counterparts (offline ones are not).
    TPicDir* dir = gLibrary->GetPicDirs().AddPicDir(QStringLiteral("P1"), UpperComputerName);
    dir->FPath = QStringLiteral("/library/");
    dir->FOnline = true;
    dir->FScanHost = ComputerName;
    for (int i = 0; i < 100000; ++i) {
        TPict* p = Add(*gLibrary, "/library/", i, IdOf(i), 0x10000 + i, 100000 + i);
        p->picdir_id = QStringLiteral("P1");
    }
    gLibrary->FixAllPicDirIds();
    for (int i = 0; i < 20000; ++i) {
        if (i < 10000) {
            Add(*gArchive, "/archive/", i, IdOf(i), 0x10000 + i, 100000 + i); // same GUID
        } else if (i < 15000) {
            Add(*gArchive, "/archive/", i, IdOf(500000 + i), 0x10000 + i, 100000 + i); // same CRC and size
        } else {
            Add(*gArchive, "/archive/", i, IdOf(500000 + i), 0x70000000 + i, 7 + i); // new
        }
    }
}

void WriteSqlite(const QString& file, const TCvIndexFile& index) {
    QString sql = "create table pictures (picture_id text, crc integer, filesize integer);\nbegin;\n";
    for (const auto& p : index.GetPictList().Picts()) {
        sql += QString("insert into pictures values ('%1', %2, %3);\n")
                   .arg(p->GetIdStr())
                   .arg(p->GetCrc())
                   .arg(p->Data.filesize);
    }
    sql += "commit;\ncreate index ix_id on pictures (picture_id);\ncreate index ix_crc on pictures (crc, "
           "filesize);\n";
    QProcess p;
    p.start("sqlite3", {file});
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
}

// The computation alone: making the merge object and freeing its result lie outside the timing
// (the wizard keeps the result while the user chooses).
void MergeCompute_ours(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto merge = std::make_unique<TIndexMerge>();
        state.ResumeTiming();
        merge->ComputeArchiveMerge(gArchive.get(), gLibrary.get(), false);
        benchmark::DoNotOptimize(merge->GetAnyMods());
        state.PauseTiming();
        int adds = 0;
        for (const auto& p : merge->DestMods().GetPictList().Picts()) {
            adds += p->Data.merge == pmaAdd ? 1 : 0;
        }
        state.counters["added"] = adds;
        state.counters["unchanged"] = merge->DestMods().GetPictList().Count() - adds;
        merge.reset();
        state.ResumeTiming();
    }
}

void MergeCompute_reference(benchmark::State& state) {
    const QString sql =
        "attach '" + gFolder +
        "/lib.sq3' as lib; "
        "select count(*) from pictures a left join lib.pictures l on l.picture_id = a.picture_id; "
        "select count(*) from pictures a left join lib.pictures l on l.crc = a.crc and "
        "l.filesize = a.filesize;";
    for (auto _ : state) {
        QProcess p;
        p.start("sqlite3", {gFolder + "/arc.sq3", sql});
        p.waitForFinished(-1);
        benchmark::DoNotOptimize(p.readAllStandardOutput());
    }
}

void FullVerify_ours(benchmark::State& state) {
    for (auto _ : state) {
        // The full verify's read: every file whole, in 1 MB blocks.
        int ok = 0;
        for (const QString& file : gVerifyFiles) {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            QByteArray block(1 << 20, Qt::Uninitialized);
            while (f.read(block.data(), block.size()) > 0) {
            }
            ++ok;
        }
        benchmark::DoNotOptimize(ok);
    }
}

void FullVerify_reference(benchmark::State& state) {
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start("cat", gVerifyFiles);
        p.waitForFinished(-1);
    }
}

// The archive of the restore: one watch folder on the archive, every picture with its CRC and size.
void BuildRestoreArchive(int count) {
    const QString pics = gFolder + "/archive/Pictures";
    QDir().mkpath(pics);
    const QString master = gFolder + "/camera.jpg";
    if (!WriteCameraJpeg(master, kCameraWidth, kCameraHeight)) {
        std::fprintf(stderr, "could not write the camera picture\n");
        std::exit(1);
    }
    QFile source(master);
    source.open(QIODevice::ReadOnly);
    const QByteArray bytes = source.readAll();
    gRestoreArchive = std::make_unique<TCvIndexFile>();
    TPicDir* dir = gRestoreArchive->GetPicDirs().AddPicDir(QStringLiteral("P1"), UpperComputerName);
    dir->FPath = pics + "/";
    for (int i = 0; i < count; ++i) {
        // A trailer after the end of the JPEG makes each file differ.
        const QString name = pics + QString("/IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
        QFile file(name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.write(QByteArray::number(i));
        file.close();
        auto pict = TPict::CreateWithInit(name);
        pict->SetFilesize(file.size());
        pict->ComputeCrc();
        pict->picdir_id = QStringLiteral("P1");
        gRestoreArchive->GetPictList().AddPictToLists(std::move(pict));
    }
    QProcess::execute("sync", {"-f", pics});
    std::printf("restore: %d pictures of %.1f MB\n", count, bytes.size() / 1e6);
}

void Restore_ours(benchmark::State& state) {
    const QString out = gFolder + "/restored";
    for (auto _ : state) {
        QDir().mkpath(out);
        TCvIndexFile library;
        TPicDir* dir = library.GetPicDirs().AddPicDir(QStringLiteral("L1"), UpperComputerName);
        dir->FPath = out + "/";
        dir->FOnline = true;
        TIndexMerge merge;
        merge.ComputeArchiveMerge(gRestoreArchive.get(), &library, false);
        merge.DestFolder = out + "/";
        merge.ThumbnailSize = kRestoreThumbSize;
        // The window's events go on during the restore: the longest gap between two ticks of a
        // 5 ms timer.
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        tick.start(5);
        const bool ok = merge.ExecuteArchiveMerge(TIdList(), TIdList(), true, true);
        tick.stop();
        state.counters["ui_max_gap_ms"] = double(longest);
        if (!ok || library.GetPictList().Count() != gRestoreArchive->GetPictList().Count()) {
            state.SkipWithError("restore failed");
            return;
        }
        // Thumbnails really decoded from the copies (the record learns the picture's width).
        int thumbs = 0;
        for (const auto& p : library.GetPictList().Picts()) {
            thumbs += p->HasThumbnailLoaded() && p->Data.width == kCameraWidth ? 1 : 0;
        }
        state.counters["thumbnails"] = thumbs;
        state.counters["skipped"] = merge.SkippedFiles.size();
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
}

void Restore_reference(benchmark::State& state) {
    const QString out = gFolder + "/copied";
    const QString script =
        QString("cp -r '%1' '%2' && find '%2' -name '*.jpg' -print0 | xargs -0 -P %3 -n 25 vipsthumbnail "
                "--size %4x%4 -o 'tn_%s.jpg'")
            .arg(gFolder + "/archive/Pictures", out)
            .arg(QThread::idealThreadCount())
            .arg(kRestoreThumbSize);
    for (auto _ : state) {
        QProcess p;
        p.start("bash", {"-c", script});
        if (!p.waitForFinished(3600000) || p.exitCode() != 0) {
            state.SkipWithError("cp or vipsthumbnail failed");
            return;
        }
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(MergeCompute_ours)
    ->Name("MergeCompute/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(MergeCompute_reference)
    ->Name("MergeCompute/reference")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(FullVerify_ours)
    ->Name("FullVerify/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(FullVerify_reference)
    ->Name("FullVerify/reference")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

BENCHMARK(Restore_ours)
    ->Name("Restore/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
BENCHMARK(Restore_reference)
    ->Name("Restore/reference")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();

int main(int argc, char** argv) {
    TBenchHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TPictureModule module;
    QTemporaryDir folder(QDir::tempPath() + "/ambrelis-bench-archives-XXXXXX");
    gFolder = folder.path();
    BuildIndexes();
    WriteSqlite(gFolder + "/arc.sq3", *gArchive);
    WriteSqlite(gFolder + "/lib.sq3", *gLibrary);
    const int files = qEnvironmentVariableIsSet("AMBRELIS_BENCH_VERIFY_FILES")
                          ? qEnvironmentVariableIntValue("AMBRELIS_BENCH_VERIFY_FILES")
                          : 1000;
    QByteArray bytes(5 << 20, Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        for (int j = 0; j < bytes.size(); j += 4096) {
            bytes[j] = char(i + j);
        }
        const QString name = gFolder + QString("/v%1.bin").arg(i);
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        gVerifyFiles << name;
    }
    // On the disk before either side reads them: otherwise the first side pays for the writing.
    QProcess::execute("sync", {"-f", gFolder});
    BuildRestoreArchive(qEnvironmentVariableIsSet("AMBRELIS_BENCH_RESTORE_PICTURES")
                            ? qEnvironmentVariableIntValue("AMBRELIS_BENCH_RESTORE_PICTURES")
                            : 2000);
    return RunRatioBenchmarks(argc, argv);
}
