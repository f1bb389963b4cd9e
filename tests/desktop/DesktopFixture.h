#pragma once
// The fixture of a desktop test: a session of its own (X server, window manager, home) and,
// when the test asks, the main program started on a small library of pictures.
#include "DesktopLibrary.h"
#include "DesktopSession.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace desktop {

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Session.Ready()) {
            // Only a machine without Xvfb may skip; CI installs it.
            if (!Session.SkipReason.isEmpty() && qEnvironmentVariableIsEmpty("CI")) {
                GTEST_SKIP() << Session.SkipReason.toStdString();
            }
            FAIL() << "The X server or the window manager did not start on "
                   << Session.Display().toStdString();
        }
    }

    // The main program started on the library of pictures BuildDesktopLibrary makes; returns
    // once its window is on the screen and the grid shows the pictures.
    DesktopProgram& StartMain(const QStringList& args = {}, int pictures = 6) {
        Library = BuildDesktopLibrary(Session, pictures);
        Main = Session.Start("ambrelis", args);
        const auto window = Main->WaitForWindow("Ambrelis", 60000);
        EXPECT_TRUE(window.has_value()) << Main->Errors().toStdString();
        if (window) {
            MainWindow = *window;
        }
        EXPECT_FALSE(Main->WaitForReport(
                             [&](const QJsonObject& r) {
                                 return r["grid"]["pictures"].toInt() == pictures &&
                                        r["grid"]["cells"].toArray().size() == pictures;
                             },
                             30000)
                         .isEmpty())
            << "the grid did not show the pictures: " << QJsonDocument(Main->Report()).toJson().toStdString();
        return *Main;
    }

    DesktopSession Session;
    DesktopLibrary Library;
    std::unique_ptr<DesktopProgram> Main;
    XWindow MainWindow;
};

} // namespace desktop
