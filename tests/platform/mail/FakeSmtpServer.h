/*
 * Runs a mail server as a child process and exchanges everything with it through files in one
 * folder. The FakeSmtpServer constructor writes the Python script there, starts it and reads the
 * port from the first line it prints; afterwards the tests look in the folder for messages, login
 * attempts and a sign that a transfer hangs. For an encrypted server a TestCertificates has to be
 * made first and passed in through ServerOptions. Parse runs a second script on a saved message
 * and adds the sender, recipients and login that the server noted beside it.
 */
#pragma once
// A small SMTP server on 127.0.0.1 for the mail tests: aiosmtpd under /usr/bin/python3, on a
// port the system picks, saving each message it receives. It offers plain SMTP, or STARTTLS and
// AUTH with a certificate for 127.0.0.1 from a CA the test makes with openssl. Received messages
// are read back with Python's email package, as a mail program would read them.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace mailtest {

// The order of the files matters: the .json is complete before the message is written as .part,
// and the rename to .eml comes last, so whoever sees an .eml can read both. A stalled server notes
// that and then sleeps for an hour without answering. The port is flushed at once because Python
// buffers output to a pipe, and the constructor waits for that line. factory runs for each
// connection and loads the certificate anew, so the certificate files must stay in place while the
// server is in use.
inline const char* kServerScript = R"py(
import argparse, asyncio, json, os, ssl, sys
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

ap = argparse.ArgumentParser()
ap.add_argument('--dir', required=True)
ap.add_argument('--cert')
ap.add_argument('--key')
ap.add_argument('--user')
ap.add_argument('--password', default='')
ap.add_argument('--stall', action='store_true')
args = ap.parse_args()

def note(name, line):
    with open(os.path.join(args.dir, name), 'a') as f:
        f.write(line + '\n')

class Handler:
    count = 0
    async def handle_DATA(self, server, session, envelope):
        if args.stall:
            note('stalled', 'yes')
            await asyncio.sleep(3600)
        Handler.count += 1
        base = os.path.join(args.dir, 'msg-%d' % Handler.count)
        with open(base + '.json', 'w') as f:
            json.dump({'mail_from': envelope.mail_from, 'rcpt_tos': envelope.rcpt_tos,
                       'login': getattr(session, 'test_login', '')}, f)
        with open(base + '.part', 'wb') as f:
            f.write(envelope.original_content or envelope.content)
        os.rename(base + '.part', base + '.eml')
        return '250 OK'

def authenticate(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user \
        and auth_data.password.decode() == args.password
    login = auth_data.login.decode() if isinstance(auth_data, LoginPassword) else '?'
    note('auth.log', ('ok ' if ok else 'fail ') + mechanism + ' ' + login)
    if ok:
        session.test_login = login
        return AuthResult(success=True)
    # aiosmtpd 1.4.3 answers a failed AUTH only when the result is not handled.
    return AuthResult(success=False, handled=False)

handler = Handler()

def factory():
    kw = {}
    if args.cert:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(args.cert, args.key)
        kw.update(tls_context=ctx, require_starttls=True)
    if args.user:
        kw.update(authenticator=authenticate, auth_required=True, auth_require_tls=bool(args.cert))
    return SMTP(handler, **kw)

loop = asyncio.new_event_loop()
asyncio.set_event_loop(loop)
server = loop.run_until_complete(loop.create_server(factory, '127.0.0.1', 0))
print(server.sockets[0].getsockname()[1], flush=True)
loop.run_forever()
)py";

// A missing address header gives an empty list, but a missing subject, date or message id gives
// the text "None". The body is null when there is no plain text part. Attachments are saved
// decoded under their index, so two with the same file name do not overwrite each other.
inline const char* kParseScript = R"py(
import email, json, os, sys
from email import policy
path, parts = sys.argv[1], sys.argv[2]
os.makedirs(parts, exist_ok=True)
msg = email.message_from_binary_file(open(path, 'rb'), policy=policy.default)
def addresses(name):
    h = msg[name]
    return [] if h is None else [{'name': a.display_name, 'address': a.addr_spec} for a in h.addresses]
out = {'subject': str(msg['subject']), 'from': addresses('from'), 'to': addresses('to'),
       'cc': addresses('cc'), 'x_mailer': str(msg['x-mailer']), 'date': str(msg['date']),
       'message_id': str(msg['message-id']), 'attachments': []}
body = msg.get_body(('plain',))
out['body'] = body.get_content() if body is not None else None
for i, part in enumerate(msg.iter_attachments()):
    data = part.get_payload(decode=True)
    file = os.path.join(parts, '%d' % i)
    open(file, 'wb').write(data)
    out['attachments'].append({'filename': part.get_filename(), 'type': part.get_content_type(),
                               'encoding': str(part['content-transfer-encoding']), 'path': file})
print(json.dumps(out))
)py";

