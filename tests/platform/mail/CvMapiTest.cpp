// The desktop's mail program: its name from the mailto handler, and the message handed to
// xdg-email, through a recording runner and through the real xdg-email with a recording handler
// and a stand-in thunderbird.
#include "platform/mail/CvMapi.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Creates the parent folders first, since opening a QFile does not. Existing content is replaced.
bool WriteText(const QString& path, const QByteArray& text, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        return false;
    }
    f.write(text);
    f.close();
    // Scripts are started by their path or through PATH, which needs the execute permission.
    if (executable) {
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
    }
    return true;
}

// Sets environment variables for one test and restores them after it.
class ScopedEnvironment {
public:
    void Set(const char* name, const QString& value) {
        // Has to come before the change, or the new value would be recorded as the old one.
        Keep(name);
        qputenv(name, value.toLocal8Bit());
    }
    void Unset(const char* name) {
        Keep(name);
        qunsetenv(name);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : FSaved) {
            if (value) {
                qputenv(name.constData(), *value);
            } else {
                qunsetenv(name.constData());
            }
        }
    }

private:
    void Keep(const char* name) {
        FSaved.emplace_back(name,
                            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
    // An empty optional stands for a variable that was not set, which is different from one set to
    // an empty text.
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> FSaved;
};

class CvMapiTest : public ::testing::Test {
protected:
    // The runner outlives the test body, and a runner may hold references to the body's locals,
    // such as the list of calls. Clearing it here keeps the next test from using it.
    void TearDown() override { SetMailToolRunner(nullptr); }

    // A desktop with the handler entry as its mailto default, in the test's XDG folders, and no
    // desktop environment, display or mailer variable.
    void SetUpDesktop(const QByteArray& exec, const QByteArray& name = "Recorder Mail") {
        // The desktop tools look up handlers in these folders, so the handler found is the one
        // written below and not one of the user's.
        Env.Set("XDG_CONFIG_HOME", Dir.filePath("config"));
        Env.Set("XDG_DATA_HOME", Dir.filePath("data"));
        Env.Set("XDG_DATA_DIRS", Dir.filePath("system"));
        // The xdg tools recognise a desktop by several of these variables. Without them they take
        // their generic way, which reads the files written below.
        for (const char* v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                              "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "DISPLAY",
                              "WAYLAND_DISPLAY", "BROWSER", "MAILER", "DBUS_SESSION_BUS_ADDRESS"}) {
            Env.Unset(v);
        }
        // The entry named here must match the file name of the desktop file written next.
        ASSERT_TRUE(WriteText(Dir.filePath("config/mimeapps.list"),
                              "[Default Applications]\nx-scheme-handler/mailto=recorder.desktop\n"));
        // The tests expect the plain Name, so the German one is there as a line that must not be
        // picked. The tool that starts the handler puts the mailto address in place of %u.
        ASSERT_TRUE(WriteText(Dir.filePath("data/applications/recorder.desktop"),
                              "[Desktop Entry]\nType=Application\nName=" + name +
                                  "\nName[de]=Aufnehmer\nExec=" + exec +
                                  " %u\nMimeType=x-scheme-handler/mailto;\n"));
    }
    // Attachments in a folder whose path has blanks and "$", named with blanks and "$".
    QStringList MakeAttachments() {
        QStringList files;
        for (const char* name : {"a b.jpg", "c$d.jpg", "plain.mov"}) {
            const QString path = Dir.filePath("my $HOME pics/") + name;
            EXPECT_TRUE(WriteText(path, "data"));
            // The paths are later compared as text, and the temporary folder may itself lie behind
            // a symbolic link, so the resolved form is used.
            files << QFileInfo(path).canonicalFilePath();
        }
        return files;
    }
    // One entry for each argument the recording script received. If the script never ran there is
    // no file and the list is empty, which the callers' size checks catch.
    QStringList RecordedLines() {
        QFile f(Dir.filePath("recorded.txt"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir Dir;
    ScopedEnvironment Env;
};

TEST_F(CvMapiTest, TheMailtoHandlerIsTheOneClientAndGetsEachAttachmentAsAnArgument) {
    SetUpDesktop("recorder");
    QList<QStringList> calls;
    // Stands in for both tools: xdg-mime answers with the handler's entry, and any other program
    // succeeds without output.
    SetMailToolRunner([&](const QString& program, const QStringList& args) {
        calls << (QStringList{program} + args);
        TMailToolResult r;
        r.Started = true;
        r.ExitCode = 0;
        r.Output = program == "xdg-mime" ? "recorder.desktop\n" : "";
        return r;
    });
    TCvMapi mapi;
    ASSERT_TRUE(mapi.HasClient());
    EXPECT_EQ(mapi.DefaultProvider().DisplayName, "Recorder Mail");
    EXPECT_FALSE(mapi.DefaultProvider().SupportsAddressBook());
    // The second path ends in the name of an option. It must still arrive as a value, behind an
    // --attach of its own.
    mapi.Attachments = {"/t/a b.jpg", "/t/--attach"};
    ASSERT_TRUE(mapi.SendMailUsing(&mapi.DefaultProvider(), true));
    // Two calls in all: the handler is looked up once, and that answer serves HasClient,
    // DefaultProvider and the sending.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], QStringList({"xdg-mime", "query", "default", "x-scheme-handler/mailto"}));
    EXPECT_EQ(calls[1], QStringList({"xdg-email", "--attach", "/t/a b.jpg", "--attach", "/t/--attach"}));
}

TEST_F(CvMapiTest, NoHandlerMeansNoClientAndAFailedHandOverRaisesTheToolsMessage) {
    // xdg-mime succeeds here but prints nothing, which is its answer when no handler is set.
    SetMailToolRunner([](const QString& program, const QStringList&) {
        TMailToolResult r;
        r.Started = true;
        r.ExitCode = program == "xdg-mime" ? 0 : 3;
        r.Errors = "xdg-email: no method available for opening 'mailto:'\n";
        return r;
    });
    TCvMapi none;
    EXPECT_FALSE(none.HasClient());

    // The lookup now finds a handler and only the hand-over fails, so the error has to come from
    // SendMailUsing.
    SetMailToolRunner([](const QString& program, const QStringList&) {
        TMailToolResult r;
        r.Started = true;
        r.ExitCode = program == "xdg-mime" ? 0 : 4;
        r.Output = "thunderbird.desktop";
        r.Errors = "xdg-email: file '/x' does not exist\n";
        return r;
    });
    TCvMapi mapi;
    ASSERT_TRUE(mapi.HasClient());
    // The expected name is the handler's entry without its .desktop ending.
    EXPECT_EQ(mapi.DefaultProvider().DisplayName, "thunderbird");
    try {
        mapi.SendMailUsing(&mapi.DefaultProvider(), true);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The tool's error text is passed on behind a fixed prefix, without its final line break.
        EXPECT_EQ(std::string(e.what()), "TCvMapi.SendMailUsing failed: xdg-email: file '/x' does not exist");
    }
}

TEST_F(CvMapiTest, RealXdgEmailHandsEveryCopyToTheHandler) {
    const QString recorder = Dir.filePath("bin/record-mailto");
    // The script appends one line per argument, so a second start or a split argument would show
    // up as extra lines.
    ASSERT_TRUE(WriteText(recorder,
                          "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" +
                              Dir.filePath("recorded.txt").toUtf8() + "\"; done\n",
                          true));
    SetUpDesktop(recorder.toUtf8());
    // xdg-open starts scheme handlers only for a graphical session; none is contacted.
    Env.Set("DISPLAY", ":98");
    TCvMapi mapi;
    ASSERT_TRUE(mapi.HasClient());
    EXPECT_EQ(mapi.DefaultProvider().DisplayName, "Recorder Mail");
    const QStringList files = MakeAttachments();
    mapi.Attachments = files;
    ASSERT_TRUE(mapi.SendMailUsing(&mapi.DefaultProvider(), true));
    const QStringList lines = RecordedLines();
    // One line means one start with a single argument: all attachments travel in the same mailto
    // address.
    ASSERT_EQ(lines.size(), 1);
    const QUrl url(lines[0]);
    EXPECT_EQ(url.scheme(), "mailto");
    QStringList attached;
    // The blanks and "$" of the paths may be percent-encoded in the address, so the values are
    // decoded before the comparison. The key "attach" repeats for each file, and the order is
    // kept.
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (key == "attach") {
            attached << value;
        }
    }
    EXPECT_EQ(attached, files);
}

TEST_F(CvMapiTest, RealXdgEmailGivesThunderbirdOneAttachmentPerCopy) {
    ASSERT_TRUE(WriteText(Dir.filePath("bin/thunderbird"),
                          "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" +
                              Dir.filePath("recorded.txt").toUtf8() + "\"; done\n",
                          true));
    SetUpDesktop("thunderbird", "Thunderbird");
    Env.Set("PATH", Dir.filePath("bin") + ":" + qEnvironmentVariable("PATH"));
    TCvMapi mapi;
    const QStringList files = MakeAttachments();
    mapi.Attachments = files;
    ASSERT_TRUE(mapi.SendMailUsing(&mapi.DefaultProvider(), true));
    const QStringList lines = RecordedLines();
    // Thunderbird gets two arguments: the option, and one text that holds all the attachments.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "-compose");
    // Captures what stands between the single quotes. Splitting it at commas works because the
    // attachment names used here contain neither a comma nor a quote.
    const QRegularExpressionMatch m = QRegularExpression("attachment='([^']*)'").match(lines[1]);
    ASSERT_TRUE(m.hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(m.captured(1).split(u','), files);
}

TEST_F(CvMapiTest, ANonZeroExitOfTheRealToolIsAnError) {
    SetUpDesktop("recorder");
    TCvMapi mapi;
    // No runner is set, so the real xdg-email runs, and it refuses an attachment that does not
    // exist.
    mapi.Attachments = {Dir.filePath("missing.jpg")};
    EXPECT_THROW(mapi.SendMailUsing(&mapi.DefaultProvider(), true), std::runtime_error);
}

} // namespace
