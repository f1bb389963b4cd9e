/*
 * Keeps one selected printer as an index into a cached name list plus the QPrinter built for it,
 * and runs documents on that device through a QPainter. SelectIndex builds the device for a new
 * selection, so page set-up made on the old device is lost with it. Paper lengths start from the
 * device's Windows paper number and are looked up in the fixed table, then among the known printer
 * papers, and last measured from the device's page size. The results are device pixels, which
 * dividing by the resolution turns into inches. A document needs BeginDoc, then Canvas, then
 * EndDoc; the selection cannot change in between.
 */
#include "print/printer/CvPrinters.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "print/printer/CvPrinterPapers.h"

#include <QFileDialog>
#include <QPrinterInfo>
#include <QStandardPaths>

#include <cmath>

namespace {

// The single list entry while FPdfFile is set. SetToDefaultPrinter searches for this same name, so
// the list and the default agree.
const QString kPdfPrinterName = QStringLiteral("PDF");

// The papers of the file printer: those its users are likely to load into a printer later.
QList<QPageSize> FilePrinterPapers() {
    return {QPageSize(QPageSize::Letter), QPageSize(QPageSize::Legal), QPageSize(QPageSize::A4),
            QPageSize(QPageSize::A5),     QPageSize(QPageSize::A3),    QPageSize(QPageSize::Tabloid)};
}
// The paper number of sizes that have no number of their own.
constexpr int kUserPaperId = 256;

// Halves to even, as the printer arithmetic has always rounded.
int RoundEven(double value) {
    // nearbyint follows the current floating-point rounding mode, by default ties to even: 2.5
    // gives 2 and 3.5 gives 4, where std::lround would give 3 and 4.
    return static_cast<int>(std::nearbyint(value));
}

double RoundCents(double value) {
    // Two decimals hide the rounding to whole pixels: 210 mm at 600 dots per inch is 4961 pixels,
    // or 8.2683 inches, which becomes 8.27.
    return std::nearbyint(value * 100) / 100;
}

} // namespace

TPrinter::TPrinter() = default;

TPrinter::~TPrinter() {
    // An open document is ended while its device still exists. FCanvas is also declared after
    // FDevice, so it is destroyed first; keep that order of the members.
    if (FCanvas && FCanvas->isActive()) {
        FCanvas->end();
    }
}

void TPrinter::SetPdfTestOutput(const QString& fileName, const QList<QPageSize>& papers) {
    // The painter goes before the device it paints on. Clearing the list, its read flag and the
    // index makes the next query read the list for the new mode and select that mode's default.
    FCanvas.reset();
    FPrinting = false;
    FDevice.reset();
    FPdfFile = fileName;
    FPdfPapers = papers;
    FPrinters.clear();
    FPrintersRead = false;
    FIndex = -1;
}

QStringList TPrinter::GetPrinters() {
    return CvGuard("CvPrint.GetPrinters: ", [&] {
        // The system is asked once, because FIndex and the callers' indices refer to this list.
        // Later additions by SetPrinter and AdoptDeviceSelection go to its end, so existing
        // indices keep their meaning.
        if (!FPrintersRead) {
            FPrinters =
                FPdfFile.isEmpty() ? QPrinterInfo::availablePrinterNames() : QStringList{kPdfPrinterName};
            // Without a queue the pictures can still be printed to a file.
            if (FPrinters.isEmpty()) {
                FPrinters << kFilePrinterName;
            }
            FPrintersRead = true;
        }
        return FPrinters;
    });
}

int TPrinter::GetPrinterIndex() {
    return CvGuard("CvPrint.GetPrinterIndex: ", [&] {
        // -1 means nothing has been selected yet. SetToDefaultPrinter either selects an entry or
        // throws, so a caller gets a usable index or an exception.
        if (FIndex == -1) {
            SetToDefaultPrinter();
        }
        return FIndex;
    });
}

