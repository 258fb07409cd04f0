// SPDX-License-Identifier: MIT
// The JSON lines' reader: a line of decode's shape, read in place and written without the JSON
// library's values, gives the same bytes or the same message as the JSON library's reading of
// it (the line with a space after it, which only the JSON library reads); and the reader of
// lines gives each line whole or in pieces alike, across its buffer's end.
#include "encode/Encoder.h"
#include "encode/FlatWriter.h"
#include "encode/LineReader.h"
#include "json/FlatLine.h"
#include "json/JsonLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ios>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>

namespace {

struct Encoded {
    int status;
    std::string bytes;
    std::string err;
};

Encoded EncodeLines(const std::string& text) {
    std::istringstream in(text);
    std::ostringstream out, err;
    const int status = tvnio::Encode(in, out, err);
    return {status, out.str(), err.str()};
}

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4U];
        hex += kDigits[b & 0xFU];
    }
    return hex;
}

// Whether the line is read in place (not by the JSON library).
bool ReadInPlace(const std::string& line) {
    std::istringstream in(line + "\n");
    tvnio::LineReader lines(in);
    if (!lines.Next()) return false;
    try {
        return tvnio::JsonLine(lines).Flat() != nullptr;
    } catch (const tvnio::LineError&) {
        return false;
    }
}

struct Row {
    const char* name;
    std::string line;
    bool inPlace;  // read in place; it is written in place, or refused, as the JSON library's
};

const std::string kLong64(64, 'a');

std::string Utf(const std::string& value) { return R"({"type":"utf","value":")" + value + "\"}"; }
std::string Times(std::size_t n, const std::string& piece) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += piece;
    return text;
}
const std::string kEuro = "\xE2\x82\xAC";      // U+20AC: three bytes, one unit
const std::string kFace = "\xF0\x9F\x98\x80";  // U+1F600: four bytes, two units of three

