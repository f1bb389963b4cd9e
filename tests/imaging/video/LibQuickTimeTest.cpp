/*
 * Drives TQuickTimeMovie, and the toolbox calls from Qtml() beneath it, over clips encoded by
 * ffmpeg. Playing needs no real waiting, because ClockScope replaces the library's clock and a
 * test moves Now forward by hand. Header values and user data are patched by EditedClip into a
 * copy of a clip, which is then saved and opened as an ordinary file. PictureBytes turns picture
 * handles into byte arrays, so that two frames can be compared for equality.
 */
#include "imaging/video/LibQuickTime.h"

#include "Library/Utils/core/errors/CvException.h"
#include "VideoFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using videofixtures::Clip;

namespace {

// Returns the text of the failure, or an empty string when the movie opened. It also checks that a
// failed Open doesn't leave the movie open.
QString OpenFailure(const QString& path) {
    TQuickTimeMovie movie;
    try {
        movie.SetFileName(path);
        movie.Open();
    } catch (const ECvException& e) {
        EXPECT_FALSE(movie.IsOpen());
        return e.Message();
    }
    return {};
}

// Puts a hand-driven clock under the playing movies for one test.
class ClockScope {
public:
    ClockScope() {
        // The lambda holds a pointer to this object, so the scope must outlive the movies that
        // read the clock. Tests declare it before the movie, which is therefore destroyed first.
        QtmlSetClock([this] { return Now; });
    }
    ~ClockScope() {
        // Installs a new steady clock in seconds and not the clock that was set before, so scopes
        // can't be nested: the end of an inner one would cut the outer one off from its Now.
        QtmlSetClock([] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        });
    }
    // Starting away from 0 shows that positions count from the moment of Play: 1.5 s later the
    // clock reads 101.5 and the position 1.5.
    double Now = 100;
};

uint32_t Be32(const QByteArray& b, qsizetype at) {
    // Bytes are read as unsigned, since a signed char of 0x80 or more would be sign-extended and
    // spoil the higher bits.
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Overwrites four bytes in place, highest byte first; they must already exist in the array.
void PutBe32(QByteArray& b, qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = char(uint8_t(v >> (24 - 8 * i)));
    }
}

QByteArray Atom(const char* type, const QByteArray& payload) {
    QByteArray atom(8, '\0');
    // The size field counts its own 8-byte header, so a payload of 4 bytes gives 12.
    PutBe32(atom, 0, uint32_t(8 + payload.size()));
    atom.replace(4, 4, type);
    return atom + payload;
}

// The offset of the first atom of the type in [from, to), or -1.
qsizetype FindAtom(const QByteArray& b, qsizetype from, qsizetype to, const char* type) {
    for (qsizetype pos = from; pos + 8 <= to;) {
        const uint32_t size = Be32(b, pos);
        // A size below 8 can't cover the header, and 0 would keep the loop on the same spot. The
        // format's special sizes, 0 for "to the end" and 1 for a 64-bit size, therefore count as
        // not found.
        if (size < 8) {
            return -1;
        }
        if (b.mid(pos + 4, 4) == type) {
            return pos;
        }
        // Steps over the whole atom with its children, so only siblings are searched. To look
        // inside an atom, the caller starts 8 bytes after its beginning.
        pos += size;
    }
    return -1;
}

