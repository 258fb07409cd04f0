// SPDX-License-Identifier: MIT
// The pull parser of documents: its events and its errors with their places, with the input
// split at every point (a read of every size from one byte on), each against the JSON library's
// reading of the same text (through ParserText and its SAX parser, as documents were read
// before); and the same against the library for many documents made by mutating a few.
#include "json/PullParser.h"
#include "tvnio/EventWords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tvnio::Event;
using tvntest::Word;

// The words of `text` as the pull parser reads it in reads of `buffer` bytes, its first
// `held` bytes already read; after an error, "error: " and its message (and the same again
// from a second Peek).
std::string Pulled(const std::string& text, std::size_t buffer, std::size_t held = 0) {
    std::istringstream in(text.substr(held));
    tvnio::PullParser parser(in.rdbuf(), text.substr(0, held), 1, buffer);
    std::string words;
    try {
        for (; parser.Peek().kind != Event::Kind::End; parser.Next())
            words += Word(parser.Peek()) + " ";
    } catch (const tvnio::DocumentError& e) {
        try {
            parser.Peek();
        } catch (const tvnio::DocumentError& again) {
            if (std::string(again.what()) != e.what()) return "error thrown twice differs";
        }
        return "error: " + std::string(e.what());
    }
    return words;
}

// The string values of `text` taken in pieces (about 16 bytes), each whole piece checked
// to end at a character's end, put together as words; other events as Pulled() has them.
std::string Pieces(const std::string& text, std::size_t buffer) {
    std::istringstream in(text);
    tvnio::PullParser parser(in.rdbuf(), std::string(), 1, buffer);
    std::string words;
    try {
        for (; parser.PeekPiece(16).kind != Event::Kind::End; parser.Next()) {
            const Event& event = parser.PeekPiece(16);
            if (event.kind != Event::Kind::String || !parser.Partial()) {
                words += Word(event) + " ";
                continue;
            }
            std::string joined;
            for (;;) {
                const std::string& piece = parser.PeekPiece(16).text;
                if (piece.size() > 16 + 11) return "a piece of " + std::to_string(piece.size());
                // (The last piece may be empty: the string ended where a piece did.)
                const auto last = piece.empty() ? 0U : static_cast<unsigned char>(piece.back());
                if (parser.Partial() && last >= 0xC0U) return "a character split";
                joined += piece;
                if (!parser.Partial()) break;
                parser.NextPiece();
            }
            words += "s:" + joined + " ";
        }
    } catch (const tvnio::DocumentError& e) {
        return "error: " + std::string(e.what());
    }
    return words;
}

// The words of `text` as the JSON library's SAX parser reads it after ParserText.
std::string Library(const std::string& text) {
    return tvntest::LibraryWords(text, [](const Event& event) { return Word(event) + " "; });
}

std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

