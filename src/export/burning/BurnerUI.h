#pragma once
// Sits between a window that burns or erases discs and a burning library: fills the window's drive
// list, keeps its speed list and media text current as drives change and discs come and go, moves
// its progress bar, appends the library's messages to its memo, ejects the disc at the end, and
// checks before a burn or erase that drive and disc are fit. Owns none of the controls; the window
// frees the controller before the library.
#include "export/burning/CDDVDBurners.h"

#include <QMetaObject>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TBurnerUI {
public:
    explicit TBurnerUI(TCDBurnBase* burner);
    ~TBurnerUI();
    TBurnerUI(const TBurnerUI&) = delete;
    TBurnerUI& operator=(const TBurnerUI&) = delete;

    std::function<void(TCDBurnBaseDrive*)> OnDriveInfo;
    std::function<void(TCDBurnBaseDrive*)> OnMediaInfo;

    void SetDriveControls(QComboBox* drives, QComboBox* speeds, QPushButton* eraseButton, QLabel* mediaText);
    void SetProgressControls(QProgressBar* progressBar, QPlainTextEdit* memo, QPushButton* cancelButton);
    void Initialize(bool initLibrary, int driveIndex);
    void RefreshUI();
    void RefreshDriveInformation(TCDBurnBaseDrive* drive);
    void RefreshMediaInformation(TCDBurnBaseDrive* drive);
    void SetMediaType(const QString& text);
    void SetProgress(int value);
    TCDBurnBaseDrive* GetCurrentDrive() const;
    int GetCurrentBurnSpeed() const;
    QString CurrentDriveLetter() const;
    void SaveISOImageFile(TISODisc* disc, const QString& volumeName, const QString& fileName, bool isDVD);
    bool CheckBurnOK();
    bool CheckEraseOK();
    QString EraseTimeString(bool quick);

    TCDBurnBase* Burner;

private:
    void OnEraseProgress(TCDBurnBase* sender, int percent, bool done, bool success);
    void OnBurnComplete(TCDBurnBase* sender, bool success, bool toDisc);
    void OnBurnMessageText(TCDBurnBase* sender, const QString& text);
    void OnDriveChange();
    void OnCancelBurn();
    // The first failing check tells the user; true when every check passes.
    bool RunChecks(const std::vector<std::pair<std::function<bool()>, std::function<QString()>>>& checks);

    decltype(TCDBurnBase::OnEraseProgress) FSavedEraseProgress;
    decltype(TCDBurnBase::OnMediaInsert) FSavedMediaInsert;
    decltype(TCDBurnBase::OnMediaRemove) FSavedMediaRemove;
    decltype(TCDBurnBase::OnBurnProgress) FSavedBurnProgress;
    decltype(TCDBurnBase::OnBurnComplete) FSavedBurnComplete;
    decltype(TCDBurnBase::OnBurnMessage) FSavedBurnMessage;
    QProgressBar* ProgressBar = nullptr;
    QComboBox* DrivesCombo = nullptr;
    QComboBox* SpeedCombo = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QPushButton* CancelButton = nullptr;
    QLabel* MediaText = nullptr;
    QPushButton* EraseButton = nullptr;
    QMetaObject::Connection FDriveConnection, FCancelConnection;
};
