// SPDX-License-Identifier: MIT
// LongMembers against WriteLine: a line whose strings are past the piece size (made small here)
// gives the same bytes, or the same message, as the line read whole, whichever member is long
// and whatever its type.
#include "encode/Encoder.h"
#include "encode/LongMembers.h"
#include "json/PullParser.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t kPiece = 64;  // past every valid short form the lines below use

struct Outcome {
    std::string bytes, error;
};

Outcome Whole(const std::string& line) {
    std::istringstream in(line + "\n");
    std::ostringstream out, err;
    tvnio::Encode(in, out, err);
    std::string error = err.str();
    const std::string prefix = "tvnio: line 1: ";
    if (error.rfind(prefix, 0) == 0)
        error = error.substr(prefix.size(), error.size() - prefix.size() - 1);
    return {error.empty() ? out.str() : std::string(), error};
}

Outcome Pieced(const std::string& line, std::size_t piece = kPiece) {
    std::ostringstream out;
    tarvon::io::CDataOutputStream data(out);
    try {
        tvnio::LongMembers members(
            [&line] { return std::make_unique<tvnio::PullParser>(nullptr, line, 1); }, piece);
        EXPECT_TRUE(members.AnyLong()) << line.substr(0, 60);
        members.Write(data);
        return {out.str(), ""};
    } catch (const tvnio::LineError& e) {
        return {"", e.what()};
    } catch (const tarvon::io::CUTFDataFormatException&) {
        return {"", "the string's encoded form exceeds 65535 bytes"};
    }
}

