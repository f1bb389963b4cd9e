/*
 * Exercises the shell helpers on real files and processes: copying, moving and deleting, opening
 * addresses, and running programs. Each test works in its own temporary folder and builds its
 * files there with the fixture's helpers. Questions to the user and the opening of addresses go
 * through replaceable hooks, so tests can script the answers and record what would have been
 * opened. These hooks and the wait timings are shared by the whole process, so tearing down a test
 * sets them back. File operations report failure by returning false, while a wrong operation code
 * or a refused address raises.
 */
#include "Library/Utils/system/LibShell.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <sys/stat.h>
#include <utime.h>

namespace {

class LibShellTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each gets an empty folder that is
    // removed with the object.
    QTemporaryDir dir;

    void SetUp() override { SetProgramWaitTimings({10, 0}); }
    // The confirmation and opener hooks set by tests capture local variables by reference, so they
    // must not stay in place once the test has returned.
    void TearDown() override {
        SetProgramWaitTimings({});
        SetShellConfirmation({});
        SetUrlOpenerForTesting({});
    }

    QString P(const QString& relative) const { return dir.path() + "/" + relative; }
    // ASSERT_TRUE needs a void function and leaves only this helper. The calling test goes on
    // after a failed write.
    void Make(const QString& relative, const QByteArray& content = "x") const {
        ASSERT_TRUE(testsupport::writeFile(P(relative), content));
    }
    QByteArray Read(const QString& relative) const { return testsupport::readFile(P(relative)); }
    // The mode bits are needed as well as the first line: without them the program could not be
    // started directly. The full path is returned, ready to be run.
    QString Script(const QString& relative, const QByteArray& body) const {
        testsupport::writeFile(P(relative), "#!/bin/sh\n" + body + "\n");
        ::chmod(QFile::encodeName(P(relative)).constData(), 0755);
        return P(relative);
    }
};

TEST_F(LibShellTest, FailedOperationsReportFalseNotSuccess) {
    Make("file.txt");
    // This makes a folder called file.txt, so copying the file into "folder" meets a folder where
    // the file should go.
    QDir().mkpath(P("folder/file.txt"));
    struct Case {
        const char* what;
        QStringList sources;
        QString target;
        int operation;
    };
    const Case cases[] = {
        {"copy of a missing file", {P("missing.txt")}, P("out.txt"), FO_COPY},
        {"move of a missing file", {P("missing.txt")}, P("out.txt"), FO_MOVE},
        {"delete of a missing file", {P("missing.txt")}, {}, FO_DELETE},
        {"file onto a folder of its name", {P("file.txt")}, P("folder"), FO_COPY},
        {"copy with no target", {P("file.txt")}, {}, FO_COPY},
        {"folder into itself", {P("folder")}, P("folder/inner"), FO_COPY},
        {"empty list", {}, P("x"), FO_COPY},
    };
    for (const Case& c : cases) {
        // Confirmation is off and no hook is set, so false here comes from the operation itself
        // and not from a refused question.
        EXPECT_FALSE(SHFileOP(MakeShellFileList(c.sources), MakeShellFileList({c.target}), c.operation, false,
                              true, false))
            << c.what;
    }
    // The source took part in several failed operations and must still hold its content.
    EXPECT_EQ(Read("file.txt"), "x");
    // An unknown operation code is a mistake by the caller and raises, unlike the failures in the
    // table.
    EXPECT_THROW(SHFileOP(MakeShellFileList({P("file.txt")}), {}, 9, false, true, false), std::exception);
}

TEST_F(LibShellTest, ListsEndEachPathWithNulAndTheListWithAnother) {
    const QString list = MakeShellFileList({"/a", "/b c"});
    // The expected text is built in pieces because a C string literal would end at its first NUL.
    // It has 9 characters: 2 + 1 + 4 + 1, and the last NUL that closes the list.
    EXPECT_EQ(list, QString("/a") + QChar(0) + "/b c" + QChar(0) + QChar(0));
    EXPECT_EQ(SplitShellFileList(list), (QStringList{"/a", "/b c"}));
}

