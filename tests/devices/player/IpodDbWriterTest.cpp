/*
 * Builds photo databases from pictures and albums held in memory and checks the resulting bytes at
 * fixed offsets: head, sections, string records, identifiers. Most tests load a device from a fake
 * drive, fill its image list and playlists, call BuildPhotoDatabase, and then find records by
 * their four-letter tags. The last tests save to the drive instead and require that a failed save
 * leaves the existing file, or the target of a link, unchanged. Loading has to come first, because
 * the model read from the drive decides formats and numbering.
 */
#include "PlayerFixtures.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace player;

namespace {

class IpodDbWriterTest : public ::testing::Test {
protected:
    // The system information selects the model, and with it the thumbnail formats and the
    // identifier scheme the writer uses. Nothing is written to the drive here, so the device
    // starts without pictures or albums.
    void Open(const QByteArray& sysInfo = "ModelNumStr: xA146\n") {
        fake = std::make_unique<TFakePlayer>(sysInfo);
        device.LoadIndex(fake->Root());
    }
    // Declared before the device, so at teardown the device is destroyed first and the drive is
    // still there while that happens.
    std::unique_ptr<TFakePlayer> fake;
    TIpodDevice device;
};

TEST_F(IpodDbWriterTest, EmptyDatabaseHasTheFileHeadConstantsAndThreeSections) {
    Open();
    const QByteArray bytes = device.BuildPhotoDatabase();
    // The pieces add up to the 132 bytes compared below: 8, then 4 zero bytes holding the place of
    // the length, 56 bytes of constants and 64 zeros.
    const QByteArray head = QByteArray::fromHex("6d686664"
                                                "84000000") +
                            QByteArray(4, 0) +
                            QByteArray::fromHex("00000000020000000300000000000000"
                                                "01000000"
                                                "e6707f6bbee61120"
                                                "91b6fbb0080c5b47"
                                                "0200000002000000000000001d2fd11daa0a4279") +
                            QByteArray(64, 0);
    // Stops the test when the head is short, since the reads below use fixed offsets.
    ASSERT_GE(bytes.size(), 132);
    // Bytes 8 to 11 are left out of both comparisons: they hold the length of the whole database,
    // which varies with its content and is checked separately.
    EXPECT_EQ(bytes.left(8), head.left(8));
    EXPECT_EQ(bytes.mid(12, 120).toHex(), head.mid(12, 120).toHex());
    EXPECT_EQ(Int32At(bytes, 8), bytes.size());
    const auto sections = Records(bytes, "mhsd");
    ASSERT_EQ(sections.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The sections carry the numbers 1, 2 and 3 in the order they are written.
        EXPECT_EQ(Int32At(bytes, sections[i] + 12), i + 1);
    }
    const auto albums = Records(bytes, "mhla");
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(Int32At(bytes, albums[0] + 8), 0);
    EXPECT_TRUE(Records(bytes, "mhba").empty());
    // The files section names the four thumbnail formats of the video model with their slots.
    const auto files = Records(bytes, "mhif");
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(Int32At(bytes, files[0] + 16), 1019);
    // A slot of this format takes two bytes a pixel: 720 * 480 * 2 = 691200 bytes.
    EXPECT_EQ(Int32At(bytes, files[0] + 20), 720 * 480 * 2);
    EXPECT_EQ(Int32At(bytes, files[3] + 16), 1036);
}

// Finds the string record whose text follows a header, by the file reference's bytes.
qsizetype StringRecordOf(const QByteArray& bytes, const QByteArray& text) {
    // The text starts 36 bytes into its record, so stepping back 36 gives the record's start. Only
    // the first occurrence is found, so a text searched for must not appear earlier in the
    // database.
    const qsizetype at = bytes.indexOf(text);
    return at < 0 ? -1 : at - 36;
}

TEST_F(IpodDbWriterTest, FileReferencesArePaddedToWholeCodeUnitPairs) {
    Open();
    TIpodImage* image = device.Images.AddImage(100);
    TIpodPicture* odd = image->Pictures.AddPicture(1019);
    // The file number becomes part of the name. With 1 the name has 21 UTF-16 units, or 42 bytes,
    // and needs 2 bytes to reach a multiple of four; with 10 below it has 22 units, or 44 bytes,
    // and needs none.
    odd->FileNumber = 1;
    odd->Offset = 0;
    TIpodPicture* even = image->Pictures.AddPicture(1024);
    even->FileNumber = 10;
    even->Offset = 0;
    const QByteArray bytes = device.BuildPhotoDatabase();
    const struct {
        QString text;
        int padding;
    } cases[] = {{":THUMBS:F1019_1.ithmb", 2}, {":THUMBS:F1024_10.ithmb", 0}};
    for (const auto& c : cases) {
        const QByteArray utf16(reinterpret_cast<const char*>(c.text.utf16()), c.text.size() * 2);
        const qsizetype at = StringRecordOf(bytes, utf16);
        ASSERT_GE(at, 0) << c.text.toStdString();
        EXPECT_EQ(bytes.mid(at, 4), "mhod");
        EXPECT_EQ(Int16At(bytes, at + 12), 3);
        EXPECT_EQ(bytes.at(at + 15), c.padding) << c.text.toStdString();
        // The text length leaves the padding out while the record length includes it. Both records
        // therefore come to 80 bytes: 36 + 42 + 2 and 36 + 44 + 0.
        EXPECT_EQ(Int32At(bytes, at + 24), c.text.size() * 2);
        // This field is 2 for the UTF-16 file references and 1 for the UTF-8 album names in the
        // next test.
        EXPECT_EQ(Int32At(bytes, at + 28), 2);
        EXPECT_EQ(Int32At(bytes, at + 8), 36 + c.text.size() * 2 + c.padding);
        EXPECT_EQ(bytes.mid(at + 36 + utf16.size(), c.padding), QByteArray(c.padding, 0));
    }
}

TEST_F(IpodDbWriterTest, AlbumNamesAreUtf8PaddedToFourBytesAndAnEmptyNameIsTheHeaderAlone) {
    Open();
    // The order matters to the end of the test: the empty name is third and has an album after it,
    // so the distance between the two albums shows how long its record is.
    for (const char* name : {"Trips", "Holidays", "", "Été"}) {
        device.Playlists.push_back(std::make_unique<TIpodPlaylist>());
        device.Playlists.back()->Name = QString::fromUtf8(name);
    }
    const QByteArray bytes = device.BuildPhotoDatabase();
    const struct {
        // Padding follows the byte count, not the characters: the three letters of the last name
        // take five bytes and need 3 more, just as "Trips" does. The escape before the t ends
        // there because t is not a hexadecimal digit.
        QByteArray name;
        int padding;
    } cases[] = {{"Trips", 3}, {"Holidays", 0}, {"\xC3\x89t\xC3\xA9", 3}};
    for (const auto& c : cases) {
        const qsizetype at = StringRecordOf(bytes, c.name);
        ASSERT_GE(at, 0) << c.name.constData();
        EXPECT_EQ(Int16At(bytes, at + 12), 1);
        EXPECT_EQ(bytes.at(at + 15), c.padding);
        EXPECT_EQ(Int32At(bytes, at + 16), 1);
        EXPECT_EQ(Int32At(bytes, at + 24), c.name.size());
        EXPECT_EQ(Int32At(bytes, at + 28), 1);
        EXPECT_EQ(Int32At(bytes, at + 8), 36 + c.name.size() + c.padding);
        EXPECT_EQ(bytes.mid(at + 36 + c.name.size(), c.padding), QByteArray(c.padding, 0));
    }
    // The empty name: the third album's name record is 24 bytes, then the next album begins.
    const auto albums = Records(bytes, "mhba");
    ASSERT_EQ(albums.size(), 4u);
    // The name record starts 148 bytes into the album and keeps its length at offset 8. An empty
    // name thus has a shorter header than the 36 bytes in front of a text.
    EXPECT_EQ(Int32At(bytes, albums[2] + 148 + 8), 24);
    EXPECT_EQ(albums[3] - albums[2], 148 + 24);
}

// For the first model the song id is the picture's index plus 102, so index 249 gives 351, and the
// three albums use up identifiers: pictures end at 349, albums take 350 to 352, and 353 is next.
// For the second model the song id stays 134 and the albums do not move the next identifier, 350.
TEST_F(IpodDbWriterTest, IdentifiersFollowTheModel) {
    const struct {
        QByteArray sysInfo;
        qint32 nextId;
        std::vector<std::pair<int, qint64>> songIds; // picture index, song id
    } cases[] = {
        {"ModelNumStr: xA146\n", 353, {{0, 102}, {1, 103}, {249, 351}}},
        {"ModelNumStr: M9830\n", 350, {{0, 134}, {249, 134}}},
    };
    for (const auto& c : cases) {
        // A device and drive of its own for each case, so that the pictures of one model are not
        // counted for the next.
        TIpodDevice d;
        TFakePlayer player(c.sysInfo);
        d.LoadIndex(player.Root());
        for (qint32 id = 100; id < 350; ++id) {
            d.Images.AddImage(id);
        }
        for (int j = 0; j < 3; ++j) {
            d.Playlists.push_back(std::make_unique<TIpodPlaylist>());
        }
        const QByteArray bytes = d.BuildPhotoDatabase();
        EXPECT_EQ(Int32At(bytes, 28), c.nextId) << c.sysInfo.constData();
        const auto images = Records(bytes, "mhii");
        ASSERT_EQ(images.size(), 250u);
        for (const auto& [index, songId] : c.songIds) {
            // The song id is eight bytes wide and need not be aligned in the buffer; this Qt
            // function reads from any address.
            EXPECT_EQ(qFromLittleEndian<qint64>(bytes.constData() + images[size_t(index)] + 20), songId);
        }
    }
}

TEST_F(IpodDbWriterTest, TheSongIdSkipsOneValueAfterEveryThousandPictures) {
    Open();
    // Makes 1001 pictures, so that index 1000 is the first one past a full thousand. Index 999
    // still gets 102 + 999 = 1101, while index 1000 gets 1103 instead of 1102.
    for (qint32 id = 100; id < 1101; ++id) {
        device.Images.AddImage(id);
    }
    const QByteArray bytes = device.BuildPhotoDatabase();
    const auto images = Records(bytes, "mhii");
    EXPECT_EQ(qFromLittleEndian<qint64>(bytes.constData() + images[999] + 20), 1101);
    EXPECT_EQ(qFromLittleEndian<qint64>(bytes.constData() + images[1000] + 20), 1103);
}

TEST_F(IpodDbWriterTest, AlbumIdentifiersCountPicturesAndPreviousAlbums) {
    Open();
    // Identifiers start at 1 here to show that album identifiers come from the number of pictures:
    // 100 + 10 gives 110 for the first album, although the largest picture identifier is 10.
    for (qint32 id = 1; id <= 10; ++id) {
        device.Images.AddImage(id);
    }
    for (int members : {10, 4, 2}) {
        auto album = std::make_unique<TIpodPlaylist>();
        for (int k = 0; k < members; ++k) {
            // Albums refer to pictures the device's image list holds, and one picture may be in
            // several. Each membership gets its own record, hence 10 + 4 + 2 = 16 below.
            album->Images.push_back(device.Images.GetIpodImage(k));
        }
        device.Playlists.push_back(std::move(album));
    }
    const QByteArray bytes = device.BuildPhotoDatabase();
    const auto albums = Records(bytes, "mhba");
    ASSERT_EQ(albums.size(), 3u);
    const qint32 ids[] = {110, 111, 112};
    // The step from the first album to the second is one, whatever the first one's ten members;
    // the step to the third is five, the second album's four members plus one.
    const qint32 previous[] = {100, 101, 106};
    // The first album gets type 1 by its position, the later ones get 6.
    const int types[] = {1, 6, 6};
    const int counts[] = {10, 4, 2};
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(Int32At(bytes, albums[j] + 20), ids[j]);
        EXPECT_EQ(Int32At(bytes, albums[j] + 60), previous[j]);
        EXPECT_EQ(bytes.at(albums[j] + 30), types[j]);
        EXPECT_EQ(Int32At(bytes, albums[j] + 16), counts[j]);
    }
    EXPECT_EQ(Records(bytes, "mhia").size(), 16u);
}

