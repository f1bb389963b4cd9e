// -CREATEU3: the program says it makes no portable-drive packages and ends with status 2,
// before it looks for a running instance or a library.
#include "main/startup/U3Install.h"

#include "common/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(U3InstallTest, CreateU3SaysNoPackagesAreMadeAndEndsWithStatusTwo) {
    QTemporaryDir home;
    for (const char* argument : {"-CREATEU3", "-createu3x"}) {
        QProcess program;
        program.setProcessEnvironment(testsupport::privateProgramEnvironment(home.path()));
        program.start(testsupport::binDir() + "/ambrelis", {"-platform", "offscreen", argument});
        ASSERT_TRUE(program.waitForFinished(30000)) << argument;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 2) << argument;
        EXPECT_TRUE(program.readAllStandardError().contains(
            "Portable-drive packages are not made on this system.\n"));
        EXPECT_FALSE(QFileInfo::exists(home.path() + "/Documents/Corvane/My Photo Library")) << "no library";
    }
}

} // namespace
