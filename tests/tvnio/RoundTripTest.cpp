// SPDX-License-Identifier: MIT
// tvnio, run as a program: decode then encode gives back the same bytes for generated streams of
// every construct and type, in lines and in documents; a float's decimal alone is exact; longs
// as strings and dashed UUIDs are read back; a string keeps bytes that its shortest form would
// make too long.
#include "support/Bytes.h"
#include "support/ToolRun.h"
#include "tvnio/Output.h"
#include "tvnio/RandomSchema.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tvntest;

// A document's values in order, each with its path as a line names it ("records[2].label").
using Leaves = std::vector<std::pair<std::string, nlohmann::ordered_json>>;

// A value with members beyond its value is an object whose first key is "value" (no generated
// group is called so).
void Walk(const nlohmann::ordered_json& object, const std::string& prefix, Leaves* leaves) {
    for (const auto& member : object.items()) {
        const nlohmann::ordered_json& v = member.value();
        const std::string path = prefix + member.key();
        if (v.is_array()) {
            for (std::size_t i = 0; i < v.size(); ++i)
                Walk(v[i], path + "[" + std::to_string(i) + "].", leaves);
        } else if (v.is_object() && (v.empty() || v.begin().key() != "value")) {
            Walk(v, path + ".", leaves);
        } else {
            leaves->emplace_back(path, v);
        }
    }
}

Leaves LeavesOf(const std::string& document) {
    Leaves leaves;
    Walk(nlohmann::ordered_json::parse(WithoutSurrogates(document)), "", &leaves);
    return leaves;
}

// What a document holds for each of the lines (decoded with --int64-strings): the line's value,
// or, where the line has more than its value and a finite float's bits, an object of them.
Leaves LeavesOfLines(const std::string& lines) {
    Leaves leaves;
    std::istringstream in(lines);
    for (std::string text; std::getline(in, text);) {
        const auto line = nlohmann::ordered_json::parse(WithoutSurrogates(text));
        nlohmann::ordered_json members = nlohmann::ordered_json::object();
        members["value"] = line.contains("value") ? line["value"] : nlohmann::ordered_json();
        for (const auto& member : line.items()) {
            const std::string& key = member.key();
            const bool said = key == "offset" || key == "name" || key == "type" || key == "value";
            if (!said && !(key == "bits" && line.contains("value"))) members[key] = member.value();
        }
        leaves.emplace_back(line.value("name", ""),
                            members.size() == 1 ? members["value"] : members);
    }
    return leaves;
}

TEST(Tvnio, DecodeThenEncodeGivesBackTheSameBytes) {
    std::mt19937_64 rng(99);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        RandomSchema random(rng);
        std::string schema = random.Text();
        std::ostringstream sink;
        tarvon::io::CDataOutputStream out(sink);
        random.Write(out);
        std::string named = random.NamedText();
        // Forms that only the raw bytes keep: a boolean 02, an overlong string, a negative count.
        if (round % 5 == 0) {
            schema = "bool utf bytes chars ubyte ushort uint " + schema;
            named = "p1:bool p2:utf p3:bytes p4:chars p5:ubyte p6:ushort p7:uint " + named;
            sink.str(FromHex("02 00 03 E0 80 80 FF FF FF FF 80 00 00 00 FF FF FF FF FF FF FF") +
                     sink.str());
        }
        Spill(Temp("in.bin"), sink.str());
        Spill(Temp("in.schema"), schema);
        const Result decoded =
            Tvnio("decode --schema-file '" + Temp("in.schema") + "' '" + Temp("in.bin") + "'");
        ASSERT_EQ(decoded.status, 0) << schema << "\n" << decoded.err;
        Spill(Temp("lines.json"), decoded.out);
        const Result encoded =
            Tvnio("encode '" + Temp("lines.json") + "' -o '" + Temp("out.bin") + "'");
        ASSERT_EQ(encoded.status, 0) << encoded.err;
        ASSERT_EQ(Hex(Slurp(Temp("out.bin"))), Hex(sink.str())) << schema << "\n" << decoded.out;
        // The lines fit their schema, so encode checked by it writes the same bytes.
        const Result checked = Tvnio("encode --schema-file '" + Temp("in.schema") + "' '" +
                                     Temp("lines.json") + "' -o '" + Temp("checked.bin") + "'");
        ASSERT_EQ(checked.status, 0) << schema << "\n" << checked.err;
        ASSERT_EQ(Hex(Slurp(Temp("checked.bin"))), Hex(sink.str())) << schema;

        // Named throughout, the stream decodes into a document that says what the lines say.
        Spill(Temp("named.schema"), named);
        const std::string byNames =
            "--schema-file '" + Temp("named.schema") + "' '" + Temp("in.bin") + "'";
        const Result lines = Tvnio("decode --int64-strings " + byNames);
        ASSERT_EQ(lines.status, 0) << named << "\n" << lines.err;
        const Result document = Tvnio("decode --json " + byNames);
        ASSERT_EQ(document.status, 0) << named << "\n" << document.err;
        ASSERT_TRUE(IsJson(document.out)) << named << "\n" << document.out;
        EXPECT_EQ(LeavesOf(document.out), LeavesOfLines(lines.out)) << named;
        // The document encodes back to the same bytes, told from lines by its first line, with
        // --recount too (every count it sets is the one it found).
        Spill(Temp("document.json"), document.out);
        for (const char* recount : {"", "--recount "}) {
            const Result back =
                Tvnio("encode " + std::string(recount) + "--schema-file '" + Temp("named.schema") +
                      "' '" + Temp("document.json") + "' -o '" + Temp("document.bin") + "'");
            ASSERT_EQ(back.status, 0) << named << "\n" << back.err << document.out;
            ASSERT_EQ(Hex(Slurp(Temp("document.bin"))), Hex(sink.str())) << named << recount;
        }
    }
}

