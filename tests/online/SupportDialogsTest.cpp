// The debug upload, the sync problem description, the sync help and the terms of service.
#include "online/SupportDialogs.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/streams/Compression.h"
#include "Library/Utils/system/Branding.h"
#include "OnlineFixtures.h"
#include "common/PersonClick.h"
#include "dialogs/DialogFixtures.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>

using dialogfixtures::ScriptedBoxes;
using dialogfixtures::WhenShown;
using onlinetests::OnlineTest;

namespace {

// Drives the support dialogs against the fake service and checks what was sent, what the user was
// told and which files remain. The fixture starts the service before each test and gathers message
// boxes in Boxes, which the tests compare with the expected texts. Where a dialog waits for the
// user, a WhenShown callback is registered first and works the form while the call that opened it
// is still running.
class SupportDialogsTest : public OnlineTest {
protected:
    void SetUp() override {
        StartService();
        // The delay is static and so shared by every form in the process; TearDown has to put the
        // 50 back for tests that run later.
        TFormSendDebug::SendDelayMs = 0;
    }
    void TearDown() override {
        TFormSendDebug::SendDelayMs = 50;
        OnlineTest::TearDown();
    }
    // Unpacks what the service received, so that tests compare content and do not depend on the
    // exact compressed bytes.
    QByteArray Inflated(const QByteArray& bytes) {
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        DecompressStream(in, out);
        return out.data();
    }
    QStringList TempFiles() { return QDir(GetTempDirectory()).entryList({"ZDC_*"}, QDir::Files); }
    ScriptedBoxes Boxes;
};

} // namespace

TEST_F(SupportDialogsTest, AnUploadSendsTheCompressedFileAndDeletesItOnlyOnSuccess) {
    struct Case {
        int status;
        bool deleteAfter, kept;
        QStringList boxes;
    };
    // The first and last rows both ask for deletion, but the file goes only with the 200. After
    // the 500 it stays and one error box appears.
    const Case cases[] = {
        {200, true, false, {}},
        {200, false, true, {}},
        {500,
         true,
         true,
         {"Error: Error sending debug file.\r\nCheck your internet connection and try again."}},
    };
    const QByteArray log = QByteArray("ERROR LOG line\r\n").repeated(500);
    for (const Case& c : cases) {
        Boxes.Shown.clear();
        const int status = c.status;
        Service->On("logbugc", [status](const FakeRequest& r) {
            // Only the POST gets the case's status. The client first looks at the address with a
            // GET, and failing that would not test the upload itself.
            return FakeReply{r.Method == "POST" ? status : 200, "<Status code=\"OK\"/>"};
        });
        // Written afresh for each case, since the first one deletes it.
        const QString file = WriteFile("errors.log", log);
        SendDebugFile("Sending log file...", "{U}", "BUG1", c.deleteAfter, "ErrLog", file);
        EXPECT_EQ(QFileInfo::exists(file), c.kept) << c.status;
        EXPECT_EQ(Boxes.Shown, c.boxes);
        EXPECT_TRUE(TempFiles().isEmpty());
        FakeRequest sent;
        // The service keeps its requests across the cases, so the loop runs to the end and leaves
        // the latest POST, the one of this case.
        for (const FakeRequest& r : Service->Requests("logbugc")) {
            if (r.Method == "POST") {
                sent = r;
            }
        }
        EXPECT_EQ(sent.QueryKeys(), (QStringList{"userid", "bugid", "type", "amver"}));
        EXPECT_EQ(sent.Param("type"), "ErrLog");
        EXPECT_EQ(Inflated(sent.Files.at("uploadFile1")), log);
    }
}

