/*
 * Exercises TPict records: merging a duplicate, wording merge actions, recognising JPEG data,
 * writing backups and counting metadata. The merge and text tests work in memory, while the JPEG
 * and backup tests write small files to a temporary folder and point a record at them with
 * SetFileName. Expected values are compared through the record's own getters or by reading the
 * files back.
 */
#include "Library/Utils/pict/ChangedIds.h"
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/PictTestSupport.h"
#include "common/PackedField.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace picttest;

namespace {

std::string S(const QString& text) {
    return text.toStdString();
}

// A failed ASSERT leaves only this helper, so the calling test carries on. The file is closed when
// f goes out of scope, which flushes the bytes before the caller reads them.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened gives an empty array, the same as an empty file, so compare against
// non-empty content to prove that a file exists.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Single values are filled in only where keep has none, whereas keywords, albums and groups are
// united.
TEST(PictMetadata, MergeTakesOnlyWhatTheRecordLacks) {
    TPict keep;
    keep.caption = QStringLiteral("Own caption");
    keep.FKeywordList = {QStringLiteral("Alps")};
    keep.AddToAlbum(Guid(1), 10);
    TPict other;
    other.caption = QStringLiteral("Other caption");
    other.author = QStringLiteral("Other author");
    // "alps" differs from the kept "Alps" only in case, so it must not be added again; "Snow" is
    // new and is appended.
    other.FKeywordList = {QStringLiteral("alps"), QStringLiteral("Snow")};
    other.Data.pict_date = Date(2001, 2, 3);
    other.Data.published = 2;
    other.SetRating(4);
    other.AddToAlbum(Guid(1), 99);
    other.AddToAlbum(Guid(2), 20);
    other.AddToAlbum(Guid(3), 30);
    other.AddToGroup(Guid(5));
    other.FArchiveIds.Add(Guid(7));
    TChangedIds changed;
    // Maps album 3 to 4. The merge should therefore put keep in album 4, though other lists only
    // album 3.
    changed.AddIdChg(Guid(3), Guid(4), QString());

    keep.MergeDupPic(other, &changed);

    EXPECT_EQ(S(keep.caption), "Own caption");
    EXPECT_EQ(S(keep.author), "Other author");
    EXPECT_EQ(keep.FKeywordList, (QStringList{"Alps", "Snow"}));
    EXPECT_EQ(Unpacked(keep.Data.pict_date), Date(2001, 2, 3));
    EXPECT_EQ(Unpacked(keep.Data.published), 2);
    EXPECT_EQ(keep.GetRating(), 4);
    EXPECT_EQ(keep.GetAlbumSeq(Guid(1)), 10) << "an album the record holds keeps its sequence";
    EXPECT_EQ(keep.GetAlbumSeq(Guid(2)), 20);
    EXPECT_TRUE(keep.IsInAlbum(Guid(4))) << "ids replaced by the merge are followed";
    EXPECT_FALSE(keep.IsInAlbum(Guid(3)));
    // The sequence is looked up under the new id: other has 30 for album 3 but nothing for album
    // 4, so the result is -1 and the 30 is not carried over.
    EXPECT_EQ(keep.GetAlbumSeq(Guid(4)), -1) << "the other record holds no sequence for the new id";
    EXPECT_TRUE(keep.IsInGroup(Guid(5)));
    EXPECT_GE(keep.FArchiveIds.IndexOf(Guid(7)), 0);
}

TEST(PictMetadata, MergeActionTextsByCode) {
    const char* expected[] = {
        "",          "Add picture d", "Update: d", "Remove picture d", "Unpublish picture d",
        "Update: d", "Update: d",     "??? d",     "Update: d",        "??? d"};
    TPict p;
    p.SetMergeDescr(QStringLiteral("d"));
    for (int code = 0; code < 10; ++code) {
        p.Data.merge = quint8(code);
        EXPECT_EQ(S(p.MergeActionText()), expected[code]) << code;
    }
    p.Data.merge = 200;
    EXPECT_EQ(S(p.MergeActionText()), "??? d");
}

TEST(PictMetadata, JpegCheckReadsTheSignature) {
    QTemporaryDir dir;
    struct Case {
        const char* Name;
        // Lengths are passed explicitly to match the raw bytes. Three signature bytes alone are
        // refused, and c.png is accepted because the content decides, not the extension.
        QByteArray Bytes;
        bool Jpeg;
    } cases[] = {{"a.jpg", QByteArray("\xFF\xD8\xFF\xE0rest", 8), true},
                 {"short.jpg", QByteArray("\xFF\xD8\xFF", 3), false},
                 {"b.jpg", QByteArray("\x89PNG\r\n", 6), false},
                 {"c.png", QByteArray("\xFF\xD8\xFF\xE1more", 8), true}};
    for (const Case& c : cases) {
        WriteBytes(dir.filePath(c.Name), c.Bytes);
        TPict p;
        p.SetFileName(dir.filePath(c.Name));
        EXPECT_EQ(p.IsJfifFile(), c.Jpeg) << c.Name;
    }
    TPict missing;
    missing.SetFileName(dir.filePath("none.jpg"));
    EXPECT_FALSE(missing.IsJfifFile());
}

TEST(PictMetadata, BackupIsMadeOnceAndNeverReplaced) {
    QTemporaryDir dir;
    const QString file = dir.filePath("pic.jpg");
    WriteBytes(file, "first");
    TPict p;
    p.SetFileName(file);
    p.Data.parsedcrc = 77;
    // Neither backup nor deep exists yet, so SaveBackupFile has to create the folders.
    const QString backup = dir.filePath("backup/deep/pic.jpg");

    p.SaveBackupFile(backup);
    EXPECT_EQ(ReadBytes(backup), "first");
    // The first backup also copies parsedcrc, 77 here, into precrc and marks the record as
    // modified.
    EXPECT_EQ(p.precrc, 77);
    EXPECT_EQ(S(p.OrigExt()), ".jpg");
    EXPECT_TRUE(p.GetModified());

    // The source now differs from the backup, so a second save that overwrote it would show up as
    // "second".
    WriteBytes(file, "second");
    p.SaveBackupFile(backup);
    EXPECT_EQ(ReadBytes(backup), "first");
    // Hidden files are listed too, so a leftover temporary file beside the backup would fail the
    // test.
    EXPECT_EQ(QDir(dir.filePath("backup/deep")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"pic.jpg"});

    // The source file still exists here, so it is the deleted flag alone that stops the copy, and
    // it does so without an exception.
    TPict deleted;
    deleted.SetFileName(file);
    deleted.Data.deleted = 1;
    deleted.SaveBackupFile(dir.filePath("other.jpg"));
    EXPECT_FALSE(QFile::exists(dir.filePath("other.jpg")));

    TPict vanished;
    vanished.SetFileName(dir.filePath("gone.jpg"));
    // Unlike the deleted record, a missing source throws, and no partial backup may remain
    // afterwards.
    try {
        vanished.SaveBackupFile(dir.filePath("gone-backup.jpg"));
        ADD_FAILURE() << "a missing file has no backup";
    } catch (const ECvException& e) {
        EXPECT_TRUE(ExceptionMessage(e).startsWith("Unable to save backup file: Error copying file to: "))
            << S(ExceptionMessage(e));
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("gone-backup.jpg")));
}

TEST(PictMetadata, MetadataItemsAreCountedOverTheThreeLists) {
    TPict p;
    EXPECT_EQ(p.GetMetadataItemCount(), 0);
    // Two EXIF items and one XMP item make 3; the third list stays empty and adds nothing.
    p.ExifMetaData() = {{"Make", "Canon", {}}, {"Model", "X", {}}};
    p.XmpMetaData() = {{"dc:title", "T", {}}};
    EXPECT_EQ(p.GetMetadataItemCount(), 3);
}
