// The filter and smart-album editor on a library in memory: the smart-album fields and their
// rules, OK's clean-up and checks, "Save as SmartAlbum", the rows (placeholder, field and
// operation changes, removal, connectors), operands read back from the controls for every kind
// of value, the GPS and file-type links, and smart albums merged into an album condition.
#include "dialogs/filters/PicFilterProperties.h"
#include "DialogFixtures.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/filters/FilterFlds.h"
#include "common/PersonClick.h"
#include "controls/RatingChanger.h"
#include "dialogs/filters/ScnCriteria.h"
#include "dialogs/filters/SelectFileTypes.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace dialogfixtures;

namespace {

// Drives the filter editor as a person would and compares three things: the controls, the dialog's
// working copy and the filter or album the caller owns. Edits go from a row's controls into the
// working copy, and OK carries them on to the caller's object or to a new smart album. Sub-dialogs
// are replaced by callbacks set on the dialog, and what its timers would do is triggered by
// calling their handlers directly, so tests need not wait. Message boxes are collected in
// Boxes.Shown, where a test can compare their texts.
class PicFilterPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override { InitializePicFilter(); }

    // The dialog shown (not modal) on a filter, a smart album, or a new smart album.
    std::unique_ptr<TFormFilterProperties> Open(TPicFilter* filter, TCvAlbum* album = nullptr,
                                                bool newAlbum = false) {
        auto dialog = std::make_unique<TFormFilterProperties>(Lib.Library, filter, album, newAlbum, false);
        // With show instead of exec the test keeps control: it can click, read rows and look at
        // result() while the dialog object still exists.
        dialog->show();
        return dialog;
    }
    static void ChooseField(TScnCriteria& row, const QString& name) {
        const int at = row.CbField->findText(name);
        // A fatal assertion leaves only this helper, not the calling test. It keeps an index of
        // -1, the answer for an unknown text, from reaching the box and clearing its selection.
        ASSERT_GE(at, 0) << name.toStdString();
        row.CbField->setCurrentIndex(at);
    }
    static void ChooseOperation(TScnCriteria& row, const QString& label) {
        const int at = row.CbOperation->findText(label);
        ASSERT_GE(at, 0) << label.toStdString();
        row.CbOperation->setCurrentIndex(at);
    }

    ScriptedBoxes Boxes;
    AlbumLibrary Lib;
};

TEST_F(PicFilterPropertiesTest, EmptyFilterShowsAllImagesAndAnUnfinishedRowIsDropped) {
    TPicFilter filter;
    // Adding a condition and clearing it again checks that an emptied filter is treated like one
    // that never had conditions.
    filter.AddCriteria(fdcCaption, fdoIs, "old");
    filter.ClearCriteria();
    auto dialog = Open(&filter);
    EXPECT_EQ(dialog->windowTitle(), "Picture Filter Properties");
    EXPECT_TRUE(dialog->LblAllImages->isVisible());
    EXPECT_FALSE(dialog->PanelSmartAlbum->isVisible());
    EXPECT_TRUE(dialog->BtnSaveAsSmartAlbum->isVisible());

    EXPECT_TRUE(testsupport::clickOn(dialog->BtnAddCondition));
    ASSERT_EQ(dialog->RowCount(), 1);
    TScnCriteria& row = dialog->Row(0);
    EXPECT_FALSE(dialog->LblAllImages->isVisible());
    EXPECT_EQ(row.CbField->currentText(), "<Select Field>");
    EXPECT_FALSE(row.CbOperation->isVisible());
    EXPECT_FALSE(row.Edit1->isVisible());
    EXPECT_FALSE(row.LblConnector->isVisible());

    // The row still stands on its placeholder, so OK drops it without a message and the filter
    // stays empty.
    EXPECT_TRUE(testsupport::clickOn(dialog->BtnOk));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(filter.IsEmpty());
    EXPECT_TRUE(Boxes.Shown.isEmpty());
}