TEST(IpodDatesTest, SecondsSince1904) {
    const TDateTime day = EncodeDate(2008, 5, 1);
    const double second = 1.0 / 86400;
    const struct {
        TDateTime date;
        quint32 seconds;
    } cases[] = {
        {EncodeDate(1904, 1, 1), 0},
        {day, quint32((day - 1462) * 86400)},
        {day + 10.5 * second, quint32((day - 1462) * 86400) + 10}, // half a second: to the even one
        {day + 11.5 * second, quint32((day - 1462) * 86400) + 12},
        {EncodeDate(1903, 12, 31), quint32(-86400)}, // wraps to a date far ahead
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTimeToIpodDate(c.date), c.seconds) << c.date;
    }
    EXPECT_DOUBLE_EQ(IpodDateToDateTime(DateTimeToIpodDate(day + 3600 * second)), day + 3600 * second);
    // One day before the start becomes 4294880896 seconds, which reads back as a day in February
    // 2040.
    EXPECT_GT(IpodDateToDateTime(DateTimeToIpodDate(EncodeDate(1903, 12, 31))), EncodeDate(2040, 1, 1));
}

TEST_F(IpodDbWriterTest, ABuildFailureKeepsThePreviousDatabase) {
    Open();
    AddPlacedImage(device, 100, 1);
    device.SavePhotoDatabase(fake->Database());
    const QByteArray before = testsupport::readFile(fake->Database());
    TIpodImage* image = device.Images.AddImage(101);
    // The picture is added after the good database was saved and read, so the second save fails on
    // it alone.
    image->Pictures.AddPicture(4242)->FileNumber = 1; // a format the model lacks
    EXPECT_THROW(device.SavePhotoDatabase(fake->Database()), std::exception);
    EXPECT_EQ(testsupport::readFile(fake->Database()), before);
}

