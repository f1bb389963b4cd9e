#include "main/albumview/NodeKeepingTreeView.h"

#include <QFocusEvent>

void TNodeKeepingTreeView::focusInEvent(QFocusEvent* event) {
    if (currentIndex().isValid()) {
        QTreeView::focusInEvent(event);
        return;
    }
    // What QAbstractItemView does on focus, except choosing a node.
    QAbstractScrollArea::focusInEvent(event);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->update();
}
