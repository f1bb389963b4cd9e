/*
 * Links a burner's events and its drive objects to the controls of a window. The constructor puts
 * its own handlers on the burner and the destructor puts the former ones back, so the burner must
 * live longer than this object. The controls have to be set before Initialize, which fills the
 * drive list, chooses a drive and runs the first refresh. After that a drive change or a media
 * event leads to RefreshUI, which reads the drive's speeds and then its disc. The selected combo
 * entry carries the drive pointer that the other methods work on.
 */
#include "export/burning/BurnerUI.h"

#include "Library/Utils/core/errors/CvException.h"
#include "dialogs/DialogServices.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {
// The prefix is a local because PlainGuard gets a bare pointer to its text, which must stay valid
// while the body runs.
template <class F> decltype(auto) UIGuard(const char* operation, F&& body) {
    const QByteArray prefix = QByteArray("TBurnerUI.") + operation + " failed: ";
    return PlainGuard(prefix.constData(), std::forward<F>(body));
}
} // namespace

// Saves the six handlers before replacing them. The former erase progress, completion and message
// handlers are still called after this object's own work; the media and burn progress ones are not
// called until the destructor restores them.
TBurnerUI::TBurnerUI(TCDBurnBase* burner) : Burner(burner) {
    FSavedEraseProgress = Burner->OnEraseProgress;
    FSavedMediaInsert = Burner->OnMediaInsert;
    FSavedMediaRemove = Burner->OnMediaRemove;
    FSavedBurnProgress = Burner->OnBurnProgress;
    FSavedBurnComplete = Burner->OnBurnComplete;
    FSavedBurnMessage = Burner->OnBurnMessage;
    Burner->OnEraseProgress = [this](TCDBurnBase* s, int p, bool d, bool ok) {
        OnEraseProgress(s, p, d, ok);
    };
    // A media event refreshes the selected drive, whatever drive the event names.
    Burner->OnMediaInsert = [this](TCDBurnBase*, TCDBurnBaseDrive*) { RefreshUI(); };
    Burner->OnMediaRemove = [this](TCDBurnBase*, TCDBurnBaseDrive*) { RefreshUI(); };
    Burner->OnBurnProgress = [this](TCDBurnBase*, int percent) { SetProgress(percent); };
    Burner->OnBurnComplete = [this](TCDBurnBase* s, bool ok, bool toDisc) { OnBurnComplete(s, ok, toDisc); };
    Burner->OnBurnMessage = [this](TCDBurnBase* s, const QString& text) { OnBurnMessageText(s, text); };
}

// The handlers and both connections capture this object, while the connections belong to the
// widgets, which may live on. All of them must go here, or a later click or burner event would
// call into a destroyed object.
TBurnerUI::~TBurnerUI() {
    QObject::disconnect(FDriveConnection);
    QObject::disconnect(FCancelConnection);
    Burner->OnEraseProgress = FSavedEraseProgress;
    Burner->OnMediaInsert = FSavedMediaInsert;
    Burner->OnMediaRemove = FSavedMediaRemove;
    Burner->OnBurnProgress = FSavedBurnProgress;
    Burner->OnBurnComplete = FSavedBurnComplete;
    Burner->OnBurnMessage = FSavedBurnMessage;
}

void TBurnerUI::SetDriveControls(QComboBox* drives, QComboBox* speeds, QPushButton* eraseButton,
                                 QLabel* mediaText) {
    DrivesCombo = drives;
    SpeedCombo = speeds;
    EraseButton = eraseButton;
    MediaText = mediaText;
}

void TBurnerUI::SetProgressControls(QProgressBar* progressBar, QPlainTextEdit* memo,
                                    QPushButton* cancelButton) {
    ProgressBar = progressBar;
    Memo = memo;
    CancelButton = cancelButton;
    if (ProgressBar) {
        ProgressBar->setRange(0, 100);
    }
}

