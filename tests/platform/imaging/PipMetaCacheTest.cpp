#include "platform/imaging/PipMetaCache.h"

#include "platform/imaging/PipFiles.h"
#include "platform/imaging/PipLoad.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

namespace {

void SetArtist(const QString& path, const std::string& artist) {
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    image->exifData()["Exif.Image.Artist"] = artist;
    image->writeMetadata();
}

std::string ArtistOf(PipInt exif) {
    const auto& data = pip::ExifOf(exif).data;
    const auto it = data.findKey(Exiv2::ExifKey("Exif.Image.Artist"));
    return it == data.end() ? std::string() : it->toString();
}

} // namespace

// A thumbnail build asks for the file's metadata again after loading it; the second question is
// answered from the first parse, and never once the file has changed.
TEST(PipMetaCacheTest, ThumbnailLoadAnswersTheNextQuestionsUntilTheFileChanges) {
    pip::EnsureStarted();
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(path, "JPEG"));
    SetArtist(path, "First");

    pip::Session s;
    pip::LoadThumbnailFile(s, path, 180, 180, 6);
    const auto parsed = pip::RecallMetadata(path);
    ASSERT_NE(parsed, nullptr);
    PipInt exif = 0;
    pip::ReadFileMetadataHandles(path, &exif, nullptr);
    EXPECT_EQ(ArtistOf(exif), "First");
    EXPECT_EQ(pip::RecallMetadata(path), parsed);

    SetArtist(path, "Other"); // same length: only the file's identity and times tell
    EXPECT_EQ(pip::RecallMetadata(path), nullptr);
    pip::ReadFileMetadataHandles(path, &exif, nullptr);
    EXPECT_EQ(ArtistOf(exif), "Other");
    EXPECT_EQ(pip::RecallMetadata(dir.filePath("b.jpg")), nullptr);
}
