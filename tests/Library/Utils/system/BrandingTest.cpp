/*
 * Checks how caption tags are filled from the branding record, how registry texts override that
 * record, and how device paths are read from the environment. BrandingRecord() hands out state
 * that outlives a test, so the fixture saves it, puts in known texts and restores it before the
 * registry fixture is torn down. The environment test needs neither and runs without the fixture.
 */
#include "Library/Utils/system/Branding.h"

#include "Library/Utils/RegistryFixture.h"
#include "Library/Utils/system/U3Info.h"
#include "common/TestSupport.h"

namespace {

class BrandingTest : public RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        saved = BrandingRecord();
        BrandingRecord() = {"Ambrelis", "Corvane", "www.example.com", "Sub", "host.example.com", "Enhance"};
    }
    void TearDown() override {
        BrandingRecord() = saved;
        RegistryFixture::TearDown();
    }
    TBrandingRecord saved;
};

TEST_F(BrandingTest, TagsAreReplacedFromTheRecord) {
    struct Case {
        QString caption;
        QString expected;
    };
    // Tag names match in any case. An unknown tag ends the replacing, so a known tag after it
    // stays as it is. The split literals keep the letter e from being read as part of the hex
    // escape.
    const Case cases[] = {
        {"Visit <TAG=WEBSITE> for updates", "Visit www.example.com for updates"},
        {"<Tag=Company> <TAG=PRODUCT>", "Corvane Ambrelis"},
        {"<tag=company>", "Corvane"},
        {"<TAG=SUBDESC>/<TAG=SERVERHOST>/<TAG=PRINTENHANCE>", "Sub/host.example.com/Enhance"},
        {"<TAG=DISCAVO> disc", "Discavo disc"},
        {QString::fromUtf8("Stra\xC3\x9F"
                           "e <TAG=PRODUCT>!"),
         QString::fromUtf8("Stra\xC3\x9F"
                           "e Ambrelis!")},
        {"<TAG=UNKNOWN> before <TAG=PRODUCT>", "<TAG=UNKNOWN> before <TAG=PRODUCT>"},
        {"<TAG=> empty, <TAG=PRODUCT", "<TAG=> empty, <TAG=PRODUCT"},
        {"no tags at all", "no tags at all"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FixBrandingTags(c.caption), c.expected) << c.caption.toStdString();
    }
}

TEST_F(BrandingTest, ABrandingTextHoldingATagStillEnds) {
    BrandingRecord().ProductName = "<TAG=PRODUCT>x";
    // Each pass swaps the tag for itself plus one x, so 50 x's show that replacing stops after 50
    // passes.
    EXPECT_EQ(FixBrandingTags("<TAG=PRODUCT>"), "<TAG=PRODUCT>" + QString(50, 'x'));
}

TEST_F(BrandingTest, PackagersOverrideTextsInTheMachineKey) {
    testsupport::writeFile(MachineFile(),
                           "[Software\\Corvane\\Ambrelis 7\\Branding]\n\"Product\"=\"Rebrand\"\n");
    LoadBrandingRecord();
    EXPECT_EQ(BrandingRecord().ProductName, "Rebrand");
    // The file names no company, so the text from SetUp stays.
    EXPECT_EQ(BrandingRecord().CompanyName, "Corvane");
}

TEST(U3InfoTest, PathsComeFromTheEnvironmentAndAreEmptyWhenUnset) {
    qputenv("U3_DEVICE_PATH", "/media/stick");
    qunsetenv("U3_APP_DATA_PATH");
    TU3Info info;
    info.GetEnvVariables();
    EXPECT_EQ(info.DevicePath, "/media/stick");
    EXPECT_EQ(info.AppDataPath, "");
    qunsetenv("U3_DEVICE_PATH");
}

} // namespace
