// The program against a server that takes the connection and never answers, as a person meets
// a dead network: while a request hangs the window keeps answering, and Cancel (or closing the
// box) ends the request at once.
#include "DesktopFixture.h"

#include "Library/Utils/core/AppNames.h"
#include "common/LoopbackSocket.h"
#include "common/TestSupport.h"
#include "platform/registry/RegistryStore.h"

#include <poll.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace desktop;

namespace {

// Takes every connection on 127.0.0.1, reads what comes and never answers; notes which
// connections the client has closed.
class MuteServer {
public:
    MuteServer() : FListener(LoopbackSocket(Port, true)) {
        FThread = std::thread([this] { Serve(); });
    }
    ~MuteServer() {
        FStop = true;
        FThread.join();
        for (const pollfd& p : FClients) {
            ::close(p.fd);
        }
        ::close(FListener);
    }
    MuteServer(const MuteServer&) = delete;
    MuteServer& operator=(const MuteServer&) = delete;

    int Taken() const { return FTaken; }
    // Whether connection n (from 0, in the order taken) was closed by the client.
    bool ClosedByClient(int n) const {
        std::lock_guard lock(FLock);
        return n < int(FClosed.size()) && FClosed[n];
    }
    int Port = 0;

private:
    void Serve() {
        std::vector<int> numbers;
        while (!FStop) {
            std::vector<pollfd> all{{FListener, POLLIN, 0}};
            all.insert(all.end(), FClients.begin(), FClients.end());
            if (::poll(all.data(), all.size(), 20) <= 0) {
                continue;
            }
            for (size_t i = all.size() - 1; i >= 1; --i) {
                if (!(all[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    continue;
                }
                char buffer[4096];
                if (::recv(all[i].fd, buffer, sizeof buffer, 0) <= 0) {
                    ::close(all[i].fd);
                    std::lock_guard lock(FLock);
                    FClosed[numbers[i - 1]] = true;
                    FClients.erase(FClients.begin() + long(i - 1));
                    numbers.erase(numbers.begin() + long(i - 1));
                }
            }
            if (all[0].revents & POLLIN) {
                const int client = ::accept(FListener, nullptr, nullptr);
                if (client >= 0) {
                    std::lock_guard lock(FLock);
                    FClients.push_back({client, POLLIN, 0});
                    numbers.push_back(int(FClosed.size()));
                    FClosed.push_back(false);
                    ++FTaken;
                }
            }
        }
    }

    int FListener;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<int> FTaken{0};
    mutable std::mutex FLock;
    std::vector<pollfd> FClients;
    std::vector<bool> FClosed;
};

class NetworkDesktopTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // Every online feature of the program goes to the mute server.
        RegistryStore(Session.Home() + "/.config/ambrelis/registry.ini", Session.Home() + "/machine.ini")
            .WriteValue(HKEY_CURRENT_USER, GetAppRegistryKey(), "WebServer",
                        RegistryValue::FromString(QString("http://127.0.0.1:%1").arg(Server.Port)));
    }

    // The number of the first connection taken after before, once there is one.
    std::optional<int> NextConnection(int before, int ms = 20000) {
        if (!testsupport::waitFor([&] { return Server.Taken() > before; }, ms)) {
            return {};
        }
        return before;
    }

    // Whether a click on the menu bar's File opens its menu: the window thread answers.
    bool FileMenuOpens() {
        for (const QJsonValue& entry : Main->Report()["menubar"].toArray()) {
            if (entry["text"].toString() == "&File") {
                Session.Click(Centre(entry["rect"].toObject()));
            }
        }
        const bool open = !Main->WaitForReport(
                                   [](const QJsonObject& r) {
                                       for (const QJsonValue& m : r["menus"].toArray()) {
                                           for (const QJsonValue& item : m["items"].toArray()) {
                                               if (item["text"].toString() == "Import") {
                                                   return true;
                                               }
                                           }
                                       }
                                       return false;
                                   },
                                   60000)
                               .isEmpty();
        Session.Key("Escape");
        Main->WaitForReport([](const QJsonObject& r) { return r["menus"].toArray().isEmpty(); }, 60000);
        return open;
    }

