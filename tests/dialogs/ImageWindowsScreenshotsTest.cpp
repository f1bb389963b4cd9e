// Screenshots of the image editor on each tool page, the bulk operations dialog and its finished
// progress window, the metadata updater's two pages and the read-only prompt (docs/screenshots).
// Taken when AMBRELIS_DIALOG_SCREENSHOTS names a folder; run under Xvfb with QT_QPA_PLATFORM=xcb.
#include "DialogFixtures.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/PicFormatList.h"
#include "common/PersonClick.h"
#include "controls/viewer/PicViewer.h"
#include "dialogs/editor/BulkImageOps.h"
#include "dialogs/editor/ExifUpdater.h"
#include "dialogs/editor/FixPhoto.h"
#include "dialogs/files/OperationProgress.h"
#include "dialogs/viewer/ImageWindowServices.h"
#include "dialogs/viewer/ReadOnlyWarning.h"
#include "imaging/ImagingFixtures.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>

using namespace dialogfixtures;

namespace {

// A face in warm light with two red pupils and their highlights.
QImage Portrait() {
    // Later shapes cover earlier ones, so the order is face, whites, pupils, highlights, mouth.
    // drawEllipse takes a centre and two radii: the face around (400, 290) with 230 and 270
    // reaches from x 170 to 630 and from y 20 to 560, the lower edge of the image.
    QImage image = fixtures::DetailedImage(800, 560);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(205, 150, 120));
    p.drawEllipse(QPoint(400, 290), 230, 270);
    // The two eyes differ only in x. The pupil centres (310, 240) and (490, 240) matter outside
    // this function: the red-eye page below clicks on the first, so moving the eyes means moving
    // that click.
    for (int x : {310, 490}) {
        p.setBrush(QColor(245, 240, 235));
        p.drawEllipse(QPoint(x, 240), 46, 26);
        p.setBrush(QColor(190, 25, 30));
        p.drawEllipse(QPoint(x, 240), 20, 20);
        p.setBrush(Qt::white);
        // For the left eye the highlight is centred at (315, 234), about 8 pixels from the pupil's
        // centre, so with its radius of 4 it stays inside the pupil's 20.
        p.drawEllipse(QPoint(x + 5, 234), 4, 4);
    }
    p.setBrush(QColor(170, 70, 70));
    p.drawEllipse(QPoint(400, 430), 70, 22);
    return image;
}

// Reads the folder from the environment again, so the caller must already have found it set; with
// an empty value the path would start at the root. The event rounds let the queued layout and
// paint work finish before the grab.
void Save(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("AMBRELIS_DIALOG_SCREENSHOTS");
    widget.show();
    widget.raise();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    EXPECT_TRUE(widget.grab().save(folder + "/" + name, "PNG")) << name.toStdString();
}

