/*
 * Loads and inserts single rows of table batches and words a batch for display. LoadFromQuery and
 * AddToDb carry the same four columns, so a new column has to go into both.
 */
#include "Library/Utils/library/PictureBatch.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"

void TPictureBatch::LoadFromQuery(TCvQuery& query) {
    CvGuard("PictureBatch.LoadFromQuery: ", [&] {
        batch_id = ParseGuid(query.FieldByName(QStringLiteral("batch_id"))->GetAsString());
        batch_type = query.FieldByName(QStringLiteral("batch_type"))->GetAsString();
        batch_dt = query.FieldByName(QStringLiteral("batch_dt"))->GetAsDateTime();
        source = query.FieldByName(QStringLiteral("source"))->GetAsString();
    });
}

void TPictureBatch::AddToDb(TCvDB* db) const {
    CvGuard("PictureBatch.AddToDb: ", [&] {
        db->ExecSQL(QStringLiteral("insert into batches (batch_id, batch_type, batch_dt, source) values (") +
                    db->QuotedString(GuidToString(batch_id)) + u',' + db->QuotedString(batch_type) + u',' +
                    db->DateForDbSQL(batch_dt) + u',' + db->QuotedString(source) + u')');
    });
}

// With an empty source the type stands in the parentheses, so a TWAIN batch without a source ends
// in "(TWAIN)". Date and time both follow the locale settings fetched once here.
QString TPictureBatch::Caption() const {
    return CvGuard("PictureBatch.Caption: ", [&] {
        const TFormatSettings settings = LocaleFormatSettings();
        return DateToStr(batch_dt, settings) + u' ' +
               FormatDateTime(settings.ShortTimeFormat, batch_dt, settings) + QStringLiteral(" (") +
               (source.isEmpty() ? batch_type : source) + u')';
    });
}

bool TPictureBatch::IsDeviceBatch() const {
    // Upper-casing first makes "wia" count like "WIA"; a type outside these four, an empty one
    // included, is no device batch.
    const QString type = batch_type.toUpper();
    return type == u"WIA" || type == u"REMDRIVE" || type == u"TWAIN" || type == u"REMOTE";
}
