#pragma once
// TFormArchiveVerifyWizard: checks that every picture of an archive is on it (quick) or can be
// read whole (full), then lets the user free disk space by deleting the library's copies of
// chosen archived albums; their records stay, flagged deleted. A copy is deleted only when the
// archive's copy, read in full in this run, equals it byte for byte.
#include "online/archives/ArchiveRestoreWizard.h"

class QRadioButton;

// Whether two files hold the same bytes, read in 1 MB blocks.
bool SameFileBytes(const QString& a, const QString& b);

class TFormArchiveVerifyWizard : public TArchiveWizardBase {
    Q_OBJECT
public:
    TFormArchiveVerifyWizard(TArchiveWizardHost host, QWidget* parent = nullptr);
    ~TFormArchiveVerifyWizard() override;

    QRadioButton* cmQuick = nullptr;
    QRadioButton* cmFull = nullptr;
    QLabel* LabelVerifyFile = nullptr;
    QLabel* LabelHint = nullptr;
    QProgressBar* ProgressBar = nullptr;
    TArchiveAlbumPicker* Picker = nullptr;
    QLabel* lbArchiveSummary = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* lbFinishedMsg = nullptr;
    QLabel* LabelMajorError = nullptr;
    QLabel* LabelMinorError = nullptr;
    // Saves the library once the removal ends (the deleted flags).
    std::function<void()> SaveLibrary;

    TCvIndexFile& ArchiveIndex() const { return *FArchive; }
    void DisplayIntro();

protected:
    void NextFrom(const QString& page) override;
    void BackFrom(const QString& page) override;

private:
    void BuildPages();
    void DisplaySelectDrive();
    bool CheckReqArchiveCD();
    bool ValidArchiveCD();
    bool LoadIndexFile();
    void StartVerify();
    void DisplayError(const QString& major, const QString& minor);
    void DisplayArchiveAlbums();
    bool CheckMinimumSelection();
    void DisplayRemoveSummary();
    void DisplayRemove();
    void DisplayFinish(const QStringList& kept);
    std::vector<TPict*> PicturesToRemove() const;

    TArchiveWizardHost FHost;
    std::unique_ptr<TCvIndexFile> FArchive;
    std::unique_ptr<TCvDB> FThumbDb;
    QString FLocation;
};

bool DisplayVerifyArchiveWizard(TArchiveWizardHost host, std::function<void()> saveLibrary,
                                QWidget* parent = nullptr,
                                const std::function<void(TFormArchiveVerifyWizard&)>& beforeShow = {});
