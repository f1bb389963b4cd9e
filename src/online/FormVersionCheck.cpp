/*
 * Runs the update dialog from the version check to the hand-over. CheckForUpgrades starts a
 * one-shot timer, PerformCheck fetches the service's answer, and ShowCheckResult parses it into
 * FReply, from which BtnUpgradeNowClick later takes the address and the compression and setup
 * flags. Both network steps go through RunRequest, and FRequestRunning turns a click on the main
 * button into a cancellation while one is under way. BtnUpgradeNowClick calls StopWork before the
 * download; ShowDownloadError and Finish call RestartWork to undo that.
 */
#include "online/FormVersionCheck.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/streams/Compression.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/system/Branding.h"
#include "dialogs/DialogServices.h"
#include "online/OnlineService.h"
#include "online/TransferThreads.h"
#include "online/UpdateSignature.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The limit goes with the signature request; the update itself is fetched by GetFile without it.
constexpr qint64 kMaxSignatureBytes = 4096;

// One request of the dialog's on a transfer thread, so the window answers while it runs.
class TWebCallThread : public TWebTransferThread {
public:
    // Runs on the transfer thread, so it must not touch widgets. It has to be set before start().
    std::function<void(THttpRequest&)> Work;

protected:
    void run() override {
        // An exception leaving a thread's run() would end the program. Its text is kept instead,
        // and RunRequest takes an empty text as success.
        try {
            Work(*FHttp);
        } catch (const std::exception& e) {
            FErrorText = ExceptionMessage(e);
        }
    }
};

// The updater replaces the program through a file beside it: a program in a folder this user
// cannot write (one a package installed under /usr) is the package manager's to update.
bool UserCanReplaceProgram(const QString& programFile) {
    // An empty path counts as replaceable, so no package manager notice appears when ProgramFile
    // was not filled in. Otherwise the folder is tested, not the file: for /usr/bin/app the answer
    // depends on write access to /usr/bin.
    return programFile.isEmpty() ||
           ::access(QFile::encodeName(QFileInfo(programFile).absolutePath()).constData(), W_OK) == 0;
}

// This user's private folder for downloads, in the cache rather than the process's temporary
// folder, which goes when the program ends.
QString UpdateDownloadFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/update";
    // mkpath also succeeds for an existing folder, so the mode is set again on each call, and a
    // folder left with wider permissions goes back to owner-only access. The returned path ends in
    // a slash because the caller appends file names directly.
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        throw ECvPlainError("Unable to create " + folder);
    }
    return folder + QLatin1Char('/');
}

// Both results are ignored, so a name that does not exist is no error. BtnUpgradeNowClick relies
// on this when it clears the way before a first download.
void RemoveFile(const QString& name) {
    QFile file(name);
    file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    file.remove();
}

// Slots show what went wrong instead of letting an error leave the event loop.
template <class F> void ShowErrors(const char* prefix, F&& body) {
    try {
        CvGuard(prefix, std::forward<F>(body));
    } catch (const std::exception& e) {
        ShowDialogError(ExceptionMessage(e));
    }
}

} // namespace

TUpgradeHandOver& UpgradeHandOver() {
    // Built on the first call and shared by the whole program; callers get a reference, so what
    // they fill in is seen here. Callbacks may stay empty: each is tested before it is called.
    static TUpgradeHandOver handOver;
    return handOver;
}

bool IsAcceptedDownloadUrl(const QString& url) {
    const QUrl u(url);
    if (u.scheme() == QLatin1String("https")) {
        return !u.host().isEmpty();
    }
    // The whole host is compared, so localhost.example is refused although it begins with an
    // accepted name. QUrl keeps the port out of host() and gives an IPv6 address without its
    // brackets, so a local server passes on any port and "::1" matches as written.
    const QString host = u.host();
    return u.scheme() == QLatin1String("http") &&
           (host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") ||
            host == QLatin1String("localhost"));
}

