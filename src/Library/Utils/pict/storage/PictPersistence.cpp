// The picture record's row in table pictures and its thumbnail row in table thumbnails.
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/pict/PictInternal.h"

#include <limits>

namespace {

// Text sizes of the SQL Server columns; longer texts are cut there, which the log hears of.
struct TColumnSize {
    const char* Column;
    int Size;
};

// QString::number ignores the locale, so the digits come without grouping signs and can stand
// unquoted in a statement.
QString Num(qint64 value) {
    return QString::number(value);
}

// Takes 64 bits so that the range is tested before any narrowing. Both ends fit: 2147483647 gives
// true, 2147483648 gives false.
bool FitsSqlServerInt(qint64 value) {
    return value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
}

// The stored (relative) name keeps "\" between folders, as every library has stored it.
QString StoredRelativeName(const TPict& pict) {
    return OsPathToStoredPath(pict.ComputeFilenameWithoutPicDir());
}

// Column filesize is int on SQL Server: a size of 2 GiB or more would fail the statement or be
// cut to NULL without a word. It is written as NULL, and the log says so.
QString SqlServerFilesize(const TPict& pict, const TCvDB* db) {
    const qint64 size = pict.Data.filesize;
    if (FitsSqlServerInt(size)) {
        return Num(size);
    }
    // UpdateAssignments may pass a null db. The column still gets NULL then; only the log entry is
    // left out.
    if (db) {
        db->AddToSaveLog("Warning: file size " + Num(size) + " of " + pict.FileName() +
                         " does not fit the SQL Server column filesize (int); written as NULL");
    }
    return QStringLiteral("NULL");
}

// Does work only for a SQL Server connection; a null db or another database type returns at once.
// Both statement builders call it before they put the texts into SQL.
void CheckSqlServerSizes(const TPict& pict, const TCvDB* db) {
    if (!db || db->DbType != dbADO) {
        return;
    }
    // Holds pointers into the record, not copies, so the array is good only while pict lives and
    // is unchanged, which the loop below keeps to.
    const std::pair<const char*, const QString*> texts[] = {{"caption", &pict.caption},
                                                            {"author", &pict.author},
                                                            {"comment", &pict.comment},
                                                            {"copyright", &pict.copyright},
                                                            {"camera_make", &pict.camera_make},
                                                            {"camera_model", &pict.camera_model},
                                                            {"orig_filename", &pict.GetOrigFilename()}};
    // Paired with texts by position: index 2 is comment with 4000, index 6 is orig_filename with
    // 255. A text added above needs its size at the same place here, since the loop runs over the
    // length of texts.
    const int sizes[] = {4000, 255, 4000, 4000, 255, 255, 255};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        db->CheckColumnSize(QString::fromLatin1(texts[i].first), *texts[i].second, sizes[i]);
    }
    // The stored file name and the keyword text are computed on request and have no member to
    // point at, so they are checked outside the loop.
    db->CheckColumnSize(QStringLiteral("filename"), StoredRelativeName(pict), 255);
    db->CheckColumnSize(QStringLiteral("keywords"), pict.KeywordsAsString(), 4000);
}

} // namespace

// ---- Statements -------------------------------------------------------------------------------------

