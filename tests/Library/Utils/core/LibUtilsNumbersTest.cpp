/*
 * Pins down how numbers turn into text and back: general and fixed formats, tolerant parsing, byte
 * sizes, burner speeds, version strings and tolerance comparisons. Most tests call a function and
 * compare its result with a literal, so the expected strings define spacing, rounding and fallback
 * values exactly. The locale tests change process-wide state, namely Qt's default locale, the C
 * library's LC_NUMERIC and the LOCPATH variable. Each of them puts that state back before it ends,
 * because tests running later in the same process would otherwise see it.
 */
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"

#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

// Scoped switch of Qt's default locale: the previous default returns when the object leaves its
// block, also when a test returns early.
class DefaultLocale {
public:
    // FPrevious is initialised before the body runs, so it holds the old default and not the new
    // one.
    explicit DefaultLocale(const char* name) : FPrevious(QLocale()) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    ~DefaultLocale() { QLocale::setDefault(FPrevious); }

private:
    QLocale FPrevious;
};

} // namespace

TEST(LibUtilsNumbers, GeneralFormatUsesFifteenDigitsAndAPoint) {
    // Fifteen significant digits turn 123456789012345678 into 1.23456789012346E17, the last kept
    // digit rounding up from 5. Small values stay plain at 0.00001 but use an exponent at 1.5e-7,
    // written without a plus sign or padding.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {5, "5"},
        {0.25, "0.25"},
        {-2.5, "-2.5"},
        {1.0 / 3, "0.333333333333333"},
        {0.00001, "0.00001"},
        {1.5e-7, "1.5E-7"},
        {1e20, "1E20"},
        {123456789012345678.0, "1.23456789012346E17"},
        {48.858222, "48.858222"},
        {38687.604166666664, "38687.6041666667"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeFloatToStr(c.value), c.text) << c.value;
        EXPECT_EQ(USAFloatToStr(c.value), c.text) << c.value;
    }
}

TEST(LibUtilsNumbers, FixedFormatRoundsHalfAwayFromZero) {
    // 1.25 is exact in binary, so this is a true tie; rounding half to even would give 1.2.
    EXPECT_EQ(SafeFloatToStrF(ffFixed, 7, 1, 1.25), "1.3");
    // A negative value that rounds to zero loses its minus sign.
    EXPECT_EQ(SafeFloatToStrF(ffFixed, 7, 2, -0.001), "0.00");
    // The double nearest to 0.995 lies slightly below it, so rounding the exact binary value would
    // give 0.99.
    EXPECT_EQ(SafeFloatToStrF(ffFixed, 7, 2, 0.995), "1.00");
    EXPECT_EQ(SafeFloatToStrF(ffFixed, 7, 0, 1023.6), "1024");
    EXPECT_EQ(SafeFloatToStrF(ffNumber, 15, 2, 1234567.891), "1,234,567.89");
    // Four significant digits turn 1.2345 into 1.235, and the 2 sets the digits of the exponent.
    EXPECT_EQ(SafeFloatToStrF(ffExponent, 4, 2, 12345), "1.235E+04");
}

TEST(LibUtilsNumbers, StoredTextIgnoresTheUserLocale) {
    DefaultLocale german("de_DE");
    EXPECT_EQ(SafeFloatToStr(1234.5), "1234.5");
    EXPECT_EQ(USAStrToFloatDef("1234.5", -1), 1234.5);
    // Even with a German default the comma is no decimal separator here, so the fallback value
    // comes back.
    EXPECT_EQ(USAStrToFloatDef("1234,5", -1), -1);
    EXPECT_EQ(USAStrToFloatDef(" -2.5E3 ", -1), -2500);
    // Qt's own conversion accepts "inf"; this function must return the fallback instead.
    EXPECT_EQ(USAStrToFloatDef("inf", -1), -1);
    EXPECT_EQ(FormattedSizeInt(true, 1572864), "1.5 MB");
}

TEST(LibUtilsNumbers, StoredTextIgnoresLcNumeric) {
    // Build a German C locale in a private folder, so the test needs no locale installed.
    const QString localedef = QStandardPaths::findExecutable("localedef");
    if (localedef.isEmpty()) {
        GTEST_SKIP() << "localedef is missing";
    }
    QTemporaryDir dir;
    QProcess build;
    build.start(localedef, {"-i", "de_DE", "-f", "UTF-8", dir.filePath("de_DE.UTF-8")});
    // The exit code is not looked at; whether setlocale can load the result decides if the test
    // goes on.
    build.waitForFinished(60000);
    ::setenv("LOCPATH", QFile::encodeName(dir.path()).constData(), 1);
    // LOCPATH has to be set before this call, as glibc searches that folder for the locale. A null
    // result means nothing was changed.
    const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!set) {
        ::unsetenv("LOCPATH");
        GTEST_SKIP() << "no German locale could be built";
    }
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    // Without this proof that the comma is active, the checks below could pass without testing
    // anything.
    EXPECT_STREQ(printed, "1,5"); // the C library now writes a comma
    EXPECT_EQ(SafeFloatToStr(1.5), "1.5");
    EXPECT_EQ(SafeFloatToStrF(ffFixed, 7, 2, 1.5), "1.50");
    EXPECT_EQ(USAStrToFloatDef("1.5", 0), 1.5);
    // A failed EXPECT does not leave the test, so this reset is still reached after a mismatch.
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
}

