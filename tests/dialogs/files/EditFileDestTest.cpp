// The destination strip, its editor and the folder question: the strip's texts and cut-offs,
// the editor's folder tree copied from the album view and matched by exact path, the root-folder
// mode, "Add Tag", "/" stored as "\" and levels that would leave the folder refused, the wait
// for a first scan that is really running, and the answers of the folder question.
#include "dialogs/files/EditFileDest.h"

#include "DialogFixtures.h"
#include "common/PersonClick.h"
#include "dialogs/files/FilenameFormatPreview.h"
#include "dialogs/files/OverwriteFolderWarning.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QtTest/QTest>

namespace {

// Feeds the destination editor a small hand-made tree in place of the album view and drives it
// while it is open. Three callbacks supply the watch-folder node, count the scan checks and say
// whether a scan is still running. Most tests register a callback with WhenShown, call the
// blocking function, and then read the result from the shared form, which keeps its values after
// closing. Message boxes are recorded by Boxes instead of being shown to anyone, so a refusal can
// be checked by its text.
class EditFileDestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The album view's watch-folder node: two watch folders, one with sub-folders.
        Root = new QStandardItem("Watch Folders");
        auto* pics = new QStandardItem("/home/u/Pictures");
        auto* trips = new QStandardItem("Trips");
        trips->appendRow(new QStandardItem("2020"));
        pics->appendRow(trips);
        pics->appendRow(new QStandardItem("trips")); // differs only by case: another folder
        Root->appendRow(pics);
        Root->appendRow(new QStandardItem("/data/photos"));
        // The model takes ownership of Root and its children here, so Root is a plain pointer that
        // stays valid as long as Tree does.
        Tree.appendRow(Root);
        SetDestinationTreeSource(
            {[this] { return Root; }, [this] { ++ScanChecks; }, [this] { return Pending > 0; }});
    }
    // The callbacks capture this fixture, so they must be gone before it is destroyed.
    void TearDown() override { SetDestinationTreeSource({}); }
    TFormEditFileDest& Form() { return *FormEditFileDest(); }
    // Gives the path of the current node as the editor builds it, ending in "/", or an empty
    // string when nothing is selected.
    QString SelectedPath() {
        const QModelIndex index = Form().tvSelectPath->currentIndex();
        auto* model = qobject_cast<QStandardItemModel*>(Form().tvSelectPath->model());
        return index.isValid() ? TFormEditFileDest::NodePath(model->itemFromIndex(index)) : QString();
    }

    dialogfixtures::ScriptedBoxes Boxes;
    QStandardItemModel Tree;
    QStandardItem* Root = nullptr;
    int ScanChecks = 0;
    // Above zero the scan counts as running; at the default 0 the editor opens without waiting.
    int Pending = 0;
};

} // namespace

TEST_F(EditFileDestTest, TheStripShowsFileNameForAnEmptyTemplateAndCutsALongFolderInTheMiddle) {
    QWidget panel;
    panel.resize(600, 60);
    TFormFilenameFormatPreview* strip = CreateFilenameFormatPreview(&panel, false);
    panel.show();
    QApplication::processEvents();
    EXPECT_EQ(strip->LabelDynamic->text(), "<FileName>");
    // 72 characters, too wide for the strip: the middle gives way to an ellipsis (U+2026), while
    // the end stays readable and the tooltip holds the full path.
    const QString longFolder = "/home/u/" + QString(60, 'x') + "/end";
    strip->SetFixedPart(longFolder);
    EXPECT_LE(strip->LabelFixed->width(), TFormFilenameFormatPreview::kMaxFixedWidth);
    EXPECT_TRUE(strip->LabelFixed->text().contains(QChar(0x2026)));
    EXPECT_TRUE(strip->LabelFixed->text().endsWith("end/"));
    EXPECT_EQ(strip->LabelFixed->toolTip(), longFolder + "/");
    // A folder that fits has no tooltip, and the earlier one must be cleared. The label also keeps
    // a minimum width, so that a very short path can still be clicked.
    strip->SetFixedPart("/p");
    EXPECT_TRUE(strip->LabelFixed->toolTip().isEmpty());
    EXPECT_GE(strip->LabelFixed->width(), 30);
    // Expanded for the sample picture: its album and date, "\" shown as the folder it makes.
    strip->SetExpand(true);
    strip->SetDynamicPart("<Album>\\<Caption>_<Width>");
    EXPECT_EQ(strip->LabelDynamic->text(), "Album/Caption_1280");
    EXPECT_GE(strip->BarDynamic->width(), 40);
}

