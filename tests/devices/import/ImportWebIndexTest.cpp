// The online import's reply reading where the service's answer is damaged or hostile: names
// that would lead out of the import folder, and an index that breaks off.
#include "devices/import/ImportWebIndex.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

TEST(ImportWebIndex, NamesFromTheReplyBecomeOneSafeComponent) {
    const struct {
        QString In;
        QString Out;
    } cases[] = {
        {"C:\\Users\\ann\\Pictures\\beach.jpg", "beach.jpg"},
        {"../../../etc/passwd", "passwd"},
        {"..", "_"},
        {"photos/.", "_"},
        {"photos/", "_"},
        {"", "_"},
        {QString("a") + QChar(1) + "b\n.jpg", "a_b_.jpg"},
        {"  spaced.jpg ", "spaced.jpg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeImportBaseName(c.In), c.Out) << c.In.toStdString();
    }
}

TEST(ImportWebIndex, AnIndexThatBreaksOffLoadsNothing) {
    TPictureModule module;
    TCvIndexFile index;
    QString error;
    EXPECT_FALSE(
        ReadImportIndexReply("<INDEXFILE amversion=\"7\"><ALBUMS></ALBUMS><PICTS><PICT ", index, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(index.GetPictList().Count(), 0);
    EXPECT_EQ(index.GetAlbums().GetCount(), 0);
}
