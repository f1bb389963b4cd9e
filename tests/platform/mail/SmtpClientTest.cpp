// The SMTP client against a local aiosmtpd server: what the server receives (read back with
// Python's email package), the login over STARTTLS only, refusals and cancellation.
#include "platform/mail/SmtpClient.h"
#include "FakeSmtpServer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The certificates are made once for the whole suite and shared through the static pointer, while
// each test gets its own temporary folder for servers and attachments. The CA file is set by a
// free function and so outlives a client object. It is therefore set before each test and cleared
// after it.
class SmtpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Certs = new mailtest::TestCertificates(CertDir.path()); }
    static void TearDownTestSuite() {
        delete Certs;
        Certs = nullptr;
    }
    void SetUp() override { SetSmtpCaFile(Certs->CaFile); }
    void TearDown() override { SetSmtpCaFile({}); }

    // Returns the full path. The file object closes when it goes out of scope, so the data is on
    // disk by the time a caller hands the path to a message.
    QString WriteFile(const QString& name, const QByteArray& data) {
        QFile f(Dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return f.fileName();
    }
    TMailMessage Message() {
        TMailMessage m;
        m.From = {"Sam Sender", "sam@example.org"};
        m.To = {{"Ann", "a@x.org"}, {"", "b@y.org"}};
        m.Subject = "Pictures";
        m.Body = "Hello";
        return m;
    }
    // The error Send raised; nullopt when it sent.
    std::optional<ESmtpError> SendFails(const TSmtpAccount& account, const TMailMessage& message,
                                        TSmtpClient client = {}) {
        try {
            client.Send(account, message);
            return std::nullopt;
        } catch (const ESmtpError& e) {
            // The caught error is copied into the optional, so a test can look at its stage, flag
            // and text after the handler has ended.
            return e;
        }
    }

    // The folder is a static object, so its path exists before SetUpTestSuite writes certificates
    // into it. The certificates are held by pointer because they are to be made only when the
    // suite runs, and TearDownTestSuite deletes them while the folder still exists.
    static inline QTemporaryDir CertDir;
    static inline mailtest::TestCertificates* Certs = nullptr;
    QTemporaryDir Dir;
};