// A copy of a clip whose movie header and user data are edited as a movie editor would.
class EditedClip {
public:
    explicit EditedClip(const QString& source) {
        QFile in(source);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        Bytes = in.readAll();
        Moov = FindAtom(Bytes, 0, Bytes.size(), "moov");
        EXPECT_GE(Moov, 0);
        // ffmpeg writes the movie atom last, so it can grow without moving the media data.
        EXPECT_EQ(Moov + Be32(Bytes, Moov), Bytes.size());
        Mvhd = FindAtom(Bytes, Moov + 8, Bytes.size(), "mvhd");
        EXPECT_GE(Mvhd, 0);
        // The offsets used below (12, 20, 24 and 80 into the payload) hold for version 0 only;
        // version 1 has 64-bit times, which shift the later fields.
        EXPECT_EQ(Bytes[Mvhd + 8], 0); // version 0 header
    }
    uint32_t TimeScale() const { return Be32(Bytes, Mvhd + 8 + 12); }
    // The poster time is stored in the file's own time units: with a time scale of 1000, 2.0 s
    // becomes 2000.
    void SetPoster(double seconds) { PutBe32(Bytes, Mvhd + 8 + 80, uint32_t(seconds * TimeScale())); }
    // The rate is a 16.16 fixed-point number and the volume an 8.8 one, so 0x00020000 means double
    // speed and 0x0080 half volume.
    void SetRateAndVolume(uint32_t rate, uint16_t volume) {
        PutBe32(Bytes, Mvhd + 8 + 20, rate);
        Bytes[Mvhd + 8 + 24] = char(volume >> 8);
        Bytes[Mvhd + 8 + 25] = char(volume & 0xFF);
    }
    void AddUserData(const char* type, const QByteArray& data) {
        // The four zero bytes end the user data list. With 4 bytes of data the inner atom takes 12
        // bytes and udta 8 + 12 + 4 = 24, by which the size of moov must grow too. Appending at
        // the end leaves Moov and Mvhd valid.
        const QByteArray udta = Atom("udta", Atom(type, data) + QByteArray(4, '\0'));
        Bytes.append(udta);
        PutBe32(Bytes, Moov, Be32(Bytes, Moov) + uint32_t(udta.size()));
    }
    QString Save(const QString& path) const {
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Bytes);
        return path;
    }

private:
    QByteArray Bytes;
    qsizetype Moov = -1;
    qsizetype Mvhd = -1;
};

// The pixels of a movie picture, freed after reading.
QByteArray PictureBytes(PicHandle picture) {
    // An empty result stands for "no picture"; callers that compare two results should first make
    // sure that one of them isn't empty.
    if (!picture) {
        return {};
    }
    Handle dib = Qtml().GetDIBFromPICT(picture);
    // QByteArray copies the data here, which must happen before the handle is disposed of. The
    // picture is used up by this function, so a caller can't use its handle again.
    const QByteArray bytes(HandleData(dib), Qtml().GetHandleSize(dib));
    Qtml().DisposeHandle(dib);
    KillPicture(picture);
    return bytes;
}

} // namespace

TEST(LibQuickTime, OpenedMovieKnowsItsDurationSizeAndSound) {
    struct Case {
        const char* Clip;
        bool Sound;
    };
    for (const Case c : {Case{"clip.mov", true}, Case{"silent.mp4", false}}) {
        SCOPED_TRACE(c.Clip);
        TQuickTimeMovie movie;
        movie.SetFileName(Clip(c.Clip));
        EXPECT_TRUE(movie.Open());
        EXPECT_TRUE(movie.IsOpen());
        EXPECT_NEAR(movie.GetDuration(), 5.0, 0.15);
        EXPECT_EQ(movie.GetTimeScale(), 600);
        EXPECT_EQ(movie.NaturalWidth(), 320);
        EXPECT_EQ(movie.NaturalHeight(), 240);
        EXPECT_EQ(movie.GetHasSoundTrack(), c.Sound);
        EXPECT_EQ(movie.GetControllerType(), QtFourCC("????"));
        EXPECT_FALSE(movie.GetIsQTVRMovie());
        movie.Close();
        EXPECT_FALSE(movie.IsOpen());
    }
}

TEST(LibQuickTime, OpenFailuresNameTheOperationAndStatus) {
    // A missing file already fails in OpenMovieFile, while the garbage file can be opened and
    // fails only when a movie is looked for in it.
    EXPECT_EQ(OpenFailure(Clip("empty.mp4") + ".none.mov"),
              "QuickTimeMovie.Open failed: OpenMovieFile - error: -43 - description: Unknown error");
    const QString garbage = Clip("garbage.mp4");
    EXPECT_EQ(OpenFailure(garbage), "QuickTimeMovie.Open failed: NewMovieFromFile failed:" + garbage +
                                        " sn: " + garbage +
                                        " - error: -2048 - description: Toolbox cannot find a movie in the "
                                        "movie file");
}

