/*
 * Checks what LoadIndex makes of a photo database, both as SavePhotoDatabase writes it and after
 * its bytes were changed, cut short or garbled. The usual path is that one TIpodDevice writes into
 * the folder of a TFakePlayer, the test alters the file if it needs to, and a fresh TIpodDevice
 * loads it, so nothing left in the writer's memory can pass for something read. A writing device
 * calls LoadIndex first even when no database exists, because that call also sets its paths, model
 * and formats. Damage must cost no more than the records it touches or cuts off, or end in an
 * ECvException.
 */
#include "PlayerFixtures.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/errors/CvException.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace player;

namespace {

// Where a rendering lies and how large it is, as plain values: they stay valid after the bitmaps
// are freed and compare with == field by field against what another device read.
struct TRenderingFacts {
    qint32 CorrelationId;
    qint32 FileNumber;
    qint32 Offset;
    qint32 Width;
    qint32 Height;
    bool operator==(const TRenderingFacts&) const = default;
};

// Collects the facts in the order of the picture's list, so comparing two results also compares
// that order. A picture with four renderings and a full-resolution entry gives four facts.
std::vector<TRenderingFacts> FactsOf(const TIpodImage& image) {
    std::vector<TRenderingFacts> facts;
    for (int i = 0; i < image.Pictures.Count(); ++i) {
        const TIpodPicture* p = image.Pictures.GetPicture(i);
        if (p->IsFullResolution()) {
            continue; // it has no place in a data file
        }
        facts.push_back({p->CorrelationId, p->FileNumber, p->Offset, p->Width, p->Height});
    }
    return facts;
}

// Googletest builds a new fixture for each test, so each starts with its own fake player and no
// database written by another test.
class IpodDbReaderTest : public ::testing::Test {
protected:
    TFakePlayer fake;

    // A database of our own writing: count placed pictures in slots 1.. and one album of all.
    QByteArray WriteSmallDatabase(int count = 2, qint64 dataSlots = 10) {
        TIpodDevice device;
        device.LoadIndex(fake.Root());
        device.Clear(); // a database written before is replaced whole
        // The size of the data files is independent of count, so a test can place pictures beyond
        // their end: count 3 with dataSlots 2 uses slots 1 to 3 where only 0 and 1 exist.
        MakeDataFiles(fake, device, dataSlots);
        auto album = std::make_unique<TIpodPlaylist>();
        album->Name = QStringLiteral("Ipod_Photos");
        for (int i = 0; i < count; ++i) {
            // With count 2 this gives picture 100 in slot 1 and picture 101 in slot 2; slot 0
            // stays unused.
            album->Images.push_back(AddPlacedImage(device, 100 + i, 1 + i));
        }
        device.Playlists.push_back(std::move(album));
        device.SavePhotoDatabase(fake.Database());
        return testsupport::readFile(fake.Database());
    }

    // ASSERT_TRUE needs a function that returns void. If it fails, it ends only this function; the
    // calling test runs on.
    void Replace(const QByteArray& bytes) { ASSERT_TRUE(testsupport::writeFile(fake.Database(), bytes)); }
};

TEST_F(IpodDbReaderTest, WriteThenReadGivesTheSamePicturesRenderingsSlotsAndAlbums) {
    TIpodDevice writer;
    writer.LoadIndex(fake.Root());
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue};
    std::vector<std::vector<TRenderingFacts>> expected;
    for (int i = 0; i < 3; ++i) {
        TIpodImage* image = writer.Images.AddImage(100 + i);
        // The half day makes it noon, so a reader or writer that drops the time of day is noticed.
        image->ImageDate = EncodeDate(2008, 5, 1 + i) + 0.5;
        image->FullResSize = 1000 + i;
        if (i == 0) {
            image->SetFullResFilename(writer.Paths.FullResFolder + "2008/05/01/first.jpg");
        }
        // Only the first picture gets a full-resolution entry, in step with the file name set
        // above, so both kinds of picture go through the round trip.
        image->CreateIpodImages(fake.Picture(QStringLiteral("p%1.jpg").arg(i), 1600, 1200, colors[i]),
                                i == 0);
        image->FreeBitmaps();
        expected.push_back(FactsOf(*image));
    }
    ASSERT_EQ(expected[0].size(), 4u);
    ASSERT_EQ(writer.Images.GetIpodImage(0)->Pictures.Count(), 5); // and the full-resolution entry
    for (const char* name : {"Ipod_Photos", "Été 2008"}) {
        writer.Playlists.push_back(std::make_unique<TIpodPlaylist>());
        writer.Playlists.back()->Name = QString::fromUtf8(name);
    }
    for (int i = 0; i < 3; ++i) {
        writer.Playlists[0]->Images.push_back(writer.Images.GetIpodImage(i));
    }
    // The order 2, 0 differs from the order in the picture list, so the check for Id 102 at the
    // front proves that albums keep their own order.
    writer.Playlists[1]->Images = {writer.Images.GetIpodImage(2), writer.Images.GetIpodImage(0)};
    writer.CloseFiles();
    writer.SavePhotoDatabase(fake.Database());