TEST_F(SmtpClientTest, LoginOverStartTlsDeliversRecipientsSubjectAndAttachmentsIntact) {
    mailtest::FakeSmtpServer server(Dir.filePath("srv"), {Certs, "ann", "s3cret"});
    QByteArray binary;
    // Seven and 256 share no factor, so the bytes run through all 256 values before they repeat:
    // 0, 7, 14 and so on, with i = 37 giving 259, which wraps to 3. Zero bytes, line breaks and
    // bytes above 127 are thus all in the attachment, and a transfer that treated it as text would
    // change it.
    for (int i = 0; i < 70000; ++i) {
        binary += char(i * 7);
    }
    TMailMessage m = Message();
    // The comma in the name would split it into two addresses if the header did not quote or
    // encode it.
    m.Cc = {{"Zoë Müller, Jr.", "c@z.org"}};
    m.Subject = "Zoë's pictures ünd more text that makes the subject longer than one encoded word can hold";
    m.Body = "Line one\nLine two é";
    // The second file name holds quotes and non-ASCII letters, which have to be escaped or encoded
    // in the attachment's header to come back unchanged.
    m.Attachments = {WriteFile("a.jpg", binary), WriteFile("Zoë \"big\" ü.jpg", "small")};
    TSmtpClient client;
    qint64 written = 0;
    // Keeps the largest count reported, so the check at the end does not depend on which report
    // came last. SendFails takes the client by value, but the copied callback still refers to this
    // variable.
    client.OnWork = [&](qint64 bytes) { written = std::max(written, bytes); };
    ASSERT_FALSE(SendFails({server.Address(), true, "ann", "s3cret"}, m, client));

    ASSERT_EQ(server.Messages().size(), 1);
    const QJsonObject got = server.Parse(server.Messages()[0]);
    EXPECT_EQ(got["subject"].toString(), m.Subject);
    EXPECT_EQ(got["x_mailer"].toString(), "Ambrelis Pro");
    EXPECT_FALSE(got["date"].toString().isEmpty());
    EXPECT_TRUE(got["message_id"].toString().endsWith("@example.org>"));
    // Trimming leaves out a line break at the end of the body, which the transfer may add.
    EXPECT_EQ(got["body"].toString().trimmed(), "Line one\nLine two é");
    EXPECT_EQ(got["from"].toArray()[0].toObject()["name"].toString(), "Sam Sender");
    const QJsonArray to = got["to"].toArray();
    ASSERT_EQ(to.size(), 2);
    EXPECT_EQ(to[0].toObject()["name"].toString(), "Ann");
    EXPECT_EQ(to[1].toObject()["address"].toString(), "b@y.org");
    EXPECT_EQ(got["cc"].toArray()[0].toObject()["name"].toString(), "Zoë Müller, Jr.");
    const QJsonArray files = got["attachments"].toArray();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].toObject()["filename"].toString(), "a.jpg");
    EXPECT_EQ(files[0].toObject()["encoding"].toString(), "base64");
    EXPECT_EQ(files[0].toObject()["type"].toString(), "image/jpeg");
    EXPECT_EQ(files[1].toObject()["filename"].toString(), "Zoë \"big\" ü.jpg");
    QFile first(files[0].toObject()["path"].toString());
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), binary);

    const QJsonObject envelope = got["envelope"].toObject();
    EXPECT_EQ(envelope["mail_from"].toString(), "sam@example.org");
    // The envelope carries bare addresses, To before Cc, and the comparison depends on that order.
    // A Cc recipient missing here would be named in the header but get no mail.
    EXPECT_EQ(envelope["rcpt_tos"].toArray().toVariantList(),
              QVariantList({"a@x.org", "b@y.org", "c@z.org"}));
    EXPECT_EQ(envelope["login"].toString(), "ann");
    // The whole log is compared, so a second login attempt would fail the test as well.
    EXPECT_EQ(server.AuthLog(), "ok LOGIN ann\n");
    // Base64 turns three bytes into four, so the 70000 bytes of the picture become at least 93336
    // on the wire. The progress count must therefore pass the raw size.
    EXPECT_GT(written, binary.size());
}

TEST_F(SmtpClientTest, RefusedLoginIsASendFailureThatNeverShowsThePassword) {
    mailtest::FakeSmtpServer server(Dir.filePath("srv"), {Certs, "ann", "right"});
    const auto error = SendFails({server.Address(), true, "ann", "wrong-pw"}, Message());
    ASSERT_TRUE(error);
    // The server was reached and refused the login afterwards, so the error belongs to the send
    // stage and not to the connect stage.
    EXPECT_EQ(error->Stage, ESmtpError::stSend);
    EXPECT_FALSE(error->Cancelled);
    EXPECT_FALSE(QString::fromUtf8(error->what()).contains("wrong-pw"));
    EXPECT_TRUE(QString::fromUtf8(error->what()).contains("Login denied")) << error->what();
    // The failed entry shows that the refusal came from the server's own check of the password.
    EXPECT_EQ(server.AuthLog(), "fail LOGIN ann\n");
    EXPECT_TRUE(server.Messages().isEmpty());
}

// The password never crosses a connection that is not encrypted and verified.
TEST_F(SmtpClientTest, LoginIsRefusedWithoutVerifiedTls) {
    struct Case {
        const char* name;
        bool tls;
        bool otherCa;
        const char* expected;
    };
    // The first server gets no certificates and so cannot offer STARTTLS. The second offers it,
    // but the client is told to trust a different CA.
    for (const Case& c : {Case{"no STARTTLS offered", false, false, "STARTTLS"},
                          Case{"untrusted certificate", true, true, ""}}) {
        SCOPED_TRACE(c.name);
        // The case name is also the folder name, which keeps the files of the two servers apart.
        mailtest::FakeSmtpServer server(Dir.filePath(c.name), {c.tls ? Certs : nullptr, "ann", "pw"});
        SetSmtpCaFile(c.otherCa ? Certs->OtherCaFile : Certs->CaFile);
        const auto error = SendFails({server.Address(), true, "ann", "pw"}, Message());
        ASSERT_TRUE(error);
        EXPECT_TRUE(QString::fromUtf8(error->what()).contains(c.expected)) << error->what();
        // An empty log is the real proof here: the client gave up before it tried to log in, so
        // the password was not sent.
        EXPECT_TRUE(server.AuthLog().isEmpty());
        EXPECT_TRUE(server.Messages().isEmpty());
    }
}

