#include "PersonClick.h"

#include <QCheckBox>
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

} // namespace testsupport
