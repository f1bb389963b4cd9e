// The picture step on a small library: the folder layouts with their edge cases, relative links
// that survive a move of the tree, names that would climb out of the destination, a read-only
// target and cancelling.
#include "export/exports/PictureExport.h"
#include "ExportFixtures.h"
#include "common/UnprivilegedRun.h"

#include <QDirIterator>
#include <QImage>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using namespace exportfixtures;

namespace {

// Exports copies of a small library's records into a temporary folder and compares the resulting
// tree, the counts and the reported errors. Run carries out one export with a layout, a choice
// between links and copies, and whether pictures outside albums are included. Tree lists what it
// left on disk. A run changes the file names in the records it is given, so tests that export more
// than once empty the folder and copy the library again between runs.
class PictureExportTest : public ::testing::Test {
protected:
    // The export works on this copy, which leaves the library's own records as they were.
    void SetUp() override { Lib.CopyTo(Set); }
    // Layout 0 makes folders from the albums, 1 puts everything in one folder, and 2 follows the
    // watched folders. The context is renewed, so the count starts again with each run.
    bool Run(int layout, bool links, bool all = true) {
        Context = Rec.Context();
        TPictureExport step(Context, Set, &Lib.Index.GetPicDirs(), ComputerName);
        return step.ExportPicts({Out, layout, links, all});
    }
    // Every entry under Out, relative, with "-> target" for links.
    QStringList Tree() const {
        QStringList entries;
        // The System filter makes Qt list links whose target is missing as well; with Files alone
        // a broken link would go unnoticed.
        QDirIterator it(Out, QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            const QString rel = QDir(Out).relativeFilePath(info.filePath());
            // symLinkTarget gives an absolute path even for a relative link, so the destination's
            // own part is cut off.
            entries << (info.isSymLink() ? rel + " -> " + info.symLinkTarget().mid(Out.size()) : rel);
        }
        entries.sort();
        return entries;
    }
    QTemporaryDir Dir;
    SmallLibrary Lib{Dir.path() + "/pics/"};
    QString Out = Dir.path() + "/out/";
    TCvIndexFile Set;
    Recorder Rec;
    TExportContext Context;
};

} // namespace

// The picture a.jpg is in three albums and c.jpg in none, and two different files are called
// b.jpg; between them they show how the layouts differ.
TEST_F(PictureExportTest, LayoutsPlaceEachPictureAsTheirRulesSay) {
    struct Case {
        int layout;
        bool links;
        bool all;
        QStringList tree;
        int exported;
    };
    // With links, a.jpg counts once: a, two b, c and the clip make 5. Without links it is copied
    // three times, and c.jpg is left out, which makes 3 + 2 + 1 = 6. The flat layout renames the
    // second b.jpg, while layout 2 keeps it apart in sub.
    const QList<Case> cases = {
        // One copy in the first sub-album, links in the other two, the same-named b.jpg apart.
        {0,
         true,
         true,
         {"Family/Kids/a.jpg -> Holidays/Summer/Beach/a.jpg", "Family/b.jpg", "Family/clip.mp4",
          "Holidays/Summer/Beach/a.jpg", "Holidays/Summer/a.jpg -> Holidays/Summer/Beach/a.jpg",
          "Holidays/b.jpg", "c.jpg"},
         5},
        {0,
         false,
         false,
         {"Family/Kids/a.jpg", "Family/b.jpg", "Family/clip.mp4", "Holidays/Summer/Beach/a.jpg",
          "Holidays/Summer/a.jpg", "Holidays/b.jpg"},
         6},
        {1, true, true, {"a.jpg", "b.jpg", "b_01.jpg", "c.jpg", "clip.mp4"}, 5},
        {2, false, true, {"P1/a.jpg", "P1/b.jpg", "P1/c.jpg", "P1/clip.mp4", "P1/sub/b.jpg"}, 5},
    };
    for (const Case& c : cases) {
        QDir(Out).removeRecursively();
        Set.Clear();
        // The records still name the files of the previous run, which have just been deleted, so
        // they are copied afresh.
        Lib.CopyTo(Set);
        EXPECT_TRUE(Run(c.layout, c.links, c.all)) << c.layout;
        EXPECT_EQ(Tree(), c.tree) << c.layout << c.links;
        EXPECT_EQ(Context.Exported, c.exported) << c.layout << c.links;
        EXPECT_TRUE(Rec.Errors.isEmpty()) << Rec.Errors.join('\n').toStdString();
    }
    // The records now name the exported files; the library's own are untouched.
    EXPECT_EQ(Lib.A->FileName(), Lib.Pics + "a.jpg");
    EXPECT_TRUE(Set.GetPictList().GetPict(0)->FileName().startsWith(Out));
}

