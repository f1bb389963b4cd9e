#pragma once
// The one way a fuzz target reports a broken invariant: what broke and the input, then abort,
// so that both the replay test and libFuzzer stop on it with the input kept.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline void FuzzCheck(bool condition, const char* what, const uint8_t* data, size_t size) {
    if (condition) {
        return;
    }
    std::fprintf(stderr, "invariant broken: %s\ninput (%zu bytes): %.*s\n", what, size,
                 static_cast<int>(size > 4096 ? 4096 : size), reinterpret_cast<const char*>(data));
    std::abort();
}
