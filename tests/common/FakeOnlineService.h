#pragma once
// A stand-in for the online service on 127.0.0.1, plain or over TLS with a certificate of a CA
// the test makes (openssl). It answers each verb ("AcctStatusSec", "uploadpic", ...) or page
// path from a script, records every request (method, path, query pairs in order, form and
// multipart fields, uploaded bytes), and keeps the bytes of resumable chunked uploads.
// Build with CPPHTTPLIB_OPENSSL_SUPPORT and OpenSSL for the TLS form.
#include <httplib.h>

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct FakeRequest {
    QString Method;
    QString Path;
    QString Verb; // the last segment of the path
    std::vector<std::pair<QString, QString>> Query;
    std::vector<std::pair<QString, QString>> Form; // url-encoded body fields, in order
    std::map<QString, QByteArray> Files;           // multipart: field name -> content
    std::map<QString, QString> FileNames;          // multipart: field name -> file name
    QByteArray Body;

    QString Param(const QString& name) const {
        for (const auto& [k, v] : Query) {
            if (k == name) {
                return v;
            }
        }
        return QString();
    }
    QStringList QueryKeys() const {
        QStringList keys;
        for (const auto& p : Query) {
            keys << p.first;
        }
        return keys;
    }
    QStringList FormKeys() const {
        QStringList keys;
        for (const auto& p : Form) {
            keys << p.first;
        }
        return keys;
    }
    QString Field(const QString& name) const {
        for (const auto& [k, v] : Form) {
            if (k == name) {
                return v;
            }
        }
        return QString();
    }
};

struct FakeReply {
    int Status = 200;
    QByteArray Body;
    std::string ContentType = "text/xml";
    // Sent as the Location header (a redirect with a 3xx status).
    std::string Location;
    // When set, only this many bytes of the body go out before the rest waits for ReleaseStall
    // (or for the client to go away): a download that is surely under way at a given point.
    qint64 HoldAfter = -1;
};

// <Status code=".." msg=".."/> with extra attributes.
inline QByteArray FakeStatus(const QString& code, const QString& msg = QString(),
                             const std::vector<std::pair<QString, QString>>& extra = {}) {
    QString text =
        "<Status code=\"" + code.toHtmlEscaped() + "\" proc=\"fake\" msg=\"" + msg.toHtmlEscaped() + "\"";
    for (const auto& [k, v] : extra) {
        text += " " + k + "=\"" + v.toHtmlEscaped() + "\"";
    }
    return (text + "/>").toUtf8();
}

class FakeOnlineService {
public:
    using Handler = std::function<FakeReply(const FakeRequest&)>;

    // tlsDir: a folder for the test CA and the server's key; empty serves plain http.
    explicit FakeOnlineService(const QString& tlsDir = QString()) {
        if (!tlsDir.isEmpty()) {
            MakeCertificates(tlsDir);
            CaFile = tlsDir + "/ca.pem";
            FServer = std::make_unique<httplib::SSLServer>((tlsDir + "/server.pem").toUtf8().constData(),
                                                           (tlsDir + "/server.key").toUtf8().constData());
        } else {
            FServer = std::make_unique<httplib::Server>();
        }
        const auto any = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); };
        FServer->Get(".*", any);
        FServer->Post(".*", any);
        FServer->Put(".*", any);
        Port = FServer->bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer->listen_after_bind(); });
    }
    ~FakeOnlineService() {
        ReleaseStall();
        while (!FServer->is_running()) {
            std::this_thread::yield();
        }
        FServer->stop();
        FThread.join();
    }

    // The WebServer value that points the program here.
    QString Host() const {
        return CaFile.isEmpty() ? QStringLiteral("http://127.0.0.1:%1").arg(Port)
                                : QStringLiteral("127.0.0.1:%1").arg(Port);
    }

    // Answers a verb (or a whole path) from now on.
    void On(const QString& verbOrPath, Handler handler) {
        std::lock_guard lock(FLock);
        FHandlers[verbOrPath] = std::move(handler);
    }
    void Reply(const QString& verbOrPath, const QByteArray& body, int status = 200) {
        On(verbOrPath, [body, status](const FakeRequest&) { return FakeReply{status, body}; });
    }
    // Answers with the body's first heldAfter bytes; the rest waits for ReleaseStall.
    void ReplyHeld(const QString& verbOrPath, const QByteArray& body, qint64 heldAfter) {
        On(verbOrPath, [body, heldAfter](const FakeRequest&) {
            FakeReply reply{200, body, "application/octet-stream"};
            reply.HoldAfter = heldAfter;
            return reply;
        });
    }
    // Requests of this verb wait until ReleaseStall (or the end of the service).
    void Stall(const QString& verb) {
        On(verb, [this](const FakeRequest&) {
            std::unique_lock lock(FStallLock);
            FStallWake.wait(lock, [this] { return FReleased; });
            return FakeReply{500, "stalled"};
        });
    }
    void ReleaseStall() {
        {
            std::lock_guard lock(FStallLock);
            FReleased = true;
        }
        FStallWake.notify_all();
    }
    // The next n chunks of a resumable upload answer 500.
    void FailNextChunks(int n) {
        std::lock_guard lock(FLock);
        FChunkFailures = n;
    }

    std::vector<FakeRequest> Requests() const {
        std::lock_guard lock(FLock);
        return FRequests;
    }
    std::vector<FakeRequest> Requests(const QString& verb) const {
        std::vector<FakeRequest> out;
        for (const FakeRequest& r : Requests()) {
            if (r.Verb == verb) {
                out.push_back(r);
            }
        }
        return out;
    }
    // The bytes a chunked upload of the file GUID holds.
    QByteArray ChunkedBytes() const {
        std::lock_guard lock(FLock);
        return FChunked.empty() ? QByteArray() : FChunked.begin()->second;
    }

    int Port = 0;
    QString CaFile;

