// SPDX-License-Identifier: MIT
// UTF-8 text in and out (WriteString, ReadString) and the reader's array limit.
#include "support/Bytes.h"
#include "support/Paths.h"
#include "support/StreamBufs.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

using tarvon::io::CDataInputStream;
using tarvon::io::CDataOutputStream;
using tarvon::io::CEOFException;
using tarvon::io::CIOException;
using tarvon::io::CUTFDataFormatException;
using namespace tvntest;

// An independent converter, written from the encoding rules, for the oracle tests.
std::u16string Utf16Of(const std::u32string& codePoints) {
    std::u16string out;
    for (const char32_t c : codePoints) {
        if (c > 0xFFFF) {
            // U+1F600 less 0x10000 is 0xF600. Its top bits, 0x3D, give the high surrogate D83D,
            // and its low ten bits, 0x200, give the low surrogate DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// Gives ordinary UTF-8, not the wire form: a character above U+FFFF takes four bytes here but six
// on the wire, and U+0000 stays one zero byte instead of C0 80.
std::string Utf8Of(const std::u32string& codePoints) {
    std::string out;
    auto put = [&out](unsigned b) {
        out.push_back(static_cast<char>(static_cast<unsigned char>(b)));
    };
    for (const char32_t c : codePoints) {
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            // U+00E9 gives C3 (0xC0 | 3) and then A9 (0x80 | 0x29).
            put(0xC0 | (c >> 6)), put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | (c >> 12)), put(0x80 | ((c >> 6) & 0x3F)), put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | (c >> 18)), put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F)), put(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// One text in both its forms: utf8 is what WriteString takes and ReadString must return, and hex
// includes the two-byte length in front.
struct TextRow {
    const char* name;
    std::string utf8;
    std::string hex;  // the wire form
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the row's name and not a
// dump of the struct.
void PrintTo(const TextRow& row, std::ostream* os) { *os << row.name; }

std::vector<TextRow> TextRows() {
    // 65 535 encoded bytes: 21 843 three-byte characters, then a two-byte and four ASCII.
    std::string longest;
    // FF FF is the largest length two bytes can hold, and 21 843 * 3 + 2 + 4 reaches it exactly.
    std::string longestHex = "FF FF";
    for (int i = 0; i < 21843; ++i) longest += "\xE2\x82\xAC", longestHex += " E2 82 AC";
    // The literal is split because a hex escape takes every hex digit after it: written as one,
    // \xA9abcd would be a single escape out of range.
    longest +=
        "\xC3\xA9"
        "abcd";
    longestHex += " C3 A9 61 62 63 64";
    // The length counts encoded bytes, not bytes of text: "a\0b" is three bytes of text but has
    // length 4. Its size is passed explicitly because a plain literal would end at the zero.
    // U+1F600 becomes two surrogates, each encoded in three bytes.
    return {
        {"Empty", "", "00 00"},
        {"Ascii", "Hi!", "00 03 48 69 21"},
        {"TwoAndThreeByte", "A\xC3\xA9\xE2\x82\xAC", "00 06 41 C3 A9 E2 82 AC"},
        {"NulIsTwoBytes", std::string("a\0b", 3), "00 04 61 C0 80 62"},
        {"AboveFFFFIsTwoUnits", "\xF0\x9F\x98\x80", "00 06 ED A0 BD ED B8 80"},
        {"Highest", "\xF4\x8F\xBF\xBF", "00 06 ED AF BF ED BF BF"},
        {"Longest", longest, longestHex},
    };
}

class TextTable : public ::testing::TestWithParam<TextRow> {};

TEST_P(TextTable, WritesTheWireForm) {
    for (const Path path : kBothPaths) {
        SCOPED_TRACE(Name(path));
        std::ostringstream sink;
        Use(sink, path);
        CDataOutputStream out(sink);
        out.WriteString(GetParam().utf8);
        EXPECT_EQ(Hex(sink.str()), GetParam().hex);
        // Size includes the two length bytes, so "Hi!" counts as 5.
        EXPECT_EQ(out.Size(), static_cast<int>(sink.str().size()));
    }
}

TEST_P(TextTable, ReadsTheWireFormTakingExactlyItsBytes) {
    for (const Path path : kBothPaths) {
        SCOPED_TRACE(Name(path));
        // The Z after the string shows where reading stopped: a read that took a byte too many or
        // too few would not find it next.
        OneByteBuf buf(FromHex(GetParam().hex) + "Z");
        std::istream source(&buf);
        Use(source, path);
        CDataInputStream in(source);
        EXPECT_EQ(in.ReadString(), GetParam().utf8);
        EXPECT_EQ(in.ReadByte(), 'Z');

        std::istringstream buffered(FromHex(GetParam().hex) + "Z");
        Use(buffered, path);
        CDataInputStream reusing(buffered);
        std::string out(70000, 'x');  // more than any string: its room is reused
        // This overload replaces what the string held, so even the empty row must leave none of
        // the 70 000 x's.
        reusing.ReadString(out);
        EXPECT_EQ(out, GetParam().utf8);
        EXPECT_EQ(reusing.ReadByte(), 'Z');
    }
}

// The result becomes part of the test's name, so row names must be unique and hold only letters,
// digits and underscores.
std::string TextName(const ::testing::TestParamInfo<TextRow>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(Texts, TextTable, ::testing::ValuesIn(TextRows()), TextName);

TEST(WriteString, RejectsIllFormedUtf8BeforeWritingAnything) {
    // Some of these byte sequences are legal on the wire, such as C0 80 for U+0000 or ED A0 80 as
    // half of a pair, but they are not well-formed UTF-8, so as input text they must be refused.
    const struct {
        const char* name;
        const char* hex;
    } cases[] = {
        {"stray continuation", "41 80 42"},
        {"truncated two-byte", "41 C3"},
        {"truncated three-byte", "E2 82"},
        {"truncated four-byte", "F0 9F 98"},
        {"interrupted sequence", "E2 41 AC"},
        {"overlong C0", "C0 80"},
        {"overlong C1", "C1 BF"},
        {"overlong three-byte", "E0 80 80"},
        {"overlong four-byte", "F0 8F BF BF"},
        {"encoded high surrogate", "ED A0 80"},
        {"encoded low surrogate", "ED BF BF"},
        {"above 10FFFF", "F4 90 80 80"},
        {"F5 lead", "F5 80 80 80"},
        {"five-byte lead", "F8 88 80 80 80"},
        {"six-byte lead", "FC 84 80 80 80 80"},
        {"FE", "FE"},
        {"FF", "FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream sink;
        CDataOutputStream out(sink);
        // The valid "ok" in front would reach the sink if the text were written while it was being
        // checked.
        EXPECT_THROW(out.WriteString("ok" + FromHex(c.hex)), CUTFDataFormatException);
        EXPECT_EQ(out.Size(), 0);
        EXPECT_TRUE(sink.str().empty());
    }
}

TEST(WriteString, RejectsEncodedFormsOver65535Bytes) {
    std::ostringstream sink;
    CDataOutputStream out(sink);
    EXPECT_THROW(out.WriteString(std::string(65536, 'a')), CUTFDataFormatException);
    // The limit applies to the encoded length: 32 768 zero bytes take two bytes each, 65 536 in
    // all. Likewise the 10 923 characters below are only 43 692 bytes of UTF-8.
    EXPECT_THROW(out.WriteString(std::string(32768, '\0')), CUTFDataFormatException);
    std::string supplementary;
    for (int i = 0; i < 10923; ++i) supplementary += "\xF0\x9F\x98\x80";  // 65 538 bytes
    EXPECT_THROW(out.WriteString(supplementary), CUTFDataFormatException);
    EXPECT_EQ(out.Size(), 0);
    // The longest text allowed still goes through after three refusals on the same stream, and its
    // length adds two bytes to Size.
    out.WriteString(std::string(65535, 'a'));
    EXPECT_EQ(out.Size(), 65537);
}

// Gives 0 to 59 code points, each from a range picked at random, so that every encoded length
// turns up often. Even 59 characters of six bytes stay far below the 65 535 limit.
std::u32string RandomCodePoints(std::mt19937& rng) {
    std::u32string cps(rng() % 60, U'\0');
    for (auto& c : cps) {
        do {
            switch (rng() % 4) {
                case 0:
                    c = rng() % 0x80;
                    break;
                case 1:
                    c = rng() % 0x800;
                    break;
                case 2:
                    c = rng() % 0x10000;
                    break;
                default:
                    c = 0x10000 + rng() % 0x100000;
                    break;
            }
        } while (c >= 0xD800 && c <= 0xDFFF);
    }
    return cps;
}

TEST(WriteString, AgreesWithWriteUTFOfTheSameText) {
    // The fixed seed makes each run test the same texts, so a failure can be repeated.
    std::mt19937 rng(8);
    for (int i = 0; i < 2000; ++i) {
        const std::u32string cps = RandomCodePoints(rng);
        std::stringstream stream;
        CDataOutputStream out(stream);
        out.WriteString(Utf8Of(cps));
        out.WriteUTF(std::u16string_view(Utf16Of(cps)));
        CDataInputStream in(stream);
        // The reads are crossed: ReadUTF takes what WriteString wrote, and ReadString takes what
        // WriteUTF wrote.
        ASSERT_EQ(in.ReadUTF(), Utf16Of(cps));
        ASSERT_EQ(in.ReadString(), Utf8Of(cps));
    }
}

TEST(ReadString, AnUnpairedSurrogateThrowsAfterTheWholeString) {
    // A high surrogate followed by a letter, a low one alone, and a pair in the wrong order.
    for (const char* hex : {"00 04 ED A0 BD 41", "00 03 ED B8 80", "00 06 ED B8 80 ED A0 BD"}) {
        SCOPED_TRACE(hex);
        // The string is there twice, once for each overload. The second read and the Z come out
        // right only if each failed read consumed its whole string.
        std::istringstream source(FromHex(hex) + FromHex(hex) + "Z");
        CDataInputStream in(source);
        EXPECT_THROW(in.ReadString(), CUTFDataFormatException);
        std::string out = "kept?";
        EXPECT_THROW(in.ReadString(out), CUTFDataFormatException);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(in.ReadByte(), 'Z');
    }
}

TEST(ReadString, FailsLikeReadUTF) {
    // E2 needs two continuation bytes but 41 follows. All three counted bytes are still consumed,
    // leaving 5A, which is Z.
    std::istringstream malformed(FromHex("00 03 E2 41 41 5A"));
    CDataInputStream in(malformed);
    EXPECT_THROW(in.ReadString(), CUTFDataFormatException);
    EXPECT_EQ(in.ReadByte(), 'Z');
    // The length promises three bytes and two follow, so the end of the stream is reported, not
    // the broken character.
    std::istringstream cut(FromHex("00 03 E2 82"));
    CDataInputStream cutIn(cut);
    std::string out = "kept?";
    EXPECT_THROW(cutIn.ReadString(out), CEOFException);
    EXPECT_TRUE(out.empty());
}

// The limit at, below and above each array read's payload.
TEST(ArrayLimit, AppliesToEveryArrayReadBeforeAnyPayload) {
    enum Form { BytesBuffer, BytesVector, CharsBuffer, CharsString };
    for (const Form form : {BytesBuffer, BytesVector, CharsBuffer, CharsString}) {
        const bool chars = form == CharsBuffer || form == CharsString;
        // A payload of 6 bytes: 6 bytes, or 3 characters.
        const std::string stream = FromHex(chars ? "00 00 00 03" : "00 00 00 06") + "abcdef";
        // The limit is in bytes, not elements: three characters are refused at 5 because they take
        // 6 bytes.
        for (const int limit : {5, 6, 7}) {
            SCOPED_TRACE(std::to_string(form) + " limit " + std::to_string(limit));
            OneByteBuf buf(stream);
            std::istream source(&buf);
            CDataInputStream in(source);
            in.SetArrayLimit(limit);
            // A copied reader must carry the limit over.
            const CDataInputStream copy(in);
            EXPECT_EQ(copy.GetArrayLimit(), limit);
            char buffer[8];
            int length = sizeof buffer;
            auto read = [&] {
                switch (form) {
                    case BytesBuffer:
                        in.ReadByteArray(buffer, &length);
                        break;
                    case BytesVector:
                        in.ReadByteArray();
                        break;
                    case CharsBuffer:
                        in.ReadCharArray(reinterpret_cast<char16_t*>(buffer), &length);
                        break;
                    case CharsString:
                        in.ReadCharArray();
                        break;
                }
            };
            if (limit < 6) {
                EXPECT_THROW(read(), CIOException);
                EXPECT_EQ(buf.Consumed(), 4U);  // the count, nothing of the payload
            } else {
                EXPECT_NO_THROW(read());
                // Four bytes of count and six of payload.
                EXPECT_EQ(buf.Consumed(), 10U);
            }
        }
    }
}

TEST(ArrayLimit, DefaultsToNoneAndNegativeMeansZero) {
    std::istringstream source(FromHex("00 00 00 00 00 00 00 01 61"));
    CDataInputStream in(source);
    EXPECT_EQ(in.GetArrayLimit(), 2147483647);
    in.SetArrayLimit(-5);
    EXPECT_EQ(in.GetArrayLimit(), 0);
    EXPECT_TRUE(in.ReadByteArray().empty());  // an empty payload is within any limit
    // The second array's count is 1, which is over the limit of 0 that -5 became.
    EXPECT_THROW(in.ReadByteArray(), CIOException);
}

}  // namespace
