/*
 * Runs the print dialog on the program's printer device, then has the printer object take over
 * what was chosen.
 */
#include "print/PrinterSetupDialogEx.h"

#include "print/printer/CvPrinters.h"

#include <QPrintDialog>

bool TPrinterSetupDialogEx::Execute(QWidget* parent) {
    QPrinter* device = Printer().DeviceMode();
    if (!device) {
        return false;
    }
    QPrintDialog dialog(device, parent);
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // Reached only after a confirmed dialog; a missing device or a cancel has already returned
    // false.
    Printer().AdoptDeviceSelection();
    return true;
}
