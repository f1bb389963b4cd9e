/*
 * Checks how raw metadata texts of pictures, videos and documents become display lines and
 * clipboard text, and what Load reports when nothing can be read. Loaded makes an object from a
 * record marked as deleted, so Load settles the kind from the file name but reads no file. A
 * lambda then puts raw texts into the fields, and these are the whole input of DisplayLines and
 * ClipboardText. The second test calls Load alone and expects false with the kind still set.
 */
#include "dialogs/properties/ObjectPropMetadata.h"

#include "Library/Utils/pict/Pict.h"

#include <gtest/gtest.h>

namespace {

TObjectPropMetadata Loaded(const QString& fileName, const std::function<void(TObjectPropMetadata&)>& fill) {
    // The kind comes from the file name; a missing file leaves every text empty for the test to fill.
    TPict pict;
    pict.SetFileName(fileName);
    pict.SetDeleted(true);
    TObjectPropMetadata metadata;
    metadata.Load(pict);
    // Has to follow Load, which settles the kind and leaves the texts empty; the return value of
    // Load is false here and is of no interest.
    fill(metadata);
    return metadata;
}

} // namespace

TEST(ObjectPropMetadataTest, LinesAndClipboardTextOfEachKind) {
    // In Lines, "//" starts a section heading and a tab starts a name and value pair. The names
    // also show that the extension is matched in any case, as "f.PDF" is a document.
    struct TCase {
        const char* Name;
        TObjectPropMetadata Metadata;
        QStringList Lines;
        QString Clipboard;
    };
    // In picture texts "::" parts name and value. A line without it continues the value before and
    // gets a counter, so "line two" becomes "dc:title (2)". ExifText and ExifOther share one
    // section, and sections without text are left out.
    const TCase cases[] = {
        {"picture with EXIF, other data, a comment of two lines and XMP",
         Loaded("/p/a.jpg",
                [](TObjectPropMetadata& m) {
                    m.ExifText = "Make::Maker\r\nModel::Model 7";
                    m.ExifOther = "Compression::JPEG";
                    m.ImageComment = "Nice shot\r\nfrom the pier";
                    m.XmpText = "dc:title::Dawn\r\nline two";
                }),
         {"//EXIF and other", "\tMake\tMaker", "\tModel\tModel 7", "\tCompression\tJPEG", "//Image Comment",
          "\tImage Comment\tNice shot", "\tImage Comment (2)\tfrom the pier", "//XMP Metadata",
          "\tdc:title\tDawn", "\tdc:title (2)\tline two"},
         "Metadata Type: EXIF and other\n\tMake\tMaker\n\tModel\tModel 7\n\tCompression\tJPEG\n"
         "Metadata Type: Image Comment\n\tImage Comment\tNice shot\n\tImage Comment (2)\tfrom the pier\n"
         "Metadata Type: XMP Metadata\n\tdc:title\tDawn\n\tdc:title (2)\tline two"},
        {"picture without metadata",
         Loaded("/p/b.png", [](TObjectPropMetadata&) {}),
         {"//No embedded metadata in image."},
         "No embedded metadata in image."},
        {"video",
         Loaded("/p/c.mp4",
                [](TObjectPropMetadata& m) {
                    // In video information a line without a colon, such as "General", heads a
                    // section; blank lines are skipped and the padding before the colon is
                    // trimmed. The clipboard gets this text unchanged.
                    m.Info = "General\r\nFormat                 : MPEG-4\r\n\r\nVideo\r\nWidth : 320 pixels";
                }),
         {"//General", "\tFormat\tMPEG-4", "//Video", "\tWidth\t320 pixels"},
         "General\r\nFormat                 : MPEG-4\r\n\r\nVideo\r\nWidth : 320 pixels"},
        {"video without information",
         Loaded("/p/d.avi", [](TObjectPropMetadata&) {}),
         {"//No embedded metadata in video."},
         "No embedded metadata in video."},
        {"document",
         Loaded("/p/e.pdf", [](TObjectPropMetadata& m) { m.Info = "Pages=2\r\nTitle=Two pages\r\nAuthor="; }),
         {"//General", "\tPages\t2", "\tTitle\tTwo pages"},
         "Pages: 2\nTitle: Two pages\nAuthor: "},
        {"document without properties",
         Loaded("/p/f.PDF", [](TObjectPropMetadata&) {}),
         {"//No embedded metadata in pdf."},
         "No embedded metadata in pdf."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A document's empty value, "Author=", is left out of the lines, whereas the clipboard
        // text keeps it as "Author: ".
        EXPECT_EQ(c.Metadata.DisplayLines(), c.Lines);
        EXPECT_EQ(c.Metadata.ClipboardText(), c.Clipboard);
    }
}

TEST(ObjectPropMetadataTest, ReadersThatFailLeaveTheMetadataToBeReadAgain) {
    TPict deleted;
    deleted.SetFileName("/p/gone.jpg");
    deleted.SetDeleted(true);
    // One object takes all three loads, so the kind has to follow the latest file and not stay
    // with the first.
    TObjectPropMetadata metadata;
    EXPECT_FALSE(metadata.Load(deleted));
    TPict missingVideo;
    missingVideo.SetFileName("/no/such/clip.mp4");
    EXPECT_FALSE(metadata.Load(missingVideo));
    // The kind is set even though reading failed, so the matching "no metadata" line can still be
    // chosen.
    EXPECT_EQ(metadata.Kind(), TObjectPropMetadata::mkVideo);
    TPict missingPdf;
    missingPdf.SetFileName("/no/such/doc.pdf");
    EXPECT_FALSE(metadata.Load(missingPdf));
    EXPECT_EQ(metadata.Kind(), TObjectPropMetadata::mkDocument);
}
