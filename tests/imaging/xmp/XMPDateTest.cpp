/*
 * Tests the XMP date, coordinate and rational conversions by feeding them literal text or numbers
 * and comparing the results with worked values. One helper builds the expected dates as day
 * numbers; another turns a thrown error into text, so that its message can be compared like any
 * value. Results that depend on the local zone run inside a scope object, because that zone is
 * state shared between tests.
 */
#include "imaging/xmp/XMPDate.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

namespace {

// Day number of a local date and time, as the library keeps it.
double Day(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
    // Counts days from 30 December 1899 and adds the time as a fraction of 86400000 milliseconds,
    // so Day(2008, 5, 1, 12) is 39569.5.
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) +
           (((h * 60 + n) * 60 + s) * 1000 + ms) / 86400000.0;
}

// Gives an empty string when nothing is thrown. An exception not derived from std::exception
// passes through.
QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Runs the body with the conversions in a fixed zone.
struct ZoneScope {
    explicit ZoneScope(const QTimeZone& zone) { SetXMPLocalTimeZone(zone); }
    // A default-constructed QTimeZone is invalid and names no zone. The zone set before the scope
    // is not restored, so scopes must follow one another rather than nest.
    ~ZoneScope() { SetXMPLocalTimeZone(QTimeZone()); }
};

} // namespace

