/*
 * Checks how name templates with tags such as <Date fmt=(yyyy)> turn into file names for a
 * picture. The tests go from single values (ComputeTagValue), through a whole template with its
 * extension (ComputeDynamicPortion), to a full path built from a folder and a file template
 * (ComputeNewDeviceFilename). They share one fixture picture and change its fields before the
 * call, since the values are read from it at that moment. Many cases pin down that text from
 * captions, authors or album names cannot create folder levels.
 */
#include "Library/Utils/albums/LibPicTags.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/pict/Pict.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Holds a fresh picture per test, because GoogleTest builds a new fixture object for each one; a
// test may therefore alter pict freely.
class LibPicTagsTest : public ::testing::Test {
protected:
    std::unique_ptr<TPict> pict = TPict::CreateWithInit("/pics/2009/trip/IMG_1.JPG");
    void SetUp() override {
        pict->Data.pict_date = EncodeDateTime(QDate(2009, 7, 4), QTime(15, 6, 7, 8));
        pict->Data.filesize = 12345;
        pict->Data.height = 480;
        pict->Data.width = 640;
        pict->SetRating(4);
        pict->caption = "Beach day";
        pict->camera_model = "EOS 5D";
    }
    // Passes a null group, so album tags come out empty through this helper; tests of those tags
    // call ComputeTagValue directly.
    QString Tag(const QString& tag, int sequence = 1, bool skipOptional = false, const QString& base = {}) {
        return ComputeTagValue(tag, *pict, nullptr, base, sequence, skipOptional);
    }
};

} // namespace

TEST_F(LibPicTagsTest, RegistryListsTheTwelveTagsInOrder) {
    ASSERT_EQ(PictureTags().size(), 12u);
    EXPECT_EQ(PictureTags().front()->FTagName, "Date");
    EXPECT_EQ(PictureTags().front()->FFormatHelp, DateFormatHelp());
    EXPECT_EQ(PictureTags()[4]->FFormatHelp, "fmt=(# Digits Long)");
    EXPECT_EQ(PictureTags().back()->FTagName, "Width");
    EXPECT_TRUE(DateFormatHelp().startsWith("fmt=(Specifiers or literals)\r\n\r\nSpecifiers include:\r\n"));
    EXPECT_TRUE(DateFormatHelp().endsWith("am/pm=Use 12 hour clock"));
}

TEST_F(LibPicTagsTest, TagValues) {
    struct Case {
        const char* tag;
        int sequence;
        bool skipOptional;
        const char* expected;
    };
    // Numbers are padded to a width: 12345 becomes "0012345" and sequence 1 becomes "0001". In a
    // Sequence format the text before the digit is a prefix and comes out in upper case, so "x2"
    // gives "X01"; width 0 gives nothing. For names, "(5,4)" starts at the fifth character and
    // takes up to four, which leaves "1" of "IMG_1", and "(,2)" starts at the first. An optional
    // sequence vanishes only when skipOptional is set. Tags with an unset field, no album or an
    // unknown name give an empty text.
    const Case cases[] = {
        {"<Date>", 1, false, "20090704"},
        {"<Date fmt=(yyyy)>", 1, false, "2009"},
        {"<date fmt=(yy-mm-dd hh.nn.ss.zzz)>", 1, false, "09-07-04 15.06.07.008"},
        {"<Date fmt=(hh am/pm)>", 1, false, "03 PM"},
        {"<Date fmt=(d.m h.m)>", 1, false, "4.7 15.6"}, // m after an hour is the minute
        {"<Date fmt=(h:m)>", 1, false, ""},             // the name ends at the first ":"
        {"<Filesize>", 1, false, "0012345"},
        {"<Sequence>", 1, false, "0001"},
        {"<Sequence fmt=(3)>", 1, false, "001"},
        {"<Sequence fmt=(x2)>", 1, false, "X01"},
        {"<Sequence fmt=(_3)>", 12, false, "_012"},
        {"<Sequence fmt=(0)>", 5, false, ""},
        {"<Sequence fmt=(_3) optional>", 1, true, ""},
        {"<Sequence fmt=(_3) optional>", 2, false, "_002"},
        {"<Rating>", 1, false, "4"},
        {"<Height>", 1, false, "480"},
        {"<Width>", 1, false, "640"},
        {"<FileName>", 1, false, "IMG_1"},
        {"<FileName fmt=(3)>", 1, false, "IMG"},
        {"<FileName fmt=(5,4)>", 1, false, "1"},
        {"<OrigName fmt=(,2)>", 1, false, "IM"},
        {"<Caption fmt=(5)>", 1, false, "Beach"},
        {"<CameraModel>", 1, false, "EOS 5D"},
        {"<Author>", 1, false, ""},
        {"<Exif>", 1, false, ""},
        {"<Orig>", 1, false, ""},
        {"<Album>", 1, false, ""},
        {"<AlbumGrp>", 1, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tag(c.tag, c.sequence, c.skipOptional), QString(c.expected)) << c.tag;
    }
}

