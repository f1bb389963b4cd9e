// Picture records at library scale. A generated library of 100,000 pictures (realistic names,
// keywords, album and sub-album memberships, a metadata blob of typical size) is saved through
// TPict, loaded back through one query with the column positions looked up once, changed
// (1,000 records) and saved, sorted by picture date and written to the object stream.
// "Load_100k/raw_api" reads the same rows column by column into plain structs with the SQLite
// C API: the floor the record's load is measured against. The "List..." cases do the same
// through the picture list: LoadAllFromDb with its indexes, SaveChangesToDb of 1,000 changed and
// of 100,000 new pictures, full sorts and filters. The run ends with the times, the memory the
// loaded records and the loaded list take (growth and peak RSS), and the ratios.
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/filters/PictFilter.h"
#include "Library/Utils/objects/ObjectStream.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/list/PictList.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

// Load, ListLoad and StreamRoundTrip report an error when they meet another count, so a library
// named by PICT_BENCH_LIBRARY must hold exactly this many rows. It must also stay above 96,903,
// the highest index the cases with 1,000 changes touch.
constexpr int Rows = 100000;

// No primary key is declared here; CreateLibraryDb adds the index on picture_id in a separate
// statement. LoadRaw selects all columns with a star and so receives them in this order.
const char* const CreatePictures =
    "create table pictures (picture_id TEXT, picdir_id TEXT, filename TEXT, filesize INTEGER, caption TEXT, "
    "keywords TEXT, rating INTEGER, height INTEGER, width INTEGER, hidden INTEGER, bits_per_pixel INTEGER, "
    "pict_date FLOAT, filedate FLOAT, file_create_dt FLOAT, orig_filename TEXT, album_ids TEXT, album_seq "
    "TEXT, "
    "subalbum_ids TEXT, comment TEXT, copyright TEXT, author TEXT, deleted INTEGER, published INTEGER, "
    "a_seq FLOAT, cur_crc INTEGER, src_crc INTEGER, date_accuracy INTEGER, batch_id TEXT, mod_dt FLOAT, "
    "pic_format INTEGER, parsed_dt FLOAT, orientation INTEGER, exif_upd_req INTEGER, new_flag INTEGER, "
    "gps_latitude FLOAT, gps_longitude FLOAT, gps_altitude FLOAT, gps_zoom INTEGER, camera_make TEXT, "
    "camera_model TEXT, rebuild_sw INTEGER, web_compression INTEGER, web_reduce INTEGER, video_frame FLOAT, "
    "archive_ids TEXT, exif_save_dt FLOAT, metadata BLOB, image_crc int)";

// A size line of /proc/self/status ("VmRSS", "VmHWM") in KB.
qint64 StatusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // The colon makes the whole field name match, not just its beginning. From a line like "VmRSS:
    // 123456 kB" the key is cut off, the blanks are trimmed, and the part before the next space
    // gives 123456.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    // A missing field gives 0, just like a file that cannot be opened. The memory figures are then
    // 0 and the timing goes on.
    return 0;
}

qint64 RssKb() {
    return StatusKb("VmRSS");
}

// The largest resident size since the last ResetPeakRss.
qint64 PeakRssKb() {
    return StatusKb("VmHWM");
}

// Writing 5 to clear_refs makes Linux set the VmHWM mark back to the current resident size. If the
// file cannot be opened nothing changes, and PeakRssKb then still covers everything since the
// program started.
void ResetPeakRss() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) {
        refs.write("5");
    }
}

// The directory is made on the first call and deleted with its databases when the static is
// destroyed at exit, so a file written by one case is still there for later ones.
QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

