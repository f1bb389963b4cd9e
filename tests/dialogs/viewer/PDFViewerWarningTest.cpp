// The PDF reader warning: where it shows, its link and its check box.
#include "dialogs/viewer/PDFViewerWarning.h"
#include "DialogFixtures.h"
#include "Library/Utils/system/LibShell.h"
#include "common/PersonClick.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

using dialogfixtures::WhenShown;

namespace {

// Checks the PDF warning from two sides: the dialog's place over the viewer with its silencing
// box, and the link that hands the file to the desktop. The handlers are process-wide and refer to
// local variables, so each test installs its own and removes it before returning. The first test
// shows the dialog twice, and as the box is ticked the second time alone, the ignore handler must
// run exactly once.
TEST(PDFViewerWarningTest, TheWarningIsCentredOnTheViewerAndItsBoxSilencesIt) {
    int ignored = 0;
    SetPDFWarningIgnoreHandler([&ignored] { ++ignored; });
    QWidget viewer;
    viewer.setGeometry(100, 50, 1000, 700);
    viewer.show();
    for (const bool tick : {false, true}) {
        WhenShown<TFormPDFWarning>([&viewer, tick](TFormPDFWarning& form) {
            EXPECT_EQ(form.windowTitle(), "PDF Warning");
            const QPoint centre = viewer.mapToGlobal(QPoint(500, 350));
            EXPECT_EQ(form.pos(), centre - QPoint(form.width() / 2, form.height() / 2));
            form.cbDoNotShow->setChecked(tick);
            EXPECT_TRUE(testsupport::clickOn(form.BtnClose));
        });
        ShowPDFWarning(&viewer, "/docs/a.pdf");
    }
    SetPDFWarningIgnoreHandler({});
    EXPECT_EQ(ignored, 1);
}

TEST(PDFViewerWarningTest, TheLinkOpensTheFileWithTheDesktopsApplication) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    ASSERT_TRUE(testsupport::writeFile(pdf, "%PDF-1.4\n"));
    QList<QUrl> opened;
    // The replacement opener records the address and reports success, so no program is started.
    SetUrlOpenerForTesting([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    TFormPDFWarning form(pdf);
    EXPECT_TRUE(form.Label2->isEnabled());
    form.Label2Click();
    SetUrlOpenerForTesting({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(pdf));
    // A form without a file name has its link disabled from construction on.
    EXPECT_FALSE(TFormPDFWarning(QString()).Label2->isEnabled()) << "no file, nothing to open";
}

} // namespace
