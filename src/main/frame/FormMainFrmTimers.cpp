// The main window's timers and its status bar.
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/AmPrefs.h"
#include "imaging/LibImageBox.h"
#include "main/albumview/AlbumView.h"
#include "main/baseview/QuickSearch.h"
#include "main/frame/FirstInputWatch.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/LibraryWriteWatch.h"
#include "main/startup/AppErrors.h"
#include "main/startup/StateReport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QInputMethod>
#include <QTreeView>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

namespace {
struct PanelDesign {
    int Width;
    Qt::Alignment Alignment;
};
const PanelDesign kPanels[6] = {{120, Qt::AlignCenter}, {185, Qt::AlignCenter},
                                {70, Qt::AlignCenter},  {90, Qt::AlignCenter},
                                {90, Qt::AlignCenter},  {50, Qt::AlignLeft | Qt::AlignVCenter}};

struct WorkerText {
    int State;
    const char* Text;
};
// The session timer's beat while another computer's session is live, or without a watch; and its
// wake while this computer alone keeps a row that must not go stale (3 minutes).
constexpr int kSessionTickMs = 2000;
constexpr int kRenewBeforeStaleMs = 120000;

const WorkerText kWorkerTexts[] = {{bsError, "ERROR !"},
                                   {bsBuilding, "Building..."},
                                   {bsScanning, "Scanning..."},
                                   {bsWritingMetadata, "Updating Exif..."}};
} // namespace

void TFormMainFrm::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    for (int i = 0; i < 6; ++i) {
        StatusPanels[i] = new QLabel(bar);
        StatusPanels[i]->setMinimumWidth(kPanels[i].Width);
        StatusPanels[i]->setAlignment(kPanels[i].Alignment);
        bar->addWidget(StatusPanels[i], i == 5 ? 1 : 0);
    }
    StatusPanels[0]->setText(QStringLiteral("Ready"));
    Gauge = new QProgressBar(StatusPanels[0]);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setRange(0, 100);
    Gauge->setTextVisible(true);
    Gauge->setGeometry(2, 4, kPanels[0].Width - 6, std::max(bar->sizeHint().height() - 6, 12));
    Gauge->hide();
}

void TFormMainFrm::CreateTimers() {
    struct Design {
        QTimer** Timer;
        const char* Name;
        int Interval;
        bool SingleShot;
        std::function<void()> Handler;
    };
    const Design designs[] = {
        {&TimerPicDirCheck, "TimerPicDirCheck", 200, true, [this] { TimerPicDirCheckTimer(); }},
        {&TimerStatusBar, "TimerStatusBar", 100, false, [this] { TimerStatusBarTimer(); }},
        {&TimerUpdateActiveSessions, "TimerUpdateActiveSessions", kSessionTickMs, false,
         [this] { TimerUpdateActiveSessionsTimer(); }},
        // The quick search runs it through its own wait.
        {&TimerQuickSearch, "TimerQuickSearch", TQuickSearch::DelayMs, true, {}},
    };
    for (const Design& design : designs) {
        *design.Timer = new QTimer(this);
        (*design.Timer)->setObjectName(QLatin1String(design.Name));
        (*design.Timer)->setInterval(design.Interval);
        (*design.Timer)->setSingleShot(design.SingleShot);
        if (design.Handler) {
            connect(*design.Timer, &QTimer::timeout, this, design.Handler);
        }
    }
    QuickSearch->SetDelay(std::make_unique<TTimerSearchDelay>(TimerQuickSearch));
    LibraryWriteWatch = new TLibraryWriteWatch(this);
    // Another connection wrote: its change is checked for on the session timer's next tick, so
    // that a burst of commits is read once.
    LibraryWriteWatch->OnForeignWrite = [this] {
        if (!ShuttingDown && !(TimerUpdateActiveSessions->isActive() &&
                               TimerUpdateActiveSessions->interval() == kSessionTickMs)) {
            TimerUpdateActiveSessions->start(kSessionTickMs);
        }
    };
    // The keyboard guard depends only on the focus and the layout: it follows their changes.
    const auto keyboardGuard = [this] {
        if (ShuttingDown) {
            return;
        }
        try {
            CheckInternationalKeyboard();
        } catch (...) {
            // The next focus or layout change puts the shortcuts right.
        }
    };
    connect(qApp, &QApplication::focusChanged, this, keyboardGuard);
    connect(QGuiApplication::inputMethod(), &QInputMethod::localeChanged, this, keyboardGuard);
}