TEST_F(EditFileDestTest, TheTreeIsTheWatchFoldersAndTheFixedPartSelectsItsNodeByExactPath) {
    dialogfixtures::WhenShown<TFormEditFileDest>([&](TFormEditFileDest& f) {
        // "Trips" comes first in the tree, so a comparison that ignored case would have selected
        // the wrong folder.
        EXPECT_EQ(SelectedPath(), "/home/u/Pictures/trips/");
        EXPECT_FALSE(f.TreeOpen());
        EXPECT_TRUE(testsupport::clickOn(f.ButtonFixedPart));
        EXPECT_TRUE(f.TreeOpen());
        auto* model = qobject_cast<QStandardItemModel*>(f.tvSelectPath->model());
        // From the inside out: the first watch folder, its child "Trips", and that one's child
        // "2020". The "Watch Folders" node itself is not a row in the editor's tree.
        const QModelIndex year = model->index(0, 0, model->index(0, 0, model->index(0, 0)));
        ASSERT_EQ(year.data().toString(), "2020");
        // Choosing a node closes the tree and puts the node's path into the fixed part.
        Q_EMIT f.tvSelectPath->clicked(year);
        EXPECT_FALSE(f.TreeOpen());
        EXPECT_EQ(f.GetFixed(), "/home/u/Pictures/Trips/2020/");
        f.accept();
    });
    ASSERT_TRUE(EditFileDestParts("/home/u/Pictures/trips", "", ""));
    EXPECT_EQ(Form().GetFixed(), "/home/u/Pictures/Trips/2020/");
    // The empty template passed in comes back as the default "<FileName>", never as an empty name.
    EXPECT_EQ(Form().GetDynamic(), "<FileName>");
    EXPECT_EQ(ScanChecks, 1);
}

TEST_F(EditFileDestTest, UnderARootFolderTheTreeStaysClosedAndTheFolderBoxStartsThere) {
    dialogfixtures::WhenShown<TFormEditFileDest>([&](TFormEditFileDest& f) {
        EXPECT_FALSE(f.EditFixedPart->isVisible());
        EXPECT_TRUE(f.EditPath->isVisible());
        EXPECT_EQ(f.EditPath->text(), "/media/cam");
        // With a root folder given, this call must do nothing, since the path is then picked in
        // the folder box.
        f.OpenTree();
        EXPECT_FALSE(f.TreeOpen());
        f.EditPath->setText("/media/cam/DCIM");
        f.accept();
    });
    // The third argument wins: the box starts at "/media/cam" and "/elsewhere" is not used.
    ASSERT_TRUE(EditFileDestParts("/elsewhere", "<Date fmt=(yyyy)>", "/media/cam"));
    EXPECT_EQ(Form().GetFixed(), "/media/cam/DCIM");
}

