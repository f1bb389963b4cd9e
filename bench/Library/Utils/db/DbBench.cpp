// The database facade at library scale: 100,000 rows of the pictures table inserted in one
// transaction and read back with typed fields, against the raw SQLite C API doing the same work
// (the same statements: one insert text per row with its metadata blob bound, and one select
// read column by column into the same values). Pairs are "<case>/facade" and "<case>/raw_api";
// the run ends with a table of the ratios. "Insert_100k/raw_bound" is given for information:
// one statement prepared once with every value bound, which the text-SQL design does not use.
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/db/LibDB.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Sets the number of rows built, the row count that ReadCase expects and the items-per-second
// figure. The "100k" in the case names is plain text and does not follow it.
constexpr int Rows = 100000;

// The table has 48 columns in an order of its own, which differs from InsertColumns. Readers using
// "select *" therefore look each position up by name. The column a_seq is not in the insert list
// and stays NULL.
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

// SQL pairs values with columns by position, so the three insert routines must supply 47 values in
// exactly this order. The blob is last, which lets the text inserts end in a single placeholder.
const char* const InsertColumns =
    "insert into pictures (picture_id, picdir_id, filename, orig_filename, filesize, deleted, filedate,"
    "height, width, published, bits_per_pixel, cur_crc, src_crc, pict_date, date_accuracy,"
    "mod_dt, file_create_dt, pic_format, parsed_dt, album_ids, album_seq,"
    "gps_latitude, gps_longitude, gps_altitude, gps_zoom, camera_make, camera_model, rebuild_sw,"
    "subalbum_ids, keywords, caption, batch_id, comment, copyright, author, hidden, rating, orientation, "
    "new_flag,"
    "web_compression, web_reduce, video_frame, archive_ids, exif_upd_req, exif_save_dt, image_crc, metadata)";

// One picture row, as the picture record holds it in memory.
struct PictRow {
    QString picture_id, picdir_id, filename, orig_filename;
    // The size is 64 bits wide and has its own wide getter in ReadRow; the other whole numbers are
    // plain int.
    qint64 filesize = 0;
    bool deleted = false;
    double filedate = 0;
    int height = 0, width = 0, published = 0, bits_per_pixel = 0, cur_crc = 0, src_crc = 0;
    double pict_date = 0;
    int date_accuracy = 0;
    double mod_dt = 0, file_create_dt = 0;
    int pic_format = 0;
    double parsed_dt = 0;
    QString album_ids, album_seq;
    double gps_latitude = 0, gps_longitude = 0, gps_altitude = 0;
    int gps_zoom = 0;
    QString camera_make, camera_model;
    bool rebuild_sw = false;
    QString subalbum_ids, keywords, caption, batch_id, comment, copyright, author;
    bool hidden = false;
    int rating = 0, orientation = 0;
    bool new_flag = false;
    int web_compression = 0, web_reduce = 0;
    double video_frame = 0;
    QString archive_ids;
    bool exif_upd_req = false;
    double exif_save_dt = 0;
    int image_crc = 0;
    QByteArray metadata;
};

QString Guid(int i, int salt) {
    // The three varying groups are padded to 8, 4 and 12 hex digits, so every result has the same
    // length. The product wraps at 32 bits, and since the multiplier is odd, different i give
    // different first groups for one salt. The salt separates ids made from the same i. Guid(1, 2)
    // gives {9E3779B3-0001-4A5B-8C9D-000000001EF1}.
    return QStringLiteral("{%1-%2-4A5B-8C9D-%3}")
        .arg(quint32(i * 2654435761u + salt), 8, 16, QLatin1Char('0'))
        .arg(i % 0xFFFF, 4, 16, QLatin1Char('0'))
        .arg(qint64(i) * 7919 + salt, 12, 16, QLatin1Char('0'))
        .toUpper();
}

