#pragma once
// What the layouts ask of the page they are placed on: the window that shows the page (or a
// test) answers for the paper, the zoom, the crop mode and the printer's state.
#include <QString>

class TPrintPage {
public:
    virtual ~TPrintPage() = default;
    // Paper in inches for the current orientation.
    virtual double PaperWidth() = 0;
    virtual double PaperHeight() = 0;
    virtual bool GetPortrait() = 0;
    virtual double Zoom() = 0;
    virtual bool CropToFit() = 0;
    // The printer's name for its paper, which names generated layout groups.
    virtual QString PaperName() = 0;
    // While a valid printer prints: the printable area's offset from the paper edge in device
    // pixels. Otherwise the answer is not asked.
    virtual bool PrinterPrinting() = 0;
    virtual int PhysicalOffsetX() = 0;
    virtual int PhysicalOffsetY() = 0;
};
