/*
 * Applies a transform to a list of pictures while a modal dialog shows that work is going on.
 * Showing the dialog starts a one-shot timer, whose tick runs the whole loop on the GUI thread
 * inside exec. FWorking and FCancelled link the loop with the events it lets through between
 * pictures. Failures are counted and reported in one message after the dialog has closed.
 */
#include "main/work/RotateStatus.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"
#include "main/baseview/BaseView.h"
#include "main/commands/ProgramMessages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TFormRotateStatus::TFormRotateStatus(std::vector<TPict*> picts, std::function<void(TPict*)> transform,
                                     std::function<void(TPict*)> redraw, QWidget* parent)
    : QDialog(parent), FPicts(std::move(picts)), FTransform(std::move(transform)),
      FRedraw(std::move(redraw)) {
    setWindowTitle(QStringLiteral("Rotating.."));
    setModal(true);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // A member and not a direct call, so the owner can put another function in its place.
    ShowMessage = [](const QString& caption, const QString& text) {
        ShowProgramMessage(caption, text, true);
    };

    auto* layout = new QVBoxLayout(this);
    LblRotating = new QLabel(QStringLiteral("Rotating pictures..."), this);
    QFont bold = LblRotating->font();
    bold.setBold(true);
    LblRotating->setFont(bold);
    LblWait = new QLabel(QStringLiteral("Please wait"), this);
    layout->addWidget(LblRotating, 0, Qt::AlignHCenter);
    layout->addWidget(LblWait, 0, Qt::AlignHCenter);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(BtnCancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    setMinimumWidth(260);
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });

    TimerStart = new QTimer(this);
    TimerStart->setSingleShot(true);
    connect(TimerStart, &QTimer::timeout, this, [this] { TimerStartTimer(); });
}

// The work waits for the timer so that the dialog can be drawn first. A showing during the work
// neither resets the cancel flag nor starts a second run.
void TFormRotateStatus::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!FWorking) {
        FCancelled = false;
        TimerStart->start(StartDelayMs);
    }
}

// During the work the dialog must stay, since DoTransforms is still running on it; the request is
// just noted and the loop ends after the current picture.
void TFormRotateStatus::reject() {
    if (FWorking) {
        FCancelled = true;
    } else {
        QDialog::reject();
    }
}

void TFormRotateStatus::TimerStartTimer() {
    PlainGuard("FormRotateStatus.TimerStartTimer: ", [&] {
        TimerStart->stop();
        DoTransforms();
    });
}

void TFormRotateStatus::DoTransforms() {
    PlainGuard("FormRotateStatus.DoTransforms: ", [&] {
        FWorking = true;
        FFailures = 0;
        for (TPict* pict : FPicts) {
            try {
                FTransform(pict);
            } catch (const std::exception&) {
                // Counted and reported at the end; the log keeps which picture and why.
                AddCaughtToLog("FormRotateStatus.DoTransforms: " + pict->FileName() + ": ");
                ++FFailures;
            }
            // Also runs after a failed transform, so the thumbnail is redrawn either way.
            if (FRedraw) {
                FRedraw(pict);
            }
            // Lets a cancel request and repaints through. If it comes during the third of ten
            // pictures, that one is finished and redrawn, and the other seven stay untouched.
            QApplication::processEvents();
            if (FCancelled) {
                break;
            }
        }
        // Cleared before accept so that the dialog counts as idle again when it closes. A
        // cancelled run ends here too, and pictures already transformed stay so.
        FWorking = false;
        accept();
        if (FFailures > 0) {
            ShowMessage(QStringLiteral("Error(s) occurred."),
                        QString::number(FFailures) + " image(s) were unable to be rotated.");
        }
    });
}

void StartMultipleTransforms(TFormBaseView& view, int operation,
                             const std::function<void(TPict* pict, int operation)>& transform) {
    PlainGuard("StartMultipleTransforms: ", [&] {
        const std::vector<TPict*>* selected = view.GetSelectedList();
        // The dialog gets its own copy of the selection, so a change made while events are
        // processed does not disturb the loop; the pictures themselves are not copied. A null
        // selection gives an empty list, and the dialog closes after its start delay. The lambdas
        // may capture by reference because exec returns before the arguments go out of scope.
        TFormRotateStatus dialog(
            selected ? *selected : std::vector<TPict*>(), [&](TPict* pict) { transform(pict, operation); },
            [&view](TPict* pict) { view.RedrawThumbnail(pict); });
        dialog.exec();
    });
}