// An owner that answers what records ask during a sort.
class TBenchOwner : public TPictOwner {
public:
    // The notifications do nothing: the records that use this owner sit in plain vectors, with no
    // name, id or size index to keep up to date.
    void PictModified(TPict&) override {}
    void FixIdIndex(TPict&, const TGUID&) override {}
    void FixNameIndex(TPict&, const QString&) override {}
    void FixOrigNameIndex(TPict&, const QString&) override {}
    void FixDestNameIndex(TPict&, const QString&) override {}
    void FixFileSizeHash(TPict&, qint64) override {}
    TPictAttrType LastSortedAllBy() const override { return atNone; }
    void SetMustResortAll() override {}
    void SetMustResortDates() override {}
    TPictAttrType CurSortOrder() const override { return Order; }
    bool CurSortAsc() const override { return true; }
    // One folder for every id. Loaded() puts it before the names it reads, and the paths made by
    // Generated() start with it too.
    QString GetPicDirPath(const QString&) override { return QStringLiteral("/home/ann/Pictures/"); }
    QString PhotoStreamDownloadFolder() const override { return {}; }
    QString PhotoStreamUploadFolder() const override { return {}; }
    QIODevice* ThumbnailCacheFile() override { return nullptr; }
    TCvDB* StoredMetadataDb() override { return Db; }
    // Set only while SaveChanged runs, to that function's own connection, and null otherwise.
    TCvDB* Db = nullptr;
    // The key that CurSortOrder reports; together with CurSortAsc it stands for an ascending sort
    // by picture date.
    TPictAttrType Order = atPicDate;
};

TBenchOwner& Owner() {
    static TBenchOwner owner;
    return owner;
}

// EXIF, IPTC and XMP lines as a camera JPEG gives them: about 3 KB stored.
void FillMetadata(TPict& p, int i) {
    static const char* const exif[] = {"Make",
                                       "Model",
                                       "Orientation",
                                       "XResolution",
                                       "YResolution",
                                       "ResolutionUnit",
                                       "Software",
                                       "DateTime",
                                       "YCbCrPositioning",
                                       "ExposureTime",
                                       "FNumber",
                                       "ExposureProgram",
                                       "ISOSpeedRatings",
                                       "ExifVersion",
                                       "DateTimeOriginal",
                                       "DateTimeDigitized",
                                       "ComponentsConfiguration",
                                       "ShutterSpeedValue",
                                       "ApertureValue",
                                       "ExposureBiasValue",
                                       "MaxApertureValue",
                                       "MeteringMode",
                                       "Flash",
                                       "FocalLength",
                                       "UserComment",
                                       "SubsecTime",
                                       "FlashpixVersion",
                                       "ColorSpace",
                                       "PixelXDimension",
                                       "PixelYDimension",
                                       "FocalPlaneXResolution",
                                       "FocalPlaneYResolution",
                                       "CustomRendered",
                                       "ExposureMode",
                                       "WhiteBalance",
                                       "SceneCaptureType",
                                       "GPSLatitude",
                                       "GPSLongitude",
                                       "GPSAltitude",
                                       "LensModel"};
    // These 40 entries and the two groups of five below make 50 per record. The picture's number
    // is part of each value, so the texts differ from one picture to the next.
    for (const char* name : exif) {
        p.ExifMetaData().push_back({QString::fromLatin1(name),
                                    QStringLiteral("value %1 of %2 with some text").arg(i).arg(name),
                                    {}});
    }
    for (const char* name : {"Caption", "Keywords", "ByLine", "Copyright", "City"}) {
        p.IptcMetaData().push_back({QString::fromLatin1(name), QStringLiteral("iptc %1").arg(i), {}});
    }
    for (const char* name : {"xmp:Rating", "dc:title", "dc:creator", "xmp:CreateDate", "tiff:Make"}) {
        p.XmpMetaData().push_back({QString::fromLatin1(name), QStringLiteral("xmp %1").arg(i), {}});
    }
}