std::uint32_t FloatBits(std::mt19937_64& rng) {
    for (;;) {
        const auto bits = static_cast<std::uint32_t>(rng());
        if ((bits & 0x7F800000U) != 0x7F800000U) return bits;  // finite
    }
}

// The decimal of every float reads back as that float, so a line with its "bits" removed
// still encodes to the same bytes.
TEST(Tvnio, FloatDecimalsAreExactWithoutTheirBits) {
    std::mt19937_64 rng(20261223);
    // Once printed as 7.038531e-26 and read as 15ae43fe; and a negative zero, which JSON
    // parsers take for the integer 0 when it is printed as -0.
    std::string bytes = FromHex("15 AE 43 FD 80 00 00 00");
    std::string schema = "float float";
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t bits = FloatBits(rng);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(bits >> shift));
        schema += " float";
    }
    for (const std::uint64_t doubleBits : {0x3FB999999999999AULL, 0x8000000000000000ULL}) {
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(doubleBits >> shift));
        schema += " double";
    }
    Spill(Temp("floats.bin"), bytes);
    Spill(Temp("floats.schema"), schema);
    const Result decoded =
        Tvnio("decode --schema-file '" + Temp("floats.schema") + "' '" + Temp("floats.bin") + "'");
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    std::string withoutBits;
    std::istringstream lines(decoded.out);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(",\"bits\"");
        withoutBits += (at == std::string::npos ? line : line.substr(0, at) + "}") + "\n";
    }
    Spill(Temp("floats.json"), withoutBits);
    const Result encoded = Tvnio("encode '" + Temp("floats.json") + "'");
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_TRUE(encoded.out == bytes) << "some decimal read back as another float";
}

// Integers that a reader holding numbers as doubles would round, as strings both ways; UUIDs
// in their dashed form.
TEST(Tvnio, IntegersAsStringsAndDashedUuids) {
    Spill(Temp("long.bin"), FromHex("00 20 00 00 00 00 00 01  FF FF FF FF FF FF FF FB"));
    const Result r =
        Tvnio("decode --schema 'long n:long' --int64-strings '" + Temp("long.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"offset\":0,\"type\":\"long\",\"value\":\"9007199254740993\"}\n"
              "{\"offset\":8,\"name\":\"n\",\"type\":\"long\",\"value\":\"-5\"}\n");
    Spill(Temp("strings.json"),
          r.out +
              "{\"type\":\"int\",\"value\":\"-2147483648\"}\n"
              "{\"type\":\"ubyte\",\"value\":\"255\"}\n"
              "{\"type\":\"uuid\",\"value\":\"00112233-4455-6677-8899-AABBCCDDEEFF\"}\n"
              "{\"type\":\"uuid\",\"value\":\"00112233445566778899aabbccddeeff\"}\n");
    const Result back = Tvnio("encode '" + Temp("strings.json") + "'");
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(Hex(back.out),
              "00 20 00 00 00 00 00 01 FF FF FF FF FF FF FF FB 80 00 00 00 FF "
              "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF "
              "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
}

// A string of many U+0000 in their one-byte form (00) is well formed, although its shortest
// form (C0 80 each) would be too long for a string: it keeps its bytes.
TEST(Tvnio, AStringWhoseShortestFormIsTooLongKeepsItsBytes) {
    const std::string bytes = FromHex("9C 40") + std::string(40000, '\0');
    Spill(Temp("nul.bin"), bytes);
    const Result decoded = Tvnio("decode --schema utf '" + Temp("nul.bin") + "'");
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_NE(decoded.out.find(",\"encoded\":\"9c400000"), std::string::npos);
    Spill(Temp("nul.json"), decoded.out);
    const Result encoded = Tvnio("encode '" + Temp("nul.json") + "'");
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_TRUE(encoded.out == bytes);
}

}  // namespace
