// The album dialog: the name rules, what it shows and writes, and its entry functions.
#include "dialogs/albums/AlbumEditor.h"

#include "DialogFixtures.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/errors/CvException.h"
#include "common/PersonClick.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace dialogfixtures;

namespace {

// Gives every test two user albums, so that a name can clash with an album other than the one
// being edited. The members are built before the constructor body runs, so the library is ready
// when the albums are added. The boxes are declared after the library and therefore go first,
// which resets the prompter while the library still exists.
class AlbumEditorTest : public ::testing::Test {
protected:
    AlbumEditorTest() {
        Trips = Lib.AddAlbum("Trips");
        Hiking = Lib.AddAlbum("Hiking");
    }
    AlbumLibrary Lib;
    ScriptedBoxes Boxes;
    TCvAlbum* Trips;
    TCvAlbum* Hiking;
};

// Starts with the caption, since ScriptedBoxes records each box as caption, colon and text.
const QString kSpecial = "Error: Album and group names can not have special characters.\n"
                         "The special characters include: \\/:*?\"<>|";

} // namespace

// Types each name into a fresh dialog, clicks OK and checks either the stored name or the box that
// refused it. An empty Box marks a row that must be accepted.
TEST_F(AlbumEditorTest, NameRules) {
    struct TCase {
        const char* What;
        bool Existing; // edit Trips, else add a new album
        QString Typed;
        QString Box; // empty: accepted
        QString Stored;
    };
    // Uniqueness ignores case but leaves out the album being edited: "hIKING" is refused for a new
    // album because of Hiking, while Trips may become "TRIPS". Stored shows the name after
    // trimming, so "  Journeys  " is kept as "Journeys".
    const TCase cases[] = {
        {"blanks only", false, "   ", "Error: A name must be supplied for this album", {}},
        {"forbidden character", false, "Sea:side", kSpecial, {}},
        {"slash", true, "Trips/2024", kSpecial, {}},
        {"another album in other case",
         false,
         "hIKING",
         "Error: Album names must be unique.  Please enter another "
         "album name that is not already used.",
         {}},
        {"renamed to another album's name",
         true,
         "HIKING",
         "Error: Album names must be unique.  Please enter "
         "another album name that is not already used.",
         {}},
        {"keeps its own name", true, "Trips", {}, "Trips"},
        {"own name in other case", true, "TRIPS", {}, "TRIPS"},
        {"trimmed", true, "  Journeys  ", {}, "Journeys"},
        {"new and unique", false, "Seaside", {}, "Seaside"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Boxes.Shown.clear();
        const int before = Lib.Albums().GetCount();
        // A null album makes the dialog add a new one; otherwise it edits the given one.
        TFormAlbumProperties dialog(Lib.Library, c.Existing ? Trips : nullptr, false);
        dialog.show();
        dialog.EditAlbumName->setText(c.Typed);
        EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
        if (c.Box.isEmpty()) {
            EXPECT_TRUE(Boxes.Shown.isEmpty()) << Boxes.Shown.join('|').toStdString();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            ASSERT_NE(dialog.Album(), nullptr);
            EXPECT_EQ(dialog.Album()->album_name, c.Stored);
            // The name is kept twice, on the album and on its root group, and OK has to change
            // both.
            EXPECT_EQ(dialog.Album()->GetAllGroup()->Name, c.Stored);
            // Editing leaves the number of albums as it was, adding raises it by one.
            EXPECT_EQ(Lib.Albums().GetCount(), before + (c.Existing ? 0 : 1));
            // The rows share one library, so an accepted row is undone: Trips gets both its names
            // back and a new album is removed. Otherwise a later row would meet "Journeys" or a
            // leftover "Seaside", and its result would depend on the order of the rows.
            if (c.Existing) {
                Trips->SetName("Trips");
                Trips->GetAllGroup()->Name = "Trips";
            } else {
                Lib.Albums().RemoveAlbum(Lib.Albums().IndexOf(dialog.Album()));
            }
        } else {
            // A refusal shows exactly one box, keeps the dialog open for another try and leaves
            // the library untouched.
            EXPECT_EQ(Boxes.Shown, QStringList{c.Box});
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(Lib.Albums().GetCount(), before);
            EXPECT_EQ(Trips->album_name, "Trips");
        }
        // Closes a dialog that was refused. It also overwrites the result of an accepted one,
        // which is why the result is checked before this.
        dialog.reject();
    }
}

TEST_F(AlbumEditorTest, ShowsTheAlbumAndWritesEveryFieldOnOk) {
    // The automatic keywords and the audio file belong to the root group; the description,
    // sorting, modes and date are set on the album itself.
    TCvGroup* all = Trips->GetAllGroup();
    all->AutoKeys = "travel";
    all->Show.Audio = "/music/old.mp3";
    Trips->SetDescr("Summer trips");
    Trips->SetSortOrder(atRating);
    Trips->SetSortAscending(false);
    Trips->SetSyncMode(2);
    // Together with the checks below this shows the publish modes: 2 appears as ticked with
    // Private, unticking the box writes 0, and a new album with Public chosen gets 1.
    Trips->SetWebMode(2);
    // Stored as UTC and shown as local time again, so 14:30 must come back as 2:30 PM in any time
    // zone.
    Trips->mod_dt = LocalToUtcDateTime(EncodeDate(2024, 3, 5) + EncodeTime(14, 30, 0));
    TFormAlbumProperties dialog(Lib.Library, Trips, false);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Album Properties");
    EXPECT_EQ(dialog.EditAlbumName->text(), "Trips");
    EXPECT_EQ(dialog.MemoDescr->toPlainText(), "Summer trips");
    EXPECT_EQ(dialog.EditAutoKeywords->text(), "travel");
    EXPECT_EQ(dialog.CbSortBy->currentText(), "Rating");
    EXPECT_FALSE(dialog.ChkAscending->isChecked());
    EXPECT_EQ(dialog.CbAlbumType->currentText(), "Web Only (Do not remove from web)");
    EXPECT_EQ(dialog.EditAudio->text(), "/music/old.mp3");
    EXPECT_TRUE(dialog.ChkAutoPublish->isChecked() && dialog.RbPrivate->isChecked());
    EXPECT_FALSE(dialog.RbPublic->isChecked());
    EXPECT_EQ(dialog.LblLastModified->text(), "Last modified on: 3/5/2024 2:30 PM");

    // The audio comes from the file dialog with the two audio filters.
    QString filterAsked;
    // Stands in for the file dialog, which would wait for a user. It keeps the filter it was asked
    // with and returns a fixed path, which must reach the root group on OK.
    dialog.SelectAudioFile = [&](const QString& filter) {
        filterAsked = filter;
        return QStringLiteral("/music/new.wma");
    };
    EXPECT_TRUE(testsupport::clickOn(dialog.BtnSelectAudio));
    EXPECT_EQ(filterAsked, "MP3 Files (*.mp3);;Windows Audio Files (*.wma)");
    // Not publishing: neither choice is usable; ticking again chooses Public once none is chosen.
    EXPECT_TRUE(testsupport::clickOn(dialog.ChkAutoPublish));
    // The check fails if even one of the two buttons is still enabled.
    EXPECT_FALSE(dialog.RbPublic->isEnabled() || dialog.RbPrivate->isEnabled());
    dialog.CbSortBy->setCurrentText("Sequence (Manual)");
    dialog.CbAlbumType->setCurrentIndex(1);
    dialog.EditAutoKeywords->setText("travel, summer");
    EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Trips->sort_order, atUserSeq);
    EXPECT_EQ(Trips->sync_mode, 1);
    EXPECT_EQ(Trips->auto_publish_mode, 0);
    EXPECT_EQ(all->AutoKeys, "travel, summer");
    EXPECT_EQ(all->Show.Audio, "/music/new.wma");
    // OK stamps the album with a new date. The old one was 5 March 2024, so anything after the
    // start of 6 March proves the change without comparing against the exact clock.
    EXPECT_GT(Trips->mod_dt, LocalToUtcDateTime(EncodeDate(2024, 3, 6)));
}

