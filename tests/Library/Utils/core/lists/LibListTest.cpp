/*
 * Checks the containers that hold GUIDs, strings and object pointers: a list, several hash tables,
 * the chains of entries such tables can be built on, and a queue that can also be searched by
 * GUID. The tests mostly add addresses of local variables, because the containers free objects
 * only when asked to. Where a table takes equal keys, the newest entry is found first, and growth
 * must not change that. The list and the queue are also compared with a plain vector and deque
 * through random edits, with fixed seeds so that a failure repeats.
 */
#include "Library/Utils/core/lists/LibList.h"

#include <gtest/gtest.h>

#include <QSet>

#include <QRandomGenerator>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

namespace {

// Makes a different GUID for each n through D1 and derives the last byte from n as well: G(1) ends
// in 8, G(2) in 15. The + 1 keeps G(0) from being the null GUID.
TGUID G(quint32 n) {
    TGUID g;
    g.D1 = n;
    g.D4[7] = quint8(n * 7 + 1);
    return g;
}

// Runs f and gives the message of what it threw. The marker for "nothing thrown" makes a missing
// error show up as a text mismatch. Exceptions not derived from std::exception pass through.
QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    }
    return QStringLiteral("<no error>");
}

std::vector<TGUID> Guids(const TIdList& list) {
    std::vector<TGUID> out;
    for (const TGuidItem& item : list) {
        out.push_back(item.Guid);
    }
    return out;
}

// Counts deletions in a variable of the test, which must outlive the object. An object freed twice
// or not at all shows as a wrong total.
struct ListCounted {
    explicit ListCounted(int& freed) : Freed(freed) {}
    ~ListCounted() { ++Freed; }
    int& Freed;
};

} // namespace

// ---- StrToGuidDef and TIdList -------------------------------------------------------------------

TEST(IdList, StrToGuidDefAcceptsBracelessTextAndGivesNullForJunk) {
    const QString braced = GuidToString(G(5));
    EXPECT_EQ(StrToGuidDef(braced), G(5));
    EXPECT_EQ(StrToGuidDef(braced.mid(1, 36)), G(5));
    // The last two have one brace too few and one too many: a GUID needs both braces or neither.
    for (const QString& junk : {QString(), QStringLiteral("x"), braced.mid(1), braced + u'}'}) {
        EXPECT_EQ(StrToGuidDef(junk), NullGuid) << junk.toStdString();
    }
}

TEST(IdList, CommaTextRoundTripKeepsOrderAndDuplicates) {
    TIdList list;
    for (quint32 n : {3u, 1u, 2u, 1u}) {
        list.Add(G(n));
    }
    const QString text = list.AsCommaList();
    // Four items of 38 characters and three commas.
    EXPECT_EQ(text.size(), 4 * 38 + 3);
    EXPECT_FALSE(text.contains(u' '));
    TIdList back;
    back.LoadFromCommaList(text);
    EXPECT_EQ(Guids(back), Guids(list));
    QStringList strings{"stale"};
    // The old content must go, since the copy replaces the strings and does not append.
    list.CopyToStringList(strings);
    EXPECT_EQ(strings.join(u','), text);
}

TEST(IdList, LoadFromCommaListAppendsEmptyAndMalformedItemsAsNull) {
    TIdList list;
    list.Add(G(9));
    const QString a = GuidToString(G(1));
    const QString b = GuidToString(G(2)).mid(1, 36); // no braces
    // Five items follow the G(9) already there: a, an empty one, b without braces, a in quotes,
    // and junk. The empty and the unreadable one become null GUIDs and are not skipped, so every
    // item keeps its position.
    list.LoadFromCommaList(a + ",," + b + " \"" + a + "\" junk");
    EXPECT_EQ(Guids(list), (std::vector<TGUID>{G(9), G(1), NullGuid, G(2), G(1), NullGuid}));
}

TEST(IdList, CommaListOfEmptyAndSingleLists) {
    TIdList list;
    EXPECT_EQ(list.AsCommaList(), QString());
    list.Add(G(4));
    EXPECT_EQ(list.AsCommaList(), GuidToString(G(4)));
}

