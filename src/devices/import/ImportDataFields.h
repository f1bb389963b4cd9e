#pragma once
// The pieces of a picture data file (CSV): splitting a line into fields, reading its dates and
// album paths, and decoding its lines.
#include "Library/Utils/core/LibUtilsDates.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The column names a data file may carry, upper case.
const QStringList& DataFileColumnNames();

// Takes the next field off the front of line. Fields are separated by commas; a field in double
// quotes may hold commas and doubled double quotes (one double quote each). Blanks around fields
// are dropped. "" reads as an empty field only when a comma, blanks and a comma, or the end of the
// line follow it; otherwise it opens a quoted value that begins with a double quote.
void ExtractNextField(QString& line, QString& field);
// Every field of a line, as ExtractNextField takes them one after another.
QStringList SplitDataLine(QString line);

// A date and time in the default locale's short form (also with a four-digit year, with seconds,
// or without a time), then its long form, then ISO 8601; 0 when none reads.
TDateTime DateFromText(const QString& text);

// "Trips\2003\July" gives the album "Trips" and the rest "2003\July"; without "\" the whole
// text is the album and the rest is empty. Both are trimmed.
void SplitAlbumPath(const QString& text, QString& album, QString& rest);

// One line of the file as text: UTF-8 when it is valid UTF-8, else Latin-1. The line end (CR LF
// or LF) is dropped.
QString DecodeDataFileLine(QByteArray line);

// The published state a "PUBLISHED" value gives: "Public" 1, "Private" 2, anything else 0.
quint8 PublishedStateFromText(const QString& text);
