// Printing as a person meets it on the real desktop: the contact sheet's preview opened from
// the File menu, on the whole screen, taking clicks and keys and closing; pictures printed to a
// file with the "Please wait..." box painted while the printing holds the program.
#include "DesktopFixture.h"

#include "common/TestSupport.h"

#include <QFileInfo>

using namespace desktop;

namespace {

// The windows on the screen, for a failure's message.
QString Describe(const QList<XWindow>& windows) {
    QStringList lines;
    for (const XWindow& w : windows) {
        lines << QString("%1 \"%2\" %3x%4 at %5,%6%7%8")
                     .arg(w.id)
                     .arg(w.title)
                     .arg(w.rect.width())
                     .arg(w.rect.height())
                     .arg(w.rect.x())
                     .arg(w.rect.y())
                     .arg(w.mapped ? "" : " unmapped")
                     .arg(w.popup ? " popup" : "");
    }
    return lines.join("; ");
}

class PrintDesktopTest : public DesktopTest {
protected:
    // File > Print > Print Contact Sheet, then the wizard's Preview (its default button) by Enter:
    // the sheet window once it is on the screen.
    std::optional<XWindow> OpenContactSheet() {
        StartMain();
        SelectAllPictures();
        EXPECT_TRUE(ClickMenu({"File", "Print", "Print Contact Sheet"}));
        const auto wizard = Main->WaitForWindow("Print Contact Sheet");
        EXPECT_TRUE(wizard.has_value()) << "the menu item opened no wizard";
        if (!wizard) {
            return {};
        }
        EXPECT_TRUE(testsupport::waitFor([&] { return Session.ActiveWindow() == wizard->id; }, 60000));
        Session.Key("Return");
        const auto sheet = Main->WaitForWindow("Print Preview");
        EXPECT_TRUE(sheet.has_value()) << "Preview opened no sheet window";
        EXPECT_TRUE(
            Session.WaitForNoWindow([&](const XWindow& w) { return w.id == wizard->id && w.mapped; }, 60000))
            << "the wizard stays on the screen under the sheet";
        return sheet;
    }

    // The sheet's window as it is now: it is made anew once its page is laid out, with a title
    // that names the paper and the printer.
    std::optional<XWindow> Sheet() {
        return Session.WaitForWindow(
            [&](const XWindow& w) {
                return w.pid == Main->Pid() && w.mapped && w.title.startsWith("Print Preview");
            },
            60000);
    }

    static QJsonObject SheetInReport(const QJsonObject& report) {
        for (const QJsonValue& w : report["windows"].toArray()) {
            if (w["title"].toString().startsWith("Print Preview")) {
                return w.toObject();
            }
        }
        return {};
    }
};

// Rows of the window's picture, inside its frame, that hold dark pixels (text) on the light
// face the box paints; an unpainted box shows none of the face.
bool ShowsTextOnItsFace(const QImage& shot) {
    if (shot.isNull() || shot.width() < 40 || shot.height() < 40) {
        return false;
    }
    // The face is the window's light grey; a picture behind an unpainted box is coloured.
    const QColor face = shot.pixelColor(4, 4);
    if (face.lightness() < 180 || face.hslSaturation() > 40) {
        return false;
    }
    int dark = 0;
    for (int y = shot.height() / 3; y < 2 * shot.height() / 3; ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            dark += shot.pixelColor(x, y).lightness() < 100 ? 1 : 0;
        }
    }
    return dark > 20;
}

} // namespace

