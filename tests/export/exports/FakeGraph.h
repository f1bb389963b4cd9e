/*
 * Routes are registered in the constructor and the server is started last, so a test can ask for
 * addresses as soon as the object exists. Requests are handled on the server's threads while the
 * test runs on its own, and one mutex guards what the handlers record. A test sets the redirect,
 * the token or the failure switch before the traffic it concerns, and reads the records once that
 * traffic is over.
 */
#pragma once
// A Graph-style social network on 127.0.0.1 for the upload tests: a login page whose button sends
// the browser to the configured redirect, an album list in two pages (one name with a comma, a
// brace and escaped quotes), album creation and photo uploads, all recorded. Only requests with
// the bearer token are served.
#include "common/LocalHttpServer.h"

#include <QString>
#include <QStringList>

#include <mutex>

// One accepted upload; refused and failed ones leave no entry.
struct FakeUpload {
    QString Album; // "me" for the account's own photos
    QString Message;
    QString Field;
    QString FileName;
};

class FakeGraph {
public:
    explicit FakeGraph(QString token = QStringLiteral("tok&en")) : Token(std::move(token)) {
        auto& s = Http.Server;
        // Served without a token, since the browser has none before the login.
        s.Get("/oauth/authorize", [this](const httplib::Request& req, httplib::Response& res) {
            Record("GET " + QString::fromStdString(req.target));
            res.set_content("<html><body><h3>Log in</h3><form action=\"/login\" method=\"get\"><input "
                            "name=\"email\" value=\"me@example.org\"><button id=\"login\">Log In</button>"
                            "</form></body></html>",
                            "text/html");
        });
        // The browser keeps whatever follows "#" to itself, so a redirect to login_success.html
        // with a token in its fragment still reaches the plain route below.
        s.Get("/login", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(Mutex);
            res.status = 302;
            res.set_header("Location", RedirectTo.toStdString());
        });
        s.Get("/connect/login_success.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>Success</body></html>", "text/html");
        });
        s.Get("/me/albums", [this](const httplib::Request& req, httplib::Response& res) {
            if (!Authorized(req, res)) {
                return;
            }
            Record("GET " + QString::fromStdString(req.target));
            // The first page names the second by a full address with "after=2"; the second has no
            // "paging", which ends the walk.
            if (!req.has_param("after")) {
                res.set_content(
                    R"({"data":[{"name":"Holidays","id":"h1"},{"name":"Odd, \"q\" } \u00e9","id":"o1"}],)"
                    R"("paging":{"next":")" +
                        Http.Url("/me/albums?fields=name&after=2").toStdString() + R"("}})",
                    "application/json");
            } else {
                res.set_content(R"({"data":[{"name":"Family","id":"f1"}]})", "application/json");
            }
        });
        s.Post("/me/albums", [this](const httplib::Request& req, httplib::Response& res) {
            if (!Authorized(req, res)) {
                return;
            }
            // Authorized has run before the lock is taken. The request is added directly because
            // Record would lock the same mutex again. The id comes from the count, so the first
            // album created is "new1".
            std::lock_guard lock(Mutex);
            Created << QString::fromStdString(req.get_param_value("name"));
            Requests << "POST " + QString::fromStdString(req.target);
            res.set_content("{\"id\":\"new" + std::to_string(Created.size()) + "\"}", "application/json");
        });
        // The pattern takes one path segment: "/h1/photos" gives the album "h1".
        s.Post(R"(/([^/]+)/photos)", [this](const httplib::Request& req, httplib::Response& res) {
            if (!Authorized(req, res)) {
                return;
            }
            std::lock_guard lock(Mutex);
            Requests << "POST " + QString::fromStdString(req.target);
            // A failed attempt is counted and its request noted, but it never reaches Uploads.
            // With two retries, one picture makes FailedAttempts 3.
            if (FailUploads) {
                ++FailedAttempts;
                res.status = 500;
                res.set_content(R"({"error":{"message":"photo store full"}})", "application/json");
                return;
            }
            FakeUpload upload;
            upload.Album = QString::fromStdString(req.matches[1]);
            upload.Message = QString::fromStdString(req.get_param_value("message"));
            // One file per request is expected; with several, the last would be the one recorded.
            for (const auto& [name, file] : req.files) {
                upload.Field = QString::fromStdString(name);
                upload.FileName = QString::fromStdString(file.filename);
            }
            Uploads.push_back(upload);
            res.set_content(R"({"id":"p1"})", "application/json");
        });
        Http.Start();
    }

    QString Url(const QString& path = QString()) const { return Http.Url(path); }

    LocalHttpServer Http;
    QString Token;
    std::mutex Mutex;
    QString RedirectTo;
    bool FailUploads = false;
    int FailedAttempts = 0;
    QStringList Requests;
    QStringList Created;
    std::vector<FakeUpload> Uploads;

private:
    // Takes the lock itself, so it must not be called from a handler that already holds it.
    void Record(const QString& line) {
        std::lock_guard lock(Mutex);
        Requests << line;
    }
    // The whole header has to match, so a missing one is refused too. On false the 401 is already
    // set and the handler just returns.
    bool Authorized(const httplib::Request& req, httplib::Response& res) {
        if (QString::fromStdString(req.get_header_value("Authorization")) == "Bearer " + Token) {
            return true;
        }
        res.status = 401;
        return false;
    }
};
