// The social network's login window as a person meets it: the wizard shows the network's own
// login page, served here by a stand-in on 127.0.0.1, and the person clicks into its field.
#include "DesktopFixture.h"

#include "Library/Utils/core/AppNames.h"
#include "common/LoopbackSocket.h"
#include "common/TestSupport.h"
#include "platform/registry/RegistryStore.h"

#include <poll.h>

#include <atomic>
#include <thread>

using namespace desktop;

namespace {

// Answers every request on 127.0.0.1 with one login page: a form whose field fills the page, so
// that a click anywhere on it puts the focus into the field.
class LoginPageServer {
public:
    LoginPageServer() : FListener(LoopbackSocket(Port, true)) {
        FThread = std::thread([this] { Serve(); });
    }
    ~LoginPageServer() {
        FStop = true;
        FThread.join();
        ::close(FListener);
    }
    LoginPageServer(const LoginPageServer&) = delete;
    LoginPageServer& operator=(const LoginPageServer&) = delete;

    QString Url() const { return QString("http://127.0.0.1:%1").arg(Port); }
    int Served() const { return FServed; }
    int Port = 0;

private:
    void Serve() {
        const QByteArray page =
            "<html><body style=\"margin:0\"><form action=\"/login\"><input name=\"email\" "
            "style=\"width:100%;height:600px;font-size:40px\" value=\"me@example.org\">"
            "<button id=\"login\">Log In</button></form></body></html>";
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(page.size()) + "\r\n\r\n" + page;
        while (!FStop) {
            pollfd listener{FListener, POLLIN, 0};
            if (::poll(&listener, 1, 20) <= 0) {
                continue;
            }
            const int client = ::accept(FListener, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            // The request's head; a browser sends it in one piece.
            char buffer[8192];
            pollfd request{client, POLLIN, 0};
            if (::poll(&request, 1, 2000) > 0 && ::recv(client, buffer, sizeof buffer, 0) > 0) {
                ::send(client, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
                ++FServed;
            }
            ::close(client);
        }
    }

    int FListener;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<int> FServed{0};
};

class SendToFacebookDesktopTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        RegistryStore registry(Session.Home() + "/.config/ambrelis/registry.ini",
                               Session.Home() + "/machine.ini");
        for (const char* name : {"FacebookGraphUrl", "FacebookLoginUrl"}) {
            registry.WriteValue(HKEY_CURRENT_USER, GetAppRegistryKey(), name,
                                RegistryValue::FromString(Server.Url()));
        }
    }

    LoginPageServer Server;
};

} // namespace

// A dialog closes on Escape wherever its focus is, also inside the web page of the login.
TEST_F(SendToFacebookDesktopTest, EscapeInTheLoginPageClosesTheWindow) {
    StartMain();
    SelectAllPictures();
    const QJsonObject report = Main->Report();
    const QJsonObject facebook =
        ToolBarControl(ReportWindow(report, report["caption"].toString()), "Send to Facebook");
    ASSERT_FALSE(facebook.isEmpty());
    Session.Click(Centre(facebook["rect"].toObject()));
    const auto window = Main->WaitForWindow("Send to Facebook", 20000);
    ASSERT_TRUE(window);
    // The first web page of the process starts the web engine: as slow as a program's start.
    ASSERT_TRUE(testsupport::waitFor([&] { return Server.Served() > 0; }, 60000))
        << "the login page was not asked for";
    // A click into the page's field: the focus is in the page's own widget.
    Session.Click(window->rect.center());
    EXPECT_FALSE(Main->WaitForReport([](const QJsonObject& r) {
                         return r["focusWindow"].toString() == "Send to Facebook" &&
                                r["focus"].toString().startsWith("QQuickWidget");
                     })
                     .isEmpty());
    Session.Key("Escape");
    EXPECT_TRUE(
        Session.WaitForNoWindow([&](const XWindow& w) { return w.id == window->id && w.mapped; }, 5000))
        << "Escape in the login page left the window open";
}
