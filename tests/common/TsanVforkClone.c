// Linked into every program of the ThreadSanitizer build (scripts/tsan.sh), nowhere else.
// QProcess starts programs through a vfork-like clone (the child shares the parent's memory until
// it calls exec); clang 14's sanitizer runs its fork hooks in such a child on the parent's own
// state and then fails its check in the parent. This clone takes the place of the sanitizer's
// (a weak one) and makes such a child an ordinary fork, which the sanitizer follows; QProcess
// learns of a failed exec through its pipe either way.
#define _GNU_SOURCE
#include <sched.h>
#include <stdarg.h>
#include <sys/types.h>

int __interceptor_clone(int (*fn)(void*), void* stack, int flags, void* arg, pid_t* parentTid, void* tls,
                        pid_t* childTid);

int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    const int vforkLike = CLONE_VM | CLONE_VFORK;
    if ((flags & vforkLike) == vforkLike) {
        flags &= ~vforkLike;
    }
    return __interceptor_clone(fn, stack, flags, arg, parentTid, tls, childTid);
}
