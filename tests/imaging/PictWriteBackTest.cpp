/*
 * Writes the values of a picture record into real image files and reads them back through Exiv2,
 * the program's own reader and, where installed, exiftool. A typical test makes a JPEG in a
 * temporary folder, builds a record for it, fills in known values, calls WriteMetadataToFile and
 * then compares tags, bytes, dates and folder contents. The write-back hooks are shared by the
 * whole process, so the fixture resets them before and after a test, and waiting is only recorded.
 * The later tests cover turning pixels losslessly and the thread on which debug boxes appear.
 */
#include "imaging/PictMetadata.h"

#include "ImagingFixtures.h"
#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "common/PackedField.h"
#include "common/UnprivilegedRun.h"
#include "imaging/LibImageBox.h"
#include "imaging/PictImaging.h"
#include "imaging/xmp/LibXMP.h"
#include "imaging/xmp/XMPNameSpaces.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTransform>

#include <sys/stat.h>

#include <thread>
#include <unistd.h>

using namespace fixtures;

namespace {

std::string Std(const QString& text) {
    return text.toStdString();
}

// A file that cannot be opened reads as empty, so a before-and-after comparison also works for a
// path that does not exist, but it cannot tell a missing file from an empty one.
QByteArray Bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Searches with findKey because the index operator of Exiv2 would add a missing key. A missing tag
// gives an empty string.
std::string ExifText(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? std::string() : it->toString();
}

// IPTC allows a dataset to occur several times, so all values are collected in file order.
// Comparing the whole list therefore also detects duplicates and leftovers.
std::vector<std::string> IptcTexts(const Exiv2::IptcData& iptc, const char* key) {
    std::vector<std::string> texts;
    for (const auto& d : iptc) {
        if (d.key() == key) {
            texts.push_back(d.toString());
        }
    }
    return texts;
}

// Opens the file anew, so the result shows what is on disk. The packet is returned by value
// because the image that owns it is gone after the return.
Exiv2::XmpData ReadXmp(const QString& path) {
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    return image->xmpData();
}

// Exiv2 puts the language in front of a language alternative and joins array items with a comma
// and a blank, which is why the expected texts look like lang="x-default" Sunset and Beach, Sea.
std::string XmpText(const Exiv2::XmpData& xmp, const char* key) {
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    return it == xmp.end() ? std::string() : it->toString();
}

bool HasGpsTags(const QString& file) {
    for (const auto& d : ReadExif(file)) {
        if (d.groupName() == "GPSInfo") {
            return true;
        }
    }
    return false;
}

// Hidden files are included so that a leftover temporary file with a leading dot would be seen
// too. Subfolders are not listed.
QStringList FolderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

class PictWriteBackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWriteBackHooks();
        // Records the requested pause instead of sleeping, so tests with retries run without delay
        // and can check how long the code meant to wait.
        WriteBackHooks().Wait = [this](int ms) { Waits.push_back(ms); };
        // Needed for the check of Iptc.Application2.DateCreated in the first test.
        Settings.psExportDateFlds << pdfIptcDateCreated;
    }
    // The Wait hook holds a pointer to this fixture, and some Merge hooks refer to locals of a
    // test body. Neither may stay installed after the test ends.
    void TearDown() override { ResetWriteBackHooks(); }

    // A camera-like JPEG with an EXIF block and a known modification date.
    QString Jpeg(const QString& name) {
        const QString file = WritePicture(Dir.filePath(name), DetailedImage(64, 48));
        EditMetadata(file, [](Exiv2::Image& img) { img.exifData()["Exif.Image.Make"] = "Maker"; });
        // Must come last: writing the picture and editing its metadata both change the
        // modification date.
        SetFileDate(file, EncodeDate(2010, 3, 4) + EncodeTime(5, 6, 7));
        return file;
    }

    // Format and size are set by hand to match what Jpeg() makes, so a record can also be built
    // for a path that is broken, of another type or missing.
    static std::unique_ptr<TPict> Record(const QString& file) {
        auto pict = TPict::CreateWithInit(file);
        pict->SetPicFormat(pfmt_JPG);
        pict->Data.width = 64;
        pict->Data.height = 48;
        return pict;
    }

    static void FillValues(TPict& p) {
        // The outer blanks show the different treatment of the targets: EXIF and XMP get the
        // trimmed text, IPTC keeps the blanks.
        p.caption = QStringLiteral("  Sunset  ");
        p.author = QStringLiteral("Ann Author");
        p.comment = QStringLiteral("Warm evening");
        p.copyright = QStringLiteral("(c) Ann");
        // The third keyword differs from the first only in case. The files are expected to hold
        // Beach and Sea, so the first spelling wins.
        p.FKeywordList = {QStringLiteral("Beach"), QStringLiteral("Sea"), QStringLiteral("beach")};
        p.SetRating(5);
        p.Data.pict_date = EncodeDate(2007, 5, 6) + EncodeTime(7, 8, 9);
        // A southern latitude and an altitude below sea level make the sign matter: EXIF stores
        // both as unsigned numbers with a separate reference tag.
        p.gps_latitude = -33.8568;
        p.gps_longitude = 151.2153;
        p.gps_altitude = -12.5;
    }

    QTemporaryDir Dir;
    TPictureModule Module;
    TPicSettings Settings;
    // Pauses in milliseconds, in the order in which the code asked for them.
    std::vector<int> Waits;
};

} // namespace

