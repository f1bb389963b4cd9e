// One run of the batch rename on a library in memory with real files: values from metadata
// never lead out of the destination, a file that is not the library's is never replaced, the
// folders a run empties go (watch-folder roots stay), and links into the library are cleared
// before a run while other links stay.
#include "main/rename/RenameRun.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "LibraryFixtures.h"
#include "main/albumview/AlbumView.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Works on real JPEG files under pics, the library's one watch folder, so that the tests can check
// both what the library says and what is on disk. Files a test writes there without Add are
// unknown to the library.
class RenameRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path());
        fixtures::OpenLibraryIn(Dir.path());
        View = std::make_unique<TFormAlbumView>();
        View->IsWatchDirAvail = [] { return true; };
        View->IsReadOnly = [] { return false; };
        View->Initialize();
        // Comes before any Add, whose SetupPicDirId call gives the new picture its folder id.
        fixtures::AddWatchFolder(Index(), "P1", Pics());
    }
    void TearDown() override {
        View.reset();
        fixtures::TearDownProgramState();
    }
    TCvIndexFile& Index() { return *View->IndexFile(); }
    QString Pics() const { return Dir.path() + "/pics"; }
    // The argument is a path below pics and may hold folders, as in 2020/05/a.jpg; they are made
    // first because the JPEG could not be written otherwise. The picture is added only after its
    // file exists.
    TPict& Add(const QString& relative) {
        const QString file = Pics() + "/" + relative;
        QDir().mkpath(ExtractFilePath(file));
        TPict& pict = fixtures::AddPicture(Index(), fixtures::WriteJpeg(file), false);
        Index().SetupPicDirId(pict);
        return pict;
    }

    QTemporaryDir Dir;
    TPictureModule Module;
    std::unique_ptr<TFormAlbumView> View;
};

} // namespace

TEST_F(RenameRunTest, CaptionsHoldingSeparatorsOrDotsStayInsideTheDestination) {
    const QString dest = Pics() + "/out";
    for (const QString& caption :
         {QStringLiteral("../../evil"), QStringLiteral(".."), QStringLiteral("a/b\\c")}) {
        // The count grows with every picture added, so each pass writes a source file of its own.
        TPict& pict = Add(QStringLiteral("p%1.jpg").arg(Index().GetPictList().Count()));
        pict.caption = caption;
        TRenameRun run(Index(), dest, "<Caption>", false);
        run.RenameOrMovePicture(pict, 1);
        EXPECT_EQ(run.Counts.Renamed, 1) << caption.toStdString();
        EXPECT_TRUE(pict.FileName().startsWith(dest + "/")) << pict.FileName().toStdString();
        // Starting with the destination is not enough, as dest/../../evil would do that too; the
        // folder part must be exactly the destination, so no separator from the caption may
        // survive.
        EXPECT_EQ(ExtractFilePath(pict.FileName()), dest + "/") << caption.toStdString();
        EXPECT_TRUE(QFileInfo::exists(pict.FileName()));
    }
}

TEST_F(RenameRunTest, AFileOutsideTheLibraryIsNeverReplacedAndTheNextNumberIsTaken) {
    const QString dest = Pics() + "/out";
    QDir().mkpath(dest);
    QFile foreign(dest + "/Name.jpg");
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a library picture");
    foreign.close();
    TPict& pict = Add("a.jpg");
    // A pattern without any field gives Name.jpg, which the foreign file already holds. The run
    // then adds the number passed with the call, 7, as three digits: Name_007.jpg.
    TRenameRun run(Index(), dest, "Name", false);
    run.RenameOrMovePicture(pict, 7);
    EXPECT_EQ(pict.FileName(), dest + "/Name_007.jpg");
    QFile check(dest + "/Name.jpg");
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "not a library picture");
}

TEST_F(RenameRunTest, FoldersTheRunEmptiedGoButWatchFolderRootsAndFoldersStillHoldingFilesStay) {
    TPict& deep = Add("2020/05/a.jpg");
    // This folder must stay: once b.jpg has moved out it still holds notes.txt.
    Add("2021/b.jpg");
    QFile other(Pics() + "/2021/notes.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    TPict& top = Add("c.jpg");
    TRenameRun run(Index(), Dir.path() + "/sorted", "<Filename>", false);
    run.RenameOrMovePicture(deep, 1);
    run.RenameOrMovePicture(*Index().GetPictList().LocatePicByName(Pics() + "/2021/b.jpg"), 2);
    run.RenameOrMovePicture(top, 3);
    // The deeper folder has to go first, since 2020 is empty only after 05 is removed. The pics
    // folder loses its pictures too, but it is a watch folder root and still holds 2021.
    EXPECT_EQ(run.RemoveBlankFolders(), 2); // 2020/05, then 2020
    EXPECT_FALSE(QFileInfo::exists(Pics() + "/2020"));
    EXPECT_TRUE(QFileInfo::exists(Pics() + "/2021/notes.txt"));
    EXPECT_TRUE(QFileInfo(Pics()).isDir());
}

TEST_F(RenameRunTest, ExistingLinksToLibraryPicturesAreClearedBeforeARunOthersStay) {
    TPict& pict = Add("a.jpg");
    const QString dest = Pics() + "/albums";
    QDir().mkpath(dest + "/Trips");
    ASSERT_TRUE(QFile::link(pict.FileName(), dest + "/Trips/a.jpg"));
    QFile outside(Dir.path() + "/outside.txt");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // This link sits in the destination as well but points at a file the library does not know, so
    // it is neither counted nor removed.
    ASSERT_TRUE(QFile::link(outside.fileName(), dest + "/outside.txt"));
    TRenameRun run(Index(), dest, "<Album>\\<Filename>", true);
    EXPECT_EQ(run.RemoveExistingLinks(), 1);
    EXPECT_FALSE(QFileInfo(dest + "/Trips/a.jpg").isSymLink());
    EXPECT_TRUE(QFileInfo(dest + "/outside.txt").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(pict.FileName()));
}

TEST_F(RenameRunTest, ANameTakenForAnAlbumNumberCountsUpFromThatNumber) {
    TCvAlbum* trips = Index().GetAlbums().Add();
    trips->SetName("Trips");
    trips->AddRootGroup("Trips", gtAll, -1);
    trips->sort_order = atUserSeq;
    TPict& a = Add("a.jpg");
    TPict& b = Add("b.jpg");
    a.AddToAlbum(trips->AlbumId(), 1);
    b.AddToAlbum(trips->AlbumId(), 2);
    const QString dest = Pics() + "/out";
    QDir().mkpath(dest);
    // Takes the name that picture a would get with number 1. So a moves up to Shot02, which in
    // turn blocks b with its number 2, and b becomes Shot03. The fmt=(2) gives two digits.
    QFile foreign(dest + "/Shot01.jpg");
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.close();
    TRenameRun run(Index(), dest, "Shot<Sequence fmt=(2)>", false);
    run.Prepare();
    run.RenameOrMovePicture(a, 1);
    run.RenameOrMovePicture(b, 2);
    EXPECT_EQ(ExtractFileName(a.FileName()), "Shot02.jpg");
    EXPECT_EQ(ExtractFileName(b.FileName()), "Shot03.jpg");
    // Still the empty file made above, so neither picture was written over it.
    EXPECT_EQ(QFileInfo(dest + "/Shot01.jpg").size(), 0);
    EXPECT_EQ(run.Counts.Renamed, 2);
}
