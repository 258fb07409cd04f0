// The byte-level pieces of the stream encoding, shared by the writer and the reader.
//
// All bit work is done on unsigned types; bit patterns move between integer and floating-point
// types with std::memcpy. Nothing here depends on the host's byte order, char signedness or
// integer widths beyond the exact-width types.
#pragma once

#include <tarvon/io/detail/BigEndian.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Keeps rare paths out of line, so that the common path around them stays small.
#if defined(_MSC_VER)
#define TVNIOU_NOINLINE __declspec(noinline)
#else
#define TVNIOU_NOINLINE __attribute__((noinline))
#endif

// libstdc++ cancels a thread by unwinding it with abi::__forced_unwind, which the standard
// streams let through after setting the bad flag; the direct paths do the same.
#if defined(__GLIBCXX__)
#include <cxxabi.h>
#define TVNIOU_FORCED_UNWIND 1
#endif

namespace tarvon::io::detail {

// The same bits under another type of the same size (two's complement for the signed
// exact-width types, IEEE 754 for float and double).
template <typename To, typename From>
inline To BitCast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "BitCast needs types of one size");
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

inline bool HostIsLittleEndian() noexcept {
    const std::uint16_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// The char whose bit pattern is `byte`, whatever char's signedness.
inline char ByteAsChar(unsigned char byte) noexcept {
    char c;
    std::memcpy(&c, &byte, 1);
    return c;
}

// The identifiers' sizes: the bytes that ToBytes gives and the byte constructor takes.
constexpr std::size_t UuidBytes = 16;
constexpr std::size_t UidBytes = 14;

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
        // 1 for 0001-007F; 2 for 0000 and 0080-07FF; 3 from 0800 on.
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

}  // namespace tarvon::io::detail
