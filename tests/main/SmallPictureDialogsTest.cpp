// The small picture dialogs of the views, each edge case run on the real window: pictures at a
// map point, reorder, rename, rotation progress. (Two removed-pictures prompts at once are
// tested with that prompt, in RemovedPicsTest.)
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "controls/CvHtmlMemo.h"
#include "main/baseview/ReorderPics.h"
#include "main/commands/ShowPicsAtLocation.h"
#include "main/rename/PicRename.h"
#include "main/work/RotateStatus.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Runs the small picture dialogs as real windows and drives them by clicks, keys and replaced
// callbacks. The fixture supplies a temporary folder and a library index; Point adds pictures to
// that index and gathers their ids, and AtLocation opens a window on the result. One test walks a
// table of named cases in order. The cases share the same index, so pictures added by one are
// still there for the next.
class SmallPictureDialogsTest : public ::testing::Test {
protected:
    // A map point over pictures of the library; a GUID the library lacks is kept in the point.
    TMapPt Point(const QStringList& names, bool withMissing = false) {
        TMapPt point;
        point.FLat = 46.5;
        point.FLon = 8.1;
        for (const QString& name : names) {
            TPict* pict = Index.AddNewPic(TPict::CreateWithInit(Dir.path() + "/" + name), false);
            pict->SetCaption("Caption of " + name);
            point.FPicIds.Add(pict->GetId());
            // The count is 1 only after the first name, so the unknown id always lands second:
            // kept1 and kept2 give kept1, unknown, kept2. The temporary picture dies with the
            // statement and only its id stays.
            if (withMissing && point.FPicIds.GetCount() == 1) {
                point.FPicIds.Add(TPict::CreateWithInit("elsewhere.jpg")->GetId());
            }
        }
        // Unknown ids count too: two names with a missing one give 3.
        point.FCount = point.FPicIds.GetCount();
        return point;
    }

    // The pictures-at-location window on the point, as the entry routine sets it up.
    std::unique_ptr<TFormShowPicsAtLocation> AtLocation(const TMapPt& point) {
        auto window = std::make_unique<TFormShowPicsAtLocation>();
        window->Library = [this] { return &Index; };
        window->CopyLoc(point);
        window->SetupScn();
        window->ShowPic(0);
        window->show();
        return window;
    }

    // Members are destroyed in reverse order: the index goes first, then the module, then the
    // folder on disk.
    QTemporaryDir Dir;
    TPictureModule Module;
    TCvIndexFile Index;
};

