// The sync wizard's pages and displays: the buttons per page, the change lines of the options
// and success pages, the three-task progress with its time texts, the current picture, the
// completed statistics and the account line.
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibRegistry.h"
#include "controls/CoolButton.h"
#include "controls/LinkLabel.h"
#include "controls/wizard/WizardFrame.h"
#include "online/AccountDialogs.h"
#include "online/OnlineService.h"
#include "online/WebThumbThread.h"
#include "online/sync/SyncWizard.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {

// Builds the wizard's fixed-position pages once, in the constructor, then only fills, shows or
// hides their controls. The numbers come from the merge: SrcMods holds the PC side's changes and
// DestMods the web side's, while the success page counts from the library and FWebIndex.
// SetupSummaryScn turns them into change lines with tick boxes, and those boxes are read again by
// the task display and the final statistics. SetupTaskDisplay has to run before
// UpdateTimeRemaining, which moves a marker already placed on the first task. The merge reports
// back through callbacks set in the constructor, and PcLines and WebLines are shared by the
// options and success pages.
constexpr int kLineWidth = 160;
// A side can have at most nine lines: three for albums, five for pictures and one for the user.
// That takes 9 * 18 + 14 = 176 pixels, so on the options page they run from 72 to 248, just above
// the account line at 270. On the success page they end at 205, above the speeds at 250. A larger
// step or another line must still fit both.
constexpr int kLineStep = 18;
constexpr int kGroupGap = 14;

// The glyph of a change kind: a small page for pictures, a book for albums, a head for the
// user, with a sign for what happens to it.
QPixmap MergeGlyph(const QString& kind) {
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined content, so it must be cleared before the shapes are drawn on
    // it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const bool album = kind.startsWith(QLatin1String("MRGALBUM"));
    const bool user = kind == QLatin1String("MRGCHGUSER");
    QColor body = album ? QColor(70, 110, 180) : user ? QColor(90, 140, 90) : QColor(200, 150, 60);
    p.setPen(body.darker(140));
    p.setBrush(body);
    // The user glyph carries no sign, so it is finished here.
    if (user) {
        p.drawEllipse(QRectF(4.5, 1.5, 7, 7));
        p.drawRoundedRect(QRectF(2.5, 9.5, 11, 6), 3, 3);
        return pixmap;
    }
    p.drawRoundedRect(QRectF(1.5, 2.5, 10, 11), 1.5, 1.5);
    QColor sign = Qt::darkGreen;
    QString mark = QStringLiteral("+");
    if (kind.endsWith(QLatin1String("DEL"))) {
        sign = Qt::darkRed;
        mark = QStringLiteral("-");
    } else if (kind.endsWith(QLatin1String("UPD"))) {
        sign = QColor(30, 60, 160);
        mark = QStringLiteral("*");
    } else if (kind.endsWith(QLatin1String("REF"))) {
        sign = QColor(120, 40, 140);
        mark = QStringLiteral("~");
    }
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(sign);
    // The disc overlaps the lower right corner of the body; its white outline keeps the two apart.
    p.drawEllipse(QRectF(8, 8, 7.5, 7.5));
    QFont font = p.font();
    font.setPixelSize(8);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(8, 7.5, 7.5, 7.5), Qt::AlignCenter, mark);
    return pixmap;
}

// The wizard's own page picture: two arrows chasing each other around a globe.
QPixmap PagePicture() {
    QPixmap pixmap(120, 260);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 260);
    sky.setColorAt(0, QColor(40, 90, 160));
    sky.setColorAt(1, QColor(150, 200, 240));
    p.fillRect(pixmap.rect(), sky);
    p.setPen(QPen(QColor(255, 255, 255, 200), 2));
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(QRectF(25, 85, 70, 70));
    p.drawLine(QPointF(60, 85), QPointF(60, 155));
    p.drawEllipse(QRectF(45, 85, 30, 70));
    p.setPen(QPen(QColor(255, 210, 80), 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this arc
    // runs from 30 to 150 degrees over the globe, the next from 210 to 330 below it.
    p.drawArc(QRectF(12, 72, 96, 96), 30 * 16, 120 * 16);
    p.drawArc(QRectF(12, 72, 96, 96), 210 * 16, 120 * 16);
    return pixmap;
}

// The parent owns the label, so callers may drop the pointer. There is no layout behind it: the
// position is in the page's own pixels and text wider than w is cut off.
QLabel* NewLabel(QWidget* parent, const QString& text, int x, int y, int w, int h = 18) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    return label;
}

} // namespace

