// The maintenance tasks over a folder library on disk and an index in memory, with the album
// view's part noted by a stand-in host.
#include "admin/FormIndexMaint.h"

#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "common/PersonClick.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class MaintHost : public TIndexMaintHost {
public:
    TCvIndexFile& Index() override { return *IndexFile; }
    TCvDB* NdxDb() override { return Db->NdxDb.get(); }
    TCvDB* ThumbsDb() override { return Db->ThumbsDb.get(); }
    void RetryErrors() override { Calls << "retry"; }
    void ResetModTimestamps(bool pc) override { Calls << (pc ? "reset pc" : "reset web"); }
    void RebuildAllThumbnails() override { Calls << "thumbs"; }
    // Leaves no entry in Calls; a test sees this task only through the log line that a true result
    // brings.
    bool UpdateAutoKeywords() override { return KeywordsChanged; }
    void AfterRun() override { Calls << "after"; }
    TCvIndexFile* IndexFile = nullptr;
    TAmDB* Db = nullptr;
    bool KeywordsChanged = false;
    QStringList Calls;
};

// Builds an index in memory beside a library on disk, and points the host at both. Pictures added
// here exist only as index entries, since no image file is written.
class FormIndexMaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        Db.ConnectToDatabases(Dir.path() + "/lib", false);
        Host.IndexFile = &Index;
        Host.Db = &Db;
        TPicDir* dir = Index.GetPicDirs().AddPicDir("P1", QString());
        dir->FPath = Dir.path() + "/pics/";
        TPicDir* pathless = Index.GetPicDirs().AddPicDir("P0", QString());
        // A watch folder without a path: pictures given the id P0 are counted as lying outside the
        // watch folders.
        pathless->FPath.clear();
        Q_UNUSED(pathless);
    }
    // The picture's path is under pics/ whatever dirId says, so it is the id that makes a picture
    // an outside one. The reference lets a caller mark the entry further, as with Data.deleted.
    TPict& Add(const QString& name, const QString& dirId = "P1") {
        TPict* pict = Index.AddNewPic(TPict::CreateWithInit(Dir.path() + "/pics/" + name), true);
        pict->SetPicDirId(dirId);
        return *pict;
    }

    // Members are destroyed in reverse order, so Host goes before the Index and Db it points to,
    // and the databases close before Dir removes their folder.
    QTemporaryDir Dir;
    TPictureModule Module;
    TAmDB Db{dbSQLite};
    TCvIndexFile Index;
    MaintHost Host;
};

