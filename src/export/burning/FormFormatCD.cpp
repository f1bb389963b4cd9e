/*
 * Lets the user erase a rewritable disc from a modal dialog with two pages, options first and
 * progress after. The constructor takes an owned or a borrowed library and puts its own
 * erase-progress handler into it. Showing the dialog starts a one-shot timer, which connects the
 * library to the controls through the drive controller; the Erase button then hands the disc to
 * the current drive. Cleanup serves the end of an erase, its failure and the destructor alike.
 * After it the dialog has no library left, so one dialog performs at most one erase.
 */
#include "export/burning/FormFormatCD.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "admin/AmPrefs.h"
#include "dialogs/DialogServices.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// The joined prefix, such as "FormFormatCD.BtnEraseClick: ", sits in a named variable because
// PlainGuard gets only a pointer into it, which must stay valid while the body runs.
template <class F> void HandlerGuard(const char* handler, F&& body) {
    const QByteArray prefix = QByteArray("FormFormatCD.") + handler + ": ";
    PlainGuard(prefix.constData(), std::forward<F>(body));
}
} // namespace

// Members are initialized in the order the class declares them: Burner and BorrowedBurner read the
// owned pointer before FOwned takes it over. Declaring FOwned ahead of them would leave both
// reading a null pointer. With neither library given, Burner is null and the startup timer reports
// it.
TFormFormatCD::TFormFormatCD(std::unique_ptr<TCDBurnBase> owned, TCDBurnBase* borrowed, QWidget* parent)
    : QDialog(parent), Burner(owned ? owned.get() : borrowed), BorrowedBurner(!owned),
      FOwned(std::move(owned)) {
    BuildForm();
    if (Burner) {
        // The new handler holds a bare pointer to this dialog, so a borrowed library must get its
        // old one back before the dialog goes; Cleanup does that, from the destructor at the
        // latest.
        FCallerEraseProgress = Burner->OnEraseProgress;
        Burner->OnEraseProgress = [this](TCDBurnBase* s, int p, bool d, bool ok) {
            OnEraseProgress(s, p, d, ok);
        };
    }
    // The half second between showing and starting lets the event loop draw the dialog before the
    // library work occupies the user-interface thread.
    TimerStartup.setInterval(500);
    TimerStartup.setSingleShot(true);
    connect(&TimerStartup, &QTimer::timeout, this, [this] { TimerStartupTimer(); });
    connect(BtnErase, &QPushButton::clicked, this, [this] { BtnEraseClick(); });
    // Goes through the virtual reject, so the refusal during an erase holds for this button as
    // well as for Escape.
    connect(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

TFormFormatCD::~TFormFormatCD() {
    Cleanup();
}

void TFormFormatCD::BuildForm() {
    setObjectName(QStringLiteral("FormFormatCD"));
    setWindowTitle(QStringLiteral("Erase CD/DVD"));
    // Customized hints without a close hint leave the title bar without its close button; Close
    // and Escape, which both end in reject, are the ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    Notebook1 = new QStackedWidget(this);
    layout->addWidget(Notebook1);

    tsParms = new QWidget;
    tsParms->setObjectName(QStringLiteral("tsParms"));
    auto* parms = new QVBoxLayout(tsParms);
    auto* title = new QLabel(QStringLiteral("Erase CD/DVD"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    parms->addWidget(title);
    auto* intro = new QLabel(
        QStringLiteral("To format a CD-RW, DVD-RW or DVD+RW disc, select the options and press Erase."));
    intro->setWordWrap(true);
    parms->addWidget(intro);
    auto* form = new QFormLayout;
    cbDrives = new QComboBox;
    cbDrives->setObjectName(QStringLiteral("cbDrives"));
    cbDrives->setMinimumWidth(320);
    cbFormatType = new QComboBox;
    cbFormatType->setObjectName(QStringLiteral("cbFormatType"));
    // The order counts: BtnEraseClick takes index 0 as the quick erase and any other index as the
    // complete one.
    cbFormatType->addItems({QStringLiteral("Quick"), QStringLiteral("Complete")});
    cbFormatType->setCurrentIndex(0);
    cbSpeed = new QComboBox;
    cbSpeed->setObjectName(QStringLiteral("cbSpeed"));
    stMedia = new QLabel(QStringLiteral("Device Not Selected"));
    stMedia->setObjectName(QStringLiteral("stMedia"));
    stMedia->setToolTip(QStringLiteral("This is the media description of the Disk inserted in the device"));
    stMedia->setStatusTip(QStringLiteral("Media Description"));
    stMedia->setFrameShape(QFrame::StyledPanel);
    form->addRow(QStringLiteral("Select drive"), cbDrives);
    form->addRow(QStringLiteral("Format type"), cbFormatType);
    form->addRow(QStringLiteral("Speed"), cbSpeed);
    form->addRow(QStringLiteral("Media type"), stMedia);
    parms->addLayout(form);
    parms->addStretch();
    Notebook1->addWidget(tsParms);

    tsProgress = new QWidget;
    tsProgress->setObjectName(QStringLiteral("tsProgress"));
    auto* progress = new QVBoxLayout(tsProgress);
    LblStatus = new QLabel;
    LblStatus->setObjectName(QStringLiteral("LblStatus"));
    LblStatus->setAlignment(Qt::AlignCenter);
    progress->addWidget(LblStatus);
    ProgressBar = new QProgressBar;
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    progress->addWidget(ProgressBar);
    Panel1 = new QWidget;
    auto* panel = new QFormLayout(Panel1);
    Label10 = new QLabel;
    Label10->setObjectName(QStringLiteral("Label10"));
    Label9 = new QLabel;
    Label9->setObjectName(QStringLiteral("Label9"));
    panel->addRow(QStringLiteral("Action:"), Label10);
    panel->addRow(QStringLiteral("Approx Time:"), Label9);
    progress->addWidget(Panel1);
    // A busy indicator in place of the system's delete-file animation.
    Animate1 = new QProgressBar;
    Animate1->setRange(0, 0);
    Animate1->setTextVisible(false);
    Animate1->hide();
    progress->addWidget(Animate1);
    progress->addStretch();
    Notebook1->addWidget(tsProgress);
    Notebook1->setCurrentWidget(tsParms);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnErase = new QPushButton(QStringLiteral("Erase"));
    BtnErase->setObjectName(QStringLiteral("BtnErase"));
    BtnCancel = new QPushButton(QStringLiteral("Close"));
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnErase);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    resize(460, 300);
}

void TFormFormatCD::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* screen = this->screen()) {
        // Subtracting half the dialog's size from the centre of the free screen area gives the top
        // left corner. For an area of 1920 x 1040 at the origin and a dialog of 460 x 300: (959,
        // 519) - (229, 149) = (730, 370).
        move(screen->availableGeometry().center() - rect().center());
    }
    if (!BurnerUI) {
        TimerStartup.start();
    }
}

void TFormFormatCD::reject() {
    // Escape and Close do nothing while the disc is being erased.
    if (!FErasing) {
        QDialog::reject();
    }
}

// Connects the library to the controls, once per dialog. A missing library is thrown as an
// exception so that it takes the same path as a failing start: log entry, message, and a dialog
// that stays open.
void TFormFormatCD::TimerStartupTimer() {
    TimerStartup.stop();
    if (BurnerUI) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (!Burner) {
            throw ECvPlainError(QStringLiteral("No burning library"));
        }
        BurnerUI = std::make_unique<TBurnerUI>(Burner);
        BurnerUI->SetDriveControls(cbDrives, cbSpeed, BtnErase, stMedia);
        BurnerUI->SetProgressControls(ProgressBar, nullptr, nullptr);
        // Only an owned library is to be started here, since the wizard has started a borrowed
        // one. Without preferences, -1 is passed for the drive.
        BurnerUI->Initialize(!BorrowedBurner, AmPrefs ? AmPrefs->CreateCDDrive : -1);
    } catch (const std::exception& e) {
        // Override cursors stack, so each path out restores exactly once; here it happens before
        // the message opens, which would otherwise show under the wait cursor.
        QApplication::restoreOverrideCursor();
        AddToLog(QStringLiteral("Erase CD/DVD: ") + ExceptionMessage(e));
        ShowDialogError(QStringLiteral(
            "Unable to initialize CD/DVD library.  You might try another choice in the CD/DVD preferences."));
        return;
    }
    QApplication::restoreOverrideCursor();
}