TEST_F(LibPicTagsTest, FolderTagIsThePathBelowTheBaseOnly) {
    // The folder "/pics/2009/trip" loses its base and the slash after it, and the rest is joined
    // with "\". A trailing slash on the base, as in the next case, makes no difference.
    EXPECT_EQ(Tag("<FilePath>", 1, false, "/pics"), "2009\\trip");
    EXPECT_EQ(Tag("<OrigPath>", 1, false, "/pics/2009/"), "trip");
    EXPECT_EQ(Tag("<FilePath>", 1, false, "/other"), "");
    // The base must start the folder, not occur somewhere in it.
    EXPECT_EQ(Tag("<FilePath>", 1, false, "/2009"), "");
    // Linux folders differ by case.
    EXPECT_EQ(Tag("<FilePath>", 1, false, "/PICS"), "");
    EXPECT_EQ(Tag("<FilePath>"), "");
}

TEST_F(LibPicTagsTest, ValuesCannotAddFoldersClimbOutOrInjectTags) {
    // Separators, ":" and control characters become "_", leading dots and blanks go, and angle
    // brackets are removed. For example "../../etc/passwd" first reads ".._.._etc_passwd" and then
    // loses its two leading dots, which gives "_.._etc_passwd".
    const struct {
        const char* caption;
        const char* expected;
    } cases[] = {
        {"../../etc/passwd", "_.._etc_passwd"}, {"a/b\\c:d", "a_b_c_d"},  {"..", ""}, {" .hidden", "hidden"},
        {"line\nbreak\x7f", "line_break_"},     {"<Caption>", "Caption"},
    };
    for (const auto& c : cases) {
        pict->caption = c.caption;
        EXPECT_EQ(Tag("<Caption>"), c.expected) << c.caption;
    }
    // A caption naming its own tag expands once and ends.
    pict->caption = "<Caption><Caption>";
    EXPECT_EQ(ComputeDynamicPortion("<Caption>", *pict, {}, nullptr, 1, false), "CaptionCaption.JPG");
}

TEST_F(LibPicTagsTest, DynamicPortionAddsTheExtensionAndDropsBrackets) {
    // An empty template stands for the picture's own name; the extension keeps its upper case.
    EXPECT_EQ(ComputeDynamicPortion("", *pict, {}, nullptr, 1, false), "IMG_1.JPG");
    EXPECT_EQ(ComputeDynamicPortion("<Date fmt=(yyyy)>_<FileName>", *pict, {}, nullptr, 1, false),
              "2009_IMG_1.JPG");
    // "<" without a ">" after it is no tag and is dropped.
    EXPECT_EQ(ComputeDynamicPortion("a<b", *pict, {}, nullptr, 1, false), "ab.JPG");
}

TEST_F(LibPicTagsTest, DeviceNamesFromFolderAndFileTemplates) {
    struct Case {
        const char* folder;
        const char* file;
        const char* fileName;
        bool skipOptional;
        const char* expected;
    };
    // Templates separate folders with "\", and the finished path uses "/". Characters such as "*",
    // "?" and "|" are dropped from the folder template. With skipOptional the optional sequence
    // adds nothing, otherwise it adds "_001".
    const Case cases[] = {
        // The unknown tag is empty and takes its "\" along; the file part defaults to the name.
        {"/dest\\<Date fmt=(yyyy)>\\<Orig>", "", "/pics/2009/trip/IMG_1.JPG", false, "/dest/2009/IMG_1.JPG"},
        // Empty album tags leave no empty folder levels.
        {"/dest\\<Album>\\<AlbumGrp>\\<Date fmt=(mm)>", "<FileName>", "/pics/IMG_1.JPG", false,
         "/dest/07/IMG_1.JPG"},
        {"/dest", "<FileName><Sequence fmt=(_3) optional>", "/pics/IMG_1.JPG", true, "/dest/IMG_1.JPG"},
        {"/dest", "<FileName><Sequence fmt=(_3) optional>", "/pics/IMG_1.JPG", false, "/dest/IMG_1_001.JPG"},
        // No extension: ".jpg"; two dots in a row become underscores.
        {"/dest", "", "/pics/scan", false, "/dest/scan.jpg"},
        {"/dest", "a..b<FileName>", "/pics/x.png", false, "/dest/a__bx.png"},
        {"/dest*?|", "<Caption>", "/pics/x.png", false, "/dest/Beach day.png"},
    };
    for (const Case& c : cases) {
        // The name must be set before the call, as both the default file part and the extension
        // come from it.
        pict->SetFileName(c.fileName);
        EXPECT_EQ(ComputeNewDeviceFilename(*pict, {}, nullptr, c.folder, c.file, 1, c.skipOptional),
                  c.expected)
            << c.folder << " | " << c.file;
    }
}

