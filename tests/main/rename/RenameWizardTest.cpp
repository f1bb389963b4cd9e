// The batch rename wizard opened by the main window's "Batch Rename..." command in the program
// started by its start-up routine: the count on the start page, the run over the library's
// pictures (folders per album, links for a second album, names already right, pictures
// offline or deleted left alone) and the library's records following the files.
#include "main/rename/RenameWizard.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibRegistry.h"
#include "LibraryFixtures.h"
#include "ModalDialogs.h"
#include "ScriptedPrompter.h"
#include "admin/AmPrefs.h"
#include "common/TestSupport.h"
#include "controls/grid/ThumbView.h"
#include "dialogs/files/FilenameFormatPreview.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"
#include "main/rename/RenameRun.h"
#include "main/startup/MainProgram.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

namespace {

class RenameWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        fixtures::SetUpProgramState(Dir.path(), Dir.path() + "/.config/ambrelis/registry.ini");
        LogFileName = Dir.path() + "/test.log";
        ExitRequest = false;
        ShuttingDown = false;
        BuildLibrary();
        Program = std::make_unique<TMainProgram>(QStringList(), Prompter);
        ASSERT_TRUE(Program->Start());
        ASSERT_TRUE(testsupport::waitFor([&] { return Frm().isVisible(); }, 5000));
        ASSERT_TRUE(testsupport::waitFor([&] { return View().FirstScanHandled(); }, 10000));
    }
    void TearDown() override {
        Program.reset();
        fixtures::TearDownProgramState();
    }

    // Four pictures in the watch folder: a.jpg in the albums Trips and Home, b.jpg in Trips,
    // c.jpg in none, d.jpg marked deleted.
    void BuildLibrary() {
        fixtures::OpenLibraryIn(Dir.path());
        auto view = std::make_unique<TFormAlbumView>();
        view->IsWatchDirAvail = [] { return true; };
        view->IsReadOnly = [] { return false; };
        view->Initialize();
        TCvIndexFile& index = *view->IndexFile();
        fixtures::AddWatchFolder(index, "P1", Dir.path() + "/pics")->AddToDb(*LibraryDb->NdxDb);
        const auto album = [&](const QString& name) {
            TCvAlbum* a = index.GetAlbums().Add();
            a->SetName(name);
            a->AddRootGroup(name, gtAll, -1);
            a->SetParentNodeId(index.GetAlbums().GetAllAlbumsNodeId());
            return a;
        };
        TCvAlbum* trips = album("Trips");
        TCvAlbum* home = album("Home");
        int day = 0;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
            TPict* pict = index.AddNewPic(
                TPict::CreateWithInit(fixtures::WriteJpeg(Dir.path() + "/pics/" + name)), false);
            pict->SetPictDate(EncodeDate(2020, 5, ++day));
        }
        TPictList& list = index.GetPictList();
        list.LocatePicByName(Dir.path() + "/pics/a.jpg")->AddToAlbum(trips->AlbumId(), 1);
        list.LocatePicByName(Dir.path() + "/pics/a.jpg")->AddToAlbum(home->AlbumId(), 1);
        list.LocatePicByName(Dir.path() + "/pics/b.jpg")->AddToAlbum(trips->AlbumId(), 2);
        list.LocatePicByName(Dir.path() + "/pics/d.jpg")->SetDeleted(true);
        index.FixAllPicDirIds();
        view->SaveChanges();
        AmPrefs->DatabaseId = LibraryDb->DatabaseId;
        AmPrefs->LoadFromDb(LibraryDb->GetSettingsDb());
        AmPrefs->AVSelectedPath = "Dates";
        AmPrefs->Save(LibraryDb->GetSettingsDb(), AmPrefs->Store());
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "DBDir", Dir.path() + "/lib");
        view.reset();
        LibraryDb.reset();
    }

    TFormMainFrm& Frm() { return Program->MainFrm(); }
    TFormAlbumView& View() { return *Program->AlbumView(); }
    QAction* RenameAction() { return Frm().MainActions->Action(QStringLiteral("ActionRenameWizard")); }
    TPict* Pict(const QString& path) { return View().IndexFile()->GetPictList().LocatePicByName(path); }
    QString Pics() const { return Dir.path() + "/pics"; }

    // Opens the wizard through its command and hands it to act; true when it came up.
    bool WithWizard(const std::function<void(TFormRenameWizard&)>& act) {
        Frm().MainActions->UpdateActions();
        EXPECT_TRUE(RenameAction()->isEnabled());
        return modal::Count<TFormRenameWizard>([&] { RenameAction()->trigger(); }, act) == 1;
    }

    QTemporaryDir Dir;
    TPictureModule Module;
    std::shared_ptr<ScriptedPrompter> Prompter = std::make_shared<ScriptedPrompter>();
    std::unique_ptr<TMainProgram> Program;
};

} // namespace

