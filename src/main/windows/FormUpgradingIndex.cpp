/*
 * Gives a running upgrade a window to report to, through the set of functions that Progress
 * returns. Two flags carry the state: Busy keeps the window open until the timer sees it cleared,
 * and Aborted passes a click on the skip link back to the upgrade. Both are set anew at showing.
 */
#include "main/windows/FormUpgradingIndex.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

// CustomizeWindowHint with just the title hint leaves out the close button, so the user gets no
// button to end the wait.
TFormUpgradingIndex::TFormUpgradingIndex(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Please wait..."));
    LblTitle = new QLabel(QStringLiteral("Ambrelis is upgrading your index data."), this);
    QFont bold = LblTitle->font();
    bold.setBold(true);
    LblTitle->setFont(bold);
    LblExplanation =
        new QLabel(QStringLiteral("Your pictures, albums and captions are being moved into the new "
                                  "library format.  This happens only once and may take a few "
                                  "minutes for a large library."),
                   this);
    LblExplanation->setWordWrap(true);
    // A fixed width lets the wrapped text take the height it needs.
    LblExplanation->setFixedWidth(400);
    pbStatus = new QProgressBar(this);
    LblTask = new QLabel(QStringLiteral("Upgrading Index Data"), this);
    LblAbortCopy = new QLabel(QStringLiteral("<a href=\"skip\">Skip copy (will rebuild)</a>"), this);
    LblAbortCopy->setVisible(false);
    TimerGoAway = new QTimer(this);
    TimerGoAway->setInterval(50);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblTitle);
    layout->addWidget(LblExplanation);
    layout->addWidget(pbStatus);
    layout->addWidget(LblTask);
    layout->addWidget(LblAbortCopy, 0, Qt::AlignRight);
    // The window follows its layout's size, so it grows and shrinks as the skip link appears and
    // goes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(LblAbortCopy, &QLabel::linkActivated, this, [this] { Aborted = true; });
    connect(TimerGoAway, &QTimer::timeout, this, &TFormUpgradingIndex::TimerGoAwayTimer);
}

void TFormUpgradingIndex::showEvent(QShowEvent* event) {
    Aborted = false;
    Busy = true;
    TimerGoAway->start();
    QDialog::showEvent(event);
}

void TFormUpgradingIndex::TimerGoAwayTimer() {
    if (!Busy) {
        TimerGoAway->stop();
        hide();
    }
}

// The functions capture this window, so it must outlive the TUpgradeProgress.
TUpgradeProgress TFormUpgradingIndex::Progress() {
    TUpgradeProgress progress;
    progress.Show = [this] {
        // Also when still shown from an upgrade before whose close is pending.
        Aborted = false;
        Busy = true;
        TimerGoAway->start();
        show();
        raise();
    };
    // The window stays up until the next tick, at most about 50 ms later. A Show before that sets
    // Busy again and keeps it open.
    progress.Hide = [this] { Busy = false; };
    progress.SetTask = [this](const QString& task) { LblTask->setText(task); };
    // A range of 0 to 0 would turn the bar into a busy indicator, so an empty task gets 0 to 1.
    progress.SetRange = [this](int max) { pbStatus->setRange(0, std::max(max, 1)); };
    progress.SetPosition = [this](int position) { pbStatus->setValue(position); };
    progress.ShowSkipLink = [this](bool visible) { LblAbortCopy->setVisible(visible); };
    progress.Aborted = [this] { return Aborted; };
    // Without this call, work on the GUI thread would hold back repaints, timer ticks and clicks
    // on the skip link.
    progress.ProcessMessages = [] { QCoreApplication::processEvents(); };
    return progress;
}