TEST_F(AlbumEditorTest, NewAlbumStartsWithItsDefaultsAndViewOnlyChangesNothing) {
    // Without an album the dialog shows the defaults of a new one, and the library is not asked to
    // keep it, since the dialog is rejected. The second dialog opens an existing album with the
    // last argument true, which only lets it be viewed.
    TFormAlbumProperties added(Lib.Library, nullptr, false);
    added.show();
    EXPECT_EQ(added.windowTitle(), "Add New Album");
    EXPECT_EQ(added.CbSortBy->currentText(), "Picture Date");
    EXPECT_TRUE(added.ChkAscending->isChecked());
    EXPECT_EQ(added.CbAlbumType->currentText(), "Auto (Web & PC)");
    EXPECT_TRUE(added.ChkAutoPublish->isChecked() && added.RbPublic->isChecked());
    EXPECT_TRUE(added.LblLastModified->text().isEmpty());
    added.reject();

    TFormAlbumProperties viewed(Lib.Library, Trips, true);
    viewed.show();
    EXPECT_TRUE(viewed.EditAlbumName->isReadOnly() && viewed.MemoDescr->isReadOnly() &&
                viewed.EditAutoKeywords->isReadOnly());
    // The element type is spelled out because the controls are of different classes, from which
    // the compiler could not deduce a common pointer type.
    for (QWidget* control : std::initializer_list<QWidget*>{
             viewed.BtnOk, viewed.CbSortBy, viewed.CbAlbumType, viewed.ChkAutoPublish, viewed.RbPublic,
             viewed.BtnSelectAudio, viewed.BtnClearAudio, viewed.ChkAscending}) {
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    }
    // With OK disabled, the Enter key has to go to Cancel.
    EXPECT_TRUE(viewed.BtnCancel->isDefault());
}