const std::vector<PictRow>& Pictures() {
    // Built once and kept until the program ends. The raw inserts count on this, because they bind
    // the metadata bytes without copying them. Fields not set in the loop keep their zero, false
    // or empty defaults.
    static const std::vector<PictRow> rows = [] {
        std::vector<PictRow> v(Rows);
        for (int i = 0; i < Rows; ++i) {
            PictRow& r = v[std::size_t(i)];
            r.picture_id = Guid(i, 1);
            r.picdir_id = Guid(i % 4, 2);
            // The number is padded to five digits, so picture 26 becomes 2001\IMG_00026.jpg, with
            // one backslash in the stored text.
            r.filename = QStringLiteral("%1\\IMG_%2.jpg").arg(2000 + i % 25).arg(i, 5, 10, QLatin1Char('0'));
            r.orig_filename = QStringLiteral("DSC%1.JPG").arg(i);
            r.filesize = 2000000 + qint64(i) * 37;
            r.filedate = 40000.5 + i * 0.001;
            r.height = 3000;
            r.width = 4000;
            r.bits_per_pixel = 24;
            // The unsigned product is turned into a signed int, so many values are negative: row 1
            // holds -1640531535. Both text builders thus have to write minus signs.
            r.cur_crc = int(i * 2654435761u);
            r.pict_date = 39000.25 + i * 0.01;
            r.mod_dt = 45000.123456789;
            r.file_create_dt = r.filedate;
            r.pic_format = 1;
            r.parsed_dt = 45000.5;
            // Every third picture is in no album and has an empty list; the rest name two albums.
            // The different salts keep ids from the two groups apart.
            r.album_ids = i % 3 ? Guid(i % 50, 3) + "," + Guid(i % 70, 4) : QString();
            r.album_seq = i % 3 ? QStringLiteral("1.5,%1").arg(i % 100) : QString();
            // Every fifth picture has zero for latitude, longitude and zoom, so rows with and
            // without a position both occur.
            r.gps_latitude = i % 5 ? 48.8566 + i * 1e-6 : 0;
            r.gps_longitude = i % 5 ? 2.3522 : 0;
            r.gps_zoom = i % 5 ? 12 : 0;
            r.camera_make = QStringLiteral("Canon");
            r.camera_model = QStringLiteral("EOS 5D Mark IV");
            // The non-ASCII letter makes every row pass through real UTF-8 conversion, where byte
            // count and character count differ.
            r.keywords = QStringLiteral("holiday,beach,Ålesund");
            // One caption in ten contains two apostrophes, so the quoting code has something to
            // escape.
            r.caption =
                i % 10 ? QStringLiteral("Caption of picture %1").arg(i) : QStringLiteral("O'Brien's dog");
            // A thousand consecutive pictures share one batch id, which makes 100 batches.
            r.batch_id = Guid(i / 1000, 5);
            r.comment =
                i % 7 ? QString() : QStringLiteral("A longer comment that a user typed about this picture.");
            r.author = QStringLiteral("Ann Example");
            r.rating = i % 6;
            r.orientation = 1;
            r.new_flag = i % 2;
            r.web_compression = 80;
            r.web_reduce = 2;
            r.video_frame = 0.5;
            r.image_crc = i;
            r.metadata = QByteArray(240, char('a' + i % 26));
        }
        return v;
    }();
    return rows;
}

// ---- The facade ----------------------------------------------------------------------------

