// SPDX-License-Identifier: MIT
// tvnio decode, run as a program: each type's JSON line, and --offset and --rest.
#include "support/Bytes.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace tvntest;

TEST(Tvnio, ValuesAsJson) {
    Spill(Temp("values.bin"),
          FromHex("7F FF FF FF FF FF FF FF  3F 80 00 00  7F C0 00 00  FF F0 00 00 00 00 00 00"
                  "  00 06 ED A0 BD 41 C0 80  00 0B"));
    const Result r =
        Tvnio("decode --schema 'long float float double utf char' '" + Temp("values.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"offset\":0,\"type\":\"long\",\"value\":\"9223372036854775807\"}\n"
              "{\"offset\":8,\"type\":\"float\",\"value\":1,\"bits\":\"3f800000\"}\n"
              "{\"offset\":12,\"type\":\"float\",\"bits\":\"7fc00000\"}\n"
              "{\"offset\":16,\"type\":\"double\",\"bits\":\"fff0000000000000\"}\n"
              "{\"offset\":24,\"type\":\"utf\",\"value\":\"\xEF\xBF\xBD"
              "A\\u0000\",\"encoded\":\"0006eda0bd41c080\"}\n"
              "{\"offset\":32,\"type\":\"char\",\"value\":\"\\u000b\"}\n");
}

// --offset starts at a byte of the input, whose offsets the lines keep; --rest prints what
// follows the schema's end as raw lines, so that encode gives back the whole input.
TEST(Tvnio, OffsetAndRest) {
    Spill(Temp("file.bin"), FromHex("FF FF 00 01 AA BB"));
    const Result at = Tvnio("decode --schema short --offset 2 --rest '" + Temp("file.bin") + "'");
    EXPECT_EQ(at.status, 0) << at.err;
    EXPECT_EQ(at.out,
              "{\"offset\":2,\"type\":\"short\",\"value\":1}\n"
              "{\"offset\":4,\"type\":\"raw\",\"value\":\"aabb\"}\n");
    const Result view = Tvnio("dump --schema 'x:short' --offset 4 '" + Temp("file.bin") + "'");
    EXPECT_EQ(view.status, 0) << view.err;
    EXPECT_EQ(view.out, "4  aa bb                         x                 -21829\n");
    EXPECT_EQ(Tvnio("decode --schema short --offset 2 '" + Temp("file.bin") + "'").err,
              "tvnio: 2 bytes left over at byte 4\n");

    // A header's schema for a whole file: the rest in raw lines of 64 KiB at most.
    std::string big = FromHex("CA FE");
    for (int i = 0; i < 70000; ++i) big += static_cast<char>(i * 7);
    Spill(Temp("big.bin"), big);
    const Result rest =
        Tvnio("decode --schema 'magic:raw{2} = 0xcafe' --rest '" + Temp("big.bin") + "'");
    ASSERT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(std::count(rest.out.begin(), rest.out.end(), '\n'), 3);
    EXPECT_NE(rest.out.find("{\"offset\":2,\"type\":\"raw\",\"value\":\"00070e15"),
              std::string::npos);
    EXPECT_NE(rest.out.find("{\"offset\":65538,\"type\":\"raw\""), std::string::npos);
    Spill(Temp("big.json"), rest.out);
    const Result whole = Tvnio("encode '" + Temp("big.json") + "' -o '" + Temp("again.bin") + "'");
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_TRUE(Slurp(Temp("again.bin")) == big);
}

}  // namespace