TEST(LibQuickTime, UrlOpensFileAddressesAndRefusesOtherProtocols) {
    TQuickTimeMovie movie;
    EXPECT_TRUE(movie.OpenURL("file:" + Clip("silent.mp4")));
    EXPECT_FALSE(movie.IsFromFile());
    EXPECT_NEAR(movie.GetDuration(), 5.0, 0.15);

    // The concat protocol of ffmpeg joins several files named in one address. Both parts are valid
    // clips, so the failure is down to the protocol and not to the data.
    const QString concat = "concat:" + Clip("silent.mp4") + "|" + Clip("silent.mp4");
    TQuickTimeMovie refused;
    try {
        refused.OpenURL(concat);
        ADD_FAILURE() << "the concat protocol was opened";
    } catch (const ECvException& e) {
        EXPECT_TRUE(
            e.Message().startsWith("QuickTimeMovie.Open failed: NewMovieFromDataRef failed:" + concat));
    }
}

TEST(LibQuickTime, PlayPauseResumeAndStopFollowTheClock) {
    ClockScope clock;
    TQuickTimeMovie movie;
    movie.SetFileName(Clip("silent.mp4"));
    movie.Open();
    movie.Play();
    clock.Now += 1.5;
    EXPECT_NEAR(movie.GetPosition(), 1.5, 0.01);
    movie.Pause();
    clock.Now += 1.0;
    EXPECT_NEAR(movie.GetPosition(), 1.5, 0.01);
    movie.Play(); // resumes where it paused
    clock.Now += 0.5;
    EXPECT_NEAR(movie.GetPosition(), 2.0, 0.01);
    movie.Stop();
    clock.Now += 1.0;
    EXPECT_NEAR(movie.GetPosition(), 2.0, 0.01);
    movie.Play(); // after a stop, from the beginning
    EXPECT_NEAR(movie.GetPosition(), 0.0, 0.01);
    // 60 s is far beyond the 5 s clip; the position stays at the end instead of running on.
    clock.Now += 60;
    EXPECT_NEAR(movie.GetPosition(), movie.GetDuration(), 0.01);
    EXPECT_EQ(QTUPrerollMovie(movie.GetMovie()), 0);
}

TEST(LibQuickTime, VolumeIsClampedToFullVolumeEitherWay) {
    TQuickTimeMovie movie;
    movie.SetFileName(Clip("clip.mov"));
    movie.Open();
    EXPECT_EQ(movie.GetVolume(), 256);
    // The limit applies to the magnitude and the sign is kept, so -400 becomes -256.
    for (const auto& [given, kept] : {std::pair<int16_t, int16_t>{300, 256}, {-400, -256}, {100, 100}}) {
        movie.SetVolume(given);
        EXPECT_EQ(movie.GetVolume(), kept);
    }
}

TEST(LibQuickTime, ControllerTypeIsReadFromTheMoviesUserData) {
    QTemporaryDir dir;
    struct Case {
        const char* Type;
        bool VirtualReality;
    };
    for (const Case c : {Case{"qtvr", true}, Case{"stna", true}, Case{"STpn", true}, Case{"std ", false}}) {
        // Each case starts from a fresh copy, because AddUserData appends and would otherwise pile
        // up udta atoms.
        EditedClip edited(Clip("clip.mov"));
        edited.AddUserData("ctyp", QByteArray(c.Type, 4));
        TQuickTimeMovie movie;
        movie.SetFileName(edited.Save(dir.filePath(QString("ctyp-%1.mov").arg(c.Type).trimmed())));
        ASSERT_TRUE(movie.Open());
        // The braces build a five-character array including the terminator, the shape of a literal
        // such as "ctyp"; c.Type is only a pointer.
        EXPECT_EQ(movie.GetControllerType(), QtFourCC({c.Type[0], c.Type[1], c.Type[2], c.Type[3], 0}))
            << c.Type;
        EXPECT_EQ(movie.GetIsQTVRMovie(), c.VirtualReality) << c.Type;
        // Other items are not the controller type; a second item of a type is found by its index.
        uint32_t second = 0;
        EXPECT_EQ(Qtml().GetUserDataItem(Qtml().GetMovieUserData(movie.GetMovie()), &second, 4,
                                         QtFourCC("ctyp"), 2),
                  qtUserDataItemNotFound);
    }
}

