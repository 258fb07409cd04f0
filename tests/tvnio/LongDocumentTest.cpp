// SPDX-License-Identifier: MIT
// A document's string of more than a piece for a field of any type, and a value in its object
// form with such a string, read in pieces: the bytes and the message that the same value gives
// where it is short, and a value far larger than the memory that the tool may have.
#include "encode/CheckedEncoder.h"
#include "schema/Schema.h"

#include "support/Sanitized.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

using namespace tvntest;

namespace {

// encode of `document` by `schema`, held members in memory up to `budget` bytes: its status,
// the bytes it wrote, and what it said.
std::string Encoded(const std::string& schema, const std::string& document,
                    std::size_t budget = std::size_t{8} << 20) {
    const tvnio::Schema parsed = tvnio::ParseSchema(schema);
    tvnio::EncodeOptions options;
    options.holdBudget = budget;
    std::istringstream in(document);
    std::ostringstream out, err;
    const int status = tvnio::EncodeDocument(
        parsed, schema, tvnio::DocumentInput{in.rdbuf(), std::string(), 1, nullptr}, out, err,
        options);
    return std::to_string(status) + " " + out.str() + " " + err.str();
}

std::string Times(const std::string& text, std::size_t times) {
    std::string all;
    all.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) all += text;
    return all;
}

const std::string kZeros = Times("0", 2000000);
const std::string kLetters = Times("a", 2000000);
const std::string kHex = Times("ab", 1000000);
const std::string kLiteral = "0x" + Times("ab", 999999) + "ac";

struct Long {
    const char* name;
    std::string schema;
    std::string members;  // of the document, with a string of more than a piece
    std::string same;     // members that give what they give
    std::string says;     // "" where encode succeeds; else the message after "tvnio: "
};

void PrintTo(const Long& row, std::ostream* os) { *os << row.name; }

class LongStrings : public ::testing::TestWithParam<Long> {};

// In the schema's order, and held (after "z", which comes last) in memory and in the file.
TEST_P(LongStrings, GiveWhatTheSameValueGivesShort) {
    const Long& row = GetParam();
    const std::string schema = "z:byte " + row.schema;
    const std::string expected = Encoded(schema, "{\"z\":1," + row.same + "}");
    ASSERT_EQ(expected.substr(0, 2), row.says.empty() ? "0 " : "1 ") << expected.substr(0, 300);
    if (!row.says.empty()) {
        EXPECT_NE(expected.find("tvnio: " + row.says + "\n"), std::string::npos)
            << expected.substr(0, 300);
    }
    // (Not EXPECT_EQ: megabytes of output where they differ.)
    const std::string inOrder = Encoded(schema, "{\"z\":1," + row.members + "}");
    EXPECT_TRUE(inOrder == expected) << inOrder.substr(0, 300);
    for (const std::size_t budget : {std::size_t{8} << 20, std::size_t{0}}) {
        const std::string held = Encoded(schema, "{" + row.members + ",\"z\":1}", budget);
        EXPECT_TRUE(held == expected) << budget << " " << held.substr(0, 300);
    }
}