TEST(XMPDate, DatesParseToTheirPrecisionAndZoneAndWriteBack) {
    // Precision runs from 1 for a year alone to 6 with fractional seconds. Bias() holds whole
    // hours, so +05:30 gives 5 while the written text keeps the half hour. A time without a zone
    // leaves Zone empty but is written with +00:00.
    const struct {
        const char* text;
        int precision;
        int bias;
        const char* zone;
        const char* written;
    } cases[] = {
        {"2008-05-01T10:30:45.5+02:00", 6, 2, "+02:00", "2008-05-01T10:30:45.500+02:00"},
        {"2008-05-01T10:30", 4, 0, "", "2008-05-01T10:30+00:00"},
        {"2008-05-01T10:30:45Z", 5, 0, "Z", "2008-05-01T10:30:45Z"},
        {"2008-05-01T10:30:45-05:00", 5, -5, "-05:00", "2008-05-01T10:30:45-05:00"},
        {"2008-05-01T10:30+05:30", 4, 5, "+05:30", "2008-05-01T10:30+05:30"},
        {"2008-05-01", 3, 0, "", "2008-05-01"},
        {"2008-05", 2, 0, "", "2008-05"},
        {"2008", 1, 0, "", "2008"},
        {"", 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        TXMPDateValue date(nullptr);
        date.ParseDateString(c.text);
        EXPECT_EQ(date.Precision, c.precision) << c.text;
        EXPECT_EQ(date.Bias(), c.bias) << c.text;
        EXPECT_EQ(date.Zone, QString::fromLatin1(c.zone)) << c.text;
        EXPECT_EQ(date.GetValueString(), QString::fromLatin1(c.written)) << c.text;
    }
    TXMPDateValue date(nullptr);
    date.ParseDateString("2008-05-01T10:30:45.5+02:00");
    // The base value keeps the clock time as written; +02:00 does not shift it.
    EXPECT_DOUBLE_EQ(date.GetBaseDateTime(), Day(2008, 5, 1, 10, 30, 45, 500));
}

TEST(XMPDate, ImpossibleAndNonNumericDatesRaise) {
    TXMPDateValue date(nullptr);
    EXPECT_EQ(ErrorOf([&] { date.ParseDateString("2008-02-30"); }),
              QStringLiteral("TXMPDateValue.ParseDateString failed (DatePart: 2008-02-30  TimePart: ) : "
                             "Invalid argument to date encode"));
    // A part that is not a number is no date, rather than a made-up one.
    for (const char* text : {"2008-xx-01", "abcd", "2008-05-1st", "2008--01T10:00"}) {
        EXPECT_TRUE(ErrorOf([&] { date.ParseDateString(text); }).contains("LibXMP.SplitDate failed: "))
            << text;
    }
    // Out of range: no day part, no error.
    date.ParseDateString("2008-13-01");
    EXPECT_EQ(date.DateTime, 0.0);
}

TEST(XMPDate, LocalTimesUseTheOffsetInForceAtThatDate) {
    {
        // The constructor takes seconds, so this zone is one hour east of UTC: 10:30:45.5 at
        // +02:00 is 08:30:45.5 UTC and 09:30:45.5 here. The braces end this scope before the next
        // one sets its zone.
        ZoneScope zone(QTimeZone(3600));
        TXMPDateValue date(nullptr);
        date.ParseDateString("2008-05-01T10:30:45.5+02:00");
        EXPECT_NEAR(date.GetLocalDateTime(), Day(2008, 5, 1, 9, 30, 45, 500), 1e-9);
        EXPECT_EQ(TimeZoneBias(), 1);
    }
    ZoneScope berlin(QTimeZone("Europe/Berlin"));
    TXMPDateValue summer(nullptr);
    summer.SetLocalDateTime(Day(2008, 7, 1, 12, 0, 5));
    EXPECT_EQ(summer.GetValueString(), QStringLiteral("2008-07-01T12:00:05+02:00"));
    TXMPDateValue winter(nullptr);
    winter.SetLocalDateTime(Day(2008, 1, 15, 12, 0));
    EXPECT_EQ(winter.GetValueString(), QStringLiteral("2008-01-15T12:00:00+01:00"));
    winter.SetLocalDateTime(Day(2008, 1, 15));
    // A time of exactly midnight counts as no time, so the text stops at the day and carries no
    // zone.
    EXPECT_EQ(winter.GetValueString(), QStringLiteral("2008-01-15"));
    // A July date read in UTC is shown at Berlin's summer offset, whatever the season now.
    TXMPDateValue utc(nullptr);
    utc.ParseDateString("2008-07-01T10:00:00Z");
    EXPECT_NEAR(utc.GetLocalDateTime(), Day(2008, 7, 1, 12, 0), 1e-9);
    // A base date without zone takes the local offset of its own date.
    TXMPDateValue base(nullptr);
    base.SetBaseDateTime(Day(2008, 7, 1, 8, 0));
    EXPECT_EQ(base.BiasMinutes, 120);
}

TEST(XMPDate, TimesSplitIntoTheirFields) {
    const struct {
        const char* text;
        const char* h;
        const char* n;
        const char* s;
        const char* f;
        const char* z;
    } cases[] = {
        {"10:30:45.123+02:00", "10", "30", "45", "123", "+02:00"},
        {"10:30Z", "10", "30", "", "", "Z"},
        {"10:30:45-05:00", "10", "30", "45", "", "-05:00"},
        {"10", "10", "", "", "", ""},
    };
    for (const auto& c : cases) {
        QString h, n, s, f, z;
        SplitTime(c.text, h, n, s, f, z);
        // The fraction comes without its point, the zone with its sign. QString compares null and
        // empty as equal, so a missing part may be either.
        EXPECT_EQ(QStringList({h, n, s, f, z}), QStringList({c.h, c.n, c.s, c.f, c.z})) << c.text;
    }
}

TEST(XMPDate, GpsCoordinatesConvertBothWays) {
    EXPECT_EQ(LatitudeToXMP(47.5), QStringLiteral("047,30N"));
    EXPECT_EQ(LatitudeToXMP(-0.125), QStringLiteral("000,7.5S"));
    EXPECT_EQ(LatitudeToXMP(0), QStringLiteral("000,0N"));
    EXPECT_EQ(LongitudeToXMP(-122.25), QStringLiteral("122,15W"));
    const QString tiny = LongitudeToXMP(8.000001); // minutes below 0.0001: never an exponent
    // Skips "008," and drops the final E for east, which the case-insensitive search would take
    // for an exponent. The minutes are 0.000001 * 60 = 0.00006.
    EXPECT_FALSE(tiny.mid(4).chopped(1).contains(QLatin1Char('e'), Qt::CaseInsensitive))
        << tiny.toStdString();
    EXPECT_TRUE(tiny.startsWith("008,0.0000")) << tiny.toStdString();
    EXPECT_NEAR(XMPToLongitude(tiny), 8.000001, 1e-12);
    EXPECT_EQ(XMPFloatToStr(1e20), QStringLiteral("100000000000000000000"));
    EXPECT_EQ(XMPFloatToStr(-2.5e-7), QStringLiteral("-0.00000025"));
    EXPECT_NEAR(XMPToLatitude("047,30.5N"), 47.508333333, 1e-8);
    // The third part is seconds here: 122 + 15/60 + 30/3600 = 122.258333, negative for west.
    EXPECT_NEAR(XMPToLongitude("122,15,30W"), -122.258333333, 1e-8);
    EXPECT_NEAR(XMPToLatitude("047,30.5s"), -47.508333333, 1e-8);
    EXPECT_NEAR(XMPToLatitude(LatitudeToXMP(-33.8688)), -33.8688, 1e-12);

    int d = 0, m = 0;
    double s = 0;
    QString ref;
    // The digits 3075 are read as decimals of a minute, 0.3075 * 60 = 18.45 seconds, unlike the 30
    // above.
    SplitXMPCoordinate("047,30,3075N", d, m, s, ref);
    EXPECT_EQ(d, 47);
    EXPECT_EQ(m, 30);
    EXPECT_NEAR(s, 18.45, 1e-9);
    EXPECT_EQ(ref, QStringLiteral("N"));
    SplitXMPCoordinate("47,30N", d, m, s, ref); // whole minutes, as LatitudeToXMP writes them
    EXPECT_EQ(d, 47);
    EXPECT_EQ(m, 30);
    EXPECT_EQ(ref, QStringLiteral("N"));
    EXPECT_NEAR(XMPToLongitude(LongitudeToXMP(-122.25)), -122.25, 1e-12);
    SplitXMPCoordinate("", d, m, s, ref);
    // The variables held 47 and 30 from the call before, so a zero sum shows that empty input
    // overwrites them.
    EXPECT_EQ(d + m + s, 0);
}

TEST(XMPDate, RationalsConvertBothWays) {
    const struct {
        const char* text;
        int flag;
        double value;
    } reads[] = {{"123/10", 0, 12.3}, {"5/0", 0, 0}, {"2.5", 0, 2.5},  {"/", 0, 0},
                 {"", 0, 0},          {"x/2", 0, 0}, {"7/2", 1, -3.5}, {"abc", 0, 0}};
    // A flag of 1 negates the result. A zero denominator or a part that is no number gives 0
    // instead of an error.
    for (const auto& r : reads) {
        EXPECT_DOUBLE_EQ(RationalToFloat(r.text, r.flag), r.value) << r.text;
    }
    const struct {
        double value;
        const char* text;
        int flag;
    } writes[] = {{2.5, "25000/10000", 0}, {-12, "12", 1}, {0.00001, "0/10000", 0}, {0, "0", 0}};
    for (const auto& w : writes) {
        // Starts at a value no case expects, so the function has to set it. The sign goes into the
        // flag and the text stays unsigned; 0.00001 * 10000 is 0.1, which ends as 0/10000.
        int flag = -1;
        EXPECT_EQ(FloatToRational(w.value, flag), QString::fromLatin1(w.text)) << w.value;
        EXPECT_EQ(flag, w.flag) << w.value;
    }
}