// Rounds down, more coarsely the longer the time, so that the display does not flicker with each
// new estimate. 127 seconds gives "2 minutes 5 seconds", 5000 gives "1 hour 20 minutes" and 9500
// gives "2 hours 30 minutes". Negative estimates count as zero.
QString FormatTimeRemaining(qint64 s) {
    return CvGuard("Error formatting time remaining: ", [&] {
        s = std::max<qint64>(0, s);
        const qint64 h = s / 3600;
        if (h == 0) {
            if (s / 60 > 0) {
                return QString::number(s / 60) + " minutes " + QString::number((s % 60) / 5 * 5) + " seconds";
            }
            const qint64 rest = s % 60;
            // The last ten seconds are counted one by one; above that, steps of five are shown, so
            // 59 reads "55 seconds".
            return QString::number(rest <= 10 ? rest : rest / 5 * 5) + " seconds";
        }
        if (h == 1) {
            return "1 hour " + QString::number((s % 3600) / 60 / 5 * 5) + " minutes";
        }
        return QString::number(h) + " hours " + QString::number((s % 3600) / 60 / 10 * 10) + " minutes";
    });
}

// Only the fraction of the day is used, so whole days are dropped: 1.125 reads the same as 0.125,
// which is 10800 seconds or "3 hrs 0 mins ". The parts bring their own trailing spaces, so a text
// without seconds ends in one.
QString FormatTimeDiff(double days) {
    return CvGuard("Error with FormatTimeDiff: ", [&] {
        const double fraction = days - std::floor(days);
        // Rounding can lift a fraction just below one to the full 86400; the remainder brings that
        // back to 0 rather than giving 24 hours.
        const qint64 total = std::llround(fraction * 86400.0) % 86400;
        const qint64 hours = total / 3600;
        const qint64 minutes = (total % 3600) / 60;
        const qint64 seconds = total % 60;
        QString text;
        if (hours == 1) {
            text += QStringLiteral("1 hr ");
        } else if (hours > 1) {
            text += QString::number(hours) + " hrs ";
        }
        if (minutes == 1) {
            // Minutes are written even when zero once there are hours, so one hour reads "1 hr 0
            // mins ". Without hours a zero is left out.
            text += QStringLiteral("1 minute ");
        } else if (minutes > 1 || hours > 0) {
            text += QString::number(minutes) + " mins ";
        }
        if (seconds > 0) {
            text += QString::number(seconds) + " secs";
        }
        // Nothing was added when the duration rounds to zero, and a very short sync then shows one
        // second instead of an empty text.
        return text.isEmpty() ? QStringLiteral("1 second") : text;
    });
}