TEST_F(AlbumEditorTest, EntryFunctionsAddUnderTheAlbumsNodeAndCancelAddsNothing) {
    // The action is queued before the call, because PromptForNewAlbum does not return until its
    // dialog closes. The zero timer fires inside the dialog's own event loop. The two calls below
    // are prepared in the same way.
    WhenShown<TFormAlbumProperties>(
        [](TFormAlbumProperties& dialog) { EXPECT_TRUE(testsupport::clickOn(dialog.BtnCancel)); });
    EXPECT_EQ(PromptForNewAlbum(&Lib.Library), nullptr);
    EXPECT_EQ(Lib.AlbumNames(), (QStringList{"Trips", "Hiking"}));

    WhenShown<TFormAlbumProperties>([](TFormAlbumProperties& dialog) {
        dialog.EditAlbumName->setText("Seaside");
        EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
    });
    TCvAlbum* added = PromptForNewAlbum(&Lib.Library);
    ASSERT_NE(added, nullptr);
    // AlbumNames leaves out the system albums, so only the user albums count, and the new one
    // comes last.
    EXPECT_EQ(Lib.AlbumNames(), (QStringList{"Trips", "Hiking", "Seaside"}));
    EXPECT_EQ(added->parent_node_id, Lib.Albums().GetAllAlbumsNodeId());
    EXPECT_EQ(added->auto_publish_mode, 1);

    WhenShown<TFormAlbumProperties>([](TFormAlbumProperties& dialog) {
        dialog.MemoDescr->setPlainText("By the sea");
        EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
    });
    EXPECT_TRUE(EditAlbumProperties(&Lib.Library, added, false));
    EXPECT_EQ(added->descr, "By the sea");

    // Runs a call and returns the text of what it throws. If nothing is thrown the text is empty,
    // so a missing exception fails the comparison. No action is queued for these calls: they must
    // throw before a dialog opens.
    const auto message = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& e) {
            return ExceptionMessage(e);
        }
        return QString();
    };
    EXPECT_EQ(message([] { PromptForNewAlbum(nullptr); }), "PromptForNewAlbum: Ndx=nil");
    EXPECT_EQ(message([&] { EditAlbumProperties(&Lib.Library, nullptr, false); }),
              "EditAlbumProperties: Album=nil");
}
