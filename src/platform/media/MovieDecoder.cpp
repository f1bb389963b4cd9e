/*
 * Opens a movie source through FFmpeg, lists its streams and turns the frame at a requested time
 * into a bottom-up BGR bitmap. Opening fills the stream list and picks one video stream; the codec
 * is opened only when a frame is first asked for. A frame request then seeks back to a key frame,
 * decodes forward to the target, scales into a private buffer and copies or turns the rows into
 * the caller's memory. All state of an opened file lives in one Impl, which Close replaces whole,
 * so nothing is carried over to the next file.
 */
#include "platform/media/MovieDecoder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// FFmpeg prints every damaged packet on stderr; the callers report failures themselves.
void QuietFfmpegLogs() {
    // The log level belongs to the whole process, so it is set once however many decoders are
    // made.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

// The FFmpeg closing calls take the address of the pointer in order to null it; the deleters below
// pass their own by-value copy for that.
struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// Clockwise quarter turns needed to show the stream upright.
int QuarterTurns(const AVStream* st) {
    // The matrix is side data owned by the stream, so it is not freed here. A stream without one
    // counts as upright.
    const auto* matrix =
        reinterpret_cast<const int32_t*>(av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) {
        return 0;
    }
    // The angle comes back in counter-clockwise degrees, or as NaN for a matrix that holds no
    // usable rotation.
    const double ccw = av_display_rotation_get(matrix);
    if (std::isnan(ccw)) {
        return 0;
    }
    // Negating makes the angle clockwise, and rounding picks the nearest quarter. The double
    // modulo brings negative counts into 0 to 3: 90 degrees counter-clockwise gives -1 and so 3,
    // 180 gives -2 and so 2.
    const long turns = std::lround(-ccw / 90.0);
    return int(((turns % 4) + 4) % 4);
}

// True when the container's header already tells every stream's codec, size and length, as
// MP4 and QuickTime headers do. Probing then would decode frames only to learn the same again.
bool HeaderTellsEnough(const AVFormatContext* fmt) {
    // Stays false when there is neither audio nor video, so a header that lists no such stream
    // leads to probing.
    bool any = false;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        const AVCodecParameters* par = st->codecpar;
        // The file's own length is enough for a stream that states none, since ReadStreams falls
        // back on it in the same way.
        const bool timed = st->duration != AV_NOPTS_VALUE || fmt->duration != AV_NOPTS_VALUE;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            if (par->codec_id == AV_CODEC_ID_NONE || par->width <= 0 || par->height <= 0 || !timed) {
                return false;
            }
            any = true;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (par->codec_id == AV_CODEC_ID_NONE || par->sample_rate <= 0 ||
                par->ch_layout.nb_channels <= 0 || !timed) {
                return false;
            }
            any = true;
        }
    }
    return any;
}

// An unknown time stamp becomes 0; multiplied out, AV_NOPTS_VALUE would give a huge negative time.
double Seconds(int64_t ts, AVRational tb) {
    return ts == AV_NOPTS_VALUE ? 0 : double(ts) * av_q2d(tb);
}

// Copies a top-down BGR image turned by quarter turns into a bottom-up DIB.
void RotateIntoDib(const uint8_t* src, int srcW, int srcH, int64_t srcStride, int turns, uint8_t* dib,
                   int dstW, int dstH, int64_t dstStride) {
    // Walks over the destination and looks up the source of each pixel, so every destination pixel
    // is written once whatever the turn. Padding at the row ends is left as it was.
    for (int y = 0; y < dstH; ++y) {
        uint8_t* row = dib + (dstH - 1 - y) * dstStride;
        for (int x = 0; x < dstW; ++x) {
            int sx = x;
            int sy = y;
            // For one clockwise turn the bottom left source pixel becomes the top left one: with a
            // source 4 wide and 2 high, destination (0,0) reads source (0,1). One and three turns
            // need a source whose sides are swapped against the destination.
            if (turns == 1) {
                sx = y;
                sy = srcH - 1 - x;
            } else if (turns == 2) {
                sx = srcW - 1 - x;
                sy = srcH - 1 - y;
            } else if (turns == 3) {
                sx = srcW - 1 - y;
                sy = x;
            }
            std::memcpy(row + x * 3, src + sy * srcStride + sx * 3, 3);
        }
    }
}

} // namespace

