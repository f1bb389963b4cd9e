// The window thread while the program's requests meet a dead network: each request path of the
// online features (the call each window makes, through RunHttpRequest as they do) against a
// port that refuses, a listener that takes the connection and never answers, and a TLS server
// with a certificate nobody trusts. Per case: the longest gap between two ticks of a 5 ms timer
// on the window thread (target under 50 ms) and the time until the error is in hand (refused
// and certificate: under 1 s; silent: the request time-out, once). Settings as the program's:
// three retries; the time-out here is 2 s so the silent cases end in a run.
#include "common/BenchHome.h"
#include "common/DeadServers.h"
#include "common/LocalHttpServer.h"

#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/LibRegistry.h"
#include "admin/AmPrefs.h"
#include "online/OnlineService.h"
#include "online/WebThumbThread.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

// Calls each request path of a table against each dead server and records how long the window
// thread went without a timer tick and how long the call took to end. main installs the request
// settings, starts the servers and registers one benchmark for each pair of path and server. Run
// puts its result into the shared map behind Figures, and main prints that map as a table once all
// the benchmarks are done. The server setting is global and is changed by each run, so the cases
// must run one after another.
constexpr int kTimeoutMs = 2000;
constexpr int kRetries = 3;

// One request path: what the window calls, given a fresh configured client.
struct TEntry {
    const char* Name;
    std::function<void(THttpRequest&)> Call;
};

// The list is built once and not changed afterwards, so the references to its entries that main
// captures for the benchmarks stay valid.
const std::vector<TEntry>& Entries() {
    static const std::vector<TEntry> entries = {
        {"shop.getproducts",
         [](THttpRequest& h) {
             QString reply;
             // The inner lambda refers to the local reply and the client, so RunHttpRequest must
             // not return before the lambda has finished. The same holds for the other entries
             // that pass locals by reference.
             RunHttpRequest(h, [&] {
                 h.PostMultiPart(ServiceUrl(SyncWebServer(), "amshop.dll", "getproducts"), "userid=1", reply);
             });
         }},
        {"import.connect",
         [](THttpRequest& h) {
             RunHttpRequest(h,
                            [&] { h.GetString(PageUrl(CorvaneWebServer(), "/cvweb/html/cvsmallfile.htm")); });
         }},
        {"import.index",
         [](THttpRequest& h) {
             bool large = false;
             RunHttpRequest(h, [&] { GetServiceBytes(h, SyncUrl("getimportindex"), 1 << 20, large); });
         }},
        {"account.status",
         [](THttpRequest& h) { RunHttpRequest(h, [&] { GetServiceText(h, SyncUrl("AcctStatusSec")); }); }},
        {"account.wizard",
         [](THttpRequest& h) {
             QString reply;
             RunHttpRequest(
                 h, [&] { h.Post1(ServiceOrigin(SyncWebServer()) + "/cvweb/reg", "a=b", reply, true); });
         }},
        {"version.check",
         [](THttpRequest& h) { RunHttpRequest(h, [&] { GetServiceText(h, SyncUrl("checkversion")); }); }},
        {"sync.index",
         [](THttpRequest& h) {
             bool large = false;
             RunHttpRequest(h, [&] { GetServiceBytes(h, SyncUrl("getbinaryindex"), 1 << 20, large); });
         }},
        {"web.thumbnail",
         [](THttpRequest& h) {
             TPict pict;
             // The only entry that makes no RunHttpRequest call of its own; it hands the client to
             // the function that fetches the thumbnail.
             GetWebThumbnailImmediately(pict, "1", h);
         }},
        {"print.download",
         [](THttpRequest& h) {
             RunHttpRequest(h, [&] { h.GetFile(PageUrl(CorvaneWebServer(), "/print/1.jpg"), "/dev/null"); });
         }},
        {"map.search",
         [](THttpRequest& h) {
             QBuffer body;
             // A QBuffer takes no data until it is open for writing.
             body.open(QIODevice::WriteOnly);
             RunHttpRequest(
                 h, [&] { h.GetStream(PageUrl(CorvaneWebServer(), "/search?q=Alps&format=json"), &body); });
         }},
        {"social.albums",
         [](THttpRequest& h) {
             // The upload's first request: the album list the pictures go into.
             RunHttpRequest(h, [&] { h.GetString(PageUrl(CorvaneWebServer(), "/me/albums?fields=name")); });
         }},
        {"support.upload",
         [](THttpRequest& h) {
             QString reply;
             RunHttpRequest(h, [&] { h.Post1(SyncUrl("debugupload"), QString(), reply, false); });
         }},
    };
    return entries;
}

// All values are milliseconds. The target for the error depends on the server and is stored with
// the case; the target for the gap is the same for all and stands in main.
struct TFigures {
    double GapMs = 0;
    double ErrorMs = 0;
    double TargetErrorMs = 0;
};
// The key is the entry's name, a slash and the server's name, for example map.search/silent. The
// map is ordered, so the table comes out sorted by this key and not in the order of the runs.
std::map<std::string, TFigures>& Figures() {
    static std::map<std::string, TFigures> figures;
    return figures;
}

