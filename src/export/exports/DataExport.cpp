/*
 * Writes an export set out as two data files, a CSV list of its pictures and an XML index.
 * ExportPictInfo opens a work file, lets CreatePictInfo fill it with the header and one row per
 * picture, and renames it only when every byte went out. ExportIndexFile sets two switches on the
 * export set and leaves the writing to SaveIndexFile. Both report trouble through the context and
 * return false, and a cancelled picture list ends without an error box.
 */
#include "export/exports/DataExport.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/LibraryUser.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "export/exports/ExportFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Any state other than 1 and 2, 0 included, reads as "Not".
QString PublishedText(quint8 state) {
    return state == 1   ? QStringLiteral("Public")
           : state == 2 ? QStringLiteral("Private")
                        : QStringLiteral("Not");
}

} // namespace

QString QuotedCSVStr(const QString& text) {
    return PlainGuard("QuotedCSVStr: ", [&] {
        // CR LF stands first in the pattern, so a Windows line end matches as one unit and gives
        // one blank; with the single characters first it would give two.
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
        QString field = text;
        // Inner quotes are doubled before the outer pair goes on, so the wrapping quotes stay
        // single: 5" disc becomes "5"" disc".
        field.replace(u'"', QStringLiteral("\"\""));
        field.replace(lineBreak, QStringLiteral(" "));
        return '"' + field + '"';
    });
}

// Values above -5 and up to 1 count as no date, so 0 and 1 give an empty field while 1.5 or -5 is
// formatted. The number is read in the system time zone, unlike the file date in PictInfoRow.
QString CsvDateText(double dateTime, const QLocale& locale) {
    if (dateTime > -5 && dateTime <= 1) {
        return QString();
    }
    return CsvDateText(DateTimeToQDateTime(dateTime, QTimeZone::systemTimeZone()), locale);
}

QString CsvDateText(const QDateTime& value, const QLocale& locale) {
    if (!value.isValid()) {
        return QString();
    }
    QString text = locale.toString(value.date(), QLocale::ShortFormat);
    // A time of exactly midnight is taken as "no time known", so only the date is shown.
    if (value.time() != QTime(0, 0)) {
        text += ' ' + locale.toString(value.time(), QLocale::LongFormat);
    }
    return text;
}

// The order here must match the values list in PictInfoRow entry by entry; nothing but position
// ties a column to its name.
QString PictInfoHeader() {
    static const char* const kColumns[] = {"Picture ID",   "Filename",  "Caption",   "Picture Date",
                                           "Filesize",     "File Date", "Keywords",  "Image Width",
                                           "Image Height", "File CRC",  "Published", "Rating",
                                           "Comment",      "Author",    "Copyright"};
    QStringList fields;
    for (const char* column : kColumns) {
        fields << QuotedCSVStr(QLatin1String(column));
    }
    return fields.join(',');
}

QString PictInfoRow(const TPict& pict, const QLocale& locale) {
    // The file date is held in UTC and turned into local time before it is formatted.
    const QDateTime fileDate = DateTimeToQDateTime(pict.Data.filedate, QTimeZone::utc()).toLocalTime();
    // The "no date" range is tested on the raw file date, because once converted a 0 would be an
    // ordinary valid date and would be printed. Keywords are joined by commas and still make one
    // field, since each value is quoted below.
    const QStringList values = {
        GuidToNullString(pict.Data.picture_id),
        QDir::toNativeSeparators(pict.FileName()),
        pict.caption,
        CsvDateText(pict.Data.pict_date, locale),
        QString::number(pict.Data.filesize),
        pict.Data.filedate > -5 && pict.Data.filedate <= 1 ? QString() : CsvDateText(fileDate, locale),
        pict.FKeywordList.join(','),
        QString::number(pict.Data.width),
        QString::number(pict.Data.height),
        QString::number(pict.GetCrc()),
        PublishedText(pict.Data.published),
        QString::number(pict.GetRating()),
        pict.comment,
        pict.author,
        pict.copyright,
    };
    QStringList fields;
    for (const QString& value : values) {
        fields << QuotedCSVStr(value);
    }
    return fields.join(',');
}