    TIpodDevice reader;
    reader.LoadIndex(fake.Root());
    ASSERT_EQ(reader.Images.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TIpodImage* image = reader.Images.GetIpodImage(i);
        EXPECT_EQ(image->Id, 100 + i);
        EXPECT_DOUBLE_EQ(image->ImageDate, EncodeDate(2008, 5, 1 + i) + 0.5);
        EXPECT_EQ(FactsOf(*image), expected[size_t(i)]);
    }
    EXPECT_EQ(reader.Images.GetIpodImage(0)->FullResSize, 1000);
    // The full-resolution entry has the correlation id 1; only the first picture may have it after
    // reading.
    EXPECT_TRUE(reader.Images.GetIpodImage(0)->Pictures.FindPictureByCorrelationId(1));
    EXPECT_FALSE(reader.Images.GetIpodImage(1)->Pictures.FindPictureByCorrelationId(1));
    EXPECT_EQ(reader.Images.GetIpodImage(0)->FullResolutionFilename(),
              reader.Paths.FullResFolder + "2008/05/01/first.jpg");
    // Looked up in capitals although it was stored in small letters: the look-up must ignore case.
    EXPECT_EQ(reader.Images.LocateImageByFullResolutionFilename(reader.Paths.FullResFolder +
                                                                "2008/05/01/FIRST.JPG"),
              reader.Images.GetIpodImage(0));
    ASSERT_EQ(reader.Playlists.size(), 2u);
    EXPECT_EQ(reader.Playlists[1]->Name, QString::fromUtf8("Été 2008"));
    ASSERT_EQ(reader.Playlists[1]->Images.size(), 2u);
    EXPECT_EQ(reader.Playlists[1]->Images[0]->Id, 102);
    EXPECT_EQ(reader.Playlists[0]->Images.size(), 3u);
    // The renderings were appended one after the other; nothing is free between them.
    EXPECT_TRUE(reader.FreeSlots.empty());
    // CreateIpodImages filled the slots from 0 on, unlike AddPlacedImage, where the test chooses
    // the slot.
    EXPECT_EQ(reader.UsedSlots.value(1036), (QSet<qint64>{0, 1, 2}));
    // What was written reads back as the picture: the blue one's screen rendering is blue.
    TIpodPicture* screen = reader.Images.GetIpodImage(2)->Pictures.FindPictureByType(kFileTypeScreen);
    ASSERT_TRUE(screen && screen->Load());
    const QColor middle = screen->Bitmap.pixelColor(screen->Bitmap.width() / 2, screen->Bitmap.height() / 2);
    EXPECT_GT(middle.blue(), 200);
    EXPECT_LT(middle.red(), 60);
}

// The files have slots 0 to 9 and the pictures take 0, 3 and 4. The gaps between them and the
// whole unused end, 5 to 9, must be listed, in ascending order.
TEST_F(IpodDbReaderTest, ListSlotsWithoutRenderingsAreFree) {
    TIpodDevice device;
    device.LoadIndex(fake.Root());
    MakeDataFiles(fake, device, 10);
    for (qint64 slot : {0, 3, 4}) {
        AddPlacedImage(device, qint32(100 + slot), slot);
    }
    device.SavePhotoDatabase(fake.Database());
    TIpodDevice reader;
    reader.LoadIndex(fake.Root());
    EXPECT_EQ(reader.FreeSlots, (std::vector<qint32>{1, 2, 5, 6, 7, 8, 9}));
}