// Copies the host, takes the user's details from its library, sets up the merge, and then builds
// the pages and buttons. host.Library must be set, as it is used here without a check. No work is
// started: the start timer is only created.
TFormSyncWizard::TFormSyncWizard(const TSyncWizardHost& host, QWidget* parent)
    : QDialog(parent), FHost(host) {
    CvGuard("Error creating SyncWizard form: ", [&] {
        setWindowTitle(QStringLiteral("Corvane Sync Wizard"));
        setFixedSize(600, 400);
        FWebIndex = std::make_unique<TCvIndexFile>();
        FHttp = NewServiceRequest();
        const TCvUser& user = FHost.Library->GetUser();
        FUserId = user.UserId;
        FEmail = user.EMailAddress;
        FSecurityId = user.GetSecurityId();
        FPassword = user.Password;
        const int timeout =
            ReadRegistryInteger(HKEY_CURRENT_USER, GetAppRegistryKey(), QStringLiteral("SyncTimeoutSecs"), 0);
        // Zero stands for a missing registry value, and zero or less leaves the merge's own
        // timeout in place.
        if (timeout > 0) {
            Merge.TransferTimeoutSecs = timeout;
        }
        Merge.UploadMethod = UploadMethodFromPref(FHost.HttpMethod);
        Merge.DestFolder =
            FHost.ImportFixedPart.isEmpty() ? QString() : IncludeTrailingPathDelimiter(FHost.ImportFixedPart);
        Merge.FilenameTemplate = FHost.ImportDynamicFilename;
        Merge.Db = FHost.NdxDb;
        // The list begins with the import folder, if there is one, and goes on with the non-empty
        // picture directories that belong to this computer. An empty path is kept out in both
        // cases.
        Merge.AllowedFolders = Merge.DestFolder.isEmpty() ? QStringList() : QStringList{Merge.DestFolder};
        const TPicDirs& dirs = FHost.Library->GetPicDirs();
        for (int i = 0; i < dirs.GetCount(); ++i) {
            if (dirs.GetPicDir(i)->IsForThisHost() && !dirs.GetPicDir(i)->FPath.isEmpty()) {
                Merge.AllowedFolders << dirs.GetPicDir(i)->FPath;
            }
        }
        // Merge is a member of the wizard, so these callbacks can hold a plain this. Uploads and
        // downloads share one progress handler, while the picture callbacks differ by direction.
        Merge.OnUploadProgress = [this](THttpRequest& r) { OnHTTPProgress(r); };
        Merge.OnDownloadProgress = [this](THttpRequest& r) { OnHTTPProgress(r); };
        Merge.OnGettingPic = [this](TPict& p) { DrawGettingPic(p); };
        Merge.OnGotPic = [this](TPict& p) { DownloadedPic(p); };
        Merge.OnStatusText = [this](int position, const QString& text) { OnMergeProgress(position, text); };
        Merge.OnIndexChanged = [this] { OnMergeRefresh(); };
        Merge.OnSendingPic = [this](TPict& p) { DrawSendingPic(p); };
        Merge.OnPicSent = [this](TPict& p) { OnPicSent(p); };
        Merge.OnPicShrunk = [this](qint64 size) { AfterPicShrunk(size); };

        TWizardFrameLayout layout;
        layout.BackButton = false;
        layout.SidePicture = true;
        Frame = new TWizardFrame(*this, layout);
        LabelHeading = Frame->lbHdg;
        QFont heading = LabelHeading->font();
        heading.setPointSize(heading.pointSize() + 2);
        LabelHeading->setFont(heading);
        ImageOptions = Frame->SidePicture;
        ImageOptions->setPixmap(PagePicture());
        // The pages' own height decides the window's; the picture is cut at the bottom.
        ImageOptions->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
        // The page names are the keys that tie things together: they must match the names given to
        // AddPage below and those compared in FixButtons, eventFilter and OnNext. A name changed
        // in one place only would silently lose its heading or its buttons.
        static const std::pair<const char*, const char*> kHeadings[] = {
            {"PageConnecting", "Connecting"}, {"PageOptions", "Changes to apply"},
            {"PageProgress", "Syncing..."},   {"PageNoMods", "No changes"},
            {"PageSuccess", "Sync complete"}, {"PageError", "Sync problem"}};
        for (const auto& [page, text] : kHeadings) {
            Frame->SetPageHeading(QLatin1String(page), QLatin1String(text));
        }

        // Connecting.
        QWidget* connecting = AddPage(QStringLiteral("PageConnecting"));
        NewLabel(connecting, QStringLiteral("Connecting to Corvane..."), 8, 10, 400);
        LabelConnectStatus = NewLabel(connecting, QString(), 8, 60, 420);
        ProgressConnect = new QProgressBar(connecting);
        ProgressConnect->setRange(0, 120);
        ProgressConnect->setGeometry(8, 84, 420, 18);

        // Options.
        QWidget* options = AddPage(QStringLiteral("PageOptions"));
        NewLabel(options, QStringLiteral("These changes will be made when you click \"Go !\":"), 8, 0, 440);
        CheckApplyPc = new QCheckBox(QStringLiteral("Apply PC album changes"), options);
        CheckApplyPc->setGeometry(8, 24, 210, 20);
        CheckApplyWeb = new QCheckBox(QStringLiteral("Apply web album changes"), options);
        CheckApplyWeb->setGeometry(232, 24, 210, 20);
        BtnPcChgs = new QPushButton(QStringLiteral("Details..."), options);
        BtnPcChgs->setGeometry(8, 48, 70, 24);
        LblPcChgs = NewLabel(options, QStringLiteral("View PC album changes"), 82, 52, 145);
        BtnWebChgs = new QPushButton(QStringLiteral("Details..."), options);
        BtnWebChgs->setGeometry(232, 48, 70, 24);
        LblWebChgs = NewLabel(options, QStringLiteral("View web album changes"), 306, 52, 150);
        // These two lie over the details buttons and their labels. SetupSummaryScn shows either
        // one set or the other for each side, never both.
        LblPcNoChgs = NewLabel(options, QStringLiteral("No changes necessary"), 24, 52, 180);
        LblWebNoChgs = NewLabel(options, QStringLiteral("No changes necessary"), 248, 52, 180);
        for (QLabel* l : {LblPcNoChgs, LblWebNoChgs}) {
            StyleAsLink(l);
            l->installEventFilter(this);
        }
        for (QPushButton* b : {BtnPcChgs, BtnWebChgs}) {
            // The shower is looked up once, here. If the program sets it after the wizard is
            // built, this wizard's buttons stay disabled.
            b->setEnabled(static_cast<bool>(SyncDetailsShower()));
        }
        connect(BtnPcChgs, &QPushButton::clicked, this, [this] { ShowChangeDetails(true); });
        connect(BtnWebChgs, &QPushButton::clicked, this, [this] { ShowChangeDetails(false); });
        for (QLabel* l : {LblPcChgs, LblWebChgs}) {
            // A QLabel has no clicked signal, so the labels that act like links report their mouse
            // presses through eventFilter.
            l->installEventFilter(this);
        }
        LabelAcctCaption = NewLabel(options, QStringLiteral("Account Status"), 8, 270, 100);
        LabelAcctText = NewLabel(options, QString(), 110, 270, 330);
        StyleAsLink(LabelAcctText);
        LabelAcctText->installEventFilter(this);
        LabelDebug = NewLabel(options, QString(), 8, 292, 440);
        connect(CheckApplyPc, &QCheckBox::toggled, this, [this] { RefreshSummaryScn(); });
        connect(CheckApplyWeb, &QCheckBox::toggled, this, [this] { RefreshSummaryScn(); });
        ImageOptions->installEventFilter(this);

        // Progress.
        QWidget* progress = AddPage(QStringLiteral("PageProgress"));
        static const char* const kTasks[] = {"Send index changes", "Send pictures ", "Get pictures "};
        // The order matters: index 0 is the index, 1 the sending and 2 the getting of pictures.
        // UpdateTimeRemaining relies on it, with merge phase 1 to 3 standing for task 0 to 2.
        for (int i = 0; i < 3; ++i) {
            const int y = 8 + i * 24;
            TaskMarker[i] = NewLabel(progress, QStringLiteral("\u25B6"), 8, y, 14);
            TaskCaption[i] = NewLabel(progress, QString::fromLatin1(kTasks[i]), 26, y, 180);
            TaskTime[i] = NewLabel(progress, QString(), 210, y, 180);
            TaskDone[i] = NewLabel(progress, QStringLiteral("\u2714"), 400, y, 20);
        }
        ImageCurPic = new QLabel(progress);
        ImageCurPic->setGeometry(8, 100, 100, 100);
        ImageCurPic->setFrameShape(QFrame::Box);
        ImageCurPic->setAlignment(Qt::AlignCenter);
        LabelOperation = NewLabel(progress, QString(), 120, 100, 320);
        LabelCurFile = NewLabel(progress, QString(), 120, 124, 320);
        LabelCurSize = NewLabel(progress, QString(), 120, 148, 320);
        ProgressFile = new QProgressBar(progress);
        ProgressFile->setRange(0, 100);
        ProgressFile->setGeometry(120, 176, 320, 18);

        // No changes.
        QWidget* noMods = AddPage(QStringLiteral("PageNoMods"));
        NewLabel(noMods, QStringLiteral("Your PC albums and your web albums are in sync."), 8, 10, 440);
        LinkNoMods = NewLabel(noMods, QStringLiteral("No modifications required"), 8, 40, 300);
        StyleAsLink(LinkNoMods);
        LinkNoMods->installEventFilter(this);

        // Success.
        QWidget* success = AddPage(QStringLiteral("PageSuccess"));
        LabelPcHeading = NewLabel(success, QString(), 8, 4, 220);
        LabelWebHeading = NewLabel(success, QString(), 232, 4, 220);
        AnchorPcDone = NewLabel(success, QString(), 8, 24, 200, 2);
        AnchorWebDone = NewLabel(success, QString(), 232, 24, 200, 2);
        LabelDownSpeed = NewLabel(success, QString(), 8, 250, 220);
        LabelUpSpeed = NewLabel(success, QString(), 232, 250, 220);
        LabelElapsed = NewLabel(success, QString(), 8, 276, 440);

        // Error.
        QWidget* error = AddPage(QStringLiteral("PageError"));
        NewLabel(error, QStringLiteral("The sync could not be completed:"), 8, 4, 440);
        MemoError = new QPlainTextEdit(error);
        MemoError->setReadOnly(true);
        MemoError->setGeometry(8, 28, 440, 220);
        BtnServer = new QPushButton(QStringLiteral("More help..."), error);
        BtnServer->setGeometry(8, 258, 200, 26);
        connect(BtnServer, &QPushButton::clicked, this, [this] {
            if (!ServerUrl.isEmpty()) {
                Open(ServerUrl);
            }
            // The base class is called by name to close the dialog directly, without going through
            // the wizard's own reject.
            QDialog::reject();
        });

        // "Go !" is the frame's Next; Minimize takes its place while the changes are applied.
        BtnSync = Frame->BtnNext;
        BtnSync->setObjectName(QStringLiteral("BtnSync"));
        BtnSync->setText(QStringLiteral("Go !"));
        BtnClose = Frame->BtnCancel;
        BtnClose->setObjectName(QStringLiteral("BtnClose"));
        BtnContinue = Frame->AddButton(QStringLiteral("Continue"), "BtnContinue", BtnSync);
        BtnMinimize = Frame->AddButton(QStringLiteral("Minimize"), "BtnMinimize", BtnClose);
        BtnContinue->hide();
        BtnMinimize->hide();
        // The frame's Next button does something on the options page only; on any other page a
        // press is ignored.
        Frame->OnNext = [this](const QString& page) {
            if (page == QLatin1String("PageOptions")) {
                BtnSyncClick();
            }
        };
        Frame->OnStepCancel = [this] { CancelRunningStep(); };
        Frame->OnCancel = [this] {
            // The flag is read and cleared in one step. When it is set, this cancel leaves the
            // dialog open, so that the stopped transfer can end on its own page, and the next
            // cancel closes the wizard.
            if (!std::exchange(FCancelEndsOnPage, false)) {
                QDialog::reject();
            }
        };
        connect(BtnMinimize, &QPushButton::clicked, this, [this] {
            if (FHost.MinimizeMain) {
                FHost.MinimizeMain();
            }
        });
        TimerStartSync = new QTimer(this);
        TimerStartSync->setInterval(50);
        // Fires once per start, after 50 milliseconds, which gives the event loop a chance to
        // paint the form before the work begins.
        TimerStartSync->setSingleShot(true);
        connect(TimerStartSync, &QTimer::timeout, this, [this] { TimerStartSyncTimer(); });
    });
}