QString TPict::GetSQLInsert(TCvDB& db) {
    // Builds the complete insert with one parameter, the metadata blob. An empty result means the
    // record is not to be stored yet, and SaveToDb then returns false without touching the
    // record's flags.
    return CvGuard("Pict.GetSQLInsert: ", [&] {
        // A record with neither a picture folder id nor a parse date is held back; either one of
        // them is enough to let it through.
        if (picdir_id.isEmpty() && !(Data.parsed_dt > 0)) {
            return QString();
        }
        const bool ado = db.DbType == dbADO;
        // Quoting and date format are left to the connection, so the same list of values serves
        // both database types. Only filesize needs a choice of its own below.
        const auto Q = [&](const QString& text) { return db.QuotedString(text); };
        const auto D = [&](TDateTime date) { return db.DateForDbSQL(date); };
        CheckSqlServerSizes(*this, &db);
        // The order must match the column list in the statement below one for one, as nothing ties
        // a value to its column but its position. A new column needs an entry at the same place in
        // both lists.
        const QStringList values = {Q(GetIdStr()),
                                    Q(picdir_id),
                                    Q(StoredRelativeName(*this)),
                                    Q(FOrigFilename),
                                    ado ? SqlServerFilesize(*this, &db) : Num(Data.filesize),
                                    BoolToDb(Data.deleted != 0),
                                    D(Data.filedate),
                                    Num(Data.height),
                                    Num(Data.width),
                                    Num(Data.published),
                                    Num(Data.bits_per_pixel),
                                    Num(GetCrc()),
                                    Num(precrc),
                                    D(Data.pict_date),
                                    Num(Data.date_accuracy),
                                    D(Data.mod_dt),
                                    D(Data.file_create_dt),
                                    Num(Data.pic_format),
                                    D(Data.parsed_dt),
                                    Q(FAlbumIds.AsCommaList()),
                                    Q(GetAlbumIdSeqList()),
                                    USAFloatToStr(gps_latitude),
                                    USAFloatToStr(gps_longitude),
                                    USAFloatToStr(gps_altitude),
                                    Num(gps_zoom),
                                    Q(camera_make),
                                    Q(camera_model),
                                    BoolToDb(rebuild_sw),
                                    Q(FUserGrps.AsCommaList()),
                                    Q(KeywordsAsString()),
                                    Q(caption),
                                    Q(IsNullGuid(batch_id) ? QString() : GuidToString(batch_id)),
                                    Q(comment),
                                    Q(copyright),
                                    Q(author),
                                    BoolToDb(hidden),
                                    Num(GetRating()),
                                    Num(GetOrientation()),
                                    BoolToDb(IsNew()),
                                    Num(Data.web_compression),
                                    Num(Data.web_reduce),
                                    USAFloatToStr(double(Data.video_frame)),
                                    Q(FArchiveIds.AsCommaList()),
                                    BoolToDb(exif_upd_req),
                                    D(exif_save_dt),
                                    Num(image_crc),
                                    QStringLiteral("?")};
        // The last value is the bare "?" for metadata, which SaveToDb fills from the metadata
        // stream. The column a_seq is not written here, although Lookup demands it when rows are
        // read.
        return QStringLiteral(
                   "insert into pictures (picture_id, picdir_id, filename, orig_filename, filesize, "
                   "deleted, filedate,height, width, published, bits_per_pixel, cur_crc, src_crc, "
                   "pict_date, date_accuracy,mod_dt, file_create_dt, pic_format, parsed_dt, album_ids, "
                   "album_seq,gps_latitude, gps_longitude, gps_altitude, gps_zoom, camera_make, "
                   "camera_model, rebuild_sw,subalbum_ids, keywords, caption, batch_id, comment, "
                   "copyright, author, hidden, rating, orientation, new_flag,web_compression, "
                   "web_reduce, video_frame, archive_ids, exif_upd_req, exif_save_dt, image_crc, "
                   "metadata)") +
               QStringLiteral(" values (") + values.join(u',') + u')';
    });
}

// The SQL Server form gets the connection for its size checks and log entries; the SQLite form
// needs none.
QString TPict::GetSQLUpdate(TCvDB& db) {
    return db.DbType == dbADO ? GetSQLUpdateAdo(&db) : GetSQLUpdateSqlite();
}

// A null db is allowed: the statement comes out the same, but without size checks and without a
// warning about the file size.
QString TPict::GetSQLUpdateAdo(const TCvDB* db) {
    return CvGuard("Pict.GetSQLUpdateAdo: ", [&] {
        CheckSqlServerSizes(*this, db);
        // KeyClause has to follow the last assignment directly, because it may begin with a comma
        // and one more assignment.
        return UpdateAssignments(true, db) + KeyClause();
    });
}

QString TPict::GetSQLUpdateSqlite() {
    return CvGuard("Pict.GetSQLUpdate: ", [&] { return UpdateAssignments(false, nullptr) + KeyClause(); });
}