TEST_F(SmtpClientTest, AccountWithoutLoginSendsThroughAPlainServer) {
    mailtest::FakeSmtpServer server(Dir.filePath("srv"));
    // A user name is given but the login flag is false, and the message must still go through a
    // server set up without an account.
    ASSERT_FALSE(SendFails({server.Address(), false, "sam@example.org", ""}, Message()));
    ASSERT_EQ(server.Messages().size(), 1);
    EXPECT_EQ(server.Parse(server.Messages()[0])["subject"].toString(), "Pictures");
}

TEST_F(SmtpClientTest, CancelWhileTheServerStallsEndsTheTransfer) {
    mailtest::FakeSmtpServer server(Dir.filePath("srv"), {nullptr, {}, {}, true});
    TSmtpClient client;
    // Cancels only once the server reports that it has stalled, so the transfer is already under
    // way. The client has to keep asking while it waits for a reply, or it would not notice.
    client.IsCancelled = [&] { return server.Stalled(); };
    const auto error = SendFails({server.Address(), false, "", ""}, Message(), client);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->Cancelled);
}

TEST_F(SmtpClientTest, AServerThatCannotBeReachedIsAConnectFailure) {
    mailtest::FakeSmtpServer server(Dir.filePath("srv"));
    const QString address = server.Address();
    server.Process.kill();
    // Waiting for the process to end makes sure that its port is closed before Send tries it. The
    // address was read earlier, while the server was still running.
    server.Process.waitForFinished();
    const auto error = SendFails({address, false, "", ""}, Message());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Stage, ESmtpError::stConnect);
}

TEST_F(SmtpClientTest, TypedAddressesNeverAddCommandsOrHeaders) {
    // The line break in the first address would end the recipient command and start a second one.
    // The blank in the second address does not belong in a plain address either.
    for (const QString& bad :
         {QString("a@x.org>\r\nRCPT TO:<evil@x.org"), QString("two words@x.org"), QString("")}) {
        TMailMessage m = Message();
        m.To = {{"", bad}};
        // No server is started for this test, so an error about the address, and not about the
        // connection, shows that the address is checked before the client connects.
        const auto error = SendFails({"127.0.0.1:1", false, "", ""}, m);
        ASSERT_TRUE(error);
        EXPECT_TRUE(QString::fromUtf8(error->what()).startsWith("Invalid e-mail address")) << error->what();
    }
}

TEST(SmtpServerUrlTest, ServerTextsBecomeUrlsWithPortAndTlsMode) {
    // Without a scheme the text means smtp. The default port is 25 for smtp and 465 for smtps, and
    // a port in the text wins over both. Blanks around the text and a final slash are dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"mail.example.org", "smtp://mail.example.org:25"},
        {" mail.example.org:587 ", "smtp://mail.example.org:587"},
        {"smtps://mail.example.org", "smtps://mail.example.org:465"},
        {"smtps://mail.example.org:2465", "smtps://mail.example.org:2465"},
        {"smtp://127.0.0.1:2525/", "smtp://127.0.0.1:2525"},
    };
    for (const auto& [text, url] : cases) {
        EXPECT_EQ(TSmtpClient::ServerUrl(text), url) << text;
    }
    // Only a host and a port are accepted after the scheme, so a path or a user part raises an
    // error. So does 99999, which is above the highest port number, 65535.
    for (const char* bad : {"", "host/path", "user@host", "host:99999"}) {
        EXPECT_THROW(TSmtpClient::ServerUrl(bad), std::invalid_argument) << bad;
    }
}

} // namespace
