#include "main/startup/StateReportFile.h"

#include "Library/Utils/core/errors/ErrorLog.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QScopedValueRollback>
#include <QTemporaryDir>

// Reports come faster than a disk takes them: the newest is the one written, and the last one
// posted is in the file once the writer is gone (the program's end).
TEST(StateReportFileTest, TheNewestReportIsWrittenAndTheLastOneOutlivesTheWriter) {
    QTemporaryDir dir;
    const QString name = dir.filePath("state.json");
    {
        TStateReportFile out(name);
        for (int i = 1; i <= 500; ++i) {
            out.Post(QByteArray::number(i));
        }
    }
    EXPECT_EQ(testsupport::readFile(name), "500");
    // Nothing but the report is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"state.json"});
}

// A report that cannot be written is logged on the caller's thread, with the file's name.
TEST(StateReportFileTest, AFailedWriteIsLoggedWithTheNextReport) {
    QTemporaryDir dir;
    const QString log = dir.filePath("log.txt");
    const QScopedValueRollback logTo(LogFileName, log);
    const QString name = dir.filePath("missing/state.json");
    TStateReportFile out(name);
    out.Post("1");
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            out.Post("2");
            return testsupport::readFile(log).contains("Unable to write the state report " +
                                                       QFile::encodeName(name));
        },
        60000));
}