// Serves the labels and the side picture, for which the constructor installed this filter. Only
// mouse presses are acted on, and the event is still handed to the base class afterwards.
bool TFormSyncWizard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress) {
        return QDialog::eventFilter(watched, event);
    }
    if (watched == LblPcNoChgs || watched == LblWebNoChgs) {
        Open(PageUrl(BrandingServerHost(), QStringLiteral("/pages/cvnochghelp")));
    } else if (watched == LinkNoMods) {
        Open(PageUrl(BrandingServerHost(), QStringLiteral("/pages/cvnochghelp")));
        // Unlike the help links on the options page, this one also closes the wizard: with nothing
        // to change there is nothing left to do in it.
        QDialog::reject();
    } else if ((watched == LblPcChgs || watched == LblWebChgs) && SyncDetailsShower()) {
        ShowChangeDetails(watched == LblPcChgs);
    } else if (watched == LabelAcctText) {
        ShowAccountStatus(FHost.Library->GetUser());
    } else if (watched == ImageOptions && CurrentPage() == QLatin1String("PageOptions")) {
        SendDebugInfo();
    }
    return QDialog::eventFilter(watched, event);
}

// One shower serves the whole program. As a local static it is created on the first call, so it
// can be set from start-up code without depending on the order in which other globals are
// initialised.
TSyncDetailsShower& SyncDetailsShower() {
    static TSyncDetailsShower shower;
    return shower;
}