INSTANTIATE_TEST_SUITE_P(
    OtherTypes, LongStrings,
    ::testing::Values(
        Long{"IntOfZeros", "n:int", "\"n\":\"" + kZeros + "0007\"", "\"n\":\"7\"", ""},
        Long{"NegativeOfZeros", "n:long", "\"n\":\"-" + kZeros + "12\"", "\"n\":-12", ""},
        Long{"ZeroAlone", "n:ubyte", "\"n\":\"" + kZeros + "\"", "\"n\":0", ""},
        Long{"IntOfLetters", "n:int", "\"n\":\"" + kLetters + "\"", "\"n\":\"a\"",
             "n: the value of an int must be an integer (schema at line 1, column 8)"},
        Long{"LongOutOfRange", "n:long", "\"n\":\"" + Times("9", 2000000) + "\"",
             "\"n\":\"99999999999999999999\"",
             "n: the value of a long is out of range (schema at line 1, column 8)"},
        Long{"CountOfZeros", "n:int v:raw{n}", "\"n\":\"" + kZeros + "2\",\"v\":\"0102\"",
             "\"n\":2,\"v\":\"0102\"", ""},
        Long{"CountOfLetters", "n:int v:raw{n}", "\"n\":\"" + kLetters + "\",\"v\":\"\"",
             "\"n\":\"a\",\"v\":\"\"",
             "n: the value of an int must be an integer (schema at line 1, column 8)"},
        Long{"Constant", "m:int = 7", "\"m\":\"" + kZeros + "7\"", "\"m\":7", ""},
        Long{"ConstantOther", "m:int = 7", "\"m\":\"" + kZeros + "8\"", "\"m\":8",
             "m: the constant int \"m\" (schema at line 1, column 8) is 8, not 7"},
        Long{"UuidEven", "u:uuid", "\"u\":\"" + kZeros + "\"", "\"u\":\"00\"",
             "u: a uuid has 16 bytes (schema at line 1, column 8)"},
        Long{"UuidOdd", "u:uuid", "\"u\":\"" + kZeros + "1\"", "\"u\":\"0\"",
             "u: \"value\" of a uuid must be hex, two digits a byte (schema at line 1, column 8)"},
        Long{"Char", "c:char", "\"c\":\"" + kLetters + "\"", "\"c\":\"ab\"",
             "c: the value of a char must be one 16-bit unit (schema at line 1, column 8)"},
        Long{"Bool", "b:bool", "\"b\":\"" + kLetters + "\"", "\"b\":\"\"",
             "b: a string where the schema has bool \"b\" (schema at line 1, column 8)"},
        Long{"Double", "d:double", "\"d\":\"" + kZeros + "\"", "\"d\":\"\"",
             "d: a string where the schema has double \"d\" (schema at line 1, column 8)"},
        // A raw{N} constant, held in pieces too: checked against the constant all the same.
        Long{"RawConstant", "r:raw{1000000} = 0x" + kHex, "\"r\":\"" + kHex + "\"",
             "\"r\":{\"value\":\"" + kHex + "\"}", ""},
        Long{"RawConstantOther", "r:raw{1000000} = " + kLiteral, "\"r\":\"" + kHex + "\"",
             "\"r\":{\"value\":\"" + kHex + "\"}",
             "r: the constant raw{1000000} \"r\" (schema at line 1, column 8) is 0x" + kHex +
                 ", not " + kLiteral}),
    [](const auto& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ObjectForms, LongStrings,
    ::testing::Values(
        Long{"Int", "n:int", "\"n\":{\"value\":\"" + kZeros + "5\"}", "\"n\":5", ""},
        Long{"CharsUnitsThatMeanIt", "c:chars",
             "\"c\":{\"value\":\"\xef\xbf\xbd" + kLetters + "\",\"units\":\"D800" +
                 Times("0061", 2000000) + "\"}",
             "\"c\":\"\\ud800" + kLetters + "\"", ""},
        Long{"CharsUnitsThatDoNot", "c:chars",
             "\"c\":{\"value\":\"" + kLetters + "\",\"units\":\"0062\"}",
             "\"c\":\"" + kLetters + "\"", ""},
        Long{"CharsLongUnitsThatDoNot", "c:chars",
             "\"c\":{\"value\":\"b" + kLetters + "\",\"units\":\"" + Times("0061", 2000001) + "\"}",
             "\"c\":\"b" + kLetters + "\"", ""},
        Long{"BytesCount", "b:bytes", "\"b\":{\"count\":1000000,\"value\":\"" + kHex + "\"}",
             "\"b\":\"" + kHex + "\"", ""},
        Long{"BytesOtherCount", "b:bytes", "\"b\":{\"value\":\"" + kHex + "\",\"count\":5}",
             "\"b\":{\"count\":5,\"value\":\"" + kHex + "\"}",
             "b: \"count\" 5 does not agree with the value (1000000 bytes) (schema at line 1, "
             "column 8)"},
        Long{"DoubleLongBits", "d:double", "\"d\":{\"value\":1.5,\"bits\":\"" + kZeros + "\"}",
             "\"d\":{\"value\":1.5,\"bits\":\"00\"}",
             "d: \"bits\" of a double must have 16 hex digits (schema at line 1, column 8)"},
        Long{"NullValueBesideLongByte", "b:bool",
             "\"b\":{\"value\":null,\"byte\":\"" + kLetters + "\"}",
             "\"b\":{\"value\":null,\"byte\":\"x\"}",
             "b: a line needs \"value\" (schema at line 1, column 8)"},
        Long{"NullCountIsOne", "b:bytes", "\"b\":{\"value\":\"" + kHex + "\",\"count\":null}",
             "\"b\":{\"value\":\"abab\",\"count\":null}",
             "b: \"count\" must be an integer (schema at line 1, column 8)"},
        Long{"NullValueIsNone", "b:bytes", "\"b\":{\"value\":null,\"count\":\"" + kZeros + "\"}",
             "\"b\":{\"count\":\"0\"}",
             "b: no \"value\" where the schema has bytes \"b\" (schema at line 1, column 8)"},
        Long{"UnknownMember", "n:int", "\"n\":{\"value\":\"" + kZeros + "\",\"zz\":1}",
             "\"n\":{\"value\":\"0\",\"zz\":1}", "n.zz: a member that the schema does not have"},
        Long{"NestedMember", "d:double", "\"d\":{\"value\":\"" + kZeros + "\",\"bits\":[]}",
             "\"d\":{\"value\":1,\"bits\":[1]}",
             "d.bits: an array where the schema has double \"d\" (schema at line 1, column 8)"}),
    [](const auto& row) { return std::string(row.param.name); });

// A chars value of 300 MB in its object form, its units not those of the value, goes through a
// pipe into an address space of 200 MB: held in pieces, its units read in pieces where they
// are written (600 MB, to the file of the long value first, their count before them).
TEST(LongDocument, AnObjectFormValueFitsInASmallAddressSpace) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory does not fit under ulimit -v";
    const std::string folder = Temp("tmp"), out = Temp("out"), err = Temp("err");
    std::filesystem::create_directories(folder);
    const std::string letters = "head -c 300000000 /dev/zero | tr '\\0' a";
    const int raw =
        std::system(("{ printf '{\"c\": {\"units\": \"0062\", \"value\": \"'; " + letters +
                     "; printf '\"}}'; } | (ulimit -v 200000; TMPDIR='" + folder + "' '" + Tool() +
                     "' encode --schema c:chars 2>'" + err + "') | cksum >'" + out +
                     "'; { printf '\\021\\341\\243\\000'; perl -e 'print \"a\\0\" x 1000000 for "
                     "1..300'; } | cksum >>'" +
                     out + "'")
                        .c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw << Slurp(err);
    EXPECT_EQ(Slurp(err), "");
    const std::string sums = Slurp(out);
    const std::size_t half = sums.find('\n') + 1;
    EXPECT_EQ(sums.substr(0, half), sums.substr(half));
    EXPECT_NE(sums.find(" 600000004\n"), std::string::npos) << sums;
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a temporary file was left behind";
}

}  // namespace