TEST_F(EditFileDestTest, AddTagAppendsAndSlashIsStoredAsBackslashWhileLevelsLeavingTheFolderAreRefused) {
    ASSERT_EQ(TFormEditFileDest::TagMenu().size(), 18u);
    EXPECT_EQ(TFormEditFileDest::TagMenu()[4],
              std::make_pair(QString("Sequence"), QString("<sequence fmt=(4)>")));
    struct Case {
        const char* typed;
        bool accepted;
        const char* stored;
    };
    // The stored text grows in steps: the default "<FileName>", the date tag from the menu, the
    // typed part, then "<Filename>". Typed as "/" or as a backslash, the level is stored the same
    // way. The refused ones would make a level named ".." or ".", which is no real sub-folder.
    const Case cases[] = {
        {"<Album>/", true, "<FileName><Date fmt=(yyyy)><Album>\\<Filename>"},
        {"<Album>\\", true, "<FileName><Date fmt=(yyyy)><Album>\\<Filename>"},
        {"\\..\\", false, ""},
        {"\\.\\", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Boxes.Shown.clear();
        bool stayedOpen = false;
        dialogfixtures::WhenShown<TFormEditFileDest>([&](TFormEditFileDest& f) {
            f.ButtonAddTag->menu()->actions().at(0)->trigger(); // "Date"
            f.EditDynamic->setText(f.EditDynamic->text() + c.typed);
            f.AppendTag("<Filename>");
            for (QPushButton* b : f.findChildren<QPushButton*>()) {
                if (b->text() == "OK") {
                    EXPECT_TRUE(testsupport::clickOn(b));
                }
            }
            // Read right after the click on OK: an accepted template has closed the editor by now,
            // a refused one leaves it open for correction.
            stayedOpen = f.isVisible();
        });
        const bool ok = EditFileDestParts("/p", "", "");
        EXPECT_EQ(ok, c.accepted);
        EXPECT_EQ(stayedOpen, !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(Form().GetDynamic(), QString::fromLatin1(c.stored));
        } else {
            EXPECT_EQ(Boxes.Shown,
                      QStringList{"Error: The dynamic filename part contains invalid characters."});
        }
    }
}

TEST_F(EditFileDestTest, OpeningWaitsWithTheProgramResponsiveOnlyWhileTheFirstScanIsRunning) {
    Pending = 1;
    int ticks = 0;
    QTimer tick;
    // An interval of 0 fires on each pass of the event loop, so the ticks count how often events
    // were handled during the wait.
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Events keep flowing during the wait; the scan ends after a few of them.
        if (++ticks == 5) {
            Pending = 0;
        }
    });
    tick.start();
    bool shownAfterScan = false;
    QTimer watch;
    watch.setInterval(0);
    // Polls for the editor itself, because the value of Pending has to be caught at the moment the
    // window is first seen.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* f = qobject_cast<TFormEditFileDest*>(QApplication::activeModalWidget())) {
            shownAfterScan = Pending == 0;
            f->reject();
        }
    });
    watch.start();
    EditFileDestParts("/p", "", "");
    watch.stop();
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(shownAfterScan);

    // A scan that never answers (a stopped worker) holds the editor only up to the limit.
    Pending = 1;
    // With the tick stopped nothing lowers Pending any more, so only the limit can end the wait.
    tick.stop();
    SetFirstScanWaitLimitMs(0);
    bool shown = false;
    dialogfixtures::WhenShown<TFormEditFileDest>([&](TFormEditFileDest&) { shown = true; });
    EditFileDestParts("/p", "", "");
    EXPECT_TRUE(shown);
    // The limit is a program-wide setting and would otherwise stay at 0 for the tests that follow.
    SetFirstScanWaitLimitMs(60000);
}

TEST_F(EditFileDestTest, FolderQuestionAnswersAsItsButtonsSay) {
    struct Case {
        const char* button;
        bool result;
        bool askAgain;
        bool cancel;
    };
    // Only "yes to all" turns further questions off, and only Cancel sets the cancel flag. No and
    // Cancel both return false, so a caller has to look at the flag to tell them apart.
    const Case cases[] = {{"ButtonYes", true, true, false},
                          {"ButtonYesAll", true, false, false},
                          {"ButtonNo", false, true, false},
                          {"ButtonCancel", false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        dialogfixtures::WhenShown<TFormOverwriteFolderWarning>([&](TFormOverwriteFolderWarning& f) {
            EXPECT_EQ(f.LabelFirst->text(), "This folder already contains a folder named 'Trips'");
            EXPECT_TRUE(testsupport::clickOn(f.findChild<QPushButton*>(c.button)));
        });
        // Both flags are passed by reference and start afresh for each button, or the false left
        // by "yes to all" would carry over to the next case.
        bool askAgain = true;
        bool cancel = false;
        EXPECT_EQ(OverwriteFolderWarning("/dst/Trips/", askAgain, cancel), c.result);
        EXPECT_EQ(askAgain, c.askAgain);
        EXPECT_EQ(cancel, c.cancel);
    }
}