void TFormSyncWizard::ShowChangeDetails(bool pc) {
    CvGuard(pc ? "BtnPcChgsClick: " : "BtnWebChgsClick: ", [&] {
        // Calling an empty std::function throws, so an unset shower ends the routine quietly.
        if (!SyncDetailsShower()) {
            return;
        }
        SyncDetailsShower()(pc ? Merge.SrcMods() : Merge.DestMods(),
                            pc ? QStringLiteral("Tidewell Details: (PC)")
                               : QStringLiteral("Tidewell Details: (Web)"),
                            FUserId, FHost.Library, this);
    });
}

// Works from the page that is showing now, so it has to be called after a page change. A page not
// named here, such as PageError, keeps the button texts and the Go and Minimize buttons as the
// page before it left them.
void TFormSyncWizard::FixButtons() {
    CvGuard("FixButtons: ", [&] {
        // Close is made the default on every page, the options page included, so that a stray
        // Enter does not start the sync.
        BtnClose->setDefault(true);
        BtnClose->setFocus();
        BtnContinue->hide();
        const QString page = CurrentPage();
        if (page == QLatin1String("PageConnecting")) {
            BtnSync->hide();
            BtnClose->setText(QStringLiteral("Cancel"));
            BtnMinimize->hide();
        } else if (page == QLatin1String("PageOptions")) {
            BtnClose->setText(QStringLiteral("Cancel"));
            BtnSync->show();
            BtnMinimize->hide();
        } else if (page == QLatin1String("PageProgress")) {
            BtnSync->hide();
            BtnClose->setText(QStringLiteral("Cancel"));
            BtnMinimize->show();
        } else if (page == QLatin1String("PageNoMods") || page == QLatin1String("PageSuccess")) {
            BtnSync->hide();
            BtnClose->setText(QStringLiteral("Close"));
            BtnMinimize->hide();
        }
        const bool options = page == QLatin1String("PageOptions");
        LabelAcctCaption->setVisible(options);
        LabelAcctText->setVisible(options);
    });
}

// Adds one change line and moves top down for the next. The count decides the form: 0 adds nothing
// and leaves top alone, so the lines close up; 3 with "Add" and "picture" gives "Add 3 pictures";
// a negative count gives the verb alone, as used for the user line.
void TFormSyncWizard::AddMergeLabel(bool pcSide, const QString& verb, QWidget* anchor, int& top, int left,
                                    const QString& glyph, const QString& noun, int count) {
    CvGuard("AddMergeLabel: ", [&] {
        if (count == 0) {
            return;
        }
        QString caption = verb;
        if (count > 0) {
            caption +=
                " " + QString::number(count) + " " + noun + (count > 1 ? QStringLiteral("s") : QString());
        }
        caption = "  " + caption;
        // The page that holds the anchor owns the line; PcLines and WebLines only keep pointers to
        // it and must be emptied through ClearLines when it goes.
        auto* line = new TCoolButton(anchor->parentWidget());
        line->setObjectName(glyph);
        line->SetHTMLButton(true);
        line->SetFlat(true);
        line->SetMargin(2);
        line->SetGlyph(MergeGlyph(glyph));
        line->SetNumGlyphs(1);
        line->SetCaption(caption);
        line->setGeometry(left, top, kLineWidth, 18);
        // Qt does not show a child by itself when it is added to a page that is already visible.
        line->show();
        (pcSide ? PcLines : WebLines).push_back(line);
        top += kLineStep;
    });
}