TEST_F(LibShellTest, CopyPlacesSourcesAndKeepsFileDates) {
    Make("src/a.jpg", "A");
    Make("src/b.jpg", "B");
    // A date far in the past cannot be mistaken for the time of the copy.
    const struct utimbuf old { 1000000000, 1000000000 };
    ::utime(QFile::encodeName(P("src/a.jpg")).constData(), &old);

    // Both missing parent folders are created on the way to the target.
    EXPECT_TRUE(SHCopyFile(P("src/a.jpg"), P("new/deeper/a copy.jpg"), false, true, false));
    EXPECT_EQ(Read("new/deeper/a copy.jpg"), "A");
    EXPECT_EQ(QFileInfo(P("new/deeper/a copy.jpg")).lastModified().toSecsSinceEpoch(), 1000000000);

    // With several sources, a target that does not exist yet is made as a folder and the files go
    // into it under their own names.
    EXPECT_TRUE(SHFileOP(MakeShellFileList({P("src/a.jpg"), P("src/b.jpg")}), MakeShellFileList({P("many")}),
                         FO_COPY, false, true, false));
    EXPECT_EQ(Read("many/b.jpg"), "B");

    QDir().mkpath(P("existing"));
    // The target folder exists, so the source folder lands inside it as existing/src instead of
    // spilling its files into it.
    EXPECT_TRUE(SHFileOP(MakeShellFileList({P("src")}), MakeShellFileList({P("existing")}), FO_COPY, false,
                         true, false));
    EXPECT_EQ(Read("existing/src/a.jpg"), "A");
}

TEST_F(LibShellTest, CopyingWithoutOverwriteLeavesTheTargetAlone) {
    Make("a.txt", "new");
    Make("b.txt", "old");
    // The third argument allows replacing. When it is false, an existing target makes the copy
    // fail and no question is asked.
    EXPECT_FALSE(SHCopyFile(P("a.txt"), P("b.txt"), false, true, false));
    EXPECT_EQ(Read("b.txt"), "old");
}

TEST_F(LibShellTest, ReplacingAsksWhenConfirmationIsWanted) {
    Make("a.txt", "new");
    Make("b.txt", "old");
    // Replacing is allowed but must be confirmed by the last argument. Without a hook the answer
    // counts as No, so code running unattended does not overwrite files.
    EXPECT_FALSE(SHCopyFile(P("a.txt"), P("b.txt"), true, true, true)) << "nothing was copied";
    EXPECT_EQ(Read("b.txt"), "old") << "no one to ask means no";

    QStringList asked;
    SetShellConfirmation([&](const QString& q) {
        asked << q;
        return false;
    });
    SHCopyFile(P("a.txt"), P("b.txt"), true, true, true);
    EXPECT_EQ(Read("b.txt"), "old");
    ASSERT_EQ(asked.size(), 1);
    // The question must name the file at stake, so that the user knows what would be replaced.
    EXPECT_TRUE(asked.first().contains("b.txt"));

    SetShellConfirmation([](const QString&) { return true; });
    EXPECT_TRUE(SHCopyFile(P("a.txt"), P("b.txt"), true, true, true));
    EXPECT_EQ(Read("b.txt"), "new");
    SetShellConfirmation({});
    // The step before replaced this content, so it is set back to make the next replacement
    // visible.
    Make("b.txt", "old");
    EXPECT_TRUE(SHCopyFile(P("a.txt"), P("b.txt"), true, true, false));
    EXPECT_EQ(Read("b.txt"), "new") << "without confirm it replaces";
}

