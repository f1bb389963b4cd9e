#pragma once
// "Update <product>": checks the service for a newer release on demand, shows its message,
// downloads the update, checks its signature and hands it over to the updater (or runs a
// signed setup program), then the program exits.
#include "online/VersionCheck.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// What handing over an update needs of the running program; LinkOnlineCommands fills it.
struct TUpgradeHandOver {
    QString ProgramFile;            // the file the updater replaces and starts again
    QString UpdaterFile;            // "updrift" beside it
    std::function<void()> StopWork; // the album view's background work
    std::function<void()> RestartWork;
    std::function<void()> Shutdown; // the main window's shutdown for an upgrade
    std::function<void()> Quit;
    // Starts a program detached in its folder; false when it could not start.
    std::function<bool(const QString& program, const QStringList& args, const QString& folder)> StartDetached;
};
TUpgradeHandOver& UpgradeHandOver();

// True for an https address, or plain http to this computer (tests).
bool IsAcceptedDownloadUrl(const QString& url);

class TFormVersionCheck : public QDialog {
    Q_OBJECT
public:
    TFormVersionCheck(const QString& userId, const QString& version, QWidget* parent = nullptr);
    ~TFormVersionCheck() override;

    // The check on demand; the dialog's timer calls it once it is shown.
    void PerformCheck();
    // Shows a checkver reply; shows the dialog modally when it is not yet visible.
    void ShowCheckResult(const QString& reply);
    void BtnUpgradeNowClick();

    QLabel* LabelTask;
    QPlainTextEdit* Memo;
    QProgressBar* Progress;
    QPushButton* BtnLater;
    QPushButton* BtnNow;
    QPushButton* BtnWhatsNew;
    QTimer* Timer;

private:
    // Runs work on a transfer thread while the window stays alive; false when it failed or was
    // cancelled. The error text is left in error.
    bool RunRequest(const std::function<void(class THttpRequest&)>& work, QString& error);
    void ShowDownloadError(const QString& text);
    // Restarts the background work and closes the dialog (a cancelled or declined update).
    void Finish();
    QString FUserId, FVersion;
    TVersionReply FReply;
    bool FRequestRunning = false;
    bool FCancelRequested = false;
};

// Shows the dialog, which starts its check through its timer. Prefix "CheckForUpgrades: ".
void CheckForUpgrades(const QString& userId, const QString& version, QWidget* parent = nullptr);