TEST_F(PictWriteBackTest, EveryValueReachesExifIptcAndXmpWithoutTouchingThePixels) {
    const QString file = Jpeg("a.jpg");
    // Taken before the write, as are the date below and the Make tag that Jpeg() adds: all three
    // must survive it.
    const QByteArray scan = JpegScanData(file);
    const TDateTime fileDate = GetFileDate(file);
    auto p = Record(file);
    FillValues(*p);
    p->exif_upd_req = true;

    ASSERT_TRUE(WriteMetadataToFile(*p, Settings, QString(), EncodeDate(2020, 1, 2)));

    EXPECT_FALSE(p->exif_upd_req);
    EXPECT_EQ(JpegScanData(file), scan) << "the coded image must stay byte for byte";
    EXPECT_TRUE(FileTimesEqual(GetFileDate(file), fileDate));
    EXPECT_EQ(Unpacked(p->Data.filesize), QFileInfo(file).size());
    quint32 crc = 0;
    ASSERT_TRUE(FileCrc32(file, crc));
    // The record holds the checksum as a signed number, so a value such as 0xFFFFFFFF has to be
    // compared as -1.
    EXPECT_EQ(p->GetCrc(), qint32(crc));

    const Exiv2::ExifData exif = ReadExif(file);
    EXPECT_EQ(ExifText(exif, "Exif.Image.ImageDescription"), "Sunset");
    EXPECT_EQ(ExifText(exif, "Exif.Image.Artist"), "Ann Author");
    EXPECT_EQ(ExifText(exif, "Exif.Image.Copyright"), "(c) Ann");
    EXPECT_EQ(ExifText(exif, "Exif.Image.Make"), "Maker");
    EXPECT_EQ(ExifText(exif, "Exif.Photo.DateTimeOriginal"), "2007:05:06 07:08:09");
    // DateTime follows the picture date here, not the 2 January 2020 passed as the save time. This
    // test leaves psSetEXIFModifiedDate at its default.
    EXPECT_EQ(ExifText(exif, "Exif.Image.DateTime"), "2007:05:06 07:08:09");
    EXPECT_EQ(ExifText(exif, "Exif.GPSInfo.GPSLatitudeRef"), "S");
    // Reference 1 means below sea level, from the altitude of -12.5.
    EXPECT_EQ(ExifText(exif, "Exif.GPSInfo.GPSAltitudeRef"), "1");
    EXPECT_EQ(ExifText(exif, "Exif.Photo.PixelXDimension"), "64");

    const Exiv2::IptcData iptc = ReadIptc(file);
    EXPECT_EQ(IptcTexts(iptc, "Iptc.Application2.Caption"), std::vector<std::string>{"  Sunset  "});
    EXPECT_EQ(IptcTexts(iptc, "Iptc.Application2.Byline"), std::vector<std::string>{"Ann Author"});
    EXPECT_EQ(IptcTexts(iptc, "Iptc.Application2.Keywords"), (std::vector<std::string>{"Beach", "Sea"}));
    EXPECT_EQ(IptcTexts(iptc, "Iptc.Application2.Urgency"), std::vector<std::string>{"1"});
    EXPECT_EQ(IptcTexts(iptc, "Iptc.Application2.DateCreated"), std::vector<std::string>{"2007-05-06"});

    const Exiv2::XmpData xmp = ReadXmp(file);
    EXPECT_EQ(XmpText(xmp, "Xmp.dc.title"), "lang=\"x-default\" Sunset");
    EXPECT_EQ(XmpText(xmp, "Xmp.dc.subject"), "Beach, Sea");
    EXPECT_EQ(XmpText(xmp, "Xmp.xmp.Rating"), "5");
    EXPECT_EQ(XmpText(xmp, "Xmp.tiff.Artist"), "Ann Author");
    EXPECT_EQ(XmpText(xmp, "Xmp.xmp.CreatorTool"), "Corvane Ambrelis Pro");
    // 33.8568 degrees are 33 degrees and 0.8568 * 60 = 51.408 minutes, which XMP writes as 033,51
    // and a fraction. Only the first six characters are compared, so the number of decimals does
    // not matter.
    EXPECT_EQ(XmpText(xmp, "Xmp.exif.GPSLatitude").substr(0, 6), "033,51");
    // Nineteen characters reach up to the seconds; anything after them, such as a time zone, is
    // ignored.
    EXPECT_EQ(XmpText(xmp, "Xmp.exif.DateTimeOriginal").substr(0, 19), "2007-05-06T07:08:09");

    // An independent reader agrees, where one is installed.
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (!exiftool.isEmpty()) {
        QProcess run;
        // With -s3 only the values are printed, one per line in the order asked for, and the #
        // asks for the longitude as a plain number. The indexes below rely on this order.
        run.start(exiftool,
                  {"-s3", "-IPTC:Caption-Abstract", "-XMP-dc:Subject", "-EXIF:GPSLongitude#", file});
        ASSERT_TRUE(run.waitForFinished(30000));
        const QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split('\n');
        ASSERT_GE(lines.size(), 3);
        EXPECT_TRUE(lines[0].startsWith("  Sunset")) << Std(lines[0]); // exiftool drops trailing blanks
        EXPECT_EQ(Std(lines[1]), "Beach, Sea");
        EXPECT_NEAR(lines[2].toDouble(), 151.2153, 1e-6);
    }
}

