#include "print/sheets/ThumbnailServer.h"

#include "platform/threads/ThreadHandOff.h"

#include <httplib.h>

#include <QBuffer>
#include <QDateTime>
#include <QLocale>
#include <QMetaObject>
#include <QRandomGenerator>

#include <chrono>
#include <future>

namespace {

constexpr int kSide = 135;
const QString kServeError = QStringLiteral("Error in get thumbnails");

QString NewToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

QByteArray EncodeJpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 85)) {
        throw std::runtime_error("The thumbnail could not be written as JPEG");
    }
    return bytes;
}

std::string HttpDateNow() {
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toStdString();
}

} // namespace

QImage CutThumbnail(const QImage& thumbnail) {
    const int w = thumbnail.width();
    const int h = thumbnail.height();
    QImage square = w > h ? thumbnail.copy((w - h) / 2, 0, h, h) : thumbnail.copy(0, (h - w) / 2, w, w);
    if (square.width() != kSide || square.height() != kSide) {
        square = square.scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return square;
}

TThumbnailServer::TThumbnailServer() : FContext(std::make_unique<QObject>()) {}

TThumbnailServer::~TThumbnailServer() {
    Stop();
}

bool TThumbnailServer::Start() {
    Stop();
    FStopping = false;
    FToken = NewToken();
    FStartError.clear();
    FServer = std::make_unique<httplib::Server>();
    // One request a connection, its reply saying "Connection: close", so the browser never keeps
    // a connection of ours idle. The web engine hands an idle connection to its next request; when
    // this server has just ended that connection at the end of its keep-alive, the engine finds it
    // closed as it reads the peer's address, goes on with an unknown one, retries on a new
    // connection and then refuses its own retry (its private-network check sees the address space
    // change from "unknown" to "local"): the picture never arrives. A new connection's request is
    // waited for at most a second, so stopping stays quick.
    FServer->set_keep_alive_max_count(1);
    FServer->set_keep_alive_timeout(1);
    // Header and body go out as separate writes: without this, delayed acknowledgements hold
    // a reply for tens of milliseconds.
    FServer->set_tcp_nodelay(true);
    FServer->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        const TReply reply =
            Serve(QString::fromStdString(req.path), QString::fromStdString(req.get_param_value("tk")),
                  QString::fromStdString(req.get_param_value("pictid")));
        res.status = reply.Status;
        if (!reply.Body.isEmpty()) {
            res.set_header("Expires", HttpDateNow());
            res.set_content(reply.Body.constData(), std::size_t(reply.Body.size()), "img/jpg");
        }
    });
    FPort = FServer->bind_to_any_port("127.0.0.1");
    if (FPort <= 0) {
        FStartError = QStringLiteral("No port on 127.0.0.1 could be bound");
        FServer.reset();
        FPort = 0;
        return false;
    }
    FListening = true;
    FThread = std::thread([this, server = FServer.get()] {
        server->listen_after_bind();
        FListening = false;
    });
    return true;
}

void TThumbnailServer::Stop() {
    FStopping = true;
    if (FServer) {
        // A stop before the listening loop runs would be lost, and the loop would never end.
        while (FThread.joinable() && FListening && !FServer->is_running()) {
            std::this_thread::yield();
        }
        FServer->stop();
    }
    if (FThread.joinable()) {
        FThread.join();
    }
    FServer.reset();
}

void TThumbnailServer::AddPending(const QString& pictId) {
    std::lock_guard lock(FLock);
    FPending << pictId;
}

void TThumbnailServer::ClearPending() {
    std::lock_guard lock(FLock);
    FPending.clear();
}

int TThumbnailServer::PendingCount() const {
    std::lock_guard lock(FLock);
    return int(FPending.size());
}

QString TThumbnailServer::ErrorText() const {
    std::lock_guard lock(FLock);
    return FErrorText;
}

void TThumbnailServer::SetErrorText(const QString& text) {
    std::lock_guard lock(FLock);
    FErrorText = text;
}

void TThumbnailServer::Log(const QString& line) {
    QMetaObject::invokeMethod(FContext.get(), HandedOver([this, line] {
                                  if (OnLog) {
                                      OnLog(line);
                                  }
                              }),
                              Qt::QueuedConnection);
}

std::optional<QImage> TThumbnailServer::ReadOnOwnerThread(const QString& pictId) {
    auto answer = std::make_shared<std::promise<std::optional<QImage>>>();
    std::future<std::optional<QImage>> result = answer->get_future();
    QMetaObject::invokeMethod(FContext.get(), HandedOver([this, answer, pictId] {
                                  try {
                                      answer->set_value(ReadThumbnail ? ReadThumbnail(pictId) : std::nullopt);
                                  } catch (...) {
                                      answer->set_exception(std::current_exception());
                                  }
                              }),
                              Qt::QueuedConnection);
    // Waited in short steps, so that stopping the server releases the request at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadTimeoutMs);
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (FStopping || std::chrono::steady_clock::now() >= deadline) {
            throw std::runtime_error("The thumbnail was not read in time");
        }
    }
    return result.get();
}

TThumbnailServer::TReply TThumbnailServer::Serve(const QString& path, const QString& token,
                                                 const QString& pictId) {
    if (token != FToken) {
        Log(QStringLiteral("Refused a request without the sheet's token"));
        return {403, {}};
    }
    Log(QStringLiteral("Inside Get"));
    ++FRequests;
    if (path != QLatin1String("/picture")) {
        return {};
    }
    Log(QStringLiteral("Got Picture url"));
    try {
        const std::optional<QImage> thumbnail = ReadOnOwnerThread(pictId);
        if (!thumbnail) {
            Log(QStringLiteral("Pic not found"));
            return {};
        }
        Log(QStringLiteral("Found pic"));
        QImage image = thumbnail->isNull() ? QImage() : CutThumbnail(*thumbnail);
        if (image.isNull()) {
            // A picture without a readable thumbnail still fills its cell.
            image = QImage(kSide, kSide, QImage::Format_RGB32);
            image.fill(Qt::white);
        }
        TReply reply{200, EncodeJpeg(image)};
        bool listed = false;
        {
            std::lock_guard lock(FLock);
            for (qsizetype i = 0; i < FPending.size(); ++i) {
                if (FPending[i].compare(pictId, Qt::CaseInsensitive) == 0) {
                    FPending.removeAt(i);
                    listed = true;
                    break;
                }
            }
        }
        if (!listed) {
            Log(QStringLiteral("pic not found in work list"));
        }
        return reply;
    } catch (const std::exception& e) {
        Log(QString::fromUtf8(e.what()));
        SetErrorText(kServeError);
        return {};
    }
}
