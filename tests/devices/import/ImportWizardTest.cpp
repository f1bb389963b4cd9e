// The import wizard through the whole program: File > Import from Folder and Import
// Albums/Pictures... from the main window's commands, the wizard's pages and their edge cases,
// and the run's copies, duplicates, names, cancel, rotation, albums for folders and devices.
#include "ImportFixture.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/db/LibDbUtils.h"
#include "Library/Utils/library/PictureBatch.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "dialogs/files/FilenameFormatPreview.h"
#include "main/explorer/ExplorerView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>

#include <csignal>
#include <sys/resource.h>

using namespace importtest;

namespace {

// The object name of the current page identifies it, so the tests do not depend on page numbers.
QString WizardPageName(TFormImportWizard& form) {
    return form.NoteWizard->currentWidget()->objectName();
}

// A file that cannot be read fails the test under its own name, but the test goes on, so one
// missing copy does not hide the results that follow.
quint32 Crc(const QString& file) {
    quint32 crc = 0;
    EXPECT_TRUE(FileCrc32(file, crc)) << file.toStdString();
    return crc;
}

// A run that ended well offers Finished (Close is off); one with errors offers Close.
void PressRunEnd(TFormImportWizard& form) {
    EXPECT_TRUE(testsupport::clickOn(form.BtnCancel->isEnabled() ? form.BtnCancel : form.BtnNext));
}

// A file that cannot be opened reads as empty, so comparing a missing file with known content
// fails.
QByteArray Bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a finished run left on the wizard.
struct TRunEnd {
    QString Page;
    // Empty when the heading panel is hidden, so a heading left over from an earlier page is not
    // taken for the result.
    QString Heading;
    QString Finished;
    QString Memo;
    QString Count;
    // Read before the closing click. It tells whether the wizard was still open when the run
    // ended, which matters after a cancel.
    bool Visible = false;
};

// For count queries: it returns the first field of the first row. The default argument is
// evaluated at each call, so it follows LibraryDb to the library open at that time. The thumbnails
// are in a database of their own, which has to be passed in.
int RowCount(const QString& sql, TCvDB* db = LibraryDb->NdxDb.get()) {
    TCvQuery query(db);
    query.GetSQL() << sql;
    query.Open();
    return query.GetCvField(0)->GetAsInteger();
}

} // namespace

// Adds a complete folder import to the shared fixture, so a test states only what it sets on the
// two pages and then reads the result from a TRunEnd.
class ImportWizardTest : public ImportProgramTest {
protected:
    // Opens the wizard on folder (its first page the folder page), lets start and options set the
    // two pages, presses Next and GO, and closes it again.
    TRunEnd ImportFolder(TFormMainFrm& frm, const QString& folder,
                         const std::function<void(TFormImportWizard&)>& start,
                         const std::function<void(TFormImportWizard&)>& options = {}) {
        // Filled by reference from inside the lambda. That works because StartImportWizardForPath
        // does not return until the wizard is closed.
        TRunEnd end;
        WhenWizardRuns([&](TFormImportWizard& form) {
            EXPECT_EQ(WizardPageName(form), "tsFolderStartup");
            // Passing {} gives an empty function, and calling that would throw, so both callbacks
            // are tested before use.
            if (start) {
                start(form);
            }
            EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
            // The caption GO marks the options page, from which the next press starts the copying.
            EXPECT_EQ(form.BtnNext->text(), "GO");
            if (options) {
                options(form);
            }
            EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
            // The copying takes place inside the click above, so the page, the texts and the
            // visibility read here are those of the ended run. They have to be read before
            // PressRunEnd closes the wizard.
            end.Page = WizardPageName(form);
            end.Heading = form.PanelHdg->isVisible() ? form.lbHdg->text() : QString();
            end.Finished = form.lbFinishedMsg->text();
            end.Memo = form.MemoTasks->toPlainText();
            end.Count = form.lbDownloadCnt->text();
            end.Visible = form.isVisible();
            PressRunEnd(form);
        });
        // The start function returns true after a run, even one with errors. The tests that leave
        // with Cancel before a run expect false.
        EXPECT_TRUE(StartImportWizardForPath(View(frm), frm.Prompter(), folder, {}, &frm));
        return end;
    }

    // Looks the record up by its full file name in the live index. The result is null when there
    // is none, and the index keeps ownership.
    TPict* LibraryPict(TFormMainFrm& frm, const QString& name) {
        return View(frm).IndexFile()->GetPictList().LocatePicByName(name);
    }
};

