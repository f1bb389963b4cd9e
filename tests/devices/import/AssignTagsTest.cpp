// The assign-tags dialog on pictures of the running program's library: its results with and
// without the option page, OK without a tag, and album paths made when OK is pressed.
#include "ImportFixture.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "common/PersonClick.h"
#include "devices/import/AssignTags.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

using namespace importtest;

namespace {

// Drives the modal assign-tags dialog from a timer while AssignTagsToPics is blocked waiting for
// it. WhenTagsRun is called first and polls every 5 ms until the form exists and is visible, then
// runs the given action on it once. The action must end by closing the dialog, or the call under
// test never returns. The table of cases and the closing scenario work on the same two library
// pictures, so tags set by one case are still there for the next.
void WhenTagsRun(std::function<void(TFormAssignTags&)> act) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        TFormAssignTags* form = FormAssignTags();
        if (!form || !form->isVisible()) {
            return;
        }
        // Stopped before the action runs, because its clicks process events and another tick would
        // start the action a second time. The timer is deleted later since this is its own slot.
        poll->stop();
        poll->deleteLater();
        act(*form);
    });
    poll->start();
}

} // namespace

class AssignTagsTest : public ImportProgramTest {};

TEST_F(AssignTagsTest, ResultsByPathThroughTheDialog) {
    TFormMainFrm& frm = StartLibrary([this](TCvIndexFile& index) {
        for (int i = 0; i < 2; ++i) {
            index.AddNewPic(TPict::CreateWithInit(WriteJpeg(Pics + QString("t%1.jpg").arg(i), i)), false);
        }
    });
    TFormAlbumView& view = View(frm);
    // Plain pointers to pictures that the index owns; they hold as long as the pictures stay in
    // the library.
    std::vector<TPict*> picts;
    for (const auto& pict : view.IndexFile()->GetPictList().Picts()) {
        picts.push_back(pict.get());
    }
    ASSERT_EQ(picts.size(), 2u);
    // The least that OK accepts: one ticked tag with a value.
    const auto tick = [](TFormAssignTags& form) {
        form.cbAssignAuthor->setChecked(true);
        form.EditAuthor->setText("Bea");
    };
    struct Case {
        const char* name;
        // Decides whether the option page comes first, and with it what the result means. With it,
        // true stands for "scan more", so assigning tags and pressing OK still gives false;
        // without it, true means that OK was accepted.
        bool ask;
        std::function<void(TFormAssignTags&)> act;
        bool result;
    } cases[] = {
        {"scan more", true, [](TFormAssignTags& f) { EXPECT_TRUE(testsupport::clickOn(f.BtnScanMore)); },
         true},
        {"done scanning", true, [](TFormAssignTags& f) { EXPECT_TRUE(testsupport::clickOn(f.BtnDone)); },
         false},
        {"done and assign, OK", true,
         [&](TFormAssignTags& f) {
             EXPECT_TRUE(testsupport::clickOn(f.BtnDoneAndAssign));
             EXPECT_EQ(f.nbPostScanWizard->currentWidget(), f.pcSelectTags);
             tick(f);
             EXPECT_TRUE(testsupport::clickOn(f.BtnOk));
         },
         false},
        {"done and assign, Close", true,
         [](TFormAssignTags& f) {
             EXPECT_TRUE(testsupport::clickOn(f.BtnDoneAndAssign));
             EXPECT_TRUE(testsupport::clickOn(f.Button1));
         },
         false},
        {"OK with tags", false,
         [&](TFormAssignTags& f) {
             EXPECT_EQ(f.windowTitle(), "Assign Tags");
             tick(f);
             EXPECT_TRUE(testsupport::clickOn(f.BtnOk));
         },
         true},
        {"Close", false, [](TFormAssignTags& f) { EXPECT_TRUE(testsupport::clickOn(f.Button1)); }, false},
    };
    for (const Case& c : cases) {
        WhenTagsRun(c.act);
        EXPECT_EQ(AssignTagsToPics(view, frm.Prompter(), c.ask, picts, &frm), c.result) << c.name;
    }
    // Set by the OK cases; the Close case that runs last leaves it alone.
    EXPECT_EQ(picts[0]->author, "Bea");

    // OK with nothing ticked stays; an album path typed in the box is made on OK.
    bool stayed = false;
    WhenTagsRun([&](TFormAssignTags& f) {
        EXPECT_TRUE(testsupport::clickOn(f.BtnOk));
        // Noted while the dialog is open, straight after the refused OK, and checked once the call
        // has returned.
        stayed = f.isVisible();
        f.cbAddToAlbums->setChecked(true);
        f.EditSelAlbums->setText("Garden/Roses");
        f.cbAddKeywords->setChecked(true);
        f.EditAddKeywords->setText("flowers");
        EXPECT_TRUE(testsupport::clickOn(f.BtnOk));
    });
    EXPECT_TRUE(AssignTagsToPics(view, frm.Prompter(), false, picts, &frm));
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(Prompter->Shown.contains("Error: You must select at least one tag to assign."));
    TCvAlbum* garden = view.IndexFile()->GetAlbums().FindAlbumByName("Garden");
    ASSERT_TRUE(garden);
    // "Garden/Roses" is cut at the slash: the first part becomes an album, the second a group
    // under its top group, and each picture must be in both.
    TCvGroup* roses = garden->GetAllGroup()->FindGroup("Roses");
    ASSERT_TRUE(roses);
    for (TPict* pict : picts) {
        EXPECT_TRUE(pict->IsInAlbum(garden->AlbumId()));
        EXPECT_TRUE(pict->IsInGroup(roses->GetId()));
        EXPECT_TRUE(pict->KeywordsAsString().contains("flowers"));
    }
}
