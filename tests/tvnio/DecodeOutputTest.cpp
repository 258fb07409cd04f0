// SPDX-License-Identifier: MIT
// The parts that decode's output is made of: string quoting from units and from ASCII bytes,
// the shortest numbers and their bits in hex, the check that a string's bytes are the writer's
// form, and the JSON lines that LinesSink builds, down to whole strings decoded from bytes.
#include "decode/Canonical.h"
#include "decode/Decoder.h"
#include "decode/Document.h"
#include "decode/Dump.h"
#include "decode/Input.h"
#include "decode/LinesSink.h"
#include "json/JsonText.h"
#include "schema/Schema.h"
#include "support/Bytes.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

namespace {

using tvntest::FromHex;

struct QuoteRow {
    const char* name;
    std::u16string units;
    const char* json;
};

class Quoting : public ::testing::TestWithParam<QuoteRow> {};

// QuoteUnits and AppendQuoted (after text already there) give the same literal.
TEST_P(Quoting, UnitsToJson) {
    const QuoteRow& row = GetParam();
    EXPECT_EQ(tvnio::QuoteUnits(row.units), row.json);
    std::string appended = "x:";
    tvnio::AppendQuoted(appended, row.units.data(), row.units.size());
    EXPECT_EQ(appended, std::string("x:") + row.json);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Quoting,
    ::testing::Values(QuoteRow{"Empty", u"", "\"\""},
                      QuoteRow{"QuoteAndBackslash", u"a\"b\\c", "\"a\\\"b\\\\c\""},
                      QuoteRow{"Controls", std::u16string(u"\u0000\u0001\t\n\u001f", 5),
                               "\"\\u0000\\u0001\\u0009\\u000a\\u001f\""},
                      QuoteRow{"DeleteAsItIs", u"\u007f /", "\"\x7f /\""},
                      QuoteRow{"TwoAndThreeBytes", u"\u00e9\u07ff\u0800\uffff",
                               "\"\xc3\xa9\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\""},
                      QuoteRow{"Pair", u"\U0001F600", "\"\xf0\x9f\x98\x80\""},
                      QuoteRow{"LoneHigh", std::u16string(1, u'\xd800') + u"a", "\"\\ud800a\""},
                      QuoteRow{"LoneLow", std::u16string(1, u'\xdfff'), "\"\\udfff\""},
                      QuoteRow{"HighAtEnd", u"a" + std::u16string(1, u'\xdbff'), "\"a\\udbff\""},
                      QuoteRow{"LowBeforeHigh", std::u16string{u'\xdc00', u'\xd800'},
                               "\"\\udc00\\ud800\""},
                      QuoteRow{"MarkerEscaped", u"\ufdd0", "\"\\ufdd0\""}),
    [](const auto& row) { return std::string(row.param.name); });

// Every unit below 0x80 quotes from its byte as it does from its unit.
TEST(Quoting, AsciiBytesAsUnits) {
    for (unsigned u = 0; u < 0x80; ++u) {
        const char byte = static_cast<char>(u);
        const std::u16string unit(1, static_cast<char16_t>(u));
        std::string fromByte = "x";
        tvnio::AppendQuotedAscii(fromByte, &byte, 1);
        EXPECT_EQ(fromByte, "x" + tvnio::QuoteUnits(unit)) << "unit " << u;
    }
}

// Text from the input as dump shows it: controls, DEL, C1 controls and invisible format
// characters escaped, bytes of no character as \xHH, the rest as it is, after what was there.
TEST(Quoting, Printable) {
    const struct {
        const char* text;
        const char* shown;
    } rows[] = {
        {"plain text ~", "plain text ~"}, {"a\x7f", "a\\u007f"},
        {"\x1b[31m", "\\u001b[31m"},      {"\xc2\x9b!", "\\u009b!"},
        {"\xe2\x80\xae", "\\u202e"},      {"\xc3\xa9\xff", "\xc3\xa9\\xff"},
    };
    for (const auto& row : rows) {
        std::string shown = ">";
        tvnio::AppendPrintable(shown, row.text);
        EXPECT_EQ(shown, std::string(">") + row.shown) << row.text;
        EXPECT_EQ(tvnio::Printable(row.text), row.shown);
    }
}

template <typename T, typename Bits>
T FromBits(Bits bits) {
    T v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Shortest text that reads back to the same bits; a negative zero keeps its sign as -0.0.
TEST(Numbers, ShortestAppended) {
    const struct {
        double value;
        const char* text;
    } doubles[] = {
        {0.0, "0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {1e21, "1e+21"},
        {-2.5, "-2.5"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {9007199254740993.0, "9007199254740992"},
    };
    for (const auto& row : doubles) {
        std::string text = "v=";
        tvnio::AppendShortest(text, row.value);
        EXPECT_EQ(text, std::string("v=") + row.text);
        EXPECT_EQ(tvnio::Shortest(row.value), row.text);
    }
    std::string text;
    tvnio::AppendShortest(text, 0.1F);
    tvnio::AppendShortest(text, -0.0F);
    tvnio::AppendShortest(text, FromBits<float>(std::uint32_t{1}));
    EXPECT_EQ(text, "0.1-0.01e-45");
}

// Bits in hex keep their leading zeros and all of a NaN's payload.
TEST(Numbers, HexBits) {
    const struct {
        std::uint64_t bits;
        int digits;
        const char* hex;
    } rows[] = {
        {0x3ff, 4, "03ff"},
        {0, 16, "0000000000000000"},
        {0x7ff8000000000001, 16, "7ff8000000000001"},
        {0xfff0000000000000, 16, "fff0000000000000"},
        {0xffc00001, 8, "ffc00001"},
        {0x0123456789abcdef, 16, "0123456789abcdef"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(tvnio::HexBits(row.bits, row.digits), row.hex);
        std::string text = "\"";
        tvnio::AppendHexBits(text, row.bits, row.digits);
        EXPECT_EQ(text, std::string("\"") + row.hex);
    }
    std::string hex = "h:";
    tvnio::AppendHex(hex, "\x00\x7f\x80\xff", 4);
    EXPECT_EQ(hex, "h:007f80ff");
}

// What the library's writer gives `units`, or nothing if it refuses them (too long).
bool WriterGives(const std::u16string& units, const std::string& text) {
    std::ostringstream sink;
    tarvon::io::CDataOutputStream out(sink);
    try {
        out.WriteUTF(units);
    } catch (const tarvon::io::CUTFDataFormatException&) {
        return false;
    }
    out.Flush();
    return sink.str().substr(2) == text;
}

struct FormRow {
    const char* name;
    std::string text;  // a string's bytes after its count
    bool writers;
};

class WritersForm : public ::testing::TestWithParam<FormRow> {};

// Read by the library, then judged by lengths: the same answer as writing the units again.
TEST_P(WritersForm, ByLengthAsTheWriterSays) {
    const FormRow& row = GetParam();
    const std::size_t n = row.text.size();
    std::string encoded(1, static_cast<char>(n >> 8));
    encoded += static_cast<char>(n & 0xFF);
    encoded += row.text;
    std::istringstream source(encoded);
    tarvon::io::CDataInputStream in(source);
    std::u16string units;
    in.ReadUTF(units);
    EXPECT_EQ(WriterGives(units, row.text), row.writers) << "the row itself is wrong";
    EXPECT_EQ(tvnio::IsWritersForm(units, row.text), row.writers);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WritersForm,
    ::testing::Values(FormRow{"Empty", "", true}, FormRow{"Ascii", "Zoe 42", true},
                      FormRow{"NulAsTwoBytes", FromHex("c080"), true},
                      FormRow{"NulAsOneByte", FromHex("41 00"), false},
                      FormRow{"OverlongAscii", FromHex("c1 81"), false},
                      // 00 is one byte short, C1 81 one too long: the sums agree.
                      FormRow{"NulHidesOverlong", FromHex("00 c1 81"), false},
                      FormRow{"TwoBytes", FromHex("c3 a9 df bf"), true},
                      FormRow{"OverlongInThree", FromHex("e0 9f bf"), false},
                      FormRow{"ThreeBytes", FromHex("e0 a0 80 ef bf bf"), true},
                      FormRow{"LoneSurrogate", FromHex("ed a0 80"), true},
                      FormRow{"Pair", FromHex("ed a0 bd ed b8 80"), true},
                      FormRow{"OverlongMarker", FromHex("e0 80 80 ef b7 90"), false},
                      // 40000 U+0000 write as 80000 bytes, more than a string may hold.
                      FormRow{"NulsPastTheLimit", std::string(40000, '\0'), false}),
    [](const auto& row) { return std::string(row.param.name); });

// A value for a line, with the members a decoder sets.
tvnio::DecodedValue Value(tvnio::Type type, const char* value, const char* path = "") {
    tvnio::DecodedValue v;
    v.offset = 4294967296;
    v.type = type;
    v.value = value;
    v.path = path;
    return v;
}

std::string Line(const tvnio::DecodedValue& v, const tvnio::DecodeOptions& options = {}) {
    std::ostringstream out;
    tvnio::LinesSink sink(out, options);
    sink.Take(v);
    return out.str();
}

TEST(Lines, Members) {
    EXPECT_EQ(Line(Value(tvnio::Type::Int, "-7")),
              "{\"offset\":4294967296,\"type\":\"int\",\"value\":-7}\n");
    EXPECT_EQ(Line(Value(tvnio::Type::Utf, "\"a\"", "r[12].s")),
              "{\"offset\":4294967296,\"name\":\"r[12].s\",\"type\":\"utf\",\"value\":\"a\"}\n");
    tvnio::DecodedValue nan = Value(tvnio::Type::Double, "", "d");
    nan.kind = tvnio::DecodedValue::Kind::NaN;
    nan.extras.Add(tvnio::Extra::Bits) = "\"7ff8000000000001\"";
    EXPECT_EQ(Line(nan),
              "{\"offset\":4294967296,\"name\":\"d\",\"type\":\"double\","
              "\"bits\":\"7ff8000000000001\"}\n");
    tvnio::DecodedValue two = Value(tvnio::Type::Bool, "true");
    two.extras.Add(tvnio::Extra::Byte) = "2";
    two.extras.Add(tvnio::Extra::Encoded) = "\"" + std::string(300, 'e') + "\"";
    EXPECT_EQ(Line(two),
              "{\"offset\":4294967296,\"type\":\"bool\",\"value\":true,\"byte\":2,"
              "\"encoded\":\"" +
                  std::string(300, 'e') + "\"}\n");
}

// Longs past ±(2^53 - 1) are strings unless numbers are asked for; all are with strings.
TEST(Lines, LongsPastDoubles) {
    const struct {
        const char* digits;
        bool quoted, quotedWithStrings, quotedWithNumbers;
    } rows[] = {
        {"9007199254740991", false, true, false},    {"9007199254740992", true, true, false},
        {"-9007199254740991", false, true, false},   {"-9007199254740992", true, true, false},
        {"-9223372036854775808", true, true, false}, {"0", false, true, false},
    };
    for (const auto& row : rows) {
        const std::string plain = std::string(",\"value\":") + row.digits + "}\n";
        const std::string quoted = std::string(",\"value\":\"") + row.digits + "\"}\n";
        const auto ends = [&](const std::string& line, bool q) {
            const std::string& tail = q ? quoted : plain;
            return line.size() >= tail.size() &&
                   line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        };
        tvnio::DecodeOptions strings, numbers;
        strings.int64Strings = true;
        numbers.int64Numbers = true;
        const tvnio::DecodedValue v = Value(tvnio::Type::Long, row.digits);
        EXPECT_TRUE(ends(Line(v), row.quoted)) << row.digits;
        EXPECT_TRUE(ends(Line(v, strings), row.quotedWithStrings)) << row.digits;
        EXPECT_TRUE(ends(Line(v, numbers), row.quotedWithNumbers)) << row.digits;
    }
}

// A value in pieces: the head, each piece as it is, then the tail with the extras.
TEST(Lines, Pieces) {
    std::ostringstream out;
    tvnio::LinesSink sink(out, tvnio::DecodeOptions());
    tvnio::DecodedValue v = Value(tvnio::Type::Bytes, "", "b");
    sink.Open(v);
    sink.Piece("\"00");
    sink.Piece("ff\"");
    v.extras.Add(tvnio::Extra::Count) = "-1";
    sink.Close(v);
    EXPECT_EQ(out.str(),
              "{\"offset\":4294967296,\"name\":\"b\",\"type\":\"bytes\",\"value\":\"00ff\","
              "\"count\":-1}\n");
}

// A buffer that takes `room` bytes, then no more.
class Refusing : public std::streambuf {
public:
    explicit Refusing(std::size_t room) : m_room(room) {}
    std::string taken;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const auto take = std::min(static_cast<std::size_t>(n), m_room - taken.size());
        taken.append(s, take);
        return static_cast<std::streamsize>(take);
    }

private:
    std::size_t m_room;
};

// A write cut short stops the sink, and nothing more is written after it.
TEST(Lines, StopsAtAShortWrite) {
    Refusing buffer(10);
    std::ostream out(&buffer);
    tvnio::LinesSink sink(out, tvnio::DecodeOptions());
    sink.Take(Value(tvnio::Type::Int, "1"));
    EXPECT_TRUE(sink.Stopped());
    sink.Take(Value(tvnio::Type::Int, "2"));
    EXPECT_EQ(buffer.taken, "{\"offset\":");
}

struct StringRow {
    const char* name;
    std::string text;  // the bytes after the count
    const char* members;
};

class Strings : public ::testing::TestWithParam<StringRow> {};

// Whole strings through Decode: the JSON text, U+FFFD for a lone surrogate, and "encoded"
// wherever the bytes are not the writer's form of the value.
TEST_P(Strings, DecodedLine) {
    const StringRow& row = GetParam();
    const std::size_t n = row.text.size();
    std::string bytes(1, static_cast<char>(n >> 8));
    bytes += static_cast<char>(n & 0xFF);
    bytes += row.text;
    const std::string line =
        std::string("{\"offset\":0,\"name\":\"s\",\"type\":\"utf\",") + row.members + "}\n";
    std::ostringstream out, err;
    EXPECT_EQ(tvnio::Decode(tvnio::ParseSchema("s:utf"), bytes, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), line);
    // The same with the string's bytes never all at hand at once: 3 bytes a read.
    tvnio::Input pieces(bytes, true, 3);
    std::ostringstream cut;
    EXPECT_EQ(tvnio::Decode(tvnio::ParseSchema("s:utf"), pieces, cut, err), 0) << err.str();
    EXPECT_EQ(cut.str(), line);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Strings,
    ::testing::Values(
        StringRow{"Plain", " ~Zoe 7", "\"value\":\" ~Zoe 7\""},
        StringRow{"Ascii", "a\"\\\t\x7f", "\"value\":\"a\\\"\\\\\\u0009\x7f\""},
        StringRow{"NulByte", FromHex("41 00"), "\"value\":\"A\\u0000\",\"encoded\":\"00024100\""},
        StringRow{"NulTwoBytes", FromHex("41 c0 80"), "\"value\":\"A\\u0000\""},
        StringRow{"Overlong", FromHex("c1 81 c3 a9"),
                  "\"value\":\"A\xc3\xa9\",\"encoded\":\"0004c181c3a9\""},
        StringRow{"NulHidesOverlong", FromHex("00 c1 81"),
                  "\"value\":\"\\u0000A\",\"encoded\":\"000300c181\""},
        StringRow{"Nonchar", FromHex("ef bf bf"), "\"value\":\"\xef\xbf\xbf\""},
        StringRow{"Marker", FromHex("ef b7 90"), "\"value\":\"\\ufdd0\""},
        StringRow{"Pair", FromHex("ed a0 bd ed b8 80"), "\"value\":\"\xf0\x9f\x98\x80\""},
        StringRow{"LoneSurrogate", FromHex("61 ed b0 80"),
                  "\"value\":\"a\xef\xbf\xbd\",\"encoded\":\"000461edb080\""}),
    [](const auto& row) { return std::string(row.param.name); });

struct FastRow {
    const char* name;
    std::string text;  // the bytes after the count
    bool fast;         // quoted from the buffer's bytes
};

class FastStrings : public ::testing::TestWithParam<FastRow> {};

// One of decode's outputs of `bytes`, read all at once or `chunk` bytes a read, with its
// status and failure text.
std::string Output(const char* form, const std::string& bytes, std::size_t chunk) {
    const tvnio::Schema schema = tvnio::ParseSchema("s:utf");
    tvnio::Input input(bytes, true, chunk);
    std::ostringstream out, err;
    int status;
    if (std::strcmp(form, "lines") == 0) {
        status = tvnio::Decode(schema, input, out, err);
    } else if (std::strcmp(form, "json") == 0) {
        status = tvnio::DecodeDocument(schema, input, out, err, false);
    } else {
        status = tvnio::Dump(schema, input, out, err, false);
    }
    return std::to_string(status) + "|" + out.str() + "|" + err.str();
}

// A string quoted from the buffer gives the lines, document and dump that the reader's units
// give: the same string read 3 bytes at a time is never all at hand, so goes the reader's way.
TEST_P(FastStrings, SameAsTheReadersWay) {
    const FastRow& row = GetParam();
    EXPECT_EQ(tvnio::IsPlainWritersForm(row.text), row.fast);
    const std::size_t n = row.text.size();
    std::string bytes(1, static_cast<char>(n >> 8));
    bytes += static_cast<char>(n & 0xFF);
    bytes += row.text;
    for (const char* form : {"lines", "json", "dump"}) {
        EXPECT_EQ(Output(form, bytes, tvnio::Input::kChunk), Output(form, bytes, 3)) << form;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FastStrings,
    ::testing::Values(
        FastRow{"U0080", FromHex("41 c2 80"), true}, FastRow{"C1Control", FromHex("c2 9f"), true},
        FastRow{"U07FF", FromHex("df bf"), true}, FastRow{"U0800", FromHex("e0 a0 80"), true},
        FastRow{"UD7FF", FromHex("ed 9f bf"), true}, FastRow{"UE000", FromHex("ee 80 80"), true},
        FastRow{"UFFFD", FromHex("ef bf bd"), true},
        FastRow{"Nonchars", FromHex("ef bf be ef bf bf ef b7 91 ef b7 af"), true},
        FastRow{"LineSeparator", FromHex("e2 80 a8 e2 80 a9"), true},
        FastRow{"BidiAndZeroWidth", FromHex("e2 80 ae e2 81 a6 e2 80 8f ef bb bf"), true},
        FastRow{"Escaped", "a\"\\\t\x7f" + FromHex("c3 a9 01 1f e4 b8 ad"), true},
        FastRow{"Marker", FromHex("61 ef b7 90"), false},
        FastRow{"Nul", FromHex("c3 a9 c0 80"), false},
        FastRow{"NulByte", FromHex("c3 a9 00"), false},
        FastRow{"OverlongTwo", FromHex("c3 a9 c1 81"), false},
        FastRow{"OverlongThree", FromHex("c3 a9 e0 9f bf"), false},
        FastRow{"SurrogateLow", FromHex("ed a0 80"), false},
        FastRow{"SurrogateHigh", FromHex("ed bf bf"), false},
        FastRow{"Pair", FromHex("ed a0 bd ed b8 80"), false},
        FastRow{"FourBytes", FromHex("f0 9f 98 80"), false},
        FastRow{"CutTwo", FromHex("41 c3"), false}, FastRow{"CutThree", FromHex("41 e2 80"), false},
        FastRow{"BadContinuation", FromHex("c3 41 e2 80 41"), false},
        FastRow{"StrayContinuation", FromHex("41 80"), false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