const Row kRows[] = {
    {"Int", R"({"offset":0,"name":"i","type":"int","value":-2147483648})", true},
    {"IntTooLarge", R"({"type":"int","value":2147483648})", true},
    {"IntAsText", R"({"type":"int","value":"-12"})", true},
    {"IntTextLeadingZeros", R"({"type":"int","value":"007"})", true},
    {"IntTextPlus", R"({"type":"int","value":"+7"})", true},
    {"IntTextEmpty", R"({"type":"int","value":""})", true},
    {"IntOfDecimal", R"({"type":"int","value":5.0})", true},
    {"IntOfExponent", R"({"type":"int","value":5e2})", true},
    {"IntFraction", R"({"type":"int","value":5.5})", true},
    {"IntMinusZero", R"({"type":"int","value":-0})", false},
    {"IntBool", R"({"type":"int","value":true})", true},
    {"ByteRange", R"({"type":"byte","value":-129})", true},
    {"Byte", R"({"type":"byte","value":-128})", true},
    {"UByte", R"({"type":"ubyte","value":255})", true},
    {"UByteNegative", R"({"type":"ubyte","value":-1})", true},
    {"Short", R"({"type":"short","value":-32768})", true},
    {"UShort", R"({"type":"ushort","value":65535})", true},
    {"UInt", R"({"type":"uint","value":4294967295})", true},
    {"UIntNegative", R"({"type":"uint","value":-1})", true},
    {"LongMax", R"({"type":"long","value":9223372036854775807})", true},
    {"LongMin", R"({"type":"long","value":-9223372036854775808})", true},
    {"LongBelowMin", R"({"type":"long","value":-9223372036854775809})", false},
    {"LongUnsignedMax", R"({"type":"long","value":18446744073709551615})", true},
    {"LongBeyond64Bits", R"({"type":"long","value":18446744073709551616})", false},
    {"LongAsText", R"({"type":"long","value":"-9223372036854775808"})", true},
    {"LongTextBeyond", R"({"type":"long","value":"99999999999999999999"})", true},
    {"Double", R"({"type":"double","value":0.3333333333333333,"bits":"3fd5555555555555"})", true},
    {"DoubleEdited", R"({"type":"double","value":0.5,"bits":"3fd5555555555555"})", true},
    {"DoubleBitsAlone", R"({"type":"double","bits":"7FF8000000000001"})", true},
    {"DoubleBitsShort", R"({"type":"double","value":1.5,"bits":"3fd55555"})", true},
    {"DoubleBitsNotHex", R"({"type":"double","value":1.5,"bits":"3fd555555555555g"})", true},
    {"DoubleBitsNumber", R"({"type":"double","value":1.5,"bits":12})", true},
    {"DoubleInteger", R"({"type":"double","value":-9007199254740993})", true},
    {"DoubleMinusZero", R"({"type":"double","value":-0})", false},
    {"DoubleMinusZeroDecimal", R"({"type":"double","value":-0.0})", true},
    {"DoubleExponent", R"({"type":"double","value":1E-5})", true},
    {"DoubleOverflow", R"({"type":"double","value":1e400})", false},
    {"DoubleString", R"({"type":"double","value":"1.5"})", true},
    {"DoubleNull", R"({"type":"double","value":null})", true},
    {"DoubleNoValue", R"({"type":"double"})", true},
    {"Float", R"({"type":"float","value":0.1,"bits":"3dcccccd"})", true},
    {"FloatRoundedOnce", R"({"type":"float","value":1.00000005960464477539062500001})", true},
    {"FloatOutOfRange", R"({"type":"float","value":1e39})", true},
    {"FloatBitsOfDouble", R"({"type":"float","bits":"3fd5555555555555"})", true},
    {"BoolTrue", R"({"offset":53,"name":"b","type":"bool","value":true})", true},
    {"BoolNumber", R"({"type":"bool","value":1})", true},
    {"BoolByte", R"({"type":"bool","value":true,"byte":2})", true},
    {"Utf", R"({"type":"utf","value":"s-0000 ~!"})", true},
    {"UtfEmpty", R"({"type":"utf","value":""})", true},
    {"UtfLongest", R"({"type":"utf","value":")" + std::string(65535, 'x') + "\"}", true},
    {"UtfTooLong", R"({"type":"utf","value":")" + std::string(65536, 'x') + "\"}", true},
    {"UtfEscapes", Utf(R"(\"\\\/\b\f\n\r\t)"), true},
    {"UtfEscapeUnknown", Utf(R"(a\x)"), false},
    {"UtfEscapeUpperU", Utf(R"(\U0041)"), false},
    {"UtfEscapeShort", Utf(R"(\u004)"), false},
    {"UtfEscapeNotHex", Utf(R"(\u00G1)"), false},
    {"UtfEscapeAtEnd", R"({"type":"utf","value":"a\)", false},
    {"UtfEscapeNul", Utf(R"(a\u0000b\u0000)"), true},
    {"UtfEscapeUnits", Utf(R"(\u0041\u007f\u0080\u07FF\u0800\uffff\uFFFE)"), true},
    {"UtfEscapeBelowSurrogates", Utf(R"(\ud7ff\ue000)"), true},
    {"UtfEscapePair", Utf(R"(\ud83d\ude00)"), true},
    {"UtfEscapePairEdges", Utf(R"(\uD800\uDC00\uDBFF\uDFFF)"), true},
    {"UtfEscapeLoneHigh", Utf(R"(a\ud800)"), false},
    {"UtfEscapeLoneHighThenText", Utf(R"(\ud800ab)"), false},
    {"UtfEscapeHighThenUnit", Utf(R"(\ud800\u0041)"), false},
    {"UtfEscapeHighThenHigh", Utf(R"(\ud800\udbff\udc00)"), false},
    {"UtfEscapeLoneLow", Utf(R"(\udc00)"), false},
    {"UtfEscapeLowThenHigh", Utf(R"(\udfff\ud800)"), false},
    {"UtfEscapeMarker", Utf(R"(\ufdd0)"), false},
    {"UtfBeyondAscii", Utf("caf\xC3\xA9"), true},
    {"UtfEdges", Utf("\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"), true},
    {"UtfFourBytes", Utf("\xF0\x90\x80\x80" + kFace + "\xF4\x8F\xBF\xBF"), true},
    {"UtfMixed", Utf("\xCE\xB1\xD0\x96" + kEuro + R"(\"\u00e9)" + kFace + R"(\\)"), true},
    {"UtfMarker", Utf("\xEF\xB7\x90"), false},
    {"UtfOverlongTwo", Utf("\xC0\x80"), false},
    {"UtfOverlongTwoHigh", Utf("\xC1\xBF"), false},
    {"UtfOverlongThree", Utf("\xE0\x9F\xBF"), false},
    {"UtfOverlongFour", Utf("\xF0\x8F\xBF\xBF"), false},
    {"UtfSurrogate", Utf("\xED\xA0\x80"), false},
    {"UtfBeyondMax", Utf("\xF4\x90\x80\x80"), false},
    {"UtfLeadF5", Utf("\xF5\x80\x80\x80"), false},
    {"UtfByteFF", Utf("a\xFF"), false},
    {"UtfStrayContinuation", Utf("\x80"), false},
    {"UtfCutShort", Utf("\xE2\x82"), false},
    {"UtfLeadThenAscii",
     Utf("\xC3"
         "A"),
     false},
    {"UtfEuroLongest", Utf(Times(21845, kEuro)), true},
    {"UtfEuroTooLong", Utf(Times(21845, kEuro) + "x"), true},
    {"UtfFourBytesLongest", Utf(Times(10922, kFace) + "abc"), true},
    {"UtfFourBytesTooLong", Utf(Times(10922, kFace) + "abcd"), true},
    {"UtfNulLongest", Utf(Times(32767, R"(\u0000)") + "a"), true},
    {"UtfNulTooLong", Utf(Times(32767, R"(\u0000)") + "ab"), true},
    {"UtfEscapesLongest", Utf(Times(65535, R"(\n)")), true},
    {"UtfEscapesTooLong", Utf(Times(65536, R"(\n)")), true},
    {"UtfEscapeAfterAscii", Utf(R"(abcdefghijklm\tnopqrstuvwxyz)"), true},
    {"UtfControlAfterAscii", Utf("abcdefghijklm\x01nopqrstuvwxyz"), false},
    {"UtfMembersEscaped",
     R"({"offset":"\u00e9","name":"a\nb","type":"ut\u0066","value":"x\ty\u20ac"})", true},
    {"UtfNameEscaped", R"({"type":"utf","valu\u0065":"a"})", false},
    {"UtfNameBeyondAscii", "{\"type\":\"utf\",\"v\xC3\xA9\":\"a\"}", false},
    {"IntTextEscaped", R"({"type":"int","value":"\u002d\u0031"})", true},
    {"BytesEscaped", R"({"type":"bytes","value":"\u0030\u0031"})", true},
    {"UtfNumber", R"({"type":"utf","value":12})", true},
    {"UtfEncoded", R"({"type":"utf","value":"a","encoded":"00016"})", true},
    {"Bytes", R"({"type":"bytes","value":"00fFaB"})", true},
    {"BytesOdd", R"({"type":"bytes","value":"0ff"})", true},
    {"BytesNotHex", R"({"type":"bytes","value":"zz"})", true},
    {"BytesColon", R"({"type":"bytes","value":"0:"})", true},  // the byte after 9
    {"BytesCount", R"({"type":"bytes","value":"","count":-1})", true},
    {"Raw", R"({"type":"raw","value":"0102"})", true},
    {"RawEmpty", R"({"type":"raw","value":""})", true},
    {"Chars", R"({"type":"chars","value":"ab"})", true},
    {"Char", R"({"type":"char","value":"a"})", true},
    {"Uuid", R"({"type":"uuid","value":"00112233-4455-6677-8899-aabbccddeeff"})", true},
    {"Uid", R"({"type":"uid","value":"00112233445566778899aabbccdd"})", true},
    {"UnknownType", R"({"type":"integer","value":1})", true},
    {"TypeNotString", R"({"type":1,"value":1})", true},
    {"NoType", R"({"value":1})", true},
    {"NoValue", R"({"type":"int"})", true},
    {"Empty", R"({})", true},
    {"NameTwice", R"({"type":"int","value":1,"value":2})", false},
    {"OtherMember", R"({"type":"int","value":1,"note":"x"})", true},
    {"NamesBeginningAsKnown", R"({"values":1,"types":2,"type":"int","value":1,"offs":3})", true},
    {"OtherNameTwice", R"({"type":"int","value":1,"note":1,"note":2})", false},
    {"OffsetAnything", R"({"offset":"x","name":null,"type":"int","value":1})", true},
    {"EightMembers", R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"type":"int","value":1})", true},
    {"NineMembers", R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"type":"int","value":1})", false},
    {"LongName", "{\"" + kLong64 + "\":1,\"type\":\"int\",\"value\":1}", true},
    {"Spaces", R"({"type": "int", "value": 1})", false},
    {"Nested", R"({"type":"int","value":[1]})", false},
    {"NotObject", R"([1,2])", false},
    {"Unclosed", R"({"type":"int","value":1)", false},
    {"TrailingComma", R"({"type":"int","value":1,})", false},
    {"LeadingZero", R"({"type":"int","value":01})", false},
    {"BareDot", R"({"type":"double","value":1.})", false},
    {"BareExponent", R"({"type":"double","value":1e})", false},
    {"TrailingBytes", R"({"type":"int","value":1}x)", false},
    {"ControlInString", "{\"type\":\"utf\",\"value\":\"a\tb\"}", false},
    {"Nul", std::string(R"({"type":"int","value":1)") + '\0' + "}", false},
    {"Truncated", R"({"type":"int","value":tru})", false},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.line.substr(0, 120); }