void TBurnerUI::Initialize(bool initLibrary, int driveIndex) {
    UIGuard("Initialize", [&] {
        // Without initLibrary the drives already held by the burner are listed again.
        if (initLibrary) {
            if (!Burner->Initialize()) {
                throw ECvPlainError(QStringLiteral("Error initializing burning library"));
            }
            Burner->GetDrives();
        }
        // Clearing and filling a combo box changes its current index. Cutting the connection first
        // keeps OnDriveChange from querying drives while the list is half built.
        QObject::disconnect(FDriveConnection);
        DrivesCombo->clear();
        // Entries keep the order of Burner->Drives, which the index computed for the recorder
        // below relies on. They hold plain pointers to drives the burner owns, so after another
        // GetDrives the combo must be filled again.
        for (const auto& drive : Burner->Drives) {
            DrivesCombo->addItem(drive->GetDisplayName(),
                                 QVariant::fromValue(static_cast<void*>(drive.get())));
        }
        if (DrivesCombo->count() > 0) {
            DrivesCombo->setEnabled(true);
            // A valid index wins, otherwise the first recorder is chosen: with two drives, 1
            // selects the second, while -1 or 2 falls through to the recorder.
            if (driveIndex != -1 && driveIndex >= 0 && driveIndex < DrivesCombo->count()) {
                DrivesCombo->setCurrentIndex(driveIndex);
            } else if (TCDBurnBaseDrive* recorder = Burner->FirstRecorder()) {
                const auto it = std::find_if(Burner->Drives.begin(), Burner->Drives.end(),
                                             [recorder](const auto& d) { return d.get() == recorder; });
                DrivesCombo->setCurrentIndex(int(it - Burner->Drives.begin()));
            } else {
                DrivesCombo->setCurrentIndex(-1);
            }
        } else {
            // The placeholder carries a null drive, so GetCurrentDrive treats it like no
            // selection.
            DrivesCombo->addItem(QStringLiteral("No valid burners found"),
                                 QVariant::fromValue<void*>(nullptr));
            DrivesCombo->setCurrentIndex(0);
        }
        // Connected after the selection is made, so setting up costs the one refresh at the end.
        FDriveConnection = QObject::connect(DrivesCombo, &QComboBox::currentIndexChanged, DrivesCombo,
                                            [this](int) { OnDriveChange(); });
        if (CancelButton) {
            // A repeated Initialize would otherwise leave two connections and run OnCancelBurn
            // twice for one click.
            QObject::disconnect(FCancelConnection);
            FCancelConnection = QObject::connect(CancelButton, &QPushButton::clicked, CancelButton,
                                                 [this] { OnCancelBurn(); });
        }
        RefreshUI();
    });
}

// Pending events are processed after each status text so that it can show before the drive is
// queried. The current drive is fetched again for the second step because those events may have
// changed the selection.
void TBurnerUI::RefreshUI() {
    UIGuard("RefreshUI", [&] {
        SetMediaType(QStringLiteral("Examining drive..."));
        ProcessPendingEvents();
        RefreshDriveInformation(GetCurrentDrive());
        SetMediaType(QStringLiteral("Examining media..."));
        ProcessPendingEvents();
        RefreshMediaInformation(GetCurrentDrive());
    });
}

// Each entry's data holds the number that GetCurrentBurnSpeed returns. A null drive leaves the
// speed list empty and disabled, and OnDriveInfo is still called with null, so its handler must
// accept that.
void TBurnerUI::RefreshDriveInformation(TCDBurnBaseDrive* drive) {
    UIGuard("RefreshDriveInformation", [&] {
        if (SpeedCombo) {
            SpeedCombo->clear();
            if (drive) {
                TSpeedList speeds;
                drive->GetWriteSpeeds(speeds);
                for (const TSpeedEntry& entry : speeds) {
                    SpeedCombo->addItem(entry.Text, entry.Speed);
                }
            }
            SpeedCombo->setEnabled(SpeedCombo->count() > 0);
            if (SpeedCombo->count() > 0) {
                // The back ends put their fastest speed or "Max" last.
                SpeedCombo->setCurrentIndex(SpeedCombo->count() - 1);
            }
        }
        if (OnDriveInfo) {
            OnDriveInfo(drive);
        }
    });
}

