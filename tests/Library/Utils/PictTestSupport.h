/*
 * Picture records report changes to their TPictOwner, and TFakeOwner turns each index callback
 * into a TCall in the order received, while its public fields supply the answers to the records'
 * queries. A test sets those fields first, acts on a TPict and then reads Calls, ModifiedCalls or
 * the resort flags. TFixedClock hooks into the process-wide clock, so it has to live across the
 * code whose timestamps are compared. FullPicture builds on Guid and Date, which give the same
 * values on each run.
 */
#pragma once
// Helpers of the picture record tests: an owner that records what records tell it, a fixed
// clock, and a picture with a value in every field.
#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/pict/Pict.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <functional>
#include <memory>

namespace picttest {

struct TCall {
    QString What;
    QString OldKey;
    QString NewKey;
};

class TFakeOwner : public TPictOwner {
public:
    void PictModified(TPict&) override { ++ModifiedCalls; }
    // The old key comes as an argument but the new one is read from the record, so an entry is
    // right only if the record already holds its new value when it calls.
    void FixIdIndex(TPict& p, const TGUID& old) override {
        Calls.push_back({"id", GuidToString(old), GuidToString(p.Data.picture_id)});
    }
    void FixNameIndex(TPict& p, const QString& old) override { Calls.push_back({"name", old, p.FileName()}); }
    void FixOrigNameIndex(TPict& p, const QString& old) override {
        Calls.push_back({"orig", old, p.GetOrigFilename()});
    }
    void FixDestNameIndex(TPict& p, const QString& old) override {
        Calls.push_back({"dest", old, p.GetDestFilename()});
    }
    // The old size is joined with the picture's id, as in "100@{...}", so a test can also tell
    // which picture reported the change.
    void FixFileSizeHash(TPict& p, qint64 old) override {
        Calls.push_back({"size", QString::number(old) + "@" + GuidToString(p.Data.picture_id),
                         QString::number(p.Data.filesize)});
    }
    TPictAttrType LastSortedAllBy() const override { return SortedBy; }
    void SetMustResortAll() override { MustResortAll = true; }
    void SetMustResortDates() override { MustResortDates = true; }
    TPictAttrType CurSortOrder() const override { return SortOrder; }
    bool CurSortAsc() const override { return SortAsc; }
    // An id that the test has not entered gives an empty path, not an error.
    QString GetPicDirPath(const QString& id) override { return PicDirs.value(id); }
    QString PhotoStreamDownloadFolder() const override { return Downloads; }
    QString PhotoStreamUploadFolder() const override { return Uploads; }
    // Null unless a test sets it; the owner neither creates nor deletes the device.
    QIODevice* ThumbnailCacheFile() override { return Cache; }
    TCvDB* StoredMetadataDb() override { return Db; }

