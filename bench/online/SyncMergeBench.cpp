// The sync merge of two libraries of 100,000 pictures (50 albums, memberships, realistic fields)
// of which 1 % changed: edits on either side, additions, deletions and one re-link. Ours is
// TIndexMerge.ComputeMerge; the reference is the floor: a plain loop that hashes both record
// sets by GUID and compares the same fields. Also timed: the XML export of a first sync's
// destination changes (200 parts of 500).
#include "common/BenchHome.h"
#include "common/RatioReporter.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "online/sync/IndexMerge.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>

#include <cstdio>
#include <memory>

namespace {

// Generates a local and an online library whose pictures agree field by field except for changes
// placed at fixed ids, then compares them once with TIndexMerge and once with a plain hash loop. A
// third benchmark merges the local library with an online one that has albums but no pictures and
// times only the writing of the result. The two libraries are built once in main and shared
// through gLibraries by all iterations, so a benchmark that altered them would change the work of
// the later ones.
constexpr int kPictures = 100000;
constexpr int kAlbums = 50;
// The common modification date of all albums and unedited pictures. Dates count in days, so the
// edits below, at kT0 + 1, are one day newer.
constexpr double kT0 = 45000;
const QString kDir = QStringLiteral("{11111111-1111-4111-8111-111111111111}");

// Writes n as the last twelve digits of the GUID, so 101 ends in 000000000101. Pictures use 1 to
// 100001 and albums 900000 to 900049, so the two ranges do not meet.
TGUID IdOf(int n) {
    return ParseGuid(QStringLiteral("{00000000-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

std::unique_ptr<TCvIndexFile> MakeIndex(bool web) {
    auto index = std::make_unique<TCvIndexFile>();
    // Only the local library gets a picture folder. The albums are the same on both sides, with
    // equal ids, names and dates, and so add no difference to the merge.
    if (!web) {
        TPicDir* dir = index->GetPicDirs().AddPicDir(kDir, UpperComputerName);
        dir->FPath = "/photos/";
        dir->FOnline = true;
        dir->FScanHost = ComputerName;
    }
    for (int a = 0; a < kAlbums; ++a) {
        TCvAlbum* album = index->GetAlbums().Add();
        album->SetAlbumId(IdOf(900000 + a));
        album->album_name = QString("Album %1").arg(a);
        album->mod_dt = kT0;
    }
    return index;
}

// Derives every field from the id, so calling it for both libraries with one id gives matching
// pictures. The index takes ownership; the returned pointer lets the caller edit the picture in
// place.
TPict* AddPicture(TCvIndexFile& index, int id, bool web) {
    auto p =
        TPict::CreateWithInit(QString("/photos/%1/IMG_%2.jpg").arg(id % 97).arg(id, 6, 10, QLatin1Char('0')));
    p->SetUniqueId(IdOf(id));
    p->picdir_id = kDir;
    p->caption = QString("Picture %1").arg(id);
    p->author = "Ann Lee";
    p->comment = id % 3 ? QString() : QString("Taken on the trip number %1").arg(id % 40);
    p->AssignKeywords({"holiday", QString("k%1").arg(id % 20)});
    // The checksum and the file size below are different for each id. The re-link in TLibraries
    // relies on this, as it copies the pair of one picture to another id.
    p->Data.parsedcrc = 0x10000 + id;
    p->Data.width = 4000;
    p->Data.height = 3000;
    p->Data.parsed_dt = kT0;
    p->Data.published = 1;
    p->Data.pict_date = kT0 - id / 100.0;
    p->SetFilesize(2000000 + id);
    p->AddToAlbum(IdOf(900000 + id % kAlbums), float(id));
    // Every seventh picture is put into a second album: id 14 goes into albums 14 and 2. For
    // multiples of 175 both are the same album, as with id 175, where 175 % 50 and 25 % 50 are
    // both 25.
    if (id % 7 == 0) {
        p->AddToAlbum(IdOf(900000 + (id / 7) % kAlbums), float(id));
    }
    if (web) {
        p->SetOrigFilename(p->FileName());
        p->SetLocsub(QString("%1\\IMG_%2.jpg").arg(id % 97).arg(id, 6, 10, QLatin1Char('0')));
    }
    // Set after the setters above, so that both sides start from the same date whatever those
    // calls do to it.
    p->Data.mod_dt = kT0;
    return index.GetPictList().AddPictToLists(std::move(p));
}

struct TLibraries {
    std::unique_ptr<TCvIndexFile> Pc = MakeIndex(false);
    std::unique_ptr<TCvIndexFile> Web = MakeIndex(true);

    TLibraries() {
        for (int id = 1; id <= kPictures; ++id) {
            // 1 %: 250 edited here, 250 edited online, 250 only here, 250 only online (one of
            // them the same file as a local picture: a re-link).
            const int slot = id % 100;
            // Ids that leave 2 when divided by 100 are skipped here and exist only online: 2, 102
            // and so on to 99902, 1000 pictures.
            if (slot != 2) {
                TPict* pc = AddPicture(*Pc, id, false);
                // Multiples of 400 are edited here, 250 in all. The online edits below take 200,
                // 600, 1000 and so on, so no picture is edited on both sides.
                if (slot == 0 && id % 400 == 0) {
                    pc->caption += " (edited here)";
                    pc->Data.mod_dt = kT0 + 1;
                }
            }
            // Ids that leave 1 when divided by 100 exist only in the local library, again 1000
            // pictures.
            if (slot != 1) {
                TPict* web = AddPicture(*Web, id, true);
                if (slot == 0 && id % 400 == 200) {
                    web->comment = "edited online";
                    web->Data.mod_dt = kT0 + 1;
                }
            }
        }
        // A local picture whose file is online under another id.
        TPict* relink = AddPicture(*Web, kPictures + 1, true);
        // The checksum and size are those AddPicture gave to id 101, which the loop added only to
        // the local library. The same file thus appears online as id 100001.
        relink->Data.parsedcrc = 0x10000 + 101;
        relink->SetFilesize(2000000 + 101);
        Web->GetPictList().LocatePicById(IdOf(101));
        if (TPict* gone = Web->GetPictList().LocatePicById(IdOf(101))) {
            Web->GetPictList().RemovePicFromList(gone);
        }
    }
};

TLibraries* gLibraries = nullptr;

// The floor: both record sets hashed by GUID, the same fields compared, no copies made.
int FloorCompare(const TCvIndexFile& pc, const TCvIndexFile& web) {
    // The tables hold plain pointers into the libraries, which must not change during the call.
    // Building them is part of the measured floor.
    QHash<TGUID, const TPict*> pcIds, webIds;
    pcIds.reserve(pc.GetPictList().Count());
    webIds.reserve(web.GetPictList().Count());
    for (const auto& p : pc.GetPictList().Picts()) {
        pcIds.insert(p->GetId(), p.get());
    }
    for (const auto& p : web.GetPictList().Picts()) {
        webIds.insert(p->GetId(), p.get());
    }
    int changes = 0;
    for (auto it = pcIds.cbegin(); it != pcIds.cend(); ++it) {
        const TPict* s = it.value();
        // A missing key yields a null pointer, which means the picture is not online.
        const TPict* d = webIds.value(it.key());
        if (!d) {
            ++changes;
            continue;
        }
        const bool differ =
            s->caption != d->caption || s->Data.pict_date != d->Data.pict_date || s->author != d->author ||
            s->comment != d->comment || s->copyright != d->copyright || s->GetRating() != d->GetRating() ||
            s->Data.published != d->Data.published || s->FKeywordList != d->FKeywordList ||
            s->Data.web_reduce != d->Data.web_reduce ||
            s->FAlbumIds.AsCommaList() != d->FAlbumIds.AsCommaList() || s->GetCrc() != d->GetCrc();
        // Adds 0 or 1, so a picture with several different fields counts once.
        changes += differ;
    }
    // Counts only ids missing from the first table, since shared ids were compared above. With the
    // libraries built here that is 1001: the 1000 skipped locally and the re-linked one.
    for (auto it = webIds.cbegin(); it != webIds.cend(); ++it) {
        changes += !pcIds.contains(it.key());
    }
    return changes;
}

void BM_ComputeMerge_Ours(benchmark::State& state) {
    for (auto _ : state) {
        // A new merge object for each iteration, so that no result carries over from the last one.
        TIndexMerge merge;
        merge.DestFolder = "/downloads/";
        merge.ComputeMerge(gLibraries->Pc.get(), gLibraries->Web.get(), true, true);
        benchmark::DoNotOptimize(merge.GetAnyMods());
        // The counters add up added and updated pictures; deletions are not part of them.
        state.counters["pc_changes"] = merge.SrcMods().FPicsAdded + merge.SrcMods().FPicsUpdated;
        state.counters["web_changes"] = merge.DestMods().FPicsAdded + merge.DestMods().FPicsUpdated;
    }
}

void BM_ComputeMerge_Reference(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(FloorCompare(*gLibraries->Pc, *gLibraries->Web));
    }
}

// A first sync: every picture goes online, written as 200 XML parts of 500.
void BM_ExportFirstSync(benchmark::State& state) {
    auto empty = MakeIndex(true);
    for (auto _ : state) {
        // The merge and the stripping only prepare the input and are not timed. They are repeated
        // for each iteration because the merge object is new.
        state.PauseTiming();
        TIndexMerge merge;
        merge.ComputeMerge(gLibraries->Pc.get(), empty.get(), true, true);
        merge.DestMods().GetPictList().StripNonMods();
        state.ResumeTiming();
        int parts = 0;
        // The callback counts the parts as they are handed over and drops their content, so no
        // sending or storing enters the time.
        merge.WriteDestModParts([&](const QString&, int) {
            ++parts;
            return true;
        });
        state.counters["parts"] = parts;
    }
}

} // namespace

BENCHMARK(BM_ComputeMerge_Ours)
    ->Name("ComputeMerge/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_ComputeMerge_Reference)
    ->Name("ComputeMerge/reference")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_ExportFirstSync)
    ->Name("ExportDestMods/200x500")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

int main(int argc, char** argv) {
    TBenchHome home;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TPictureModule pictureModule;
    TAmPrefsModule prefs;
    // Built after the two modules and therefore destroyed before them. gLibraries points to this
    // local, so it must be set before the benchmarks run.
    TLibraries libraries;
    gLibraries = &libraries;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
