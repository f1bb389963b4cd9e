// The System Information report: the rows about this computer from fixture texts of /proc and
// os-release, the library's rows, and the copy to the clipboard.
#include "main/windows/FormSysInfo.h"

#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/LibraryUser.h"
#include "Library/Utils/pict/PictureModule.h"
#include "LibraryFixtures.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Both keys are present, so the expected row proves that PRETTY_NAME is preferred to NAME.
const char* const kOsRelease = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n";
// 16318520 kB / 1024 is about 15936.05, and the report is expected to show 15937MB, the next whole
// megabyte up.
const char* const kMeminfo = "MemTotal:       16318520 kB\nMemFree:         1045332 kB\n";
// Two processors are listed here while the fixture's ProcessorCount says 8; the expected 8 shows
// that the count does not come from this text.
const char* const kCpuinfoX86 = "processor\t: 0\nvendor_id\t: GenuineIntel\n"
                                "model name\t: Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz\n\n"
                                "processor\t: 1\nmodel name\t: Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz\n";
// ARM kernels name no model.
const char* const kCpuinfoArm = "processor\t: 0\nBogoMIPS\t: 48.00\nFeatures\t: fp asimd\n";

// Builds a full set of sources with fixed answers, so that the report does not depend on the
// computer running the test. Tests replace single members where they need another answer.
TSystemInfoSources FixtureSources(QMap<QString, QString> files) {
    TSystemInfoSources sources;
    // The map is captured by value because the function outlives the parameter. A path that is not
    // in the map gives a null string, which is how an absent file is played.
    sources.ReadText = [files](const QString& path) { return files.value(path); };
    sources.KernelRelease = [] { return QStringLiteral("6.1.0-18-amd64"); };
    sources.Machine = [] { return QStringLiteral("aarch64"); };
    sources.ProcessorCount = [] { return 8; };
    sources.HostName = [] { return QStringLiteral("studio"); };
    // The check is part of the fixture: the report has to ask for the disk of the library folder
    // it was given. A test with its library elsewhere must replace this function.
    sources.DiskSpace = [](const QString& folder) {
        EXPECT_EQ(folder, "/home/u/Library/");
        return TDiskSpace{QStringLiteral("/home"), QStringLiteral("12.50 GB")};
    };
    sources.DefaultBrowser = [] { return QStringLiteral("firefox-esr.desktop"); };
    return sources;
}

// The first case has each text, the second exercises the fallbacks: os-release from /usr/lib, NAME
// and VERSION joined to "Fedora Linux 39", 0MB without meminfo, and the machine name where cpuinfo
// has no model. Machine is aarch64 in both, so the Intel row shows that a model name wins over it.
TEST(FormSysInfoTest, SystemRowsComeFromTheLinuxSources) {
    const struct {
        const char* Name;
        QMap<QString, QString> Files;
        QStringList Expected;
    } cases[] = {
        {"x86 with /etc/os-release",
         {{"/etc/os-release", kOsRelease}, {"/proc/meminfo", kMeminfo}, {"/proc/cpuinfo", kCpuinfoX86}},
         {"//System Information",
          "\tOperating System\tDebian GNU/Linux 12 (bookworm)    Build: 6.1.0-18-amd64",
          "\tSystem Memory\t15937MB", "\tFree Disk Space (/home)\t12.50 GB", "\tNumber of Processors\t8",
          "\tProcessor Type\tIntel(R) Core(TM) i7-8650U CPU @ 1.90GHz", "\tHostname\tstudio"}},
        {"ARM, os-release only in /usr/lib, no meminfo",
         {{"/usr/lib/os-release", "NAME=\"Fedora Linux\"\nVERSION=\"39\"\n"}, {"/proc/cpuinfo", kCpuinfoArm}},
         {"//System Information", "\tOperating System\tFedora Linux 39    Build: 6.1.0-18-amd64",
          "\tSystem Memory\t0MB", "\tFree Disk Space (/home)\t12.50 GB", "\tNumber of Processors\t8",
          "\tProcessor Type\taarch64", "\tHostname\tstudio"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemInfoRows(FixtureSources(c.Files), "/home/u/Library/"), c.Expected) << c.Name;
    }
}

class FormSysInfoLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path());
        fixtures::OpenLibraryIn(Dir.path());
    }
    // Runs before the members are destroyed, so the program state is let go while the temporary
    // folder still exists.
    void TearDown() override { fixtures::TearDownProgramState(); }
    QTemporaryDir Dir;
    TPictureModule Module;
};

