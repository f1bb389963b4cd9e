#pragma once
// A thumbnail grid over generated pictures, laid out so that its arithmetic is plain: cells of
// 100 x 100 pixels without text lines, five columns, rows starting at y = 15.
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "controls/grid/ThumbView.h"
#include "controls/grid/ThumbViewLayout.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <memory>
#include <vector>

namespace thumbtest {

class TTestPictList : public TThumbViewList {
public:
    std::vector<std::unique_ptr<TPict>> Picts;
    bool Busy = false;

    TPict* Add(const QString& name, qint64 size = 1000) {
        auto pict = std::make_unique<TPict>();
        pict->Data.parsed_dt = 45000.0; // parsed: its thumbnail is stored
        pict->SetFileName(name);
        pict->SetFilesize(size);
        pict->FFilteredPos = int(Picts.size());
        Picts.push_back(std::move(pict));
        return Picts.back().get();
    }
    void Fill(int count) {
        for (int i = 0; i < count; ++i) {
            Add(QStringLiteral("/pics/p%1.jpg").arg(i, 6, 10, QChar('0')));
        }
    }
    int FilteredCount() const override { return int(Picts.size()); }
    TPict* GetFilteredPict(int index) const override { return Picts.at(size_t(index)).get(); }
    int Count() const override { return int(Picts.size()); }
    TPict* GetPict(int index) const override { return Picts.at(size_t(index)).get(); }
    bool IsBusy() const override { return Busy; }
};

// A small coloured thumbnail with the picture's number on it.
inline QImage MakeThumbnail(int n, int w = 160, int h = 120) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((n * 37) % 360, 160, 220));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(n));
    return image;
}

// Qt delivers drag events only while a real drag runs; tests hand them to the grid directly.
class TTestThumbView : public TThumbView {
public:
    using TThumbView::viewportEvent;
};

struct TGridFixture {
    // The cell drawing's bitmaps and settings.
    TPictureModule Module;
    TTestPictList List;
    TTestThumbView Grid;
    static constexpr int Columns = 5;

    // Width for five 100-pixel columns; height for the rows asked for plus half a row.
    void Build(int pictures, int fullRows = 3) {
        List.Fill(pictures);
        TThumbnailDisplay display;
        display.tWidth = 100;
        display.tHeight = 100;
        Grid.SetThumbnailDisplay(display);
        Grid.resize(kThumbLeftMargin + Grid.ScrollBarWidth() + Columns * 100 + 50,
                    kThumbTopMargin + fullRows * 100 + 50);
        Grid.PictList = &List;
        Grid.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Grid));
        Grid.RefreshDisplay();
    }
    TPict* Pict(int i) { return List.Picts.at(size_t(i)).get(); }
    // Centre of picture i's cell in viewport coordinates.
    QPoint CellCentre(int i) {
        QRect rect;
        Grid.LocateJpegRect(Pict(i), rect);
        return rect.center();
    }
    // Paints the whole viewport now.
    void Paint() { Grid.viewport()->repaint(); }
};

} // namespace thumbtest
