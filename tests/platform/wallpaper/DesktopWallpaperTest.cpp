/*
 * Checks how the wallpaper is read and set on each supported desktop without touching the real
 * one. The fixture gives the desktop object a runner that records commands and returns prepared
 * answers, and a temporary folder for settings files. Tests prepare answers or a file, call the
 * object, then compare the results and the recorded command lines, clearing the record first where
 * reads would mix with writes. The last test leaves the fake aside and starts real processes.
 */
#include "platform/wallpaper/DesktopWallpaper.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QTemporaryDir>

namespace {

// Records every command and answers from a table keyed by the whole command line.
class FakeRunner : public CommandRunner {
public:
    // The defaults make a command that is not in the table succeed with empty output, so setters
    // need no prepared answers.
    struct Answer {
        int Code = 0;
        QByteArray Output;
    };
    QMap<QString, Answer> Answers;
    QList<QStringList> Calls;

    int Run(const QString& program, const QStringList& arguments, QByteArray* output) override {
        QStringList call{program};
        call << arguments;
        Calls << call;
        // The key is the words joined by spaces, so it cannot show where an argument ends; Calls
        // keeps the arguments separate for exact comparison.
        const Answer answer = Answers.value(call.join(' '));
        // Callers that do not want the output pass null.
        if (output) {
            *output = answer.Output;
        }
        return answer.Code;
    }
};

class DesktopWallpaperTest : public ::testing::Test {
protected:
    // As a fixture member it outlives the desktop objects the tests create, which are given a
    // reference to it.
    FakeRunner runner;
    QTemporaryDir config;
    std::unique_ptr<DesktopWallpaper> Make(const QString& desktop) {
        return MakeDesktopWallpaper(desktop, runner, config.path());
    }
};

TEST_F(DesktopWallpaperTest, DesktopsAreRecognisedFromTheSessionList) {
    // The session name can be a list separated by colons, and one known entry is enough:
    // Budgie:GNOME is handled as GNOME. A null expected means that no object is made.
    const struct {
        const char* session;
        const char* expected;
    } cases[] = {{"ubuntu:GNOME", "GNOME"},  {"Budgie:GNOME", "GNOME"}, {"KDE", "KDE"},    {"XFCE", "XFCE"},
                 {"X-Cinnamon", "Cinnamon"}, {"MATE", "MATE"},          {"LXQt", nullptr}, {"", nullptr}};
    for (const auto& c : cases) {
        const auto desktop = Make(c.session);
        if (!c.expected) {
            EXPECT_EQ(desktop, nullptr) << c.session;
        } else {
            ASSERT_NE(desktop, nullptr) << c.session;
            EXPECT_EQ(desktop->DesktopName(), c.expected);
        }
    }
}

TEST_F(DesktopWallpaperTest, GnomeReadsAndWritesThePictureUriAndOptions) {
    // gsettings prints a string in single quotes with a line break after it. Both must go, the
    // file scheme too, and %20 must become a space.
    runner.Answers["gsettings get org.gnome.desktop.background picture-uri"] = {
        0, "'file:///home/u/my%20pic.jpg'\n"};
    runner.Answers["gsettings get org.gnome.desktop.background picture-options"] = {0, "'wallpaper'\n"};
    const auto gnome = Make("GNOME");
    EXPECT_EQ(gnome->ImagePath(), "/home/u/my pic.jpg");
    EXPECT_EQ(gnome->Style(), WallpaperStyle::Tiled);

    // Drops the two reads, so the comparison below sees just the writes.
    runner.Calls.clear();
    gnome->SetImagePath("/p/it's here.jpg");
    gnome->SetStyle(WallpaperStyle::Stretched);
    // Other has no value to write, so it must add no command; the expected list ends with the
    // stretched option.
    gnome->SetStyle(WallpaperStyle::Other);
    // The address is written for the light and the dark theme. The space becomes %20, while the
    // apostrophe gets a backslash because the value itself stands in single quotes.
    const QList<QStringList> expected{
        {"gsettings", "set", "org.gnome.desktop.background", "picture-uri", "'file:///p/it\\'s%20here.jpg'"},
        {"gsettings", "set", "org.gnome.desktop.background", "picture-uri-dark",
         "'file:///p/it\\'s%20here.jpg'"},
        {"gsettings", "set", "org.gnome.desktop.background", "picture-options", "'stretched'"}};
    EXPECT_EQ(runner.Calls, expected);
}

TEST_F(DesktopWallpaperTest, MateKeepsAPlainFileName) {
    const auto mate = Make("MATE");
    mate->SetImagePath("/p/a.jpg");
    // value(0) gives an empty list if no command was run, so the comparison fails instead of
    // reading past the end. MATE gets the bare path, without a file scheme.
    EXPECT_EQ(runner.Calls.value(0),
              (QStringList{"gsettings", "set", "org.mate.background", "picture-filename", "'/p/a.jpg'"}));
}

TEST_F(DesktopWallpaperTest, FailingDesktopCommandRaises) {
    // The exit code 1 alone has to raise the error.
    runner.Answers["gsettings get org.gnome.desktop.background picture-uri"] = {1, {}};
    const auto gnome = Make("GNOME");
    EXPECT_THROW(gnome->ImagePath(), WallpaperError);
}

TEST_F(DesktopWallpaperTest, PlasmaReadsItsSettingsFileAndWritesThroughTheShellScript) {
    // The first group also has an Image entry, so a reader that ignores the group name would
    // return "wrong". FillMode 0 in the right group is read as Stretched.
    testsupport::writeFile(config.path() + "/plasma-org.kde.plasma.desktop-appletsrc",
                           "[Containments][1][General]\nImage=wrong\n\n"
                           "[Containments][1][Wallpaper][org.kde.image][General]\n"
                           "FillMode=0\nImage=file:///home/u/sea.jpg\n");
    const auto plasma = Make("KDE");
    EXPECT_EQ(plasma->ImagePath(), "/home/u/sea.jpg");
    EXPECT_EQ(plasma->Style(), WallpaperStyle::Stretched);

    plasma->SetImagePath("/p/\"odd\".jpg");
    plasma->SetStyle(WallpaperStyle::Tiled);
    // Two calls for two setters also prove that the reads above ran no command. The assertion
    // stops the test before calls that do not exist are accessed.
    ASSERT_EQ(runner.Calls.size(), 2);
    const QStringList& call = runner.Calls.first();
    EXPECT_EQ(call.mid(0, 7), (QStringList{"dbus-send", "--session", "--type=method_call", "--print-reply",
                                           "--dest=org.kde.plasmashell", "/PlasmaShell",
                                           "org.kde.PlasmaShell.evaluateScript"}));
    // The seven words compared above are the fixed part of the command; the eighth, at index 7,
    // carries the script.
    EXPECT_TRUE(call.at(7).startsWith("string:var ds = desktops();"));
    EXPECT_TRUE(call.at(7).contains("d.writeConfig(\"Image\", \"file:///p/%22odd%22.jpg\");"))
        << call.at(7).toStdString();
    // Tiled is written as fill mode 3.
    EXPECT_TRUE(runner.Calls.at(1).at(7).contains("d.writeConfig(\"FillMode\", 3);"));
}

TEST_F(DesktopWallpaperTest, XfceSetsEveryMonitorAndReadsTheFirst) {
    // HDMI-1 is listed first although DP-1 is the one read below, so the first monitor is meant in
    // sorted order and not in the order of the output.
    runner.Answers["xfconf-query -c xfce4-desktop -l"] = {
        0, "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n/backdrop/screen0/monitorDP-1/workspace0/"
           "last-image\n"
           "/backdrop/screen0/monitorDP-1/workspace0/image-style\n"};
    // Answers are given for DP-1 alone; reading from the other monitor would return an empty path.
    runner.Answers["xfconf-query -c xfce4-desktop -p /backdrop/screen0/monitorDP-1/workspace0/last-image"] = {
        0, "/home/u/hills.jpg\n"};
    runner.Answers["xfconf-query -c xfce4-desktop -p /backdrop/screen0/monitorDP-1/workspace0/image-style"] =
        {0, "1\n"};
    const auto xfce = Make("XFCE");
    EXPECT_EQ(xfce->ImagePath(), "/home/u/hills.jpg");
    EXPECT_EQ(xfce->Style(), WallpaperStyle::Centered);

    runner.Calls.clear();
    xfce->SetImagePath("/p/a.jpg");
    QStringList set;
    for (const QStringList& call : runner.Calls) {
        // Keeps the writes and skips the listing. In a write the property path is the fifth word,
        // index 4, and the new value is the last.
        if (call.contains("-s")) {
            set << call.at(4) + "=" + call.last();
        }
    }
    // The image-style property is in the listing too but must not receive the picture path.
    EXPECT_EQ(set, (QStringList{"/backdrop/screen0/monitorDP-1/workspace0/last-image=/p/a.jpg",
                                "/backdrop/screen0/monitorHDMI-1/workspace0/last-image=/p/a.jpg"}));
}

// Uses the real runner, so it needs sh on the machine. A program that cannot start gives -1, which
// no normal exit code on Linux can equal.
TEST(ProcessRunnerTest, GivesExitCodeAndOutputAndMinusOneWhenItCannotStart) {
    const auto runner = MakeProcessRunner();
    QByteArray output;
    EXPECT_EQ(runner->Run("sh", {"-c", "printf 'a b'; exit 3"}, &output), 3);
    EXPECT_EQ(output, "a b");
    EXPECT_EQ(runner->Run("/no/such/program", {}, &output), -1);
}

} // namespace