TEST_F(PicFilterPropertiesTest, ChoosingFieldsAndOperations) {
    TPicFilter filter;
    auto dialog = Open(&filter);
    // With no criterion given, the new row starts on the placeholder, the state that the button
    // for adding a condition leaves too.
    dialog->AddCriteria(nullptr, true);
    TScnCriteria& row = dialog->Row(0);
    ChooseField(row, "Caption");
    // The placeholder goes, the operations of text fields and the text edit come.
    EXPECT_EQ(row.CbField->findText("<Select Field>"), -1);
    EXPECT_TRUE(row.CbOperation->isVisible());
    ASSERT_TRUE(row.Edit1);
    EXPECT_TRUE(row.Edit1->isVisible());
    row.Edit1->setText("harbour");
    ChooseOperation(row, "Contains");
    EXPECT_EQ(row.Edit1->text(), "harbour") << "an operation change keeps what fits";
    // The reference is kept across the field change below, which works because the dialog alters
    // this criterion in place. Replacing the object instead would leave the reference dangling.
    TFilterCriteria& c = *dialog->WorkingCopy().GetCriteria(0);
    EXPECT_EQ(c.Operation, fdoContains);
    EXPECT_EQ(c.Operands, QStringList{"harbour"});

    ChooseField(row, "Keywords");
    EXPECT_EQ(c.FldType, fdcKeyword);
    EXPECT_EQ(c.Name, "Keywords");
    EXPECT_TRUE(c.Operands.isEmpty()) << "a field change empties the operands";
    EXPECT_EQ(row.Edit1->text(), "");
    // A keyword "Contains" is stored as the range operation and reads back as "Contains".
    ChooseOperation(row, "Contains");
    EXPECT_EQ(c.Operation, fdoIsInRange);
    // Makes the row show its stored criterion again, so the next check tests the way from
    // fdoIsInRange back to the label and not merely what was last picked in the box.
    dialog->CriteriaChanged(0, 0);
    EXPECT_EQ(row.CbOperation->currentText(), "Contains");
}

TEST_F(PicFilterPropertiesTest, RemovingTheFirstRowMovesTheOthersUp) {
    TPicFilter filter;
    filter.AllAnds = false;
    filter.AddCriteria(fdcCaption, fdoIs, "a", "Caption", fdgSimpleString);
    filter.AddCriteria(fdcComment, fdoIs, "b", "Comment", fdgSimpleString);
    filter.AddCriteria(fdcAuthor, fdoIs, "c", "Author", fdgSimpleString);
    auto dialog = Open(&filter);
    ASSERT_EQ(dialog->RowCount(), 3);
    EXPECT_EQ(dialog->Row(1).LblConnector->text(), "or");
    // Index 1 stands for joining with "and"; the change has to reach the connectors of rows that
    // are already shown.
    dialog->cbAnyAll->setCurrentIndex(1);
    EXPECT_EQ(dialog->Row(2).LblConnector->text(), "and");
    // The positions are taken before the removal because the rows change their index afterwards:
    // old row 1 becomes row 0 and must sit 25 pixels higher, where the removed row was.
    const int secondTop = dialog->Row(1).CbField->y();
    const int thirdTop = dialog->Row(2).CbField->y();
    EXPECT_EQ(thirdTop - secondTop, 25);

    // The clicked button is part of the row that goes. Deleting the row inside the click would
    // destroy the button while its own signal is still being handled, hence the delay.
    EXPECT_TRUE(testsupport::clickOn(dialog->Row(0).BtnRemove));
    EXPECT_EQ(dialog->RowCount(), 3) << "removal waits for its timer";
    dialog->TimerDeleteTimer();
    ASSERT_EQ(dialog->RowCount(), 2);
    EXPECT_EQ(dialog->Row(0).CbField->y(), secondTop - 25);
    EXPECT_EQ(dialog->Row(1).CbField->y(), thirdTop - 25);
    EXPECT_FALSE(dialog->Row(0).LblConnector->isVisible());
    EXPECT_TRUE(dialog->Row(1).LblConnector->isVisible());
    EXPECT_EQ(dialog->WorkingCopy().GetCriteria(0)->Name, "Comment");

    // Called directly, the removal takes effect at once. Index 0 is right both times, since the
    // second row moves up when the first one goes.
    dialog->RemoveCriteria(0);
    dialog->RemoveCriteria(0);
    EXPECT_TRUE(dialog->LblAllImages->isVisible());
}