TEST_F(IpodDbWriterTest, AWriteCutShortByTheFileSizeLimitLeavesTheDatabaseByteIdentical) {
    Open();
    AddPlacedImage(device, 100, 1);
    device.SavePhotoDatabase(fake->Database());
    const QByteArray before = testsupport::readFile(fake->Database());
    // The 299 further pictures make the new database outgrow the old one by more than the 4096
    // bytes the limit allows, so the write begins and then breaks off.
    for (qint32 id = 101; id < 400; ++id) {
        AddPlacedImage(device, id, id);
    }
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Exceeding the limit raises SIGXFSZ, which would end the test process by default. Once it is
    // ignored, the write fails with an error the writer can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Only the soft limit is lowered, because a process without privileges could not raise the
    // hard limit again.
    limited.rlim_cur = rlim_t(before.size() + 4096);
    setrlimit(RLIMIT_FSIZE, &limited);
    // The outcome is kept in a flag so that limit and signal handler are restored before any check
    // reports, as the limit would also apply to test output going to a file.
    bool failed = false;
    try {
        device.SavePhotoDatabase(fake->Database());
    } catch (const std::exception&) {
        failed = true;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(failed);
    EXPECT_EQ(testsupport::readFile(fake->Database()), before);
    // Hidden files are counted too, so a leftover under a dotted name would show; the one file
    // expected is the database.
    EXPECT_EQ(QDir(fake->Photos()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file left";
}

TEST_F(IpodDbWriterTest, ADatabaseThatIsALinkIsNeverWrittenThrough) {
    Open();
    QTemporaryDir outside;
    const QString victim = outside.filePath("victim");
    testsupport::writeFile(victim, "keep");
    // The link stands where the database belongs and points outside the drive. The save has to
    // throw, and the file behind the link has to keep its content.
    QFile::link(victim, fake->Database());
    AddPlacedImage(device, 100, 1);
    EXPECT_THROW(device.SavePhotoDatabase(fake->Database()), std::exception);
    EXPECT_EQ(testsupport::readFile(victim), "keep");
}

} // namespace
