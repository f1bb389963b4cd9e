/*
 * Checks how metadata travels between picture files and records: importing, writing back, and
 * listing it as text. Most tests build a small JPEG, edit its EXIF, IPTC or XMP through Exiv2, and
 * pass it to Imported, which loads it into an image box and fills a record under the fixture's
 * Settings. The import switches are set on Settings before that call, since they decide the
 * preferred source, the order of date fields and whether values already in the record are
 * replaced. The remaining tests cover the round trip through WriteMetadataToFile, the parsing of
 * date texts, and the display texts for pictures, videos and PDFs.
 */
#include "imaging/PictMetadata.h"

#include "ImagingFixtures.h"
#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "common/PackedField.h"
#include "imaging/LibImageBox.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

using namespace fixtures;

namespace {

std::string S(const QString& text) {
    return text.toStdString();
}

// Each read on an array value appends one item instead of replacing the last, so the loop builds
// the whole list. The add call clones the value, so the local one may go out of scope.
void AddXmpArray(Exiv2::XmpData& xmp, const char* key, Exiv2::TypeId type,
                 std::initializer_list<const char*> items) {
    auto value = Exiv2::Value::create(type);
    for (const char* item : items) {
        value->read(item);
    }
    xmp.add(Exiv2::XmpKey(key), value.get());
}

// A picture whose EXIF, IPTC and XMP each carry their own caption, author, copyright, rating
// and keywords, so the winner of each value shows where it came from.
void WriteAllSources(Exiv2::Image& img) {
    Exiv2::ExifData& exif = img.exifData();
    exif["Exif.Image.ImageDescription"] = "Exif caption";
    exif["Exif.Image.Artist"] = "Exif artist";
    exif["Exif.Image.Copyright"] = "Exif copyright";
    exif["Exif.Image.Make"] = "ExifMake";
    exif["Exif.Photo.DateTimeOriginal"] = "2001:02:03 04:05:06";
    Exiv2::IptcData& iptc = img.iptcData();
    iptc["Iptc.Application2.Caption"] = "Iptc caption";
    iptc["Iptc.Application2.Byline"] = "Iptc byline";
    iptc["Iptc.Application2.Copyright"] = "Iptc copyright";
    // Rated differently from the XMP rating on purpose: urgency 2 is expected as rating 4, while
    // the XMP rating below is 3, so the number alone tells the source.
    iptc["Iptc.Application2.Urgency"] = "2";
    iptc["Iptc.Application2.DateCreated"] = "2002-03-04";
    // Keywords is a repeatable dataset, so the entry is added as a datum of its own.
    Exiv2::Iptcdatum keyword(Exiv2::IptcKey("Iptc.Application2.Keywords"));
    keyword.setValue("IptcKey");
    iptc.add(keyword);
    Exiv2::XmpData& xmp = img.xmpData();
    // The lang prefix is Exiv2's text form for a language alternative; the title proper is what
    // follows it.
    xmp["Xmp.dc.title"] = "lang=\"x-default\" Xmp title";
    xmp["Xmp.tiff.Artist"] = "Xmp artist";
    xmp["Xmp.dc.rights"] = "lang=\"x-default\" Xmp rights";
    xmp["Xmp.xmp.Rating"] = "3";
    xmp["Xmp.tiff.Make"] = "XmpMake";
    AddXmpArray(xmp, "Xmp.dc.subject", Exiv2::xmpBag, {"XmpOne", "XmpTwo"});
}

// Google Test creates a new fixture for each test, so switches changed on Settings and files in
// Dir do not reach the next one.
class PictMetadataImportTest : public ::testing::Test {
protected:
    // Writes the picture first and then runs the edit on its metadata. Loops call it again with
    // the same name to get a new variant of the file.
    QString Jpeg(const QString& name, const std::function<void(Exiv2::Image&)>& edit) {
        const QString file = WritePicture(Dir.filePath(name), DetailedImage(32, 24));
        EditMetadata(file, edit);
        return file;
    }

    // Takes over the given record and hands it back filled, so a test can preset values and see
    // what the import does with them; with none given it creates one for the file. The box has to
    // load the file first because the import reads from the box. A failed load is reported but
    // does not stop the call.
    std::unique_ptr<TPict> Imported(const QString& file, std::unique_ptr<TPict> pict = {}) {
        if (!pict) {
            pict = TPict::CreateWithInit(file);
        }
        TCvImageBox box;
        EXPECT_TRUE(box.Load(file));
        ImportMetadataFromImage(*pict, box, Settings);
        return pict;
    }

