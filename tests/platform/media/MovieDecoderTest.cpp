/*
 * Checks that the movie extensions, listed in lower case without a dot, include common video
 * containers and leave out still image formats.
 */
#include "platform/media/MovieDecoder.h"

#include <gtest/gtest.h>

TEST(MovieDecoder, ReadableExtensionsNameTheCommonVideoContainersButNoStillImages) {
    const QStringList extensions = MovieFileExtensions();
    for (const char* ext : {"mp4", "mov", "avi", "mkv", "3gp", "mpg", "wmv", "asf", "webm", "m2ts", "flv"}) {
        EXPECT_TRUE(extensions.contains(ext)) << ext;
    }
    for (const char* ext : {"jpg", "png", "tif"}) {
        EXPECT_FALSE(extensions.contains(ext)) << ext;
    }
}