TEST(LibQuickTime, PosterPictureRateAndVolumeComeFromTheMovieHeader) {
    QTemporaryDir dir;
    EditedClip edited(Clip("clip.mov"));
    edited.SetPoster(2.0);
    edited.SetRateAndVolume(0x00020000, 0x0080);
    TQuickTimeMovie movie;
    movie.SetFileName(edited.Save(dir.filePath("poster.mov")));
    ASSERT_TRUE(movie.Open());
    const Movie m = movie.GetMovie();
    EXPECT_EQ(Qtml().GetMoviePreferredRate(m), 0x00020000);
    EXPECT_EQ(Qtml().GetMoviePreferredVolume(m), 128);
    const QByteArray poster = PictureBytes(SafeGetMoviePosterPict(m));
    ASSERT_FALSE(poster.isEmpty());
    // The poster was set in the file's units, but a picture is asked for in units of
    // kQtMovieTimeScale. The comparison with time 0 below shows that the poster isn't merely the
    // first frame.
    EXPECT_EQ(poster, PictureBytes(SafeGetMoviePict(m, 2 * kQtMovieTimeScale)));
    EXPECT_NE(poster, PictureBytes(SafeGetMoviePict(m, 0)));

    // A movie as encoders write it keeps its poster at the start.
    TQuickTimeMovie plain;
    plain.SetFileName(Clip("clip.mov"));
    ASSERT_TRUE(plain.Open());
    EXPECT_EQ(PictureBytes(SafeGetMoviePosterPict(plain.GetMovie())),
              PictureBytes(SafeGetMoviePict(plain.GetMovie(), 0)));
}

TEST(LibQuickTime, EndCallBackRunsOnceWhenTheMovieStopsAtItsEnd) {
    ClockScope clock;
    TQuickTimeMovie movie;
    movie.SetFileName(Clip("silent.mp4"));
    movie.Open();
    // The callback must be a plain function pointer, so its lambda can't capture and reports
    // through statics. They are reset below in case the test runs more than once in one process.
    static int calls = 0;
    static long seen = 0;
    calls = 0;
    const auto proc = [](QTCallBack, long refCon) {
        ++calls;
        seen = refCon;
    };
    QTCallBack callBack = Qtml().NewCallBack(Qtml().GetMovieTimeBase(movie.GetMovie()), callBackAtExtremes);
    ASSERT_NE(callBack, nullptr);
    ASSERT_EQ(Qtml().CallMeWhen(callBack, proc, 77, triggerAtStop, 0, 0), qtNoErr);
    movie.Play();
    clock.Now += 2;
    // Callbacks run from MoviesTask, not from the clock. At 2 s the movie is still playing, so
    // there is no call yet; the second MoviesTask after the end shows that the callback isn't
    // repeated.
    MoviesTask(movie.GetMovie(), 0);
    EXPECT_EQ(calls, 0);
    clock.Now += 10;
    MoviesTask(movie.GetMovie(), 0);
    MoviesTask(movie.GetMovie(), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, 77);
    // At its end the movie keeps its rate: going back to the beginning plays on.
    movie.GotoBeginningOfMovie();
    clock.Now += 1;
    EXPECT_NEAR(movie.GetPosition(), 1.0, 0.01);
    // The callback hangs on the movie's time base, so it is disposed of while the movie is still
    // open.
    Qtml().DisposeCallBack(callBack);
}
