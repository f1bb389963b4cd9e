#pragma once
// TFormExportBase: the base of the wizards that take pictures out of the library (picture disc,
// archive, export). It owns the picture selection (all, a filter, the selection of a view,
// chosen albums), the export index (a private reduced copy of the library rebuilt whenever the
// selection changes), the space estimate against the destination, and the writing of a
// destination: a disc file tree for a recorder or image, or a folder (ExportLayoutWriter.cpp).
// Derived wizards reach their own controls through the six virtual operations. The export
// index holds copies only: nothing written here reaches the open library.
#include "Library/Utils/library/LibraryContainer.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QTemporaryDir;
class TBurnerUI;
class TCDBurnBaseDrive;
class TCDBurnBase;
class TCvDB;
class TCvIndexFile;
class TFilterCriteria;
class TISODisc;
class TPicFilter;
class TPict;

class TFormExportBase : public QDialog {
    Q_OBJECT
public:
    explicit TFormExportBase(QWidget* parent = nullptr);
    ~TFormExportBase() override;

    // The library to export (the album view's); set before the wizard shows, not owned.
    void SetSourceIndex(TCvIndexFile* index) { FSourceIndex = index; }
    TCvIndexFile* SourceIndex() const { return FSourceIndex; }
    TCvIndexFile& ExportIndex() const { return *FExportIndex; }
    TPicFilter& ModFilter() const { return *FModFilter; }
    TPicFilter& ExportFilter() const { return *FExportFilter; }
    TPicFilter& AvailableFilter() const { return *FAvailableFilter; }
    TFilterCriteria& AlbumCriteria() const { return *FAlbumCriteria; }
    qint64 Capacity() const { return FCapacity; }
    qint64 RequiredSize() const { return FRequiredSize; }
    int PictureCount() const { return FPictureCount; }

    // ---- Selection and estimate ------------------------------------------------------------
    void FormActivate();
    void SelectAlbums();
    void EditExportFilter();
    void LoadFilterFromSelectedAlbums(TPicFilter& filter);
    void SetupModsFromFilter();
    void RemoveNonSelectedGroups();
    // imageType: 1 CD, 2 DVD, anything else no limit (used when not burning).
    void RecalcExport(bool burn, int imageType, bool includeProgramFiles);
    void ComputeISOSpace(int imageType);
    void ComputeDriveSpace();
    bool SpaceIsOk();

    // ---- Writing (ExportLayoutWriter.cpp) --------------------------------------------------
    bool CopyFileToCD(const QString& source, const QString& dest);
    bool ExportCDIndexFile(const QString& workFolder);
    void SetupDestFilenames();
    void SavePrefsToDb(TCvDB& db);
    void ReduceModImages();
    void RecalcReducedSpace();
    // Discs made here are not self-running (see README): nothing is written, and it succeeds.
    bool ExportProgramFiles(const QString& workFolder, bool slideShow);
    bool ExportMusicFiles();
    bool ExportPictsToCD();
    void CleanupCDFiles();
    void StartedBurning(bool burn);
    void FinishAndClose();
    void Cleanup();
    void EraseCD(int driveIndex);
    void ShowError(const QString& text);
    void ShowCDError(const QString& text);
    // A private folder (mode 0700) made for this run, where the disc pieces are made; it lives
    // until Cleanup, after the burning library has finished reading it.
    QString MakePrivateWorkFolder();

    // The folder of the subset library in a destination, and its two files, whatever case a
    // reader meets them in.
    static QString NdxFolderName() { return QStringLiteral("Ndx"); }

    // Writes the built-in print layouts into a new library; the program sets it (the printing
    // floor lies above this one). Without it the subset library has no layouts.
    static std::function<void(TCvDB& db)> SetupPrintLayouts;
    // Runs pending events while a long step works; tests may count the calls.
    static std::function<void()> PumpMessages;

    // ---- Virtual operations of the wizards -------------------------------------------------
    virtual void SetupModFilter();
    virtual void SetStatusText(const QString&) {}
    virtual void AddTaskLine(const QString&) {}
    virtual void SetProgress(int) {}
    virtual void UpdateGauge(int, qint64, qint64) {}

    virtual void SetDataPanelText(const QString&) {}

protected:
    // The chosen recorder's free blocks; the wizards give it through their burner UI.
    virtual qint64 CurrentDriveFreeBlocks();
    void Pump();
    // The checks of a destination folder: one must be given (focus goes to the field that names
    // it), files already there need the user's yes, a missing one is created after asking.
    bool CheckDestFolder(const QString& folder, QWidget* field);

    TCvIndexFile* FSourceIndex = nullptr;
    std::unique_ptr<TCvIndexFile> FExportIndex;
    bool FIncludeEmpty = false;
    bool FIncludeSmart = true;
    bool FCancelled = false;
    qint64 FCapacity = 0;
    qint64 FRequiredSize = 0;
    qint32 FBaseSize = 200000;
    TPictAttrSet FSkipSmartAttrs = 0;
    qint32 FPictureCount = 0;
    bool FResize = false;
    qint32 FResizeFilter = 0;
    qint32 FResizeMax = 0;
    qint32 FJpegQuality = 65;
    std::unique_ptr<TCDBurnBase> FBurner;
    std::unique_ptr<TISODisc> FDisc;
    std::unique_ptr<TBurnerUI> FBurnerUI;
    QString FWorkFolder;
    bool FToFolder = false;
    std::unique_ptr<TPicFilter> FModFilter;
    std::unique_ptr<TPicFilter> FExportFilter;
    std::unique_ptr<TPicFilter> FAvailableFilter;
    std::unique_ptr<TFilterCriteria> FAlbumCriteria;
    QLabel* FFilterLabel = nullptr;
    QStringList FCleanupFiles;
    // The shrunk copy of each exported picture, by picture GUID text.
    QHash<QString, QString> FShrunkSources;
    std::unique_ptr<QTemporaryDir> FWorkDir;

private:
    // Marker files written into watch folders only for the copy (deleted afterwards).
    bool ExportPicDirMarkers(TCvDB& db);
};
