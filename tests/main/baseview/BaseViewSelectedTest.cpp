// The operations on a view's selected pictures, run on the album view over a library of real
// picture files built here: rating, publishing, albums and groups, deleting, turning files, and
// starting the viewer or the media player.
#include "main/baseview/BaseView.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "LibraryFixtures.h"
#include "ScriptedPrompter.h"
#include "common/PackedField.h"
#include "common/TestSupport.h"
#include "controls/grid/ThumbView.h"
#include "imaging/PictThumbnailBuild.h"
#include "main/albumview/AlbumView.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>

namespace {

// Builds a complete album view over a fresh library for each test. SetUp prepares the program
// state, opens the library and only then creates the view, which works on that library; TearDown
// goes the other way. Tests replace single callbacks in Panes, Windows and FileOps to record calls
// or force a failure, while the rest of the view runs as usual.
class BaseViewSelectedTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path());
        fixtures::OpenLibraryIn(Dir.path());
        View = std::make_unique<TFormAlbumView>();
        // The view asks these two callbacks for the state of the watch folders and of the library,
        // so the tests run with both set to allow changes.
        View->IsWatchDirAvail = [] { return true; };
        View->IsReadOnly = [] { return false; };
        View->resize(1000, 700);
        View->Initialize();
        Watch = fixtures::AddWatchFolder(Index(), "P1", Dir.path() + "/pics");
        Watch->AddToDb(*LibraryDb->NdxDb);
        // The view gets the address of the fixture's own prompter, so a test can set its answers
        // and read what was shown without any dialog opening.
        View->Prompter = [this] { return &Prompter; };
        // The album view's own boxes (a backup that failed) reach the same script.
        View->ShowMessage = [this](const QString& text, const QString& title, bool error) {
            Prompter.ShowMessage(title, text, error, false);
        };
    }
    void TearDown() override {
        // The view has to go before the program state it was built on is torn down.
        View.reset();
        fixtures::TearDownProgramState();
    }

    TCvIndexFile& Index() { return *View->IndexFile(); }
    QString Path(const QString& name) const { return Watch->FPath + name; }

    // A picture of the library whose file is a JPEG with a thumbnail built, shown in the grid.
    TPict& AddPicture(const QString& name, const QImage& image = {}) {
        const QString file = Path(name);
        if (image.isNull()) {
            fixtures::WriteJpeg(file);
        } else {
            // The save is checked here because a missing file would otherwise surface only later,
            // as a puzzling failure in the test itself.
            EXPECT_TRUE(image.save(file, "JPEG", 95));
        }
        TPict* pict = Index().AddNewPic(TPict::CreateWithInit(file), false);
        BuildThumbnail(*pict, 160, 160);
        pict->FOnline = true;
        Index().FixAllPicDirIds();
        // Selecting a node and refreshing put the new picture among the displayed ones, which the
        // selection and the viewer work from. Adding it to the library alone would not show it in
        // the grid.
        View->SelectNodeByPath("Dates");
        View->RefreshDisplayedPics();
        return *pict;
    }
    void Select(const std::vector<TPict*>& picts) {
        // The old selection is dropped first, so the selection is just the given pictures; an
        // empty list leaves none selected.
        View->UnselectAll();
        for (TPict* pict : picts) {
            View->AddToSelectedList(pict);
        }
    }

    // Declared first and so destroyed last: the files stay on disk until the other members are
    // gone.
    QTemporaryDir Dir;
    TPictureModule Module;
    std::unique_ptr<TFormAlbumView> View;
    TPicDir* Watch = nullptr;
    // By declaration order this is destroyed before View, whose callbacks point to it. That does
    // no harm because TearDown has already reset View.
    ScriptedPrompter Prompter;
};

