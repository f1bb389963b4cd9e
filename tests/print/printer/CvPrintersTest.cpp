// The printer object: papers in device pixels, inches and by name, printing documents into a PDF
// file, a failed job reported, and the queues of a CUPS scheduler of the test's own.
#include "print/printer/CvPrinters.h"

#include "PrivateCupsd.h"
#include "print/printer/CvPrinterPapers.h"

#include <gtest/gtest.h>

#include <QPrinterInfo>
#include <QTemporaryDir>

namespace {

// CUPS reads its server address once: set it before any printer call of this program.
const int kCupsPort = printfixtures::CupsPort();

// Printer() and PrinterPapers() are shared by the whole program, so each test starts with output
// sent to a PDF file and TearDown undoes both, or the next test would inherit the paper list.
// Papers copies Photo and must be declared after it. Tests that need no device, or a real queue,
// switch the PDF output off first.
class CvPrintersTest : public ::testing::Test {
protected:
    void SetUp() override { Printer().SetPdfTestOutput(Pdf, Papers); }
    void TearDown() override {
        Printer().SetPdfTestOutput({});
        PrinterPapers().Clear();
    }
    QTemporaryDir Dir;
    QString Pdf = Dir.filePath("out.pdf");
    QPageSize Photo{QSizeF(4, 6), QPageSize::Inch, "Photo 4x6"};
    QList<QPageSize> Papers{QPageSize(QPageSize::Letter), QPageSize(QPageSize::A4), Photo};
};

TEST_F(CvPrintersTest, PapersInPixelsInchesAndByName) {
    ASSERT_TRUE(PrinterPapers().LoadPapers());
    // Guards the Photo case below: with an id the fixed table lacks, its name has to come from the
    // papers loaded above.
    ASSERT_NE(Photo.windowsId(), 0);
    ASSERT_EQ(FindPaperSize(Photo.windowsId()).Id, -1)
        << "the photo paper must be one the table does not know";
    struct Case {
        QPageSize size;
        bool portrait;
        int driverWidth, driverHeight;
        double width, height;
        QString name;
    };
    // Driver sizes are at 600 pixels per inch and stay the same in both orientations, while the
    // inch measures swap: A4 is 8.268 * 600 = 4961 wide either way. The 5 x 7.5 paper is not among
    // the loaded ones, so its name is built from its measures and "Odd" is dropped. Qt defines
    // Ledger as 17 x 11; here the short side comes first.
    const std::vector<Case> cases = {
        {QPageSize(QPageSize::A4), true, 4961, 7016, 8.268, 11.693, "A4"},
        {QPageSize(QPageSize::A4), false, 4961, 7016, 11.693, 8.268, "A4"},
        {Photo, true, 2400, 3600, 4, 6, "Photo 4x6"},
        {QPageSize(QSizeF(5, 7.5), QPageSize::Inch, "Odd"), true, 3000, 4500, 5, 7.5, "Custom 5x7.5"},
        {QPageSize(QPageSize::Ledger), true, 6600, 10200, 11, 17, "Ledger"},
        {QPageSize(QPageSize::Letter), false, 5100, 6600, 11, 8.5, "Letter"},
    };
    for (const Case& c : cases) {
        Printer().SetPaper(c.size);
        Printer().SetOrientation(c.portrait);
        EXPECT_EQ(Printer().GetDriverPaperWidth(), c.driverWidth) << c.name.toStdString();
        EXPECT_EQ(Printer().GetDriverPaperHeight(), c.driverHeight) << c.name.toStdString();
        EXPECT_NEAR(Printer().PaperWidth(), c.width, 0.001) << c.name.toStdString();
        EXPECT_NEAR(Printer().PaperHeight(), c.height, 0.001) << c.name.toStdString();
        EXPECT_EQ(Printer().GetPaperSize(), c.name);
    }
    EXPECT_EQ(Printer().GetHorzRes(), 600);
    // A quarter inch at 600 pixels per inch.
    EXPECT_EQ(Printer().GetHorzMargin(), 150);
    // 297 / 25.4 * 600 = 7015.7, rounded up to 7016.
    EXPECT_EQ(Printer().ConvertHorzUnits(297, puMillimetres), 7016);
}

TEST_F(CvPrintersTest, WithoutADeviceThePaperIsLetter) {
    // No printer takes over once the PDF output is off: CUPS_SERVER points to a port where no
    // scheduler is listening yet.
    Printer().SetPdfTestOutput({});
    EXPECT_EQ(Printer().GetPaperSize(), "Letter");
    EXPECT_THROW(Printer().SetOrientation(false), std::exception);
    // The refused change of orientation must leave the old one in place.
    EXPECT_TRUE(Printer().IsPortrait());
}

TEST_F(CvPrintersTest, ADocumentIsWrittenAndAFailedJobIsReported) {
    // There is a canvas only between BeginDoc and EndDoc.
    EXPECT_THROW(Printer().Canvas(), std::exception);
    Printer().Title = "Test print #1";
    ASSERT_EQ(Printer().GetPrinterIndex(), 0);
    Printer().BeginDoc();
    EXPECT_TRUE(Printer().Printing());
    try {
        Printer().BeginDoc();
        // Reached only if BeginDoc did not throw. It records the failure without throwing, so the
        // catch below does not swallow it.
        ADD_FAILURE() << "a second document began";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "CvPrint.BeginDoc: Printing in progress");
    }
    // The refused second BeginDoc must leave the first document open, or this call would throw.
    Printer().Canvas().fillRect(QRect(0, 0, 600, 600), Qt::black);
    Printer().EndDoc();
    EXPECT_FALSE(Printer().Printing());
    EXPECT_GT(QFileInfo(Pdf).size(), 0);