// Markup characters and non-ASCII text reach the XMP title once escaped: Exiv2, exiftool and our
// own reader all read back the caption as it was, and a second write finds nothing to change.
TEST_F(PictWriteBackTest, CaptionsWithMarkupCharactersReadBackUnchangedFromTheXmpTitle) {
    // The entry with typed entities catches a wrong number of decoding steps: if &quot; were
    // decoded once too often, it would come back as a quotation mark.
    const QStringList captions = {QStringLiteral("\"Hi\" there"),
                                  QStringLiteral("Tom & Jerry"),
                                  QStringLiteral("a < b > c"),
                                  QStringLiteral("it's 'quoted'"),
                                  QStringLiteral("&quot; stays &amp; as typed"),
                                  QStringLiteral("Zoë – Ærøskøbing 東京 \"ü\"")};
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    int n = 0;
    for (const QString& caption : captions) {
        SCOPED_TRACE(Std(caption));
        // Each caption gets a fresh file, so no title from an earlier round can satisfy the check.
        const QString file = Jpeg(QStringLiteral("t%1.jpg").arg(++n));
        auto p = Record(file);
        p->caption = caption;
        ASSERT_TRUE(WriteMetadataToFile(*p, Settings, QString()));
        EXPECT_EQ(QString::fromStdString(XmpText(ReadXmp(file), "Xmp.dc.title")),
                  QStringLiteral("lang=\"x-default\" ") + caption);
        TCvImageBox box;
        ASSERT_TRUE(box.Load(file));
        EXPECT_EQ(box.GetXMP().GetDCNameSpace()->title->GetFirstValue(), caption);
        EXPECT_FALSE(WriteMetadataToFile(*p, Settings, QString())) << "the file already holds the caption";
        if (!exiftool.isEmpty()) {
            QProcess run;
            run.start(exiftool, {"-s3", "-charset", "UTF8", "-XMP-dc:Title", file});
            ASSERT_TRUE(run.waitForFinished(30000));
            EXPECT_EQ(QString::fromUtf8(run.readAllStandardOutput()).trimmed(), caption);
        }
    }
}

