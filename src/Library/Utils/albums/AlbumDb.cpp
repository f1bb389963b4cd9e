// The album's row in table albums, in the SQLite and the SQL Server dialect.
#include "Library/Utils/albums/Album.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/objects/LibXML.h"

namespace {

// Forgets the elements of a document that is about to go away.
void ForgetXmlNodes(TCvAlbum& album) {
    // The groups keep plain pointers into a TXML that is a local of the calling method, so each
    // pointer is set back to null before that document is destroyed. Otherwise a later use of
    // XMLNode would read freed memory.
    std::vector<TCvGroup*> groups;
    album.GenerateGroupList(groups);
    for (TCvGroup* g : groups) {
        g->XMLNode = nullptr;
    }
}

} // namespace

// Resolves all fifteen column names to indexes in one go, so that a loop over many rows can pay
// for the name search once and hand the result to the two-argument LoadFromCvQuery. A query that
// leaves out even one of these columns throws here, before any album field is touched.
TAlbumColumns TAlbumColumns::Lookup(TCvQuery& query) {
    return CvGuard("AlbumColumns.Lookup: ", [&] {
        const auto at = [&](const char* name) {
            const int index = query.FieldNdx(QString::fromLatin1(name));
            if (index < 0) {
                throw ECvPlainError("Unable to find field: " + QString::fromLatin1(name));
            }
            return index;
        };
        TAlbumColumns c;
        c.album_id = at("album_id");
        c.parent_node_id = at("parent_node_id");
        c.create_dt = at("create_dt");
        c.album_name = at("album_name");
        c.descr = at("descr");
        c.album_pos = at("album_pos");
        c.auto_publish_mode = at("auto_publish_mode");
        c.sync_mode = at("sync_mode");
        c.sort_order = at("sort_order");
        c.sort_ascending = at("sort_ascending");
        c.mod_dt = at("mod_dt");
        c.is_smart = at("is_smart");
        c.subalbum_xml = at("subalbum_xml");
        c.smart_grp_by = at("smart_grp_by");
        c.filter_id = at("filter_id");
        return c;
    });
}

// Writes the sub-album tree as text by building it in a temporary document, starting from the
// album's all-group. CreateXMLNodes leaves the new element in the group's XMLNode, which is where
// the text is then read from.
QString TCvAlbum::SubAlbumXml() {
    return CvGuard("CvAlbum.SubAlbumXml: ", [&] {
        TXML doc;
        TCvGroup* all = GetAllGroup();
        all->CreateXMLNodes(doc.Root());
        const QString text = all->XMLNode->GetString();
        // Has to follow GetString, because it clears the very kind of pointer that call goes
        // through.
        ForgetXmlNodes(*this);
        return text;
    });
}

// The values stand in exactly the order of the column list, so a new column has to be added at the
// same place in both. For ADO the XML is quoted into the statement; for SQLite a single "?" takes
// its place and RunSqlite binds the text. A plain album stores NULL as its filter_id.
QString TCvAlbum::InsertSql(TCvDB& db, const QString& xml) {
    const bool ado = db.DbType == dbADO;
    const QString sep = QStringLiteral(",");
    return QStringLiteral(
               "insert into albums (album_id, parent_node_id, create_dt, album_name, descr, album_pos,") +
           "is_smart, auto_publish_mode, sync_mode, mod_dt, sort_order, sort_ascending, " +
           "subalbum_xml, smart_grp_by, filter_id)" + " values (" + db.QuotedString(GetAlbumIdStr()) + sep +
           db.QuotedString(GuidToNullString(parent_node_id)) + sep + db.DateForDbSQL(create_dt) + sep +
           db.QuotedString(album_name) + sep + db.QuotedString(descr) + sep + QString::number(album_pos) +
           sep + BoolToDb(is_smart) + sep + QString::number(auto_publish_mode) + sep +
           QString::number(GetSyncMode()) + sep + db.DateForDbSQL(mod_dt) + sep +
           QString::number(sort_order) + sep + BoolToDb(sort_ascending) + sep +
           (ado ? db.QuotedString(xml) + sep : QStringLiteral("?, ")) + QString::number(smart_grp_by) + sep +
           (is_smart ? db.QuotedString(GuidToNullString(FSmartFilter->GetFiltId()))
                     : QStringLiteral("NULL")) +
           ")";
}