    int ModifiedCalls = 0;
    std::vector<TCall> Calls;
    TPictAttrType SortedBy = atNone;
    TPictAttrType SortOrder = atPicDate;
    bool SortAsc = true;
    bool MustResortAll = false;
    bool MustResortDates = false;
    QHash<QString, QString> PicDirs;
    QString Downloads;
    QString Uploads;
    QIODevice* Cache = nullptr;
    TCvDB* Db = nullptr;
};

// The clock stands still at a known UTC instant while the object lives.
class TFixedClock {
public:
    explicit TFixedClock(const QDateTime& nowUtc = QDateTime(QDate(2024, 3, 5), QTime(10, 30),
                                                             QTimeZone::utc()))
        : Now(nowUtc) {
        // The lambda reads Now at each call, so a test can move the time by assigning Now. It
        // captures this, so the object must stay where it is while the hook is set.
        SetClockForTesting([this] { return Now; });
    }
    // Without this the clock would keep a function that points to a destroyed object.
    ~TFixedClock() { SetClockForTesting({}); }
    TDateTime NowValue() const { return QDateTimeToDateTime(Now); }
    QDateTime Now;
};

// Different n differ in D1 and in the bytes of D4: n = 1 gives D1 0x10000001 and D4 0x81 to 0x88.
inline TGUID Guid(int n) {
    TGUID g;
    g.D1 = quint32(0x10000000 + n);
    g.D2 = 0x2222;
    g.D3 = 0x4333;
    for (int i = 0; i < 8; ++i) {
        g.D4[i] = quint8(0x80 + i + n);
    }
    return g;
}

inline TDateTime Date(int y, int m, int d, int h = 0, int min = 0) {
    return EncodeDateTime(QDate(y, m, d), QTime(h, min));
}

// A stored picture with a value in every persistent field. Times are quarters of a day, which
// the 15-digit texts of SQL and XML hold exactly.
inline std::unique_ptr<TPict> FullPicture() {
    auto p = std::make_unique<TPict>();
    p->SetUniqueId(Guid(1));
    p->picdir_id = GuidToString(Guid(90));
    p->SetFileName(QStringLiteral("2007/Ski Trip/IMG_0042.jpg"));
    p->SetOrigFilename(QStringLiteral("IMG_0042.JPG"));
    // Larger than 32 bits can hold (4294967295), so a size cut down on the way through storage
    // shows up.
    p->SetFilesize(5000000123LL);
    p->Data.deleted = 1;
    p->Data.filedate = Date(2007, 2, 3, 6, 0);
    p->Data.height = 2000;
    p->Data.width = 3000;
    p->Data.bits_per_pixel = 24;
    p->Data.published = 2;
    p->Data.parsedcrc = -123456789;
    p->precrc = 987654321;
    p->Data.pict_date = Date(2007, 2, 1, 12, 0);
    p->Data.date_accuracy = 1;
    p->Data.mod_dt = Date(2024, 1, 2, 18, 0);
    p->Data.file_create_dt = Date(2007, 2, 2, 0, 0);
    p->Data.pic_format = 1;
    p->Data.parsed_dt = Date(2024, 1, 1);
    p->AddToAlbum(Guid(10), 5000);
    p->AddToAlbum(Guid(11), 5050.5f);
    p->gps_latitude = 48.8584;
    p->gps_longitude = -2.2945;
    p->gps_altitude = 35.5;
    p->gps_zoom = 12;
    p->camera_make = QStringLiteral("Canon");
    p->camera_model = QStringLiteral("EOS 5D");
    p->rebuild_sw = true;
    p->AddToGroup(Guid(20));
    p->FKeywordList = {QStringLiteral("ski"), QStringLiteral("snow day")};
    // Double quotes, an apostrophe, a comma and an accented letter exercise SQL quoting, XML
    // escaping and text encoding together.
    p->caption = QStringLiteral("Top of the \"Grand\" run, l'après-ski");
    p->batch_id = Guid(30);
    p->comment = QStringLiteral("comment");
    p->copyright = QStringLiteral("(c) 2007");
    p->author = QStringLiteral("Ann");
    p->hidden = true;
    // Bit 0 is 1, the bits from 1 up hold 5 and those from 4 up hold 6: 1 + 10 + 96 = 107.
    p->Data.pflags = quint8(1 | (5 << 1) | (6 << 4));
    p->Data.web_compression = 85;
    p->Data.web_reduce = 3;
    p->Data.video_frame = 2.5f;
    p->AddArchiveId(GuidToString(Guid(40)));
    p->exif_upd_req = true;
    p->exif_save_dt = Date(2023, 5, 6, 6, 0);
    p->image_crc = -42;
    p->ExifMetaData() = {{QStringLiteral("Make"), QStringLiteral("Canon"), {}},
                         {QStringLiteral("Model"), QStringLiteral("EOS 5D"), {}}};
    p->IptcMetaData() = {{QStringLiteral("Caption"), QStringLiteral("Grüße"), {}}};
    p->XmpMetaData() = {{QStringLiteral("xmp:Rating"), QStringLiteral("5"), {}}};
    // Set once more after the calls above, so the record ends with this time whatever they did to
    // it.
    p->Data.mod_dt = Date(2024, 1, 2, 18, 0);
    return p;
}

// The message of the exception the body raises; empty when it raises none.
inline QString Message(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        // Only exceptions derived from std::exception become text; others pass through to the
        // test.
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace picttest
