// "Add Watch Folder" / "Edit Watch Folder": its fields on show and the checks on OK, with
// marker files on disk and a mount table given by the test (an ext4 root, a cifs share).
#include "admin/FormEditPicDir.h"

#include "AdminFixtures.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "common/PersonClick.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Runs the watch folder dialog against a temporary tree in which local/ and net/ differ only by
// the mount table that SetUp installs, so the outcome does not depend on the disks of the machine.
// A test either drives the dialog itself or goes through OkOnNew, which fills in a new folder's
// dialog and presses OK. Host stands in for the program: its Answers reply to the boxes, and its
// Shown and Calls are what the checks read afterwards.
class FormEditPicDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        Local = Dir.path() + "/local/";
        Share = Dir.path() + "/net/";
        QDir().mkpath(Local + "inner");
        QDir().mkpath(Share + "Pictures");
        const QString share = Share;
        // Each line follows Linux mountinfo, where the fifth field is the mount point and the word
        // after the dash is the file system type. Mount points carry no trailing slash, so
        // chopped(1) turns ".../net/" into ".../net". The path is captured by value, which keeps
        // the source independent of the fixture's own member.
        SetMountInfoSource([share] {
            return "1 0 8:1 / / rw - ext4 /dev/testdisk1 rw\n"
                   "2 1 0:50 / " +
                   share.chopped(1) + " rw - cifs //server/pics rw\n";
        });
    }
    // The source is set through a free function and would outlast this fixture, so it is emptied
    // before another test runs.
    void TearDown() override { SetMountInfoSource({}); }

    // The folder must end in a slash, because the marker's name is simply appended to it. A failed
    // ASSERT_TRUE leaves only this helper, not the test that called it. The file is closed when it
    // goes out of scope, so the marker is complete before a dialog reads it.
    void WriteMarker(const QString& folder, const QString& id) {
        QFile file(folder + "AmPicDir.fif");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("<PicDir PicDirId=\"" + id + "\" />").toLatin1());
    }
    // OK pressed on a new folder's dialog; true when it closed.
    bool OkOnNew(const QString& path, bool shared, const QString& host = ComputerName) {
        // A null folder selects the "Add" form of the dialog; passing a TPicDir selects "Edit".
        TFormEditPicDir form(Host, nullptr);
        form.show();
        form.EditWatchDirPath->setText(path);
        EXPECT_TRUE(testsupport::clickOn(shared ? form.rbShared : form.rbSingleHost));
        // The name goes in after the button is clicked, because choosing the single computer can
        // fill in an empty name by itself.
        form.EditHostname->setText(host);
        EXPECT_TRUE(testsupport::clickOn(form.BtnOk));
        // A dialog whose OK was refused still has its initial result, Rejected, so false means
        // that it stayed open.
        return form.result() == QDialog::Accepted;
    }

    QTemporaryDir Dir;
    QString Local;
    QString Share;
    adminfixtures::FakeWatchFolderHost Host;
};

TEST_F(FormEditPicDirTest, ANewFolderStartsForThisComputerWithItsBoxesOn) {
    TFormEditPicDir form(Host, nullptr);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Add Watch Folder");
    EXPECT_TRUE(form.cbAutoScan->isChecked() && form.cbSaveOrig->isChecked() &&
                form.cbIgnoreHiddenFolders->isChecked());
    EXPECT_TRUE(form.rbSingleHost->isChecked());
    // The folder of originals is named as the system names paths.
    EXPECT_EQ(form.cbSaveOrig->text(), "Save original images into ./OrigImages (On first change)");
    EXPECT_EQ(form.EditHostname->text(), ComputerName);
    EXPECT_EQ(form.LblPicDirId->text(), "ID: <New>");
    EXPECT_TRUE(form.EditWatchDirPath->isEnabled() && form.BtnGetPath->isEnabled());
    EXPECT_EQ(form.LblPathLbl->text(), "Local path");
    EXPECT_TRUE(testsupport::clickOn(form.rbShared));
    EXPECT_FALSE(form.EditHostname->isEnabled());
    EXPECT_EQ(form.LblPathLbl->text(), "Network path");
    // Emptied while the shared choice is active, so that the name found after switching back must
    // have been filled in by the dialog.
    form.EditHostname->clear();
    EXPECT_TRUE(testsupport::clickOn(form.rbSingleHost));
    EXPECT_EQ(form.EditHostname->text(), ComputerName);

    // An empty host name marks the folder as shared, which is why rbShared is expected below.
    // FSaveOrig is turned off so that the box must follow the record and not the default of a new
    // folder.
    TPicDir* dir = Host.AddDir("P4", Share + "Pictures/", "");
    dir->FSaveOrig = false;
    TFormEditPicDir edit(Host, dir);
    EXPECT_EQ(edit.windowTitle(), "Edit Watch Folder");
    EXPECT_TRUE(edit.rbShared->isChecked());
    EXPECT_FALSE(edit.cbSaveOrig->isChecked());
    EXPECT_EQ(edit.LblPicDirId->text(), "ID: P4");
    EXPECT_FALSE(edit.EditWatchDirPath->isEnabled() || edit.BtnGetPath->isEnabled());
}

