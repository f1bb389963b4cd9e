#pragma once
// One opened video or audio file on FFmpeg: its streams, its duration and the decoding of the
// frame shown at a given time. Both frame engines of the program sit on this class. Used by one
// thread at a time.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

enum class MovieStreamKind { Video, Audio, Other };

struct MovieStreamInfo {
    MovieStreamKind Kind = MovieStreamKind::Other;
    double DurationSeconds = 0;
    // Video: the size the frame is shown at (sample aspect ratio and rotation applied).
    int Width = 0;
    int Height = 0;
    bool NonSquareOrInterlaced = false;
    double FrameRate = 0;
    // Audio.
    int Channels = 0;
    int SampleRate = 0;
    int BitsPerSample = 0;
    uint32_t CodecTag = 0;
    int64_t BitRate = 0;
};

enum class MovieOpenResult { Ok, FileMissing, NotReadable, UnknownFormat, NoStreams };

class MovieDecoder {
public:
    MovieDecoder();
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // Opens a local file, or with isUrl a file:, http: or https: address.
    MovieOpenResult Open(const QString& source, bool isUrl = false);
    void Close();
    bool IsOpen() const;

    // Audio and video streams in file order (cover pictures and data streams are left out).
    const std::vector<MovieStreamInfo>& Streams() const;
    // Index into Streams() of the main video stream, or -1.
    int VideoStream() const;
    bool HasAudio() const;
    double DurationSeconds() const;

    // Decodes the frame on screen at `seconds` (the last frame when past the end), scales it
    // to width x height and writes it bottom-up as 24-bit BGR rows of `stride` bytes (the last
    // row first, as DIBs are). False when the file has no decodable frame there.
    bool DecodeFrameAt(double seconds, int width, int height, uint8_t* pixels, int64_t stride);

    // Why the last call failed, for diagnostics.
    const QString& LastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// File name extensions (lower case, without the dot) of the containers FFmpeg here reads;
// still-image readers are left out. Sorted, each once.
QStringList MovieFileExtensions();

// Largest frame the decoder accepts (8K cinema fits); larger sizes in a file are taken as damage.
constexpr int kMaxMovieFrameSide = 16384;
constexpr int64_t kMaxMovieFramePixels = 40'000'000;
