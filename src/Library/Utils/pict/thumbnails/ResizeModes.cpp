/*
 * Fills ordered lists of picture size presets. The setup functions append fixed rows through
 * AddMode, which copies its arguments into a heap record owned by the list. Neither of them clears
 * the list first, so running one on a filled list adds its rows after those already there.
 */
#include "Library/Utils/pict/thumbnails/ResizeModes.h"

#include "Library/Utils/core/errors/CvException.h"

namespace {
constexpr int kPresetFilter = 6;
}

TResizeMode* TResizeModes::AddMode(int width, int height, const QString& suffix, const QString& modeName,
                                   int quality, int sizeIndex, int filter, bool option1, bool option2,
                                   bool option3, quint32 backColor) {
    return CvGuard("ResizeModes.AddMode: ", [&] {
        auto mode = std::make_unique<TResizeMode>();
        mode->Width = width;
        mode->Height = height;
        mode->Suffix = suffix;
        mode->ModeName = modeName;
        mode->Quality = quality;
        mode->SizeIndex = sizeIndex;
        mode->Filter = filter;
        mode->Option1 = option1;
        mode->Option2 = option2;
        mode->Option3 = option3;
        mode->BackColor = backColor;
        FItems.push_back(std::move(mode));
        // Points at the record itself, not at its slot in the vector, so it stays valid while the
        // list grows; it dangles once Clear runs or the list is destroyed.
        return FItems.back().get();
    });
}

void TResizeModes::Clear() {
    CvGuard("ResizeModes.Clear: ", [&] { FItems.clear(); });
}

void SetupFullResizeModes(TResizeModes& m) {
    // List position and SizeIndex are separate numbers: this row is at position 0 with SizeIndex
    // 9, while Thumbs is at position 4 with SizeIndex 0.
    m.AddMode(1280, 960, ".J1280", "1280", 85, 9, kPresetFilter, false, false, true, NoBackColor);
    m.AddMode(1024, 768, ".J1024", "1024", 85, 7, kPresetFilter, false, false, true, NoBackColor);
    m.AddMode(800, 600, ".J800", "800", 85, 5, kPresetFilter, false, false, true, NoBackColor);
    m.AddMode(640, 480, ".JST", "Standard", 85, 3, kPresetFilter, false, false, true, NoBackColor);
    m.AddMode(100, 100, ".JTH", "Thumbs", 95, 0, kPresetFilter, true, true, false, RGBColor(192, 192, 192));
    m.AddMode(100, 100, ".JSM", "Small", 95, 1, kPresetFilter, false, false, false, NoBackColor);
    m.AddMode(180, 180, ".JME", "Medium", 95, 2, kPresetFilter, false, false, false, NoBackColor);
}

void SetupShortResizeModes(TResizeModes& m) {
    // Standard uses quality 75 here, against 85 in the full list.
    m.AddMode(640, 480, ".JST", "Standard", 75, 3, kPresetFilter, false, false, true, NoBackColor);
    m.AddMode(100, 100, ".JTH", "Thumbs", 95, 0, kPresetFilter, true, false, false, RGBColor(85, 85, 85));
    m.AddMode(100, 100, ".JSM", "Small", 95, 1, kPresetFilter, false, false, false, NoBackColor);
    m.AddMode(180, 180, ".JME", "Medium", 95, 2, kPresetFilter, false, false, false, NoBackColor);
}
