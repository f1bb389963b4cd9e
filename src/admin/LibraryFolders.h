#pragma once
// Folder libraries as the library list sees them from outside: whether a folder holds a
// library or a former version's picture index, the few details the list shows, their sizes,
// and deleting a library's database files. Nothing here creates a file: the index is opened
// read-only and names written by Windows in another letter case are found.
#include <QString>
#include <QStringList>

class TCvDB;

// The folder holds a library's index file.
bool IsPathADbDir(const QString& folder);
// The folder's "Ndx" sub-folder holds the former version's index ("corvane.cnx" or
// "corvane.xml").
bool IsPathAPicDir(const QString& folder);

// The index file of the library in the folder; empty when there is none.
QString ExistingNdxFile(const QString& folder);
QString ExistingThumbsFile(const QString& folder);

struct TLibraryQuickDetails {
    // The library's user: first and last name, and the e-mail address in parentheses.
    QString Account;
    // Watch-folder paths, removed folders left out.
    QStringList WatchFolders;
};
// Reads what it can from a connected library database; a table that cannot be read leaves its
// part empty.
TLibraryQuickDetails ReadLibraryQuickDetails(TCvDB& db);
// The same for the folder library in folder, opened read-only; empty when it has no index.
TLibraryQuickDetails ReadFolderLibraryDetails(const QString& folder);
// "Ndx=" size "   Thumbnails=" size, 0 for a file that cannot be read.
QString FolderLibrarySizeText(const QString& folder);

// Deletes the library's index and thumbnail databases with their journals, and the folder when
// it is then empty. Pictures and other files are never touched.
void DeleteFolderLibrary(const QString& folder);