    // Clicks the way down from the menu bar's entry path[0] to the command at its end; each
    // item once its menu has settled, as a menu is reported when it shows, which can be before
    // it has taken its place. False when a step did not show or is disabled.
    bool ChooseFromMenus(const QStringList& path) {
        const auto plain = [](QString text) { return text.remove(u'&').section(u'\t', 0, 0).trimmed(); };
        // The item called text once two reports in a row place it alike; empty when it does not
        // show within ms.
        const auto settled = [&](const QString& text, int ms) {
            QJsonObject last;
            int lastSerial = -1;
            const bool held = !Main->WaitForReport(
                                       [&](const QJsonObject& r) {
                                           QJsonObject item;
                                           for (const QJsonValue& m : r["menus"].toArray()) {
                                               for (const QJsonValue& v : m["items"].toArray()) {
                                                   if (plain(v["text"].toString()) == text) {
                                                       item = v.toObject();
                                                   }
                                               }
                                           }
                                           const bool same = !item.isEmpty() && item == last &&
                                                             r["serial"].toInt() != lastSerial;
                                           last = item;
                                           lastSerial = r["serial"].toInt();
                                           return same;
                                       },
                                       ms)
                                   .isEmpty();
            return held ? last : QJsonObject();
        };
        // A menu opened just after start-up can close again at once: the bar is clicked again.
        QJsonObject item;
        for (int attempt = 0; attempt < 3 && item.isEmpty(); ++attempt) {
            for (const QJsonValue& entry : Main->Report()["menubar"].toArray()) {
                if (plain(entry["text"].toString()) == path.first()) {
                    Session.Click(Centre(entry["rect"].toObject()));
                    break;
                }
            }
            item = settled(path[1], 3000);
        }
        for (int step = 2; step <= path.size(); ++step) {
            if (item.isEmpty() || !item["enabled"].toBool()) {
                return false;
            }
            Session.Click(Centre(item["rect"].toObject()));
            if (step < path.size()) {
                item = settled(path[step], 5000);
            }
        }
        return true;
    }

    // The open menus' items and whether each is enabled, for a failure's message.
    std::string OpenMenus() {
        QStringList items;
        for (const QJsonValue& m : Main->Report()["menus"].toArray()) {
            for (const QJsonValue& item : m["items"].toArray()) {
                items << item["text"].toString() + (item["enabled"].toBool() ? "" : " (off)");
            }
        }
        return items.join(", ").toStdString();
    }

    MuteServer Server;
};

} // namespace

TEST_F(NetworkDesktopTest, ImportFromTheServiceEndsAtCancelAndTheWizardCloses) {
    StartMain();
    ASSERT_TRUE(ChooseFromMenus({"File", "Import", "Import from Corvane"})) << OpenMenus();
    const auto wizard = Main->WaitForWindow("Import Wizard");
    ASSERT_TRUE(wizard.has_value()) << "the menu item opened no wizard";
    ASSERT_TRUE(testsupport::waitFor([&] { return Session.ActiveWindow() == wizard->id; }, 10000));
    // The account page, its e-mail field focused, then Next: the request starts.
    Session.Key("Return");
    ASSERT_FALSE(Main->WaitForReport([](const QJsonObject& r) {
                         return ReportWindow(r, "Import Wizard")["focus"].toString().endsWith(
                             ":EditGuestEmail");
                     })
                     .isEmpty());
    const int before = Server.Taken();
    Session.Type("guest@example.com");
    Session.Key("Return");
    const auto request = NextConnection(before);
    ASSERT_TRUE(request.has_value()) << "Next sent no request";

    // Escape acts as the Cancel button: the request ends (the server never answers it).
    Session.Key("Escape");
    ASSERT_TRUE(testsupport::waitFor([&] { return Server.ClosedByClient(*request); }, 10000))
        << "Cancel left the request running";

    // The wizard, back from the request, closes by the window manager's close.
    Session.CloseByWindowManager(wizard->id);
    ASSERT_TRUE(
        Session.WaitForNoWindow([&](const XWindow& w) { return w.id == wizard->id && w.mapped; }, 10000))
        << "the wizard stayed open";
    EXPECT_TRUE(FileMenuOpens()) << "the main window took no click after the wizard";
    EXPECT_TRUE(Main->Running()) << Main->Errors().toStdString();
}

TEST_F(NetworkDesktopTest, RefreshProductPricesLeavesTheWindowAnsweringWhileTheServerIsSilent) {
    StartMain();
    const int before = Server.Taken();
    ASSERT_TRUE(ChooseFromMenus({"Shop", "Refresh Product Prices"})) << OpenMenus();
    const auto request = NextConnection(before);
    ASSERT_TRUE(request.has_value()) << "the refresh sent no request";

    // Menus open while the request hangs: it is still open after the menu closed.
    EXPECT_TRUE(FileMenuOpens()) << "the main window took no click during the request";
    EXPECT_FALSE(Server.ClosedByClient(*request));

    EXPECT_TRUE(Main->Running()) << Main->Errors().toStdString();
}

// The window thread's wait for the worker ends with the event loop; the request must be cancelled
// then, or the program outlives its closed window until the request's own time-out (5 minutes).
TEST_F(NetworkDesktopTest, ClosingTheWindowDuringARequestEndsTheRequestAndTheProgram) {
    StartMain();
    const int before = Server.Taken();
    ASSERT_TRUE(ChooseFromMenus({"Shop", "Refresh Product Prices"})) << OpenMenus();
    const auto request = NextConnection(before);
    ASSERT_TRUE(request.has_value()) << "the refresh sent no request";

    Session.CloseByWindowManager(MainWindow.id);
    EXPECT_TRUE(Main->WaitForExit(30000)) << "the program did not end";
    EXPECT_TRUE(Server.ClosedByClient(*request)) << "the request outlived the program's window";
    EXPECT_FALSE(Main->Crashed());
}
