#pragma once
// The "Please wait..." window shown while a former version's index is taken over. The upgrade
// sets its task, range and position and clears the busy flag when it has finished; the window
// closes itself on the next tick of its timer after that, so the upgrade never has to close a
// window from inside its own work. "Skip copy (will rebuild)" sets the abort flag, which the
// thumbnail copy reads. Made once by its owner and kept.
#include "main/albumview/AlbumViewFormerVersions.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

class TFormUpgradingIndex : public QDialog {
    Q_OBJECT
public:
    explicit TFormUpgradingIndex(QWidget* parent = nullptr);

    // The upgrade's view of the window: Show shows it, Hide clears the busy flag.
    TUpgradeProgress Progress();
    // Each tick closes the window once the busy flag is clear.
    void TimerGoAwayTimer();

    QLabel* LblTitle;
    QLabel* LblExplanation;
    QProgressBar* pbStatus;
    QLabel* LblTask;
    QLabel* LblAbortCopy;
    QTimer* TimerGoAway;
    bool Busy = false;
    bool Aborted = false;

protected:
    void showEvent(QShowEvent* event) override;
    // Only the upgrade ends the wait: Escape does not close the window.
    void reject() override {}
};