// False means here that there was nothing to change, whereas the next test gets false for files
// that cannot be rewritten. The return value alone does not tell the two apart.
TEST_F(PictWriteBackTest, ASecondWriteFindsNothingToChangeAndLeavesTheFileAlone) {
    const QString file = Jpeg("b.jpg");
    auto p = Record(file);
    FillValues(*p);
    ASSERT_TRUE(WriteMetadataToFile(*p, Settings, QString()));
    const QByteArray written = Bytes(file);
    const TDateTime date = GetFileWriteTimeUtc(file);

    // Only the save time differs: stamps and EXIF DateTime alone never rewrite a file.
    Settings.psSetEXIFModifiedDate = true;
    EXPECT_FALSE(WriteMetadataToFile(*p, Settings, QString(), EncodeDate(2030, 1, 1)));
    EXPECT_EQ(Bytes(file), written);
    EXPECT_EQ(GetFileWriteTimeUtc(file), date);
}

// These files count as handled: the call returns false without throwing and clears the update
// request. A failing merge, tested further down, throws and keeps the request.
TEST_F(PictWriteBackTest, FilesThatCannotBeRewrittenGiveFalseAndStayUntouched) {
    const QString garbage = Dir.filePath("broken.jpg");
    SaveTextFile(garbage, QStringLiteral("not a picture at all"), false);
    const QString text = Dir.filePath("notes.txt");
    SaveTextFile(text, QStringLiteral("notes"), false);
    const QString readOnly = Jpeg("locked.jpg");
    ::chmod(QFile::encodeName(readOnly).constData(), 0444);
    struct Case {
        QString File;
        bool NeedsNonRoot;
    } cases[] = {{garbage, false}, {text, false}, {Dir.filePath("vanished.jpg"), false}, {readOnly, true}};
    for (const Case& c : cases) {
        const auto check = [&] {
            // Read inside the check, so that the comparison uses the same user rights before and
            // after. For the vanished file both reads are empty.
            const QByteArray before = Bytes(c.File);
            auto p = Record(c.File);
            FillValues(*p);
            p->exif_upd_req = true;
            EXPECT_FALSE(WriteMetadataToFile(*p, Settings, QString())) << Std(c.File);
            EXPECT_FALSE(p->exif_upd_req);
            EXPECT_EQ(Bytes(c.File), before);
        };
        if (!c.NeedsNonRoot) {
            check();
            continue;
        }
        // Root may write into any file.
        const auto run = testsupport::RunAsUnprivilegedUser(Dir.path(), check);
        // Failed expectations from the unprivileged run arrive as text in run.Failures and are
        // reported here.
        EXPECT_TRUE(run.Passed) << run.Failures;
    }
}

TEST_F(PictWriteBackTest, AMergeThatFailsOnceIsRetriedAfterAWait) {
    const QString file = Jpeg("c.jpg");
    int calls = 0;
    // A copy of the real hook, taken before the replacement. A reference would make the wrapper
    // below call itself without end.
    auto merge = WriteBackHooks().Merge;
    WriteBackHooks().Merge = [&](const QString& s, const QString& d, TCvExifMetaData& e, TCvIPTCMetaData& i,
                                 TXMP* x, QString& error) {
        if (++calls == 1) {
            error = QStringLiteral("busy");
            return false;
        }
        return merge(s, d, e, i, x, error);
    };
    auto p = Record(file);
    FillValues(*p);
    EXPECT_TRUE(WriteMetadataToFile(*p, Settings, QString()));
    EXPECT_EQ(calls, 2);
    // One failure costs exactly one pause of two seconds before the second attempt succeeds.
    EXPECT_EQ(Waits, std::vector<int>{2000});
    EXPECT_EQ(ExifText(ReadExif(file), "Exif.Image.Artist"), "Ann Author");
    EXPECT_EQ(FolderEntries(Dir.path()), QStringList{"c.jpg"}) << "no temporary file stays behind";
}