// The picture starts in slot 7 in its formats, then its 1036 rendering alone moves to slot 5. Slot
// 7 is still used by the other formats and slot 5 by this one, so both must be missing from the
// free slots.
TEST_F(IpodDbReaderTest, ASlotUsedInAnyFormatIsNotFree) {
    TIpodDevice device;
    device.LoadIndex(fake.Root());
    MakeDataFiles(fake, device, 10);
    TIpodImage* image = AddPlacedImage(device, 100, 7);
    image->Pictures.FindPictureByCorrelationId(1036)->SetAbsoluteSlot(5); // out of step
    device.SavePhotoDatabase(fake.Database());
    TIpodDevice reader;
    reader.LoadIndex(fake.Root());
    EXPECT_EQ(reader.FreeSlots, (std::vector<qint32>{0, 1, 2, 3, 4, 6, 8, 9}));
}

TEST_F(IpodDbReaderTest, AnUnchangedDatabaseIsNotReadAgainAndAWrittenOneIs) {
    WriteSmallDatabase(2);
    TIpodDevice device;
    device.LoadIndex(fake.Root());
    ASSERT_EQ(device.Images.Count(), 2);
    // This picture is not in the file, so it serves as a marker: a count of 3 after the next
    // LoadIndex shows that the device kept its contents, while reading again would give 2.
    device.Images.AddImage(500); // in memory only
    device.LoadIndex(fake.Root());
    EXPECT_EQ(device.Images.Count(), 3);
    // Another device writes this database, so the loading device can learn of it only from the
    // file. The count of 1 shows that the old pictures and the marker are both gone.
    WriteSmallDatabase(1);
    device.LoadIndex(fake.Root());
    EXPECT_EQ(device.Images.Count(), 1);
}

// A missing database is no error: LoadIndex returns normally with no pictures, and the device is
// ready to be filled and saved.
TEST_F(IpodDbReaderTest, APlayerWithoutDatabaseGetsPathsModelAndFormatsOnly) {
    TIpodDevice device;
    device.LoadIndex(fake.Root());
    EXPECT_EQ(device.Images.Count(), 0);
    EXPECT_EQ(device.Paths.PhotosFolder, fake.Photos());
    ASSERT_NE(device.Model, nullptr);
    EXPECT_EQ(device.Model->ModelName, "iPod Video 30GB black");
    EXPECT_EQ(device.CorrelationItems.Count(), 5);
}

// A copy of bytes with the UTF-16 text from replaced by to (of the same length).
QByteArray ReplaceText(QByteArray bytes, const QString& from, const QString& to) {
    // A QString holds two bytes for each UTF-16 unit, hence the doubled size.
    const QByteArray a(reinterpret_cast<const char*>(from.utf16()), from.size() * 2);
    const QByteArray b(reinterpret_cast<const char*>(to.utf16()), to.size() * 2);
    // With equal sizes the lengths and positions of all records stay true, so the text is the only
    // thing wrong in the file. The next check makes sure that the text was there; otherwise a test
    // would run on an unchanged database.
    EXPECT_EQ(a.size(), b.size());
    EXPECT_GE(bytes.indexOf(a), 0);
    return bytes.replace(a, b);
}

