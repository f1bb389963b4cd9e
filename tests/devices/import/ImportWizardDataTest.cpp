// The data-file source of the import wizard through the whole program: File > Import > "Import
// from Data File", the file's rows turned into changes, the selection page, and the run that
// applies what is ticked.
#include "ImportFixture.h"

#include "QueryRows.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/PictureBatch.h"
#include "common/PackedField.h"
#include "common/TestSupport.h"
#include "controls/grid/ThumbView.h"
#include "devices/import/ImportMerge.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTreeWidget>

using namespace importtest;

namespace {

// A page is told by the object name of the stack's current widget, so the tests name the page they
// expect and do not depend on the order of the pages.
QString DataPageName(TFormImportWizard& form) {
    return form.NoteWizard->currentWidget()->objectName();
}

// The folder is made first because QFile creates no missing folders. The file is closed when f
// goes out of scope, so its text is complete before the caller hands the path on. Returning the
// path lets a test write the file and name it in one expression.
QString WriteText(const QString& path, const QByteArray& text) {
    QDir().mkpath(ExtractFilePath(path));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    return path;
}

// The iterator walks the whole tree from the top, so a node at any depth is found and the first
// match in column 0 wins. The result is nullptr when no node has the name, which the caller has to
// check.
QTreeWidgetItem* Node(QTreeWidget& tree, const QString& name) {
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        if ((*it)->text(0) == name) {
            return *it;
        }
    }
    return nullptr;
}

// The menu item by its path of captions (accelerator marks left out).
QAction* MenuItem(QMenuBar& bar, const QStringList& path) {
    // Each caption of the path is looked up in the actions of one level, starting with the menu
    // bar's own.
    QList<QAction*> actions = bar.actions();
    QAction* found = nullptr;
    for (const QString& caption : path) {
        // Cleared for each level, so a caption that is missing further down ends in nullptr and
        // not in the action of the level above.
        found = nullptr;
        for (QAction* a : actions) {
            // text() returns a copy, so taking out the marks leaves the action's real caption
            // alone: "&File" is compared as "File".
            if (a->text().remove(u'&') == caption) {
                found = a;
                break;
            }
        }
        if (!found) {
            return nullptr;
        }
        // An action without a submenu leaves an empty list, so a path that goes on below it ends
        // in nullptr at the next caption.
        actions = found->menu() ? found->menu()->actions() : QList<QAction*>{};
    }
    return found;
}

// The id is fixed so that the rows of a data file can name the library picture by it and the tests
// can find the same picture again.
const TGUID kLibPictId = ParseGuid("{11111111-2222-3333-4444-555555555555}");

} // namespace

