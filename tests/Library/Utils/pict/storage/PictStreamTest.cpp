/*
 * Checks the two file forms of a TPict, the binary object stream and the XML node, in both
 * directions. Round trips start from StreamPicture, go through Saved and Load or through
 * CreateXMLNodes and SetXMLNode, and end in ExpectSameRecord. Streams of older releases are
 * imitated by TOldPict, which writes chosen tags under the class name TPict, so that LoadOld can
 * feed them to the current reader. Other tests fix the byte layout of the data block, the defaults
 * for absent or bad values, and number texts that do not depend on the locale.
 */
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/PictTestSupport.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/objects/ObjectStream.h"
#include "common/PackedField.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QtEndian>

#include <cstring>
#include <functional>

using namespace picttest;

namespace {

QByteArray Saved(TStreamObject& object) {
    TMemoryStream memory;
    TObjectStream stream(memory);
    stream.SaveObject(object);
    return memory.Data();
}

// The class name comes first in the stream and has to be consumed before LoadFromStream can read
// the properties. It is written as TPict and read back in capitals.
void Load(const QByteArray& bytes, TStreamObject& target) {
    TMemoryStream memory(bytes);
    TObjectStream stream(memory);
    EXPECT_EQ(stream.ReadClassName(), "TPICT");
    target.LoadFromStream(stream);
}

// Writes whatever the test asks under the class name TPict: streams of older releases.
class TOldPict : public TStreamObject {
public:
    // The writer runs when the object is saved, not here, so variables it captures by reference
    // must live until Saved returns.
    explicit TOldPict(std::function<void(TOldPict&)> writer)
        : TStreamObject(StaticClassInfo()), Writer(std::move(writer)) {}
    // The registered name is what makes the stream look like a TPict; the real class name TOldPict
    // never appears in it.
    static const TCvClassInfo& StaticClassInfo() {
        static const TCvClassInfo info(TCvClassInfo::Of<TOldPict>{}, "TPict",
                                       &TStreamObject::StaticClassInfo(), {});
        return info;
    }
    void SaveValues() override { Writer(*this); }
    std::function<void(TOldPict&)> Writer;
};

// The target is a fresh record, so fields that the writer leaves out show their defaults.
std::unique_ptr<TPict> LoadOld(const std::function<void(TOldPict&)>& writer) {
    TOldPict old(writer);
    auto p = std::make_unique<TPict>();
    Load(Saved(old), *p);
    return p;
}

// Every persistent field the two forms carry.
void ExpectSameRecord(const TPict& a, TPict& b) {
    // The block is plain packed data, so one comparison of its bytes covers all of its fields,
    // including those no line here names. image_crc is not compared; the XML test checks it
    // separately.
    EXPECT_EQ(std::memcmp(&a.Data, &b.Data, sizeof(TPictData)), 0);
    EXPECT_EQ(b.FileName(), a.FileName());
    EXPECT_EQ(b.caption, a.caption);
    EXPECT_EQ(b.author, a.author);
    EXPECT_EQ(b.comment, a.comment);
    EXPECT_EQ(b.copyright, a.copyright);
    EXPECT_EQ(b.precrc, a.precrc);
    EXPECT_EQ(b.FKeywordList, a.FKeywordList);
    EXPECT_EQ(b.GetOrigFilename(), a.GetOrigFilename());
    EXPECT_EQ(b.Locsub(), a.Locsub());
    EXPECT_EQ(b.OrigExt(), a.OrigExt());
    EXPECT_EQ(b.exists, a.exists);
    EXPECT_EQ(b.hidden, a.hidden);
    EXPECT_EQ(b.gps_latitude, a.gps_latitude);
    EXPECT_EQ(b.gps_longitude, a.gps_longitude);
    EXPECT_EQ(b.gps_altitude, a.gps_altitude);
    EXPECT_EQ(b.gps_zoom, a.gps_zoom);
    EXPECT_EQ(b.exif_save_dt, a.exif_save_dt);
    EXPECT_EQ(b.FAlbumIds.AsCommaList(), a.FAlbumIds.AsCommaList());
    EXPECT_EQ(b.GetAlbumIdSeqList(), a.GetAlbumIdSeqList());
    EXPECT_EQ(b.FUserGrps.AsCommaList(), a.FUserGrps.AsCommaList());
    EXPECT_EQ(b.FArchiveIds.AsCommaList(), a.FArchiveIds.AsCommaList());
}

// Adds to FullPicture the block fields and file details that the database tests do not compare,
// such as merge, scrc and lastv, so that a field lost in a file form shows up as a difference.
std::unique_ptr<TPict> StreamPicture() {
    auto p = FullPicture();
    p->SetFileName("/home/ann/Pictures/2007/IMG_0042.jpg");
    p->SetLocsub("2007/IMG_0042.jpg");
    p->SetOrigExt(".JPG");
    p->exists = "Y";
    p->Data.merge = 3;
    p->Data.wheight = 600;
    p->Data.wwidth = 800;
    p->Data.scrc = 77;
    p->Data.lastv = 45000.5;
    p->Data.thumbpos = 1234;
    p->SetStreamSizes({1, 2, 3, 4, 5, 6});
    return p;
}

} // namespace