struct Row {
    const char* name;
    std::string text;
    std::string words;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"Escapes", R"({"\n\"":"\u00e9\t\\\/\ud83d\ude00\b\f\r\u0041"})",
         "{ k:\n\" s:\xc3\xa9\t\\/\xf0\x9f\x98\x80\b\f\rA } "},
        {"EscapedNul", R"({"a":"x\u0000y"})", std::string("{ k:a s:x\0y } ", 14)},
        // Lone surrogates and U+FDD0 (escaped or not) come as ParserText carries them.
        {"LoneHighThenLetter", R"({"a":"\uD800\u0041"})",
         "{ k:a s:\xef\xb7\x90\xee\x80\x80"
         "A } "},
        {"LoneLow", R"({"a":"\udfff"})", "{ k:a s:\xef\xb7\x90\xee\x9f\xbf } "},
        {"HighThenHigh", R"({"a":"\ud800\udbff\udc00"})",
         "{ k:a s:\xef\xb7\x90\xee\x80\x80\xf4\x8f\xb0\x80 } "},
        {"Marker", "{\"a\":\"\\ufdd0\xef\xb7\x90\"}",
         "{ k:a s:\xef\xb7\x90\xef\xb7\x90\xef\xb7\x90\xef\xb7\x90 } "},
        {"Utf8", "{\"a\":\"\xc2\x80\xe0\xa0\x80\xed\x9f\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\"}",
         "{ k:a s:\xc2\x80\xe0\xa0\x80\xed\x9f\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf } "},
        {"Numbers",
         "{\"a\":[0,-0,-0.0,-0e1,1e-0,12.5E+3,-9223372036854775809,18446744073709551616]}",
         "{ k:a [ u:0 f:-0.0 f:-0.0 f:-0e1 f:1e-0 f:12.5E+3 f:-9223372036854775809 "
         "f:18446744073709551616 ] } "},
        {"Literals", "\xef\xbb\xbf{\"a\":[true,false,null]}", "{ k:a [ true false null ] } "},
        {"ManyKeys",
         "{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5,\"f\":6,\"g\":7,\"h\":8,\"i\":9,\"j\":10,"
         "\"k\":11,\"l\":12,\"m\":13,\"n\":14,\"o\":15,\"p\":16,\"q\":17,\"r\":{\"a\":0}}",
         "{ k:a u:1 k:b u:2 k:c u:3 k:d u:4 k:e u:5 k:f u:6 k:g u:7 k:h u:8 k:i u:9 k:j u:10 "
         "k:k u:11 k:l u:12 k:m u:13 k:n u:14 k:o u:15 k:p u:16 k:q u:17 k:r { k:a u:0 } } "},
        // Errors, at the last byte that the library takes: a token read whole, a number and
        // the byte after it, the byte that a string or a literal refuses.
        {"TokenReadWhole", "{\"a\":1 \"bc\"}",
         "error: document at line 1, column 11: not valid JSON"},
        {"NumberThenByte", "{\"a\" 12 }", "error: document at line 1, column 8: not valid JSON"},
        {"BadLiteral", "{\"a\":tru e}", "error: document at line 1, column 9: not valid JSON"},
        {"BadEscape", "{\"a\":\"\\x\"}", "error: document at line 1, column 8: not valid JSON"},
        {"ShortHex", "{\"a\":\"\\u12g4\"}", "error: document at line 1, column 11: not valid JSON"},
        {"BadUtf8", "{\"a\":\"\xe0\x80\x80\"}",
         "error: document at line 1, column 7: not valid JSON"},
        {"Overlong", "{\"a\":\"\xc1\xbf\"}", "error: document at line 1, column 7: not valid JSON"},
        {"SurrogateInUtf8", "{\"a\":\"\xed\xa0\x80\"}",
         "error: document at line 1, column 7: not valid JSON"},
        {"ControlInString", "{\"a\":\"\n\"}",
         "error: document at line 2, column 1: not valid JSON"},
        {"BadBom", "\xef\xbb{}", "error: document at line 1, column 2: not valid JSON"},
        {"MinusAlone", "{\"a\":-}", "error: document at line 1, column 7: not valid JSON"},
        {"LeadingZero", "{\"a\":01}", "error: document at line 1, column 8: not valid JSON"},
        {"CutInString", "{\"a\":\"abc", "error: document at line 1, column 9: not valid JSON"},
        {"CutAfterBlanks", "{\"a\":1,\n  ", "error: document at line 2, column 2: not valid JSON"},
        // A rewritten -0 or lone surrogate makes the library's line longer after it.
        {"ColumnsAfterMinusZero", "{\"a\":-0 x}",
         "error: document at line 1, column 11: not valid JSON"},
        {"ColumnsAfterLone", "{\"a\":\"\\ud800\" x}",
         "error: document at line 1, column 21: not valid JSON"},
        {"ColumnsAfterMarker", "{\"a\":\"\xef\xb7\x90\" x}",
         "error: document at line 1, column 21: not valid JSON"},
        {"NewLineEndsTheLonger", "{\"a\":-0,\n x}",
         "error: document at line 2, column 2: not valid JSON"},
        {"KeyTwiceAmongMany",
         "{\"r\":[{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5,\"f\":6,\"g\":7,\"h\":8,\"i\":9,\"j\":"
         "10,"
         "\"k\":11,\"l\":12,\"m\":13,\"n\":14,\"o\":15,\"p\":16,\"q\":17,\"a\":0}]}",
         "error: r[0].a: the key appears twice (document at line 1, column 120)"},
        {"OutOfRangeInAnArray", "{\"a\":[[1],[2,3e400]]}",
         "error: a[1][1]: the number 3e400 is out of range (document at line 1, column 19)"},
        {"OutOfRangeAtTheTop", "1e999", "error: document at line 1, column 5: not valid JSON"},
        // Long strings, also in pieces: escapes and characters of every length at every edge.
        {"LongEscapes",
         "{\"a\":\"" + Repeated("\\u00e9x\\n\\ud83d\\ude00\xe4\xb8\xad\\ud800", 9) + "\"}",
         "{ k:a s:" +
             Repeated("\xc3\xa9x\n\xf0\x9f\x98\x80\xe4\xb8\xad\xef\xb7\x90\xee\x80\x80", 9) +
             " } "},
        {"LongThenError", "{\"a\":\"" + std::string(40, 'x') + "\xff\"}",
         "error: document at line 1, column 47: not valid JSON"},
        {"LongPlain", "{\"a\":\"" + std::string(100, 'x') + "\"}",
         "{ k:a s:" + std::string(100, 'x') + " } "},
        {"TwoNuls", std::string("{\"a\":\n\0\0}", 9),
         "error: document at line 2, column 1: a NUL byte"},
        {"NulAfterTheEnd", std::string("{} \n\0", 5),
         "error: document at line 2, column 1: a NUL byte"},
    };
    return rows;
}

