/*
 * Tests dates held as day numbers, with the time of day as the fraction and 0 standing for "no
 * date". The first tests cover encoding, file times, zone offsets and calendar arithmetic. The
 * rest turn texts into dates and back, which depends on two process-wide settings, the default
 * QLocale and the clock. Tests that rely on them therefore hold a LocaleAndYear for as long as
 * they convert.
 */
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/errors/CvException.h"

#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

namespace {

// Switches the user's locale and the clock for one test and puts both back afterwards.
class LocaleAndYear {
public:
    // The clock stands at noon UTC on 1 June, far from both ends of the year, so the current year
    // is the same in any time zone. FPrevious is initialised before the body runs and so still
    // gets the old locale.
    LocaleAndYear(const char* locale, int year) : FPrevious(QLocale()) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        SetClockForTesting([year] { return QDateTime(QDate(year, 6, 1), QTime(12, 0), QTimeZone::utc()); });
    }
    ~LocaleAndYear() {
        QLocale::setDefault(FPrevious);
        SetClockForTesting({});
    }

private:
    QLocale FPrevious;
};

// Precision 0 is a full date, 1 is month and year, 2 is the year alone. Rows without a date carry
// -1, which is not compared.
struct PartialCase {
    const char* locale;
    const char* text;
    int year, month, day; // 0 = no date
    int precision;
};

} // namespace

TEST(LibUtilsDates, DayNumbersCountFromTheLastDaysOf1899) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1970, 1, 1), UnixDateDelta);
    // 14:30 is 14.5 hours, so the fraction is 14.5 / 24. Date and time can simply be added from
    // day 0 onwards.
    EXPECT_DOUBLE_EQ(EncodeDate(2005, 12, 1) + EncodeTime(14, 30, 0), 38687 + 14.5 / 24);
    // Before day 0 the fraction is still the time of day: -1.25 is 29 December 1899, 06:00.
    const QDateTime before = DateTimeToQDateTime(-1.25);
    EXPECT_EQ(before.date(), QDate(1899, 12, 29));
    EXPECT_EQ(before.time(), QTime(6, 0));
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(before), -1.25);
    // Impossible dates and times throw; they are not carried over into the next month or day.
    EXPECT_THROW(EncodeDate(2005, 2, 30), ECvPlainError);
    EXPECT_THROW(EncodeTime(24, 0, 0), ECvPlainError);
}

TEST(LibUtilsDates, FileTimesConvertWithoutZoneShift) {
    EXPECT_DOUBLE_EQ(FileTimeToDateTime(qint64(116444736000000000LL)), UnixDateDelta);
    // A negative file time becomes 0, the value for no date.
    EXPECT_EQ(FileTimeToDateTime(qint64(-1)), 0);
    // File times count steps of 100 ns, so half a day is 43200 s * 10,000,000 = 432000000000.
    EXPECT_EQ(DateTimeToFileTime(UnixDateDelta + 0.5), 116444736000000000LL + 432000000000LL);
    struct timespec ts {
        86400, 500000000
    };
    // The timespec is one day and half a second after the Unix epoch. The tolerance of 1e-9 days
    // is about 0.09 ms.
    EXPECT_NEAR(FileTimeToDateTime(ts), UnixDateDelta + 1 + 0.5 / SecsPerDay, 1e-9);
}

