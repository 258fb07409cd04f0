// Decoding the modified UTF-8 of an encoded string, byte by byte.
#pragma once

#include <tarvon/io/UTFDataFormatException.h>

#include <cstddef>

namespace tarvon::io::detail {

inline bool IsContinuation(unsigned byte) noexcept { return (byte & 0xC0U) == 0x80U; }

// Decodes the n bytes of an encoded string: `take()` gives the next byte (0..255) and is never
// called more than n times; `emit(unit)` receives each unit in order. Overlong forms are
// accepted and surrogates pass through. Throws CUTFDataFormatException on a lead byte 80-BF or
// F0-FF, on a continuation byte that is not 10xxxxxx (both of a three-byte form are taken
// before either is tested), and on a form that would end beyond byte n (before any of its
// continuation bytes is taken).
template <typename Take, typename Emit>
void DecodeModifiedUtf8(std::size_t n, Take take, Emit emit) {
    std::size_t taken = 0;
    while (taken < n) {
        const unsigned c = take();
        if (c < 0x80) {  // 0xxxxxxx: a unit by itself
            taken += 1;
            emit(static_cast<char16_t>(c));
        } else if ((c >> 5) == 0x6) {  // 110xxxxx: a pair
            taken += 2;
            if (taken > n) {
                throw CUTFDataFormatException();
            }
            const unsigned c2 = take();
            if (!IsContinuation(c2)) {
                throw CUTFDataFormatException();
            }
            emit(static_cast<char16_t>(((c & 0x1FU) << 6) | (c2 & 0x3FU)));
        } else if ((c >> 4) == 0xE) {  // 1110xxxx: a triple
            taken += 3;
            if (taken > n) {
                throw CUTFDataFormatException();
            }
            const unsigned c2 = take();
            const unsigned c3 = take();  // both are taken before either is tested
            if (!IsContinuation(c2) || !IsContinuation(c3)) {
                throw CUTFDataFormatException();
            }
            emit(static_cast<char16_t>(((c & 0x0FU) << 12) | ((c2 & 0x3FU) << 6) | (c3 & 0x3FU)));
        } else {  // 10xxxxxx is no lead byte, and there are no four-byte forms
            throw CUTFDataFormatException();
        }
    }
}

}  // namespace tarvon::io::detail
