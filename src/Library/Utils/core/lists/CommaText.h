#pragma once
// Comma text: the list form that string lists, GUID lists and settings are stored in.
// Items are separated by commas or blanks; an item in double quotes may hold either, and a
// doubled quote inside it stands for one quote.
#include <QString>
#include <QStringList>

// Splits comma text into its items. "a,,b" gives three items, the middle one empty; a trailing
// comma gives a last empty item; leading and separating blanks (characters 1 to 32) are skipped.
QStringList SplitCommaText(const QString& text);

// Joins items as comma text: an item holding a character up to blank, a comma or a double quote is
// quoted (inner quotes doubled); a list of one empty item is written as "".
QString JoinCommaText(const QStringList& items);
