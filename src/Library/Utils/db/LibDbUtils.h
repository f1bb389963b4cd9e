#pragma once
// SQL literal routines for the two dialects. Values reach SQL text only through these (or as
// bound parameters): SQLite writes texts as '...' and dates as day numbers; SQL Server writes
// texts as N'...' (nvarchar keeps every character), empty texts and zero dates as NULL, and
// dates as ISO text, which the server reads the same whatever its language setting.
#include "Library/Utils/core/LibUtilsDates.h"

#include <QString>

// Doubles single quotes and drops NUL characters.
QString ConvertSafeString(const QString& text);
// 'text' ('' for an empty text).
QString QuotedString(const QString& text);
// NULL for an empty text, else as QuotedString.
QString QuotedNullString(const QString& text);
// NULL for an empty text, else N'text' (SQL Server).
QString QuotedNullNString(const QString& text);
// The day number as plain text with "." decimals (SQLite).
QString DateForDbSQL(TDateTime dateTime);
// NULL for 0, else 'yyyy-mm-ddThh:nn:ss.zzz' (SQL Server).
QString QuotedNullDateTime(TDateTime dateTime);
// "1" or "0".
QString BoolToDb(bool value);

// Rounds a date-time to the 1/300 second ticks that SQL Server's datetime keeps.
TDateTime RoundToSqlServerTicks(TDateTime dateTime);
