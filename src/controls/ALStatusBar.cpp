/*
 * A status bar without a size grip that lays child widgets over itself at given positions.
 */
#include "controls/ALStatusBar.h"

TALStatusBar::TALStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
}

void TALStatusBar::PlaceControl(QWidget* control, int x, int width) {
    if (!control) {
        return;
    }
    control->setParent(this);
    // Leaves one pixel free above and below.
    control->setGeometry(x, 1, width, std::max(1, height() - 2));
    control->show();
    control->raise();
}
