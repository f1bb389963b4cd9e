// GUID lists, hash tables and the work queue at library scale (100,000 pictures), each measured
// against the Qt or standard container a plain port would use. Pairs are named "<case>/ours" and
// "<case>/reference"; the run ends with a table of ratios.
#include "Library/Utils/core/lists/LibList.h"
#include "common/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <QHash>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int Pictures = 100000;

const std::vector<TGUID>& Ids() {
    // Filled once and never changed afterwards, so element addresses hold for the whole run. The
    // indexes below rely on that, because they store pointers to these elements as their values.
    static const std::vector<TGUID> ids = [] {
        std::vector<TGUID> v(Pictures);
        for (TGUID& g : v) {
            NewGuid(g);
        }
        return v;
    }();
    return ids;
}

const std::vector<QString>& Paths() {
    static const std::vector<QString> paths = [] {
        std::vector<QString> v;
        for (int i = 0; i < Pictures; ++i) {
            // The year folder cycles through 25 values and the number is not padded, so the paths
            // differ in length: picture 26 becomes 2001/IMG_26.jpg.
            v.push_back(QStringLiteral("/home/user/Pictures/%1/IMG_%2.jpg").arg(2000 + i % 25).arg(i));
        }
        return v;
    }();
    return paths;
}

// Cameras number their files and folders: names of one length that differ in a few digits.
const std::vector<QString>& CameraPaths() {
    static const std::vector<QString> paths = [] {
        std::vector<QString> v;
        for (int i = 0; i < Pictures; ++i) {
            // Each folder takes 9999 files, numbered from 1. Index 9998 is file 9999 of folder
            // 100, index 9999 is file 0001 of folder 101, and the last index, 99999, is file 0010
            // of folder 110. Folders keep three digits and files four, so all paths are equally
            // long and none repeats.
            v.push_back(QString::asprintf("/home/user/Pictures/DCIM/%03dCANON/IMG_%04d.JPG", 100 + i / 9999,
                                          i % 9999 + 1));
        }
        return v;
    }();
    return paths;
}

// ---- GUID index of a library: build, then look every picture up --------------------------------

void IdIndexOurs(benchmark::State& state) {
    for (auto _ : state) {
        // The table is made inside the loop, so construction, filling, lookup and destruction are
        // all timed, as they are for the reference.
        TIdHash hash(26003);
        for (const TGUID& g : Ids()) {
            // Add wants a non-const pointer, hence the cast. The address of the id itself serves
            // as the value, which gives every entry a distinct, non-null result.
            hash.Add(g, const_cast<TGUID*>(&g));
        }
        for (const TGUID& g : Ids()) {
            benchmark::DoNotOptimize(hash.ValueOf(g));
        }
    }
}
BENCHMARK(IdIndexOurs)->Name("IdIndex_build_and_find_100k/ours")->Unit(benchmark::kMillisecond);

void IdIndexReference(benchmark::State& state) {
    for (auto _ : state) {
        QHash<TGUID, const void*> hash;
        // The same figure that the other side passes to its constructor. QHash still grows past it
        // while the 100,000 ids go in, and that growth is timed.
        hash.reserve(26003);
        for (const TGUID& g : Ids()) {
            hash.insert(g, &g);
        }
        for (const TGUID& g : Ids()) {
            benchmark::DoNotOptimize(hash.value(g));
        }
    }
}
BENCHMARK(IdIndexReference)->Name("IdIndex_build_and_find_100k/reference")->Unit(benchmark::kMillisecond);

void IdFindOurs(benchmark::State& state) {
    // Filled before the timing loop, so this pair measures lookups alone.
    TIdHash hash(26003);
    for (const TGUID& g : Ids()) {
        hash.Add(g, const_cast<TGUID*>(&g));
    }
    for (auto _ : state) {
        for (const TGUID& g : Ids()) {
            benchmark::DoNotOptimize(hash.ValueOf(g));
        }
    }
}
BENCHMARK(IdFindOurs)->Name("IdIndex_find_100k/ours")->Unit(benchmark::kMillisecond);

void IdFindReference(benchmark::State& state) {
    QHash<TGUID, const void*> hash;
    for (const TGUID& g : Ids()) {
        hash.insert(g, &g);
    }
    for (auto _ : state) {
        for (const TGUID& g : Ids()) {
            benchmark::DoNotOptimize(hash.value(g));
        }
    }
}
BENCHMARK(IdFindReference)->Name("IdIndex_find_100k/reference")->Unit(benchmark::kMillisecond);

// ---- file-name index without regard to case ---------------------------------------------------

