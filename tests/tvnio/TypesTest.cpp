// SPDX-License-Identifier: MIT
// The table of value types: each integer row's range is that of its width and sign, and every
// integer type, as the table has it, reads and writes its bounds and refuses the values just
// past them, by both of encode's paths (a flat line, and one that takes the JSON library).
#include "decode/Decoder.h"
#include "encode/Encoder.h"
#include "json/JsonLine.h"
#include "json/JsonText.h"
#include "schema/Schema.h"
#include "schema/Types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

using tvnio::JsonForm;
using tvnio::kTypeRows;
using tvnio::Type;
using tvnio::TypeRow;

TEST(TypeTable, IntegerRangesAreTheirWidthsAndSigns) {
    for (const TypeRow& row : kTypeRows) {
        SCOPED_TRACE(row.name);
        if (row.width != 0) {
            EXPECT_EQ(row.smallest, row.width);
        }
        if (!row.integer) {
            EXPECT_EQ(row.least, 0);
            EXPECT_EQ(row.most, row.type == Type::Bool ? 1 : 0);
            continue;
        }
        const unsigned bits = 8 * row.width;
        ASSERT_TRUE(bits == 8 || bits == 16 || bits == 32 || bits == 64);
        const bool isSigned = row.least < 0;
        const std::uint64_t most = isSigned     ? (std::uint64_t{1} << (bits - 1)) - 1
                                   : bits == 64 ? ~std::uint64_t{0}
                                                : (std::uint64_t{1} << bits) - 1;
        EXPECT_EQ(static_cast<std::uint64_t>(row.most), most);
        EXPECT_EQ(row.least, isSigned ? -row.most - 1 : 0);
        // Readers that hold numbers as doubles keep integers up to 2^53 - 1 exactly.
        EXPECT_EQ(row.json == JsonForm::Long, row.most > (std::int64_t{1} << 53) - 1);
    }
}

std::string Encoded(const std::string& line, std::string* err) {
    std::istringstream in(line + "\n");
    std::ostringstream out, why;
    tvnio::Encode(in, out, why);
    *err = why.str();
    return out.str();
}

// The bytes of `value` at `width`, big-endian, as hex.
std::string HexAt(std::uint64_t value, unsigned width) {
    std::string bytes;
    for (unsigned i = width; i > 0; --i)
        bytes += static_cast<char>(static_cast<unsigned char>(value >> (8 * (i - 1))));
    return tvnio::HexOf(bytes.data(), bytes.size());
}

TEST(TypeTable, IntegersTakeTheirBoundsAndNoMore) {
    for (const TypeRow& row : kTypeRows) {
        if (!row.integer) continue;
        const std::string type = row.name;
        const bool isSigned = row.least < 0;
        const auto most = static_cast<std::uint64_t>(row.most);
        const std::uint64_t leastMagnitude =
            std::uint64_t{0} - static_cast<std::uint64_t>(row.least);
        const struct {
            std::string text;
            std::uint64_t bits;  // the bit pattern of a value that fits
            bool fits;
        } values[] = {
            {std::to_string(row.least), static_cast<std::uint64_t>(row.least), true},
            {std::to_string(row.most), most, true},
            {std::to_string(most + 1), 0, false},
            // As a string: a JSON number below a long's least is a double's to the JSON library.
            {"\"-" + std::to_string(isSigned ? leastMagnitude + 1 : 1) + "\"", 0, false},
        };
        for (const auto& v : values) {
            for (const char* end : {"}", "} "}) {  // the flat line's path, then the library's
                const std::string line = "{\"type\":\"" + type + "\",\"value\":" + v.text + end;
                SCOPED_TRACE(line);
                std::string err;
                const std::string bytes = Encoded(line, &err);
                if (!v.fits) {
                    EXPECT_EQ(err, "tvnio: line 1: the value of " + tvnio::A(type) +
                                       " is out of range\n");
                    continue;
                }
                ASSERT_EQ(err, "");
                EXPECT_EQ(tvnio::HexOf(bytes.data(), bytes.size()), HexAt(v.bits, row.width));
                std::ostringstream lines, why;
                EXPECT_EQ(tvnio::Decode(tvnio::ParseSchema(type), bytes, lines, why), 0);
                const char* quote = row.json == JsonForm::Long ? "\"" : "";
                EXPECT_EQ(lines.str(), "{\"offset\":0,\"type\":\"" + type +
                                           "\",\"value\":" + quote + v.text + quote + "}\n");
            }
        }
    }
}

}  // namespace
