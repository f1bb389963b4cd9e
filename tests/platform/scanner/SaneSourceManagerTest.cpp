// The scanner object driving SANE's test backend: sources, options, pages, the feeder, cancel.
#include "platform/scanner/SaneSourceManager.h"
#include "SaneTestScanner.h"
#include "platform/scanner/Scanner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Stands in for the source's dialog: sets options, presses Scan (and Close after it), and may
// cancel the page numbered cancelAt (1-based).
class ScriptedSourceDialog : public TScanSourceDialog {
public:
    // Kept apart from the dialog, which the factory makes and hands over, so the test can change
    // the settings between scans and read the counters afterwards.
    struct Script {
        QList<std::pair<QString, QVariant>> Options;
        int CancelAt = 0;
        int Opened = 0;
        int Pages = 0;
    };
    explicit ScriptedSourceDialog(Script& script) : FScript(script) {}
    // Options go in before scan() so that the scan uses them. A refused option is reported but
    // does not stop the script, because EXPECT_TRUE lets the loop go on.
    void Open(TSaneDevice& device, TScanDeviceRunner, std::function<void()> scan,
              std::function<void()> close) override {
        ++FScript.Opened;
        for (const auto& [name, value] : FScript.Options) {
            EXPECT_TRUE(device.SetValue(name, value)) << name.toStdString();
        }
        scan();
        close();
    }
    void SetScanning(bool scanning, std::function<void()> cancel) override {
        // The && keeps calls with scanning false out of the count. After the increment Pages is at
        // least 1, so a CancelAt of 0 never matches; with CancelAt 3 the third page start calls
        // cancel.
        if (scanning && ++FScript.Pages == FScript.CancelAt) {
            cancel();
        }
    }
    void Close() override {}

private:
    Script& FScript;
};

class SaneScannerTest : public ::testing::Test {
protected:
    // The factory set by UseDialog refers to a Script local to the test, so it must not stay
    // installed once that test is over.
    void TearDown() override { SetScanSourceDialogFactory(nullptr); }
    void UseDialog(ScriptedSourceDialog::Script& script) {
        // The script is captured by reference and has to outlive each dialog made from it; changes
        // to it reach the next dialog without another UseDialog.
        SetScanSourceDialogFactory([&script] { return std::make_unique<ScriptedSourceDialog>(script); });
    }
    // The cast is unchecked: call this just where the scanner's manager is the SANE one, and while
    // its source is open if option values are to be read.
    TSaneDevice* Device(TScanner& scanner) {
        return static_cast<TSaneSourceManager*>(scanner.Manager())->Device();
    }
};

TEST_F(SaneScannerTest, ListsTheTestBackendsDevicesByVendorModelAndName) {
    SaneTestScanner sane(2);
    TScanner scanner;
    QStringList names;
    scanner.GetSourceNames(names);
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names[0].endsWith(QLatin1String("(test:0)"))) << names[0].toStdString();
    EXPECT_TRUE(names[1].endsWith(QLatin1String("(test:1)"))) << names[1].toStdString();
}

TEST_F(SaneScannerTest, NoBackendsMeansNoSourcesAndNoError) {
    // With false the list of backends is written empty, so the device count of 2 has no effect.
    SaneTestScanner sane(2, false);
    TScanner scanner;
    // The leftover entry shows that GetSourceNames empties the list even when it finds nothing to
    // add.
    QStringList names{QStringLiteral("stale")};
    scanner.GetSourceNames(names);
    EXPECT_TRUE(names.isEmpty());
    scanner.SetShowUI(false);
    // Listing without sources is quiet, but scanning without one is an error.
    EXPECT_THROW(scanner.Acquire([](const QImage&, int, int) {}), ETwainError);
}