TEST_F(ImportWizardTest, ImportFromFolderThroughTheMenuEndsInANewBatch) {
    MakeIn(12);
    TFormMainFrm& frm = StartLibrary();
    QString finished;
    QString allCount;
    WhenWizardRuns([&](TFormImportWizard& form) {
        EXPECT_EQ(WizardPageName(form), "tsChooseFolder");
        // A folder that does not exist leaves the wizard on the same page, so the path can be
        // corrected and Next pressed again.
        form.EditImportFrom->setText(Dir.path() + "/nowhere");
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_EQ(WizardPageName(form), "tsChooseFolder");
        form.EditImportFrom->setText(In);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_EQ(WizardPageName(form), "tsFolderStartup");
        allCount = form.LblNumAllInFolder->text();
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_EQ(WizardPageName(form), "tsCopyOptions");
        EXPECT_EQ(form.BtnNext->text(), "GO");
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_EQ(WizardPageName(form), "tsFinished");
        finished = form.lbFinishedMsg->text();
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
    });
    Trigger(frm, "ActionImportFolder");
    EXPECT_TRUE(Prompter->Shown.contains("Error: You must select a valid folder."))
        << Prompter->Shown.join("|").toStdString();
    EXPECT_EQ(allCount, "12 images");
    EXPECT_EQ(finished, "Copied: 12 images successfully. ");

    TCvIndexFile& index = *View(frm).IndexFile();
    ASSERT_EQ(index.GetBatchCount(), 1);
    const TPictureBatch* batch = index.GetBatch(0);
    // The batch is also looked for in the database, with its kind and the source folder, so it is
    // known to be stored and not only held in memory.
    EXPECT_EQ(
        RowCount("select count(*) from batches where batch_type = 'Explorer' and source = '" + In + "'"), 1);
    int inBatch = 0;
    for (const auto& pict : index.GetPictList().Picts()) {
        if (pict->batch_id == batch->batch_id) {
            ++inBatch;
            // The record has to point at the copy in the destination, while the original name
            // checked below still gives the place it came from.
            EXPECT_TRUE(pict->FileName().startsWith(Dest + "/")) << pict->FileName().toStdString();
            EXPECT_TRUE(QFile::exists(pict->FileName()));
            EXPECT_EQ(pict->GetOrigFilename().left(In.size()), In);
        }
    }
    EXPECT_EQ(inBatch, 12);
    // Each record is stored with its thumbnail.
    EXPECT_EQ(RowCount("select count(*) from pictures where batch_id = " +
                       QuotedString(GuidToString(batch->batch_id))),
              12);
    // The library starts without pictures here, so the twelve thumbnails are exactly those of the
    // import.
    EXPECT_EQ(RowCount("select count(*) from thumbnails", LibraryDb->ThumbsDb.get()), 12);
    // The album view shows the batch under Import Batches.
    TCvGroup* group = index.GetAlbums().FindGroupById(batch->batch_id);
    // A batch has a group with the same id in the albums, which is how the tree can show it.
    ASSERT_TRUE(group);
    ASSERT_TRUE(group->Album());
    // Without the recursive flag only top-level items would be searched, and the batch lies below
    // one of them.
    const QList<QStandardItem*> items =
        View(frm).TreeModel()->findItems(group->Name, Qt::MatchExactly | Qt::MatchRecursive);
    EXPECT_FALSE(items.isEmpty()) << group->Name.toStdString();
    EXPECT_EQ(QDir(In).entryList(QDir::Files).size(), 12) << "the sources stay";

    // Import Albums/Pictures... starts on the intro page.
    QString first;
    WhenWizardRuns([&](TFormImportWizard& form) {
        first = WizardPageName(form);
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    Trigger(frm, "ActionImportAlbums");
    EXPECT_EQ(first, "tsIntro");
}

TEST_F(ImportWizardTest, ForPathWithSelectedFilesOpensOnTheFolderPage) {
    const QStringList names = MakeIn(5);
    TFormMainFrm& frm = StartLibrary();
    bool selected = false;
    QString count;
    QString page;
    WhenWizardRuns([&](TFormImportWizard& form) {
        page = WizardPageName(form);
        selected = form.rbImportSelectedFromFolder->isChecked();
        count = form.LblNumSelectedInFolder->text();
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    // Two of the five files are passed as selected, which ticks that choice on the page. The
    // result is false because the wizard is left with Cancel.
    EXPECT_FALSE(StartImportWizardForPath(View(frm), frm.Prompter(), In, {names[0], names[3]}, &frm));
    EXPECT_EQ(page, "tsFolderStartup");
    EXPECT_TRUE(selected);
    EXPECT_EQ(count, "2 images");
}

TEST_F(ImportWizardTest, TheExplorersImportOpensOnItsFolderWithItsSelection) {
    const QStringList names = MakeIn(4);
    TFormMainFrm& frm = StartLibrary();
    Trigger(frm, "ActionChangeViewExplorer");
    // The view is looked up only after the switch to it, when it is sure to have been asked for.
    auto* explorer = frm.findChild<TFormExplorerView*>();
    ASSERT_TRUE(explorer);
    // In ends with a slash, and cleanPath takes it off.
    explorer->ChangeDir(QDir::cleanPath(In));
    // Compares full file names, so a picture of the same name from another folder does not count
    // as shown.
    const auto shown = [&](const QString& file) {
        for (TPict* pict : explorer->ShownPicts()) {
            if (pict->FileName() == file) {
                return true;
            }
        }
        return false;
    };
    // The view fills its list after ChangeDir has returned, so the two pictures have to be there
    // before they can be marked.
    ASSERT_TRUE(testsupport::waitFor([&] { return shown(names[1]) && shown(names[2]); }, 5000));
    explorer->UnselectAll();
    for (const QString& name : {names[1], names[2]}) {
        // The mark is set straight on the record, which changes no list. RebuildSelectedList then
        // has to gather the marked pictures, or the import would find no selection.
        explorer->GetPicIndexFile()->GetPictList().LocatePicByName(name)->FSelected = true;
    }
    explorer->RebuildSelectedList();
    QAction* import = frm.MainActions->Action("ActionImport");
    EXPECT_EQ(import->shortcut(), QKeySequence(Qt::Key_F9));

    QString page, source, count, finished;
    bool selected = false;
    WhenWizardRuns([&](TFormImportWizard& form) {
        page = WizardPageName(form);
        source = form.SourcePath;
        selected = form.rbImportSelectedFromFolder->isChecked();
        count = form.LblNumSelectedInFolder->text();
        // The first press leads to the options and the second runs the import with the settings as
        // they stand.
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        finished = form.lbFinishedMsg->text();
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
    });
    Trigger(frm, "ActionImport");
    EXPECT_EQ(page, "tsFolderStartup");
    // Both sides are cleaned, since the same folder may be written with or without a slash at its
    // end.
    EXPECT_EQ(QDir::cleanPath(source), QDir::cleanPath(In));
    EXPECT_TRUE(selected);
    EXPECT_EQ(count, "2 images");
    EXPECT_EQ(finished, "Copied: 2 images successfully. ");
    int imported = 0;
    for (const auto& pict : View(frm).IndexFile()->GetPictList().Picts()) {
        imported += pict->FileName().startsWith(Dest + "/") ? 1 : 0;
    }
    EXPECT_EQ(imported, 2);

    // Without a selection the whole folder is offered; "new" leaves the two imported already.
    explorer->UnselectAll();
    explorer->RebuildSelectedList();
    WhenWizardRuns([&](TFormImportWizard& form) {
        selected = form.rbImportSelectedFromFolder->isChecked();
        // Four files lie in the folder and two of them were imported above, so two are left for
        // this run.
        form.rbImportNewFromFolder->setChecked(true);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        // This run skips duplicates and may end with Close and not with Finished, so the total is
        // read from the memo and PressRunEnd picks the button.
        finished = form.MemoTasks->toPlainText();
        PressRunEnd(form);
    });
    Trigger(frm, "ActionImport");
    EXPECT_FALSE(selected);
    EXPECT_EQ(finished, "Copied: 2 images successfully. ");

    // Inside a watch folder there is nothing to import.
    explorer->ChangeDir(QDir::cleanPath(Dest));
    // The enabled state follows the folder being shown, so it is refreshed after the change of
    // folder and before it is read.
    frm.MainActions->UpdateActions();
    EXPECT_FALSE(import->isEnabled());
}

TEST_F(ImportWizardTest, WizardPageCases) {
    // Counts: folders with a thousands separator, devices without; empty for none.
    EXPECT_EQ(TFormImportWizard::CountText(12345, true), "12,345 images");
    EXPECT_EQ(TFormImportWizard::CountText(12345, false), "12345 images");
    EXPECT_EQ(TFormImportWizard::CountText(1234567, true), "1,234,567 images");
    EXPECT_EQ(TFormImportWizard::CountText(0, true), "");

    MakeIn(3);
    // Three pictures lie in In and two in Sub, so a plain scan counts 3 and one with sub-folders
    // 5. Following the link made below would count the same files again.
    MakeIn(2, "Sub/");
    QDir().mkpath(Dir.path() + "/Flat");
    WriteJpeg(Dir.path() + "/Flat/x.jpg", 7);
    // A link to a folder above is not followed, so the scan ends.
    QFile::link(In, In + "Sub/loop");
    TFormMainFrm& frm = StartLibrary();

    // Sub-folders show the boxes; ticking one scans them; a cancelled scan says its count is
    // incomplete.
    WhenWizardRuns([&](TFormImportWizard& form) {
        EXPECT_TRUE(form.cbRecursiveAll->isVisibleTo(&form));
        EXPECT_EQ(form.LblNumAllInFolder->text(), "3 images");
        EXPECT_TRUE(testsupport::clickOn(form.cbRecursiveAll));
        EXPECT_EQ(form.LblNumAllInFolder->text(), "5 images");
        // The two sub-folder boxes are kept in step, so ticking the one for all images also ticks
        // the one for new images.
        EXPECT_TRUE(form.cbRecursiveNew->isChecked());
        // The state of a cancelled scan is set by hand and the page is built again. The number
        // found so far stays and only the note is added.
        form.ScanCancelled = true;
        form.SetupFolderStartupScreen();
        EXPECT_EQ(form.LblNumAllInFolder->text(), "5 images (Incomplete count)");
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    EXPECT_FALSE(StartImportWizardForPath(View(frm), frm.Prompter(), In, {}, &frm));
    WhenWizardRuns([&](TFormImportWizard& form) {
        EXPECT_FALSE(form.cbRecursiveAll->isVisibleTo(&form));
        EXPECT_FALSE(form.cbRecursiveNew->isVisibleTo(&form));
        // GO with no destination folder stays on the options page.
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        // The fixed part of the name is the destination folder. With it empty, GO must not start
        // copying.
        form.Preview->SetFixedPart(QString());
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_EQ(WizardPageName(form), "tsCopyOptions");
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    EXPECT_FALSE(StartImportWizardForPath(View(frm), frm.Prompter(), Dir.path() + "/Flat", {}, &frm));
    EXPECT_TRUE(
        Prompter->Shown.contains("Error: You must choose a destination folder for the imported pictures."));

    // A remote device hides the file options and clears all four.
    AmPrefs->ImportAutoRotate = true;
    // The rotation setting was turned on just before, so a cleared box shows that the remote
    // device overrides the stored setting.
    TFolderDevice remote(In, true);
    WhenWizardRuns([&](TFormImportWizard& form) {
        EXPECT_EQ(WizardPageName(form), "tsDeviceStartup");
        EXPECT_FALSE(form.PanelFileOptions->isVisibleTo(&form));
        for (QCheckBox* box : {form.cbAutoRotate, form.cbRemoveFilesAfterImport, form.ckbImportPicDate,
                               form.cbCreateAlbumsToMatch}) {
            EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
        }
        EXPECT_EQ(form.LblNumAll->text(), "3 images");
        // The device reports no selected pictures, so the choice for them cannot be picked.
        EXPECT_FALSE(form.rbSelectedImages->isEnabled());
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    EXPECT_FALSE(StartImportWizardForDevice(View(frm), frm.Prompter(), remote, nullptr, &frm));

    // Close during a run cancels and keeps the wizard; after the run it ends with OK; the next
    // folder import starts with the destination the first one used.
    const QString other = Dir.path() + "/pics/Other";
    bool visibleAfterCancel = false;
    // The hook runs inside the copying, before a file is written, and gets no form. It therefore
    // asks FormImportWizard for the open one and does nothing when there is none.
    SetBeforeImportCopyForTesting([&](const QString&) {
        if (TFormImportWizard* form = FormImportWizard()) {
            EXPECT_TRUE(testsupport::clickOn(form->BtnCancel));
            visibleAfterCancel = form->isVisible();
        }
    });
    const TRunEnd end =
        ImportFolder(frm, In, {}, [&](TFormImportWizard& form) { form.Preview->SetFixedPart(other); });
    // The hook refers to locals of this test and would press Cancel in later runs as well, so it
    // is taken out before the next wizard opens.
    SetBeforeImportCopyForTesting(nullptr);
    EXPECT_TRUE(visibleAfterCancel);
    EXPECT_TRUE(end.Visible);
    EXPECT_EQ(end.Heading, "Error importing albums/pictures");
    // Cancel was pressed just before the first of three copies. That copy is still completed and
    // the run stops ahead of the second, so the total is 1.
    EXPECT_TRUE(end.Memo.contains("Copied: 1 images successfully. ")) << end.Memo.toStdString();
    QString remembered;
    WhenWizardRuns([&](TFormImportWizard& form) {
        remembered = form.Preview->FixedPart();
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    StartImportWizardForPath(View(frm), frm.Prompter(), In, {}, &frm);
    // The destination of a cancelled run is remembered too, because the folder was already in use
    // when copying began.
    EXPECT_EQ(remembered, other);
}

TEST_F(ImportWizardTest, NewImagesSkipDuplicatesAndNamesNeverReplace) {
    MakeIn(3);
    TFormMainFrm& frm = StartLibrary();
    EXPECT_EQ(ImportFolder(frm, In, {}).Finished, "Copied: 3 images successfully. ");

    // "new": the three already in the library are skipped by size and CRC.
    WriteJpeg(In + "fresh.jpg", 77);
    const TRunEnd again =
        ImportFolder(frm, In, [](TFormImportWizard& form) { form.rbImportNewFromFolder->setChecked(true); });
    // Skipped duplicates also bring up the error heading and the memo, although the one new
    // picture was copied.
    EXPECT_EQ(again.Heading, "Error importing albums/pictures");
    EXPECT_TRUE(again.Memo.contains("Copied: 1 images successfully. ")) << again.Memo.toStdString();
    // The counter takes in each picture dealt with: three skipped and one copied make 4, while the
    // memo counts the one copy.
    EXPECT_EQ(again.Count, "Copied 4");

    // A name held by a deleted picture or a stray file takes the next candidate; a target made
    // after naming is not replaced and is reported.
    const QString in2 = Dir.path() + "/In2/";
    WriteJpeg(in2 + "a.jpg", 201);
    WriteJpeg(in2 + "b.jpg", 202);
    WriteJpeg(in2 + "c.jpg", 203);
    {
        // Only a record is made here, with no file behind it. The name is free on disk, so a check
        // of the folder alone would hand it out again.
        auto deleted = TPict::CreateWithInit(Dest + "/a.jpg");
        deleted->SetDeleted(true);
        View(frm).IndexFile()->AddNewPic(std::move(deleted), false);
    }
    // The opposite case: a file is on disk but the library has no record of it. Its bytes are kept
    // to show that they stay as they are.
    WriteJpeg(Dest + "/b.jpg", 999);
    const QByteArray stray = Bytes(Dest + "/b.jpg");
    SetBeforeImportCopyForTesting([&](const QString& target) {
        // The hook is told the target after its name was chosen, so writing a file there makes the
        // name taken too late for another candidate to be picked. The file is closed at the end of
        // the block, before the copy goes on.
        if (ExtractFileName(target).startsWith("c")) {
            QFile f(target);
            f.open(QIODevice::WriteOnly);
            f.write("someone else's");
        }
    });
    const TRunEnd names = ImportFolder(frm, in2, {});
    SetBeforeImportCopyForTesting(nullptr);
    // a.jpg and b.jpg are both taken, so each new picture gets the suffix _001.
    EXPECT_TRUE(QFile::exists(Dest + "/a_001.jpg"));
    EXPECT_TRUE(QFile::exists(Dest + "/b_001.jpg"));
    EXPECT_EQ(Bytes(Dest + "/b.jpg"), stray);
    EXPECT_EQ(Bytes(Dest + "/c.jpg"), QByteArray("someone else's"));
    EXPECT_TRUE(names.Memo.contains(
        QString("Unable to copy \"%1c.jpg\"  To  \"%2/c.jpg\"  (File exists)").arg(in2, Dest)))
        << names.Memo.toStdString();
    // Of three pictures a and b were copied under new names. Only c failed, and its failure did
    // not stop the run.
    EXPECT_TRUE(names.Memo.contains("Copied: 2 images successfully. \n1 had errors copying."))
        << names.Memo.toStdString();
}

TEST_F(ImportWizardTest, CancelAfterThreeRemovesOnlyCopiedSources) {
    MakeIn(10);
    TFormMainFrm& frm = StartLibrary();
    int copies = 0;
    // Cancel is pressed while the third picture is copied; the loop sees it before the fourth.
    SetBeforeImportCopyForTesting([&](const QString&) {
        // The zero timer puts the click off until the hook has returned and events are handled
        // again, so Cancel arrives while the third copy is under way.
        if (++copies == 3) {
            QTimer::singleShot(0, [] { EXPECT_TRUE(testsupport::clickOn(FormImportWizard()->BtnCancel)); });
        }
    });
    const TRunEnd end = ImportFolder(
        frm, In, {}, [](TFormImportWizard& form) { form.cbRemoveFilesAfterImport->setChecked(true); });
    EXPECT_EQ(end.Heading, "Error importing albums/pictures");
    EXPECT_TRUE(end.Memo.contains("Copied: 3 images successfully. ")) << end.Memo.toStdString();
    // Three of the ten sources were copied and removed. The seven the run did not reach have to
    // remain, as they exist nowhere else.
    EXPECT_EQ(QDir(In).entryList(QDir::Files).size(), 7);
    EXPECT_EQ(QDir(Dest).entryList(QDir::Files).size(), 3);
}

TEST_F(ImportWizardTest, FullDiskKeepsTheSourceAndLeavesNoPartialTarget) {
    // The large picture has to exceed the 4096 bytes allowed for it below, while the small one is
    // copied under the normal limit.
    WriteJpeg(In + "big.jpg", 1, 1600, 1200);
    WriteJpeg(In + "small.jpg", 2, 40, 30);
    TFormMainFrm& frm = StartLibrary();
    // Writing past the file size limit raises this signal, which by default ends the process. When
    // it is ignored, the write fails with an error that the import can report, much as it would on
    // a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    SetBeforeImportCopyForTesting([&](const QString& target) {
        rlimit limit = saved;
        // Only the soft limit is lowered, because a process may raise that again up to the hard
        // one. For the small picture the saved value returns, so one failed file is followed by a
        // normal copy.
        limit.rlim_cur = ExtractFileName(target).startsWith("big") ? 4096 : saved.rlim_cur;
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    const TRunEnd end = ImportFolder(
        frm, In, {}, [](TFormImportWizard& form) { form.cbRemoveFilesAfterImport->setChecked(true); });
    // The limit applies to every file this process writes, so it is lifted before anything else is
    // done.
    setrlimit(RLIMIT_FSIZE, &saved);
    SetBeforeImportCopyForTesting(nullptr);
    EXPECT_TRUE(QFile::exists(In + "big.jpg"));
    EXPECT_FALSE(QFile::exists(Dest + "/big.jpg"));
    // The small picture was copied in full and its source removed, so the removal is decided for
    // each picture and not for the run as a whole.
    EXPECT_FALSE(QFile::exists(In + "small.jpg"));
    EXPECT_TRUE(end.Memo.contains("(File too large)")) << end.Memo.toStdString();
}

TEST_F(ImportWizardTest, AutoRotateTurnsOnlyTheLibraryCopyAndKeepsTheCameraCrc) {
    const QString upright = WriteJpeg(In + "upright.jpg", 3, 64, 48);
    const QString turned = WriteJpeg(In + "turned.jpg", 4, 64, 48);
    // Orientation 6 asks a viewer to turn the picture by 90 degrees, and -n passes it as a number.
    // With -overwrite_original no backup copy stays in In. The tool has to be installed, and the
    // test ends here if it does not succeed.
    ASSERT_EQ(QProcess::execute("exiftool", {"-q", "-overwrite_original", "-n", "-Orientation=6", turned}),
              0);
    // Taken after exiftool has written the tag, since that changes the bytes and with them the
    // CRC.
    const quint32 cameraCrc = Crc(turned);
    const QByteArray cameraBytes = Bytes(turned);
    TFormMainFrm& frm = StartLibrary();
    const TRunEnd end =
        ImportFolder(frm, In, {}, [](TFormImportWizard& form) { form.cbAutoRotate->setChecked(true); });
    EXPECT_EQ(end.Finished, "Copied: 2 images successfully. ");
    // A picture that needs no turning is copied byte for byte even with the option on.
    EXPECT_EQ(Bytes(Dest + "/upright.jpg"), Bytes(upright));
    EXPECT_NE(Bytes(Dest + "/turned.jpg"), cameraBytes);
    EXPECT_EQ(Bytes(turned), cameraBytes) << "the source is never written";
    TPict* record = LibraryPict(frm, Dest + "/turned.jpg");
    ASSERT_TRUE(record);
    // The record keeps the CRC of the source and not of the turned file. The duplicate check
    // depends on this, because the copy in the library no longer has the bytes of the card.
    EXPECT_EQ(quint32(record->precrc), cameraCrc);
    // The same card again: the rotated copy is found by its camera CRC.
    const TRunEnd again =
        ImportFolder(frm, In, [](TFormImportWizard& form) { form.rbImportNewFromFolder->setChecked(true); });
    // Both pictures are recognised: the upright one, which was copied unchanged, and the turned
    // one, whose copy differs from its source.
    EXPECT_TRUE(again.Memo.contains("Copied: 0 images successfully. ")) << again.Memo.toStdString();
}

// The source CRC is stored with the record: after a restart, "Import new images" still finds
// a plain copy, a copy the import turned and a copy whose keywords were written into it.
TEST_F(ImportWizardTest, TheSameImportAfterARestartCopiesNothing) {
    MakeIn(2);
    const QString turned = WriteJpeg(In + "turned.jpg", 4, 64, 48);
    // The tag makes the import turn this copy, so its bytes change for another reason than those
    // of p0 and p1.
    ASSERT_EQ(QProcess::execute("exiftool", {"-q", "-overwrite_original", "-n", "-Orientation=6", turned}),
              0);
    TFormMainFrm& frm = StartLibrary();
    const TRunEnd first = ImportFolder(frm, In, {}, [](TFormImportWizard& form) {
        form.cbAutoRotate->setChecked(true);
        form.cbAddKeywords->setChecked(true);
        form.EditAddKeywords->setText("Trip");
    });
    EXPECT_EQ(first.Finished, "Copied: 3 images successfully. ");
    // The keywords reach the files through the background write-back.
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            // The restart has to wait until the keywords are in both plain copies. Before that
            // they equal their sources, and the case of a rewritten file would not be tested.
            return Crc(Dest + "/p0.jpg") != Crc(In + "p0.jpg") && Crc(Dest + "/p1.jpg") != Crc(In + "p1.jpg");
        },
        30000));
    EXPECT_NE(Crc(Dest + "/turned.jpg"), Crc(turned));

    // The program is started anew on the library that exists, so the records come from the
    // database. Only again is used from here on.
    TFormMainFrm& again = Start();
    const TRunEnd second = ImportFolder(
        again, In, [](TFormImportWizard& form) { form.rbImportNewFromFolder->setChecked(true); });
    EXPECT_TRUE(second.Memo.contains("Copied: 0 images successfully. ")) << second.Memo.toStdString();
    // Still three files: no second copy was made under another name such as one with a suffix.
    EXPECT_EQ(QDir(Dest).entryList(QDir::Files).size(), 3);
}

TEST_F(ImportWizardTest, AlbumsMatchFoldersAndDeviceRunsCount) {
    // One picture lies two folders down and one directly in the source folder, which gives one
    // with an album and one without.
    WriteJpeg(In + "Trip/Day1/a.jpg", 11);
    WriteJpeg(In + "b.jpg", 12);
    TFormMainFrm& frm = StartLibrary();
    const TRunEnd end = ImportFolder(
        frm, In, [](TFormImportWizard& form) { EXPECT_TRUE(testsupport::clickOn(form.cbRecursiveAll)); },
        [](TFormImportWizard& form) {
            form.cbCreateAlbumsToMatch->setChecked(true);
            form.cbAddKeywords->setChecked(true);
            form.EditAddKeywords->setText("holiday");
            form.cbAssignAuthor->setChecked(true);
            form.EditAuthor->setText("Ann");
        });
    EXPECT_EQ(end.Finished, "Copied: 2 images successfully. ");
    TCvAlbums& albums = View(frm).IndexFile()->GetAlbums();
    TCvAlbum* trip = albums.FindAlbumByName("Trip");
    ASSERT_TRUE(trip) << "one album per top folder, not \"Trip/Day1\"";
    EXPECT_FALSE(albums.FindAlbumByName("Trip/Day1"));
    // The first folder below the source becomes the album, and the folder inside it becomes a
    // group of that album.
    TCvGroup* day1 = trip->GetAllGroup()->FindGroup("Day1");
    ASSERT_TRUE(day1);
    TPict* a = nullptr;
    TPict* b = nullptr;
    for (const auto& pict : View(frm).IndexFile()->GetPictList().Picts()) {
        // The pictures are found by the path they came from, so the check does not depend on the
        // names given to the copies.
        if (pict->GetOrigFilename() == In + "Trip/Day1/a.jpg") {
            a = pict.get();
        } else if (pict->GetOrigFilename() == In + "b.jpg") {
            b = pict.get();
        }
    }
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->IsInAlbum(trip->AlbumId()));
    EXPECT_TRUE(a->IsInGroup(day1->GetId()));
    // b.jpg lies in no sub-folder, so there is no folder name to make an album from.
    EXPECT_EQ(b->FAlbumIds.GetCount(), 0);
    EXPECT_TRUE(a->KeywordsAsString().contains("holiday"));
    EXPECT_EQ(a->author, "Ann");

    // A device: the selected ones are offered first; all five imported, the status counting
    // "of 5"; the device hears of each.
    const QString card = Dir.path() + "/Card/";
    for (int i = 0; i < 5; ++i) {
        WriteJpeg(card + QString("d%1.jpg").arg(i), 300 + i);
    }
    TFolderDevice device(card, false);
    device.Dest = Dir.path() + "/pics/FromCard";
    device.Selected = {"d1.jpg", "d3.jpg"};
    QString count;
    QString finished;
    int copies = 0;
    SetBeforeImportCopyForTesting([&](const QString&) {
        // The hook runs before the copy it announces. At its third call two pictures are done,
        // which gives "Copied 2 of 5".
        if (++copies == 3) {
            count = FormImportWizard()->lbDownloadCnt->text();
        }
    });
    WhenWizardRuns([&](TFormImportWizard& form) {
        EXPECT_TRUE(form.rbSelectedImages->isChecked());
        // The selection of two is the starting choice, so all five are imported only after this
        // change.
        form.rbAllImages->setChecked(true);
        form.cbRemoveFilesAfterImport->setChecked(false);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        finished = form.lbFinishedMsg->text();
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
    });
    EXPECT_TRUE(StartImportWizardForDevice(View(frm), frm.Prompter(), device, nullptr, &frm));
    SetBeforeImportCopyForTesting(nullptr);
    EXPECT_EQ(finished, "Copied: 5 images successfully. ");
    EXPECT_EQ(count, "Copied 2 of 5");
    // The device is told of all five pictures, including the three that were not selected on it.
    EXPECT_EQ(device.Imported.size(), 5);
    EXPECT_TRUE(QFile::exists(card + "d1.jpg")) << "the device's own setting removes, the box was cleared";
    EXPECT_EQ(RowCount("select count(*) from batches where batch_type = 'Removable'"), 1);
}

// A crafted card lists the user's own picture as one of its own: the import may copy it, but
// "Remove files after import" removes only what lies on the device.
TEST_F(ImportWizardTest, RemovingAfterImportNeverDeletesAFileOutsideTheDevice) {
    TFormMainFrm& frm = StartLibrary();
    const QString card = Dir.path() + "/Card/";
    WriteJpeg(card + "own.jpg", 401);
    const QString mine = WriteJpeg(Dir.path() + "/mine/keep.jpg", 402);
    QDir().mkpath(card + "sub");
    // The link lies on the card but leads to the folder beside it.
    ASSERT_TRUE(QFile::link(Dir.path() + "/mine", card + "sub/away"));
    const QString throughLink = WriteJpeg(Dir.path() + "/mine/linked.jpg", 403);
    TFolderDevice device(card, false);
    device.Picts.AddPictToLists(TPict::CreateWithInit(mine));
    // By its text this path is inside the card, but the file it reaches is not. It tells apart a
    // check of the real location from one that compares only the start of the path.
    device.Picts.AddPictToLists(TPict::CreateWithInit(card + "sub/away/linked.jpg"));
    device.Dest = Dir.path() + "/pics/FromCard";
    WhenWizardRuns([&](TFormImportWizard& form) {
        form.rbAllImages->setChecked(true);
        form.cbRemoveFilesAfterImport->setChecked(true);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
    });
    EXPECT_TRUE(StartImportWizardForDevice(View(frm), frm.Prompter(), device, nullptr, &frm));
    // All three listed pictures are copied. Being outside the device rules out the removal and not
    // the import.
    EXPECT_EQ(QDir(device.Dest).entryList(QDir::Files).size(), 3);
    EXPECT_FALSE(QFile::exists(card + "own.jpg")) << "the device's own file goes";
    EXPECT_TRUE(QFile::exists(mine));
    EXPECT_TRUE(QFile::exists(throughLink));
    // The kept files are also noted in the log, so it can be found out why a source is still
    // there.
    EXPECT_TRUE(
        QString::fromUtf8(testsupport::readFile(LogFileName)).contains("not removed, outside the device"));
}

TEST_F(ImportWizardTest, AFailureMidRunKeepsWhatWasAdded) {
    MakeIn(3);
    TFormMainFrm& frm = StartLibrary();
    int copies = 0;
    SetBeforeImportCopyForTesting([&](const QString&) {
        if (++copies == 2) {
            // The exception leaves the hook in the middle of the run. The first picture is
            // finished by then and the third is never begun.
            throw std::runtime_error("injected failure");
        }
    });
    const TRunEnd end = ImportFolder(frm, In, {});
    SetBeforeImportCopyForTesting(nullptr);
    // The run catches the exception and shows its text, so the wizard still reaches its end and
    // can be closed in the usual way.
    EXPECT_TRUE(end.Memo.contains("Error importing !")) << end.Memo.toStdString();
    EXPECT_TRUE(end.Memo.contains("injected failure"));
    int added = 0;
    for (const auto& pict : View(frm).IndexFile()->GetPictList().Picts()) {
        added += pict->FileName().startsWith(Dest + "/") ? 1 : 0;
    }
    EXPECT_EQ(added, 1);
    // The batch stays as well, because the stored picture belongs to it.
    EXPECT_EQ(RowCount("select count(*) from batches"), 1);
    EXPECT_EQ(RowCount("select count(*) from pictures"), 1) << "the record made before the failure is stored";
    EXPECT_EQ(RowCount("select count(*) from thumbnails", LibraryDb->ThumbsDb.get()), 1);
    // Neither database may be left inside a transaction after the failure, or later writes would
    // join it and stay uncommitted.
    EXPECT_FALSE(LibraryDb->NdxDb->InTransaction());
    EXPECT_FALSE(LibraryDb->ThumbsDb->InTransaction());
}

TEST_F(ImportWizardTest, ATemplateNeverLeadsOutsideTheDestination) {
    MakeIn(1);
    TFormMainFrm& frm = StartLibrary();
    const TRunEnd end = ImportFolder(frm, In, {}, [](TFormImportWizard& form) {
        // The two steps up try to climb out of the destination, and <OrigName> is replaced by the
        // name of the source file.
        form.Preview->SetDynamicPart("../../escaped/<OrigName>");
    });
    // Either the name is kept inside or the copy is refused; nothing lands outside.
    EXPECT_TRUE(end.Finished == "Copied: 1 images successfully. " ||
                end.Memo.contains("(the name leads outside the destination folder)"))
        << end.Memo.toStdString();
    EXPECT_FALSE(QDir(Dir.path() + "/escaped").exists());
    EXPECT_FALSE(QDir(Dir.path() + "/pics/escaped").exists());
    // The records are checked as well as the folders: whichever way the name was dealt with, no
    // picture in the library may point outside the destination.
    for (const auto& pict : View(frm).IndexFile()->GetPictList().Picts()) {
        EXPECT_TRUE(pict->FileName().startsWith(Dest + "/")) << pict->FileName().toStdString();
    }
}
