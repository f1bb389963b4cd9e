// Fuzz target of the player's photo database reader: any bytes as "Photo Database" on a fake
// player read without crashing, hanging or taking memory without bound, and what was read
// writes a database that reads back to the same pictures and albums and writes the same
// bytes again.
#include "Library/Utils/core/errors/CvException.h"
#include "common/FuzzTarget.h"
#include "devices/player/IpodDevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// One fake player for the whole run: a video model, no thumbnail data files.
const QTemporaryDir& Player() {
    // The first call makes the folder and later calls share it, so a run rewrites one database
    // file instead of building a player for each input.
    static QTemporaryDir dir = [] {
        QTemporaryDir d;
        QDir().mkpath(d.path() + "/iPod_Control/Device");
        QDir().mkpath(d.path() + "/Photos/Thumbs");
        QFile sysInfo(d.path() + "/iPod_Control/Device/SysInfo");
        sysInfo.open(QIODevice::WriteOnly);
        sysInfo.write("ModelNumStr: xA146\n");
        return d;
    }();
    return dir;
}

QString Database() {
    return Player().path() + "/Photos/Photo Database";
}

// Truncate keeps the tail of a longer earlier input out of this one. The file closes when the
// function returns, so the bytes are written out before LoadIndex opens it.
void Put(const QByteArray& bytes) {
    QFile file(Database());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

void Check(bool condition, const char* what, const QByteArray& input) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s (input in player-fuzz-failure.bin)\n", what);
        QFile failure(QStringLiteral("player-fuzz-failure.bin"));
        // The whole input is kept as a file in the current folder. It is closed before the abort,
        // which runs no destructors and could lose buffered bytes.
        if (failure.open(QIODevice::WriteOnly)) {
            failure.write(input);
            failure.close();
        }
        std::abort();
    }
}

// Gives the picture count of each album in album order. Comparing two such lists shows an album
// lost, added or resized, but not which pictures it holds; that is left to the comparison of the
// written bytes.
std::vector<size_t> Members(const TIpodDevice& device) {
    std::vector<size_t> members;
    for (const auto& album : device.Playlists) {
        members.push_back(album->Images.size());
    }
    return members;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    Put(input);
    TIpodDevice first;
    QByteArray written;
    // Both calls may refuse the input, so both stand inside the try. Another exception type is not
    // caught and ends the run as a failure.
    try {
        first.LoadIndex(Player().path());
        written = first.BuildPhotoDatabase();
    } catch (const ECvException&) {
        return 0; // a damaged file is refused, or holds a rendering of a format the model lacks
    }
    // This replaces the input on the player. The second load stands outside the try on purpose of
    // the check: a database we wrote ourselves has to load, so an exception here is a failure too.
    Put(written);
    TIpodDevice second;
    second.LoadIndex(Player().path());
    Check(second.Images.Count() == first.Images.Count(), "a written database reads back other pictures",
          input);
    Check(Members(second) == Members(first), "a written database reads back other albums", input);
    Check(second.BuildPhotoDatabase() == written, "a written database does not write the same bytes again",
          input);
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    TIpodDevice device;
    device.LoadIndex(Player().path());
    for (qint32 id = 100; id < 103; ++id) {
        TIpodImage* image = device.Images.AddImage(id);
        image->ImageDate = 39000.25 + id;
        image->Pictures.AddPicture(1);
        // Both %1 markers take the same number, so id 100 gives 2006/10/01/IMG_1.JPG and id 102
        // gives 2006/10/03/IMG_3.JPG.
        image->SetFullResFilename(device.Paths.FullResFolder +
                                  QStringLiteral("2006/10/0%1/IMG_%1.JPG").arg(id - 99));
        TIpodPicture* thumbnail = image->Pictures.AddPicture(1024);
        thumbnail->FileNumber = 1;
        // The thumbnails lie end to end, 153600 bytes apart: offsets 0, 153600 and 307200.
        thumbnail->Offset = (id - 100) * 320 * 240 * 2;
    }
    for (const char* name : {"Ipod_Photos", "\xC3\x89t\xC3\xA9"}) {
        device.Playlists.push_back(std::make_unique<TIpodPlaylist>());
        device.Playlists.back()->Name = QString::fromUtf8(name);
        // Both albums share two pictures, listed against the order in which they were added, so
        // the seed covers shared members and an order of its own.
        device.Playlists.back()->Images = {device.Images.GetIpodImage(2), device.Images.GetIpodImage(0)};
    }
    const QByteArray full = device.BuildPhotoDatabase();
    // The seeds are a whole database, one cut after at most 400 bytes, and an empty file.
    return {full.toStdString(), full.left(400).toStdString(), std::string()};
}

std::vector<std::string> FuzzDictionary() {
    return {"mhfd",
            "mhsd",
            "mhli",
            "mhla",
            "mhlf",
            "mhii",
            "mhod",
            "mhni",
            "mhba",
            "mhia",
            "mhif",
            std::string("\x98\0\0\0", 4),
            std::string("\x4c\0\0\0", 4),
            std::string("\x18\0\0\0", 4),
            std::string("\x03\0", 2),
            std::string("\x01\0", 2),
            std::string("\xff\xff\xff\x7f", 4),
            std::string("\0\0\0\x80", 4),
            std::string("\xfb\x03\0\0", 4),
            ":\0F\0u\0l\0l\0 \0R\0e\0s\0o\0l\0u\0t\0i\0o\0n\0:\0",
            ":\0T\0H\0U\0M\0B\0S\0:\0F\0"};
}
