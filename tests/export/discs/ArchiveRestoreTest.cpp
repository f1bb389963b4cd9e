// Restoring one picture from a folder archive written by the layout writer: the cases of the
// restore name, an archive without a library, albums and archive records brought back, the
// archive list, and archives whose records would read or copy outside themselves.
#include "export/discs/ArchiveRestore.h"
#include "DiscFixtures.h"
#include "Library/Utils/library/DeletedRecords.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

using namespace discfixtures;

namespace {

class ArchiveRestoreTest : public DiscProgramTest {
protected:
    void SetUp() override {
        DiscProgramTest::SetUp();
        BuildDiscLibrary();
        StartDiscProgram();
        Out = Dir.filePath("archive");
        // A folder archive as the archive wizard writes it, its record and marks in the library.
        Writer w;
        w.SetSourceIndex(&Library());
        w.RecalcExport(false, 0, false);
        w.ToFolder(Out);
        TArchiveObject* record = w.ExportIndex().AddArchiveObject("Trip", "Summer\r\nby train", 45000.5);
        Id = record->FArchiveId;
        for (const auto& pict : w.ExportIndex().GetPictList().Picts()) {
            pict->FArchiveIds.AddStr(Id);
        }
        ASSERT_TRUE(w.ExportCDIndexFile(w.FWorkFolder));
        ASSERT_TRUE(w.ExportPictsToCD());
        Library().AddArchiveObject("Trip", "", 45000.5)->Assign(*record);
        Pict = Library().GetPictList().LocatePicByName(A);
        ASSERT_NE(Pict, nullptr);
        for (const auto& pict : Library().GetPictList().Picts()) {
            pict->AddArchiveId(Id);
        }
        Original = FileBytes(A);
    }
    // The dialog on Pict with the archive location and restore name given; true when restored.
    bool Restore(const QString& location, const QString& restoreTo = {}) {
        Prompter->Shown.clear();
        TFormArchiveRestore dialog(Library());
        dialog.Setup(*Pict);
        dialog.cbArchiveDrives->setEditText(location);
        if (!restoreTo.isEmpty()) {
            dialog.EditRestoreTo->setText(restoreTo);
        }
        dialog.BtnRestoreClick();
        return dialog.result() == QDialog::Accepted;
    }
    QString Out, Id;
    TPict* Pict = nullptr;
    QByteArray Original;
};

} // namespace

TEST_F(ArchiveRestoreTest, TheRestoreNameDecidesWhetherAFileIsCopied) {
    // The picture's own file still there: nothing copied, the record kept on it.
    EXPECT_TRUE(Restore(Out));
    EXPECT_EQ(FileBytes(A), Original);
    EXPECT_EQ(Pict->FileName(), A);

    // Another file of the typed name is not this picture: refused, nothing copied or changed.
    const QString other = fixtures::WriteJpeg(Pics + "other.jpg", Qt::black);
    const QByteArray otherBytes = FileBytes(other);
    EXPECT_FALSE(Restore(Out, other));
    EXPECT_TRUE(Prompter->Shown.join("\n").contains("already exists"))
        << Prompter->Shown.join("\n").toStdString();
    EXPECT_EQ(FileBytes(other), otherBytes);
    EXPECT_EQ(Pict->FileName(), A);

    // A new name: the file is copied there and the record follows it.
    QFile::remove(A);
    const QString moved = Pics + "restored/a.jpg";
    EXPECT_TRUE(Restore(Out, moved));
    EXPECT_EQ(FileBytes(moved), Original);
    EXPECT_EQ(Pict->FileName(), moved);
    EXPECT_TRUE(Prompter->Shown.contains("Information: Restored picture into Ambrelis."));
}

TEST_F(ArchiveRestoreTest, ALocationWithoutLibraryOrFilesIsRefused) {
    QFile::remove(A);
    struct Case {
        QString location;
        QString message;
    };
    const QString noNdx = Dir.filePath("no-ndx");
    QDir().mkpath(noNdx + "/P1");
    const QString empty = Dir.filePath("empty");
    QDir().mkpath(empty);
    for (const Case& c :
         {Case{"", "Warning: Please choose a valid CD drive."},
          Case{empty, "Warning: Please select a location of a valid Ambrelis archive."},
          Case{noNdx, "Error: Cannot restore picture.  Unable to locate picture on archive."}}) {
        EXPECT_FALSE(Restore(c.location));
        EXPECT_EQ(Prompter->Shown, QStringList{c.message}) << c.location.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(A));
}