    QTemporaryDir Dir;
    TPictureModule Module;
    TPicSettings Settings;
};

} // namespace

TEST_F(PictMetadataImportTest, EachValueComesFromTheSourceTheSwitchesPrefer) {
    const QString file = Jpeg("all.jpg", WriteAllSources);
    struct Case {
        bool FromXmp;
        bool ExifPrimary;
        const char* Caption;
        const char* Author;
        const char* Copyright;
        int Rating;
        QStringList Keywords;
        const char* Make;
    } cases[] = {
        {true, true, "Xmp title", "Xmp artist", "Xmp rights", 3, {"XmpOne", "XmpTwo"}, "XmpMake"},
        {false, true, "Exif caption", "Exif artist", "Exif copyright", 4, {"IptcKey"}, "ExifMake"},
        {false, false, "Iptc caption", "Iptc byline", "Iptc copyright", 4, {"IptcKey"}, "ExifMake"},
    };
    for (const Case& c : cases) {
        Settings.ImportFromXMP = c.FromXmp;
        Settings.psImportExifPrimary = c.ExifPrimary;
        const auto p = Imported(file);
        // The label mirrors the order of the switches: ExifPrimary matters only when XMP is off.
        const std::string where = c.FromXmp ? "xmp" : c.ExifPrimary ? "exif" : "iptc";
        EXPECT_EQ(S(p->caption), c.Caption) << where;
        EXPECT_EQ(S(p->author), c.Author) << where;
        EXPECT_EQ(S(p->copyright), c.Copyright) << where;
        EXPECT_EQ(p->GetRating(), c.Rating) << where;
        EXPECT_TRUE(p->FRatingFound);
        EXPECT_EQ(p->FKeywordList, c.Keywords) << where;
        EXPECT_EQ(S(p->camera_make), c.Make) << where;
        EXPECT_FALSE(p->exif_upd_req) << "an import never asks to write the file back";
    }
}

TEST_F(PictMetadataImportTest, APictureDateComesFromTheFirstFieldThatHasOne) {
    const QString file = Jpeg("dates.jpg", WriteAllSources);
    struct Case {
        QList<int> Fields;
        // WriteAllSources sets no Exif DateTime and no IPTC release date, so the second row falls
        // through to the IPTC creation date. In the third, the number 99 and the empty release
        // date are both passed over before the EXIF original date is reached.
        TDateTime Expected;
    } cases[] = {
        {{pdfExifDateTimeOriginal, pdfIptcDateCreated}, EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6)},
        {{pdfExifDateTime, pdfIptcDateCreated}, EncodeDate(2002, 3, 4)},
        {{99, pdfIptcReleaseDate, pdfExifDateTimeOriginal}, EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6)},
    };
    for (const Case& c : cases) {
        Settings.psImportDateFlds = c.Fields;
        const auto p = Imported(file);
        EXPECT_TRUE(DateTimesEqual(p->Data.pict_date, c.Expected)) << c.Fields.first();
    }
    // Only the XMP field is listed, so no other source can supply the date.
    Settings.psImportDateFlds = {pdfXmpDateTimeOriginal};
    const QString xmpOnly = Jpeg("xmpdate.jpg", [](Exiv2::Image& img) {
        img.xmpData()["Xmp.exif.DateTimeOriginal"] = "2005-06-07T08:09:10+05:00";
    });
    // As written in the packet: no shift into this computer's zone.
    EXPECT_TRUE(
        DateTimesEqual(Imported(xmpOnly)->Data.pict_date, EncodeDate(2005, 6, 7) + EncodeTime(8, 9, 10)));
}

TEST_F(PictMetadataImportTest, CameraTextsOnTheIgnoreListNeverBecomeCaptions) {
    Settings.ImportFromXMP = false;
    // The first text ends in a run of blanks and the second has its marker between other
    // characters. In both cases the caption set on the record beforehand has to survive the
    // import.
    for (const char* text :
         {"OLYMPUS DIGITAL CAMERA         ", "x [#Beginning of Shooting Data Section] y"}) {
        const QString file =
            Jpeg("cam.jpg", [&](Exiv2::Image& img) { img.exifData()["Exif.Image.ImageDescription"] = text; });
        auto pict = TPict::CreateWithInit(file);
        pict->caption = QStringLiteral("Mine");
        EXPECT_EQ(S(Imported(file, std::move(pict))->caption), "Mine") << text;
    }
}

