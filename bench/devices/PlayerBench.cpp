// The player's photo database against libgpod, side by side on fake player trees whose SysInfo
// names xA146 (a video model with the formats 1019, 1015, 1024 and 1036, which libgpod knows):
//  - Render40: UpdateIpod of 40 generated 12-megapixel JPEGs (rendered into the four formats and
//    written as a new database, as a sync of 40 new pictures without full-resolution copies) vs
//    libgpod's itdb_photodb_add_photo for each and itdb_photodb_write (target: at least 3x faster);
//  - LoadIndex10000: reading a 10,000-picture database we wrote vs libgpod's
//    itdb_photodb_parse of the same tree (target: within 1.5x).
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "common/BenchCard.h"
#include "common/BenchHome.h"
#include "common/RatioReporter.h"
#include "devices/player/IpodDevice.h"
#include "imaging/LibImageBox.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gpod/itdb.h>

#include <cstdio>

namespace {

// Set in main before any benchmark runs and deleted there at the end, which removes the pictures
// and the fake players together. Tree dereferences it unchecked, so it must not be called earlier.
QTemporaryDir* gDir = nullptr;
QStringList gPictures;

// Calling it again with the same name gives the same root: mkpath accepts existing folders and
// WriteOnly truncates SysInfo before it is rewritten. Whatever already lies under Photos stays,
// which is why callers pair it with FreshPhotos.
QString Tree(const QString& name) {
    const QString root = gDir->filePath(name);
    QDir().mkpath(root + "/iPod_Control/Device");
    QFile sysInfo(root + "/iPod_Control/Device/SysInfo");
    sysInfo.open(QIODevice::WriteOnly);
    sysInfo.write("ModelNumStr: xA146\n");
    return root;
}

// SysInfo lies outside Photos, so the player keeps its model while its database and data files go.
// Both render loops call this with the clock running, so deleting the previous round's output
// counts equally on both sides.
void FreshPhotos(const QString& root) {
    QDir(root + "/Photos").removeRecursively();
    QDir().mkpath(root + "/Photos/Thumbs");
}

void Render40Ours(benchmark::State& state) {
    const QString root = Tree("ours");
    for (auto _ : state) {
        FreshPhotos(root);
        // The device index a sync hands over: 40 new pictures, no full-resolution copies.
        TCvIndexFile index;
        // Building the index is part of the timed work too. Date and merge are set before
        // AddPictToLists because the move hands the picture to the list and leaves pict null. The
        // dates run from 40000 to 40039, so no two are equal.
        for (int i = 0; i < gPictures.size(); ++i) {
            std::unique_ptr<TPict> pict = TPict::CreateWithInit(gPictures[i]);
            pict->SetPictDate(40000 + i);
            pict->Data.merge = 1;
            index.GetPictList().AddPictToLists(std::move(pict));
        }
        // A new device for each round, loaded from the tree just emptied, so nothing carries over
        // from the round before.
        TIpodDevice device;
        device.ProcessMessages = [] {};
        device.LoadIndex(root);
        device.UpdateIpod(index, root, false);
    }
}

void Render40Reference(benchmark::State& state) {
    // libgpod takes paths as plain C strings, so the root is kept as encoded bytes. This array
    // must outlive the calls that use its constData pointer; FreshPhotos needs it decoded again.
    const QByteArray root = QFile::encodeName(Tree("gpod"));
    for (auto _ : state) {
        FreshPhotos(QFile::decodeName(root));
        GError* error = nullptr;
        Itdb_PhotoDB* db = itdb_photodb_create(root.constData());
        for (const QString& picture : gPictures) {
            // Position -1 appends the photo and 0 asks for no rotation. The temporary from
            // encodeName lives until the call returns, so its pointer stays valid. An error only
            // marks the run as skipped, and control still reaches itdb_photodb_free below.
            if (!itdb_photodb_add_photo(db, QFile::encodeName(picture).constData(), -1, 0, &error)) {
                state.SkipWithError("libgpod could not add a photo");
            }
        }
        if (!itdb_photodb_write(db, &error)) {
            state.SkipWithError("libgpod could not write");
        }
        itdb_photodb_free(db);
    }
}

// A 10,000-picture database of our writing, with sparse data files holding every slot.
QString LargeDatabase() {
    // The static is filled on the first call only, so both load benchmarks read the same tree and
    // repeated calls of a benchmark function do not rebuild it.
    static const QString root = [] {
        const QString r = Tree("large");
        // Creates the Thumbs folder as well; QFile::open makes files but not missing folders.
        FreshPhotos(r);
        TIpodDevice device;
        device.LoadIndex(r);
        constexpr int kPictures = 10000;
        for (int i = 0; i < device.CorrelationItems.Count(); ++i) {
            const TCorrelationItem* format = device.CorrelationItems.GetCorrelationItem(i);
            if (format->FileType == kFileTypeFullRes) {
                continue;
            }
            // Slots are numbered from 1, so 10,000 pictures need room for 10,001. If a file held
            // 4,000 slots, files 1 and 2 would get 4,000 each and file 3 the remaining 2,001.
            // perFile must be positive or the loop would not end.
            const qint64 perFile = format->GetMaxSlotsPerFile();
            for (qint64 left = kPictures + 1, n = 1; left > 0; left -= perFile, ++n) {
                QFile file(format->DataFileName(device.Paths.ThumbsFolder, int(n)));
                file.open(QIODevice::ReadWrite);
                file.resize(std::min(left, perFile) * format->SlotSize());
            }
        }
        auto master = std::make_unique<TIpodPlaylist>();
        master->Name = QStringLiteral("Ipod_Photos");
        for (int i = 0; i < kPictures; ++i) {
            TIpodImage* image = device.Images.AddImage(100 + i);
            // Rises by 0.01 a picture, from 40000 to 40099.99, so no two dates are equal; picture
            // 250 gets 40002.5.
            image->ImageDate = 40000 + i / 100.0;
            // Must come before the inner loop, which visits the entries made here. A picture uses
            // the same slot number in each of its formats: the first has slot 1, the last slot
            // 10000, within the files sized above.
            image->Pictures.CreatePictures(device.CorrelationItems, false);
            for (int k = 0; k < image->Pictures.Count(); ++k) {
                image->Pictures.GetPicture(k)->SetAbsoluteSlot(i + 1);
            }
            master->Images.push_back(image);
        }
        // The list is filled before this move, since master is null afterwards. Saving comes last
        // so that the database includes the images and this playlist.
        device.Playlists.push_back(std::move(master));
        device.SavePhotoDatabase(device.Paths.PhotoDbPath);
        return r;
    }();
    return root;
}

void LoadIndexOurs(benchmark::State& state) {
    // Fetched before the loop, so building the database is never on the clock.
    const QString root = LargeDatabase();
    for (auto _ : state) {
        TIpodDevice device;
        device.LoadIndex(root);
        // The count is tested first, so image 9999 is asked for only when it exists. Four pictures
        // per image matches the four formats of this model.
        if (device.Images.Count() != 10000 || device.Images.GetIpodImage(9999)->Pictures.Count() != 4) {
            state.SkipWithError("the database did not read back whole");
        }
    }
}

void LoadIndexReference(benchmark::State& state) {
    const QByteArray root = QFile::encodeName(LargeDatabase());
    for (auto _ : state) {
        GError* error = nullptr;
        Itdb_PhotoDB* db = itdb_photodb_parse(root.constData(), &error);
        // A failed parse returns null, so db is tested before its list is read and again before it
        // is freed. Freeing is timed, just as the device's destruction is in LoadIndexOurs.
        if (!db || g_list_length(db->photos) != 10000) {
            state.SkipWithError("libgpod did not read the database");
        }
        if (db) {
            itdb_photodb_free(db);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    TBenchHome home;
    QCoreApplication app(argc, argv);
    // Takes the benchmark library's own flags out of argv before the benchmarks are registered.
    benchmark::Initialize(&argc, argv);
    if (!TCvImageBox::IsPolyImageSetup()) {
        std::fprintf(stderr, "Imaging library not loaded\n");
        return 1;
    }
    gDir = new QTemporaryDir();
    std::printf("Generating 40 distinct 12-megapixel JPEGs...\n");
    // One folder of 40 pictures at 4000x3000, which is 12 million pixels each. They are made once,
    // before registration, so both render benchmarks read the same files and neither times their
    // generation.
    gPictures = MakeBenchCard(gDir->path(), {.Folders = 1,
                                             .PerFolder = 40,
                                             .Width = 4000,
                                             .Height = 3000,
                                             .FolderSuffix = QStringLiteral("PHOTO"),
                                             .Dense = true});
    // Wall-clock time, so waiting for the disk and work on other threads count. The render runs
    // have a fixed two rounds; the load runs below repeat until at least a second has been
    // measured.
    benchmark::RegisterBenchmark("Render40/ours", Render40Ours)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2);
    benchmark::RegisterBenchmark("Render40/reference", Render40Reference)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2);
    benchmark::RegisterBenchmark("LoadIndex10000/ours", LoadIndexOurs)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0);
    benchmark::RegisterBenchmark("LoadIndex10000/reference", LoadIndexReference)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntargets: Render40 ours / reference <= 0.33 (at least 3x faster); "
                "LoadIndex10000 ours / reference <= 1.50\n");
    // Done after the last run, since the benchmarks read from and write to this folder throughout.
    delete gDir;
    benchmark::Shutdown();
    return 0;
}
