#pragma once
// Music for the editing layer: the length of a media file, and the audio group of a timeline
// mixed to stereo floats at a chosen rate, streamed so a long show never holds its whole track.
#include "platform/editing/EditTimeline.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The longest stream of the file, seconds; 0 when the file cannot be read.
double MediaDurationSeconds(const QString& fileName);
// True when the file holds an audio stream FFmpeg decodes; otherwise why not.
bool CanDecodeAudio(const QString& fileName, QString& why);

// One music file decoded from a position on, as interleaved stereo floats at a fixed rate.
class TEdAudioSource {
public:
    TEdAudioSource(const QString& fileName, int sampleRate);
    ~TEdAudioSource();
    TEdAudioSource(const TEdAudioSource&) = delete;
    TEdAudioSource& operator=(const TEdAudioSource&) = delete;

    void Seek(double seconds);
    // Fills frames stereo frames (2 floats each); silence past the end. Returns the frames that
    // came from the file.
    int Read(float* out, int frames);

private:
    struct Impl;
    std::unique_ptr<Impl> D;
};

// The audio group of a timeline, mixed. Reads run forward; a read elsewhere seeks the sources.
class TEdAudioMixer {
public:
    TEdAudioMixer(const TEdTimeline& timeline, int sampleRate);
    ~TEdAudioMixer();

    int SampleRate() const { return FRate; }
    // frames stereo frames from sample position start (of the timeline) into out.
    void Mix(int64_t start, int frames, float* out);
    // The envelope gain of a track at a time.
    static double Gain(const TEdTrack& track, double seconds);

private:
    struct TClipState {
        const TEdTrack* Track = nullptr;
        const TEdClip* Clip = nullptr;
        std::unique_ptr<TEdAudioSource> Source;
        int64_t NextSample = -1;
    };
    int FRate;
    std::vector<TClipState> FClips;
    std::vector<float> FScratch;
};
