// SPDX-License-Identifier: MIT
// Modified UTF-8, the form of an encoded string's bytes: the encoder, in blocks, and the
// decoder, byte by byte. (Standard UTF-8, for the UTF-8 text operations, is Utf8.h.)
#pragma once

#include <tarvon/io/UTFDataFormatException.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvon::io::detail {

// Modified UTF-8: the bytes that one 16-bit unit takes. A zero unit takes two (C0 80), so that
// no encoded string holds a 00 byte; the zero-terminated writers never reach a zero unit.
constexpr std::size_t MaxUnitBytes = 3;
constexpr std::size_t MaxEncodedBytes = 65535;

// The modified UTF-8 size of `count` units (at most 65 535 of them, so the sum fits 32 bits),
// without branches so that it vectorises.
inline std::size_t EncodedSize(const char16_t* units, std::size_t count) noexcept {
    std::uint32_t size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t c = units[i];
        // 1 for 0001-007F; 2 for 0000 and 0080-07FF; 3 from 0800 on. c - 1 wraps around to
        // the largest unsigned value for U+0000, so one comparison counts it with the two-byte
        // units (it is written C0 80) and leaves 0001-007F alone.
        size += 1U + static_cast<std::uint32_t>(c - 1U >= 0x7FU) +
                static_cast<std::uint32_t>(c >= 0x800U);
    }
    return size;
}

// Writes the modified UTF-8 form of `unit` to `out` (room for MaxUnitBytes) and returns its size.
inline std::size_t EncodeUnit(char16_t unit, unsigned char* out) noexcept {
    const unsigned c = unit;
    if (c >= 0x0001 && c <= 0x007F) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c <= 0x07FF) {
        out[0] = static_cast<unsigned char>(0xC0U | ((c >> 6) & 0x1FU));
        out[1] = static_cast<unsigned char>(0x80U | (c & 0x3FU));
        return 2;
    }
    out[0] = static_cast<unsigned char>(0xE0U | ((c >> 12) & 0x0FU));
    out[1] = static_cast<unsigned char>(0x80U | ((c >> 6) & 0x3FU));
    out[2] = static_cast<unsigned char>(0x80U | (c & 0x3FU));
    return 3;
}

// Writes the modified UTF-8 form of `count` units to `out` (room for EncodedSize of them) and
// returns the end of what it wrote.
inline unsigned char* EncodeUnits(const char16_t* units, std::size_t count,
                                  unsigned char* out) noexcept {
    constexpr std::size_t Block = 16;
    std::size_t i = 0;
    while (i < count) {
        // Whole blocks of ASCII: a test and a copy that the compiler can do in vector registers.
        while (i + Block <= count) {
            unsigned other = 0;
            for (std::size_t k = 0; k < Block; ++k) {
                other |= static_cast<unsigned>(static_cast<unsigned>(units[i + k]) - 1U >= 0x7FU);
            }
            if (other != 0) {
                break;
            }
            for (std::size_t k = 0; k < Block; ++k) {
                out[k] = static_cast<unsigned char>(units[i + k]);
            }
            out += Block;
            i += Block;
        }
        // Then a block's worth unit by unit before looking for ASCII blocks again, so that
        // mixed text pays for a failed block test only once every Block units.
        const std::size_t stop = count - i < Block ? count : i + Block;
        for (; i < stop; ++i) {
            out += EncodeUnit(units[i], out);
        }
    }
    return out;
}

// Texts of at most this many units cannot encode beyond MaxEncodedBytes: they are written in
// one pass, straight into room for their largest encoding, and the count goes in last.
constexpr std::size_t OnePassUnits = MaxEncodedBytes / MaxUnitBytes;

// Writes the encoded string of `count` units (at most OnePassUnits) to `out`, which has room
// for 2 + MaxUnitBytes * count bytes: the byte count, then the bytes. Returns the bytes
// written, count included.
inline std::size_t EncodeStringOnePass(const char16_t* units, std::size_t count,
                                       unsigned char* out) noexcept {
    const auto size = static_cast<std::size_t>(EncodeUnits(units, count, out + 2) - (out + 2));
    out[0] = static_cast<unsigned char>(size >> 8);
    out[1] = static_cast<unsigned char>(size & 0xFFU);
    return 2 + size;
}

inline bool IsContinuation(unsigned byte) noexcept { return (byte & 0xC0U) == 0x80U; }

// Decodes the n bytes of an encoded string: `take()` gives the next byte (0..255) and is never
// called more than n times; `emit(unit)` receives each unit in order. Overlong forms are
// accepted and surrogates pass through. Throws CUTFDataFormatException on a lead byte 80-BF or
// F0-FF, on a continuation byte that is not 10xxxxxx (both of a three-byte form are taken
// before either is tested), and on a form that would end beyond byte n (before any of its
// continuation bytes is taken).
//
// `run(most)`, where the bytes are at hand in memory, takes and emits the bytes 00-7F that
// follow, up to `most` of them, whole blocks at a time, and returns how many; byte by byte it
// returns 0 (NoRuns). It is tried after each byte 00-7F only, so that text without ASCII pays
// nothing for it and mixed text one block test a byte 00-7F.
template <typename Take, typename Emit, typename Run>
void DecodeModifiedUtf8(std::size_t n, Take take, Emit emit, Run run) {
    std::size_t taken = 0;
    while (taken < n) {
        const unsigned c = take();
        if (c < 0x80) {  // 0xxxxxxx: a unit by itself
            taken += 1;
            emit(static_cast<char16_t>(c));
            taken += run(n - taken);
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

// The run of a byte-by-byte decoder: none.
struct NoRuns {
    std::size_t operator()(std::size_t) const noexcept { return 0; }
};

template <typename Take, typename Emit>
void DecodeModifiedUtf8(std::size_t n, Take take, Emit emit) {
    DecodeModifiedUtf8(n, take, emit, NoRuns());
}

// Two lambdas as one callable: a decoder's emit(unit) and emit(bytes, length) for a run.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// The length of the whole blocks of eight bytes 00-7F at `bytes`, at most `most` bytes. (The
// eight are or-ed as bytes: the same test as one 64-bit word, which the compilers merge into
// one; the word form, loaded with memcpy, came out wrong from i686-w64-mingw32-g++ 12 inside the
// decoder, taking C2 80 ... for ASCII.)
inline std::size_t AsciiBlocks(const unsigned char* bytes, std::size_t most) noexcept {
    constexpr std::size_t Block = 8;
    std::size_t k = 0;
    if (most < Block || bytes[0] >= 0x80U) {  // mixed text: one test, and on
        return 0;
    }
    for (; k + Block <= most; k += Block) {
        unsigned any = 0;
        for (std::size_t i = 0; i < Block; ++i) {
            any |= bytes[k + i];
        }
        if ((any & 0x80U) != 0) {
            break;
        }
    }
    return k;
}

}  // namespace tarvon::io::detail
