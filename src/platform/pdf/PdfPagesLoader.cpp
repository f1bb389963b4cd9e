/*
 * Finds the factory in the PDF module at run time and calls it; without an entry the result is
 * null.
 */
#include "platform/modules/ProgramModule.h"
#include "platform/pdf/PdfPages.h"

TPdfPages* CreatePdfPages(QWidget* parent, QString* error) {
    auto create = reinterpret_cast<TCreatePdfPagesFn>(
        ProgramModuleEntry(QString::fromLatin1(kPdfPagesModule), kCreatePdfPagesEntry, error));
    return create ? create(parent) : nullptr;
}