TEST(LibUtilsNumbers, SafeStrToFloatAcceptsPointOrLocaleSeparator) {
    {
        DefaultLocale german("de_DE");
        EXPECT_EQ(SafeStrToFloat("1,5"), 1.5);
        EXPECT_EQ(SafeStrToFloat("1.5"), 1.5);
        EXPECT_EQ(SafeStrToFloat(",5"), 0.5);
        EXPECT_FLOAT_EQ(SafeStrToSingle("2,25"), 2.25f);
    }
    DefaultLocale english("en_US");
    EXPECT_EQ(SafeStrToFloat(".5"), 0.5);
    // Under en_US the comma is not skipped as a thousands separator: the result is 0, not 15.
    EXPECT_EQ(SafeStrToFloat("1,5"), 0);
    EXPECT_EQ(SafeStrToFloat("no number"), 0);
    EXPECT_EQ(SafeStrToFloat(""), 0);
}

TEST(LibUtilsNumbers, IntegerTextsAndTruncation) {
    EXPECT_TRUE(IsIntegerText(" -12 "));
    EXPECT_FALSE(IsIntegerText("1-2"));
    EXPECT_FALSE(IsIntegerText("-"));
    EXPECT_FALSE(IsIntegerText(""));
    EXPECT_EQ(StrToIntDefTrim("  42 ", 7), 42);
    EXPECT_EQ(StrToIntDefTrim("   ", 7), 7);
    // Trailing characters make the whole text invalid; the leading 4 is not used.
    EXPECT_EQ(StrToIntDefTrim("4x", 7), 7);
    // Truncation goes towards zero, where rounding down would give -3.
    EXPECT_EQ(SafeTrunc(-2.9), -2);
    try {
        // 1e300 is far beyond any 64-bit integer, so the call must throw; otherwise FAIL ends the
        // test.
        SafeTrunc(1e300);
        FAIL();
    } catch (const ECvException& e) {
        EXPECT_EQ(e.Message(), "Error in SafeTrunc !");
    }
}

TEST(LibUtilsNumbers, SizesForPeople) {
    EXPECT_EQ(FormattedSizeInt(true, 0), "0 bytes");
    // Exactly 1024 still counts as bytes, and KB starts one byte later. The false flag drops the
    // space before MB below, but not the one before "bytes".
    EXPECT_EQ(FormattedSizeInt(false, 1024), "1024 bytes");
    EXPECT_EQ(FormattedSizeInt(true, 1025), "1.0 KB");
    EXPECT_EQ(FormattedSizeInt(false, 1572864), "1.5MB");
    EXPECT_EQ(FormattedSizeInt(true, 3LL << 30), "3.0 GB");
    EXPECT_EQ(FormattedSizeInt(true, 5LL << 40), "5.0 TB");
    // 2 to the power of 50 is 1024 TB, past the last unit, so the bare number is returned.
    EXPECT_EQ(FormattedSizeInt(true, 1LL << 50), "1125899906842624");
    EXPECT_EQ(FormattedSizeFloat(1000), "1000");
    EXPECT_EQ(FormattedSizeFloat(1536), "1.50 KB");
    EXPECT_EQ(FormattedSizeFloat(3.0 * (1 << 30)), "3.00 GB");
    EXPECT_EQ(FormattedSizeMB(0), "0 MB");
    EXPECT_EQ(FormattedSizeMB(2048), "2.00 KB");
    EXPECT_EQ(FormattedSizeMB(5 << 20), "5.00 MB");
    EXPECT_EQ(AddThousandsSeparators(123), "123");
    EXPECT_EQ(AddThousandsSeparators(1234), "1,234");
    EXPECT_EQ(AddThousandsSeparators(1234567), "1,234,567");
    // Ten digits come back ungrouped, although seven digits are grouped.
    EXPECT_EQ(AddThousandsSeparators(1234567890), "1234567890");
    EXPECT_EQ(AddThousandsSeparators(-123456), "-123,456");
    EXPECT_FALSE(GetDiskFreeText("/").isEmpty());
    EXPECT_EQ(GetDiskFreeText("/no/such/folder"), "");
}

TEST(LibUtilsNumbers, BurnerSpeedsAndVersions) {
    DefaultLocale english("en_US");
    // Single speed is 150 KB/s for a CD and 1385 KB/s for a DVD: 1200 / 150 = 8 and 2770 / 1385 =
    // 2.
    EXPECT_EQ(FormatCDSpeed(1200), "8x (1200 KB/s)");
    EXPECT_EQ(FormatDVDSpeed(2770), "2x (2770 KB/s)");
    EXPECT_EQ(FormatCDSpeed(1800 + 75), "12.5x (1875 KB/s)");
    // Parts compare as numbers: 7 is below 10 in the third part, whereas a text comparison would
    // put "7" after "10". With a count of 2 only 7.0 and 7.0 are compared, hence 0.
    EXPECT_EQ(CompareVersionStrings("7.0.7.11", "7.0.10.1", 4), -1);
    EXPECT_EQ(CompareVersionStrings("7.0.7.11", "7.0.10.1", 2), 0);
    EXPECT_EQ(CompareVersionStrings("7.1", "7.0.10.1", 4), 1);
    EXPECT_EQ(SplitVersionString("3.5.2"), (std::array<int, 4>{3, 5, 2, 0}));
}

TEST(LibUtilsNumbers, TolerancesAreInclusive) {
    EXPECT_TRUE(FloatsEqual(1.0, 1.0 + 0.5e-8));
    EXPECT_FALSE(FloatsEqual(1.0, 1.0 + 2e-8));
    // Taken as days, 2e-5 is about 1.7 seconds: close enough for file times, too far apart for
    // DateTimesEqual.
    EXPECT_TRUE(FileTimesEqual(100, 100 + 2e-5));
    EXPECT_FALSE(DateTimesEqual(100, 100 + 2e-5));
    EXPECT_TRUE(DateTimesNearlyEqual(100, 100 + 0.9e-4));
    EXPECT_NEAR(GpsDistanceMiles(0, 0, 0, 1), 69.1, 1e-9);
}