QString FacadeInsertText(const TCvDB& db, const PictRow& r) {
    const QString c = QStringLiteral(",");
    QString sql;
    // Room for a typical statement up front, so that the appends seldom have to reallocate.
    sql.reserve(1400);
    sql += QLatin1String(InsertColumns);
    sql += QLatin1String(" values (");
    // The order must match InsertColumns item by item; swapping two values of the same type would
    // still run and would store them in the wrong columns. Text goes through QuotedString because
    // it becomes part of the statement. The closing "?" is where ExecSQL receives the metadata
    // blob.
    sql +=
        db.QuotedString(r.picture_id) + c + db.QuotedString(r.picdir_id) + c + db.QuotedString(r.filename) +
        c + db.QuotedString(r.orig_filename) + c + QString::number(r.filesize) + c + BoolToDb(r.deleted) + c +
        db.DateForDbSQL(r.filedate) + c + QString::number(r.height) + c + QString::number(r.width) + c +
        QString::number(r.published) + c + QString::number(r.bits_per_pixel) + c +
        QString::number(r.cur_crc) + c + QString::number(r.src_crc) + c + db.DateForDbSQL(r.pict_date) + c +
        QString::number(r.date_accuracy) + c + db.DateForDbSQL(r.mod_dt) + c +
        db.DateForDbSQL(r.file_create_dt) + c + QString::number(r.pic_format) + c +
        db.DateForDbSQL(r.parsed_dt) + c + db.QuotedString(r.album_ids) + c + db.QuotedString(r.album_seq) +
        c + USAFloatToStr(r.gps_latitude) + c + USAFloatToStr(r.gps_longitude) + c +
        USAFloatToStr(r.gps_altitude) + c + QString::number(r.gps_zoom) + c + db.QuotedString(r.camera_make) +
        c + db.QuotedString(r.camera_model) + c + BoolToDb(r.rebuild_sw) + c +
        db.QuotedString(r.subalbum_ids) + c + db.QuotedString(r.keywords) + c + db.QuotedString(r.caption) +
        c + db.QuotedString(r.batch_id) + c + db.QuotedString(r.comment) + c + db.QuotedString(r.copyright) +
        c + db.QuotedString(r.author) + c + BoolToDb(r.hidden) + c + QString::number(r.rating) + c +
        QString::number(r.orientation) + c + BoolToDb(r.new_flag) + c + QString::number(r.web_compression) +
        c + QString::number(r.web_reduce) + c + USAFloatToStr(r.video_frame) + c +
        db.QuotedString(r.archive_ids) + c + BoolToDb(r.exif_upd_req) + c + db.DateForDbSQL(r.exif_save_dt) +
        c + QString::number(r.image_crc) + QLatin1String(",?)");
    return sql;
}

void FacadeInsert(const QString& file) {
    TCvDB db(dbSQLite);
    // The file name has to be set before the connection is opened.
    db.SetFilename(file);
    db.SetConnected(true);
    db.ExecSQL(QLatin1String(CreatePictures));
    // One transaction covers all rows. Without it SQLite would commit every insert separately, and
    // the disk work of 100,000 commits would hide the cost being measured.
    db.StartTransaction();
    QBuffer blob;
    for (const PictRow& r : Pictures()) {
        // One buffer serves all rows. QBuffer accepts new data only while it is closed, so it must
        // be closed again by the time the next row arrives.
        blob.setData(r.metadata);
        db.ExecSQL(FacadeInsertText(db, r), blob);
    }
    db.Commit();
}

// Column indexes looked up by name once, then read by index (as the picture record does).
enum Col {
    // These values index ColNames and the index arrays of both readers, so the enumerators and the
    // names must stay in the same order. They follow InsertColumns, not the order of the table.
    cId,
    cDir,
    cFile,
    cOrig,
    cSize,
    cDeleted,
    cFileDate,
    cHeight,
    cWidth,
    cPublished,
    cBits,
    cCrc,
    cSrcCrc,
    cPictDate,
    cAccuracy,
    cModDt,
    cCreateDt,
    cFormat,
    cParsedDt,
    cAlbums,
    cSeq,
    cLat,
    cLon,
    cAlt,
    cZoom,
    cMake,
    cModel,
    cRebuild,
    cSubAlbums,
    cKeywords,
    cCaption,
    cBatch,
    cComment,
    cCopyright,
    cAuthor,
    cHidden,
    cRating,
    cOrientation,
    cNew,
    cWebComp,
    cWebReduce,
    cFrame,
    cArchives,
    cExifUpd,
    cExifSave,
    cImageCrc,
    cMetadata,
    ColCount
};
// The size is fixed by ColCount. A surplus name fails to compile, but an enumerator added without
// its name leaves a null pointer at the end, which the name lookups would then use.
const char* const ColNames[ColCount] = {
    "picture_id",  "picdir_id",    "filename",      "orig_filename",   "filesize",       "deleted",
    "filedate",    "height",       "width",         "published",       "bits_per_pixel", "cur_crc",
    "src_crc",     "pict_date",    "date_accuracy", "mod_dt",          "file_create_dt", "pic_format",
    "parsed_dt",   "album_ids",    "album_seq",     "gps_latitude",    "gps_longitude",  "gps_altitude",
    "gps_zoom",    "camera_make",  "camera_model",  "rebuild_sw",      "subalbum_ids",   "keywords",
    "caption",     "batch_id",     "comment",       "copyright",       "author",         "hidden",
    "rating",      "orientation",  "new_flag",      "web_compression", "web_reduce",     "video_frame",
    "archive_ids", "exif_upd_req", "exif_save_dt",  "image_crc",       "metadata"};

