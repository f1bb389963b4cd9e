// The device settings file: what each attribute reads as, unsafe folders, the file written
// whole, and the display path's fixed part.
#include "devices/device/DeviceSettings.h"
#include "Library/Utils/filters/PicFilter.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A settings file holding only the given attributes of "DeviceSettings".
TImageDevSettings Read(const QTemporaryDir& dir, const QString& attributes) {
    const QString path = dir.path() + "/AmProp.xml";
    QFile file(path);
    // Truncate lets a test call this again and again on one folder: each call replaces the file of
    // the call before.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The attributes are pasted in unescaped, so the caller has to write angle brackets in a value
    // as entities, as the Album cases do.
    file.write(("<RemovableDevice><DeviceSettings " + attributes + "/></RemovableDevice>").toUtf8());
    // QFile buffers its writes; closing hands them over before LoadFromFile opens the same path by
    // itself.
    file.close();
    TImageDevSettings settings;
    settings.LoadFromFile(path);
    return settings;
}

// Each case gives one or two attributes and checks just the fields they lead to. A value that
// cannot be used falls back to a default for that field, without spoiling the other attribute
// beside it.
TEST(DeviceSettings, AttributesReadWithTheirDefaults) {
    QTemporaryDir dir;
    struct Case {
        QString attributes;
        std::function<bool(const TImageDevSettings&)> holds;
        const char* what;
    };
    const std::vector<Case> cases = {
        {R"(ShrinkSize="dszCustom")",
         [](const TImageDevSettings& s) { return s.GetDisplayWidth() == 640 && s.GetDisplayHeight() == 480; },
         "a custom size without its width reads as 640 x 480"},
        {R"(SyncMode="tsmSideways")", [](const TImageDevSettings& s) { return s.SyncMode == tsmLocalMaster; },
         "an unknown sync mode"},
        {R"(RemDevType="dstToaster")", [](const TImageDevSettings& s) { return s.RemDevType == dstGeneric; },
         "an unknown kind"},
        {R"(RemDevType="DSTPSP" SyncMode="TSM2WAY")",
         [](const TImageDevSettings& s) { return s.RemDevType == dstPSP && s.SyncMode == tsm2Way; },
         "names without regard to case"},
        {R"(DisplayDevice="True" BackupDevice="T")",
         [](const TImageDevSettings& s) { return !s.DisplayDevice && s.BackupDevice; }, "only T is true"},
        {R"(CompressAmt="" DisplayOrder="atNothing")",
         [](const TImageDevSettings& s) { return s.CompressAmt == 0 && s.DisplayOrder == atNone; },
         "empty numbers and unknown orders"},
        {R"(DisplayPath="..\..\etc\&lt;Album&gt;" BackupPath="/etc")",
         [](const TImageDevSettings& s) { return s.DisplayPath.isEmpty() && s.BackupPath == "Ambrelis"; },
         "folders that leave the device fall back"},
        {R"(DisplayPath="C:\Photos" BackupPath="Ambrelis/../../x")",
         [](const TImageDevSettings& s) { return s.DisplayPath.isEmpty() && s.BackupPath == "Ambrelis"; },
         "drive letters and climbing in either separator"},
        {R"(DisplayPath="PSP\Photo\&lt;Album&gt;" BackupPath="Documents\Ambrelis")",
         [](const TImageDevSettings& s) {
             return s.DisplayPath == "PSP\\Photo\\<Album>" && s.BackupPath == "Documents\\Ambrelis";
         },
         "relative folders stay"},
    };
    for (const Case& c : cases) {
        const TImageDevSettings settings = Read(dir, c.attributes);
        // Bad values do not make a file count as unloaded: Loaded is true even when an attribute
        // was replaced by its default.
        EXPECT_TRUE(settings.Loaded) << c.what;
        EXPECT_TRUE(c.holds(settings)) << c.what;
    }
}