TEST_F(PictureExportTest, LinksStillOpenTheCopyAfterTheTreeMoves) {
    ASSERT_TRUE(Run(0, true));
    const QString moved = Dir.path() + "/moved";
    // Once the folder is renamed, an absolute link would point to a path that is gone. From
    // Family/Kids a relative one climbs two levels and goes down to Holidays/Summer/Beach, which
    // moved along with it.
    ASSERT_EQ(::rename(QFile::encodeName(Out).constData(), QFile::encodeName(moved).constData()), 0);
    for (const char* link : {"/Family/Kids/a.jpg", "/Holidays/Summer/a.jpg"}) {
        const QFileInfo info(moved + link);
        EXPECT_TRUE(info.isSymLink()) << link;
        EXPECT_FALSE(QImage(moved + link).isNull()) << link;
        // read_symlink returns the stored text of the link, where QFileInfo would turn it into an
        // absolute path.
        EXPECT_TRUE(
            std::filesystem::read_symlink(QFile::encodeName(moved + link).toStdString()).is_relative());
    }
    // The copy keeps the source's modification time.
    EXPECT_EQ(QFileInfo(moved + "/Holidays/Summer/Beach/a.jpg").lastModified(),
              QFileInfo(Lib.Pics + "a.jpg").lastModified());
}

TEST_F(PictureExportTest, UnsafeAlbumNamesStayInsideTheDestination) {
    // A slash would make a nested folder, ".." would lead out of the destination, and "." or a
    // blank name would give no folder of its own.
    const QList<QPair<QString, QString>> names = {
        {"Trips/2024", "Trips_2024"}, {"..", "_"}, {".", "_"}, {"   ", "_"}, {"<x>", "_x_"}};
    for (const auto& [name, folder] : names) {
        QDir(Out).removeRecursively();
        Set.Clear();
        Lib.CopyTo(Set);
        // The first album holds b.jpg directly, so its folder can be recognised by that file.
        Set.GetAlbums().GetAlbum(0)->album_name = name;
        ASSERT_TRUE(Run(0, false)) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(Out + folder + "/b.jpg")) << name.toStdString();
        // This is where the picture would land if ".." were used as a folder name.
        EXPECT_FALSE(QFileInfo::exists(Dir.path() + "/b.jpg"));
    }
}

// Inside the watched folder, the destination is the short name followed by the remaining path:
// sub/b.jpg with P1 gives /d/P1/sub/, and an empty name drops that level. Outside it, or without a
// watched folder, the picture goes to Export and its own subfolders are not kept.
TEST_F(PictureExportTest, NewPicDestMatchesWholeComponentsOfTheWatchFolder) {
    const QString dest = "/d/";
    EXPECT_EQ(TPictureExport::GetNewPicDest(Lib.Pics + "sub/b.jpg", Lib.Pics, dest, "P1"), "/d/P1/sub/");
    EXPECT_EQ(TPictureExport::GetNewPicDest(Lib.Pics + "sub/b.jpg", Lib.Pics, dest, ""), "/d/sub/");
    // "pics2" is not inside "pics", and case counts.
    EXPECT_EQ(TPictureExport::GetNewPicDest(Dir.path() + "/pics2/x.jpg", Lib.Pics, dest, "P1"),
              "/d/Export/P1/");
    EXPECT_EQ(TPictureExport::GetNewPicDest(Dir.path() + "/PICS/x.jpg", Lib.Pics, dest, "P1"),
              "/d/Export/P1/");
    EXPECT_EQ(TPictureExport::GetNewPicDest(Lib.Pics + "x.jpg", "", dest, ""), "/d/Export/");
}

