// SPDX-License-Identifier: MIT
// Every way of the block byte swap this host has, with and without the kept copy, against a
// word-at-a-time reference: each width, counts that end on and off every block size, and
// ranges that start off any alignment. Built into a program of its own, so that each way is
// called by itself, not only the one the processor picks.
#include "ByteSwap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tarvon::io::detail::CopyBig;
using tarvon::io::detail::CopyBigKeeping;
using tarvon::io::detail::CopyBigVia;
using tarvon::io::detail::SwapWay;

// Big-endian order of host words, byte by byte through the value: no host assumption.
std::vector<unsigned char> Reference(const unsigned char* in, std::size_t count,
                                     std::size_t width) {
    std::vector<unsigned char> out(count * width);
    const unsigned probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    const bool little = first == 1;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < width; ++k) {
            out[i * width + k] = in[i * width + (little ? width - 1 - k : k)];
        }
    }
    return out;
}

// Runs `copy` over every width, count and offset; `copy` returns false for a way the host
// lacks, which skips the rest.
template <typename Copy>
void CheckEveryShape(Copy copy, bool keeping) {
    for (const std::size_t width : {std::size_t{2}, std::size_t{4}, std::size_t{8}}) {
        for (std::size_t count = 0; count <= 70; ++count) {
            for (std::size_t offset = 0; offset < 3; ++offset) {
                SCOPED_TRACE(testing::Message()
                             << "width " << width << " count " << count << " offset " << offset);
                const std::size_t size = count * width;
                std::vector<unsigned char> in(size + offset), out(size + offset + 1, 0xAB),
                    kept(size + offset + 1, 0xCD);
                for (std::size_t i = 0; i < in.size(); ++i) {
                    in[i] = static_cast<unsigned char>(i * 37 + 11);
                }
                const unsigned char* from = in.data() + offset;
                if (!copy(out.data() + offset, keeping ? kept.data() + offset : nullptr, from,
                          count, width)) {
                    GTEST_SKIP() << "this host lacks the way";
                }
                const std::vector<unsigned char> want = Reference(from, count, width);
                ASSERT_EQ(std::vector<unsigned char>(
                              out.begin() + static_cast<std::ptrdiff_t>(offset),
                              out.begin() + static_cast<std::ptrdiff_t>(offset + size)),
                          want);
                ASSERT_EQ(out[offset + size], 0xAB);  // nothing past the end
                if (keeping) {
                    ASSERT_TRUE(std::equal(from, from + size,
                                           kept.begin() + static_cast<std::ptrdiff_t>(offset)));
                    ASSERT_EQ(kept[offset + size], 0xCD);
                } else {
                    ASSERT_EQ(kept[offset], 0xCD);
                }
            }
        }
    }
}

struct Way {
    const char* name;
    SwapWay way;
};
constexpr Way kWays[] = {
    {"Portable", SwapWay::Portable}, {"Sse2", SwapWay::Sse2}, {"Avx2", SwapWay::Avx2}};

void PrintTo(const Way& way, std::ostream* os) { *os << way.name; }

class ByteSwapWay : public testing::TestWithParam<Way> {};

TEST_P(ByteSwapWay, SwapsEveryShape) {
    CheckEveryShape(
        [](unsigned char* out, unsigned char* kept, const unsigned char* in, std::size_t count,
           std::size_t width) { return CopyBigVia(GetParam().way, out, kept, in, count, width); },
        false);
}

TEST_P(ByteSwapWay, SwapsAndKeepsEveryShape) {
    CheckEveryShape(
        [](unsigned char* out, unsigned char* kept, const unsigned char* in, std::size_t count,
           std::size_t width) { return CopyBigVia(GetParam().way, out, kept, in, count, width); },
        true);
}

INSTANTIATE_TEST_SUITE_P(Ways, ByteSwapWay, testing::ValuesIn(kWays),
                         [](const testing::TestParamInfo<Way>& way) {
                             return std::string(way.param.name);
                         });

// The entry points the library calls, whichever way they resolve to here.
TEST(ByteSwap, EntryPointsMatchTheReference) {
    CheckEveryShape(
        [](unsigned char* out, unsigned char*, const unsigned char* in, std::size_t count,
           std::size_t width) {
            CopyBig(out, in, count, width);
            return true;
        },
        false);
    CheckEveryShape(
        [](unsigned char* out, unsigned char* kept, const unsigned char* in, std::size_t count,
           std::size_t width) {
            CopyBigKeeping(out, kept, in, count, width);
            return true;
        },
        true);
}

}  // namespace
