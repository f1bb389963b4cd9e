// The online commands in the program started by its start-up routine, against the fake service
// over TLS: Account Settings creates an account and links the library, Account Status shows it,
// and Send Error Log uploads the error log.
#include "Library/Utils/core/streams/Compression.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "ProgramFeatures.h"
#include "StartedProgram.h"
#include "dialogs/DialogFixtures.h"
#include "main/frame/MainActions.h"
#include "online/AccountDialogs.h"
#include "online/FormAcctWizard.h"
#include "online/OnlineProgramFixture.h"
#include "online/SupportDialogs.h"
#include "platform/http/HttpSessionHandle.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "common/FakeOnlineService.h"
#include "common/PersonClick.h"

using dialogfixtures::WhenShown;

namespace {

// Removes the waits before the status request and the log upload, and runs the commands through
// the main window's actions, as a user would.
class OnlineProgramTest : public OnlineProgramFixture {
protected:
    void SetUp() override {
        OnlineProgramFixture::SetUp();
        // Both delays are static and would carry over into later tests, so TearDown restores 2000
        // and 50.
        TFormAcctStatus::StatusDelayMs = 0;
        TFormSendDebug::SendDelayMs = 0;
    }
    void TearDown() override {
        TFormAcctStatus::StatusDelayMs = 2000;
        TFormSendDebug::SendDelayMs = 50;
        OnlineProgramFixture::TearDown();
    }
    // The enabled states are refreshed first, because a command may have become available since
    // the last update. A failed ASSERT leaves only this helper: the action is not triggered, but
    // the calling test goes on.
    void Trigger(TFormMainFrm& frm, const char* action) {
        frm.MainActions->UpdateActions();
        QAction* a = frm.MainActions->Action(action);
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }
};

} // namespace