TEST_F(PictureExportTest, LayoutTwoSendsPicturesOfAnotherComputerToExport) {
    // The entry no longer matches the computer name given to the export. Both files named b.jpg
    // then meet in the one Export folder, so the second is renamed b_01.jpg.
    Lib.Index.GetPicDirs().GetPicDir(0)->FHostName = "elsewhere";
    ASSERT_TRUE(Run(2, false));
    EXPECT_TRUE(QFileInfo::exists(Out + "Export/a.jpg"));
    EXPECT_TRUE(QFileInfo::exists(Out + "Export/b_01.jpg"));
}

TEST_F(PictureExportTest, AReadOnlyTargetFolderGivesTheErrorAndStops) {
    QDir().mkpath(Out + "Holidays");
    // QTemporaryDir lets nobody but its owner in, and the other user has to reach the library and
    // the destination.
    QFile::setPermissions(Dir.path(), QFile::permissions(Dir.path()) | QFile::ExeOther | QFile::ReadOther);
    // Root may write to a folder without write permission, so the failure can be produced by an
    // ordinary user alone. Failed checks inside the function are handed back in the result.
    const auto run = testsupport::RunAsUnprivilegedUser(Dir.path(), [&] {
        ASSERT_EQ(::chmod(QFile::encodeName(Out + "Holidays").constData(), 0555), 0);
        EXPECT_FALSE(Run(0, false));
        ASSERT_FALSE(Rec.Errors.isEmpty());
        EXPECT_TRUE(Rec.Errors[0].startsWith("Error exporting picture: " + Lib.Pics))
            << Rec.Errors[0].toStdString();
        EXPECT_TRUE(Rec.Errors[0].contains("\r\nTo: " + Out + "Holidays/")) << Rec.Errors[0].toStdString();
        // The errors are also the whole task list, so nothing is reported as done.
        EXPECT_EQ(Rec.Tasks, Rec.Errors);
        // What was written stays, and no work file is left.
        EXPECT_TRUE(QFileInfo::exists(Out + "Family/b.jpg"));
        // Work files start with a dot, so they would not be listed without the Hidden filter.
        EXPECT_EQ(QDir(Out + "Family").entryList({".~*"}, QDir::Files | QDir::Hidden), QStringList());
    });
    EXPECT_TRUE(run.Passed) << run.Failures;
}

TEST_F(PictureExportTest, AnUnreadableSourceGivesAClearError) {
    // The record stays while its file is gone. The run fails with a single error naming source and
    // target, and a.jpg remains exported.
    QFile::remove(Lib.Pics + "b.jpg");
    EXPECT_FALSE(Run(1, false));
    ASSERT_EQ(Rec.Errors.size(), 1);
    EXPECT_TRUE(
        Rec.Errors[0].startsWith("Error exporting picture: " + Lib.Pics + "b.jpg\r\nTo: " + Out + "b.jpg"));
    EXPECT_TRUE(QFileInfo::exists(Out + "a.jpg"));
}

TEST_F(PictureExportTest, CancelStopsAfterTheCurrentPicture) {
    // The cancel takes effect between pictures and not between copies, so all three copies of
    // a.jpg are finished and counted.
    Rec.CancelAfter = 1;
    EXPECT_FALSE(Run(0, false));
    EXPECT_EQ(Context.Exported, 3); // a.jpg in its three sub-albums
    EXPECT_FALSE(QFileInfo::exists(Out + "Holidays/b.jpg"));
}
