/*
 * Checks how the model of a player is found from its SysInfo file, and how a player that describes
 * itself in a property list gets a model and picture formats of its own. Lookup writes the given
 * text to a fake drive and asks IpodModels for the model, while a test query hands out Answer in
 * place of a real device's reply. A test that needs a description therefore sets Answer before it
 * calls Lookup.
 */
#include "devices/player/LibIpod.h"

#include "PlayerFixtures.h"
#include "devices/player/LibIpodGen2.h"

#include <gtest/gtest.h>

using namespace player;

namespace {

class LibIpodTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The function captures this, so TearDown must unset it before the fixture is destroyed.
        TIpodModels::SetScsiQueryForTesting([this](const QString&) { return Answer; });
    }
    void TearDown() override { TIpodModels::SetScsiQueryForTesting(nullptr); }
    TIpodModel* Lookup(const QByteArray& sysInfo, bool fallback) {
        TFakePlayer fake(sysInfo);
        return IpodModels().FindFromSysInfo(TIpodPaths::FromRoot(fake.Root()).SysInfoPath, fallback);
    }
    QByteArray Answer;
};

TEST_F(LibIpodTest, TheSystemInformationNamesTheModel) {
    // An unknown number does not end the search: the MA002 line after xZ999 still counts. If
    // nothing matches, the fallback model keeps the unmatched text as its number, or an empty one
    // when there was no ModelNumStr; without fallback the result is null, shown here by an empty
    // name.
    const struct {
        QByteArray sysInfo;
        bool fallback;
        QString name;
        QString numStr;
    } cases[] = {
        {"BoardHwName: iPod\nModelNumStr: xA146\n", false, "iPod Video 30GB black", "146"},
        {"ModelNumStr: M9830\n", false, "iPod photo 60GB", "9830"},
        {"ModelNumStr: xZ999\nModelNumStr: MA002\n", false, "iPod Video 30GB white", "002"},
        {"ModelNumStr: xZ999\n", true, "iPod photo 20GB", "xZ999"},
        {"nothing here\n", true, "iPod photo 20GB", ""},
        {"ModelNumStr: xZ999\n", false, "", ""},
    };
    for (const auto& c : cases) {
        const TIpodModel* model = Lookup(c.sysInfo, c.fallback);
        if (c.name.isEmpty()) {
            EXPECT_EQ(model, nullptr) << c.sysInfo.constData();
            continue;
        }
        ASSERT_NE(model, nullptr) << c.sysInfo.constData();
        EXPECT_EQ(model->ModelName, c.name);
        EXPECT_EQ(model->ModelNumStr, c.numStr);
    }
}

TEST_F(LibIpodTest, AMissingSystemInformationFileIsAnError) {
    // The fallback covers an unknown model number, not a file that cannot be read.
    EXPECT_THROW(IpodModels().FindFromSysInfo("/nonexistent/SysInfo", true), std::exception);
    EXPECT_FALSE(IsIpodAtPath("/nonexistent"));
}

// A property list as a newer player answers it, with the given image specifications.
QByteArray Plist(const QByteArray& serial, const QByteArray& specs) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x\">\n<plist version=\"1.0\"><dict>"
           "<key>FireWireGUID</key><string>000A2700</string>"
           "<key>SerialNumber</key><string>" +
           serial + "</string><key>ImageSpecifications</key><dict>" + specs + "</dict></dict></plist>";
}

QByteArray Spec(int id, const QByteArray& fields) {
    return "<key>" + QByteArray::number(id) + "</key><dict>" + fields + "</dict>";
}

QByteArray Size(int render, int display, int height, const char* pixels = "4C353635") {
    return "<key>RenderWidth</key><integer>" + QByteArray::number(render) +
           "</integer><key>DisplayWidth</key><integer>" + QByteArray::number(display) +
           "</integer><key>RenderHeight</key><integer>" + QByteArray::number(height) +
           "</integer><key>PixelFormat</key><string>" + pixels + "</string>";
}