// Uses the same split as InsertSql: quoted XML for ADO, one "?" for SQLite. That must stay the
// only placeholder, since RunSqlite binds parameter 1 and nothing else.
QString TCvAlbum::UpdateSql(TCvDB& db, const QString& xml) {
    const bool ado = db.DbType == dbADO;
    QString sql =
        "update albums set album_name=" + db.QuotedString(album_name) +
        ", subalbum_xml=" + (ado ? db.QuotedString(xml) : QStringLiteral("?")) +
        ", parent_node_id=" + db.QuotedString(GuidToNullString(parent_node_id)) +
        ", smart_grp_by=" + QString::number(smart_grp_by) + ", descr=" + db.QuotedString(descr) +
        ", album_pos=" + QString::number(album_pos) + ", create_dt=" + db.DateForDbSQL(create_dt) +
        ", is_smart=" + BoolToDb(is_smart) + ", auto_publish_mode=" + QString::number(auto_publish_mode) +
        ", sync_mode=" + QString::number(GetSyncMode()) + ", mod_dt=" + db.DateForDbSQL(mod_dt) +
        ", sort_order=" + QString::number(sort_order) + ", sort_ascending=" + BoolToDb(sort_ascending);
    sql += is_smart ? ",filter_id = " + db.QuotedString(FSmartFilter->GetFiltIdStr())
                    : QStringLiteral(",filter_id = NULL");
    // A row whose album took another id is found under the id it is stored with, in both
    // dialects, and moved to the new one.
    if (!IsNullGuid(FFormerId) && FFormerId != Id) {
        // With former id A and current id B this gives "album_id = B where album_id = A", so the
        // existing row is renamed. With a null or equal former id the other branch looks the row
        // up under its current id and leaves album_id alone.
        sql += ", album_id = " + db.QuotedString(GetAlbumIdStr()) +
               " where album_id = " + db.QuotedString(GuidToString(FFormerId));
    } else {
        sql += " where album_id = " + db.QuotedString(GetAlbumIdStr());
    }
    return sql;
}

// Prepares the statement, binds the XML as its one parameter, steps it once and finalises it on
// every way out. The label goes in front of each error message, so the text tells an insert from
// an update.
void TCvAlbum::RunSqlite(TCvDB& db, const QString& sql, const QString& xml, const char* label,
                         bool withErrorText) {
    const QString prefix = QString::fromLatin1(label);
    sqlite3_stmt* statement = nullptr;
    int code = 0;
    if (!PrepareSqliteStatement(&db, sql, statement, code)) {
        // A failed preparation never reaches the try block below, so a statement that was still
        // handed back has to be finalised here, before either throw.
        if (statement) {
            db.SQDB->Api().sqlite3_finalize(statement);
        }
        if (code != SQLITE_OK) {
            throw ECvPlainError(prefix + "Could not prepare SQL statement: " + QString::number(code) + "  :" +
                                sql);
        }
        throw ECvPlainError(prefix + "Could not prepare SQL statement" + sql);
    }
    const TSQLite3EntryPoints& api = db.SQDB->Api();
    const QByteArray utf8 = xml.toUtf8(); // lives until the statement is finalised
    try {
        // The length -1 makes SQLite read up to the terminating zero, which QByteArray supplies.
        // SQLITE_STATIC means SQLite keeps the pointer without copying, so utf8 must stay alive
        // and unchanged until the step is done. Empty XML is bound as empty text, not as NULL.
        if (api.sqlite3_bind_text(statement, 1, utf8.constData(), -1, SQLITE_STATIC) != 0) {
            throw ECvPlainError(prefix + "Error binding blob to database: " + sql);
        }
        // An insert or update returns no rows, so SQLITE_DONE is the one result that means
        // success.
        if (api.sqlite3_step(statement) != SQLITE_DONE) {
            QString text = prefix + "Error executing SQL statement: " + sql;
            if (withErrorText) {
                // The message is fetched before the catch block finalises the statement, as
                // further SQLite calls may replace it.
                text += "\r\n" + QString::fromUtf8(api.sqlite3_errmsg(db.SQDB->Handle));
            }
            throw ECvPlainError(text);
        }
    } catch (...) {
        api.sqlite3_finalize(statement);
        throw;
    }
    api.sqlite3_finalize(statement);
}