TEST(IdList, DeleteMovesTheLastPairIntoTheGap) {
    int a = 0, b = 0, c = 0;
    TIdList list;
    list.AddObject(G(1), &a);
    list.AddObject(G(2), &b);
    list.AddObject(G(3), &c);
    // G(3) and its object move together from the end to index 0, giving G(3), G(2). Nothing else
    // shifts, but the order changes, so a loop that deletes while walking forward must look at the
    // same index again.
    list.Delete(0);
    EXPECT_EQ(Guids(list), (std::vector<TGUID>{G(3), G(2)}));
    EXPECT_EQ(list.GetObject(0), &c);
    list.Delete(1);
    list.Delete(0);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(IdList, IndexOfFindsTheFirstOfEqualGuids) {
    TIdList list;
    list.Add(G(1));
    list.Add(G(2));
    list.Add(G(2));
    EXPECT_EQ(list.IndexOf(G(2)), 1);
    EXPECT_EQ(list.IndexOf(G(7)), -1);
    EXPECT_EQ(list.IndexOfStr(GuidToString(G(2)).toLower()), 1);
}

TEST(IdList, BadIndexesFailWithTheOperationAndBadNdxText) {
    TIdList list;
    list.Add(G(1));
    // For a list of one, -1 and 1 are the nearest bad indexes. The message starts with the
    // operation that was called, while the inner part names GetGuid in each of these cases.
    EXPECT_EQ(ErrorOf([&] { list.GetGuid(-1); }),
              QStringLiteral("TIdList.GetGuid: IdList.GetGuid (BadNdx): -1"));
    EXPECT_EQ(ErrorOf([&] { list.GetGuid(1); }),
              QStringLiteral("TIdList.GetGuid: IdList.GetGuid (BadNdx): 1"));
    EXPECT_EQ(ErrorOf([&] { list.GetObject(7); }),
              QStringLiteral("TIdList.GetObject: IdList.GetGuid (BadNdx): 7"));
    EXPECT_EQ(ErrorOf([&] { list.Delete(1); }), QStringLiteral("TIdList.Delete: IdList.GetGuid (BadNdx): 1"));
    // The refused Delete must leave the list as it was.
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(IdList, ObjectSlotCarriesA32BitNumber) {
    TIdList list;
    // The slot can carry a number in place of a pointer. The float travels as its bit pattern,
    // because converting 2.5 to an integer would lose the fraction. A list filled this way must
    // not be passed to ClearAndFreeObjects, which would treat the numbers as addresses.
    list.AddObjectValue(G(1), std::bit_cast<qint32>(2.5f));
    list.AddObjectValue(G(2), -7);
    EXPECT_EQ(std::bit_cast<float>(list.GetObjectValue(0)), 2.5f);
    EXPECT_EQ(list.GetObjectValue(1), -7);
    TIdList copy;
    copy.Assign(list);
    EXPECT_EQ(copy.GetObjectValue(1), -7);
}

TEST(IdList, AssignReplacesAndSelfAssignKeeps) {
    TIdList a, b;
    a.Add(G(1));
    a.Add(G(2));
    b.Add(G(3));
    b.Assign(a);
    EXPECT_EQ(Guids(b), Guids(a));
    // An Assign that cleared its target first would empty its own source here.
    b.Assign(b);
    EXPECT_EQ(Guids(b), Guids(a));
    TIdList c(b);
    EXPECT_EQ(Guids(c), Guids(a));
}

TEST(IdList, ClearAndFreeObjectsFreesEachObjectOnce) {
    int freed = 0;
    TIdList list;
    for (quint32 n = 0; n < 3; ++n) {
        list.AddObject(G(n), new ListCounted(freed));
    }
    // The type argument decides which destructor runs, so it has to be the type that was added.
    list.ClearAndFreeObjects<ListCounted>();
    EXPECT_EQ(freed, 3);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 0);
}

// Long lists answer IndexOf from an index kept up to date through adds, deletes and changes;
// its answers must always equal a plain scan.
TEST(IdList, IndexOfOnLongListsMatchesAPlainScanThroughRandomEdits) {
    std::mt19937 rng(1234);
    TIdList list;
    std::vector<TGUID> model;
    // Asks for all 120 GUIDs the edits can use, so absent ones are checked for -1 as well. The
    // scan stops at the first match, the rule IndexOf must keep among duplicates. A failed ASSERT
    // leaves only this lambda, and the steps go on.
    auto expectSame = [&] {
        for (quint32 n = 0; n < 120; ++n) {
            const auto it = std::find(model.begin(), model.end(), G(n));
            const int want = it == model.end() ? -1 : int(it - model.begin());
            ASSERT_EQ(list.IndexOf(G(n)), want) << n;
        }
    };
    for (int step = 0; step < 3000; ++step) {
        // Five of ten values add, four delete and one changes, so the list gains about 0.1 entries
        // a step and ends near 300, with many duplicates among 120 GUIDs. An empty model takes the
        // add branch, which also keeps the divisions by its size below from dividing by zero.
        const int op = int(rng() % 10);
        if (op < 5 || model.empty()) {
            const TGUID g = G(rng() % 120);
            list.Add(g);
            model.push_back(g);
        } else if (op < 9) {
            const int i = int(rng() % model.size());
            list.Delete(i);
            // Mirrors Delete, where the last entry fills the gap. If i is the last entry, it is
            // assigned to itself and then removed.
            model[size_t(i)] = model.back();
            model.pop_back();
        } else {
            const int i = int(rng() % model.size());
            const TGUID g = G(rng() % 120);
            list.SetGuid(i, g);
            model[size_t(i)] = g;
        }
        // Checking only at times lets several edits pile up between lookups.
        if (step % 7 == 0) {
            expectSame();
        }
    }
    ASSERT_EQ(Guids(list), model);
}

// ---- TFastStringHash ----------------------------------------------------------------------------

TEST(FastStringHash, FoldsOnlyAToZ) {
    int v = 0;
    TFastStringHash hash(38867);
    hash.Add(QString::fromUtf8("/PICS/ÉTÉ/IMG_1.JPG"), &v);
    EXPECT_EQ(hash.ValueOf(QString::fromUtf8("/pics/ÉTÉ/img_1.jpg")), &v);
    // É lies outside A to Z, so é is another key, although the ASCII letters around it match in
    // either case.
    EXPECT_EQ(hash.ValueOf(QString::fromUtf8("/pics/été/img_1.jpg")), nullptr);
    EXPECT_EQ(hash.ValueOf(QStringLiteral("/pics/ete/img_1.jpg")), nullptr);
}

TEST(FastStringHash, CaseSensitiveTableKeepsNamesThatDifferByCaseApart) {
    int lower = 0, upper = 0;
    TFastStringHash hash(101, true);
    hash.Add(QStringLiteral("/p/a.jpg"), &lower);
    hash.Add(QStringLiteral("/p/A.JPG"), &upper);
    EXPECT_EQ(hash.ValueOf(QStringLiteral("/p/a.jpg")), &lower);
    EXPECT_EQ(hash.ValueOf(QStringLiteral("/p/A.JPG")), &upper);
    EXPECT_EQ(hash.ValueOf(QStringLiteral("/p/A.jpg")), nullptr);
}

TEST(FastStringHash, DuplicateKeysAreFoundAndRemovedNewestFirstEvenAcrossGrowth) {
    int older = 0, newer = 0;
    TFastStringHash hash(1);
    hash.Add(QStringLiteral("key"), &older);
    for (int i = 0; i < 5000; ++i) {
        hash.Add(QString::number(i), nullptr); // grows the table many times over
    }
    // With case folded this is the same key as the first one, but added after the growth. It must
    // hide the older entry until it is removed.
    hash.Add(QStringLiteral("KEY"), &newer);
    EXPECT_EQ(hash.ValueOf(QStringLiteral("Key")), &newer);
    hash.Remove(QStringLiteral("key"));
    EXPECT_EQ(hash.ValueOf(QStringLiteral("key")), &older);
    hash.Remove(QStringLiteral("key"));
    EXPECT_EQ(hash.ValueOf(QStringLiteral("key")), nullptr);
    // Removing a key that is gone changes nothing, so the count below is just the 5000 numbers.
    hash.Remove(QStringLiteral("key"));
    EXPECT_EQ(hash.Count(), 5000);
    // Find gives the link that leads to the entry, so a null behind it means absent. ValueOf could
    // not tell here, because the value stored for this key is itself null.
    EXPECT_EQ(*hash.Find(QStringLiteral("4999")) != nullptr, true);
    hash.Clear();
    EXPECT_EQ(hash.ValueOf(QStringLiteral("4999")), nullptr);
}

TEST(FastStringHash, TypicalPathsGetDistinctHashesInBothCaseRules) {
    // Camera names in dated folders, as a library of 100,000 pictures holds them.
    const TFastStringHash folded(1), exact(1, true);
    QSet<quint32> foldedHashes, exactHashes;
    for (int i = 0; i < 100000; ++i) {
        // The divisions run from left to right: the year advances every 5000 pictures from 2000 to
        // 2019, the month every 400 and the day every 20. Picture numbers repeat after 10,000, but
        // by then the year has moved on by two, so all paths differ.
        const QString path = QString("/home/user/Pictures/%1/%2-%3/IMG_%4.JPG")
                                 .arg(2000 + i / 5000)
                                 .arg(1 + i / 400 % 12, 2, 10, QChar('0'))
                                 .arg(1 + i / 20 % 28, 2, 10, QChar('0'))
                                 .arg(i % 10000, 4, 10, QChar('0'));
        foldedHashes.insert(folded.HashOf(path));
        exactHashes.insert(exact.HashOf(path));
    }
    // Leaves room for fewer than 100 collisions, where evenly spread 32-bit values would give
    // about one.
    EXPECT_GT(foldedHashes.size(), 99900);
    EXPECT_GT(exactHashes.size(), 99900);
    EXPECT_EQ(folded.HashOf(u"/Pics/a.jpg"), folded.HashOf(u"/PICS/A.JPG"));
    EXPECT_NE(exact.HashOf(u"/Pics/a.jpg"), exact.HashOf(u"/PICS/A.JPG"));
}

// ---- TNonUniqueHash -----------------------------------------------------------------------------

TEST(NonUniqueHash, EnumeratesOnlyTheEntriesOfOneKeyNewestFirst) {
    int objs[4] = {};
    TNonUniqueHash hash(38867);
    hash.Add(G(1), &objs[0], 1000);
    hash.Add(G(2), &objs[1], 39867); // same bucket as 1000
    hash.Add(G(3), &objs[2], 1000);
    hash.Add(G(4), &objs[3], 1000);
    std::vector<TGUID> found;
    // FindNext has to pass over entries of other keys in the same chain, which is why G(2) must
    // not turn up.
    for (auto* e = hash.FindFirst(1000); e; e = hash.FindNext(e)) {
        found.push_back(e->Guid);
        EXPECT_EQ(e->Key, 1000);
    }
    EXPECT_EQ(found, (std::vector<TGUID>{G(4), G(3), G(1)}));
    EXPECT_EQ(hash.FindFirst(5), nullptr);

    // The key leads to the chain, and the GUID picks one of the entries that share that key.
    hash.Remove(G(3), 1000);
    found.clear();
    for (auto* e = hash.FindFirst(1000); e; e = hash.FindNext(e)) {
        found.push_back(e->Guid);
    }
    EXPECT_EQ(found, (std::vector<TGUID>{G(4), G(1)}));
    EXPECT_EQ(hash.FindFirst(39867)->Obj, &objs[1]);
}

TEST(NonUniqueHash, LargeSizesUseAllSixtyFourBits) {
    TNonUniqueHash hash(7);
    // The low 32 bits of this key are 1000, so a key cut to 32 bits would mix up the two entries.
    const qint64 big = (qint64(1) << 32) + 1000;
    hash.Add(G(1), nullptr, big);
    hash.Add(G(2), nullptr, 1000);
    EXPECT_EQ(hash.FindFirst(big)->Guid, G(1));
    EXPECT_EQ(hash.FindNext(hash.FindFirst(big)), nullptr);
    EXPECT_EQ(hash.FindFirst(1000)->Guid, G(2));
}

// ---- TIdMapHash and TIdHash ---------------------------------------------------------------------

TEST(IdMapHash, MapsToTheNewestValueAndNullWhenAbsent) {
    TIdMapHash map(38867);
    map.Add(G(1), G(10));
    map.Add(G(1), G(11));
    EXPECT_EQ(map.ValueOf(G(1)), G(11));
    // Starts as another GUID, so the lookup has to write the null GUID and not just leave v alone.
    TGUID v = G(99);
    map.ValueOf(G(2), v);
    EXPECT_EQ(v, NullGuid);
    map.Clear();
    EXPECT_EQ(map.ValueOf(G(1)), NullGuid);
}

TEST(IdHash, RefusesTheSameObjectTwiceUnderOneGuid) {
    int a = 0, b = 0;
    TIdHash hash(26003);
    hash.Add(G(1), &a);
    EXPECT_EQ(ErrorOf([&] { hash.Add(G(1), &a); }),
              QStringLiteral("TIdHash.Add: Duplicate entry added to IDHash: ") + GuidToString(G(1)));
    // Another object under the same GUID is accepted and becomes the one that is found.
    hash.Add(G(1), &b);
    EXPECT_EQ(hash.ValueOf(G(1)), &b);
    // An absent GUID reads as "no object", so adding no object is refused as a duplicate.
    EXPECT_NE(ErrorOf([&] { hash.Add(G(2), nullptr); }), QStringLiteral("<no error>"));
    // Remove names the object too, so just this entry goes and the older one shows again.
    hash.Remove(G(1), &b);
    EXPECT_EQ(hash.ValueOf(G(1)), &a);
    EXPECT_EQ(*hash.Find(G(1), &b), nullptr);
    hash.Remove(G(1), &a);
    EXPECT_EQ(hash.ValueOf(G(1)), nullptr);
    EXPECT_EQ(hash.Count(), 0);
}

TEST(IdHash, FindsEveryPictureOfALargeLibraryFromASmallStart) {
    std::vector<TGUID> ids(100000);
    // Sized once and never resized, so the addresses given to the table stay valid.
    std::vector<int> objs(ids.size());
    // Starting from 7, the table has to grow many times, and each growth must carry over all
    // earlier entries.
    TIdHash hash(7);
    for (size_t i = 0; i < ids.size(); ++i) {
        NewGuid(ids[i]);
        hash.Add(ids[i], &objs[i]);
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        ASSERT_EQ(hash.ValueOf(ids[i]), &objs[i]);
    }
    EXPECT_EQ(hash.Count(), 100000);
}

// ---- THashChains -------------------------------------------------------------------------------

namespace {
// Next links the entries of a chain and Hash decides where an entry goes. Value is for the tests
// alone, to tell entries with equal hashes apart.
struct TestEntry {
    TestEntry* Next = nullptr;
    quint32 Hash = 0;
    int Value = 0;
};

// The values of one hash's chain, head first.
std::vector<int> ChainOf(THashChains<TestEntry>& chains, quint32 hash) {
    std::vector<int> out;
    // Entries with other hashes can share the bucket, so the walk runs to the end of the chain and
    // keeps only the matching ones.
    for (TestEntry* e = *chains.FindLink(hash, [](const TestEntry&) { return true; }); e; e = e->Next) {
        if (e->Hash == hash) {
            out.push_back(e->Value);
        }
    }
    return out;
}

// The hash must be set before Insert, which gets nothing but the entry to place it by. The entry
// comes from the table's own New, and no test deletes it.
void Put(THashChains<TestEntry>& chains, quint32 hash, int value) {
    TestEntry* e = chains.New();
    e->Hash = hash;
    e->Value = value;
    chains.Insert(e);
}
} // namespace

TEST(HashChains, BucketsFollowWhatTheTableHoldsNotTheSizeItWasMadeFor) {
    THashChains<TestEntry> chains("Test.Create: ", 65536);
    EXPECT_EQ(chains.BucketCount(), 0u);
    // Even without buckets FindLink gives a link that can be read, with null behind it, while
    // FindEntry gives null itself.
    EXPECT_EQ(*chains.FindLink(7, [](const TestEntry&) { return true; }), nullptr);
    EXPECT_EQ(chains.FindEntry(7, [](const TestEntry&) { return true; }), nullptr);
    chains.Clear([](TestEntry*) { ADD_FAILURE() << "an empty table has nothing to show"; });

    Put(chains, 7, 1);
    EXPECT_GE(chains.BucketCount(), 1u);
    EXPECT_LE(chains.BucketCount(), 64u);
    // Together with the first entry this makes 1001. The limits below ask for at least one bucket
    // per entry and at most about twice as many.
    for (int i = 0; i < 1000; ++i) {
        Put(chains, quint32(1000 + i), i);
    }
    EXPECT_GE(chains.BucketCount(), 1001u);
    EXPECT_LE(chains.BucketCount(), 2048u);
    int shown = 0;
    // Clear shows each entry to the callback once and then gives up the buckets too.
    chains.Clear([&](TestEntry*) { ++shown; });
    EXPECT_EQ(shown, 1001);
    EXPECT_EQ(chains.BucketCount(), 0u);
    EXPECT_EQ(chains.Count(), 0u);

    // Refilled after a clear, a table starts small again.
    Put(chains, 7, 2);
    EXPECT_LE(chains.BucketCount(), 64u);
    EXPECT_EQ(ChainOf(chains, 7), (std::vector<int>{2}));
}

// Reserving on a filled table grows it by many doublings at once; equal keys stay newest first.
TEST(HashChains, ReserveKeepsEveryEntryAndTheOrderOfEqualKeys) {
    // In the first round the entries are in place before the large Reserve and have to be moved;
    // in the second the buckets are there first. Both must end in the same chains.
    for (const bool filledFirst : {true, false}) {
        SCOPED_TRACE(filledFirst);
        THashChains<TestEntry> chains("Test.Create: ", 8);
        if (!filledFirst) {
            chains.Reserve(100000);
            // 131072 is 2 to the 17th, the first power of two that is not below 100,000; the one
            // before it is 65,536.
            EXPECT_EQ(chains.BucketCount(), 131072u);
        }
        for (int i = 0; i < 300; ++i) {
            Put(chains, quint32(i % 30), i); // ten entries for each of 30 hashes
        }
        chains.Reserve(100000);
        EXPECT_EQ(chains.BucketCount(), 131072u);
        chains.Reserve(10); // never shrinks
        EXPECT_EQ(chains.BucketCount(), 131072u);
        EXPECT_EQ(chains.Count(), 300u);
        for (quint32 h = 0; h < 30; ++h) {
            std::vector<int> expected;
            // Counting down gives the newest-first order: hash 5 expects 275, 245 and so on down
            // to 5.
            for (int i = 299; i >= 0; --i) {
                if (quint32(i % 30) == h) {
                    expected.push_back(i);
                }
            }
            ASSERT_EQ(ChainOf(chains, h), expected) << h;
        }
    }
}

TEST(FastStringHash, TablesThatWereNeverFilledOrWereClearedFindNothingAndTakeNewKeys) {
    int v = 0;
    TFastStringHash hash(38867, true);
    EXPECT_EQ(*hash.Find(QStringLiteral("/a.jpg")), nullptr);
    hash.Remove(QStringLiteral("/a.jpg"));
    hash.Clear();
    EXPECT_EQ(hash.ValueOf(QStringLiteral("/a.jpg")), nullptr);
    hash.Add(QStringLiteral("/a.jpg"), &v);
    hash.Clear();
    EXPECT_EQ(*hash.Find(QStringLiteral("/a.jpg")), nullptr);
    // Reserving right after a clear must leave a working table. The count of 1 shows that the
    // entry added before the clear is gone.
    hash.Reserve(1000);
    hash.Add(QStringLiteral("/a.jpg"), &v);
    EXPECT_EQ(hash.ValueOf(QStringLiteral("/a.jpg")), &v);
    EXPECT_EQ(hash.Count(), 1);
}

// ---- TIdHashFifo --------------------------------------------------------------------------------

namespace {
// Empties the queue from the front, so it can be used only once the test needs the queue no more.
// The end is told by IsEmpty, because a null object is a valid entry in the random test.
std::vector<TGUID> Drain(TIdHashFifo& fifo) {
    std::vector<TGUID> out;
    while (!fifo.IsEmpty()) {
        TGUID g;
        fifo.PopFifoAndId(g);
        out.push_back(g);
    }
    return out;
}
// Just the addresses of these matter; the tests never read the values.
int objA = 1, objB = 2, objC = 3, objD = 4;
} // namespace

TEST(WorkQueue, PopsInArrivalOrderAndMoveToFrontJumpsTheQueue) {
    TIdHashFifo fifo(8192);
    fifo.AddToEnd(G(1), &objA);
    fifo.AddToEnd(G(2), &objB);
    fifo.AddToEnd(G(3), &objC);
    // Brings the order to 3, 1, 2 and returns the object. For a GUID that is not queued the result
    // is null and the order stays.
    EXPECT_EQ(fifo.MoveToFront(G(3)), &objC);
    EXPECT_EQ(fifo.MoveToFront(G(9)), nullptr);
    EXPECT_EQ(fifo.ValueOf(G(2)), &objB);
    EXPECT_EQ(fifo.PopFifo(), &objC);
    EXPECT_EQ(fifo.PopFifo(), &objA);
    EXPECT_EQ(fifo.PopFifo(), &objB);
    EXPECT_EQ(fifo.PopFifo(), nullptr);
    EXPECT_TRUE(fifo.IsEmpty());
}

TEST(WorkQueue, AddToFrontOnAnEmptyQueueMakesItFrontAndEnd) {
    TIdHashFifo fifo(8192);
    fifo.AddToFront(G(4), &objD);
    EXPECT_EQ(fifo.FifoFront, fifo.FifoEnd);
    EXPECT_EQ(fifo.FifoFront->Obj, &objD);
    fifo.AddToFront(G(1), &objA);
    // Works only if the end still points at G(4) after two insertions at the front.
    fifo.AddToEnd(G(2), &objB);
    EXPECT_EQ(Drain(fifo), (std::vector<TGUID>{G(1), G(4), G(2)}));
}

TEST(WorkQueue, PopOfAnEmptyQueueGivesNoneAndTheNullGuid) {
    TIdHashFifo fifo(8192);
    TGUID g = G(5);
    EXPECT_EQ(fifo.PopFifoAndId(g), nullptr);
    EXPECT_EQ(g, NullGuid);
}

TEST(WorkQueue, ClearWithFreeingFreesEachObjectOnce) {
    int freed = 0;
    TIdHashFifo fifo(8192);
    for (quint32 n = 0; n < 5; ++n) {
        // The queue takes ownership only through the freeing clear below, which must visit each of
        // the five once.
        fifo.AddToEnd(G(n), new ListCounted(freed));
    }
    fifo.ClearAndFreeObjects<ListCounted>();
    EXPECT_EQ(freed, 5);
    EXPECT_TRUE(fifo.IsEmpty());
    EXPECT_EQ(fifo.Count(), 0);
    fifo.AddToEnd(G(1), &objA); // usable again
    EXPECT_EQ(fifo.PopFifo(), &objA);
}

TEST(WorkQueue, BrokenQueueLinksFailWithTheirTexts) {
    TIdHashFifo fifo(16);
    fifo.AddToEnd(G(1), &objA);
    TIdHashFifoItem* only = fifo.FifoFront;
    // Breaks the queue by hand: no front although an end exists. PopFifo must not take this for an
    // empty queue, and AddToFront must not build on it.
    fifo.FifoFront = nullptr;
    EXPECT_EQ(ErrorOf([&] { fifo.PopFifo(); }), QStringLiteral("Fifo.PopFifo: Front=nil but end isnt"));
    EXPECT_EQ(ErrorOf([&] { fifo.AddToFront(G(2), &objB); }),
              QStringLiteral("Fifo.AddToFront: List messed up"));
    // Repaired before fifo goes out of scope, so its destructor meets matching links.
    fifo.FifoFront = only;
}

// Random work: the queue must behave as a deque keyed by GUID, with removal from the middle.
TEST(WorkQueue, RandomRequestsKeepQueueOrderThroughRemovalsAndMoves) {
    std::mt19937 rng(99);
    TIdHashFifo fifo(8);
    std::deque<quint32> model;
    quint32 next = 0;
    for (int step = 0; step < 20000; ++step) {
        // 0 adds at the end, 1 at the front, 2 removes, 3 moves to the front, and 4 and 5 pop.
        // With an empty model every value adds, and those from 1 up add at the front.
        const int op = int(rng() % 6);
        if (op <= 1 || model.empty()) {
            // Numbers are never used twice, so Remove and MoveToFront have exactly one entry to
            // act on.
            const quint32 n = next++;
            (op == 0 ? fifo.AddToEnd(G(n), nullptr) : fifo.AddToFront(G(n), nullptr));
            op == 0 ? model.push_back(n) : model.push_front(n);
        } else if (op == 2) {
            const size_t i = rng() % model.size();
            fifo.Remove(G(model[i]));
            model.erase(model.begin() + long(i));
        } else if (op == 3) {
            const size_t i = rng() % model.size();
            fifo.MoveToFront(G(model[i]));
            // Read before the erase, after which index i would name another element.
            const quint32 n = model[i];
            model.erase(model.begin() + long(i));
            model.push_front(n);
        } else {
            TGUID g;
            fifo.PopFifoAndId(g);
            ASSERT_EQ(g, G(model.front()));
            model.pop_front();
        }
    }
    // Comparing what remains also covers links in the middle that no pop has reached yet.
    std::vector<TGUID> want;
    for (quint32 n : model) {
        want.push_back(G(n));
    }
    EXPECT_EQ(Drain(fifo), want);
}
