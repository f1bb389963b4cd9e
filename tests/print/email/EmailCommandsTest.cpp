// Send E-Mail in the program started by its start-up routine: the library's accounts loaded as
// it opens, two selected pictures sent through an SMTP account over STARTTLS to a local server,
// and the viewer's and the preferences' ways in.
#include "ProgramFeatures.h"
#include "admin/FormPrefs.h"
#include "common/PersonClick.h"
#include "dialogs/DialogFixtures.h"
#include "dialogs/viewer/PicFullScn.h"
#include "main/StartedProgram.h"
#include "main/frame/MainActions.h"
#include "platform/mail/CvMapi.h"
#include "platform/mail/FakeSmtpServer.h"
#include "platform/mail/SmtpClient.h"
#include "print/email/EMailInfo.h"
#include "print/email/EmailCopies.h"
#include "print/email/FormEmailSetup.h"
#include "print/email/FormSendEMail.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

// The account list, the mail tool runner and the SMTP CA file are shared by the whole process, so
// TearDown puts them back for the next test. Build() must run before Start(), which opens the
// library it leaves behind.
class EmailCommandsTest : public StartedProgramTest {
protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        AddProgramFeatures();
        // Drops accounts left by an earlier test, so that those found after Start() come from the
        // library.
        EMailInfo().Clear();
        // No desktop mail program: the wizard opens on the SMTP account.
        SetMailToolRunner([](const QString&, const QStringList&) {
            TMailToolResult r;
            r.Started = true;
            r.ExitCode = 0;
            return r;
        });
    }
    void TearDown() override {
        // The program ends first, while the hooks and accounts it may use are still set.
        StartedProgramTest::TearDown();
        EMailInfo().Clear();
        SetMailToolRunner(nullptr);
        SetSmtpCaFile({});
        CleanupEmailFiles(GetEmailTempFolder());
    }
    // The name may contain a subfolder, as in "one/a.jpg", which is created first because
    // QImage::save() does not make folders.
    QString Jpeg(const QString& name, int w, int h) {
        QDir().mkpath(QFileInfo(Pics + name).path());
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        EXPECT_TRUE(image.save(Pics + name));
        return Pics + name;
    }
    // The library with the pictures and the accounts (servers as given, password "pw").
    void Build(const QStringList& files, const QStringList& servers) {
        // The lists are captured by value, so the callbacks do not depend on the caller's lists
        // staying alive.
        BuildLibraryWith({[files](TCvIndexFile& index) {
                              for (const QString& file : files) {
                                  index.AddNewPic(TPict::CreateWithInit(file), false);
                              }
                          },
                          {},
                          [servers] {
                              // A local list writes the accounts to the database. The shared
                              // EMailInfo() stays untouched, so a test can tell that the program
                              // itself loaded them.
                              TEMailInfo accounts;
                              for (const QString& server : servers) {
                                  auto s = std::make_unique<TSMTPServer>();
                                  s->Name = "Sam";
                                  s->EMailAddress = "sam@example.org";
                                  s->SMTPServer = server;
                                  s->RequiresAuth = true;
                                  s->LoginId = "ann";
                                  s->Password = "pw";
                                  accounts.Add(std::move(s));
                              }
                              accounts.SaveToDb(*LibraryDb->NdxDb);
                          }});
    }
};

