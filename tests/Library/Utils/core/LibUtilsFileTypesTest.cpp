/*
 * Checks that a file's type is decided by its name alone, from the text after the last point and
 * without regard to case. No file is opened, and the names need not exist.
 */
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

TEST(LibUtilsFileTypes, TypesFollowTheExtensionOnly) {
    // The tests do not accept the same names: "photo.Jpe" and a bare "jpg" count as pictures but
    // not as JPEG files. A point in a folder name, as in "/a.jpg/file", is no extension.
    struct Case {
        const char* name;
        bool picture, video, jpeg, jpegOrTiff;
    } cases[] = {
        {"photo.JPG", true, false, true, true},
        {"photo.jpeg", true, false, true, true},
        {"photo.Jpe", true, false, false, false},
        {"photo.jpg.bak", false, false, false, false},
        {"jpg", true, false, false, false}, // no point: the whole name is the extension
        {"/home/u/a.b/jpg", true, false, false, false},
        {"movie.m2ts", false, true, false, false},
        {"movie.mpe", false, false, false, false},
        {"clip.MOV", false, true, false, false},
        {"archive.tiff", true, false, false, true},
        {"raw.CR2", true, false, false, false},
        {"x3.X3F", true, false, false, false},
        {"name.", false, false, false, false},
        {"", false, false, false, false},
        {"/a.jpg/file", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPictureFile(c.name), c.picture);
        // The function exists in the global namespace and in LibUtils, and both must agree.
        EXPECT_EQ(LibUtils::IsPictureFile(c.name), c.picture);
        EXPECT_EQ(IsVideoFile(c.name), c.video);
        EXPECT_EQ(IsJpegFile(c.name), c.jpeg);
        EXPECT_EQ(IsJpegOrTiffFile(c.name), c.jpegOrTiff);
    }
    EXPECT_EQ(UpperExtension("a.b.tif"), "TIF");
    EXPECT_EQ(UpperExtension("name."), "");
    EXPECT_TRUE(IsMovFile("a.mov"));
    EXPECT_TRUE(IsPdfFile("doc.Pdf"));
    EXPECT_TRUE(IsDocumentFile("doc.PDF"));
    // The whole extension must match, so "pdfx" is not taken for "pdf".
    EXPECT_FALSE(IsDocumentFile("doc.pdfx"));
    EXPECT_TRUE(IsFileAGif("anim.gif"));
    EXPECT_TRUE(IsFileAPhotoCD("img0001.PCD"));
    EXPECT_FALSE(IsFileAPhotoCD("img0001.pcx"));
}