void TFormMainFrm::WatchBackgroundStatus() {
    if (!ShuttingDown && Initialized && !TimerStatusBar->isActive()) {
        TimerStatusBar->start();
        TimerStatusBarTimer();
    }
}

void TFormMainFrm::UpdateThreadStatus(const QString& text, int progress) {
    CvGuard(" Error in FormMainFrm.UpdateThreadStatus: ", [&] {
        if (text.isEmpty()) {
            Gauge->hide();
            StatusPanels[0]->setText(QStringLiteral("Ready"));
            return;
        }
        StatusPanels[0]->clear();
        Gauge->setValue(std::clamp(progress, 0, 100));
        if (Gauge->format() != text) {
            Gauge->setFormat(text);
        }
        Gauge->show();
    });
}

void TFormMainFrm::UpdateStatusBar() {
    CvGuard(" Error in FormMainFrm.UpdateSTatusBar: ", [&] {
        if (TMainFrameView* view = GetCurrentBaseView()) {
            StatusPanels[1]->setText(view->GetSelectionMsg());
        }
    });
}

void TFormMainFrm::UpdateSTatusBarPic(const TPict* pict) {
    try {
        if (!GetCurrentBaseView()) {
            return;
        }
        QString texts[4];
        if (pict) {
            texts[0] = FormattedSizeInt(true, pict->Data.filesize);
            texts[1] = pict->ShortFormatDescr(true);
            texts[2] = pict->GetPictDateText();
            texts[3] = pict->FileName();
            if (DebugMode) {
                texts[3] += " (" + QString::number(pict->FCurSeq) + ") ";
            }
        }
        for (int i = 0; i < 4; ++i) {
            StatusPanels[i + 2]->setText(texts[i]);
        }
        UpdateStatusBar();
    } catch (const std::exception& e) {
        AddToLog(" Error in FormMainFrm.UpdateSTatusBarPic: " + ExceptionMessage(e));
    }
}

void TFormMainFrm::TimerPicDirCheckTimer() {
    if (ShuttingDown || !Initialized || PicDirCheckRan) {
        return;
    }
    CvGuard("Error checking for Picture Folder: ", [&] {
        PicDirCheckRan = true;
        TimerPicDirCheck->stop();
        if (StartWebChecks) {
            const auto* albums = dynamic_cast<TFormAlbumView*>(AlbumView());
            StartWebChecks(GetProgramVersionText(),
                           albums && albums->IndexFile() ? albums->IndexFile()->GetUser().UserId : QString());
        }
        TakeExtraFileTypes();
        try {
            ActPrintWithWindows->setVisible(PhotoPrintingWizardPresent && PhotoPrintingWizardPresent());
        } catch (const std::exception& e) {
            // The action stays hidden.
            AddToLog("Photo printing wizard: " + ExceptionMessage(e));
        }
        // A person who already clicked or typed keeps the focus where it went: the keys typed
        // into the quick search would otherwise go on in the tree.
        const bool personActed = FirstInputWatch && FirstInputWatch->InputSeen();
        delete FirstInputWatch;
        FirstInputWatch = nullptr;
        if (CurViewIndex == viewAlbum && GetCurrentBaseView() && !personActed) {
            if (auto* albums = dynamic_cast<TFormAlbumView*>(GetCurrentBaseView())) {
                albums->tvMain->setFocus();
            }
        }
    });
}

void TFormMainFrm::TakeExtraFileTypes() {
    QTimer::singleShot(ExtraFileTypesDelayMs, this, [this] {
        if (ShuttingDown || ExtraFileTypesQuery) {
            return;
        }
        ExtraFileTypesQuery.reset(QThread::create([this] {
            QString extra;
            try {
                extra = TCvImageBox::GetExtraWicFileTypes();
            } catch (const std::exception& e) {
                // Counts as none: the picture settings keep their list.
                AddToLog("Extra file types: " + ExceptionMessage(e));
            }
            QMetaObject::invokeMethod(
                this, [this, extra] { ApplyExtraFileTypes(extra); }, Qt::QueuedConnection);
        }));
        ExtraFileTypesQuery->start(QThread::LowPriority);
    });
}

