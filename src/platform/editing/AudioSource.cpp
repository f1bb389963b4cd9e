/*
 * Decodes music with FFmpeg into interleaved stereo floats and mixes the audio clips of a
 * timeline. A source pulls packets through decoder and resampler into a pending buffer, from which
 * Read copies. The mixer opens a source when a block first touches its clip, seeks it when the
 * reading position jumps, and adds its samples scaled by the track's gain. Errors while opening a
 * source are thrown as EEditingError, while the duration and decodability checks report them
 * through their results.
 */
#include "platform/editing/AudioSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

QString AvText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

// Returns null with the reason in why. When avformat_open_input fails it frees its context itself,
// so only an opened one is put in the owning pointer.
FormatPtr OpenFormat(const QString& fileName, QString& why) {
    AVFormatContext* raw = nullptr;
    const int rc = avformat_open_input(&raw, QFile::encodeName(fileName).constData(), nullptr, nullptr);
    if (rc < 0) {
        why = AvText(rc);
        return nullptr;
    }
    FormatPtr fmt(raw);
    if (avformat_find_stream_info(fmt.get(), nullptr) < 0) {
        why = QStringLiteral("no stream information");
        return nullptr;
    }
    return fmt;
}

} // namespace

double MediaDurationSeconds(const QString& fileName) {
    QString why;
    FormatPtr fmt = OpenFormat(fileName, why);
    if (!fmt) {
        return 0;
    }
    double longest = 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* s = fmt->streams[i];
        // Durations count in the stream's own time base: 441000 units of 1/44100 make 10 seconds.
        // An unknown duration is a negative number and is passed over here.
        if (s->duration > 0) {
            longest = std::max(longest, s->duration * av_q2d(s->time_base));
        }
    }
    // Used only when no stream told its length. The container's duration is in units of
    // 1/AV_TIME_BASE, so 2500000 means 2.5 seconds.
    if (longest <= 0 && fmt->duration > 0) {
        longest = double(fmt->duration) / AV_TIME_BASE;
    }
    return longest;
}

bool CanDecodeAudio(const QString& fileName, QString& why) {
    FormatPtr fmt = OpenFormat(fileName, why);
    if (!fmt) {
        return false;
    }
    // Checks that a decoder exists for the best audio stream, without opening it or decoding
    // anything.
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || !codec) {
        why = QStringLiteral("no audio stream");
        return false;
    }
    return true;
}

// The decoding state of one file. Pending holds two floats per frame and PendingPos counts floats,
// while Skip counts frames.
struct TEdAudioSource::Impl {
    QString FileName;
    int Rate = 44100;
    FormatPtr Fmt;
    AVCodecContext* Codec = nullptr;
    SwrContext* Swr = nullptr;
    AVFrame* Frame = nullptr;
    AVPacket* Packet = nullptr;
    int Stream = -1;
    bool Ended = false;
    // Converted samples waiting to be read, and how many leading frames to drop after a seek.
    std::vector<float> Pending;
    size_t PendingPos = 0;
    int64_t Skip = 0;

    // The free functions accept null pointers, so this also cleans up after an Open that threw
    // halfway. Fmt closes itself after this body, once the decoder is gone.
    ~Impl() {
        swr_free(&Swr);
        avcodec_free_context(&Codec);
        av_frame_free(&Frame);
        av_packet_free(&Packet);
    }

