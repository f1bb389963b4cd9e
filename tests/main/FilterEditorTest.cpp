// The filter and smart-album editor in the program started by its start-up routine: the Filter
// command narrows the grid to what the rows say, and the tree's Add Smart Album makes the album,
// its node and its stored filter.
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/Branding.h"
#include "Library/Utils/system/LibRegistry.h"
#include "LibraryFixtures.h"
#include "ModalDialogs.h"
#include "QueryRows.h"
#include "ScriptedPrompter.h"
#include "StartedProgram.h"
#include "admin/AmPrefs.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "controls/RatingChanger.h"
#include "controls/grid/ThumbView.h"
#include "controls/grid/ThumbViewSeams.h"
#include "dialogs/filters/PicFilterProperties.h"
#include "dialogs/filters/ScnCriteria.h"
#include "imaging/PictThumbnailBuild.h"
#include "main/albumview/AlbumTreeActions.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"
#include "main/startup/MainProgram.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest/QTest>

namespace {

// Opens the filter editor through the program's own commands, fills its rows as a person would and
// checks what the grid, the tree and the database make of them. The library holds four pictures
// whose ratings are known, so each filter has a result that can be worked out by hand. Since the
// editor is modal, the code that fills it is handed over together with the code that opens it and
// runs while the command is still waiting. The results are read after the command has returned.
class FilterEditorTest : public StartedProgramTest {
protected:
    void SetUp() override {
        // Qt gives a new default locale to QLocale objects made afterwards, so it is set before
        // the program is built.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        StartedProgramTest::SetUp();
        BuildLibraryWith({.pictures = [&](TCvIndexFile& index) { AddPictures(index); },
                          .prefs = [](TAmPrefs& prefs) { prefs.AVSelectedPath = "Dates"; }});
        Start();
    }

    // Four pictures rated 1, 3, 4 and 5.
    void AddPictures(TCvIndexFile& index) {
        // Counts the pictures: hues 0, 80, 160 and 240, and dates from 1 to 4 May 2020. It is
        // raised in the date line, after the colour has used it.
        int n = 0;
        // The first element spells out the pair type and the bare braces after it take that type.
        for (const auto& [name, rating] : {std::pair{"a.jpg", 1}, {"b.jpg", 3}, {"c.jpg", 4}, {"d.jpg", 5}}) {
            const QString file = fixtures::WriteJpeg(Pics + name, QColor::fromHsv(n * 80, 150, 220));
            TPict* pict = index.AddNewPic(TPict::CreateWithInit(file), false);
            BuildThumbnail(*pict, 160, 160);
            pict->SetPictDate(EncodeDate(2020, 5, 1 + n++));
            pict->SetRating(rating);
        }
    }

