#pragma once
// The small window of a start that waits for the running instance to close (or to answer)
// before it can start: it says what it waits for and offers Cancel, which ends this start and
// leaves the other instance alone. Shown only when the wait lasts more than a moment.
#include "main/startup/InstanceHandOver.h"

#include <QDialog>

class QLabel;
class TEndSignals;

class TFormInstanceWait : public QDialog {
    Q_OBJECT
public:
    explicit TFormInstanceWait(QWidget* parent = nullptr);

    void ShowWait(TInstanceHandOver::TWait what);
    static QString WaitText(TInstanceHandOver::TWait what);

    QLabel* LblWait;
};

// The whole hand-over of a start that found another instance running, with its window; the
// system's end signals cancel it. Returns once there is an outcome.
TInstanceHandOver::TOutcome HandOverStart(TSingleInstance& instance, const TInstanceMessage& message,
                                          TEndSignals& endSignals);
