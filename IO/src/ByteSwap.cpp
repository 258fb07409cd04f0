// SPDX-License-Identifier: MIT
// The block byte swap of the bulk arrays, in the widest form each host has.
//
// g++ 12 does not vectorise a loop of 32- or 64-bit byte swaps for plain x86-64 (there is no
// byte shuffle before SSSE3).
// - x86 (every x86-64, and the i686 and Windows x86 builds here, which have SSE2): SSE2 swaps
//   16 bytes in five instructions, the bytes of each 16-bit lane by shifts, then the lanes of
//   each word by two shuffles. That kept 1 KiB arrays of ints and doubles at 0.34x and 0.38x of
//   memcpy (whose 32-byte moves go twice as far a store).
// - So where the platform resolves functions at load time (ELF, by ifunc: Linux x86-64 and
//   i686), an AVX2 version, 32-byte byte shuffles two at a time, is chosen when the processor
//   has AVX2: 1.05x and 0.95x of memcpy. The choice is made by the compiler's own resolver from
//   the processor's identification while the library is loaded, and calls nothing that the
//   sanitizers instrument (the asan and tsan presets run the bulk tests through it). Windows
//   keeps SSE2.
// - A big-endian host copies. Any other host, and the words after the last whole block
//   everywhere, take the portable loop, one word at a time through the single-value store.
#include "ByteSwap.h"

#include <tarvon/io/detail/BigEndian.h>

#include <cstdint>
#include <cstring>

#if defined(TVNIOU_WORDS_SWAPPED) && defined(__SSE2__)
#include <emmintrin.h>
#define TVNIOU_SWAP_SSE2 1
#if defined(__ELF__) && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TVNIOU_SWAP_AVX2 1
#endif
#endif

// Tests compile this file once more into programs of their own with one of these, so that
// each path runs on every host that has it, whatever the processor picks: TVNIOU_SWAP_NO_AVX2
// leaves the SSE2 blocks, TVNIOU_SWAP_PORTABLE the loop alone.
#if defined(TVNIOU_SWAP_NO_AVX2) || defined(TVNIOU_SWAP_PORTABLE)
#undef TVNIOU_SWAP_AVX2
#endif
#if defined(TVNIOU_SWAP_PORTABLE)
#undef TVNIOU_SWAP_SSE2
#endif

namespace tarvon::io::detail {

namespace {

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
__m128i SwapLanes(__m128i x) noexcept {
    x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    if constexpr (Width == 4) {  // the two 16-bit halves of each word change places
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
    } else if constexpr (Width == 8) {  // the four 16-bit quarters of each word reverse
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0x1B), 0x1B);
    }
    return x;
}

// Whole 16-byte blocks; returns how many words it did.
template <std::size_t Width>
std::size_t CopyBigSse2(unsigned char* out, const unsigned char* in, std::size_t count) noexcept {
    const std::size_t blocks = count * Width / 16;
    for (std::size_t b = 0; b < blocks; ++b) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * b), SwapLanes<Width>(x));
    }
    return blocks * 16 / Width;
}

std::size_t CopyBigSse2Blocks(unsigned char* out, const unsigned char* in, std::size_t count,
                              std::size_t width) noexcept {
    return width == 2   ? CopyBigSse2<2>(out, in, count)
           : width == 4 ? CopyBigSse2<4>(out, in, count)
                        : CopyBigSse2<8>(out, in, count);
}
#endif

#if defined(TVNIOU_SWAP_AVX2)

__attribute__((target("avx2"))) std::size_t CopyBigAvx2(unsigned char* out, const unsigned char* in,
                                                        std::size_t count,
                                                        std::size_t width) noexcept {
    // Byte k of each word comes from byte width - 1 - k (the shuffle works within 16-byte
    // lanes, which hold whole words).
    alignas(32) static constexpr unsigned char kOrders[3][32] = {
        {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,
         1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14},
        {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,
         3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12},
        {7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
         7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8},
    };
    const unsigned char* order = kOrders[width == 2 ? 0 : width == 4 ? 1 : 2];
    const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(order));
    const std::size_t bytes = count * width / 64 * 64;
    for (std::size_t i = 0; i < bytes; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_shuffle_epi8(a, mask));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32), _mm256_shuffle_epi8(b, mask));
    }
    const std::size_t done = bytes / width;
    return done + CopyBigSse2Blocks(out + bytes, in + bytes, count - done, width);
}

using BlocksFunction = std::size_t (*)(unsigned char*, const unsigned char*, std::size_t,
                                       std::size_t) noexcept;
#endif

}  // namespace

#if defined(TVNIOU_SWAP_AVX2)
extern "C" {
// Picks the version for this processor, once, while the library is loaded. The dynamic loader
// runs it before the sanitizers' runtimes are ready, so nothing in it may be instrumented (an
// instrumented resolver, such as the one the compiler makes for target clones, crashed every
// program under ThreadSanitizer).
__attribute__((no_sanitize("address", "thread", "undefined"))) BlocksFunction
tvniou_pick_copy_big_blocks() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &CopyBigAvx2 : &CopyBigSse2Blocks;
}
}

// Whole 16-byte blocks, the widest way the processor has; returns how many words it did.
std::size_t CopyBigBlocks(unsigned char* out, const unsigned char* in, std::size_t count,
                          std::size_t width) noexcept
    __attribute__((ifunc("tvniou_pick_copy_big_blocks")));
#endif

void CopyBig(unsigned char* out, const unsigned char* in, std::size_t count,
             std::size_t width) noexcept {
#if defined(TVNIOU_WORDS_AS_THEY_ARE)
    std::memcpy(out, in, count * width);
#else
    std::size_t done = 0;
#if defined(TVNIOU_SWAP_AVX2)
    done = CopyBigBlocks(out, in, count, width);
#elif defined(TVNIOU_SWAP_SSE2)
    done = CopyBigSse2Blocks(out, in, count, width);
#endif
    out += done * width;
    in += done * width;
    count -= done;
    if (width == 2) {
        CopyBigPortable<2>(out, in, count);
    } else if (width == 4) {
        CopyBigPortable<4>(out, in, count);
    } else {
        CopyBigPortable<8>(out, in, count);
    }
#endif
}

}  // namespace tarvon::io::detail