    TFormAlbumView& View() { return *Program->AlbumView(); }
    // Names of the pictures that pass the filter, without their folders. They are sorted so that a
    // comparison does not depend on the grid's order; with no list in the grid the result is
    // empty.
    QStringList Shown() {
        QStringList names;
        const TThumbViewList* list = View().AlbumThumbview->PictList;
        for (int i = 0; list && i < list->FilteredCount(); ++i) {
            names << QFileInfo(list->GetFilteredPict(i)->FileName()).fileName();
        }
        names.sort();
        return names;
    }
    // A new row set to field, operation and (for a text field) its text.
    static TScnCriteria& AddRow(TFormFilterProperties& dialog, const QString& field,
                                const QString& operation) {
        // The click appends a row, so the new one is the last: with two rows it is Row(1).
        EXPECT_TRUE(testsupport::clickOn(dialog.BtnAddCondition));
        TScnCriteria& row = dialog.Row(dialog.RowCount() - 1);
        // The field comes first, so the operation's text is looked up in the list the row holds
        // for that field. A text that is not found gives index -1, which clears the box instead of
        // failing here.
        row.CbField->setCurrentIndex(row.CbField->findText(field));
        row.CbOperation->setCurrentIndex(row.CbOperation->findText(operation));
        return row;
    }
};

TEST_F(FilterEditorTest, FilterCommandShowsOnlyWhatTheRowsSay) {
    // All four must be visible beforehand, or a short list later would say nothing about the
    // filter.
    ASSERT_EQ(Shown(), (QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    QAction* filter = Program->MainFrm().MainActions->Action("ActionFilter");
    ASSERT_TRUE(filter && filter->isEnabled());
    const int shown =
        modal::Count<TFormFilterProperties>([&] { filter->trigger(); },
                                            [&](TFormFilterProperties& dialog) {
                                                EXPECT_EQ(dialog.windowTitle(), "Picture Filter Properties");
                                                TScnCriteria& row =
                                                    AddRow(dialog, "Rating", "Is greater than");
                                                ASSERT_TRUE(row.Rating);
                                                // The comparison is strict: b.jpg, rated 3, drops
                                                // out with a.jpg, while 4 and 5 stay.
                                                row.Rating->SetRating(3);
                                                EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
                                            });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Shown(), (QStringList{"c.jpg", "d.jpg"}));
    // No message may come up on the way: a valid row is taken without a question.
    EXPECT_TRUE(Prompter->Shown.isEmpty()) << Prompter->Shown.join("\n").toStdString();

    // Cancel leaves the filter as it is.
    modal::Count<TFormFilterProperties>(
        [&] { filter->trigger(); },
        [&](TFormFilterProperties& dialog) { EXPECT_TRUE(testsupport::clickOn(dialog.BtnCancel)); });
    EXPECT_EQ(Shown(), (QStringList{"c.jpg", "d.jpg"}));
}

TEST_F(FilterEditorTest, NewSmartAlbumWithTwoRowsMakesTheAlbumAndItsNode) {
    QAction* add = Program->MainFrm().AlbumTreeActions->ActionAddSmartAlbum;
    Program->MainFrm().AlbumTreeActions->UpdateActions();
    ASSERT_TRUE(add->isEnabled());
    const int shown = modal::Count<TFormFilterProperties>(
        [&] { add->trigger(); },
        [&](TFormFilterProperties& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Smart Album Properties");
            // The apostrophe has to come through unchanged, since the album and its tree node are
            // both looked up by this same text below.
            dialog.EditAlbumName->setText("Ann's Best");
            AddRow(dialog, "Rating", "Is greater than").Rating->SetRating(3);
            TScnCriteria& name = AddRow(dialog, "Filename", "Ends with");
            name.Edit1->setText("d.jpg");
            // The first entry joins the rows with "any", seen below as AllAnds being false. c.jpg,
            // rated 4, meets just the rating row and d.jpg meets both, so two pictures are
            // expected; joined with "all", d.jpg alone would remain.
            dialog.cbAnyAll->setCurrentIndex(0);
            EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
        });
    ASSERT_EQ(shown, 1);
    TCvAlbum* album = View().IndexFile()->GetAlbums().FindAlbumByName("Ann's Best");
    ASSERT_TRUE(album);
    EXPECT_TRUE(album->is_smart);
    // Fatal when wrong, because the lines below read criteria 0 and 1 by index.
    ASSERT_EQ(album->FSmartFilter->CriteriaCount(), 2);
    EXPECT_FALSE(album->FSmartFilter->AllAnds);
    EXPECT_EQ(album->FSmartFilter->GetCriteria(0)->Operands, QStringList{"3"});
    // A filename criterion stores two operands, where the rating criterion above stores one.
    EXPECT_EQ(album->FSmartFilter->GetCriteria(1)->Operands, (QStringList{"d.jpg", "0"}));

    // The album's node is new, so the tree is opened fully before the node is selected by its
    // path.
    View().tvMain->expandAll();
    View().SelectNodeByPath("Smart Albums/Ann's Best");
    ASSERT_TRUE(View().SelectedItem());
    // The path is read back from the selected item, which shows that the selection landed on this
    // album and not on another node.
    EXPECT_EQ(GetAlbumNodePath(View().SelectedItem(), true), "Smart Albums/Ann's Best");
    EXPECT_EQ(Shown(), (QStringList{"c.jpg", "d.jpg"}));

    // Stored as the library stores smart albums: the criteria under the album's filter.
    const QStringList rows =
        QueryRows(*LibraryDb->NdxDb, "select operands from filter_criteria where filter_id = '" +
                                         album->FSmartFilter->GetFiltIdStr() + "' order by operands");
    EXPECT_EQ(rows.size(), 2) << rows.join("\n").toStdString();
}

} // namespace

namespace {

// The system filter is the one editor that offers the hidden fields; OK writes the view's
// system filter (which the view rebuilds on its next refresh).
TEST_F(FilterEditorTest, SystemFilterOffersHiddenFields) {
    QAction* system = Program->MainFrm().MainActions->Action("ActionShowSystemFilter");
    ASSERT_TRUE(system);
    // The view rebuilds its system filter when its background work refreshes it, which would
    // drop the row before it is read: the work rests meanwhile.
    View().StopAllBackgroundTasks();
    // Filled while the editor is open and checked after it has closed, when its combo box may no
    // longer be used.
    QStringList fields;
    const int shown = modal::Count<TFormFilterProperties>([&] { system->trigger(); },
                                                          [&](TFormFilterProperties& dialog) {
                                                              TScnCriteria& row =
                                                                  AddRow(dialog, "Filename", "Starts with");
                                                              for (int i = 0; i < row.CbField->count(); ++i) {
                                                                  fields << row.CbField->itemText(i);
                                                              }
                                                              row.Edit1->setText("b");
                                                              EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
                                                          });
    ASSERT_EQ(shown, 1);
    EXPECT_TRUE(fields.contains("Picture IDs"));
    EXPECT_TRUE(fields.contains("Assigned Date"));
    const TPicFilter& filter = *View().SystemFilter();
    // The filter may hold other criteria of its own, so the row added here is taken from the end.
    // With three criteria it would be number 2.
    const TFilterCriteria* added = filter.GetCriteria(filter.CriteriaCount() - 1);
    EXPECT_EQ(added->FldType, fdcFilename);
    EXPECT_EQ(added->Operands, (QStringList{"b", "0"}));
    // The work resumes after the last look at the added criterion, which is a pointer into the
    // filter that a refresh rebuilds.
    View().RestartAllBackgroundTasks();
}

} // namespace

namespace {

// A smart album's Properties in the tree opens the editor on the album; OK renames the node.
TEST_F(FilterEditorTest, SmartAlbumPropertiesFromTheTree) {
    TCvAlbums& albums = View().IndexFile()->GetAlbums();
    TCvAlbum* smart = nullptr;
    // Stops at the first smart album that is not a system album; the library must come with one,
    // as the check after the loop demands.
    for (int i = 0; i < albums.GetCount() && !smart; ++i) {
        if (albums.GetAlbum(i)->is_smart && !albums.GetAlbum(i)->IsSystemAlbum) {
            smart = albums.GetAlbum(i);
        }
    }
    ASSERT_TRUE(smart);
    // Put together from the name before the change, since the node is found by its old path until
    // OK is clicked.
    const QString path = "Smart Albums/" + smart->album_name;
    View().tvMain->expandAll();
    View().SelectNodeByPath(path);
    ASSERT_TRUE(View().SelectedItem());
    Program->MainFrm().AlbumTreeActions->UpdateActions();
    QAction* properties = Program->MainFrm().AlbumTreeActions->ActionAlbumProperties;
    ASSERT_TRUE(properties->isEnabled());
    const int shown = modal::Count<TFormFilterProperties>(
        [&] { properties->trigger(); },
        [&](TFormFilterProperties& dialog) {
            // The editor must open filled from the album: its name, and one row for each
            // criterion. Both are compared before the new name is typed.
            EXPECT_EQ(dialog.EditAlbumName->text(), smart->album_name);
            EXPECT_EQ(dialog.RowCount(), smart->FSmartFilter->CriteriaCount());
            dialog.EditAlbumName->setText("Renamed");
            EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
        });
    ASSERT_EQ(shown, 1);
    // Read through the pointer taken before the edit: the same album object is renamed, and its
    // group of all pictures must take the name too.
    EXPECT_EQ(smart->album_name, "Renamed");
    EXPECT_EQ(smart->GetAllGroup()->Name, "Renamed");
    View().tvMain->expandAll();
    // The node's path contains the album's name, so after the change it has to be found under the
    // new path.
    View().SelectNodeByPath("Smart Albums/Renamed");
    ASSERT_TRUE(View().SelectedItem());
    EXPECT_EQ(GetAlbumNodePath(View().SelectedItem(), true), "Smart Albums/Renamed");
}

} // namespace
