#pragma once
// The SMPTE wipes as threshold maps: for each pixel of a frame, the progress (0 to 1) at which
// it turns from the old picture to the new one. A transition frame is then a compare and select.
// Edges are hard. Maps are made once per code and frame size and shared.
#include <cstdint>
#include <memory>
#include <vector>

// Thresholds scaled to 0..65535, row by row. A pixel shows the new picture when
// threshold < progress x 65536, so progress 0 shows none of it and progress 1 all.
struct TWipeMask {
    int Code = 1;
    int Width = 0, Height = 0;
    std::vector<uint16_t> Threshold;
    bool ShowsNew(int x, int y, double progress) const {
        return Threshold[size_t(y) * size_t(Width) + size_t(x)] < ProgressLevel(progress);
    }
    static uint32_t ProgressLevel(double progress);
};

// The codes drawn as their own shape; any other code is drawn as code 1.
bool WipeCodeKnown(int code);
const std::vector<int>& KnownWipeCodes();

// The map of a code at a frame size, from a small cache.
std::shared_ptr<const TWipeMask> WipeMask(int code, int width, int height);
// Built afresh (the cache calls this).
std::shared_ptr<TWipeMask> BuildWipeMask(int code, int width, int height);
