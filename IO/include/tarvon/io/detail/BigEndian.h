// SPDX-License-Identifier: MIT
// Big-endian loads and stores of 16, 32 and 64 bits: the byte order of every number in the
// format. Part of the streams' inline fast path, so a public header; not an interface of its
// own.
//
// Where the compiler says which byte order the host has, a value moves as one machine word,
// byte-swapped on a little-endian host: the compiler does not always see that the byte-by-byte
// form below is a swap (a constant high byte, say, keeps it from merging the stores), and a
// value stored byte by byte and loaded as a word stalls the processor. The byte-by-byte form,
// unsigned shifts only, is the same on every host and serves where the order is not known.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define TVNIOU_WORDS_SWAPPED 1
#elif defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && \
    __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define TVNIOU_WORDS_AS_THEY_ARE 1
#endif

namespace tarvon::io::detail {

#if defined(TVNIOU_WORDS_SWAPPED) || defined(TVNIOU_WORDS_AS_THEY_ARE)

// A word whose bytes in memory are big-endian: swapped on a little-endian host.
template <typename Word>
inline Word BigWord(Word v) noexcept {
#if defined(TVNIOU_WORDS_SWAPPED)
    if constexpr (sizeof(Word) == 2) {
        return __builtin_bswap16(v);
    } else if constexpr (sizeof(Word) == 4) {
        return __builtin_bswap32(v);
    } else {
        return __builtin_bswap64(v);
    }
#else
    return v;
#endif
}

template <typename Word>
inline void StoreBig(unsigned char* out, Word v) noexcept {
    v = BigWord(v);
    std::memcpy(out, &v, sizeof v);
}
template <typename Word>
inline Word LoadBig(const unsigned char* in) noexcept {
    Word v;
    std::memcpy(&v, in, sizeof v);
    return BigWord(v);
}

inline void StoreBig16(unsigned char* out, std::uint16_t v) noexcept { StoreBig(out, v); }
inline void StoreBig32(unsigned char* out, std::uint32_t v) noexcept { StoreBig(out, v); }
inline void StoreBig64(unsigned char* out, std::uint64_t v) noexcept { StoreBig(out, v); }
inline std::uint16_t LoadBig16(const unsigned char* in) noexcept {
    return LoadBig<std::uint16_t>(in);
}
inline std::uint32_t LoadBig32(const unsigned char* in) noexcept {
    return LoadBig<std::uint32_t>(in);
}
inline std::uint64_t LoadBig64(const unsigned char* in) noexcept {
    return LoadBig<std::uint64_t>(in);
}

#else

inline void StoreBig16(unsigned char* out, std::uint16_t v) noexcept {
    out[0] = static_cast<unsigned char>(v >> 8);
    out[1] = static_cast<unsigned char>(v);
}
inline void StoreBig32(unsigned char* out, std::uint32_t v) noexcept {
    out[0] = static_cast<unsigned char>(v >> 24);
    out[1] = static_cast<unsigned char>(v >> 16);
    out[2] = static_cast<unsigned char>(v >> 8);
    out[3] = static_cast<unsigned char>(v);
}
inline void StoreBig64(unsigned char* out, std::uint64_t v) noexcept {
    StoreBig32(out, static_cast<std::uint32_t>(v >> 32));
    StoreBig32(out + 4, static_cast<std::uint32_t>(v));
}
inline std::uint16_t LoadBig16(const unsigned char* in) noexcept {
    return static_cast<std::uint16_t>((unsigned{in[0]} << 8) | unsigned{in[1]});
}
inline std::uint32_t LoadBig32(const unsigned char* in) noexcept {
    return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) |
           (std::uint32_t{in[2]} << 8) | std::uint32_t{in[3]};
}
inline std::uint64_t LoadBig64(const unsigned char* in) noexcept {
    return (std::uint64_t{LoadBig32(in)} << 32) | LoadBig32(in + 4);
}

#endif

}  // namespace tarvon::io::detail