TEST_F(PictWriteBackTest, AFailedMergeIsReportedLeavesTheFileAndKeepsTheRequest) {
    const QString file = Jpeg("d.jpg");
    const QByteArray before = Bytes(file);
    WriteBackHooks().Merge = [](const QString&, const QString&, TCvExifMetaData&, TCvIPTCMetaData&, TXMP*,
                                QString& error) {
        error = QStringLiteral("disk full");
        return false;
    };
    // Only the format in the record changes; the file stays a JPEG. The contents do not matter to
    // the hook, which fails without looking at them.
    for (TPicFormatEnum format : {pfmt_JPG, pfmt_TIF}) {
        auto p = Record(file);
        p->SetPicFormat(format);
        FillValues(*p);
        p->exif_upd_req = true;
        try {
            WriteMetadataToFile(*p, Settings, QString());
            // Does not leave the test, unlike FAIL, so the checks below and the second format
            // still run.
            ADD_FAILURE() << "a failed merge must not count as written";
        } catch (const ECvException& e) {
            const QString text = ExceptionMessage(e);
            EXPECT_TRUE(text.startsWith("Unable to rewrite image with updated metadata: " + file))
                << Std(text);
            EXPECT_TRUE(text.contains("disk full")) << Std(text);
        }
        EXPECT_TRUE(p->exif_upd_req) << "the picture stays queued";
        EXPECT_EQ(Bytes(file), before);
        EXPECT_EQ(FolderEntries(Dir.path()), QStringList{"d.jpg"});
    }
    // The total for both formats, since Waits is not cleared between them. It must be checked
    // before the next hook is installed and a third write starts.
    EXPECT_EQ(Waits.size(), 6u);

    // This hook throws instead of returning false. The return type has to be spelled out because a
    // body that only throws would be deduced as void.
    WriteBackHooks().Merge = [](const QString&, const QString&, TCvExifMetaData&, TCvIPTCMetaData&, TXMP*,
                                QString&) -> bool { throw ECvException(QStringLiteral("library gone")); };
    auto p = Record(file);
    FillValues(*p);
    EXPECT_THROW(WriteMetadataToFile(*p, Settings, QString()), ECvException);
    EXPECT_EQ(Bytes(file), before);
    EXPECT_EQ(FolderEntries(Dir.path()), QStringList{"d.jpg"}) << "the temporary copy goes with the failure";
}

TEST_F(PictWriteBackTest, RemovingTheLocationClearsEveryGpsTag) {
    const QString file = Jpeg("gps.jpg");
    auto p = Record(file);
    FillValues(*p);
    ASSERT_TRUE(WriteMetadataToFile(*p, Settings, QString()));
    // Proves that there were tags to remove; otherwise the check after the second write would pass
    // without meaning anything.
    ASSERT_TRUE(HasGpsTags(file));
    // All three coordinates at zero stand for no location.
    p->gps_latitude = p->gps_longitude = p->gps_altitude = 0;
    ASSERT_TRUE(WriteMetadataToFile(*p, Settings, QString()));
    EXPECT_FALSE(HasGpsTags(file));
    const Exiv2::XmpData xmp = ReadXmp(file);
    for (const char* key : {"Xmp.exif.GPSLatitude", "Xmp.exif.GPSLongitude", "Xmp.exif.GPSAltitude"}) {
        // Looks for the key itself, because XmpText would give the same empty string for a missing
        // tag and an empty one.
        EXPECT_EQ(xmp.findKey(Exiv2::XmpKey(key)), xmp.end()) << key;
    }
}

