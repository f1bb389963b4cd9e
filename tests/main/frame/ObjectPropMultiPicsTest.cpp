// The multi-picture pane on a library built here: what "Apply" writes for each ticked property,
// its input checks, where the map starts, and the file date read with the time-zone rules of
// its own day.
#include "main/frame/ObjectPropMultiPics.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "LibraryFixtures.h"
#include "admin/AmPrefs.h"
#include "common/PackedField.h"
#include "controls/RatingChanger.h"
#include "main/ScrolledClick.h"
#include "main/albumview/AlbumView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh library in its own temporary folder, an album view on it and the pane
// under test. The pane's callbacks are lambdas that record messages and refreshes or return
// prepared answers, so no dialog opens and a test can read afterwards what the pane asked for.
class ObjectPropMultiPicsTest : public ::testing::Test {
protected:
    // The order matters: the view works on the opened library, and both the pane's callbacks and
    // the album made at the end go through the view.
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path());
        fixtures::OpenLibraryIn(Dir.path());
        View = std::make_unique<TFormAlbumView>();
        View->IsWatchDirAvail = [] { return true; };
        View->ShowMessage = [this](const QString& text, const QString& title, bool) {
            Messages << title + ": " + text;
        };
        PicSettings->psAutoUpdateMetadata = false;
        // The publishing case below expects these two values back: web_reduce 3 and
        // web_compression 80 for a picture that becomes public.
        AmPrefs->ShrinkType = 3;
        AmPrefs->WebCompress = 80;
        Pane = std::make_unique<TFormObjectPropMultiPics>();
        Pane->AlbumView = [this] { return View.get(); };
        Pane->ShowError = [this](const QString& text) { Messages << "Error: " + text; };
        Pane->IsLibraryEditable = [] { return true; };
        // Read when the Apply ends: the view's thumbnail worker marks new pictures changed again
        // once the event loop turns after the click.
        Pane->RefreshDisplayedPics = [this] {
            ++Refreshes;
            ModifiedAfterApply = Index().GetModified();
        };
        // Reads the member at the time of the call, so a case can set its own answer in Edit, long
        // after the pane was built.
        Pane->GetAutoAddAlbum = [this] { return AutoAddAnswer; };
        Pane->resize(250, 700);
        Pane->show();
        Album = Index().GetAlbums().Add();
        Album->SetName("Trips");
        Album->AddRootGroup("Trips", gtAll, -1);
    }
    // The pane goes first because its AlbumView callback hands out the raw View pointer, and the
    // view goes before the program state it was built on.
    void TearDown() override {
        Pane.reset();
        View.reset();
        fixtures::TearDownProgramState();
    }

    TCvIndexFile& Index() { return *View->IndexFile(); }

    // Pictures named as given, shown in the pane.
    std::vector<TPict*> Show(const QStringList& names) {
        // The pictures stay in the library from one call to the next, so the tables below use
        // different file names in each row, such as clip.mp4 and clip2.mp4.
        std::vector<TPict*> picts;
        for (const QString& name : names) {
            picts.push_back(&fixtures::AddPicture(Index(), Dir.path() + "/w/" + name, true));
        }
        Pane->ShowPics(picts, &Index(), true);
        return picts;
    }

    // A click toggles a check box, so the box must be unticked beforehand; otherwise it would end
    // up off and the second check would fail. A radio button stays on when clicked again.
    void Tick(QAbstractButton* button) {
        EXPECT_TRUE(testsupport::clickScrolledTo(button));
        EXPECT_TRUE(button->isChecked()) << button->text().toStdString();
    }

    QTemporaryDir Dir;
    TPictureModule Module;
    std::unique_ptr<TFormAlbumView> View;
    std::unique_ptr<TFormObjectPropMultiPics> Pane;
    TCvAlbum* Album = nullptr;
    // What the pane gets when it asks for an album; null stands for a cancelled dialog.
    TCvAlbum* AutoAddAnswer = nullptr;
    QStringList Messages;
    int Refreshes = 0;
    bool ModifiedAfterApply = true;
};

