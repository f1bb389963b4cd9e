#pragma once
// Picture size presets (resized copies for export, mail and thumbnails). The picture module
// builds two preset lists at start-up.
#include <QString>

#include <memory>
#include <vector>

// A colour value of BackColor that stands for "no background".
inline constexpr quint32 NoBackColor = 0x1FFFFFFF;

// Colour as the system writes it: red in the lowest byte.
constexpr quint32 RGBColor(int red, int green, int blue) {
    return quint32(red) | (quint32(green) << 8) | (quint32(blue) << 16);
}

struct TResizeMode {
    int Width = 0;
    int Height = 0;
    int Quality = 0; // JPEG quality
    int SizeIndex = 0;
    int Filter = 0; // resampling filter number
    bool Option1 = false;
    bool Option2 = false;
    bool Option3 = false;
    quint32 BackColor = NoBackColor;
    QString ModeName;
    QString Suffix;
};

class TResizeModes {
public:
    TResizeMode* AddMode(int width, int height, const QString& suffix, const QString& modeName, int quality,
                         int sizeIndex, int filter, bool option1, bool option2, bool option3,
                         quint32 backColor);
    void Clear();
    int Count() const { return int(FItems.size()); }
    TResizeMode* Items(int index) const { return FItems[std::size_t(index)].get(); }

private:
    std::vector<std::unique_ptr<TResizeMode>> FItems;
};

// The two preset lists: the first with the large sizes, the second with "Standard" and the
// thumbnail sizes only.
void SetupFullResizeModes(TResizeModes& modes);
void SetupShortResizeModes(TResizeModes& modes);