TEST_F(PictWriteBackTest, TheRewrittenFileKeepsItsPermissionsAndItsLink) {
    const QString file = Jpeg("private.jpg");
    ::chmod(QFile::encodeName(file).constData(), 0640);
    const QString link = Dir.filePath("link.jpg");
    ASSERT_TRUE(QFile::link(file, link));
    // The record names the link, not the file. Replacing the path as it stands would leave a
    // regular file in place of the link and the old data in the target.
    auto p = Record(link);
    FillValues(*p);
    ASSERT_TRUE(WriteMetadataToFile(*p, Settings, QString()));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ExifText(ReadExif(file), "Exif.Image.Artist"), "Ann Author");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mask drops the file type bits, which would otherwise make a regular file read as
    // 0100640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(PictWriteBackTest, TheBackupKeepsTheFileAsItWasBeforeTheFirstChange) {
    const QString file = Jpeg("e.jpg");
    const QByteArray original = Bytes(file);
    const QString backup = Dir.filePath("backups/sub/e.jpg");
    auto p = Record(file);
    FillValues(*p);
    // The folder backups/sub does not exist yet, so the write has to create it.
    ASSERT_TRUE(WriteMetadataToFile(*p, Settings, backup));
    p->caption = QStringLiteral("Second");
    ASSERT_TRUE(WriteMetadataToFile(*p, Settings, backup));
    // The second write gets the same backup path but must not replace the copy, or the original
    // bytes would be lost.
    EXPECT_EQ(Bytes(backup), original);
    EXPECT_EQ(p->OrigExt(), QStringLiteral(".jpg"));
    EXPECT_EQ(FolderEntries(Dir.filePath("backups/sub")), QStringList{"e.jpg"});
}

TEST_F(PictWriteBackTest, RatingsBecomeIptcUrgencies) {
    const QString file = Jpeg("r.jpg");
    auto p = Record(file);
    // The scales run in opposite directions: rating 5 becomes urgency 1 and rating 1 becomes
    // urgency 5. One file serves all rounds, so rating 0 has to remove the urgency written before
    // it.
    for (const auto& [rating, urgency] :
         std::vector<std::pair<int, std::vector<std::string>>>{{5, {"1"}}, {1, {"5"}}, {0, {}}}) {
        p->SetRating(rating);
        p->caption = QString::number(rating); // keeps IPTC in use after rating 0
        WriteMetadataToFile(*p, Settings, QString());
        EXPECT_EQ(IptcTexts(ReadIptc(file), "Iptc.Application2.Urgency"), urgency) << rating;
        // Unlike the urgency, the XMP rating is still present at zero, as the text 0.
        EXPECT_EQ(XmpText(ReadXmp(file), "Xmp.xmp.Rating"), std::to_string(rating));
    }
}

TEST_F(PictWriteBackTest, RotatingTurnsThePixelsLosslesslyAndKeepsTheFileDate) {
    // Both sides are multiples of 16 (16 * 16 and 10 * 16), so the picture consists of whole JPEG
    // blocks and can be turned without trimming.
    const QString file = WritePicture(Dir.filePath("turn.jpg"), DetailedImage(256, 160), "JPG", 90);
    SetFileDate(file, EncodeDate(2011, 1, 1));
    const TDateTime date = GetFileDate(file);
    TCvImageBox before;
    QImage upright;
    ASSERT_TRUE(before.Load(file) && before.CopyToBitmap(upright));
    auto p = Record(file);
    // Operation 0 is a quarter turn clockwise, as the comparison with QTransform().rotate(90)
    // below shows.
    EXPECT_TRUE(RotateOrFlip(*p, 0));
    EXPECT_EQ(p->FTransformState, 0);
    TCvImageBox box;
    QImage turned;
    ASSERT_TRUE(box.Load(file) && box.CopyToBitmap(turned));
    EXPECT_EQ(turned.size(), QSize(160, 256));
    // Quarter turns only swap the direction of chroma upsampling: a few levels of rounding differ.
    EXPECT_LE(MaxChannelDifference(turned, upright.transformed(QTransform().rotate(90))), 4);
    EXPECT_TRUE(FileTimesEqual(GetFileDate(file), date));

    auto missing = Record(Dir.filePath("gone.jpg"));
    EXPECT_THROW(RotateOrFlip(*missing, 1), ECvException);
    // The failed turn must not leave a pending transformation in the record.
    EXPECT_EQ(missing->FTransformState, 0);
}