TEST(LibUtilsDates, UtcAndLocalUseTheOffsetOfTheDateItself) {
    // Naming the zone makes the results independent of the machine's own. The check after it
    // matters because the zone comes from the system's time zone data.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    const TDateTime winter = EncodeDate(2020, 1, 15) + EncodeTime(12, 0, 0);
    const TDateTime summer = EncodeDate(2020, 7, 15) + EncodeTime(12, 0, 0);
    // Berlin is one hour ahead of UTC in January and two in July. Using today's offset for both
    // dates would fail one of these lines, depending on the season of the run.
    EXPECT_NEAR(UtcToLocalDateTime(winter, berlin), winter + 1.0 / 24, 1e-9);
    EXPECT_NEAR(UtcToLocalDateTime(summer, berlin), summer + 2.0 / 24, 1e-9);
    EXPECT_NEAR(LocalToUtcDateTime(summer + 2.0 / 24, berlin), summer, 1e-9);
    EXPECT_NEAR(LocalToUtcDateTime(winter + 1.0 / 24, berlin), winter, 1e-9);
    // 0 means "no date" and must stay so in any zone.
    EXPECT_EQ(UtcToLocalDateTime(0, berlin), 0);
    EXPECT_EQ(LocalToUtcDateTime(0, berlin), 0);
}

TEST(LibUtilsDates, ComputeDateOffsetUsesCalendarArithmetic) {
    const TDateTime jan31 = EncodeDate(2008, 1, 31) + EncodeTime(10, 0, 0);
    // There is no 31 February, so the day is cut to the last one of the month, the 29th in the
    // leap year 2008.
    EXPECT_NEAR(ComputeDateOffset(true, 0, 1, 0, 0, 0, 0, jan31),
                EncodeDate(2008, 2, 29) + EncodeTime(10, 0, 0), 1e-9);
    // With false the offset is subtracted: one year back is 31 January 2007, one day back is the
    // 30th, and 10:00:00 less 2:30:15 is 07:29:45.
    EXPECT_NEAR(ComputeDateOffset(false, 1, 0, 1, 2, 30, 15, jan31),
                EncodeDate(2007, 1, 30) + EncodeTime(7, 29, 45), 1e-9);
    // A base of 0 stays "no date" whatever the offset.
    EXPECT_EQ(ComputeDateOffset(true, 1, 1, 1, 1, 1, 1, 0), 0);
}

TEST(LibUtilsDates, PartialDatesFollowTheLocaleOrder) {
    // The clock is set to 2008, so "05" is 2005 but "09" would lie ahead and becomes 1909. With
    // two parts the year needs four digits, so "12/05" is refused. A missing month or day is
    // filled with 1. "2200" is too far ahead to count as a year.
    const PartialCase cases[] = {
        {"en_GB", "12/2005", 2005, 12, 1, 1},  {"en_GB", "3/12/05", 2005, 12, 3, 0},
        {"en_GB", "3/12/09", 1909, 12, 3, 0},  {"en_GB", "2005", 2005, 1, 1, 2},
        {"en_GB", "12/05", 0, 0, 0, -1},       {"en_GB", "  12/2005  ", 2005, 12, 1, 1},
        {"en_GB", "Dec/2005", 2005, 12, 1, 1}, {"en_GB", "abc", 0, 0, 0, -1},
        {"en_GB", "2200", 0, 0, 0, -1},        {"en_US", "12/3/05", 2005, 12, 3, 0},
        {"sv_SE", "2005-12", 2005, 12, 1, 1},  {"sv_SE", "2005-12-03", 2005, 12, 3, 0},
        {"de_DE", "12.2005", 2005, 12, 1, 1},  {"de_DE", "3.12.2005", 2005, 12, 3, 0},
        {"de_DE", "Dez/2005", 0, 0, 0, -1}, // "/" is no date separator in German
    };
    for (const PartialCase& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        LocaleAndYear scope(c.locale, 2008);
        // Both start at -1, which no successful row expects, so an output that was left unset
        // fails the comparison.
        int precision = -1;
        TDateTime date = -1;
        try {
            date = StrToPartialDate(QString::fromLatin1(c.text), precision);
        } catch (const std::exception&) {
            // A throw is folded into 0, the same value the rows use for "no date".
            date = 0;
        }
        EXPECT_EQ(date, c.year == 0 ? 0 : EncodeDate(c.year, c.month, c.day));
        if (c.year != 0) {
            EXPECT_EQ(precision, c.precision);
        }
    }
}