// Takes the windows in four stages: the editor on a portrait file, the bulk dialog and its
// progress window on three pictures of a watched folder, the metadata updater on the same
// selection, and the prompt alone. The pictures and the services the middle stages rely on are set
// up between the editor and the bulk dialog, and the services are cleared again before the prompt.
TEST(ImageWindowsScreenshotsTest, EditorPagesBulkDialogsUpdaterAndPrompt) {
    const QString folder = qEnvironmentVariable("AMBRELIS_DIALOG_SCREENSHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "AMBRELIS_DIALOG_SCREENSHOTS names no folder";
    }
    QDir().mkpath(folder);
    QTemporaryDir dir;
    AlbumLibrary lib;
    // Installs itself as the prompter for the whole test, so a question from one of the windows is
    // answered with Yes instead of waiting for a user.
    ScriptedBoxes boxes;
    const QString portrait = dir.path() + "/portrait.jpg";
    // An assertion and not an expectation, because the whole editor stage works on this file.
    ASSERT_TRUE(Portrait().save(portrait, "JPEG", 92));

    // The editor, one page after the other.
    {
        TFormFixPhoto editor;
        editor.SetFiles(portrait, {});
        editor.resize(1280, 800);
        editor.show();
        // Called directly, so that the first picture does not depend on a timer firing during the
        // few event rounds in Save.
        editor.Timer1Timer();
        Save(editor, "editor-select-tool.png");
        // Opens a tool page, lets the optional second step change its controls, and then saves it.
        // An empty std::function tests as false, so pages without that step pass nothing.
        const auto page = [&](std::function<void()> open, const QString& name,
                              std::function<void()> then = {}) {
            open();
            if (then) {
                then();
            }
            Save(editor, name);
        };
        page([&] { editor.ActionAutoAdjust->trigger(); }, "editor-auto-fix.png");
        // Each page is left through its own button before the next tool is opened; Cancel is used
        // where the change is not to be kept.
        EXPECT_TRUE(testsupport::clickOn(editor.BtnAutoCancel));
        page([&] { editor.ActionCrop->trigger(); }, "editor-crop.png",
             [&] {
                 editor.lbCropTypes->setCurrentIndex(2);
                 // setCurrentIndex does not emit activated, which Qt sends only for a choice made
                 // by the user. Without this signal a handler connected to it would not run and
                 // the page would not follow the new choice.
                 Q_EMIT editor.lbCropTypes->activated(2);
             });
        EXPECT_TRUE(testsupport::clickOn(editor.BtnCropCancel));
        page([&] { editor.ActionManualAdjust->trigger(); }, "editor-manual-adjust.png",
             [&] {
                 editor.tbBrightness->setValue(25);
                 editor.tbSaturation->setValue(-30);
             });
        EXPECT_TRUE(testsupport::clickOn(editor.BtnManualCancel));
        // The click lands on (310, 240), the centre of the left pupil drawn by Portrait. This page
        // is left with Done, so the correction stays until the undo at the end.
        page([&] { editor.ActionFixRedEye->trigger(); }, "editor-red-eye.png",
             [&] { editor.OnViewerMouseDown(Qt::LeftButton, Qt::NoModifier, 310, 240); });
        EXPECT_TRUE(testsupport::clickOn(editor.BtnRedEyeDone));
        // Each effect page has its own Done, which shows the tool choice again.
        const struct {
            const char* Item;
            const char* Name;
            QPushButton* Done;
        } effects[] = {{"Blur", "editor-blur.png", editor.BtnBlurDone},
                       {"Sharpen", "editor-sharpen.png", editor.BtnSharpenDone},
                       {"Soften", "editor-soften.png", editor.BtnSoftenDone},
                       {"Oil Paint", "editor-oil-paint.png", editor.BtnOilPaintDone}};
        // The check for page 0 proves that Done has led back to the tool choice before the next
        // filter is triggered; the message names the effect whose button failed.
        for (const auto& effect : effects) {
            page([&] { editor.FilterItems.at(effect.Item)->trigger(); }, effect.Name);
            EXPECT_TRUE(testsupport::clickOn(effect.Done));
            EXPECT_EQ(editor.Notebook1->currentIndex(), 0) << effect.Item;
        }
        page([&] { editor.ActionRotate->trigger(); }, "editor-rotate.png");
        EXPECT_TRUE(testsupport::clickOn(editor.BtnRotateCancel));
        editor.ActionUndo->trigger(); // the red eye, so that nothing is left to ask about
        editor.hide();
    }

    // Bulk operations: the dialog and its finished progress window.
    TPicDir* watch = lib.Library.GetPicDirs().AddPicDir("P1", ComputerName);
    // The watched folder is the temporary folder that receives the three files, and it carries
    // this computer's name as its host. It is in place before the loop, where each picture is
    // linked to its folder.
    watch->FPath = dir.path() + "/";
    watch->FScanHost = ComputerName;
    watch->FOnline = true;
    std::vector<TPict*> picts;
    for (const char* name : {"harbour.jpg", "glacier.jpg", "cake.jpg"}) {
        const QString file =
            fixtures::WritePicture(dir.path() + "/" + name, fixtures::DetailedImage(320, 208));
        TPict* pict = lib.Library.AddNewPic(TPict::CreateWithInit(file), true);
        pict->Data.pic_format = PicFormatList->LookupPicFormatByExt(file);
        pict->FOnline = true;
        // These are the dimensions of the image just written, so that the picture's record and its
        // file agree.
        pict->Data.width = 320;
        pict->Data.height = 208;
        // Keeps the part before the first dot: "harbour.jpg" gets the caption "harbour".
        pict->caption = QString::fromLatin1(name).section('.', 0, 0);
        lib.Library.SetupPicDirId(*pict);
        picts.push_back(pict);
    }
    picts[1]->SetOrientation(6);
    TImageWindowServices services;
    // The callbacks refer to the local library and selection, so the services must not stay
    // installed after this test; they are replaced with empty ones further down.
    services.LibraryIndex = [&] { return &lib.Library; };
    services.CurrentIndex = [&] { return &lib.Library; };
    services.HasCurrentView = [] { return true; };
    services.CurrentSelection = [&] { return picts; };
    SetImageWindowServices(services);
    {
        TFormBulkOps bulk;
        bulk.Pictures = picts;
        bulk.show();
        bulk.cbAutoCorrections->setChecked(true);
        bulk.cbAutoLevel->setChecked(true);
        bulk.cbResize->setChecked(true);
        bulk.cbReduceSize->setCurrentIndex(4);
        // As with the crop list, the signal is sent by hand because setting the index does not
        // count as a user's choice.
        Q_EMIT bulk.cbReduceSize->activated(4);
        bulk.cbCompression->setCurrentIndex(5);
        Save(bulk, "dialog-image-operations.png");
        TBulkImageOptions options = bulk.Options();
        TFormOperationProgress progress(picts, options, &lib.Library);
        progress.show();
        // With the timer stopped it cannot start the work as well during the event rounds in Save.
        // The direct call runs the operations before the grab, so the window is shown in its
        // finished state.
        progress.Timer->stop();
        progress.DoOperations();
        Save(progress, "dialog-operation-progress.png");
    }

    // The metadata updater on both pages.
    {
        TFormExifUpdater updater;
        updater.show();
        Save(updater, "dialog-metadata-updater-options.png");
        // One kind of update is ticked before Go is clicked, so the second page has something to
        // report on. This happens while the services still supply the selection.
        updater.cbUpdateKeywords->setChecked(true);
        EXPECT_TRUE(testsupport::clickOn(updater.BtnGo));
        Save(updater, "dialog-metadata-updater-progress.png");
    }
    SetImageWindowServices({});

    TFormReadOnlyWarning prompt;
    // The prompt is built directly and not through a calling function, so its title and button
    // text are filled in here.
    prompt.setWindowTitle("Update read-only image ?");
    prompt.BitBtn2->setText("Update");
    Save(prompt, "dialog-read-only-pictures.png");
}

} // namespace