// Loads the media information before asking about the disc. Erasing is enabled just when a disc is
// present and the drive's CanErase agrees. OnMediaInfo runs in all cases, with null for no drive.
void TBurnerUI::RefreshMediaInformation(TCDBurnBaseDrive* drive) {
    UIGuard("RefreshMediaInformation", [&] {
        if (!drive) {
            SetMediaType(QStringLiteral("Invalid drive"));
            if (EraseButton) {
                EraseButton->setEnabled(false);
            }
        } else {
            drive->LoadMediaInfo();
            if (drive->HasMediaInserted()) {
                QString text = drive->MediumTypeDisplay() + QLatin1Char('(') + drive->MediaTypeDisplay() +
                               QLatin1Char(')');
                if (drive->DiscIsEmpty()) {
                    text = QStringLiteral("Blank ") + text;
                }
                SetMediaType(text);
                if (EraseButton) {
                    EraseButton->setEnabled(drive->CanErase());
                }
            } else {
                SetMediaType(QStringLiteral("No media inserted"));
                if (EraseButton) {
                    EraseButton->setEnabled(false);
                }
            }
        }
        if (OnMediaInfo) {
            OnMediaInfo(drive);
        }
    });
}

void TBurnerUI::SetMediaType(const QString& text) {
    if (MediaText) {
        MediaText->setText(text);
    }
}

// QProgressBar ignores a value outside its range, which would leave the bar standing. Clamping
// moves it to the nearest end instead: 130 becomes 100 and -5 becomes 0.
void TBurnerUI::SetProgress(int value) {
    if (ProgressBar) {
        ProgressBar->setValue(qBound(0, value, 100));
    }
}

// Null before SetDriveControls, with nothing selected, and for the placeholder entry.
TCDBurnBaseDrive* TBurnerUI::GetCurrentDrive() const {
    if (!DrivesCombo || DrivesCombo->currentIndex() < 0) {
        return nullptr;
    }
    return static_cast<TCDBurnBaseDrive*>(DrivesCombo->currentData().value<void*>());
}

// Gives 0 when there is no speed list or it is empty.
int TBurnerUI::GetCurrentBurnSpeed() const {
    return SpeedCombo && SpeedCombo->count() > 0 ? SpeedCombo->currentData().toInt() : 0;
}

QString TBurnerUI::CurrentDriveLetter() const {
    TCDBurnBaseDrive* drive = GetCurrentDrive();
    return drive ? drive->DriveLetter() : QString();
}

void TBurnerUI::SaveISOImageFile(TISODisc* disc, const QString& volumeName, const QString& fileName,
                                 bool isDVD) {
    UIGuard("SaveISOImageFile", [&] { Burner->SaveISOImageFile(disc, volumeName, fileName, isDVD); });
}

// Each test runs after the ones before it have passed, and a message is built just for the test
// that fails. Later entries may therefore use a drive that the first entry has found to be
// non-null.
bool TBurnerUI::RunChecks(
    const std::vector<std::pair<std::function<bool()>, std::function<QString()>>>& checks) {
    for (const auto& [passes, message] : checks) {
        if (!passes()) {
            ShowDialogError(message());
            return false;
        }
    }
    return true;
}

// The order matters: the null test guards all uses of d, and the disc is examined after one is
// known to be inserted. A rewritable disc that still holds data passes the writable test but is
// refused by the last one, so it has to be erased first.
bool TBurnerUI::CheckBurnOK() {
    return UIGuard("CheckBurnOK", [&] {
        TCDBurnBaseDrive* d = GetCurrentDrive();
        // A device path is named as it stands; upper-casing it would name another file.
        const QString x = d ? d->DriveLetter() : QString();
        return RunChecks({
            {[&] { return d != nullptr; },
             [] { return QStringLiteral("Please select a drive from the list"); }},
            {[&] { return d->IsRecorder(); },
             [] { return QStringLiteral("Selected drive is not a recorder"); }},
            {[&] { return d->HasMediaInserted(); },
             [&] { return QStringLiteral("Please insert a blank disc in drive ") + x; }},
            {[&] { return d->IsWritableDisc(); },
             [&] { return QStringLiteral("Disc in drive %1 is not writable").arg(x); }},
            {[&] { return d->CanWriteToMedia(d->MediaType()); },
             [&] { return QStringLiteral("Cannot burn %1 in this drive.").arg(d->MediaTypeDisplay()); }},
            {[&] { return d->DiscIsEmpty(); },
             [&] { return QStringLiteral("Disc in drive %1 is not blank.").arg(x); }},
        });
    });
}

