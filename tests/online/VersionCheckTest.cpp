// The update check: the reply's tags, the quiet check after start-up (first-run report, the
// 30-day rule), and the dialog from Help > Check for Updates down to handing a signed update to
// the updater, which replaces a dummy program and starts it again.
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/streams/Compression.h"
#include "Library/Utils/system/Branding.h"
#include "Library/Utils/system/LibRegistry.h"
#include "ProgramFeatures.h"
#include "StartedProgram.h"
#include "admin/AmPrefs.h"
#include "common/LoopbackSocket.h"
#include "common/UnprivilegedRun.h"
#include "dialogs/DialogFixtures.h"
#include "dialogs/DialogServices.h"
#include "main/frame/MainActions.h"
#include "main/startup/AppErrors.h"
#include "online/FormVersionCheck.h"
#include "online/UpdateSignature.h"
#include "platform/http/HttpSessionHandle.h"

#include <QAction>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include "common/FakeOnlineService.h"
#include "common/PersonClick.h"

using dialogfixtures::WhenShown;

namespace {

const QDate kToday(2026, 12, 15);

// The dialog's check has answered (an offer, or nothing to do).
bool CheckEnded(const TFormVersionCheck& form) {
    return form.BtnNow->text() == "Upgrade now..." || form.BtnNow->text() == "Close";
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString Registry(const char* name) {
    return ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), name);
}

void SetRegistry(const char* name, const QString& value) {
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), name, value);
}

class VersionCheckTest : public StartedProgramTest {
protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        AddProgramFeatures();
        Service = std::make_unique<FakeOnlineService>(Dir.path() + "/tls");
        SetHttpTestCaFile(Service->CaFile);
        UseService();
        SetVersionCheckToday([] { return kToday; });
        // A key pair of the test's own stands in for the publisher's.
        Run("minisign", {"-G", "-W", "-p", Dir.path() + "/test.pub", "-s", Dir.path() + "/test.key"});
        SetUpdatePublicKey(ReadAll(Dir.path() + "/test.pub").split('\n').value(1));
        Saved = UpgradeHandOver();
        UpgradeHandOver().StartDetached = [this](const QString& program, const QStringList& args,
                                                 const QString&) {
            Started << program + " " + args.join(' ');
            return true;
        };
        UpgradeHandOver().Quit = [this] { Quitted = true; };
    }
    void TearDown() override {
        UpgradeHandOver() = Saved;
        SetUpdatePublicKey(QByteArray());
        SetVersionCheckToday(nullptr);
        StartedProgramTest::TearDown();
        SetHttpTestCaFile(QString());
        Service.reset();
    }
    // The registry value for a program started later, the settings object for one running now.
    void UseService() {
        SetRegistry("WebServer", Service->Host());
        if (RegSettings) {
            RegSettings->WebServer = Service->Host();
        }
    }
    TFormMainFrm& StartProgram() {
        BuildLibraryWith();
        UseService();
        TFormMainFrm& frm = Start();
        UseService();
        return frm;
    }
    void Run(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        ASSERT_TRUE(p.waitForFinished(20000)) << program.toStdString();
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    // The publisher signs the version with the file, in the trusted comment.
    QByteArray Sign(const QString& file, const QString& version) {
        Run("minisign",
            {"-S", "-s", Dir.path() + "/test.key", "-m", file, "-x", file + ".minisig", "-t",
             "timestamp:1700000000\tfile:" + QFileInfo(file).fileName() + "\tversion:" + version});
        return ReadAll(file + ".minisig");
    }
    // Serves bytes as an update under name, with its signature unless told otherwise.
    QString Offer(const QString& name, const QByteArray& bytes, bool sign = true,
                  const QString& version = "8.0.0.0") {
        const QString file = Dir.path() + "/" + name;
        WriteAll(file, bytes);
        Service->Reply(name, bytes);
        if (sign) {
            Service->Reply(name + ".minisig", Sign(file, version));
        } else {
            Service->Reply(name + ".minisig", "not found", 404);
        }
        return "https://" + QString(Service->Host()).remove("http://") + "/files/" + name;
    }
    std::unique_ptr<FakeOnlineService> Service;
    TUpgradeHandOver Saved;
    QStringList Started;
    bool Quitted = false;
};

} // namespace