class FlatLineTest : public ::testing::TestWithParam<Row> {};

TEST_P(FlatLineTest, GivesWhatTheJsonLibraryGives) {
    const Row& row = GetParam();
    EXPECT_EQ(ReadInPlace(row.line), row.inPlace);
    const Encoded inPlace = EncodeLines(row.line + "\n");
    const Encoded library = EncodeLines(row.line + " \n");
    EXPECT_FALSE(ReadInPlace(row.line + " "));
    EXPECT_EQ(inPlace.status, library.status);
    EXPECT_EQ(Hex(inPlace.bytes), Hex(library.bytes));
    // (A line that the library reads both times may be refused at its end, a place later.)
    if (row.inPlace) {
        EXPECT_EQ(inPlace.err, library.err);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, FlatLineTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row) { return row.param.name; });

// The strings that are written in place, and their encoded form: U+0000 as C0 80, a
// character beyond U+FFFF as its two surrogates of three bytes each, and no more than 65535
// bytes (a longer string is left to the JSON library, which refuses it).
TEST(FlatWriterTest, WritesStringsInTheirEncodedForm) {
    const struct {
        std::string value;
        std::string hex;  // empty: not written in place
    } rows[] = {
        {"", "0000"},
        {R"(\"\\\/\b\f\n\r\t)", "0008225c2f080c0a0d09"},
        {R"(\u0000a)", "0003c08061"},
        {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", "000ac280dfbfe0a080efbfbf"},
        {R"(\u00e9\u20ac)", "0005c3a9e282ac"},
        {kFace + R"(\uDBFF\uDFFFx)", "000deda0bdedb880edafbfedbfbf78"},
        {Times(10922, kFace) + "abc", Hex(std::string("\xFF\xFF", 2))},
        {Times(10922, kFace) + "abcd", ""},
    };
    for (const auto& row : rows) {
        const std::string text = Utf(row.value);
        tvnio::FlatLine line;  // which points into the text
        ASSERT_TRUE(line.Parse(text)) << row.value.substr(0, 40);
        std::ostringstream stream;
        tarvon::io::CDataOutputStream out(stream);
        tvnio::Type type;
        const bool written = tvnio::WriteFlat(out, line, &type);
        EXPECT_EQ(written, !row.hex.empty()) << row.value.substr(0, 40);
        EXPECT_EQ(Hex(stream.str()).substr(0, row.hex.size()), row.hex) << row.value.substr(0, 40);
        if (!written) {
            EXPECT_EQ(stream.str(), "");
        }
    }
}

// Lines that straddle the reader's buffer, of every length around it, and blank lines between:
// each line's bytes once, in order, whether it is read whole or in pieces.
TEST(LineReaderTest, LinesAcrossTheBufferComeWhole) {
    const std::string line = R"({"type":"int","value":7})";
    const std::size_t buffer = tvnio::LineReader::kBuffer;
    for (const std::size_t before : {buffer - 30, buffer - 24, buffer - 1, buffer, buffer + 1}) {
        const std::string text = std::string(before, ' ') + "\n" + line + "\n \r\n" + line + "\n";
        const Encoded e = EncodeLines(text);
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(Hex(e.bytes), "0000000700000007") << before;
    }
    // A line longer than the buffer is read in pieces, and is the same line.
    const std::string longLine =
        "{\"type\":\"raw\",\"value\":\"" + std::string(2 * buffer, 'a') + "\"}";
    const Encoded e = EncodeLines(line + "\n" + longLine + "\n" + line);
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.bytes.size(), 4 + buffer + 4);
    EXPECT_EQ(Hex(e.bytes.substr(e.bytes.size() - 4)), "00000007");
}