// Every row runs through the loop at the end in the same way: Show adds the files, Prepare sets
// what the pictures hold beforehand, Edit works the pane as a user would, Apply is clicked, and
// Check reads the pictures. The pane is shared by all rows, so a row relies on the previous Apply
// having unticked the boxes.
TEST_F(ObjectPropMultiPicsTest, ApplyWritesEachTickedPropertyAsItsRuleSays) {
    // A date is a count of days with the time as a fraction, so day - 2 below is 8 May 2020, still
    // at 8:30.
    const TDateTime day = EncodeDate(2020, 5, 10) + EncodeTime(8, 30, 0);
    struct Case {
        const char* Name;
        QStringList Files;
        std::function<void(std::vector<TPict*>&)> Prepare;
        std::function<void(TFormObjectPropMultiPics&)> Edit;
        std::function<void(const std::vector<TPict*>&)> Check;
    } cases[] = {
        {"use filenames only where the caption is empty",
         {"harbour.jpg", "a.b.jpg", "kept.jpg"},
         [](auto& p) { p[2]->SetCaption("Sunset"); },
         [this](auto& pane) {
             // Both caption boxes are ticked and a text is typed, to show that the file names win:
             // the memo is disabled and its text reaches no picture.
             Tick(pane.cbChangeCaption);
             pane.MemoCaption->setPlainText("ignored");
             Tick(pane.cbUseFilenames);
             EXPECT_FALSE(pane.MemoCaption->isEnabled());
         },
         [](const auto& p) {
             EXPECT_EQ(p[0]->caption, "harbour");
             // Only the last extension is cut off, so a.b.jpg gives a.b and not a.
             EXPECT_EQ(p[1]->caption, "a.b");
             EXPECT_EQ(p[2]->caption, "Sunset");
         }},
        {"offset two days back, undated stays undated",
         {"dated.jpg", "undated.jpg"},
         [&](auto& p) {
             p[0]->SetPictDate(day);
             // Starts at 2 so that the 0 read back shows that the offset also rewrites the
             // accuracy.
             p[0]->SetDateAccuracy(2);
         },
         [this](auto& pane) {
             Tick(pane.cbChangeDates);
             Tick(pane.rbDateOffset);
             Tick(pane.rbOffsetSub);
             pane.SpinOffsets[2]->setValue(2);
         },
         [&](const auto& p) {
             EXPECT_DOUBLE_EQ(p[0]->Data.pict_date, day - 2);
             EXPECT_EQ(Unpacked(p[0]->Data.date_accuracy), 0);
             // An undated picture holds 0. Taking two days off would give -2, which would then
             // pass for a real date.
             EXPECT_EQ(Unpacked(p[1]->Data.pict_date), 0);
         }},
        {"exact year alone makes every date a year",
         {"one.jpg", "two.jpg"},
         [&](auto& p) { p[0]->SetPictDate(day); },
         [this](auto& pane) {
             // No radio button is clicked although the row before chose the offset, so this also
             // relies on the exact date being in force again by the time Apply is clicked.
             Tick(pane.cbChangeDates);
             pane.EditDate->setText("1999");
         },
         [](const auto& p) {
             for (const TPict* pict : p) {
                 EXPECT_EQ(YearOf(pict->Data.pict_date), 1999);
                 EXPECT_EQ(Unpacked(pict->Data.date_accuracy), 2);
             }
         }},
        {"public with the album dialog cancelled leaves pictures in no album unpublished",
         {"in-album.jpg", "loose.jpg"},
         [this](auto& p) { p[0]->AddToAlbum(Album->AlbumId(), 1); },
         [this](auto& pane) {
             // With the dialog cancelled, the loose picture has no album to go to and keeps
             // published at 0, while the one already in Trips becomes 1.
             AutoAddAnswer = nullptr;
             Tick(pane.cbChangePublished);
             Tick(pane.rbPublic);
         },
         [](const auto& p) {
             EXPECT_EQ(Unpacked(p[0]->Data.published), 1);
             EXPECT_EQ(Unpacked(p[0]->Data.web_reduce), 3);
             EXPECT_EQ(Unpacked(p[0]->Data.web_compression), 80);
             EXPECT_EQ(Unpacked(p[1]->Data.published), 0);
         }},
        {"private with an album chosen puts pictures in no album into it",
         {"loose2.jpg"},
         {},
         [this](auto& pane) {
             AutoAddAnswer = Album;
             Tick(pane.cbChangePublished);
             Tick(pane.rbPrivate);
         },
         [this](const auto& p) {
             EXPECT_EQ(Unpacked(p[0]->Data.published), 2);
             EXPECT_TRUE(p[0]->IsInAlbum(Album->AlbumId()));
         }},
        {"use original file stores quality 0; videos always 0 and 0",
         {"still.jpg", "clip.mp4"},
         [](auto& p) {
             // One old value other than 0 in each picture shows that the 0 read back was written
             // and is not just a default.
             p[0]->SetWebCompression(70);
             p[1]->SetWebReduce(4);
         },
         [this](auto& pane) { Tick(pane.cbChangeCompression); },
         [](const auto& p) {
             EXPECT_EQ(Unpacked(p[0]->Data.web_reduce), 0);
             EXPECT_EQ(Unpacked(p[0]->Data.web_compression), 0);
             EXPECT_EQ(Unpacked(p[1]->Data.web_reduce), 0);
             EXPECT_EQ(Unpacked(p[1]->Data.web_compression), 0);
         }},
        {"resize with a compress choice stores its quality; videos still 0",
         {"big.jpg", "clip2.mp4"},
         {},
         [this](auto& pane) {
             Tick(pane.cbChangeCompression);
             EXPECT_FALSE(pane.cbCompress->isEnabled());
             pane.cbResize->setCurrentIndex(3);
             EXPECT_TRUE(pane.cbCompress->isEnabled());
             pane.cbCompress->setCurrentIndex(4);
         },
         [](const auto& p) {
             EXPECT_EQ(Unpacked(p[0]->Data.web_reduce), 3);
             // The fifth entry of the list, index 4, stands for quality 75; the video gets 0 and 0
             // in spite of the same choices.
             EXPECT_EQ(Unpacked(p[0]->Data.web_compression), 75);
             EXPECT_EQ(Unpacked(p[1]->Data.web_reduce), 0);
             EXPECT_EQ(Unpacked(p[1]->Data.web_compression), 0);
         }},
        {"keywords added, removed, replaced",
         {"k1.jpg", "k2.jpg"},
         [](auto& p) {
             // Alps and Sea are not in the new list and must vanish, while Snow is in both and
             // must not appear twice. The stored keywords come back joined by bare commas.
             p[0]->AssignKeywordsFromString("Snow, Alps");
             p[1]->AssignKeywordsFromString("Sea");
         },
         [this](auto& pane) {
             Tick(pane.cbChangeKeywords);
             Tick(pane.rbKeywordReplace);
             pane.MemoKeywords->setPlainText("Family, Snow");
         },
         [](const auto& p) {
             for (const TPict* pict : p) {
                 EXPECT_EQ(pict->KeywordsAsString(), "Family,Snow");
             }
         }},
        {"rating, author, comment, copyright and location",
         {"r1.jpg", "r2.jpg"},
         {},
         [this](auto& pane) {
             for (QCheckBox* box : {pane.cbChangeRating, pane.cbChangeAuthor, pane.cbChangeComment,
                                    pane.cbChangeCopyright, pane.cbChangeGps}) {
                 Tick(box);
             }
             pane.RatingStars->SetRating(4);
             pane.EditAuthor->setText("Ann");
             pane.MemoComment->setPlainText("Windy");
             pane.EditCopyright->setText("(c) Ann");
             pane.GetGPSLocation = [](TMapPosition& position, const QString&) {
                 position = {46.5, 8.1, 12};
                 return true;
             };
             pane.LblSelectLocationClick();
         },
         [](const auto& p) {
             for (const TPict* pict : p) {
                 EXPECT_EQ(pict->GetRating(), 4);
                 EXPECT_EQ(pict->author, "Ann");
                 EXPECT_EQ(pict->comment, "Windy");
                 EXPECT_EQ(pict->copyright, "(c) Ann");
                 EXPECT_EQ(pict->gps_latitude, 46.5);
                 EXPECT_EQ(pict->gps_longitude, 8.1);
                 EXPECT_EQ(pict->gps_zoom, 12);
             }
         }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TPict*> picts = Show(c.Files);
        if (c.Prepare) {
            c.Prepare(picts);
        }
        c.Edit(*Pane);
        ASSERT_TRUE(Pane->BtnApply->isEnabled());
        // The counter runs on over the rows, so the check below compares with the value just
        // before the click and expects exactly one more.
        const int refreshes = Refreshes;
        // Preset to true so that the later check for false passes only if the refresh callback ran
        // and found the library saved.
        ModifiedAfterApply = true;
        EXPECT_TRUE(testsupport::clickScrolledTo(Pane->BtnApply));
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join("|").toStdString();
        c.Check(picts);
        // Saved, every box unticked, "Apply" and "Reset" disabled, the view refreshed.
        EXPECT_FALSE(ModifiedAfterApply);
        for (QCheckBox* box : Pane->findChildren<QCheckBox*>()) {
            EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
        }
        EXPECT_FALSE(Pane->BtnApply->isEnabled());
        EXPECT_FALSE(Pane->BtnReset->isEnabled());
        EXPECT_EQ(Refreshes, refreshes + 1);
        Messages.clear();
    }
}

TEST_F(ObjectPropMultiPicsTest, ApplyRefusesWhatItCannotWriteAndChangesNothing) {
    struct Case {
        const char* Name;
        std::function<void(TFormObjectPropMultiPics&)> Edit;
        QString Message;
        // Gives the editor at fault, whose whole text must come back selected so that typing
        // replaces it. Null where no editor is at fault, as for the location.
        QLineEdit* (*Focused)(TFormObjectPropMultiPics&);
    } cases[] = {
        {"location never chosen", [this](auto& pane) { Tick(pane.cbChangeGps); },
         "You must choose the GPS location to assign to the images.", nullptr},
        {"bad date",
         [this](auto& pane) {
             Tick(pane.cbChangeDates);
             pane.EditDate->setText("31/31/1999x");
         },
         "Incorrect date format.\r\nValid formats include: mm/dd/yyyy, mm/yyyy and yyyy",
         [](auto& pane) { return pane.EditDate; }},
        {"bad time",
         [this](auto& pane) {
             Tick(pane.cbChangeDates);
             // A valid date has to be there first, otherwise the refusal could be about the date
             // and not the time.
             pane.EditDate->setText("1999");
             pane.EditTime->setText("25 o'clock");
         },
         "Incorrect time format.", [](auto& pane) { return pane.EditTime; }},
        {"time without date",
         [this](auto& pane) {
             Tick(pane.cbChangeDates);
             Tick(pane.rbDateFile);
             pane.EditTime->setText("10:15");
         },
         "You can not specify a time without a date.", [](auto& pane) { return pane.EditTime; }},
    };
    std::vector<TPict*> picts = Show({"a.jpg", "b.jpg"});
    picts[0]->SetPictDate(EncodeDate(2001, 2, 3));
    Pane->show();
    for (Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A refused Apply leaves the boxes ticked, so they must be cleared before the next row
        // clicks them; a second click would untick them.
        Pane->ResetSettings();
        Messages.clear();
        const int refreshes = Refreshes;
        c.Edit(*Pane);
        EXPECT_TRUE(testsupport::clickScrolledTo(Pane->BtnApply));
        EXPECT_EQ(Messages, QStringList("Error: " + c.Message));
        EXPECT_EQ(Refreshes, refreshes);
        EXPECT_EQ(Unpacked(picts[0]->Data.pict_date), EncodeDate(2001, 2, 3));
        // The settings stay for the user to mend.
        EXPECT_TRUE(Pane->BtnApply->isEnabled());
        if (c.Focused) {
            EXPECT_EQ(c.Focused(*Pane)->selectedText(), c.Focused(*Pane)->text());
        }
    }
}

TEST_F(ObjectPropMultiPicsTest, TheMapStartsWhereAllPicturesAreOrAtTheLastMapPosition) {
    struct Case {
        const char* Name;
        std::vector<TMapPosition> Places; // zero: no location
        // Where the map should open. In the first row the picture without a location is skipped,
        // and the two others count as one place although their zooms are 12 and 9; the first one's
        // zoom is used. The last two rows fall back to 38, -97 at zoom 3.
        TMapPosition Start;
    } cases[] = {
        {"one place", {{46.5, 8.1, 12}, {0, 0, 0}, {46.5, 8.1, 9}}, {46.5, 8.1, 12}},
        {"two places", {{46.5, 8.1, 12}, {47, 8.1, 12}}, {38, -97, 3}},
        {"no place", {{0, 0, 0}, {0, 0, 0}}, {38, -97, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList names;
        for (size_t i = 0; i < c.Places.size(); ++i) {
            names << QString("%1-%2.jpg").arg(&c - cases).arg(i);
        }
        std::vector<TPict*> picts = Show(names);
        for (size_t i = 0; i < picts.size(); ++i) {
            // Set after the pictures are shown, so the pane must look at them when the link is
            // clicked.
            picts[i]->gps_latitude = c.Places[i].Latitude;
            picts[i]->gps_longitude = c.Places[i].Longitude;
            picts[i]->gps_zoom = c.Places[i].Zoom;
        }
        TMapPosition started;
        QString prompt;
        Pane->GetGPSLocation = [&](TMapPosition& position, const QString& text) {
            started = position;
            prompt = text;
            // False means the map was cancelled, so the start is recorded here but LocationChosen
            // stays false.
            return false;
        };
        EXPECT_TRUE(testsupport::clickScrolledTo(Pane->cbChangeGps));
        ASSERT_TRUE(Pane->LblSelectLocation->isEnabled());
        Pane->LblSelectLocationClick();
        EXPECT_EQ(started, c.Start);
        EXPECT_EQ(prompt, "Select the location to assign to the images.");
        EXPECT_FALSE(Pane->LocationChosen());
        Pane->ResetSettings();
    }
    // Once chosen the map starts from the choice, and the link says so; a new current pane forgets it.
    EXPECT_TRUE(testsupport::clickScrolledTo(Pane->cbChangeGps));
    Pane->GetGPSLocation = [](TMapPosition& position, const QString&) {
        position = {10, 20, 7};
        return true;
    };
    Pane->LblSelectLocationClick();
    EXPECT_TRUE(Pane->LblSelectLocation->text().contains("Change location"));
    TMapPosition started;
    Pane->GetGPSLocation = [&](TMapPosition& position, const QString&) {
        started = position;
        return false;
    };
    Pane->LblSelectLocationClick();
    EXPECT_EQ(started, (TMapPosition{10, 20, 7}));
    // The last argument is the only difference between the two calls: false keeps the choice, true
    // drops it.
    Pane->ShowPics(Pane->Pictures(), &Index(), false);
    EXPECT_TRUE(Pane->LocationChosen());
    Pane->ShowPics(Pane->Pictures(), &Index(), true);
    EXPECT_FALSE(Pane->LocationChosen());
    EXPECT_TRUE(Pane->LblSelectLocation->text().contains("Select location"));
}

// The date of a summer file read in winter (or the other way round) keeps its own offset.
TEST_F(ObjectPropMultiPicsTest, FileDateTakesTheTimeZoneRulesOfItsOwnDay) {
    // Null when TZ was not set, which the last lines need to tell unset from empty and so put back
    // exactly what was there; the variable holds for the whole test process.
    const QByteArray formerTz = qgetenv("TZ");
    // Berlin is one hour ahead of UTC in winter and two in summer, so 10:00 as stored becomes
    // 12:00 in July and 11:00 in January. The tzset call makes the C library read the new value.
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    std::vector<TPict*> picts = Show({"summer.jpg", "winter.jpg"});
    picts[0]->Data.filedate = EncodeDate(2021, 7, 10) + EncodeTime(10, 0, 0);
    picts[1]->Data.filedate = EncodeDate(2021, 1, 10) + EncodeTime(10, 0, 0);
    Tick(Pane->cbChangeDates);
    Tick(Pane->rbDateFile);
    EXPECT_TRUE(testsupport::clickScrolledTo(Pane->BtnApply));
    EXPECT_DOUBLE_EQ(picts[0]->Data.pict_date, EncodeDate(2021, 7, 10) + EncodeTime(12, 0, 0));
    EXPECT_DOUBLE_EQ(picts[1]->Data.pict_date, EncodeDate(2021, 1, 10) + EncodeTime(11, 0, 0));
    formerTz.isNull() ? qunsetenv("TZ") : qputenv("TZ", formerTz);
    ::tzset();
}

TEST_F(ObjectPropMultiPicsTest, OnlyPicturesWithAnExportedFieldAreQueuedForTheirFiles) {
    std::vector<TPict*> picts = Show({"one.jpg", "two.jpg"});
    // With caption export off, a new caption concerns only the library and no picture is returned.
    // The location added next is enough to return both.
    PicSettings->psExportCaptions = false;
    Tick(Pane->cbChangeCaption);
    Pane->MemoCaption->setPlainText("Quiet");
    EXPECT_TRUE(Pane->ApplyChanges().empty());
    Tick(Pane->cbChangeGps);
    Pane->GetGPSLocation = [](TMapPosition& position, const QString&) { return true; };
    Pane->LblSelectLocationClick();
    EXPECT_EQ(Pane->ApplyChanges(), picts);
    PicSettings->psExportCaptions = true;
}

TEST_F(ObjectPropMultiPicsTest, EditorsFollowTheirBoxesAndSettingsOutliveASelectionChange) {
    std::vector<TPict*> picts = Show({"one.jpg", "two.jpg"});
    EXPECT_EQ(Pane->LblHeader->text(), "2 pictures selected.");
    EXPECT_FALSE(Pane->MemoComment->isEnabled());
    EXPECT_FALSE(Pane->BtnApply->isEnabled());
    Tick(Pane->cbChangeComment);
    EXPECT_TRUE(Pane->MemoComment->isEnabled());
    Pane->MemoComment->setPlainText("Kept");
    // The windows of other parts of the program are not there: their links stay disabled.
    Tick(Pane->cbChangeKeywords);
    EXPECT_FALSE(Pane->LblSelectKeywords->isEnabled());
    Pane->SelectKeywords = [](QString& keywords) {
        EXPECT_EQ(keywords, "Snow");
        keywords = "Snow, Sea";
        return true;
    };
    Pane->SetupEnabled();
    Pane->MemoKeywords->setPlainText("Snow");
    // The callback gets the text of the memo, and what it leaves in its argument goes back into
    // the memo.
    Pane->LblSelectKeywordsClick();
    EXPECT_EQ(Pane->MemoKeywords->toPlainText(), "Snow, Sea");
    // Only the chosen kind's date panel shows.
    Tick(Pane->cbChangeDates);
    Tick(Pane->rbDateOffset);
    EXPECT_FALSE(Pane->PanelOffset->isHidden());
    EXPECT_TRUE(Pane->PanelExact->isHidden());

    // Lets go of the pictures without writing the ticked settings: the first picture's comment is
    // still empty further down, although the box and its text are carried over to the next
    // selection.
    Pane->ApplyPendingEdits();
    EXPECT_TRUE(Pane->Pictures().empty());
    Show({"three.jpg", "four.jpg", "five.jpg"});
    EXPECT_EQ(Pane->LblHeader->text(), "3 pictures selected.");
    EXPECT_TRUE(Pane->cbChangeComment->isChecked());
    EXPECT_EQ(Pane->MemoComment->toPlainText(), "Kept");
    EXPECT_EQ(picts[0]->comment, "");

    // A library that cannot be changed offers nothing to tick.
    Pane->IsLibraryEditable = [] { return false; };
    // Has to be called by hand, since nothing tells the pane that the callback's answer has
    // changed.
    Pane->SetupEnabled();
    EXPECT_FALSE(Pane->cbChangeComment->isEnabled());
    EXPECT_FALSE(Pane->BtnApply->isEnabled());
}

} // namespace
