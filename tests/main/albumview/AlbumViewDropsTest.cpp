// Pictures put onto the album tree: which drops are taken, what a drop or paste does to albums
// and groups, files from outside the library, removing pictures from the selected album, dates
// from the menus, and reordering in the grid.
#include "AlbumTreeLibrary.h"

#include "Library/Utils/library/PictureBatch.h"
#include "common/PackedField.h"
#include "common/TestSupport.h"
#include "controls/grid/ThumbView.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>
#include <QUrl>
#include <QtTest/QTest>

namespace {

class AlbumViewDropsTest : public AlbumTreeLibraryTest {
protected:
    void SetUp() override {
        AlbumTreeLibraryTest::SetUp();
        View->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
        // A node inside a collapsed parent has no visual rectangle, and DropMime aims its events
        // at the centre of that rectangle.
        View->tvMain->expandAll();
        QDir().mkpath(Path("outside"));
        Outside = fixtures::WriteJpeg(Path("outside/new.jpg"));
        // Outside files are copied to this folder. It keeps its trailing slash, which shows up
        // again in the text logged to CopyCalls.
        AmPrefs->ImportFixedPart = Path("pics/");
    }

    // "Hiking" in its manual order, holding p3, p4 and p5 (in no sub-album: an album's node
    // shows those).
    void OrderHikingByHand() {
        // The order is set and the pictures are added before the node is selected, so the grid is
        // filled from the finished album.
        Hiking->sort_order = atUserSeq;
        Pics[4]->AddToAlbum(Hiking->AlbumId(), 1);
        Pics[5]->AddToAlbum(Hiking->AlbumId(), 2);
        Select("Albums/Hiking");
    }
    QStringList Order() {
        QStringList names;
        // Reads the filtered list behind the grid in its current order, so a comparison checks the
        // sequence as well as the membership.
        for (const TPict* pict : Index().GetPictList().FilteredPicts()) {
            names << QFileInfo(pict->FileName()).fileName();
        }
        return names;
    }

    QStringList Files(std::initializer_list<int> pics) {
        QStringList files;
        for (int i : pics) {
            files << Pics[std::size_t(i)]->FileName();
        }
        return files;
    }

