// Photographs of the export wizard's pages, taken under Xvfb: the test runs this program again
// under xvfb-run with only the photographing test, which walks a folder export from the intro to
// the finish page (the status page while it runs) and shows the login page on the fake network.
#include "ExportFixtures.h"
#include "FakeGraph.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/system/LibRegistry.h"
#include "ScriptedPrompter.h"
#include "common/PersonClick.h"
#include "common/Photograph.h"
#include "common/TestSupport.h"
#include "dialogs/DialogServices.h"
#include "export/exports/FacebookLoginPage.h"
#include "export/exports/FormExportWizard.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStandardPaths>

using namespace exportfixtures;

namespace {

const char* const kShots[] = {
    "export-wizard-intro.png",    "export-wizard-destination.png", "export-wizard-data.png",
    "export-wizard-pictures.png", "export-wizard-what.png",        "export-wizard-status.png",
    "export-wizard-finish.png",   "export-wizard-html-intro.png",  "export-wizard-login.png"};

TEST(ExportScreenshotsTest, PhotographsWhenAFolderIsNamed) {
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by WizardUnderXvfb";
    }
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QTemporaryDir dir;
    SmallLibrary lib(dir.path() + "/pics/");
    ScriptedPrompter prompter;
    SetDialogPrompter(&prompter);
    TExportWizardHost host;
    host.SelectedCount = [] { return 0; };
    {
        TFormExportWizard w(0, 0, host);
        w.SetSourceIndex(&lib.Index);
        w.show();
        testsupport::photograph(w, "export-wizard-intro.png");
        w.BtnNextClick();
        w.EditExportDest->setText(dir.path() + "/My Export");
        testsupport::photograph(w, "export-wizard-destination.png");
        w.BtnNextClick();
        testsupport::photograph(w, "export-wizard-data.png");
        w.BtnNextClick();
        testsupport::photograph(w, "export-wizard-pictures.png");
        w.BtnNextClick();
        // Each photograph hides the wizard again; the person sees it while choosing.
        w.show();
        EXPECT_TRUE(testsupport::clickOn(w.rbExportAll));
        testsupport::photograph(w, "export-wizard-what.png");
        bool shot = false;
        TFormExportBase::PumpMessages = [&] {
            // Once the pictures are under way.
            if (!shot && w.ProgressBar->value() > 10) {
                shot = true;
                testsupport::photograph(w, "export-wizard-status.png");
                w.show();
            }
            QCoreApplication::processEvents();
        };
        w.show();
        w.BtnNextClick();
        TFormExportBase::PumpMessages = nullptr;
        testsupport::photograph(w, "export-wizard-finish.png");
    }
    {
        TFormExportWizard w(1, 0, host);
        w.SetSourceIndex(&lib.Index);
        w.show();
        testsupport::photograph(w, "export-wizard-html-intro.png");
    }
    {
        FakeGraph fake;
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "FacebookGraphUrl", fake.Url(""));
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "FacebookLoginUrl", fake.Url(""));
        TFormExportWizard w(2, 0, host);
        w.SetSourceIndex(&lib.Index);
        w.show();
        bool loaded = false;
        w.LoginBrowser()->OnDocumentComplete = [&](const QUrl&) { loaded = true; };
        ASSERT_TRUE(testsupport::waitFor([&] { return loaded; }, 30000));
        // The page paints after it finished loading: wait for its dark text.
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                const QImage image = w.LoginBrowser()->grab().toImage();
                for (int y = 0; y < image.height(); y += 2) {
                    for (int x = 0; x < image.width(); x += 2) {
                        if (qGray(image.pixel(x, y)) < 60) {
                            return true;
                        }
                    }
                }
                return false;
            },
            30000));
        testsupport::photograph(w, "export-wizard-login.png");
    }
    SetDialogPrompter(nullptr);
}

TEST(ExportScreenshotsTest, WizardUnderXvfb) {
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty()) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    testsupport::photographUnderXvfb("ExportScreenshotsTest.PhotographsWhenAFolderIsNamed", kShots);
}

} // namespace