TEST_F(PictMetadataImportTest, OnlyEmptyFieldsAreFilledUnlessImportsReplaceValues) {
    const QString file = Jpeg("fill.jpg", [](Exiv2::Image& img) {
        img.exifData()["Exif.Image.Artist"] = "File artist";
        img.exifData()["Exif.Image.ImageDescription"] = "File caption";
    });
    Settings.ImportFromXMP = false;
    Settings.psImportMethod3 = false;
    // Caption is filled and author is empty, so one import shows both halves of the rule: the
    // caption is kept and the author is taken from the file.
    auto keep = TPict::CreateWithInit(file);
    keep->caption = QStringLiteral("Own caption");
    // The record is moved in and assigned back, since Imported owns it for the length of the call.
    keep = Imported(file, std::move(keep));
    EXPECT_EQ(S(keep->caption), "Own caption");
    EXPECT_EQ(S(keep->author), "File artist");

    // Replacing: a file without author, copyright or comment empties them; the caption stays.
    Settings.psImportMethod3 = true;
    // The edit does nothing, which leaves the picture without any of the texts that are preset on
    // the record below.
    const QString bare = Jpeg("bare.jpg", [](Exiv2::Image&) {});
    auto replace = TPict::CreateWithInit(bare);
    replace->caption = QStringLiteral("Kept");
    replace->author = QStringLiteral("Gone");
    replace->copyright = QStringLiteral("Gone");
    replace = Imported(bare, std::move(replace));
    EXPECT_EQ(S(replace->caption), "Kept");
    EXPECT_TRUE(replace->author.isEmpty());
    EXPECT_TRUE(replace->copyright.isEmpty());
}

TEST_F(PictMetadataImportTest, GpsFromExifSetsTheDefaultZoomAndImpossibleValuesAreIgnored) {
    const QString file = Jpeg("gps.jpg", [](Exiv2::Image& img) {
        img.exifData()["Exif.GPSInfo.GPSLatitudeRef"] = "S";
        // Degrees, minutes and seconds as rationals: 33 + 30/60 is 33.5, and the S reference makes
        // it negative. The longitude is 151 + 15/60 = 151.25, positive for east.
        img.exifData()["Exif.GPSInfo.GPSLatitude"] = "33/1 30/1 0/1";
        img.exifData()["Exif.GPSInfo.GPSLongitudeRef"] = "E";
        img.exifData()["Exif.GPSInfo.GPSLongitude"] = "151/1 15/1 0/1";
    });
    const auto p = Imported(file);
    EXPECT_NEAR(p->gps_latitude, -33.5, 1e-9);
    EXPECT_NEAR(p->gps_longitude, 151.25, 1e-9);
    // The file names no zoom, so 10 comes from the import itself.
    EXPECT_EQ(p->gps_zoom, 10);

    const QString bad = Jpeg("badgps.jpg", [](Exiv2::Image& img) {
        // XMP writes degrees, a comma, decimal minutes and the direction. 400 degrees is no
        // latitude; the longitude of 10 degrees 10.5 minutes would be valid, yet no zoom is set,
        // because a position counts only as a whole.
        img.xmpData()["Xmp.exif.GPSLatitude"] = "400,10.5N";
        img.xmpData()["Xmp.exif.GPSLongitude"] = "010,10.5E";
    });
    const auto q = Imported(bad);
    EXPECT_EQ(q->gps_latitude, 0);
    EXPECT_EQ(q->gps_zoom, 0);
}

