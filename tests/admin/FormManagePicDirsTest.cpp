// "Manage Watch Folders": the list, its buttons and what each action asks of the album view.
#include "admin/FormManagePicDirs.h"

#include "AdminFixtures.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/pict/Pict.h"
#include "admin/FormEditPicDir.h"
#include "common/PersonClick.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

// Checks the watch folder dialog against a fake host that holds five folders and two pictures and
// records what the dialog asks of it. A test builds its own form on Host, works the widgets, then
// reads Host.Calls or Host.Shown. Flags such as ReadOnly are set before the form is built.
class FormManagePicDirsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Host.AddDir("P1", "/pics/mine/", ComputerName);
        Host.AddDir("P2", "/net/shared/", "")->FAutoScan = false;
        Host.AddDir("P3", "/home/other/", "OTHERPC")->FOnline = false;
        // P4, whose host name starts with "<DEL>_", and P5, which has no path, are the two folders
        // the list leaves out.
        Host.AddDir("P4", "/pics/gone/", "<DEL>_" + ComputerName);
        Host.AddDir("P5", "", ComputerName); // no path on this computer
        for (const char* name : {"a.jpg", "b.jpg"}) {
            // Both pictures belong to P1, so its row counts 2 and the other rows count 0.
            Host.Index.AddNewPic(TPict::CreateWithInit(QString("/pics/mine/") + name), false)->picdir_id =
                "P1";
        }
    }
    // Reads as many cells as the item has columns, so an added or missing column fails the
    // comparison too. It serves the header as well as the rows.
    static QStringList Row(const QTreeWidgetItem* item) {
        QStringList cells;
        for (int i = 0; i < item->columnCount(); ++i) {
            cells << item->text(i);
        }
        return cells;
    }
    adminfixtures::FakeWatchFolderHost Host;
};

TEST_F(FormManagePicDirsTest, ListsTheFoldersWithAPathThatAreNotRemoved) {
    TFormManagePicDirs form(Host, true);
    EXPECT_EQ(form.windowTitle(), "Manage Watch Folders");
    EXPECT_EQ(form.LblDatabase->text(), "/libs/main/");
    const QTreeWidgetItem* header = form.lvPicDirs->headerItem();
    EXPECT_EQ(Row(header),
              QStringList({"Watch Folder Path", "Scan", "# Pictures", "Online", "ID", "Used by"}));
    // Five folders less P4 and P5 leave three. The test stops here on a mismatch because the next
    // lines dereference those rows.
    ASSERT_EQ(form.lvPicDirs->topLevelItemCount(), 3);
    EXPECT_EQ(Row(form.lvPicDirs->topLevelItem(0)),
              QStringList({"/pics/mine/", "Yes", "2", "Yes", "P1", ComputerName}));
    EXPECT_EQ(Row(form.lvPicDirs->topLevelItem(1)),
              QStringList({"/net/shared/", "No", "0", "Yes", "P2", "<All hosts>"}));
    EXPECT_EQ(Row(form.lvPicDirs->topLevelItem(2)),
              QStringList({"/home/other/", "Yes", "0", "No", "P3", "OTHERPC"}));
    EXPECT_TRUE(form.BtnAdd->isEnabled());
    // No row is current yet, and Edit and Remove need one.
    EXPECT_FALSE(form.BtnEdit->isEnabled() || form.BtnRemove->isEnabled());
    form.lvPicDirs->setCurrentItem(form.lvPicDirs->topLevelItem(1));
    EXPECT_TRUE(form.BtnEdit->isEnabled() && form.BtnRemove->isEnabled());
    EXPECT_TRUE(form.BtnEdit->isDefault());
    EXPECT_EQ(form.SelectedPicDir(), Host.Index.GetPicDirs().LocatePicDirById("P2", ""));
}

TEST_F(FormManagePicDirsTest, AReadOnlyLibraryAllowsOnlyClose) {
    Host.ReadOnly = true;
    TFormManagePicDirs form(Host, true);
    // A row is chosen first, so the greyed Edit and Remove can be put down to the read-only
    // library and not to a missing selection.
    form.lvPicDirs->setCurrentItem(form.lvPicDirs->topLevelItem(0));
    EXPECT_FALSE(form.BtnAdd->isEnabled() || form.BtnEdit->isEnabled() || form.BtnRemove->isEnabled());
    EXPECT_TRUE(form.Button3->isEnabled());
}

TEST_F(FormManagePicDirsTest, AddAndRemoveGoToTheAlbumView) {
    TFormManagePicDirs form(Host, false);
    form.show();
    EXPECT_TRUE(testsupport::clickOn(form.BtnAdd));
    form.lvPicDirs->setCurrentItem(form.lvPicDirs->topLevelItem(1));
    EXPECT_TRUE(testsupport::clickOn(form.BtnRemove));
    EXPECT_EQ(Host.Calls, QStringList({"add  shared", "remove /net/shared/ ask", "save"}));
    // A failure is shown with the routine's prefix, and the dialog stays.
    Host.FailRemove = true;
    EXPECT_TRUE(testsupport::clickOn(form.BtnRemove));
    EXPECT_EQ(Host.Shown, QStringList({"Error: FormManagePicDirs.BtnRemoveClick: the folder is locked"}));
}

TEST_F(FormManagePicDirsTest, EditKeepsTheSelectionAndReloadsTheChangedHost) {
    TFormManagePicDirs form(Host, true);
    form.show();
    form.lvPicDirs->setCurrentItem(form.lvPicDirs->topLevelItem(0));
    // The reply is set up before the click on Edit, because that click opens the editor and comes
    // back after it has closed.
    adminfixtures::WhenShown<TFormEditPicDir>([](TFormEditPicDir& edit) {
        EXPECT_TRUE(testsupport::clickOn(edit.rbSingleHost));
        edit.EditHostname->setText("LAPTOP");
        EXPECT_TRUE(testsupport::clickOn(edit.BtnOk));
    });
    EXPECT_TRUE(testsupport::clickOn(form.BtnEdit));
    ASSERT_TRUE(form.lvPicDirs->currentItem());
    // The ID shows that the same folder is still current, while its host has gone from
    // ComputerName to LAPTOP.
    EXPECT_EQ(form.lvPicDirs->currentItem()->text(4), "P1");
    EXPECT_EQ(form.lvPicDirs->currentItem()->text(5), "LAPTOP");
    EXPECT_EQ(Host.Calls, QStringList({"hosts /pics/mine/", "group /pics/mine/", "tree", "dirs"}));
}

} // namespace
