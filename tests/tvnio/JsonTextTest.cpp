// SPDX-License-Identifier: MIT
// The JSON text helpers by themselves, in tables read both ways where there are two: strings
// of 16-bit units as JSON literals and back through a JSON parser, floats as their shortest
// decimals and back, hex, integers judged by their digits, and text made safe for a terminal.
#include "json/JsonText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// `text` through ParserText: in two runs split at `split` (the whole at once for its size), or
// a byte at a time with what is ready taken after each.
std::string Rewritten(const std::string& text, std::size_t split) {
    tvnio::ParserText parser;
    std::string out;
    parser.Put(text.data(), split);
    parser.TakeAll(&out);
    parser.Put(text.data() + split, text.size() - split);
    parser.End();
    parser.TakeAll(&out);
    return out;
}

std::string RewrittenBytewise(const std::string& text) {
    tvnio::ParserText parser;
    std::string out;
    for (const char c : text) {
        parser.Put(c);
        for (int b; (b = parser.Take()) >= 0;) out.push_back(static_cast<char>(b));
    }
    parser.End();
    parser.TakeAll(&out);
    return out;
}

// `text` through ParserText, which must give the same whichever way the line's bytes come (a
// line comes in pieces, which may end anywhere).
std::string Rewritten(const std::string& text) {
    const std::string whole = Rewritten(text, text.size());
    EXPECT_EQ(RewrittenBytewise(text), whole);
    for (std::size_t split = 0; split < text.size(); ++split) {
        EXPECT_EQ(Rewritten(text, split), whole) << "split at " << split;
    }
    return whole;
}

// The units of the JSON string literal `quoted`, read as the tool reads a line's strings: the
// text rewritten, parsed, and its units taken back; every way of doing so must agree.
std::u16string UnitsOfLiteral(const std::string& quoted) {
    const std::string text = Rewritten(quoted);
    const std::string utf8 = nlohmann::json::parse(text).get<std::string>();
    const std::u16string units = tvnio::UnitsOf(utf8);
    EXPECT_EQ(tvnio::UnitCount(utf8), units.size());
    std::u16string inPairs;  // the smallest pieces that UnitsOf takes: room for one pair
    std::size_t at = 0;
    char16_t piece[2];
    while (const std::size_t n = tvnio::UnitsOf(utf8, &at, piece, 2)) inPairs.append(piece, n);
    EXPECT_EQ(inPairs, units);
    return units;
}

