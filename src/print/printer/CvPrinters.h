#pragma once
// The program's one printer object: the system's printer queues, the selected one with its
// set-up ("device mode": a QPrinter bound to the queue), paper sizes in device pixels and
// inches, and the print document. Every print path of the program goes through Printer().
#include "print/printer/PaperSizes.h"

#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QStringList>

#include <memory>

class QWidget;

class TPrinter {
public:
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // Test setting: with a file name the printer list is one PDF printer writing that file at
    // 600 dots per inch with quarter-inch margins, offering the given papers; empty returns to
    // the system's queues.
    void SetPdfTestOutput(const QString& fileName, const QList<QPageSize>& papers = {});

    // The printer offered when the system has no queue: it writes each job to a PDF file that
    // the user names before the job begins (ChooseOutputFile).
    static inline const QString kFilePrinterName = QStringLiteral("Print to File (PDF)");
    bool IsFilePrinter();
    // Asks for the file of the next job when the file printer is selected; false when the user
    // cancelled. True at once for any other printer.
    bool ChooseOutputFile(QWidget* parent);

    QStringList GetPrinters();
    // Reading it selects the default printer when none is selected.
    int GetPrinterIndex();
    void SetPrinterIndex(int index);
    // Selects a queue by name, adding it to the list when missing.
    void SetPrinter(const QString& name);
    QString PrinterName();
    // After the set-up dialog changed the device's queue: selects that queue's entry, keeping the
    // device with the user's paper and orientation.
    void AdoptDeviceSelection();
    bool HasDeviceMode();
    QPrinter* DeviceMode() const { return FDevice.get(); }

    bool IsPortrait();
    void SetOrientation(bool portrait);
    void SetPaper(const QPageSize& size);
    int DevicePaperId();

    int GetDriverPaperWidth();
    int GetDriverPaperHeight();
    double PaperWidth();
    double PaperHeight();
    QString GetPaperSize();

    int GetHorzRes();
    int GetVertRes();
    int GetHorzMargin();
    int GetVertMargin();
    QSize GetPageSize();
    int ConvertHorzUnits(double value, int unit);
    int ConvertVertUnits(double value, int unit);

    // The selected printer's papers as its driver reports them; false without a printer.
    bool DriverPageSizes(QList<QPageSize>& sizes);

    void BeginDoc();
    // Ends the page and the document; printing and page state are reset in all cases, and a job
    // that failed at its end is reported.
    void EndDoc();
    QPainter& Canvas();
    bool Printing() const { return FPrinting; }
    int PageNumber() const { return FPageNumber; }
    QString Title;

    // For tests: the next EndDoc reports a failed job.
    bool FailNextEndDoc = false;

private:
    void SetToDefaultPrinter();
    void SelectIndex(int index);
    double DevicePaperTenthsMm(bool longer);
    int DriverPaperSide(bool longer);
    const struct TCvPrinterPaper* DriverPaper(int id);

    QStringList FPrinters;
    bool FPrintersRead = false;
    int FIndex = -1;
    std::unique_ptr<QPrinter> FDevice;
    std::unique_ptr<QPainter> FCanvas;
    bool FPrinting = false;
    int FPageNumber = 0;
    QString FPdfFile;
    QList<QPageSize> FPdfPapers;
};

TPrinter& Printer();
