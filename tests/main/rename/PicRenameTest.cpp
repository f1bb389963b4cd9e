/*
 * Checks the dialog that asks for a picture's new file name, in a real folder whose entries can
 * clash with what is typed. The first test works through a table of typed names with a new dialog
 * for each row: it reads the resulting path, clicks OK, then looks at the dialog's result and the
 * recorded errors. The second calls GetNewPicName, which blocks until its dialog closes, and
 * answers that dialog from a timer.
 */
#include "main/rename/PicRename.h"

#include "common/PersonClick.h"
#include "common/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The old picture a.jpg beside another file A.JPG, a file other.jpg, a folder sub.jpg and a
// dangling link gone.jpg. File names differ by case on Linux, so a.jpg and A.JPG are two files.
class PicRenameTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.jpg", "A.JPG", "other.jpg"}) {
            ASSERT_TRUE(testsupport::writeFile(Path(name), name));
        }
        QDir().mkpath(Path("sub.jpg"));
        // The target is never created. QFile::exists follows links and would call gone.jpg absent,
        // yet the name is taken in the folder.
        ASSERT_TRUE(QFile::link(Path("nowhere.jpg"), Path("gone.jpg")));
    }
    QString Path(const QString& name) const { return Dir.path() + "/" + name; }
    QTemporaryDir Dir;
};

TEST_F(PicRenameTest, OkTakesANameInTheSameFolderThatNoOtherEntryHasAndTheSameKindOfFile) {
    const QString invalid = "Invalid filename, choose a different filename.";
    const QString exists = "File already exists, choose a different filename.";
    const QString extension = "You can not change the file extension of the picture";
    // Typing A takes over the old extension as it is written and gives A.jpg, which is free beside
    // A.JPG because case counts in names; typing A.JPG clashes. The extension itself is compared
    // without case, so harbour.JPG passes.
    struct Case {
        const char* Typed;
        const char* NewName; // after the folder; nullptr: not looked at
        QString Refusal;     // empty: accepted
    } cases[] = {
        {"harbour", "harbour.jpg", {}},
        {"harbour.JPG", "harbour.JPG", {}},
        {"a.jpg", "a.jpg", {}},
        {"a.JPG", "a.JPG", {}},
        {"harbour.png", "harbour.png", extension},
        {"A.JPG", "A.JPG", exists},
        {"A", "A.jpg", {}},
        {"other.jpg", "other.jpg", exists},
        {"sub.jpg", "sub.jpg", exists},
        {"gone", "gone.jpg", exists},
        {"../up.jpg", nullptr, invalid},
        {"sub.jpg/in.jpg", nullptr, invalid},
        {"back\\slash.jpg", nullptr, invalid},
        {"..", nullptr, invalid},
        {".", nullptr, invalid},
        {"", nullptr, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        QStringList shown;
        TFormPicRename dialog(Path("a.jpg"));
        dialog.ShowError = [&](const QString& text) { shown << text; };
        dialog.show();
        EXPECT_EQ(dialog.EditFilename->text(), "a.jpg");
        EXPECT_EQ(dialog.LblFolder->text(), Dir.path() + "/");
        dialog.EditFilename->setText(c.Typed);
        if (c.NewName) {
            EXPECT_EQ(dialog.NewFileName(), Path(c.NewName));
        }
        EXPECT_TRUE(testsupport::clickOn(dialog.BtnOK));
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.Refusal.isEmpty());
        EXPECT_EQ(shown, c.Refusal.isEmpty() ? QStringList() : QStringList(c.Refusal));
    }
}

TEST_F(PicRenameTest, GetNewPicNameGivesTheNewNameOnOkAndTheOldOneOtherwise) {
    for (const bool ok : {true, false}) {
        // Queued before the call because GetNewPicName runs its own event loop; the timer fires in
        // there, when the dialog is the active modal widget.
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<TFormPicRename*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->EditFilename->setText("harbour");
            EXPECT_TRUE(testsupport::clickOn(ok ? dialog->BtnOK : dialog->BtnCancel));
        });
        EXPECT_EQ(GetNewPicName(Path("a.jpg")), Path(ok ? "harbour.jpg" : "a.jpg"));
    }
}

} // namespace
