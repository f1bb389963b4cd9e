/*
 * Each thread keeps its own list of the picture records it has locked through LockBitmap, and a
 * guard consults that list before touching the mutex. A guard locks only when its thread has no
 * entry for the record, and it unlocks only what it locked itself. Guards are not entered in the
 * list, so two guards for one record must not nest on a thread.
 */
#include "Library/Utils/pict/thumbnails/PictBitmapLock.h"

#include "Library/Utils/pict/Pict.h"

#include <algorithm>
#include <vector>

namespace {

// The records whose lock this thread holds through LockBitmap: rarely more than one.
std::vector<const TPict*>& HeldLocks() {
    thread_local std::vector<const TPict*> held;
    return held;
}

} // namespace

TBitmapLockGuard::TBitmapLockGuard(TPict& pict) {
    if (!BitmapLockHeldByThisThread(pict)) {
        FLock = &pict.BitLock();
        FLock->lock();
    }
}

TBitmapLockGuard::~TBitmapLockGuard() {
    if (FLock) {
        FLock->unlock();
    }
}

void NoteBitmapLockTaken(const TPict& pict) {
    HeldLocks().push_back(&pict);
}

bool NoteBitmapLockReleased(const TPict& pict) {
    auto& held = HeldLocks();
    const auto it = std::find(held.rbegin(), held.rend(), &pict);
    if (it == held.rend()) {
        return false;
    }
    // A reverse iterator's base() points one element further on, so stepping once first makes it
    // name the entry found. Only the latest entry goes; those of outer LockBitmap calls stay.
    held.erase(std::next(it).base());
    return true;
}

bool BitmapLockHeldByThisThread(const TPict& pict) {
    const auto& held = HeldLocks();
    return std::find(held.begin(), held.end(), &pict) != held.end();
}