// Removes nothing despite its name: it greys the lines of one side or brings them back. ClearLines
// is the one that removes them.
void TFormSyncWizard::ClearOldMergeLabels(bool pcSide, bool enabled) {
    CvGuard("Error in ClearOldMergeLabels: ", [&] {
        for (TCoolButton* line : pcSide ? PcLines : WebLines) {
            line->setEnabled(enabled);
        }
    });
}

// The lines are destroyed later, from the event loop, so this can be called while one of them is
// still handling an event. The list is emptied at once, so that no pointer to a dying line stays
// in it.
void TFormSyncWizard::ClearLines(bool pcSide) {
    for (TCoolButton* line : pcSide ? PcLines : WebLines) {
        line->deleteLater();
    }
    (pcSide ? PcLines : WebLines).clear();
}

// Lists one side's counts, in the present tense for planned changes and in the past for finished
// ones. top is a copy that runs on through the calls: from 72, an album line moves it to 90 and
// the gap to 104, where the pictures begin.
void TFormSyncWizard::AddSideLines(bool pcSide, const TCvIndexFile& index, QWidget* anchor, int top, int left,
                                   bool past, bool withUser) {
    const auto verb = [past](const char* now, const char* done) {
        return QString::fromLatin1(past ? done : now);
    };
    const QString album = QStringLiteral("album");
    const QString picture = QStringLiteral("picture");
    AddMergeLabel(pcSide, verb("Remove", "Removed"), anchor, top, left, QStringLiteral("MRGALBUMDEL"), album,
                  index.FAlbumsDeleted);
    AddMergeLabel(pcSide, verb("Add", "Added"), anchor, top, left, QStringLiteral("MRGALBUMADD"), album,
                  index.FAlbumsAdded);
    AddMergeLabel(pcSide, verb("Update", "Updated"), anchor, top, left, QStringLiteral("MRGALBUMUPD"), album,
                  index.FAlbumsUpdated);
    // The gap is added even when there are no album lines, so the picture lines then start 14
    // pixels lower than the given top.
    top += kGroupGap;
    AddMergeLabel(pcSide, verb("Remove", "Removed"), anchor, top, left, QStringLiteral("MRGPICDEL"), picture,
                  index.FPicsDeleted);
    AddMergeLabel(pcSide, verb("Unpublish", "Unpublished"), anchor, top, left, QStringLiteral("MRGPICDEL"),
                  picture, index.FPicsUnpublished);
    AddMergeLabel(pcSide, verb("Add", "Added"), anchor, top, left, QStringLiteral("MRGPICADD"), picture,
                  index.FPicsAdded);
    AddMergeLabel(pcSide, verb("Update", "Updated"), anchor, top, left, QStringLiteral("MRGPICUPD"), picture,
                  index.FPicsUpdated);
    AddMergeLabel(pcSide, verb("Refresh", "Refreshed"), anchor, top, left, QStringLiteral("MRGPICREF"),
                  picture, index.FPicsRefreshed);
    if (withUser) {
        // There is no number to show for the user, and -1 makes AddMergeLabel print the verb
        // alone.
        AddMergeLabel(pcSide, verb("Update user", "Updated user"), anchor, top, left,
                      QStringLiteral("MRGCHGUSER"), QString(), -1);
    }
}

// Prepares both sides of the options page from the finished merge. It may be called again, since
// the old lines are cleared before new ones are added.
void TFormSyncWizard::SetupSummaryScn() {
    CvGuard("SetupSummaryScn: ", [&] {
        for (const bool pc : {true, false}) {
            const TCvIndexFile& index = pc ? Merge.SrcMods() : Merge.DestMods();
            const bool changes = index.HasChanges();
            QCheckBox* box = pc ? CheckApplyPc : CheckApplyWeb;
            QPushButton* details = pc ? BtnPcChgs : BtnWebChgs;
            // Setting the box would otherwise call RefreshSummaryScn while this side still has its
            // old lines. The one call after the loop brings everything up to date.
            const QSignalBlocker block(box);
            // The preference only counts when the side has changes; an unchanged side is left
            // unticked and locked.
            box->setChecked(changes && (pc ? FHost.AutoSelPc : FHost.AutoSelWeb));
            box->setEnabled(changes);
            details->setVisible(changes);
            (pc ? LblPcChgs : LblWebChgs)->setVisible(changes);
            (pc ? LblPcNoChgs : LblWebNoChgs)->setVisible(!changes);
            ClearLines(pc);
            if (changes) {
                AddSideLines(pc, index, details, details->y() + details->height(), details->x() + 16, false,
                             pc && index.GetUser().MergeAction != 0);
            }
        }
        RefreshSummaryScn();
    });
}