// Every kind of value: the operands go into the controls and come back the same after OK.
TEST_F(PicFilterPropertiesTest, OperandsRoundTripThroughTheControls) {
    // The dates are built with the formatter that the expected operands use elsewhere, so the
    // comparison doesn't depend on a date format spelled out here.
    const QString day1 = FormatDateForEdit(EncodeDate(2021, 3, 4));
    const QString day2 = FormatDateForEdit(EncodeDate(2022, 12, 31));
    struct Case {
        TFilterFldType field;
        const char* name;
        TFilterOperationGroup group;
        TFilterOperation operation;
        QStringList operands;
        const char* label; // the operation box's text
    };
    // One operation can carry different labels depending on the group: fdoIsGreaterThan reads "Is
    // greater than" for a rating but "Needs rotation " for an orientation, where it takes no
    // operand, and fdoIsLessThan reads "Is near (miles)" for a position. Labels are compared
    // exactly, including the trailing space.
    const Case cases[] = {
        {fdcCaption, "Caption", fdgSimpleString, fdoStartsWith, {"Harbour"}, "Starts with"},
        {fdcRating, "Rating", fdgRating, fdoIsGreaterThan, {"3"}, "Is greater than"},
        {fdcEstimatedDate, "Picture date", fdgDate, fdoIs, {day1}, "Is on date"},
        {fdcEstimatedDate, "Picture date", fdgDate, fdoIsInRange, {day1, day2}, "Is in the range"},
        {fdcFiledate, "File date", fdgDate, fdoIsNotInLast, {"3", "Weeks"}, "Is not in last"},
        {fdcPublished, "Published", fdgInList, fdoIsNot, {"Private"}, "Is not"},
        {fdcFilename, "Filename", fdgFilename, fdoEndsWith, {".jpg", "2"}, "Ends with"},
        {fdcFileType, "Filetype", fdgFiletype, fdoIs, {"0", "JPG", "PNG"}, "Is"},
        {fdcFileType, "Filetype", fdgFiletype, fdoIsNot, {"2"}, "Is not"},
        {fdcFilesize, "Filesize", fdgSize, fdoIsInRange, {"1", "2", "10"}, "Is in the range"},
        {fdcFilesize, "Filesize", fdgSize, fdoIsLessThan, {"2", "1"}, "Is less than"},
        {fdcKeyword, "Keywords", fdgKeywords, fdoContains, {"boats, snow"}, "Has any of"},
        {fdcExifOrientation, "Exif orientation", fdgOrientation, fdoIs, {"2"}, "Orientation is"},
        {fdcExifOrientation, "Exif orientation", fdgOrientation, fdoIsGreaterThan, {}, "Needs rotation "},
        {fdcGPSLocation,
         "GPS Location",
         fdgGPSLocation,
         fdoIsLessThan,
         {"47.500000", "-122.250000", "2", "7"},
         "Is near (miles)"},
        {fdcCaption, "Caption", fdgSimpleString, fdoIsNotDefined, {}, "Is not defined"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        TPicFilter filter;
        TFilterCriteria* c = filter.AddCriteria(test.field, test.operation, QString(), test.name, test.group);
        // AddCriteria stores even an empty text as an operand, so without this each list would
        // begin with an extra "" and the row would read its operands one place off.
        c->ClearOperands();
        for (const QString& operand : test.operands) {
            c->AddOperand(operand);
        }
        // Declared after the filter, the dialog is destroyed before it at the end of each round,
        // so its pointer to the filter never outlives the object.
        auto dialog = Open(&filter);
        ASSERT_EQ(dialog->RowCount(), 1);
        EXPECT_EQ(dialog->Row(0).CbField->currentText(), test.name);
        EXPECT_EQ(dialog->Row(0).CbOperation->currentText(), test.label);
        EXPECT_TRUE(testsupport::clickOn(dialog->BtnOk));
        ASSERT_EQ(filter.CriteriaCount(), 1);
        EXPECT_EQ(filter.GetCriteria(0)->Operation, test.operation);
        EXPECT_EQ(filter.GetCriteria(0)->Operands, test.operands);
    }
    EXPECT_TRUE(Boxes.Shown.isEmpty()) << Boxes.Shown.join("\n").toStdString();
}

// What the controls write: dates typed in any partial form become short dates with four-digit
// years; a text that is no date leaves the operand empty; the rating is a number.
TEST_F(PicFilterPropertiesTest, ControlsToOperands) {
    TPicFilter filter;
    filter.AddCriteria(fdcEstimatedDate, fdoIsInRange, QString(), "Picture date", fdgDate);
    filter.AddCriteria(fdcRating, fdoIs, "0", "Rating", fdgRating);
    filter.AddCriteria(fdcFilesize, fdoIsGreaterThan, "0", "Filesize", fdgSize);
    auto dialog = Open(&filter);
    // Read with the month first, this is 4 July 2019, as the expected operand shows.
    dialog->Row(0).Edit1->setText("7/4/2019");
    // The unreadable text must still take up the second place: the list becomes the first date and
    // "", not a list of one.
    dialog->Row(0).Edit2->setText("no date");
    dialog->Row(1).Rating->SetRating(4);
    dialog->Row(2).Edit1->setText("512");
    // The unit is chosen after the number is typed, yet it's stored before it: the operands are
    // "1", "512". Size1 then gives 512 * 1024 * 1024 = 536870912 bytes.
    dialog->Row(2).CbValue->setCurrentIndex(1);
    EXPECT_TRUE(testsupport::clickOn(dialog->BtnOk));
    EXPECT_EQ(filter.GetCriteria(0)->Operands, (QStringList{FormatDateForEdit(EncodeDate(2019, 7, 4)), ""}));
    EXPECT_EQ(filter.GetCriteria(1)->Operands, QStringList{"4"});
    EXPECT_EQ(filter.GetCriteria(2)->Operands, (QStringList{"1", "512"}));
    EXPECT_EQ(filter.GetCriteria(2)->Size1(), 512LL * 1024 * 1024);
}

TEST_F(PicFilterPropertiesTest, SmartAlbumNameRules) {
    Lib.AddAlbum("Trips");
    struct Case {
        const char* name;
        const char* message; // empty: accepted
    };
    // The name is trimmed before it's judged: two blanks count as no name, and " Beach " is saved
    // as "Beach". The comparison with existing names ignores case, so "TRIPS" collides with the
    // ordinary album "Trips".
    const Case cases[] = {
        {"  ", "Error: You must supply a name for the smart album."},
        {"TRIPS",
         "Error: Album and smart album names must be unique.\r\nPlease enter another smart album name "
         "that is not already used."},
        {" Beach ", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The box recorder belongs to the fixture and lives through all rounds; without clearing,
        // the message of the previous case would still be in the list.
        Boxes.Shown.clear();
        // A new smart album starts with neither a filter nor an album; the album exists only after
        // an accepted OK, and CreatedAlbum is null until then.
        auto dialog = Open(nullptr, nullptr, true);
        EXPECT_EQ(dialog->windowTitle(), "Smart Album Properties");
        EXPECT_FALSE(dialog->BtnSaveAsSmartAlbum->isVisible());
        EXPECT_EQ(dialog->cbDfltSort->currentText(), "Picture Date");
        EXPECT_EQ(dialog->cbSmartAlbumGroupBy->currentText(), "No sub-albums");
        dialog->EditAlbumName->setText(test.name);
        EXPECT_TRUE(testsupport::clickOn(dialog->BtnOk));
        // Tests the first character: for an empty string that is the terminating zero, which
        // selects the accepted branch.
        if (*test.message) {
            EXPECT_EQ(Boxes.Shown, QStringList{test.message});
            EXPECT_FALSE(dialog->CreatedAlbum());
            EXPECT_NE(dialog->result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(Boxes.Shown.isEmpty());
            ASSERT_TRUE(dialog->CreatedAlbum());
            EXPECT_EQ(dialog->CreatedAlbum()->album_name, "Beach");
            EXPECT_TRUE(dialog->CreatedAlbum()->is_smart);
            // The name is held twice, by the album and by its top group, and both must get the
            // trimmed form.
            EXPECT_EQ(dialog->CreatedAlbum()->GetAllGroup()->Name, "Beach");
        }
    }
}

TEST_F(PicFilterPropertiesTest, AlbumConditionWithoutAlbumsIsRefused) {
    TPicFilter filter;
    // The empty text adds no album id, so the condition names no album at all, and OK must refuse
    // it instead of saving it.
    filter.AddCriteria(fdcAlbumGroup, fdoIs, QString(), "Albums", fdgAlbumGroupIds);
    auto dialog = Open(&filter);
    EXPECT_EQ(dialog->Row(0).CbOperation->currentText(), "Is in ");
    EXPECT_TRUE(testsupport::clickOn(dialog->BtnOk));
    EXPECT_EQ(Boxes.Shown,
              QStringList{"Error: You must select at least one album or group when using \"Is In\" "
                          "or \"Is Not In\"."});
    EXPECT_NE(dialog->result(), QDialog::Accepted);
}

TEST_F(PicFilterPropertiesTest, SortOrderAndGroupingOfAnEditedSmartAlbum) {
    struct Case {
        TPictAttrType sort, groupBy;
        const char* sortShown;
        const char* groupShown;
        TPictAttrType sortSaved, groupSaved;
    };
    // A value that the boxes don't offer is handled in two ways. Sorting by atFileDAte is shown as
    // "Picture Date" and saved as atPicDate, and grouping by atCameraMake falls back to atNone.
    // Grouping by atFilePath instead leaves the box blank, and OK then keeps the stored value.
    const Case cases[] = {
        {atFileDAte, atNone, "Picture Date", "No sub-albums", atPicDate, atNone},
        {atRating, atFilePath, "Rating", "", atRating, atFilePath},
        {atUserSeq, atKeyword, "Sequence (Manual)", "Keywords", atUserSeq, atKeyword},
        {atFilename, atCameraMake, "Filename", "No sub-albums", atFilename, atNone},
    };
    int n = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.sortShown);
        // The counter gives each album its own name, "Smart 1", "Smart 2" and so on, because OK
        // refuses a smart album whose name is already used.
        TCvAlbum* album = Lib.AddAlbum(QString("Smart %1").arg(++n), true);
        album->sort_order = test.sort;
        album->smart_grp_by = test.groupBy;
        // The album keeps ownership of its filter; the dialog only borrows the pointer.
        auto dialog = Open(album->FSmartFilter.get(), album);
        EXPECT_EQ(dialog->EditAlbumName->text(), album->album_name);
        EXPECT_EQ(dialog->cbDfltSort->currentText(), test.sortShown);
        EXPECT_EQ(dialog->cbSmartAlbumGroupBy->currentText(), test.groupShown);
        EXPECT_TRUE(testsupport::clickOn(dialog->BtnOk));
        EXPECT_EQ(album->sort_order, test.sortSaved);
        EXPECT_EQ(album->smart_grp_by, test.groupSaved);
    }
}

TEST_F(PicFilterPropertiesTest, SaveAsSmartAlbumLeavesTheFilterAndKeepsTheGuid) {
    TPicFilter filter;
    filter.AddCriteria(fdcCaption, fdoIs, "old", "Caption", fdgSimpleString);
    const TGUID id = filter.GetFiltId();
    TCvAlbum* told = nullptr;
    // The handler is set for the whole program and captures a local variable by reference, so it
    // must be taken out again before this test returns.
    SetAddedNewSmartAlbumHandler([&](TCvAlbum* album) { told = album; });
    {
        auto dialog = Open(&filter);
        dialog->Row(0).Edit1->setText("new");
        // The click turns the open filter editor into a smart-album editor: the name panel appears
        // and the button itself goes. Edits already made in the rows are kept, so "new" ends up in
        // the album.
        EXPECT_TRUE(testsupport::clickOn(dialog->BtnSaveAsSmartAlbum));
        EXPECT_TRUE(dialog->PanelSmartAlbum->isVisible());
        EXPECT_FALSE(dialog->BtnSaveAsSmartAlbum->isVisible());
        dialog->EditAlbumName->setText("Newer");
        EXPECT_TRUE(testsupport::clickOn(dialog->BtnOk));
        ASSERT_TRUE(dialog->CreatedAlbum());
        EXPECT_EQ(told, dialog->CreatedAlbum());
        EXPECT_EQ(dialog->CreatedAlbum()->FSmartFilter->GetCriteria(0)->Operands, QStringList{"new"});
        // Saving as an album takes the working copy elsewhere; the filter that the dialog was
        // opened on must still hold its old text.
        EXPECT_EQ(filter.GetCriteria(0)->Operands, QStringList{"old"});
    }
    SetAddedNewSmartAlbumHandler({});
    // An ordinary OK writes the filter back under its own GUID.
    auto dialog = Open(&filter);
    dialog->Row(0).Edit1->setText("edited");
    EXPECT_TRUE(testsupport::clickOn(dialog->BtnOk));
    EXPECT_EQ(filter.GetCriteria(0)->Operands, QStringList{"edited"});
    EXPECT_EQ(filter.GetFiltId(), id);
}

TEST_F(PicFilterPropertiesTest, FileTypeRowKeepsItsTypesAndThePickerOffersTiffOnce) {
    TPicFilter filter;
    filter.AddCriteria(fdcFileType, fdoIs, "0", "Filetype", fdgFiletype);
    auto dialog = Open(&filter);
    QStringList offered;
    // Stands in for the modal picker: it notes the types it was offered and returns two others as
    // chosen.
    dialog->SelectTypes = [&](QStringList& types) {
        offered = types;
        types = {"JPG", "NEF"};
        return true;
    };
    TScnCriteria& row = dialog->Row(0);
    EXPECT_EQ(row.LblLink->text().contains("Select"), true);
    dialog->OnSelectFileTypes(0);
    // The link's text is refreshed by a timer, not by the choice itself, so the timer's handler is
    // called here in place of a wait.
    dialog->TimerUpdTimer();
    // The leading "0" is the index of the value box, not a file type, and must not reach the
    // picker as one.
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_TRUE(row.LblLink->text().contains("Select (2 chosen)")) << row.LblLink->text().toStdString();
    ChooseOperation(row, "Is not");
    EXPECT_EQ(dialog->WorkingCopy().GetCriteria(0)->Operands, (QStringList{"0", "JPG", "NEF"}));
    // Changing the value box rewrites just the first operand: "0", "JPG", "NEF" becomes "1",
    // "JPG", "NEF". The chosen types stay stored although the row no longer shows a link to them.
    row.CbValue->setCurrentIndex(1);
    dialog->TimerUpdTimer();
    EXPECT_EQ(dialog->WorkingCopy().GetCriteria(0)->Operands, (QStringList{"1", "JPG", "NEF"}));
    EXPECT_FALSE(dialog->Row(0).LblLink) << "only \"Choose ...\" offers the picker";

    const auto items = FileTypeItems();
    int tif = 0;
    int tiff = 0;
    QStringList texts;
    for (const auto& [ext, text] : items) {
        // Each comparison adds 1 for a match and 0 otherwise, so a type listed twice would give 2
        // and fail below.
        tif += ext == "TIF";
        tiff += ext == "TIFF";
        texts << text;
        if (ext == "TIF" || ext == "TIFF") {
            EXPECT_EQ(text, "(*." + ext + ")  Tagged Image File Format");
        }
    }
    EXPECT_EQ(tif, 1);
    EXPECT_EQ(tiff, 1);
    // The order wanted is that of the displayed texts, by plain string comparison and without
    // locale rules.
    QStringList sorted = texts;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(texts, sorted);
}

TEST_F(PicFilterPropertiesTest, FileTypePickerTicksAndReturnsTypes) {
    QStringList types{"jpg"};
    // The callback must be set up before SelectFileTypes is called: that call returns only once
    // the dialog is closed, which the click inside the callback does.
    WhenShown<TFormSelectFileTypes>([](TFormSelectFileTypes& picker) {
        int ticked = 0;
        for (int i = 0; i < picker.clbFileTypes->count(); ++i) {
            ticked += picker.clbFileTypes->item(i)->checkState() == Qt::Checked;
        }
        // The list was given "jpg" in lower case, so one tick shows that case is ignored when
        // types are matched.
        EXPECT_EQ(ticked, 1);
        // Without this the tick for JPG would stay and come back along with the two new types.
        picker.SetAllChecks(false);
        for (int i = 0; i < picker.clbFileTypes->count(); ++i) {
            const QString ext = picker.clbFileTypes->item(i)->data(Qt::UserRole).toString();
            if (ext == "PNG" || ext == "TIF") {
                picker.clbFileTypes->item(i)->setCheckState(Qt::Checked);
            }
        }
        EXPECT_TRUE(testsupport::clickOn(picker.BtnOk));
    });
    ASSERT_TRUE(SelectFileTypes(types));
    // The order in which the picker returns types isn't part of this check, so both sides are put
    // in sorted order.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (QStringList{"PNG", "TIF"}));
    WhenShown<TFormSelectFileTypes>(
        [](TFormSelectFileTypes& picker) { EXPECT_TRUE(testsupport::clickOn(picker.BtnCancel)); });
    // Cancel reports false and leaves the caller's list as the first run filled it.
    EXPECT_FALSE(SelectFileTypes(types));
    EXPECT_EQ(types.size(), 2);
}

TEST_F(PicFilterPropertiesTest, GpsConditionFromTheMap) {
    TPicFilter filter;
    filter.AddCriteria(fdcGPSLocation, fdoIsLessThan, QString(), "GPS Location", fdgGPSLocation);
    auto dialog = Open(&filter);
    // No map in the program yet: the link that would open it is disabled.
    ASSERT_FALSE(HasFilterMapLocationHandler());
    EXPECT_FALSE(dialog->Row(0).LblLink->isEnabled());
    struct Case {
        double lat, lon;
        QStringList expected;
    };
    // The order of the cases matters. The first sets the condition, and the next two, with
    // latitude 91 beyond 90 and longitude 200 beyond 180, must leave those same operands standing.
    const Case cases[] = {
        // Without miles the condition gets a quarter mile; coordinates are written with ".".
        {51.5, -0.125, {"51.500000", "-0.125000", "0.25", "9"}},
        // A position off the globe changes nothing.
        {91, 0, {"51.500000", "-0.125000", "0.25", "9"}},
        {10, 200, {"51.500000", "-0.125000", "0.25", "9"}},
    };
    // German writes a comma as the decimal sign. If the dialog wrote coordinates by the default
    // locale, 51.5 would be stored as "51,500000" and fail the comparison.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TFilterMapPosition offered;
    for (const Case& test : cases) {
        // The callback refers to the loop's current case, so it's set anew in each round and used
        // only by the call right after it.
        dialog->GetGPSLocation = [&](TFilterMapPosition& position, const QString& caption) {
            EXPECT_EQ(caption, "Select the location for the filter");
            offered = position;
            position = {test.lat, test.lon, 9};
            return true;
        };
        dialog->OnClickGps(0);
        EXPECT_EQ(dialog->WorkingCopy().GetCriteria(0)->Operands, test.expected);
    }
    // By the last round the callback is offered what the first one stored, which shows that the
    // operands are also read back with "." while the German locale is set.
    EXPECT_DOUBLE_EQ(offered.Latitude, 51.5);
    EXPECT_EQ(offered.Zoom, 9);
    // Miles typed the German way are stored with ".", as the matching reads them.
    dialog->Row(0).Edit3->setText("0,5");
    EXPECT_TRUE(testsupport::clickOn(dialog->BtnOk));
    // The default locale holds for the whole process. It's put back only after OK, because "0,5"
    // has to be read by German rules; later tests would otherwise inherit the German formats.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(filter.GetCriteria(0)->Operands, (QStringList{"51.500000", "-0.125000", "0.5", "9"}));
}

TEST_F(PicFilterPropertiesTest, ChoosingASmartAlbumMergesItsConditions) {
    TCvAlbum* trips = Lib.AddAlbum("Trips");
    TCvAlbum* family = Lib.AddAlbum("Family");
    TCvAlbum* top = Lib.AddAlbum("Top rated", true);
    // The smart album has two kinds of condition so that the merge must split them: its album
    // condition goes into the one being edited, and its rating condition becomes a row of its own.
    top->FSmartFilter->AddCriteria(fdcRating, fdoIsGreaterThan, "3", "Rating", fdgRating);
    top->FSmartFilter->AddIdCriteria(fdcAlbumGroup, fdoIs, family->AlbumId());
    top->FSmartFilter->GetCriteria(1)->OperationGroup = fdgAlbumGroupIds;
    TPicFilter filter;
    filter.AddIdCriteria(fdcAlbumGroup, fdoIs, trips->AlbumId());
    filter.GetCriteria(0)->OperationGroup = fdgAlbumGroupIds;
    auto dialog = Open(&filter);
    // The picker reports the smart album by two ids, its own and that of its top group, and the
    // merge has to recognise and remove both.
    dialog->EditAlbumIds = [&](TIdList& ids) {
        ids.Add(top->AlbumId());
        ids.Add(top->GetAllGroup()->Id);
        return true;
    };
    dialog->OnEditAlbums(0);
    dialog->TimerUpdTimer();
    ASSERT_EQ(dialog->RowCount(), 2);
    const TFilterCriteria& albums = *dialog->WorkingCopy().GetCriteria(0);
    // Trips was there before, the two ids of the smart album are replaced by Family from its rule,
    // so two ids remain: Trips first, then Family.
    ASSERT_EQ(albums.IdOperands.GetCount(), 2);
    EXPECT_EQ(albums.IdOperands.GetGuid(0), trips->AlbumId());
    EXPECT_EQ(albums.IdOperands.GetGuid(1), family->AlbumId());
    EXPECT_EQ(dialog->Row(0).LblLink->text().contains("Multiple values"), true);
    EXPECT_EQ(dialog->Row(1).CbField->currentText(), "Rating");
    EXPECT_EQ(dialog->Row(1).Rating->Rating(), 3);
    EXPECT_TRUE(testsupport::clickOn(dialog->BtnOk));
    EXPECT_EQ(filter.CriteriaCount(), 2);
}

} // namespace

