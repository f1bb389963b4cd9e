#pragma once
// "Edit Watch Folder" / "Add Watch Folder": the properties of one watch folder, with the checks
// that keep watch folders from overlapping. Made, shown modally and freed by its entry routines.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TPicDir;
class TWatchFolderHost;

class TFormEditPicDir : public QDialog {
    Q_OBJECT
public:
    // dir: the folder edited in place; nil for a new folder.
    TFormEditPicDir(TWatchFolderHost& host, TPicDir* dir, QWidget* parent = nullptr);

    void SetupHostFlds();
    bool IsValidData();
    void BtnOkClick();
    void BtnGetPathClick();

    QLabel* LblPathLbl;
    QLineEdit* EditWatchDirPath;
    QPushButton* BtnGetPath;
    QRadioButton* rbShared;
    QRadioButton* rbSingleHost;
    QLabel* LblMachineName;
    QLineEdit* EditHostname;
    QLabel* LblCurHostname;
    QLabel* LblPicDirId;
    QCheckBox* cbSaveOrig;
    QCheckBox* cbIgnoreHiddenFolders;
    QCheckBox* cbAutoScan;
    QPushButton* BtnOk;
    QPushButton* Button2;

private:
    void BuildControls();
    void FormShow();
    // Shows the error box; always false.
    bool Refuse(const QString& text);
    bool Warn(const QString& text);
    bool IsForThisComputer() const;

    TWatchFolderHost& FHost;
    TPicDir* FDir;
};

// The dialog for a new folder, opened with path. On OK: the path with a trailing delimiter, the
// flags, and the host name (empty for a folder shared by all computers).
bool EditNewPicDir(TWatchFolderHost& host, QString& path, bool& autoScan, bool& saveOrig, bool& ignoreHidden,
                   QString& hostName, bool& shared);
// The dialog for an existing folder, which it changes in place on OK.
bool EditExistingPicDir(TWatchFolderHost& host, TPicDir& dir, bool flag);
