/*
 * Checks how the thumbnail program turns its arguments into a job and how its form shows them.
 * ReadCvVideoParameters is called directly with argument lists, and its result is either compared
 * field by field or handed to the form. No video is opened, so the paths need not exist.
 */
#include "videothumb/MainFrm.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <gtest/gtest.h>

using namespace cvvideo;

TEST(MainFrm, SwitchesAreReadByTheirFirstTwoCharactersWithTheValueFromTheFourth) {
    const TCvVideoParameters read = ReadCvVideoParameters(
        {"-x", "-i=/videos/my clip.mp4", "-O:/tmp/out.bmp", "-f=2.5", "/x", "loose", "-Fnothing"});
    EXPECT_TRUE(read.Batch);
    EXPECT_EQ(read.Job.VideoFile, "/videos/my clip.mp4");
    EXPECT_EQ(read.Job.OutputFile, "/tmp/out.bmp");
    EXPECT_FLOAT_EQ(read.Job.Position, 0.0f); // the last -F wins; "hing" is no number
    EXPECT_EQ(read.Count, 7);
    // No switch here sets a size, so these are the defaults.
    EXPECT_EQ(read.Job.Width, 180);
    EXPECT_EQ(read.Job.Height, 180);
}

// Blanks around a quoted value go, while an unquoted value keeps its trailing blank. A lone
// opening quote is dropped too.
TEST(MainFrm, ValuesKeepWhatIsInsideTheirQuotesAndUnquotedPathsStayWhole) {
    struct Case {
        const char* Value;
        const char* Kept;
    };
    const Case cases[] = {
        {"\"/a/b.mp4\"", "/a/b.mp4"},
        {"  \"/a/b.mp4 \"  ", "/a/b.mp4 "}, // a blank inside the quotes stays
        {"\"/a/b.mp4", "/a/b.mp4"},
        {"/a/it's \"x\" $HOME.mp4", "/a/it's \"x\" $HOME.mp4"},
        {"/a/ends in blank ", "/a/ends in blank "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StripQuotes(QString::fromUtf8(c.Value)), QString::fromUtf8(c.Kept)) << c.Value;
    }
}

TEST(MainFrm, PositionIsReadWithTheDotOrTheLocalesSeparator) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char* Switch;
        float Seconds;
    };
    for (const Case c :
         {Case{"-f=,5", 0.5f}, Case{"-f=2.5", 2.5f}, Case{"-f=abc", 0.0f}, Case{"-f=", 0.0f}}) {
        EXPECT_FLOAT_EQ(ReadCvVideoParameters({c.Switch}).Job.Position, c.Seconds) << c.Switch;
    }
    // The default locale is process-wide, so it is put back for the tests that follow.
    QLocale::setDefault(previous);
    // Without the switch the position is -1, which differs from the 0 of an unreadable number.
    EXPECT_FLOAT_EQ(ReadCvVideoParameters({}).Job.Position, -1.0f);
}

TEST(MainFrm, FormShowsTheFilesOfTheCommandLine) {
    TFormMainFrm form(ReadCvVideoParameters({"-i=/v.mp4", "-o=/t.bmp"}));
    EXPECT_EQ(form.windowTitle(), "Corvane Video Processor");
    EXPECT_EQ(form.EditVideoFilename->text(), "/v.mp4");
    EXPECT_EQ(form.EditOutputFile->text(), "/t.bmp");
    EXPECT_TRUE(form.LblParms->isHidden());
    EXPECT_EQ(form.LblParms->text(), "#Parms: 2 -i=/v.mp4  -o=/t.bmp  ");
}