// Reads one row through any accessor with the field getters' names.
template <class Get> void ReadRow(PictRow& r, const Get& get) {
    // The accessor takes a Col value and returns something that can be used with "->". The facade
    // reader passes its fields and the raw reader a RawField, so both fill the row through the
    // same code.
    r.picture_id = get(cId)->GetAsString();
    r.picdir_id = get(cDir)->GetAsString();
    r.filename = get(cFile)->GetAsString();
    r.orig_filename = get(cOrig)->GetAsString();
    r.filesize = get(cSize)->GetAsInt64();
    // Flags are stored as whole numbers, and only 1 counts as true; NULL, read as 0 by the raw
    // getter, gives false.
    r.deleted = get(cDeleted)->GetAsInteger() == 1;
    r.filedate = get(cFileDate)->GetAsDateTime();
    r.height = get(cHeight)->GetAsInteger();
    r.width = get(cWidth)->GetAsInteger();
    r.bits_per_pixel = get(cBits)->GetAsInteger();
    r.cur_crc = get(cCrc)->GetAsInteger();
    r.image_crc = get(cImageCrc)->GetAsInteger();
    r.src_crc = get(cSrcCrc)->GetAsInteger();
    r.pict_date = get(cPictDate)->GetAsDateTime();
    r.date_accuracy = get(cAccuracy)->GetAsInteger();
    r.mod_dt = get(cModDt)->GetAsDateTime();
    r.exif_save_dt = get(cExifSave)->GetAsDateTime();
    r.file_create_dt = get(cCreateDt)->GetAsDateTime();
    r.pic_format = get(cFormat)->GetAsInteger();
    r.parsed_dt = get(cParsedDt)->GetAsDateTime();
    r.album_ids = get(cAlbums)->GetAsString();
    r.album_seq = get(cSeq)->GetAsString();
    r.camera_make = get(cMake)->GetAsString();
    r.camera_model = get(cModel)->GetAsString();
    r.gps_latitude = get(cLat)->GetAsFloat();
    r.gps_longitude = get(cLon)->GetAsFloat();
    r.gps_altitude = get(cAlt)->GetAsFloat();
    r.gps_zoom = get(cZoom)->GetAsInteger();
    r.rebuild_sw = get(cRebuild)->GetAsInteger() == 1;
    r.subalbum_ids = get(cSubAlbums)->GetAsString();
    r.keywords = get(cKeywords)->GetAsString();
    r.caption = get(cCaption)->GetAsString();
    r.batch_id = get(cBatch)->GetAsString();
    r.comment = get(cComment)->GetAsString();
    r.copyright = get(cCopyright)->GetAsString();
    r.author = get(cAuthor)->GetAsString();
    r.hidden = get(cHidden)->GetAsInteger() == 1;
    r.rating = get(cRating)->GetAsInteger();
    r.orientation = get(cOrientation)->GetAsInteger();
    r.new_flag = get(cNew)->GetAsInteger() == 1;
    r.web_compression = get(cWebComp)->GetAsInteger();
    r.web_reduce = get(cWebReduce)->GetAsInteger();
    r.video_frame = get(cFrame)->GetAsFloat();
    r.archive_ids = get(cArchives)->GetAsString();
    r.published = get(cPublished)->GetAsInteger();
    r.exif_upd_req = get(cExifUpd)->GetAsInteger() == 1;
    // With this, all 47 fields have been assigned. The readers depend on it, because they reuse
    // one PictRow and a skipped field would keep the value of the previous row.
    r.metadata = get(cMetadata)->GetBlobBytes();
}

