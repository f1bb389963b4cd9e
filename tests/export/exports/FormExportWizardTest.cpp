// The wizard's pages on a small library: the page orders, the destination checks, the data
// file's extension, the include boxes per mode, the selection rules and their errors, the gauge,
// and each folder and HTML export run through the wizard to its finish page.
#include "export/exports/FormExportWizard.h"
#include "ExportFixtures.h"
#include "ScriptedPrompter.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "controls/wizard/WizardFrame.h"
#include "dialogs/DialogServices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

using namespace exportfixtures;

namespace {

// Opens a real wizard on a small library and works it through its controls and click handlers,
// then compares page names, label texts, prompts and exported files. Wizard builds and opens one
// for a mode, WalkToWhat presses Next up to a given page while filling the boxes that block the
// way, and WalkBack returns to the start. Messages go to the scripted prompter, whose answers a
// test sets before the click that raises the question. Pressing Next on the what-to-export page
// runs the whole export before the call returns, so the results can be read straight after it.
class FormExportWizardTest : public ::testing::Test {
protected:
    // The last argument 0 keeps a value that is already in the environment. The prompter has to be
    // in place before a wizard raises its first message.
    void SetUp() override {
        // The upload mode's login page is a web view (root needs this to start it).
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        SetDialogPrompter(&Prompter);
    }
    // The prompter is a member of the fixture, so the global pointer to it is taken back before
    // the fixture is destroyed.
    void TearDown() override { SetDialogPrompter(nullptr); }

    // Mode 0 starts the folder export, 1 the HTML export and 2 the upload to Facebook. The source
    // index belongs to the fixture and is set before Open. The caller owns the wizard, which goes
    // away before the library it reads.
    std::unique_ptr<TFormExportWizard> Wizard(int mode, int selected = 0) {
        TExportWizardHost host;
        // Captured by value: a reference to the parameter would dangle once this helper returns.
        host.SelectedCount = [selected] { return selected; };
        auto w = std::make_unique<TFormExportWizard>(mode, 0, host);
        w->SetSourceIndex(&Lib.Index);
        w->Open();
        w->show();
        return w;
    }
    // Next until the what-to-export page (or the page named), filling the destination and data
    // file on the way; the pages passed, in order.
    QStringList WalkToWhat(TFormExportWizard& w, const QString& page = "tsExportWhat") {
        QStringList pages{w.CurrentPageName()};
        // Eight steps are more than the longest page order needs; the limit ends the walk when a
        // page refuses to let go.
        for (int i = 0; i < 8 && w.CurrentPageName() != page; ++i) {
            if (w.CurrentPageName() == "tsDest") {
                w.EditExportDest->setText(Out);
            }
            // A name that the wizard has proposed or the test has typed is kept; data.xml is a
            // fallback for an empty box.
            if (w.CurrentPageName() == "tsExportDataOptions" && w.EditExportDataFname->text().isEmpty()) {
                w.EditExportDataFname->setText(Out + "data.xml");
            }
            w.BtnNextClick();
            pages << w.CurrentPageName();
        }
        return pages;
    }
    // Goes back until the Back button is disabled, which marks the first page, with the same limit
    // of eight steps.
    QStringList WalkBack(TFormExportWizard& w) {
        QStringList pages{w.CurrentPageName()};
        for (int i = 0; i < 8 && w.BtnBack->isEnabled(); ++i) {
            w.BtnBackClick();
            pages << w.CurrentPageName();
        }
        return pages;
    }

    // Dir stands first because Lib and Out take their paths from it while being initialised.
    // Members are destroyed in reverse order, so the folder is removed last.
    QTemporaryDir Dir;
    SmallLibrary Lib{Dir.path() + "/pics/"};
    QString Out = Dir.path() + "/out/";
    ScriptedPrompter Prompter;
};

} // namespace