TEST_F(RenameWizardTest, CountFollowsEveryChoiceAndNoPictureMeansNoNextPage) {
    ASSERT_TRUE(WithWizard([&](TFormRenameWizard& w) {
        // Nothing is selected, so the wizard starts on all pictures; the deleted one is left out.
        EXPECT_TRUE(w.RbAll->isChecked());
        EXPECT_FALSE(w.RbSelected->isEnabled());
        EXPECT_EQ(w.LabelCount->text(), "3 pictures will be renamed.");
        w.RbAlbums->setChecked(true); // no album chosen yet: the condition matches nothing
        EXPECT_EQ(w.PictureCount(), 0);
        w.NextClick();
        EXPECT_EQ(w.Pages->currentWidget(), w.tsStart);
        w.RbAll->setChecked(true);
        EXPECT_EQ(w.LabelCount->text(), "3 pictures will be renamed.");
        // A picture whose watch folder went offline is neither counted nor renamed.
        Pict(Pics() + "/c.jpg")->FOnline = false;
        w.RecountPictures();
        EXPECT_EQ(w.LabelCount->text(), "2 pictures will be renamed.");
        Pict(Pics() + "/c.jpg")->FOnline = true;
    }));
    EXPECT_TRUE(Prompter->Shown.contains("Error: You must select at least one file to rename."));
}

TEST_F(RenameWizardTest, AlbumFoldersGetTheFileOnceAndALinkForTheSecondAlbum) {
    const QString dest = Pics() + "/sorted";
    ASSERT_TRUE(WithWizard([&](TFormRenameWizard& w) {
        w.NextClick();
        ASSERT_EQ(w.Pages->currentWidget(), w.tsOptions);
        w.Preview->SetFixedPart(dest);
        w.Preview->SetDynamicPart("<Album>\\<Filename>");
        w.RbCreateLinks->setChecked(true);
        w.NextClick(); // "Go"
        EXPECT_EQ(w.Pages->currentWidget(), w.tsProgress);
        EXPECT_EQ(w.LabelSummary->text(), "3 successfully renamed.\r\n1 links created.");
    }));
    // a.jpg: moved into its first album's folder, linked from the second's; c.jpg has no album.
    const QString a = dest + "/Trips/a.jpg";
    ASSERT_TRUE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(Pics() + "/a.jpg"));
    const QFileInfo link(dest + "/Home/a.jpg");
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), a);
    EXPECT_TRUE(QFileInfo::exists(dest + "/Trips/b.jpg"));
    EXPECT_TRUE(QFileInfo::exists(dest + "/c.jpg"));
    // The library follows the files; the deleted picture's file stays where it was.
    EXPECT_NE(Pict(a), nullptr);
    EXPECT_EQ(Pict(Pics() + "/a.jpg"), nullptr);
    EXPECT_TRUE(QFileInfo::exists(Pics() + "/d.jpg"));
    EXPECT_EQ(AmPrefs->RenameFileFmt, "<Album>\\<Filename>");
    EXPECT_TRUE(AmPrefs->RenameCreateLinks);

    // A second run finds every picture already in place.
    ASSERT_TRUE(WithWizard([&](TFormRenameWizard& w) {
        w.NextClick();
        w.RbFirstAlbum->setChecked(true);
        w.NextClick();
        EXPECT_EQ(w.LabelSummary->text(), "0 successfully renamed.\r\n3 were already named correctly.");
    }));
}

