/*
 * Recognises a library by the files in its folder and reads a short description of it without
 * opening it as the current library. The lookups share one helper that turns the stored path into
 * one for this system and answers with an empty string when the file is absent, which the callers
 * take as "no library here". A folder's details come from its index file through a short-lived
 * connection, and the same reader also serves a database that is already connected. Deleting
 * removes the database files first and then looks at what is left in the folder.
 */
#include "admin/LibraryFolders.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/db/LibSQLite.h"
#include "Library/Utils/library/WatchFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The empty folder is turned away first, so the name is never searched for without a folder in
// front of it. A directory that happens to bear the file's name counts as no file.
QString ExistingFile(const QString& folder, const QString& name) {
    if (folder.isEmpty()) {
        return {};
    }
    const QString file = FindFixedFileName(IncludeTrailingPathDelimiter(StoredPathToOsPath(folder)), name);
    return QFileInfo(file).isFile() ? file : QString();
}

// The sub-folder of that fixed name, found without regard to case (folders from Windows).
QString FindFixedFolder(const QString& folder, const QString& name) {
    const QDir dir(folder);
    // If both "NDX" and "ndx" exist, the first in name order is taken, so the choice does not vary
    // between calls.
    for (const QString& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            return dir.filePath(entry);
        }
    }
    return {};
}

qint64 FileSize(const QString& file) {
    return file.isEmpty() ? 0 : QFileInfo(file).size();
}
} // namespace

QString ExistingNdxFile(const QString& folder) {
    return ExistingFile(folder, kNdxFileName);
}

QString ExistingThumbsFile(const QString& folder) {
    return ExistingFile(folder, kThumbsFileName);
}

bool IsPathADbDir(const QString& folder) {
    return !ExistingNdxFile(folder).isEmpty();
}

bool IsPathAPicDir(const QString& folder) {
    if (folder.isEmpty()) {
        return false;
    }
    const QString exact = IncludeTrailingPathDelimiter(StoredPathToOsPath(folder)) + "Ndx";
    // The exact spelling is tried first; the folder is listed only when that fails.
    const QString ndx = QFileInfo(exact).isDir() ? exact : FindFixedFolder(StoredPathToOsPath(folder), "Ndx");
    return !ndx.isEmpty() && (!ExistingFile(ndx, QStringLiteral("corvane.cnx")).isEmpty() ||
                              !ExistingFile(ndx, QStringLiteral("corvane.xml")).isEmpty());
}

TLibraryQuickDetails ReadLibraryQuickDetails(TCvDB& db) {
    TLibraryQuickDetails details;
    const QString space = db.QuotedString(QStringLiteral(" "));
    const QString open = db.QuotedString(QStringLiteral(" ("));
    const QString close = db.QuotedString(QStringLiteral(")"));
    // SQL Server joins strings with +, SQLite with ||.
    const QString join = db.DbType == dbADO ? QStringLiteral(" + ") : QStringLiteral(" || ");
    try {
        details.Account =
            GetStrValFromSQL(&db, "select first_name" + join + space + join + "last_name" + join + open +
                                      join + "email_address" + join + close + " from users");
    } catch (const std::exception&) {
        // A library without users shows "<Not Setup>".
    }
    // Has its own try block, so a failure in the users query above does not cost the watch
    // folders.
    try {
        TCvQuery query(&db);
        query.GetSQL() << QStringLiteral("select * from picture_dirs");
        query.Open();
        while (!query.Eof()) {
            const TCvField* host = query.FindField(QStringLiteral("hostname"));
            const TCvField* path = query.FindField(QStringLiteral("picdir_path"));
            // A missing hostname column means the row cannot be marked as removed, so it is kept;
            // without a path column there is nothing to list.
            if (path && !(host && host->GetAsString().contains(QLatin1String(kDeletedHostMark)))) {
                details.WatchFolders << StoredPathToOsPath(path->GetAsString());
            }
            query.Next();
        }
    } catch (const std::exception&) {
        // The list shows the folders read before the failure.
    }
    return details;
}

TLibraryQuickDetails ReadFolderLibraryDetails(const QString& folder) {
    const QString file = ExistingNdxFile(folder);
    if (file.isEmpty()) {
        return {};
    }
    TCvDB db(dbSQLite);
    // Must be set before SetConnected, which opens the file.
    db.SQDB->OpenReadOnly = true;
    db.SetFilename(file);
    try {
        db.SetConnected(true);
    } catch (const std::exception&) {
        return {}; // a damaged or locked index: the row shows no details
    }
    return ReadLibraryQuickDetails(db);
}

QString FolderLibrarySizeText(const QString& folder) {
    return "Ndx=" + FormattedSizeInt(true, FileSize(ExistingNdxFile(folder))) +
           "   Thumbnails=" + FormattedSizeInt(true, FileSize(ExistingThumbsFile(folder)));
}

void DeleteFolderLibrary(const QString& folder) {
    const QString os = IncludeTrailingPathDelimiter(StoredPathToOsPath(folder));
    DeleteLibraryDbFiles(os);
    // Pictures or other files left in the folder keep it in place; rmdir itself also refuses a
    // folder that is not empty.
    if (IsFolderEmpty(os)) {
        QDir().rmdir(os);
    }
}