// A grey picture whose halves differ, so that a turn shows.
QImage Pattern() {
    // Both sides are multiples of 16 and the patches below start and end on multiples of 8. A JPEG
    // can be turned without loss only in whole blocks, so no edge has to be trimmed or encoded
    // again.
    QImage image(64, 48, QImage::Format_Grayscale8);
    image.fill(40);
    QPainter painter(&image);
    // The two patches differ in size, place and grey, so a quarter turn, a half turn and a mirror
    // image each look different from the original.
    painter.fillRect(0, 0, 32, 16, QColor(220, 220, 220));
    painter.fillRect(40, 24, 16, 24, QColor(130, 130, 130));
    return image;
}

int LargestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        // Two grey values differ by at most 255, so 256 marks a size mismatch that no pixel
        // comparison can produce.
        return 256;
    }
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            // One pixel that is off decides the result. An average would hide a small damaged
            // area.
            largest = std::max(
                largest, std::abs(x.pixelColor(column, row).value() - y.pixelColor(column, row).value()));
        }
    }
    return largest;
}

} // namespace

// ---- The panes beside the grid -------------------------------------------------------------------

TEST_F(BaseViewSelectedTest, PanesFollowTheSelection) {
    TPict& a = AddPicture("a.jpg");
    TPict& b = AddPicture("b.jpg");
    QStringList calls;
    bool paneShown = false;
    View->Panes.PictureVisible = [&] { return paneShown; };
    View->Panes.ApplyFinalChanges = [&] { calls << "apply"; };
    View->Panes.ClearPicture = [&] { calls << "forget"; };
    View->Panes.ShowPicture = [&](TPict* pict, TCvIndexFile* library) {
        // The suffix appears only if the view passes some other library than its own, which then
        // breaks the comparison with the expected calls.
        calls << "picture " + ExtractFileName(pict->FileName()) + (library == &Index() ? "" : " elsewhere");
    };
    View->Panes.ShowMultiple = [&](const std::vector<TPict*>& picts, TCvIndexFile*) {
        calls << QString("several %1").arg(picts.size());
    };
    // The message may run over several lines; only the first is compared.
    View->Panes.ShowNone = [&](const QString& message) { calls << message.section("\r\n", 0, 0); };
    struct Case {
        std::vector<TPict*> Selected;
        bool PaneShown;
        QStringList Calls;
    };
    // A visible pane applies its pending changes before anything else, a hidden one just forgets
    // its picture. In the last case the pane does both, since several pictures replace the one it
    // was showing.
    const std::vector<Case> cases = {
        {{}, false, {"forget", "No pictures selected."}},
        {{&a}, false, {"forget", "picture a.jpg"}},
        {{&a}, true, {"apply", "picture a.jpg"}},
        {{&a, &b}, true, {"apply", "forget", "several 2"}},
    };
    for (const Case& c : cases) {
        Select(c.Selected);
        paneShown = c.PaneShown;
        // Selecting may already have called the panes, so the record is emptied just before the
        // call under test.
        calls.clear();
        View->OnSelectionChange(nullptr);
        EXPECT_EQ(calls, c.Calls) << c.Selected.size() << (c.PaneShown ? " with the pane shown" : "");
    }
    // A sub-album tile: the pane forgets its picture and says so.
    TSubObj tile(&a, nullptr);
    calls.clear();
    View->OnGridSelectionChange(&tile);
    EXPECT_EQ(calls, (QStringList{"forget", "Sub-album selected."}));
}

// ---- Rating and publishing ----------------------------------------------------------------------

TEST_F(BaseViewSelectedTest, RatingGoesToThePaneWhenItIsShownAndSkipsOfflinePictures) {
    TPict& a = AddPicture("a.jpg");
    TPict& b = AddPicture("b.jpg");
    Select({&a, &b});
    // The picture goes offline after it was selected, so it is still part of the selection when
    // the rating is set and has to be skipped there.
    b.FOnline = false;
    View->ChangeSelectedRating(4);
    EXPECT_EQ(a.GetRating(), 4);
    EXPECT_EQ(b.GetRating(), 0) << "an offline picture keeps its rating";

    // With the picture pane shown, the pane changes its own picture and nothing else follows.
    int paneRating = -1;
    int paneRefreshes = 0;
    View->Panes.PictureVisible = [] { return true; };
    // The stub only notes the value. That is why the rating of a stays 4 below: the view left the
    // change to the pane and did not write the picture as well.
    View->Panes.ChangeRating = [&](int rating) { paneRating = rating; };
    View->Panes.PictureChanged = [&] { ++paneRefreshes; };
    Select({&a});
    View->ChangeSelectedRating(2);
    EXPECT_EQ(paneRating, 2);
    EXPECT_EQ(a.GetRating(), 4);
    EXPECT_EQ(paneRefreshes, 0);
}

