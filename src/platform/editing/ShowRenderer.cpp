/*
 * Renders a timeline by pulling pictures from the frame composer and sound from the mixer and
 * pushing both through FFmpeg encoders into one file. The muxer is opened first, since the audio
 * encoder decides the rate and block size the mixer works with. Then each video frame is followed
 * by the sound up to its end, and encoded packets go to the file at once. A full run drains the
 * encoders before the trailer; a stopped one writes the trailer only. Failures are thrown, and
 * destructors release what was open.
 */
#include "platform/editing/ShowRenderer.h"

#include "platform/editing/AudioSource.h"
#include "platform/editing/FrameComposer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QString RendererAvText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// FFmpeg reports failure as a negative code; zero and positive results pass.
void Check(int rc, const char* what) {
    if (rc < 0) {
        throw EEditingError(QString(QLatin1String(what) + " failed: " + RendererAvText(rc)).toStdString());
    }
}

// Owns the encoder and its reusable frame; Stream belongs to the format context and is not freed
// here.
struct TStream {
    AVStream* Stream = nullptr;
    AVCodecContext* Codec = nullptr;
    AVFrame* Frame = nullptr;
    int64_t Next = 0; // pts of the next frame, in the codec's time base
    ~TStream() {
        avcodec_free_context(&Codec);
        av_frame_free(&Frame);
    }
};

// Call Open once, then the Write methods, then either Finish or Close; the destructor closes the
// file and frees the rest, also after an exception.
class TMuxer {
public:
    ~TMuxer() {
        if (FFmt) {
            if (FOpened) {
                // The file must be closed while the context holding its pb still exists.
                avio_closep(&FFmt->pb);
            }
            avformat_free_context(FFmt);
        }
        sws_freeContext(FSws);
        av_packet_free(&FPacket);
    }

    void Open(const TEdTimeline& timeline, const QString& fileName, const TEdOutputSettings& s) {
        const QByteArray name = QFile::encodeName(fileName);
        // The container is named outright, so the extension of the file name does not choose it.
        Check(avformat_alloc_output_context2(&FFmt, nullptr, s.Wmv ? "asf" : "avi", name.constData()),
              "Creating the output");
        FPacket = av_packet_alloc();
        // Streams must exist before the header is written. Adding them before avio_open also means
        // that a missing encoder raises before the target file is touched.
        AddVideo(s);
        if (timeline.HasAudioGroup()) {
            AddAudio(s);
        }
        const int rc = avio_open(&FFmt->pb, name.constData(), AVIO_FLAG_WRITE);
        if (rc < 0) {
            throw EEditingError(("Unable to write " + fileName + ": " + RendererAvText(rc)).toStdString());
        }
        FOpened = true;
        Check(avformat_write_header(FFmt, nullptr), "Writing the file header");
        FWroteHeader = true;
    }

    void WriteVideo(const QImage& frame) {
        AVFrame* f = FVideo.Frame;
        // The encoder may still hold a reference to the last frame's buffer; this gives a fresh
        // one when it does, so queued pictures are not overwritten.
        Check(av_frame_make_writable(f), "Preparing a video frame");
        // The same context comes back while sizes and formats stay equal; otherwise the old one is
        // freed and replaced, so the result must go back into FSws.
        FSws =
            sws_getCachedContext(FSws, frame.width(), frame.height(), AV_PIX_FMT_RGB24, f->width, f->height,
                                 AVPixelFormat(f->format), SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!FSws) {
            throw EEditingError("Converting a video frame failed");
        }
        const uint8_t* src[1] = {frame.constBits()};
        // QImage pads its lines to 4 bytes, so the stride can exceed 3 * width.
        const int stride[1] = {int(frame.bytesPerLine())};
        sws_scale(FSws, src, stride, 0, frame.height(), f->data, f->linesize);
        // One tick is one frame, 1001/30000 s, so frame 30 lies at 1.001 s.
        f->pts = FVideo.Next++;
        Encode(FVideo, f);
    }