void TFormFormatCD::BtnEraseClick() {
    HandlerGuard("BtnEraseClick", [&] {
        if (!BurnerUI) {
            // The library never started: the controller's first check tells the user.
            ShowDialogError(QStringLiteral("Please select a drive from the list"));
            return;
        }
        if (!BurnerUI->CheckEraseOK()) {
            return;
        }
        const bool quick = cbFormatType->currentIndex() == 0;
        BtnErase->setEnabled(false);
        BtnCancel->setEnabled(false);
        // The drive is used without a null test, so CheckEraseOK has to come first.
        TCDBurnBaseDrive* drive = BurnerUI->GetCurrentDrive();
        Label10->setText((quick ? QStringLiteral("Quick erase ") : QStringLiteral("Full erase ")) +
                         drive->MediaTypeDisplay());
        Label9->setText(BurnerUI->EraseTimeString(quick));
        Notebook1->setCurrentWidget(tsProgress);
        Panel1->show();
        Animate1->show();
        // Draws the progress page now, because EraseMedia does not return until the erase has
        // ended.
        ProcessPendingEvents();
        // The disabled button stops only the mouse; this flag is what makes reject refuse Escape
        // when events are processed during the erase.
        FErasing = true;
        try {
            drive->EraseMedia(quick);
        } catch (...) {
            // After an exception no final report can be counted on to enable Close, so it is done
            // here. The library is released before the exception goes on to the guard, and Erase
            // stays disabled.
            FErasing = false;
            BtnCancel->setEnabled(true);
            Cleanup();
            throw;
        }
        FErasing = false;
        Cleanup();
    });
}