TEST_F(BaseViewSelectedTest, PublishedModeOfTheSelectionIsThreeWhenNoneIsSelectedOrTheyDisagree) {
    TPict& a = AddPicture("a.jpg");
    TPict& b = AddPicture("b.jpg");
    Select({});
    EXPECT_EQ(View->GetCurrentPicPublishedMode(), 3);
    a.SetPublishedToWeb(1);
    b.SetPublishedToWeb(2);
    Select({&a, &b});
    // One picture has state 1 and the other 2, so there is no common state to report.
    EXPECT_EQ(View->GetCurrentPicPublishedMode(), 3);
    b.SetPublishedToWeb(1);
    // The selection was not made again; the answer is worked out from the pictures' present state
    // at each call.
    EXPECT_EQ(View->GetCurrentPicPublishedMode(), 1);
}

// ---- Albums and groups --------------------------------------------------------------------------

TEST_F(BaseViewSelectedTest, DroppingOnAGroupDoesWhatItsKindSays) {
    TCvAlbum* album = Index().GetAlbums().Add();
    album->SetName("Trips");
    TCvGroup* all = album->AddRootGroup("Trips", gtAll, -1);
    // Makes a group of the given kind below the album's root group. The value matters for kinds
    // such as rating and published, where it says what a drop sets.
    const auto group = [&](TCvGroupType kind, const QString& name, int value) {
        TCvGroup* made = all->CreateChildGroup(name, -1);
        made->GroupType = kind;
        made->SmartValue = value;
        return made;
    };
    TCvGroup* place = group(gtSmartLocation, "Harbour", 0);
    TCvGroup* alps = group(gtUserGrp, "Alps", 0);
    // Coordinates are filled in for any id, but success is reported for the Harbour group alone,
    // so the drop has to ask with the id of its own group.
    View->Windows.LocateSavedLocation = [&](const TGUID& id, TSavedPlace& found) {
        found = {51.5, -0.1, 12};
        return id == place->Id;
    };
    struct Case {
        TCvGroup* Group;
        std::function<bool(const TPict&)> Took;
    };
    // Each entry pairs a group with the trace that a drop on it must leave. The keyword comes from
    // the group's name, "Snow", and not from its value 1, whereas rating and published use the
    // value. A date group cannot set anything by a drop, so its picture stays without rating or
    // user groups.
    const std::vector<Case> cases = {
        {alps, [alps](const TPict& p) { return p.IsInGroup(alps->Id); }},
        {group(gtSmartRating, "Three stars", 3), [](const TPict& p) { return p.GetRating() == 3; }},
        {group(gtSmartKeyword, "Snow", 1),
         [](const TPict& p) { return p.FKeywordList == QStringList{"Snow"}; }},
        {group(gtSmartPublished, "Private", 2), [](const TPict& p) { return p.Data.published == 2; }},
        {group(gtSmartPublished, "Public", 1), [](const TPict& p) { return p.Data.published == 1; }},
        {place,
         [](const TPict& p) {
             return p.gps_latitude == 51.5 && p.gps_longitude == -0.1 && p.gps_zoom == 12;
         }},
        {group(gtSmartDate, "2020", 2020),
         [](const TPict& p) { return p.GetRating() == 0 && p.FUserGrps.GetCount() == 0; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new picture for each case keeps the effect of one drop from satisfying the check of
        // another.
        TPict& pict = AddPicture(QString("p%1.jpg").arg(n++));
        View->AddToAlbumAndGroup(&pict, nullptr, c.Group);
        EXPECT_TRUE(c.Took(pict)) << c.Group->Name.toStdString();
    }
    // The album comes with the group.
    TPict& member = AddPicture("member.jpg");
    // Album and group are given together here, and one drop has to make the picture a member of
    // both.
    View->AddToAlbumAndGroup(&member, album, alps);
    EXPECT_TRUE(member.IsInGroup(alps->Id));
    EXPECT_TRUE(member.IsInAlbum(album->AlbumId()));
    // Published "none" takes the state back.
    View->AddToAlbumAndGroup(&member, nullptr, group(gtSmartPublished, "None", 0));
    EXPECT_EQ(Unpacked(member.Data.published), 0);
    // A smart album takes no picture by a drop.
    TCvAlbum* smart = Index().GetAlbums().Add();
    smart->is_smart = true;
    View->AddToAlbumAndGroup(&member, smart, nullptr);
    EXPECT_FALSE(member.IsInAlbum(smart->AlbumId()));
}

// ---- Deleting -----------------------------------------------------------------------------------

TEST_F(BaseViewSelectedTest, DeletingTwoPicturesOfWhichOneCannotGoRemovesOnlyTheOther) {
    // The trash of this test: in its own data folder on the pictures' file system.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // The desktop trash of a user lies under this variable's folder, so the deleted file lands in
    // the temporary directory and not in the real trash of whoever runs the test.
    qputenv("XDG_DATA_HOME", (Dir.path() + "/data").toUtf8());
    TPict& kept = AddPicture("locked.jpg");
    TPict& gone = AddPicture("gone.jpg");
    const QString keptFile = kept.FileName();
    const QString goneFile = gone.FileName();
    // The real function is kept so that the replacement can refuse one file and still move the
    // other to the trash.
    const auto realDelete = View->FileOps.Delete;
    QStringList tried;
    View->FileOps.Delete = [&](const QString& file, bool toTrash) {
        // Noted before the refusal, so the list also shows the attempt that fails.
        tried << ExtractFileName(file);
        return file != keptFile && realDelete(file, toTrash);
    };
    Select({&kept, &gone});
    View->OnMiDeletePicture();
    // Put back before the checks, because a failing ASSERT leaves the test at once. If the
    // variable was unset before, it is now set but empty, which the XDG rules treat the same way.
    qputenv("XDG_DATA_HOME", dataHome);

    EXPECT_EQ(tried, (QStringList{"locked.jpg", "gone.jpg"})) << "one failure does not stop the rest";
    EXPECT_TRUE(QFile::exists(keptFile));
    EXPECT_FALSE(QFile::exists(goneFile));
    EXPECT_TRUE(QFile::exists(Dir.path() + "/data/Trash/files/gone.jpg")) << "to the trash, not for good";
    // The library keeps the picture whose file could not be deleted; dropping it would leave a
    // file on disk that the library no longer lists.
    EXPECT_NE(Index().GetPictList().LocatePicByName(keptFile), nullptr);
    EXPECT_EQ(Index().GetPictList().LocatePicByName(goneFile), nullptr);
    // An ASSERT, since the lines below read both entries: the question asked once for the whole
    // selection, and the error for the one file.
    ASSERT_EQ(Prompter.Shown.size(), 2);
    EXPECT_EQ(Prompter.Shown[0],
              "Confirm Multiple File Delete: Are you sure you want to move these 2 items to the trash?");
    EXPECT_TRUE(Prompter.Shown[1].startsWith("Error: ") && Prompter.Shown[1].contains(keptFile))
        << Prompter.Shown[1].toStdString();
    EXPECT_TRUE(View->RescansAllowed()) << "the background work runs again";
}

TEST_F(BaseViewSelectedTest, DeletingAskedAndRefusedLeavesEverything) {
    TPict& pict = AddPicture("a.jpg");
    // The scripted answer is no, so neither the file nor the library entry may change, and the
    // question is the only thing shown.
    Prompter.Yes = false;
    Select({&pict});
    View->OnMiDeletePicture();
    EXPECT_TRUE(QFile::exists(Path("a.jpg")));
    EXPECT_NE(Index().GetPictList().LocatePicByName(Path("a.jpg")), nullptr);
    EXPECT_EQ(Prompter.Shown,
              QStringList{"Confirm File Delete: Are you sure you want to move 'a.jpg' to the trash?"});
}

// ---- Renaming -------------------------------------------------------------------------------------

TEST_F(BaseViewSelectedTest,
       RenamingTakesTheNameOfAGonePictureKeepsOthersOnACaseChangeAndNeverReplacesAFile) {
    TPict& pict = AddPicture("a.jpg");
    TPict* gone = &AddPicture("b.jpg");
    // Only the file is removed. The library still lists b.jpg, and that leftover entry is in the
    // way of the new name.
    ASSERT_TRUE(QFile::remove(gone->FileName()));
    Select({&pict});
    QString answer;
    // The answer is captured by reference, so each step below only sets a new one before it
    // renames.
    View->Windows.GetNewPicName = [&](const QString&) { return answer; };
    const auto count = [&] { return Index().GetPictList().Count(); };

    // The library picture that had the new name goes first.
    answer = Path("b.jpg");
    View->RenameSelectedPic();
    EXPECT_EQ(pict.FileName(), Path("b.jpg"));
    EXPECT_TRUE(QFile::exists(Path("b.jpg")) && !QFile::exists(Path("a.jpg")));
    // Two pictures were added and one remains: the entry without a file made room. The pointer
    // gone is not used after this point.
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(Index().GetPictList().LocatePicByName(Path("b.jpg")), &pict);

    // Letter case alone: the file moves and nothing is removed.
    TPict& other = AddPicture("other.jpg");
    Select({&pict});
    // A lookup that ignored letter case would find the renamed picture itself as holder of the new
    // name and remove it. The count of two below rules that out.
    answer = Path("B.JPG");
    View->RenameSelectedPic();
    EXPECT_EQ(pict.FileName(), Path("B.JPG"));
    EXPECT_TRUE(QFile::exists(Path("B.JPG")));
    EXPECT_EQ(count(), 2);
    EXPECT_NE(Index().GetPictList().LocatePicByName(other.FileName()), nullptr);

    // A file that has the name already stays as it is, and so does the picture.
    ASSERT_TRUE(testsupport::writeFile(Path("taken.jpg"), "someone else's"));
    Select({&pict});
    answer = Path("taken.jpg");
    // The target exists on disk but is unknown to the library, so checking library entries alone
    // would not be enough to protect it.
    View->RenameSelectedPic();
    EXPECT_EQ(pict.FileName(), Path("B.JPG"));
    EXPECT_EQ(testsupport::readFile(Path("taken.jpg")), "someone else's");
    EXPECT_TRUE(View->RescansAllowed());
}

// ---- Turning files ------------------------------------------------------------------------------

TEST_F(BaseViewSelectedTest, LosslessTurnMatchesDecodeThenRotateRebuildsTheThumbnailAndKeepsTheFirstBackup) {
    TPict& pict = AddPicture("turn.jpg", Pattern());
    const QString file = pict.FileName();
    const QByteArray original = testsupport::readFile(file);
    // Decoded now, while the file is still unturned; the pixels stay in memory when the file is
    // rewritten.
    const QImage before(file);
    const QString backup = Index().GetPicBackupFilename(&pict);
    ASSERT_FALSE(backup.isEmpty());
    Select({&pict});

    // Code 0 is a quarter turn clockwise: 64 by 48 becomes 48 by 64, matching a rotation by 90
    // degrees in Qt, where y runs downwards.
    View->TransformSelectedPics(0);
    EXPECT_EQ(Prompter.Shown, QStringList());
    const QImage after(file);
    EXPECT_EQ(after.size(), QSize(48, 64));
    // Zero tolerance is the point: decoding and encoding again would normally shift some values,
    // while moving whole blocks does not.
    EXPECT_EQ(LargestDifference(after, before.transformed(QTransform().rotate(90))), 0);
    EXPECT_EQ(Unpacked(pict.Data.width), 48);
    EXPECT_EQ(Unpacked(pict.Data.height), 64);
    QImage thumbnail;
    pict.CopyThumbnailToBitmap(thumbnail);
    // The old thumbnail was wider than high, so this holds only if it was built from the turned
    // file.
    EXPECT_GT(thumbnail.height(), thumbnail.width()) << "the thumbnail was built again";
    EXPECT_EQ(Unpacked(pict.Data.filesize), QFileInfo(file).size());
    // No turn is left pending on the picture, because the file itself now holds the result; a
    // leftover state would turn it twice on display.
    EXPECT_EQ(pict.FTransformState, 0);
    EXPECT_EQ(testsupport::readFile(backup), original);

    // The second turn keeps the backup of the unchanged file.
    View->TransformSelectedPics(1);
    EXPECT_EQ(QImage(file).size(), QSize(64, 48));
    // A backup made anew at each turn would now hold the picture after the first turn, and the
    // untouched original would be lost.
    EXPECT_EQ(testsupport::readFile(backup), original);
    EXPECT_TRUE(View->RescansAllowed());
}

TEST_F(BaseViewSelectedTest, ReadOnlyFileIsAskedAboutFirstAndCancelLeavesItUntouched) {
    TPict& pict = AddPicture("ro.jpg", Pattern());
    const QString file = pict.FileName();
    const QByteArray original = testsupport::readFile(file);
    // As a user other than root sees it: no write permission, no writing.
    View->FileOps.IsReadOnly = [](const QString& name) {
        return !(QFile::permissions(name) & QFileDevice::WriteOwner);
    };
    View->FileOps.MakeWritable = [](const QString& name) {
        return QFile::setPermissions(name, QFile::permissions(name) | QFileDevice::WriteOwner);
    };
    // Only reading is left, so the stub above reports the file as read-only until MakeWritable
    // adds the owner's write permission.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    Select({&pict});

    // Cancelling must stop the work before the first write. The missing backup file below shows
    // that the question comes even before the backup.
    Prompter.Ok = false;
    View->TransformSelectedPics(0);
    ASSERT_EQ(Prompter.Shown.size(), 1);
    EXPECT_TRUE(Prompter.Shown[0].startsWith("Overwrite files: Some of the file(s) are read-only"));
    EXPECT_EQ(testsupport::readFile(file), original);
    EXPECT_FALSE(QFile::exists(Index().GetPicBackupFilename(&pict)));

    Prompter.Ok = true;
    View->TransformSelectedPics(0);
    EXPECT_EQ(QImage(file).size(), QSize(48, 64));
    // The write permission given for the turn stays on the file afterwards.
    EXPECT_TRUE(QFile::permissions(file) & QFileDevice::WriteOwner);
}

TEST_F(BaseViewSelectedTest, AFileWhoseBackupCannotBeWrittenIsNotTurned) {
    TPict& pict = AddPicture("nobackup.jpg", Pattern());
    const QByteArray original = testsupport::readFile(pict.FileName());
    // A file where the backup folder would go.
    ASSERT_TRUE(testsupport::writeFile(Watch->FPath + "OrigImages", "in the way"));
    Select({&pict});
    View->TransformSelectedPics(0);
    EXPECT_EQ(testsupport::readFile(pict.FileName()), original);
    // The first message names the cause, the backup, and the second reports that the rotation as a
    // whole failed. Above all, the file itself is unchanged, byte for byte.
    ASSERT_EQ(Prompter.Shown.size(), 2);
    EXPECT_TRUE(Prompter.Shown[0].startsWith("Error: Unable to save backup file"))
        << Prompter.Shown[0].toStdString();
    EXPECT_TRUE(Prompter.Shown[1].startsWith("Error: An error occurred while rotating"))
        << Prompter.Shown[1].toStdString();
}

// ---- The viewer and the media player ------------------------------------------------------------

TEST_F(BaseViewSelectedTest, ViewerShowsOnlySeveralSelectedOrEverythingFromTheOneSelected) {
    std::vector<TPict*> picts;
    for (int i = 0; i < 5; ++i) {
        picts.push_back(&AddPicture(QString("v%1.jpg").arg(i)));
    }
    const std::vector<TPict*> shown = View->ShownPicts();
    ASSERT_EQ(shown.size(), 5u);
    std::vector<TPict*> list;
    int start = -1;
    // The stub stands in for the viewer and copies the list, so that it can be compared after the
    // call has returned.
    View->Windows.StartFullScn = [&](std::vector<TPict*>& l, TCvIndexFile* library, TCvGroup*, int s) {
        EXPECT_EQ(library, &Index());
        list = l;
        start = s;
    };
    // Selected in reverse on purpose: the viewer has to follow the order of the grid, not the
    // order of selection.
    Select({shown[3], shown[1]});
    View->DisplayFullScn(shown);
    EXPECT_EQ(list, (std::vector<TPict*>{shown[1], shown[3]})) << "the selected, in display order";
    EXPECT_EQ(start, 0);
    EXPECT_FALSE(View->RescansAllowed()) << "the viewer restarts the background work when it closes";

    Select({shown[2]});
    View->DisplayFullScn(shown);
    // A single selected picture does not narrow the list; it only sets the start, here index 2 of
    // five.
    EXPECT_EQ(list, shown);
    EXPECT_EQ(start, 2);

    // Closing on the fifth picture selects it.
    View->SelectDisplayedPic(2, 4, false);
    // The index 4 counts from zero and so means the fifth picture. It replaces the earlier
    // selection of the third one.
    EXPECT_EQ(*View->GetSelectedList(), std::vector<TPict*>{shown[4]});
    EXPECT_TRUE(View->RescansAllowed());
}

TEST_F(BaseViewSelectedTest, OneVideoGoesToTheMediaPlayerAsItsOwnArgument) {
    // Space and quotes in the name would break a command line put together as text. The check
    // below needs the path to arrive whole.
    const QString video = Path("clip 'one'.mp4");
    ASSERT_TRUE(testsupport::writeFile(video, "not really a film"));
    TPict* clip = Index().AddNewPic(TPict::CreateWithInit(video), true);
    View->SelectNodeByPath("Dates");
    View->RefreshDisplayedPics();
    // The preference has to be on for a video to leave the built-in viewer and go to an outside
    // program.
    AmPrefs->UseMediaPlayer = true;
    bool viewerOpened = false;
    View->Windows.StartFullScn = [&](std::vector<TPict*>&, TCvIndexFile*, TCvGroup*, int) {
        viewerOpened = true;
    };
    View->FileOps.AssociatedProgram = [](const QString&) { return QStringLiteral("/usr/bin/player"); };
    QStringList started;
    View->FileOps.StartProgram = [&](const QString& program, const QStringList& arguments) {
        // Program and arguments go into one flat list, so two entries in the check mean exactly
        // one argument: the unquoted path.
        started << program << arguments;
        return true;
    };
    Select({clip});
    View->DisplayFullScn(View->ShownPicts());
    EXPECT_EQ(started, (QStringList{"/usr/bin/player", video}));
    EXPECT_FALSE(viewerOpened);
    EXPECT_TRUE(View->RescansAllowed()) << "the background work runs again";

    // Without a player the user is told.
    View->FileOps.AssociatedProgram = [](const QString&) { return QString(); };
    // An empty program name means that no player is known. The user gets a message with the full
    // path.
    View->DisplayFullScn(View->ShownPicts());
    EXPECT_EQ(Prompter.Shown,
              QStringList{"Error: Unable to locate associated media player for video: " + video});
}