private:
    static void Run(const QStringList& args) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), args);
        openssl.waitForFinished(60000);
    }
    static void MakeCertificates(const QString& dir) {
        QDir().mkpath(dir);
        Run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/ca.key", "-out",
             dir + "/ca.pem", "-days", "2", "-subj", "/CN=Ambrelis Test CA", "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
        Run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/server.key", "-out",
             dir + "/server.csr", "-subj", "/CN=127.0.0.1"});
        QFile ext(dir + "/ext.cnf");
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        ext.close();
        Run({"x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key",
             "-CAcreateserial", "-out", dir + "/server.pem", "-days", "2", "-extfile", dir + "/ext.cnf"});
    }

    static std::vector<std::pair<QString, QString>> Pairs(const std::string& text) {
        std::vector<std::pair<QString, QString>> pairs;
        const QUrlQuery query(QString::fromUtf8(text));
        for (const auto& [k, v] : query.queryItems(QUrl::FullyDecoded)) {
            pairs.emplace_back(k, v);
        }
        return pairs;
    }

    void Serve(const httplib::Request& req, httplib::Response& res) {
        FakeRequest r;
        r.Method = QString::fromStdString(req.method);
        r.Path = QString::fromStdString(req.path);
        r.Verb = r.Path.section(u'/', -1);
        const auto q = req.target.find('?');
        if (q != std::string::npos) {
            r.Query = Pairs(req.target.substr(q + 1));
        }
        r.Body = QByteArray::fromStdString(req.body);
        if (req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") !=
            std::string::npos) {
            r.Form = Pairs(req.body);
        }
        for (const auto& [name, file] : req.files) {
            r.Files[QString::fromStdString(name)] = QByteArray::fromStdString(file.content);
            r.FileNames[QString::fromStdString(name)] = QString::fromStdString(file.filename);
        }
        Handler handler;
        FakeReply reply{200, FakeStatus("OK")};
        {
            std::lock_guard lock(FLock);
            FRequests.push_back(r);
            const bool chunked = r.Param("chunked") == QLatin1String("true");
            if (chunked) {
                reply = Chunk(r);
            }
            if (chunked && reply.Body != "final") {
                res.status = reply.Status;
                res.set_content(reply.Body.toStdString(), reply.ContentType);
                return;
            }
            if (chunked) {
                reply = FakeReply{200, FakeStatus("OK")};
            }
            if (auto it = FHandlers.find(r.Verb); it != FHandlers.end()) {
                handler = it->second;
            } else if (auto path = FHandlers.find(r.Path); path != FHandlers.end()) {
                handler = path->second;
            }
        }
        if (handler) {
            reply = handler(r);
        } else if (r.Path.endsWith(QLatin1String("cvsmallfile.htm"))) {
            reply = FakeReply{200, "ok", "text/html"};
        }
        res.status = reply.Status;
        if (!reply.Location.empty()) {
            res.set_header("Location", reply.Location);
        }
        if (reply.HoldAfter >= 0) {
            ServeHeld(res, reply);
            return;
        }
        res.set_content(reply.Body.toStdString(), reply.ContentType);
    }

    void ServeHeld(httplib::Response& res, const FakeReply& reply) {
        auto body = std::make_shared<std::string>(reply.Body.toStdString());
        const size_t part = size_t(std::min<qint64>(reply.HoldAfter, qint64(body->size())));
        res.set_content_provider(body->size(), reply.ContentType,
                                 [this, body, part](size_t offset, size_t length, httplib::DataSink& sink) {
                                     if (offset < part) {
                                         return sink.write(body->data() + offset,
                                                           std::min(length, part - offset));
                                     }
                                     std::unique_lock lock(FStallLock);
                                     while (!FReleased) {
                                         // The client that went away ends the reply; nothing else would.
                                         if (!sink.is_writable()) {
                                             return false;
                                         }
                                         FStallWake.wait_for(lock, std::chrono::milliseconds(50));
                                     }
                                     lock.unlock();
                                     return sink.write(body->data() + offset, length);
                                 });
    }

    // The resumable upload: a status request answers the bytes held; a chunk is written at its
    // position; the last one gets the verb's scripted answer ("final" marks it here).
    FakeReply Chunk(const FakeRequest& r) {
        const QString guid = r.Param("fileGuid");
        const qint64 size = r.Param("fileSize").toLongLong();
        QByteArray& held = FChunked[guid];
        if (r.Param("statusRequest") == QLatin1String("true")) {
            return FakeReply{200, QByteArray::number(held.size()), "text/plain"};
        }
        if (FChunkFailures > 0) {
            --FChunkFailures;
            return FakeReply{500, "injected failure", "text/plain"};
        }
        const qint64 position = r.Param("position").toLongLong();
        if (position > held.size()) {
            return FakeReply{200, QByteArray::number(held.size()), "text/plain"};
        }
        held = held.left(position) + r.Body;
        if (held.size() >= size) {
            return FakeReply{200, "final", "text/xml"};
        }
        return FakeReply{200, QByteArray::number(held.size()), "text/plain"};
    }

    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    mutable std::mutex FLock;
    std::map<QString, Handler> FHandlers;
    std::vector<FakeRequest> FRequests;
    std::map<QString, QByteArray> FChunked;
    int FChunkFailures = 0;
    std::mutex FStallLock;
    std::condition_variable FStallWake;
    bool FReleased = false;
};