TEST(LongMembers, GiveWhatTheWholeLineGives) {
    const std::string z(100, '0'), a(100, 'a'), hex(100, 'c');
    std::string pair;  // the units of `a` and U+1F600
    for (std::size_t i = 0; i < a.size(); ++i) pair += "0061";
    const std::string edge = pair + "dbff0061dfff";
    pair += "d83dde00";
    const std::string units = "0041" + std::string(96, 'f') + "d800";  // 25 units, a lone one last
    const std::string lines[] = {
        // Integers: a text of the same integer, or of none.
        "{\"type\":\"int\",\"value\":\"" + z + "7\"}",
        "{\"type\":\"byte\",\"value\":\"-" + z + "128\"}",
        "{\"type\":\"long\",\"value\":\"-" + z + "9223372036854775808\"}",
        "{\"type\":\"ushort\",\"value\":\"" + z + "65536\"}",
        "{\"type\":\"int\",\"value\":\"-" + z + "\"}",
        "{\"type\":\"uint\",\"value\":\"" + z + "123456789012345678901234\"}",
        "{\"type\":\"long\",\"value\":\"" + z + "1x\"}",
        "{\"type\":\"int\",\"value\":\"+" + z + "\"}",
        "{\"type\":\"long\",\"value\":\"" + a + "\"}",
        // Other scalars: what no long string can be.
        "{\"type\":\"bool\",\"value\":\"" + a + "\"}",
        "{\"type\":\"bool\",\"byte\":\"" + z + "\"}",
        "{\"type\":\"bool\",\"value\":\"" + a + "\",\"byte\":2}",
        "{\"type\":\"double\",\"bits\":\"" + z + "\"}",
        "{\"type\":\"double\",\"bits\":\"" + z + "0\"}",
        "{\"type\":\"float\",\"bits\":\"" + a + "x\"}",
        "{\"type\":\"float\",\"value\":\"" + a + "\",\"bits\":\"7fc00001\"}",
        "{\"type\":\"char\",\"value\":\"" + a + "\"}",
        "{\"type\":\"char\",\"value\":\"a\",\"units\":\"" + z + "\"}",
        "{\"type\":\"char\",\"value\":\"a\",\"units\":\"" + z + "0\"}",
        "{\"type\":\"uuid\",\"value\":\"" + hex + "\"}",
        "{\"type\":\"uid\",\"value\":\"" + hex + "0\"}",
        "{\"type\":\"uuid\",\"value\":\"" + a + "x\"}",
        "{\"type\":\"utf\",\"value\":\"" + std::string(70000, 'a') + "\"}",
        "{\"type\":\"utf\",\"value\":\"a\",\"encoded\":\"" + std::string(140000, '0') + "\"}",
        "{\"type\":\"utf\",\"value\":\"a\",\"encoded\":\"" + z + "0\"}",
        // Pieced: bytes and raw from their hex, chars from their text or units.
        "{\"type\":\"bytes\",\"value\":\"" + hex + "\"}",
        "{\"type\":\"bytes\",\"value\":\"" + hex + "\",\"count\":50}",
        "{\"type\":\"bytes\",\"value\":\"" + hex + "\",\"count\":-1}",
        "{\"type\":\"bytes\",\"value\":\"" + hex + "\",\"count\":\"" + z + "\"}",
        "{\"type\":\"bytes\",\"value\":\"" + hex + "c\"}",
        "{\"type\":\"raw\",\"value\":\"" + hex + "x\"}",
        "{\"type\":\"raw\",\"value\":\"" + hex + "\"}",
        "{\"type\":\"chars\",\"value\":\"" + a + "\\u000a\\ud800\\\"\xe4\xb8\xad\"}",
        "{\"type\":\"chars\",\"value\":\"" + a + "\",\"count\":100}",
        "{\"type\":\"chars\",\"value\":\"" + a + "\",\"count\":3}",
        "{\"type\":\"chars\",\"value\":\"A" + std::string(23, 'a') + "\xef\xbf\xbd\",\"units\":\"" +
            units + "\"}",
        "{\"type\":\"chars\",\"value\":\"A" + std::string(23, 'b') + "\xef\xbf\xbd\",\"units\":\"" +
            units + "\"}",
        "{\"type\":\"chars\",\"value\":\"A" + std::string(23, 'a') + "\\ud800\",\"units\":\"" +
            units + "\"}",
        "{\"type\":\"chars\",\"value\":\"" + a + "\",\"units\":\"" + units + "\"}",
        // A pair in the units: the value's own, or another.
        "{\"type\":\"chars\",\"value\":\"" + a + "\xf0\x9f\x98\x80\",\"units\":\"" + pair + "\"}",
        "{\"type\":\"chars\",\"value\":\"" + a + "\xf0\x9f\x98\x81\",\"units\":\"" + pair + "\"}",
        "{\"type\":\"chars\",\"value\":\"" + a + "\xf0\x9f\x98\x80\",\"units\":\"" + pair +
            "0061\"}",
        // 0xdbff and 0xdfff, the last of each half, alone: shown as U+FFFD.
        "{\"type\":\"chars\",\"value\":\"" + a +
            "\xef\xbf\xbd"
            "a\xef\xbf\xbd\",\"units\":\"" +
            edge + "\"}",
        "{\"type\":\"chars\",\"value\":\"" + a + "\",\"units\":\"" + units + "x\"}",
        "{\"type\":\"chars\",\"value\":\"\",\"units\":\"" + units + "\",\"count\":-1}",
        "{\"type\":\"chars\",\"value\":5,\"units\":\"" + units + "\"}",
        "{\"type\":\"chars\",\"units\":\"" + units + "\"}",
        // A line's "value" that is null is one (a document's object form has it as none).
        "{\"type\":\"bytes\",\"value\":null,\"count\":\"" + z + "\"}",
        // Other members, and what comes before the value.
        "{\"type\":\"int\",\"value\":1,\"name\":\"" + a + "\",\"x\":\"" + a + "\"}",
        "{\"value\":\"" + hex + "\"}",
        "{\"type\":5,\"value\":\"" + hex + "\"}",
        "{\"type\":\"bytes\",\"value\":\"" + hex + "\",\"x\":{}}",
        "{\"type\":\"bytes\",\"value\":\"" + hex + "\",\"x\":[1]}",
    };
    for (const std::string& line : lines) {
        const Outcome whole = Whole(line), pieced = Pieced(line);
        EXPECT_EQ(pieced.error, whole.error) << line.substr(0, 80);
        EXPECT_TRUE(pieced.bytes == whole.bytes) << line.substr(0, 80);
    }
}

}  // namespace