// Only the final report changes the page. It can arrive while EraseMedia is still running; Close
// then looks enabled, but reject keeps refusing until FErasing is cleared.
void TFormFormatCD::OnEraseProgress(TCDBurnBase*, int, bool done, bool success) {
    if (!done) {
        return;
    }
    Animate1->hide();
    Panel1->hide();
    LblStatus->setText(success ? QStringLiteral("CD/DVD has been erased.")
                               : QStringLiteral("Errors occurred when erasing CD/DVD."));
    BtnCancel->setEnabled(true);
}

// The controller goes first because it works with the library's raw pointer, and the owned library
// is freed after it. Nulling Burner makes a second call, from the destructor after an erase, do
// nothing.
void TFormFormatCD::Cleanup() {
    BurnerUI.reset();
    if (Burner && BorrowedBurner) {
        // The wizard's own handler comes back once the dialog has done with its library.
        Burner->OnEraseProgress = FCallerEraseProgress;
    }
    FOwned.reset();
    Burner = nullptr;
}

void ShowFormatCD(QWidget* parent) {
    PlainGuard("ShowFormatCD: ", [&] {
        TFormFormatCD dialog(CreateBurningLibrary(), nullptr, parent);
        dialog.exec();
    });
}

// The null first argument marks the library as borrowed. It must live until exec returns.
void FormatDisc(TCDBurnBase* burner, QWidget* parent) {
    PlainGuard("FormatDisc: ", [&] {
        TFormFormatCD dialog(nullptr, burner, parent);
        dialog.exec();
    });
}