// Apart from what AssignGuid sets, every value follows from i, so each run works on the same mix
// of names, dates, albums and keywords. The remainders by different divisors vary the fields
// independently of a random generator.
std::unique_ptr<TPict> Generated(int i) {
    static const QStringList words = {"beach", "family", "snow",    "birthday", "city",     "garden",
                                      "dog",   "sunset", "holiday", "party",    "mountain", "lake"};
    auto p = std::make_unique<TPict>();
    p->AssignGuid();
    p->picdir_id = QStringLiteral("{5A8C0000-0000-4000-8000-00000000000%1}").arg(i % 3);
    // For i = 25 this gives /home/ann/Pictures/2005/02-Trip to the lake/IMG_000025.JPG: the year
    // is 2000 + 25 % 20 and the month 25 % 12 + 1, padded to two digits.
    p->SetFileName(QStringLiteral("/home/ann/Pictures/%1/%2-%3/IMG_%4.JPG")
                       .arg(2000 + i % 20)
                       .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                       .arg(QStringLiteral("Trip to the lake"))
                       .arg(i, 6, 10, QLatin1Char('0')));
    // The number starts again after 10,000 pictures, so ten records share each original name: 2345
    // and 12345 both become IMG_2345.JPG. The name set above stays unique, as it carries the full
    // number.
    p->SetOrigFilename(QStringLiteral("IMG_%1.JPG").arg(i % 10000, 4, 10, QLatin1Char('0')));
    p->SetFilesize(2000000 + i * 37);
    p->Data.filedate = 36526 + i * 0.07;
    p->Data.file_create_dt = p->Data.filedate;
    // Every tenth picture gets date 0, so sorting by date meets 10,000 records with the same key.
    // The others rise steadily with i.
    p->Data.pict_date = i % 10 == 0 ? 0 : 36526 + i * 0.069;
    p->Data.height = 3000;
    p->Data.width = 4000;
    p->Data.bits_per_pixel = 24;
    // The product is taken in unsigned arithmetic, where it wraps modulo 2^32 by definition; in
    // int it would overflow from i = 1 on. That i gives 2654435761, stored as -1640531535. The
    // factor is odd, so different pictures get different values.
    p->Data.parsedcrc = qint32(quint32(i) * 2654435761u);
    p->Data.pic_format = 1;
    p->Data.parsed_dt = 45000 + i * 0.001;
    p->Data.mod_dt = 45000 + i * 0.001;
    // Puts a value from 0 to 5 into bits 1 to 3 and leaves bit 0 clear: i = 5 gives 10.
    p->Data.pflags = quint8((i % 6) << 1);
    p->Data.web_compression = 85;
    // One to three albums per picture out of 400. For i = 5 the remainders are 35, 36 and 37.
    // Consecutive numbers modulo 400 cannot coincide, so a picture is never put into the same
    // album twice. That comes to about 500 pictures per album.
    for (int a = 0; a < 1 + i % 3; ++a) {
        TGUID album;
        album.D1 = quint32(0xA1B00000 + (i * 7 + a) % 400);
        p->AddToAlbum(album, float(i + a));
    }
    // A quarter of the pictures join a group. Since i is a multiple of 4 here, i % 50 is always
    // even, which leaves 25 groups of 1,000 pictures each.
    if (i % 4 == 0) {
        TGUID group;
        group.D1 = quint32(0xC0000000 + i % 50);
        p->AddToGroup(group);
    }
    // The words are picked by the last three base-12 digits of i. For i = 14 the digits 2, 1 and 0
    // give snow, family and beach.
    p->FKeywordList = {words[i % 12], words[(i / 12) % 12], words[(i / 144) % 12]};
    // Equal digits pick the same word again: i = 157 has the digits 1, 1, 1 and would list family
    // three times. Such a picture keeps one or two keywords.
    p->FKeywordList.removeDuplicates();
    // Four of five captions stay null strings, so both the insert and the load meet empty text
    // columns as well as filled ones.
    p->caption = i % 5 == 0 ? QStringLiteral("Caption of picture %1").arg(i) : QString();
    p->author = QStringLiteral("Ann Example");
    p->camera_make = QStringLiteral("Canon");
    p->camera_model = QStringLiteral("Canon EOS 5D Mark II");
    // Every third picture has a position. The step is so small that all of them lie within a tenth
    // of a degree, yet no two are equal.
    if (i % 3 == 0) {
        p->gps_latitude = 48.85 + i * 1e-6;
        p->gps_longitude = 2.35 - i * 1e-6;
        p->gps_zoom = 10;
    }
    FillMetadata(*p, i);
    // The owner comes last, so the setters above run on a record that has no owner to notify.
    p->SetOwner(&Owner());
    return p;
}

// Holds the whole library in memory at once, metadata included. SaveNew calls it with the timer
// stopped, so that only the saving is measured.
std::vector<std::unique_ptr<TPict>> GeneratedLibrary() {
    std::vector<std::unique_ptr<TPict>> picts;
    picts.reserve(Rows);
    for (int i = 0; i < Rows; ++i) {
        picts.push_back(Generated(i));
    }
    return picts;
}

