#include "platform/files/WholeFileCopy.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// What the folder holds, hidden files included: "name=contents".
QStringList CopyContents(const QString& folder) {
    QStringList result;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        result << name + "=" + QString::fromUtf8(readFile(dir.filePath(name)));
    }
    return result;
}

// The destination is the old file or the whole new one, and no hidden file stays behind.
TEST(WholeFileCopyTest, DestinationIsOldOrWholeNew) {
    struct Case {
        const char* Name;
        QStringList Before; // "name=contents"; "@name=target" makes a link
        bool FromMemory;
        const char* FinishAnswer;
        bool Ok;
        QStringList After;
    } cases[] = {
        {"new copy", {"src=NEW"}, false, "", true, {"dst=NEW", "src=NEW"}},
        {"replaces", {"dst=OLD", "src=NEW"}, false, "", true, {"dst=NEW", "src=NEW"}},
        {"stale hidden file of a killed run",
         {".dst.sync-part=HALF", "src=NEW"},
         false,
         "",
         true,
         {"dst=NEW", "src=NEW"}},
        {"check refuses", {"dst=OLD", "src=NEW"}, false, "bad checksum", false, {"dst=OLD", "src=NEW"}},
        {"no source", {"dst=OLD"}, false, "", false, {"dst=OLD"}},
        {"source is a link",
         {"dst=OLD", "real=NEW", "@src=real"},
         false,
         "",
         false,
         {"dst=OLD", "real=NEW", "src=NEW"}},
        {"bytes", {"dst=OLD"}, true, "", true, {"dst=NEW"}},
        {"bytes refused", {"dst=OLD"}, true, "no date", false, {"dst=OLD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        for (const QString& entry : c.Before) {
            const QString name = entry.section('=', 0, 0);
            const QString value = entry.section('=', 1);
            if (name.startsWith('@')) {
                ASSERT_TRUE(QFile::link(dir.filePath(value), dir.filePath(name.mid(1))));
            } else {
                writeFile(dir.filePath(name), value.toUtf8());
            }
        }
        QString seen;
        WholeCopyOptions options;
        options.Flush = false;
        options.Finish = [&](const QString& temp) {
            seen = QString::fromUtf8(readFile(temp));
            return QString::fromUtf8(c.FinishAnswer);
        };
        const QString error = c.FromMemory
                                  ? WriteFileThroughTemp(dir.filePath("dst"), QByteArrayView("NEW"), options)
                                  : CopyFileThroughTemp(dir.filePath("src"), dir.filePath("dst"), options);
        EXPECT_EQ(error.isEmpty(), c.Ok) << error.toStdString();
        EXPECT_EQ(CopyContents(dir.path()), c.After);
        if (c.Ok || *c.FinishAnswer) {
            EXPECT_EQ(seen, "NEW"); // the check saw the whole copy
        }
    }
}

} // namespace