TEST_F(OnlineProgramTest, AccountSettingsCreatesAnAccountAndStatusAndErrorLogFollow) {
    // The id and security id here are the same as in the status reply below, so the status answers
    // for the account just created.
    Service->Reply("AddAcct", FakeStatus("OK", "",
                                         {{"UserId", "{C0FFEE00-0000-4000-8000-000000000001}"},
                                          {"UserSec", ScrambleTextWithDefaultKey("SEC-1")}}));
    Service->On("AcctStatusSec", [](const FakeRequest&) {
        return FakeReply{200, FakeStatus("OK", "",
                                         {{"ServerMsg", "OK"},
                                          {"Email", "ann@example.org"},
                                          {"userid", "{C0FFEE00-0000-4000-8000-000000000001}"},
                                          {"fname", "Ann"},
                                          {"lname", "Lee"},
                                          {"usec", ScrambleTextWithDefaultKey("SEC-1")},
                                          {"WebShare", "eval"},
                                          {"ServerEndDate", "12/31/2099"},
                                          {"ServerTrialSpace", "1073741824"},
                                          {"ServerSpaceUsed", "268435456"},
                                          {"ServerBwidthAvail", "2147483648"},
                                          {"ServerBwidthUsed", "0"}})};
    });
    BuildLibraryWith();
    // Written before Start, so that the program finds the fake service's address when it reads its
    // settings.
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "WebServer", Service->Host());
    TFormMainFrm& frm = Start();

    QString statusLine, spaceText;
    // Registered before the action is triggered, because the wizard runs inside Trigger. The texts
    // are copied out for the checks that follow once it has closed.
    WhenShown<TFormAcctWizard>([&](TFormAcctWizard& wizard) {
        EXPECT_EQ(wizard.CurrentPage(), "tsIntro");
        wizard.NextClick();
        wizard.EditNewEmail->setText("ann@example.org");
        wizard.EditNewFirst->setText("Ann");
        wizard.EditNewLast->setText("Lee");
        wizard.EditNewPassword->setText("secret pw");
        wizard.EditNewConfirm->setText("secret pw");
        // This one press creates the account and then asks for its status, so the status page is
        // already open when it returns.
        wizard.NextClick();
        EXPECT_EQ(wizard.CurrentPage(), "tsAcctStatus");
        statusLine = wizard.LabelWebShare->text();
        spaceText = wizard.LabelSpace->text();
    });
    Trigger(frm, "ActionDisplayWebSettings");
    // The date is formatted with the locale's own settings instead of being written out, so the
    // check holds whatever date separator is in use.
    EXPECT_EQ(statusLine, "Evaluation (Purge date = " +
                              FormatDateTime("mm/dd/yy", EncodeDate(2099, 12, 31), LocaleFormatSettings()) +
                              ")");
    // An evaluation is measured against the trial space: 268435456 / 1048576 = 256 and 1073741824
    // / 1048576 = 1024. The total stays in MB.
    EXPECT_EQ(spaceText, "256.00 MB of 1024.00 MB");
    // A reference into the open library, so the checks show what the wizard stored there and not
    // what it displayed.
    const TCvUser& user = FormAlbumView->IndexFile()->GetUser();
    EXPECT_EQ(user.UserId, "{C0FFEE00-0000-4000-8000-000000000001}");
    EXPECT_EQ(user.EMailAddress, "ann@example.org");
    EXPECT_EQ(user.GetSecurityId(), "SEC-1");
    const FakeRequest created = Service->Requests("AddAcct").back();
    EXPECT_EQ(created.FormKeys(), (QStringList{"fname", "lname", "email", "password"}));
    EXPECT_EQ(UnscrambleTextWithDefaultKey(created.Field("password")), "secret pw");

    QString page;
    WhenShown<TFormAcctStatus>([&](TFormAcctStatus& status) {
        // The result of the wait is not looked at: after a timeout the page is still tsGetting,
        // and the comparison with "tsOk" fails.
        testsupport::waitFor([&] { return status.Pages->currentWidget() != status.tsGetting; }, 20000);
        page = status.Pages->currentWidget()->objectName();
    });
    Trigger(frm, "ActionAccountStatus");
    EXPECT_EQ(page, "tsOk");
    // The library kept the credentials from the creation, so the request goes by id and security
    // id and not by password.
    EXPECT_EQ(Service->Requests("AcctStatusSec").back().QueryKeys(), (QStringList{"userid", "usec"}));

    // The log's folder comes with the program's first entry; this test writes the entry itself.
    QDir().mkpath(QFileInfo(LogFileName).absolutePath());
    // Appending keeps entries the program may have written already. The file is then read back
    // whole, so the comparison covers those too.
    QFile log(LogFileName);
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write("An error worth reporting\r\n");
    log.close();
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logBytes = log.readAll();
    log.close();
    Trigger(frm, "ActionSendLog");
    // The upload may still be running when Trigger returns, so the test waits for the request to
    // arrive.
    ASSERT_TRUE(testsupport::waitFor([&] { return !Service->Requests("logbugc").empty(); }, 20000));
    FakeRequest sent;
    // Requests other than the upload may reach the same address. Only a POST counts, and the last
    // one is kept.
    for (const FakeRequest& r : Service->Requests("logbugc")) {
        if (r.Method == "POST") {
            sent = r;
        }
    }
    EXPECT_EQ(sent.Param("type"), "ErrLog");
    EXPECT_EQ(sent.Param("userid"), user.UserId);
    QBuffer in;
    // QBuffer accepts setData only while it is closed, so the data go in before open.
    in.setData(sent.Files["uploadFile1"]);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    DecompressStream(in, out);
    // The log is sent compressed; unpacked, it must match the file byte for byte.
    EXPECT_EQ(out.data(), logBytes);
}

TEST_F(OnlineProgramTest, TheTermsAreAskedOnceAndSyncHelpSwitchesTheHttpLog) {
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    WhenShown<TFormTermsOfService>(
        [](TFormTermsOfService& form) { EXPECT_TRUE(testsupport::clickOn(form.BtnAgree)); });
    EXPECT_TRUE(frm.Commands.UserAgreedToTerms());
    EXPECT_EQ(AmPrefs->AgreedTerms, "Y");
    // Agreed once: no dialog the second time (WhenShown would report a missing one).
    EXPECT_TRUE(frm.Commands.UserAgreedToTerms());

    // The click below toggles the box, so the test is only meaningful if the HTTP log is off to
    // begin with.
    ASSERT_FALSE(AmPrefs->DebugHttp);
    bool connectionSetup = false;
    WhenShown<TFormSyncHelp>([&](TFormSyncHelp& help) {
        // Read while the dialog is open and checked after Trigger has returned.
        connectionSetup = help.LinkConnection->isEnabled();
        EXPECT_TRUE(testsupport::clickOn(help.CheckDebug));
    });
    Trigger(frm, "ActionSyncHelp");
    EXPECT_TRUE(connectionSetup);
    EXPECT_TRUE(AmPrefs->DebugHttp);
}