// An empty library database (only table pictures) in a new file.
void CreateLibraryDb(TCvDB& db, const QString& file) {
    // A file left by an earlier round would already have the table, and the create statement would
    // fail on it.
    QFile::remove(file);
    db.SetFilename(file);
    db.SetConnected(true);
    db.ExecSQL(QString::fromLatin1(CreatePictures));
    // The library schema keys the table by picture_id; updates find their row through it.
    db.ExecSQL(QStringLiteral("create index pictures_id on pictures (picture_id)"));
}

// With a state, the caller must have paused the timer: it is resumed here once the empty database
// exists, and it is still running on return. Closing the connection at the end of the function is
// thus part of the measured time. Without a state nothing is timed.
void SaveAll(const QString& file, const std::vector<std::unique_ptr<TPict>>& picts, benchmark::State* state) {
    TCvDB db(dbSQLite);
    CreateLibraryDb(db, file);
    if (state) {
        state->ResumeTiming();
    }
    // One transaction around all the records. Otherwise SQLite would commit every insert by itself
    // and the time would be mostly that of the commits.
    db.StartTransaction();
    for (const auto& p : picts) {
        p->SaveToDb(db);
    }
    db.Commit();
}

// The library the loading cases read, written once.
const QString& LibraryFile() {
    // The path comes from PICT_BENCH_LIBRARY if that is set. An existing file is used as it is, a
    // missing one is generated at that path and can serve later runs, and without the variable the
    // library goes into the temporary folder. The static makes this choice once per run.
    static const QString file = [] {
        const QString given = qEnvironmentVariable("PICT_BENCH_LIBRARY");
        if (!given.isEmpty() && QFile::exists(given)) {
            return given;
        }
        const QString name = given.isEmpty() ? Folder().filePath(QStringLiteral("library.sq3")) : given;
        SaveAll(name, GeneratedLibrary(), nullptr);
        return name;
    }();
    return file;
}

// Collects what main prints after the run: times under the full benchmark names, put in by
// TTableReporter, and memory figures under short keys such as "load MB", put in by the load cases.
std::map<std::string, double>& Results() {
    static std::map<std::string, double> results;
    return results;
}

