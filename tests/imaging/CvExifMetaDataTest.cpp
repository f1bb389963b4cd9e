/*
 * Exercises the EXIF and IPTC objects through their numeric selectors, first in memory and then
 * through JPEG files. An object starts without a metadata block: reads then give zero or empty
 * text and writes raise an error, so the tests call NewHandle before they set a value. Some
 * results are checked again through the PIP library on the same handle, which shows the stored
 * form behind the getter. The file tests write tags with Exiv2 and read them through TCvImageBox,
 * or merge the objects into a picture and load them back.
 */
#include "imaging/CvExifMetaData.h"
#include "imaging/LibImageBox.h"
#include "imaging/PipDLL.h"

#include "ImagingFixtures.h"
#include "Library/Utils/core/errors/CvException.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace fixtures;

namespace {

// A TDateTime counts days, with the time of day as the fraction, so date and time simply add up;
// 12 hours are 0.5.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s);
}

// Reads the three stored numbers, which carry no sign; the hemisphere is kept in a separate text.
// The result of the call is not checked, so callers set the variables to 0 first.
void Triple(TCvExifMetaData& exif, bool longitude, double& d, double& m, double& s) {
    (longitude ? PIP_CALL(EXIF_GetGPSLongitude) : PIP_CALL(EXIF_GetGPSLatitude))(exif.Handle(), &d, &m, &s);
}

} // namespace

TEST(CvExifMetaDataTest, LatitudeIsWrittenAsReferenceDegreesMinutesSeconds) {
    TCvExifMetaData exif;
    exif.NewHandle();
    // 33.8675 splits into 33 degrees, 0.8675 * 60 = 52.05 giving 52 minutes, and 0.05 * 60 = 3
    // seconds. The minus sign becomes the reference S and returns when the value is read.
    exif.SetLatitude(-33.8675);
    EXPECT_EQ(exif.GetStringValue(23), QStringLiteral("S"));
    double d = 0, m = 0, s = 0;
    Triple(exif, false, d, m, s);
    EXPECT_EQ(d, 33);
    EXPECT_EQ(m, 52);
    EXPECT_NEAR(s, 3.0, 0.001);
    EXPECT_NEAR(*exif.GetLatitude(), -33.8675, 1e-6);
    EXPECT_NEAR(exif.GetDoubleValue(27), -33.8675, 1e-6);
}

TEST(CvExifMetaDataTest, ZeroCoordinatesKeepTheirHemisphere) {
    TCvExifMetaData exif;
    exif.NewHandle();
    exif.SetLongitude(0.0);
    exif.SetLatitude(0.0);
    // Zero counts as west for the longitude but as north for the latitude, so the two setters
    // treat the boundary differently.
    EXPECT_EQ(exif.GetStringValue(21), QStringLiteral("W"));
    EXPECT_EQ(exif.GetStringValue(23), QStringLiteral("N"));
    // The getter returns an optional, and an empty one never equals a value, so this also proves
    // that a position of zero counts as present.
    EXPECT_EQ(exif.GetLongitude(), 0.0);
    EXPECT_TRUE(exif.HasGPS());
}

TEST(CvExifMetaDataTest, AltitudeBelowSeaLevelUsesReferenceOne) {
    TCvExifMetaData exif;
    exif.NewHandle();
    exif.SetAltitude(-12.5);
    // The file holds the height without a sign, 12.5, and the reference 1 marks it as below sea
    // level. The getter joins the two again to -12.5.
    EXPECT_EQ(exif.GetShortValue(22), 1);
    double altitude = 0;
    PIP_CALL(EXIF_GetGPSAltitude)(exif.Handle(), &altitude);
    EXPECT_EQ(altitude, 12.5);
    EXPECT_EQ(*exif.GetVariantValue(0), -12.5);
}

TEST(CvExifMetaDataTest, ClearingTheOnlyCoordinateRemovesThePosition) {
    TCvExifMetaData exif;
    exif.NewHandle();
    exif.SetLatitude(48.5);
    exif.ClearGPS();
    // The reference text has to go along with the numbers, or half a position would remain.
    EXPECT_TRUE(exif.GetStringValue(23).isEmpty());
    EXPECT_FALSE(exif.GetLatitude().has_value());
    EXPECT_FALSE(exif.HasGPS());

    exif.SetLongitude(2.25);
    exif.SetAltitude(100);
    exif.SetVariantValue(2, std::nullopt); // latitude absent already: longitude and altitude stay
    EXPECT_NEAR(*exif.GetLongitude(), 2.25, 1e-9);
    EXPECT_EQ(*exif.GetAltitude(), 100);
}