TEST(VersionReplyTest, TagsAreFoundAnywhereInTheReply) {
    struct Case {
        const char* reply;
        bool upgrade, runSetup, hasWhatsNew, compressed;
        const char* url;
        const char* whatsNew;
        const char* message;
    } cases[] = {
        {"You are up to date", false, false, false, false, "", "", ""},
        {"<UPGRADE><URL=https://h/u.cmp><COMPRESSED><MSG>New: faster", true, false, false, true,
         "https://h/u.cmp", "", "New: faster"},
        {"x<WHATSNEW=https://h/new>y<UPGRADE><RUNSETUP><URL=https://h/s><MSG>a\nb", true, true, true, false,
         "https://h/s", "https://h/new", "a\nb"},
        {"<UPGRADE><URL=https://h/open-ended", true, false, false, false, "https://h/open-ended", "", ""},
    };
    for (const Case& c : cases) {
        const TVersionReply r = ParseVersionReply(c.reply);
        EXPECT_EQ(r.Upgrade, c.upgrade) << c.reply;
        EXPECT_EQ(r.RunSetup, c.runSetup) << c.reply;
        EXPECT_EQ(r.HasWhatsNew, c.hasWhatsNew) << c.reply;
        EXPECT_EQ(r.Compressed, c.compressed) << c.reply;
        EXPECT_EQ(r.Url, c.url) << c.reply;
        EXPECT_EQ(r.WhatsNewUrl, c.whatsNew) << c.reply;
        EXPECT_EQ(r.Message, c.message) << c.reply;
    }
}

TEST(VersionReplyTest, OnlyHttpsOrThisComputerMayServeAnUpdate) {
    EXPECT_TRUE(IsAcceptedDownloadUrl("https://updates.example.org/u.cmp"));
    EXPECT_TRUE(IsAcceptedDownloadUrl("http://127.0.0.1:8080/u.cmp"));
    EXPECT_FALSE(IsAcceptedDownloadUrl("http://updates.example.org/u.cmp"));
    EXPECT_FALSE(IsAcceptedDownloadUrl("file:///tmp/u.cmp"));
    EXPECT_FALSE(IsAcceptedDownloadUrl("ftp://updates.example.org/u.cmp"));
}

TEST_F(VersionCheckTest, TheQuietCheckReportsEachVersionOnceAndAsksEveryThirtyDays) {
    QStringList offered;
    THttpChecksThread thread("7.1.0.0", "{U}",
                             [&](const QString&, const QString&, const QString& reply) { offered << reply; });
    Service->Reply("falog", "OK");
    Service->Reply("checkver", "You have the newest version");

    // First start: the version is reported; with no date stored, today's is written and nothing asked.
    ASSERT_TRUE(thread.LogFirstRun());
    thread.CheckVersion();
    ASSERT_EQ(Service->Requests("falog").size(), 1u);
    EXPECT_EQ(Service->Requests("falog")[0].Query,
              (std::vector<std::pair<QString, QString>>{{"ver", "7.1.0.0"}, {"logtype", "firstranam"}}));
    EXPECT_EQ(Registry("FirstRun"), "7.1.0.0");
    EXPECT_EQ(Registry("UpgradeCheckDate"), "2026-12-15");
    EXPECT_TRUE(Service->Requests("checkver").empty());

    // 30 days later nothing is asked; 31 days later the exact query goes out.
    SetRegistry("UpgradeCheckDate", kToday.addDays(-30).toString(Qt::ISODate));
    ASSERT_TRUE(thread.LogFirstRun());
    thread.CheckVersion();
    EXPECT_TRUE(Service->Requests("checkver").empty());
    SetRegistry("UpgradeCheckDate", kToday.addDays(-31).toString(Qt::ISODate));
    thread.CheckVersion();
    ASSERT_EQ(Service->Requests("checkver").size(), 1u);
    const FakeRequest check = Service->Requests("checkver")[0];
    EXPECT_EQ(check.QueryKeys(), (QStringList{"userid", "amversion", "utid"}));
    EXPECT_EQ(check.Param("userid"), "{U}");
    EXPECT_EQ(check.Param("amversion"), "7.1.0.0");
    EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F-]{36}\\}$").match(check.Param("utid")).hasMatch());
    EXPECT_EQ(Service->Requests("falog").size(), 1u);
    EXPECT_EQ(Registry("UpgradeCheckDate"), "2026-12-15");
    EXPECT_TRUE(offered.isEmpty());

    // An offer is shown and not dated, so it comes back next start; an old-format date counts as none.
    Service->Reply("checkver", "<UPGRADE><URL=https://h/u><MSG>Version 8");
    SetRegistry("UpgradeCheckDate", kToday.addDays(-40).toString(Qt::ISODate));
    thread.CheckVersion();
    EXPECT_EQ(offered, QStringList{"<UPGRADE><URL=https://h/u><MSG>Version 8"});
    EXPECT_EQ(Registry("UpgradeCheckDate"), kToday.addDays(-40).toString(Qt::ISODate));
    SetRegistry("UpgradeCheckDate", "12/1/2025");
    thread.CheckVersion();
    EXPECT_EQ(Registry("UpgradeCheckDate"), "2026-12-15");
}