// A line's NUL and its number are reported as before, whichever way the line is read.
TEST(LineReaderTest, NulAndLineNumbers) {
    const std::string good = R"({"type":"int","value":1})";
    const Encoded e = EncodeLines(good + "\n\n" + good + "\n" + R"({"type":"int",)" + '\0' + "}\n");
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.err, "tvnio: line 4: a NUL byte (at character 15)\n");
    EXPECT_EQ(Hex(e.bytes), "0000000100000001");
}

// Hands out `input` `chunk` bytes at a time, then fails as a file does on an I/O error: an
// ios_base::failure with errno set.
class FailingSource : public std::streambuf {
public:
    FailingSource(std::string input, std::size_t chunk)
        : m_input(std::move(input)), m_chunk(chunk) {}

protected:
    int_type underflow() override {
        if (m_at == m_input.size()) {
            errno = EIO;
            throw std::ios_base::failure("read");
        }
        const std::size_t n = std::min(m_chunk, m_input.size() - m_at);
        char* const begin = m_input.data() + m_at;
        setg(begin, begin, begin + n);
        m_at += n;
        return traits_type::to_int_type(*begin);
    }

private:
    std::string m_input;
    std::size_t m_chunk;
    std::size_t m_at = 0;
};

// A read that fails in a line ends the input there: the lines before it are written, and the
// status and the reason say that reading failed, in whatever pieces the input came.
TEST(LineReaderTest, AFailedReadEndsTheInput) {
    const std::string text =
        "{\"type\":\"int\",\"value\":1}\n\n{\"type\":\"int\",\"value\":2}\n"
        "{\"type\":\"int\",\"val";
    for (std::size_t chunk = 1; chunk <= text.size(); ++chunk) {
        FailingSource source(text, chunk);
        std::istream in(&source);
        tvnio::LineReader lines(in);
        std::ostringstream out, err;
        EXPECT_EQ(tvnio::Encode(lines, out, err), 2) << chunk;
        EXPECT_EQ(Hex(out.str()), "0000000100000002") << chunk;
        EXPECT_EQ(err.str(), "") << chunk;
        EXPECT_EQ(lines.Error(), std::strerror(EIO)) << chunk;
        EXPECT_EQ(lines.Number(), 4) << chunk;
        // Byte by byte too: nothing after the failure, nothing twice.
        FailingSource again(text, chunk);
        std::istream from(&again);
        tvnio::LineReader bytes(from);
        std::string got;
        while (bytes.Next()) {
            for (int c = bytes.Get(); c != tvnio::LineReader::kEnd; c = bytes.Get())
                got += static_cast<char>(c);
            got += '\n';
        }
        EXPECT_TRUE(bytes.Failed());
        EXPECT_EQ(got, text.substr(0, 25) + text.substr(26) + "\n") << chunk;
    }
}

