/*
 * Checks a picture batch from row to display: it is inserted and loaded again through SQLite, its
 * insert text is compared for ADO, and its caption and device type test are tried on several
 * values. The batches come from one helper with a fixed id and date, so only type and source vary.
 */
#include "Library/Utils/library/PictureBatch.h"

#include "Library/Utils/DbTestSupport.h"

#include <gtest/gtest.h>

namespace {
const TGUID kBatch = ParseGuid("{0A1B2C3D-1111-2222-3333-444455556666}");

// Because the date is fixed, MakeBatch("", "").batch_dt serves elsewhere as the expected date.
TPictureBatch MakeBatch(const QString& type, const QString& source) {
    TPictureBatch batch;
    batch.batch_id = kBatch;
    batch.batch_type = type;
    batch.batch_dt = EncodeDate(2023, 7, 14) + EncodeTime(9, 30, 0);
    batch.source = source;
    return batch;
}
} // namespace

TEST(PictureBatch, StoresAndLoadsItsRow) {
    dbtest::TempFolder folder;
    TCvDB db(dbSQLite);
    db.SetFilename(folder.File("am_ndx.sq3"));
    db.SetConnected(true);
    db.ExecSQL("create table batches (batch_id TEXT, batch_type TEXT, batch_dt FLOAT, source TEXT)");
    MakeBatch("REMDRIVE", "O'Brien's card").AddToDb(&db);

    TCvQuery query(&db);
    query.GetSQL() << "select * from batches";
    query.Open();
    ASSERT_FALSE(query.Eof());
    TPictureBatch loaded;
    loaded.LoadFromQuery(query);
    EXPECT_EQ(loaded.batch_id, kBatch);
    EXPECT_EQ(loaded.batch_type, "REMDRIVE");
    // The date has passed through a FLOAT column, so it is compared with DateTimesEqual and not
    // bit by bit.
    EXPECT_TRUE(DateTimesEqual(loaded.batch_dt, MakeBatch("", "").batch_dt));
    EXPECT_EQ(loaded.source, "O'Brien's card");
}

TEST(PictureBatch, InsertTextFollowsTheDialect) {
    TCvDB ado(dbADO);
    // The recorder stands in for a server and keeps each statement as text, so no real connection
    // is needed.
    auto* server = dbtest::ConnectRecorder(ado);
    MakeBatch("WIA", "").AddToDb(&ado);
    ASSERT_EQ(server->Statements.size(), 1);
    // For ADO the texts carry an N prefix, and the empty source is written as NULL, not as an
    // empty string.
    EXPECT_EQ(server->Statements[0], "insert into batches (batch_id, batch_type, batch_dt, source) values "
                                     "(N'{0A1B2C3D-1111-2222-3333-444455556666}',N'WIA'," +
                                         ado.DateForDbSQL(MakeBatch("", "").batch_dt) + ",NULL)");
}

TEST(PictureBatch, CaptionShowsSourceOrElseType) {
    // The default locale must be set before the format settings are taken from it, and it is put
    // back to C at the end for later tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const TFormatSettings us = LocaleFormatSettings();
    const QString date = DateToStr(MakeBatch("", "").batch_dt, us) + " " +
                         FormatDateTime(us.ShortTimeFormat, MakeBatch("", "").batch_dt, us);
    EXPECT_EQ(MakeBatch("TWAIN", "Scanner X").Caption(), date + " (Scanner X)");
    EXPECT_EQ(MakeBatch("TWAIN", "").Caption(), date + " (TWAIN)");
    QLocale::setDefault(QLocale::c());
}

TEST(PictureBatch, DeviceBatchesByType) {
    // Case does not matter here, but the whole word must match: "remdrive" counts, "WIA2" does
    // not.
    for (const char* type : {"WIA", "remdrive", "Twain", "REMOTE"}) {
        EXPECT_TRUE(MakeBatch(type, "").IsDeviceBatch()) << type;
    }
    for (const char* type : {"", "FOLDER", "WIA2"}) {
        EXPECT_FALSE(MakeBatch(type, "").IsDeviceBatch()) << type;
    }
}
