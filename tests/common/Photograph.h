#pragma once
// The photographing side of a screenshot test run under Xvfb (testsupport::photographUnderXvfb).
#include <QCoreApplication>
#include <QString>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace testsupport {

// Shows the window, waits until it is on the screen, saves what it draws as
// AMBRELIS_SHOTS_DIR/<name> and hides it again.
inline void photograph(QWidget& window, const QString& name) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.grab().save(qEnvironmentVariable("AMBRELIS_SHOTS_DIR") + "/" + name, "PNG"))
        << name.toStdString();
    window.hide();
}

} // namespace testsupport