int FacadeRead(const QString& file) {
    TCvDB db(dbSQLite);
    db.SetFilename(file);
    db.SetConnected(true);
    TCvQuery query(&db);
    query.GetSQL() << "select * from pictures";
    query.Open();
    int index[ColCount];
    for (int i = 0; i < ColCount; ++i) {
        // Names are resolved once, ahead of the loop, so each field access afterwards costs only
        // an array lookup.
        index[i] = query.FieldNdx(QLatin1String(ColNames[i]));
    }
    int count = 0;
    PictRow row;
    while (!query.Eof()) {
        // The lambda turns a Col value into the position within the result before asking for the
        // field.
        ReadRow(row, [&](int col) { return query.GetCvField(index[col]); });
        benchmark::DoNotOptimize(row);
        ++count;
        // The loop tests only for the end of the result, so without this step it would read the
        // first row for ever.
        query.Next();
    }
    return count;
}

// ---- The raw C API ------------------------------------------------------------------------

void Check(int result, sqlite3* db) {
    // Three codes count as success because the helper serves all calls: a step returns ROW or
    // DONE, the others return OK.
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        // Stops the whole program, so that no time is reported for work that was only partly done.
        std::abort();
    }
}

// Opens the database and applies two settings that influence speed: the synchronous level and
// temporary storage in memory. The caller owns the connection and must close it.
sqlite3* RawOpen(const QString& file) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.toUtf8().constData(), &db), db);
    Check(
        sqlite3_exec(db, "PRAGMA SYNCHRONOUS=NORMAL; PRAGMA temp_store = MEMORY;", nullptr, nullptr, nullptr),
        db);
    return db;
}

void AppendQuoted(std::string& sql, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sql += '\'';
    for (const char ch : utf8) {
        // An apostrophe inside the text is doubled, as SQL requires: it's becomes 'it''s'. Going
        // byte by byte is fine for UTF-8, since no multi-byte character contains the apostrophe
        // byte. Empty text gives '' and not NULL.
        if (ch == '\'') {
            sql += '\'';
        }
        sql += ch;
    }
    sql += '\'';
}

void AppendNumber(std::string& sql, double value) {
    char buffer[32];
    // Fifteen significant digits keep 45000.123456789 intact, and the longest possible result fits
    // the buffer. The decimal point follows the C locale, so a locale with a decimal comma would
    // split one SQL value into two.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    sql += buffer;
}

void AppendNumber(std::string& sql, qint64 value) {
    sql += std::to_string(value);
}