TEST_F(SupportDialogsTest, AMissingFileSendsNothingAndABareNoticeGetsABugId) {
    // A path to a file that is not there ends the call quietly, with neither a request nor a box.
    SendDebugFile("Sending...", "{U}", "", true, "ErrLog", Dir.path() + "/none.log");
    EXPECT_TRUE(Service->Requests().empty());
    EXPECT_TRUE(Boxes.Shown.isEmpty());

    // An empty path, unlike a missing file, means a notice without attachment and is still sent.
    // The bug id passed is empty, so the one received must have been made on the way.
    SendDebugFile("Sending...", "{U}", "", false, "descr", QString());
    const auto sent = Service->Requests("logbugc");
    ASSERT_FALSE(sent.empty());
    EXPECT_FALSE(sent.back().Param("bugid").isEmpty());
    EXPECT_EQ(sent.back().Param("type"), "descr");
}

TEST_F(SupportDialogsTest, ACancelledUploadShowsNoBoxAndKeepsTheFile) {
    QByteArray noise(3 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    // Random bytes hardly compress, so the upload stays near 3 MiB and leaves time for the click
    // on Cancel. The size is a multiple of 4, so the 786432 numbers fill it exactly, and the fixed
    // seed repeats the same bytes in each run.
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    const QString file = WriteFile("big.log", noise);
    WhenShown<TFormSendDebug>(
        [](TFormSendDebug& form) { EXPECT_TRUE(testsupport::clickOn(form.BtnCancel)); });
    // Deletion is asked for here, so the file surviving shows that a cancel does not count as
    // success.
    SendDebugFile("Sending...", "{U}", "B", true, "ErrLog", file);
    EXPECT_TRUE(Boxes.Shown.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(SupportDialogsTest, SyncHelpLinksAndTheDebuggingSwitch) {
    TSyncHelpHost host;
    host.LogFile = WriteFile("http.log", "GET /x");
    std::vector<bool> saved;
    // Each call is recorded, so the test sees both the value saved and that one click saves it
    // just once.
    host.SaveDebugHttp = [&](bool on) { saved.push_back(on); };
    TFormSyncHelp help(host);
    help.show();
    EXPECT_TRUE(help.LinkViewLog->isVisible());
    EXPECT_TRUE(help.LinkClearLog->isVisible());
    EXPECT_FALSE(help.LinkConnection->isEnabled());
    EXPECT_TRUE(testsupport::clickOn(help.CheckDebug));
    EXPECT_EQ(saved, std::vector<bool>{true});
    // Clearing removes the log file itself, and both links go with it because there is nothing
    // left to view or clear.
    help.ClearLogClick();
    EXPECT_FALSE(help.LinkViewLog->isVisible());
    EXPECT_FALSE(help.LinkClearLog->isVisible());
    EXPECT_FALSE(QFileInfo::exists(host.LogFile));
}

TEST_F(SupportDialogsTest, SyncBugTextNeedsADescription) {
    WhenShown<TFormSyncBug>([this](TFormSyncBug& form) {
        // The memo is still empty, so OK must show the error and keep the form open. The second
        // OkClick, with text, closes it and gives GetSyncBugText its result.
        form.OkClick();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(Boxes.Shown, QStringList{"Error: You must enter something to describe the problem."});
        form.Memo->setPlainText("Album Trips lost two pictures");
        form.OkClick();
    });
    EXPECT_EQ(GetSyncBugText(), "Album Trips lost two pictures");
}

TEST_F(SupportDialogsTest, TermsExpandTheirTagsAndIAgreeGivesTrue) {
    WhenShown<TFormTermsOfService>([](TFormTermsOfService& form) {
        const QString text = form.Memo->toPlainText();
        // Tags are looked for in either case, so one left unexpanded is caught however it is
        // spelled.
        EXPECT_FALSE(text.contains("<Tag=", Qt::CaseInsensitive));
        EXPECT_TRUE(text.contains(BrandingRecord().WebSite));
        EXPECT_TRUE(text.contains("(" + BrandingRecord().ServerHost + ")"));
        EXPECT_TRUE(text.contains("\"Private\""));
        EXPECT_TRUE(testsupport::clickOn(form.BtnAgree));
    });
    EXPECT_TRUE(ShowTermsOfService());
    WhenShown<TFormTermsOfService>(
        [](TFormTermsOfService& form) { EXPECT_TRUE(testsupport::clickOn(form.BtnDisagree)); });
    EXPECT_FALSE(ShowTermsOfService());
}
