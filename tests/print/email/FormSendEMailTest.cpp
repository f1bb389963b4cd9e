// The e-mail wizard: its copies (sizes, names, formats), its checks, the remembered and forced
// choices, cancelling, and each way of sending: the mail program, an external tool, and an SMTP
// account on a local server.
#include "EmailWizardFixture.h"
#include "common/PersonClick.h"
#include "platform/mail/FakeSmtpServer.h"
#include "print/email/FormEditSMTP.h"
#include "print/email/FormEmailSetup.h"

#include <QCheckBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>

namespace {

using emailtest::WizardTest;

// Runs the wizard from its first page to its last for each way of sending and checks what reached
// the other side: the arguments the recording tool wrote, the recorded xdg-email calls, or the
// messages a local SMTP server received. Sending takes place inside the click on Next, so the
// result page can be checked right after it, while cancelling has to come from a signal or a
// timer. The copies in the mail folder are checked as well: they stay after a successful hand-over
// to a program, and go after an SMTP sending or a cancelled one.
QSize SizeOf(const QString& file) {
    return QImageReader(file).size();
}

// A file that cannot be opened reads as empty.
QByteArray Read(const QString& file) {
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class FormSendEMailTest : public WizardTest {};

TEST_F(FormSendEMailTest, CopiesAreShrunkConvertedAndNamedAsTheSizeSays) {
    AddRecordingTool();
    if (AmPrefs) {
        AmPrefs->EmailCompress = 40;
    }
    // The order matters: file i is compared with copy i and with argument i of the tool. The list
    // holds two files of the same name, a picture already under the limit, a format that has to be
    // converted, a file that is no picture, and a name with a quote, a comma and a percent sign.
    const QStringList files = {Jpeg("one/a.jpg", 2000, 1000),
                               Jpeg("two/a.jpg", 300, 200),
                               Jpeg("one/small.jpg", 100, 50, 100),
                               Jpeg("one/scan.tif", 900, 600),
                               Bytes("one/clip.mp4", "not really a movie"),
                               Jpeg("one/o'dd, 50%.jpg", 60, 60)};
    struct Expected {
        QString name;
        QSize size; // empty: the original's bytes
    };
    struct Case {
        int sizeIndex;
        std::vector<Expected> copies;
    };
    // Size index 2 limits the longer side to 640: 2000 x 1000 becomes 640 x 320, and 900 x 600
    // becomes 640 x 427, rounded from 426.67. Smaller pictures keep their size but are still
    // written anew, and the TIFF turns into a JPEG. Index 0 copies the bytes unchanged, so
    // scan.tif keeps its ending. Names are made unique and cleaned either way: the second a.jpg
    // becomes a_01.jpg.
    const Case cases[] = {
        {2,
         {{"a.jpg", {640, 320}},
          {"a_01.jpg", {300, 200}},
          {"small.jpg", {100, 50}},
          {"scan.jpg", {640, 427}},
          {"clip.mp4", {}},
          {"o_dd_ 50_.jpg", {60, 60}}}},
        {0,
         {{"a.jpg", {}},
          {"a_01.jpg", {}},
          {"small.jpg", {}},
          {"scan.tif", {}},
          {"clip.mp4", {}},
          {"o_dd_ 50_.jpg", {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeIndex);
        TFormSendEMail& w = Open(files);
        ToMethodPage(c.sizeIndex);
        w.RbTool->setChecked(true);
        w.CbTool->setCurrentIndex(0);
        EXPECT_TRUE(testsupport::clickOn(w.BtnNext));
        ASSERT_EQ(w.CurrentPage(), "pgSentOk") << w.LblErrorText->text().toStdString();
        // The script overwrites its output on each run, so these are the arguments of this round
        // only. With one argument to a line, a name containing a space still counts as one.
        const QStringList args = ToolArgs();
        ASSERT_EQ(args.size(), int(c.copies.size()));
        // The copies of the last attempt are gone; this attempt's stay for the tool.
        EXPECT_EQ(CopyNames().size(), int(c.copies.size()));
        for (size_t i = 0; i < c.copies.size(); ++i) {
            const Expected& e = c.copies[i];
            // The folder name ends with a slash, so the file name is simply appended.
            EXPECT_EQ(args[int(i)], GetEmailTempFolder() + e.name);
            if (e.size.isEmpty()) {
                EXPECT_EQ(Read(args[int(i)]), Read(files[int(i)])) << e.name.toStdString();
            } else {
                EXPECT_EQ(SizeOf(args[int(i)]), e.size) << e.name.toStdString();
                EXPECT_EQ(QImageReader(args[int(i)]).format(), "jpeg");
                EXPECT_NE(Read(args[int(i)]), Read(files[int(i)])) << "re-encoded: " << e.name.toStdString();
            }
        }
    }
    // The copies' folder and the one above it are both checked: the group may not read them, and
    // others may neither read nor enter them.
    for (const QString& folder :
         {GetEmailTempFolder(), QFileInfo(GetEmailTempFolder() + "..").canonicalFilePath()}) {
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::ExeOther),
                  0)
            << folder.toStdString();
    }
}

TEST_F(FormSendEMailTest, CustomSizeMustBeAnIntegerFrom10To10000) {
    const QString file = Jpeg("a.jpg", 40, 40);
    // 9 and 10001 lie just outside the range, 10 and 10000 are its ends. Blanks around a number
    // are trimmed away.
    const std::pair<const char*, bool> cases[] = {{"9", false},  {"10001", false}, {"ten", false},
                                                  {"", false},   {" 10 ", true},   {"10000", true},
                                                  {"-20", false}};
    for (const auto& [text, ok] : cases) {
        Boxes.Shown.clear();
        TFormSendEMail& w = Open({file});
        // Index 5 is the entry that takes its limit from the text field. A refused text keeps the
        // wizard on its first page.
        ToMethodPage(5, text);
        EXPECT_EQ(w.CurrentPage(), ok ? "pgSendMethod" : "pgThumbnails") << text;
        EXPECT_EQ(Boxes.Shown.size(), ok ? 0 : 1) << text;
        if (!ok) {
            EXPECT_EQ(Boxes.Shown[0],
                      "Error: You must use a valid integer between 10 and 10000 for the maximum dimensions.");
        } else {
            EXPECT_EQ(w.GetMaxSize(), QString(text).trimmed().toInt());
        }
    }
}

TEST_F(FormSendEMailTest, WithoutAMailtoHandlerSmtpIsChosenAndTheClientListSaysSo) {
    AddAccount("smtp.x.org", false);
    const QString file = Jpeg("a.jpg", 40, 40);
    AmPrefs->EmailDefaultMethod = 0;
    TFormSendEMail& with = Open({file});
    EXPECT_TRUE(with.RbClient->isChecked());
    // The handler query answers "recorder.desktop"; the list shows it without the ending.
    EXPECT_EQ(with.CbClient->currentText(), "(Default) recorder");

    // Has to come before Open, as the new wizard asks for the handler. The remembered method is
    // still 0, the mail program, so choosing SMTP here shows that a missing handler overrides the
    // preference.
    UseMailHandler(false);
    TFormSendEMail& without = Open({file});
    EXPECT_TRUE(without.RbSMTP->isChecked());
    EXPECT_FALSE(without.RbClient->isEnabled());
    EXPECT_EQ(without.CbClient->currentText(), "<No mail client available>");
    EXPECT_EQ(without.CbSMTP->currentText(), "Sam  (sam@example.org)");
}

TEST_F(FormSendEMailTest, ThePasswordFieldShowsOnlyForALoginWithoutAStoredPassword) {
    // AddAccount gives all three the same name and address, so their entries in the list read
    // alike and the test picks them by index.
    AddAccount("stored", true, "pw");
    AddAccount("ask", true);
    AddAccount("open", false);
    AmPrefs->EmailDefaultMethod = 1;
    TFormSendEMail& w = Open({Jpeg("a.jpg", 40, 40)});
    ToMethodPage(2);
    // Account 0 has its password stored and account 2 needs no login; only account 1 has something
    // to ask for.
    for (const auto& [index, shown] : {std::pair{0, false}, std::pair{1, true}, std::pair{2, false}}) {
        w.CbSMTP->setCurrentIndex(index);
        EXPECT_EQ(w.EdtPassword->isVisible(), shown) << index;
        EXPECT_EQ(w.ChkRememberPassword->isVisible(), shown) << index;
    }
    // A remembered password is kept for the rest of the run.
    w.CbSMTP->setCurrentIndex(1);
    w.EdtPassword->setText("typed");
    w.ChkRememberPassword->setChecked(true);
    EXPECT_TRUE(testsupport::clickOn(w.BtnNext));
    EXPECT_EQ(w.CurrentPage(), "pgEmailMsg");
    // The password and the choices are stored on leaving the method page, before anything has been
    // sent.
    EXPECT_EQ(EMailInfo().GetSMTPServer(1)->Password, "typed");
    EXPECT_EQ(AmPrefs->EmailSMTPName, "Sam  (sam@example.org)");
    EXPECT_EQ(AmPrefs->EmailDefaultMethod, 1);
}

TEST_F(FormSendEMailTest, ChoicesAreRememberedForTheNextWizard) {
    AddRecordingTool();
    const QString file = Jpeg("a.jpg", 40, 40);
    TFormSendEMail& first = Open({file});
    ToMethodPage(5, "123");
    first.RbTool->setChecked(true);
    first.CbTool->setCurrentIndex(0);
    EXPECT_TRUE(testsupport::clickOn(first.BtnNext));
    ASSERT_EQ(first.CurrentPage(), "pgSentOk");

    // Open replaces the first wizard, so what this one shows can only come from state kept outside
    // the window.
    TFormSendEMail& next = Open({file});
    EXPECT_EQ(next.CbSize->currentIndex(), 5);
    EXPECT_EQ(next.EdtMaxDim->text(), "123");
    EXPECT_TRUE(next.EdtMaxDim->isVisible());
    EXPECT_TRUE(next.RbTool->isChecked());
    EXPECT_EQ(next.CbTool->currentIndex(), 0);
}

TEST_F(FormSendEMailTest, SetupAddsAnAccountThatTheListOffersAtOnce) {
    TFormSendEMail& w = Open({Jpeg("a.jpg", 40, 40)});
    ToMethodPage(2);
    w.RbSMTP->setChecked(true);
    EXPECT_EQ(w.CbSMTP->count(), 0);
    // The click on Setup returns only when the dialog has closed, so its answer is prepared first.
    // The same holds one level down: the setup dialog's answer prepares the edit dialog's before
    // it clicks Add.
    dialogfixtures::WhenShown<TFormEmailSetup>([](TFormEmailSetup& setup) {
        dialogfixtures::WhenShown<TFormEditSMTP>([](TFormEditSMTP& edit) {
            edit.EdtFullName->setText("New");
            edit.EdtEmail->setText("new@x.org");
            edit.EdtSMTPServer->setText("smtp.x.org");
            EXPECT_TRUE(testsupport::clickOn(edit.BtnOk));
        });
        EXPECT_TRUE(testsupport::clickOn(setup.BtnAdd));
        // Add changes only the dialog's copy; OK is what brings the account into EMailInfo() and
        // so into the wizard's list.
        EXPECT_TRUE(testsupport::clickOn(setup.BtnOk));
    });
    EXPECT_TRUE(testsupport::clickOn(w.BtnSetup));
    ASSERT_EQ(EMailInfo().GetCount(), 1);
    EXPECT_EQ(w.CbSMTP->currentText(), "New  (new@x.org)");
    EXPECT_TRUE(w.RbSMTP->isChecked());
    EXPECT_TRUE(testsupport::clickOn(w.BtnNext));
    EXPECT_EQ(w.CurrentPage(), "pgEmailMsg");
}

TEST_F(FormSendEMailTest, CancelWhileResizingStopsBeforeTheNextPicture) {
    AddRecordingTool();
    TFormSendEMail& w = Open({Jpeg("a.jpg", 400, 400), Jpeg("b.jpg", 400, 400), Jpeg("c.jpg", 400, 400)});
    ToMethodPage(1);
    w.RbTool->setChecked(true);
    w.CbTool->setCurrentIndex(0);
    // The click on Next does not return until the sending is over, so the cancel is issued from
    // the progress signal, after the first of three pictures.
    QObject::connect(w.ProgressBar1, &QProgressBar::valueChanged, &w, [&](int value) {
        if (value == 1) {
            EXPECT_EQ(w.BtnClose->text(), "Cancel");
            // The window's close box cancels as the button does, and the wizard stays.
            w.close();
        }
    });
    EXPECT_TRUE(testsupport::clickOn(w.BtnNext));
    EXPECT_EQ(w.CurrentPage(), "pgSentError");
    EXPECT_EQ(w.LblErrorText->text(), "User cancelled operation");
    // The tool was never started, so its output file does not exist and reads as no arguments. The
    // copy already made is removed too.
    EXPECT_TRUE(ToolArgs().isEmpty());
    EXPECT_TRUE(CopyNames().isEmpty());
    EXPECT_EQ(w.BtnClose->text(), "Finish");
    EXPECT_TRUE(w.isVisible());
}

TEST_F(FormSendEMailTest, TheMailProgramGetsEveryCopyAndTheCopiesStayForIt) {
    const QStringList files = {Jpeg("one/a.jpg", 50, 50), Jpeg("two/a.jpg", 50, 50)};
    TFormSendEMail& w = Open(files);
    ToMethodPage(0);
    ASSERT_TRUE(w.RbClient->isChecked());
    EXPECT_TRUE(testsupport::clickOn(w.BtnNext));
    ASSERT_EQ(w.CurrentPage(), "pgSentOk");
    const QString folder = GetEmailTempFolder();
    ASSERT_EQ(Sent.size(), 1);
    // Each copy gets an --attach of its own, in the order of the pictures, and no recipient or
    // subject is passed: those are left to the mail program.
    EXPECT_EQ(Sent[0], QStringList({"--attach", folder + "a.jpg", "--attach", folder + "a_01.jpg"}));
    EXPECT_EQ(CopyNames(), QStringList({"a.jpg", "a_01.jpg"}));

    // Only xdg-email ends with status 3, so the mail program is still offered and the failure
    // comes at the sending. The error text must end with what the command printed as its error.
    UseMailHandler(true, 3);
    TFormSendEMail& failing = Open(files);
    ToMethodPage(0);
    EXPECT_TRUE(testsupport::clickOn(failing.BtnNext));
    ASSERT_EQ(failing.CurrentPage(), "pgSentError");
    EXPECT_TRUE(failing.LblErrorText->text().startsWith("Unable to send using mail client: "));
    EXPECT_TRUE(failing.LblErrorText->text().endsWith("xdg-email: no method available"));
    // The mail program's path has no message page, so Back leads straight to the choice of method.
    EXPECT_TRUE(testsupport::clickOn(failing.BtnBack));
    EXPECT_EQ(failing.CurrentPage(), "pgSendMethod");
}

TEST_F(FormSendEMailTest, AToolThatCannotStartEndsOnTheErrorPage) {
    TPictureTool tool;
    tool.Name = "Gone";
    // No such file is created in the test's folder, so the start itself fails, before there is an
    // exit status to look at.
    tool.Program = Dir.filePath("no-such-program");
    ProgramTools().Add(tool);
    TFormSendEMail& w = Open({Jpeg("a.jpg", 50, 50)});
    ToMethodPage(0);
    w.RbTool->setChecked(true);
    w.CbTool->setCurrentIndex(0);
    EXPECT_TRUE(testsupport::clickOn(w.BtnNext));
    ASSERT_EQ(w.CurrentPage(), "pgSentError");
    EXPECT_TRUE(w.LblErrorText->text().startsWith("Unable to run: " + tool.Program))
        << w.LblErrorText->text().toStdString();
    EXPECT_EQ(w.BtnClose->text(), "Finish");
}

TEST_F(FormSendEMailTest, ABrokenPictureStopsTheSendingWithItsError) {
    AddRecordingTool();
    TFormSendEMail& w = Open({Jpeg("a.jpg", 50, 50), Bytes("broken.jpg", "not a picture")});
    // A size is chosen so that the broken file has to be decoded; the good picture before it must
    // not be sent on its own.
    ToMethodPage(2);
    w.RbTool->setChecked(true);
    w.CbTool->setCurrentIndex(0);
    EXPECT_TRUE(testsupport::clickOn(w.BtnNext));
    // This failure is reported in a message box. The tool has not run, and the button reads Finish
    // again, so the wizard can be closed.
    ASSERT_EQ(Boxes.Shown.size(), 1);
    EXPECT_TRUE(Boxes.Shown[0].startsWith("Error: Error sending email: ")) << Boxes.Shown[0].toStdString();
    EXPECT_TRUE(ToolArgs().isEmpty());
    EXPECT_EQ(w.BtnClose->text(), "Finish");
    EXPECT_TRUE(testsupport::clickOn(w.BtnClose));
    EXPECT_FALSE(w.isVisible());
}

// Sets up for sending to a local server: the client accepts the test certificates' authority, and
// no mail program is present, so the wizard starts on SMTP. The certificates are made once and
// shared by the suite's tests, while each test starts its own server and adds the matching
// account.
class WizardSmtpTest : public WizardTest {
protected:
    static void SetUpTestSuite() { Certs = new mailtest::TestCertificates(CertDir.path()); }
    static void TearDownTestSuite() {
        delete Certs;
        Certs = nullptr;
    }
    // The base class goes first: it installs a present mail handler, which is replaced here. Its
    // TearDown also resets the CA file.
    void SetUp() override {
        WizardTest::SetUp();
        SetSmtpCaFile(Certs->CaFile);
        UseMailHandler(false);
    }
    // From the first page to the message page, on the first account, with the password typed.
    TFormSendEMail& ToMessagePage(const QString& password = {}) {
        TFormSendEMail& w = Open({Jpeg("one/a.jpg", 900, 300), Jpeg("two/a.jpg", 80, 80)});
        ToMethodPage(2);
        EXPECT_TRUE(w.RbSMTP->isChecked());
        // The field is visible only for a login without a stored password; other accounts go on
        // without typing one.
        if (w.EdtPassword->isVisible()) {
            w.EdtPassword->setText(password);
        }
        EXPECT_TRUE(testsupport::clickOn(w.BtnNext));
        EXPECT_EQ(w.CurrentPage(), "pgEmailMsg");
        w.EdtTo->setText("Ann <a@x.org>; b@y.org");
        w.EdtSubject->setText("Zoë");
        return w;
    }

    static inline QTemporaryDir CertDir;
    // Created in SetUpTestSuite, so no certificates are made unless a test of this suite runs.
    // CertDir is static as well and outlives them.
    static inline mailtest::TestCertificates* Certs = nullptr;
};

TEST_F(WizardSmtpTest, AWrongPasswordShowsTheErrorAndBackThenSendUsesTheFieldsAsTheyAreNow) {
    // The server accepts "ann" with "right"; the login name must match the one AddAccount fills
    // in.
    mailtest::FakeSmtpServer server(Dir.filePath("srv"), {Certs, "ann", "right"});
    AddAccount(server.Address(), true);
    TFormSendEMail& w = ToMessagePage("wrong");
    EXPECT_TRUE(testsupport::clickOn(w.BtnNext));
    ASSERT_EQ(w.CurrentPage(), "pgSentError");
    EXPECT_TRUE(w.LblErrorText->text().startsWith("Error sending message: "))
        << w.LblErrorText->text().toStdString();
    // The typed password must not appear in the text shown to the user.
    EXPECT_FALSE(w.LblErrorText->text().contains("wrong"));
    EXPECT_TRUE(server.Messages().isEmpty());
    EXPECT_TRUE(CopyNames().isEmpty());

    // After an SMTP error Back leads to the message page, and a second Back to the password. The
    // new attempt makes its copies afresh, since those of the failed one are already gone.
    EXPECT_TRUE(testsupport::clickOn(w.BtnBack));
    ASSERT_EQ(w.CurrentPage(), "pgEmailMsg");
    EXPECT_TRUE(testsupport::clickOn(w.BtnBack));
    ASSERT_EQ(w.CurrentPage(), "pgSendMethod");
    w.EdtPassword->setText("right");
    EXPECT_TRUE(testsupport::clickOn(w.BtnNext));
    w.EdtTo->setText("c@z.org");
    w.EdtCC->setText("Dee <d@w.org>");
    EXPECT_TRUE(testsupport::clickOn(w.BtnNext));
    ASSERT_EQ(w.CurrentPage(), "pgSentOk") << w.LblErrorText->text().toStdString();
    ASSERT_EQ(server.Messages().size(), 1);
    const QJsonObject got = server.Parse(server.Messages()[0]);
    EXPECT_EQ(got["envelope"].toObject()["rcpt_tos"].toArray().toVariantList(),
              QVariantList({"c@z.org", "d@w.org"}));
    EXPECT_EQ(got["attachments"].toArray().size(), 2);
    EXPECT_TRUE(CopyNames().isEmpty());
}

TEST_F(WizardSmtpTest, CancelWhileTheServerStallsEndsOnUserCancelled) {
    // No certificates and no login; the last value makes the server stall.
    mailtest::FakeSmtpServer server(Dir.filePath("srv"), {nullptr, {}, {}, true});
    AddAccount(server.Address(), false);
    TFormSendEMail& w = ToMessagePage();
    QTimer poll;
    // The timer fires while the click on Next is still busy sending. It waits until the server has
    // stalled and the button reads Cancel, so the cancel arrives in the middle of the exchange.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (server.Stalled() && w.BtnClose->text() == "Cancel") {
            EXPECT_TRUE(testsupport::clickOn(w.BtnClose));
        }
    });
    poll.start(5);
    EXPECT_TRUE(testsupport::clickOn(w.BtnNext));
    EXPECT_EQ(w.CurrentPage(), "pgSentError");
    // This text ends with a full stop, unlike the one for a cancel while resizing; both are
    // compared exactly.
    EXPECT_EQ(w.LblErrorText->text(), "User cancelled operation.");
}