TFormVersionCheck::TFormVersionCheck(const QString& userId, const QString& version, QWidget* parent)
    : QDialog(parent), FUserId(userId), FVersion(version) {
    setObjectName(QStringLiteral("FormVersionCheck"));
    setWindowTitle("Update " + BrandingRecord().ProductName);
    resize(460, 300);
    auto* layout = new QVBoxLayout(this);
    // The widgets are created without a parent; the dialog becomes their owner when they enter its
    // layout, for the buttons when their row is added.
    LabelTask = new QLabel(QStringLiteral("Retrieving Update:"));
    layout->addWidget(LabelTask);
    Memo = new QPlainTextEdit;
    Memo->setReadOnly(true);
    layout->addWidget(Memo, 1);
    Progress = new QProgressBar;
    Progress->setRange(0, 100);
    layout->addWidget(Progress);
    auto* buttons = new QHBoxLayout;
    BtnWhatsNew = new QPushButton(QStringLiteral("Whats New..."));
    BtnWhatsNew->setVisible(false);
    BtnLater = new QPushButton(QStringLiteral("Upgrade Later"));
    BtnNow = new QPushButton(QStringLiteral("Upgrade Now..."));
    BtnNow->setDefault(true);
    buttons->addWidget(BtnWhatsNew);
    buttons->addStretch(1);
    buttons->addWidget(BtnLater);
    buttons->addWidget(BtnNow);
    layout->addLayout(buttons);
    // Only configured here. A form whose timer is not started makes no request by itself, so
    // ShowCheckResult can be used on it with a ready reply.
    Timer = new QTimer(this);
    Timer->setInterval(100);
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, &TFormVersionCheck::PerformCheck);
    connect(BtnNow, &QPushButton::clicked, this, &TFormVersionCheck::BtnUpgradeNowClick);
    connect(BtnWhatsNew, &QPushButton::clicked, this, [this] { OpenWebLink(FReply.WhatsNewUrl); });
    connect(BtnLater, &QPushButton::clicked, this, [this] {
        SaveUpgradeCheckDate();
        accept();
    });
}

TFormVersionCheck::~TFormVersionCheck() = default;

// The thread, and whatever work captures by reference, live on the stack, so this may return only
// once the thread has ended. A cancelled request returns false even if it completed, possibly with
// an empty error, so callers look at FCancelRequested before reporting a failure. That flag is
// cleared in PerformCheck, not here.
bool TFormVersionCheck::RunRequest(const std::function<void(THttpRequest&)>& work, QString& error) {
    TWebCallThread thread;
    thread.Work = work;
    thread.OnProgress = [this](THttpRequest& http) {
        // There may be no request object yet, in which case the bar keeps its value.
        if (auto* wi = http.Request()) {
            Progress->setValue(wi->PercentDone.load());
        }
    };
    // Must stay true for the whole wait: the window still answers, and a click on BtnNow would
    // otherwise start a second download inside this one.
    FRequestRunning = true;
    thread.start();
    RunTransferThread(thread, [this] { return FCancelRequested; });
    FRequestRunning = false;
    error = thread.ErrorText();
    return error.isEmpty() && !FCancelRequested;
}

void TFormVersionCheck::PerformCheck() {
    ShowErrors("PerformCheck: ", [&] {
        // Forgets the previous round first. A cancel flag left set would make RunRequest report a
        // completed request as cancelled.
        FReply = TVersionReply();
        FCancelRequested = false;
        BtnWhatsNew->setVisible(false);
        BtnNow->setEnabled(true);
        BtnNow->setVisible(true);
        BtnNow->setText(QStringLiteral("Cancel..."));
        LabelTask->setText(QStringLiteral("Getting version info:"));
        BtnLater->setVisible(false);
        Memo->setPlainText(QStringLiteral("Checking server for newer version..."));
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // Qt stacks override cursors, so the one set above needs its own restore; the destructor
        // does it on every way out, early returns and exceptions included.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        QString reply, error;
        const QString url = CheckVersionUrl(FUserId, FVersion);
        const bool ok = RunRequest([&](THttpRequest& http) { reply = GetServiceText(http, url); }, error);
        if (!ok) {
            if (FCancelRequested) {
                reject();
                return;
            }
            AddToLogFile("Version check failed: " + error, false);
            LabelTask->setVisible(false);
            Progress->setVisible(false);
            Memo->appendPlainText(
                QStringLiteral("Error retrieving version information.  If you have any firewall, anti-virus "
                               "or internet") +
                QStringLiteral(
                    " security software running, be sure to configure this software to not block Ambrelis "
                    "and allow Ambrelis") +
                QStringLiteral(" to make http server requests."));
            // The text is more than a label: BtnUpgradeNowClick looks for "close" in it to decide
            // between closing and downloading.
            BtnNow->setText(QStringLiteral("Close"));
            return;
        }
        Memo->clear();
        ShowCheckResult(reply);
    });
}