// Builds the "set" part shared by both databases. The flag ado picks the quoting, the null forms
// and the filesize rule, while db serves only for logging and may be null. The result has no where
// clause, so it must not be run without KeyClause behind it, or it would change all rows.
QString TPict::UpdateAssignments(bool ado, const TCvDB* db) {
    // Free functions are used here, not the connection's own methods as in the insert, since db
    // may be null.
    const auto Q = [ado](const QString& text) { return ado ? QuotedNullNString(text) : QuotedString(text); };
    const auto D = [ado](TDateTime date) { return ado ? QuotedNullDateTime(date) : DateForDbSQL(date); };
    QString sql;
    // Room for the fixed text and usual values in one allocation; longer texts simply make the
    // string grow.
    sql.reserve(1400);
    sql += QStringLiteral("update pictures set caption=") + Q(caption);
    sql += QStringLiteral(", filename=") + Q(StoredRelativeName(*this));
    sql += QStringLiteral(", picdir_id=") + Q(picdir_id);
    sql += QStringLiteral(", orig_filename=") + Q(FOrigFilename);
    sql += QStringLiteral(", filesize=") + (ado ? SqlServerFilesize(*this, db) : Num(Data.filesize));
    sql += QStringLiteral(", deleted=") + BoolToDb(Data.deleted != 0);
    sql += QStringLiteral(", published=") + Num(Data.published);
    sql += QStringLiteral(", filedate=") + D(Data.filedate);
    sql += QStringLiteral(", height=") + Num(Data.height);
    sql += QStringLiteral(", width=") + Num(Data.width);
    sql += QStringLiteral(", bits_per_pixel=") + Num(Data.bits_per_pixel);
    sql += QStringLiteral(", cur_crc=") + Num(GetCrc());
    sql += QStringLiteral(", src_crc=") + Num(precrc);
    sql += QStringLiteral(", pict_date=") + D(Data.pict_date);
    sql += QStringLiteral(", date_accuracy=") + Num(Data.date_accuracy);
    sql += QStringLiteral(", pic_format=") + Num(Data.pic_format);
    sql += QStringLiteral(", parsed_dt=") + D(Data.parsed_dt);
    sql += QStringLiteral(", author=") + Q(author);
    sql += QStringLiteral(", hidden=") + BoolToDb(hidden);
    sql += QStringLiteral(", keywords=") + Q(KeywordsAsString());
    sql += QStringLiteral(", comment=") + Q(comment);
    sql += QStringLiteral(", copyright=") + Q(copyright);
    if (ado) {
        // The null batch goes as the null GUID's text, which the column takes.
        sql += QStringLiteral(", batch_id =") + QuotedNullNString(GuidToString(batch_id));
    } else if (IsNullGuid(batch_id)) {
        // Having no batch is stored as empty text here, not as the null GUID's text; the insert
        // passes an empty text for it as well.
        sql += QStringLiteral(", batch_id = ''");
    } else {
        sql += QStringLiteral(", batch_id =") + QuotedString(GuidToString(batch_id));
    }
    sql += QStringLiteral(", orientation=") + Num(GetOrientation());
    sql += QStringLiteral(", album_ids= ") + Q(FAlbumIds.AsCommaList());
    sql += QStringLiteral(", album_seq= ") + Q(GetAlbumIdSeqList());
    // The four GPS columns are set together or emptied together. Leaving them out when the record
    // has no location would keep old coordinates in the row after a location was removed.
    if (HasGPSLocation()) {
        sql += QStringLiteral(", gps_latitude=") + USAFloatToStr(gps_latitude);
        sql += QStringLiteral(", gps_longitude=") + USAFloatToStr(gps_longitude);
        sql += QStringLiteral(", gps_altitude=") + USAFloatToStr(gps_altitude);
        sql += QStringLiteral(", gps_zoom=") + Num(gps_zoom);
    } else if (ado) {
        sql += QStringLiteral(",gps_latitude=NULL,gps_longitude=NULL,gps_altitude=NULL,gps_zoom=NULL");
    } else {
        // Single quotes: double-quoted strings are identifiers to SQLite builds without DQS.
        sql += QStringLiteral(",gps_latitude='',gps_longitude='',gps_altitude='',gps_zoom=''");
    }
    sql += QStringLiteral(", camera_make=") + Q(camera_make);
    sql += QStringLiteral(", camera_model=") + Q(camera_model);
    sql += QStringLiteral(", rebuild_sw= ") + BoolToDb(rebuild_sw);
    sql += QStringLiteral(", subalbum_ids=") + Q(FUserGrps.AsCommaList());
    sql += QStringLiteral(", archive_ids=") + Q(FArchiveIds.AsCommaList());
    sql += QStringLiteral(", rating=") + Num(GetRating());
    sql += QStringLiteral(", new_flag=") + BoolToDb(IsNew());
    sql += QStringLiteral(", mod_dt=") + D(Data.mod_dt);
    sql += QStringLiteral(", file_create_dt=") + D(Data.file_create_dt);
    sql += QStringLiteral(", exif_upd_req=") + BoolToDb(exif_upd_req);
    sql += QStringLiteral(", web_compression=") + Num(Data.web_compression);
    sql += QStringLiteral(", web_reduce=") + Num(Data.web_reduce);
    sql += QStringLiteral(", video_frame=") + USAFloatToStr(double(Data.video_frame));
    sql += QStringLiteral(", exif_save_dt=") + D(exif_save_dt);
    sql += QStringLiteral(", image_crc=") + Num(image_crc);
    // The statement's only parameter, as in the insert, so SaveToDb can run either one with the
    // same stream.
    sql += QStringLiteral(", metadata=?");
    return sql;
}

