#pragma once
// The picture record's bitmap lock as its own operations take it. A thread that holds the lock
// through TPict::LockBitmap passes straight through: the full-screen viewer calls the record's
// operations while it holds the lock, which the re-entrant lock of the original allowed and a
// plain mutex would turn into a deadlock.
#include <mutex>

class TPict;

class TBitmapLockGuard {
public:
    explicit TBitmapLockGuard(TPict& pict);
    ~TBitmapLockGuard();
    TBitmapLockGuard(const TBitmapLockGuard&) = delete;
    TBitmapLockGuard& operator=(const TBitmapLockGuard&) = delete;

private:
    std::mutex* FLock = nullptr;
};

// Bookkeeping of TPict::LockBitmap and UnlockBitmap on the calling thread.
void NoteBitmapLockTaken(const TPict& pict);
// False when this thread did not take the record's lock through LockBitmap.
bool NoteBitmapLockReleased(const TPict& pict);
bool BitmapLockHeldByThisThread(const TPict& pict);