TEST_F(WizardSmtpTest, AnUntrustedCertificateSendsNothingAndAPlainAccountSends) {
    {
        mailtest::FakeSmtpServer server(Dir.filePath("tls"), {Certs, "ann", "pw"});
        AddAccount(server.Address(), true, "pw");
        // Overrides the authority set in SetUp with one that did not issue the server's
        // certificate.
        SetSmtpCaFile(Certs->OtherCaFile);
        TFormSendEMail& w = ToMessagePage();
        EXPECT_TRUE(testsupport::clickOn(w.BtnNext));
        EXPECT_EQ(w.CurrentPage(), "pgSentError");
        EXPECT_TRUE(server.Messages().isEmpty());
        // An empty log shows that the sending stopped before the login, so the password was not
        // sent.
        EXPECT_TRUE(server.AuthLog().isEmpty());
    }
    // The wizard sends through the first account, so the earlier one has to go before the plain
    // one is added.
    EMailInfo().Clear();
    mailtest::FakeSmtpServer plain(Dir.filePath("plain"));
    AddAccount(plain.Address(), false);
    TFormSendEMail& w = ToMessagePage();
    EXPECT_TRUE(testsupport::clickOn(w.BtnNext));
    EXPECT_EQ(w.CurrentPage(), "pgSentOk") << w.LblErrorText->text().toStdString();
    EXPECT_EQ(plain.Messages().size(), 1);
}

