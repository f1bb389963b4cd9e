#pragma once
// What the image editor, the bulk image operations and the metadata updater need of the program
// above them: the preferences they read and write, the views whose pictures they work on, the
// album view's background work, and the read-only test of files. The main window connects them
// at start-up; until then the preferences are their defaults and no view is known.
#include <QString>

#include <functional>
#include <vector>

class TCvIndexFile;
class TPict;

// The editor's preferences.
struct TImageEditPrefs {
    int FixCompress = 85; // JPEG quality of the editor's saves
    int MaxScaling = 200; // percent a small picture is enlarged to at most when fitted
};

// The bulk operations' dialog choices, kept in the library's preferences.
struct TBulkOpsPrefs {
    bool Rotate = false;
    bool AutoCorrect = false;
    bool AutoLevel = false;
    bool AutoContrast = false;
    bool AutoSharpen = false;
    bool ApplyFilter = false;
    int Filter = 0;
    int FilterVal = 0;
    bool Resize = false;
    int Size = 0;
    int Algorithm = 0;
    QString CustomW;
    QString CustomH;
    bool Convert = false;
    int ConvertVal = 0;
    bool Overwrite = false;
    QString Suffix;
    bool SaveExisting = false;
    QString SaveTo;
    bool OnlyRotated = false;
    bool Keep = false;
    bool WarnFormats = true;
    int Compression = 0;
};

struct TImageWindowServices {
    std::function<TImageEditPrefs()> EditPrefs;
    std::function<TBulkOpsPrefs()> LoadBulkOpsPrefs;
    // Stores the choices and writes the preferences unless the library is read-only.
    std::function<void(const TBulkOpsPrefs&)> SaveBulkOpsPrefs;
    // The album view's library: backup names, and all pictures of the watch folders.
    std::function<TCvIndexFile*()> LibraryIndex;
    // The main window's current view: whether there is one, its selection and its library.
    std::function<bool()> HasCurrentView;
    std::function<std::vector<TPict*>()> CurrentSelection;
    std::function<TCvIndexFile*()> CurrentIndex;
    std::function<void()> CurrentSelectedPicsChanged;
    // The album view's background work and watch-folder rescans.
    std::function<void()> StopAllBackgroundTasks;
    std::function<void()> EnableWatchDirRescan;
    std::function<void()> RescanPictureDir;
};

void SetImageWindowServices(TImageWindowServices services);
const TImageWindowServices& ImageWindowServices();

// The helpers below call the connected service or do nothing / give the default.
TImageEditPrefs ImageEditPrefs();
TCvIndexFile* ImageLibraryIndex();
void StopImageBackgroundWork();
void RescanAfterImageWork();

// Whether this user may write a file, and making it writable for its owner. Tests replace them:
// they run as root, who passes every access check.
struct TFileAccess {
    std::function<bool(const QString& path)> IsReadOnly;
    std::function<bool(const QString& path)> ClearReadOnly;
};
TFileAccess& FileAccess();
void ResetFileAccess();
