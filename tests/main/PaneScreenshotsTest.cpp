// Photographs of the no-picture and multi-picture panes and of the views' small picture dialogs,
// taken under Xvfb so that they show real fonts: the test runs this program again under xvfb-run
// with only the photographing test, which leaves build/artifacts/<window>.png.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "LibraryFixtures.h"
#include "common/Photograph.h"
#include "common/TestSupport.h"
#include "controls/RatingChanger.h"
#include "imaging/PictThumbnailBuild.h"
#include "main/ScrolledClick.h"
#include "main/baseview/ReorderPics.h"
#include "main/commands/ShowPicsAtLocation.h"
#include "main/frame/ObjectPropMultiPics.h"
#include "main/frame/ObjectPropNone.h"
#include "main/rename/PicRename.h"
#include "main/work/RotateStatus.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// One test builds a small library of three drawn pictures in a temporary folder, fills six panes
// and dialogs from it and photographs each. It skips itself unless the environment names a folder.
// The other test has it run under Xvfb, passing its name and this list. The photographs take their
// names from the list by index, so its order must follow the order of the windows below.
const char* const kPaneShots[] = {
    "pane-no-picture.png",         "pane-multiple-pictures.png", "dialog-pictures-at-location.png",
    "dialog-reorder-pictures.png", "dialog-picture-rename.png",  "dialog-rotating.png"};

// Runs inside the xvfb-run of the test below, which names the folder.
TEST(PaneScreenshotsTest, PhotographsWhenAFolderIsNamed) {
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by PanesAndSmallDialogsUnderXvfb";
    }
    // Locals go in reverse order, so the windows below are destroyed before the index whose
    // pictures they show, and the folder with the files goes last.
    QTemporaryDir dir;
    TPictureModule module;
    TCvIndexFile index;
    std::vector<TPict*> picts;
    // The second caption holds markup characters, so the photographs show how a window treats
    // them.
    const char* const captions[] = {"Harbour at dawn", "Boats in the <b>morning</b> light",
                                    "The old lighthouse"};
    for (int i = 0; i < 3; ++i) {
        QDir().mkpath(dir.path() + "/Pictures/Coast 2021");
        // Gives IMG_4711 to IMG_4713 with hues 200, 230 and 260, so the three pictures can be told
        // apart.
        const QString file =
            fixtures::WriteJpeg(dir.path() + QString("/Pictures/Coast 2021/IMG_%1.jpg").arg(4711 + i),
                                QColor::fromHsv(200 + 30 * i, 140, 210));
        TPict* pict = index.AddNewPic(TPict::CreateWithInit(file), false);
        BuildThumbnail(*pict, 160, 160);
        pict->SetCaption(captions[i]);
        picts.push_back(pict);
    }

    TFormObjectPropNone none;
    none.resize(240, 520);
    none.ShowMessage("No pictures selected.\r\nTo view or change a picture,\r\nclick on the thumbnail.",
                     false);
    testsupport::photograph(none, kPaneShots[0]);

    TFormObjectPropMultiPics multi;
    // Set before ShowPics, so the pane already has its answer when it fills itself.
    multi.IsLibraryEditable = [] { return true; };
    multi.resize(250, 700);
    multi.ShowPics(picts, &index, true);
    // Shown before the clicks, which need widgets that are on the screen.
    multi.show();
    // Each change box is ticked before its field is filled, as a person would do it, so the pane
    // is photographed with its fields in use.
    EXPECT_TRUE(testsupport::clickScrolledTo(multi.cbChangeCaption));
    multi.MemoCaption->setPlainText("Summer on the coast");
    EXPECT_TRUE(testsupport::clickScrolledTo(multi.cbChangeKeywords));
    multi.MemoKeywords->setPlainText("Sea, Boats");
    EXPECT_TRUE(testsupport::clickScrolledTo(multi.cbChangeDates));
    EXPECT_TRUE(testsupport::clickScrolledTo(multi.rbDateOffset));
    multi.SpinOffsets[3]->setValue(2);
    EXPECT_TRUE(testsupport::clickScrolledTo(multi.cbChangeRating));
    multi.RatingStars->SetRating(4);
    testsupport::photograph(multi, kPaneShots[1]);

    TFormShowPicsAtLocation atLocation;
    // The point carries only picture ids, so the window needs this library to find the pictures.
    // The steps build on each other: library, point, screen set-up, then the picture to show.
    atLocation.Library = [&index] { return &index; };
    TMapPt point;
    for (TPict* pict : picts) {
        point.FPicIds.Add(pict->GetId());
    }
    atLocation.CopyLoc(point);
    atLocation.SetupScn();
    atLocation.ShowPic(1);
    testsupport::photograph(atLocation, kPaneShots[2]);

    TFormReorderPics reorder;
    testsupport::photograph(reorder, kPaneShots[3]);

    TFormPicRename rename(picts[0]->FileName());
    testsupport::photograph(rename, kPaneShots[4]);

    // The rotating function does nothing, so the picture files stay as they are.
    TFormRotateStatus rotating(picts, [](TPict*) {}, {});
    // A start delay of 3,600,000 ms, one hour, keeps the work from beginning while the window is
    // photographed.
    rotating.StartDelayMs = 60 * 60 * 1000;
    testsupport::photograph(rotating, kPaneShots[5]);
}

TEST(PaneScreenshotsTest, PanesAndSmallDialogsUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    // Must repeat the suite and test name above exactly; renaming either one means changing this
    // text too.
    testsupport::photographUnderXvfb("PaneScreenshotsTest.PhotographsWhenAFolderIsNamed", kPaneShots);
}

} // namespace