TEST(EmailCopiesTest, CopyNamesLoseWhatMailToolsSplitAt) {
    // Each troublesome character becomes one underscore, so the length is kept. Spaces, a dollar
    // sign and letters beyond ASCII stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"a,b.jpg", "a_b.jpg"},         {"it's.jpg", "it_s.jpg"}, {"say \"hi\".jpg", "say _hi_.jpg"},
        {"100%.jpg", "100_.jpg"},       {"a\\b.jpg", "a_b.jpg"},  {"tab\there.jpg", "tab_here.jpg"},
        {"$HOME x.jpg", "$HOME x.jpg"}, {"Zoë.jpg", "Zoë.jpg"},
    };
    for (const auto& [name, safe] : cases) {
        EXPECT_EQ(SafeCopyName(QString::fromUtf8(name)), QString::fromUtf8(safe)) << name;
    }
}

TEST(EmailCopiesTest, CleanupRemovesLinksButNeverWhatTheyPointTo) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("mail/");
    const QString outside = dir.filePath("keep");
    QDir().mkpath(outside);
    QFile(outside + "/precious.jpg").open(QIODevice::WriteOnly);
    QDir().mkpath(folder + "sub");
    QFile(folder + "sub/copy.jpg").open(QIODevice::WriteOnly);
    // Following this link while deleting would reach precious.jpg; the cleanup has to remove the
    // link itself.
    QFile::link(outside, folder + "dirlink");
    QFile::link(outside + "/precious.jpg", folder + "filelink.jpg");
    CleanupEmailFiles(folder);
    EXPECT_TRUE(QDir(folder).exists());
    // QDir::System makes the listing include broken links too, so a link left behind cannot go
    // unnoticed.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
    EXPECT_TRUE(QFile::exists(outside + "/precious.jpg"));
    // The file still exists, so its name is taken and the next free one gets the suffix _01.
    EXPECT_EQ(UniqueTarget(outside + "/precious.jpg"), outside + "/precious_01.jpg");
}

} // namespace