// Units, their literal and their hex: each gives the others.
TEST(JsonText, UnitsAsLiteralsAndHexBothWays) {
    const struct {
        std::u16string units;
        const char* quoted;
        const char* hex;
        bool lone;
    } cases[] = {
        {u"", "\"\"", "", false},
        {u"A\"\\/", "\"A\\\"\\\\/\"", "00410022005c002f", false},
        // Controls as escapes, short forms never; U+007F and above as UTF-8.
        {{0x0000, 0x0009, 0x000A, 0x001F, 0x007F},
         "\"\\u0000\\u0009\\u000a\\u001f\x7f\"",
         "00000009000a001f007f",
         false},
        {{0x00E9, 0x20AC, 0xFFFF}, "\"\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF\"", "00e920acffff", false},
        {{0xD83D, 0xDE00}, "\"\xF0\x9F\x98\x80\"", "d83dde00", false},
        // Surrogates that are no pair, in every place, and the noncharacter that carries them.
        {{0xD800}, "\"\\ud800\"", "d800", true},
        {{0xDC00, 0xD800}, "\"\\udc00\\ud800\"", "dc00d800", true},
        {{0xD800, 0xD800, 0xDC00}, "\"\\ud800\xF0\x90\x80\x80\"", "d800d800dc00", true},
        {{0xD83D, 0xDE00, 0xDBFF}, "\"\xF0\x9F\x98\x80\\udbff\"", "d83dde00dbff", true},
        {{0xFDD0, 0xDFFF, 0xFDD0}, "\"\\ufdd0\\udfff\\ufdd0\"", "fdd0dffffdd0", true},
        {{0xFDCF, 0xFDD1, 0xFFFD},
         "\"\xEF\xB7\x8F\xEF\xB7\x91\xEF\xBF\xBD\"",
         "fdcffdd1fffd",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(tvnio::QuoteUnits(c.units), c.quoted);
        EXPECT_EQ(tvnio::HexOfUnits(c.units), c.hex);
        EXPECT_EQ(tvnio::HasLoneSurrogate(c.units), c.lone);
        EXPECT_EQ(tvnio::UnitsOfHex(c.hex), c.units);
        EXPECT_EQ(UnitsOfLiteral(c.quoted), c.units);
        const std::u16string replaced = tvnio::Replaced(c.units);
        EXPECT_FALSE(tvnio::HasLoneSurrogate(replaced));
        EXPECT_EQ(replaced == c.units, !c.lone);
    }
    EXPECT_EQ(tvnio::Replaced({0xDC00, 0xD83D, 0xDE00, 0xD800}),
              (std::u16string{0xFFFD, 0xD83D, 0xDE00, 0xFFFD}));
    for (const char* bad : {"0", "00", "000g", "d800 "}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(tvnio::UnitsOfHex(bad), std::invalid_argument);
    }
}

// Literals as other writers put them (escaped pairs, upper-case hex, escapes that are not
// surrogates, an escaped backslash before a 'u') come to the same units.
TEST(JsonText, OtherWritersLiteralsGiveTheirUnits) {
    const struct {
        const char* quoted;
        std::u16string units;
    } cases[] = {
        {"\"\\ud83d\\ude00\"", {0xD83D, 0xDE00}},
        {"\"\\uD83D\\uDE00\\uDBFF\"", {0xD83D, 0xDE00, 0xDBFF}},
        {"\"\\ud800\\u0041\"", {0xD800, 0x0041}},
        {"\"\\ud800\\ud800\\udc00\"", {0xD800, 0xD800, 0xDC00}},
        {"\"\\ud800\\\\u0041\"", {0xD800, u'\\', u'u', u'0', u'0', u'4', u'1'}},
        {"\"\\\\ud800\"", {u'\\', u'u', u'd', u'8', u'0', u'0'}},
        {"\"\xEF\xB7\x90\\uFDD0\"", {0xFDD0, 0xFDD0}},
        {"\"\\u00e9\\n\\t\\b\\f\\r\\/\"", {0x00E9, 0x000A, 0x0009, 0x0008, 0x000C, 0x000D, u'/'}},
        {"\"\\ud800\"", {0xD800}},
        {"\"-0\"", {u'-', u'0'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(UnitsOfLiteral(c.quoted), c.units);
    }
}

// Outside strings the number -0 becomes -0.0, which parsers keep as a negative zero; other
// numbers, and an exponent's sign, pass as they are.
TEST(JsonText, ParserTextKeepsTheSignOfZero) {
    const struct {
        const char* text;
        const char* rewritten;
    } cases[] = {
        {"-0", "-0.0"},
        {"[-0,-0]", "[-0.0,-0.0]"},
        {"{\"a\":-0}", "{\"a\":-0.0}"},
        {"{\"-0\":-0 }", "{\"-0\":-0.0 }"},
        {"[-0.0,-0e0,-0E1,-05,-10,-1]", "[-0.0,-0e0,-0E1,-05,-10,-1]"},
        {"[1e-0,1E-0,2e-01]", "[1e-0,1E-0,2e-01]"},
        {"-", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Rewritten(c.text), c.rewritten);
    }
}

// Floating-point values as their bit patterns, and back.
std::uint32_t BitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
std::uint64_t BitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
float FloatOf(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
double DoubleOf(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Each float's shortest decimal, and the decimal read back straight to the same bits.
TEST(JsonText, ShortestDecimalsBothWays) {
    const struct {
        std::uint32_t bits;
        const char* text;
    } floats[] = {
        {0x3F800000, "1"},     {0x3DCCCCCD, "0.1"},           {0x15AE43FD, "7.038531e-26"},
        {0x00000001, "1e-45"}, {0x7F7FFFFF, "3.4028235e+38"}, {0x4B800001, "16777218"},
        {0x00000000, "0"},     {0x80000000, "-0.0"},          {0xC2F6E979, "-123.456"},
    };
    for (const auto& c : floats) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tvnio::Shortest(FloatOf(c.bits)), c.text);
        float back = 0;
        ASSERT_TRUE(tvnio::DecimalTo(c.text, &back));
        EXPECT_EQ(BitsOf(back), c.bits);
    }
    const struct {
        std::uint64_t bits;
        const char* text;
    } doubles[] = {
        {0x3FF0000000000000, "1"},
        {0x3FB999999999999A, "0.1"},
        {0x0000000000000001, "5e-324"},
        {0x7FEFFFFFFFFFFFFF, "1.7976931348623157e+308"},
        {0x4340000000000001, "9007199254740994"},
        {0x3FD5555555555555, "0.3333333333333333"},
        {0x8000000000000000, "-0.0"},
    };
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tvnio::Shortest(DoubleOf(c.bits)), c.text);
        double back = 0;
        ASSERT_TRUE(tvnio::DecimalTo(c.text, &back));
        EXPECT_EQ(BitsOf(back), c.bits);
    }
}

// Decimals that are not shortest forms: rounded once, straight to float, and refused beyond
// the type's range or when they are no number.
TEST(JsonText, DecimalsRoundOnceOrAreRefused) {
    const struct {
        const char* text;
        bool ok;
        std::uint32_t bits;
    } cases[] = {
        // Just above the midpoint of 1 and the next float; through double it would be the
        // midpoint itself, and round to 1.
        {"1.000000059604644830901776231257827021181583404541015625", true, 0x3F800001},
        {"1.00000005960464477539062500", true, 0x3F800000},  // the midpoint: to even
        {"3.4028235e38", true, 0x7F7FFFFF},
        {"-1E+2", true, 0xC2C80000},
        {"3.4028236e38", false, 0},
        {"1e39", false, 0},
        {"", false, 0},
        {"1 ", false, 0},
        {"1,5", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        float value = 0;
        EXPECT_EQ(tvnio::DecimalTo(c.text, &value), c.ok);
        if (c.ok) {
            EXPECT_EQ(BitsOf(value), c.bits);
        }
    }
    double value = 0;
    EXPECT_TRUE(tvnio::DecimalTo("1e39", &value));
    EXPECT_FALSE(tvnio::DecimalTo("1e309", &value));
}

// A number's text judged as an integer by its digits, never through a double.
TEST(JsonText, IntegersByTheirDigits) {
    using tvnio::DecimalInteger;
    const struct {
        const char* text;
        DecimalInteger kind;
        bool negative;
        std::uint64_t magnitude;
    } cases[] = {
        {"0", DecimalInteger::Integer, false, 0},
        {"-0", DecimalInteger::Integer, true, 0},
        {"0.000e5", DecimalInteger::Integer, false, 0},
        {"5.0", DecimalInteger::Integer, false, 5},
        {"0.5e1", DecimalInteger::Integer, false, 5},
        {"120e-1", DecimalInteger::Integer, false, 12},
        {"-1E+18", DecimalInteger::Integer, true, 1000000000000000000},
        {"1e19", DecimalInteger::Integer, false, 10000000000000000000U},
        {"9007199254740992.0", DecimalInteger::Integer, false, 9007199254740992},
        {"125e-2", DecimalInteger::Fraction, false, 0},
        {"-1.5", DecimalInteger::Fraction, true, 0},
        {"1e-100000000000000000000", DecimalInteger::Fraction, false, 0},
        {"18446744073709551616", DecimalInteger::TooLarge, false, 0},
        {"1e20", DecimalInteger::TooLarge, false, 0},
        {"1e100000000000000000000", DecimalInteger::TooLarge, false, 0},
        // No double holds these: a double's text for them was rounded on its way.
        {"9007199254740993.0", DecimalInteger::Rounded, false, 9007199254740993},
        {"1.0000000000000001e18", DecimalInteger::Rounded, false, 1000000000000000100},
        {"18446744073709551615", DecimalInteger::Rounded, false, UINT64_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bool negative = !c.negative;
        std::uint64_t magnitude = 1;
        EXPECT_EQ(tvnio::IntegerOfDecimal(c.text, &negative, &magnitude), c.kind);
        EXPECT_EQ(negative, c.negative);
        if (c.kind == DecimalInteger::Integer || c.kind == DecimalInteger::Rounded) {
            EXPECT_EQ(magnitude, c.magnitude);
        }
    }
}

// Bytes as hex and back; upper-case hex is read too, anything else refused.
TEST(JsonText, HexBothWays) {
    const struct {
        std::string bytes;
        const char* hex;
    } cases[] = {
        {"", ""},
        {std::string("\x00\x01\x7f\x80\xfe\xff", 6), "00017f80feff"},
        {"\xca\xfe", "cafe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(tvnio::HexOf(c.bytes.data(), c.bytes.size()), c.hex);
        EXPECT_EQ(tvnio::BytesOfHex(c.hex), c.bytes);
    }
    EXPECT_EQ(tvnio::BytesOfHex("CAfE"), "\xca\xfe");
    for (const char* bad : {"0", "0g", "g0", " 0", "0x00", "caf"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(tvnio::BytesOfHex(bad), std::invalid_argument);
    }
    EXPECT_EQ(tvnio::HexBits(0x3F800000, 8), "3f800000");
    EXPECT_EQ(tvnio::HexBits(1, 4), "0001");
    EXPECT_EQ(tvnio::HexBits(UINT64_MAX, 16), "ffffffffffffffff");
}

// Text from the input made safe to show: controls and the characters that reorder or hide
// text as escapes, bytes of no well-formed character by their value; their neighbours as they
// are.
TEST(JsonText, PrintableHidesNothing) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"\x1b[31m\x7f\t", "\\u001b[31m\\u007f\\u0009"},
        {"\xC2\x80\xC2\x9B\xC2\x9F\xC2\xA0", "\\u0080\\u009b\\u009f\xC2\xA0"},
        {"\xE2\x80\x8A\xE2\x80\x8B\xE2\x80\x8F\xE2\x80\x90",
         "\xE2\x80\x8A\\u200b\\u200f\xE2\x80\x90"},
        {"\xE2\x80\xA7\xE2\x80\xA8\xE2\x80\xAE\xE2\x80\xAF",
         "\xE2\x80\xA7\\u2028\\u202e\xE2\x80\xAF"},
        {"\xE2\x81\xA5\xE2\x81\xA6\xE2\x81\xA9\xE2\x81\xAA",
         "\xE2\x81\xA5\\u2066\\u2069\xE2\x81\xAA"},
        {"\xEF\xBB\xBE\xEF\xBB\xBF", "\xEF\xBB\xBE\\ufeff"},
        // Within long runs of ASCII, and in the middle of an eight bytes' word.
        {"0123456789\x7f"
         "0123456789\x1f"
         "0123456789",
         "0123456789\\u007f0123456789\\u001f0123456789"},
        // No character: a lone continuation, an overlong form, a surrogate, beyond U+10FFFF,
        // cut short at the end.
        {"\x9b", "\\x9b"},
        {"\xC0\x80", "\\xc0\\x80"},
        {"\xE0\x9F\xBF", "\\xe0\\x9f\\xbf"},
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"a\xE2\x82", "a\\xe2\\x82"},
        {"\xC3"
         "A\xD0",
         "\\xc3A\\xd0"},
        {"\xE6\x97"
         "A\xE6\x97",
         "\\xe6\\x97A\\xe6\\x97"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tvnio::Printable(c.text), c.shown);
    }
    EXPECT_EQ(tvnio::Printable(std::string("a\0b", 3)), "a\\u0000b");
}

}  // namespace
