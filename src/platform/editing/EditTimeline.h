#pragma once
// An editing timeline: groups (one video, at most one audio) of tracks; each track holds clips,
// the transition into its clip and effects. Later tracks lie above earlier ones. The timeline is
// read from its XML text (ReadXtl) and checked against the files it names (ValidateSourceNames).
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

struct TEdClip {
    double Start = 0, Stop = 0;
    // Where in the source the clip begins (audio), seconds.
    double MediaStart = 0;
    QString Source;
};

// A transition from what lies below its track to the track's clip. Fade: a blend; otherwise an
// SMPTE wipe of code MaskNum.
struct TEdTransition {
    double Start = 0, Stop = 0;
    bool Fade = true;
    int MaskNum = 1;
};

// A volume envelope: the gain runs from Volume at Start linearly to RampValue at Start +
// RampTime and stays there until Stop.
struct TEdVolumeEnvelope {
    double Start = 0, Stop = 0;
    double Volume = 1.0;
    double RampTime = 0;
    double RampValue = 1.0;
};

struct TEdTrack {
    std::vector<TEdClip> Clips;
    std::vector<TEdTransition> Transitions;
    std::vector<TEdVolumeEnvelope> Envelopes;
};

enum class TEdGroupType { Video, Audio };

struct TEdGroup {
    TEdGroupType Type = TEdGroupType::Video;
    int Width = 320, Height = 240, BitDepth = 24;
    double FrameRate = 29.97;
    // Preview mode lets a player drop late frames; a render to a file never does.
    bool PreviewMode = false;
    std::vector<TEdTrack> Tracks;
};

class TEdTimeline {
public:
    std::vector<TEdGroup> Groups;

    void ClearAllGroups() { Groups.clear(); }
    const TEdGroup* VideoGroup() const;
    const TEdGroup* AudioGroup() const;
    bool HasAudioGroup() const { return AudioGroup() != nullptr; }
    void SetPreviewMode(bool on);
    // The end of the last clip of any group.
    double Duration() const;
};

class EEditingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest timeline text and element count read; a longer text is refused.
constexpr qsizetype MaxXtlBytes = 16 * 1024 * 1024;
constexpr int MaxXtlElements = 200000;

// Reads timeline XML: timeline > group (type, width, height, framerate, bitdepth) > track >
// clip (start, stop, src, mstart), transition (start, stop, clsid, param MaskNum) and effect
// (start, stop, param vol with a linear ramp). Raises EEditingError naming what is wrong.
TEdTimeline ReadXtl(const QString& text);
TEdTimeline ReadXtlFile(const QString& fileName);

// Every source must exist and decode (pictures as images, music as audio); the first that does
// not raises EEditingError naming the file.
void ValidateSourceNames(const TEdTimeline& timeline);

// The two transition classes the reader knows.
inline constexpr const char* FadeClsid = "{16B280C5-EE70-11D1-9066-00C04FD9189D}";
inline constexpr const char* WipeClsid = "{dE75D012-7A65-11D2-8CEA-00A0C9441E20}";
inline constexpr const char* VolumeClsid = "{036A9790-C153-11D2-9EF7-006008039E37}";
