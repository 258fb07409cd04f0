// SPDX-License-Identifier: MIT
// What this target is, printed into the test log, and the one platform limit it has.
#include "support/Values.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iostream>
#include <sstream>

namespace {

using namespace tvntest;

TEST(Platform, Describe) {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    const bool little = first == 1;
    const bool signedChar = CHAR_MIN < 0;
    std::ostringstream line;
    line << "platform: " << (little ? "little-endian" : "big-endian") << ", char "
         << (signedChar ? "signed" : "unsigned") << ", long " << sizeof(long) * CHAR_BIT
         << " bits, pointers " << sizeof(void*) * CHAR_BIT << " bits, float returned "
         << (kReturnQuietensNaN ? "in x87 (quietens signalling NaNs)" : "exactly");
    std::cout << line.str() << std::endl;
    RecordProperty("platform", line.str());
}

// The bytes on the stream are exact everywhere; only a value returned in an x87 register
// can lose its signalling bit, and then exactly that bit.
TEST(Platform, SignallingNaNsKeepTheirBytesAndAtMostLoseTheSignal) {
    std::stringstream stream;
    tarvon::io::CDataOutputStream out(stream);
    const Value f = BitsFloat(0x7F800001U);
    const Value d = BitsDouble(0x7FF0000000000001ULL);
    out.WriteFloat(std::get<float>(f));
    out.WriteDouble(std::get<double>(d));
    EXPECT_EQ(Hex(stream.str()), "7F 80 00 01 7F F0 00 00 00 00 00 01");

    tarvon::io::CDataInputStream in(stream);
    const float gotFloat = in.ReadFloat();
    const double gotDouble = in.ReadDouble();
    std::uint32_t floatBits;
    std::uint64_t doubleBits;
    std::memcpy(&floatBits, &gotFloat, 4);
    std::memcpy(&doubleBits, &gotDouble, 8);
    if (kReturnQuietensNaN) {
        // Whether the value passes through an x87 register is the compiler's choice (the reads
        // are inline, so often it does not): exact, or with exactly the quiet bit set.
        EXPECT_TRUE(floatBits == 0x7F800001U || floatBits == 0x7FC00001U) << floatBits;
        EXPECT_TRUE(doubleBits == 0x7FF0000000000001ULL || doubleBits == 0x7FF8000000000001ULL)
            << doubleBits;
    } else {
        EXPECT_EQ(floatBits, 0x7F800001U);
        EXPECT_EQ(doubleBits, 0x7FF0000000000001ULL);
    }
}

}  // namespace
