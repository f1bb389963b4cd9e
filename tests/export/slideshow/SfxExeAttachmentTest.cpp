// The attachment format and component: layout, replacing, aborting, damaged files and the
// bounds a hostile tail meets.
#include "export/slideshow/SfxExeAttachment.h"
#include "export/slideshow/SfxAttTools.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zlib.h>

using namespace sfxformat;

namespace {

// Builds the value from the highest byte down, so the byte at offset ends up lowest: 01 02 00 00
// gives 0x0201, 513. The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended
// over the bits already gathered. Nothing checks the range, so offset + 3 must lie inside data.
uint32_t At32(const QByteArray& data, qint64 offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | uint8_t(data[offset + i]);
    }
    return v;
}

// The same size and seed give the same bytes again, so a test can compare against a second call
// instead of keeping a copy.
QByteArray Noise(int size, quint32 seed) {
    QByteArray bytes(size, '\0');
    QRandomGenerator rng(seed);
    for (char& c : bytes) {
        c = char(rng.bounded(256));
    }
    return bytes;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(data);
}

// Each test gets its own temporary folder, removed with its contents when the fixture goes. The
// counter gives every stub of one test its own file name.
class SfxExeAttachmentTest : public ::testing::Test {
protected:
    // A stand-in for the player program: bytes above the search floor, no sessions.
    QString Stub(int size = 5000) {
        const QString path = dir.filePath("stub" + QString::number(++stubs));
        WriteAll(path, Noise(size, 7));
        return path;
    }
    // An exception from the library passes straight through, so the tests that expect one wrap
    // this helper in try or EXPECT_THROW.
    QByteArray Extract(const QString& exe, const QString& name) {
        QBuffer b;
        b.open(QIODevice::ReadWrite);
        ExtractStreamFromExe(exe, name, b);
        return b.data();
    }
    // data is taken by value because QBuffer works on the array it is pointed at; the local copy
    // lives until the attach has finished.
    void Attach(const QString& exe, const QString& name, QByteArray data) {
        QBuffer b(&data);
        b.open(QIODevice::ReadOnly);
        AttachStreamToExe(exe, name, b);
    }
    QTemporaryDir dir;
    int stubs = 0;
};

TEST(SfxFormatTest, ChecksumMultipliesByThreeAndAdds) {
    // Traced from a start of 0: 97, then 97 * 3 + 98 = 389, then 389 * 3 + 99 = 1266.
    EXPECT_EQ(CalcHeaderChecksum("abc", 3), 1266u);
}

// Pins the layout byte by byte: an item header of 544 bytes at s, d bytes of packed data, then a
// trailer of 278 bytes. Together that is the 822 + d by which the file grows. Existing files
// depend on these offsets, so a failure here means a format change.
TEST_F(SfxExeAttachmentTest, OneItemSessionLiesAtTheStatedOffsets) {
    const QString exe = Stub();
    const qint64 s = QFileInfo(exe).size();
    const QByteArray payload = Noise(5000, 1);
    Attach(exe, "one", payload);
    const QByteArray file = ReadAll(exe);
    // The packed length is read from the header rather than stated, because it depends on what
    // zlib makes of the noise. The offsets behind the data are all counted from it.
    const uint32_t d = At32(file, s + 520);
    EXPECT_EQ(At32(file, s), Magic1);
    EXPECT_EQ(At32(file, s + 540), Magic2);
    EXPECT_EQ(At32(file, s + 516), 5000u);
    EXPECT_EQ(At32(file, s + 532), uint32_t(clDefault));
    // The data is one complete zlib stream of the item.
    QByteArray out(5000, '\0');
    // outLen goes in as the room in out and comes back as the length produced. uncompress reports
    // an error for a cut-off stream, so Z_OK shows that the d bytes hold the stream to its end.
    uLongf outLen = 5000;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen,
                         reinterpret_cast<const Bytef*>(file.constData() + s + 544), d),
              Z_OK);
    EXPECT_EQ(out, payload);
    const qint64 trailer = s + 544 + d;
    EXPECT_EQ(At32(file, trailer), Magic1);
    EXPECT_EQ(At32(file, trailer + 62), uint32_t(s));
    // The trailer records the start of its session and the length of what precedes it, header plus
    // data; its own 278 bytes are not counted.
    EXPECT_EQ(At32(file, trailer + 66), 544 + d);
    EXPECT_EQ(At32(file, trailer + 70), 1u);
    EXPECT_EQ(At32(file, trailer + 78), 5000u);
    EXPECT_EQ(At32(file, trailer + 274), Magic2);
    EXPECT_EQ(file.size(), s + 822 + d);
    Attach(exe, "two", "x");
    EXPECT_EQ(At32(ReadAll(exe), s + 822 + d), Magic1) << "the next session starts right behind";
}