TEST(LibUtilsDates, TooManyDatePartsAreRejected) {
    LocaleAndYear scope("en_GB", 2008);
    int precision = 0;
    try {
        StrToPartialDate("1/2/3/4", precision);
        // Reached when nothing was thrown; without it a missing error would pass unnoticed.
        FAIL();
    } catch (const ECvException& e) {
        EXPECT_EQ(e.Message(), "Invalid partial date");
    }
    EXPECT_FALSE(IsValidPartialDate("1/2/3/4"));
    EXPECT_FALSE(IsValidPartialDate("31/2/2005"));
    // An empty text is valid because it means no date.
    EXPECT_TRUE(IsValidPartialDate(""));
    EXPECT_TRUE(IsValidPartialDate("Dec/2005"));
}

TEST(LibUtilsDates, PartialDateTextsFollowTheLocaleAndPrecision) {
    const TDateTime dec1 = EncodeDate(2005, 12, 1);
    {
        LocaleAndYear scope("en_GB", 2008);
        EXPECT_EQ(PartialDateToStr(1, false, dec1), "12/2005");
        EXPECT_EQ(PartialDateToStr(2, false, dec1), "2005");
        EXPECT_EQ(PartialDateToStr(0, false, dec1), "01/12/2005");
        // The time is shown when it is asked for and not midnight. The next line passes the same
        // flag with a whole day and gets the date alone.
        EXPECT_EQ(PartialDateToStr(0, true, dec1 + 0.5), "01/12/2005 12:00:00");
        EXPECT_EQ(PartialDateToStr(0, true, dec1), "01/12/2005");
        EXPECT_EQ(PartialDateToStr(1, false, 0), "");
    }
    {
        LocaleAndYear scope("sv_SE", 2008);
        EXPECT_EQ(PartialDateToStr(1, false, dec1), "2005-12");
    }
    {
        LocaleAndYear scope("de_DE", 2008);
        EXPECT_EQ(PartialDateToStr(1, false, EncodeDate(2005, 3, 1)), "03.2005");
    }
}

TEST(LibUtilsDates, ShownDatesReadBackToTheSameDay) {
    for (const char* locale : {"en_US", "en_GB", "de_DE", "sv_SE"}) {
        LocaleAndYear scope(locale, 2008);
        for (const TDateTime date :
             {EncodeDate(1920, 3, 12), EncodeDate(2005, 12, 1), EncodeDate(2008, 1, 31)}) {
            for (int precision = 0; precision <= 2; ++precision) {
                int readPrecision = -1;
                const QString text = PartialDateToStr(precision, false, date);
                const TDateTime back = StrToPartialDate(text, readPrecision);
                EXPECT_EQ(readPrecision, precision) << locale << " " << text.toStdString();
                int y = 0, m = 0, d = 0;
                DecodeDate(date, y, m, d);
                // Lower precision loses parts that cannot come back: 12 March 1920 returns as 1
                // March 1920 at precision 1 and as 1 January 1920 at precision 2.
                const TDateTime expected = precision == 0 ? date : EncodeDate(y, precision == 1 ? m : 1, 1);
                EXPECT_EQ(back, expected) << locale << " " << text.toStdString();
            }
        }
    }
}