// The block is written to disk byte for byte, so moving, resizing or inserting a field would make
// existing files unreadable. The test therefore reads at fixed offsets instead of going through
// TPictData.
TEST(PictStreamTest, BlockIsWrittenInItsStoredLayout) {
    TPict p;
    p.SetUniqueId(Guid(1));
    p.Data.filesize = 0x0102030405060708LL;
    p.Data.filedate = 1.5;
    p.Data.width = 640;
    p.Data.pflags = 0xA5;
    p.Data.lastv = -2.25;
    p.Data.video_frame = 0.5f;
    const QByteArray bytes = Saved(p);
    // Object start, class name, property start, name "P1", type 9, size 125, the block.
    const qsizetype at = bytes.indexOf(QByteArray("P1")) + 2 + 1 + 4;
    ASSERT_GT(at, 0);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + at - 4), 125);
    const char* block = bytes.constData() + at;
    TGUID id;
    // Copied with memcpy because the offsets are not aligned; the double at 33, for example, does
    // not start on a multiple of 8.
    std::memcpy(&id, block, 16);
    EXPECT_EQ(id, Guid(1));
    EXPECT_EQ(qFromLittleEndian<qint64>(block + 16), 0x0102030405060708LL);
    double d;
    std::memcpy(&d, block + 33, 8);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(qFromLittleEndian<qint32>(block + 45), 640);
    float f;
    // The tail adds up to the full size: 4 bytes at 112, 1 at 116 and 8 at 117 end at 125.
    std::memcpy(&f, block + 112, 4);
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(quint8(block[116]), 0xA5);
    std::memcpy(&d, block + 117, 8);
    EXPECT_EQ(d, -2.25);
}

TEST(PictStreamTest, StreamRoundTripKeepsEveryField) {
    auto saved = StreamPicture();
    TPict loaded;
    Load(Saved(*saved), loaded);
    ExpectSameRecord(*saved, loaded);
    EXPECT_EQ(loaded.StreamSizes(), saved->StreamSizes());
    EXPECT_FALSE(loaded.GetModified());
}

TEST(PictStreamTest, ThumbnailHeldOnlyInMemoryIsSavedAsNone) {
    TPict p;
    // The value -2 stands for a thumbnail that exists in memory only. Saving writes 0 in its place
    // and also changes the saved object itself, as the last check shows.
    p.Data.thumbpos = -2;
    TPict loaded;
    Load(Saved(p), loaded);
    EXPECT_EQ(Unpacked(loaded.Data.thumbpos), 0);
    EXPECT_EQ(Unpacked(p.Data.thumbpos), 0);
}

TEST(PictStreamTest, ShortAndLongBlocksCopyAtMostTheBlock) {
    // Five bytes more than the 125 of the block; the surplus has to be ignored and not written
    // past the end of Data.
    QByteArray block(130, char(0x11));
    auto p = LoadOld([&](TOldPict& o) { o.WriteRecord("P1", block); });
    EXPECT_EQ(Unpacked(p->Data.pflags), 0x11);
    EXPECT_EQ(Unpacked(p->Data.lastv), [] {
        double d;
        std::memset(&d, 0x11, 8);
        return d;
    }());

    // A short block of 100 bytes fills just the start. pflags at offset 116 and lastv at 117 lie
    // beyond it and keep the 7 and 3 set beforehand, while height lies inside and is overwritten.
    block = QByteArray(100, char(0x22));
    auto q = std::make_unique<TPict>();
    q->Data.pflags = 7;
    q->Data.lastv = 3;
    TOldPict old([&](TOldPict& o) { o.WriteRecord("P1", block); });
    Load(Saved(old), *q);
    EXPECT_EQ(Unpacked(q->Data.height), 0x22222222);
    EXPECT_EQ(Unpacked(q->Data.pflags), 7);
    EXPECT_EQ(Unpacked(q->Data.lastv), 3);
}

