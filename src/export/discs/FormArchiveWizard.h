#pragma once
// TFormArchiveWizard: archives pictures to a disc in a recorder, an image file or a folder, like
// the picture-disc wizard, and names the archive: archive_info.txt at its root, and, after a
// successful run only, an archive record in the library with its id on every archived picture.
// It never deletes or moves a picture. Created, shown and freed by DisplayArchiveWizard.
#include "Library/Utils/library/DeletedRecords.h"
#include "export/discs/DiscWizard.h"

class QTextEdit;

class TFormArchiveWizard : public TDiscWizard {
    Q_OBJECT
public:
    TFormArchiveWizard(TDiscWizardHost host, QWidget* parent = nullptr);

    QLineEdit* EditArchiveName = nullptr;
    QPlainTextEdit* MemoArchiveDescr = nullptr;
    // Kept for the form; discs made here carry no program, so it stays hidden and unticked.
    QCheckBox* cbSaveVistrel = nullptr;

    void FormActivate() override;
    void BtnCancelClick() override;
    const TArchiveObject& Archive() const { return FArchive; }
    // The library connection the new archive record is written to at once; the open library's
    // index database unless a test gives another.
    std::function<TCvDB*()> LibraryConnection;

protected:
    void NextFrom(QWidget* page) override;
    void BackFrom(QWidget* page) override;
    void HandleBurnDone(int success, int cancelled) override;
    bool ReducesAvailableForExplorer() const override { return false; }
    bool FolderUsesImageSize() const override { return false; }

private:
    void BuildInfoPage();
    void BuildWhatPage();
    void DisplayIntro();
    void DisplayDestination();
    void DisplayArchiveInfo();
    void DisplayArchiveWhat();
    void DisplayArchiveData();
    void DisplayFinish(bool success, const QString& place);
    bool CheckDestPath();
    bool CheckReqArchiveInfo();
    void SetupNewArchiveObj();
    void DoArchive();
    void StopCreateArchive();
    void AfterArchive(bool success);
    bool ArchiveInfoFile(const QString& workFolder);
    void SaveArchiveToIndex(TCvIndexFile& exportIndex);
    QString DestText() const;

    TArchiveObject FArchive;
    bool FClosing = false;
};

struct TDiscCommandHost;
void DisplayArchiveWizard(TDiscCommandHost& host);
