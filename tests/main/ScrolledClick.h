#pragma once
// A click on a field of a pane that scrolls: the pane lays itself out (as it has by the time a
// person looks at it), and the person scrolls the field into view before clicking it.
#include "common/PersonClick.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QWidget>

namespace testsupport {

inline bool clickScrolledTo(QWidget* control) {
    // Only the layouts: a test's timers waiting for the dialog the click opens must not run yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(control);
        }
    }
    return clickOn(control);
}

} // namespace testsupport