// Leaves the controls in one of three states: up to date with only Close, an upgrade with all
// three buttons, or an upgrade this user cannot install, where the message and "Whats New..." stay
// but the main button only closes.
void TFormVersionCheck::ShowCheckResult(const QString& reply) {
    FReply = ParseVersionReply(reply);
    if (!FReply.Upgrade) {
        Memo->appendPlainText(QStringLiteral("Your version is up to date!"));
        BtnWhatsNew->setVisible(false);
        LabelTask->setVisible(false);
        Progress->setVisible(false);
        BtnLater->setVisible(false);
        BtnNow->setText(QStringLiteral("Close"));
        BtnNow->setEnabled(true);
    } else {
        BtnWhatsNew->setVisible(true);
        BtnLater->setVisible(true);
        BtnNow->setVisible(true);
        BtnNow->setText(QStringLiteral("Upgrade now..."));
        BtnNow->setEnabled(true);
        LabelTask->setText(QString());
        Progress->setVisible(false);
        Memo->setPlainText(FReply.Message);
        if (!UserCanReplaceProgram(UpgradeHandOver().ProgramFile)) {
            Memo->appendPlainText("\r\n" + BrandingRecord().ProductName +
                                  " was installed for all users of this computer. Update it through the "
                                  "system's package manager.");
            BtnLater->setVisible(false);
            BtnNow->setText(QStringLiteral("Close"));
        }
    }
    // On the timer's path the dialog is already visible and this is skipped. For a hidden form the
    // call blocks here until the dialog is closed.
    if (!isVisible()) {
        exec();
    }
}

// For failures after StopWork: the background work resumes at once, while the dialog stays open
// with its message until Close is clicked.
void TFormVersionCheck::ShowDownloadError(const QString& text) {
    LabelTask->setVisible(false);
    Progress->setVisible(false);
    Memo->appendPlainText(text);
    BtnNow->setText(QStringLiteral("Close"));
    if (UpgradeHandOver().RestartWork) {
        UpgradeHandOver().RestartWork();
    }
}

void TFormVersionCheck::Finish() {
    if (UpgradeHandOver().RestartWork) {
        UpgradeHandOver().RestartWork();
    }
    reject();
}

