#pragma once
// Which pictures the screen saver shows and in which order: the whole library or the chosen
// album, sub-album or smart sub-album; never documents or videos; only files of this
// computer's watch folders that are reachable now. Reads the library only.
#include <QString>
#include <QStringList>

#include <functional>
#include <random>

class TScnSaverSettings;

struct TScnSaverPictures {
    // Full file names in show order.
    QStringList Files;
    // Pictures the library load found (before the filter).
    int LibraryCount = 0;
    // Empty when all went well, else what went wrong (every failure inside is swallowed here).
    QString Message;
};

TScnSaverPictures LoadScreenSaverPictures(const TScnSaverSettings& settings);

// Picks the picture that is shown next. Random never repeats a picture (unless it is the
// only one); library order wraps around. An empty list picks nothing.
class TNextPicChooser {
public:
    // bounded(n) gives a number in 0 .. n-1; tests give their own.
    using TRandom = std::function<int(int bound)>;
    TNextPicChooser(bool random, TRandom generator = {});

    // The new index into a list of count files, or -1 when count is 0.
    int Next(int count);
    int CurrentIndex() const { return FCurrent; }

private:
    bool FRandom;
    TRandom FGenerator;
    int FCurrent = -1;
};