TEST_F(LibPicTagsTest, DeviceNamesStayInsideTheDestination) {
    pict->caption = "../../../../etc";
    pict->author = "/root";
    const QString name =
        ComputeNewDeviceFilename(*pict, {}, nullptr, "/dest\\<Caption>", "<Author>", 1, false);
    // The caption becomes "_.._.._.._etc" as a tag value, and then the three remaining ".." turn
    // into "__". That makes 4 + 6 = 10 underscores before "etc". The leading slash of the author
    // becomes "_", so it cannot start a new root.
    EXPECT_EQ(name, "/dest/__________etc/_root.JPG");
    // A template may itself climb: ".." becomes "__", so the name still stays below /dest.
    EXPECT_EQ(ComputeNewDeviceFilename(*pict, {}, nullptr, "/dest\\..\\x", "", 1, false),
              "/dest/__/x/IMG_1.JPG");
}

TEST_F(LibPicTagsTest, DateFallsBackToTheFileOnDiskThenNow) {
    QTemporaryDir dir;
    const QString path = dir.filePath("undated.jpg");
    SaveTextFile(path, "x", false);
    // Must follow the write, which would otherwise stamp the file with the current time.
    SetFileDate(path, EncodeDateTime(QDate(2001, 2, 3), QTime(4, 5)));
    pict->SetFileName(path);
    // With the three stored dates at zero, the date has to come from the file itself.
    pict->Data.pict_date = 0;
    pict->Data.filedate = 0;
    pict->Data.file_create_dt = 0;
    EXPECT_EQ(Tag("<Date fmt=(yyyymmdd)>"), "20010203");
    EXPECT_EQ(Tag("<FileDate fmt=(yyyy)>"), "2001");

    // This file is never created, so neither the picture nor the disk has a date and the clock
    // decides.
    pict->SetFileName(dir.filePath("missing.jpg"));
    SetClockForTesting([] { return QDateTime(QDate(2020, 1, 2), QTime(12, 0), QTimeZone::utc()); });
    EXPECT_EQ(Tag("<Date fmt=(yyyy)>"), "2020");
    // The test clock outlives this test unless it is reset. The check above is an EXPECT, which
    // does not return on failure, so this line is still reached.
    SetClockForTesting({});
}

TEST_F(LibPicTagsTest, AlbumTagsNameTheAlbumAndItsSubAlbumsOutermostFirst) {
    TCvAlbums albums;
    TCvAlbum* album = albums.Add();
    album->SetName("Trips/2009");
    TCvGroup* all = album->GetAllGroup();
    TCvGroup* europe = all->CreateChildGroup("Europe", -1);
    TCvGroup* paris = europe->CreateChildGroup("..", -1);
    paris->Name = "Paris: day 1";

    EXPECT_EQ(ComputeTagValue("<Album>", *pict, paris, {}, 1, false), "Trips_2009");
    // The slash and the colon inside names become "_", so the "\" signs left are the joins between
    // levels. The album's top group adds no level of its own, as the next check shows.
    EXPECT_EQ(ComputeTagValue("<AlbumGrp>", *pict, paris, {}, 1, false), "Trips_2009\\Europe\\Paris_ day 1");
    EXPECT_EQ(ComputeTagValue("<AlbumGrp>", *pict, all, {}, 1, false), "Trips_2009");
    // The joins are the only folder levels album names can add.
    EXPECT_EQ(ComputeNewDeviceFilename(*pict, {}, paris, "/dest\\<AlbumGrp>", "", 1, false),
              "/dest/Trips_2009/Europe/Paris_ day 1/IMG_1.JPG");
}
