#pragma once
// A widget test's click as a person makes it: through the window system, on the spot of the
// control that takes a click, so the widget under the mouse gets it (or nothing does, when a
// modal window blocks the window or the control is disabled).
#include <QPoint>
#include <Qt>

class QComboBox;
class QLabel;
class QWidget;

namespace testsupport {

// Presses and releases the button on the control: at `at` (the control's own coordinates) when
// given, else on a check box's or radio button's indicator, else at its centre. False, with the
// reason added to the test's failures, when the control is not on the screen (it or a parent
// hidden, its window not shown): a person could not reach it.
bool clickOn(QWidget* control, Qt::MouseButton button = Qt::LeftButton, QPoint at = QPoint(-1, -1),
             Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The same with a double click.
bool doubleClickOn(QWidget* control, QPoint at = QPoint(-1, -1));

// A drag with the left button from one spot of the control to another (its coordinates).
bool dragOn(QWidget* control, QPoint from, QPoint to);

// Opens the combo box's list with a click and clicks the entry.
bool chooseInCombo(QComboBox* combo, int index);

// Moves the mouse along the label's middle until the hand shows over its link, and clicks there.
bool clickLink(QLabel* label);

} // namespace testsupport
