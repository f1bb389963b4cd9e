#pragma once
// Helper routines of the web-facing and debugging code: pointer texts with links for object
// reports, padding texts, HTML escaping, durations and proper case.
#include <QString>
#include <QStringList>

// "nil" for no address; else at least eight upper-case hexadecimal digits, "$" in front with
// dollar, and with link the text wrapped in the object-statistics link of the status pages.
QString PointerToString(const void* address, bool dollar, bool link);

// n dashes / n blanks; empty for n <= 0.
QString DashString(int n);
QString BlankString(int n);

// "&", "<", ">" and '"' as HTML entities, and the apostrophe too when asked.
QString WebSafeString(const QString& text, bool apostrophe);

// The lines joined by ", ".
QString JoinLines(const QStringList& lines);

// A duration in days as "1 days 2 hrs 3 min 4 sec 5 ms", leaving out the parts that are 0.
QString DurationToStr(double days);

// Lower case, then the first character and every one after a blank or a comma upper-cased.
QString ProperCase(const QString& text);