    // A drag from elsewhere over the node and dropped there (Shift: a move); true when the tree
    // took it. The tree's selection stays as it was.
    bool DropOn(const QString& path, const QStringList& files, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QList<QUrl> urls;
        for (const QString& file : files) {
            // Text containing "://" is kept as a web address, and anything else is treated as a
            // local path. This lets one list mix both kinds.
            urls << (file.contains("://") ? QUrl(file) : QUrl::fromLocalFile(file));
        }
        QMimeData mime;
        mime.setUrls(urls);
        return DropMime(path, mime, keys);
    }
    bool DropMime(const QString& path, const QMimeData& mime, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        // Looking up the node by path also selects it. The earlier index is put back even when the
        // lookup fails, because a Shift drop removes pictures from whatever is selected.
        const QModelIndex selected = View->tvMain->currentIndex();
        QStandardItem* item = Select(path);
        EXPECT_NE(item, nullptr) << path.toStdString();
        View->tvMain->setCurrentIndex(selected);
        if (!item) {
            return false;
        }
        // The rectangle is in viewport coordinates and depends on the scroll position, so
        // scrolling has to come before measuring.
        View->tvMain->scrollTo(item->index());
        const QPoint point = View->tvMain->visualRect(item->index()).center();
        QWidget* target = View->tvMain->viewport();
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(point, actions, &mime, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(point, actions, &mime, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(target, &move);
        // A refused move ends with a leave event and no drop, as in a real drag, which gives the
        // tree its chance to clear the highlight.
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(target, &leave);
            return false;
        }
        QDropEvent drop(QPointF(point), actions, &mime, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    // A copy and move window that copies each file into the destination folder and notes its
    // calls.
    void UseCopyWindow(int dropLast = 0, const QString& into = {}) {
        // The lambda outlives this call, so dropLast and into are captured by value. The tests
        // read its effect from src and dest, which are filled side by side: one entry each for
        // every file.
        View->CopyMoveFiles = [this, dropLast, into](const QStringList& files, const QString& fixedPart,
                                                     const QString&, int, bool copy, QStringList& src,
                                                     QStringList& dest) {
            // Both strings go into one arg call, so a percent sign inside the path is not taken
            // for another placeholder.
            CopyCalls
                << QString("%1 file(s) to %2, %3").arg(files.size()).arg(fixedPart, copy ? "copy" : "move");
            for (const QString& file : files) {
                const QString to = (into.isEmpty() ? fixedPart : into) + "/" + QFileInfo(file).fileName();
                QFile::copy(file, to);
                src << file;
                // The import folder ends in a slash and another is added above, so "pics//new.jpg"
                // is cleaned to "pics/new.jpg", the form in which the test later looks up the
                // picture.
                dest << QDir::cleanPath(to);
            }
            // Shortens dest only, so the two lists no longer match. dropLast must not exceed the
            // number of files: with one file and a value of 1, src has one name and dest has none.
            for (int i = 0; i < dropLast; ++i) {
                dest.removeLast();
            }
            return true;
        };
    }

    QString Outside;
    QStringList CopyCalls;
};

} // namespace

TEST_F(AlbumViewDropsTest, OnlyFileUrlsOfExistingRegularFilesAreTaken) {
    QDir().mkpath(Path("outside/folder"));
    // The link leads to a file that exists, so only its being a link can rule it out. The missing
    // file and the folder cover the other local refusals.
    QFile::link(Outside, Path("outside/link.jpg"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(Outside), QUrl("https://example.com/a.jpg"),
                  QUrl::fromLocalFile(Path("outside/missing.jpg")),
                  QUrl::fromLocalFile(Path("outside/folder")),
                  QUrl::fromLocalFile(Path("outside/link.jpg"))});
    EXPECT_EQ(TFormAlbumView::DroppedFiles(&mime), QStringList{Outside});
}

TEST_F(AlbumViewDropsTest, DropsAreTakenOnlyWhereThePicturesCanGo) {
    struct Case {
        QString Target;
        QStringList Files;
        bool CopyWindow;
        bool Taken;
    };
    const QString folder = "Watch Folders/" + Path("pics");
    // Accepted drops really change the albums, and the cases share one library, so their order
    // counts. "No Keywords" is tried with p0, which carries "Snow" and so is not already under
    // that node. In the mixed case a single outside file refuses the whole drop, library picture
    // included.
    const std::vector<Case> cases = {
        {"Albums/Trips/Alps", Files({4}), false, true},
        {"Albums/Hiking", Files({4, 5}), false, true},
        {"Keywords/Snow", Files({4}), false, true},
        {"Keywords/No Keywords", Files({0}), false, false},
        {"Dates", Files({4}), false, false},
        {"Smart Albums/Photos", Files({4}), false, false},
        {"Albums", Files({4}), false, false},
        {folder, Files({4}), false, false},
        // Files from outside need the copy and move window.
        {"Albums/Hiking", {Outside}, false, false},
        {"Albums/Hiking", Files({4}) << Outside, false, false},
        {"Albums/Hiking", {Outside}, true, true},
        {"Albums/Hiking", {"https://example.com/a.jpg"}, true, false},
    };
    for (const Case& c : cases) {
        // Cleared on each round, so a window installed for one case cannot let the next one
        // through.
        View->CopyMoveFiles = nullptr;
        if (c.CopyWindow) {
            UseCopyWindow();
        }
        EXPECT_EQ(DropOn(c.Target, c.Files), c.Taken)
            << c.Target.toStdString() << " " << c.Files.join(",").toStdString();
        EXPECT_EQ(View->DropHighlightItem(), nullptr) << "the highlight goes with the drop";
    }
    // The last case left the copy window installed, and "Albums/Hiking" took p4 earlier, so the
    // read-only state is all that is left to refuse this drop.
    View->IsReadOnly = [] { return true; };
    EXPECT_FALSE(DropOn("Albums/Hiking", Files({4})));
}

TEST_F(AlbumViewDropsTest, TheGridRefusesFilesFromOutsideWithoutTheCopyWindow) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(Outside)});
    // Builds a new event for each call, since an event remembers whether it was accepted. The two
    // checks then differ only in the copy window.
    const auto accepted = [&] {
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(View->AlbumThumbview->viewport(), &enter);
        return enter.isAccepted();
    };
    EXPECT_FALSE(accepted());
    UseCopyWindow();
    EXPECT_TRUE(accepted());
}