// What belongs to one opened file. VideoIndex and VideoAvStream name the same stream in two
// numberings, because Streams leaves some streams out: with a data stream first and the video
// second they are 0 and 1.
struct MovieDecoder::Impl {
    // Declared before Codec and therefore destroyed after it.
    std::unique_ptr<AVFormatContext, FormatCloser> Format;
    std::unique_ptr<AVCodecContext, CodecCloser> Codec;
    // Kept from frame to frame by Convert and freed in the destructor, as it has no owning
    // pointer.
    SwsContext* Scaler = nullptr;
    std::vector<MovieStreamInfo> Streams;
    std::vector<uint8_t> Scratch;
    int VideoIndex = -1;    // index into Streams
    int VideoAvStream = -1; // index into the file's streams
    int Turns = 0;
    double Duration = 0;
    QString Error;

    ~Impl() { sws_freeContext(Scaler); }

    // Returns false so that a caller can record the reason and leave in one statement.
    bool Fail(const QString& text) {
        Error = text;
        return false;
    }

    MovieOpenResult OpenInput(const QString& source, bool isUrl);
    void ReadStreams();
    bool OpenVideoCodec();
    bool SeekTo(int64_t target);
    FramePtr DecodeAt(int64_t target, int64_t frameTicks);
    bool Convert(const AVFrame* frame, int width, int height, uint8_t* pixels, int64_t stride);
};

// Local paths are checked first, so that a missing and an unreadable file get results of their
// own. Format may already be set when this fails; Open then throws the whole Impl away.
MovieOpenResult MovieDecoder::Impl::OpenInput(const QString& source, bool isUrl) {
    QByteArray location;
    AVDictionary* options = nullptr;
    if (isUrl) {
        // Only plain file and web addresses: a movie address must not reach devices or pipes.
        av_dict_set(&options, "protocol_whitelist", "file,http,https,tcp,tls", 0);
        // The value counts microseconds, so a stalled connection gives up after 15 seconds.
        av_dict_set(&options, "rw_timeout", "15000000", 0);
        location = source.toUtf8();
    } else {
        const QFileInfo info(source);
        if (!info.exists()) {
            Error = "file not found";
            return MovieOpenResult::FileMissing;
        }
        if (!info.isFile() || !info.isReadable()) {
            Error = "file not readable";
            return MovieOpenResult::NotReadable;
        }
        // The explicit prefix in the location names the protocol, so no part of the path can be
        // taken for one.
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        location = "file:" + QFile::encodeName(info.absoluteFilePath());
    }
    // A failed avformat_open_input frees the context itself, which is why raw goes to Format only
    // after success.
    AVFormatContext* raw = nullptr;
    const int rc = avformat_open_input(&raw, location.constData(), nullptr, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it has to be freed on success
    // and failure alike.
    av_dict_free(&options);
    if (rc < 0) {
        Error = QStringLiteral("unknown file format (%1)").arg(rc);
        // An address has had no existence check, and a local file can vanish after its own, so
        // "not found" is told apart here too.
        return rc == AVERROR(ENOENT) ? MovieOpenResult::FileMissing : MovieOpenResult::UnknownFormat;
    }
    Format.reset(raw);
    if (!HeaderTellsEnough(raw) && avformat_find_stream_info(raw, nullptr) < 0) {
        Error = "no stream information";
        return MovieOpenResult::NoStreams;
    }
    ReadStreams();
    if (Streams.empty()) {
        Error = "no audio or video stream";
        return MovieOpenResult::NoStreams;
    }
    return MovieOpenResult::Ok;
}

// Counts on a fresh Impl: Streams is only appended to, and the video indices keep their -1 when no
// stream is chosen.
void MovieDecoder::Impl::ReadStreams() {
    AVFormatContext* fmt = Format.get();
    // The file's duration counts in AV_TIME_BASE units, microseconds. Without one, the longest
    // stream length stands in, and 0 remains when no stream states any.
    Duration = fmt->duration != AV_NOPTS_VALUE ? double(fmt->duration) / AV_TIME_BASE : 0;
    if (fmt->duration == AV_NOPTS_VALUE) {
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            const AVStream* st = fmt->streams[i];
            if (st->duration != AV_NOPTS_VALUE) {
                Duration = std::max(Duration, Seconds(st->duration, st->time_base));
            }
        }
    }
    // With no video the result is a negative error code, which matches no index below. Should it
    // name a cover picture, the loop passes that stream by and there is no video stream.
    const int best = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        const AVCodecParameters* par = st->codecpar;
        MovieStreamInfo info;
        info.DurationSeconds =
            st->duration != AV_NOPTS_VALUE ? Seconds(st->duration, st->time_base) : Duration;
        info.CodecTag = par->codec_tag;
        info.BitRate = par->bit_rate;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            info.Kind = MovieStreamKind::Video;
            const AVRational sar = av_guess_sample_aspect_ratio(fmt, const_cast<AVStream*>(st), nullptr);
            // An unknown ratio comes with a zero and is treated as square.
            const bool square = sar.num <= 0 || sar.den <= 0 || sar.num == sar.den;
            // Stretches the width only: 720 stored pixels at 16:15 are shown as 768.
            int w = square ? par->width : int(std::lround(double(par->width) * sar.num / sar.den));
            int h = par->height;
            // The aspect ratio describes the stored picture, so it is applied before the sides are
            // swapped for a quarter or three-quarter turn.
            if (QuarterTurns(st) % 2 == 1) {
                std::swap(w, h);
            }
            // A size beyond any real video is damage; such a stream gives no pictures.
            const bool plausible = w > 0 && h > 0 && w <= kMaxMovieFrameSide && h <= kMaxMovieFrameSide &&
                                   int64_t(w) * h <= kMaxMovieFramePixels;
            info.Width = plausible ? w : 0;
            info.Height = plausible ? h : 0;
            info.NonSquareOrInterlaced =
                !square || (par->field_order != AV_FIELD_UNKNOWN && par->field_order != AV_FIELD_PROGRESSIVE);
            // A zero numerator means that no average rate is known.
            const AVRational rate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
            info.FrameRate = rate.den ? av_q2d(rate) : 0;
            // Streams.size() is the index this entry gets, as it is appended only at the end of
            // the loop body.
            if (int(i) == best) {
                VideoIndex = int(Streams.size());
                VideoAvStream = int(i);
                Turns = QuarterTurns(st);
            }
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            info.Kind = MovieStreamKind::Audio;
            info.Channels = par->ch_layout.nb_channels;
            info.SampleRate = par->sample_rate;
            // Compressed audio often states no sample size; 16 bits are reported for it.
            info.BitsPerSample = par->bits_per_coded_sample ? par->bits_per_coded_sample : 16;
        } else {
            continue;
        }
        Streams.push_back(info);
    }
}

