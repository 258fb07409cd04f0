// SPDX-License-Identifier: MIT
// Arrays of 16-, 32- and 64-bit words between host order and big-endian order, a block at a
// time: the bulk array writes and reads. The same operation serves both directions.
//
// g++ 12 does not vectorise a loop of 32- or 64-bit byte swaps for plain x86-64 (there is no
// byte shuffle before SSSE3), and a scalar swap, a word a cycle, kept 1 KiB arrays of ints well
// below memcpy. SSE2, which every x86-64 and the i686 and Windows x86 builds here have, swaps
// 16 bytes in five instructions: the bytes of each 16-bit lane by shifts, then the lanes of
// each word by two shuffles. No load-time dispatch is needed for it, so nothing runs before
// the sanitizers' runtimes are up. A big-endian host copies; any other host, and the words
// after the last whole block, take the portable loop below.
#pragma once

#include <tarvon/io/detail/BigEndian.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(TVNIOU_WORDS_SWAPPED) && defined(__SSE2__)
#include <emmintrin.h>
#define TVNIOU_SWAP_SSE2 1
#endif

namespace tarvon::io::detail {

// The portable loop: one word at a time through the single-value load and store.
template <std::size_t Width>
void CopyBigPortable(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i, in += Width, out += Width) {
        if constexpr (Width == 2) {
            std::uint16_t v;
            std::memcpy(&v, in, 2);
            StoreBig16(out, v);
        } else if constexpr (Width == 4) {
            std::uint32_t v;
            std::memcpy(&v, in, 4);
            StoreBig32(out, v);
        } else {
            std::uint64_t v;
            std::memcpy(&v, in, 8);
            StoreBig64(out, v);
        }
    }
}

#if defined(TVNIOU_SWAP_SSE2)
template <std::size_t Width>
inline __m128i SwapLanes(__m128i x) noexcept {
    x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    if constexpr (Width == 4) {  // the two 16-bit halves of each word change places
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
    } else if constexpr (Width == 8) {  // the four 16-bit quarters of each word reverse
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0x1B), 0x1B);
    }
    return x;
}
#endif

// `count` words of `Width` bytes from `in` (host order) to `out` (big-endian), or back.
// The two ranges must not overlap.
template <std::size_t Width>
void CopyBig(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
#if defined(TVNIOU_WORDS_AS_THEY_ARE)
    std::memcpy(out, in, count * Width);
#else
#if defined(TVNIOU_SWAP_SSE2)
    constexpr std::size_t PerBlock = 16 / Width;
    for (; count >= PerBlock; count -= PerBlock, in += 16, out += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), SwapLanes<Width>(x));
    }
#endif
    CopyBigPortable<Width>(out, in, count);
#endif
}

inline void CopyBig(unsigned char* out, const unsigned char* in, std::size_t count,
                    std::size_t width) noexcept {
    switch (width) {
        case 2:
            CopyBig<2>(out, in, count);
            break;
        case 4:
            CopyBig<4>(out, in, count);
            break;
        default:
            CopyBig<8>(out, in, count);
            break;
    }
}

}  // namespace tarvon::io::detail