std::string RawInsertText(const PictRow& r) {
    std::string s;
    s.reserve(1400);
    s += InsertColumns;
    s += " values (";
    // Each of the three helpers adds a comma after its value, which is why the text can end with
    // "?)" and needs no special case for the last item.
    auto q = [&](const QString& t) {
        AppendQuoted(s, t);
        s += ',';
    };
    auto n = [&](auto v) {
        AppendNumber(s, v);
        s += ',';
    };
    // The parameter type converts int and bool to qint64 before the call. Passing a plain int
    // straight to AppendNumber would be ambiguous between its two overloads. A bool comes out as 0
    // or 1.
    auto i = [&](qint64 v) {
        AppendNumber(s, v);
        s += ',';
    };
    // The calls follow InsertColumns one by one, and the helper chosen decides whether a value is
    // written as quoted text, a decimal or a whole number.
    q(r.picture_id);
    q(r.picdir_id);
    q(r.filename);
    q(r.orig_filename);
    i(r.filesize);
    i(r.deleted);
    n(r.filedate);
    i(r.height);
    i(r.width);
    i(r.published);
    i(r.bits_per_pixel);
    i(r.cur_crc);
    i(r.src_crc);
    n(r.pict_date);
    i(r.date_accuracy);
    n(r.mod_dt);
    n(r.file_create_dt);
    i(r.pic_format);
    n(r.parsed_dt);
    q(r.album_ids);
    q(r.album_seq);
    n(r.gps_latitude);
    n(r.gps_longitude);
    n(r.gps_altitude);
    i(r.gps_zoom);
    q(r.camera_make);
    q(r.camera_model);
    i(r.rebuild_sw);
    q(r.subalbum_ids);
    q(r.keywords);
    q(r.caption);
    q(r.batch_id);
    q(r.comment);
    q(r.copyright);
    q(r.author);
    i(r.hidden);
    i(r.rating);
    i(r.orientation);
    i(r.new_flag);
    i(r.web_compression);
    i(r.web_reduce);
    n(r.video_frame);
    q(r.archive_ids);
    i(r.exif_upd_req);
    n(r.exif_save_dt);
    i(r.image_crc);
    s += "?)";
    return s;
}

void RawInsert(const QString& file) {
    sqlite3* db = RawOpen(file);
    Check(sqlite3_exec(db, CreatePictures, nullptr, nullptr, nullptr), db);
    Check(sqlite3_exec(db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr), db);
    for (const PictRow& r : Pictures()) {
        const std::string sql = RawInsertText(r);
        sqlite3_stmt* stmt = nullptr;
        // The statement text differs for every row, so it is parsed and prepared anew each time;
        // this is the cost that RawBoundInsert avoids.
        Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db);
        // The metadata is the only placeholder, hence index 1. SQLITE_STATIC makes SQLite keep the
        // pointer without copying, which holds because the bytes belong to the rows in Pictures().
        Check(sqlite3_bind_blob(stmt, 1, r.metadata.constData(), int(r.metadata.size()), SQLITE_STATIC), db);
        Check(sqlite3_step(stmt), db);
        // Needed for every row: otherwise statements would pile up, and sqlite3_close refuses to
        // close a connection that still has some open.
        sqlite3_finalize(stmt);
    }
    Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

