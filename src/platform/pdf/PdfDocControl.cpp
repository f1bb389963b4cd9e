#include "platform/pdf/PdfDocControl.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

TPdfDocControl::TPdfDocControl(QWidget* parent)
    : QWidget(parent), FDocument(new QPdfDocument(this)), FView(new QPdfView(this)),
      FToolbar(new QToolBar(this)), FPageLabel(new QLabel(this)), FOutline(new QPdfBookmarkModel(this)),
      FOutlineView(new QTreeView(this)) {
    FView->setObjectName(QStringLiteral("PdfView"));
    FView->setDocument(FDocument);
    FView->setPageMode(QPdfView::PageMode::MultiPage);
    FView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    FOutline->setDocument(FDocument);
    FOutlineView->setModel(FOutline);
    FOutlineView->setHeaderHidden(true);
    FOutlineView->setVisible(false);
    connect(FOutlineView, &QTreeView::activated, this, [this](const QModelIndex& index) {
        GoToPage(index.data(int(QPdfBookmarkModel::Role::Page)).toInt());
    });

    FToolbar->setObjectName(QStringLiteral("PdfToolbar"));
    FToolbar->addAction(QStringLiteral("<"), this, [this] { GoToPage(CurrentPage() - 1); })
        ->setToolTip(QStringLiteral("Previous page"));
    FToolbar->addWidget(FPageLabel);
    FToolbar->addAction(QStringLiteral(">"), this, [this] { GoToPage(CurrentPage() + 1); })
        ->setToolTip(QStringLiteral("Next page"));
    FToolbar->addSeparator();
    FToolbar->addAction(QStringLiteral("-"), this, [this] {
        FView->setZoomMode(QPdfView::ZoomMode::Custom);
        FView->setZoomFactor(FView->zoomFactor() / 1.25);
    });
    FToolbar->addAction(QStringLiteral("+"), this, [this] {
        FView->setZoomMode(QPdfView::ZoomMode::Custom);
        FView->setZoomFactor(FView->zoomFactor() * 1.25);
    });
    FToolbar->addAction(QStringLiteral("Fit"), this,
                        [this] { FView->setZoomMode(QPdfView::ZoomMode::FitToWidth); });
    connect(FView->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
            [this] { UpdatePageLabel(); });

    auto* pages = new QSplitter(Qt::Horizontal, this);
    pages->addWidget(FOutlineView);
    pages->addWidget(FView);
    pages->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FToolbar);
    layout->addWidget(pages, 1);
    UpdatePageLabel();
}

TPdfDocControl::~TPdfDocControl() = default;

bool TPdfDocControl::LoadFile(const QString& fileName) {
    FFileName = fileName;
    const bool loaded = FDocument->load(fileName) == QPdfDocument::Error::None;
    if (!loaded) {
        FDocument->close();
    }
    GoToPage(0);
    UpdatePageLabel();
    return loaded;
}

void TPdfDocControl::SetPageMode(const QString& mode) {
    const QString m = mode.trimmed().toLower();
    FOutlineView->setVisible(m == QLatin1String("1") || m == QLatin1String("bookmarks"));
}

bool TPdfDocControl::OutlineShown() const {
    return !FOutlineView->isHidden();
}

void TPdfDocControl::SetShowToolbar(bool show) {
    FToolbar->setVisible(show);
}

bool TPdfDocControl::ShowToolbar() const {
    return !FToolbar->isHidden();
}

int TPdfDocControl::PageCount() const {
    return FDocument->pageCount();
}

int TPdfDocControl::CurrentPage() const {
    return PageCount() > 0 ? FView->pageNavigator()->currentPage() : -1;
}

void TPdfDocControl::GoToPage(int page) {
    if (page >= 0 && page < PageCount()) {
        FView->pageNavigator()->jump(page, QPointF(), FView->pageNavigator()->currentZoom());
    }
}

void TPdfDocControl::UpdatePageLabel() {
    FPageLabel->setText(PageCount() > 0 ? QStringLiteral(" %1 / %2 ").arg(CurrentPage() + 1).arg(PageCount())
                                        : QStringLiteral(" - "));
}
