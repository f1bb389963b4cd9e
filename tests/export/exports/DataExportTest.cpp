// The data files: a golden CSV read back by Python's csv module, the XML index with numeric
// references and no secrets, the "Ndx" folder rule of data-only exports, and cancelling.
#include "export/exports/DataExport.h"
#include "ExportFixtures.h"
#include "Library/Utils/library/LibraryUser.h"

#include <QProcess>

using namespace exportfixtures;

namespace {

// Exports a small set of pictures held in memory and examines the bytes of the files produced. Add
// puts a picture into the set and returns it for the test to fill in; the Recorder supplies the
// export context, notes errors and can cancel after a given count. The CSV test compares exact
// rows and then lets a separate reader confirm them. The XML tests look for single pieces of text
// and for where the \"Ndx\" folder appears.
class DataExportTest : public ::testing::Test {
protected:
    TPict* Add(const QString& file) {
        TPict& pict = fixtures::AddPicture(Set, file, true, true);
        return &pict;
    }
    QTemporaryDir Dir;
    TPictureModule Module;
    TCvIndexFile Set;
    Recorder Rec;
};

} // namespace

TEST_F(DataExportTest, CsvRowsQuoteEveryFieldAndReadBackWhole) {
    TPict* p = Add("/photos/one, two.jpg");
    p->SetUniqueId(QStringLiteral("{0A1B2C3D-0000-4000-8000-00000000000A}"));
    // A CRLF, a lone LF and quotes in one text. Each line break becomes one space, so a row stays
    // on one line, and each quote is doubled inside the quoted field.
    p->caption = QStringLiteral("First line\r\nsecond \"quoted\"\nthird");
    // A date of 0 means none and is written as an empty field.
    p->Data.pict_date = 0;
    p->Data.filedate = 0;
    // Larger than 32 bits can hold, so a narrower type on the way to the file would show up as a
    // wrong number.
    p->SetFilesize(5000000000LL);
    p->Data.width = 4000;
    p->Data.height = 3000;
    // The checksum is written as a signed number: 0x80000001 comes out as -2147483647.
    p->Data.parsedcrc = qint32(0x80000001u);
    p->Data.published = 1;
    p->SetRating(4);
    p->FKeywordList = {"sea", "sun"};
    p->author = QStringLiteral("Zoë");
    TPict* q = Add("/photos/two.jpg");
    q->Data.pict_date = 45000.5;
    const QString file = Dir.path() + "/data/pictures.csv";
    TExportContext context = Rec.Context();
    ASSERT_TRUE(ExportPictInfo(context, Set, file));
    const QByteArray bytes = ReadAll(file);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The first three bytes are the UTF-8 byte order mark, checked above and skipped here.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
    ASSERT_EQ(lines.size(), 4); // header, two rows, the empty text after the last line end
    EXPECT_EQ(lines[0], "\"Picture ID\",\"Filename\",\"Caption\",\"Picture Date\",\"Filesize\",\"File Date\","
                        "\"Keywords\",\"Image Width\",\"Image Height\",\"File CRC\",\"Published\",\"Rating\","
                        "\"Comment\",\"Author\",\"Copyright\"");
    EXPECT_EQ(lines[1], "\"{0A1B2C3D-0000-4000-8000-00000000000A}\",\"/photos/one, two.jpg\","
                        "\"First line second \"\"quoted\"\" third\",\"\",\"5000000000\",\"\",\"sea,sun\","
                        "\"4000\",\"3000\",\"-2147483647\",\"Public\",\"4\",\"\",\"Zoë\",\"\"");
    // The date text depends on the system's locale, so the expected value is made with the same
    // function rather than written out.
    EXPECT_TRUE(lines[2].contains(",\"" + CsvDateText(45000.5, QLocale::system()) + "\","));
    EXPECT_TRUE(lines[2].contains(",\"Not\","));
    EXPECT_EQ(lines[3], QString());

    // An independent parser must find 3 rows of 15 fields with the comma, the quotes and the
    // accent intact. The utf-8-sig codec drops the byte order mark, and newline='' leaves line
    // ends to the csv module.
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import csv,sys\n"
                  "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')))\n"
                  "print(len(rows), len(rows[1]), rows[1][1], rows[1][2], rows[1][13], sep='|')",
                  file});
    // Also fails when the interpreter could not be started.
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              "3|15|/photos/one, two.jpg|First line second \"quoted\" third|Zoë");
}

TEST_F(DataExportTest, CancelledCsvFailsAndLeavesNoFileUnderItsName) {
    Add("/photos/a.jpg");
    Add("/photos/b.jpg");
    // With two pictures in the set, cancelling after one leaves the export unfinished.
    Rec.CancelAfter = 1;
    const QString file = Dir.path() + "/pictures.csv";
    TExportContext context = Rec.Context();
    EXPECT_FALSE(ExportPictInfo(context, Set, file));
    EXPECT_FALSE(QFileInfo::exists(file));
    // Hidden files are listed as well, so a leftover work file with a leading dot would be
    // noticed.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(DataExportTest, XmlIndexWritesAccentsAsReferencesAndNoPassword) {
    TPict* p = Add("/photos/été.jpg");
    p->caption = QStringLiteral("Café 東");
    Set.GetUser().Password = QStringLiteral("secret");
    Set.GetUser().EMailAddress = QStringLiteral("me@example.org");
    const QString dest = Dir.path() + "/dest";
    // Outside the destination on purpose, to tell the folder of the file from the folder that gets
    // \"Ndx\".
    const QString file = Dir.path() + "/elsewhere/corvane.xml";
    TExportContext context = Rec.Context();
    ASSERT_TRUE(ExportIndexFile(context, Set, dest, file));
    const QByteArray xml = ReadAll(file);
    // Characters beyond ASCII appear as decimal references: é is U+00E9, hence 233, and 東 is
    // U+6771, hence 26481.
    EXPECT_TRUE(xml.contains("Caf&#233; &#26481;")) << xml.constData();
    EXPECT_TRUE(xml.contains("&#233;t&#233;.jpg"));
    // The attribute is still written, but empty, although the user has a password set.
    EXPECT_TRUE(xml.contains("password=\"\"")) << xml.constData();
    EXPECT_FALSE(xml.contains("secret"));
    // Every byte is plain ASCII.
    EXPECT_EQ(QString::fromLatin1(xml).toLatin1(), xml);
    // This is the real ASCII check, since any byte survives the Latin-1 round trip above. It
    // relies on char being signed, where bytes from 128 up are negative.
    for (char c : xml) {
        EXPECT_GE(c, 0);
    }
    // The "Ndx" folder goes under the destination even though the file is elsewhere.
    EXPECT_TRUE(QFileInfo(dest + "/Ndx").isDir());
}

TEST_F(DataExportTest, DataOnlyWithoutADestinationMakesNoNdxFolder) {
    Add("/photos/a.jpg");
    const QString file = Dir.path() + "/index.xml";
    TExportContext context = Rec.Context();
    ASSERT_TRUE(ExportIndexFile(context, Set, QString(), file));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(Rec.Errors.isEmpty());
    // A relative \"Ndx\" path would end up in the working folder, so that is where the test looks.
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/Ndx"));
}