TEST_F(FormSysInfoLibraryTest, LibraryRowsCountPicturesAlbumsWatchFoldersAndPublishedOnes) {
    TCvIndexFile index;
    fixtures::AddWatchFolder(index, "P1", Dir.path() + "/pics");
    // The published value picks the row: 1 is counted as public (a.jpg), 2 as private (b.jpg and
    // d.jpg). That gives the 1 and 2 expected below, with d.jpg counted although it lies outside
    // the watch folder.
    fixtures::AddPicture(index, Dir.path() + "/pics/a.jpg", true).SetPublishedToWeb(1);
    fixtures::AddPicture(index, Dir.path() + "/pics/b.jpg", true).SetPublishedToWeb(2);
    TPict& deleted = fixtures::AddPicture(index, Dir.path() + "/pics/c.jpg", true);
    // The deleted picture gets a size of 1048576 bytes, so counting it by mistake could not go
    // unnoticed in the expected total of 30.
    deleted.SetFilesize(1 << 20);
    deleted.SetDeleted(true);
    fixtures::AddPicture(index, Dir.path() + "/elsewhere/d.jpg", true).SetPublishedToWeb(2);
    index.FixAllPicDirIds();
    index.GetUser().SetEMailAddress("ann@example.org");

    QMap<QString, QString> files{{"/etc/os-release", kOsRelease}};
    TSystemInfoSources sources = FixtureSources(files);
    // The fixture's own function insists on /home/u/Library/, but this library is in the temporary
    // folder.
    sources.DiskSpace = [](const QString&) { return TDiskSpace{"/", "1 GB"}; };
    const QStringList lines = BuildSysInfoLines(sources, &index);
    for (const char* expected : {"\tNumber of Pictures\t3 Inside Watch Folders.   1  Outside Watch Folders.",
                                 "\tSize of all Pictures\t30", "\tNumber of Published Public\t1",
                                 "\tNumber of Published Private\t2", "\tEmail Address\tann@example.org",
                                 "\tDefault Browser\tfirefox-esr.desktop", "//DLL Information"}) {
        EXPECT_TRUE(lines.contains(expected)) << expected << "\n" << lines.join("\n").toStdString();
    }
    EXPECT_TRUE(lines.contains("\tWatch folder (P1) \t" + Dir.path() + "/pics/"));
    EXPECT_TRUE(lines.contains("\tDatabase Location\t" + Dir.path() + "/lib/"));
}

// The index is declared before the window that points at it, so it is destroyed after the window.
TEST_F(FormSysInfoLibraryTest, WindowFillsOnEveryShowingAndCopiesEachLineWithCrLf) {
    TCvIndexFile index;
    TFormInfo window;
    window.Library = [&] { return &index; };
    window.Sources = FixtureSources({});
    window.Sources.DiskSpace = [](const QString&) { return TDiskSpace{"/", "1 GB"}; };
    window.show();
    const int rows = window.rztlSysInfo->topLevelItemCount();
    // Each report line becomes one top-level row; the leading "//" of a heading and the tab of an
    // entry are not shown.
    EXPECT_EQ(rows, window.Lines.size());
    EXPECT_EQ(window.rztlSysInfo->topLevelItem(0)->text(0), "System Information");
    EXPECT_EQ(window.rztlSysInfo->topLevelItem(1)->text(0), "Operating System");
    // Without an active window Qt reports no focus widget, so that state is accepted as well.
    EXPECT_TRUE(window.BtnClose->hasFocus() || !QApplication::focusWidget());
    window.hide();
    // A changed source between two showings proves that the report is built again, not just shown
    // again.
    window.Sources.HostName = [] { return QStringLiteral("renamed"); };
    window.show();
    EXPECT_EQ(window.rztlSysInfo->topLevelItemCount(), rows) << "cleared before filling";
    EXPECT_TRUE(window.Lines.contains("\tHostname\trenamed"));

    EXPECT_TRUE(testsupport::clickOn(window.BtnCopy));
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.endsWith("\r\n"));
    // The count equals the number of lines because the last line ends with CR LF too.
    EXPECT_EQ(copied.count("\r\n"), window.Lines.size());
    EXPECT_TRUE(copied.startsWith("//System Information\r\n\tOperating System\t"));
}

} // namespace
