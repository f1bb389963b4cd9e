#pragma once
// The comma text of string lists: items joined by commas; an item holding a blank, a control
// character, a comma or a double quote is put in double quotes with inner quotes doubled, and a
// list of one empty item is written as two double quotes.
#include <QString>
#include <QStringList>

QString CommaTextJoin(const QStringList& items);

// Splits comma text: commas and blanks (any character up to the blank) separate items outside
// double quotes; a quoted item keeps its blanks and commas, "" inside it is one quote.
QStringList CommaTextSplit(const QString& text);
