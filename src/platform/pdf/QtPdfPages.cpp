// libampdfview.so: the PDF pages on Qt PDF. It links Qt alone, so the program and the module share
// no state of ours; only AmCreatePdfPages is exported.
#include "platform/pdf/PdfPages.h"

#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QSplitter>
#include <QTreeView>

namespace {

// A splitter with the outline tree on the left and the page view on the right, both fed by the one
// FDocument. The parts are children of this widget, so Qt deletes them with it.
class TQtPdfPages : public QSplitter, public TPdfPages {
public:
    explicit TQtPdfPages(QWidget* parent)
        : QSplitter(Qt::Horizontal, parent), FDocument(new QPdfDocument(this)),
          FOutline(new QPdfBookmarkModel(this)), FOutlineView(new QTreeView(this)),
          FView(new QPdfView(this)) {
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
        // The callback is tested when the signal arrives, so it may be set after construction or
        // left empty.
        connect(FView->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this] {
            if (OnPageChanged) {
                OnPageChanged();
            }
        });
        addWidget(FOutlineView);
        addWidget(FView);
        // Index 1 is FView: extra width goes to the pages, while the outline keeps its own.
        setStretchFactor(1, 1);
    }

    QWidget* Widget() override { return this; }

    bool Load(const QString& fileName) override {
        const bool loaded = FDocument->load(fileName) == QPdfDocument::Error::None;
        if (!loaded) {
            // Closing drops the page count to 0, so after a failed load the call below does
            // nothing and CurrentPage gives -1.
            FDocument->close();
        }
        GoToPage(0);
        return loaded;
    }

    int PageCount() const override { return FDocument->pageCount(); }

    int CurrentPage() const override { return PageCount() > 0 ? FView->pageNavigator()->currentPage() : -1; }

    void GoToPage(int page) override {
        // Pages count from 0: with 10 pages, 9 is the last accepted, and 10 or -1 is ignored. With
        // no document nothing passes.
        if (page >= 0 && page < PageCount()) {
            FView->pageNavigator()->jump(page, QPointF(), FView->pageNavigator()->currentZoom());
        }
    }

    void SetOutlineShown(bool shown) override { FOutlineView->setVisible(shown); }
    // isHidden tells the outline's own setting; isVisible would also be false while the window
    // around it is not shown yet.
    bool OutlineShown() const override { return !FOutlineView->isHidden(); }

    void Zoom(double factor) override {
        // The view applies its zoom factor only in Custom mode. Factors multiply: from 1.0, two
        // calls with 1.25 give 1.5625.
        FView->setZoomMode(QPdfView::ZoomMode::Custom);
        FView->setZoomFactor(FView->zoomFactor() * factor);
    }

    void FitToWidth() override { FView->setZoomMode(QPdfView::ZoomMode::FitToWidth); }

    QWidget* PageArea() const override { return FView->viewport(); }

private:
    QPdfDocument* FDocument;
    QPdfBookmarkModel* FOutline;
    QTreeView* FOutlineView;
    QPdfView* FView;
};

} // namespace

extern "C" __attribute__((visibility("default"))) TPdfPages* AmCreatePdfPages(QWidget* parent) {
    return new TQtPdfPages(parent);
}