void TPrinter::SetToDefaultPrinter() {
    CvGuard("CvPrint.SetToDefaultPrinter: ", [&] {
        const QStringList printers = GetPrinters();
        QString name = FPdfFile.isEmpty() ? QPrinterInfo::defaultPrinterName() : kPdfPrinterName;
        // The file printer stands alone in the list when the system has no queue, and then there
        // is no system default to look up either.
        if (printers == QStringList{kFilePrinterName}) {
            name = kFilePrinterName;
        }
        const qsizetype index = name.isEmpty() ? -1 : printers.indexOf(name);
        // Reached when the system names no default or names one that the cached list does not
        // hold.
        if (index < 0) {
            throw ECvException(QStringLiteral("There is no default printer currently selected"));
        }
        SelectIndex(static_cast<int>(index));
    });
}

void TPrinter::SetPrinterIndex(int index) {
    CvGuard("CvPrint.SetPrinter: ", [&] {
        // GetPrinters also fills the list when it has not been read, so SelectIndex finds the name
        // behind the index.
        if (index < 0 || index >= GetPrinters().size()) {
            throw ECvException(QStringLiteral("Printer index out of range"));
        }
        SelectIndex(index);
    });
}

void TPrinter::SetPrinter(const QString& name) {
    CvGuard("CvPrint.SetPrinter: ", [&] {
        // Called for its effect: a name appended to an unread list would be overwritten by the
        // first real read.
        GetPrinters();
        if (!FPrinters.contains(name)) {
            FPrinters << name;
        }
        SelectIndex(static_cast<int>(FPrinters.indexOf(name)));
    });
}