namespace {

// The date button and the keywords link go through their dialogs and refresh the row by timer.
TEST_F(PicFilterPropertiesTest, DateAndKeywordDialogsFillTheRow) {
    TPicFilter filter;
    filter.AddCriteria(fdcEstimatedDate, fdoIsLessThan, QString(), "Picture date", fdgDate);
    filter.AddCriteria(fdcKeyword, fdoIs, "snow", "Keywords", fdgKeywords);
    auto dialog = Open(&filter);
    // Fills in just a year; the dialog has to complete it to 1 January 2020 before it's stored and
    // shown.
    dialog->EditDate = [](QLineEdit* edit) {
        edit->setText("2020");
        return true;
    };
    QStringList offered;
    dialog->SelectKeywords = [&](QStringList& keywords) {
        offered = keywords;
        keywords = {"snow", "boats"};
        return true;
    };
    // The handler changes the working copy and leaves the row's refresh to the timer, whose
    // handler follows directly.
    dialog->OnClickDate(0, false);
    dialog->TimerUpdTimer();
    EXPECT_EQ(dialog->WorkingCopy().GetCriteria(0)->Operands,
              QStringList{FormatDateForEdit(EncodeDate(2020, 1, 1))});
    EXPECT_EQ(dialog->Row(0).Edit1->text(), FormatDateForEdit(EncodeDate(2020, 1, 1)));
    dialog->OnClickKeywords(1);
    dialog->TimerUpdTimer();
    EXPECT_EQ(offered, QStringList{"snow"});
    // The chosen keywords are joined with a comma into a single operand, not stored as one operand
    // for each keyword.
    EXPECT_EQ(dialog->WorkingCopy().GetCriteria(1)->Operands, QStringList{"snow,boats"});
    EXPECT_TRUE(testsupport::clickOn(dialog->BtnCancel));
    // The single "" is what AddCriteria stored for the empty text at the start; neither the date
    // nor the keywords chosen above have reached the filter.
    EXPECT_EQ(filter.GetCriteria(0)->Operands, QStringList{""}) << "Cancel writes nothing";
}

} // namespace
