#pragma once
// The data files of a folder export: a comma-separated list of the export set's pictures (one row
// each, UTF-8 with a byte-order mark, CR LF line ends) and the library's XML index of the export
// set. Both are written beside their final name and renamed only when complete.
#include "export/exports/ExportContext.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

class TCvIndexFile;
class TCvUser;
class TPict;

// One field: quotes doubled, each line break (CR LF, LF or CR) as one blank, wrapped in quotes.
QString QuotedCSVStr(const QString& text);

// The 15 column names and one row per picture, as CSV lines without their line end.
QString PictInfoHeader();
QString PictInfoRow(const TPict& pict, const QLocale& locale = QLocale::system());
// A picture or file date as the rows show it; empty for "no date" (above -5, at most 1).
QString CsvDateText(double dateTime, const QLocale& locale);
// A valid date and time in the user's short date and long time formats; midnight without time.
QString CsvDateText(const QDateTime& value, const QLocale& locale);

// The CSV file. False (with the error shown and on the task list) when it could not be written or
// the run was cancelled; a cut-short file never takes the final name.
bool ExportPictInfo(TExportContext& context, TCvIndexFile& exportSet, const QString& fileName);

// The XML index of the export set in fileName. destFolder, when not empty, gets an "Ndx" folder,
// as discs have. The user record goes without its secrets and every character above 127 as a
// numeric reference.
bool ExportIndexFile(TExportContext& context, TCvIndexFile& exportSet, const QString& destFolder,
                     const QString& fileName);