TEST_F(RenameWizardTest, ATemplateWithoutSequenceNumbersOnlyTheNamesThatAreTaken) {
    const QString dest = Pics() + "/all";
    ASSERT_TRUE(WithWizard([&](TFormRenameWizard& w) {
        w.NextClick();
        w.Preview->SetFixedPart(dest);
        w.Preview->SetDynamicPart("Holiday");
        EXPECT_FALSE(w.GroupMulti->isVisibleTo(&w));
        w.NextClick();
        EXPECT_EQ(w.Counts().Renamed, 3);
    }));
    QStringList names = QDir(dest).entryList(QDir::Files, QDir::Name);
    // The first takes the plain name; the others count up from their running number.
    EXPECT_EQ(names, QStringList({"Holiday.jpg", "Holiday_002.jpg", "Holiday_003.jpg"}));
    // The emptied picture folder stays: it is a watch folder's root.
    EXPECT_TRUE(QFileInfo(Pics()).isDir());
}

TEST_F(RenameWizardTest, NumbersFollowTheOrderThePicturesAreShownIn) {
    // Newest first: c (May 3), b, a.
    Frm().MainActions->Action("ActionSortDate")->trigger();
    if (View().GetCurSortOrderAsc()) {
        Frm().MainActions->Action("ActionSortAsc")->trigger();
    }
    ASSERT_FALSE(View().GetCurSortOrderAsc());
    const QString dest = Pics() + "/all";
    ASSERT_TRUE(WithWizard([&](TFormRenameWizard& w) {
        w.NextClick();
        w.Preview->SetFixedPart(dest);
        w.Preview->SetDynamicPart("Trip<Sequence fmt=(_3)>");
        w.NextClick();
        EXPECT_EQ(w.Counts().Renamed, 3);
    }));
    const auto day = [&](const QString& name) {
        const TPict* pict = Pict(dest + "/" + name);
        return pict ? QDate(1899, 12, 30).addDays(qint64(pict->Data.pict_date)).day() : 0;
    };
    EXPECT_EQ(day("Trip_001.jpg"), 3);
    EXPECT_EQ(day("Trip_002.jpg"), 2);
    EXPECT_EQ(day("Trip_003.jpg"), 1);
}

TEST_F(RenameWizardTest, CancelDuringTheRenameClosesOnlyAfterEveryFileIsDone) {
    // Cancel by its button and by the window's close, both pressed while the rename pumps events.
    for (const bool byButton : {true, false}) {
        const QString dest = Pics() + (byButton ? "/button" : "/close");
        bool openWhenCancelled = false;
        ASSERT_TRUE(WithWizard([&](TFormRenameWizard& w) {
            QTest::mouseClick(w.BtnNext, Qt::LeftButton);
            ASSERT_EQ(w.Pages->currentWidget(), w.tsOptions);
            w.Preview->SetFixedPart(dest);
            w.Preview->SetDynamicPart("Holiday");
            // Comes with the rename's first pump of events, after its first picture.
            QTimer::singleShot(0, &w, [&] {
                byButton ? QTest::mouseClick(w.BtnCancel, Qt::LeftButton) : void(w.close());
                openWhenCancelled = w.isVisible();
            });
            QTest::mouseClick(w.BtnNext, Qt::LeftButton); // "Go"
            EXPECT_EQ(w.Counts().Renamed, 3) << byButton;
            EXPECT_FALSE(w.isVisible()) << byButton;
            EXPECT_EQ(w.result(), QDialog::Accepted) << byButton;
        })) << byButton;
        EXPECT_TRUE(openWhenCancelled) << byButton;
        EXPECT_EQ(QDir(dest).entryList(QDir::Files).size(), 3) << byButton;
    }
}
