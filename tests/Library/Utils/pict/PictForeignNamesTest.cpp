/*
 * Checks how file names written by another system become relative paths and then paths below a
 * local root. The first test works on strings alone; the second builds a temporary tree with
 * links, because there the result depends on what is on disk. Both run tables of cases and name
 * the failing input.
 */
#include "Library/Utils/pict/PictForeignNames.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

TEST(PictForeignNamesTest, ForeignRootsAreDropped) {
    struct Case {
        const char* Name;
        const char* Relative;
    };
    // Only the root goes: "C:..\\..\\etc" loses "C:" but keeps its ".." parts, so the result can
    // still climb.
    for (const Case& c : {Case{"F:\\DCIM\\a.jpg", "DCIM/a.jpg"}, Case{"\\\\host\\share\\x\\y.jpg", "x/y.jpg"},
                          Case{"/media/cam/DCIM/a.jpg", "media/cam/DCIM/a.jpg"}, Case{"a.jpg", "a.jpg"},
                          Case{"C:..\\..\\etc", "../../etc"}}) {
        EXPECT_EQ(ForeignNameWithoutRoot(c.Name), c.Relative) << c.Name;
    }
    EXPECT_EQ(ForeignNameBelow("C:\\Users\\Ann\\Pictures", "c:\\users\\ann\\pictures\\2007\\a.jpg"),
              "2007/a.jpg");
    // A shared text prefix is not enough; the match has to end at a folder boundary, so
    // PicturesOld is not below Pictures.
    EXPECT_EQ(ForeignNameBelow("C:\\Users\\Ann\\Pictures\\", "C:\\Users\\Ann\\PicturesOld\\a.jpg"), "");
    EXPECT_EQ(ForeignNameBelow("/a", "/a"), "");
}

TEST(PictForeignNamesTest, NamesResolveOnlyBelowTheRoot) {
    QTemporaryDir dir;
    const QString root = dir.filePath("device");
    QDir().mkpath(root + "/DCIM");
    QDir().mkpath(dir.filePath("outside"));
    QFile::link(dir.filePath("outside"), root + "/escape");
    // The link's target is never created, so this case covers a link that cannot be followed to an
    // existing file.
    QFile::link(dir.filePath("outside/nothing-yet"), root + "/dangling");
    struct Case {
        const char* Name;
        const char* Expected; // relative to the root; nullptr when refused
    };
    const Case cases[] = {
        {"DCIM/a.jpg", "DCIM/a.jpg"},
        {"DCIM\\sub\\b.jpg", "DCIM/sub/b.jpg"},
        {"./DCIM/../DCIM/c.jpg", "DCIM/c.jpg"},
        {"new/folder/d.jpg", "new/folder/d.jpg"},
        {"../x.jpg", nullptr},
        {"DCIM/../../x.jpg", nullptr},
        {"/etc/passwd", nullptr},
        {"\\etc\\passwd", nullptr},
        {"C:\\Windows\\x.jpg", nullptr},
        {"", nullptr},
        {"..", nullptr},
        {"a\nb.jpg", nullptr},
        {"escape/x.jpg", nullptr},
        {"dangling", nullptr},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a refused name cannot show the path of the case before
        // it.
        QString path;
        const bool ok = ResolveForeignName(root, QString::fromUtf8(c.Name), path);
        EXPECT_EQ(ok, c.Expected != nullptr) << c.Name;
        EXPECT_EQ(path, c.Expected ? root + "/" + c.Expected : QString()) << c.Name;
    }
}
