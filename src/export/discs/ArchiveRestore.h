#pragma once
// Reading an archive back, and bringing one picture back from it. LoadArchiveIndex reads the
// archive's own library from a disc or folder (read-only, creating nothing); the restore dialog
// copies the picture's file back and merges its record, albums and archive records into the open
// library; the archive list shows the archives a picture belongs to. Both dialogs change the
// library in memory only; the caller saves it.
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TCvDB;
class TCvIndexFile;
class TPict;

// Reads the archive at location (its Ndx folder, any letter case) into index, which must be
// empty: watch folders re-rooted below location (ids of the form P<number> only), every record,
// the system albums; thumbDb is opened read-only on the archive's thumbnails. A legacy archive
// with Ndx/corvane.cnx is read as an index file moved to location. An archive without either
// leaves index empty and succeeds. False with the reason in error when a file cannot be read.
bool ReadArchiveIndex(TCvIndexFile& index, const QString& location, TCvDB& thumbDb, QString& error);
// The same, telling the user when it fails.
bool LoadArchiveIndex(TCvIndexFile& index, const QString& location, TCvDB& thumbDb);

// Copies an archived file back: never over an existing file, synced, and only when the copy's
// size is the size the archive recorded (-1: any). False with the reason in error; a partial
// copy is removed.
bool CopyArchivedFile(const QString& source, const QString& dest, qint64 expectedSize, QString& error);
// The file lies inside the archive root once both are canonical (links resolved).
bool IsInsideArchive(const QString& file, const QString& root);

class TFormArchiveRestore : public QDialog {
    Q_OBJECT
public:
    // library: the album view's library, which the restore changes in memory.
    TFormArchiveRestore(TCvIndexFile& library, QWidget* parent = nullptr);
    ~TFormArchiveRestore() override;

    void Setup(TPict& pict);
    void BtnRestoreClick();
    void Label5Click();

    QLabel* LblImageFilename = nullptr;
    QComboBox* cbArchiveDrives = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* EditRestoreTo = nullptr;
    QPushButton* BtnRestore = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool RestorePic(TPict& archived, TCvIndexFile& archive);
    bool TransferToPicFolder(TPict& archived, const QString& root);
    void RestoreAlbumsGroups(TPict& archived, TCvIndexFile& archive);
    void RestoreArchiveObjects(TPict& archived, TCvIndexFile& archive);

    TCvIndexFile& FLibrary;
    std::unique_ptr<TCvDB> FThumbDb;
    TPict* FPict = nullptr;
    bool FBusy = false;
};

// The archives of a picture: date, name and description of each, an empty row for an archive
// the library no longer knows.
class TFormImageArchiveList : public QDialog {
    Q_OBJECT
public:
    TFormImageArchiveList(QWidget* parent = nullptr);
    void SetupArchiveList(TPict& pict, TCvIndexFile& library);
    QTableWidget* SGridArchive = nullptr;
    QPushButton* BtnCancel = nullptr;
};

// The restore dialog on the picture; true when it was restored.
bool DisplayArchiveRestore(TPict& pict, TCvIndexFile& library, QWidget* parent = nullptr);
void ShowImageArchiveList(TPict& pict, TCvIndexFile& library, QWidget* parent = nullptr);