TEST_F(PictWriteBackTest, AutoRotationTurnsByTheOrientationOrCopies) {
    struct Case {
        int Orientation;
        int Result;
        QSize Size;
    } cases[] = {{1, 0, {256, 160}}, {6, 1, {160, 256}}, {3, 2, {256, 160}}, {8, 3, {160, 256}}};
    for (const Case& c : cases) {
        const QString source = WritePicture(Dir.filePath(QStringLiteral("o%1.jpg").arg(c.Orientation)),
                                            DetailedImage(256, 160), "JPG", 90);
        EditMetadata(source, [&](Exiv2::Image& img) {
            // The cast makes Exiv2 store an unsigned short, the type EXIF prescribes for this tag.
            img.exifData()["Exif.Image.Orientation"] = uint16_t(c.Orientation);
        });
        const QString dest = Dir.filePath(QStringLiteral("out%1.jpg").arg(c.Orientation));
        EXPECT_EQ(AutoRotateFileUsingOrientation(source, dest), c.Result);
        TCvImageBox box;
        ASSERT_TRUE(box.Load(dest));
        EXPECT_EQ(QSize(box.ImageWidth(), box.ImageHeight()), c.Size) << c.Orientation;
        if (c.Result == 0) {
            EXPECT_EQ(Bytes(dest), Bytes(source));
        } else {
            // The pixels are upright now, so the old orientation would make a viewer turn them a
            // second time.
            EXPECT_EQ(ExifText(ReadExif(dest), "Exif.Image.Orientation"), "1");
        }
    }
}

TEST_F(PictWriteBackTest, AutoRotationRefusesATurnThatWouldTrimTheEdges) {
    // 164 rows are no whole number of 8-row blocks: a quarter turn cannot keep the last rows.
    const QString file = WritePicture(Dir.filePath("ragged.jpg"), DetailedImage(256, 164), "JPG", 90);
    EditMetadata(file, [](Exiv2::Image& img) { img.exifData()["Exif.Image.Orientation"] = uint16_t(6); });
    const QByteArray before = Bytes(file);
    // Source and destination are the same path, so the refusal has to come before anything is
    // written over the original.
    EXPECT_THROW(AutoRotateFileUsingOrientation(file, file), std::exception);
    EXPECT_EQ(Bytes(file), before);
}

TEST_F(PictWriteBackTest, DebugBoxesOfAWorkerAreShownOnTheUserInterfaceThread) {
    const QString file = Jpeg("w.jpg");
    std::vector<std::pair<QString, QThread*>> shown;
    SetPictErrorBox([&](const QString& caption, const QString&) {
        shown.emplace_back(caption, QThread::currentThread());
    });
    MergeMetaDataDebug = true;
    int calls = 0;
    auto merge = WriteBackHooks().Merge;
    // The first call fails without reaching the real merge, because the comparison is false and
    // stops the evaluation. Later calls go through.
    WriteBackHooks().Merge = [&](const QString& s, const QString& d, TCvExifMetaData& e, TCvIPTCMetaData& i,
                                 TXMP* x,
                                 QString& error) { return ++calls > 1 && merge(s, d, e, i, x, error); };
    auto p = Record(file);
    FillValues(*p);
    bool written = false;
    std::thread worker([&] { written = WriteMetadataToFile(*p, Settings, QString()); });
    // After the join, written and shown can be read without a lock.
    worker.join();
    EXPECT_TRUE(shown.empty()) << "nothing is drawn from the worker itself";
    // Runs the boxes that the worker left waiting for this thread.
    QCoreApplication::processEvents();
    MergeMetaDataDebug = false;
    // The handler refers to the local list, and both settings are global. They are put back before
    // the assertions because a failing ASSERT leaves the test at once.
    SetPictErrorBox({});
    EXPECT_TRUE(written);
    // One box for the failed first merge and one for the retry that worked.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(Std(shown[0].first), "ImgBox.MergeMetadata failed");
    EXPECT_EQ(Std(shown[1].first), "Retry fixed");
    for (const auto& box : shown) {
        EXPECT_EQ(box.second, QCoreApplication::instance()->thread());
    }
}
