#include "platform/imaging/PipLoad.h"

#include "platform/imaging/PipCore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

// LibRaw is bound on the first raw picture: a file named as one that holds no raw picture is
// refused with LibRaw's own reason, so the bound calls ran.
TEST(PipLoadTest, AFileNamedAsARawPictureThatIsNoneIsRefusedWithLibRawsReason) {
    pip::EnsureStarted();
    QTemporaryDir dir;
    const QString path = dir.filePath("DSC_0001.NEF");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();

    pip::Session s;
    try {
        pip::LoadFile(s, path);
        FAIL() << "loaded";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unable to decode the raw picture: Unsupported file format or not RAW file");
    }
}
