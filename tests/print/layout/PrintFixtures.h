#pragma once
// A page for the layout tests (paper, zoom, crop mode and printer offsets set by the test), a
// library database with an empty print_layouts table, and solid-colour JPEG pictures.
#include "Library/Utils/db/LibDB.h"
#include "print/layout/PrintPage.h"

#include <QColor>
#include <QImage>

namespace printfixtures {

class TestPage : public TPrintPage {
public:
    double PaperWidth() override { return Portrait ? Width : Height; }
    double PaperHeight() override { return Portrait ? Height : Width; }
    bool GetPortrait() override { return Portrait; }
    double Zoom() override { return ZoomFactor; }
    bool CropToFit() override { return Crop; }
    QString PaperName() override { return Name; }
    bool PrinterPrinting() override { return Printing; }
    int PhysicalOffsetX() override { return OffsetX; }
    int PhysicalOffsetY() override { return OffsetY; }

    double Width = 8.5;
    double Height = 11;
    bool Portrait = true;
    double ZoomFactor = 1;
    bool Crop = true;
    QString Name = "Letter";
    bool Printing = false;
    int OffsetX = 0;
    int OffsetY = 0;
};

inline std::unique_ptr<TCvDB> LayoutsDb(const QString& file, const QString& seqCheck = {}) {
    auto db = std::make_unique<TCvDB>(dbSQLite);
    db->SetFilename(file);
    db->SetConnected(true);
    db->ExecSQL(
        "create table print_layouts (layout_id STRING, layout_seq INTEGER" + seqCheck +
        ", layout_name STRING, paper_width FLOAT, paper_height FLOAT, rotated INTEGER, picture_info STRING)");
    return db;
}

inline QString WriteJpeg(const QString& file, int width, int height, QColor colour = QColor(0, 0, 255)) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    image.save(file, "JPEG", 95);
    return file;
}

// A canvas of the size at the given pixels per inch.
inline QImage Canvas(int width, int height, int dpi) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    return image;
}

} // namespace printfixtures