void NameIndexOurs(benchmark::State& state) {
    TFastStringHash hash(38867);
    for (const QString& p : Paths()) {
        hash.Add(p, nullptr);
    }
    for (auto _ : state) {
        for (const QString& p : Paths()) {
            // The path is passed as it is, so whatever this lookup does about letter case falls
            // within the measured time.
            benchmark::DoNotOptimize(hash.Find(p));
        }
    }
}
BENCHMARK(NameIndexOurs)->Name("NameIndex_find_100k/ours")->Unit(benchmark::kMillisecond);

void NameIndexReference(benchmark::State& state) {
    QHash<QString, void*> hash;
    for (const QString& p : Paths()) {
        hash.insert(p.toUpper(), nullptr);
    }
    for (auto _ : state) {
        for (const QString& p : Paths()) {
            // QHash compares keys exactly, so the upper-casing done on insert has to be repeated
            // for each lookup, or mixed-case paths would not be found. The temporary string is
            // part of the cost measured.
            benchmark::DoNotOptimize(hash.find(p.toUpper()));
        }
    }
}
BENCHMARK(NameIndexReference)->Name("NameIndex_find_100k/reference")->Unit(benchmark::kMillisecond);

void CameraNameIndexOurs(benchmark::State& state) {
    for (auto _ : state) {
        TFastStringHash hash(38867);
        for (const QString& p : CameraPaths()) {
            hash.Add(p, nullptr);
        }
        for (const QString& p : CameraPaths()) {
            benchmark::DoNotOptimize(hash.Find(p));
        }
    }
}
BENCHMARK(CameraNameIndexOurs)
    ->Name("CameraNameIndex_build_and_find_100k/ours")
    ->Unit(benchmark::kMillisecond);

void CameraNameIndexReference(benchmark::State& state) {
    for (auto _ : state) {
        QHash<QString, void*> hash;
        for (const QString& p : CameraPaths()) {
            hash.insert(p.toUpper(), nullptr);
        }
        for (const QString& p : CameraPaths()) {
            benchmark::DoNotOptimize(hash.find(p.toUpper()));
        }
    }
}
BENCHMARK(CameraNameIndexReference)
    ->Name("CameraNameIndex_build_and_find_100k/reference")
    ->Unit(benchmark::kMillisecond);

// ---- membership tests on a long GUID list ------------------------------------------------------

void LongListIndexOfOurs(benchmark::State& state) {
    TIdList list;
    for (const TGUID& g : Ids()) {
        list.Add(g);
    }
    size_t i = 0;
    for (auto _ : state) {
        // The step 7919 shares no factor with 100,000, so the index visits every position once
        // before it repeats: 7919, 15838, and at the thirteenth step 102947 % 100000 = 2947. Hits
        // are thus spread over the whole list, and the reference walks the same sequence.
        benchmark::DoNotOptimize(list.IndexOf(Ids()[(i += 7919) % Pictures]));
    }
}
BENCHMARK(LongListIndexOfOurs)->Name("IdList_IndexOf_in_100k/ours");

void LongListIndexOfReference(benchmark::State& state) {
    std::vector<TGUID> list(Ids());
    size_t i = 0;
    for (auto _ : state) {
        const TGUID& g = Ids()[(i += 7919) % Pictures];
        // std::find scans from the front, so its cost grows with the position of the id, on
        // average about half the list.
        benchmark::DoNotOptimize(std::find(list.begin(), list.end(), g));
    }
}
BENCHMARK(LongListIndexOfReference)->Name("IdList_IndexOf_in_100k/reference");

// ---- a picture's membership list: comma text in and out ---------------------------------------

const QString& MembershipText() {
    static const QString text = [] {
        QStringList ids;
        for (int i = 0; i < 3; ++i) {
            // The text comes from GuidToString and is built once, so both sides parse the same
            // three ids.
            ids << GuidToString(Ids()[size_t(i)]);
        }
        return ids.join(u',');
    }();
    return text;
}

void MembershipOurs(benchmark::State& state) {
    for (auto _ : state) {
        // A new list for each round, so that parsing starts from an empty list and its creation is
        // counted with the load and the save.
        TIdList list;
        list.LoadFromCommaList(MembershipText());
        benchmark::DoNotOptimize(list.AsCommaList());
    }
}
BENCHMARK(MembershipOurs)->Name("Membership_3_ids_load_and_save/ours");

void MembershipReference(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<QUuid> list;
        for (const QString& item : MembershipText().split(u',')) {
            list.push_back(QUuid::fromString(item));
        }
        QStringList out;
        for (const QUuid& u : list) {
            // QUuid writes its hex digits in lower case, so an extra pass is needed to produce
            // upper-case text.
            out << u.toString().toUpper();
        }
        benchmark::DoNotOptimize(out.join(u','));
    }
}
BENCHMARK(MembershipReference)->Name("Membership_3_ids_load_and_save/reference");

// ---- thumbnail work queue: queue every picture, hurry some, drain ------------------------------