namespace {

// Header and rows into the open file; false when cancelled.
bool CreatePictInfo(TExportContext& context, TCvIndexFile& exportSet, QFile& file) {
    return PlainGuard("FormExportWizard.CreatePictInfo: ", [&] {
        const QLocale locale = QLocale::system();
        // The byte-order mark must be the first bytes in the file; spreadsheet programs use it to
        // recognise UTF-8.
        file.write(QByteArray("\xEF\xBB\xBF"));
        file.write((PictInfoHeader() + kCrLf).toUtf8());
        for (const auto& pict : exportSet.GetPictList().Picts()) {
            if (context.IsCancelled()) {
                return false;
            }
            // Pumping messages lets a click on Cancel arrive, which the check at the top of the
            // next turn then sees.
            context.SetStatus("Exporting Picture Information " + pict->FileName());
            context.PumpMessages();
            if (file.write((PictInfoRow(*pict, locale) + kCrLf).toUtf8()) < 0) {
                throw ECvPlainError(file.errorString());
            }
        }
        // Catches a cancel that came in while the last row was being written.
        return !context.IsCancelled();
    });
}

} // namespace

bool ExportPictInfo(TExportContext& context, TCvIndexFile& exportSet, const QString& fileName) {
    return PlainGuard("FormExportWizard.ExportPictInfo: ", [&] {
        const QString failed = "Unable to create pictures information file " + fileName;
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        const QString work = exportfiles::WorkNameFor(QFileInfo(fileName).absoluteFilePath());
        QFile file(work);
        // NewOnly makes the open fail if the work name has been taken since WorkNameFor chose it,
        // so no other file is overwritten. A folder that could not be made also shows up here.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            context.Fail(failed);
            return false;
        }
        bool ok = false;
        try {
            // Rows may still sit in the buffer after write reports success, so the flush decides
            // whether the list is whole, for instance on a full disk.
            ok = CreatePictInfo(context, exportSet, file) && file.flush();
        } catch (...) {
            file.close();
            QFile::remove(work);
            throw;
        }
        file.close();
        if (!ok) {
            // Cancelled or not written whole: no half list takes the final name.
            QFile::remove(work);
            if (!context.IsCancelled()) {
                context.Fail(failed);
            }
            return false;
        }
        QString error;
        if (!exportfiles::FinishWorkFile(work, fileName, error)) {
            context.Fail(failed + ": " + error);
            return false;
        }
        return true;
    });
}

bool ExportIndexFile(TExportContext& context, TCvIndexFile& exportSet, const QString& destFolder,
                     const QString& fileName) {
    return PlainGuard("FormExportWizard.ExportIndexFile: ", [&] {
        // Without a destination (data only, nothing remembered) there is no "Ndx" to make.
        if (!destFolder.trimmed().isEmpty()) {
            const QString ndx = QDir(destFolder.trimmed()).filePath(QStringLiteral("Ndx"));
            if (!QDir().mkpath(ndx)) {
                context.Fail("Unable to create folder " + ndx + ".");
                return false;
            }
        }
        // A folder that cannot be made is remembered, but the save is still tried; the result
        // stays false even if that save succeeds.
        bool ok = true;
        if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) {
            context.Fail("Unable to export Corvane index file (Unable to create folder): " + fileName + ".");
            ok = false;
        }
        // Both switches must be set before SaveIndexFile runs. They are not put back afterwards,
        // so exportSet keeps them.
        exportSet.FXmlNumericEntities = true;
        exportSet.GetUser().WriteSecrets = false;
        bool saved = false;
        try {
            saved = exportSet.SaveIndexFile(fileName, 1);
        } catch (const std::exception& e) {
            // The exception's own text goes to the task list only; saved is still false, so the
            // general error below follows with its box.
            context.AddTask(ExceptionMessage(e));
        }
        if (!saved) {
            context.Fail("Unable to export Corvane index file to " + fileName + ".");
            return false;
        }
        return ok;
    });
}