TEST_F(ArchiveRestoreTest, AlbumsAndArchiveRecordsTheLibraryLostComeBackOnce) {
    QFile::remove(A);
    // The album went from the library, and so did the archive record; a second, unknown archive
    // id is on the picture too.
    TCvAlbums& albums = Library().GetAlbums();
    albums.RemoveAlbum(albums.IndexOf(albums.FindAlbumByName("Holidays")));
    Library().RemoveArchive(Library().LocateArchiveById(Id));
    // Taking the record away takes its id off the pictures: the picture keeps it here, as one
    // whose record another computer removed.
    Pict->AddArchiveId(Id);
    Pict->AddArchiveId("{99999999-8888-7777-6666-555555555555}");

    TFormImageArchiveList list;
    list.SetupArchiveList(*Pict, Library());
    ASSERT_EQ(list.SGridArchive->rowCount(), 2);
    EXPECT_EQ(list.SGridArchive->item(0, 1)->text(), "");
    EXPECT_EQ(list.SGridArchive->item(1, 1)->text(), "");

    EXPECT_TRUE(Restore(Out));
    ASSERT_NE(albums.FindAlbumByName("Holidays"), nullptr);
    std::vector<TCvGroup*> groups;
    albums.FindAlbumByName("Holidays")->GenerateGroupList(groups);
    EXPECT_TRUE(std::any_of(groups.begin(), groups.end(), [](TCvGroup* g) { return g->Name == "Beach"; }));
    ASSERT_NE(Library().LocateArchiveById(Id), nullptr);
    list.SetupArchiveList(*Pict, Library());
    EXPECT_EQ(list.SGridArchive->item(0, 1)->text(), "Trip");
    EXPECT_EQ(list.SGridArchive->item(0, 2)->text(), "Summer  by train");
    EXPECT_EQ(list.SGridArchive->item(1, 1)->text(), "");

    // Restored again under another name: the album and record are not added a second time.
    const int albumCount = albums.GetCount();
    const int archiveCount = Library().GetArchiveCount();
    EXPECT_TRUE(Restore(Out, Pics + "again.jpg"));
    EXPECT_EQ(albums.GetCount(), albumCount);
    EXPECT_EQ(Library().GetArchiveCount(), archiveCount);
}

TEST_F(ArchiveRestoreTest, ArchivesThatPointOutsideThemselvesOrDifferInSizeCopyNothing) {
    QFile::remove(A);
    const QString ndx = Out + "/Ndx/am_ndx.sq3";
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const std::vector<Case> cases = {
        // A watch-folder id that is not P<number> would name a folder of its own choosing.
        {"picdir id",
         [&] {
             QProcess::execute("sqlite3",
                               {ndx, "update picture_dirs set picdir_id = '..'; update pictures set "
                                     "picdir_id = '..'"});
         }},
        // The archived file is a link to a file outside the archive.
        {"link out",
         [&] {
             const QString file = Out + "/P1/Holidays 2024/a.jpg";
             QFile::remove(file);
             QFile::link(B, file);
         }},
        // The file on the archive is not the size recorded.
        {"size",
         [&] {
             QFile file(Out + "/P1/Holidays 2024/a.jpg");
             file.open(QIODevice::ReadWrite);
             file.resize(10);
         }},
    };
    const QString pristine = Dir.filePath("pristine");
    ASSERT_EQ(QProcess::execute("cp", {"-a", Out, pristine}), 0);
    for (const Case& c : cases) {
        QProcess::execute("rm", {"-rf", Out});
        QProcess::execute("cp", {"-a", pristine, Out});
        c.spoil();
        EXPECT_FALSE(Restore(Out)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(A)) << c.name;
        EXPECT_EQ(Pict->FileName(), A) << c.name;
    }
}

TEST_F(ArchiveRestoreTest, ReadingAnArchiveCreatesNothingInIt) {
    const QStringList before = QDir(Out + "/Ndx").entryList(QDir::Files);
    TCvIndexFile archive;
    TCvDB thumbs(dbSQLite);
    QString error;
    ASSERT_TRUE(ReadArchiveIndex(archive, Out, thumbs, error)) << error.toStdString();
    EXPECT_EQ(archive.GetPictList().Count(), 3);
    EXPECT_EQ(archive.GetPicDirs().GetPicDir(0)->FPath, Out + "/P1/");
    thumbs.SetConnected(false);
    EXPECT_EQ(QDir(Out + "/Ndx").entryList(QDir::Files), before);
    // The folder and files found whatever their case, as a disc written elsewhere spells them.
    ASSERT_TRUE(QDir().rename(Out + "/Ndx", Out + "/NDX"));
    ASSERT_TRUE(QFile::rename(Out + "/NDX/am_ndx.sq3", Out + "/NDX/AM_NDX.SQ3"));
    TCvIndexFile upper;
    ASSERT_TRUE(ReadArchiveIndex(upper, Out, thumbs, error)) << error.toStdString();
    EXPECT_EQ(upper.GetPictList().Count(), 3);
    EXPECT_FALSE(QFileInfo::exists(Out + "/NDX/am_ndx.sq3"));
}

TEST_F(ArchiveRestoreTest, ALegacyArchiveIsReadFromWhereItIsNow) {
    QFile::remove(A);
    // An older archive: the index file records the folder its pictures were in when written.
    const QString legacy = Dir.filePath("legacy");
    QDir().mkpath(legacy + "/Ndx");
    QDir().mkpath(legacy + "/Holidays 2024");
    {
        QFile copy(legacy + "/Holidays 2024/a.jpg");
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(Original);
    }
    TCvIndexFile index;
    index.FPicDir = "/media/cdrom/";
    TPict* old = index.AddNewPic(TPict::CreateWithInit("/media/cdrom/Holidays 2024/a.jpg"), false);
    old->SetId(Pict->GetId());
    old->SetFilesize(Original.size());
    ASSERT_TRUE(index.SaveIndexFile(legacy + "/Ndx/corvane.cnx", 0));
    EXPECT_TRUE(Restore(legacy)) << Prompter->Shown.join("\n").toStdString();
    EXPECT_EQ(FileBytes(A), Original);
}
