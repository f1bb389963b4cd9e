/*
 * Keeps the paper list of the current printer. LoadPapers asks the driver and hands its sizes to
 * LoadFrom, which converts them; the lookups then return references or pointers into the list,
 * valid only until it is cleared or refilled.
 */
#include "print/printer/CvPrinterPapers.h"

#include "Library/Utils/core/errors/CvException.h"
#include "print/printer/CvPrinters.h"

#include <QPrinterInfo>

#include <cmath>

bool TCvPrinterPapers::LoadPapers() {
    return CvGuard("PrinterPapers.LoadPapers failed: ", [&] {
        // Emptied first, so a failed load does not leave another printer's papers behind.
        Clear();
        QList<QPageSize> sizes;
        try {
            if (!Printer().DriverPageSizes(sizes)) {
                return false;
            }
        } catch (const std::exception&) {
            // No printer to ask: the caller reports it through the false answer.
            return false;
        }
        LoadFrom(sizes);
        return true;
    });
}

void TCvPrinterPapers::LoadFrom(const QList<QPageSize>& sizes) {
    Clear();
    for (const QPageSize& size : sizes) {
        const QSizeF mm = size.size(QPageSize::Millimeter);
        // Rounded, not cut off: Letter's 215.9 x 279.4 mm becomes 2159 x 2794. Sorting the sides
        // below gives a sideways Letter the same numbers.
        const int a = static_cast<int>(std::lround(mm.width() * 10));
        const int b = static_cast<int>(std::lround(mm.height() * 10));
        FPapers.push_back({size.name().left(64), size.windowsId(), std::min(a, b), std::max(a, b)});
    }
}

void TCvPrinterPapers::Clear() {
    FPapers.clear();
}

const TCvPrinterPaper& TCvPrinterPapers::GetPaper(int index) const {
    return CvGuard("PrintPapers.GetPaper failed: ", [&]() -> const TCvPrinterPaper& {
        if (index < 0 || index >= Count()) {
            throw ECvException(QStringLiteral("List index out of bounds (%1)").arg(index));
        }
        return FPapers[static_cast<size_t>(index)];
    });
}

// The first match wins; null means the printer does not list that paper number.
const TCvPrinterPaper* TCvPrinterPapers::FindPaperByPaperSize(int paperId) const {
    for (const TCvPrinterPaper& paper : FPapers) {
        if (paper.PaperSize == paperId) {
            return &paper;
        }
    }
    return nullptr;
}

TCvPrinterPapers& PrinterPapers() {
    static TCvPrinterPapers papers;
    return papers;
}