void TPrinter::SelectIndex(int index) {
    // Replacing the device now would pull it from under the active painter.
    if (FPrinting) {
        throw ECvException(QStringLiteral("Printing in progress"));
    }
    FCanvas.reset();
    // The index is set even when no device can be made below. FDevice is then null, HasDeviceMode
    // answers false, and the methods that need a device throw.
    FIndex = index;
    const QString name = FPrinters.value(index);
    if (!FPdfFile.isEmpty()) {
        FDevice = std::make_unique<QPrinter>(QPrinter::HighResolution);
        FDevice->setOutputFormat(QPrinter::PdfFormat);
        FDevice->setOutputFileName(FPdfFile);
        // The fixed resolution makes pixel results predictable: the quarter-inch margins set below
        // come to 150 pixels.
        FDevice->setResolution(600);
        FDevice->setPageSize(FPdfPapers.isEmpty() ? QPageSize(QPageSize::Letter) : FPdfPapers.first());
        FDevice->setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
        return;
    }
    if (name == kFilePrinterName) {
        FDevice = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // No file is named at this point; ChooseOutputFile supplies the name for each job.
        FDevice->setOutputFormat(QPrinter::PdfFormat);
        FDevice->setPageSize(QPageSize(QPageSize::Letter));
        FDevice->setColorMode(QPrinter::Color);
        return;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    FDevice = info.isNull() ? nullptr : std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    if (FDevice) {
        // Pictures print in colour, as the preview shows them; a queue whose driver defaults to
        // grey would otherwise turn every page grey.
        FDevice->setColorMode(QPrinter::Color);
    }
}

bool TPrinter::IsFilePrinter() {
    // In test mode this is false, although that mode also writes a PDF. value() returns an empty
    // string for an index outside the list, so an unset index is harmless here.
    return FDevice && FPdfFile.isEmpty() && FPrinters.value(FIndex) == kFilePrinterName;
}

bool TPrinter::ChooseOutputFile(QWidget* parent) {
    if (!IsFilePrinter()) {
        return true;
    }
    const QString file = QFileDialog::getSaveFileName(
        parent, QStringLiteral("Print to File"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/print.pdf"),
        QStringLiteral("PDF files (*.pdf)"));
    // A cancelled dialog returns an empty name, which also removes any name set before; the result
    // tells the caller not to go on.
    FDevice->setOutputFileName(file);
    return !file.isEmpty();
}

QString TPrinter::PrinterName() {
    // The index is fetched first because that may select the default printer, and throws when
    // there is none.
    const int index = GetPrinterIndex();
    return GetPrinters().value(index);
}

void TPrinter::AdoptDeviceSelection() {
    if (!FDevice || !FPdfFile.isEmpty()) {
        return;
    }
    const QString name = FDevice->printerName();
    // Makes sure the list is read before a name is added. Only the index moves afterwards: going
    // through SelectIndex would build a new device and lose what the dialog had set.
    GetPrinters();
    if (!FPrinters.contains(name)) {
        FPrinters << name;
    }
    FIndex = static_cast<int>(FPrinters.indexOf(name));
}

bool TPrinter::HasDeviceMode() {
    if (!FDevice) {
        return false;
    }
    // Output to a PDF file has no queue whose state could be asked, so an existing device is
    // enough.
    if (!FPdfFile.isEmpty() || IsFilePrinter()) {
        return true;
    }
    // A stopped queue reports the error state; its jobs would only pile up.
    const QPrinterInfo info = QPrinterInfo::printerInfo(FDevice->printerName());
    return !info.isNull() && info.state() != QPrinter::Error;
}

bool TPrinter::IsPortrait() {
    return CvGuard("CvPrint.GetOrientation: ", [&] {
        // Without a device the answer is portrait, not an error, unlike SetOrientation, which
        // throws.
        return !(FDevice && FDevice->pageLayout().orientation() != QPageLayout::Portrait);
    });
}

void TPrinter::SetOrientation(bool portrait) {
    CvGuard("CvPrint.SetOrientation: ", [&] {
        if (!FDevice) {
            throw ECvException(QStringLiteral("Operation not supported on selected printer"));
        }
        FDevice->setPageOrientation(portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
    });
}

void TPrinter::SetPaper(const QPageSize& size) {
    if (!FDevice) {
        throw ECvException(QStringLiteral("Operation not supported on selected printer"));
    }
    FDevice->setPageSize(size);
}

int TPrinter::DevicePaperId() {
    if (!FDevice) {
        throw ECvException(QStringLiteral("DevMode is nil"));
    }
    // Callers treat 0 as "no paper number" and fall back to the measured size.
    return FDevice->pageLayout().pageSize().windowsId();
}

double TPrinter::DevicePaperTenthsMm(bool longer) {
    // Needs a device; the callers run DevicePaperId first, which throws without one. The sides are
    // told apart by length, not by orientation: Letter gives 2159 as the shorter and 2794 as the
    // longer side.
    const QSizeF mm = FDevice->pageLayout().pageSize().size(QPageSize::Millimeter);
    const double a = mm.width() * 10;
    const double b = mm.height() * 10;
    return longer ? std::max(a, b) : std::min(a, b);
}

const TCvPrinterPaper* TPrinter::DriverPaper(int id) {
    const TCvPrinterPaper* paper = PrinterPapers().FindPaperByPaperSize(id);
    // Any other number identifies its paper by itself, so the first hit, or null, is final. Only
    // the shared user number needs the comparison below.
    if (!paper || id != kUserPaperId) {
        return paper;
    }
    // Every size a driver names itself shares the user paper number here: the size tells them apart.
    const int width = static_cast<int>(std::lround(DevicePaperTenthsMm(false)));
    const int height = static_cast<int>(std::lround(DevicePaperTenthsMm(true)));
    for (int i = 0; i < PrinterPapers().Count(); ++i) {
        const TCvPrinterPaper& candidate = PrinterPapers().GetPaper(i);
        // Each side may differ by up to 10 tenths of a millimetre. A device paper of 1000 x 1500
        // matches an entry of 1005 x 1492 but not one of 1000 x 1515. The first match in the list
        // wins.
        if (candidate.PaperSize == id && std::abs(candidate.Width - width) <= 10 &&
            std::abs(candidate.Height - height) <= 10) {
            return &candidate;
        }
    }
    // Null tells the callers to use the measured size or the "Custom" name.
    return nullptr;
}

int TPrinter::DriverPaperSide(bool longer) {
    // Throws without a device, which the measuring fallbacks below rely on.
    const int id = DevicePaperId();
    auto convert = [&](double value, int unit) {
        return longer ? ConvertVertUnits(value, unit) : ConvertHorzUnits(value, unit);
    };
    if (id == 0) {
        return convert(DevicePaperTenthsMm(longer), puTenthsMm);
    }
    const TPaperSize row = FindPaperSize(id);
    if (row.Id != -1) {
        // Some rows are stored wide side first, such as Ledger with 17 x 11 inches, so the sides
        // are sorted: 11 is its width and 17 its height. A4 at 600 dots per inch gives 4961 and
        // 7016 pixels.
        return convert(longer ? std::max(row.Width, row.Height) : std::min(row.Width, row.Height), row.Unit);
    }
    if (const TCvPrinterPaper* paper = DriverPaper(id)) {
        return convert(longer ? paper->Height : paper->Width, puTenthsMm);
    }
    // The number is unknown to both lists, so the device's own page size decides.
    return convert(DevicePaperTenthsMm(longer), puTenthsMm);
}

int TPrinter::GetDriverPaperWidth() {
    return CvGuard("TPrinter.GetDriverPaperWidth failed: ", [&] { return DriverPaperSide(false); });
}

int TPrinter::GetDriverPaperHeight() {
    return CvGuard("TPrinter.GetDriverPaperHeight failed: ", [&] { return DriverPaperSide(true); });
}

double TPrinter::PaperWidth() {
    return CvGuard("PaperWidth Failed: ", [&] {
        // The driver width is the shorter side whatever the orientation, so landscape takes the
        // driver height instead: Letter is 8.5 inches wide in portrait and 11 in landscape.
        const double value = IsPortrait() ? double(GetDriverPaperWidth()) / GetHorzRes()
                                          : double(GetDriverPaperHeight()) / GetVertRes();
        if (value <= 0) {
            throw ECvException(QStringLiteral("Print.PaperWidth <= 0"));
        }
        return value;
    });
}

double TPrinter::PaperHeight() {
    return CvGuard("PaperHeight Failed: ", [&] {
        // Mirrors PaperWidth: in landscape the shorter side becomes the height.
        const double value = IsPortrait() ? double(GetDriverPaperHeight()) / GetVertRes()
                                          : double(GetDriverPaperWidth()) / GetHorzRes();
        if (value <= 0) {
            throw ECvException(QStringLiteral("Printer.PaperHeight <= 0"));
        }
        return value;
    });
}

QString TPrinter::GetPaperSize() {
    return CvGuard("TPrinter.GetPaperSize failed: ", [&] {
        // Without a device the name of the table's first row, "Letter", is returned.
        if (!FDevice) {
            return PaperSizeTable().front().Name;
        }
        double q = 0;
        double r = 0;
        CvGuard("Error calculating width and height: ", [&] {
            q = double(GetDriverPaperWidth()) / GetHorzRes();
            r = double(GetDriverPaperHeight()) / GetVertRes();
            // Puts the smaller side first, so the text does not depend on how a paper's sides are
            // stored.
            if (q > r) {
                std::swap(q, r);
            }
            q = RoundCents(q);
            r = RoundCents(r);
        });
        const QString sizes = SafeFloatToStr(q) + "x" + SafeFloatToStr(r);
        return CvGuard("Error lookingup paper sizes: ", [&] {
            const int id = DevicePaperId();
            // The same search order as in DriverPaperSide, so the name and the pixel size come
            // from the same source. A paper without a number is named by its size alone.
            if (id == 0) {
                return sizes;
            }
            const TPaperSize row = FindPaperSize(id);
            if (row.Id != -1) {
                return row.Name;
            }
            if (const TCvPrinterPaper* paper = DriverPaper(id)) {
                return paper->Name;
            }
            return "Custom " + sizes;
        });
    });
}

int TPrinter::GetHorzRes() {
    return CvGuard("CvPrint.GetHorzRes: ", [&] {
        if (!FDevice) {
            throw ECvException(QStringLiteral("Printer selected is not valid"));
        }
        return FDevice->resolution();
    });
}

int TPrinter::GetVertRes() {
    // QPrinter has a single resolution for both directions.
    return CvGuard("CvPrint.GetVertRes: ", [&] { return GetHorzRes(); });
}

int TPrinter::GetHorzMargin() {
    return CvGuard("CvPrint.GetHorzMargin: ", [&] {
        const QPageLayout layout = FDevice ? FDevice->pageLayout() : QPageLayout();
        // The distance from the paper's left edge to the printable area, in device pixels. Without
        // a device GetHorzRes throws, so the empty layout is never measured.
        return layout.paintRectPixels(GetHorzRes()).left() - layout.fullRectPixels(GetHorzRes()).left();
    });
}

int TPrinter::GetVertMargin() {
    return CvGuard("CvPrint.GetVertMargin: ", [&] {
        const QPageLayout layout = FDevice ? FDevice->pageLayout() : QPageLayout();
        return layout.paintRectPixels(GetVertRes()).top() - layout.fullRectPixels(GetVertRes()).top();
    });
}

QSize TPrinter::GetPageSize() {
    if (!FDevice) {
        return {};
    }
    // The printable area, not the whole paper: Letter with quarter-inch margins at 600 dots per
    // inch gives 4800 x 6300, while the paper is 5100 x 6600.
    return FDevice->pageLayout().paintRectPixels(GetHorzRes()).size();
}

int TPrinter::ConvertHorzUnits(double value, int unit) {
    // For example, 2100 tenths of a millimetre at 600 dots per inch are 4960.63 pixels, rounded to
    // 4961.
    return CvGuard("TPrinter.ConvertHorzUnits failed: ",
                   [&] { return RoundEven(GetHorzRes() * PaperUnitsToInches(value, unit)); });
}

int TPrinter::ConvertVertUnits(double value, int unit) {
    return CvGuard("TPrinter.ConvertVertUnits failed: ",
                   [&] { return RoundEven(GetVertRes() * PaperUnitsToInches(value, unit)); });
}

bool TPrinter::DriverPageSizes(QList<QPageSize>& sizes) {
    // Selects the default printer when none is selected, and so throws when no default exists.
    if (GetPrinterIndex() < 0) {
        return false;
    }
    if (!FPdfFile.isEmpty()) {
        sizes = FPdfPapers;
        return true;
    }
    if (IsFilePrinter()) {
        sizes = FilePrinterPapers();
        return true;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(PrinterName());
    // The name can be in the cached list without the system knowing such a queue, for instance
    // after SetPrinter added it.
    if (info.isNull()) {
        return false;
    }
    sizes = info.supportedPageSizes();
    return true;
}

void TPrinter::BeginDoc() {
    CvGuard("CvPrint.BeginDoc: ", [&] {
        if (FPrinting) {
            throw ECvException(QStringLiteral("Printing in progress"));
        }
        if (!FDevice) {
            throw ECvException(QStringLiteral("Printer selected is not valid"));
        }
        // The name is set before the painter begins, since begin starts the print job.
        FDevice->setDocName(Title);
        FCanvas = std::make_unique<QPainter>();
        if (!FCanvas->begin(FDevice.get())) {
            // A failed begin leaves neither a painter nor the printing flag behind, so another
            // printer can be selected or BeginDoc tried again.
            FCanvas.reset();
            throw ECvException(QStringLiteral("Printer selected is not valid"));
        }
        FPrinting = true;
        FPageNumber = 1;
    });
}

void TPrinter::EndDoc() {
    CvGuard("CvPrint.EndDoc: ", [&] {
        if (!FPrinting) {
            throw ECvException(QStringLiteral("Printer is not currently printing"));
        }
        const bool ended = FCanvas->end();
        // The outcome is collected before the state below is reset, and thrown only at the end.
        const bool failed = !ended || FDevice->printerState() == QPrinter::Error || FailNextEndDoc;
        FCanvas.reset();
        if (IsFilePrinter()) {
            // The next job asks for its own file.
            FDevice->setOutputFileName(QString());
        }
        // Reset before the throw, so that a failed job does not block the next BeginDoc or a
        // change of printer.
        FPrinting = false;
        FPageNumber = 0;
        FailNextEndDoc = false;
        if (failed) {
            throw ECvException(QStringLiteral("The printer did not accept the document"));
        }
    });
}

QPainter& TPrinter::Canvas() {
    if (!FPrinting || !FCanvas) {
        throw ECvException(QStringLiteral("Printer is not currently printing"));
    }
    return *FCanvas;
}

TPrinter& Printer() {
    // Created at the first call and shared by all callers, so a selection made in one place holds
    // everywhere.
    static TPrinter printer;
    return printer;
}
