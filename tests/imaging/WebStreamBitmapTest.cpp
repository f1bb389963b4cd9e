/*
 * Hands SetupWebStreamBitmap an in-memory QBuffer as the service's reply, once holding a JPEG and
 * once a short XML status.
 */
#include "imaging/WebStreamBitmap.h"

#include "Library/Utils/core/errors/CvException.h"

#include <gtest/gtest.h>

#include <QBuffer>

TEST(WebStreamBitmap, APictureFromTheServiceBecomesABitmap) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    ASSERT_TRUE(picture.save(&stream, "JPG"));
    QImage bitmap;
    // The buffer isn't rewound after the save, so the call starts with the position behind the
    // JPEG data.
    SetupWebStreamBitmap(stream, bitmap);
    EXPECT_EQ(bitmap.size(), QSize(40, 30));
    // JPEG is lossy, so the green may be off by 8.
    EXPECT_NEAR(qGreen(bitmap.pixel(20, 15)), 200, 8);
}

TEST(WebStreamBitmap, AReplyThatIsNoPictureRaisesWithItsSize) {
    QBuffer stream;
    stream.setData("<Status code=\"ERR\"/>");
    stream.open(QIODevice::ReadOnly);
    QImage bitmap;
    try {
        SetupWebStreamBitmap(stream, bitmap);
        FAIL() << "no error";
    } catch (const ECvException& e) {
        EXPECT_TRUE(e.Message().startsWith("SetupWebStreamBitmap: ")) << e.what();
        EXPECT_TRUE(e.Message().endsWith(" StrmSize=20")) << e.what();
    }
}
