// Photographs of the send wizard's pages, "Setup E-Mail" and "SMTP Server Information", taken
// under Xvfb: the test runs this program again under xvfb-run with only the photographing test.
#include "EmailWizardFixture.h"
#include "common/PersonClick.h"
#include "common/Photograph.h"
#include "common/TestSupport.h"
#include "print/email/FormEditSMTP.h"
#include "print/email/FormEmailSetup.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStandardPaths>

namespace {

// Puts the wizard, and then the two account dialogs, into one state after another and saves a
// picture of each under a name from kShots. The photographing test picks the names by index, so
// the array and those indexes must change together. It works only when AMBRELIS_SHOTS_DIR is set;
// the second test starts it by its full test name under xvfb-run and passes the same kShots along.
const char* const kShots[] = {
    "email-wizard-no-selection.png", "email-wizard-size.png",     "email-wizard-method.png",
    "email-wizard-message.png",      "email-wizard-progress.png", "email-wizard-sent.png",
    "email-wizard-error.png",        "email-setup.png",           "email-smtp-server.png"};

class EmailScreenshotsTest : public emailtest::WizardTest {};

TEST_F(EmailScreenshotsTest, PhotographsWhenAFolderIsNamed) {
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by EmailWindowsUnderXvfb";
    }
    AddAccount("smtp.example.org:587", true);
    AddAccount("smtps://mail.example.com", false);
    AddRecordingTool();
    AmPrefs->EmailDefaultMethod = 0;
    const QStringList files = {Jpeg("one/beach.jpg", 1600, 1000), Jpeg("two/beach.jpg", 800, 1200),
                               Jpeg("one/harbour.jpg", 1200, 900)};

    // Each Open replaces the fixture's wizard and destroys the previous one, so a reference from
    // an earlier call must not be used after the next.
    TFormSendEMail& none = Open({});
    testsupport::photograph(none, kShots[0]);

    // A photograph hides its window: the wizard is shown again before its next page is clicked.
    TFormSendEMail& w = Open(files);
    testsupport::photograph(w, kShots[1]);
    w.show();
    ToMethodPage(2);
    w.RbSMTP->setChecked(true);
    testsupport::photograph(w, kShots[2]);
    w.show();
    // The first account requires a login and has no stored password, so one is typed before
    // leaving the page.
    w.EdtPassword->setText("secret");
    EXPECT_TRUE(testsupport::clickOn(w.BtnNext));
    w.EdtTo->setText("Ann <ann@example.org>; bob@example.net");
    w.EdtSubject->setText("Pictures from the harbour");
    w.MemoMessage->setPlainText("Here are the pictures from Saturday.");
    testsupport::photograph(w, kShots[3]);

    TFormSendEMail& tool = Open(files);
    ToMethodPage(2);
    tool.RbTool->setChecked(true);
    tool.CbTool->setCurrentIndex(0);
    // The whole sending runs inside the click on Next, so the progress page can only be caught
    // from a signal. Value 2 of three pictures shows the bar partly filled.
    QObject::connect(tool.ProgressBar1, &QProgressBar::valueChanged, &tool, [&](int value) {
        if (value == 2) {
            testsupport::photograph(tool, kShots[4]);
        }
    });
    EXPECT_TRUE(testsupport::clickOn(tool.BtnNext));

    TFormSendEMail& client = Open(files);
    ToMethodPage(2);
    client.RbClient->setChecked(true);
    EXPECT_TRUE(testsupport::clickOn(client.BtnNext));
    testsupport::photograph(client, kShots[5]);

    // Status 3 goes to xdg-email alone. The xdg-mime query still succeeds, so the mail program can
    // be chosen and then fails.
    UseMailHandler(true, 3);
    TFormSendEMail& failing = Open(files);
    ToMethodPage(2);
    failing.RbClient->setChecked(true);
    EXPECT_TRUE(testsupport::clickOn(failing.BtnNext));
    testsupport::photograph(failing, kShots[6]);

    TFormEmailSetup setup(nullptr);
    testsupport::photograph(setup, kShots[7]);
    TFormEditSMTP edit;
    edit.LoadFrom(*EMailInfo().GetSMTPServer(0));
    edit.EdtPassword->setText("secret");
    testsupport::photograph(edit, kShots[8]);
}

TEST(EmailScreenshots, EmailWindowsUnderXvfb) {
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty()) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    testsupport::photographUnderXvfb("EmailScreenshotsTest.PhotographsWhenAFolderIsNamed", kShots);
}

} // namespace