// Fixture for runs from a data file. It fixes the default locale, because the rows hold dates in
// US form such as 7/19/2003 4:21:00 PM, and it supplies a small library and a data file whose
// values the tests trace through the wizard.
class ImportWizardDataTest : public ImportProgramTest {
protected:
    void SetUp() override {
        ImportProgramTest::SetUp();
        // A default-constructed QLocale is the current default, so it has to be read before
        // setDefault replaces it.
        FormerLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override {
        // The default locale belongs to the whole process, so it is put back for the tests that
        // run after this one.
        QLocale::setDefault(FormerLocale);
        ImportProgramTest::TearDown();
    }

    // The library: one picture with a caption, author and rating; the album Trips with the
    // sub-album 2003; the smart album Best.
    TFormMainFrm& StartWithAlbums() {
        // The picture is on disk before the record for it is made inside the callback.
        WriteJpeg(Pics + "lib1.jpg", 7);
        return StartLibrary([this](TCvIndexFile& index) {
            auto pict = TPict::CreateWithInit(Pics + "lib1.jpg");
            pict->SetUniqueId(kLibPictId);
            // A row replaces this caption in some tests. The author and the rating below have no
            // value in those rows, so they show whether an update leaves other fields alone.
            pict->SetCaption("Old caption");
            pict->SetAuthor("Ann");
            pict->SetRating(2);
            // The index takes ownership here and pict is empty afterwards, so each value has to be
            // set before this call.
            index.AddNewPic(std::move(pict), false);
            TCvAlbum* trips = index.GetAlbums().Add();
            trips->album_name = "Trips";
            trips->SetParentNodeId(index.GetAlbums().GetAllAlbumsNodeId());
            // The sub-album hangs below the album's root group. Since July is absent, a row for
            // Trips\2003\July meets two levels that exist and one that has to be made.
            trips->AddRootGroup("Trips", gtAll, -1)->CreateChildGroup("2003", -1);
            TCvAlbum* best = index.GetAlbums().Add();
            best->album_name = "Best";
            // This flag, together with the parent node for smart albums, is what sets Best apart
            // from Trips when a row names both kinds.
            best->is_smart = true;
            best->SetParentNodeId(index.GetAlbums().GetAllSmartAlbumsNodeId());
            best->AddRootGroup("Best", gtAll, -1);
        });
    }

    // The data file Dir/data.csv; a.jpg, b.jpg and c.jpg exist in In.
    QString DataFile(const QByteArray& rows) {
        // The three pictures are written whichever rows are passed, so a row that names another
        // file in In is a row for a missing file.
        WriteJpeg(In + "a.jpg", 1);
        WriteJpeg(In + "b.jpg", 2);
        WriteJpeg(In + "c.jpg", 3);
        return WriteText(Dir.path() + "/data.csv", rows);
    }

    // This is the live index of the main window's view, so a test sees what a run changed in
    // memory without loading the library again.
    TCvIndexFile& Library(TFormMainFrm& frm) { return *View(frm).IndexFile(); }

    QLocale FormerLocale;
};

// The lambda is handed over before Trigger, here as in the tests below, because it works on the
// wizard while that is open. Its last click has to close the wizard, or Trigger would not come
// back to the checks after it.
TEST_F(ImportWizardDataTest, TheIntroOffersTheDataFileOnceTheEngineIsInstalled) {
    TFormMainFrm& frm = StartLibrary();
    bool webShown = false;
    bool fileShown = false;
    WhenWizardRuns([&](TFormImportWizard& form) {
        // isHidden tells whether the button itself was hidden, whether or not its page is on
        // screen at this moment.
        webShown = !form.rbImportWeb->isHidden();
        fileShown = !form.rbImportFile->isHidden();
        form.rbImportFile->setChecked(true);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_EQ(DataPageName(form), "tsImportDataFile");
        EXPECT_EQ(form.lbHdg->text(), "Select the type of data you wish to import.");
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    Trigger(frm, "ActionImportAlbums");
    EXPECT_TRUE(webShown);
    EXPECT_TRUE(fileShown);
}

TEST_F(ImportWizardDataTest, WithoutAnEngineOnlyTheFolderIsOffered) {
    // The lambda copies the installed maker when the guard is made, before the next line clears
    // it. The guard puts it back on each way out of the test, so the other tests still have an
    // engine.
    const auto restore = qScopeGuard([installed = ImportMergeMaker()] { ImportMergeMaker() = installed; });
    ImportMergeMaker() = nullptr;
    TFormMainFrm& frm = StartLibrary();
    // The enabled state is brought up to date by this call, so the next line does not read the
    // state from before the library was open.
    frm.MainActions->UpdateActions();
    EXPECT_FALSE(frm.MainActions->Action("ActionImportDataFile")->isEnabled());
    // Both start as true, the opposite of what is expected, so the checks at the end also fail if
    // the wizard never opened.
    bool webShown = true;
    bool fileShown = true;
    WhenWizardRuns([&](TFormImportWizard& form) {
        webShown = !form.rbImportWeb->isHidden();
        fileShown = !form.rbImportFile->isHidden();
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    Trigger(frm, "ActionImportAlbums");
    EXPECT_FALSE(webShown);
    EXPECT_FALSE(fileShown);
}

TEST_F(ImportWizardDataTest, TheFileIsCheckedBeforeItIsRead) {
    TFormMainFrm& frm = StartLibrary();
    const QString noKnown = WriteText(Dir.path() + "/other.csv", "Name,Size\nx,1\n");
    const QString noKey = WriteText(Dir.path() + "/nokey.csv", "Caption,Rating\nx,1\n");
    // The cases follow the checks from the path to the content: a name of blanks only, a file that
    // is not there, a first row without a known column (Name, Size), and known columns (Caption,
    // Rating) that do not say which picture a row means.
    const struct {
        QString file;
        QString shown;
    } cases[] = {
        {"  ", "Warning: You must specify the file to import from."},
        {Dir.path() + "/missing.csv", "Warning: The file you specified does not exist."},
        {noKnown, "Error: Unable to compute import from data file(s): Invalid import file (1st row does not "
                  "specify any valid columns).  See sample file for details on how file must be formatted."},
        {noKey,
         "Error: Unable to compute import from data file(s): Invalid import file (Either a filename or "
         "Picture ID must be specified).  See sample file for details on how file must be formatted."},
    };
    WhenWizardRuns([&](TFormImportWizard& form) {
        for (const auto& c : cases) {
            // The messages of the former case are dropped, so the comparison below demands exactly
            // one message for this one.
            Prompter->Shown.clear();
            form.EditPicDataFile->setText(c.file);
            EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
            EXPECT_EQ(DataPageName(form), "tsImportDataFile") << c.file.toStdString();
            EXPECT_EQ(Prompter->Shown, QStringList{c.shown}) << c.file.toStdString();
            // Next has to stay usable after a refusal: the user corrects the path and presses it
            // again, as the next round of this loop does.
            EXPECT_TRUE(form.BtnNext->isEnabled());
        }
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    Trigger(frm, "ActionImportDataFile");
}

TEST_F(ImportWizardDataTest, RowsBecomeChangesOfTheModificationIndex) {
    TFormMainFrm& frm = StartWithAlbums();
    const QString libId = GuidToString(kLibPictId);
    // Four rows: the library picture by its id with the other cells empty, two new files by name,
    // and a row whose id and file both do not exist. The heading Extra is no known column, and its
    // value must not disturb the row.
    const QByteArray rows =
        "\"Picture ID\",\"Filename\",\"Caption\",\"Picture Date\",\"Keywords\",\"Published\",\"Rating\","
        "\"Albums\",\"Extra\"\n" +
        ("\"" + libId + "\",\"\",\"New caption\",\"\",\"\",\"\",\"\",\"\",\"ignored\"\n").toUtf8() +
        "\"\",\"" + (In + "a.jpg").toUtf8() +
        "\",\"\"\"Hi\"\" there\",\"7/19/2003 4:21:00 PM\",\"Beach,"
        "Sun\",\"public\",\"4\",\"Trips\\2003\\July\"\n" +
        "\"\",\"" + (In + "b.jpg").toUtf8() + "\",\"B\",\"\",\"\",\"PRIVATE\",\"x\",\"Best,Holiday\"\n" +
        "\"{99999999-2222-3333-4444-555555555555}\",\"" + (In + "none.jpg").toUtf8() +
        "\",\"Gone\",\"\",\"\",\"Not\",\"\",\"\"\n";
    const QString file = DataFile(rows);
    // The index belongs to the wizard's merge object, so this pointer is used only inside the
    // lambda, while the wizard is open.
    TCvIndexFile* mods = nullptr;
    WhenWizardRuns([&](TFormImportWizard& form) {
        form.EditPicDataFile->setText(file);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        ASSERT_EQ(DataPageName(form), "tsImportAlbumsPics");
        mods = &form.Merge->ModIndex();
        ASSERT_EQ(mods->GetPictList().Count(), 3) << "the row of a missing file is skipped";

        // Caption only: the library picture's other values are not touched.
        const TPict* update = mods->GetPictList().LocatePicById(kLibPictId);
        ASSERT_TRUE(update);
        // In this field 2 stands on the picture the library already holds and 1 on the new ones
        // below. Unpacked yields a plain value, since the check macro takes references and a
        // packed field cannot be bound to one.
        EXPECT_EQ(Unpacked(update->Data.merge), 2);
        EXPECT_EQ(update->caption, "New caption");
        EXPECT_EQ(update->author, "Ann");
        // The row has a Rating column but an empty cell, and an empty cell keeps the value: the
        // rating stays 2 and is not reset to 0.
        EXPECT_EQ(update->GetRating(), 2);
        EXPECT_EQ(update->MergeDescr(), "Update fields");

        const TPict* a = mods->GetPictList().LocatePicByName(In + "a.jpg");
        ASSERT_TRUE(a);
        EXPECT_EQ(Unpacked(a->Data.merge), 1);
        // Inside a quoted cell a doubled quote stands for one, so """Hi"" there" in the file is
        // read as "Hi" there with its quotes.
        EXPECT_EQ(a->caption, "\"Hi\" there");
        EXPECT_EQ(Unpacked(a->Data.published), 1);
        EXPECT_EQ(a->GetRating(), 4);
        // The expected keywords go through the same formatter as the record's own, so the check
        // does not depend on how the list is joined.
        EXPECT_EQ(a->KeywordsAsString(), TPict::KeywordsAsString({"Beach", "Sun"}));
        // 4:21:00 PM is 16:21, so this also shows that the afternoon mark is read.
        EXPECT_DOUBLE_EQ(a->Data.pict_date, EncodeDateTime(QDate(2003, 7, 19), QTime(16, 21)));
        EXPECT_EQ(a->GetDestFilename(), Dest + "/a.jpg");

        // Trips is the library's album: same identity, its 2003 kept, July new.
        TCvAlbum* here = Library(frm).GetAlbums().FindAlbumByName("Trips");
        TCvAlbum* trips = mods->GetAlbums().FindAlbumByName("Trips");
        ASSERT_TRUE(here && trips);
        EXPECT_EQ(trips->AlbumId(), here->AlbumId());
        EXPECT_EQ(trips->MergeAction, kMergeUpdate);
        EXPECT_EQ(trips->MergeDetail, "Update group structure");
        TCvGroup* y2003 = trips->GetAllGroup()->FindGroup("2003");
        ASSERT_TRUE(y2003);
        // Equal ids prove that the group was matched to the library's 2003. A second group with
        // the same name would pass a check by name alone.
        EXPECT_EQ(y2003->Id, here->GetAllGroup()->FindGroup("2003")->Id);
        TCvGroup* july = y2003->FindGroup("July");
        ASSERT_TRUE(july);
        EXPECT_TRUE(a->IsInAlbum(here->AlbumId()));
        EXPECT_TRUE(a->IsInGroup(july->Id));

        const TPict* b = mods->GetPictList().LocatePicByName(In + "b.jpg");
        ASSERT_TRUE(b);
        // The cell says PRIVATE in capitals and gives 2, where public in the row above gave 1, so
        // letter case does not matter.
        EXPECT_EQ(Unpacked(b->Data.published), 2);
        // The cell holds x, which is no number: the rating becomes 0 and the rest of the row is
        // still used.
        EXPECT_EQ(b->GetRating(), 0);
        EXPECT_EQ(mods->GetAlbums().FindAlbumByName("Best"), nullptr) << "a smart album takes no picture";
        TCvAlbum* holiday = mods->GetAlbums().FindAlbumByName("Holiday");
        ASSERT_TRUE(holiday);
        EXPECT_EQ(holiday->MergeAction, kMergeAdd);
        // Of the two names in the cell, Best is dropped and Holiday is kept, so one membership is
        // left.
        EXPECT_EQ(b->FAlbumIds.GetCount(), 1);

        // The albums counted are Trips and Holiday. The pictures are the library's own, a.jpg and
        // b.jpg.
        EXPECT_EQ(form.LblCurSelected->text(),
                  "Select the albums you want to import: (2 albums, 3 pictures)");
        EXPECT_EQ(form.BtnNext->text(), "Import");

        // Back to the file and on again: the changes are read once more, not added twice.
        EXPECT_TRUE(testsupport::clickOn(form.BtnBack));
        EXPECT_EQ(DataPageName(form), "tsImportDataFile");
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_EQ(DataPageName(form), "tsImportAlbumsPics");
        // The pointer from the first pass is used again, so going back and on has to refill the
        // same index object and not replace it.
        EXPECT_EQ(mods->GetPictList().Count(), 3);
        EXPECT_EQ(form.LblCurSelected->text(),
                  "Select the albums you want to import: (2 albums, 3 pictures)");
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    Trigger(frm, "ActionImportDataFile");
}

TEST_F(ImportWizardDataTest, RowsThatChangeNothingEndOnNothingToDo) {
    TFormMainFrm& frm = StartWithAlbums();
    // DataFile writes a, b and c only. The single row is therefore skipped and no change remains.
    const QString file = DataFile("Filename,Caption\n" + (In + "missing.jpg").toUtf8() + ",x\n");
    WhenWizardRuns([&](TFormImportWizard& form) {
        form.EditPicDataFile->setText(file);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_EQ(DataPageName(form), "tsNothingToDo");
        // With Next and Back both off, Cancel is the button that leads out of this page.
        EXPECT_FALSE(form.BtnNext->isEnabled());
        EXPECT_FALSE(form.BtnBack->isEnabled());
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    Trigger(frm, "ActionImportDataFile");
}

TEST_F(ImportWizardDataTest, TheSelectionPageNamesTheColumnsReadAndThoseNotUsed) {
    TFormMainFrm& frm = StartWithAlbums();
    // Date is not taken for Picture Date: a heading has to match a known column name, and
    // otherwise it is listed as not used while the row is still read.
    const QString file = DataFile("Filename,Caption,Date\n" + (In + "a.jpg").toUtf8() + ",Lisa,2023-08-03\n");
    WhenWizardRuns([&](TFormImportWizard& form) {
        form.EditPicDataFile->setText(file);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        ASSERT_EQ(DataPageName(form), "tsImportAlbumsPics");
        EXPECT_TRUE(form.LblDataColumns->isVisibleTo(&form));
        EXPECT_EQ(form.LblDataColumns->text(),
                  "Columns read: Filename, Caption\nColumns not used: Date (see the "
                  "sample file for the column names)");
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    Trigger(frm, "ActionImportDataFile");
}

TEST_F(ImportWizardDataTest, TheTicksLimitWhatTheRunApplies) {
    TFormMainFrm& frm = StartWithAlbums();
    // Each picture tests one case once Holiday is unticked: a.jpg is in Trips only and stays,
    // b.jpg is in Holiday only and drops out, c.jpg is in both and stays through Trips.
    const QByteArray rows = "Filename,Caption,Albums\n" + (In + "a.jpg").toUtf8() +
                            ",A,\"Trips\\2003\\July\"\n" + (In + "b.jpg").toUtf8() + ",B,Holiday\n" +
                            (In + "c.jpg").toUtf8() + ",C,\"Holiday,Trips\"\n";
    const QString file = DataFile(rows);
    QString page;
    QString label;
    WhenWizardRuns([&](TFormImportWizard& form) {
        form.EditPicDataFile->setText(file);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        ASSERT_EQ(DataPageName(form), "tsImportAlbumsPics");
        EXPECT_TRUE(testsupport::waitFor(
            [&] {
                const TPict* a = form.Merge->ModIndex().GetPictList().LocatePicByName(In + "a.jpg");
                // The picture is looked up again at each poll, and a null result just means
                // waiting on until the five seconds are over.
                return a && a->HasThumbnailLoaded();
            },
            5000))
            << "the worker builds the grid's thumbnails";
        QTreeWidgetItem* holiday = Node(*form.tvAlbums, "Holiday");
        ASSERT_TRUE(holiday);
        EXPECT_TRUE(ClickTick(form.tvAlbums, holiday));
        EXPECT_EQ(holiday->checkState(0), Qt::Unchecked);
        // A single cleared tick is enough to end the state in which everything is taken.
        EXPECT_FALSE(form.AllSelected);
        label = form.LblCurSelected->text();
        // This click carries out the import and returns on the last page, whose name is kept for
        // the checks below. The next click closes the wizard.
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        page = DataPageName(form);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
    });
    QAction* item = MenuItem(*frm.menuBar(), {"File", "Import", "Import from Data File"});
    ASSERT_TRUE(item);
    // A disabled action ignores trigger(), so its state is refreshed and checked first.
    frm.MainActions->UpdateActions();
    ASSERT_TRUE(item->isEnabled());
    item->trigger();

    // Without Holiday, Trips is the one album left, with a.jpg and c.jpg in it.
    EXPECT_EQ(label, "Select the albums you want to import: (1 album, 2 pictures)");
    EXPECT_EQ(page, "tsFinished");
    TCvIndexFile& library = Library(frm);
    EXPECT_EQ(library.GetAlbums().FindAlbumByName("Holiday"), nullptr) << "an unticked new album is not made";
    const TPict* a = library.GetPictList().LocatePicByName(Dest + "/a.jpg");
    const TPict* c = library.GetPictList().LocatePicByName(Dest + "/c.jpg");
    ASSERT_TRUE(a && c);
    EXPECT_EQ(library.GetPictList().LocatePicByName(Dest + "/b.jpg"), nullptr);
    EXPECT_FALSE(QFileInfo::exists(Dest + "/b.jpg"));
    TCvAlbum* trips = library.GetAlbums().FindAlbumByName("Trips");
    ASSERT_TRUE(trips);
    TCvGroup* july = trips->GetAllGroup()->FindGroup("2003")->FindGroup("July");
    ASSERT_TRUE(july) << "the new sub-album joins the library's album";
    EXPECT_TRUE(a->IsInAlbum(trips->AlbumId()));
    EXPECT_TRUE(a->IsInGroup(july->Id));
    EXPECT_TRUE(c->IsInAlbum(trips->AlbumId()));
    // The row named Holiday and Trips. Only the ticked album may be recorded, because the picture
    // would otherwise refer to an album that does not exist.
    EXPECT_EQ(c->FAlbumIds.GetCount(), 1) << "no membership of the album left out";
    TPictureBatch* batch = library.LocateBatchById(a->batch_id);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->batch_type, "File");
}

TEST_F(ImportWizardDataTest, EveryRowAppliesWhenAllIsTicked) {
    TFormMainFrm& frm = StartWithAlbums();
    // The first row has an id and no file name, the second a file name and no id, so one file uses
    // both ways to say which picture is meant.
    const QByteArray rows = "Picture ID,Filename,Caption,Albums\n" + GuidToString(kLibPictId).toUtf8() +
                            ",,New caption,\n," + (In + "sub/../a.jpg").toUtf8() + ",A,Holiday\n";
    WriteJpeg(In + "a.jpg", 1);
    // The system resolves "sub/.." through the real folder, so the path in the row opens only if
    // sub exists.
    QDir().mkpath(In + "sub");
    const QString file = WriteText(Dir.path() + "/data.csv", rows);
    WhenWizardRuns([&](TFormImportWizard& form) {
        form.EditPicDataFile->setText(file);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        ASSERT_EQ(DataPageName(form), "tsImportAlbumsPics");
        EXPECT_TRUE(form.AllSelected);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        // The run is over when the click returns, and the Next that follows closes the wizard.
        EXPECT_EQ(DataPageName(form), "tsFinished");
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
    });
    Trigger(frm, "ActionImportDataFile");
    TCvIndexFile& library = Library(frm);
    const TPict* lib = library.GetPictList().LocatePicById(kLibPictId);
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->caption, "New caption");
    EXPECT_EQ(lib->author, "Ann");
    EXPECT_EQ(lib->GetRating(), 2);
    const TPict* a = library.GetPictList().LocatePicByName(Dest + "/a.jpg");
    ASSERT_TRUE(a) << "a name with folders lands as its base name in the import folder";
    TCvAlbum* holiday = library.GetAlbums().FindAlbumByName("Holiday");
    ASSERT_TRUE(holiday);
    EXPECT_TRUE(a->IsInAlbum(holiday->AlbumId()));

    // The view's save writes the new picture with its membership and the updated caption.
    View(frm).SaveChanges();
    // From here on the tables themselves are queried, so a change that was held only in memory
    // would fail.
    TCvDB& db = *LibraryDb->NdxDb;
    EXPECT_EQ(QueryRows(db, "SELECT album_name FROM albums WHERE album_id = '" +
                                GuidToString(holiday->AlbumId()) + "'"),
              QStringList{"Holiday"});
    const QStringList memberships =
        QueryRows(db, "SELECT album_ids FROM pictures WHERE picture_id = '" + a->GetIdStr() + "'");
    ASSERT_EQ(memberships.size(), 1);
    // The column may hold its ids in another letter case than GuidToString writes, so case is
    // ignored.
    EXPECT_TRUE(memberships[0].contains(GuidToString(holiday->AlbumId()), Qt::CaseInsensitive));
    EXPECT_EQ(QueryRows(db, "SELECT caption FROM pictures WHERE picture_id = '" + lib->GetIdStr() + "'"),
              QStringList{"New caption"});
}