TEST_F(SaneScannerTest, ImageTypeAndResolutionBecomeModeDepthAndPageSize) {
    // Type is the scanner's image type and the other columns are what must come of it: type 0 is
    // scanned as Gray at depth 1 and arrives as a Mono image, while type 5 is Color at depth 8 per
    // channel and arrives as RGB888.
    struct Case {
        int Type;
        int Dpi;
        const char* Mode;
        int Depth;
        QImage::Format Format;
    } cases[] = {
        {0, 100, "Gray", 1, QImage::Format_Mono},
        {2, 150, "Gray", 8, QImage::Format_Grayscale8},
        {5, 300, "Color", 8, QImage::Format_RGB888},
    };
    SaneTestScanner sane(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Type);
        TScanner scanner;
        QStringList names;
        scanner.GetSourceNames(names);
        ASSERT_FALSE(names.isEmpty());
        scanner.SetSourceName(names[0]);
        scanner.SetShowUI(false);
        scanner.SetImageType(c.Type);
        scanner.SetXResolution(c.Dpi);
        scanner.SetYResolution(c.Dpi);
        QList<QImage> pages;
        scanner.Acquire([&](const QImage& page, int x, int y) {
            EXPECT_EQ(x, c.Dpi);
            EXPECT_EQ(y, c.Dpi);
            // The options are read inside the callback because the source is closed again by the
            // time Acquire returns.
            TSaneDevice* device = Device(scanner);
            EXPECT_EQ(device->Value(QStringLiteral("mode")).toString(), QLatin1String(c.Mode));
            EXPECT_EQ(device->Value(QStringLiteral("depth")).toInt(), c.Depth);
            EXPECT_EQ(device->Value(QStringLiteral("resolution")).toInt(), c.Dpi);
            pages << page;
        });
        ASSERT_EQ(pages.size(), 1);
        // 80 x 100 mm at the chosen resolution.
        EXPECT_NEAR(pages[0].width(), 80 / 25.4 * c.Dpi, 1.5);
        // At 150 dpi 100 mm is 590.6 pixels, so the height cannot match exactly; the tolerance of
        // 1.5 leaves room for rounding to whole pixels.
        EXPECT_NEAR(pages[0].height(), 100 / 25.4 * c.Dpi, 1.5);
        EXPECT_EQ(pages[0].format(), c.Format);
        EXPECT_EQ(scanner.SourceIdentity.Id, 0u) << "the source is closed after the scan";
    }
}

TEST_F(SaneScannerTest, TheDialogScansOnePageOfTheFlatbedAndAllPagesOfTheFeeder) {
    SaneTestScanner sane(1);
    struct Case {
        const char* Source;
        int Pages;
    } cases[] = {{"Flatbed", 1}, {"Automatic Document Feeder", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Source);
        ScriptedSourceDialog::Script script;
        // At 25 dpi the 80 x 100 mm page is about 79 x 98 pixels, which keeps a ten-page feed
        // small.
        script.Options = {{QStringLiteral("source"), QString::fromLatin1(c.Source)},
                          {QStringLiteral("resolution"), 25}};
        UseDialog(script);
        TScanner scanner;
        int pages = 0;
        scanner.Acquire([&](const QImage& page, int, int) {
            EXPECT_FALSE(page.isNull());
            ++pages;
        });
        EXPECT_EQ(script.Opened, 1);
        EXPECT_EQ(pages, c.Pages);
    }
}

// The cancel comes right after the page started, the instant in which the test backend's own
// reader thread hangs when cancelled (its exit waits on the allocator's lock the cancel left
// taken): the page is cancelled only once a chunk of it came.
TEST_F(SaneScannerTest, CancellingAPageEndsTheFeedAndKeepsThePagesBefore) {
    SaneTestScanner sane(1);
    ScriptedSourceDialog::Script script;
    script.Options = {{QStringLiteral("source"), QStringLiteral("Automatic Document Feeder")},
                      {QStringLiteral("resolution"), 25}};
    // Pages 1 and 2 reach the callback; the third is cancelled when it starts and is not
    // delivered.
    script.CancelAt = 3;
    UseDialog(script);
    TScanner scanner;
    int pages = 0;
    scanner.Acquire([&](const QImage&, int, int) { ++pages; });
    EXPECT_EQ(pages, 2);
    // The scanner is usable again at once.
    script.CancelAt = 0;
    // The installed factory still refers to this script, so the second scan picks up the new
    // options. Its page counter runs on, which does no harm while CancelAt is 0.
    script.Options = {{QStringLiteral("source"), QStringLiteral("Flatbed")},
                      {QStringLiteral("resolution"), 25}};
    scanner.Acquire([&](const QImage&, int, int) { ++pages; });
    // The local counter was not reset: two pages of the feeder plus one of the flatbed.
    EXPECT_EQ(pages, 3);
}

TEST_F(SaneScannerTest, ACallbackErrorEndsTheScanWithItsMessageAndClosesTheSource) {
    SaneTestScanner sane(1);
    TScanner scanner;
    scanner.SetShowUI(false);
    scanner.SetXResolution(25);
    scanner.SetYResolution(25);
    try {
        // The callback throws a plain runtime_error; it must come out of Acquire as ETwainError
        // with the original text after the prefix.
        scanner.Acquire([](const QImage&, int, int) { throw std::runtime_error("disk full"); });
        FAIL() << "no error";
    } catch (const ETwainError& e) {
        EXPECT_STREQ(e.what(), "Error processing twain image: disk full");
    }
    EXPECT_EQ(scanner.SourceIdentity.Id, 0u);
}

} // namespace