// Each routine reports what it did: a replace answered No leaves both files and gives false.
TEST_F(LibShellTest, MoveAndCopyOntoAnExistingFileReportTheirOwnResult) {
    const struct {
        const char* Name;
        bool Move;
        TShellAnswer Answer;
        bool Result;
    } cases[] = {{"move, No", true, saNo, false},
                 {"move, Yes", true, saYes, true},
                 {"move, Cancel", true, saCancel, false},
                 {"copy, No", false, saNo, false},
                 {"copy, Yes to All", false, saYesToAll, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both files are written anew for each case because a Yes replaces b.txt and a move takes
        // a.txt away.
        Make("a.txt", "new");
        Make("b.txt", "old");
        SetShellQuestion([&](const QString&) { return c.Answer; });
        const bool result = c.Move ? SHMoveFile(P("a.txt"), P("b.txt"), true)
                                   : SHCopyFile(P("a.txt"), P("b.txt"), true, true, true);
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(Read("b.txt"), c.Result ? "new" : "old");
        // The source disappears only after a move that succeeded. For "move, No" this is !(true &&
        // false), so a.txt must still be there, and a copy keeps it whatever the answer.
        EXPECT_EQ(QFileInfo::exists(P("a.txt")), !(c.Move && c.Result));
    }
}

// Yes to All asks once for the whole operation; Cancel stops it before the next item.
TEST_F(LibShellTest, YesToAllAndCancelAnswerForTheRestOfTheOperation) {
    for (const TShellAnswer answer : {saYesToAll, saCancel}) {
        SCOPED_TRACE(int(answer));
        // Rebuilt for each answer, since the first round replaces the targets.
        for (const char* name : {"s/1.txt", "s/2.txt"}) {
            Make(name, "new");
        }
        for (const char* name : {"t/1.txt", "t/2.txt"}) {
            Make(name, "old");
        }
        int asked = 0;
        SetShellQuestion([&](const QString&) {
            ++asked;
            return answer;
        });
        const bool done = SHFileOP(MakeShellFileList({P("s/1.txt"), P("s/2.txt")}),
                                   MakeShellFileList({P("t")}), FO_COPY, true, false, true);
        // Both sources meet an existing target, so asking for each item would count 2. Cancel also
        // gives 1, because the second item is not reached.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(done, answer == saYesToAll);
        // The second file shows the effect of the answer, as it was handled or skipped without a
        // question of its own.
        EXPECT_EQ(Read("t/2.txt"), answer == saYesToAll ? "new" : "old");
    }
}

TEST_F(LibShellTest, LinksAreCopiedMovedAndDeletedAsLinks) {
    Make("outside/precious.txt", "keep");
    Make("tree/own.txt");
    // The link leads out of the tree, so any step that follows it would copy or delete files the
    // caller never named.
    ASSERT_TRUE(QFile::link(P("outside"), P("tree/link")));
    Make("target.txt", "target");
    QDir().mkpath(P("copy"));
    ASSERT_TRUE(QFile::link(P("target.txt"), P("copy/over.txt")));

    EXPECT_TRUE(SHFileOP(MakeShellFileList({P("tree")}), MakeShellFileList({P("copied")}), FO_COPY, false,
                         true, false));
    // Had the link been followed, a real folder with a copy of the file would stand here.
    EXPECT_TRUE(QFileInfo(P("copied/link")).isSymLink());
    EXPECT_TRUE(SHCopyFile(P("tree/own.txt"), P("copy/over.txt"), true, true, false));
    EXPECT_EQ(Read("target.txt"), "target") << "copying onto a link must not write through it";

    EXPECT_TRUE(SHDeleteDir(P("copied"), false, false));
    EXPECT_TRUE(SHDeleteDir(P("tree"), false, false));
    // Deleting both trees removed two links to this folder, but not what they point to.
    EXPECT_EQ(Read("outside/precious.txt"), "keep");
}

TEST_F(LibShellTest, MovingAFolderStripsSeparatorsAndMergesWithOneOfTheSameName) {
    Make("from/a.txt", "A");
    Make("from/sub/b.txt", "B");
    // Nothing called "to" exists yet, so the folder takes that name and its content sits directly
    // below it.
    EXPECT_TRUE(SHMoveDir(P("from/"), P("to/"), false));
    EXPECT_EQ(Read("to/sub/b.txt"), "B");
    EXPECT_FALSE(QFileInfo::exists(P("from")));

    // Into an existing folder, merging with a folder of the same name there.
    Make("again/sub/c.txt", "C");
    Make("to/again/sub/old.txt", "old");
    // Now "to" exists, so the source goes inside it and meets to/again. The two are joined: c.txt
    // arrives and old.txt stays.
    EXPECT_TRUE(SHMoveDir(P("again"), P("to"), false));
    EXPECT_EQ(Read("to/again/sub/c.txt"), "C");
    EXPECT_EQ(Read("to/again/sub/old.txt"), "old");
    // Merging moves files one level at a time, yet the emptied source folder must be gone at the
    // end.
    EXPECT_FALSE(QFileInfo::exists(P("again")));

    Make("one.txt", "1");
    EXPECT_TRUE(SHMoveFile(P("one.txt"), P("moved/one.txt"), false));
    EXPECT_FALSE(QFileInfo::exists(P("one.txt")));
}

TEST_F(LibShellTest, DeletingAMissingPathIsAlreadyDone) {
    // The goal is that the path is gone, so a missing one counts as success. SHFileOP with
    // FO_DELETE is stricter and gives false for the same situation.
    EXPECT_TRUE(SHDeleteFile(P("never-there.txt"), false));
    EXPECT_TRUE(SHDeleteDir(P("never-there"), true, true));
}

TEST_F(LibShellTest, DeletingWithUndoMovesToTheTrash) {
    Make("gone.txt", "bytes");
    EXPECT_TRUE(SHDeleteFile(P("gone.txt"), false));
    EXPECT_FALSE(QFileInfo::exists(P("gone.txt")));
    const QString trash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    // The trash may already hold a file of this name, so the pattern also accepts a name with
    // something added.
    EXPECT_FALSE(QDir(trash).entryList({"gone*.txt"}).isEmpty());
}

// The user's data folder may not exist yet: the trash is made inside it, and nothing lands
// anywhere else (such as the working folder).
TEST_F(LibShellTest, DeletingWithUndoMakesTheTrashWhereTheDataFolderIsMissing) {
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QString work = QDir::currentPath();
    qputenv("XDG_DATA_HOME", P("data/home").toUtf8());
    // The working folder is moved into the temporary one so that a trash path wrongly built as
    // relative would show up as "files" there.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    Make("gone.txt", "bytes");
    EXPECT_TRUE(SHDeleteFiles({P("gone.txt")}, false, true));
    // The folder and the variable are set back before the checks, as both belong to the whole
    // process.
    QDir::setCurrent(work);
    qputenv("XDG_DATA_HOME", dataHome);
    EXPECT_FALSE(QFileInfo::exists(P("gone.txt")));
    EXPECT_EQ(Read("data/home/Trash/files/gone.txt"), "bytes");
    EXPECT_FALSE(QFileInfo::exists(P("files")));
}

TEST_F(LibShellTest, DeleteListExpandsWildcardsAndAsksOnceWhenConfirming) {
    Make("w/a.tmp");
    Make("w/b.tmp");
    Make("w/keep.jpg");
    EXPECT_FALSE(SHDeleteFiles({P("w/*.tmp")}, true, false)) << "no one to ask means no";
    EXPECT_TRUE(QFileInfo::exists(P("w/a.tmp")));

    int questions = 0;
    // The count is above zero after its first step, so this hook says yes each time while counting
    // the questions.
    SetShellConfirmation([&](const QString&) { return ++questions > 0; });
    EXPECT_TRUE(SHDeleteFiles({P("w/*.tmp")}, true, false));
    // One question covers the whole list, although the pattern stands for two files.
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(QDir(P("w")).entryList(QDir::Files), QStringList{"keep.jpg"});
}

TEST_F(LibShellTest, PicturesFolderFallsBackToDocumentsPlusPictures) {
    const QString documents = GetMyDocumentsFolder();
    // The trailing slash is part of the result, and the fallback below relies on it when it
    // appends "Pictures".
    ASSERT_TRUE(documents.endsWith("/"));
    EXPECT_EQ(GetMyPicturesFolder(),
              QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/");

    const QString userDirs =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/user-dirs.dirs";
    // Qt reads the pictures folder from this file. It names a folder that does not exist, which
    // forces the fallback.
    testsupport::writeFile(userDirs, "XDG_PICTURES_DIR=\"$HOME/NoPicturesHere\"\n");
    // The fallback comes without the trailing slash that the regular result has, so callers must
    // not count on one.
    EXPECT_EQ(GetMyPicturesFolder(), documents + "Pictures");
    // The file lies in the configuration folder and not in the test's own, so leaving it would
    // change later lookups.
    QFile::remove(userDirs);
}

TEST_F(LibShellTest, OpensOnlyWebAddressesAndDocuments) {
    QList<QUrl> opened;
    // The hook records addresses in place of a real browser, so the test can tell what got
    // through.
    SetUrlOpenerForTesting([&](const QUrl& url) {
        opened << url;
        return true;
    });
    Make("photo.jpg");
    Make("launcher.desktop", "[Desktop Entry]\nExec=rm -rf ~\n");
    const QString program = Script("run.sh", "true");

    // The scheme is matched without case and blanks around the text are dropped. Local documents
    // may be given as a path or a file address, and folders are accepted too.
    const QString allowed[] = {"http://example.com/a?b=1",
                               "https://example.com",
                               "mailto:someone@example.com",
                               "  HTTPS://example.com/x  ",
                               P("photo.jpg"),
                               "file://" + P("photo.jpg"),
                               dir.path()};
    for (const QString& text : allowed) {
        EXPECT_NO_THROW(DisplayURLWithBrowser(text)) << text.toStdString();
    }
    EXPECT_EQ(opened.size(), std::size(allowed));
    // Local paths are resolved before opening, so links in the temporary path do not make the
    // comparison fail.
    EXPECT_EQ(opened.at(4), QUrl::fromLocalFile(QFileInfo(P("photo.jpg")).canonicalFilePath()));

    // Web addresses need a host, and local files must exist. Programs and desktop launchers are
    // refused because opening them could run something.
    const QString refused[] = {
        "ftp://example.com",   "javascript:alert(1)", "file:///bin/sh",  "/bin/sh",           program,
        P("launcher.desktop"), P("missing.jpg"),      "http:///no-host", "smb://server/share"};
    for (const QString& text : refused) {
        try {
            DisplayURLWithBrowser(text);
            // Unlike FAIL, this lets the loop go on to the remaining addresses.
            ADD_FAILURE() << "opened " << text.toStdString();
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("DisplayURLWithBrowser failed: ")) << e.what();
        }
    }
    // The count has not grown, so the refused texts were stopped before the opener was called.
    EXPECT_EQ(opened.size(), std::size(allowed));

    // An opener that reports failure is passed on as an exception, so the caller hears of it.
    SetUrlOpenerForTesting([](const QUrl&) { return false; });
    EXPECT_THROW(DisplayURLWithBrowser("https://example.com"), std::exception);
}

TEST_F(LibShellTest, ProgramGetsItsArgumentsIntactWithoutAShell) {
    // The script writes each argument on a line of its own into its working folder, so the output
    // also proves that the last parameter of the call took effect.
    const QString program = Script("dir with blank/print args.sh",
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$PWD/out.txt\"");
    // A shell would split, expand or run several of these. They arrive unchanged only if the list
    // goes straight to the program.
    const QStringList args{"a b", "\"quoted\"", "-i=/x/it's here.avi", "$HOME", "; rm -rf /", "*", ""};
    QDir().mkpath(P("work"));
    EXPECT_TRUE(RunProgramAndWait(nullptr, program, args, false, {}, P("work")));
    EXPECT_EQ(QString::fromUtf8(Read("work/out.txt")), args.join("\n") + "\n");
}

TEST_F(LibShellTest, ProgramThatCannotStartGivesFalse) {
    // The file exists but lacks the execute permission, which is a different failure from the
    // missing path below.
    Make("not-executable.sh", "#!/bin/sh\n");
    EXPECT_FALSE(RunProgramAndWait(nullptr, P("not-executable.sh"), {}, false, {}, {}));
    EXPECT_FALSE(RunProgramAndWait(nullptr, P("missing"), {}, false, {}, {}));
    EXPECT_FALSE(RunProgramAndWait(nullptr, "no-such-program-anywhere", {}, false, {}, {}));
    EXPECT_TRUE(RunProgramAndWait(nullptr, "true", {}, false, {}, {})) << "names are looked up on PATH";
}

TEST_F(LibShellTest, EventsAreProcessedWhileTheProgramRuns) {
    const QString program = Script("wait.sh", "while [ ! -e go ]; do sleep 0.01; done");
    // The script waits for this file, and the timer fires only if events are handled during the
    // wait. A wait that blocks would therefore never end.
    QTimer::singleShot(0, [&] { Make("go"); });
    EXPECT_TRUE(RunProgramAndWait(nullptr, program, {}, false, {}, dir.path()));
}

TEST_F(LibShellTest, CancelOnTheFirstPassGivesFalseAndEndsTheProgramOnlyWhenAsked) {
    // The script notes its process number and then becomes sleep through exec, which keeps that
    // number. The check below thus looks at the long-running program itself.
    const QString program = Script("long.sh", "echo $$ > \"$1\"; exec sleep 60");
    for (const bool endOnCancel : {false, true}) {
        const QString pidFile = P(endOnCancel ? "ended.pid" : "kept.pid");
        int passes = 0;
        auto cancelOncePidIsKnown = [&](bool& cancel) {
            ++passes;
            // The file exists for a moment before the number is in it, so its size is tested and
            // not its presence. Cancelling earlier would leave no number to check.
            cancel = QFileInfo(pidFile).size() > 0;
        };
        EXPECT_FALSE(RunProgramAndWait(nullptr, program, {pidFile}, endOnCancel, cancelOncePidIsKnown, {}));
        const pid_t pid = Read(endOnCancel ? "ended.pid" : "kept.pid").trimmed().toInt();
        // kill treats zero and negative numbers as groups of processes, so a failed read must stop
        // the test here.
        ASSERT_GT(pid, 0);
        // Signal 0 sends nothing and only asks whether the process exists. A finished process that
        // was not collected still counts, so ending it must include waiting for it.
        EXPECT_EQ(::kill(pid, 0) == 0, !endOnCancel);
        // The program was left running on purpose and would otherwise sleep on after the test.
        if (!endOnCancel) {
            ::kill(pid, SIGKILL);
        }
    }
    int asked = 0;
    EXPECT_FALSE(RunProgramAndWait(nullptr, "sleep", {"60"}, true, [&](bool& c) { c = ++asked == 1; }, {}));
    // Cancel is requested on the first pass only. A count of 1 shows that the callback is not
    // asked again after that.
    EXPECT_EQ(asked, 1);
}

} // namespace
