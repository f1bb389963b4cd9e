#pragma once
// Work handed to another thread through Qt (a posted call, a thread pool's task), told to
// ThreadSanitizer. Qt hands it over under its own mutex, a futex that the sanitizer does not see
// when Qt is not built with it, so it would report everything the handing thread wrote before as
// raced with the work. In other builds the wrapper only calls the work.
#include <utility>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define AMBRELIS_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define AMBRELIS_THREAD_SANITIZER 1
#endif

#ifdef AMBRELIS_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace handoff {

// One synchronisation point for every hand-off, as Qt's queue is one point for every post.
inline char Key;

// Releases when the work is copied or moved into Qt's keeping: it is the wrapper's last member,
// so the work itself is written before.
struct TRelease {
    TRelease() { Release(); }
    TRelease(const TRelease&) { Release(); }
    TRelease(TRelease&&) noexcept { Release(); }
    TRelease& operator=(const TRelease&) = default;
    TRelease& operator=(TRelease&&) = default;
    static void Release() {
#ifdef AMBRELIS_THREAD_SANITIZER
        __tsan_release(&Key);
#endif
    }
};

template <class F> struct THandedOver {
    F Work;
    TRelease Handed;
    decltype(auto) operator()() {
#ifdef AMBRELIS_THREAD_SANITIZER
        __tsan_acquire(&Key);
#endif
        return Work();
    }
};

} // namespace handoff

// Wraps work that is handed to another thread through Qt: HandedOver([...] { ... }).
template <class F> handoff::THandedOver<F> HandedOver(F work) {
    return {std::move(work), {}};
}
