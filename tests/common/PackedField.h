#pragma once
// Unpacked: a field of a packed record (the picture record's TPictData) read out by value. The
// comparison macros of GoogleTest bind their arguments to references, and a reference to a field
// that the record does not align is undefined behaviour (the undefined-behaviour sanitizer stops
// there); a copy is read with the unaligned load the compiler knows the field needs.
//   EXPECT_EQ(Unpacked(pict->Data.width), 640);

template <class T> constexpr T Unpacked(T field) {
    return field;
}
