// The account wizard against the fake service, on a library in memory.
#include "online/FormAcctWizard.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "OnlineFixtures.h"
#include "dialogs/DialogFixtures.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using onlinetests::OnlineTest;
using onlinetests::PauseGate;

namespace {

using WizardAttrs = std::vector<std::pair<QString, QString>>;

// The extra attributes are appended and never replace a base one. Passing a key that is already in
// the list would write the attribute twice, which is not well-formed XML.
QByteArray StatusOk(const QString& userId, const WizardAttrs& extra = {}) {
    WizardAttrs attrs = {{"ServerMsg", "OK"}, {"Email", "ann@example.org"},
                         {"userid", userId},  {"fname", "Ann"},
                         {"lname", "Lee"},    {"usec", ScrambleTextWithDefaultKey("SEC")}};
    attrs.insert(attrs.end(), extra.begin(), extra.end());
    QString text = "<Status";
    for (const auto& [k, v] : attrs) {
        text += " " + k + "=\"" + v.toHtmlEscaped() + "\"";
    }
    return (text + "/>").toUtf8();
}

// Gives each test a fresh library with two pictures, a fake service and scripted message boxes.
// The wizard reaches the library through Host, so the tests can check Library directly after a
// page has done its work.
class FormAcctWizardTest : public OnlineTest {
protected:
    void SetUp() override {
        StartService();
        // The delay is static and outlives the test, so TearDown has to put the 100 back.
        TFormAcctWizard::StatusDelayMs = 0;
        Library.AddNewPic(TPict::CreateWithInit("/pics/a.jpg"), true);
        Library.AddNewPic(TPict::CreateWithInit("/pics/b.jpg"), true);
        // Host holds only a pointer. Library is declared before it and is therefore destroyed
        // after it.
        Host.Library = &Library;
    }
    void TearDown() override {
        TFormAcctWizard::StatusDelayMs = 100;
        OnlineTest::TearDown();
    }
    // Returns copies of the ids in list order, so a list taken before a wizard runs can be
    // compared with one taken after it.
    QStringList PictureIds() {
        QStringList ids;
        for (int i = 0; i < Library.GetPictList().Count(); ++i) {
            ids << Library.GetPictList().GetPict(i)->GetIdStr();
        }
        return ids;
    }

    static void FillNewAccount(TFormAcctWizard& wizard) {
        wizard.EditNewEmail->setText("ann@example.org");
        wizard.EditNewFirst->setText("Ann");
        wizard.EditNewLast->setText("Lee");
        wizard.EditNewPassword->setText("pw");
        wizard.EditNewConfirm->setText("pw");
    }

    dialogfixtures::ScriptedBoxes Boxes;
    TCvIndexFile Library;
    TAcctWizardHost Host;
};

} // namespace

TEST_F(FormAcctWizardTest, LinkingAnExistingAccountRenumbersOnlyALibraryThatHadOne) {
    Service->Reply("AcctStatusSec", StatusOk("{NEW}"));
    // The first pass has no account before linking and the second has "{OLD}". Both use the same
    // library, so the second overwrites the "{NEW}" that the first one left.
    for (const QString& before : {QString(), QStringLiteral("{OLD}")}) {
        Library.GetUser().UserId = before;
        const QStringList ids = PictureIds();
        TFormAcctWizard wizard(Host);
        wizard.DisplayUseExist();
        wizard.EditExistEmail->setText("ann@example.org");
        wizard.EditExistPassword->setText("pw");
        wizard.NextClick();
        EXPECT_EQ(wizard.CurrentPage(), "tsFinished");
        EXPECT_EQ(wizard.LabelFinishMsg->text(),
                  "Your Ambrelis account has been set.  You will now sync to: ann@example.org");
        EXPECT_EQ(Library.GetUser().UserId, "{NEW}");
        EXPECT_EQ(Library.GetUser().GetSecurityId(), "SEC");
        // The ids must differ exactly when there was an account before: unchanged for the blank
        // id, renumbered for "{OLD}".
        EXPECT_EQ(PictureIds() != ids, !before.isEmpty()) << before.toStdString();
    }
}