// Loaded stays false for a valid file without the settings element, for text that is no XML and
// for a file cut off inside the tag, as well as for a path with no file.
TEST(DeviceSettings, FilesThatAreNoSettingsLeaveThemUnloaded) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/AmProp.xml";
    for (const QByteArray& text : {QByteArray("<RemovableDevice/>"), QByteArray("not xml at all <<<"),
                                   QByteArray("<Other><DeviceSettings")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        TImageDevSettings settings;
        settings.LoadFromFile(path);
        EXPECT_FALSE(settings.Loaded) << text.constData();
    }
    TImageDevSettings missing;
    missing.LoadFromFile(dir.path() + "/none.xml");
    EXPECT_FALSE(missing.Loaded);
}

// Saves settings into a folder that does not exist yet, reads them into a second object and
// compares, so a compared field that is lost on either side shows up.
TEST(DeviceSettings, WrittenFileReadsBackAndIsWellFormed) {
    QTemporaryDir dir;
    TImageDevSettings settings;
    settings.DisplayDevice = true;
    settings.RemDevType = dstPSP;
    settings.SyncMode = tsmDeviceMaster;
    settings.DisplayPath = "PSP\\Photo\\<Album>";
    // An opening angle bracket, an ampersand and a double quote would each break this XML
    // attribute if written raw, so the format puts all three to the test.
    settings.DispFnameFmt = "<Album>\\<Sequence>_<FileName> & \"more\"";
    settings.ShrinkSize = dszPSP;
    settings.CompressAmt = 65;
    settings.DisplayOrder = atFilename;
    settings.DisplayOrderAsc = true;
    settings.Filter->AddCriteria(fdcKeyword, fdoContains, "beach");
    const QString path = dir.path() + "/sub/AmProp.xml";
    ASSERT_TRUE(settings.SaveToFile(path)) << "the folder is made";
    TImageDevSettings read;
    read.LoadFromFile(path);
    EXPECT_TRUE(read.Loaded);
    EXPECT_EQ(read.DisplayPath, settings.DisplayPath);
    EXPECT_EQ(read.DispFnameFmt, settings.DispFnameFmt);
    EXPECT_EQ(read.RemDevType, dstPSP);
    EXPECT_EQ(read.SyncMode, tsmDeviceMaster);
    // Width and height were never set here: 480 x 272 follows from ShrinkSize being dszPSP, so the
    // size name made the trip.
    EXPECT_EQ(read.GetDisplayWidth(), 480);
    EXPECT_EQ(read.GetDisplayHeight(), 272);
    EXPECT_EQ(read.CompressAmt, 65);
    EXPECT_EQ(read.DisplayOrder, atFilename);
    ASSERT_EQ(read.Filter->CriteriaCount(), 1);
    // xmllint is optional; where it is not installed this check is skipped and reading back has to
    // do.
    const QString xmllint = QStandardPaths::findExecutable("xmllint");
    if (!xmllint.isEmpty()) {
        EXPECT_EQ(QProcess::execute(xmllint, {"--noout", path}), 0);
    }
    // A failed write keeps the old file: a folder in the file's place cannot be replaced.
    QDir().mkpath(dir.path() + "/blocked/AmProp.xml/inner");
    EXPECT_FALSE(settings.SaveToFile(dir.path() + "/blocked/AmProp.xml"));
}

// The fixed part ends before the first tag and keeps its backslash; a path without a tag is
// returned whole.
TEST(DeviceSettings, DisplayPathRootAndTags) {
    TImageDevSettings s;
    s.DisplayPath = "PSP\\Photo\\<Album>";
    EXPECT_EQ(s.DisplayPathRoot(), "") << "import only";
    s.DisplayDevice = true;
    EXPECT_EQ(s.DisplayPathRoot(), "PSP\\Photo\\");
    s.DisplayPath = "Ambrelis\\";
    EXPECT_EQ(s.DisplayPathRoot(), "Ambrelis\\");
    EXPECT_FALSE(s.DisplayPathUsesAlbums());
    // The path has no tag now, so the file name format alone makes the answer true, and the
    // lower-case tag shows that case does not matter.
    s.DispFnameFmt = "<album>\\<Sequence>";
    EXPECT_TRUE(s.DisplayPathUsesAlbums());
    s.DispFnameFmt = "<AlbumGrp>_<FileName>";
    EXPECT_TRUE(s.DisplayPathUsesGroups());
}

} // namespace
