#pragma once
// What a QuickTime or MPEG-4 file says of its movie as a whole, read from its atoms: the movie
// header (time scale, preferred rate and volume, poster time) and the movie's user data items.
// FFmpeg's demuxer hands out neither the poster time nor arbitrary user data items.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct MovieUserDataItem {
    uint32_t Type = 0;
    QByteArray Data;
};

struct MovieAtoms {
    bool HasHeader = false;
    uint32_t TimeScale = 0;
    uint64_t Duration = 0;
    int32_t PreferredRate = 0x00010000; // 16.16 fixed point
    int16_t PreferredVolume = 0x0100;   // 8.8 fixed point
    uint32_t PosterTime = 0;            // in TimeScale units
    std::vector<MovieUserDataItem> UserData;
};

// Reads the atoms of the file; a file that is not a movie file, or whose atoms are damaged,
// gives what could be read (nothing for a file that is not one). Reads at most a few hundred
// kilobytes whatever the file claims.
MovieAtoms ReadMovieAtoms(const QString& path);