    bool HasAudio() const { return FAudio.Codec != nullptr; }
    int AudioRate() const { return FAudio.Codec->sample_rate; }
    int64_t AudioWritten() const { return FAudio.Next; }
    // PCM encoders report a frame size of 0; blocks of 1024 are used for them.
    int AudioFrameSize() const { return FAudio.Codec->frame_size > 0 ? FAudio.Codec->frame_size : 1024; }
    // Encoders with a fixed frame size take only whole frames: the last one is padded.
    bool VariableAudioFrames() const {
        return FAudio.Codec->frame_size <= 0 ||
               (FAudio.Codec->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
    }

    // frames interleaved stereo floats.
    void WriteAudio(const float* samples, int frames) {
        AVFrame* f = FAudio.Frame;
        Check(av_frame_make_writable(f), "Preparing an audio frame");
        // The buffer was allocated for AudioFrameSize() samples per channel, so frames must not
        // exceed that.
        f->nb_samples = frames;
        // Planar float keeps each channel in its own plane; the other format used, S16, keeps both
        // interleaved in the first.
        if (FAudio.Codec->sample_fmt == AV_SAMPLE_FMT_FLTP) {
            auto* l = reinterpret_cast<float*>(f->data[0]);
            auto* r = reinterpret_cast<float*>(f->data[1]);
            for (int i = 0; i < frames; ++i) {
                l[i] = std::clamp(samples[2 * i], -1.0f, 1.0f);
                r[i] = std::clamp(samples[2 * i + 1], -1.0f, 1.0f);
            }
        } else {
            auto* out = reinterpret_cast<int16_t*>(f->data[0]);
            for (int i = 0; i < 2 * frames; ++i) {
                // Mixed sound can exceed full scale, and without the clamp the 16-bit value would
                // overflow. 1.0 gives 32767 and 0.5 gives 16384.
                out[i] = int16_t(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
            }
        }
        // Next counts samples per channel, which is both the pts in a 1/SampleRate time base and
        // the position AudioWritten reports to the render loop.
        f->pts = FAudio.Next;
        FAudio.Next += frames;
        Encode(FAudio, f);
    }

    void Finish() {
        // A null frame tells the encoder to hand out what it still holds. It accepts no frames
        // afterwards, so this comes once, before the trailer.
        Encode(FVideo, nullptr);
        if (HasAudio()) {
            Encode(FAudio, nullptr);
        }
        Check(av_write_trailer(FFmt), "Writing the file trailer");
    }

    // After a stop: what is written stays a readable file.
    void Close() {
        // A trailer may be written only after a successful header.
        if (FWroteHeader) {
            av_write_trailer(FFmt);
        }
    }

private:
    AVCodecContext* NewCodec(TStream& s, AVCodecID id, const char* name) {
        const AVCodec* codec = avcodec_find_encoder(id);
        if (!codec) {
            throw EEditingError(std::string("No encoder for ") + name);
        }
        // Both results are stored in s straight away, so the destructors free them if a later step
        // throws.
        s.Stream = avformat_new_stream(FFmt, nullptr);
        s.Codec = avcodec_alloc_context3(codec);
        if (!s.Stream || !s.Codec) {
            throw EEditingError("Out of memory");
        }
        return s.Codec;
    }

    void AddVideo(const TEdOutputSettings& s) {
        AVCodecContext* c =
            NewCodec(FVideo, s.Wmv ? AV_CODEC_ID_WMV1 : AV_CODEC_ID_RAWVIDEO, s.Wmv ? "wmv1" : "rawvideo");
        c->width = s.Width;
        c->height = s.Height;
        c->time_base = AVRational{ShowFrameRateDen, ShowFrameRateNum};
        c->framerate = AVRational{ShowFrameRateNum, ShowFrameRateDen};
        c->pix_fmt = s.Wmv ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGR24;
        if (s.Wmv) {
            c->bit_rate = s.VideoBitrate;
            // Key-frame spacing in frames, at least 1: 4 s gives 119.88, so 120.
            c->gop_size =
                std::max(1, int(std::lround(s.KeyframeSeconds * ShowFrameRateNum / ShowFrameRateDen)));
        }
        // Such containers keep the codec's setup data in their header; the flag must be set before
        // the encoder is opened to take effect.
        if (FFmt->oformat->flags & AVFMT_GLOBALHEADER) {
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        Check(avcodec_open2(c, c->codec, nullptr), "Opening the video encoder");
        // Copied after opening, since opening fills in the setup data the stream needs.
        Check(avcodec_parameters_from_context(FVideo.Stream->codecpar, c), "Setting the video stream");
        // Only a wish: writing the header may replace it, which is why Encode rescales each
        // packet.
        FVideo.Stream->time_base = c->time_base;
        FVideo.Stream->avg_frame_rate = c->framerate;
        FVideo.Frame = av_frame_alloc();
        FVideo.Frame->format = c->pix_fmt;
        FVideo.Frame->width = c->width;
        FVideo.Frame->height = c->height;
        Check(av_frame_get_buffer(FVideo.Frame, 0), "Allocating a video frame");
    }

    void AddAudio(const TEdOutputSettings& s) {
        AVCodecContext* c = NewCodec(FAudio, s.Wmv ? AV_CODEC_ID_WMAV2 : AV_CODEC_ID_PCM_S16LE,
                                     s.Wmv ? "wmav2" : "pcm_s16le");
        c->sample_rate = s.SampleRate;
        c->sample_fmt = s.Wmv ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&c->ch_layout, &stereo);
        c->time_base = AVRational{1, s.SampleRate};
        if (s.Wmv) {
            c->bit_rate = s.AudioBitrate;
        }
        if (FFmt->oformat->flags & AVFMT_GLOBALHEADER) {
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        Check(avcodec_open2(c, c->codec, nullptr), "Opening the audio encoder");
        Check(avcodec_parameters_from_context(FAudio.Stream->codecpar, c), "Setting the audio stream");
        FAudio.Stream->time_base = c->time_base;
        FAudio.Frame = av_frame_alloc();
        FAudio.Frame->format = c->sample_fmt;
        av_channel_layout_copy(&FAudio.Frame->ch_layout, &c->ch_layout);
        FAudio.Frame->sample_rate = c->sample_rate;
        // Valid only now, because the encoder sets its frame size when it is opened.
        FAudio.Frame->nb_samples = AudioFrameSize();
        Check(av_frame_get_buffer(FAudio.Frame, 0), "Allocating an audio frame");
    }

    // Sends one frame, or null to drain, and writes every packet that is ready. A frame may yield
    // none or several; emptying the encoder each time keeps it ready for the next send.
    void Encode(TStream& s, AVFrame* frame) {
        Check(avcodec_send_frame(s.Codec, frame), "Encoding");
        for (;;) {
            const int rc = avcodec_receive_packet(s.Codec, FPacket);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return;
            }
            Check(rc, "Encoding");
            // Codec ticks become stream ticks: in a stream counting milliseconds, video pts 30
            // becomes 1001.
            av_packet_rescale_ts(FPacket, s.Codec->time_base, s.Stream->time_base);
            FPacket->stream_index = s.Stream->index;
            // Takes over the packet's data and leaves it blank, so FPacket can be reused.
            Check(av_interleaved_write_frame(FFmt, FPacket), "Writing to the file");
        }
    }

    AVFormatContext* FFmt = nullptr;
    AVPacket* FPacket = nullptr;
    SwsContext* FSws = nullptr;
    bool FOpened = false, FWroteHeader = false;
    TStream FVideo, FAudio;
};

} // namespace

TEdOutputSettings AviOutputSettings(const TEdTimeline& timeline) {
    TEdOutputSettings s;
    s.Wmv = false;
    // Without a video group the default frame size stays. The bit rates also keep their defaults,
    // as the muxer reads them only for Windows Media.
    if (const TEdGroup* v = timeline.VideoGroup()) {
        s.Width = v->Width;
        s.Height = v->Height;
    }
    s.SampleRate = 44100;
    return s;
}

TEdOutputSettings WmvOutputSettings(const QString& profileText) {
    TEdOutputSettings s;
    QXmlStreamReader xml(profileText);
    QString major;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QXmlStreamAttributes a = xml.attributes();
        // A missing or non-numeric attribute gives 0, while a missing element leaves the default
        // in place.
        const auto value = [&](const char* name) { return a.value(QLatin1String(name)).toLongLong(); };
        if (xml.name() == QLatin1String("streamconfig")) {
            major = a.value(QLatin1String("majortype")).toString().toUpper();
            // Any stream that is not audio counts as video; if several of a kind are listed, the
            // last one's rate is kept.
            if (major == QLatin1String("{73647561-0000-0010-8000-00AA00389B71}")) {
                s.AudioBitrate = value("bitrate");
            } else {
                s.VideoBitrate = value("bitrate");
            }
        } else if (xml.name() == QLatin1String("waveformatex")) {
            s.SampleRate = int(value("nSamplesPerSec"));
        } else if (xml.name() == QLatin1String("videomediaprops")) {
            // The value counts units of 100 ns: 40000000 gives 4 s.
            s.KeyframeSeconds = double(value("maxkeyframespacing")) / 1e7;
        } else if (xml.name() == QLatin1String("bitmapinfoheader")) {
            s.Width = int(value("biwidth"));
            s.Height = int(value("biheight"));
        }
    }
    // A syntax error also ends the loop above, so values read before it must not be used.
    if (xml.hasError()) {
        throw EEditingError(("The Windows Media profile is not valid: " + xml.errorString()).toStdString());
    }
    if (s.Width < 16 || s.Height < 16 || s.Width > 4096 || s.Height > 4096 || s.SampleRate < 8000 ||
        s.SampleRate > 192000 || s.VideoBitrate <= 0) {
        throw EEditingError("The Windows Media profile has no usable stream settings");
    }
    return s;
}

