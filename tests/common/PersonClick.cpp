/*
 * Turns a position on a widget into mouse events sent to that widget's top-level window, leaving
 * Qt to decide which widget receives them. Each public function first passes through Spot, which
 * refuses a control that is not shown and maps the position to window coordinates. True means that
 * the events were sent, not that the control reacted. Refusals also add a test failure, so a
 * caller may ignore the result without the test passing.
 */
#include "PersonClick.h"

#include "TestSupport.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace testsupport {
namespace {

QString Named(const QWidget* w) {
    const QString name =
        w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    return name + " of \"" + w->window()->windowTitle() + "\"";
}

// Where on the control a person clicks, in its window's coordinates; nullptr when it cannot.
QWindow* Spot(QWidget* control, QPoint at, QPoint& spot) {
    if (!control) {
        ADD_FAILURE() << "no control to click";
        return nullptr;
    }
    QWindow* window = control->window()->windowHandle();
    if (!control->isVisible() || !window || !window->isVisible()) {
        ADD_FAILURE() << Named(control).toStdString() << " is not on the screen: no person could click it";
        return nullptr;
    }
    if (at.x() < 0) {
        // A stretched check box takes clicks only on its box and label; the box is at its left.
        const QStyle* style = control->style();
        if (qobject_cast<QCheckBox*>(control)) {
            // Half the indicator's width plus one lands inside the box: an indicator 20 wide gives
            // x = 11, at half the control's height.
            at = QPoint(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, control) / 2 + 1,
                        control->height() / 2);
        } else if (qobject_cast<QRadioButton*>(control)) {
            at = QPoint(style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, control) / 2 + 1,
                        control->height() / 2);
        } else {
            at = control->rect().center();
        }
    }
    spot = control->mapTo(control->window(), at);
    return window;
}

} // namespace

bool clickOn(QWidget* control, Qt::MouseButton button, QPoint at, Qt::KeyboardModifiers modifiers) {
    QPoint spot;
    QWindow* window = Spot(control, at, spot);
    if (!window) {
        return false;
    }
    QTest::mouseClick(window, button, modifiers, spot);
    return true;
}

bool doubleClickOn(QWidget* control, QPoint at) {
    QPoint spot;
    QWindow* window = Spot(control, at, spot);
    if (!window) {
        return false;
    }
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, spot);
    return true;
}

// Only the start goes through Spot, so a negative x there becomes the default spot, while the end
// is mapped exactly as given and may lie outside the control.
bool dragOn(QWidget* control, QPoint from, QPoint to) {
    QPoint start;
    QWindow* window = Spot(control, from, start);
    if (!window) {
        return false;
    }
    const QPoint end = control->mapTo(control->window(), to);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    // Through a middle spot, as a hand moves: some controls act on the moves, not the release.
    QTest::mouseMove(window, (start + end) / 2);
    QTest::mouseMove(window, end);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, end);
    return true;
}

// Needs the popup to be open before the entry is located, because the second click goes to the
// list's own window, not the combo box's.
bool chooseInCombo(QComboBox* combo, int index) {
    if (!clickOn(combo)) {
        return false;
    }
    QAbstractItemView* list = combo->view();
    if (!waitFor([&] { return list->isVisible(); }, 5000)) {
        ADD_FAILURE() << Named(combo).toStdString() << ": its list did not open";
        return false;
    }
    // The list shows the model from the combo's root index and column, so the row is looked up
    // there; an index out of range gives an invalid entry and a failure.
    const QModelIndex entry = combo->model()->index(index, combo->modelColumn(), combo->rootModelIndex());
    if (!entry.isValid()) {
        ADD_FAILURE() << Named(combo).toStdString() << " has no entry " << index;
        return false;
    }
    // A long list is scrolled to the entry first, as a person would.
    list->scrollTo(entry);
    // The entry's rectangle is in viewport coordinates, so the viewport is the control to click.
    return clickOn(list->viewport(), Qt::LeftButton, list->visualRect(entry).center());
}

// Finds the link by its effect on the cursor, so no text layout has to be computed. A label 100
// wide is probed at x = 0, 2, ... 98, and the first place showing the hand is clicked.
bool clickLink(QLabel* label) {
    QPoint spot;
    // This call serves for its visibility checks and the window; the spot itself is not used. Its
    // x is 0, not negative, so no default is chosen.
    QWindow* window = Spot(label, QPoint(0, label->height() / 2), spot);
    if (!window) {
        return false;
    }
    for (int x = 0; x < label->width(); x += 2) {
        const QPoint at(x, label->height() / 2);
        QTest::mouseMove(window, label->mapTo(label->window(), at));
        if (label->cursor().shape() == Qt::PointingHandCursor) {
            return clickOn(label, Qt::LeftButton, at);
        }
    }
    ADD_FAILURE() << Named(label).toStdString() << " shows no link along its middle";
    return false;
}

} // namespace testsupport
