/*
 * Pins the exact SQL literals that strings, booleans and date numbers become for SQLite and for
 * SQL Server. A date travels as a double that counts days, with the time of day as its fraction.
 * SQLite statements get that number, SQL Server statements a quoted ISO text. Tick rounding works
 * on the number first, and its result is then checked through the same text.
 */
#include "Library/Utils/db/LibDbUtils.h"

#include "Library/Utils/DbTestSupport.h"

#include <gtest/gtest.h>

#include <QLocale>

TEST(LibDbUtils, TextLiteralsOfBothDialects) {
    struct Case {
        QString text;
        QString sqlite;    // QuotedString
        QString nullable;  // QuotedNullString
        QString sqlServer; // QuotedNullNString
    };
    // Quotes are doubled and a zero character is dropped, so a, 0, b becomes 'ab'. Empty text
    // becomes NULL in the nullable forms, while QuotedString keeps it as ''.
    const std::vector<Case> cases = {
        {"O'Brien", "'O''Brien'", "'O''Brien'", "N'O''Brien'"},
        {"", "''", "NULL", "NULL"},
        {"''", "''''''", "''''''", "N''''''"},
        {QString("a") + QChar(0) + "b", "'ab'", "'ab'", "N'ab'"},
        {"Łódź 東京", "'Łódź 東京'", "'Łódź 東京'", "N'Łódź 東京'"},
        {"x'); drop table t; --", "'x''); drop table t; --'", "'x''); drop table t; --'",
         "N'x''); drop table t; --'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuotedString(c.text), c.sqlite) << c.text.toStdString();
        EXPECT_EQ(QuotedNullString(c.text), c.nullable) << c.text.toStdString();
        EXPECT_EQ(QuotedNullNString(c.text), c.sqlServer) << c.text.toStdString();
    }
    EXPECT_EQ(ConvertSafeString("plain"), "plain");
    EXPECT_EQ(BoolToDb(true), "1");
    EXPECT_EQ(BoolToDb(false), "0");
}

TEST(LibDbUtils, DatesOfBothDialectsIgnoreTheLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Day 0 is 1899-12-30, so noon one day later is 1 + 0.5 = 1.5. Printed the German way it would
    // be 1,5, which SQL reads as two values.
    const double noon = EncodeDateTime(QDate(1899, 12, 31), QTime(12, 0));
    EXPECT_DOUBLE_EQ(noon, 1.5);
    EXPECT_EQ(DateForDbSQL(noon), "1.5");
    EXPECT_EQ(DateForDbSQL(0), "0");
    const double when = EncodeDateTime(QDate(2024, 3, 9), QTime(7, 5, 3, 250));
    EXPECT_EQ(DateForDbSQL(when), QString::number(when, 'g', 15));
    EXPECT_EQ(QuotedNullDateTime(when), "'2024-03-09T07:05:03.250'");
    EXPECT_EQ(QuotedNullDateTime(0), "NULL");
    EXPECT_EQ(QuotedNullDateTime(EncodeDateTime(QDate(2024, 3, 9), QTime(0, 0))),
              "'2024-03-09T00:00:00.000'");
    QLocale::setDefault(QLocale::c());
}

TEST(LibDbUtils, SqlServerTicksKeepThreeHundredthsOfASecond) {
    const double base = EncodeDateTime(QDate(2024, 3, 9), QTime(10, 0, 0));
    const double msDay = 1.0 / 86400000.0;
    struct Case {
        double ms;
        double expectedMs;
        QString literal;
    };
    // A tick is 10/3 ms: 1 ms is 0.3 tick and falls to 0, 2 ms is 0.6 and rises to 3.33 ms, 5 ms
    // is 1.5 and rises to 6.67 ms, printed as .007.
    const std::vector<Case> cases = {
        {0, 0, "'2024-03-09T10:00:00.000'"},        {1, 0, "'2024-03-09T10:00:00.000'"},
        {2, 10.0 / 3, "'2024-03-09T10:00:00.003'"}, {5, 10.0 / 3 * 2, "'2024-03-09T10:00:00.007'"},
        {999, 1000, "'2024-03-09T10:00:01.000'"},
    };
    for (const Case& c : cases) {
        const double rounded = RoundToSqlServerTicks(base + c.ms * msDay);
        EXPECT_NEAR(rounded, base + c.expectedMs * msDay, 1e-11) << c.ms;
        EXPECT_EQ(QuotedNullDateTime(rounded), c.literal) << c.ms;
    }
    // The last tick of a day rounds into the next day.
    const double lateNight = EncodeDateTime(QDate(2024, 3, 9), QTime(23, 59, 59, 999));
    EXPECT_EQ(QuotedNullDateTime(RoundToSqlServerTicks(lateNight)), "'2024-03-10T00:00:00.000'");
    EXPECT_EQ(RoundToSqlServerTicks(0), 0.0);
}
