#pragma once
// The enumerations the album tree stores by name: value to name and back over one name table.
// A name that is no value gives the caller's not-found value (names compare without case).
#include <QLatin1String>
#include <QString>

#include <array>
#include <cstddef>

template <class E, std::size_t N> QString EnumValueName(const std::array<const char*, N>& names, E value) {
    const auto i = std::size_t(value);
    return i < N ? QString::fromLatin1(names[i]) : QString();
}

template <class E, std::size_t N>
E EnumValueOf(const std::array<const char*, N>& names, const QString& name, E notFound) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) {
            return E(i);
        }
    }
    return notFound;
}
