#pragma once
// Where things are on a player's drive, and the thumbnail data files. The player's folders and
// files have fixed names that other writers spell in other cases, so they are found without
// regard to case. File references read from a player's database are outside input: only the
// two shapes a player uses are accepted, and they never lead outside the photo folder.
#include <QFile>
#include <QString>

#include <memory>
#include <vector>

// The entry (file or folder) of folder whose name equals name without regard to case (an exact
// match wins); folder + "/" + name when there is none, so that a new entry gets the name as given.
QString FindFixedEntryName(const QString& folder, const QString& name);

// Whether a file reference has one of the shapes a player stores: ":THUMBS:F<id>_<n>.ithmb" or
// ":Full Resolution:yyyy:mm:dd:<name>" (any case; the name holds no ":", "/" or "\").
bool IsThumbnailReference(const QString& reference);
bool IsFullResolutionReference(const QString& reference);

// Whether a folder (with or without a trailing "/") is a symbolic link: the player's own
// folders never are, and writing through one could reach outside the player.
bool IsLinkedFolder(const QString& folder);

// The player paths below a drive root; every fixed name is looked up without regard to case.
struct TIpodPaths {
    QString Root;          // with a trailing "/"
    QString PhotosFolder;  // Root + "Photos/"
    QString ThumbsFolder;  // PhotosFolder + "Thumbs/"
    QString FullResFolder; // PhotosFolder + "Full Resolution/"
    QString SysInfoPath;   // Root + "iPod_Control/Device/SysInfo"
    QString PhotoDbPath;   // PhotosFolder + "Photo Database"

    static TIpodPaths FromRoot(const QString& root);
};

// One thumbnail data file, named by its file reference below a photo folder. Opened for
// reading it is read-only; opened for writing it is created when missing. Links are never
// followed, and a Thumbs folder that leads outside the photo folder is refused.
class TImageStream {
public:
    TImageStream(const QString& path, const QString& name);
    QString Path;
    QString Name;
    bool ForWrite = false;
    std::unique_ptr<QFile> Stream;

    // The file the reference names, or empty when the reference is not a thumbnail reference.
    QString GetFileName() const;
    // Opens the file in the mode asked for (reopening it when it is open in the other mode);
    // false when it cannot be opened. Never raises.
    bool CheckOpen(bool forWrite);
    void Close();
};

// The open thumbnail data files of one format.
class TImageStreams {
public:
    // A new stream, appended even when it could not be opened (the caller tests it).
    TImageStream* Add(const QString& path, const QString& name, bool forWrite);
    // The stream of that reference (any case) open in the mode asked for, or nullptr.
    TImageStream* Find(const QString& name, bool forWrite);
    void CloseAll();
    int Count() const { return static_cast<int>(FItems.size()); }

private:
    std::vector<std::unique_ptr<TImageStream>> FItems;
};