// The started program knows its version: the quiet check reports it, stores it as the first
// run's, and the library's index (sent by the sync) carries it.
TEST_F(VersionCheckTest, TheStartedProgramReportsItsOwnVersion) {
    Service->Reply("falog", "OK");
    Service->Reply("checkver", "You have the newest version");
    StartProgram();
    const QString version = GetProgramVersionText();
    ASSERT_FALSE(version.isEmpty());
    EXPECT_EQ(QCoreApplication::applicationVersion(), version);
    ASSERT_TRUE(testsupport::waitFor([&] { return !Service->Requests("falog").empty(); }, 30000));
    EXPECT_EQ(Service->Requests("falog")[0].Param("ver"), version);
    EXPECT_TRUE(testsupport::waitFor([&] { return Registry("FirstRun") == version; }));
    EXPECT_EQ(Program->AlbumView()->IndexFile()->FVerInfo.FProgramVersion, version);
}

// The start-up check freed itself when done and nobody waited for it: a check still waiting
// for a silent service went on after the program had ended, while the process tore the network
// and encryption libraries down under it.
TEST_F(VersionCheckTest, TheStartUpCheckEndsWithTheProgramWhileTheServiceIsSilent) {
    int port = 0;
    const int listener = LoopbackSocket(port, true);
    const auto closeListener = qScopeGuard([listener] { ::close(listener); });
    BuildLibraryWith();
    const QString silent = QStringLiteral("http://127.0.0.1:%1").arg(port);
    SetRegistry("WebServer", silent);
    Start();
    RegSettings->WebServer = silent;
    // The check's request arrives and is never answered.
    pollfd waiting{listener, POLLIN, 0};
    int client = -1;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            if (::poll(&waiting, 1, 0) == 1) {
                client = ::accept(listener, nullptr, nullptr);
            }
            return client >= 0;
        },
        30000));
    const auto closeClient = qScopeGuard([client] { ::close(client); });
    Program.reset();
    // The program's end cancels the request: its connection closes at once.
    pollfd reply{client, POLLIN, 0};
    char byte = 0;
    bool closed = false;
    for (int tries = 0; tries < 100 && !closed; ++tries) {
        if (::poll(&reply, 1, 50) == 1) {
            closed = ::recv(client, &byte, 1, MSG_DONTWAIT) == 0;
            if (!closed) {
                char drain[4096];
                while (::recv(client, drain, sizeof drain, MSG_DONTWAIT) > 0) {
                }
            }
        }
    }
    EXPECT_TRUE(closed) << "the check still waits for the service after the program ended";
}

