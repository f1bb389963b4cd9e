/*
 * Builds a widget from a toolbar and the page view that CreatePdfPages supplies, and forwards
 * paging, zoom and outline requests to that view. The view keeps the document and the current
 * page; the control itself stores only the file name and its widgets. Page changes come back
 * through OnPageChanged, which refreshes the label between the two paging buttons.
 */
#include "platform/pdf/PdfDocControl.h"

#include "platform/pdf/PdfPages.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

TPdfPages* OpenPages(QWidget* parent) {
    QString error;
    TPdfPages* pages = CreatePdfPages(parent, &error);
    if (!pages) {
        throw std::runtime_error(("PDF files cannot be shown: " + error).toStdString());
    }
    return pages;
}

} // namespace

// FPages is initialized before the toolbar and the label, so a module that cannot be opened throws
// before they are made.
TPdfDocControl::TPdfDocControl(QWidget* parent)
    : QWidget(parent), FPages(OpenPages(this)), FToolbar(new QToolBar(this)), FPageLabel(new QLabel(this)) {
    FToolbar->setObjectName(QStringLiteral("PdfToolbar"));
    // No range check is needed here: on page 0 this asks for page -1, which the view ignores.
    FToolbar->addAction(QStringLiteral("<"), this, [this] { GoToPage(CurrentPage() - 1); })
        ->setToolTip(QStringLiteral("Previous page"));
    FToolbar->addWidget(FPageLabel);
    FToolbar->addAction(QStringLiteral(">"), this, [this] { GoToPage(CurrentPage() + 1); })
        ->setToolTip(QStringLiteral("Next page"));
    FToolbar->addSeparator();
    FToolbar->addAction(QStringLiteral("-"), this, [this] { FPages->Zoom(1 / 1.25); });
    FToolbar->addAction(QStringLiteral("+"), this, [this] { FPages->Zoom(1.25); });
    FToolbar->addAction(QStringLiteral("Fit"), this, [this] { FPages->FitToWidth(); });
    FPages->OnPageChanged = [this] { UpdatePageLabel(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FToolbar);
    layout->addWidget(FPages->Widget(), 1);
    UpdatePageLabel();
}

TPdfDocControl::~TPdfDocControl() {
    // The pages are a child, freed after this object's own part is gone.
    FPages->OnPageChanged = nullptr;
}

// The name is kept even when loading fails, and the label is refreshed in either case.
bool TPdfDocControl::LoadFile(const QString& fileName) {
    FFileName = fileName;
    const bool loaded = FPages->Load(fileName);
    UpdatePageLabel();
    return loaded;
}

void TPdfDocControl::SetPageMode(const QString& mode) {
    const QString m = mode.trimmed().toLower();
    FPages->SetOutlineShown(m == QLatin1String("1") || m == QLatin1String("bookmarks"));
}

bool TPdfDocControl::OutlineShown() const {
    return FPages->OutlineShown();
}

void TPdfDocControl::SetShowToolbar(bool show) {
    FToolbar->setVisible(show);
}

bool TPdfDocControl::ShowToolbar() const {
    // isHidden tells the toolbar's own setting; isVisible would also be false while the control's
    // window is not shown.
    return !FToolbar->isHidden();
}

int TPdfDocControl::PageCount() const {
    return FPages->PageCount();
}

int TPdfDocControl::CurrentPage() const {
    return FPages->CurrentPage();
}

void TPdfDocControl::GoToPage(int page) {
    FPages->GoToPage(page);
}

QWidget* TPdfDocControl::PageArea() const {
    return FPages->PageArea();
}

void TPdfDocControl::UpdatePageLabel() {
    // Pages count from 0, so page 0 of 12 reads "1 / 12".
    FPageLabel->setText(PageCount() > 0 ? QStringLiteral(" %1 / %2 ").arg(CurrentPage() + 1).arg(PageCount())
                                        : QStringLiteral(" - "));
}
