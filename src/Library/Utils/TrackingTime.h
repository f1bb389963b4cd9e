#pragma once
// Creation times of tracked objects: local date-times as day numbers since 30 December 1899,
// and the few fixed US-style texts the object reports write.
#include <QString>

using TDateTime = double;

// The current local time as a day number.
TDateTime NowLocalDateTime();

// Formats a day number with a Delphi-style pattern: yyyy yy mm m dd d hh h nn n ss s and ampm
// ("AM"/"PM", which also switches hours to 12-hour form); other characters are copied.
QString FormatTrackingTime(TDateTime value, const QString& pattern);