TEST_F(VersionCheckTest, AFailedFirstRunReportKeepsTheVersionAndSkipsTheCheck) {
    Service->Reply("falog", "down", 500);
    Service->Reply("checkver", "<UPGRADE>");
    SetRegistry("FirstRun", "7.0.0.0");
    SetRegistry("UpgradeCheckDate", "2020-01-01");
    bool offered = false;
    auto* thread = new THttpChecksThread(
        "7.1.0.0", "{U}", [&](const QString&, const QString&, const QString&) { offered = true; });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QPointer<QThread> watch(thread);
    thread->start();
    ASSERT_TRUE(testsupport::waitFor([&] { return watch.isNull(); }));
    EXPECT_EQ(Registry("FirstRun"), "7.0.0.0");
    EXPECT_TRUE(Service->Requests("checkver").empty());
    EXPECT_FALSE(offered);
}

TEST_F(VersionCheckTest, CheckForUpdatesShowsTheOfferAndLaterDatesIt) {
    Service->Reply("checkver", "<UPGRADE><URL=https://h/u.cmp><MSG>Version 8 is here");
    TFormMainFrm& frm = StartProgram();
    bool seen = false;
    WhenShown<TFormVersionCheck>([&](TFormVersionCheck& form) {
        ASSERT_TRUE(testsupport::waitFor([&] { return CheckEnded(form); }));
        seen = true;
        EXPECT_EQ(form.windowTitle(), "Update " + BrandingRecord().ProductName);
        EXPECT_EQ(form.Memo->toPlainText(), "Version 8 is here");
        EXPECT_EQ(form.BtnNow->text(), "Upgrade now...");
        EXPECT_TRUE(form.BtnWhatsNew->isVisible()); // shown even without a what's-new address
        EXPECT_TRUE(form.BtnLater->isVisible());
        EXPECT_TRUE(testsupport::clickOn(form.BtnLater));
    });
    frm.MainActions->UpdateActions();
    QAction* action = frm.MainActions->Action("ActionCheckForUpdates");
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(Registry("UpgradeCheckDate"), "2026-12-15");
    ASSERT_EQ(Service->Requests("checkver").size(), 1u);
}

TEST_F(VersionCheckTest, AnUnreachableServiceAndAnUpToDateVersionEndOnClose) {
    Service->Reply("checkver", "down", 500);
    TFormVersionCheck form("{U}", "7.1.0.0");
    form.show();
    form.PerformCheck();
    EXPECT_TRUE(form.Memo->toPlainText().contains("Error retrieving version information."));
    EXPECT_EQ(form.BtnNow->text(), "Close");
    form.ShowCheckResult("current");
    EXPECT_TRUE(form.Memo->toPlainText().endsWith("Your version is up to date!"));
    EXPECT_FALSE(form.BtnLater->isVisible());
}

// A program in a folder the user cannot write (one a package put under /usr) is not replaced by
// the updater: the offer says to use the package manager and nothing is downloaded.
TEST_F(VersionCheckTest, AProgramTheUserCannotReplaceIsLeftToThePackageManager) {
    const struct {
        const char* Name;
        QString Program;
        bool Offered;
    } cases[] = {{"package", "/usr/bin/true", false}, {"own folder", Dir.path() + "/app/prog", true}};
    QDir().mkpath(Dir.path() + "/app");
    for (const auto& c : cases) {
        UpgradeHandOver().ProgramFile = c.Program;
        const auto run = testsupport::RunAsUnprivilegedUser(Dir.path(), [&] {
            TFormVersionCheck form("{U}", "7.1.0.0");
            form.show();
            form.ShowCheckResult("<UPGRADE><URL=https://127.0.0.1:9/u><MSG>Version 8");
            EXPECT_EQ(form.Memo->toPlainText().contains("Update it through the system's package manager."),
                      !c.Offered)
                << c.Name;
            EXPECT_EQ(form.BtnNow->text(), c.Offered ? "Upgrade now..." : "Close") << c.Name;
            EXPECT_EQ(form.BtnLater->isVisible(), c.Offered) << c.Name;
        });
        EXPECT_TRUE(run.Passed) << c.Name << ": " << run.Failures;
    }
    EXPECT_TRUE(Started.isEmpty());
}

