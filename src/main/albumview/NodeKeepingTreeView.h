#pragma once
// The album tree's view. Qt makes a tree's first node current when the tree takes the focus by
// a key or by the program while no node is current; the album tree's current node is what the
// grid shows, and a node chosen that way cleared the grid's selection and changed what it shows.
// This view takes the focus and leaves the current node alone. Owned by its parent widget.
#include <QTreeView>

class TNodeKeepingTreeView : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void focusInEvent(QFocusEvent* event) override;
};