TEST_F(IpodDbReaderTest, RenderingsThatCannotBeUsedAreIgnored) {
    const QByteArray valid = WriteSmallDatabase(1, 10);
    // Each case spoils the reference of the 1019 rendering only. The picture must stay with its
    // other three renderings, so one bad reference does not cost the whole picture.
    const struct {
        const char* what;
        QString from;
        QString to;
    } cases[] = {
        {"a reference leading out of the thumbnails", ":THUMBS:F1019_1.ithmb", ":THUMBS:F1019_1/../xx"},
        {"a reference of another format", ":THUMBS:F1019_1.ithmb", ":THUMBS:F1024_1.ithmb"},
        {"a data file that does not exist", ":THUMBS:F1019_1.ithmb", ":THUMBS:F1019_7.ithmb"},
    };
    for (const auto& c : cases) {
        Replace(ReplaceText(valid, c.from, c.to));
        TIpodDevice device;
        device.LoadIndex(fake.Root());
        ASSERT_EQ(device.Images.Count(), 1) << c.what;
        const TIpodImage* image = device.Images.GetIpodImage(0);
        EXPECT_EQ(image->Pictures.Count(), 3) << c.what;
        EXPECT_EQ(image->Pictures.FindPictureByCorrelationId(1019), nullptr) << c.what;
    }
}

// Two slots mean that only 0 and 1 exist. Picture 0 in slot 1 keeps its four renderings; the
// pictures in slots 2 and 3 stay in the list without any, and their slots do not count as used.
TEST_F(IpodDbReaderTest, ASlotBeyondItsDataFileIsIgnored) {
    WriteSmallDatabase(3, 2); // slots 1, 2 and 3 in files of 2 slots
    TIpodDevice device;
    device.LoadIndex(fake.Root());
    ASSERT_EQ(device.Images.Count(), 3);
    EXPECT_EQ(device.Images.GetIpodImage(0)->Pictures.Count(), 4);
    EXPECT_EQ(device.Images.GetIpodImage(1)->Pictures.Count(), 0);
    EXPECT_EQ(device.Images.GetIpodImage(2)->Pictures.Count(), 0);
    EXPECT_EQ(device.UsedSlots.value(1019), QSet<qint64>{1});
}

TEST_F(IpodDbReaderTest, FullResolutionReferencesOutsideTheirFolderAreIgnored) {
    TIpodDevice writer;
    writer.LoadIndex(fake.Root());
    TIpodImage* image = writer.Images.AddImage(100);
    image->ImageDate = EncodeDate(2008, 5, 1);
    image->Pictures.AddPicture(1);
    image->SetFullResFilename(writer.Paths.FullResFolder + "2008/05/01/a.jpg");
    writer.SavePhotoDatabase(fake.Database());
    const QByteArray valid = testsupport::readFile(fake.Database());
    // Each name has five characters, like the a.jpg it replaces, as ReplaceText requires. The
    // parts of the stored path are separated by colons, so a slash, a backslash or a step upwards
    // inside a name must make the reader drop the entry and leave the file name empty.
    for (const QString& name : {QStringLiteral("../.."), QStringLiteral("a/b.j"), QStringLiteral("a\\b.j")}) {
        const QString to = ":Full Resolution:2008:05:01:" + name.leftJustified(5, u'.');
        Replace(ReplaceText(valid, ":Full Resolution:2008:05:01:a.jpg", to));
        TIpodDevice device;
        device.LoadIndex(fake.Root());
        ASSERT_EQ(device.Images.Count(), 1);
        EXPECT_EQ(device.Images.GetIpodImage(0)->Pictures.Count(), 0) << to.toStdString();
        EXPECT_TRUE(device.Images.GetIpodImage(0)->FullResFilename.isEmpty()) << to.toStdString();
    }
}

// Overwrites four bytes in place, in little-endian order on every machine. The caller keeps at + 4
// within the array. Calling data() detaches a shared QByteArray, so the copy it was made from
// stays unchanged.
void PutInt32(QByteArray& bytes, qsizetype at, qint32 value) {
    qToLittleEndian(value, bytes.data() + at);
}