TEST_F(VersionCheckTest, NothingUnsignedOrAlteredRunsAndASignedSetupRunsAlone) {
    struct Case {
        const char* name;
        bool sign, flip, runSetup;
        bool runs;
        const char* version = "8.0.0.0";
    } cases[] = {
        {"missing signature", false, false, false, false},
        {"flipped byte", true, true, false, false},
        {"signed setup", true, false, true, true},
        // A build signed long ago must not take users back.
        {"signed older build", true, false, true, false, "7.0.9.0"},
        {"signed same version", true, false, true, false, "7.1.0.0"},
        {"signed without version", true, false, true, false, ""},
    };
    SetDialogPrompter(Prompter.get()); // "Exiting now" is answered OK
    for (const Case& c : cases) {
        Started.clear();
        const QString url = Offer("setup.bin", "#!/bin/sh\nexit 0\n", c.sign, c.version);
        if (c.flip) {
            Service->Reply("setup.bin", "#!/bin/sh\nexit 1\n");
        }
        TFormVersionCheck form("{U}", "7.1.0.0");
        form.show();
        form.ShowCheckResult(QString("<UPGRADE>") + (c.runSetup ? "<RUNSETUP>" : "") + "<URL=" + url +
                             "><MSG>8");
        form.BtnUpgradeNowClick();
        if (c.runs) {
            ASSERT_EQ(Started.size(), 1) << c.name;
            EXPECT_TRUE(Started[0].endsWith("/AM_Update.exe ")) << c.name; // no updater, no arguments
            EXPECT_TRUE(Quitted);
        } else {
            EXPECT_TRUE(Started.isEmpty()) << c.name;
            EXPECT_TRUE(form.Memo->toPlainText().contains("could not be verified"))
                << c.name << ": " << form.Memo->toPlainText().toStdString();
            EXPECT_EQ(form.BtnNow->text(), "Close") << c.name;
        }
    }
    SetDialogPrompter(nullptr);
}

TEST_F(VersionCheckTest, ASignedCompressedUpdateIsSwappedInByTheUpdaterAndStarted) {
    // A dummy program that reports its version into a file; the update reports another.
    const QString program = Dir.path() + "/app/dummy";
    const QString report = Dir.path() + "/version.txt";
    QDir().mkpath(Dir.path() + "/app");
    const auto script = [&](const char* version) {
        return QByteArray("#!/bin/sh\necho ") + version + " > '" + report.toUtf8() + "'\n";
    };
    WriteAll(program, script("1"));
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    WriteAll(Dir.path() + "/plain", script("2"));
    ASSERT_TRUE(CompressFile(Dir.path() + "/plain", Dir.path() + "/packed"));
    const QString url = Offer("AM_Update.cmp", ReadAll(Dir.path() + "/packed"));
    Service->Reply("checkver", ("<UPGRADE><COMPRESSED><URL=" + url + "><MSG>Version 2").toUtf8());

    TFormMainFrm& frm = StartProgram();
    bool shutDown = false;
    UpgradeHandOver().Quit = [this] { Quitted = true; };
    UpgradeHandOver().ProgramFile = program;
    UpgradeHandOver().UpdaterFile = UPDRIFT_PATH;
    UpgradeHandOver().Shutdown = [&] {
        shutDown = true;
        frm.ShutdownForUpgrade();
    };
    UpgradeHandOver().StartDetached = [&](const QString& prog, const QStringList& args,
                                          const QString& folder) {
        Started << prog + " " + args.join(' ');
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess updater;
        updater.setProcessEnvironment(env);
        updater.setProgram(prog);
        updater.setArguments(args);
        updater.setWorkingDirectory(folder);
        return updater.startDetached();
    };
    WhenShown<TFormVersionCheck>([&](TFormVersionCheck& form) {
        ASSERT_TRUE(testsupport::waitFor([&] { return CheckEnded(form); }));
        EXPECT_TRUE(testsupport::clickOn(form.BtnNow));
    });
    frm.MainActions->UpdateActions();
    frm.MainActions->Action("ActionCheckForUpdates")->trigger();

    EXPECT_TRUE(Prompter->Shown.contains("Exiting now: " + BrandingRecord().ProductName +
                                         " will now exit and the update will be applied."));
    EXPECT_TRUE(shutDown);
    EXPECT_TRUE(Quitted);
    ASSERT_EQ(Started.size(), 1);
    const QString update = Started[0].section(' ', 1, 1);
    EXPECT_EQ(Started[0], QString(UPDRIFT_PATH) + " " + update + " " + program + " " + program);
    // The updater replaces the dummy and starts it again, which reports the new version.
    ASSERT_TRUE(testsupport::waitFor([&] { return ReadAll(report).trimmed() == "2"; }, 30000));
    EXPECT_EQ(ReadAll(program), script("2"));
}