// Before the single block, each field had a tag of its own. The reader must still accept these,
// pass over a tag it does not know, and go on with the rest.
TEST(PictStreamTest, OlderPerFieldTagsStillLoad) {
    auto p = LoadOld([](TOldPict& o) {
        o.WriteString("ID", GuidToString(Guid(4)));
        o.WriteInt("HE", 480);
        o.WriteInt("WI", 640);
        o.WriteDate("PD", 39000.5);
        o.WriteDate("FD", 39001.5);
        // The size was written as a double, which carries 5000000000 exactly although it does not
        // fit 32 bits.
        o.WriteDouble("OS", 5000000000.0);
        o.WriteBoolean("DE", true);
        o.WriteInt("PF", 19);
        o.WriteSingle("VP", 1.5f);
        o.WriteString("GP1", GuidToString(Guid(6)));
        o.WriteString("GP2", GuidToString(Guid(7)).mid(1, 36)); // without braces: ignored
        o.WriteString("AL3", GuidToString(Guid(8)));
        o.WriteSingle("AZR0", 42.0f);
        o.WriteString("AI", GuidToString(Guid(9)));
        o.WriteInt("PC", 55);
        o.WriteBoolean("HI", true);
        o.WriteString("XYZ", "unknown");
    });
    EXPECT_EQ(Unpacked(p->Data.picture_id), Guid(4));
    EXPECT_EQ(Unpacked(p->Data.height), 480);
    EXPECT_EQ(Unpacked(p->Data.width), 640);
    EXPECT_EQ(Unpacked(p->Data.pict_date), 39000.5);
    EXPECT_EQ(Unpacked(p->Data.filedate), 39001.5);
    EXPECT_EQ(Unpacked(p->Data.filesize), 5000000000LL);
    EXPECT_TRUE(p->Data.deleted);
    EXPECT_EQ(Unpacked(p->Data.pic_format), 19);
    EXPECT_EQ(Unpacked(p->Data.video_frame), 1.5f);
    EXPECT_EQ(p->FUserGrps.AsCommaList(), GuidToString(Guid(6)));
    EXPECT_EQ(p->GetAlbumSeq(Guid(8)), 42.0f); // AZR0 applies: the list holds exactly one album
    EXPECT_EQ(p->FArchiveIds.AsCommaList(), GuidToString(Guid(9)));
    EXPECT_EQ(p->precrc, 55);
    EXPECT_TRUE(p->hidden);

    // An empty id, which the writers never produce, gives the picture a new GUID.
    auto renewed = LoadOld([](TOldPict& o) {
        // Built from the single parts of a property, since the usual string writer would not put
        // an empty value into the stream.
        o.WritePropStart();
        o.WriteName("ID");
        o.WriteType(sptString);
        o.Stream->WriteString(QString());
        o.WritePropEnd();
    });
    EXPECT_FALSE(IsNullGuid(renewed->Data.picture_id));
}

// The number in an AL tag is the sequence, so AL3 gives 3 and AL7 gives 7. The number in an AZR
// tag is a position counted from 0, and it applies only while that album is the last one read:
// AZR1 replaces the 7 with 11.5.
TEST(PictStreamTest, AlbumTagsTakeTheirSequenceFromTheName) {
    auto p = LoadOld([](TOldPict& o) {
        o.WriteString("AL3", GuidToString(Guid(1)));
        o.WriteSingle("AZR3", 9.0f); // one album only: not applied
        o.WriteString("AL7", GuidToString(Guid(2)));
        o.WriteSingle("AZR1", 11.5f); // two albums: applies to the second
    });
    EXPECT_EQ(p->GetAlbumSeq(Guid(1)), 3.0f);
    EXPECT_EQ(p->GetAlbumSeq(Guid(2)), 11.5f);
}

TEST(PictXmlTest, XmlRoundTripKeepsEveryFieldAndTheStoredModDate) {
    const TFixedClock clock;
    auto saved = StreamPicture();
    TXML xml;
    xml.Root()->SetName("PICTURELIST");
    saved->CreateXMLNodes(*xml.Root());
    TXML reread;
    // Goes through the text form, so that escaping and number formatting are tested too, and not
    // just the node tree in memory.
    reread.SetString(xml.GetString());
    TXMLNode* node = reread.Root()->ChildByName("PICTURE");
    ASSERT_TRUE(node);
    TPict loaded;
    loaded.SetXMLNode(*node);
    ExpectSameRecord(*saved, loaded);
    EXPECT_EQ(loaded.image_crc, saved->image_crc);
    EXPECT_EQ(loaded.MergeDescr(), saved->MergeDescr());
    EXPECT_EQ(Unpacked(loaded.Data.filesize), 5000000123LL);
    EXPECT_EQ(Unpacked(loaded.Data.mod_dt), Unpacked(saved->Data.mod_dt)); // although setters ran
}

