#pragma once
// TFormArchiveRestoreWizard: brings albums and pictures back from an archive disc or folder. The
// archive's own library is read (read-only), the index merge computes what the library lacks,
// the user ticks albums and picks where files go, and the merge copies the files and adds the
// records. The archive itself is never written.
#include "online/archives/ArchiveWizardBase.h"

class QCheckBox;
class QProgressBar;
class QTreeWidget;
class TCvDB;
class TIndexMerge;
class TThumbnailCache;

// What the wizards need of the program; the command fills it from the album view.
struct TArchiveWizardHost {
    TCvIndexFile* Library = nullptr;
    // The library's index database: archive records and watch folders are written through it.
    TCvDB* NdxDb = nullptr;
    QString ImportFixedPart;
    QString ImportDynamicFilename;
    QString ArcRestoreCD;
    bool RecursiveMode = true;
    int ThumbSize = 160;
    // Stores a new last-used archive drive (ArcRestoreCD).
    std::function<void(const QString&)> SaveArchiveDrive;
};

class TFormArchiveRestoreWizard : public TArchiveWizardBase {
    Q_OBJECT
public:
    TFormArchiveRestoreWizard(TArchiveWizardHost host, QWidget* parent = nullptr);
    ~TFormArchiveRestoreWizard() override;

    QLabel* lbIntro = nullptr;
    QCheckBox* cbShowAll = nullptr;
    TArchiveAlbumPicker* Picker = nullptr;
    QRadioButton* rbRestoreToOrig = nullptr;
    QRadioButton* rbRestoreToPath = nullptr;
    QLineEdit* EditRestorePath = nullptr;
    QToolButton* BtnBrowseRestore = nullptr;
    QCheckBox* cbAddMissingWatch = nullptr;
    QTreeWidget* lvMissingWatchDirs = nullptr;
    QCheckBox* cbOverwrite = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* lbStatus = nullptr;
    QLabel* lbFinishedMsg = nullptr;

    TIndexMerge& Merge() const { return *FMerge; }
    TCvIndexFile& ArchiveIndex() const { return *FArchive; }
    const QString& Summary() const { return FSummary; }
    void DisplayIntro();

protected:
    void NextFrom(const QString& page) override;
    void BackFrom(const QString& page) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildPages();
    void DisplayArchiveCD();
    bool CheckReqArchiveCd();
    bool ValidArchiveCd();
    void DisplayArchiveAlbums();
    bool CheckMinimumSelection();
    void DisplayRestoreLocation();
    void OnSetupDestFields();
    void StartRestore();
    bool RestoreArchive();
    void AddMissingWatchFolders();
    void RestoreFailed();
    void DisplayFinish();
    void ThumbViewNeedThumbnail(TPict& pict);

    TArchiveWizardHost FHost;
    std::unique_ptr<TCvIndexFile> FArchive;
    std::unique_ptr<TIndexMerge> FMerge;
    std::unique_ptr<TCvDB> FThumbDb;
    std::unique_ptr<TThumbnailCache> FLegacyCache;
    QString FLocation;
    QString FSummary;
    bool FMissingWatch = false;
    bool FActivated = false;
};

// Runs the wizard on the library; true when it ended with Finished. The caller saves and
// rebuilds the album view.
bool DisplayArchiveRestoreWizard(TArchiveWizardHost host, QWidget* parent = nullptr,
                                 const std::function<void(TFormArchiveRestoreWizard&)>& beforeShow = {});
