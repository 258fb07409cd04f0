// SPDX-License-Identifier: MIT
// The portable form of the big-endian loads and stores, which every compiler here skips for
// the machine-word form: built with the compiler's byte order hidden (-U__BYTE_ORDER__), in a
// program that links no library, so that its inline functions are the only ones of their name.
#include <tarvon/io/detail/BigEndian.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#if defined(TVNIOU_WORDS_SWAPPED) || defined(TVNIOU_WORDS_AS_THEY_ARE)
#error "the byte order is known here: the portable form would not be the one built"
#endif

namespace {

using namespace tarvon::io::detail;

struct Row {
    std::uint64_t value;
    unsigned size;
    unsigned char bytes[8];
};

// Every byte of a row differs, so that a byte out of place or a wrong shift shows.
constexpr Row kRows[] = {
    {0x0102, 2, {0x01, 0x02}},
    {0xFF80, 2, {0xFF, 0x80}},
    {0x01020304, 4, {0x01, 0x02, 0x03, 0x04}},
    {0x80FF7F01, 4, {0x80, 0xFF, 0x7F, 0x01}},
    {0x0102030405060708ULL, 8, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
    {0xF0E1D2C3B4A59687ULL, 8, {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87}},
};

TEST(BigEndianFallback, StoresAndLoadsEveryRow) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.value);
        unsigned char out[8] = {};
        std::uint64_t back = 0;
        if (row.size == 2) {
            StoreBig16(out, static_cast<std::uint16_t>(row.value));
            back = LoadBig16(row.bytes);
        } else if (row.size == 4) {
            StoreBig32(out, static_cast<std::uint32_t>(row.value));
            back = LoadBig32(row.bytes);
        } else {
            StoreBig64(out, row.value);
            back = LoadBig64(row.bytes);
        }
        EXPECT_EQ(std::memcmp(out, row.bytes, row.size), 0);
        EXPECT_EQ(back, row.value);
    }
}

}  // namespace