// Finds the row under the id it was stored with. If the row is stored as A and the record is now
// B, the result is ", picture_id = 'B' where picture_id = 'A'", which renames the row in the same
// update. With no stored id, or an unchanged one, only the where clause is returned.
QString TPict::KeyClause() const {
    const QString id = QuotedString(GetIdStr());
    if (IsNullGuid(FStoredId) || FStoredId == Data.picture_id) {
        return QStringLiteral(" where picture_id = ") + id;
    }
    return QStringLiteral(", picture_id = ") + id + QStringLiteral(" where picture_id = ") +
           QuotedString(GuidToString(FStoredId));
}

QString TPict::GetSQLDelete() {
    return QStringLiteral("delete from pictures where picture_id = ") + QuotedString(GetIdStr());
}

// Removes the row in pictures only; the picture's row in thumbnails is not touched here.
void TPict::DeleteFromDb(TCvDB& db) {
    CvGuard("Unable to delete picture from DB: ", [&] {
        const QString sql = GetSQLDelete();
        if (!sql.isEmpty()) {
            db.ExecSQL(sql);
        }
    });
}

// Returns true only after a statement has run. False means a read-only database, an unchanged
// record or an insert that was held back; a failing statement raises instead. When write is given,
// it receives the SQL and the metadata stream and runs in place of db.ExecSQL.
bool TPict::SaveToDb(TCvDB& db, const TPictRowWrite& write) {
    if (db.ReadOnly) {
        return false;
    }
    // NeedsInsert goes first: a new record is inserted even when it is not marked modified. An
    // existing record without changes yields an empty text and ends below.
    const QString sql = NeedsInsert ? GetSQLInsert(db) : (GetModified() ? GetSQLUpdate(db) : QString());
    if (sql.isEmpty()) {
        return false;
    }
    // Runs after success and after failure alike. After an exception the record therefore counts
    // as unmodified and no longer new, and the caller learns of the failure from the exception
    // alone.
    const auto cleanUp = [this] {
        FreeMetadataStream();
        // The qualified name calls the base class version directly and passes by any override in
        // TPict.
        TRecordBase::SetModified(false);
        NeedsInsert = false;
    };
    try {
        // GetMetadataStream rebuilds the blob on both paths. If the metadata was deferred, this
        // first reads it from the old row, so the update writes the same lines back instead of
        // emptying the column. That read uses FStoredId, which is why the stored id is moved on
        // only after the statement has succeeded.
        if (write) {
            write(sql, GetMetadataStream());
        } else {
            db.ExecSQL(sql, GetMetadataStream());
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    // The row now lives under picture_id; later updates must look for it there.
    SetStoredIdToCurrent();
    cleanUp();
    return true;
}

// ---- Loading a row ---------------------------------------------------------------------------------

QString TPictColumns::DeferredSelect(const QString& clause) {
    // typeof(metadata) returns a short word in place of the blob, which keeps the rows small, and
    // the alias lets Lookup find the column under its usual name. Load such rows with
    // DeferMetadata set; otherwise ReadMetadataColumn meets text where it wants a blob and loads
    // no lines. The clause is appended as given, so it must bring its own "where" or "order by".
    return QStringLiteral(
               "select picture_id, picdir_id, filename, filesize, caption, keywords, rating, height, width, "
               "hidden, "
               "bits_per_pixel, pict_date, filedate, file_create_dt, orig_filename, album_ids, album_seq, "
               "subalbum_ids, comment, copyright, author, deleted, published, a_seq, cur_crc, src_crc, "
               "date_accuracy, batch_id, mod_dt, pic_format, parsed_dt, orientation, exif_upd_req, new_flag, "
               "gps_latitude, gps_longitude, gps_altitude, gps_zoom, camera_make, camera_model, rebuild_sw, "
               "web_compression, web_reduce, video_frame, archive_ids, exif_save_dt, typeof(metadata) as "
               "metadata, "
               "image_crc from pictures ") +
           clause;
}

namespace {

// Whether a row holds a metadata blob: the blob itself, or the text typeof() gave for it.
bool StoredMetadataPresent(TCvQuery& query, const TCvField& field) {
    // The type is asked of SQLite directly, so a real blob column is judged without copying its
    // bytes.
    if (field.DbType == dbSQLite && field.SQField && query.Database && query.Database->SQDB) {
        const TSQLite3EntryPoints& api = query.Database->SQDB->Api();
        switch (api.sqlite3_column_type(field.SQField->Statement, field.SQField->ColumnIndex)) {
        case SQLITE_NULL:
            return false;
        case SQLITE_TEXT:
            // For a NULL column typeof() gives the text "null", not NULL, so a row without
            // metadata arrives here as text. The word "blob" gives true.
            return field.GetAsString() != QLatin1StringView("null");
        default:
            return true;
        }
    }
    // Other databases are not read with typeof(), so a plain null test decides.
    return !field.IsNull();
}

} // namespace

// Turns the column names into indexes once, so that a loop over many rows needs no name search per
// field. The order of the columns is free and extra ones do no harm, but the first name not found
// raises. The result fits only row sets with the same columns in the same order.
TPictColumns TPictColumns::Lookup(TCvQuery& query, bool deferMetadata) {
    TPictColumns c{};
    c.DeferMetadata = deferMetadata;
    const auto find = [&](int& index, const char* name) {
        index = query.FieldNdx(QString::fromLatin1(name));
        if (index < 0) {
            throw ECvPlainError("Unable to find field: " + QString::fromLatin1(name));
        }
    };
// One word serves as member name and, turned into text, as column name, so the two must be spelled
// alike. A new column needs the struct member, a line here and a place in DeferredSelect.
#define PICT_COLUMN(name) find(c.name, #name)
    PICT_COLUMN(picture_id);
    PICT_COLUMN(picdir_id);
    PICT_COLUMN(filename);
    PICT_COLUMN(orig_filename);
    PICT_COLUMN(filesize);
    PICT_COLUMN(deleted);
    PICT_COLUMN(filedate);
    PICT_COLUMN(height);
    PICT_COLUMN(width);
    PICT_COLUMN(published);
    PICT_COLUMN(a_seq);
    PICT_COLUMN(bits_per_pixel);
    PICT_COLUMN(cur_crc);
    PICT_COLUMN(src_crc);
    PICT_COLUMN(pict_date);
    PICT_COLUMN(date_accuracy);
    PICT_COLUMN(mod_dt);
    PICT_COLUMN(exif_save_dt);
    PICT_COLUMN(file_create_dt);
    PICT_COLUMN(pic_format);
    PICT_COLUMN(parsed_dt);
    PICT_COLUMN(album_ids);
    PICT_COLUMN(album_seq);
    PICT_COLUMN(subalbum_ids);
    PICT_COLUMN(keywords);
    PICT_COLUMN(caption);
    PICT_COLUMN(batch_id);
    PICT_COLUMN(comment);
    PICT_COLUMN(copyright);
    PICT_COLUMN(author);
    PICT_COLUMN(hidden);
    PICT_COLUMN(rating);
    PICT_COLUMN(orientation);
    PICT_COLUMN(new_flag);
    PICT_COLUMN(web_compression);
    PICT_COLUMN(web_reduce);
    PICT_COLUMN(video_frame);
    PICT_COLUMN(exif_upd_req);
    PICT_COLUMN(archive_ids);
    PICT_COLUMN(gps_latitude);
    PICT_COLUMN(gps_altitude);
    PICT_COLUMN(gps_longitude);
    PICT_COLUMN(gps_zoom);
    PICT_COLUMN(camera_make);
    PICT_COLUMN(camera_model);
    PICT_COLUMN(rebuild_sw);
    PICT_COLUMN(metadata);
    PICT_COLUMN(image_crc);
#undef PICT_COLUMN
    return c;
}

// Looks up the columns anew for one row. A loop over many rows should call Lookup once and use the
// other overload.
void TPict::LoadFromCvQuery(TCvQuery& query) {
    CvGuard("Error loading picture record: ", [&] { LoadFromCvQuery(query, TPictColumns::Lookup(query)); });
}

void TPict::LoadFromCvQuery(TCvQuery& query, const TPictColumns& c) {
    CvGuard("Error loading picture record: ", [&] {
        query.FieldCount(); // makes the field objects of the open row set
        // The index is used without a check, so c must come from a Lookup on a row set with these
        // columns.
        const auto F = [&](int index) -> const TCvField& { return *query.Fields[std::size_t(index)]; };
        const auto text = [&](int index) { return F(index).GetAsString(); };
        const auto integer = [&](int index) { return F(index).GetAsInteger(); };
        const auto date = [&](int index) { return F(index).GetAsDateTime(); };

        SetUniqueId(text(c.picture_id));
        picdir_id = PictDetail::Shared(text(c.picdir_id));
        QString name = text(c.filename);
        SetFileName(name.replace(u'\\', u'/')); // the stored form keeps "\" between folders
        SetOrigFilename(text(c.orig_filename));
        SetFilesize(F(c.filesize).GetAsInt64());
        // Only a stored 1 counts as set; any other number reads as false. The other flags below
        // follow the same rule.
        Data.deleted = integer(c.deleted) == 1;
        Data.filedate = date(c.filedate);
        Data.height = integer(c.height);
        Data.width = integer(c.width);
        Data.bits_per_pixel = quint8(integer(c.bits_per_pixel));
        SetCrc(integer(c.cur_crc));
        image_crc = integer(c.image_crc);
        precrc = integer(c.src_crc);
        Data.pict_date = date(c.pict_date);
        Data.date_accuracy = quint8(integer(c.date_accuracy));
        Data.mod_dt = date(c.mod_dt);
        // Held aside because setters called further down may stamp a new modification date; it is
        // put back just before the record is marked unmodified.
        const TDateTime storedModDt = Data.mod_dt;
        exif_save_dt = date(c.exif_save_dt);
        Data.file_create_dt = date(c.file_create_dt);
        Data.pic_format = quint8(integer(c.pic_format));
        Data.parsed_dt = date(c.parsed_dt);
        PictDetail::AppendStoredGuidList(FAlbumIds, text(c.album_ids));
        SetAlbumIdSeqList(text(c.album_seq));
        // Texts most records share keep one copy each.
        camera_make = PictDetail::Shared(text(c.camera_make));
        camera_model = PictDetail::Shared(text(c.camera_model));
        gps_latitude = F(c.gps_latitude).GetAsFloat();
        gps_longitude = F(c.gps_longitude).GetAsFloat();
        gps_altitude = F(c.gps_altitude).GetAsFloat();
        gps_zoom = integer(c.gps_zoom);
        rebuild_sw = integer(c.rebuild_sw) == 1;
        PictDetail::AppendStoredGuidList(FUserGrps, text(c.subalbum_ids));
        // Straight into the list: the setter's stamps would be undone below anyway.
        FKeywordList = PictDetail::SharedKeywordList(text(c.keywords));
        caption = text(c.caption);
        batch_id = ParseGuid(text(c.batch_id));
        comment = text(c.comment);
        copyright = text(c.copyright);
        author = PictDetail::Shared(text(c.author));
        hidden = integer(c.hidden) == 1;
        // The rating sits in bits 1 to 3, so 0x0E is cleared first. With flags 0x01 and rating 5,
        // 5 << 1 is 0x0A and the result is 0x0B. Bits of a rating above 7 would spill into the
        // upper half, which the next line overwrites, so the two lines must keep their order.
        Data.pflags = quint8((Data.pflags & ~0x0E) | (integer(c.rating) << 1));
        // The orientation fills the upper four bits and the lower four stay. Orientation 6 turns
        // 0x0B into 0x6B.
        Data.pflags = quint8((Data.pflags & 0x0F) | ((integer(c.orientation) & 15) << 4));
        SetNewFlag(integer(c.new_flag) == 1);
        Data.web_compression = integer(c.web_compression);
        Data.web_reduce = quint8(integer(c.web_reduce));
        Data.video_frame = float(F(c.video_frame).GetAsFloat());
        PictDetail::AppendStoredGuidList(FArchiveIds, text(c.archive_ids));
        Data.published = quint8(integer(c.published));
        exif_upd_req = integer(c.exif_upd_req) == 1;
        if (c.DeferMetadata) {
            // Must come before the flag is set, because ClearMetaData also resets
            // FMetadataDeferred.
            ClearMetaData();
            FMetadataDeferred = StoredMetadataPresent(query, F(c.metadata));
        } else {
            ReadMetadataColumn(query, F(c.metadata));
        }
        // The date goes back first, then the flags: loading must leave a record that SaveToDb sees
        // as stored and unchanged.
        Data.mod_dt = storedModDt;
        SetModified(false);
        NeedsInsert = false;
    });
}

// The blob straight from SQLite's row into the record's blob store: a copy in between would be
// one more large block per row.
void TPict::ReadMetadataColumn(TCvQuery& query, const TCvField& field) {
    if (field.IsNull()) {
        return;
    }
    if (field.DbType == dbSQLite && field.SQField && query.Database && query.Database->SQDB) {
        const TSQLite3EntryPoints& api = query.Database->SQDB->Api();
        sqlite3_stmt* statement = field.SQField->Statement;
        const int column = field.SQField->ColumnIndex;
        // A value of another type, such as the word typeof() gives, is no blob and is passed over.
        if (api.sqlite3_column_type(statement, column) != SQLITE_BLOB) {
            return;
        }
        // The pointer belongs to SQLite and holds only until the statement moves on;
        // LoadMetadataFromBytes copies the bytes before it returns. An empty blob gives zero
        // bytes, which fails the check of the three counts and leaves the record without lines.
        const void* data = api.sqlite3_column_blob(statement, column);
        LoadMetadataFromBytes(static_cast<const char*>(data), api.sqlite3_column_bytes(statement, column));
        return;
    }
    LoadMetadataFromBytes(field.GetBlobBytes());
}

// Fetches metadata that LoadFromCvQuery left in the database. The list getters, MetadataBlob and
// CopyMetadataFrom call it first, so they never work on a deferred record; once the flag is down
// it returns at once.
void TPict::EnsureMetadata() const {
    if (!FMetadataDeferred) {
        return;
    }
    CvGuard("TPict.LoadMetadataFromDb: ", [&] {
        // Only the owner knows the database, so a deferred record without an owner raises here.
        // The flag stays set, and a later call tries again.
        TCvDB* db = FOwner ? FOwner->StoredMetadataDb() : nullptr;
        if (!db) {
            throw ECvPlainError(QStringLiteral("the metadata was left in a database that is not known"));
        }
        // After an id change that is not saved yet, the row still lies under the old id. The
        // current id is used only when no stored id is known.
        const TGUID key = IsNullGuid(FStoredId) ? Data.picture_id : FStoredId;
        TCvQuery query(db);
        query.GetSQL() << QStringLiteral("select metadata from pictures where picture_id = ") +
                              QuotedString(GuidToNullString(key));
        query.Open();
        // The record is the same object; only its lazily read parts change.
        auto* self = const_cast<TPict*>(this);
        // Comes after Open, so a failing query leaves the record deferred. It also drops the flag
        // and any old lines: if the row is gone or its column is NULL, nothing more is read and
        // the record ends up with no metadata.
        self->ClearMetaData();
        if (!query.Eof()) {
            self->ReadMetadataColumn(query, *query.GetCvField(0));
        }
        query.Close();
    });
}

// ---- Thumbnails ---------------------------------------------------------------------------------

void TPict::SaveThumbnailToDb(TCvDB& thumbDb) {
    // Writes only a thumbnail that is loaded and has changed since; otherwise the database is not
    // asked at all.
    if (!FThumbnailChanged || !HasThumbnailLoaded()) {
        return;
    }
    try {
        const QString id = QuotedString(GetIdStr());
        bool found = false;
        {
            // The inner block destroys this query before the write below begins, so no read is
            // left open on the table.
            TCvQuery query(&thumbDb);
            query.GetSQL() << QStringLiteral("select picture_id from thumbnails where picture_id = ") + id;
            query.Open();
            found = !query.Eof();
            query.Close();
        }
        const QString sql =
            found ? QStringLiteral("update thumbnails set thumbnail = ? where picture_id = ") + id
                  : QStringLiteral("insert into thumbnails (picture_id, thumbnail) values (") + id +
                        QStringLiteral(", ?)");
        // Cleared after the lookup but before the write. An error in the lookup leaves the flag
        // set and the next call tries again; an error in the write does not.
        FThumbnailChanged = false;
        TCvQuery query(&thumbDb);
        thumbDb.UpdateBlob(sql, query, *FThumbnailStream);
    } catch (const std::exception&) {
        // The thumbnail is written again when it changes next.
    }
}

void TPict::LoadThumbnailFromDb(TCvDB& thumbDb) {
    CvGuard("Pict.LoadThumbnailFromDb: ", [&] {
        TCvQuery query(&thumbDb);
        query.GetSQL() << QStringLiteral("select thumbnail from thumbnails where picture_id = ") +
                              QuotedString(GetIdStr());
        query.Open();
        LoadThumbnailFromQry(query);
        query.Close();
    });
}

// Expects the thumbnail in the first column and reads the current row only. The caller opens and
// closes the query.
void TPict::LoadThumbnailFromQry(TCvQuery& query) {
    CvGuard("Pict.LoadThumbnailFromQry: ", [&] {
        if (query.Eof()) {
            // No row exists. With a known width or height the thumbnail is requested anew; without
            // either, the record is only marked modified.
            if (Data.width > 0 || Data.height > 0) {
                ForceRegenThumbnail();
            } else {
                MarkModified();
            }
        } else if (TCvField* field = query.GetCvField(0); field && !field->IsNull()) {
            // Reached only for a value that is not NULL; a NULL thumbnail leaves the stream as it
            // is, yet the record counts as loaded below.
            PictDetail::SetBufferBytes(GetThumbnailStream(), field->GetBlobBytes());
        }
        // Set even when there was no row. The changed flag goes down because the bytes just came
        // from the database, so SaveThumbnailToDb does not write them back.
        FThumbnailLoaded = true;
        FThumbnailChanged = false;
    });
}

// Does no image work itself. It sets the rebuild flag and marks the record modified, so that the
// next SaveToDb stores the request in column rebuild_sw, from where a later load reads it back.
void TPict::ForceRegenThumbnail() {
    CvGuard("Pict.ForceRegenThumbnail: ", [&] {
        rebuild_sw = true;
        MarkModified();
    });
}