TEST_F(PictMetadataImportTest, APositionWithACoordinateOutOfRangeIsAbsent) {
    // One bad or absent coordinate discards the pair: 95 exceeds 90 degrees of latitude, 200
    // exceeds 180 of longitude, and the fifth row has no longitude at all. A discarded position
    // reads as 0, 0 with zoom 0.
    const struct {
        const char* latitude;  // EXIF rationals, north; null for none
        const char* longitude; // east
        bool overwrite;
        double expectedLatitude, expectedLongitude;
        int expectedZoom;
    } cases[] = {
        {"45/1 30/1 0/1", "10/1 15/1 0/1", false, 45.5, 10.25, 10},
        {"45/1 0/1 0/1", "200/1 0/1 0/1", false, 0, 0, 0},
        {"95/1 0/1 0/1", "20/1 0/1 0/1", false, 0, 0, 0},
        {"95/1 0/1 0/1", "200/1 0/1 0/1", false, 0, 0, 0},
        {"45/1 0/1 0/1", nullptr, false, 0, 0, 0},
        // Absent as in a file without a position: replacing imports clear the record's own.
        {"95/1 0/1 0/1", "20/1 0/1 0/1", true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const QString file = Jpeg("gps.jpg", [&](Exiv2::Image& img) {
            Exiv2::ExifData& exif = img.exifData();
            exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
            exif["Exif.GPSInfo.GPSLatitude"] = c.latitude;
            // For a null longitude neither tag is written, which differs from writing an empty
            // value.
            if (c.longitude) {
                exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
                exif["Exif.GPSInfo.GPSLongitude"] = c.longitude;
            }
        });
        Settings.psImportMethod3 = c.overwrite;
        const std::string where = std::string(c.latitude) + " " + (c.longitude ? c.longitude : "-");
        const auto p = Imported(file);
        EXPECT_NEAR(p->gps_latitude, c.expectedLatitude, 1e-9) << where;
        EXPECT_NEAR(p->gps_longitude, c.expectedLongitude, 1e-9) << where;
        EXPECT_EQ(p->gps_zoom, c.expectedZoom) << where;
        // The second import starts from a record that already has a position. Without overwrite
        // that position stays, even in the first row where the file has a valid one of its own;
        // with overwrite the rejected position clears it to 0, 0.
        auto located = TPict::CreateWithInit(file);
        located->gps_latitude = -33.5;
        located->gps_longitude = 151.25;
        located = Imported(file, std::move(located));
        const bool replaced = c.overwrite;
        EXPECT_NEAR(located->gps_latitude, replaced ? c.expectedLatitude : -33.5, 1e-9) << where;
        EXPECT_NEAR(located->gps_longitude, replaced ? c.expectedLongitude : 151.25, 1e-9) << where;
    }
}

TEST_F(PictMetadataImportTest, ADateBeforePhotographyOrAfterNextYearIsNoPictureDate) {
    // The upper limit moves with the clock, so the expected dates are worked out from today and
    // not fixed.
    const int nextYear = QDate::currentDate().year() + 1;
    const struct {
        QString exifDate;
        TDateTime expected; // 0: the IPTC date of the next field is taken
    } cases[] = {
        {"2001:02:03 04:05:06", EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6)},
        {"1826:01:01 00:00:01", EncodeDate(1826, 1, 1) + EncodeTime(0, 0, 1)},
        {QString::number(nextYear) + ":12:31 23:00:00", EncodeDate(nextYear, 12, 31) + EncodeTime(23, 0, 0)},
        {"9999:01:01 00:00:00", 0},
        {QString::number(nextYear + 1) + ":01:01 00:00:00", 0},
        {"1825:12:31 12:00:00", 0},
        {"0000:00:00 10:00:00", 0}, // an unset camera clock: a time on no day
    };
    // The order matters: the IPTC date is only the fallback, so seeing it proves that the EXIF
    // date was turned down.
    Settings.psImportDateFlds = {pdfExifDateTimeOriginal, pdfIptcDateCreated};
    for (const auto& c : cases) {
        const QString file = Jpeg("date.jpg", [&](Exiv2::Image& img) {
            img.exifData()["Exif.Photo.DateTimeOriginal"] = c.exifDate.toStdString();
            img.iptcData()["Iptc.Application2.DateCreated"] = "2002-03-04";
        });
        // An expected 0 stands for the fallback, the IPTC date that each variant of the file
        // carries.
        const TDateTime expected = c.expected != 0 ? c.expected : EncodeDate(2002, 3, 4);
        EXPECT_TRUE(DateTimesEqual(Imported(file)->Data.pict_date, expected)) << S(c.exifDate);
    }
    // With no other source the picture stays undated.
    Settings.psImportDateFlds = {pdfExifDateTimeOriginal};
    const QString future = Jpeg("future.jpg", [](Exiv2::Image& img) {
        img.exifData()["Exif.Photo.DateTimeOriginal"] = "9999:01:01 00:00:00";
    });
    // A date of 0 means undated: the rejected value must not be stored when nothing replaces it.
    EXPECT_EQ(Unpacked(Imported(future)->Data.pict_date), 0);
}