void RawBoundInsert(const QString& file) {
    sqlite3* db = RawOpen(file);
    Check(sqlite3_exec(db, CreatePictures, nullptr, nullptr, nullptr), db);
    Check(sqlite3_exec(db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr), db);
    std::string sql = InsertColumns;
    sql += " values (";
    // 46 placeholders with a comma and one without make 47, the length of InsertColumns. A new
    // column needs this number raised as well.
    for (int i = 0; i < 46; ++i) {
        sql += "?,";
    }
    sql += "?)";
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db);
    for (const PictRow& r : Pictures()) {
        // Restarts for each row. The helpers increase it before use, because SQLite numbers its
        // parameters from 1.
        int p = 0;
        // Holds the UTF-8 copies until the row has been stepped, since they are bound by pointer
        // only. A row has 16 text values, so the reserved 20 places are enough and the vector
        // never has to grow.
        std::vector<QByteArray> keep;
        keep.reserve(20);
        auto t = [&](const QString& v) {
            keep.push_back(v.toUtf8());
            sqlite3_bind_text(stmt, ++p, keep.back().constData(), int(keep.back().size()), SQLITE_STATIC);
        };
        auto d = [&](double v) { sqlite3_bind_double(stmt, ++p, v); };
        auto i = [&](qint64 v) { sqlite3_bind_int64(stmt, ++p, v); };
        t(r.picture_id);
        t(r.picdir_id);
        t(r.filename);
        t(r.orig_filename);
        i(r.filesize);
        i(r.deleted);
        d(r.filedate);
        i(r.height);
        i(r.width);
        i(r.published);
        i(r.bits_per_pixel);
        i(r.cur_crc);
        i(r.src_crc);
        d(r.pict_date);
        i(r.date_accuracy);
        d(r.mod_dt);
        d(r.file_create_dt);
        i(r.pic_format);
        d(r.parsed_dt);
        t(r.album_ids);
        t(r.album_seq);
        d(r.gps_latitude);
        d(r.gps_longitude);
        d(r.gps_altitude);
        i(r.gps_zoom);
        t(r.camera_make);
        t(r.camera_model);
        i(r.rebuild_sw);
        t(r.subalbum_ids);
        t(r.keywords);
        t(r.caption);
        t(r.batch_id);
        t(r.comment);
        t(r.copyright);
        t(r.author);
        i(r.hidden);
        i(r.rating);
        i(r.orientation);
        i(r.new_flag);
        i(r.web_compression);
        i(r.web_reduce);
        d(r.video_frame);
        t(r.archive_ids);
        i(r.exif_upd_req);
        d(r.exif_save_dt);
        i(r.image_crc);
        // The counter reaches 47 here, the last placeholder. A bind call left out above would move
        // every later value into the wrong column.
        sqlite3_bind_blob(stmt, ++p, r.metadata.constData(), int(r.metadata.size()), SQLITE_STATIC);
        Check(sqlite3_step(stmt), db);
        // A statement that has been stepped must be reset before new values can be bound to it.
        // The old bindings still point at texts about to be freed, but the next row replaces all
        // of them before it steps.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// Typed access to one column of the current row, with the field getters' names.
struct RawField {
    // The statement is borrowed, not owned. The field describes whichever row the statement stands
    // on, so it is of use only until the next step.
    sqlite3_stmt* Stmt;
    int Index;
    QString GetAsString() const {
        // Text is requested before its length, because this call may convert the value and the
        // byte count must refer to the converted form. A NULL column gives a null pointer and ends
        // up as a null QString.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, Index));
        return text ? QString::fromUtf8(text, sqlite3_column_bytes(Stmt, Index)) : QString();
    }
    qint64 GetAsInt64() const { return sqlite3_column_int64(Stmt, Index); }
    int GetAsInteger() const { return sqlite3_column_int(Stmt, Index); }
    double GetAsFloat() const { return sqlite3_column_double(Stmt, Index); }
    // Dates are written as plain numbers by RawInsert, so they are read in the same way as any
    // other decimal.
    double GetAsDateTime() const { return sqlite3_column_double(Stmt, Index); }
    QByteArray GetBlobBytes() const {
        // The bytes are copied, since SQLite's pointer lasts only until the statement moves on.
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(Stmt, Index)),
                          sqlite3_column_bytes(Stmt, Index));
    }
    // Lets ReadRow use "->" on a RawField returned by value, just as on a pointer. The temporary
    // lives until the end of the full expression, long enough for the getter to run.
    const RawField* operator->() const { return this; }
};

int RawRead(const QString& file) {
    sqlite3* db = RawOpen(file);
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db, "select * from pictures", -1, &stmt, nullptr), db);
    int index[ColCount];
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < ColCount; ++c) {
        // Marks a name as not found; the 47 names looked up here all occur in CreatePictures. The
        // search ignores case and maps, for example, cOrig, which is 3, to table position 14.
        index[c] = -1;
        for (int k = 0; k < columns; ++k) {
            if (qstricmp(sqlite3_column_name(stmt, k), ColNames[c]) == 0) {
                index[c] = k;
                break;
            }
        }
    }
    int count = 0;
    PictRow row;
    // Any result other than a row ends the loop, an error included. Such a run returns too small a
    // count, which ReadCase then notices.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ReadRow(row, [&](int col) { return RawField{stmt, index[col]}; });
        benchmark::DoNotOptimize(row);
        ++count;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
}

// ---- Cases ----------------------------------------------------------------------------------