TEST_F(SfxExeAttachmentTest, SmallItemsAreStoredUncompressedAndAllReadBack) {
    const QString exe = Stub();
    struct Case {
        int size;
        uint32_t level;
    };
    // 108 and 109 bytes sit on the two sides of the limit: up to 108 the level is clNone, from 109
    // on clDefault. The empty item must come back as an empty array, not as an error.
    for (const Case c : {Case{0, clNone}, Case{108, clNone}, Case{109, clDefault}}) {
        // The sessions pile up in one file, so the old file size is where the next item header
        // starts; its level field lies 532 bytes further on.
        const qint64 s = QFileInfo(exe).size();
        const QByteArray payload(c.size, 'a');
        Attach(exe, "item" + QString::number(c.size), payload);
        EXPECT_EQ(At32(ReadAll(exe), s + 532), c.level) << c.size;
        EXPECT_EQ(Extract(exe, "item" + QString::number(c.size)), payload) << c.size;
    }
}

// Replacing takes the old session out, closes the gap and appends the new one, so the order goes
// from a, b, c to b, c, A. Reading b and c back shows that the start offsets in their trailers
// were adjusted to the move.
TEST_F(SfxExeAttachmentTest, ReattachingReplacesTheSessionAndMovesTheLaterOnes) {
    const QString exe = Stub();
    Attach(exe, "a", Noise(3000, 1));
    Attach(exe, "b", Noise(2000, 2));
    Attach(exe, "c", Noise(1000, 3));
    Attach(exe, "A", "new a"); // names match without letter case
    EXPECT_EQ(Extract(exe, "a"), QByteArray("new a"));
    EXPECT_EQ(Extract(exe, "b"), Noise(2000, 2));
    EXPECT_EQ(Extract(exe, "c"), Noise(1000, 3));
    // Exactly one "a" remains, and it is the last session of the file.
    QFile f(exe);
    f.open(QIODevice::ReadOnly);
    TSfxTrailerReader reader(f);
    // The search runs backward from the end of the file, so the first trailer it meets is that of
    // the session attached last. Its name carries the new spelling, A, behind the prefix for
    // stream sessions.
    const TSfxTrailer last = reader.FindBackward(f.size(), false);
    EXPECT_EQ(last.SessionName, "Stream:A");
    TSfxSessionIndex index;
    index.Open(exe);
    EXPECT_EQ(index.Count(), 3u);
}

