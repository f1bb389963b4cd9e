// archive_info.txt: its lines with and without a description, its fixed encoding, the reader's
// rule for the name line, and a planted file that is never written through.
#include "export/discs/ArchiveInfoFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

TEST(ArchiveInfoFileTest, LinesFollowTheDescriptionInUtf8WithCrLf) {
    // Pins the default locale, so that the US-style dates expected below do not depend on the
    // machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const TDateTime when = 45000.5; // 15 March 2023, 12:00
    struct Case {
        QString description;
        QStringList lines;
    };
    const QString id = "{11111111-2222-3333-4444-555555555555}";
    const QString date = "Date=" + ArchiveInfoDate(when);
    // The last empty string is what split yields after the closing CR LF. In the second case the
    // bare line feed of the description becomes CR LF, so "lines" stands on a line without a key.
    const std::vector<Case> cases = {
        {"", {"Name=Fotos Zürich", "ID=" + id, date, ""}},
        {"Two\nlines", {"Name=Fotos Zürich", "ID=" + id, date, "Description=Two", "lines", ""}},
    };
    for (const Case& c : cases) {
        const QByteArray text = ArchiveInfoText("Fotos Zürich", id, when, c.description);
        EXPECT_EQ(QString::fromUtf8(text).split("\r\n"), c.lines);
        EXPECT_FALSE(QString::fromUtf8(text).remove("\r\n").contains('\n'));
    }
    EXPECT_EQ(ArchiveInfoDate(when), "3/15/23 12:00:00 PM");
    // Exactly midnight leaves the time out.
    EXPECT_EQ(ArchiveInfoDate(45000.0), "3/15/23");
    // The default locale is shared by the whole process, so later tests must not inherit the US
    // one. The checks above are EXPECTs, which carry on after a failure, so this line is still
    // reached.
    QLocale::setDefault(QLocale::c());
}

TEST(ArchiveInfoFileTest, ReaderTakesTheFirstLineWhoseKeyIsNameInAnyCase) {
    QTemporaryDir dir;
    struct Case {
        QByteArray text;
        QString name;
    };
    for (const Case& c :
         {Case{"name=Lower\r\nID=x\r\n", "Lower"}, Case{"ID=x\r\nNAME=Second\r\nName=Third\r\n", "Second"},
          Case{"nothing here\r\n", ""},
          // The key is the line's own, blanks around it and the value aside.
          Case{"  Name=Holiday 2006\r\n", "Holiday 2006"}, Case{"ArchiveName=Other\r\nName=Mine\r\n", "Mine"},
          Case{"Name = x\r\n", "x"}, Case{"ArchiveName=Other\r\n", ""},
          Case{"Description=Name=not this\r\nName=This\r\n", "This"}}) {
        const QString file = dir.filePath("info.txt");
        // The cases share one path, so the file of the case before is removed first.
        QFile::remove(file);
        QString error;
        ASSERT_TRUE(WriteArchiveInfoFile(file, c.text, error)) << error.toStdString();
        EXPECT_EQ(ReadArchiveInfoName(file), c.name);
    }
    // A missing file gives the same empty name as a text without a name line.
    EXPECT_EQ(ReadArchiveInfoName(dir.filePath("missing.txt")), "");
}

TEST(ArchiveInfoFileTest, APlantedFileOrLinkIsNeverWrittenThrough) {
    QTemporaryDir dir;
    const QString target = dir.filePath("elsewhere.txt");
    // Creates the target empty; the temporary QFile closes it when the statement ends.
    QFile(target).open(QIODevice::WriteOnly);
    const QString info = dir.filePath("archive_info.txt");
    ASSERT_TRUE(QFile::link(target, info));
    QString error;
    EXPECT_FALSE(WriteArchiveInfoFile(info, "Name=x\r\n", error));
    EXPECT_FALSE(error.isEmpty());
    // Still the zero bytes it was created with: a write through the link would have put the text
    // here.
    EXPECT_EQ(QFileInfo(target).size(), 0);
}