// Saving 100,000 new pictures: each record's insert text with its metadata blob, one transaction.
void SaveNew(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto picts = GeneratedLibrary();
        SaveAll(Folder().filePath(QStringLiteral("new.sq3")), picts, &state);
        // SaveAll has left the timer running, so it is stopped to free the records and started
        // again for the end of the round, where the library expects it to be running.
        state.PauseTiming();
        picts.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// Returns records without an owner; a caller that needs one sets it, as Loaded() does. An empty
// result gives an empty vector, because Eof is tested before the first record is read.
std::vector<std::unique_ptr<TPict>> LoadAll(TCvDB& db) {
    std::vector<std::unique_ptr<TPict>> picts;
    picts.reserve(Rows);
    TCvQuery query(&db);
    // As the picture list loads: metadata blobs stay in the database until asked for.
    query.GetSQL() << TPictColumns::DeferredSelect(QString());
    query.Open();
    // Looked up after Open, when the result's columns are known, and then used for every row, so
    // no row has to search for columns by name.
    const TPictColumns columns = TPictColumns::Lookup(query, true);
    while (!query.Eof()) {
        auto p = std::make_unique<TPict>();
        p->LoadFromCvQuery(query, columns);
        picts.push_back(std::move(p));
        query.Next();
    }
    query.Close();
    return picts;
}

// Cold: the memory is given back to the system before each load, so every page the records
// use is fresh, as in a program that has just started. On virtual machines where a fresh page
// costs a fault of tens of microseconds, this is mostly the price of the memory itself.
// Warm: the memory of the previous load is reused.
template <bool Cold> void Load(benchmark::State& state) {
    TCvDB db(dbSQLite);
    // The first call may generate the library, so it stands before the timed loop.
    db.SetFilename(LibraryFile());
    db.SetConnected(true);
    double megabytes = 0;
    for (auto _ : state) {
        if (Cold) {
            // Returns the free pages of the heap to the system. The records of the previous round
            // were released at its end, so their pages go back here and the load has to fault in
            // new ones.
            malloc_trim(0);
        }
        const qint64 before = RssKb();
        auto picts = LoadAll(db);
        const qint64 after = RssKb();
        if (int(picts.size()) != Rows) {
            state.SkipWithError("wrong row count");
        }
        if (Cold) {
            // Taken only in the cold variant: when memory is reused, the resident size hardly
            // grows and would say nothing about the records. The value of the last round is the
            // one reported.
            megabytes = double(after - before) / 1024.0;
        }
        state.PauseTiming();
        picts.clear();
        state.ResumeTiming();
    }
    if (Cold) {
        state.counters["MB"] = megabytes;
        Results()["load MB"] = megabytes;
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// Plain storage for one row, filled by type and not by column name. Blob stays empty, as LoadRaw
// does not read blobs.
struct TRawRow {
    QString Text[20];
    double Number[28];
    QByteArray Blob;
};

// The floor: every column but the metadata blob of every row read into plain values with the
// C API, into memory reused from the previous round (compare with the warm load).
void LoadRaw(benchmark::State& state) {
    for (auto _ : state) {
        // Opening the file, preparing the statement and closing both belong to the measured time.
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(LibraryFile()).constData(), &db);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "select * from pictures", -1, &stmt, nullptr);
        std::vector<TRawRow> rows;
        rows.reserve(Rows);
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            TRawRow row;
            // t and n count the text and number slots used so far. Values go in by their stored
            // type, in column order, so a slot has no fixed column: a null caption moves the later
            // texts one slot forward.
            int t = 0;
            int n = 0;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_TEXT:
                    if (t < 20) {
                        row.Text[t++] =
                            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                              sqlite3_column_bytes(stmt, c));
                    }
                    break;
                case SQLITE_BLOB:
                    // Left in the database, as the records leave it.
                    break;
                default:
                    // Nulls come here besides integers and floats, and sqlite3_column_double reads
                    // them as 0.0. The test keeps the index within the array.
                    if (n < 28) {
                        row.Number[n++] = sqlite3_column_double(stmt, c);
                    }
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// One set of records shared by SaveChanged, SortByDate and StreamRoundTrip, so changes made by one
// case are seen by the next. Owner() is first needed while this static is being filled at the
// latest, so it is destroyed after the records that point to it.
std::vector<std::unique_ptr<TPict>>& Loaded() {
    static std::vector<std::unique_ptr<TPict>> picts = [] {
        // This connection closes when the lambda ends. Metadata left in the database must later be
        // reached through the owner's StoredMetadataDb.
        TCvDB db(dbSQLite);
        db.SetFilename(LibraryFile());
        db.SetConnected(true);
        auto all = LoadAll(db);
        for (auto& p : all) {
            p->SetOwner(&Owner());
            // Expects names stored relative to the picture folder: 2005/02-Trip to the
            // lake/IMG_000025.JPG becomes the full path again.
            p->SetFileName(Owner().GetPicDirPath(p->picdir_id) + p->FileName());
        }
        return all;
    }();
    return picts;
}

// Saving 1,000 changed pictures: a caption and a rating each, one transaction.
void SaveChanged(benchmark::State& state) {
    auto& picts = Loaded();
    TCvDB db(dbSQLite);
    db.SetFilename(LibraryFile());
    db.SetConnected(true);
    // The deferred metadata of a changed record is read back before its update.
    Owner().Db = &db;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 1000; ++i) {
            // A step of 97 spreads the changes over the library; the last index is 999 * 97 =
            // 96,903. The saving loop below must use the same step to reach the same records.
            TPict& p = *picts[std::size_t(i * 97)];
            // The round number makes each caption differ from the one of the round before, so
            // there is a real change to save every time.
            p.SetCaption(QStringLiteral("changed %1 %2").arg(round).arg(i));
            p.SetRating((round + i) % 6);
        }
        ++round;
        state.ResumeTiming();
        db.StartTransaction();
        for (int i = 0; i < 1000; ++i) {
            picts[std::size_t(i * 97)]->SaveToDb(db);
        }
        db.Commit();
    }
    // db is local to this function; the shared owner would otherwise keep a pointer to a destroyed
    // connection.
    Owner().Db = nullptr;
    state.SetItemsProcessed(state.iterations() * 1000);
}

