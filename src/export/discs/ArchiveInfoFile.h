#pragma once
// archive_info.txt, the file at the root of every archive that names it. Written as UTF-8 with
// CR LF line ends whatever the locale (a recorded decision: the file travels between systems);
// the date uses the locale's short date and long time formats. Readers use only the name line.
#include "Library/Utils/core/LibUtilsDates.h"

#include <QString>

inline const QString kArchiveInfoFileName = QStringLiteral("archive_info.txt");

// The file's text: "Name=", "ID=", "Date=" lines and, for a description, "Description=" with the
// description's own lines continuing it.
QByteArray ArchiveInfoText(const QString& name, const QString& archiveId, TDateTime when,
                           const QString& description);
// The date as the file writes it: short date, a blank, long time; no time at exactly midnight.
QString ArchiveInfoDate(TDateTime when);
// Short date, a blank and the long time without a zone name; the time also at midnight when asked.
QString ArchiveDateTimeText(TDateTime when, bool timeAtMidnight);
// Creates the file exclusively (an existing file or link is refused) and writes the text;
// false with the reason in error.
bool WriteArchiveInfoFile(const QString& fileName, const QByteArray& text, QString& error);
// The archive name of the file: the value of the first line whose key is "Name" (any case,
// blanks around key and value ignored); empty when the file cannot be read or names nothing.
QString ReadArchiveInfoName(const QString& fileName);