bool ShowEncodersAvailable(QStringList& missing) {
    missing.clear();
    for (const auto& [id, name] :
         {std::pair{AV_CODEC_ID_WMV1, "wmv1"}, std::pair{AV_CODEC_ID_WMAV2, "wmav2"}}) {
        if (!avcodec_find_encoder(id)) {
            missing << QLatin1String(name);
        }
    }
    // The container is checked as well, as FFmpeg can be built with the encoders but without this
    // muxer.
    if (!av_guess_format("asf", nullptr, nullptr)) {
        missing << QStringLiteral("asf");
    }
    return missing.isEmpty();
}

bool RenderTimelineToFile(const TEdTimeline& timeline, const QString& fileName,
                          const TEdOutputSettings& settings, const TEdRenderProgress& progress) {
    TEdFrameComposer composer(timeline);
    TMuxer muxer;
    muxer.Open(timeline, fileName, settings);
    std::unique_ptr<TEdAudioMixer> mixer;
    std::vector<float> audio;
    if (muxer.HasAudio()) {
        mixer = std::make_unique<TEdAudioMixer>(timeline, muxer.AudioRate());
        audio.resize(size_t(muxer.AudioFrameSize()) * 2);
    }
    // Even an empty timeline gets one frame.
    const int64_t frames = std::max<int64_t>(1, composer.FrameCount());
    const int64_t audioTotal = mixer ? std::llround(composer.Duration() * muxer.AudioRate()) : 0;
    // Audio is written up to the time of each video frame, so the file interleaves evenly.
    const auto writeAudioUntil = [&](int64_t sample) {
        // Whole blocks are written, so the sound may run a little ahead and a later call then
        // writes less. At 44100 Hz with blocks of 1024, frame 0 needs 1471 samples and gets two
        // blocks; frame 1 needs 2943 and gets one more.
        while (mixer && muxer.AudioWritten() < std::min(sample, audioTotal)) {
            const int n =
                muxer.VariableAudioFrames()
                    ? int(std::min<int64_t>(muxer.AudioFrameSize(), audioTotal - muxer.AudioWritten()))
                    : muxer.AudioFrameSize();
            mixer->Mix(muxer.AudioWritten(), n, audio.data());
            muxer.WriteAudio(audio.data(), n);
        }
    };
    for (int64_t i = 0; i < frames; ++i) {
        const double t = TEdFrameComposer::FrameTime(i);
        muxer.WriteVideo(composer.Frame(t));
        if (mixer) {
            // The start of frame i + 1 is the end of frame i.
            writeAudioUntil(std::llround(TEdFrameComposer::FrameTime(i + 1) * muxer.AudioRate()));
        }
        // Asked after the frame and its sound are written; a false answer stops the run even at
        // 100 percent.
        if (progress && !progress(double(i + 1) / double(frames) * 100.0)) {
            muxer.Close();
            return false;
        }
    }
    // Rounding the frame count can leave sound over: 10.02 s gives 300 frames covering 10.01 s, so
    // 441 samples at 44100 Hz are still due.
    writeAudioUntil(audioTotal);
    muxer.Finish();
    return true;
}
