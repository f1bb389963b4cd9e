#include "platform/imaging/PipCore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

// libvips starts on the first image, often on a worker, while the window thread reads the
// environment (localtime reads TZ). Starting it must leave the environment as it is: a variable
// added then makes glibc replace the environment's array under a reader. A fresh process, so
// that this start is the first.
TEST(PipCoreTest, StartingLibvipsLeavesTheEnvironmentAsItIs) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            char** const before = environ;
            const bool homeSet = std::getenv("VIPSHOME") != nullptr;
            pip::EnsureStarted();
            std::exit(homeSet && environ == before ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
