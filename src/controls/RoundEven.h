#pragma once
// Rounding as the controls' layouts specify it: to the nearest integer, halves to even.
#include <cmath>

inline int RoundEven(double value) {
    return int(std::nearbyint(value));
}