TEST_F(FormEditPicDirTest, OkChecksTheNewFolder) {
    // The "inside a watch folder" case depends on this record: local/inner lies below it.
    Host.AddDir("P1", Local, ComputerName);
    struct Case {
        const char* name;
        QString path;
        bool shared;
        QString host;
        std::deque<bool> answers;
        bool closed;
        QString box; // the start of the one box shown, empty for none
    };
    // Error boxes need no answer, while a warning takes one, and that answer decides whether the
    // dialog closes. The path "/none" brings a warning for this computer but no box for OTHERPC,
    // whose disks cannot be looked at from here.
    const std::vector<Case> cases = {
        {"empty", "  ", false, ComputerName, {}, false, "Error: You must supply a path"},
        {"missing, cancelled",
         Dir.path() + "/none",
         false,
         ComputerName,
         {false},
         false,
         "Warning: The path does not exist"},
        {"missing, accepted",
         Dir.path() + "/none",
         false,
         ComputerName,
         {true},
         true,
         "Warning: The path does not exist"},
        {"inside a watch folder",
         Local + "inner",
         false,
         ComputerName,
         {},
         false,
         "Error: That path is within an existing watch folder"},
        {"other letter case is outside",
         Dir.path() + "/LOCAL",
         false,
         ComputerName,
         {true},
         true,
         "Warning: The path does not exist"},
        {"shared on a local drive",
         Dir.path(),
         true,
         "",
         {false},
         false,
         "Warning: That path is a local drive"},
        {"shared on a network share", Share + "Pictures", true, "", {}, true, ""},
        {"another computer's folder", Dir.path() + "/none", false, "OTHERPC", {}, true, ""},
    };
    for (const Case& c : cases) {
        // One host serves all cases, so the boxes of the case before must go, or the count of one
        // below would fail.
        Host.Shown.clear();
        Host.Answers = c.answers;
        EXPECT_EQ(OkOnNew(c.path, c.shared, c.host), c.closed) << c.name;
        if (c.box.isEmpty()) {
            EXPECT_TRUE(Host.Shown.isEmpty()) << c.name << ": " << Host.Shown.join('|').toStdString();
        } else {
            // Ends the test on a wrong count, before Shown[0] could be read from an empty list.
            ASSERT_EQ(Host.Shown.size(), 1) << c.name << ": " << Host.Shown.join('|').toStdString();
            EXPECT_TRUE(Host.Shown[0].startsWith(c.box)) << c.name << ": " << Host.Shown[0].toStdString();
        }
    }
    // Calls is not cleared between the cases, so the entry is still there. The path was typed
    // without its last slash and is validated with one.
    EXPECT_TRUE(Host.Calls.contains("validate " + Share + "Pictures/"));
}

TEST_F(FormEditPicDirTest, EditingAFolderWhoseMarkerCarriesAnotherIdAsksFirst) {
    TPicDir* dir = Host.AddDir("P1", Local, ComputerName);
    dir->FIgnoreHiddenFolders = true;
    WriteMarker(Local, "P9");
    // A fresh dialog is built for each answer. Refusing comes first, so the record is checked
    // after the round that was accepted.
    for (bool answer : {false, true}) {
        Host.Shown.clear();
        Host.Answers = {answer};
        TFormEditPicDir form(Host, dir);
        form.show();
        form.cbIgnoreHiddenFolders->setChecked(false);
        EXPECT_TRUE(testsupport::clickOn(form.BtnOk));
        ASSERT_EQ(Host.Shown.size(), 1);
        EXPECT_TRUE(Host.Shown[0].startsWith(
            "Warning: That path does not reference the same files (PicDirId does not match)."));
        EXPECT_EQ(form.result() == QDialog::Accepted, answer);
    }
    EXPECT_EQ(dir->FHostName, ComputerName);
    EXPECT_FALSE(dir->FIgnoreHiddenFolders); // taken the second time
    EXPECT_TRUE(Host.Calls.isEmpty());       // an existing folder is not validated as a new one
}

} // namespace
