// Screenshots of the account wizard's pages, the account status, the password prompt and the
// support dialogs, taken under Xvfb.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/AmPrefs.h"
#include "common/Photograph.h"
#include "common/TestSupport.h"
#include "online/AccountDialogs.h"
#include "online/FormAcctWizard.h"
#include "online/FormVersionCheck.h"
#include "online/SupportDialogs.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <array>

namespace {

// The test below picks names by index, so the order must stay as it is; a new picture goes at the
// end and raises the count. Indexes 10 and 11 are used earlier in the test than their place
// suggests.
constexpr std::array<const char*, 12> kShots = {
    "online-wizard-intro.png",
    "online-wizard-new-account.png",
    "online-wizard-status.png",
    "online-account-status-ok.png",
    "online-account-status-error.png",
    "online-password-mismatch.png",
    "online-debug-upload.png",
    "online-sync-problem.png",
    "online-sync-help.png",
    "online-terms.png",
    "online-wizard-error.png",
    "online-update-offer.png",
};

} // namespace

TEST(OnlineScreenshotsTest, PhotographsWhenRunUnderXvfb) {
    // An ordinary run skips this test. OnlineWindowsUnderXvfb starts it with the folder for the
    // pictures set.
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by OnlineWindowsUnderXvfb";
    }
    // Fixes the date format, so the pictures do not depend on the machine's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TPictureModule module;
    TAmPrefsModule prefs;
    TCvIndexFile library;
    TAcctWizardHost host;
    host.Library = &library;

    TFormAcctWizard intro(host);
    intro.SetupWizard(true);
    testsupport::photograph(intro, kShots[0]);

    TFormAcctWizard wizard(host);
    // Opens the page directly instead of going through the intro, and the heading panel is then
    // shown by hand.
    wizard.DisplayAddNew(true);
    wizard.PanelHeading->show();
    wizard.EditNewEmail->setText("ann.lee@example.org");
    wizard.EditNewFirst->setText("Ann");
    wizard.EditNewLast->setText("Lee");
    wizard.EditNewPassword->setText("secret");
    wizard.EditNewConfirm->setText("secret");
    testsupport::photograph(wizard, kShots[1]);

    // Filled in by hand, so no service is needed. The same data serve the wizard's status page and
    // the status dialog: 256 MB of 1024 MB for space, 512 MB of 2048 MB for bandwidth.
    TAcctInfo info;
    info.Valid = true;
    info.User.FirstName = "Ann";
    info.User.LastName = "Lee";
    info.User.EMailAddress = "ann.lee@example.org";
    info.WebShare = TAcctInfo::TWebShare::Eval;
    info.EndDate = EncodeDate(2099, 12, 31);
    info.TrialSpace = 1073741824;
    info.SpaceUsed = 268435456;
    info.BandwidthAvail = 2147483648;
    info.BandwidthUsed = 536870912;
    // Has to come before the page is displayed, as the page takes its texts from Acct.
    wizard.Acct.Assign(info);
    wizard.DisplayAcctStatusScn();
    testsupport::photograph(wizard, kShots[2]);

    // Reuses the wizard and replaces its status page, which has to be photographed by then.
    wizard.DisplayError(
        "Unable to retrieve account status. \r\nVerify your connection to the Internet and try "
        "again later.",
        "Contact support", "https://example.org/support");
    testsupport::photograph(wizard, kShots[10]);

    TFormVersionCheck update("{U}", "7.0.0.0");
    update.show();
    // The answer to the version check is passed in as text, in the service's own tagged form.
    update.ShowCheckResult(
        "<UPGRADE><URL=https://updates.example.org/AM_Update.cmp><COMPRESSED><MSG>"
        "Version 7.1 is available.\n\nFaster imports, and device sync for network folders.");
    testsupport::photograph(update, kShots[11]);

    TFormAcctStatus ok;
    ok.ShowFilled(info);
    testsupport::photograph(ok, kShots[3]);

    // Valid is not set here, unlike in the data above, and the dialog shows the message and the
    // link caption instead of the figures.
    TAcctInfo failed;
    failed.ServerMsg = "Your evaluation period has ended.";
    failed.ServerURLCaption = "Renew now";
    TFormAcctStatus error;
    error.ShowFilled(failed);
    testsupport::photograph(error, kShots[4]);

    TFormPasswordMismatch password("ann.lee@example.org");
    testsupport::photograph(password, kShots[5]);

    // Ten minutes, set before the dialog is made, so that no upload starts while the picture is
    // taken.
    TFormSendDebug::SendDelayMs = 600000;
    TFormSendDebug debug("Sending log file...", "{U}", "B1", QString(), "ErrLog", false);
    testsupport::photograph(debug, kShots[6]);

    TFormSyncBug bug;
    bug.Memo->setPlainText("The album \"Trips 2025\" lost two pictures after the last sync.");
    testsupport::photograph(bug, kShots[7]);

    QTemporaryDir dir;
    TSyncHelpHost helpHost;
    helpHost.LogFile = dir.path() + "/http.log";
    // The log is written and closed before the help dialog is built, so the dialog finds a file
    // with content.
    QFile log(helpHost.LogFile);
    log.open(QIODevice::WriteOnly);
    log.write("GET /x\r\n");
    log.close();
    helpHost.ConnectionSetup = [] {};
    helpHost.DebugHttp = true;
    TFormSyncHelp help(helpHost);
    testsupport::photograph(help, kShots[8]);

    TFormTermsOfService terms;
    testsupport::photograph(terms, kShots[9]);
    QLocale::setDefault(QLocale::c());
}

// The string has to match the suite and name of the test above and must follow if either is
// renamed. The list of names is passed along as the pictures to expect.
TEST(OnlineScreenshotsTest, OnlineWindowsUnderXvfb) {
    testsupport::photographUnderXvfb("OnlineScreenshotsTest.PhotographsWhenRunUnderXvfb", kShots);
}
