// Print preview speed, side by side with its reference in one run:
//  - opening the preview on four 24-megapixel camera-like JPEGs with "Four 3.5x5" and painting
//    the page, against `djpeg` decoding the same four files (target <= 1.5x);
//  - one crop-drag step over a 24-megapixel picture, which repaints only the moved picture
//    (target < 30 ms).
// The pictures and a library database are generated first in a temporary folder.
#include "common/BenchHome.h"
#include "common/RatioReporter.h"

#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/pict/PictureModule.h"
#include "print/FormPrintPreview.h"
#include "print/layout/Layout.h"
#include "print/layout/LayoutManager.h"
#include "print/printer/CvPrinters.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QWindow>

#include <cstdio>

namespace {

// Generates the pictures and the database once, times the registered benchmarks over them, then
// prints a summary from the collected times. main calls MakeFiles before anything runs, because
// the benchmarks read gFiles and the two that open a preview also pass gDb on. Those two share
// OpenPreview, which the drag benchmark calls outside its timed loop. Collector stores the times
// by benchmark name, and main looks them up with Find.
QStringList gFiles;
std::unique_ptr<TCvDB> gDb;

// Gradients, texture and sensor-like noise, so the coded data is as dense as a photograph's.
QImage Photo(int width, int height, uint32_t seed) {
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte modulo 25 gives 0 to 24, so the noise runs from -12 to 12. The high
            // bits are taken because the low bits of such a generator repeat after short periods.
            const int noise = static_cast<int>((seed >> 24) % 25) - 12;
            // Diagonal stripes: in row 0, x from 0 to 6 gives 0 to 42 and so +18, x from 7 to 13
            // gives 49 to 91 and so -18.
            const int tex = ((x * 7 + y * 3) % 97 < 48) ? 18 : -18;
            line[x] = qRgb(std::clamp(x * 255 / width + noise + tex, 0, 255),
                           std::clamp(y * 255 / height + noise - tex / 2, 0, 255),
                           std::clamp(128 + (x - y) * 100 / width + noise, 0, 255));
        }
    }
    return img;
}

void MakeFiles(const QString& folder) {
    const QImage photo = Photo(6000, 4000, 7);
    for (int i = 0; i < 4; ++i) {
        gFiles << folder + QStringLiteral("/camera%1.jpg").arg(i);
        photo.save(gFiles.last(), "JPG", 92);
    }
    gDb = std::make_unique<TCvDB>(dbSQLite);
    gDb->SetFilename(folder + "/lib.sq3");
    gDb->SetConnected(true);
    gDb->ExecSQL("create table print_layouts (layout_id STRING, layout_seq INTEGER, layout_name STRING, "
                 "paper_width FLOAT, paper_height FLOAT, rotated INTEGER, picture_info STRING)");
}

std::unique_ptr<TFormPrintPreview> OpenPreview(const QStringList& files, const QString& layout) {
    auto form = std::make_unique<TFormPrintPreview>();
    form->Init(gDb.get());
    for (const QString& file : files) {
        form->AddPicture(file);
    }
    form->LoadPictures();
    // By default findText compares the whole text, so the four trailing blanks have to match the
    // list entry as well. A name that is not in the list gives -1, which clears the selection
    // instead of failing.
    form->CbLayout->setCurrentIndex(form->CbLayout->findText(layout + "    "));
    return form;
}

void BM_OpenPreview_ours(benchmark::State& state) {
    for (auto _ : state) {
        auto form = OpenPreview(gFiles, "Four 3.5x5");
        form->show();
        // grab paints the widget into a pixmap at once, so the painting falls inside the timed
        // iteration without a turn of the event loop.
        const QPixmap page = form->PaintBox->grab();
        benchmark::DoNotOptimize(page.cacheKey());
    }
}

void BM_OpenPreview_reference(benchmark::State& state) {
    for (auto _ : state) {
        for (const QString& file : gFiles) {
            // execute waits for the process to end, so the files are decoded one after another and
            // starting djpeg counts in the time.
            QProcess::execute("djpeg", {"-outfile", "/dev/null", file});
        }
    }
}

void BM_CropDragStep_ours(benchmark::State& state) {
    auto form = OpenPreview({gFiles.first()}, "One 3.5x5");
    form->show();
    // Until the window is exposed a repaint draws nothing.
    for (int i = 0; i < 20 && !form->windowHandle()->isExposed(); ++i) {
        QApplication::processEvents();
    }
    // repaint draws at once, which keeps the first full page out of the timed steps.
    form->PaintBox->repaint();
    TLayout& layout = form->Layouts()->Layout();
    const QPoint centre = layout.GetDrawInfo(0).Rect.center();
    form->PaintBoxMouseDown(centre.x(), centre.y());
    int x = centre.x();
    int step = 1;
    for (auto _ : state) {
        x += step;
        // x swings between centre + 1 and centre, so each step is a real one-pixel move and the
        // drag never wanders off towards the edge.
        step = -step;
        form->PaintBoxMouseMove(x, centre.y());
    }
    form->PaintBoxMouseUp();
    state.counters["max_offset"] = layout.GetDrawInfo(0).MaxCropOffset;
    state.counters["exposed"] = form->windowHandle()->isExposed();
}

BENCHMARK(BM_OpenPreview_ours)
    ->Name("OpenPreview4x24MP/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
// Real time is needed here: djpeg works in child processes, whose CPU time is not part of this
// process's own.
BENCHMARK(BM_OpenPreview_reference)
    ->Name("OpenPreview4x24MP/reference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_CropDragStep_ours)
    ->Name("CropDragStep24MP/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(200);

// Gives 0 for a benchmark that did not run, for example one filtered out on the command line; main
// tests for that before dividing.
double Find(const std::map<std::string, double>& times, const std::string& name) {
    const auto it = times.find(name);
    return it == times.end() ? 0 : it->second;
}

class Collector : public RatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // The name before its settings ("/iterations:5/real_time").
            const std::string name = r.run_name.str();
            // "OpenPreview4x24MP/ours/iterations:5/real_time" is stored as
            // "OpenPreview4x24MP/ours", the key main asks for. A name without the suffix is kept
            // whole, as find then gives npos.
            Times[name.substr(0, name.find("/iterations"))] = r.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char** argv) {
    TBenchHome home;
    // Has to come before QApplication is built, which picks its platform plugin from this
    // variable. A platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // No printer queue: the preview shows its own Letter page.
    qputenv("CUPS_SERVER", "127.0.0.1:1");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TPictureModule pictureModule;
    std::printf("Generating four 24-megapixel JPEGs...\n");
    MakeFiles(home.Path());
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = Find(reporter.Times, "OpenPreview4x24MP/ours");
    const double djpeg = Find(reporter.Times, "OpenPreview4x24MP/reference");
    const double drag = Find(reporter.Times, "CropDragStep24MP/ours");
    std::printf("\nPreview of four 24 MP JPEGs (\"Four 3.5x5\", painted): ours %.1f ms, djpeg x4 %.1f ms, "
                "ratio %.2fx (target <= 1.50x)\n",
                ours, djpeg, djpeg > 0 ? ours / djpeg : 0.0);
    std::printf("Crop-drag step at 24 MP (only the moved picture repainted): %.2f ms (target < 30 ms)\n",
                drag);
    // Closes the database while the application object and the picture module still exist, instead
    // of leaving it to static destruction.
    gDb.reset();
    return 0;
}
