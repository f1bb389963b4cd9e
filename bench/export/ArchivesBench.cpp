// Archives: computing the merge of a 20,000-picture archive against a 100,000-picture library
// (half shared by GUID, a quarter by CRC and size) against sqlite3 joining the two picture tables
// on GUID and on CRC with size; the full verify's 1 MB block reads of 1,000 files of 5 MB against
// cat of the same files to /dev/null. AMBRELIS_BENCH_VERIFY_FILES sets another file count.
#include "Library/Utils/core/LibGuid.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictList.h"
#include "common/BenchHome.h"
#include "common/RatioReporter.h"
#include "online/sync/IndexMerge.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

QString gFolder;
std::unique_ptr<TCvIndexFile> gArchive;
std::unique_ptr<TCvIndexFile> gLibrary;
QStringList gVerifyFiles;

TGUID IdOf(int n) {
    return ParseGuid(QStringLiteral("{00000000-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0')));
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
    TPicDir* dir = gLibrary->GetPicDirs().AddPicDir(QStringLiteral("P1"), QString());
    dir->FPath = QStringLiteral("/library/");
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

void MergeCompute_ours(benchmark::State& state) {
    for (auto _ : state) {
        TIndexMerge merge;
        merge.ComputeArchiveMerge(gArchive.get(), gLibrary.get(), false);
        benchmark::DoNotOptimize(merge.GetAnyMods());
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

int main(int argc, char** argv) {
    TBenchHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    return RunRatioBenchmarks(argc, argv);
}