TEST(CvExifMetaDataTest, ExifDateTexts) {
    struct Case {
        const char* text;
        TDateTime expected;
    };
    // Missing seconds count as 0 and an all-zero text gives 0. With month 13 the date part is
    // dropped but the time is kept, so the result is a bare fraction of a day.
    const Case cases[] = {
        {"2008:01:14 10:20:30", At(2008, 1, 14, 10, 20, 30)},
        {"2008:01:14 10:20", At(2008, 1, 14, 10, 20, 0)},
        {"0000:00:00 00:00:00", 0},
        {"2008:13:14 10:20:30", EncodeTime(10, 20, 30)},
        {"Mon Jan 14 10:20:30 2008", At(2008, 1, 14, 10, 20, 30)},
        {"Jan 14, 2008 10:20:30", At(2008, 1, 14, 10, 20, 30)},
        {"", 0},
    };
    for (const Case& c : cases) {
        // A tolerance of 1e-8 days is just under a millisecond, enough for rounding but far below
        // the one second that matters.
        EXPECT_NEAR(TCvExifMetaData::ExifStrToDate(QString::fromLatin1(c.text), 0), c.expected, 1e-8)
            << c.text;
    }
}

TEST(CvExifMetaDataTest, IptcDateTexts) {
    EXPECT_NEAR(TCvIPTCMetaData::IptcStrToDate("20080114", ""), At(2008, 1, 14), 1e-9);
    EXPECT_NEAR(TCvIPTCMetaData::IptcStrToDate("20080114", "102030"), At(2008, 1, 14, 10, 20, 30), 1e-8);
    // Here an unusable or empty date makes the whole result 0, even with a good time; the EXIF
    // parser above keeps the time in that case.
    EXPECT_EQ(TCvIPTCMetaData::IptcStrToDate("20081314", "102030"), 0);
    EXPECT_EQ(TCvIPTCMetaData::IptcStrToDate("", "102030"), 0);
}

TEST(CvExifMetaDataTest, SelectorsOutsideTheirTablesDoNothing) {
    TCvExifMetaData exif;
    EXPECT_EQ(exif.GetShortValue(9), 0); // no block: no library call
    // Reading without a block is quiet, but writing raises, because the value would be lost
    // unnoticed.
    EXPECT_THROW(exif.SetShortValue(9, 1), ECvException);
    exif.NewHandle();
    EXPECT_EQ(exif.GetShortValue(27), 0);
    // With a block present, a selector outside the table is ignored on writing and reads as 0,
    // without an exception.
    exif.SetShortValue(30, 5);
    EXPECT_EQ(exif.GetShortValue(30), 0);
    EXPECT_TRUE(exif.GetStringValue(99).isEmpty());
}

TEST(CvExifMetaDataTest, WritingWithoutABlockRaisesTheHandleError) {
    TCvExifMetaData exif;
    TCvIPTCMetaData iptc;
    try {
        exif.SetStringValue(12, QStringLiteral("x"));
        FAIL();
    } catch (const ECvException& e) {
        // The EXIF message names the selector in brackets, while the IPTC one names just the
        // method.
        EXPECT_EQ(e.Message(), QStringLiteral("CvExifMetaData.SetStringValue (12): Invalid EXIF Handle"));
    }
    try {
        iptc.SetKeyword(0, QStringLiteral("x"));
        FAIL();
    } catch (const ECvException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("CvIPTCMetaData.SetKeyword: Invalid IPTC Handle"));
    }
    EXPECT_TRUE(exif.GetStringValue(12).isEmpty());
}

TEST(CvExifMetaDataTest, SelectorsReadWhatTheyWrite) {
    TCvExifMetaData exif;
    exif.NewHandle();
    // The ë lies outside ASCII, so the comparison below also covers the text encoding in both
    // directions.
    exif.SetStringValue(12, QStringLiteral("Zoë Artist"));
    exif.SetStringValue(4, QStringLiteral("2008:01:14 10:20:30"));
    exif.SetStringValue(1, QStringLiteral("0230"));
    exif.SetStringValue(22, QStringLiteral("2.2.0.0"));
    exif.SetShortValue(9, 6);
    exif.SetIntegerValue(5, 4000);
    exif.SetIntegerValue(2, 77);
    EXPECT_EQ(exif.GetStringValue(12), QStringLiteral("Zoë Artist"));
    EXPECT_EQ(exif.GetStringValue(1), QStringLiteral("0230"));
    EXPECT_EQ(exif.GetStringValue(22), QStringLiteral("2.2.0.0"));
    EXPECT_EQ(exif.GetShortValue(9), 6);
    EXPECT_EQ(exif.GetIntegerValue(5), 4000);
    EXPECT_EQ(exif.GetIntegerValue(2), 77);
    // Reads as a date what string selector 4 wrote as text: each value type has its own numbering,
    // so equal numbers in two getters need not mean the same tag.
    EXPECT_NEAR(exif.GetDateValue(1), At(2008, 1, 14, 10, 20, 30), 1e-8);
    EXPECT_TRUE(exif.GetAsString("::", "\r\n").contains(QStringLiteral("Zoë Artist")));
}