TEST_F(LibIpodTest, APlayerThatDescribesItselfGetsItsOwnFormats) {
    // 1019 is described as 1 x 1, yet the built-in 720 x 480 must win. A display width of 0 leaves
    // the render width in force, and 2003 has no size and is dropped. Format 1 is added at the end
    // without being described.
    Answer = Plist("8K123ABC", Spec(1019, Size(1, 1, 1)) + Spec(2000, Size(320, 0, 240)) +
                                   Spec(2001, Size(42, 0, 30)) + Spec(2002, Size(720, 720, 480, "42353635")) +
                                   Spec(2003, "<key>Other</key><string>x</string>"));
    const TIpodModel* model = Lookup("ModelNumStr: xQ000\n", false);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->ModelNumber, "8K123ABC");
    EXPECT_EQ(model->ModelNumStr, "8K123ABC");
    EXPECT_EQ(model->ModelName, "Ipod - 8K123ABC");
    const struct {
        qint32 id, width, height;
        quint8 pixels, fileType;
        bool builtIn;
    } expected[] = {{1019, 720, 480, 1, 2, true},
                    {2000, 320, 240, 4, 1, false},
                    {2001, 42, 30, 4, 0, false},
                    {2002, 720, 480, 5, 2, false},
                    {1, 0, 0, 0, 4, true}};
    ASSERT_EQ(model->Count(), 5);
    for (int i = 0; i < 5; ++i) {
        const TCorrelationItem* item = model->GetCorrelationItem(i);
        EXPECT_EQ(item->CorrelationId, expected[i].id);
        EXPECT_EQ(item->Width, expected[i].width) << item->CorrelationId;
        EXPECT_EQ(item->Height, expected[i].height) << item->CorrelationId;
        EXPECT_EQ(item->PixelFormat, expected[i].pixels) << item->CorrelationId;
        EXPECT_EQ(item->FileType, expected[i].fileType) << item->CorrelationId;
        EXPECT_EQ(item->BuiltIn, expected[i].builtIn);
    }
    // Pointers are compared: the list must hold the same object as the model, not a copy.
    EXPECT_EQ(IpodFormats().Find(2000), model->GetCorrelationItem(1))
        << "learnt formats join the global list";
}

TEST_F(LibIpodTest, DescribedFormatsThatCannotBeRenderedSafelyAreLeftOut) {
    // Dropped are a width of 0, a width of 5000, the odd width 321 with another pixel format, and
    // a height of 0. One bad entry must not cost the player its usable ones, so 3004 stays.
    Answer = Plist("SAFE1", Spec(3000, Size(0, 0, 240)) + Spec(3001, Size(5000, 0, 30)) +
                                Spec(3002, Size(321, 0, 240, "32767579")) + Spec(3003, Size(320, 0, 0)) +
                                Spec(3004, Size(64, 0, 48)));
    const TIpodModel* model = Lookup("ModelNumStr: xQ001\n", false);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->Count(), 2);
    EXPECT_EQ(model->GetCorrelationItem(0)->CorrelationId, 3004);
    EXPECT_EQ(model->GetCorrelationItem(1)->CorrelationId, 1);
}

TEST_F(LibIpodTest, AnswersThatAreNotAPropertyListGiveNoModel) {
    // The answers are empty, blank, cut short and 5000 opening brackets; none may throw or yield a
    // model.
    for (const QByteArray& answer :
         {QByteArray(), QByteArray("   "), QByteArray("<plist><dict>"), QByteArray(5000, '<')}) {
        Answer = answer;
        EXPECT_EQ(Lookup("ModelNumStr: xQ999\n", false), nullptr) << answer.left(20).constData();
    }
}

TEST(LibIpodGen2Test, TheQueryOfAFileNotOnABlockDeviceGivesNothing) {
    EXPECT_TRUE(TIpodGen2::QueryXml("/proc/self/status").isEmpty());
    EXPECT_TRUE(TIpodGen2::BlockDeviceOf("/nonexistent").isEmpty());
}

} // namespace