TEST_F(SmallPictureDialogsTest, EdgeCases) {
    struct Case {
        const char* Name;
        std::function<void()> Run;
    } cases[] = {
        {"a map point with one picture hides Next and Previous",
         [&] {
             auto one = AtLocation(Point({"one.jpg"}));
             EXPECT_TRUE(one->BtnNext->isHidden());
             EXPECT_TRUE(one->BtnPrev->isHidden());
             EXPECT_EQ(one->LblFilename->text(), "one.jpg");
             EXPECT_EQ(one->windowTitle(), "Pictures at location  (1 of 1)");
             auto two = AtLocation(Point({"two-a.jpg", "two-b.jpg"}));
             EXPECT_FALSE(two->BtnNext->isHidden());
             EXPECT_FALSE(two->BtnPrev->isHidden());
         }},
        {"Next on the last shows the first, Previous on the first the last",
         [&] {
             auto window = AtLocation(Point({"p1.jpg", "p2.jpg", "p3.jpg"}));
             // The window opens at index 0, so Previous wraps to index 2, shown as "3 of 3". Next
             // wraps back to 0, and Page Down then moves to index 1, which is p2.jpg.
             EXPECT_TRUE(testsupport::clickOn(window->BtnPrev));
             EXPECT_EQ(window->CurrentIndex(), 2);
             EXPECT_EQ(window->windowTitle(), "Pictures at location  (3 of 3)");
             EXPECT_EQ(window->HtmlCaption->Text(), "Caption of p3.jpg");
             EXPECT_TRUE(testsupport::clickOn(window->BtnNext));
             EXPECT_EQ(window->CurrentIndex(), 0);
             QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
             QApplication::sendEvent(window.get(), &pageDown);
             EXPECT_EQ(window->LblFilename->text(), "p2.jpg");
         }},
        {"a picture the library no longer has changes only the caption; the viewer gets the others",
         [&] {
             auto window = AtLocation(Point({"kept1.jpg", "kept2.jpg"}, true));
             EXPECT_FALSE(window->BtnView->isEnabled());
             // Index 1 is the id the library lacks: the title moves on to 2 of 3 while the file
             // name stays that of index 0.
             window->ShowPic(1);
             EXPECT_EQ(window->windowTitle(), "Pictures at location  (2 of 3)");
             EXPECT_EQ(window->LblFilename->text(), "kept1.jpg");
             std::vector<TPict*> shown;
             int start = -1;
             window->StartFullScn = [&](const std::vector<TPict*>& picts, TCvIndexFile* library, int index) {
                 shown = picts;
                 start = index;
                 EXPECT_EQ(library, &Index);
             };
             // The button was disabled while StartFullScn was unset, so the window is set up again
             // now that it has a viewer to call.
             window->SetupScn();
             window->ShowPic(2);
             EXPECT_TRUE(testsupport::clickOn(window->BtnView));
             ASSERT_EQ(shown.size(), 2u);
             EXPECT_TRUE(shown[1]->FileName().endsWith("kept2.jpg"));
             // The window stands at index 2, but the viewer's list leaves out the unknown picture,
             // so kept2.jpg is at 1 there.
             EXPECT_EQ(start, 1);
         }},
        {"a name without extension keeps the old one, another extension is refused, a change of case "
         "alone is accepted although the old file exists",
         [&] {
             // The old file has to exist on disk, or the change of case would not meet it.
             ASSERT_TRUE(testsupport::writeFile(Dir.path() + "/pic.jpg", "x"));
             // Holds error texts and accepted names alike, in the order typed, so one comparison
             // covers the three dialogs.
             QStringList refused;
             for (const char* typed : {"harbour", "harbour.png", "PIC.JPG"}) {
                 TFormPicRename dialog(Dir.path() + "/pic.jpg");
                 dialog.ShowError = [&](const QString& text) { refused << text; };
                 dialog.show();
                 dialog.EditFilename->setText(typed);
                 EXPECT_TRUE(testsupport::clickOn(dialog.BtnOK));
                 if (dialog.result() == QDialog::Accepted) {
                     // Cuts off the folder and its slash, leaving the bare file name.
                     refused << dialog.NewFileName().mid(Dir.path().size() + 1);
                 }
             }
             EXPECT_EQ(refused,
                       QStringList({"harbour.jpg", "You can not change the file extension of the picture",
                                    "PIC.JPG"}));
         }},
        {"cancelling the rotation after the third of ten pictures leaves the rest unchanged",
         [&] {
             // Owns the pictures for as long as the dialog works on the plain pointers in picts.
             std::vector<std::unique_ptr<TPict>> owned;
             std::vector<TPict*> picts;
             for (int i = 0; i < 10; ++i) {
                 owned.push_back(TPict::CreateWithInit(QString("r%1.jpg").arg(i)));
                 picts.push_back(owned.back().get());
             }
             std::vector<TPict*> turned;
             std::vector<TPict*> redrawn;
             // The rotate callback is written inside the dialog's own constructor call, so it
             // reaches the dialog through this pointer, which is set before exec runs the work.
             TFormRotateStatus* shown = nullptr;
             TFormRotateStatus dialog(
                 picts,
                 [&](TPict* pict) {
                     turned.push_back(pict);
                     // Cancel is clicked from within the third rotation. That picture is still
                     // finished and redrawn, so both lists end with the first three.
                     if (turned.size() == 3) {
                         EXPECT_TRUE(testsupport::clickOn(shown->BtnCancel));
                     }
                 },
                 [&](TPict* pict) { redrawn.push_back(pict); });
             shown = &dialog;
             dialog.StartDelayMs = 0;
             EXPECT_EQ(dialog.windowTitle(), "Rotating..");
             dialog.exec();
             EXPECT_EQ(turned, std::vector<TPict*>(picts.begin(), picts.begin() + 3));
             EXPECT_EQ(redrawn, turned);
         }},
        {"a picture that cannot be rotated is counted and the others still turn",
         [&] {
             std::vector<std::unique_ptr<TPict>> owned;
             std::vector<TPict*> picts;
             for (int i = 0; i < 4; ++i) {
                 owned.push_back(TPict::CreateWithInit(QString("f%1.jpg").arg(i)));
                 picts.push_back(owned.back().get());
             }
             int turned = 0;
             QStringList messages;
             TFormRotateStatus dialog(picts,
                                      [&](TPict* pict) {
                                          // Pictures 0 and 2 throw, 1 and 3 turn: two successes
                                          // and two counted failures. The redraw callback is left
                                          // empty here.
                                          if (pict == picts[0] || pict == picts[2]) {
                                              throw std::runtime_error("read-only");
                                          }
                                          ++turned;
                                      },
                                      {});
             dialog.StartDelayMs = 0;
             dialog.ShowMessage = [&](const QString& caption, const QString& text) {
                 // Joined without a separator, which is why the expected text runs "occurred."
                 // straight into "2 image(s)".
                 messages << caption + text;
             };
             dialog.exec();
             EXPECT_EQ(turned, 2);
             EXPECT_EQ(messages, QStringList("Error(s) occurred.2 image(s) were unable to be rotated."));
         }},
        {"Cancel is the reorder dialog's default button, so Enter cancels",
         [&] {
             // The first round presses Enter in the list, the second clicks Go. Both change the
             // settings first, so the first round shows that cancelling discards the changes.
             for (const bool go : {false, true}) {
                 // Queued before the dialog opens, because GetReorderSettings does not return
                 // until it is closed; the timer fires in the dialog's own event loop.
                 QTimer::singleShot(0, [go] {
                     auto* dialog = qobject_cast<TFormReorderPics*>(QApplication::activeModalWidget());
                     ASSERT_NE(dialog, nullptr);
                     EXPECT_TRUE(dialog->BtnCancel->isDefault());
                     dialog->lbSortOrder->setCurrentRow(2);
                     dialog->cbAscending->setChecked(false);
                     if (go) {
                         EXPECT_TRUE(testsupport::clickOn(dialog->BtnGo));
                     } else {
                         dialog->lbSortOrder->setFocus();
                         QTest::keyClick(dialog->lbSortOrder, Qt::Key_Return);
                     }
                 });
                 TPictAttrType attribute = atFilename;
                 bool ascending = true;
                 EXPECT_EQ(GetReorderSettings(attribute, ascending), go);
                 // Row 2 of the list stands for atFilesize. After a cancel both variables keep the
                 // values they were given above.
                 EXPECT_EQ(attribute, go ? atFilesize : atFilename);
                 EXPECT_EQ(ascending, !go);
             }
         }},
    };
    for (const Case& c : cases) {
        // Adds the case's name to each failure message. A failed ASSERT leaves only that case's
        // lambda, so the following cases still run.
        SCOPED_TRACE(c.Name);
        c.Run();
    }
}

} // namespace