// Walks forward to the what-to-export page and then back, for each intro choice, and expects the
// way back to be the exact reverse.
TEST_F(FormExportWizardTest, PageOrdersOfEachKindOfExport) {
    struct Case {
        int mode;
        // A pointer to member lets the table name a radio button before any wizard exists. It is
        // null for the HTML mode, where the test clicks no intro choice.
        QRadioButton* TFormExportWizard::*choice;
        QStringList pages;
    };
    const QList<Case> cases = {
        {0, &TFormExportWizard::rbExportData, {"tsIntro", "tsExportDataOptions", "tsExportWhat"}},
        {0,
         &TFormExportWizard::rbExportPictsData,
         {"tsIntro", "tsDest", "tsExportDataOptions", "tsExportPicts", "tsExportWhat"}},
        {0, &TFormExportWizard::rbExportPicts, {"tsIntro", "tsDest", "tsExportPicts", "tsExportWhat"}},
        {1, nullptr, {"tsIntroHtml", "tsDest", "tsExportWhat"}},
    };
    for (const Case& c : cases) {
        auto w = Wizard(c.mode);
        if (c.choice) {
            // unique_ptr has no ->* operator, hence get().
            EXPECT_TRUE(testsupport::clickOn(w.get()->*c.choice));
        }
        EXPECT_EQ(WalkToWhat(*w), c.pages) << c.pages.join(' ').toStdString();
        QStringList back = c.pages;
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(WalkBack(*w), back);
    }
    // The upload mode is checked apart from the table: it opens on the login page with the button
    // panel hidden, so there is no Next to walk with.
    auto w = Wizard(2);
    EXPECT_EQ(w->CurrentPageName(), "tsFacebookLogin");
    EXPECT_TRUE(w->PanelButtons->isHidden());
    EXPECT_EQ(w->windowTitle(), "Send to Facebook");
}