QTemporaryDir& Folder() {
    // One folder for all cases, deleted together with its databases when the program ends.
    static QTemporaryDir dir;
    return dir;
}

template <void (*Insert)(const QString&)> void InsertCase(benchmark::State& state) {
    // Forces the rows to be built before timing starts; otherwise the first insert case would also
    // pay for creating them.
    Pictures();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = Folder().filePath(QStringLiteral("insert-%1.sq3").arg(round++));
        // The library may call this function several times, and the counter starts at 0 each time,
        // so a file of the same name can be left from an earlier call or another case. Creating
        // the table would then fail. The clean-up runs with the clock paused.
        QFile::remove(file);
        state.ResumeTiming();
        // The measured part is the whole job: opening the file, creating the table, inserting,
        // committing and closing.
        Insert(file);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// The file both readers read, written once.
const QString& ReadFile() {
    static const QString file = [] {
        const QString name = Folder().filePath(QStringLiteral("read.sq3"));
        // Written through the raw API for both readers, so they read an identical file and neither
        // depends on the facade's insert.
        RawInsert(name);
        return name;
    }();
    return file;
}

template <int (*Read)(const QString&)> void ReadCase(benchmark::State& state) {
    // Fetched before the loop, so that writing the file is not counted as reading.
    const QString& file = ReadFile();
    for (auto _ : state) {
        if (Read(file) != Rows) {
            // A reader that loses rows would look fast, so a wrong count marks the run as failed.
            state.SkipWithError("wrong row count");
        }
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// Three repetitions with only the aggregates reported supply the median that RatioReporter picks
// out. The part of the name after the slash is the key under which the table finds this variant.
BENCHMARK(InsertCase<FacadeInsert>)
    ->Name("Insert_100k/facade")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(InsertCase<RawInsert>)
    ->Name("Insert_100k/raw_api")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(InsertCase<RawBoundInsert>)
    ->Name("Insert_100k/raw_bound")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(ReadCase<FacadeRead>)
    ->Name("Read_100k/facade")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(ReadCase<RawRead>)
    ->Name("Read_100k/raw_api")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Console output plus a closing table: each case's variants and facade / raw_api.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Of the aggregates only the median is kept. A plain single run also passes.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") {
                continue;
            }
            const std::string name = r.run_name.function_name;
            const auto slash = name.rfind('/');
            // The name is split at its last slash: "Insert_100k/facade" is stored as case
            // "Insert_100k", variant "facade". The time comes in the unit the case was registered
            // with, so every case must use milliseconds for the "ms" in the table to hold.
            Times[name.substr(0, slash)][name.substr(slash + 1)] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-14s %12s %12s %12s %16s\n", "case (median)", "facade", "raw_api", "raw_bound",
                    "facade/raw_api");
        for (const auto& [name, times] : Times) {
            // A variant that did not run yields 0, for instance raw_bound for the read case or
            // anything left out by a filter option. The init capture is there because a structured
            // binding cannot be captured by name in every language version.
            auto at = [&t = times](const char* key) { return t.count(key) ? t.at(key) : 0.0; };
            const double facade = at("facade"), raw = at("raw_api"), bound = at("raw_bound");
            // A zero bound time is printed as a dash, and the ratio is computed only when the raw
            // time is above zero, which avoids a division by zero. The temporary byte array lives
            // until printf has returned.
            std::printf("%-14s %9.0f ms %9.0f ms %9s %s %16.2f\n", name.c_str(), facade, raw,
                        bound > 0 ? QByteArray::number(bound, 'f', 0).constData() : "-",
                        bound > 0 ? "ms" : "  ", raw > 0 ? facade / raw : 0.0);
        }
    }

private:
    // Case name, then variant, then median time. The map is sorted, so the insert line is printed
    // before the read line whatever the order of the runs.
    std::map<std::string, std::map<std::string, double>> Times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Passing the reporter here replaces the default console output. It prints each result as it
    // arrives and the table at the end, so it must outlive this call.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