TEST_F(AlbumViewDropsTest, LibraryPicturesDroppedOnAnAlbumJoinItWithoutCopying) {
    // Installed although it should stay unused: the empty CopyCalls below then shows that library
    // pictures bypass it, and the unchanged count that no second entry was made for them.
    UseCopyWindow();
    const int count = Index().GetPictList().Count();
    Select("Albums/Trips");
    ASSERT_TRUE(DropOn("Albums/Hiking", Files({0, 4})));
    EXPECT_EQ(NamesIn(Hiking), (QStringList{"p0.jpg", "p3.jpg", "p4.jpg"}));
    EXPECT_TRUE(Pics[0]->IsInAlbum(Trips->AlbumId())) << "a copy leaves it where it was";
    EXPECT_EQ(CopyCalls, QStringList());
    EXPECT_EQ(Index().GetPictList().Count(), count);
    EXPECT_TRUE(View->RescansAllowed());
    EXPECT_EQ(Asked, QStringList());
}

TEST_F(AlbumViewDropsTest, MovedPicturesLeaveTheSelectedAlbumButASmartTargetRemovesNothing) {
    Select("Albums/Trips");
    // The dropped data holds only file names, so the album to leave is the selected one. Here p0
    // goes from "Trips" to "Hiking".
    ASSERT_TRUE(DropOn("Albums/Hiking", Files({0}), Qt::ShiftModifier));
    EXPECT_TRUE(Pics[0]->IsInAlbum(Hiking->AlbumId()));
    EXPECT_FALSE(Pics[0]->IsInAlbum(Trips->AlbumId()));

    // From a sub-album onto its sibling: out of the one, into the other.
    Select("Albums/Trips/Alps");
    ASSERT_TRUE(DropOn("Albums/Trips/Coast", Files({1}), Qt::ShiftModifier));
    EXPECT_EQ(NamesIn(Alps), QStringList{"p2.jpg"});
    EXPECT_EQ(NamesIn(Coast), (QStringList{"p1.jpg", "p2.jpg"}));

    Select("Albums/Hiking");
    // A keyword is not a place a picture moves to, so even with Shift p3 gains "Snow" and stays in
    // "Hiking".
    ASSERT_TRUE(DropOn("Keywords/Snow", Files({3}), Qt::ShiftModifier));
    EXPECT_TRUE(Pics[3]->FKeywordList.contains("Snow"));
    EXPECT_TRUE(Pics[3]->IsInAlbum(Hiking->AlbumId()));
}

TEST_F(AlbumViewDropsTest, FilesFromOutsideAreCopiedIntoTheImportFolderAsAPasteBatch) {
    UseCopyWindow();
    ASSERT_TRUE(DropOn("Albums/Hiking", {Outside}));
    ASSERT_EQ(CopyCalls.size(), 1);
    EXPECT_EQ(CopyCalls[0], "1 file(s) to " + Path("pics/") + ", copy");
    TPict* copied = Index().GetPictList().LocatePicByName(Path("pics/new.jpg"));
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->IsInAlbum(Hiking->AlbumId()));
    // The batch is reached through the picture's own batch_id, which also proves that the import
    // linked the two. Its source is the folder the file came from, not the import folder.
    const TPictureBatch* batch = Index().LocateBatchById(copied->batch_id);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->batch_type, "Paste");
    EXPECT_EQ(batch->source, Path("outside"));
    EXPECT_EQ(Index().GetPictList().LocatePicByName(Outside), nullptr);
}

