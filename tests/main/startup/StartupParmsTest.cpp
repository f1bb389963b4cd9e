/*
 * Checks how command line arguments become startup settings and how a drive argument, a U3 switch
 * or a viewer program name is recognised. The file system is passed in as three callbacks, so the
 * path cases run against invented paths and need nothing on disk. Parsing is driven by a table in
 * which each row is parsed on its own, so no row sees settings left by another.
 */
#include "main/startup/StartupParms.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

namespace {
// A made-up file system: two files, a library folder and a mounted stick.
TStartupFileSystem FakeFs() {
    TStartupFileSystem fs;
    fs.FileExists = [](const QString& p) { return p == "/home/u/pic.jpg" || p == "/home/u/a\"b;$c.jpg"; };
    // The stick is both a folder and a mount point. That overlap lets the table prove that a mount
    // point goes to DriveArg and leaves LibraryFolder empty.
    fs.FolderExists = [](const QString& p) { return p == "/home/u/Library" || p == "/media/u/STICK"; };
    fs.IsDriveMountPoint = [](const QString& p) { return p == "/media/u/STICK"; };
    return fs;
}
} // namespace

TEST(StartupParmsTest, SwitchesMatchByPrefixInOrderAndPathsAreArguments) {
    struct Case {
        QStringList args;
        std::function<bool(const TStartupParms&)> check;
        const char* what;
    };
    // Prefixes overlap, so the order of matching matters: "-CREATEU3X" also begins with "-C", and
    // its row fails if the shorter switch claims it and sets DiscMode.
    const std::vector<Case> cases = {
        {{"-S"}, [](auto& p) { return p.StartSlideShow; }, "-S"},
        {{"-show"}, [](auto& p) { return p.StartSlideShow && !p.DiscMode; }, "-SHOW counts as -S"},
        {{"-CREATEU3X"},
         [](auto& p) { return p.CreatePortablePackage && !p.DiscMode; },
         "-CREATEU3 before -C"},
        {{"-Cxyz"}, [](auto& p) { return p.DiscMode && !p.CreatePortablePackage; }, "-Cxyz counts as -C"},
        {{"-r"}, [](auto& p) { return p.ReadOnly; }, "-R any case"},
        {{"-L"}, [](auto& p) { return p.ShowDebugLog; }, "-L"},
        {{"-P:other.sq3"},
         [](auto& p) { return p.SettingsDbName == "other.sq3"; },
         "-P names the settings file"},
        {{"-P:"}, [](auto& p) { return p.SettingsDbName.isEmpty(); }, "-P with nothing changes nothing"},
        {{"/STIDEVICE: Canon EOS "}, [](auto& p) { return p.DeviceArg == "Canon EOS"; }, "/STIDEVICE:"},
        {{"/stidevice:Cam"}, [](auto& p) { return p.DeviceArg == "Cam"; }, "/STIDEVICE: any case"},
        {{"/S"}, [](auto& p) { return !p.StartSlideShow; }, "/S is a path, not a switch"},
        {{"-U3START", "-DeviceConnect", "-U3CONFIG"},
         [](auto& p) { return !p.StartSlideShow && !p.DiscMode && !p.ReadOnly; },
         "other switches ignored here"},
        {{"/home/u/pic.jpg"}, [](auto& p) { return p.FileArg == "/home/u/pic.jpg"; }, "absolute file path"},
        {{"/home/u/a\"b;$c.jpg"},
         [](auto& p) { return p.FileArg == "/home/u/a\"b;$c.jpg"; },
         "odd file name kept whole"},
        {{"/home/u/Library"},
         [](auto& p) { return p.LibraryFolder == "/home/u/Library"; },
         "folder: library for the run"},
        {{"/media/u/STICK"},
         [](auto& p) { return p.DriveArg == "/media/u/STICK" && p.LibraryFolder.isEmpty(); },
         "mount point"},
        {{"E:", "/no/such/folder"},
         [](auto& p) { return p.DriveArg.isEmpty() && p.LibraryFolder.isEmpty(); },
         "missing ignored"},
    };
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's
        // text tells which one failed.
        EXPECT_TRUE(c.check(ParseStartupParms(c.args, FakeFs()))) << c.what;
    }
}

TEST(StartupParmsTest, HandOverFindsTheLastDriveArgumentAndU3Switches) {
    EXPECT_EQ(FindDriveArgument({"/media/u/STICK", "/home/u/pic.jpg"}, FakeFs()), "/media/u/STICK");
    EXPECT_EQ(FindDriveArgument({"/home/u/pic.jpg", "-S"}, FakeFs()), "");
    EXPECT_EQ(FindU3Switch({"-u3stop"}), TU3Switch::Stop);
    EXPECT_EQ(FindU3Switch({"-U3START"}), TU3Switch::Start);
    // Unlike the prefix switches above, "-U3STOPX" must not count as a stop.
    EXPECT_EQ(FindU3Switch({"-U3CONFIG", "-U3STOPX"}), TU3Switch::None);
    // Folder, letter case and the .EXE ending must not affect the match.
    EXPECT_TRUE(IsViewerProgramName("/cdrom/VISTREL.EXE"));
    EXPECT_TRUE(IsViewerProgramName("/cdrom/vistrel"));
    EXPECT_FALSE(IsViewerProgramName("/usr/bin/ambrelis"));
}
