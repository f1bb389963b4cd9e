/*
 * Opens small video clips through the media detector and checks the status codes, stream data and
 * frame bitmaps it gives back. A detector is made by a factory, then given a file, and stream
 * queries answer for the stream that was selected last. The factory is shared by the whole
 * program, so the test that removes it has to put it back.
 */
#include "platform/media/MediaDet.h"

#include "imaging/VideoFixtures.h"
#include "platform/media/DibFormat.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using videofixtures::Clip;

namespace {

// Uses EXPECT because ASSERT returns without a value and so does not compile in a function that
// returns one.
std::unique_ptr<IMediaDet> Detector() {
    std::unique_ptr<IMediaDet> detector;
    EXPECT_EQ(CreateMediaDet(detector), kS_OK);
    return detector;
}

} // namespace

TEST(MediaDet, OpeningReportsTheStatusesThePlayerTellsApart) {
    struct Case {
        QString File;
        HResult Status;
    };
    const Case cases[] = {
        {Clip("clip.mp4"), kS_OK},
        {Clip("empty.mp4") + ".missing", kFileNotFound},
        {Clip("garbage.mp4"), kUnknownFileType},
        {Clip("empty.mp4"), kUnknownFileType},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Detector()->put_Filename(c.File), c.Status) << c.File.toStdString();
    }
}

TEST(MediaDet, StreamsTypesLengthsAndTheVideoHeader) {
    auto detector = Detector();
    ASSERT_EQ(detector->put_Filename(Clip("clip.mp4")), kS_OK);
    long count = 0;
    ASSERT_EQ(detector->get_OutputStreams(&count), kS_OK);
    ASSERT_EQ(count, 2);
    // Streams count from 0, so with two streams the number 2 is the first one out of range.
    EXPECT_EQ(detector->put_CurrentStream(2), kE_INVALIDARG);

    MediaGuid major;
    ASSERT_EQ(detector->put_CurrentStream(1), kS_OK);
    ASSERT_EQ(detector->get_StreamType(&major), kS_OK);
    EXPECT_EQ(major, kMediaTypeAudio);

    ASSERT_EQ(detector->put_CurrentStream(0), kS_OK);
    ASSERT_EQ(detector->get_StreamType(&major), kS_OK);
    EXPECT_EQ(major, kMediaTypeVideo);
    double seconds = 0;
    ASSERT_EQ(detector->get_StreamLength(&seconds), kS_OK);
    EXPECT_NEAR(seconds, 5.0, 0.15);

    MediaType type;
    ASSERT_EQ(detector->get_StreamMediaType(&type), kS_OK);
    EXPECT_EQ(type.formattype, kFormatVideoInfo);
    ASSERT_EQ(type.cbFormat, kVideoInfoHeaderBitmapOffset + sizeof(BitmapInfoHeader));
    BitmapInfoHeader header;
    // The header is copied out of the raw format bytes, which avoids reading them through a
    // pointer of another type.
    std::memcpy(&header, type.pbFormat + kVideoInfoHeaderBitmapOffset, sizeof header);
    EXPECT_EQ(header.biWidth, 320);
    EXPECT_EQ(header.biHeight, 240);
    // The caller owns the format block and has to free it after its last use.
    MediaTaskMemFree(type.pbFormat);

    // Without a buffer the call only reports the size needed. The width of 322 is chosen for its
    // padding: 322 * 3 = 966 bytes, rounded up to 968, while 320 * 3 = 960 would need none.
    long size = 0;
    ASSERT_EQ(detector->GetBitmapBits(1.0, &size, nullptr, 322, 240), kS_OK);
    EXPECT_EQ(size, 40 + 968 * 240); // rows of 322 pixels padded to 968 bytes
    std::vector<char> buffer(static_cast<size_t>(size));
    ASSERT_EQ(detector->GetBitmapBits(1.0, &size, buffer.data(), 322, 240), kS_OK);
    std::memcpy(&header, buffer.data(), sizeof header);
    EXPECT_EQ(header.biWidth, 322);
    EXPECT_EQ(header.biHeight, 240);
    EXPECT_EQ(header.biBitCount, 24);
    // One byte too few must be refused, since a full write would run past the size the caller
    // gave.
    long tooSmall = size - 1;
    EXPECT_EQ(detector->GetBitmapBits(1.0, &tooSmall, buffer.data(), 322, 240), kE_INVALIDARG);
}

TEST(MediaDet, NoFactoryMeansNoDetector) {
    ReplaceMediaDetFactory(nullptr);
    std::unique_ptr<IMediaDet> detector;
    EXPECT_EQ(CreateMediaDet(detector), kClassNotRegistered);
    EXPECT_EQ(detector, nullptr);
    // Later tests need the factory, and the next line proves that it is back.
    RestoreMediaDetFactory();
    EXPECT_EQ(CreateMediaDet(detector), kS_OK);
}
