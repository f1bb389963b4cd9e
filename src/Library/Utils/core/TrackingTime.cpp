/*
 * Builds a local day number from one clock reading, adding the zone's offset before dividing into
 * days.
 */
#include "Library/Utils/core/TrackingTime.h"

#include <ctime>

TDateTime NowLocalDateTime() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    const double seconds = double(now.tv_sec + local.tm_gmtoff) + double(now.tv_nsec) / 1e9;
    return UnixDateDelta + seconds / SecsPerDay;
}