TEST_F(AlbumViewDropsTest, ACopiedFileOutsideTheImportFolderIsNotTaken) {
    QDir().mkpath(Path("elsewhere"));
    UseCopyWindow(0, Path("elsewhere"));
    DropOn("Albums/Hiking", {Outside});
    EXPECT_EQ(Index().GetPictList().LocatePicByName(Path("elsewhere/new.jpg")), nullptr);
    EXPECT_EQ(NamesIn(Hiking), QStringList{"p3.jpg"});
}

TEST_F(AlbumViewDropsTest, ACopyWindowReturningFewerNamesFailsThePasteAndTheWorkRunsAgain) {
    UseCopyWindow(1);
    DropOn("Albums/Hiking", {Outside});
    // Asserted rather than expected, because the next lines index the first message. After the
    // error the background work must be allowed again and the highlight gone, just as after a
    // successful drop.
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked[0].startsWith("Error: ")) << Asked[0].toStdString();
    EXPECT_TRUE(Asked[0].endsWith("After copy of files, Src count <> Dest Count")) << Asked[0].toStdString();
    EXPECT_TRUE(View->RescansAllowed());
    EXPECT_EQ(View->DropHighlightItem(), nullptr);
}

TEST_F(AlbumViewDropsTest, PastingWithAFolderSelectedGoesToTheFolderPaste) {
    UseCopyWindow();
    // The clipboard takes ownership of the mime data, so nothing is deleted here. The same content
    // serves the folder paste and then the album paste.
    QApplication::clipboard()->setMimeData(TThumbView::MakeFileMimeData(Files({4}), 1));
    Select("Watch Folders/" + Path("pics"));
    EXPECT_FALSE(View->OkToPaste()) << "no folder paste yet";
    QStringList pasted;
    View->PasteIntoFolder = [&](const QStringList& files, const QString& folder, bool copy) {
        pasted << files.join(",") + " -> " + folder + (copy ? " (copy)" : " (move)");
    };
    EXPECT_TRUE(View->OkToPaste());
    View->PasteOntoSelection();
    EXPECT_EQ(pasted, QStringList{Pics[4]->FileName() + " -> " + Path("pics") + " (copy)"});
    EXPECT_EQ(CopyCalls, QStringList()) << "not through the import folder";

    // Onto an album the paste adds the pictures.
    Select("Albums/Hiking");
    EXPECT_TRUE(View->OkToPaste());
    View->PasteOntoSelection();
    EXPECT_TRUE(Pics[4]->IsInAlbum(Hiking->AlbumId()));
    // Files from outside cannot be pasted without the copy window.
    View->CopyMoveFiles = nullptr;
    QApplication::clipboard()->setMimeData(TThumbView::MakeFileMimeData({Outside}, 1));
    EXPECT_FALSE(View->OkToPaste());
}

TEST_F(AlbumViewDropsTest, RemovingAPictureInTwoSubAlbumsLeavesItInTheOther) {
    Select("Albums/Trips/Alps");
    View->AddToSelectedList(Pics[1]);
    View->AddToSelectedList(Pics[2]);
    // Acts on the selected sub-album. A picture stays in the album while another sub-album still
    // holds it: p2 stays through "Coast", p1 has none left, and p0 was not selected.
    View->RemoveSelectedFromGroup();
    EXPECT_EQ(NamesIn(Alps), QStringList());
    EXPECT_EQ(NamesIn(Coast), QStringList{"p2.jpg"});
    // p1 was in Alps alone: it leaves the album.
    EXPECT_EQ(NamesIn(Trips), (QStringList{"p0.jpg", "p2.jpg"}));
    EXPECT_TRUE(View->GetSelectedList()->empty());
}