// Lines longer than the reader's buffer, of decode's shape, written from a temporary file in
// pieces: the same status, bytes and message as the JSON library's reading of the same line
// after a space (which it reads whole; its places in a message are one later).
TEST(LineReaderTest, LongLinesGiveWhatTheJsonLibraryGives) {
    const std::string hex(2 * tvnio::LineReader::kBuffer + 2, 'a');
    const std::string value = "\"value\":\"" + hex + "\"";
    const std::string rows[] = {
        R"({"offset":1,"name":"b","type":"bytes",)" + value + "}",
        R"({"type":"raw",)" + value + "}",
        R"({"type":"chars",)" + value + "}",
        R"({"type":"utf",)" + value + "}",
        R"({"type":"bytes",)" + value + R"(,"count":3})",
        R"({"type":"chars",)" + value + R"(,"units":"0061"})",
        R"({"type":"bytes","value":"g)" + hex + "\"}",
        R"({"type":"bytes","value":"a)" + hex + "\"}",
        R"({"type":"long",)" + value + "}",
        R"({"type":"bytes",)" + value + R"(,"type":"raw"})",
        R"({"type":"bytes",)" + value,
        R"({"type":"bytes",)" + value + "}x",
        R"({"type":"bytes","value":"a)" + std::string(1, '\0') + hex + "\"}",
        R"({"name":7,"offset":"x","type":"raw",)" + value + "}",
    };
    for (const std::string& row : rows) {
        const std::string line = R"({"type":"int","value":1})"
                                 "\n";
        const Encoded inPieces = EncodeLines(line + row + "\n" + line);
        const Encoded library = EncodeLines(line + " " + row + "\n" + line);
        EXPECT_EQ(inPieces.status, library.status) << row.substr(0, 60);
        EXPECT_EQ(inPieces.bytes, library.bytes) << row.substr(0, 60);
        if (library.err.find("(at character") == std::string::npos) {
            EXPECT_EQ(inPieces.err, library.err) << row.substr(0, 60);
        }
    }
}

}  // namespace
