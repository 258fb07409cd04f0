// SPDX-License-Identifier: MIT
// The bulk arrays' block byte swap against a word-by-word reference, built into programs of
// their own three times (tests/cmake/PieceTests.cmake): as the library builds it (AVX2 where
// the processor has it), with the SSE2 blocks alone, and with the portable loop alone, so that
// every path runs on every host that has it.
#include "ByteSwap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The suite's name says which form this program holds (ByteSwapPicked, ByteSwapSse2,
// ByteSwapPortable).
#if !defined(TVNIOU_SWAP_SUITE)
#error "built by tests/cmake/PieceTests.cmake, which names the form"
#endif

namespace {

// The big-endian bytes of `count` words of `width` bytes in host order, by shifts.
std::vector<unsigned char> Reference(const unsigned char* in, std::size_t count,
                                     std::size_t width) {
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i < count; ++i, in += width) {
        std::uint64_t word = 0;
        if (width == 2) {
            std::uint16_t v;
            std::memcpy(&v, in, 2);
            word = v;
        } else if (width == 4) {
            std::uint32_t v;
            std::memcpy(&v, in, 4);
            word = v;
        } else {
            std::memcpy(&word, in, 8);
        }
        for (std::size_t b = width; b-- > 0;) {
            out.push_back(static_cast<unsigned char>((word >> (8 * b)) & 0xFFU));
        }
    }
    return out;
}

// Counts around every block size (16 bytes for SSE2, 64 for AVX2) and its tail, from and to
// unaligned addresses, with guard bytes after the output.
TEST(TVNIOU_SWAP_SUITE, EveryWidthAndCountIsTheWordByWordSwap) {
    for (const std::size_t width : {std::size_t{2}, std::size_t{4}, std::size_t{8}}) {
        for (std::size_t count = 0; count <= 80; ++count) {
            SCOPED_TRACE("width " + std::to_string(width) + ", count " + std::to_string(count));
            std::vector<unsigned char> in(count * width + 1);
            for (std::size_t i = 0; i < in.size(); ++i) {
                in[i] = static_cast<unsigned char>(i * 37 + width);
            }
            std::vector<unsigned char> out(count * width + 1 + 8, 0xEE);
            tarvon::io::detail::CopyBig(out.data() + 1, in.data() + 1, count, width);
            const std::vector<unsigned char> want = Reference(in.data() + 1, count, width);
            ASSERT_EQ(std::vector<unsigned char>(out.data() + 1, out.data() + 1 + count * width),
                      want);
            EXPECT_EQ(out[0], 0xEE);
            for (std::size_t i = 1 + count * width; i < out.size(); ++i) {
                ASSERT_EQ(out[i], 0xEE) << "written past the words, at " << i;
            }
        }
    }
}

}  // namespace