// Serialises the sub-albums once and passes the same text to the SQL builder and the runner; each
// dialect uses it in just one of the two.
void TCvAlbum::WriteRow(TCvDB& db, bool insert) {
    const QString xml = SubAlbumXml();
    const QString sql = insert ? InsertSql(db, xml) : UpdateSql(db, xml);
    if (db.DbType == dbADO) {
        db.ExecSQL(sql);
    } else {
        // Only the insert's error names the connection's own error text.
        RunSqlite(db, sql, xml, insert ? "AlbumInsert: " : "AlbumUpdate: ", insert);
    }
    // Reached only when the write did not throw, so a failed write never counts as a written row.
    RowWritten();
}

void TCvAlbum::InsertIntoDb(TCvDB& db) {
    CvGuard("CvAlbum.InsertIntoDb: ", [&] { WriteRow(db, true); });
}

void TCvAlbum::UpdateInDb(TCvDB& db) {
    CvGuard("CvAlbum.UpdateInDb: ", [&] { WriteRow(db, false); });
}

QString TCvAlbum::GetSQLDelete() {
    return "delete from albums where album_id = " + ::QuotedString(GetAlbumIdStr());
}

// Suits a single row; it repeats the column search on every call.
void TCvAlbum::LoadFromCvQuery(TCvQuery& query) {
    LoadFromCvQuery(query, TAlbumColumns::Lookup(query));
}

void TCvAlbum::LoadFromCvQuery(TCvQuery& query, const TAlbumColumns& c) {
    CvGuard("CvAlbum.LoadFromCvQuery: ", [&] {
        const auto field = [&](int index) { return query.GetCvField(index); };
        SetAlbumIdStr(field(c.album_id)->GetAsString());
        parent_node_id = ParseGuid(field(c.parent_node_id)->GetAsString());
        create_dt = field(c.create_dt)->GetAsDateTime();
        album_name = field(c.album_name)->GetAsString();
        descr = field(c.descr)->GetAsString();
        album_pos = field(c.album_pos)->GetAsInteger();
        // The cast keeps the low eight bits, so a stored 256 would come back as 0.
        auto_publish_mode = quint8(field(c.auto_publish_mode)->GetAsInteger());
        sync_mode = quint8(field(c.sync_mode)->GetAsInteger());
        sort_order = TPictAttrType(field(c.sort_order)->GetAsInteger());
        // Only a stored 1 reads as true; any other number is false.
        sort_ascending = field(c.sort_ascending)->GetAsInteger() == 1;
        mod_dt = field(c.mod_dt)->GetAsDateTime();
        is_smart = field(c.is_smart)->GetAsInteger() == 1;
        smart_grp_by = TPictAttrType(field(c.smart_grp_by)->GetAsInteger());
        // Depends on is_smart having been read just above. A plain album's filter_id is ignored,
        // and for a smart album the row supplies only the filter's GUID.
        if (is_smart) {
            FSmartFilter->SetFiltId(ParseGuid(field(c.filter_id)->GetAsString()));
        }
        const QString xml = field(c.subalbum_xml)->GetAsString();
        // With empty text the groups are not touched. Otherwise they are built from a document
        // that lives only in this block, hence the clearing of their element pointers before it
        // ends.
        if (!xml.isEmpty()) {
            TXML doc;
            doc.SetString(xml);
            AddRootGroupFromXML(*doc.Root());
            ForgetXmlNodes(*this);
        }
        // These resets come last so that the assignments above do not count as edits: the album
        // now matches its row. A former id left over here could send the next UpdateSql to the
        // wrong row.
        ClearGuid(FFormerId);
        NeedsInsert = false;
        TRecordBase::SetModified(false);
    });
}