TEST_F(AlbumViewDropsTest, ADragInTheGridMovesPicturesInTheAlbumsManualOrder) {
    OrderHikingByHand();
    ASSERT_EQ(Order(), (QStringList{"p3.jpg", "p4.jpg", "p5.jpg"}));
    View->AddToSelectedList(Pics[5]);
    // Finishes a drag without mouse events. The selected pictures are the ones moved, and the
    // argument is the picture they land beside, so p5 goes in front of p3.
    View->AlbumThumbview->FinishReorderingPics(Pics[3], mpBefore);
    EXPECT_EQ(Order(), (QStringList{"p5.jpg", "p3.jpg", "p4.jpg"}));
    EXPECT_EQ(Asked, QStringList());
}

TEST_F(AlbumViewDropsTest, AFailedMoveRenumbersTheAlbumAndIsTriedAgain) {
    OrderHikingByHand();
    for (int i : {3, 4, 5}) {
        // Equal numbers leave no value between neighbours, so the first attempt at placing p5
        // cannot succeed.
        Pics[std::size_t(i)]->SetAlbumSeq(Hiking->AlbumId(), 7);
    }
    View->RefreshDisplayedPics();
    View->AddToSelectedList(Pics[5]);
    View->AlbumThumbview->FinishReorderingPics(Pics[3], mpAfter);
    EXPECT_EQ(Asked, QStringList());
    // After renumbering, p3 and p4 stand 100 apart, and p5 takes the middle: (5000 + 5100) / 2 =
    // 5050. No message may reach the user for the first attempt.
    EXPECT_EQ(Pics[3]->GetAlbumSeq(Hiking->AlbumId()), 5000);
    EXPECT_EQ(Pics[5]->GetAlbumSeq(Hiking->AlbumId()), 5050);
    EXPECT_EQ(Pics[4]->GetAlbumSeq(Hiking->AlbumId()), 5100);
    EXPECT_EQ(Order(), (QStringList{"p3.jpg", "p5.jpg", "p4.jpg"}));
}

TEST_F(AlbumViewDropsTest, PictureDatesFromTheMenus) {
    OrderHikingByHand();
    Pics[3]->SetPictDate(0);
    Pics[4]->SetPictDate(44000.5);
    Pics[4]->SetDateAccuracy(1);
    View->AddToSelectedList(Pics[3]);
    View->AddToSelectedList(Pics[4]);
    TDateTime offered = 0;
    // Starts at a value that differs from p4's accuracy of 1, so the check below cannot pass
    // unless the prompt ran.
    quint8 offeredAccuracy = 9;
    // The references work both ways: they arrive with the suggestion and leave with the choice. p3
    // has date 0, meaning none, so p4's 44000.5 is offered, and both pictures then get 43000.
    View->PromptForPicDate = [&](TDateTime& date, quint8& accuracy) {
        offered = date;
        offeredAccuracy = accuracy;
        date = 43000;
        accuracy = 2;
        return true;
    };
    View->SetSelectedPicDates();
    EXPECT_EQ(offered, 44000.5) << "the first selected picture that has a date";
    EXPECT_EQ(offeredAccuracy, 1);
    for (int i : {3, 4}) {
        EXPECT_EQ(Unpacked(Pics[std::size_t(i)]->Data.pict_date), 43000) << i;
        EXPECT_EQ(Unpacked(Pics[std::size_t(i)]->Data.date_accuracy), 2) << i;
    }
    // Every shown picture takes its file date.
    for (int i : {3, 4, 5}) {
        // Each picture gets its own date, so one that took a neighbour's would be noticed. p5 is
        // not in the selection made above, yet it is expected to change too.
        Pics[std::size_t(i)]->SetFileDate(44500 + i);
    }
    View->SetPicDatesToFileDates();
    for (int i : {3, 4, 5}) {
        // Compared with GetLocalFileDate rather than 44500 + i, so the test does not assume that
        // the two are equal.
        EXPECT_EQ(Unpacked(Pics[std::size_t(i)]->Data.pict_date), Pics[std::size_t(i)]->GetLocalFileDate())
            << i;
    }
    EXPECT_EQ(Unpacked(Pics[0]->Data.pict_date), 45000) << "not shown";
}