// True only if the program started, ended by itself within a minute and returned 0; a crash or a
// program that is not installed gives false.
inline bool RunTool(const QString& program, const QStringList& args, const QString& folder = {}) {
    QProcess p;
    if (!folder.isEmpty()) {
        p.setWorkingDirectory(folder);
    }
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A test CA, a certificate for 127.0.0.1 signed by it, and a second CA that signed nothing.
struct TestCertificates {
    QString CaFile, OtherCaFile, CertFile, KeyFile;

    explicit TestCertificates(const QString& folder) {
        QDir().mkpath(folder);
        const QString o = QStringLiteral("openssl");
        // Makes a new elliptic curve key with each request. "-nodes" leaves the key unencrypted,
        // as a passphrase prompt would hold up openssl, and later the server.
        const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        CaFile = folder + "/ca.pem";
        OtherCaFile = folder + "/other-ca.pem";
        CertFile = folder + "/server.pem";
        KeyFile = folder + "/server.key";
        QFile ext(folder + "/ext.cnf");
        ext.open(QIODevice::WriteOnly);
        // A client that connects to an IP address checks it against this entry, not against the
        // common name. It is handed over at the signing step below.
        ext.write("subjectAltName=IP:127.0.0.1\n");
        ext.close();
        // The steps depend on each other: the last one signs the server's request with the first
        // CA's key. The chain stops at the first failure.
        const bool ok = RunTool(o, QStringList{"req", "-x509"} + ec +
                                       QStringList{"-keyout", folder + "/ca.key", "-out", CaFile, "-days",
                                                   "2", "-subj", "/CN=Test CA"}) &&
                        RunTool(o, QStringList{"req", "-x509"} + ec +
                                       QStringList{"-keyout", folder + "/other.key", "-out", OtherCaFile,
                                                   "-days", "2", "-subj", "/CN=Other CA"}) &&
                        RunTool(o, QStringList{"req"} + ec +
                                       QStringList{"-keyout", KeyFile, "-out", folder + "/server.csr",
                                                   "-subj", "/CN=127.0.0.1"}) &&
                        RunTool(o, {"x509", "-req", "-in", folder + "/server.csr", "-CA", CaFile, "-CAkey",
                                    folder + "/ca.key", "-CAcreateserial", "-out", CertFile, "-days", "2",
                                    "-extfile", folder + "/ext.cnf"});
        // An ASSERT cannot be used in a constructor, since it returns a value-less "return" from
        // the function; the failure is recorded and the test goes on.
        EXPECT_TRUE(ok) << "openssl could not make the test certificates";
    }
};

struct ServerOptions {
    // Not owned. Null means plain SMTP without STARTTLS.
    const TestCertificates* Tls = nullptr;
    // Empty means that the server asks for no login, and the password is then ignored.
    QString User;
    QString Password;
    bool StallInData = false;
};

class FakeSmtpServer {
public:
    FakeSmtpServer(const QString& folder, const ServerOptions& options = {}) : Folder(folder) {
        QDir().mkpath(folder);
        QFile script(folder + "/server.py");
        script.open(QIODevice::WriteOnly);
        script.write(kServerScript);
        script.close();
        QStringList args{script.fileName(), "--dir", folder};
        if (options.Tls) {
            args << "--cert" << options.Tls->CertFile << "--key" << options.Tls->KeyFile;
        }
        if (!options.User.isEmpty()) {
            args << "--user" << options.User << "--password" << options.Password;
        }
        if (options.StallInData) {
            args << "--stall";
        }
        // Keeps Python's warnings out of the output, whose first line must be the port, and leaves
        // them readable for the failure message below.
        Process.setProcessChannelMode(QProcess::SeparateChannels);
        Process.start(QStringLiteral("/usr/bin/python3"), args);
        // Waits up to 10 seconds for the start and 20 for the port. If either fails, or the line
        // is no number, Port is 0 and the expectation below shows what Python wrote to its error
        // output.
        if (Process.waitForStarted(10000) && Process.waitForReadyRead(20000)) {
            Port = Process.readLine().trimmed().toInt();
        }
        EXPECT_GT(Port, 0) << Process.readAllStandardError().toStdString();
    }
    ~FakeSmtpServer() {
        // The script runs its loop forever, so it has to be killed. The wait lets the process end
        // before the test goes on to remove its folder.
        Process.kill();
        Process.waitForFinished(5000);
    }

    QString Address() const { return "127.0.0.1:" + QString::number(Port); }
    QStringList Messages() const {
        // A message still being written is called .part and does not match, so the files listed
        // are complete.
        QStringList files = QDir(Folder).entryList({"msg-*.eml"}, QDir::Files, QDir::Name);
        for (QString& f : files) {
            f = Folder + "/" + f;
        }
        return files;
    }
    // The message as Python's email package reads it; envelope and login under "envelope".
    QJsonObject Parse(const QString& eml) const {
        QFile script(Folder + "/parse.py");
        // Written at the first call and reused by the later ones.
        if (!script.exists()) {
            script.open(QIODevice::WriteOnly);
            script.write(kParseScript);
            script.close();
        }
        QProcess p;
        // The attachments of msg-1.eml go to the folder msg-1.eml.parts, which Messages does not
        // list.
        p.start(QStringLiteral("/usr/bin/python3"), {script.fileName(), eml, eml + ".parts"});
        p.waitForFinished(30000);
        QJsonObject parsed = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        EXPECT_FALSE(parsed.isEmpty()) << p.readAllStandardError().toStdString();
        // Works on a copy, as replace changes the string itself: msg-1.eml leads to msg-1.json.
        QFile envelope(QString(eml).replace(".eml", ".json"));
        envelope.open(QIODevice::ReadOnly);
        parsed.insert("envelope", QJsonDocument::fromJson(envelope.readAll()).object());
        return parsed;
    }
    // One line per login attempt: "ok" or "fail", the mechanism and the login name. Empty when
    // nobody has tried.
    QString AuthLog() const {
        QFile log(Folder + "/auth.log");
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    // True once a client has sent a whole message to a stalling server and is waiting for the
    // reply, so a test can wait for this before it cancels or times out.
    bool Stalled() const { return QFile::exists(Folder + "/stalled"); }

    QString Folder;
    QProcess Process;
    int Port = 0;
};

} // namespace mailtest
