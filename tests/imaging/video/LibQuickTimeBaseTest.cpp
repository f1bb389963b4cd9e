/*
 * Checks how the QuickTime library is loaded and queried, and the helpers around it for status
 * codes, version numbers, length-prefixed names and file specs. QuickTimeLibraryScope swaps the
 * library for the length of one test: nullptr means there is none, and a copy of the built-in
 * image with an export erased is an incomplete one. Tests without a scope run on the built-in
 * library. The registry's default files are shared by the whole program, so the test that sets
 * them also resets them.
 */
#include "imaging/video/LibQuickTimeBase.h"

#include "EngineStandIns.h"
#include "Library/Utils/core/errors/CvException.h"
#include "platform/registry/RegistryFile.h"
#include "platform/registry/RegistryStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using enginestandins::QuickTimeLibraryScope;

TEST(LibQuickTimeBase, MissingLibraryAnswersFalseOnEveryCallWithoutRaising) {
    const QuickTimeLibraryScope none(nullptr);
    for (int call = 0; call < 3; ++call) {
        EXPECT_NO_THROW(EXPECT_FALSE(QuickTimeSupported()));
    }
    EXPECT_EQ(GetQuickTimeVersion(), 0.0);
}

TEST(LibQuickTimeBase, LibraryLackingAnEntryRaisesOnceThenAnswersFalse) {
    QtmlLibraryImage image = QtmlBuiltInImage();
    image.Exports.erase("GetMediaSampleCount");
    const QuickTimeLibraryScope lacking(&image);
    try {
        QuickTimeSupported();
        ADD_FAILURE() << "no failure raised";
    } catch (const ECvException& e) {
        EXPECT_EQ(e.Message(),
                  "LibQuickTimeBase.QuickTimeSupported failed: QuickTimeBase.LoadQTML: Error finding "
                  "GetMediaSampleCount in qtmlClient.dll");
    }
    // The failed load is remembered, so this second call answers false instead of raising again.
    // Qtml() has to hand out the library itself and therefore still throws.
    EXPECT_FALSE(QuickTimeSupported());
    EXPECT_THROW(Qtml(), ECvException);
}

TEST(LibQuickTimeBase, BuiltInLibraryLoadsWithEveryRequiredEntry) {
    EXPECT_TRUE(QuickTimeSupported());
    EXPECT_GE(QtmlBuiltInImage().Exports.size(), size_t(kQtmlRequiredEntryCount));
    EXPECT_DOUBLE_EQ(GetQuickTimeVersion(), 7.0);
}

TEST(LibQuickTimeBase, ErrorTexts) {
    struct Case {
        int16_t Status;
        const char* Text;
    };
    // Codes -1999 and -2050 lie just outside the run from -2000 to -2049 and pin down both ends of
    // the table.
    const Case cases[] = {
        {0, ""},
        {-2000, "Cannot use this data reference"},
        {-2017, "The track\u2019s edit list is corrupted"},
        {-2020, "You haven\u2019t initialized the Movie Toolbox"},
        {-2048, "Toolbox cannot find a movie in the movie file"},
        {-2049, "Invalid data reference"},
        {-1999, "Unknown error"},
        {-2050, "Unknown error"},
        {-43, "Unknown error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QTErrorToStr(c.Status), QString::fromUtf8(c.Text)) << c.Status;
    }
}

TEST(LibQuickTimeBase, CheckQTErrorRaisesTheOperationStatusAndDescription) {
    EXPECT_NO_THROW(CheckQTError("OpenMovieFile", 0));
    struct Case {
        const char* Operation;
        int16_t Status;
        const char* Message;
    };
    const Case cases[] = {
        {"OpenMovieFile", -2048,
         "OpenMovieFile - error: -2048 - description: Toolbox cannot find a movie in the movie file"},
        {"NewMovieFromFile", -43, "NewMovieFromFile - error: -43 - description: Unknown error"},
    };
    for (const Case& c : cases) {
        try {
            CheckQTError(c.Operation, c.Status);
            ADD_FAILURE() << c.Message;
        } catch (const ECvException& e) {
            EXPECT_EQ(e.Message(), c.Message);
            EXPECT_EQ(e.ErrorCode, c.Status);
        }
    }
}

TEST(LibQuickTimeBase, RegisteredVersionComesFirst) {
    QTemporaryDir folder;
    RegistryFile machine;
    // The built-in library reports 7.0, so a result of 6.508 can only come from this registry
    // value.
    machine.SetValue("SOFTWARE\\Apple Computer, Inc.\\QuickTime", "Version",
                     RegistryValue::FromInteger(0x06508000));
    QFile file(folder.path() + "/machine.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(machine.Serialize()) > 0);
    // Closing flushes QFile's buffer, so that the registry reader finds the whole text.
    file.close();
    RegistryStore::SetDefaultFiles(folder.path() + "/user.ini", file.fileName());
    EXPECT_DOUBLE_EQ(GetQuickTimeVersion(), 6.508);
    // The files are about to vanish with the temporary folder, so later tests must not be left
    // pointing at them.
    RegistryStore::SetDefaultFiles({}, {});
}

TEST(LibQuickTimeBase, VersionNumberReadsAsDigitsOneToTwoPointThreeToFive) {
    // The hex digits are read as decimal ones: 0x07608000 has 07 before the point and 608 after
    // it, which gives 7.608.
    EXPECT_DOUBLE_EQ(QuickTimeVersionFromNumber(0x06508000), 6.508);
    EXPECT_DOUBLE_EQ(QuickTimeVersionFromNumber(0x07608000), 7.608);
    EXPECT_DOUBLE_EQ(QuickTimeVersionFromNumber(0), 0.0);
}

TEST(LibQuickTimeBase, NamesBecomeLengthPrefixedAndLongOnesAreCut) {
    // The literal is split because a \x escape swallows all hex digits that follow it, and a, b
    // and c are hex digits.
    EXPECT_EQ(StrToStr255("abc"), QByteArray("\x03"
                                             "abc"));
    const QByteArray cut = StrToStr255(QString(300, 'x'));
    // One length byte and 255 characters remain of the 300. The length is read as uint8_t because
    // a signed char would show 255 as -1.
    EXPECT_EQ(cut.size(), 256);
    EXPECT_EQ(uint8_t(cut[0]), 255);
}

TEST(LibQuickTimeBase, FileSpecOfAMissingFileIsAccepted) {
    FSSpec spec;
    EXPECT_NO_THROW(MakeFileSpec("/nonexistent/folder/clip.mov", spec));
    EXPECT_EQ(spec.Path, "/nonexistent/folder/clip.mov");
    EXPECT_EQ(spec.name[0], 8);
}