void WorkQueueOurs(benchmark::State& state) {
    for (auto _ : state) {
        TIdHashFifo fifo(8192);
        for (const TGUID& g : Ids()) {
            // A null result is taken to mean "not queued yet". That works because the stored value
            // is the address of an id and so never null; a null payload would make a queued id
            // look new.
            if (!fifo.ValueOf(g)) {
                fifo.AddToEnd(g, const_cast<TGUID*>(&g));
            }
        }
        // Every tenth id is hurried, 10,000 moves in all, before the drain starts.
        for (size_t i = 0; i < Ids().size(); i += 10) {
            fifo.MoveToFront(Ids()[i]);
        }
        while (fifo.PopFifo()) {
        }
    }
}
BENCHMARK(WorkQueueOurs)->Name("WorkQueue_100k/ours")->Unit(benchmark::kMillisecond);

// A deque of GUIDs with a hash for the "already queued" test; moving to the front is a linear erase.
void WorkQueueReference(benchmark::State& state) {
    for (auto _ : state) {
        // The order is kept in a sorted map from sequence number to id, so a move to the front is
        // one erase by key and one insert, with no scan of the queue.
        std::map<quint64, TGUID> order; // sequence -> id; front is the lowest key
        QHash<TGUID, quint64> where;
        // Both counters start at 2^40 so that the unsigned numbers have room in both directions.
        // Appending uses 2^40 and upwards, hurrying uses 2^40 - 1 and downwards, so the two never
        // produce the same key.
        quint64 back = 1ull << 40, front = back;
        for (const TGUID& g : Ids()) {
            if (!where.contains(g)) {
                where.insert(g, back);
                // The hash entry has just been given the current value of back. The increment must
                // come here, in the second step, so that both containers hold the same number for
                // the id.
                order.emplace(back++, g);
            }
        }
        for (size_t i = 0; i < Ids().size(); i += 10) {
            const auto it = where.find(Ids()[i]);
            // The old number is still in the hash at this point and is the key to erase, so this
            // has to happen before the entry is overwritten. The iterator is used unchecked
            // because every id was queued above.
            order.erase(*it);
            *it = --front;
            order.emplace(front, Ids()[i]);
        }
        while (!order.empty()) {
            where.remove(order.begin()->second);
            // The hash entry goes first, since its key is read from the map node that this line
            // destroys.
            order.erase(order.begin());
        }
    }
}
BENCHMARK(WorkQueueReference)->Name("WorkQueue_100k/reference")->Unit(benchmark::kMillisecond);

// ---- a picture list's five indexes made for a few pictures, cleared and freed -------------------
// Every picture list (the scan's, a slide show's, an e-mail's) sizes its indexes for a large
// library; a list that holds a handful of pictures should cost what it holds.

constexpr int FewPictures = 20;

void SmallIndexesOurs(benchmark::State& state) {
    for (auto _ : state) {
        // All five indexes are built and destroyed within each round, so the cost of their large
        // nominal sizes shows up in the time.
        TIdHash ids(26003);
        TFastStringHash names(38867, true), origNames(38867, true), destNames(38867, true);
        TNonUniqueHash sizes(38867);
        // Only three of the five receive entries. The other two stay empty, so clearing and
        // freeing an unused index is measured as well.
        for (int i = 0; i < FewPictures; ++i) {
            ids.Add(Ids()[i], const_cast<TGUID*>(&Ids()[i]));
            names.Add(Paths()[i], nullptr);
            sizes.Add(Ids()[i], nullptr, i);
        }
        ids.Clear();
        names.Clear();
        sizes.Clear();
        origNames.Clear();
        destNames.Clear();
    }
}
BENCHMARK(SmallIndexesOurs)->Name("SmallIndexes_make_clear_free/ours")->Unit(benchmark::kMicrosecond);

void SmallIndexesReference(benchmark::State& state) {
    for (auto _ : state) {
        QHash<TGUID, void*> ids;
        // The multi variant keeps several values under one key, as an index of names or sizes
        // must. The names go in with their case unchanged here, so no upper-casing is counted.
        QMultiHash<QString, void*> names, origNames, destNames;
        QMultiHash<qint64, TGUID> sizes;
        for (int i = 0; i < FewPictures; ++i) {
            ids.insert(Ids()[i], const_cast<TGUID*>(&Ids()[i]));
            names.insert(Paths()[i], nullptr);
            sizes.insert(i, Ids()[i]);
        }
        ids.clear();
        names.clear();
        sizes.clear();
        origNames.clear();
        destNames.clear();
    }
}
BENCHMARK(SmallIndexesReference)
    ->Name("SmallIndexes_make_clear_free/reference")
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Takes the library's own options out of the argument list before the run. The reporter is
    // passed by address and so must live until the run returns.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