TEST_F(FormIndexMaintTest, ACleanLibraryLogsOnlyNoProblems) {
    Add("a.jpg");
    TFormIndexMaint form(Host);
    form.show();
    EXPECT_FALSE(form.cbRemoveDelPics->isChecked());
    EXPECT_FALSE(form.cbRemoveDelPics->isEnabled());
    EXPECT_FALSE(form.cbRemDelObjects->isEnabled());
    EXPECT_EQ(form.cbRemoveDelPics->text(), "Compress index file (Remove deleted entries)");
    EXPECT_EQ(form.cbRemovePicsOutside->text(), "Remove non-watch folder entries (0)");
    // A vacuum that succeeds adds no line, so the log must still report no problems.
    form.cbVacuum->setChecked(true);
    EXPECT_TRUE(testsupport::clickOn(form.BtnGo));
    EXPECT_EQ(form.Log(), "No problems detected.");
    EXPECT_FALSE(form.BtnGo->isEnabled());
    EXPECT_TRUE(form.BtnClose->isDefault());
    // The whole list is compared: the errors are retried first, AfterRun comes last, and no other
    // noted task ran.
    EXPECT_EQ(Host.Calls, QStringList({"retry", "after"}));
    EXPECT_TRUE(testsupport::clickOn(form.BtnClose));
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(FormIndexMaintTest, CountsCaptionsAndWhatCompressKeeps) {
    // Brings each round back to the same five pictures: one plain, two deleted, one deleted but
    // archived, and one outside. The history of deletions is not emptied here, so its count has to
    // be read from the database.
    const auto populate = [this] {
        while (Index.GetPictList().Count() > 0) {
            Index.GetPictList().RemovePicFromList(0);
        }
        Add("a.jpg");
        Add("gone.jpg").Data.deleted = 1;
        Add("gone2.jpg").Data.deleted = 1;
        TPict& archived = Add("archived.jpg");
        archived.Data.deleted = 1;
        archived.AddArchiveId("A1");
        Add("outside.jpg", "P0");
        Index.AddDeletedObject("P", TGUID{}, Db.NdxDb.get(), "x.jpg");
    };
    struct Case {
        const char* what;
        bool archivedToo;
        int left;
    };
    // Of the five pictures, compressing takes the two deleted ones and leaves 3. With the archived
    // box ticked it takes the archived one too and leaves 2.
    for (const Case& c : {Case{"archived kept", false, 3}, Case{"archived removed", true, 2}}) {
        populate();
        TFormIndexMaint form(Host);
        form.show();
        EXPECT_EQ(form.cbRemoveDelPics->text(), "Compress index file (Remove deleted entries) (2 entries)");
        EXPECT_EQ(form.cbRemovePicsOutside->text(), "Remove non-watch folder entries (1)");
        const QString deletions = QString::number(Index.NumDeletedObjects(Db.NdxDb.get()));
        EXPECT_EQ(form.cbRemDelObjects->text(),
                  "Remove deletion action history (" + deletions + " deletions)");
        if (!c.archivedToo) {
            EXPECT_EQ(form.cbRemoveArchivedImages->text(), "Remove archived, removed entries (1 entries)");
            EXPECT_TRUE(form.cbRemoveDelPics->isChecked());
            EXPECT_TRUE(form.cbRemoveArchivedImages->isEnabled());
            // The archived box is usable only while compressing is ticked. Compressing is ticked
            // again afterwards, as the run below needs it.
            form.cbRemoveDelPics->setChecked(false);
            EXPECT_FALSE(form.cbRemoveArchivedImages->isEnabled());
            form.cbRemoveDelPics->setChecked(true);
            form.cbRemDelObjects->setChecked(true);
        }
        form.cbRemoveArchivedImages->setChecked(c.archivedToo);
        // The log is compared as a whole below, so the integrity check is kept out of this run.
        form.cbCheckIntegrity->setChecked(false);
        EXPECT_TRUE(testsupport::clickOn(form.BtnGo));
        EXPECT_EQ(Index.GetPictList().Count(), c.left) << c.what;
        if (!c.archivedToo) {
            EXPECT_EQ(form.Log(), "Removed 2 entries marked as deleted\nRemoved " + deletions +
                                      " deletion action entries");
        } else {
            // The removal of the deletion history was ticked in the first round only, so a single
            // line is expected here.
            EXPECT_EQ(form.Log(), "Removed 3 entries marked as deleted");
        }
    }
}

TEST_F(FormIndexMaintTest, AFailingThumbnailVacuumIsLoggedLast) {
    Add("a.jpg");
    Host.KeywordsChanged = true;
    TFormIndexMaint form(Host);
    form.show();
    form.cbVacuum->setChecked(true);
    form.cbResetMod->setChecked(true);
    form.rbSetWebMaster->setChecked(true);
    // Vacuum cannot run inside a transaction.
    Db.ThumbsDb->StartTransaction();
    EXPECT_TRUE(testsupport::clickOn(form.BtnGo));
    // Ends the transaction that was opened only to make the vacuum fail, before the fixture closes
    // the database.
    Db.ThumbsDb->Commit();
    // The error text may run over more than one line; it comes last.
    EXPECT_TRUE(form.Log().startsWith("Reset the modification timestamps for all objects.\n"
                                      "Corrected auto keywords on pictures.\n"
                                      "Unable to compress thumbnail database: "))
        << form.Log().toStdString();
    EXPECT_TRUE(Host.Calls.contains("reset web"));
}

TEST_F(FormIndexMaintTest, ClosingWithoutGoReturnsFalse) {
    // Must be queued before ShowIndexMaint, which returns only once its dialog is closed; the
    // timer then fires inside the dialog's own event loop. The test holds no pointer to that form,
    // so it is looked for among the top-level windows.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* form = qobject_cast<TFormIndexMaint*>(w); form && form->isVisible()) {
                EXPECT_TRUE(testsupport::clickOn(form->BtnClose));
            }
        }
    });
    EXPECT_FALSE(ShowIndexMaint(Host));
    // Closing without Go must not even call AfterRun.
    EXPECT_TRUE(Host.Calls.isEmpty());
}

} // namespace