TEST_F(PictMetadataImportTest, WrittenValuesReadBackTheSame) {
    const QString file = WritePicture(Dir.filePath("trip.jpg"), DetailedImage(32, 24));
    auto source = TPict::CreateWithInit(file);
    source->SetPicFormat(pfmt_JPG);
    source->caption = QStringLiteral("Trip");
    source->author = QStringLiteral("Ann");
    source->copyright = QStringLiteral("(c) Ann");
    source->comment = QStringLiteral("Long day");
    source->FKeywordList = {QStringLiteral("Alps"), QStringLiteral("Snow")};
    source->SetRating(4);
    source->Data.pict_date = EncodeDate(2009, 12, 24) + EncodeTime(18, 30, 0);
    source->gps_latitude = 46.5;
    source->gps_longitude = -7.25;
    source->gps_altitude = 1800;
    // Asserted because the loop below reads the values back from this file.
    ASSERT_TRUE(WriteMetadataToFile(*source, Settings, QString()));
    // One write has to serve both import paths: the first pass reads the values from XMP, the
    // second from EXIF and IPTC. Each pass fills a new record, so nothing carries over from the
    // source or the pass before.
    for (bool fromXmp : {true, false}) {
        Settings.ImportFromXMP = fromXmp;
        const auto p = Imported(file);
        EXPECT_EQ(p->caption, source->caption);
        EXPECT_EQ(p->author, source->author);
        EXPECT_EQ(p->copyright, source->copyright);
        EXPECT_EQ(p->comment, source->comment);
        EXPECT_EQ(p->FKeywordList, source->FKeywordList);
        EXPECT_EQ(p->GetRating(), 4);
        EXPECT_TRUE(DateTimesEqual(p->Data.pict_date, source->Data.pict_date)) << fromXmp;
        // The coordinates are stored as text or rationals, not as doubles, so a small rounding
        // difference is allowed.
        EXPECT_NEAR(p->gps_latitude, 46.5, 1e-7);
        EXPECT_NEAR(p->gps_longitude, -7.25, 1e-7);
        EXPECT_NEAR(p->gps_altitude, 1800, 1e-3);
        EXPECT_GT(p->GetMetadataItemCount(), 5);
    }
}

TEST_F(PictMetadataImportTest, CameraDateTextsInEitherForm) {
    struct Case {
        const char* Text;
        TDateTime Expected;
    } cases[] = {
        {"2007:05:06 07:08:09", EncodeDate(2007, 5, 6) + EncodeTime(7, 8, 9)},
        {"0000:00:00 10:00:00", EncodeTime(10, 0, 0)},
        {"SAT JAN 05, 2008", EncodeDate(2008, 1, 5)},
        {"2007:02:30 01:00:00", -1 + EncodeTime(1, 0, 0)},
        {"", -1},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(DateTimesEqual(GetImageBoxDate(QString::fromLatin1(c.Text), -1), c.Expected)) << c.Text;
    }
}

TEST_F(PictMetadataImportTest, DisplayTextsForDeletedRecordsVideosAndPictures) {
    // The same strings serve all four calls, so each call has to set what is checked after it.
    QString comment, error, format, xmp, iptc, exif, other;
    auto deleted = TPict::CreateWithInit(Dir.filePath("x.jpg"));
    // No x.jpg exists either, so the error text shows that the deleted flag is tested before the
    // file is opened.
    deleted->Data.deleted = 1;
    EXPECT_FALSE(LoadMetaData(*deleted, "::", comment, error, format, xmp, iptc, exif, other));
    EXPECT_EQ(S(error), "Image is deleted.  Unable to load.");

    // The clip is not on disk: a video is recognised by its name and succeeds without being read.
    auto video = TPict::CreateWithInit(Dir.filePath("clip.mp4"));
    EXPECT_TRUE(LoadMetaData(*video, "::", comment, error, format, xmp, iptc, exif, other));
    EXPECT_EQ(S(format), "Video");

    auto missing = TPict::CreateWithInit(Dir.filePath("missing.jpg"));
    EXPECT_FALSE(LoadMetaData(*missing, "::", comment, error, format, xmp, iptc, exif, other));
    EXPECT_EQ(S(format), "<Error>");
    EXPECT_TRUE(error.startsWith("Error getting Metadata. ")) << S(error);

    const auto picture = TPict::CreateWithInit(Jpeg("all.jpg", WriteAllSources));
    // The second argument is placed between the name and the value of each line, and lines end in
    // CR LF; the last check looks for both.
    EXPECT_TRUE(LoadMetaData(*picture, " = ", comment, error, format, xmp, iptc, exif, other)) << S(error);
    EXPECT_TRUE(exif.contains("Exif artist")) << S(exif);
    EXPECT_TRUE(iptc.contains("Iptc byline")) << S(iptc);
    EXPECT_TRUE(xmp.contains("Xmp title")) << S(xmp);
    EXPECT_TRUE(exif.contains(" = ") && exif.contains("\r\n"));
}