TEST_F(FormAcctWizardTest, CreatingAnAccountEndsOnTheStatusPageOrTheOrderText) {
    Service->Reply(
        "AddAcct",
        FakeStatus("OK", "", {{"UserId", "{CREATED}"}, {"UserSec", ScrambleTextWithDefaultKey("S1")}}));
    Service->Reply("AcctStatusSec", StatusOk("{CREATED}", {{"WebShare", "none"}}));
    // The true pass is the ordinary set-up, which ends on the status page. The false pass is the
    // one made for an order, which ends on the finish page.
    for (const bool normal : {true, false}) {
        // The first pass links the library to "{CREATED}". Clearing the id lets the second one
        // start at the intro page again, as for a library without an account.
        Library.GetUser().UserId.clear();
        TFormAcctWizard wizard(Host);
        wizard.SetupWizard(normal);
        ASSERT_EQ(wizard.CurrentPage(), "tsIntro");
        wizard.NextClick();
        ASSERT_EQ(wizard.CurrentPage(), "tsAddNew");
        FillNewAccount(wizard);
        wizard.NextClick();
        const FakeRequest post = Service->Requests("AddAcct").back();
        // The request has the "noeval" field only on the order path.
        EXPECT_EQ(post.FormKeys().contains("noeval"), !normal);
        EXPECT_EQ(Library.GetUser().UserId, "{CREATED}");
        if (normal) {
            EXPECT_EQ(wizard.CurrentPage(), "tsAcctStatus");
            EXPECT_EQ(wizard.LabelWebShare->text(), "To start sharing pictures, choose Buy or Evaluate.");
        } else {
            EXPECT_EQ(wizard.CurrentPage(), "tsFinished");
            EXPECT_EQ(wizard.LabelFinishMsg->text(), "To continue placing your order, press Finish");
            // The wizard is never shown in this test, so isVisible would be false for every label.
            // isHidden tells whether the label itself was hidden.
            EXPECT_TRUE(wizard.LabelFinishHint->isHidden());
        }
    }
    // The boxes collect what they would have shown, so an empty list means that neither pass
    // raised a message.
    EXPECT_TRUE(Boxes.Shown.isEmpty()) << Boxes.Shown.join('\n').toStdString();
}

TEST_F(FormAcctWizardTest, ClosingDuringATransactionClosesOnceItHasReturned) {
    // Shared with the server's thread, which may still leave the pause after the test body.
    const auto gate = std::make_shared<PauseGate>();
    Service->On("AddAcct", [gate](const FakeRequest&) {
        // Runs on the server's thread and holds the reply back until the gate opens, which keeps
        // the wizard in its transaction for as long as the test needs.
        gate->Pause();
        return FakeReply{
            200,
            FakeStatus("OK", "", {{"UserId", "{CREATED}"}, {"UserSec", ScrambleTextWithDefaultKey("S1")}})};
    });
    Service->Reply("AcctStatusSec", StatusOk("{CREATED}", {{"WebShare", "none"}}));
    // Opens the gate on every way out, including a failed ASSERT, so that the server's thread is
    // not left waiting. Opening it twice does no harm.
    const auto release = qScopeGuard([gate] { gate->Open(); });
    Library.GetUser().UserId.clear();
    TFormAcctWizard wizard(Host);
    wizard.SetupWizard(true);
    wizard.show();
    QTest::mouseClick(wizard.BtnNext, Qt::LeftButton);
    ASSERT_EQ(wizard.CurrentPage(), "tsAddNew");
    FillNewAccount(wizard);
    bool openWhenClosed = false;
    // The click on Next below does not return before the transaction has ended, so the closing has
    // to come from a timer that fires while the wizard waits for the reply.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (gate->Waiting()) {
            // Stopped first, so that the wizard is closed only once.
            poll.stop();
            wizard.close();
            // Read after close but before the gate opens: the wizard must still be there while its
            // request is under way. Only then may the reply come and the postponed close take
            // effect.
            openWhenClosed = wizard.isVisible();
            gate->Open();
        }
    });
    poll.start(5);
    QTest::mouseClick(wizard.BtnNext, Qt::LeftButton); // the request waits in the gate meanwhile
    EXPECT_TRUE(openWhenClosed);
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(Library.GetUser().UserId, "{CREATED}") << "the account made is kept";
}