TEST_F(EmailCommandsTest, SendEmailMailsTheTwoSelectedPicturesThroughTheLibrarysAccount) {
    QTemporaryDir certDir;
    mailtest::TestCertificates certs(certDir.path());
    // Lets the client accept the certificate of the local test server, which no public authority
    // has signed.
    SetSmtpCaFile(certs.CaFile);
    // The login and password match those Build() gives every account.
    mailtest::FakeSmtpServer server(Dir.filePath("smtp"), {&certs, "ann", "pw"});
    // Both files are called a.jpg, in different folders, to make their attachment names collide.
    const QStringList files = {Jpeg("one/a.jpg", 1600, 1200), Jpeg("two/a.jpg", 500, 900)};
    Build(files, {server.Address()});
    TFormMainFrm& frm = Start();
    ASSERT_EQ(EMailInfo().GetCount(), 1);
    EXPECT_EQ(EMailInfo().GetSMTPServer(0)->Password, "pw");

    TFormAlbumView& view = *Program->AlbumView();
    view.ClearAllSelectedLists();
    for (const QString& file : files) {
        view.AddToSelectedList(view.IndexFile()->GetPictList().LocatePicByName(file));
    }
    frm.MainActions->UpdateActions();
    QAction* email = frm.MainActions->Action("ActionSendEmail");
    ASSERT_TRUE(email->isEnabled());
    EXPECT_EQ(email->shortcut(), QKeySequence("Ctrl+E"));
    QString endPage, error;
    QTimer poll;
    // email->trigger() stays inside the modal wizard until it is closed, so the wizard is driven
    // from this timer.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<TFormSendEMail*>(QApplication::activeModalWidget());
        if (!w) {
            return;
        }
        // Stopped first because the clicks below may turn the event loop and start these steps
        // again.
        poll.stop();
        EXPECT_EQ(w->Pictures().Count(), 2);
        // This choice fits pictures into 640 pixels on the longer side; the sizes checked at the
        // end depend on it.
        w->CbSize->setCurrentIndex(2);
        EXPECT_TRUE(testsupport::clickOn(w->BtnNext));
        EXPECT_TRUE(w->RbSMTP->isChecked());
        // The account was loaded with its password, and the field for typing one stays hidden.
        EXPECT_FALSE(w->EdtPassword->isVisible());
        EXPECT_TRUE(testsupport::clickOn(w->BtnNext));
        // Two recipients separated by a semicolon, one with a display name and one without. The
        // envelope must end up with the bare addresses, followed by the one from the CC field.
        w->EdtTo->setText("Ann <a@x.org>; b@y.org");
        w->EdtCC->setText("Cy <c@z.org>");
        w->EdtSubject->setText("Zoë");
        w->MemoMessage->setPlainText("Two pictures");
        EXPECT_TRUE(testsupport::clickOn(w->BtnNext));
        // The page is read straight after the click, so sending has to be finished when the click
        // returns. Page and error text are copied out before closing, because the wizard may be
        // gone once trigger() returns.
        endPage = w->CurrentPage();
        error = w->LblErrorText->text();
        EXPECT_TRUE(testsupport::clickOn(w->BtnClose));
    });
    poll.start(0);
    email->trigger();
    // Checked out here because an ASSERT inside the lambda would leave only the lambda, not the
    // test. An endPage still empty means that the wizard never appeared.
    ASSERT_EQ(endPage, "pgSentOk") << error.toStdString();

    ASSERT_EQ(server.Messages().size(), 1);
    const QJsonObject got = server.Parse(server.Messages()[0]);
    // The subject has a letter outside ASCII, so it must survive encoding and decoding of the
    // header.
    EXPECT_EQ(got["subject"].toString(), "Zoë");
    EXPECT_EQ(got["x_mailer"].toString(), "Ambrelis Pro");
    EXPECT_EQ(got["to"].toArray()[0].toObject()["name"].toString(), "Ann");
    EXPECT_EQ(got["cc"].toArray()[0].toObject()["address"].toString(), "c@z.org");
    EXPECT_EQ(got["envelope"].toObject()["rcpt_tos"].toArray().toVariantList(),
              QVariantList({"a@x.org", "b@y.org", "c@z.org"}));
    EXPECT_EQ(got["envelope"].toObject()["login"].toString(), "ann");
    const QJsonArray parts = got["attachments"].toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].toObject()["filename"].toString(), "a.jpg");
    // The second a.jpg gets a number so that both attachments keep distinct names.
    EXPECT_EQ(parts[1].toObject()["filename"].toString(), "a_01.jpg");
    // 1600 x 1200 scaled by 640/1600 gives 640 x 480. For 500 x 900 the height is the longer side:
    // 500 * 640 / 900 is 355.6, rounded to 356 x 640.
    EXPECT_EQ(QImageReader(parts[0].toObject()["path"].toString()).size(), QSize(640, 480));
    EXPECT_EQ(QImageReader(parts[1].toObject()["path"].toString()).size(), QSize(356, 640));
}

TEST_F(EmailCommandsTest, EachOpeningOfALibraryLoadsItsAccountsOnceAndEveryWayInIsJoined) {
    Build({Jpeg("a.jpg", 50, 50)}, {"smtp.one.org", "smtp.two.org"});
    TFormMainFrm& frm = Start();
    ASSERT_EQ(EMailInfo().GetCount(), 2);
    // Connecting again to the same library must replace the accounts; appending them would give 4.
    frm.ConnectAndSetupDatabase();
    EXPECT_EQ(EMailInfo().GetCount(), 2);
    TEMailInfo other;
    // Saves a copy of the second account as the only one, behind the program's back. The shared
    // list may show it only after the next connect, when the count drops from 2 to 1.
    other.Add(std::make_unique<TSMTPServer>(*EMailInfo().GetSMTPServer(1)));
    other.SaveToDb(*LibraryDb->NdxDb);
    frm.ConnectAndSetupDatabase();
    ASSERT_EQ(EMailInfo().GetCount(), 1);
    EXPECT_EQ(EMailInfo().GetSMTPServer(0)->SMTPServer, "smtp.two.org");

    ASSERT_TRUE(PrefsHost().MailAccounts);
    // The preferences show each account as its name, two spaces and the address in brackets.
    EXPECT_EQ(PrefsHost().MailAccounts(), QStringList({"Sam  (sam@example.org)"}));
    ASSERT_TRUE(PrefsHost().EditMailServers);
    bool shown = false;
    // Registered before the dialog is opened, so that the check can run while it is showing.
    dialogfixtures::WhenShown<TFormEmailSetup>([&](TFormEmailSetup& setup) {
        shown = true;
        EXPECT_EQ(setup.Accounts().GetCount(), 1);
    });
    PrefsHost().EditMailServers();
    EXPECT_TRUE(shown);
    // The viewer may be set up later than the main window, so its mail callback is waited for.
    EXPECT_TRUE(testsupport::waitFor([] { return FormPicFullScn && FormPicFullScn->Host.SendEmail; }, 5000));
}

} // namespace