TEST_F(PictMetadataImportTest, PdfInformationStartsWithThePageCount) {
    // The block ends the painter and then the writer, which completes the PDF on disk before it is
    // opened below.
    const QString path = Dir.filePath("doc.pdf");
    {
        QPdfWriter writer(path);
        writer.setTitle(QStringLiteral("Report"));
        writer.setCreator(QStringLiteral("Tests"));
        QPainter painter(&writer);
        for (int page = 0; page < 3; ++page) {
            if (page > 0) {
                writer.newPage();
            }
            painter.drawText(100, 100, QStringLiteral("page"));
        }
    }
    QString info, error;
    GetPdfInfo(*TPict::CreateWithInit(path), info, error);
    const QStringList lines = info.split("\r\n");
    ASSERT_FALSE(lines.isEmpty());
    // The page count has to be the first line; the title may stand anywhere after it.
    EXPECT_EQ(S(lines.first()), "Pages=3");
    EXPECT_TRUE(lines.contains("Title=Report")) << S(info);
    EXPECT_TRUE(error.isEmpty());

    // Both strings still hold the outcome of the successful call, so an empty info shows that a
    // failure clears old text.
    GetPdfInfo(*TPict::CreateWithInit(Dir.filePath("none.pdf")), info, error);
    EXPECT_TRUE(info.isEmpty());
    EXPECT_EQ(S(error), S("Unable to open pdf: " + Dir.filePath("none.pdf")));
}

TEST_F(PictMetadataImportTest, MetadataLinesCarryTheNamesLibrariesSearchBy) {
    const QString file = Jpeg("names.jpg", [](Exiv2::Image& img) {
        Exiv2::ExifData& exif = img.exifData();
        exif["Exif.Image.Make"] = "Maker";
        exif["Exif.Image.Model"] = "Cam";
        exif["Exif.Image.ImageDescription"] = "Desc";
        exif["Exif.Image.Copyright"] = "Owner";
        exif["Exif.Image.DateTime"] = "2001:02:03 04:05:06";
        exif["Exif.Photo.DateTimeOriginal"] = "2001:02:03 04:05:06";
        // The rationals stand for f/2.8, 1/100 second and 50 mm, but only the line names are
        // compared below, not how the values are printed.
        exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 100);
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
        exif["Exif.Photo.FocalLength"] = Exiv2::URational(50, 1);
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        exif["Exif.GPSInfo.GPSLatitude"] = "1/1 0/1 0/1";
        Exiv2::IptcData& iptc = img.iptcData();
        iptc["Iptc.Application2.Byline"] = "Ann";
        iptc["Iptc.Application2.Caption"] = "Cap";
        iptc["Iptc.Application2.Keywords"] = "Key";
        iptc["Iptc.Application2.DateCreated"] = "2001-02-03";
        iptc["Iptc.Application2.Urgency"] = "2";
        img.xmpData()["Xmp.xmp.CreatorTool"] = "Tool";
    });
    auto p = TPict::CreateWithInit(file);
    // Fills the three lists on the record; the accessors below only return what this call loaded.
    LoadMetadataLists(*p);
    // Reduces a list to its names, which also serve as the message when one is missing.
    auto names = [](const TPicMetaDataList& list) {
        QStringList out;
        for (const TPicMetaData& line : list) {
            out << line.Name;
        }
        return out;
    };
    const QStringList exif = names(p->ExifMetaData());
    // Checked by containment, so further lines and another order are allowed, but a renamed line
    // fails.
    for (const char* name : {"Make", "Model", "Description", "Photographer Copyright", "Date Time",
                             "Date Time Original", "F Number", "Exposure Time", "ISO Speed",
                             "Focal Length (mm)", "GPS Latitude", "GPS Latitude Ref"}) {
        EXPECT_TRUE(exif.contains(QLatin1String(name))) << name << " in " << S(exif.join(", "));
    }
    const QStringList iptc = names(p->IptcMetaData());
    for (const char* name : {"By-Line", "Caption/Abstract", "Keyword", "Date Created", "Urgency"}) {
        EXPECT_TRUE(iptc.contains(QLatin1String(name))) << name << " in " << S(iptc.join(", "));
    }
    // XMP lines are named by prefix and property with a colon, where the Exiv2 key has the form
    // Xmp.xmp.CreatorTool.
    EXPECT_TRUE(names(p->XmpMetaData()).contains("xmp:CreatorTool")) << S(names(p->XmpMetaData()).join(", "));
}