// The cases share one disk, so their order counts. Declining to create new/deeper comes before
// agreeing to it; the other way round the folder would already be there when the question is
// expected.
TEST_F(FormExportWizardTest, DestinationChecks) {
    // A plain file in the middle of a path makes creating file/sub fail whoever runs the test,
    // which permission bits would not do for root.
    QFile blocker(Dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The folder holds nothing but an empty subfolder, and that is enough for the "already exist"
    // warning.
    QDir().mkpath(Dir.path() + "/holds/empty");
    struct Case {
        QString dest;
        bool answer;
        bool passes;
        QString shown;
    };
    // The destinations are typed without a final slash, and the messages show the path with one
    // added. The blank entry is two spaces, so a box with nothing but spaces counts as empty.
    const QList<Case> cases = {
        {"  ", true, false, "Warning: Please enter a destination."},
        {Dir.path() + "/holds", false, false,
         "Warning: File(s) already exist in the destination location: " + Dir.path() +
             "/holds/\r\nDo you wish to continue and overwrite any files that are the same ?\r\n"},
        {Dir.path() + "/holds", true, true, "Warning: File(s) already exist"},
        {Dir.path() + "/new/deeper", false, false, "Confirm: Do you wish to create the folder?"},
        {Dir.path() + "/new/deeper", true, true, "Confirm: Do you wish to create the folder?"},
        {Dir.path() + "/file/sub", true, false,
         "Error: Unable to create destination folder " + Dir.path() + "/file/sub/."},
    };
    for (const Case& c : cases) {
        auto w = Wizard(1);
        w->BtnNextClick();
        w->EditExportDest->setText(c.dest);
        // Both kinds of question get the same answer, so a case need not say which kind it will
        // meet.
        Prompter.Ok = Prompter.Yes = c.answer;
        // Cleared after the first Next, so that what is found below comes from leaving the
        // destination page.
        Prompter.Shown.clear();
        w->BtnNextClick();
        EXPECT_EQ(w->CurrentPageName(), c.passes ? "tsExportWhat" : "tsDest") << c.dest.toStdString();
        ASSERT_FALSE(Prompter.Shown.isEmpty()) << c.dest.toStdString();
        // Compared by its beginning, so a case may give just the opening words, as the accepted
        // overwrite does.
        EXPECT_TRUE(Prompter.Shown.last().startsWith(c.shown)) << Prompter.Shown.last().toStdString();
    }
    // Neither new nor deeper existed before, so agreeing once creates both levels.
    EXPECT_TRUE(QFileInfo(Dir.path() + "/new/deeper").isDir());
}

// No intro button is clicked at first: intro, destination and data file in this order is the path
// of the export of pictures with data.
TEST_F(FormExportWizardTest, DataFileFollowsTheChosenKindAndAnIntroChoiceStartsItAfresh) {
    auto w = Wizard(0);
    w->BtnNextClick();
    w->EditExportDest->setText(Out);
    w->BtnNextClick();
    // The proposal is the destination plus a fixed subfolder and name. Index data gives .xml and
    // picture data .csv, and switching between the two swaps the extension.
    EXPECT_EQ(w->EditExportDataFname->text(), Out + "Ndx/corvane.xml");
    EXPECT_TRUE(testsupport::clickOn(w->rbData));
    EXPECT_EQ(w->EditExportDataFname->text(), Out + "Ndx/corvane.csv");
    EXPECT_TRUE(testsupport::clickOn(w->rbIndexData));
    EXPECT_EQ(w->EditExportDataFname->text(), Out + "Ndx/corvane.xml");
    // Two steps back lead from the data file page over the destination page to the intro.
    w->BtnBackClick();
    w->BtnBackClick();
    EXPECT_TRUE(testsupport::clickOn(w->rbExportPicts));
    EXPECT_EQ(w->EditExportDataFname->text(), QString());
    // A data file that exists is replaced only when agreed.
    EXPECT_TRUE(testsupport::clickOn(w->rbExportData));
    // A data-only export has no destination page, so a single Next reaches the data file page.
    w->BtnNextClick();
    // The folder has to exist before a file can be opened in it; mkpath also succeeds when it is
    // already there.
    QDir().mkpath(Out);
    QFile existing(Out + "x.csv");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    w->EditExportDataFname->setText(Out + "x.csv");
    Prompter.Yes = false;
    w->BtnNextClick();
    EXPECT_EQ(w->CurrentPageName(), "tsExportDataOptions");
    EXPECT_EQ(Prompter.Shown.last(), "Confirm: File already exists.  Do you wish to overwrite ?");
}

// The box for empty albums shows in both the folder and the HTML mode, the one for smart albums in
// the folder mode alone, and the upload mode shows neither.
TEST_F(FormExportWizardTest, IncludeBoxesAndSelectionRulesPerMode) {
    struct Case {
        int mode;
        bool emptyShown;
        bool smartShown;
    };
    for (const Case& c : QList<Case>{{0, true, true}, {1, true, false}}) {
        auto w = Wizard(c.mode);
        WalkToWhat(*w);
        // isHidden tells whether the box itself was hidden, whatever the state of its parents, so
        // it does not depend on the window being on screen.
        EXPECT_EQ(!w->cbIncludeEmpty->isHidden(), c.emptyShown) << c.mode;
        EXPECT_EQ(!w->cbIncludeSmart->isHidden(), c.smartShown) << c.mode;
        // No selection: "Selected Pictures" off, "Selected Albums" chosen, and Export without
        // albums gives the error and stays.
        EXPECT_FALSE(w->rbSelectedPicts->isEnabled());
        EXPECT_TRUE(w->rbSelectedAlbums->isChecked());
        EXPECT_FALSE(w->cbIncludeSmart->isEnabled());
        w->BtnNextClick();
        EXPECT_EQ(Prompter.Shown.last(), "Error: Please select the albums you want to export.");
        EXPECT_EQ(w->CurrentPageName(), "tsExportWhat");
        // Exporting everything needs no album choice: the box for empty albums and the filter
        // description are disabled.
        EXPECT_TRUE(testsupport::clickOn(w->rbExportAll));
        EXPECT_FALSE(w->cbIncludeEmpty->isEnabled());
        EXPECT_TRUE(w->LblFilterDescr->isEnabled() == false);
    }
    // With three pictures selected, the count appears in the button's text and "Selected Pictures"
    // is the choice found on arrival, unlike above, where the count was 0.
    auto w = Wizard(2, 3);
    EXPECT_EQ(w->rbSelectedPicts->text(), "Selected Pictures (3 selected)");
    // Hands the address that ends a login straight to the handler, so nobody has to sign in. The
    // wizard then moves to the what-to-export page by itself.
    w->wbFacebookNavigateComplete2(
        QUrl("https://www.facebook.com/connect/login_success.html#access_token=T&expires_in=9"));
    EXPECT_EQ(w->CurrentPageName(), "tsExportWhat");
    EXPECT_TRUE(w->cbIncludeEmpty->isHidden());
    EXPECT_TRUE(w->cbIncludeSmart->isHidden());
    EXPECT_TRUE(w->Gauge->isHidden());
    EXPECT_EQ(w->BtnNext->text(), "Send");
    EXPECT_TRUE(w->rbSelectedPicts->isChecked());
    // The upload mode has the same rule about missing albums but words its error for sending.
    EXPECT_TRUE(testsupport::clickOn(w->rbSelectedAlbums));
    w->BtnNextClick();
    EXPECT_EQ(Prompter.Shown.last(), "Error: Please select the albums you want to send to Facebook.");
}

// Takes the used amount and the capacity. At 90 of 100 the colour is still 0, at 91 it is 1 and at
// 96 it is 2. A capacity of 0 gives 0 however much is used.
TEST_F(FormExportWizardTest, GaugeColourWithAndWithoutACapacity) {
    EXPECT_EQ(GaugeColour(96, 100), 2);
    EXPECT_EQ(GaugeColour(91, 100), 1);
    EXPECT_EQ(GaugeColour(90, 100), 0);
    EXPECT_EQ(GaugeColour(500, 0), 0);
    auto w = Wizard(1);
    // With -1 for the capacity the size itself becomes the scale: 3 * 1024 * 1024 bytes are 3 MB,
    // so maximum and value are both 3 and the bar is full.
    w->UpdateGauge(1234, qint64(3) * 1024 * 1024, -1);
    EXPECT_EQ(w->Gauge->maximum(), 3);
    EXPECT_EQ(w->Gauge->value(), 3);
    EXPECT_TRUE(w->Gauge->styleSheet().contains("navy"));
    EXPECT_EQ(w->lbNumObjs->text(), "1,234 pictures (3.0 MB)");
    // Nothing to export still draws a bar, not a busy indicator.
    w->UpdateGauge(0, 0, -1);
    // QProgressBar turns into a busy indicator when minimum and maximum are both 0, so an empty
    // export needs a maximum above 0.
    EXPECT_GT(w->Gauge->maximum(), 0);
}

// The order of the steps follows the pages: the intro choice, the kind of data file, the
// duplicates, then what to export. WalkToWhat continues from wherever the previous step stopped.
TEST_F(FormExportWizardTest, EachFolderAndHtmlExportRunsToItsFinishPage) {
    struct Case {
        int mode;
        QRadioButton* TFormExportWizard::*choice;
        bool csv;
        QString finish;
        QString detail;
        QStringList files;
    };
    // The library has five items, one of them a video. The folder exports count all five; the HTML
    // export reports 4 because the video gets no copy. %1 stands for the destination, and an empty
    // file list skips the folder comparison.
    const QList<Case> cases = {
        {0,
         &TFormExportWizard::rbExportData,
         false,
         "Your data was exported to: \r\n",
         "- Exported index data to: %1data.xml\r\n",
         {"Ndx", "data.xml"}},
        {0,
         &TFormExportWizard::rbExportPictsData,
         true,
         "Your pictures and data were exported to: \r\n",
         "- Exported picture data to: \r\n%1data.csv\r\n- Exported 5 pictures\r\n",
         {"Family", "Holidays", "c.jpg", "data.csv"}},
        {0,
         &TFormExportWizard::rbExportPicts,
         false,
         "Your pictures were exported to: \r\n",
         "- Exported 5 pictures\r\n",
         {"Family", "Holidays", "c.jpg"}},
        {1,
         nullptr,
         false,
         "Your html was exported to: \r\n",
         "- Exported html data\r\n- Exported 4 pictures and thumbnails\r\n",
         {}},
    };
    for (const Case& c : cases) {
        // Leftovers of the case before would appear in the file list and raise the overwrite
        // questions.
        QDir(Out).removeRecursively();
        auto w = Wizard(c.mode);
        if (c.choice) {
            EXPECT_TRUE(testsupport::clickOn(w.get()->*c.choice));
        }
        // Filled for the data-only export too, whose walk has no destination page; its finish text
        // still names this folder.
        w->EditExportDest->setText(Out);
        if (c.csv) {
            // The kind of data file is chosen on the data file's own page.
            WalkToWhat(*w, "tsExportDataOptions");
            EXPECT_TRUE(testsupport::clickOn(w->rbData));
            // Typed after the click, because choosing the kind of data changes the file name in
            // the box.
            w->EditExportDataFname->setText(Out + "data.csv");
        }
        if (c.mode == 0 && c.choice != &TFormExportWizard::rbExportData) {
            // Duplicates are chosen on the pictures' page; a data-only export has none.
            WalkToWhat(*w, "tsExportPicts");
            // With this button the picture that lies in three albums counts once, which makes the
            // finish text say 5.
            EXPECT_TRUE(testsupport::clickOn(w->rbgDupGroup->button(1)));
        }
        WalkToWhat(*w);
        EXPECT_TRUE(testsupport::clickOn(w->rbExportAll));
        w->BtnNextClick();
        // On failure the task memo is printed, which tells where the run stopped.
        ASSERT_EQ(w->CurrentPageName(), "tsExportFinish") << w->MemoTasks->toPlainText().toStdString();
        EXPECT_EQ(w->lbFinish->text(), c.finish + Out);
        // replace works in place, so it is given a copy of the constant table's text.
        EXPECT_EQ(w->lbFinishDetail->text(), QString(c.detail).replace("%1", Out));
        EXPECT_EQ(w->BtnNext->text(), "Finish");
        if (!c.files.isEmpty()) {
            QStringList files = QDir(Out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            // Sorting by character code puts capitals before small letters, as the table has them:
            // Family, Holidays, c.jpg.
            files.sort();
            EXPECT_EQ(files, c.files);
        }
    }
    // The library itself is untouched.
    EXPECT_EQ(Lib.A->FileName(), Lib.Pics + "a.jpg");
    EXPECT_EQ(Lib.Index.GetPictList().Count(), 5);
}

// Cancel is pressed from inside the export, through the hook the export calls to let messages
// through. The window must still be open and running right after the click, since the step below
// it on the stack is still using the wizard.
TEST_F(FormExportWizardTest, CancelDuringARunClosesOnlyAfterTheStepReturns) {
    auto w = Wizard(0);
    EXPECT_TRUE(testsupport::clickOn(w->rbExportPicts));
    w->EditExportDest->setText(Out);
    WalkToWhat(*w);
    EXPECT_TRUE(testsupport::clickOn(w->rbExportAll));
    w->show();
    bool openWhenCancelled = false;
    TFormExportBase::PumpMessages = [&] {
        // The flag also keeps the cancel from being repeated: once it has been seen open and
        // running, later calls do nothing.
        if (w->ProgressBar->value() > 10 && !openWhenCancelled) {
            w->BtnCancelClick();
            openWhenCancelled = w->isVisible() && w->Running();
        }
    };
    w->BtnNextClick();
    // The hook is static and holds references to this test's local variables, so it is cleared
    // before they go out of scope.
    TFormExportBase::PumpMessages = nullptr;
    EXPECT_TRUE(openWhenCancelled);
    EXPECT_EQ(w->CurrentPageName(), "tsExportStatus");
    EXPECT_TRUE(w->MemoTasks->toPlainText().endsWith("Cancelled by user."));
    // The close was posted: it comes with the event loop.
    EXPECT_TRUE(testsupport::waitFor([&] { return !w->isVisible(); }, 5000));
}