class PullParser : public ::testing::TestWithParam<Row> {};

TEST_P(PullParser, ReadsInEverySplitWhatTheJsonLibraryReads) {
    const Row& row = GetParam();
    EXPECT_EQ(Library(row.text), row.words);
    for (std::size_t buffer = 1; buffer <= row.text.size() + 1; ++buffer) {
        SCOPED_TRACE(buffer);
        ASSERT_EQ(Pulled(row.text, buffer), row.words);
    }
    for (std::size_t held = 1; held <= row.text.size(); ++held) {
        SCOPED_TRACE(held);
        ASSERT_EQ(Pulled(row.text, 3, held), row.words);
    }
}

TEST_P(PullParser, GivesLongStringsInPiecesThatMakeTheWhole) {
    const Row& row = GetParam();
    for (std::size_t buffer = 1; buffer <= row.text.size() + 1; ++buffer) {
        SCOPED_TRACE(buffer);
        ASSERT_EQ(Pieces(row.text, buffer), row.words);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PullParser, ::testing::ValuesIn(Rows()),
                         [](const auto& row) { return std::string(row.param.name); });

// Documents made from a few by replacing, inserting and deleting bytes (from a set that
// reaches every rule) read the same as the library reads them, in reads of 1 and 7 bytes.
TEST(PullParsers, ReadMutatedDocumentsAsTheJsonLibraryDoes) {
    const std::vector<std::string> seeds = {
        "{\"a\": [1, -0, 2.5e3, true, null], \"b\": {\"c\": \"x\\u00e9\\ud800y\"}}",
        "{\n  \"r\": [\n    {\"s\": \"\xce\xb1\xe4\xb8\xad\", \"n\": -12},\n    {}\n  ]\n}\n",
        "{\"k\": \"\\ud83d\\ude00\\\\\\\"\", \"e\": [], \"f\": false, \"g\": 1E-0}",
    };
    const std::string alphabet = "{}[]:,\" \n\\u0-1.eE+tfn9adD8\xef\xb7\x90\xc3\xa9\x80\xed\xa0";
    std::mt19937 random(12345);
    for (int i = 0; i < 3000; ++i) {
        std::string text = seeds[static_cast<std::size_t>(i) % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % (text.size() + 1);
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
                case 0:
                    if (at < text.size()) text[at] = c;
                    break;
                case 1:
                    text.insert(at, 1, c);
                    break;
                default:
                    if (at < text.size()) text.erase(at, 1);
            }
        }
        SCOPED_TRACE(text);
        const std::string expected = Library(text);
        ASSERT_EQ(Pulled(text, 1), expected);
        ASSERT_EQ(Pulled(text, 7), expected);
    }
}

}  // namespace