void TFormVersionCheck::BtnUpgradeNowClick() {
    // Must come first, since the button serves as Cancel during a request. The click only sets the
    // flag; the waiting RunRequest passes it on through its callback and cleans up.
    if (FRequestRunning) {
        FCancelRequested = true;
        return;
    }
    if (BtnNow->text().toUpper().contains(QLatin1String("CLOSE"))) {
        accept();
        return;
    }
    ShowErrors("BtnUpgradeNowClick: ", [&] {
        TUpgradeHandOver& handOver = UpgradeHandOver();
        if (handOver.StopWork) {
            handOver.StopWork();
        }
        // A private folder of this user's, so no one else can plant or swap the file; it outlives
        // this process, because the updater reads the file after this program has ended (and
        // removes it).
        const QString folder = UpdateDownloadFolder();
        const QString target = folder + (FReply.Compressed ? "AM_Update.cmp" : "AM_Update.exe");
        // Clears a leftover of an earlier run, so that the test for the file's existence after the
        // download speaks for this download only.
        RemoveFile(target);
        const QString text = FReply.RunSetup ? QStringLiteral("Retrieving setup program...")
                                             : QStringLiteral("Retrieving update...");
        Memo->setPlainText(text);
        LabelTask->setText(text);
        LabelTask->setVisible(true);
        BtnWhatsNew->setVisible(false);
        BtnLater->setVisible(false);
        BtnNow->setText(QStringLiteral("Cancel..."));
        Progress->setVisible(true);
        Progress->setValue(0);
        // The address comes from the service's reply, so it is tested before any request is made
        // to it.
        if (!IsAcceptedDownloadUrl(FReply.Url)) {
            AddToLogFile("Update address refused: " + FReply.Url, false);
            ShowDownloadError(QStringLiteral("Error retrieving update.  Please try again."));
            return;
        }
        QByteArray signature;
        QString error;
        const QString url = FReply.Url;
        // Both transfers share one request, so a single Cancel covers them. If GetFile throws, the
        // signature is not asked for and ok is false.
        const bool ok = RunRequest(
            [&](THttpRequest& http) {
                http.GetFile(url, target);
                // A missing signature is not a failed download: the check below refuses it.
                try {
                    bool tooLarge = false;
                    signature = GetServiceBytes(http, url + ".minisig", kMaxSignatureBytes, tooLarge);
                } catch (const std::exception& e) {
                    AddToLogFile("No signature for the update: " + ExceptionMessage(e), false);
                }
            },
            error);
        // Tested before ok, which is false after a cancellation too and would bring up an error
        // message for the user's own choice. A partial file is removed.
        if (FCancelRequested) {
            RemoveFile(target);
            Finish();
            return;
        }
        if (!ok || !QFileInfo::exists(target)) {
            AddToLogFile("Update not retrieved: " + error, false);
            ShowDownloadError(QStringLiteral("Error retrieving update.  Please try again."));
            return;
        }
        // Nothing downloaded is decompressed or run before its signature checks out.
        QString badSignature = VerifyUpdateSignature(target, signature);
        // Both checks return the reason for a refusal, empty meaning accepted. The version is
        // looked at only once the signature has passed, because the check reads it from the
        // signature.
        if (badSignature.isEmpty()) {
            badSignature = UpdateVersionRefusal(signature, FVersion);
        }
        if (!badSignature.isEmpty()) {
            RemoveFile(target);
            AddToLogFile("Update refused: " + badSignature, false);
            ShowDownloadError("The update could not be verified and was not applied: " + badSignature);
            return;
        }
        QString program = target;
        // The signature belongs to the file as downloaded, so unpacking comes after the check and
        // needs a second name. The packed file is removed whether or not unpacking worked.
        if (FReply.Compressed) {
            program = folder + "AM_Update.exe";
            RemoveFile(program);
            const bool unpacked = DecompressFile(target, program);
            RemoveFile(target);
            if (!unpacked) {
                ShowDownloadError(
                    QStringLiteral("Error with retrieved update (unable to decompress). Try again later"));
                return;
            }
        }
        if (!QFileInfo::exists(program)) {
            ShowDownloadError(QStringLiteral("Error retrieving update.  Please try again."));
            return;
        }
        // Declining resumes the background work and leaves the downloaded program in the folder.
        if (!DialogPrompter().ShowMessage(QStringLiteral("Exiting now"),
                                          BrandingRecord().ProductName +
                                              " will now exit and the update will be applied.",
                                          false, true)) {
            Finish();
            return;
        }
        QString toStart = handOver.UpdaterFile;
        QStringList args{program, handOver.ProgramFile, handOver.ProgramFile};
        // A setup program is started itself, without arguments, in place of the updater. It needs
        // the execute permission, which a downloaded file does not normally have.
        if (FReply.RunSetup) {
            QFile::setPermissions(program,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            toStart = program;
            args.clear();
        }
        // Comes before the start, so the main window has done its shutdown when the other program
        // begins to run.
        if (handOver.Shutdown) {
            handOver.Shutdown();
        }
        const QString workFolder = QFileInfo(toStart).absolutePath();
        const bool started = handOver.StartDetached ? handOver.StartDetached(toStart, args, workFolder)
                                                    : QProcess::startDetached(toStart, args, workFolder);
        if (!started) {
            throw ECvPlainError("Error executing upgrade: " + toStart);
        }
        // Reached only after a successful start, so the program does not quit when nothing was
        // launched to take over.
        accept();
        if (handOver.Quit) {
            handOver.Quit();
        }
    });
}

void CheckForUpgrades(const QString& userId, const QString& version, QWidget* parent) {
    CvGuard("CheckForUpgrades: ", [&] {
        TFormVersionCheck form(userId, version, parent);
        // Started before exec(), which blocks until the dialog closes; the timer fires from within
        // exec()'s event loop.
        form.Timer->start();
        form.exec();
    });
}