    // A new document can begin after a finished one. The failure is requested for this job's
    // EndDoc alone.
    Printer().BeginDoc();
    Printer().FailNextEndDoc = true;
    try {
        Printer().EndDoc();
        ADD_FAILURE() << "the failed job was not reported";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "CvPrint.EndDoc: The printer did not accept the document");
    }
    // A failed EndDoc still closes the job, so the printer is not left in the printing state and
    // the page count returns to 0.
    EXPECT_FALSE(Printer().Printing());
    EXPECT_EQ(Printer().PageNumber(), 0);
}

TEST_F(CvPrintersTest, TheQueuesOfACupsScheduler) {
    // Comes before the queue calls, as with the PDF output on the printer would not ask CUPS.
    Printer().SetPdfTestOutput({});
    printfixtures::PrivateCupsd cupsd;
    // Machines without a usable scheduler skip the test and give the reason.
    if (!cupsd.Start()) {
        GTEST_SKIP() << cupsd.Error.toStdString();
    }
    EXPECT_EQ(Printer().GetPrinters(), QStringList{"P"});
    EXPECT_EQ(Printer().GetPrinterIndex(), 0);
    EXPECT_TRUE(Printer().HasDeviceMode());
    ASSERT_TRUE(PrinterPapers().LoadPapers());
    QStringList names;
    QList<int> ids;
    for (int i = 0; i < PrinterPapers().Count(); ++i) {
        names << PrinterPapers().GetPaper(i).Name;
        ids << PrinterPapers().GetPaper(i).PaperSize;
    }
    // Windows paper ids: 1 is Letter, 9 is A4 and 5 is Legal.
    EXPECT_TRUE(ids.contains(1) && ids.contains(9) && ids.contains(5)) << names.join(',').toStdString();
    EXPECT_TRUE(ids.contains(256)) << names.join(',').toStdString();
    Printer().SetPaper(QPageSize(QPageSize::Letter));
    EXPECT_EQ(Printer().GetPaperSize(), "Letter");
    EXPECT_NEAR(Printer().PaperWidth(), 8.5, 0.01);
    // Takes the size from Qt's own list for the queue, so the paper is set exactly as the driver
    // describes it. Id 256 is the 4 x 6 photo paper, whose height must read 6.
    for (const QPageSize& size : QPrinterInfo::printerInfo("P").supportedPageSizes()) {
        if (size.windowsId() == 256) {
            Printer().SetPaper(size);
            EXPECT_EQ(Printer().GetPaperSize(), size.name());
            EXPECT_NEAR(Printer().PaperHeight(), 6, 0.01);
        }
    }

    // Left to the end because it stops the queue. The printer must notice without being reloaded,
    // so its state cannot come from the earlier answer.
    printfixtures::PrivateCupsd::Run("cupsdisable", {"P"});
    EXPECT_FALSE(Printer().HasDeviceMode());
}

} // namespace
