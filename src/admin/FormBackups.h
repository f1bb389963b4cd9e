#pragma once
// "Photo Library Backups": the backups of the open library with their dates and the backup
// settings; Restore, Remove, Remove All and Create now. Questions go through the host's boxes.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class TAdminUi;
class TBackups;

class TFormBackups : public QDialog {
    Q_OBJECT
public:
    TFormBackups(TBackups& backups, TAdminUi& ui, QWidget* parent = nullptr);

    void BuildListView();
    void SetupBtns();
    void BtnOkClick();
    void BtnRestoreClick();
    void BtnRemoveClick();
    void BtnRemoveAllClick();
    void BtnCreateNowClick();
    QString GetSelectedBackupFile() const;
    // The backup chosen for restoring (with its folder), empty when none.
    QString RestoreFile;

    QLabel* LblFolder;
    QTreeWidget* lvBackups;
    QCheckBox* cbMaintain;
    QLabel* LblEvery;
    QSpinBox* EditFreq;
    QLabel* LblDays;
    QLabel* LblMax;
    QSpinBox* EditNum;
    QPushButton* BtnRestore;
    QPushButton* BtnRemove;
    QPushButton* BtnRemoveAll;
    QPushButton* BtnCreateNow;
    QPushButton* BtnClose;
    QPushButton* BtnHelp;

private:
    TBackups& FBackups;
    TAdminUi& FUi;
};

// Shows the dialog modally; the full path of the backup to restore, or empty.
QString ShowBackupHistory(TBackups& backups, TAdminUi& ui, QWidget* parent = nullptr);