void TFormSyncWizard::RefreshSummaryScn() {
    CvGuard("RefreshSummaryScn: ", [&] {
        const bool pc = CheckApplyPc->isChecked();
        const bool web = CheckApplyWeb->isChecked();
        ClearOldMergeLabels(true, pc);
        ClearOldMergeLabels(false, web);
        LblPcChgs->setEnabled(pc);
        LblWebChgs->setEnabled(web);
        // At least one side has to be ticked. If neither side has changes, both boxes are off and
        // "Go !" stays disabled.
        BtnSync->setEnabled(pc || web);
    });
}

// Sets the progress page to its state before the first phase. Sending follows the web side's
// changes and getting follows the PC side's. A time is estimated only when that side has added or
// refreshed pictures and its box is ticked.
void TFormSyncWizard::SetupTaskDisplay() {
    CvGuard("Error with SetupTaskDisplay: ", [&] {
        for (int i = 0; i < 3; ++i) {
            TaskMarker[i]->setVisible(i == 0);
            TaskDone[i]->hide();
        }
        // A fixed first text of "5 seconds", shown until UpdateTimeRemaining replaces it in phase
        // 1 with the merge's own estimate.
        TaskTime[0]->setText(FormatTimeRemaining(5));
        TaskTime[0]->show();
        const TCvIndexFile& web = Merge.DestMods();
        const bool send = web.FPicsAdded + web.FPicsRefreshed > 0;
        TaskCaption[1]->setEnabled(send);
        if (send && CheckApplyWeb->isChecked()) {
            TaskCaption[1]->setText(QStringLiteral("Send pictures "));
            TaskTime[1]->setText(FormatTimeRemaining(Merge.ComputeTimeRemainDest()));
        } else {
            TaskCaption[1]->setText(QStringLiteral("No pictures to send"));
            TaskTime[1]->clear();
        }
        const TCvIndexFile& pc = Merge.SrcMods();
        const bool get = pc.FPicsAdded + pc.FPicsRefreshed > 0;
        TaskCaption[2]->setEnabled(get);
        if (get && CheckApplyPc->isChecked()) {
            TaskCaption[2]->setText(QStringLiteral("Get pictures "));
            TaskTime[2]->setText(FormatTimeRemaining(Merge.ComputeTimeRemainSrc()));
        } else {
            TaskCaption[2]->setText(QStringLiteral("No pictures to get"));
            TaskTime[2]->clear();
        }
    });
}

// Refreshes the time of the running phase only, and restarts FTaskStart at each call. Phase 1 does
// not move the marker, as SetupTaskDisplay has already put it on the first task.
void TFormSyncWizard::UpdateTimeRemaining() {
    CvGuard("Error with UpdateTimeRemaining: ", [&] {
        FTaskStart = NowUtc();
        const int phase = Merge.Phase;
        const auto mark = [&](int task) {
            for (int i = 0; i < 3; ++i) {
                TaskMarker[i]->setVisible(i == task);
            }
        };
        if (phase == 1) {
            TaskTime[0]->setText(FormatTimeRemaining(Merge.ComputeTimeRemainNdx()));
        } else if (phase == 2) {
            mark(1);
            TaskTime[1]->setText(FormatTimeRemaining(Merge.ComputeTimeRemainDest()));
        } else if (phase == 3) {
            mark(2);
            TaskTime[2]->setText(FormatTimeRemaining(Merge.ComputeTimeRemainSrc()));
        }
        // A task's time disappears once its phase has passed, while the times of tasks still to
        // come stay visible.
        TaskTime[0]->setVisible(phase < 2);
        TaskTime[1]->setVisible(phase < 3);
        const bool web = CheckApplyWeb->isChecked();
        // The first two tasks belong to the web side, so they get their tick only if web changes
        // were being applied. The third task's tick is not handled here.
        TaskDone[0]->setVisible(phase >= 2 && web);
        TaskDone[1]->setVisible(phase >= 3 && web);
    });
}