void SortByDate(benchmark::State& state) {
    auto& picts = Loaded();
    // Sorts plain pointers, so the shared records keep their places and SaveChanged's indexes stay
    // valid.
    std::vector<TPict*> order;
    for (auto& p : picts) {
        order.push_back(p.get());
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Turns the sorted result of the last round around, outside the measured time. Without it
        // every round after the first would sort data that is already in order.
        std::reverse(order.begin(), order.end());
        state.ResumeTiming();
        // PictSortInList gives a negative number when the first record goes before the second;
        // std::sort needs that as a bool.
        std::sort(order.begin(), order.end(), [](TPict* a, TPict* b) { return PictSortInList(a, b) < 0; });
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

void StreamRoundTrip(benchmark::State& state) {
    auto& picts = Loaded();
    for (auto _ : state) {
        TMemoryStream memory;
        TObjectStream out(memory);
        for (auto& p : picts) {
            out.SaveObject(*p);
        }
        // Takes the written bytes over into a second stream for reading, so the round trip never
        // touches a file.
        TMemoryStream input(memory.TakeData());
        TObjectStream in(input);
        int count = 0;
        // Runs until the bytes are used up and not for a known number of objects, so the count
        // afterwards also shows whether reading kept in step with writing.
        while (input.Remaining() > 0) {
            // The class name precedes the object's data and has to be taken off the stream before
            // LoadFromStream.
            in.ReadClassName();
            TPict p;
            p.LoadFromStream(in);
            ++count;
        }
        if (count != Rows) {
            state.SkipWithError("wrong object count");
        }
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// ---- The picture list -----------------------------------------------------------------------

QString BenchPicDir(const QString&, bool) {
    return QStringLiteral("/home/ann/Pictures/");
}

std::unique_ptr<TPictList> LoadList(TCvDB& db) {
    auto list = std::make_unique<TPictList>();
    // Set before LoadAllFromDb, so that a folder asked for during the load gets its answer.
    list->OnGetPicDirPath = BenchPicDir;
    list->LoadAllFromDb(db, QString());
    list->AfterLoadCleanup();
    return list;
}

// LoadAllFromDb into a new list, in fresh memory: growth and peak of the resident size.
void ListLoad(benchmark::State& state) {
    TCvDB db(dbSQLite);
    db.SetFilename(LibraryFile());
    db.SetConnected(true);
    double growth = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The order matters: free pages go back first, then the peak mark drops to the reduced
        // size, and only then is the starting size read. All of it happens with the timer stopped.
        malloc_trim(0);
        ResetPeakRss();
        const qint64 before = RssKb();
        state.ResumeTiming();
        auto list = LoadList(db);
        state.PauseTiming();
        growth = double(RssKb() - before) / 1024.0;
        // The peak is the resident size of the whole process, including records other cases keep,
        // whereas growth counts only what this load added.
        peak = double(PeakRssKb()) / 1024.0;
        if (list->Count() != Rows) {
            state.SkipWithError("wrong row count");
        }
        list.reset();
        // A skipped run stops here: the library aborts on timing resumed after an error.
        if (state.error_occurred()) {
            break;
        }
        state.ResumeTiming();
    }
    state.counters["MB"] = growth;
    state.counters["peakMB"] = peak;
    Results()["list MB"] = growth;
    Results()["list peak MB"] = peak;
    state.SetItemsProcessed(state.iterations() * Rows);
}

// Members are destroyed in reverse order, so the list goes before the connection it was loaded
// from.
struct TLoadedList {
    TCvDB Db{dbSQLite};
    std::unique_ptr<TPictList> List;
};

// Loaded on the first call and shared by the cases below. They work on the same list one after
// another, so captions, sort order and filters set by one case are still there when the next
// begins.
TLoadedList& LoadedList() {
    static TLoadedList loaded;
    if (!loaded.List) {
        loaded.Db.SetFilename(LibraryFile());
        loaded.Db.SetConnected(true);
        loaded.List = LoadList(loaded.Db);
    }
    return loaded;
}

// 1,000 pictures spread over the list get a caption and a rating; SaveChangesToDb writes them
// (their metadata read back from the database first) in one transaction.
void ListSaveChanged(benchmark::State& state) {
    TLoadedList& loaded = LoadedList();
    TPictList& list = *loaded.List;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 1000; ++i) {
            TPict& p = *list.GetPict(i * 97);
            p.SetCaption(QStringLiteral("list change %1 %2").arg(round).arg(i));
            // The extra 1 shifts the ratings against those SaveChanged gives in the same round:
            // picture 0 gets 1 here in round 0, and 0 there.
            p.SetRating((round + i + 1) % 6);
        }
        ++round;
        state.ResumeTiming();
        loaded.Db.StartTransaction();
        const bool saved = list.SaveChangesToDb(loaded.Db);
        loaded.Db.Commit();
        // Tested after the commit, so the transaction is closed in either case. False would mean
        // that the list found none of the changes made above.
        if (!saved) {
            state.SkipWithError("nothing saved");
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// 100,000 new pictures of a list inserted by SaveChangesToDb in one transaction.
void ListSaveNew(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<TPictList>();
        list->OnGetPicDirPath = BenchPicDir;
        for (int i = 0; i < Rows; ++i) {
            // The list takes over the record; Generated returns it as a unique_ptr.
            list->AddPictToLists(Generated(i));
        }
        // Kept in a unique_ptr so that it can be closed by hand below, with the timer stopped and
        // after the list is gone.
        auto db = std::make_unique<TCvDB>(dbSQLite);
        CreateLibraryDb(*db, Folder().filePath(QStringLiteral("list-new.sq3")));
        state.ResumeTiming();
        db->StartTransaction();
        list->SaveChangesToDb(*db);
        db->Commit();
        state.PauseTiming();
        list.reset();
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// A full sort of the list, each round in the other direction so that every round reorders.
template <TPictAttrType Attr> void ListSort(benchmark::State& state) {
    TPictList& list = *LoadedList().List;
    // Starts descending and flips after each round: the four registered rounds run descending,
    // ascending, descending, ascending.
    bool asc = false;
    for (auto _ : state) {
        list.ResortAll(Attr, asc);
        asc = !asc;
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// Works like ListSort but reorders only the list's separate date list.
void ListSortDates(benchmark::State& state) {
    TPictList& list = *LoadedList().List;
    bool asc = false;
    for (auto _ : state) {
        list.ResortDateList(asc);
        asc = !asc;
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// Filters the whole list; a filter that cannot be applied ends the case with its error.
void RunFilter(benchmark::State& state, const std::function<void(TPictList&)>& apply) {
    TPictList& list = *LoadedList().List;
    for (auto _ : state) {
        try {
            apply(list);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            // The loop has to be left after SkipWithError; the counters below are still set, from
            // whatever the list shows at that point.
            break;
        }
    }
    state.counters["shown"] = list.FilteredCount();
    state.SetItemsProcessed(state.iterations() * Rows);
}

// The view filter of an album view (rating 3 and up), then the filtered list sorted.
void ListViewFilter(benchmark::State& state) {
    TPictFilter filter;
    filter.MinRating = 3;
    // Filter and sort share one callback, so the reported time is the sum of both.
    RunFilter(state, [&](TPictList& list) {
        list.SetPictFilter(&filter);
        list.SetFilteredSort(atFilename, true);
    });
}

// A smart album's rule: one keyword.
void ListRuleFilter(benchmark::State& state) {
    TPicFilter filter;
    // In the generated library, 397 of the 1,728 combinations of three words contain beach, so
    // about 23 percent of the pictures carry it.
    filter.AddCriteria(fdcKeyword, fdoIs, QStringLiteral("beach"));
    RunFilter(state, [&](TPictList& list) { list.SetPicFilter(&filter); });
}

void ListKeywords(benchmark::State& state) {
    TPictList& list = *LoadedList().List;
    // The generator draws on only 12 words, so the work lies in going through many pictures with
    // few distinct keywords.
    QStringList keywords;
    for (auto _ : state) {
        list.GetAllKeywords(keywords, nullptr);
    }
    state.counters["keywords"] = keywords.size();
    state.SetItemsProcessed(state.iterations() * Rows);
}

// Cases run in the order they are registered. The Load_100k cases therefore read the library
// before SaveChanged and ListSaveChanged update rows in the same file. A fixed iteration count
// becomes part of the name, as in "Load_100k/pict/iterations:4", which the lookups in main rely
// on.
BENCHMARK(SaveNew)->Name("SaveNew_100k/pict")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Load<true>)->Name("Load_100k/pict_cold")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Load<false>)->Name("Load_100k/pict")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(LoadRaw)->Name("Load_100k/raw_api")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SaveChanged)->Name("SaveChanged_1000/pict")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SortByDate)->Name("SortByDate_100k/pict")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StreamRoundTrip)->Name("StreamRoundTrip_100k/pict")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ListLoad)->Name("ListLoad_100k/list")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ListSaveChanged)->Name("ListSaveChanged_1000/list")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ListSaveNew)->Name("ListSaveNew_100k/list")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ListSort<atPicDate>)->Name("ListSortAll_100k/date")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(ListSort<atFilename>)
    ->Name("ListSortAll_100k/filename")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(ListSortDates)->Name("ListSortDates_100k/list")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(ListViewFilter)->Name("ListViewFilter_100k/list")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(ListRuleFilter)->Name("ListRuleFilter_100k/list")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(ListKeywords)->Name("ListKeywords_100k/list")->Unit(benchmark::kMillisecond)->Iterations(4);

class TTableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The base class still prints its usual console lines; the results are only noted in
        // addition.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The time is per iteration and in the unit of the case, milliseconds for all of them,
            // so main prints it without converting.
            Results()[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TTableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& r = Results();
    // Finds the first key, in alphabetical order, that begins with the given text, since the full
    // names end in the iteration count. A case left out by a filter on the command line gives 0.0,
    // and its row is still printed.
    const auto time = [&](const char* name) {
        for (const auto& [key, value] : r) {
            if (key.rfind(name, 0) == 0) {
                return value;
            }
        }
        return 0.0;
    };
    std::printf("\n%-28s %12s %12s\n", "case", "ms", "target ms");
    std::printf("%-28s %12.1f %12s\n", "save 100,000 new", time("SaveNew_100k"), "-");
    std::printf("%-28s %12.1f %12s\n", "load 100,000 (fresh memory)", time("Load_100k/pict_cold"), "1500");
    // The slash at the end is needed: "Load_100k/pict" alone would also match
    // "Load_100k/pict_cold/iterations:3".
    std::printf("%-28s %12.1f %12s\n", "load 100,000 (memory reused)", time("Load_100k/pict/"), "-");
    std::printf("%-28s %12.1f %12s\n", "load 100,000 (raw API)", time("Load_100k/raw_api"), "-");
    std::printf("%-28s %12.1f %12s\n", "save 1,000 changed", time("SaveChanged_1000"), "200");
    std::printf("%-28s %12.1f %12s\n", "sort 100,000 by date", time("SortByDate_100k"), "300");
    std::printf("%-28s %12.1f %12s\n", "stream out and in 100,000", time("StreamRoundTrip_100k"), "-");
    std::printf("%-28s %12.1f %12s\n", "list: load 100,000", time("ListLoad_100k"), "1500");
    std::printf("%-28s %12.1f %12s\n", "list: save 1,000 changed", time("ListSaveChanged_1000"), "200");
    std::printf("%-28s %12.1f %12s\n", "list: save 100,000 new", time("ListSaveNew_100k"), "-");
    std::printf("%-28s %12.1f %12s\n", "list: sort all by date", time("ListSortAll_100k/date"), "300");
    std::printf("%-28s %12.1f %12s\n", "list: sort all by name", time("ListSortAll_100k/filename"), "300");
    std::printf("%-28s %12.1f %12s\n", "list: sort the date list", time("ListSortDates_100k"), "300");
    std::printf("%-28s %12.1f %12s\n", "list: view filter + sort", time("ListViewFilter_100k"), "-");
    std::printf("%-28s %12.1f %12s\n", "list: rule filter", time("ListRuleFilter_100k"), "-");
    std::printf("%-28s %12.1f %12s\n", "list: all keywords", time("ListKeywords_100k"), "-");
    // Reading a missing key through the map's index operator inserts it with 0, so these figures
    // show as 0 when the load cases did not run.
    std::printf("list loaded: %.0f MB more resident, peak resident %.0f MB (target 600 MB)\n", r["list MB"],
                r["list peak MB"]);
    // The test avoids dividing by zero when the raw case was not run; the ratio is then shown as
    // 0.00.
    std::printf("load (memory reused) / raw API: %.2f\n",
                time("Load_100k/raw_api") > 0 ? time("Load_100k/pict/") / time("Load_100k/raw_api") : 0);
    std::printf("memory of 100,000 loaded records: %.0f MB (target with the list: 600 MB)\n", r["load MB"]);
    benchmark::Shutdown();
    return 0;
}
