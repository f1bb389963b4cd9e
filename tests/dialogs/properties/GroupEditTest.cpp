// The sub-album dialog: the name rules, adding and editing through the reused dialog.
#include "dialogs/properties/GroupEdit.h"

#include "DialogFixtures.h"
#include "common/PersonClick.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace dialogfixtures;

namespace {

// Its members are public because the functions in the case table reach them through a
// GroupEditTest reference.
class GroupEditTest : public ::testing::Test {
public:
    GroupEditTest() {
        Trips = Lib.AddAlbum("Trips");
        Hiking = Lib.AddAlbum("Hiking");
        // Alps and Coast are siblings below the root group of Trips; the uniqueness rule is tested
        // between these two.
        Alps = Trips->GetAllGroup()->CreateChildGroup("Alps", -1);
        Coast = Trips->GetAllGroup()->CreateChildGroup("Coast", -1);
        // Clears what building the albums may have flagged, so a modified flag seen later comes
        // from the dialog.
        Trips->SetModified(false);
        Hiking->SetModified(false);
    }
    AlbumLibrary Lib;
    ScriptedBoxes Boxes;
    // One dialog serves several Prepare calls, as in the program, so leftovers of an earlier use
    // can be noticed.
    TFormGrpEdit Dialog;
    TCvAlbum* Trips;
    TCvAlbum* Hiking;
    TCvGroup* Alps;
    TCvGroup* Coast;
};

} // namespace

TEST_F(GroupEditTest, NameRules) {
    struct TCase {
        const char* What;
        // A function rather than a pointer, so a group such as "x" is created when its case runs
        // and not while the table is built.
        TCvGroup* (*Group)(GroupEditTest&);
        QString Typed;
        QString Box; // empty: accepted
    };
    const QString notUnique = "Error: Sub-album names must be unique for a given level in an album.\n"
                              "Please enter another sub-album name that is not already used.";
    // A name must differ from those of its siblings, ignoring case: Coast may not become "ALPS".
    // The group itself is left out, so Alps keeps "Alps", and a group in Hiking may also be called
    // "Alps". A root group has no siblings and passes even with the name of another album.
    const TCase cases[] = {
        {"blanks only", [](GroupEditTest& t) { return t.Coast; }, "  ",
         "Error: A name must be supplied for this group"},
        {"forbidden character", [](GroupEditTest& t) { return t.Coast; }, "a|b",
         "Error: Album and group names can not have special characters.\nThe special characters include: "
         "\\/:*?\"<>|"},
        {"a sibling's name in other case", [](GroupEditTest& t) { return t.Coast; }, "ALPS", notUnique},
        {"its own name", [](GroupEditTest& t) { return t.Alps; }, "Alps", {}},
        {"a name under another parent",
         [](GroupEditTest& t) { return t.Hiking->GetAllGroup()->CreateChildGroup("x", -1); },
         "Alps",
         {}},
        {"a root group has no parent to check",
         [](GroupEditTest& t) { return t.Hiking->GetAllGroup(); },
         "Trips",
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Boxes.Shown.clear();
        TCvGroup* group = c.Group(*this);
        const QString before = group->Name;
        // Prepare fills the fields from the group, so it has to come before the typing; its last
        // argument makes the dialog read-only.
        Dialog.Prepare(group, false, false);
        Dialog.show();
        Dialog.EditName->setText(c.Typed);
        EXPECT_TRUE(testsupport::clickOn(Dialog.BtnOk));
        if (c.Box.isEmpty()) {
            EXPECT_TRUE(Boxes.Shown.isEmpty()) << Boxes.Shown.join('|').toStdString();
            EXPECT_EQ(Dialog.result(), QDialog::Accepted);
            // The name is stored without surrounding blanks, which is also why a name of blanks
            // alone counts as missing.
            EXPECT_EQ(group->Name, c.Typed.trimmed());
            // Later cases need the old names: Alps has to be there for the sibling comparison.
            group->Name = before;
        } else {
            EXPECT_EQ(Boxes.Shown, QStringList{c.Box});
            EXPECT_TRUE(Dialog.isVisible());
            EXPECT_EQ(group->Name, before);
        }
        // Closes a dialog that refused its input. It comes after the checks because reject() also
        // overwrites the result.
        Dialog.reject();
    }
}

TEST_F(GroupEditTest, OkWithoutChangesMarksNothingAndAChangeStampsGroupAndAlbum) {
    Alps->Descr = "Mountains";
    // The description was set directly on the group, so the flag is cleared to start from an
    // unmodified state.
    Alps->SetModified(false);
    Dialog.Prepare(Alps, false, false);
    Dialog.show();
    EXPECT_EQ(Dialog.windowTitle(), "Edit Sub-album");
    EXPECT_EQ(Dialog.MemoDescr->toPlainText(), "Mountains");
    EXPECT_TRUE(testsupport::clickOn(Dialog.BtnOk));
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    // OK compares the fields with the group; if nothing differs, neither flags nor modification
    // time are touched, so a plain OK causes no saving.
    EXPECT_FALSE(Alps->GetModified() || Trips->GetModified());
    EXPECT_EQ(Alps->ModDt, 0);

    Dialog.Prepare(Alps, false, false);
    Dialog.show();
    // One changed field is enough to flag and stamp both the group and the album it belongs to.
    Dialog.EditAutoKeywords->setText("snow");
    EXPECT_TRUE(testsupport::clickOn(Dialog.BtnOk));
    EXPECT_EQ(Alps->AutoKeys, "snow");
    EXPECT_TRUE(Alps->GetModified() && Trips->GetModified());
    EXPECT_GT(Alps->ModDt, 0);
    EXPECT_GT(Trips->mod_dt, 0);
}

TEST_F(GroupEditTest, ANewSubAlbumIsWritableAfterAReadOnlyUseAndNeedsAName) {
    // The read-only use comes first on purpose: its locks must not carry over to adding a
    // sub-album with the same dialog.
    Dialog.Prepare(Alps, false, true);
    EXPECT_TRUE(Dialog.EditName->isReadOnly());
    EXPECT_FALSE(Dialog.BtnOk->isEnabled());
    // OK is disabled, so Enter has to land on Cancel.
    EXPECT_TRUE(Dialog.BtnCancel->isDefault());

    // The caller creates the group without a name and the dialog fills it in, so AddNewSubAlbum
    // works on a group that already has its parent.
    TCvGroup* added = Trips->GetAllGroup()->CreateChildGroup(QString(), -1);
    // Set up before AddNewSubAlbum, which runs the dialog modally and returns after it closes.
    WhenShown<TFormGrpEdit>([](TFormGrpEdit& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Add New Sub-album");
        EXPECT_FALSE(dialog.EditName->isReadOnly());
        // Text of Alps, shown just before, must be gone.
        EXPECT_TRUE(dialog.EditName->text().isEmpty() && dialog.MemoDescr->toPlainText().isEmpty());
        EXPECT_FALSE(dialog.BtnOk->isEnabled());
        dialog.EditName->setText("Lakes");
        EXPECT_TRUE(dialog.BtnOk->isEnabled());
        EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
    });
    EXPECT_TRUE(Dialog.AddNewSubAlbum(added));
    EXPECT_EQ(added->Name, "Lakes");
}