void TFormMainFrm::ApplyExtraFileTypes(const QString& extra) {
    if (ShuttingDown || extra.isEmpty() || !PicSettings || PicSettings->WICExtensions == extra) {
        return;
    }
    PicSettings->WICExtensions = extra;
    if (AmPrefs) {
        AmPrefs->SaveIfWritable();
    }
}

void TFormMainFrm::TimerQuickSearchTimer() {
    QuickSearch->TimerQuickSearchTimer();
}

void TFormMainFrm::TimerStatusBarTimer() {
    if (ShuttingDown) {
        return;
    }
    try {
        int state = bsIdle;
        int progress = 0;
        if (AlbumView()) {
            AlbumView()->BackgroundStatus(state, progress);
        }
        QString text;
        for (const WorkerText& worker : kWorkerTexts) {
            if (worker.State == state) {
                text = QLatin1String(worker.Text);
            }
        }
        if (state == bsError) {
            progress = 99;
        } else if (state == bsScanning) {
            progress = 0;
        } else if (text.isEmpty()) {
            TMainFrameView* view = GetCurrentBaseView();
            const int retrieval = CurViewIndex == viewDevice && view ? view->RetrievalProgress() : 0;
            progress = retrieval;
            if (retrieval >= 1) {
                text = QStringLiteral("Retrieving...");
            }
        }
        if (progress > 0 || !text.isEmpty()) {
            UpdateThreadStatus(text, progress);
        } else if (!Gauge->isHidden()) {
            UpdateThreadStatus(QString(), 0);
        }
        // At rest, or stopped for good after an error: nothing moves until a view says that
        // work started.
        if (state == bsError || (progress == 0 && text.isEmpty())) {
            TimerStatusBar->stop();
        }
    } catch (...) {
        // The status bar timer ticks again shortly and draws the status afresh.
    }
}

void TFormMainFrm::TimerUpdateActiveSessionsTimer() {
    if (ShuttingDown || InActiveSessionsTimer) {
        return;
    }
    InActiveSessionsTimer = true;
    try {
        if (AlbumView() && !AlbumView()->MergeApplying && AlbumView()->CheckForDBChanges()) {
            // The reload replaces the pictures the panes point at.
            ApplyPropertyChanges();
            AlbumView()->ReloadDbChanges();
            // A test running two instances on one library reads what each shows after the
            // reload; a tick that finds nothing has nothing new to report.
            WriteStateReportIfAsked(*this);
        }
        // After the check, which reads the library: the session's row ends with a commit that
        // the window does not wait for, unless the library is used again before it ended.
        constexpr double kTenSeconds = 10.0 / 86400.0;
        if (AlbumView() && Now() - LastActiveSessionUpdate > kTenSeconds) {
            LastActiveSessionUpdate = Now();
            PaceSessionTimer(AlbumView()->UpdateActiveSession());
        }
    } catch (...) {
        // Tried again on the next tick.
    }
    InActiveSessionsTimer = false;
}

void TFormMainFrm::PaceSessionTimer(TSessionRenewal next) {
    // Without the watch, only the clock shows other computers' changes.
    if (!LibraryWriteWatch->Watching() || next == TSessionRenewal::Soon) {
        if (TimerUpdateActiveSessions->interval() != kSessionTickMs) {
            TimerUpdateActiveSessions->start(kSessionTickMs);
        }
    } else if (next == TSessionRenewal::BeforeStale) {
        TimerUpdateActiveSessions->start(kRenewBeforeStaleMs);
    } else {
        // No other computer's session is live: the row serves nobody until one opens the
        // library, and that one's first write wakes the watch, and the clock again.
        TimerUpdateActiveSessions->stop();
    }
}

void TFormMainFrm::StartSessionUpkeep() {
    TCvDB* db = LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
    if (!db || !LibraryWriteWatch->Watch(*db, [] {
            return LibraryDb && LibraryDb->NdxDb ? DataVersionOf(*LibraryDb->NdxDb) : -1;
        })) {
        LibraryWriteWatch->Stop();
    }
    TimerUpdateActiveSessions->start(kSessionTickMs);
}