TEST_F(IpodDbReaderTest, DamagedRecordsOnlyMakeTheReaderMoveOn) {
    const QByteArray valid = WriteSmallDatabase(2);
    std::vector<qsizetype> references, names;
    // The number at offset 12 tells the kinds of mhod record apart. Kind 3 holds a rendering's
    // reference; the rest is collected here and then cut down to kind 1, the album's name.
    for (qsizetype at : Records(valid, "mhod")) {
        (Int16At(valid, at + 12) == 3 ? references : names).push_back(at);
    }
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](qsizetype at) { return Int16At(valid, at + 12) != 1; }),
                names.end());
    const auto images = Records(valid, "mhii");
    const auto members = Records(valid, "mhia");
    // Offsets count from the record's tag: 4 is the header length, 8 the total length, 16 an
    // identifier, and 24 the string length in a name record. The last two numbers are the pictures
    // and album members still expected. A changed identifier on picture 101 leaves 2 pictures but
    // 1 member, as the album still asks for 101. The huge length in the first picture's reference
    // loses all that follows: 1 picture, no members.
    const struct {
        const char* what;
        std::function<void(QByteArray&)> damage;
        int pictures;
        int members;
    } cases[] = {
        {"a total length of 0", [&](QByteArray& b) { PutInt32(b, names[0] + 8, 0); }, 2, 2},
        {"a negative total length", [&](QByteArray& b) { PutInt32(b, names[0] + 8, -100); }, 2, 2},
        {"a huge total length", [&](QByteArray& b) { PutInt32(b, references[0] + 8, 0x7FFFFFFF); }, 1, 0},
        // The album's name record: no album is made, so its members have none to join.
        {"a string length of 5000", [&](QByteArray& b) { PutInt32(b, names[0] + 24, 5000); }, 2, 0},
        {"an identifier near 2^31", [&](QByteArray& b) { PutInt32(b, images[1] + 16, 0x7FFFFFF0); }, 2, 1},
        {"a member not in the file", [&](QByteArray& b) { PutInt32(b, members[0] + 16, 77); }, 2, 1},
        {"a wrong header length", [&](QByteArray& b) { PutInt32(b, images[0] + 4, 150); }, 1, 1},
    };
    for (const auto& c : cases) {
        // Each case damages a fresh copy, so the cases do not add up.
        QByteArray bytes = valid;
        c.damage(bytes);
        Replace(bytes);
        TIpodDevice device;
        device.LoadIndex(fake.Root());
        ASSERT_EQ(device.Images.Count(), c.pictures) << c.what;
        // One case leaves no album at all, and front() must not be called on an empty vector.
        const size_t inAlbums = device.Playlists.empty() ? 0 : device.Playlists.front()->Images.size();
        EXPECT_EQ(inAlbums, size_t(c.members)) << c.what;
    }
}

TEST_F(IpodDbReaderTest, RenderingsAndMembersBeforeAnyPictureOrAlbumAreSkipped) {
    const QByteArray valid = WriteSmallDatabase(1);
    const auto renderings = Records(valid, "mhni");
    const auto members = Records(valid, "mhia");
    // The copied records come before everything else in the file, when there is no picture or
    // album yet to attach them to. Had they been kept, the counts below would be 5 and 2 instead
    // of 4 and 1.
    const QByteArray stray = valid.mid(renderings[0], 76) + valid.mid(members[0], 40);
    Replace(stray + valid);
    TIpodDevice device;
    device.LoadIndex(fake.Root());
    ASSERT_EQ(device.Images.Count(), 1);
    EXPECT_EQ(device.Images.GetIpodImage(0)->Pictures.Count(), 4);
    EXPECT_EQ(device.Playlists.front()->Images.size(), 1u);
}

TEST_F(IpodDbReaderTest, ATruncatedDatabaseIsAClearErrorAndLeavesNothingHalfRead) {
    const QByteArray valid = WriteSmallDatabase(2);
    int errors = 0;
    // Cuts the file at 8, 21, 34 bytes and so on, so that the end falls at many different places
    // within the records. Not every cut has to be an error, so the test only requires that some
    // are.
    for (qsizetype length = 8; length < valid.size(); length += 13) {
        Replace(valid.left(length));
        TIpodDevice device;
        try {
            device.LoadIndex(fake.Root());
        } catch (const ECvException& e) {
            ++errors;
            EXPECT_TRUE(e.Message().startsWith("TIpodDevice.LoadIndex failed: "))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("ends inside a record")) << e.Message().toStdString();
            // The records before the cut were readable, yet the device must end up empty: a caller
            // that catches the error must not find part of a database.
            EXPECT_EQ(device.Images.Count(), 0);
            EXPECT_TRUE(device.Playlists.empty());
        }
    }
    EXPECT_GT(errors, 0);
}