// Differs from CheckBurnOK in wanting a rewritable disc that is not blank. CanErase comes last, so
// the more exact reasons are reported before its general message.
bool TBurnerUI::CheckEraseOK() {
    return UIGuard("CheckEraseOK", [&] {
        TCDBurnBaseDrive* d = GetCurrentDrive();
        const QString x = d ? d->DriveLetter() : QString();
        return RunChecks({
            {[&] { return d != nullptr; },
             [] { return QStringLiteral("Please select a drive from the list"); }},
            {[&] { return d->IsRecorder(); },
             [] { return QStringLiteral("Selected drive is not a recorder"); }},
            {[&] { return d->HasMediaInserted(); },
             [&] { return QStringLiteral("Please insert a blank disc in drive ") + x; }},
            {[&] { return d->IsReWritableDisc(); },
             [&] { return QStringLiteral("Disc in drive %1 is not re-writable").arg(x); }},
            {[&] { return d->CanWriteToMedia(d->MediaType()); },
             [&] { return QStringLiteral("Cannot erase %1 in this drive.").arg(d->MediaTypeDisplay()); }},
            {[&] { return !d->DiscIsEmpty(); },
             [&] { return QStringLiteral("Disc in drive %1 is already blank.").arg(x); }},
            {[&] { return d->CanErase(); },
             [&] { return QStringLiteral("Cannot erase %1 in this drive.").arg(d->MediaTypeDisplay()); }},
        });
    });
}

// Splits the seconds into minutes and a rest, leaving out a part that is zero: 125 gives "2
// minutes 5 seconds" and 45 gives "45 seconds". No drive, or an estimate of 0, gives an empty
// text.
QString TBurnerUI::EraseTimeString(bool quick) {
    return UIGuard("EraseTimeString", [&] {
        TCDBurnBaseDrive* drive = GetCurrentDrive();
        int s = drive ? drive->EraseSeconds(quick) : 0;
        const int m = s >= 60 ? s / 60 : 0;
        s -= m * 60;
        QString text;
        if (m > 0) {
            text += QString::number(m) + (m == 1 ? QStringLiteral(" minute ") : QStringLiteral(" minutes "));
        }
        if (s > 0) {
            text += QString::number(s) + (s == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
        }
        return text;
    });
}

// At the end the media text is refreshed before the disc is ejected, while it can still be read.
// Both steps happen whether or not the erase succeeded; the former handler receives the result
// afterwards.
void TBurnerUI::OnEraseProgress(TCDBurnBase* sender, int percent, bool done, bool success) {
    if (done) {
        RefreshMediaInformation(GetCurrentDrive());
        SetProgress(100);
        if (TCDBurnBaseDrive* drive = GetCurrentDrive()) {
            drive->EjectCD();
        }
    } else {
        SetProgress(percent);
    }
    if (FSavedEraseProgress) {
        FSavedEraseProgress(sender, percent, done, success);
    }
}

// A job that wrote an image file arrives with toDisc false and leaves the tray alone. A burn to
// disc ejects on failure too.
void TBurnerUI::OnBurnComplete(TCDBurnBase* sender, bool success, bool toDisc) {
    if (toDisc) {
        if (TCDBurnBaseDrive* drive = GetCurrentDrive()) {
            drive->EjectCD();
        }
    }
    if (FSavedBurnComplete) {
        FSavedBurnComplete(sender, success, toDisc);
    }
}

void TBurnerUI::OnBurnMessageText(TCDBurnBase* sender, const QString& text) {
    if (Memo) {
        Memo->appendPlainText(text);
    }
    if (FSavedBurnMessage) {
        FSavedBurnMessage(sender, text);
    }
}

// Called from a Qt signal, which an exception must not pass through, so a failed refresh ends here
// as a message.
void TBurnerUI::OnDriveChange() {
    try {
        RefreshUI();
    } catch (const std::exception& e) {
        ShowDialogError(ExceptionMessage(e));
    }
}

// Asks the drive selected at this moment to stop. With TCDBurnDVDPro the end is reported later by
// its write-cancelled event, as an unsuccessful completion.
void TBurnerUI::OnCancelBurn() {
    if (Burner->IsBurning()) {
        if (TCDBurnBaseDrive* drive = GetCurrentDrive()) {
            drive->CancelBurn();
        }
    } else {
        ShowDialogError(QStringLiteral("Drive is not currently burning"));
    }
}