TEST_F(FormAcctWizardTest, AnAccountWaitingForActivationOpensTheNotActivatedPage) {
    Library.GetUser().UserId = "{U}";
    Library.GetUser().EMailAddress = "ann@example.org";
    Library.GetUser().SetSecurityId("SEC");
    // Starts from the accepted reply and swaps its ServerMsg for the refusal's attributes, so the
    // account's other data stay in the reply.
    Service->Reply("AcctStatusSec",
                   StatusOk("{U}", {}).replace("ServerMsg=\"OK\"",
                                               "ServerMsg=\"Not activated\" ErrorCode=\"INACTIVE\" "
                                               "ServerURL=\"https://x/sync.dll/resendwelcomemessage\""));
    TFormAcctWizard wizard(Host);
    wizard.SetupWizard(true);
    // With an account in the library, SetupWizard asks for its status instead of opening the
    // intro. The page changes only when the answer has come, hence the wait.
    ASSERT_TRUE(testsupport::waitFor([&] { return wizard.CurrentPage() == "tsNotActivated"; }, 10000));
    wizard.RbNAChangeEmail->setChecked(true);
    wizard.NextClick();
    EXPECT_EQ(wizard.CurrentPage(), "tsModifyEmail");
    // Back returns to the page that led here, so the user can pick another choice.
    wizard.BackClick();
    EXPECT_EQ(wizard.CurrentPage(), "tsNotActivated");
}

TEST_F(FormAcctWizardTest, TheStatusPageShowsTheWebSharingSubscription) {
    struct Case {
        QString share, end, line;
        bool renew, eval, figures;
    };
    // An end date in 2099 is still to come and one in 2001 has passed, which selects the wording.
    // Buy or renew is offered until the share is paid, the evaluation only where there is no
    // share, and the space figures as soon as there is one.
    const Case cases[] = {
        {"none", "", "To start sharing pictures, choose Buy or Evaluate.", true, true, false},
        {"eval", "01/02/2099", "Evaluation (Purge date = 01/02/99)", true, false, true},
        {"eval", "01/02/2001", "Evaluation (Expired on 01/02/01)", true, false, true},
        {"paid", "01/02/2099", "Subscribed (Renewal date = 01/02/99)", false, false, true},
        {"paid", "01/02/2001", "Subscriber (Expired on 01/02/01)", false, false, true},
    };
    // The lines hold dates in the locale's short form, so the locale is fixed for the table. It
    // applies to the whole process and is set back to C at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Case& c : cases) {
        Service->Reply("AcctStatusSec", StatusOk("{U}", {{"WebShare", c.share},
                                                         {"ServerEndDate", c.end},
                                                         {"ServerPaidSpace", "104857600"},
                                                         {"ServerSpaceUsed", "52428800"}}));
        TFormAcctWizard wizard(Host);
        wizard.Acct.User.UserId = "{U}";
        wizard.Acct.User.SetSecurityId("SEC");
        // Fills Acct, from which the page is then built, so it has to come before
        // DisplayAcctStatusScn.
        ASSERT_TRUE(wizard.Acct.GetAccountStatus());
        wizard.DisplayAcctStatusScn();
        EXPECT_EQ(wizard.LabelWebShare->text(), c.line);
        EXPECT_EQ(!wizard.BtnRenew->isHidden(), c.renew) << c.line.toStdString();
        EXPECT_EQ(!wizard.BtnFreeEval->isHidden(), c.eval) << c.line.toStdString();
        EXPECT_EQ(!wizard.LabelSpace->isHidden(), c.figures) << c.line.toStdString();
        if (c.share == "paid") {
            // With 1048576 bytes to the MB, 52428800 is 50 and 104857600 is 100. The reply gives a
            // paid space but no trial space, so only the paid rows are compared.
            EXPECT_EQ(wizard.LabelSpace->text(), "50.00 MB of 100.00 MB");
        }
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(FormAcctWizardTest, AFailedChangeStaysOnItsPageWithTheServicesMessage) {
    Service->Reply("changeemail", FakeStatus("ERR", "Address in use"));
    TFormAcctWizard wizard(Host);
    wizard.Acct.User.UserId = "{U}";
    wizard.DisplayModifyEmail();
    wizard.EditModEmail->setText("new@example.org");
    wizard.EditModEmailConfirm->setText("new@example.org");
    wizard.NextClick();
    EXPECT_EQ(wizard.CurrentPage(), "tsModifyEmail");
    EXPECT_EQ(Boxes.Shown, QStringList{"Error: Error updating email: Address in use"});
    // The confirmation is not sent; it stays within the page.
    EXPECT_EQ(Service->Requests("changeemail").back().FormKeys(), (QStringList{"userid", "new_email"}));

    // WebServer still holds the address of the service now gone, so the second try fails to
    // connect. The page has kept its text, and Next can be pressed again without filling it in.
    Service.reset();
    // The list keeps growing otherwise, and the first error would still be in it.
    Boxes.Shown.clear();
    wizard.NextClick();
    EXPECT_EQ(
        Boxes.Shown,
        QStringList{"Error: Error updating email: Unable to communicate with Corvane.  Try again later."});
}