// Attributes at their default are left out to keep the files small to read, but some are written
// regardless, and the reader must cope with both.
TEST(PictXmlTest, OptionalAttributesAreWrittenOnlyWhenSet) {
    TPict plain;
    TXML xml;
    plain.CreateXMLNodes(*xml.Root());
    TXMLNode& node = *xml.Root()->ChildByName("PICTURE");
    for (const char* absent :
         {"hidden", "gpszoom", "gpsalt", "gpslat", "gpslon", "caption", "moddt", "precrc"}) {
        EXPECT_FALSE(node.IsAttribute(absent)) << absent;
    }
    for (const char* present : {"guid", "name", "keywords", "vfpos", "thumbpos", "origsize"}) {
        EXPECT_TRUE(node.IsAttribute(present)) << present;
    }
    EXPECT_EQ(node.ChildCount(), 3);
    TPict back;
    back.SetXMLNode(node);
    EXPECT_FALSE(back.hidden);

    TPict altitudeOnly;
    // One value other than 0 is enough for all four location attributes to be written, so a reader
    // never finds half a location.
    altitudeOnly.gps_altitude = 12.5;
    TXML xml2;
    altitudeOnly.CreateXMLNodes(*xml2.Root());
    TXMLNode& node2 = *xml2.Root()->ChildByName("PICTURE");
    for (const char* gps : {"gpszoom", "gpsalt", "gpslat", "gpslon"}) {
        EXPECT_TRUE(node2.IsAttribute(gps)) << gps;
    }
}

TEST(PictXmlTest, NumbersUseAPointWhateverTheLocaleAndCommasStillRead) {
    const QLocale old;
    // German uses a decimal comma, so a number formatted with the default locale would come out as
    // "48,85" and fail the checks below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TPict p;
    p.gps_latitude = 48.85;
    p.gps_longitude = 2.35;
    p.Data.video_frame = 1.5f;
    p.AddToAlbum(Guid(1), 12.5f);
    TXML xml;
    p.CreateXMLNodes(*xml.Root());
    TXMLNode& node = *xml.Root()->ChildByName("PICTURE");
    EXPECT_EQ(node.GetAttributeValue("gpslat"), "48.85");
    EXPECT_EQ(node.GetAttributeValue("vfpos"), "1.5");
    EXPECT_EQ(node.ChildByName("ALBUMS")->Child(0)->GetAttributeValue("seq"), "12.5");

    // Files written in a comma locale by older releases.
    node.SetAttributeValue("gpslat", "48,85");
    // A number without a leading digit must read as 0.5.
    node.SetAttributeValue("gpslon", ",5");
    node.SetAttributeValue("vfpos", "2,25");
    node.ChildByName("ALBUMS")->Child(0)->SetAttributeValue("seq", "7,5");
    // Reading happens under the C locale, so the commas are understood by the reader itself and
    // not thanks to the German setting.
    QLocale::setDefault(QLocale::c());
    TPict back;
    back.SetXMLNode(node);
    EXPECT_DOUBLE_EQ(back.gps_latitude, 48.85);
    EXPECT_DOUBLE_EQ(back.gps_longitude, 0.5);
    EXPECT_EQ(Unpacked(back.Data.video_frame), 2.25f);
    EXPECT_EQ(back.GetAlbumSeq(Guid(1)), 7.5f);
    // The default locale belongs to the whole process and would otherwise carry over into later
    // tests.
    QLocale::setDefault(old);
}

// Covers gaps in a hand-written node. A missing seq gives -1, the group listed twice is kept once,
// and the sizes "x" and " " both read as 0 without an error.
TEST(PictXmlTest, AlbumWithoutSeqReadsAsMinusOneAndBadDatesAreReported) {
    TXML xml;
    xml.SetString("<PICTURE guid=\"" + GuidToString(Guid(1)) +
                  "\" name=\"a.jpg\" origsize=\"x\" width=\" \"><ALBUMS><Album value=\"" +
                  GuidToString(Guid(2)) + "\"/></ALBUMS><GROUPS><Group value=\"" + GuidToString(Guid(3)) +
                  "\"/><Group value=\"" + GuidToString(Guid(3)) + "\"/></GROUPS></PICTURE>");
    TXMLNode* node = xml.Root();
    ASSERT_EQ(node->Name(), "PICTURE");
    TPict p;
    p.SetXMLNode(*node);
    EXPECT_EQ(p.GetAlbumSeq(Guid(2)), -1.0f);
    EXPECT_EQ(p.FUserGrps.GetCount(), 1);
    EXPECT_EQ(Unpacked(p.Data.filesize), 0);
    EXPECT_EQ(Unpacked(p.Data.width), 0);

    // Unlike a bad number, a bad date raises an error. Attributes are taken over as they are read,
    // so the name set before the failure stays in the record.
    node->AddAttribute("pictdt", "yesterday");
    TPict q;
    const QString message = Message([&] { q.SetXMLNode(*node); });
    EXPECT_TRUE(message.startsWith("Pict.GetDateAttribute: ")) << message.toStdString();
    EXPECT_EQ(q.FileName(), "a.jpg"); // what was read before stays
}