TEST(CvExifMetaDataTest, FileMetadataReadsCameraDatesGpsAndIptc) {
    QTemporaryDir dir;
    const QString file = WritePicture(dir.filePath("m.jpg"), DetailedImage(64, 48));
    EditMetadata(file, [](Exiv2::Image& img) {
        img.exifData()["Exif.Image.Model"] = "Model X";
        img.exifData()["Exif.Photo.DateTimeOriginal"] = "2011:05:06 07:08:09";
        img.exifData()["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        img.exifData()["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        Exiv2::URationalValue lat;
        // Three fractions for degrees, minutes and seconds; 2400/100 is 24 seconds, so the
        // latitude is 48 + 51/60 + 24/3600, about 48.85667.
        lat.read("48/1 51/1 2400/100");
        img.exifData()["Exif.GPSInfo.GPSLatitude"].setValue(&lat);
        img.iptcData()["Iptc.Application2.Keywords"] = "sea";
        // The second keyword needs add, because indexing with the same key would return the first
        // entry and overwrite it.
        Exiv2::Iptcdatum second(Exiv2::IptcKey("Iptc.Application2.Keywords"));
        second.setValue("sun");
        img.iptcData().add(second);
        img.iptcData()["Iptc.Application2.DateCreated"] = "2011-05-06";
        img.iptcData()["Iptc.Application2.TimeCreated"] = "07:08:09+00:00";
        img.iptcData()["Iptc.Application2.Caption"] = "Beach";
    });
    TCvExifMetaData exif;
    TCvIPTCMetaData iptc;
    ASSERT_TRUE(TCvImageBox::GetImageFileMetadata(file, 0, 0, &exif, &iptc, nullptr));
    EXPECT_EQ(exif.GetStringValue(14), QStringLiteral("Model X"));
    EXPECT_NEAR(exif.GetDateValue(1), At(2011, 5, 6, 7, 8, 9), 1e-8);
    EXPECT_NEAR(exif.GetDoubleValue(1), 0.004, 1e-12);
    EXPECT_NEAR(*exif.GetLatitude(), 48 + 51 / 60.0 + 24 / 3600.0, 1e-9);
    // No longitude was written, so it must come back empty rather than as 0, which is a real
    // position.
    EXPECT_FALSE(exif.GetLongitude().has_value());
    EXPECT_EQ(iptc.GetShortValue(1), 2);
    EXPECT_EQ(iptc.GetKeyword(1), QStringLiteral("sun"));
    // Exiv2 takes the date with hyphens, while the selector returns the bare IPTC digits. The date
    // value below joins them with the separate time tag.
    EXPECT_EQ(iptc.GetStringValue(0), QStringLiteral("20110506"));
    EXPECT_NEAR(iptc.GetDateValue(0), At(2011, 5, 6, 7, 8, 9), 1e-8);
    EXPECT_EQ(iptc.GetStringValue(7), QStringLiteral("Beach"));
}

TEST(CvExifMetaDataTest, ClearedKeywordsKeepTheirPlaceUntilWritten) {
    QTemporaryDir dir;
    const QString file = WritePicture(dir.filePath("k.jpg"), DetailedImage(32, 32));
    TCvIPTCMetaData iptc;
    iptc.NewHandle();
    for (int i = 0; i < 3; ++i) {
        iptc.SetKeyword(i, QStringLiteral("old%1").arg(i));
    }
    // Clear every entry, then write the new list from index 0.
    const int count = iptc.GetShortValue(1);
    // Clearing must not shift the later entries down, or this rising index would skip some of
    // them. The count is taken before the loop for the same reason.
    for (int i = 0; i < count; ++i) {
        iptc.SetKeyword(i, QString());
    }
    iptc.SetKeyword(0, QStringLiteral("new"));
    iptc.SetByLine(0, QStringLiteral("Author"));
    TCvExifMetaData exif;
    QString error;
    ASSERT_TRUE(TCvImageBox::MergeMetadata(file, file, exif, iptc, nullptr, error)) << error.toStdString();
    TCvIPTCMetaData back;
    ASSERT_TRUE(TCvImageBox::GetImageFileMetadata(file, 0, 0, nullptr, &back, nullptr));
    // Three places were emptied and one refilled, so 1 shows that the empty entries are dropped
    // when the file is written.
    EXPECT_EQ(back.GetShortValue(1), 1);
    EXPECT_EQ(back.GetKeyword(0), QStringLiteral("new"));
    EXPECT_EQ(back.GetByLine(0), QStringLiteral("Author"));
}