TEST_F(PrintDesktopTest, ContactSheetPreviewFillsTheScreenTakesClicksAndKeysAndCloses) {
    ASSERT_TRUE(OpenContactSheet().has_value());
    // Maximised on a screen without panels: the whole width, the height less the title bar.
    const auto maximised = Session.WaitForWindow(
        [&](const XWindow& w) {
            return w.pid == Main->Pid() && w.mapped && w.title.startsWith("Print Preview - ") &&
                   Session.OnScreen(w.rect) && w.rect.width() == Session.Screen().width() &&
                   w.rect.height() >= Session.Screen().height() - 40;
        },
        60000);
    ASSERT_TRUE(maximised.has_value())
        << "the sheet is not maximised: " << Describe(Session.Windows()).toStdString();

    // A click inside keeps it on top and active (it does not drop behind the main window).
    Session.Click(maximised->rect.center());
    auto sheet = Sheet();
    ASSERT_TRUE(sheet.has_value()) << Describe(Session.Windows()).toStdString();
    EXPECT_EQ(Session.TopWindow(), sheet->id)
        << "a click dropped the sheet behind another window: " << Describe(Session.Windows()).toStdString();
    // The sheet's window is made anew once its page shows: the new one must be active too.
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            sheet = Sheet();
            return sheet && Session.ActiveWindow() == sheet->id;
        },
        60000))
        << "the active window is " << Session.ActiveWindow()
        << ", not the sheet: " << Describe(Session.Windows()).toStdString();

    // Tab moves its focus: keys reach it.
    const QString focus = SheetInReport(Main->Report())["focus"].toString();
    Session.Key("Tab");
    EXPECT_FALSE(Main->WaitForReport(
                         [&](const QJsonObject& r) {
                             const QJsonObject w = SheetInReport(r);
                             return !w.isEmpty() && w["focus"].toString() != focus;
                         },
                         60000)
                     .isEmpty())
        << "Tab did not reach the sheet";
    // Shot once the page is measured (Print comes on then): before, the page is still blank.
    Main->WaitForReport(
        [](const QJsonObject& r) { return ToolBarControl(SheetInReport(r), "Print")["enabled"].toBool(); },
        90000);
    Session.Shot(DesktopShotsDir() + "/contact-sheet-preview.png", sheet->rect);

    // Its tool bar's Close ends it; the main window is back and takes keys.
    const QJsonObject close = ToolBarControl(SheetInReport(Main->Report()), "Close");
    ASSERT_FALSE(close.isEmpty()) << "the sheet's tool bar has no Close";
    Session.Click(Centre(close["rect"].toObject()));
    EXPECT_TRUE(Session.WaitForNoWindow(
        [&](const XWindow& w) {
            return w.pid == Main->Pid() && w.mapped && w.title.startsWith("Print Preview");
        },
        60000))
        << "Close did not close the sheet";
    EXPECT_TRUE(testsupport::waitFor([&] { return Session.ActiveWindow() == MainWindow.id; }, 60000));
    EXPECT_TRUE(Main->Running()) << Main->Errors().toStdString();
}

// The pictures print on the window's thread, which paints nothing until they are done: the box
// showed and stayed blank when its text was not on the screen before the printing began.
TEST_F(PrintDesktopTest, PleaseWaitIsPaintedWhilstThePicturesPrint) {
    StartMain();
    SelectAllPictures();
    ASSERT_TRUE(ClickMenu({"File", "Print", "Print Pictures..."}));
    const auto preview = Main->WaitForWindow("Print Preview");
    ASSERT_TRUE(preview.has_value()) << Main->Errors().toStdString();
    ASSERT_TRUE(testsupport::waitFor([&] { return Session.ActiveWindow() == preview->id; }, 20000));
    const QJsonObject shown = Main->WaitForReport([](const QJsonObject& r) {
        const QJsonObject w = SheetInReport(r);
        return w["active"].toBool() && ToolBarControl(w, "Print")["enabled"].toBool();
    });
    ASSERT_FALSE(shown.isEmpty()) << "the preview's Print never came on";
    Session.Click(Centre(ToolBarControl(SheetInReport(shown), "Print")["rect"].toObject()));
    // Without a printer queue the pictures go to a file: the file dialog proposes one.
    ASSERT_FALSE(Main->WaitForReport([](const QJsonObject& r) {
                         const QJsonObject dialog = ReportWindow(r, "Print to File");
                         return dialog["active"].toBool() &&
                                dialog["focus"].toString().endsWith("fileNameEdit");
                     })
                     .isEmpty())
        << "Print asked for no output file";
    const QString pdf = Session.Home() + "/printed-pictures.pdf";
    Session.Key("ctrl+a");
    Session.Type(pdf);
    Session.Key("Return");

    // The box is looked at again and again while it is up: printing holds the program, so
    // what it shows then is what it painted before.
    bool seen = false;
    bool painted = false;
    QImage last;
    int shots = 0;
    testsupport::waitFor(
        [&] {
            for (const XWindow& w : Session.Windows()) {
                if (w.mapped && w.title == "Please wait...") {
                    seen = true;
                    last = Session.Shot(Session.Home() + "/please-wait.png", w.rect);
                    ++shots;
                    painted = painted || ShowsTextOnItsFace(last);
                    return painted;
                }
            }
            return seen;
        },
        30000);
    ASSERT_TRUE(seen) << "no \"Please wait...\" box came up: " << Describe(Session.Windows()).toStdString()
                      << " " << QFileInfo(pdf).size();
    if (painted) {
        last.save(DesktopShotsDir() + "/please-wait.png");
    }
    EXPECT_TRUE(painted) << "the box stayed blank while printing (" << shots << " looks)";
    EXPECT_TRUE(testsupport::waitFor([&] { return QFileInfo(pdf).size() > 0; }, 30000)) << "nothing printed";
    EXPECT_TRUE(Main->Running()) << Main->Errors().toStdString();
}