TEST_F(SfxExeAttachmentTest, AbortFromTheFirstProgressLeavesTheTargetUntouched) {
    const QString exe = Stub();
    Attach(exe, "keep", "kept");
    {
        // An old modification time is set so that a later write would show up in it. The block
        // closes the file before the attachment opens it.
        QFile f(exe);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::fromSecsSinceEpoch(1'500'000'000), QFileDevice::FileModificationTime);
    }
    const QByteArray hash = QCryptographicHash::hash(ReadAll(exe), QCryptographicHash::Sha256);
    QByteArray data = Noise(300000, 4);
    QBuffer b(&data);
    b.open(QIODevice::ReadOnly);
    TSfxExeAttachment sfx;
    sfx.SetExeFile(exe);
    sfx.Items = {{"big", &b}};
    int calls = 0;
    // Asks for the abort on the first call and would withdraw it on a second one. The count of 1
    // afterwards shows that no more progress is reported once the abort is seen.
    sfx.OnProgress = [&](const QString&, int, bool& abort) { abort = ++calls == 1; };
    sfx.Attach("Stream:big");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(QCryptographicHash::hash(ReadAll(exe), QCryptographicHash::Sha256), hash);
    // The time is compared besides the hash, because an append that was cut back again would leave
    // the same bytes.
    EXPECT_EQ(QFileInfo(exe).lastModified().toSecsSinceEpoch(), 1'500'000'000);

    // An Abort in the middle of an item cuts the file back as well.
    sfx.OnProgress = nullptr;
    // Waits for a percentage above zero, so the abort comes after part of the item has been
    // handled. Only the content is compared this time, not the file time.
    sfx.OnProgressItem = [](const QString&, int percent, bool& abort) { abort = percent > 0; };
    sfx.Attach("Stream:big");
    EXPECT_EQ(QCryptographicHash::hash(ReadAll(exe), QCryptographicHash::Sha256), hash);
}

TEST_F(SfxExeAttachmentTest, MissingFileFailsBeforeAnythingIsWritten) {
    const QString exe = Stub();
    const QByteArray before = ReadAll(exe);
    try {
        AttachFileToExe(exe, "Audiofile", dir.filePath("missing.wav"));
        // FAIL records the failure and returns from the test; it does not throw, so the handler
        // below sees nothing but the library's errors.
        FAIL() << "no error";
    } catch (const ESfxFileOpenError& e) {
        EXPECT_EQ(QString(e.what()), "Cannot open file " + dir.filePath("missing.wav"));
    }
    EXPECT_EQ(ReadAll(exe), before);
}

TEST_F(SfxExeAttachmentTest, DamagedItemHeaderGivesThePrefixError) {
    const QString exe = Stub();
    const qint64 s = QFileInfo(exe).size();
    // The session's trailer stays intact, so the session is still found and the error has to come
    // from the check of the item header.
    Attach(exe, "slide0", Noise(400, 5));
    QByteArray file = ReadAll(exe);
    file[s + 10] = char(file[s + 10] ^ 0x40); // inside the item name: the checksum no longer fits
    WriteAll(exe, file);
    try {
        Extract(exe, "slide0");
        FAIL() << "no error";
    } catch (const ESfxItemPrefixFormat& e) {
        EXPECT_EQ(QString(e.what()), "File prefix format error on extract from " + exe);
    }
}

TEST_F(SfxExeAttachmentTest, SessionWithNoItemsIsSteppedOverByReadersAndStopsTheRemoval) {
    const QString exe = Stub();
    Attach(exe, "first", "one");
    TSfxExeAttachment skipping;
    skipping.SetExeFile(exe);
    QByteArray ignored("x");
    QBuffer b(&ignored);
    b.open(QIODevice::ReadOnly);
    skipping.Items = {{"first", &b}};
    // Ignoring the one item leaves a session that consists of a trailer alone, which is why the
    // file grows by exactly TrailerSize.
    skipping.BeforeAttachItem = [](const QString&, bool& ignore) { ignore = true; };
    const qint64 before = QFileInfo(exe).size();
    skipping.Attach("Stream:empty");
    const QByteArray file = ReadAll(exe);
    ASSERT_EQ(file.size(), before + TrailerSize);
    EXPECT_EQ(At32(file, before), 0u) << "the trailer of a session without items has no magic";
    // The reader steps over the bare trailer at the end of the file and still reaches the session
    // before it.
    EXPECT_EQ(Extract(exe, "first"), QByteArray("one"));

    // The removal walk ends at that trailer: the older "first" stays and a new one is added.
    Attach(exe, "first", "two");
    // Two sessions named "first" now exist, and the later one is what a reader gets.
    EXPECT_EQ(Extract(exe, "first"), QByteArray("two"));
    QFile f(exe);
    f.open(QIODevice::ReadOnly);
    // The 3 bytes of "two" take 14 in an uncompressed zlib stream: 2 of header, 5 for the block, 3
    // of data and 4 of checksum. The sum leaves room for the old session and the bare trailer, so
    // neither was removed.
    EXPECT_EQ(f.size(), before + TrailerSize + 544 + 14 + TrailerSize);
}

TEST_F(SfxExeAttachmentTest, FilesWithoutSessionsAreNotFoundAndSmallFilesJudgedByTheirEnd) {
    struct Case {
        int stubSize;
        int junkBehind; // bytes after a valid session
        bool found;
    };
    // In the first case no session is attached at all. For the stubs of 300 bytes the found field
    // is not the expected outcome; that is worked out from the junk below. Those files stay small
    // even with a session: 300 + 544 + 18 + 278 = 1140 bytes.
    for (const Case c :
         {Case{5000, 0, false}, Case{5000, 1, true}, Case{300, 0, false}, Case{300, 1, false}}) {
        const QString exe = Stub(c.stubSize);
        // Attaches in every case but the first; one byte of junk then moves the trailer away from
        // the end of the file.
        if (c.found || c.stubSize < 2048) {
            Attach(exe, "s", "payload");
            QFile f(exe);
            f.open(QIODevice::Append);
            f.write(QByteArray(c.junkBehind, 'j'));
        }
        bool found = true;
        try {
            Extract(exe, "s");
        } catch (const ESfxSessionNotFound& e) {
            found = false;
            EXPECT_EQ(QString(e.what()), "Session not found on extract from " + exe);
        }
        // A small file whose session is intact is found; one with junk behind it is not.
        const bool expected = c.stubSize < 2048 ? c.junkBehind == 0 : c.found;
        EXPECT_EQ(found, expected) << c.stubSize << " " << c.junkBehind;
    }
}

TEST_F(SfxExeAttachmentTest, ExtractingAMissingFileSessionLeavesNoFile) {
    const QString exe = Stub();
    const QString target = dir.filePath("music.wav");
    // The session must be looked up before the target is created, or a failed extraction would
    // leave an empty file behind.
    EXPECT_THROW(ExtractFileFromExe(exe, "AudioFile", target), ESfxSessionNotFound);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(SfxExeAttachmentTest, ExtractedFilesStayInsideTheNamedFolder) {
    const QString exe = Stub();
    Attach(exe, "../../escape.txt", "inside");
    // Two levels up from out/deeper is the temporary folder itself, so a name followed literally
    // would put escape.txt there. That is the path checked below.
    QDir(dir.path()).mkpath("out/deeper");
    TSfxExeAttachment sfx;
    sfx.SetExeFile(exe);
    sfx.ExtractPath = dir.filePath("out/deeper");
    sfx.Extract("Stream:../../escape.txt");
    EXPECT_EQ(ReadAll(dir.filePath("out/deeper/escape.txt")), QByteArray("inside"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("escape.txt")));

    // Without a folder from the caller nothing is written anywhere.
    TSfxExeAttachment noFolder;
    noFolder.SetExeFile(exe);
    // An extraction without ExtractPath is refused with an error instead of falling back to the
    // current folder.
    EXPECT_THROW(noFolder.Extract("Stream:../../escape.txt"), ESfxExtractError);
}

TEST_F(SfxExeAttachmentTest, FileItemsKeepNameAndTimeButNoFolder) {
    const QString exe = Stub();
    const QString music = dir.filePath("song.wav");
    WriteAll(music, Noise(4000, 9));
    {
        QFile f(music);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::fromSecsSinceEpoch(1'600'000'000), QFileDevice::FileModificationTime);
    }
    const qint64 s = QFileInfo(exe).size();
    AttachFileToExe(exe, "Audiofile", music);
    const QByteArray file = ReadAll(exe);
    // The name is stored with a length byte in front, 8 here, so nine bytes are compared. The s
    // after \x08 is no hex digit and therefore ends the escape.
    EXPECT_EQ(file.mid(s + 4, 9), QByteArray("\x08song.wav"));
    // The name field takes 256 bytes from s + 4, so the length byte of the folder lies at s + 260;
    // zero means an empty text.
    EXPECT_EQ(file[s + 260], '\0') << "no folder stored";
    QDir(dir.path()).mkpath("x");
    TSfxExeAttachment sfx;
    sfx.SetExeFile(exe);
    sfx.ExtractPath = dir.filePath("x");
    // The session was attached as "Audiofile"; the other spelling finds it because letter case
    // does not count.
    sfx.Extract("File:AudioFile");
    EXPECT_EQ(ReadAll(dir.filePath("x/song.wav")), Noise(4000, 9));
    EXPECT_EQ(QFileInfo(dir.filePath("x/song.wav")).lastModified().toSecsSinceEpoch(), 1'600'000'000);
}

// Each pair takes the longest text accepted and one character more: 63 for the creator, 23 for the
// key, 35 for the user.
TEST(SfxPropertiesTest, LengthLimits) {
    TSfxExeAttachment sfx;
    EXPECT_NO_THROW(sfx.SetCreator(QString(63, 'c')));
    EXPECT_THROW(sfx.SetCreator(QString(64, 'c')), ESfxCreatorNameTooLong);
    EXPECT_NO_THROW(sfx.SetKey(QString(23, 'k')));
    EXPECT_THROW(sfx.SetKey(QString(24, 'k')), ESfxKeyTooLong);
    EXPECT_NO_THROW(sfx.SetUser(QString(35, 'u')));
    EXPECT_THROW(sfx.SetUser(QString(36, 'u')), ESfxUserNameTooLong);
    // No program file has been set yet, so this error also shows that the length of the session
    // name is checked before a file is needed.
    EXPECT_THROW(sfx.Extract(QString(64, 's')), ESfxSessionNameTooLong);
    sfx.SetExeFile("x");
    EXPECT_FALSE(sfx.UseCurrentExeOnExtract());
    // The named file and the running program exclude each other: setting a name switches the flag
    // off, and setting the flag empties the name.
    sfx.SetUseCurrentExeOnExtract(true);
    EXPECT_TRUE(sfx.ExeFile().isEmpty());
}

// The checksum is made to match the changed header, so it cannot be what rejects the item. The
// error has to come from testing the claimed size itself.
TEST_F(SfxExeAttachmentTest, ForgedSizesNeverReadOutsideTheSession) {
    const QString exe = Stub();
    const qint64 s = QFileInfo(exe).size();
    Attach(exe, "x", Noise(500, 3));
    QByteArray file = ReadAll(exe);
    // Claim a huge item size and fix the checksum, as a hostile file would.
    const uint32_t huge = 0x7FFFFFFF;
    // Writes the lowest byte first, as At32 reads it: FF FF FF 7F at s + 516.
    for (int i = 0; i < 4; ++i) {
        file[s + 516 + i] = char((huge >> (8 * i)) & 0xFF);
    }
    // The sum covers the 536 bytes in front of its own field, so neither the checksum nor the
    // closing Magic2 enters it.
    const uint32_t sum = CalcHeaderChecksum(file.constData() + s, 536);
    for (int i = 0; i < 4; ++i) {
        file[s + 536 + i] = char((sum >> (8 * i)) & 0xFF);
    }
    WriteAll(exe, file);
    EXPECT_THROW(Extract(exe, "x"), ESfxItemPrefixFormat);
}

} // namespace
