#pragma once
// Where the current library lies: the library folder (DbDir, the folder of the index
// database) and the picture folder, both kept in the registry between runs, and the folders
// derived from them. One program-wide instance (PictureDirectory) lives from
// InitializePictureDirectory to FinalizePictureDirectory. All paths here are file-system paths.
#include <QString>

class TPictureDirectory {
public:
    void LoadFromRegistry();
    // Writes DbDir only; the picture folder is never written.
    void SaveToRegistry() const;
    void SetPictureDir(const QString& folder);
    void SetDbDir(const QString& folder) { DbDir = folder; }

    QString GetPictureDir() const { return PictureDir; }
    QString GetDelimitedPictureDir() const { return FDelimitedPictureDir; }
    // DbDir with a trailing delimiter; empty when DbDir is empty.
    QString GetDbDir() const;
    QString GetBackupDir() const;
    // The documents folder followed by the branding record's company folder.
    static QString GetDefaultBaseDir();
    // The last component of a path ("/" or "\" between folders), a trailing delimiter ignored.
    static QString LastFolderName(const QString& path);

    QString PictureDir;
    QString DbDir;

private:
    QString FDelimitedPictureDir;
};

extern TPictureDirectory* PictureDirectory;
void InitializePictureDirectory();
// A failure is raised as "Error with PictureDirectory.Finalization: " + message.
void FinalizePictureDirectory();

// The folder that holds the default libraries: the documents folder and "Corvane", a fixed name
// whatever the branding says. It ends with a delimiter.
QString DefaultLibraryParent();
// The name of the first default library folder under DefaultLibraryParent that doesn't exist
// yet: "My Photo Library", then "My Photo Library #2", "#3" ...
QString GetDefaultLibraryName();