void TFormSyncWizard::ShowCompletedStats() {
    CvGuard("Error with ShowCompletedStats: ", [&] {
        TCvIndexFile& library = *FHost.Library;
        // The options page keeps its lines in the same two lists, so these must be emptied before
        // the results are added.
        ClearLines(true);
        ClearLines(false);
        // The user's change is looked up in the merge's PC changes and counts only if that side
        // was ticked. It is enough to show the side as changed even when the library itself
        // reports no changes.
        const bool userChanged = Merge.SrcMods().GetUser().MergeAction != 0 && CheckApplyPc->isChecked();
        if (library.HasChanges() || userChanged) {
            AddSideLines(true, library, AnchorPcDone, AnchorPcDone->y() + 5, AnchorPcDone->x() + 30, true,
                         userChanged);
            LabelPcHeading->setText(QStringLiteral("Changes made to your PC albums"));
            LabelDownSpeed->show();
        } else {
            LabelPcHeading->setText(QStringLiteral("No changes to your PC albums"));
            LabelDownSpeed->hide();
        }
        if (FWebIndex->HasChanges()) {
            AddSideLines(false, *FWebIndex, AnchorWebDone, AnchorWebDone->y() + 5, AnchorWebDone->x() + 30,
                         true, false);
            LabelWebHeading->setText(QStringLiteral("Changes made to web albums"));
            LabelUpSpeed->show();
        } else {
            LabelWebHeading->setText(QStringLiteral("No changes to web albums"));
            LabelUpSpeed->hide();
        }
        LabelElapsed->setText("Elapsed time: " + FormatTimeDiff(Merge.GetElapsedTime()));
        LabelDownSpeed->setText("Download speed: " + QString::number(Merge.ComputeDownloadSpeed() / 1024) +
                                " KB/Sec");
        LabelUpSpeed->setText("Upload speed: " + QString::number(Merge.ComputeUploadSpeed() / 1024) +
                              " KB/Sec");
        ShowPage(QStringLiteral("PageSuccess"));
        Finished = true;
        FixButtons();
    });
}

void TFormSyncWizard::FixUsageCaptions() {
    CvGuard("Error with FixUsageCaptions: ", [&] {
        // Shows the space in use for an account with paid space or without an end date; any other
        // account shows the date its trial ends.
        if (Acct.PaidSpace >= 1 || Acct.EndDate <= 0) {
            LabelAcctText->setText("Using " + FormattedSizeInt(true, Acct.SpaceUsed));
        } else {
            LabelAcctText->setText(
                "Trial until: " +
                QLocale().toString(DateTimeToQDateTime(Acct.EndDate).date(), QLocale::ShortFormat));
        }
        const bool options = CurrentPage() == QLatin1String("PageOptions");
        LabelAcctCaption->setVisible(options);
        LabelAcctText->setVisible(options);
    });
}

// Adds one to PicsSent so that the first picture reads "Sending 1 of". The total is the same sum
// of added and refreshed pictures that SetupTaskDisplay tests.
void TFormSyncWizard::DrawSendingPic(TPict& pict) {
    CvGuard("Error with DrawSendingPic: ", [&] {
        const TCvIndexFile& web = Merge.DestMods();
        LabelOperation->setText("Sending " + QString::number(PicsSent + 1) + " of " +
                                QString::number(web.FPicsAdded + web.FPicsRefreshed) + "...");
        // Thumbnail, name and size come from the library's own copy, found by id. If it is not
        // there, the previous picture and its texts stay, while the operation text and the bar
        // still move on.
        if (TPict* local = FHost.Library->GetPictList().LocatePicById(pict.GetId())) {
            QImage image(100, 100, QImage::Format_RGB32);
            local->DisplayThumbnailInTImage(image, palette().window().color());
            ImageCurPic->setPixmap(QPixmap::fromImage(image));
            LabelCurFile->setText(ExtractFileName(local->FileName()));
            // A picture that is to be reduced shows "Compressing ..." in place of its full size.
            LabelCurSize->setText(pict.Data.web_reduce != 0 ? QStringLiteral("Compressing ...")
                                                            : FormattedSizeInt(true, local->Data.filesize));
        }
        ProgressFile->setValue(0);
    });
}

void TFormSyncWizard::DrawGettingPic(TPict& pict) {
    CvGuard("Error with DrawGettingPic: ", [&] {
        // The thumbnail is fetched over the wizard's own request before anything is drawn, since
        // the next lines paint it. Unlike DrawSendingPic, everything shown here is taken from the
        // picture passed in and not from the library.
        GetWebThumbnailImmediately(pict, FUserId, *FHttp);
        QImage image(100, 100, QImage::Format_RGB32);
        pict.DisplayThumbnailInTImage(image, palette().window().color());
        ImageCurPic->setPixmap(QPixmap::fromImage(image));
        const TCvIndexFile& pc = Merge.SrcMods();
        LabelOperation->setText("Retrieving " + QString::number(PicsReceived + 1) + " of " +
                                QString::number(pc.FPicsAdded + pc.FPicsRefreshed) + "...");
        LabelCurFile->setText(ExtractFileName(pict.FileName()));
        LabelCurSize->setText(FormattedSizeInt(true, pict.Data.filesize));
        ProgressFile->setValue(0);
    });
}
