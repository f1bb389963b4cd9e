// The media component versions on injected answers: the texts as given, the majors from whether
// each component works, and the photo-show rules.
#include "export/discs/DxVersions.h"

#include <gtest/gtest.h>

TEST(DxVersionsTest, MajorsFollowWhetherEachComponentWorksAndTheShowRulesFollowThem) {
    struct Case {
        bool libraryWorks, playerWorks;
        int dxMajor, playerMajor;
        bool meets;
        int missing;
    };
    const std::vector<Case> cases = {
        {true, true, 9, 9, true, 0},
        {false, true, 0, 9, false, 1},
        {true, false, 9, 0, false, 2},
        {false, false, 0, 0, false, 3},
    };
    for (const Case& c : cases) {
        TDxVersions versions({[] { return QString("FFmpeg 5.1.6"); }, [&] { return c.libraryWorks; },
                              [] { return QString("Qt Multimedia 6.4.2"); }, [&] { return c.playerWorks; }});
        EXPECT_EQ(versions.GetDirectXVersion(), "FFmpeg 5.1.6");
        EXPECT_EQ(versions.GetMediaPlayerVersion(), "Qt Multimedia 6.4.2");
        EXPECT_EQ(versions.GetDirectXMajorVersion(), c.dxMajor);
        EXPECT_EQ(versions.GetMediaPlayerMajorVersion(), c.playerMajor);
        EXPECT_EQ(versions.MeetsPhotoShowRequirements(), c.meets);
        EXPECT_EQ(versions.MissingPhotoShowComponents(), c.missing);
    }
    // The code table on numbers other than 9 and 0 (an older component reads as too old).
    EXPECT_EQ(TDxVersions::MissingCode(8, 9), 1);
    EXPECT_EQ(TDxVersions::MissingCode(8, 0), 3);
    EXPECT_EQ(TDxVersions::MissingCode(9, 6), 2);
    EXPECT_EQ(TDxVersions::MissingCode(10, 10), 0);
}

TEST(DxVersionsTest, NoAnswerGivesEmptyTextsAndNoMajors) {
    TDxVersions versions(TDxVersions::TProbes{});
    EXPECT_EQ(versions.GetDirectXVersion(), "");
    EXPECT_EQ(versions.GetMediaPlayerMajorVersion(), 0);
    EXPECT_FALSE(versions.MeetsPhotoShowRequirements());
}

TEST(DxVersionsTest, ThisMachineOffersTheShowEncoders) {
    const TDxVersions& versions = DxVersions();
    EXPECT_TRUE(versions.GetDirectXVersion().startsWith("FFmpeg"));
    EXPECT_EQ(versions.GetDirectXMajorVersion(), 9);
}
