#pragma once
// The slide show's error rule: a routine's failure travels up as its prefix plus the inner
// message, as a plain standard exception (the player links none of the model's exception
// machinery).
#include <QString>

#include <stdexcept>
#include <utility>

inline QString ShowErrorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

template <class F> decltype(auto) ShowGuard(const char* prefix, F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        throw std::runtime_error(prefix + std::string(e.what()));
    }
}