TEST_F(IpodDbReaderTest, GarbledDatabasesNeverCrashTheReader) {
    const QByteArray valid = WriteSmallDatabase(2);
    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    std::mt19937 random(38);
    for (int run = 0; run < 300; ++run) {
        QByteArray bytes = valid;
        for (int k = 0; k < 8; ++k) {
            bytes[qsizetype(random() % quint32(bytes.size()))] = char(random());
        }
        Replace(bytes);
        TIpodDevice device;
        try {
            device.LoadIndex(fake.Root());
            // The two real pictures plus at most one for each of the eight bytes overwritten.
            EXPECT_LE(device.Images.Count(), 2 + 8);
        } catch (const ECvException&) {
            // A damaged file may also be refused; it must not crash or hang.
        }
    }
}

TEST_F(IpodDbReaderTest, AlbumNamesReadBackAsWrittenEvenEmptyOrTooLong) {
    TIpodDevice writer;
    writer.LoadIndex(fake.Root());
    TIpodImage* image = writer.Images.AddImage(100);
    // The é takes two bytes in UTF-8, so 1999 + 2 = 2001. The expected name has 1999: cutting at
    // 2000 bytes would leave half of the é, so it must go as a whole.
    const QString longName = QString(1999, u'a') + QString::fromUtf8("é"); // 2001 bytes
    // The short name comes after the long one to show that the reader is still in step after the
    // shortened record.
    for (const QString& name : {QString(), longName, QStringLiteral("Last")}) {
        writer.Playlists.push_back(std::make_unique<TIpodPlaylist>());
        writer.Playlists.back()->Name = name;
        writer.Playlists.back()->Images = {image};
    }
    writer.SavePhotoDatabase(fake.Database());
    TIpodDevice reader;
    reader.LoadIndex(fake.Root());
    ASSERT_EQ(reader.Playlists.size(), 3u);
    const QString expected[] = {QString(), QString(1999, u'a'), QStringLiteral("Last")};
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(reader.Playlists[j]->Name, expected[j]);
        EXPECT_EQ(reader.Playlists[j]->Images.size(), 1u);
    }
}

TEST_F(IpodDbReaderTest, ARemovedPictureLeavesEveryLookUp) {
    TIpodDevice device;
    device.LoadIndex(fake.Root());
    TIpodImage* image = device.Images.AddImage(7);
    image->SetFullResFilename(device.Paths.FullResFolder + "2008/05/01/a.jpg");
    const TGUID id = ParseGuid(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    image->PicId = id;
    EXPECT_EQ(device.Images.LocateImageByPicId(id), image);
    // Remove hands the picture over to the caller. Holding it here keeps image valid, so the
    // look-ups below fail because the entries are gone and not because the picture was destroyed.
    const std::unique_ptr<TIpodImage> removed = device.Images.Remove(image);
    ASSERT_EQ(removed.get(), image);
    EXPECT_EQ(device.Images.ById(7), nullptr);
    EXPECT_EQ(
        device.Images.LocateImageByFullResolutionFilename(device.Paths.FullResFolder + "2008/05/01/a.jpg"),
        nullptr);
    EXPECT_EQ(device.Images.LocateImageByPicId(id), nullptr);
    // No picture is left, so the highest id falls back to 0.
    EXPECT_EQ(device.GetMaxPicId(), 0);
}

// The second and third cases are the same word in two encodings. In the third, C9 would start a
// two-byte UTF-8 character, but the letter t cannot continue it, so the bytes are read as Latin-1,
// where C9 is É and E9 is é.
TEST(IpodAlbumNamesTest, Utf8WithLatin1ForBytesThatAreNotUtf8) {
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"Trips", "Trips"},
        {"\xC3\x89t\xC3\xA9", QString::fromUtf8("Été")},
        {"\xC9t\xE9", QString::fromUtf8("Été")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeAlbumName(c.bytes), c.text);
    }
}

} // namespace