// Opens the codec once and keeps it for later frames. Codec is set only after every step has
// succeeded, so a failed attempt leaves it null and the next call tries again.
bool MovieDecoder::Impl::OpenVideoCodec() {
    if (Codec) {
        return true;
    }
    if (VideoAvStream < 0) {
        return Fail("no video stream");
    }
    const AVStream* st = Format->streams[VideoAvStream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        return Fail("no decoder for the video stream");
    }
    std::unique_ptr<AVCodecContext, CodecCloser> ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) {
        return Fail("decoder set-up failed");
    }
    // Zero lets FFmpeg choose the number of threads. These fields have to be set before
    // avcodec_open2 to count.
    ctx->thread_count = 0;
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    ctx->pkt_timebase = st->time_base;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        return Fail("decoder could not be opened");
    }
    Codec = std::move(ctx);
    return true;
}

// Needs an open Codec. When the stream cannot be positioned at target, it falls back to the start
// of the file, from where decoding forward still gets there.
bool MovieDecoder::Impl::SeekTo(int64_t target) {
    if (av_seek_frame(Format.get(), VideoAvStream, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(Format.get(), -1, INT64_MIN, 0, 0, 0) < 0) {
        return false;
    }
    // Drops frames and references from the old position. A decoder that was drained by an earlier
    // request also takes packets again only after this.
    avcodec_flush_buffers(Codec.get());
    return true;
}

// Reads from the last key frame before target and keeps the frame whose time span holds
// target. Frames well before target that nothing refers to are not decoded at all.
FramePtr MovieDecoder::Impl::DecodeAt(int64_t target, int64_t frameTicks) {
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    // The newest frame seen that starts at or before target, and the answer when the stream ends
    // before target is passed.
    FramePtr best;
    bool draining = false;
    while (true) {
        if (!draining) {
            const int rc = av_read_frame(Format.get(), packet.get());
            // The null packet makes the decoder hand out the frames it still holds for reordering
            // or threading. After that no more packets are read, and the inner loop runs until the
            // decoder reports its end.
            if (rc < 0) {
                draining = true;
                avcodec_send_packet(Codec.get(), nullptr);
            } else if (packet->stream_index != VideoAvStream) {
                av_packet_unref(packet.get());
                continue;
            } else {
                // Two frame lengths are kept as margin: with 40 ticks a frame and target 1000, a
                // packet at 919 counts as early, one at 920 does not.
                const bool early = packet->pts != AV_NOPTS_VALUE && packet->pts + 2 * frameTicks < target;
                Codec->skip_frame = early ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                const int sent = avcodec_send_packet(Codec.get(), packet.get());
                av_packet_unref(packet.get());
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    draining = true;
                }
            }
        }
        while (true) {
            const int rc = avcodec_receive_frame(Codec.get(), frame.get());
            // The decoder wants another packet before it can give a frame.
            if (rc == AVERROR(EAGAIN)) {
                break;
            }
            // The end of a drained decoder arrives here as well as real errors. The frame kept so
            // far is returned, or null when there was none.
            if (rc < 0) {
                return best;
            }
            const int64_t ts = frame->best_effort_timestamp;
            // A frame without a time stamp is kept as a candidate but cannot end the search.
            if (ts == AV_NOPTS_VALUE || ts <= target) {
                const int64_t span = frame->pkt_duration > 0 ? frame->pkt_duration : frameTicks;
                best.reset(av_frame_clone(frame.get()));
                av_frame_unref(frame.get());
                // The span is half open: a frame at 960 lasting 40 ticks does not hold target
                // 1000, so the next one is awaited.
                if (ts != AV_NOPTS_VALUE && ts + span > target) {
                    return best;
                }
            } else {
                // The first frame to come out already lies after target; it is taken rather than
                // returning nothing.
                if (!best) {
                    best.reset(av_frame_clone(frame.get()));
                }
                return best;
            }
        }
    }
}