namespace {
// A dummy program that reports its version into a file of the folder.
QByteArray ReportingScript(const QString& folder, const char* version) {
    return QByteArray("#!/bin/sh\necho ") + version + " > '" + folder.toUtf8() + "/version.txt'\n";
}
} // namespace

// Run in a process of its own by the test below (never alone): the upgrade through Help > Check
// for Updates with the program's own hand-over, after which this process ends for real.
TEST_F(VersionCheckTest, DISABLED_UpgradeInAProcessThatEnds) {
    const QString shared = qEnvironmentVariable("AMBRELIS_UPGRADE_DIR");
    if (shared.isEmpty()) {
        GTEST_SKIP() << "run by UpgradeTest";
    }
    // The user's cache outlives this process, as it does outside the tests' private homes.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(shared + "/cache"));
    const QString url = Offer("AM_Update.exe", ReportingScript(shared, "2"));
    Service->Reply("checkver", ("<UPGRADE><URL=" + url + "><MSG>Version 2").toUtf8());
    TFormMainFrm& frm = StartProgram();
    UpgradeHandOver().ProgramFile = shared + "/app/dummy";
    UpgradeHandOver().UpdaterFile = UPDRIFT_PATH;
    UpgradeHandOver().StartDetached = [&](const QString& prog, const QStringList& args,
                                          const QString& folder) {
        qint64 pid = 0;
        const bool started = QProcess::startDetached(prog, args, folder, &pid);
        WriteAll(shared + "/updrift.pid", QByteArray::number(pid));
        return started;
    };
    WhenShown<TFormVersionCheck>([&](TFormVersionCheck& form) {
        ASSERT_TRUE(testsupport::waitFor([&] { return CheckEnded(form); }));
        QTest::mouseClick(form.BtnNow, Qt::LeftButton);
    });
    frm.MainActions->UpdateActions();
    frm.MainActions->Action("ActionCheckForUpdates")->trigger();
    EXPECT_TRUE(QFile::exists(shared + "/updrift.pid"));
}

// The program that downloaded the update ends before the updater reads the download: the file
// must outlive that process, and the updater puts it in place, starts the program and removes it.
TEST(UpgradeTest, TheDownloadOutlivesTheProgramThatEndsAndTheUpdaterPutsItInPlace) {
    QTemporaryDir shared;
    const QString program = shared.path() + "/app/dummy";
    QDir().mkpath(shared.path() + "/app");
    WriteAll(program, ReportingScript(shared.path(), "1"));
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("AMBRELIS_UPGRADE_DIR", shared.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=VersionCheckTest.DISABLED_UpgradeInAProcessThatEnds"});
    ASSERT_TRUE(child.waitForFinished(180000));
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    // The updater waits two seconds after its start, then replaces the file and starts it.
    const bool updated =
        testsupport::waitFor([&] { return ReadAll(shared.path() + "/version.txt").trimmed() == "2"; }, 30000);
    const qint64 updater = ReadAll(shared.path() + "/updrift.pid").toLongLong();
    if (!updated && updater > 0) {
        ::kill(pid_t(updater), SIGKILL); // its error box waits for a user who is not there
    }
    EXPECT_TRUE(updated);
    EXPECT_EQ(ReadAll(program), ReportingScript(shared.path(), "2"));
    QStringList left;
    QDirIterator it(shared.path() + "/cache", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        left << it.next();
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
}