void Run(benchmark::State& state, const TEntry& entry, const QString& host, const char* server,
         double targetErrorMs) {
    // The entries build their addresses from this setting when they are called, so it has to be
    // set before the call.
    RegSettings->WebServer = host;
    for (auto _ : state) {
        THttpRequest http;
        ConfigureServiceRequest(http);
        QElapsedTimer sinceTick;
        qint64 gap = 0;
        QTimer ticker;
        ticker.setInterval(5);
        // restart returns the milliseconds since the last tick and begins the next interval. The
        // timer fires only while this thread runs its event loop, so a call that blocks the thread
        // shows up as a long interval. The timer is declared after the values the lambda refers to
        // and is destroyed before them.
        QObject::connect(&ticker, &QTimer::timeout, [&] { gap = std::max(gap, sinceTick.restart()); });
        // Started before the timer, because restart needs a clock that is already running.
        sinceTick.start();
        ticker.start();
        QElapsedTimer clock;
        clock.start();
        try {
            entry.Call(http);
        } catch (const std::exception&) {
            // The error is the expected end.
        }
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        ticker.stop();
        // Adds the stretch from the last tick to the end. For a call that blocks for its whole
        // 2000 ms no tick arrives at all, and the gap comes from this line alone.
        gap = std::max(gap, sinceTick.elapsed());
        // The library expects seconds: 2000 ms are passed as 2.0.
        state.SetIterationTime(ms / 1000.0);
        state.counters["max_gap_ms"] = static_cast<double>(gap);
        Figures()[std::string(entry.Name) + "/" + server] = {static_cast<double>(gap), ms, targetErrorMs};
    }
}

// Takes the first field of the file, the average over one minute: a line starting with "0.52 0.58"
// gives 0.52. The result is -1 if the file cannot be opened.
double LoadAverage() {
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

} // namespace

int main(int argc, char** argv) {
    TBenchHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TPictureModule pictureModule;
    TAmPrefsModule prefs;
    SetHttpConfigurator([](THttpRequest& request) {
        request.SetRetryCount(kRetries);
        request.Timeout = kTimeoutMs;
    });
    // Both servers are locals of main, so they keep their ports until the last benchmark has run.
    deadservers::SilentListener silent;
    deadservers::UntrustedTlsServer tls;
    const int refused = LocalHttpServer::ClosedPort();
    struct TServer {
        const char* Name;
        QString Host;
        double TargetMs;
    };
    // The silent case may use the whole time-out and one second more, 2000 + 1000 = 3000 ms. A
    // second full time-out would reach 4000 ms and miss the target.
    std::vector<TServer> servers = {
        {"refused", QStringLiteral("http://127.0.0.1:%1").arg(refused), 1000},
        {"silent", QStringLiteral("http://127.0.0.1:%1").arg(silent.Port), kTimeoutMs + 1000.0},
    };
    // Without a usable TLS server the certificate cases are left out, and 12 * 2 = 24 cases run
    // instead of 36.
    if (tls.Valid()) {
        servers.push_back({"certificate", QStringLiteral("127.0.0.1:%1").arg(tls.Port), 1000});
    }
    for (const TEntry& entry : Entries()) {
        for (const TServer& server : servers) {
            // The entry is captured by reference, as the list behind it is static; the server is
            // copied. Run measures the time itself, hence the manual time, and a single iteration
            // means each key in the map is written once.
            benchmark::RegisterBenchmark((std::string(entry.Name) + "/" + server.Name).c_str(),
                                         [&entry, server](benchmark::State& state) {
                                             Run(state, entry, server.Host, server.Name, server.TargetMs);
                                         })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nload average %.2f; targets: window gap 50 ms; error: refused and certificate 1000 ms, "
                "silent the %d ms time-out once (up to %.0f ms)\n",
                LoadAverage(), kTimeoutMs, kTimeoutMs + 1000.0);
    std::printf("%-32s %10s %8s %6s %10s %8s %6s\n", "case", "gap ms", "target", "ratio", "error ms",
                "target", "ratio");
    bool met = true;
    for (const auto& [name, f] : Figures()) {
        std::printf("%-32s %10.1f %8.1f %6.2f %10.1f %8.1f %6.2f\n", name.c_str(), f.GapMs, 50.0,
                    f.GapMs / 50.0, f.ErrorMs, f.TargetErrorMs, f.ErrorMs / f.TargetErrorMs);
        // One case that reaches or exceeds either target turns the verdict to no. Cases excluded
        // on the command line are not in the map and do not count. The verdict is only printed;
        // the exit code stays 0.
        met = met && f.GapMs < 50.0 && f.ErrorMs < f.TargetErrorMs;
    }
    std::printf("all targets met: %s\n", met ? "yes" : "no");
    benchmark::Shutdown();
    return 0;
}
