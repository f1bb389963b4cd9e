// Online transfer speed, side by side with a reference in one run, against a service stand-in on
// 127.0.0.1 (plain http, so the figures measure the client and not TLS):
//  - one 32 MB file uploaded by the action thread as a multipart post, one PUT and a chunked PUT,
//    against the curl program posting the same file as a multipart form (target <= 1.5x);
//  - 200 thumbnails (160 x 120 JPEG) fetched by the web thumbnail thread with no pause between them.
#include "common/BenchHome.h"
#include "common/FakeOnlineService.h"
#include "common/RatioReporter.h"

#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/AmPrefs.h"
#include "online/OnlineService.h"
#include "online/TransferThreads.h"
#include "online/WebThumbThread.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>

#include <atomic>
#include <cstdio>

namespace {

// Uploads one file and fetches thumbnails through the program's transfer threads, with a fake
// service as the other end. main starts the service, registers the thumbnail reply, points the
// server setting at the service and writes the upload file; the benchmarks use all of this without
// checking, so it must be done before they run. The three upload cases share Upload and differ
// only in the method, while the reference starts curl on the same file.
FakeOnlineService* gService = nullptr;
QString gFile;

// Each iteration builds a new thread object, since a transfer is started once per object. The
// error text is read after RunTransferThread has returned; an empty text counts as success.
void Upload(benchmark::State& state, TUploadMethod method) {
    for (auto _ : state) {
        TWebActionThread thread(SyncUrl("applymods"), 0, QString(), QString(), gFile);
        thread.Method = method;
        // Waits that the thread asks for through this hook take no time, so they do not enter the
        // figure.
        thread.Timing.Pause = [](int) {};
        thread.start();
        RunTransferThread(
            thread, [] { return false; }, 5);
        if (!thread.ErrorText().isEmpty()) {
            state.SkipWithError(thread.ErrorText().toStdString().c_str());
        }
    }
}

void BM_Upload32MB_multipart_ours(benchmark::State& state) {
    Upload(state, umMultipartPost);
}
void BM_Upload32MB_put_ours(benchmark::State& state) {
    Upload(state, umSinglePut);
}
void BM_Upload32MB_chunked_ours(benchmark::State& state) {
    Upload(state, umChunkedPut);
}

void BM_Upload32MB_reference(benchmark::State& state) {
    const QString url =
        QStringLiteral("http://127.0.0.1:%1/cvweb/bin/sync.dll/applymods").arg(gService->Port);
    for (auto _ : state) {
        QProcess curl;
        curl.start("curl", {"-s", "-o", "/dev/null", "-F", "uploadFile1=@" + gFile, url});
        // Blocks this thread without running its event loop, so the service has to answer without
        // that loop. The time includes starting the curl process.
        if (!curl.waitForFinished(60000) || curl.exitCode() != 0) {
            state.SkipWithError("curl failed");
        }
    }
}

void BM_Thumbnails200(benchmark::State& state) {
    std::vector<std::unique_ptr<TPict>> picts;
    for (int i = 0; i < 200; ++i) {
        picts.push_back(TPict::CreateWithInit(QStringLiteral("/online/%1.jpg").arg(i)));
    }
    for (auto _ : state) {
        // Declared before the thread object and therefore destroyed after it, so the callback's
        // reference to the counter stays valid as long as the thread can use it.
        std::atomic<int> fetched = 0;
        TTransferTiming timing;
        // Each pause lasts 200 microseconds, whatever length is asked for.
        timing.Pause = [](int) { QThread::usleep(200); };
        TWebThumbThread thread(QStringLiteral("{U}"), timing);
        thread.OnThumbnailFetched = [&](TPict&) { ++fetched; };
        for (auto& p : picts) {
            thread.GetThumbnail(p.get());
        }
        // Runs the event loop in slices of at most 5 ms until the callback has come 200 times. The
        // number must equal the count of pictures queued above.
        while (fetched < 200) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        thread.Stop();
    }
}

} // namespace

// Real time is used because the work happens in other threads, and for the reference in another
// process; the CPU time of the main thread would miss it.
BENCHMARK(BM_Upload32MB_multipart_ours)
    ->Name("Upload32MB/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_Upload32MB_put_ours)
    ->Name("Upload32MBPut")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_Upload32MB_chunked_ours)
    ->Name("Upload32MBChunked")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_Upload32MB_reference)
    ->Name("Upload32MB/reference")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_Thumbnails200)
    ->Name("Thumbnails200")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

int main(int argc, char** argv) {
    TBenchHome home;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TPictureModule pictureModule;
    TAmPrefsModule prefs;
    FakeOnlineService service;
    gService = &service;
    QImage thumb(160, 120, QImage::Format_RGB32);
    thumb.fill(Qt::darkGreen);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    thumb.save(&buffer, "JPG");
    // One green JPEG, encoded once here, serves as the reply for each thumbnail.
    service.Reply("getthumb", jpeg);
    RegSettings->WebServer = service.Host();
    gFile = home.Path() + "/upload.bin";
    QByteArray bytes(32 * 1024 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes in every run. The generator fills 32-bit values, so the
    // size must be a multiple of 4: 33554432 / 4 = 8388608 values.
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    QFile file(gFile);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
