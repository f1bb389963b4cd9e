#pragma once
// The size of a pool of background picture work (decoding, converting, thumbnails) that runs
// while the user works in the window: half the cores, at least one. A pool of all cores but one
// left the window's thread waiting for a core as soon as anything else ran on the computer.
#include <QThread>

#include <algorithm>

inline int BackgroundThreadCount() {
    return std::max(1, QThread::idealThreadCount() / 2);
}
