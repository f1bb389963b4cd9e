/*
 * Hands every caller one lazily built static list, whose clearing destroys the owned objects.
 */
#include "Library/Utils/core/LibTimer.h"

#include "Library/Utils/core/errors/CvException.h"

std::vector<TLibTimerEntry>& LibTimerList() {
    static std::vector<TLibTimerEntry> list;
    return list;
}

void LibTimerFinalize() {
    PlainGuard("Error with LibTimer.Finalization: ", [] { LibTimerList().clear(); });
}
