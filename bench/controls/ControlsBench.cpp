// The thumbnail grid over 100,000 pictures whose thumbnails are in memory, in a 1920 x 1080
// window (offscreen): a full repaint, scrolling by a row and by a page, select all, and the
// layout and hit testing of one scroll step. The reference is Qt's QListView in icon mode over a
// model of the same pictures, with uniform item sizes (its fastest configuration).
#include "common/RatioReporter.h"

#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "controls/grid/ThumbView.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QBuffer>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

#include <memory>
#include <vector>

namespace {

// Times a thumbnail grid and a QListView over the same static library, which is filled once.
// ThumbnailBlob makes encoded images: the grid gets them as the bytes in its pictures' thumbnail
// streams, while the list's model hands out pixmaps already decoded and scaled from them. The
// functions ending in Ours build a TGrid and those ending in Reference a TReference, both settled
// before the timed loop starts. Loops that scroll or select process events in every pass, so the
// painting they caused falls inside the measured time. QApplication must exist before the library
// is built, because QPixmap needs it.
constexpr int kPictures = 100000;
// Pictures take their thumbnail by index modulo this count: picture 100 gets thumbnail 100 % 64 =
// 36.
constexpr int kDistinctThumbnails = 64;

QByteArray ThumbnailBlob(int n) {
    QImage image(160, 120, QImage::Format_RGB32);
    // Steps of 37 degrees keep neighbouring hues apart: n = 9 gives 333, and n = 10 gives 370 %
    // 360 = 10.
    image.fill(QColor::fromHsv((n * 37) % 360, 160, 220));
    // The temporary painter is destroyed at the end of this statement, so painting has finished
    // before the image is saved.
    QPainter(&image).drawText(image.rect(), Qt::AlignCenter, QString::number(n));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// Owns the pictures and applies no filter, so an index means the same picture in the filtered and
// the full list. Indexes are not checked: callers must stay within 0 to Count() - 1.
class TBenchList : public TThumbViewList {
public:
    std::vector<std::unique_ptr<TPict>> Picts;
    int FilteredCount() const override { return int(Picts.size()); }
    TPict* GetFilteredPict(int i) const override { return Picts[size_t(i)].get(); }
    int Count() const override { return int(Picts.size()); }
    TPict* GetPict(int i) const override { return Picts[size_t(i)].get(); }
    bool IsBusy() const override { return false; }
};

struct TLibrary {
    TBenchList List;
    std::vector<QByteArray> Blobs;
    // Drawn by the reference only. A 160 x 120 image scaled into 94 x 94 with its aspect kept
    // becomes 94 x 70.
    std::vector<QPixmap> Pixmaps;
    TLibrary() {
        for (int i = 0; i < kDistinctThumbnails; ++i) {
            Blobs.push_back(ThumbnailBlob(i));
            QImage image;
            image.loadFromData(Blobs.back());
            Pixmaps.push_back(
                QPixmap::fromImage(image.scaled(94, 94, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
        List.Picts.reserve(kPictures);
        for (int i = 0; i < kPictures; ++i) {
            auto pict = std::make_unique<TPict>();
            // The number is padded to six digits, so i = 42 gives "/pics/000042.jpg"; TBenchModel
            // relies on the fixed length of "/pics/".
            pict->SetFileName(QStringLiteral("/pics/%1.jpg").arg(i, 6, 10, QChar('0')));
            pict->Data.filesize = 2000000 + i;
            // Equals the index in the list because nothing is filtered out; it must change if
            // TBenchList ever filters or reorders.
            pict->FFilteredPos = i;
            pict->Data.parsed_dt = 45000.0;
            // Shared bytes: the library's thumbnails are in memory without 100,000 copies.
            pict->GetThumbnailStream().setData(Blobs[size_t(i % kDistinctThumbnails)]);
            List.Picts.push_back(std::move(pict));
        }
    }
};

TLibrary& Library() {
    // Built on the first call and shared by all benchmarks, so that call has to come after
    // QApplication is constructed and outside any timed loop.
    static TLibrary library;
    return library;
}

// A grid that is ready to measure: once the constructor returns, it has been shown, refreshed and
// painted once.
struct TGrid {
    TThumbView Grid;
    explicit TGrid() {
        TThumbnailDisplay display;
        display.tWidth = 120;
        display.tHeight = 100;
        display.tDispFilenames = true;
        Grid.SetThumbnailDisplay(display);
        Grid.resize(1920, 1080);
        // The grid points at the static list, which outlives every TGrid.
        Grid.PictList = &Library().List;
        Grid.show();
        Grid.RefreshDisplay();
        // repaint() paints at once, and processing events then clears what showing and resizing
        // queued, so neither is charged to the first timed pass.
        Grid.viewport()->repaint();
        QApplication::processEvents();
    }
};

class TBenchModel : public QAbstractListModel {
public:
    // A flat list: only the invisible root has rows, and a valid parent has no children.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kPictures; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole) {
            // Skips the six characters of "/pics/", leaving "000042.jpg" as the caption.
            return Library().List.Picts[size_t(index.row())]->FileName().mid(6);
        }
        if (role == Qt::DecorationRole) {
            // QPixmap shares its data, so no pixels are copied here.
            return Library().Pixmaps[size_t(index.row() % kDistinctThumbnails)];
        }
        return {};
    }
};

struct TReference {
    // Declared before the view so that it is destroyed after it; the view holds a pointer to the
    // model.
    TBenchModel Model;
    QListView View;
    TReference() {
        View.setViewMode(QListView::IconMode);
        View.setUniformItemSizes(true);
        View.setIconSize(QSize(94, 94));
        // One text line is added to the 100 pixels of height for the caption under the icon.
        View.setGridSize(QSize(120, 100 + View.fontMetrics().height()));
        View.setResizeMode(QListView::Adjust);
        View.setModel(&Model);
        View.resize(1920, 1080);
        View.show();
        View.viewport()->repaint();
        QApplication::processEvents();
    }
};

void BM_FullRepaint_Ours(benchmark::State& state) {
    TGrid g;
    g.Grid.SetScrollBarPos(4000);
    // The first painting at the new position happens here, outside the timing.
    g.Grid.viewport()->repaint();
    for (auto _ : state) {
        g.Grid.viewport()->repaint();
    }
    state.counters["cells"] = g.Grid.Columns() * (g.Grid.VisibleRows() + 1);
}
BENCHMARK(BM_FullRepaint_Ours)->Name("FullRepaint1920x1080/ours")->Unit(benchmark::kMillisecond);

void BM_FullRepaint_Reference(benchmark::State& state) {
    TReference r;
    r.View.verticalScrollBar()->setValue(r.View.verticalScrollBar()->maximum() / 3);
    r.View.viewport()->repaint();
    for (auto _ : state) {
        r.View.viewport()->repaint();
    }
}
BENCHMARK(BM_FullRepaint_Reference)->Name("FullRepaint1920x1080/reference")->Unit(benchmark::kMillisecond);

// One wheel notch: the pixels move and only the row coming into view is drawn.
void BM_ScrollRow_Ours(benchmark::State& state) {
    TGrid g;
    int cells = 0;
    // A copy, not a reference: the replacement below calls it, and a reference to the hook would
    // make the replacement call itself.
    const auto saved = ThumbViewHooks().DisplayThumbnail;
    // Installed after the grid has been set up, so only cells drawn by the scrolling are counted.
    // The lambda refers to local variables, so the hook must be restored before this function
    // returns.
    ThumbViewHooks().DisplayThumbnail = [&](TPict& p, QPainter& painter, const QRect& r, bool s, bool f,
                                            const TThumbnailDisplay& d) {
        ++cells;
        return saved(p, painter, r, s, f, d);
    };
    int steps = 0;
    int direction = -1;
    for (auto _ : state) {
        // Turns round one position before either end so that each pass has a row to scroll. From
        // position 0 the second test keeps the direction at -1, towards the maximum.
        if (g.Grid.GetScrollBarPos() >= g.Grid.verticalScrollBar()->maximum() - 1) {
            direction = 1;
        } else if (g.Grid.GetScrollBarPos() <= 1) {
            direction = -1;
        }
        // 120 is the angle Qt reports for one notch of an ordinary mouse wheel.
        g.Grid.WheelScroll(direction * 120);
        QApplication::processEvents();
        ++steps;
    }
    ThumbViewHooks().DisplayThumbnail = saved;
    // The maximum guards against dividing by zero when no step ran; 160 cells over 10 steps give
    // 16 per step.
    state.counters["cells/step"] = double(cells) / std::max(1, steps);
}
BENCHMARK(BM_ScrollRow_Ours)->Name("ScrollOneRow/ours")->Unit(benchmark::kMillisecond);

void BM_ScrollRow_Reference(benchmark::State& state) {
    TReference r;
    QScrollBar* bar = r.View.verticalScrollBar();
    const int step = r.View.gridSize().height();
    for (auto _ : state) {
        // Starts again at the top when the next step would reach the end, so the loop can run for
        // any number of passes.
        bar->setValue(bar->value() + step >= bar->maximum() ? 0 : bar->value() + step);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ScrollRow_Reference)->Name("ScrollOneRow/reference")->Unit(benchmark::kMillisecond);

void BM_ScrollPage_Ours(benchmark::State& state) {
    TGrid g;
    for (auto _ : state) {
        // Positions count rows here, so adding the visible rows moves one page. With a maximum of
        // 600 and 9 visible rows, 594 goes to 603, which wraps to 0.
        const int next = g.Grid.GetScrollBarPos() + g.Grid.VisibleRows();
        g.Grid.DoScroll(next >= g.Grid.verticalScrollBar()->maximum() ? 0 : next);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ScrollPage_Ours)->Name("ScrollOnePage/ours")->Unit(benchmark::kMillisecond);

void BM_ScrollPage_Reference(benchmark::State& state) {
    TReference r;
    QScrollBar* bar = r.View.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next >= bar->maximum() ? 0 : next);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ScrollPage_Reference)->Name("ScrollOnePage/reference")->Unit(benchmark::kMillisecond);

void BM_SelectAll_Ours(benchmark::State& state) {
    TGrid g;
    for (auto _ : state) {
        // Nothing clears the selection between passes, here or in the reference, so after the
        // first pass both sides select a list that is already selected.
        g.Grid.SelectAll();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SelectAll_Ours)->Name("SelectAll/ours")->Unit(benchmark::kMillisecond);

void BM_SelectAll_Reference(benchmark::State& state) {
    TReference r;
    for (auto _ : state) {
        r.View.selectAll();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SelectAll_Reference)->Name("SelectAll/reference")->Unit(benchmark::kMillisecond);

// Layout of one scroll step and a hit test: constant whatever the list's size.
void BM_LayoutAndHitTest_Ours(benchmark::State& state) {
    TGrid g;
    int pos = 0;
    for (auto _ : state) {
        // 997 has no factor in common with 20000, so the positions jump about and none repeats for
        // 20,000 passes: 19940 is followed by 20937 % 20000 = 937.
        pos = (pos + 997) % 20000;
        // With signals blocked the grid is not told of the move and does not scroll or repaint;
        // RecomputeRows() has to be called by hand, and it is the layout being timed.
        g.Grid.verticalScrollBar()->blockSignals(true);
        g.Grid.verticalScrollBar()->setValue(pos);
        g.Grid.verticalScrollBar()->blockSignals(false);
        g.Grid.RecomputeRows();
        // Keeps the compiler from dropping a hit test whose result is otherwise unused.
        benchmark::DoNotOptimize(g.Grid.LocateJpeg(500, 500));
    }
}
BENCHMARK(BM_LayoutAndHitTest_Ours)->Name("LayoutAndHitTest/ours")->Unit(benchmark::kMicrosecond);

void BM_LayoutAndHitTest_Reference(benchmark::State& state) {
    TReference r;
    int pos = 0;
    for (auto _ : state) {
        pos = (pos + 997) % 20000;
        // Blocked as for the grid, so that the move causes no repaint and the hit test is what
        // remains to time.
        r.View.verticalScrollBar()->blockSignals(true);
        r.View.verticalScrollBar()->setValue(pos);
        r.View.verticalScrollBar()->blockSignals(false);
        benchmark::DoNotOptimize(r.View.indexAt(QPoint(500, 500)));
    }
}
BENCHMARK(BM_LayoutAndHitTest_Reference)->Name("LayoutAndHitTest/reference")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        // Qt reads this variable when QApplication is constructed, so it must be set first; a
        // platform chosen by the caller is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    TPictureModule module;
    benchmark::Initialize(&argc, argv);
    // Builds the library now, so that its cost does not land in the first benchmark.
    Library();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
