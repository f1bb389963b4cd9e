// libammovie.so: the multimedia engine on Qt Multimedia. It links Qt alone, so the program and
// the module share no state of ours; only AmMovieEngine is exported. The self-running show
// builds this file into its program instead.
#include "platform/movieengine/MovieEngine.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSink>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

namespace {

// Wraps one QMediaPlayer and passes its signals on to the callbacks of the base class. Each
// callback is tested when its signal arrives, so it may be set late or left empty.
class TQtPlayback : public TMoviePlayback {
public:
    explicit TQtPlayback(bool withSound) {
        // Without an output FAudio stays null and the player runs silent.
        if (withSound && !QMediaDevices::audioOutputs().isEmpty()) {
            FAudio = std::make_unique<QAudioOutput>();
            FPlayer.setAudioOutput(FAudio.get());
        }
        QObject::connect(&FPlayer, &QMediaPlayer::mediaStatusChanged, &FPlayer,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (OnStatusChanged) {
                                 // The cast relies on both enums having the same order:
                                 // LoadedMedia is 2 and so is msLoaded. TState depends on the same
                                 // match.
                                 OnStatusChanged(TStatus(status));
                             }
                         });
        QObject::connect(&FPlayer, &QMediaPlayer::playbackStateChanged, &FPlayer,
                         [this](QMediaPlayer::PlaybackState state) {
                             if (OnStateChanged) {
                                 OnStateChanged(TState(state));
                             }
                         });
        QObject::connect(&FPlayer, &QMediaPlayer::positionChanged, &FPlayer, [this](qint64 ms) {
            if (OnPositionChanged) {
                OnPositionChanged(ms);
            }
        });
        QObject::connect(&FPlayer, &QMediaPlayer::errorOccurred, &FPlayer, [this] {
            if (OnError) {
                OnError();
            }
        });
    }
    ~TQtPlayback() override {
        // Disconnected before the stop, which would otherwise signal a state change into callbacks
        // whose owner may be going away.
        FPlayer.disconnect();
        FPlayer.stop();
        // The output widget belongs to its parent and may be gone already.
        FPlayer.setVideoOutput(nullptr);
    }

    bool Available() const override { return FPlayer.isAvailable(); }
    void SetSource(const QUrl& url) override { FPlayer.setSource(url); }
    TStatus Status() const override { return TStatus(FPlayer.mediaStatus()); }
    TState State() const override { return TState(FPlayer.playbackState()); }
    bool HasError() const override { return FPlayer.error() != QMediaPlayer::NoError; }
    QString ErrorText() const override { return FPlayer.errorString(); }
    // Takes the first track with a valid resolution, so a track that lacks one is passed over.
    // When the media's own data has none either, the result is an invalid size, which callers must
    // check for.
    QSize NaturalSize() const override {
        const auto tracks = FPlayer.videoTracks();
        for (const QMediaMetaData& track : tracks) {
            const QSize size = track.value(QMediaMetaData::Resolution).toSize();
            if (size.isValid()) {
                return size;
            }
        }
        return FPlayer.metaData().value(QMediaMetaData::Resolution).toSize();
    }
    bool HasVideo() const override { return FPlayer.hasVideo(); }
    bool HasAudio() const override { return FPlayer.hasAudio(); }
    qint64 Duration() const override { return FPlayer.duration(); }
    qint64 Position() const override { return FPlayer.position(); }
    void SetPosition(qint64 ms) override { FPlayer.setPosition(ms); }
    void Play() override { FPlayer.play(); }
    void Pause() override { FPlayer.pause(); }
    void Stop() override { FPlayer.stop(); }
    void SetRate(double rate) override { FPlayer.setPlaybackRate(rate); }
    void SetVolume(float volume) override {
        if (FAudio) {
            FAudio->setVolume(volume);
        }
    }
    QWidget* NewVideoWidget(QWidget* parent) override {
        auto* video = new QVideoWidget(parent);
        video->setAspectRatioMode(Qt::KeepAspectRatio);
        // The player has one video output at a time, so this takes the pictures away from a sink
        // set earlier.
        FPlayer.setVideoOutput(video);
        return video;
    }
    // The receiver is kept inside the connection and lives as long as the sink. It is called
    // without a test, so it must hold a function.
    void SetFrameReceiver(std::function<void(const QImage&)> receiver) override {
        FSink = std::make_unique<QVideoSink>();
        QObject::connect(FSink.get(), &QVideoSink::videoFrameChanged, FSink.get(),
                         [receiver = std::move(receiver)](const QVideoFrame& frame) {
                             if (frame.isValid()) {
                                 // Each valid frame is converted to an image before the receiver
                                 // gets it, so the cost grows with picture size and frame rate.
                                 receiver(frame.toImage());
                             }
                         });
        FPlayer.setVideoSink(FSink.get());
    }

private:
    // The sink and the sound output outlive the player that uses them.
    std::unique_ptr<QVideoSink> FSink;
    std::unique_ptr<QAudioOutput> FAudio;
    // Declared last and so destroyed first, while the sink and sound output it points to still
    // exist.
    QMediaPlayer FPlayer;
};

// Plays PCM through one QAudioSink, with device and format fixed at construction.
class TQtSoundOutput : public TSoundOutput {
public:
    TQtSoundOutput(const QAudioDevice& device, const QAudioFormat& format) : FSink(device, format) {}
    // The sink pulls data from the source as it needs it and does not own it: the source must be
    // open for reading and outlive the playback.
    void Start(QIODevice* source) override { FSink.start(source); }
    void Suspend() override { FSink.suspend(); }
    void Resume() override { FSink.resume(); }
    void Stop() override { FSink.stop(); }

private:
    QAudioSink FSink;
};

bool SoundOutputPresent() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

TMoviePlayback* NewPlayback(bool withSound) {
    return new TQtPlayback(withSound);
}

// Nothing here converts sound, so the source must deliver exactly this format. At 44100 Hz with 2
// channels, a 16-bit sample takes 2 bytes, so one second takes 44100 * 2 * 2 = 176400 bytes.
TSoundOutput* NewSoundOutput(int sampleRate, int channels) {
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        return nullptr;
    }
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    // The format is tested first, so an unsupported rate or channel count gives null instead of an
    // output that fails on start.
    return output.isFormatSupported(format) ? new TQtSoundOutput(output, format) : nullptr;
}

} // namespace

// C linkage keeps the name unmangled, so a lookup by the text in kMovieEngineEntry finds it; the
// visibility attribute exports it even when other symbols are hidden.
extern "C" __attribute__((visibility("default"))) const TMovieEngine* AmMovieEngine() {
    // Filled by position, so the order must follow the fields of TMovieEngine. Being static, the
    // table stays valid after the call, and callers may keep the pointer.
    static const TMovieEngine engine{SoundOutputPresent, NewPlayback, NewSoundOutput};
    return &engine;
}
