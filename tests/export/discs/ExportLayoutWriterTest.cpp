// The layout writer on the started program's library: shrunk pictures that end in one name, a
// stale library that cannot be deleted, the attribute nodes left out, and the private work folder.
#include "DiscFixtures.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/SavedLocations.h"
#include "Library/Utils/pict/list/PictList.h"
#include "export/burning/ISODisc.h"
#include "export/discs/ExportBase.h"

#include <QImage>

using namespace discfixtures;

namespace {

// Calls the steps of an export run one by one and looks at what each leaves behind. The order is
// that of a run: set the source, RecalcExport, ToFolder or ToDisc, then ExportCDIndexFile and,
// where pictures are needed, ExportPictsToCD, with the cleanup last. A folder run is checked
// through the files on disk, a disc run through the directory tree that the burn would read. SetUp
// adds two pictures, a.tif and a.jpg, that share a base name in one folder.
class ExportLayoutWriterTest : public DiscProgramTest {
protected:
    void SetUp() override {
        DiscProgramTest::SetUp();
        QDir().mkpath(Pics + "same");
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        ASSERT_TRUE(image.save(Pics + "same/a.tif", "TIFF"));
        Jpeg = fixtures::WriteJpeg(Pics + "same/a.jpg", Qt::magenta);
        BuildDiscLibrary([this](TCvIndexFile& index) {
            for (const QString& file : {Pics + "same/a.tif", Jpeg}) {
                fixtures::AddPicture(index, file, true, true).SetFilesize(QFileInfo(file).size());
            }
        });
        StartDiscProgram();
        W.SetSourceIndex(&Library());
    }
    Writer W;
    QString Jpeg;
};

} // namespace

TEST_F(ExportLayoutWriterTest, ShrunkPicturesOfOneNameAreNumberedInAFolderAndOnlyTheFirstGoesOnADisc) {
    // Shrinking writes JPEG, so a.tif also becomes a.jpg and meets the real one. In a folder the
    // second is numbered a_01.jpg.
    W.Only = {Pics + "same/a.tif", Jpeg};
    W.RecalcExport(false, 0, false);
    W.FResize = true;
    W.FResizeMax = 0;
    W.FJpegQuality = 80;
    const QString out = Dir.filePath("out");
    W.ToFolder(out);
    ASSERT_TRUE(W.ExportCDIndexFile(W.FWorkFolder));
    ASSERT_TRUE(W.ExportPictsToCD());
    for (const char* name : {"a.jpg", "a_01.jpg"}) {
        EXPECT_FALSE(QImage(out + "/P1/same/" + name).isNull()) << name;
    }
    // The shrunk copies were work files of the run, not of the destination.
    EXPECT_EQ(QDir(out).entryList({"ZCD_*"}), QStringList());
    W.CleanupCDFiles();

    Writer disc;
    disc.SetSourceIndex(&Library());
    disc.Only = W.Only;
    disc.RecalcExport(false, 0, false);
    disc.FResize = true;
    disc.FJpegQuality = 80;
    disc.ToDisc();
    // Kept in a local because the path is checked again after Cleanup.
    const QString work = disc.FWorkFolder;
    // The mask yields 0 only if group and others cannot read the folder and others cannot write to
    // it.
    EXPECT_EQ(QFileInfo(work).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther), 0);
    ASSERT_TRUE(disc.ExportCDIndexFile(disc.FWorkFolder));
    ASSERT_TRUE(disc.ExportPictsToCD());
    TISODirectoryItem* same = disc.FDisc->FindOrAddDirectory("P1/same");
    // Both pictures would be a.jpg here too, but the disc tree takes one and adds no number. The
    // assertion also protects the Files[0] below.
    ASSERT_EQ(same->Files.size(), 1u);
    EXPECT_EQ(same->Files[0]->Name, "a.jpg");
    // A QImage that fails to load has Format_Invalid. This shows that the file behind the disc
    // entry exists and can be read, so it has to come before the cleanup.
    EXPECT_TRUE(QImage(same->Files[0]->SourcePath).format() != QImage::Format_Invalid);
    TISODirectoryItem* ndx = disc.FDisc->FindOrAddDirectory("Ndx");
    ASSERT_EQ(ndx->Files.size(), 2u);
    // The marker the burn reads is the work folder's copy: the watch folder's own is gone.
    EXPECT_TRUE(
        QFileInfo(disc.FDisc->FindOrAddDirectory("P1")->FindFile("AmPicDir.fif")->SourcePath).isFile());
    // The work folder is expected to be gone once both cleanup calls are done.
    disc.CleanupCDFiles();
    disc.Cleanup();
    EXPECT_FALSE(QFileInfo::exists(work));
}

TEST_F(ExportLayoutWriterTest, AStaleLibraryThatCannotBeDeletedStopsTheRun) {
    struct Case {
        QString file;
        QString message;
    };
    for (const Case& c : {Case{"Am_Thumbs.sq3", "Unable to delete temporary thumbnail file."},
                          Case{"am_ndx.sq3", "Unable to delete temporary ndx file."}}) {
        // A new folder for each case, so the obstacle of the first cannot stop the second.
        QTemporaryDir out;
        // A folder of that name with something in it cannot be removed as a file.
        QDir().mkpath(out.path() + "/Ndx/" + c.file + "/inside");
        W.ToFolder(out.path());
        W.RecalcExport(false, 0, false);
        // The failure line is reached only when nothing was thrown. Just the end of the message is
        // compared, so text in front of it does not matter.
        try {
            W.ExportCDIndexFile(W.FWorkFolder);
            ADD_FAILURE() << "no error for " << c.file.toStdString();
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(c.message)) << e.what();
        }
    }
}

TEST_F(ExportLayoutWriterTest, UntickedBatchesAndLocationsStayOffTheSubsetLibrary) {
    // One batch and one location, so a count of 1 means written and 0 means left out.
    Library().AddNewBatch(*LibraryDb->NdxDb, "Import", "Camera", 45000);
    SavedLocations().AddLoc("Harbour");
    struct Case {
        TPictAttrSet skip;
        QString batches, locations;
    };
    for (const Case& c :
         {Case{0, "1", "1"}, Case{PictAttrBit(atBatch) | PictAttrBit(atGPSLocation), "0", "0"}}) {
        QTemporaryDir out;
        W.ToFolder(out.path());
        W.RecalcExport(false, 0, false);
        W.FSkipSmartAttrs = c.skip;
        ASSERT_TRUE(W.ExportCDIndexFile(W.FWorkFolder));
        const QString ndx = out.path() + "/Ndx/am_ndx.sq3";
        // A count of \"0\" also shows that the table itself is still there, as a query on a
        // missing table would give no number.
        EXPECT_EQ(Sqlite(ndx, "select count(*) from batches"), QStringList{c.batches}) << c.skip;
        EXPECT_EQ(Sqlite(ndx, "select count(*) from saved_locations"), QStringList{c.locations}) << c.skip;
    }
    // Harbour was added for this test alone and is removed again, so that it does not stay in the
    // list.
    SavedLocations().Clear();
}