    void Open() {
        QString why;
        Fmt = OpenFormat(FileName, why);
        if (!Fmt) {
            throw EEditingError(("unable to open " + FileName + ": " + why).toStdString());
        }
        const AVCodec* codec = nullptr;
        Stream = av_find_best_stream(Fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (Stream < 0 || !codec) {
            throw EEditingError(("no audio stream in " + FileName).toStdString());
        }
        Codec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(Codec, Fmt->streams[Stream]->codecpar);
        if (avcodec_open2(Codec, codec, nullptr) < 0) {
            throw EEditingError(("unable to decode the audio of " + FileName).toStdString());
        }
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout in{};
        // A decoder that names no channels is taken as stereo. One that gives a count without an
        // order gets the default layout for that count, because the resampler needs to know which
        // channel is which.
        if (Codec->ch_layout.nb_channels > 0) {
            av_channel_layout_copy(&in, &Codec->ch_layout);
        } else {
            av_channel_layout_default(&in, 2);
        }
        if (in.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int n = in.nb_channels;
            av_channel_layout_uninit(&in);
            av_channel_layout_default(&in, n);
        }
        const int rc = swr_alloc_set_opts2(&Swr, &stereo, AV_SAMPLE_FMT_FLT, Rate, &in, Codec->sample_fmt,
                                           Codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (rc < 0 || swr_init(Swr) < 0) {
            throw EEditingError(("unable to convert the audio of " + FileName).toStdString());
        }
        Frame = av_frame_alloc();
        Packet = av_packet_alloc();
    }

    // Resamples one decoded frame and appends it to Pending. A null frame drains the samples the
    // resampler still holds back.
    void Convert(const AVFrame* frame) {
        const int inCount = frame ? frame->nb_samples : 0;
        const int outMax = swr_get_out_samples(Swr, inCount) + 32;
        if (outMax <= 0) {
            return;
        }
        std::vector<float> out(size_t(outMax) * 2);
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
        const int made =
            swr_convert(Swr, outPlanes, outMax,
                        frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inCount);
        if (made <= 0) {
            return;
        }
        // Drops leading frames until Skip is used up. With Skip 1000 and 1152 frames made, 1000
        // are dropped and 152 frames (304 floats) are kept; with Skip 5000, all 1152 go and 3848
        // remain to be dropped.
        int64_t from = std::min<int64_t>(Skip, made);
        Skip -= from;
        // Read samples are discarded once all have been taken, which keeps the buffer from growing
        // with the length of the file.
        if (PendingPos >= Pending.size()) {
            Pending.clear();
            PendingPos = 0;
        }
        Pending.insert(Pending.end(), out.begin() + from * 2, out.begin() + size_t(made) * 2);
    }

    // Decodes until some samples wait or the file ends.
    void Fill() {
        while (PendingPos >= Pending.size() && !Ended) {
            const int rc = av_read_frame(Fmt.get(), Packet);
            // Any read error counts as the end of the file. The null packet makes the decoder give
            // up its delayed frames, and the resampler is drained after it, so the last samples
            // are not lost.
            if (rc < 0) {
                avcodec_send_packet(Codec, nullptr);
                while (avcodec_receive_frame(Codec, Frame) == 0) {
                    Convert(Frame);
                }
                Convert(nullptr);
                Ended = true;
                break;
            }
            // Packets of other streams, and those the decoder rejects, are passed over.
            if (Packet->stream_index == Stream && avcodec_send_packet(Codec, Packet) >= 0) {
                while (avcodec_receive_frame(Codec, Frame) == 0) {
                    Convert(Frame);
                }
            }
            av_packet_unref(Packet);
        }
    }
};

TEdAudioSource::TEdAudioSource(const QString& fileName, int sampleRate) : D(std::make_unique<Impl>()) {
    // Name and rate must be set before Open, which uses both. If Open throws, D is already
    // complete and frees what was made.
    D->FileName = fileName;
    D->Rate = sampleRate;
    D->Open();
}

TEdAudioSource::~TEdAudioSource() = default;

void TEdAudioSource::Seek(double seconds) {
    // Back to the start, then drop the samples before the position: exact to the sample, and
    // shows seek rarely (once per clip start).
    av_seek_frame(D->Fmt.get(), -1, 0, AVSEEK_FLAG_BACKWARD);
    // The decoder must be flushed or it would refuse data after having been drained, and swr_init
    // clears samples left from the old position.
    avcodec_flush_buffers(D->Codec);
    swr_init(D->Swr);
    D->Pending.clear();
    D->PendingPos = 0;
    D->Ended = false;
    // Rounded to the nearest frame: 1.5 seconds at 44100 make 66150. Negative positions count as
    // 0.
    D->Skip = std::max<int64_t>(0, int64_t(seconds * D->Rate + 0.5));
}

int TEdAudioSource::Read(float* out, int frames) {
    int done = 0;
    while (done < frames) {
        D->Fill();
        const size_t available = (D->Pending.size() - D->PendingPos) / 2;
        // Fill returns without samples only at the end of the file.
        if (available == 0) {
            break;
        }
        const int take = int(std::min<size_t>(available, size_t(frames - done)));
        std::memcpy(out + size_t(done) * 2, D->Pending.data() + D->PendingPos,
                    size_t(take) * 2 * sizeof(float));
        D->PendingPos += size_t(take) * 2;
        done += take;
    }
    std::fill(out + size_t(done) * 2, out + size_t(frames) * 2, 0.0f);
    return done;
}

// Keeps pointers into the timeline, so the timeline must outlive the mixer and its tracks and
// clips must not be moved or changed in number. Without an audio group the mixer gives silence.
TEdAudioMixer::TEdAudioMixer(const TEdTimeline& timeline, int sampleRate) : FRate(sampleRate) {
    if (const TEdGroup* audio = timeline.AudioGroup()) {
        for (const TEdTrack& track : audio->Tracks) {
            for (const TEdClip& clip : track.Clips) {
                TClipState state;
                state.Track = &track;
                state.Clip = &clip;
                FClips.push_back(std::move(state));
            }
        }
    }
}

TEdAudioMixer::~TEdAudioMixer() = default;

// Multiplies all envelopes that cover the time, both ends included; outside them the gain is 1. An
// envelope going from 0 to 1 in 2 seconds gives 0.25 after half a second, and holds 1 from the end
// of the ramp until its stop.
double TEdAudioMixer::Gain(const TEdTrack& track, double seconds) {
    double gain = 1.0;
    for (const TEdVolumeEnvelope& e : track.Envelopes) {
        if (seconds < e.Start || seconds > e.Stop) {
            continue;
        }
        const double into = seconds - e.Start;
        if (e.RampTime <= 0 || into >= e.RampTime) {
            gain *= e.RampValue;
        } else {
            gain *= e.Volume + (e.RampValue - e.Volume) * (into / e.RampTime);
        }
    }
    return gain;
}

// Works in whole samples of the timeline. At 44100 a clip starting at 2 seconds begins at sample
// 88200; a block of 1024 from 88000 then takes 824 frames from it and writes them 200 frames into
// out.
void TEdAudioMixer::Mix(int64_t start, int frames, float* out) {
    std::fill(out, out + size_t(frames) * 2, 0.0f);
    const int64_t end = start + frames;
    for (TClipState& c : FClips) {
        const int64_t clipStart = int64_t(c.Clip->Start * FRate + 0.5);
        const int64_t clipStop = int64_t(c.Clip->Stop * FRate + 0.5);
        const int64_t from = std::max(start, clipStart);
        const int64_t to = std::min(end, clipStop);
        if (from >= to) {
            if (start >= clipStop) {
                c.Source.reset(); // the clip is over: its decoder goes
            }
            continue;
        }
        if (!c.Source) {
            c.Source = std::make_unique<TEdAudioSource>(c.Clip->Source, FRate);
            c.NextSample = -1;
        }
        // Blocks that follow each other go on decoding without a seek. A new source has -1 here,
        // so it is always placed first.
        if (c.NextSample != from) {
            c.Source->Seek(c.Clip->MediaStart + double(from - clipStart) / FRate);
        }
        const int n = int(to - from);
        FScratch.resize(size_t(n) * 2);
        c.Source->Read(FScratch.data(), n);
        c.NextSample = to;
        float* dest = out + size_t(from - start) * 2;
        // The gain is taken per sample at its timeline time, so ramps stay smooth across blocks.
        // Overlapping clips add up, and the sum is not limited here.
        for (int i = 0; i < n; ++i) {
            const float gain = float(Gain(*c.Track, double(from + i) / FRate));
            dest[2 * i] += FScratch[2 * size_t(i)] * gain;
            dest[2 * i + 1] += FScratch[2 * size_t(i) + 1] * gain;
        }
    }
}