TEST(LibUtilsDates, TimeTextsReadHoursMinutesAndDesignators) {
    LocaleAndYear scope("en_US", 2008);
    // With a designator 12 counts as 0, so "12:05 AM" is five minutes after midnight and "12:15
    // PM" is 12.25 hours. "13:00 PM" contradicts itself, and "1430" has no separator. Empty text
    // is valid and means midnight.
    struct Case {
        const char* text;
        double expected; // hours; -1 invalid
    } cases[] = {
        {"14:30", 14.5},
        {"2:30 PM", 14.5},
        {"12:15 PM", 12.25},
        {"13:00 PM", -1},
        {"1430", -1},
        {"", 0},
        {"7:05:30", 7 + 5 / 60.0 + 30 / 3600.0},
        {"12:05 AM", 5 / 60.0},
        {"ab:cd", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TDateTime value = GetTimeValue(QString::fromLatin1(c.text));
        // GetTimeValue returns a fraction of a day, or -1 for a text it cannot read.
        EXPECT_NEAR(value, c.expected < 0 ? -1 : c.expected / 24, 1e-9);
        EXPECT_EQ(IsValidTimeText(QString::fromLatin1(c.text)), c.expected >= 0);
    }
    // A well-formed text with an hour out of range throws, unlike the malformed ones above, so
    // callers have to handle both outcomes.
    try {
        GetTimeValue("24:00");
        FAIL();
    } catch (const ECvException& e) {
        EXPECT_EQ(e.Message(), "GetTimeValue: Invalid argument to time encode");
    }
    EXPECT_FALSE(IsValidTimeText("10:75"));
}

TEST(LibUtilsDates, PartialDateTimeAddsTheTimeAfterTheFirstBlank) {
    LocaleAndYear scope("en_US", 2008);
    // The cut is at the first blank, so "2:30 PM" keeps its own blank and reaches the time reader
    // whole.
    EXPECT_NEAR(ParsePartialDateTime("12/3/2005 2:30 PM"), EncodeDate(2005, 12, 3) + 14.5 / 24, 1e-9);
    EXPECT_EQ(ParsePartialDateTime("2005"), EncodeDate(2005, 1, 1));
    EXPECT_EQ(ParsePartialDateTime(""), 0);
    // A time that cannot be read has to throw: adding the -1 of GetTimeValue would silently give
    // the day before.
    EXPECT_THROW(ParsePartialDateTime("12/3/2005 later"), ECvException);
    // Midnight counts as "no time" and gives an empty text.
    EXPECT_EQ(TimeOfDayText(EncodeDate(2005, 12, 3)), "");
    EXPECT_EQ(TimeOfDayText(EncodeDate(2005, 12, 3) + 14.5 / 24), "2:30:00 PM");
}

TEST(LibUtilsDates, YearsExpandWithinTheCurrentCentury) {
    // Two digits mean this century up to the current year and the previous century beyond it.
    // Three digits, as below, give 0.
    EXPECT_EQ(ExpandYear("05", 2008), 2005);
    EXPECT_EQ(ExpandYear("09", 2008), 1909);
    EXPECT_EQ(ExpandYear("1998", 2008), 1998);
    EXPECT_EQ(ExpandYear("123", 2008), 0);
    // The limit is exactly 100 years ahead: 2008 + 100 still passes.
    EXPECT_TRUE(IsPlausibleYear(2108, 2008));
    EXPECT_FALSE(IsPlausibleYear(2109, 2008));
    EXPECT_FALSE(IsPlausibleYear(-1, 2008));
}

TEST(LibUtilsDates, UsaSettingsAreFixedWhateverTheLocale) {
    LocaleAndYear scope("de_DE", 2008);
    const TDateTime value = EncodeDate(2005, 12, 3) + 14.5 / 24;
    // Settings passed in win over the default locale, which the calls below still follow.
    EXPECT_EQ(DateTimeToStr(value, UsaFormatSettings), "12/3/2005 2:30:00 PM");
    EXPECT_EQ(DateToStr(value), "03.12.2005");
    EXPECT_EQ(MonthFromName("dez"), 12);
    EXPECT_EQ(MonthFromName("Dezember"), 12);
    // Month names are matched in the current language, so the English "Dec" is unknown here and
    // gives 0.
    EXPECT_EQ(MonthFromName("Dec"), 0);
}

TEST(LibUtilsDates, DateTimeTextsReadBackInEachLocale) {
    for (const char* locale : {"en_US", "de_DE", "sv_SE"}) {
        LocaleAndYear scope(locale, 2008);
        for (const TDateTime value :
             {EncodeDate(1920, 3, 12), EncodeDate(2008, 1, 31) + EncodeTime(13, 5, 9)}) {
            TDateTime back = -1;
            const QString text = DateTimeToStr(value);
            EXPECT_TRUE(TryStrToDateTime(text, back)) << locale << " " << text.toStdString();
            // A time of day is seldom exact as a binary fraction, so the values are not compared
            // with ==.
            EXPECT_TRUE(DateTimesEqual(back, value)) << locale << " " << text.toStdString();
        }
        // A failed read must leave the caller's variable as it was.
        TDateTime untouched = 7;
        EXPECT_FALSE(TryStrToDateTime("not a date", untouched));
        EXPECT_EQ(untouched, 7);
    }
    EXPECT_THROW(StrToDateTime("31.31.2008"), ECvPlainError);
}

TEST(LibUtilsDates, FormatsExpandEverySpecifier) {
    LocaleAndYear scope("en_US", 2026);
    const TFormatSettings german = LocaleFormatSettings(QLocale(QStringLiteral("de_DE")));
    // The fourth argument is milliseconds: 9 shows as "9" with z and as "009" with zzz.
    const TDateTime evening = EncodeDate(2026, 3, 14) + EncodeTime(18, 7, 5, 9);
    const TDateTime morning = EncodeDate(2009, 7, 4) + EncodeTime(0, 30, 0, 0);
    struct Case {
        const char* format;
        TDateTime value;
        const TFormatSettings* settings;
        const char* expected;
    };
    // "/" stands for the date separator of the settings, so German turns it into a point, while
    // "-" is copied as it is. An AM/PM specifier switches the hours to the 12-hour clock: 18
    // becomes 06, and half past midnight becomes 12. "c" leaves the time out when the value is a
    // whole day.
    const Case cases[] = {
        // The watch-folder marker's pattern: month before minutes, "nn" the minutes.
        {"mm/dd/yyyy hh:nn", evening, &UsaFormatSettings, "03/14/2026 18:07"},
        {"mm/dd/yyyy hh:nn", evening, &german, "03.14.2026 18:07"},
        {"m/d/yy h:n:s", morning, &UsaFormatSettings, "7/4/09 0:30:0"},
        {"hh:mm:ss", evening, &UsaFormatSettings, "18:07:05"}, // m after an hour is the minute
        {"d.m h.m", evening, &UsaFormatSettings, "14.3 18.7"},
        {"YYYYMMDD", evening, &UsaFormatSettings, "20260314"},
        {"yyyy:MM:dd HH:mm:ss", evening, &UsaFormatSettings, "2026:03:14 18:07:05"},
        {"mmm mmmm ddd dddd", evening, &UsaFormatSettings, "Mar March Sat Saturday"},
        {"mmmm dddd", evening, &german, "März Samstag"},
        {"z zzz", evening, &UsaFormatSettings, "9 009"},
        {"hh am/pm", evening, &UsaFormatSettings, "06 pm"},
        {"h AM/PM", morning, &UsaFormatSettings, "12 AM"},
        {"h a/p", evening, &UsaFormatSettings, "6 p"},
        {"h ampm", evening, &UsaFormatSettings, "6 PM"},
        {"M/d h:mm AP", evening, &UsaFormatSettings, "3/14 6:07 PM"}, // Qt's locale formats
        {"'mm' \"dd\" ''yyyy", evening, &UsaFormatSettings, "mm dd '2026"},
        {"ddddd", evening, &german, "14.03.2026"},
        {"c", evening, &UsaFormatSettings, "3/14/2026 6:07:05 PM"},
        {"c", EncodeDate(2026, 3, 14), &UsaFormatSettings, "3/14/2026"},
        {"t", evening, &UsaFormatSettings, "6:07 PM"},
        {"tt", evening, &german, "18:07:05"},
        {"yyyy-mm-dd_x!", evening, &UsaFormatSettings, "2026-03-14_x!"},
    };
    // Read as UTF-8, since the German month name in the table is not plain ASCII.
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), c.value, *c.settings),
                  QString::fromUtf8(c.expected))
            << c.format;
    }
}