bool MovieDecoder::Impl::Convert(const AVFrame* frame, int width, int height, uint8_t* pixels,
                                 int64_t stride) {
    // Scaling comes before turning, so for an odd number of turns the scaled picture has the sides
    // swapped: 1080x1920 wanted means scaling to 1920x1080.
    const bool sideways = Turns % 2 == 1;
    const int scaledW = sideways ? height : width;
    const int scaledH = sideways ? width : height;
    // Gives the same context back while sizes and format stay equal; otherwise it frees the old
    // one, so the result must replace Scaler in any case.
    Scaler = sws_getCachedContext(Scaler, frame->width, frame->height, AVPixelFormat(frame->format), scaledW,
                                  scaledH, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!Scaler) {
        return Fail("no conversion for the frame's pixel format");
    }
    // Video that names no colour matrix gets BT.709 from 720 lines up and the standard-definition
    // matrix below.
    const int space = frame->colorspace != AVCOL_SPC_UNSPECIFIED ? frame->colorspace
                      : frame->height >= 720                     ? AVCOL_SPC_BT709
                                                                 : AVCOL_SPC_BT470BG;
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    // Set for each frame, because the matrix or range can differ while the cached context stays
    // the same. The two 1 << 16 values are neutral contrast and saturation in 16.16 fixed point.
    sws_setColorspaceDetails(Scaler, sws_getCoefficients(space), fullRange,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    // swscale's vector code may write past the end of a row, so it writes into a padded
    // buffer of our own, never straight into the caller's bitmap.
    const int64_t scratchStride = (int64_t(scaledW) * 3 + 63) / 64 * 64 + 64;
    Scratch.resize(size_t(scratchStride * scaledH + 64));
    uint8_t* dst[4] = {Scratch.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(scratchStride), 0, 0, 0};
    if (sws_scale(Scaler, frame->data, frame->linesize, 0, frame->height, dst, dstStride) != scaledH) {
        return Fail("frame conversion failed");
    }
    if (Turns == 0) {
        for (int y = 0; y < height; ++y) {
            std::memcpy(pixels + (height - 1 - y) * stride, Scratch.data() + y * scratchStride,
                        size_t(width) * 3);
        }
        return true;
    }
    RotateIntoDib(Scratch.data(), scaledW, scaledH, scratchStride, Turns, pixels, width, height, stride);
    return true;
}

MovieDecoder::MovieDecoder() : d(std::make_unique<Impl>()) {
    QuietFfmpegLogs();
}

// Defaulted here, where Impl is a complete type that unique_ptr can delete.
MovieDecoder::~MovieDecoder() = default;

MovieOpenResult MovieDecoder::Open(const QString& source, bool isUrl) {
    Close();
    const MovieOpenResult rc = d->OpenInput(source, isUrl);
    if (rc != MovieOpenResult::Ok) {
        // The text is copied first, as Close destroys the Impl that holds it. A failed open thus
        // leaves no half-open file, only its reason.
        const QString error = d->Error;
        Close();
        d->Error = error;
    }
    return rc;
}

// A new Impl instead of null, so the accessors can use d unchecked. References got earlier from
// Streams() or LastError() end here.
void MovieDecoder::Close() {
    d = std::make_unique<Impl>();
}

bool MovieDecoder::IsOpen() const {
    return d->Format != nullptr;
}

const std::vector<MovieStreamInfo>& MovieDecoder::Streams() const {
    return d->Streams;
}

int MovieDecoder::VideoStream() const {
    return d->VideoIndex;
}

bool MovieDecoder::HasAudio() const {
    return std::any_of(d->Streams.begin(), d->Streams.end(),
                       [](const MovieStreamInfo& s) { return s.Kind == MovieStreamKind::Audio; });
}

double MovieDecoder::DurationSeconds() const {
    return d->Duration;
}

const QString& MovieDecoder::LastError() const {
    return d->Error;
}

bool MovieDecoder::DecodeFrameAt(double seconds, int width, int height, uint8_t* pixels, int64_t stride) {
    if (!IsOpen()) {
        return d->Fail("no file open");
    }
    // Each side is limited before the product is formed, and the stride has to hold a full row of
    // 3 bytes a pixel.
    if (width <= 0 || height <= 0 || width > kMaxMovieFrameSide || height > kMaxMovieFrameSide ||
        int64_t(width) * height > kMaxMovieFramePixels || !pixels || stride < int64_t(width) * 3) {
        return d->Fail("bad frame size");
    }
    // Has to come before SeekTo, which flushes the codec, and it is also what makes sure that
    // VideoAvStream is valid below.
    if (!d->OpenVideoCodec()) {
        return false;
    }
    const AVStream* st = d->Format->streams[d->VideoAvStream];
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    // Negative, infinite and NaN times all become 0.
    const double clamped = std::max(0.0, std::isfinite(seconds) ? seconds : 0.0);
    // Stream time need not begin at 0: with a start of 900 and 600 ticks a second, 2.5 seconds is
    // 900 + 1500 = 2400.
    const int64_t target =
        start + av_rescale_q(int64_t(clamped * AV_TIME_BASE), AV_TIME_BASE_Q, st->time_base);
    const AVRational rate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
    // Length of one frame in stream ticks: 25 frames a second at 600 ticks a second gives 24. At
    // least 1, so that a frame always has a span.
    const int64_t frameTicks = rate.num > 0 && rate.den > 0
                                   ? std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), st->time_base))
                                   : 1;
    if (!d->SeekTo(target)) {
        return d->Fail("seek failed");
    }
    FramePtr frame = d->DecodeAt(target, frameTicks);
    if (!frame || frame->width <= 0 || frame->height <= 0) {
        return d->Fail("no frame could be decoded");
    }
    return d->Convert(frame.get(), width, height, pixels, stride);
}

QStringList MovieFileExtensions() {
    // Several readers find their files by content and name no extension; the writer of the same
    // format names them.
    QStringList extensions;
    const auto add = [&](const char* name, const char* list) {
        const QString format = QString::fromLatin1(name);
        if (!list || format.startsWith("image2") || format.endsWith("_pipe")) {
            return;
        }
        for (const QString& ext : QString::fromLatin1(list).split(',', Qt::SkipEmptyParts)) {
            extensions << ext.trimmed().toLower();
        }
    };
    void* cursor = nullptr;
    while (const AVInputFormat* format = av_demuxer_iterate(&cursor)) {
        add(format->name, format->extensions);
    }
    // The iteration starts over with a null cursor. A writer's extensions count only if a reader
    // of the same name exists.
    cursor = nullptr;
    while (const AVOutputFormat* format = av_muxer_iterate(&cursor)) {
        if (av_find_input_format(format->name)) {
            add(format->name, format->extensions);
        }
    }
    extensions.sort();
    extensions.removeDuplicates();
    return extensions;
}
