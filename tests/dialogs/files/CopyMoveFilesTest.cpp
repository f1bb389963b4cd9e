// The copy window on real folders with scripted answers: copies into the same folder, folders
// copied into their own parent, the four conflict modes, folder questions for copies and moves,
// moves merged into an existing folder or renamed whole, links taken as links, a cancelled copy
// that leaves nothing behind, and a move across file systems whose copy fails.
#include "dialogs/files/CopyMoveFiles.h"

#include "DialogFixtures.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PictureModule.h"
#include "common/PersonClick.h"
#include "dialogs/files/ConfirmReplace.h"
#include "dialogs/files/FileTransfer.h"
#include "dialogs/files/OverwriteFolderWarning.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <thread>

#include <sys/stat.h>

namespace {

// Drives the shared copy window against real files in a temporary folder, with both questions
// answered by the fixture instead of by dialogs. A test writes its files, sets the answers, calls
// Run, and then compares the reported targets, the recorded questions and what is on disk. Cancel
// and failure tests go through the chunk hook, which the copy calls as it writes, to stop it at a
// known point. The form outlives each test, so whatever a test installs in it has to be taken out
// again.
class CopyMoveFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each question is recorded before it is answered, so a test can prove which files were
        // asked about and that nothing else was. ReplaceAnswer is read at the time of the
        // question, so a test may set it any time before Run.
        SetOkToOverwriteAnswerer([this](const QString& source, const QString& target) {
            Questions << QFileInfo(target).fileName();
            return ReplaceAnswer;
        });
        SetOverwriteFolderWarningAnswerer([this](const QString& folder) {
            Questions << "folder " + QFileInfo(folder).fileName();
            return FolderAnswer;
        });
    }
    // The answerers capture this fixture and the hooks capture locals of a test. Left installed,
    // they would be called with dangling references by the next test that copies something.
    void TearDown() override {
        SetOkToOverwriteAnswerer({});
        SetOverwriteFolderWarningAnswerer({});
        Form()->Progress().ChunkHook = {};
    }
    TFormCopyMoveFiles* Form() { return FormCopyMoveFiles(); }
    QString P(const QString& relative) const { return Dir.path() + "/" + relative; }
    // Creates missing parent folders and overwrites an existing file. The bytes reach the disk
    // when the QFile is destroyed on return, so the returned absolute path can be copied at once.
    QString Write(const QString& relative, const QByteArray& bytes = "x") {
        QDir().mkpath(QFileInfo(P(relative)).path());
        QFile file(P(relative));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // The marker for a file that can't be opened keeps it apart from an empty file, which reads as
    // an empty array.
    QByteArray Read(const QString& relative) const {
        QFile file(P(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Clears both lists first, so they hold the results of this run alone. Targets and Sources are
    // parallel lists, one entry each per transferred file, which is why their sizes must agree
    // even after a skip or a cancel. The empty last argument means no rename template.
    void Run(const QStringList& sources, const QString& dest, int mode, bool copy) {
        Targets.clear();
        Sources.clear();
        Form()->StartCopyMove(sources, dest, &Targets, &Sources, mode, copy, QString());
        EXPECT_EQ(Targets.size(), Sources.size());
    }
    // Sorted, so that the comparisons don't depend on the order in which a folder was walked.
    QStringList Relative(const QStringList& paths) const {
        QStringList list;
        for (const QString& path : paths) {
            list << QDir(Dir.path()).relativeFilePath(path);
        }
        list.sort();
        return list;
    }

    QTemporaryDir Dir;
    dialogfixtures::ScriptedBoxes Boxes;
    QStringList Targets;
    QStringList Sources;
    QStringList Questions;
    // Skip is the default, so an unexpected question leaves the existing file alone and shows up
    // as a failed expectation.
    int ReplaceAnswer = TFormConfirmReplace::crSkip;
    TFormOverwriteFolderWarning::TAnswer FolderAnswer = TFormOverwriteFolderWarning::faYes;
};

} // namespace

TEST_F(CopyMoveFilesTest, CopyIntoItsOwnFolderMakesCopyOfThenCopyTwoOfWithoutAsking) {
    const QString a = Write("f/a.jpg", "A");
    Run({a}, P("f"), TFormCopyMoveFiles::cmAsk, true);
    // The second run finds "Copy of a.jpg" taken and goes on to "Copy (2) of a.jpg". Only that
    // name is in Targets, because Run cleared the first result.
    Run({a}, P("f"), TFormCopyMoveFiles::cmAsk, true);
    EXPECT_EQ(Relative(Targets), QStringList{"f/Copy (2) of a.jpg"});
    EXPECT_EQ(Read("f/Copy of a.jpg"), "A");
    EXPECT_EQ(Read("f/Copy (2) of a.jpg"), "A");
    EXPECT_TRUE(Questions.isEmpty());
}

TEST_F(CopyMoveFilesTest, AFolderCopiedIntoItsParentArrivesAsCopyOfWithFilesAndEmptyFolders) {
    Write("p/f/a.jpg", "A");
    Write("p/f/sub/b.jpg", "B");
    QDir().mkpath(P("p/f/empty"));
    Run({P("p/f")}, P("p"), TFormCopyMoveFiles::cmAsk, true);
    EXPECT_EQ(Relative(Targets), QStringList({"p/Copy of f/a.jpg", "p/Copy of f/sub/b.jpg"}));
    EXPECT_EQ(Read("p/Copy of f/sub/b.jpg"), "B");
    // An empty folder is created in the copy but is not among the reported targets, which list
    // files.
    EXPECT_TRUE(QFileInfo(P("p/Copy of f/empty")).isDir());
    EXPECT_EQ(Read("p/f/a.jpg"), "A");
}

TEST_F(CopyMoveFilesTest, ConflictModesDecideAboutAnExistingTarget) {
    struct Case {
        const char* name;
        int mode;
        int answer;
        QByteArray expectedTarget; // what a.jpg in "to" holds afterwards
        QStringList reported;
    };
    // The answer matters only for cmAsk; the other modes decide without a question and carry 0
    // there. With a free name the old a.jpg stays and the new bytes land in a_01.jpg.
    const std::vector<Case> cases = {
        {"skip", TFormCopyMoveFiles::cmSkip, 0, "old", {}},
        {"replace", TFormCopyMoveFiles::cmReplace, 0, "new", {"to/a.jpg"}},
        {"free name", TFormCopyMoveFiles::cmUniqueName, 0, "old", {"to/a_01.jpg"}},
        {"asked: replace", TFormCopyMoveFiles::cmAsk, TFormConfirmReplace::crReplace, "new", {"to/a.jpg"}},
        {"asked: skip", TFormCopyMoveFiles::cmAsk, TFormConfirmReplace::crSkip, "old", {}},
        {"asked: cancel", TFormCopyMoveFiles::cmAsk, TFormConfirmReplace::crCancel, "old", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a fresh target folder; otherwise a_01.jpg from the free name case
        // would still lie there for the later ones.
        QDir(P("to")).removeRecursively();
        const QString source = Write("from/a.jpg", "new");
        Write("to/a.jpg", "old");
        ReplaceAnswer = c.answer;
        Run({source}, P("to"), c.mode, true);
        EXPECT_EQ(Read("to/a.jpg"), c.expectedTarget);
        EXPECT_EQ(Relative(Targets), c.reported);
        // The reported path must be where the new bytes really are, which for the free name case
        // is not a.jpg.
        if (!c.reported.isEmpty()) {
            EXPECT_EQ(Read(c.reported.front()), "new");
        }
    }
}

TEST_F(CopyMoveFilesTest, ReplaceAllStopsTheQuestionsForTheRestOfTheRun) {
    const QStringList sources = {Write("from/a.jpg", "1"), Write("from/b.jpg", "2"),
                                 Write("from/c.jpg", "3")};
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        Write(QString("to/") + name, "old");
    }
    // Given once, for a.jpg; b.jpg and c.jpg must then be replaced without a further entry in
    // Questions.
    ReplaceAnswer = TFormConfirmReplace::crReplaceAll;
    Run(sources, P("to"), TFormCopyMoveFiles::cmAsk, true);
    EXPECT_EQ(Questions, QStringList{"a.jpg"});
    EXPECT_EQ(Read("to/c.jpg"), "3");
    EXPECT_EQ(Targets.size(), 3);
}

TEST_F(CopyMoveFilesTest, FolderQuestionNoLeavesTheFolderAloneForAMoveAsForACopy) {
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copy" : "move");
        // Empties the whole temporary folder between the copy and the move, then makes it again
        // under the same path, because P() and Write() go on using it.
        QDir(Dir.path()).removeRecursively();
        QDir().mkpath(Dir.path());
        Write("src/f/a.jpg", "new");
        Write("dst/f/a.jpg", "old");
        FolderAnswer = TFormOverwriteFolderWarning::faNo;
        Questions.clear();
        // Mode 1 would replace exactly the file the question warned about.
        Run({P("src/f")}, P("dst"), TFormCopyMoveFiles::cmReplace, copy);
        EXPECT_EQ(Questions, QStringList{"folder f"});
        EXPECT_TRUE(Targets.isEmpty());
        EXPECT_EQ(Read("dst/f/a.jpg"), "old");
        EXPECT_EQ(Read("src/f/a.jpg"), "new");
    }
}

TEST_F(CopyMoveFilesTest, MovedFoldersMergeIntoAnExistingFolderOrMoveWholeAndReportEveryFile) {
    Write("src/f/a.jpg", "A");
    Write("src/f/sub/b.jpg", "B");
    Write("dst/f/old.jpg", "O");
    FolderAnswer = TFormOverwriteFolderWarning::faYes;
    Run({P("src/f")}, P("dst"), TFormCopyMoveFiles::cmAsk, false);
    EXPECT_EQ(Relative(Targets), QStringList({"dst/f/a.jpg", "dst/f/sub/b.jpg"}));
    EXPECT_EQ(Relative(Sources), QStringList({"src/f/a.jpg", "src/f/sub/b.jpg"}));
    EXPECT_EQ(Read("dst/f/old.jpg"), "O");
    EXPECT_EQ(Read("dst/f/sub/b.jpg"), "B");
    EXPECT_FALSE(QFileInfo::exists(P("src/f"))); // emptied by the move

    // The second half has no dst/g to merge with, so there is no question. The folder can move as
    // a whole, yet the file inside it must still be reported singly.
    Write("src/g/c.jpg", "C");
    Questions.clear();
    Run({P("src/g")}, P("dst"), TFormCopyMoveFiles::cmAsk, false);
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(Relative(Targets), QStringList{"dst/g/c.jpg"});
    EXPECT_EQ(Read("dst/g/c.jpg"), "C");
}

TEST_F(CopyMoveFilesTest, LinksInsideATreeAreCopiedAsLinksNeverFollowed) {
    Write("outside/secret.txt", "S");
    Write("src/f/a.jpg", "A");
    ASSERT_TRUE(QFile::link(P("outside"), P("src/f/loop")));
    // This link points back at the folder that holds it, so a walk that followed links would
    // descend through self/self/self without end.
    ASSERT_TRUE(QFile::link(P("src/f"), P("src/f/self")));
    Run({P("src/f")}, P("dst"), TFormCopyMoveFiles::cmAsk, true);
    EXPECT_TRUE(QFileInfo(P("dst/f/loop")).isSymLink());
    EXPECT_TRUE(QFileInfo(P("dst/f/self")).isSymLink());
    // The path through the link does exist, since it leads to the original folder. The check fails
    // only if "loop" had become a real folder holding a copy of the file.
    EXPECT_FALSE(QFileInfo::exists(P("dst/f/loop/secret.txt")) && !QFileInfo(P("dst/f/loop")).isSymLink());
    // Three entries: a.jpg and the two links, each counted as one item with nothing from behind
    // it.
    EXPECT_EQ(Form()->SourceFiles().size(), 3);
}

TEST_F(CopyMoveFilesTest, AnEmptySourceListShowsNoWindow) {
    // Having nothing to do counts as success, and the call returns without showing the form.
    EXPECT_TRUE(Form()->StartCopyMove({}, P("dst"), &Targets, &Sources, 0, true, QString()));
    EXPECT_FALSE(Form()->isVisible());
    EXPECT_TRUE(Targets.isEmpty());
}

TEST_F(CopyMoveFilesTest, CancelDuringALongCopyLeavesNoTargetAndTheSourceIntact) {
    // Eight chunks, so that at the third one, where the hook steps in, most of the file is still
    // to be written.
    const QByteArray bytes(int(8 * kTransferChunk), 'z');
    const QString source = Write("big/video.mp4", bytes);
    bool sawProgress = false;
    Form()->Progress().ChunkHook = [&](qint64 done) {
        // The worker waits here a little so that the window keeps running meanwhile.
        if (done >= 3 * kTransferChunk && !Form()->Finished()) {
            // The hook runs on the worker's thread, so this call is queued to the form's thread,
            // the one that may touch widgets. The loop below then holds the worker until the click
            // has set Cancel.
            QMetaObject::invokeMethod(Form(), [&] {
                sawProgress = Form()->isVisible() && Form()->LabelCopying->text() == "video.mp4";
                EXPECT_TRUE(testsupport::clickOn(Form()->Button1));
            });
            while (!Form()->Progress().Cancel.load()) {
                std::this_thread::yield();
            }
        }
    };
    Run({source}, P("dst"), TFormCopyMoveFiles::cmAsk, true);
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(Targets.isEmpty());
    // Hidden entries are listed too, so a partly written file left under a dot name would be
    // noticed.
    EXPECT_EQ(QDir(P("dst")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_EQ(Read("big/video.mp4").size(), bytes.size());
    ASSERT_EQ(Form()->Skipped().size(), 1);
    EXPECT_TRUE(Form()->Skipped().front().endsWith("cancelled"));
}

// A write that the disk holds up (here: the first photo's only chunk waits) must not hold up the
// window: its thread still draws and takes Cancel, which ends the run before the next file.
TEST_F(CopyMoveFilesTest, TheWindowAnswersWhileASmallFileIsBeingWritten) {
    const QStringList sources = {Write("src/a.jpg", "A"), Write("src/b.jpg", "B"), Write("src/c.jpg", "C")};
    bool answered = false;
    bool waitedTooLong = false;
    Form()->Progress().ChunkHook = [&](qint64) {
        if (answered) {
            return;
        }
        // Queued explicitly: if the hook ran on the window's own thread, a direct call would click
        // at once and hide the fault. Queued, the click can't arrive while that thread is stuck in
        // the loop below, so the limit runs out and waitedTooLong is set.
        QMetaObject::invokeMethod(
            Form(),
            [&] {
                answered = true;
                EXPECT_TRUE(testsupport::clickOn(Form()->Button1));
            },
            Qt::QueuedConnection);
        // The ten second limit turns a blocked window into a failed expectation instead of a test
        // that hangs.
        const QDeadlineTimer limit(10000);
        while (!Form()->Progress().Cancel.load() && !limit.hasExpired()) {
            std::this_thread::yield();
        }
        waitedTooLong = !Form()->Progress().Cancel.load();
    };
    Run(sources, P("dst"), TFormCopyMoveFiles::cmAsk, true);
    EXPECT_FALSE(waitedTooLong) << "the window's thread was the one writing";
    EXPECT_TRUE(answered);
    // Cancelled before the copy of the held-up photo was complete: nothing of it is left, and
    // the photos after it were never started.
    EXPECT_TRUE(Targets.isEmpty());
    EXPECT_EQ(QDir(P("dst")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    // Only the held-up file is listed as skipped; b.jpg and c.jpg don't appear, as the run ended
    // before their turn.
    EXPECT_EQ(Form()->Skipped(), QStringList{sources.front() + ": cancelled"});
}

TEST_F(CopyMoveFilesTest, AMoveAcrossFileSystemsWhoseCopyFailsKeepsTheSource) {
    struct stat shm {
    }, here{};
    // On one file system a move can be a plain rename with no copy that could fail, so the test
    // needs two different devices.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(Dir.path()).constData(), &here) != 0 ||
        shm.st_dev == here.st_dev) {
        GTEST_SKIP() << "/dev/shm is not another file system here";
    }
    QTemporaryDir shmDir("/dev/shm/amtest-XXXXXX");
    ASSERT_TRUE(shmDir.isValid());
    const QString source = shmDir.path() + "/a.jpg";
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Two chunks, so that one is still outstanding when the hook sets Cancel after the first.
        // The enclosing block closes the file, which puts all its bytes on disk before the move.
        file.write(QByteArray(int(2 * kTransferChunk), 'a'));
    }
    // The copy stops after its first chunk as a full disk or an I/O error would stop it.
    Form()->Progress().ChunkHook = [&](qint64) { Form()->Progress().Cancel = true; };
    Run({source}, P("dst"), TFormCopyMoveFiles::cmAsk, false);
    EXPECT_TRUE(Targets.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(source));
    EXPECT_FALSE(QFileInfo::exists(P("dst/a.jpg")));
    ASSERT_EQ(Form()->Skipped().size(), 1);
    EXPECT_TRUE(Form()->Skipped().front().startsWith(source + ": "));

    // Without the failure the move copies, checks and then removes the source.
    Form()->Progress().ChunkHook = {};
    // The hook left Cancel set, so this run also shows that a new start clears it.
    Run({source}, P("dst"), TFormCopyMoveFiles::cmAsk, false);
    EXPECT_EQ(Relative(Targets), QStringList{"dst/a.jpg"});
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(Read("dst/a.jpg").size(), 2 * kTransferChunk);
}

TEST_F(CopyMoveFilesTest, ATemplateRenamesPicturesOnlyAndTakesTheFirstFreeName) {
    TPictureModule module;
    TCvIndexFile library;
    const QStringList sources = {Write("src/a.jpg", "A"), Write("src/notes.txt", "N")};
    // Takes the name the template gives a.jpg, so the picture has to become Trip_a_001.jpg. No
    // question is asked even in cmAsk mode, and notes.txt, not being a picture, keeps its name.
    Write("dst/Trip_a.jpg", "old");
    Targets.clear();
    Sources.clear();
    Form()->StartCopyMove(sources, P("dst"), &Targets, &Sources, TFormCopyMoveFiles::cmAsk, true,
                          "Trip_<Filename>", &library);
    EXPECT_EQ(Relative(Targets), QStringList({"dst/Trip_a_001.jpg", "dst/notes.txt"}));
    EXPECT_EQ(Read("dst/Trip_a.jpg"), "old");
    EXPECT_TRUE(Questions.isEmpty());
}
