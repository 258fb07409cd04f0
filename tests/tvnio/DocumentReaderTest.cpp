// SPDX-License-Identifier: MIT
// A JSON document read as it streams: its events in every split of the input, its errors with
// their places, against the JSON library's reading of the same text; members held out of the
// schema's order, in memory and in the temporary file; and encode of a large document through
// a pipe in a small address space.
#include "encode/CheckedEncoder.h"
#include "encode/DocumentStream.h"
#include "encode/HeldValues.h"
#include "json/PullParser.h"
#include "schema/Schema.h"

#include "support/Sanitized.h"
#include "support/StreamBufs.h"
#include "support/ToolRun.h"
#include "tvnio/EventWords.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tvnio::Event;
using tvntest::Slurp;
using tvntest::Temp;
using tvntest::Word;
using json = nlohmann::json;

using tvntest::kSanitized;

// The events of `source` to its end, as words; or "error: " and the message.
std::string Words(tvnio::EventSource& source) {
    std::string words;
    try {
        for (; source.Peek().kind != Event::Kind::End; source.Next())
            words += (words.empty() ? "" : " ") + Word(source.Peek());
    } catch (const tvnio::DocumentError& e) {
        return "error: " + std::string(e.what());
    }
    return words;
}

// The document `text` read with its first `held` bytes already taken, the rest from a buffer
// that hands out one byte a call, or all it has.
std::string Read(const std::string& text, std::size_t held, bool oneByte) {
    tvntest::OneByteBuf bytes(text.substr(held));
    std::istringstream whole(text.substr(held));
    std::streambuf* rest = oneByte ? static_cast<std::streambuf*>(&bytes) : whole.rdbuf();
    tvnio::DocumentStream document(rest, text.substr(0, held), 1);
    return Words(document);
}

struct Row {
    const char* name;
    std::string text;
    std::string words;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"Empty", "{}", "{ }"},
        {"Blanks", " \n\t{ } \n", "{ }"},
        {"Nesting", "{\"a\":[{\"b\":[]},[[]],{}],\"c\":{\"d\":{}}}",
         "{ k:a [ { k:b [ ] } [ [ ] ] { } ] k:c { k:d { } } }"},
        {"Scalars", "{\"n\":null,\"t\":true,\"f\":false,\"s\":\"\"}",
         "{ k:n null k:t true k:f false k:s s: }"},
        {"Integers", "{\"a\":[0,-1,9223372036854775807,-9223372036854775808,18446744073709551615]}",
         "{ k:a [ u:0 i:-1 u:9223372036854775807 i:-9223372036854775808 "
         "u:18446744073709551615 ] }"},
        // A float keeps its text (rounded once, to float or double, later); -0 is a float.
        {"Floats", "{\"a\":[1.5,1e2,-0,0.1000000000000000055511151231257827,1E-2]}",
         "{ k:a [ f:1.5 f:1e2 f:-0.0 f:0.1000000000000000055511151231257827 f:1E-2 ] }"},
        {"Escapes", "{\"\\n\\\"\":\"\\u00e9\\t\\\\\\/\\ud83d\\ude00\"}",
         "{ k:\n\" s:\xc3\xa9\t\\/\xf0\x9f\x98\x80 }"},
        // A lone surrogate is kept, in the form that UnitsOf turns back into its unit.
        {"LoneSurrogate", "{\"a\":\"\\ud800\"}", "{ k:a s:\xef\xb7\x90\xee\x80\x80 }"},
        {"LongString", "{\"a\":\"" + std::string(200000, 'x') + "\"}",
         "{ k:a s:" + std::string(200000, 'x') + " }"},
        // The errors, and their places.
        {"TrailingText", "{\"a\":1} x", "error: document at line 1, column 9: not valid JSON"},
        {"CutShort", "{\"a\":[1,", "error: document at line 1, column 8: not valid JSON"},
        {"NothingAtAll", "", "error: document at line 1, column 1: not valid JSON"},
        {"NotAnObject", "[1]", "error: document at line 1, column 1: not a JSON object"},
        {"ScalarAtTheTop", "7", "error: document at line 1, column 1: not a JSON object"},
        {"KeyTwiceInARound", "{\"a\":[{},{\"b\":1,\n\"b\":2}]}",
         "error: a[1].b: the key appears twice (document at line 2, column 3)"},
        {"NumberOutOfRange", "{\"a\":{\"b\":[1,-1e999]}}",
         "error: a.b[1]: the number -1e999 is out of range (document at line 1, column 20)"},
        {"Deep", "{\"a\":" + std::string(140, '['),
         "error: document at line 1, column 137: nested more than 132 deep, which no schema "
         "needs"},
        // Columns count characters, not bytes, in a later piece of the input.
        {"FarOn", "{\"\xc3\xa9\":\"" + std::string(70000, 'y') + "\"\n ,?}",
         "error: document at line 2, column 3: not valid JSON"},
        // A NUL byte anywhere counts before the text's first error, as it did read whole.
        {"NulAfterAnError", std::string("{\"a\":?,\n \"b\":\0}", 14),
         "error: document at line 2, column 6: a NUL byte"},
        {"NulInAString", std::string("{\"a\":\"x\0\"}", 10),
         "error: document at line 1, column 8: a NUL byte"},
    };
    return rows;
}

class DocumentParser : public ::testing::TestWithParam<Row> {};

TEST_P(DocumentParser, AreTheSameInEverySplitOfTheInput) {
    const Row& row = GetParam();
    EXPECT_EQ(Read(row.text, 0, false), row.words);
    EXPECT_EQ(Read(row.text, 0, true), row.words);
    if (row.text.size() > 100) return;  // the long rows: their pieces are split by size
    for (std::size_t held = 1; held <= row.text.size(); ++held) {
        SCOPED_TRACE(held);
        EXPECT_EQ(Read(row.text, held, held % 2 == 0), row.words);
    }
}

// The events, made a value again, are what the JSON library reads.
json Value(tvnio::EventSource& events) {
    const Event event = events.Peek();
    events.Next();
    switch (event.kind) {
        case Event::Kind::StartObject: {
            json object = json::object();
            while (events.Peek().kind == Event::Kind::Key) {
                const std::string key = events.Peek().text;
                events.Next();
                object[key] = Value(events);
            }
            events.Next();
            return object;
        }
        case Event::Kind::StartArray: {
            json array = json::array();
            while (events.Peek().kind != Event::Kind::EndArray) array.push_back(Value(events));
            events.Next();
            return array;
        }
        case Event::Kind::Integer:
            return event.integer;
        case Event::Kind::Unsigned:
            return event.unsigned_;
        case Event::Kind::Float:
            return event.real;
        case Event::Kind::String:
            return event.text;
        case Event::Kind::True:
        case Event::Kind::False:
            return event.kind == Event::Kind::True;
        case Event::Kind::Null:
        case Event::Kind::Key:
        case Event::Kind::EndObject:
        case Event::Kind::EndArray:
        case Event::Kind::End:
            break;
    }
    return nullptr;
}

TEST_P(DocumentParser, MakeTheValueThatTheJsonLibraryReads) {
    const Row& row = GetParam();
    const json expected = json::parse(row.text, nullptr, false);
    const bool rewritten =
        row.text.find("\\ud800") != std::string::npos || row.text.find("-0,") != std::string::npos;
    if (row.words.find("error") != std::string::npos || rewritten) return;
    std::istringstream in(row.text);
    tvnio::DocumentStream document(in.rdbuf(), std::string(), 1);
    EXPECT_EQ(Value(document), expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, DocumentParser, ::testing::ValuesIn(Rows()),
                         [](const auto& row) { return std::string(row.param.name); });

// Events from a list, for the held values.
class ListSource : public tvnio::EventSource {
public:
    explicit ListSource(const std::string& text) {
        std::istringstream in(text);
        tvnio::DocumentStream document(in.rdbuf(), std::string(), 1);
        for (; document.Peek().kind != Event::Kind::End; document.Next())
            m_parts.push_back(document.Peek());
    }
    const Event& Peek() override { return m_at < m_parts.size() ? m_parts[m_at] : m_end; }
    void Next() override { ++m_at; }
    std::size_t At() const { return m_at; }

private:
    std::vector<Event> m_parts;
    std::size_t m_at = 0;
    Event m_end;
};

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    for (dirent* entry; dir != nullptr && (entry = ::readdir(dir)) != nullptr;) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    if (dir != nullptr) ::closedir(dir);
    return names;
}

// Held values come back as they went, one after another or while another is held; past the
// budget in a file in $TMPDIR that has no name from the start.
TEST(HeldValues, ComeBackAsTheyWentInMemoryAndInTheFile) {
    const std::string folder = Temp("held");
    ::mkdir(folder.c_str(), 0700);
    const char* const before = std::getenv("TMPDIR");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("TMPDIR", folder.c_str(), 1);
    const std::string first = "[1,{\"a\":\"" + std::string(3000, 'z') + "\"},-2.5]";
    const std::string second = "{\"b\":[true,null,18446744073709551615]}";
    for (const std::size_t budget : {std::size_t{1} << 20, std::size_t{100}, std::size_t{0}}) {
        SCOPED_TRACE(budget);
        tvnio::HoldSpace space(budget);
        ListSource values("{\"x\":[" + first + "," + second + "]}");
        values.Next();  // {
        values.Next();  // x
        values.Next();  // [
        tvnio::Held one = space.Capture(values);
        tvnio::Held two = space.Capture(values);
        EXPECT_EQ(values.Peek().kind, Event::Kind::EndArray);
        EXPECT_EQ(space.Spilled(), budget < first.size());
        EXPECT_TRUE(Entries(folder).empty());
        tvnio::HeldSource again(two);
        again.Next();                              // {
        again.Next();                              // b
        tvnio::Held inner = space.Capture(again);  // held again while it is read
        EXPECT_EQ(Words(again), "}");
        tvnio::HeldSource innerAgain(inner);
        EXPECT_EQ(Words(innerAgain), "[ true null u:18446744073709551615 ]");
        tvnio::HeldSource oneAgain(one);
        EXPECT_EQ(Words(oneAgain), "[ u:1 { k:a s:" + std::string(3000, 'z') + " } f:-2.5 ]");
    }
    if (before != nullptr) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    ::rmdir(folder.c_str());
}

// The pieces of the string value at `source`, as it gives them, and past it.
std::vector<std::string> Pieces(tvnio::PieceSource& source) {
    std::vector<std::string> pieces{source.PeekPiece(16).text};
    for (; source.Partial(); pieces.push_back(source.Piece().text)) source.NextPiece();
    source.Next();
    return pieces;
}

// A long string is held in the pieces that the parser gives and comes back in them, or whole
// where it is read whole (after a piece: that piece and the rest, as the parser gives it); so
// too when it is held again while its replay is read; in memory and in the file.
TEST(HeldValues, KeepALongStringInItsPieces) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "ab\\u00e9\\ud800\\n\\u20ac";
    const std::string document = "{\"x\":[\"" + text + "\",{\"a\":\"" + text + "\"},5]}";
    const auto atFirst = [](tvnio::PullParser& parser) {
        for (int i = 0; i < 3; ++i) parser.Next();  // { x [
    };
    tvnio::PullParser parser(nullptr, document, 1);
    atFirst(parser);
    const std::vector<std::string> pieces = Pieces(parser);
    ASSERT_GT(pieces.size(), 2U);
    tvnio::PullParser after(nullptr, document, 1);
    atFirst(after);
    after.PeekPiece(16);
    after.NextPiece();
    const std::string rest = after.Peek().text;
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    for (const std::size_t budget : {std::size_t{1} << 20, std::size_t{0}}) {
        SCOPED_TRACE(budget);
        tvnio::HoldSpace space(budget, 16);
        tvnio::PullParser values(nullptr, document, 1);
        atFirst(values);
        tvnio::Held one = space.Capture(values);
        tvnio::Held two = space.Capture(values);
        EXPECT_EQ(Word(values.Peek()), "u:5");
        tvnio::HeldSource inPieces(one);
        EXPECT_EQ(Pieces(inPieces), pieces);
        EXPECT_EQ(inPieces.Peek().kind, Event::Kind::End);
        tvnio::HeldSource whole(one);
        EXPECT_EQ(Words(whole), "s:" + all);
        tvnio::HeldSource late(one);
        late.PeekPiece(16);
        late.NextPiece();
        EXPECT_EQ(late.Peek().text, rest);
        tvnio::HeldSource object(two);
        object.Next();  // {
        object.Next();  // a
        tvnio::Held inner = space.Capture(object);
        EXPECT_EQ(Words(object), "}");
        tvnio::HeldSource innerAgain(inner);
        EXPECT_EQ(Pieces(innerAgain), pieces);
    }
}

// encode of a document by `schema`, held members in memory up to `budget` bytes: its status,
// what it wrote as hex, and what it said.
std::string Encoded(const std::string& schema, const std::string& text, std::size_t budget) {
    const tvnio::Schema parsed = tvnio::ParseSchema(schema);
    tvnio::EncodeOptions options;
    options.holdBudget = budget;
    std::istringstream in(text);
    std::ostringstream out, err;
    const int status = tvnio::EncodeDocument(
        parsed, schema, tvnio::DocumentInput{in.rdbuf(), std::string(), 1, nullptr}, out, err,
        options);
    std::string hex;
    for (const char c : out.str()) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[(static_cast<unsigned char>(c) >> 4) & 0xFU];
        hex += digits[static_cast<unsigned char>(c) & 0xFU];
    }
    return std::to_string(status) + " " + hex + " " + err.str();
}

struct Order {
    const char* name;
    std::string schema;
    std::string inOrder;
    std::string outOfOrder;
    std::string result;
};

class DocumentOrder : public ::testing::TestWithParam<Order> {};

// Members out of the schema's order (jq -S sorts them) give what the same members in order
// give, held in memory or in the file.
TEST_P(DocumentOrder, GivesWhatTheSchemasOrderGives) {
    const Order& row = GetParam();
    EXPECT_EQ(Encoded(row.schema, row.inOrder, 1 << 20), row.result);
    for (const std::size_t budget : {std::size_t{1} << 20, std::size_t{0}})
        EXPECT_EQ(Encoded(row.schema, row.outOfOrder, budget), row.result) << budget;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DocumentOrder,
    ::testing::Values(
        Order{"Top", "z:byte a:short", "{\"z\":1,\"a\":2}", "{\"a\":2,\"z\":1}", "0 010002 "},
        Order{"CountAfterItsRounds", "n:ubyte r:(v:byte){n}",
              "{\"n\":2,\"r\":[{\"v\":1},{\"v\":2}]}", "{\"r\":[{\"v\":1},{\"v\":2}],\"n\":2}",
              "0 020102 "},
        Order{"InRoundsAndGroups", "g:(y:byte x:byte) r:(q:byte p:utf)*",
              "{\"g\":{\"y\":1,\"x\":2},\"r\":[{\"q\":3,\"p\":\"A\"}]}",
              "{\"r\":[{\"p\":\"A\",\"q\":3}],\"g\":{\"x\":2,\"y\":1}}", "0 010203000141 "},
        Order{"SwitchAfterItsSelector", "k:byte s:switch k (1: (b:byte a:byte) else: ())",
              "{\"k\":1,\"s\":{\"b\":5,\"a\":6}}", "{\"s\":{\"a\":6,\"b\":5},\"k\":1}",
              "0 010506 "},
        // The first trouble in the schema's order, the values before it written.
        Order{"Missing", "z:byte a:byte", "{\"z\":1}", "{\"y\":0,\"z\":1}",
              "1 01 tvnio: a: nothing where the schema has byte \"a\" (schema at line 1, column "
              "8)\n"},
        Order{"Mismatch", "z:byte a:byte", "{\"z\":1,\"a\":\"x\"}", "{\"a\":\"x\",\"z\":1}",
              "1 01 tvnio: a: the value of a byte must be an integer (schema at line 1, column "
              "8)\n"},
        // A value that is an array or holds an object or an array is named by its kind.
        Order{"ArrayForAValue", "z:byte a:short", "{\"z\":1,\"a\":[1]}", "{\"a\":[1],\"z\":1}",
              "1 01 tvnio: a: an array where the schema has short \"a\" (schema at line 1, column "
              "8)\n"},
        Order{"ObjectInAValue", "z:byte a:short", "{\"z\":1,\"a\":{\"value\":{}}}",
              "{\"a\":{\"value\":{}},\"z\":1}",
              "1 01 tvnio: a.value: an object where the schema has short \"a\" (schema at line 1, "
              "column 8)\n"},
        Order{"ArrayInAValue", "z:byte a:short", "{\"z\":1,\"a\":{\"value\":[]}}",
              "{\"a\":{\"value\":[]},\"z\":1}",
              "1 01 tvnio: a.value: an array where the schema has short \"a\" (schema at line 1, "
              "column 8)\n"},
        // A member that the schema does not have is named after the schema's trouble, and a
        // held one before one not yet read.
        Order{"Unknown", "z:byte", "{\"z\":1,\"b\":2,\"a\":3}", "{\"b\":2,\"z\":1,\"a\":3}",
              "1 01 tvnio: b: a member that the schema does not have\n"},
        // The document's own trouble counts before its values', wherever it lies.
        Order{"BrokenLater", "z:byte a:byte", "{\"z\":\"x\",\"a\":1,}", "{\"a\":1,\"z\":\"x\",}",
              "1  tvnio: document at line 1, column 16: not valid JSON\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// A value of more than a MiB, read in pieces where it comes in the schema's order and where it
// is held (it comes before "z"), and in its object form ({"value": ...}): the same status,
// bytes and message, for every type that is read in pieces and every refusal of their values.
std::string Digest(const std::string& schema, const std::string& text) {
    const tvnio::Schema parsed = tvnio::ParseSchema(schema);
    std::istringstream in(text);
    std::ostringstream out, err;
    const int status = tvnio::EncodeDocument(
        parsed, schema, tvnio::DocumentInput{in.rdbuf(), std::string(), 1, nullptr}, out, err,
        tvnio::EncodeOptions());
    return std::to_string(status) + " " + std::to_string(out.str().size()) + " " +
           std::to_string(std::hash<std::string>()(out.str())) + " " + err.str();
}

struct Long {
    const char* name;
    std::string type;
    std::string value;  // a JSON string's content
    int status;
};

std::string Times(const std::string& text, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i) all += text;
    return all;
}

class LongValues : public ::testing::TestWithParam<Long> {};

TEST_P(LongValues, AreInPiecesWhatTheyAreWhole) {
    const Long& row = GetParam();
    const std::string schema = "z:byte b:" + row.type;
    const std::string value = "\"" + row.value + "\"";
    const std::string pieces = Digest(schema, "{\"z\": 1,\n\"b\": " + value + "}");
    EXPECT_EQ(pieces, Digest(schema, "{\"b\": " + value + ",\n\"z\": 1}"));
    EXPECT_EQ(pieces, Digest(schema, "{\"z\": 1,\n\"b\": {\"value\": " + value + "}}"));
    EXPECT_EQ(pieces.substr(0, 1), std::to_string(row.status)) << pieces;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LongValues,
    ::testing::Values(
        Long{"Bytes", "bytes", Times("a0B9", 400000), 0},
        Long{"BytesBadDigitLate", "bytes", Times("ab", 700000) + "g0", 1},
        Long{"BytesOdd", "bytes", Times("ab", 700000) + "a", 1},
        Long{"Raw", "raw{700000}", Times("ab", 700000), 0},
        Long{"RawOfAnotherSize", "raw{5}", Times("ab", 700000), 1},
        Long{"Chars", "chars",
             Times("x\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\\ud800\\u0000\xef\xb7\x90", 70000), 0},
        Long{"Utf", "utf", Times("x", 1100000), 1}),
    [](const auto& row) { return std::string(row.param.name); });

// A field's scalar, written straight from its event, gives what the same value gives in its
// object form ({"value": ...}), which is written through a line of the JSON library's values.
struct Scalar {
    const char* name;
    std::string type;
    std::string value;  // JSON
};

class ScalarValues : public ::testing::TestWithParam<Scalar> {};

TEST_P(ScalarValues, FromTheirEventAreWhatTheirObjectFormGives) {
    const Scalar& row = GetParam();
    const std::string schema = "z:byte b:" + row.type;
    const std::string plain = Digest(schema, "{\"z\": 1,\n\"b\": " + row.value + "}");
    EXPECT_EQ(plain, Digest(schema, "{\"z\": 1,\n\"b\": {\"value\": " + row.value + "}}"));
    EXPECT_EQ(plain.substr(0, 2), "0 ") << plain;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ScalarValues,
    ::testing::Values(Scalar{"LoneSurrogate", "utf", R"("a\ud800b")"},
                      Scalar{"Marker", "utf", "\"\xef\xb7\x90\\ufdd0\""},
                      Scalar{"NulAndPair", "utf", R"("\u0000\ud83d\ude00")"},
                      Scalar{"IntFromText", "int", R"("-12")"}, Scalar{"Int", "int", "-5"},
                      Scalar{"LongLowest", "long", R"("-9223372036854775808")"},
                      Scalar{"LongLargest", "long", "9223372036854775807"},
                      Scalar{"FloatRounded", "float", "16777217"},
                      Scalar{"FloatNegativeZero", "float", "-0"},
                      Scalar{"DoubleSubnormal", "double", "4.9e-324"},
                      Scalar{"DoubleExponent", "double", "1E+2"}, Scalar{"UByte", "ubyte", "255"},
                      Scalar{"Bool", "bool", "true"}, Scalar{"Bytes", "bytes", R"("AbCd")"},
                      Scalar{"Raw", "raw{2}", R"("abcd")"}),
    [](const auto& row) { return std::string(row.param.name); });

// A document of some hundred MB, in the schema's order and with its first member last (held
// whole, in the file), goes through a pipe into an address space of 250 MB: it is read as it
// streams. (Whole, it took 8 to 30 times its size.)
TEST(DocumentStreams, ALargeDocumentFitsInASmallAddressSpace) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory does not fit under ulimit -v";
    const std::string tool = tvntest::Tool();
    const std::string out = Temp("out"), err = Temp("err");
    const std::string make =
        "head -c 20000000 /dev/zero | '" + tool + "' decode --json --schema 'r:(a:int b:int)*'";
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late);
        const std::string schema = late ? "n:byte r:(a:int b:int)*" : "r:(a:int b:int)*";
        const std::string text = late ? make + " | sed '$ s/^}$/, \"n\": 7}/'" : make;
        const int raw = std::system((text + " | (ulimit -v 250000; TMPDIR='" +
                                     ::testing::TempDir() + "' '" + tool + "' encode --schema '" +
                                     schema + "' 2>'" + err + "') | wc -c >'" + out + "'")
                                        .c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw << Slurp(err);
        EXPECT_EQ(Slurp(out), (late ? "20000001" : "20000000") + std::string("\n"));
    }
}

// One bytes value of 300 MB (600 MB of hex in the document) goes through a pipe into an address
// space of 250 MB: its hex is read in pieces and its bytes wait in the temporary file until
// their count is known; so too where it comes before the member that the schema wants first,
// and is held in pieces until its turn. (Held as text, it took some seven times its size.)
TEST(DocumentStreams, OneLongValueFitsInASmallAddressSpace) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory does not fit under ulimit -v";
    const std::string tool = tvntest::Tool();
    const std::string out = Temp("out"), err = Temp("err");
    const std::string stream = "(printf '\\021\\341\\243\\000'; head -c 300000000 /dev/zero)";
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late);
        const std::string schema = late ? "n:byte b:bytes" : "b:bytes";
        const std::string edit = late ? " | sed '$ s/^}$/, \"n\": 7}/'" : "";
        const std::string expected = late ? "(printf '\\007'; " + stream + ")" : stream;
        const int raw =
            std::system((stream + " | '" + tool + "' decode --json --schema 'b:bytes'" + edit +
                         " | (ulimit -v 250000; TMPDIR='" + ::testing::TempDir() + "' '" + tool +
                         "' encode --schema '" + schema + "' 2>'" + err + "') | cksum >'" + out +
                         "'; " + expected + " | cksum >>'" + out + "'")
                            .c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw << Slurp(err);
        const std::string sums = Slurp(out);
        const std::size_t half = sums.find('\n') + 1;
        EXPECT_EQ(sums.substr(0, half), sums.substr(half)) << Slurp(err);
        EXPECT_NE(sums.find(late ? "300000005" : "300000004"), std::string::npos) << sums;
    }
}

// Where a long value's bytes cannot go to a file (beyond 16 MiB), encode says so and stops
// with status 2.
TEST(DocumentStreams, AFolderForALongValueThatIsNotThereIsNamed) {
    const std::string tool = tvntest::Tool();
    const std::string err = Temp("err");
    const int raw =
        std::system(("(printf '\\001\\061\\055\\000'; head -c 20000000 /dev/zero) | '" + tool +
                     "' decode --json --schema 'b:bytes' | TMPDIR=/nonexistent/tvnio '" + tool +
                     "' encode --schema 'b:bytes' >/dev/null 2>'" + err + "'")
                        .c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << raw;
    EXPECT_EQ(Slurp(err),
              "tvnio: cannot make the temporary file of a long value in /nonexistent/tvnio: No "
              "such file or directory\n");
}

// Where the held members cannot go to a file, encode says so and stops with status 2.
TEST(DocumentStreams, AFolderForTheHeldMembersThatIsNotThereIsNamed) {
    const std::string tool = tvntest::Tool();
    const std::string err = Temp("err");
    const int raw = std::system(
        ("head -c 2000000 /dev/zero | '" + tool +
         "' decode --json --schema 'r:(a:int b:int)*' | sed '$ s/^}$/, "
         "\"n\": 7}/' | TMPDIR=/nonexistent/tvnio '" +
         tool + "' encode --schema 'n:byte r:(a:int b:int)*' >/dev/null 2>'" + err + "'")
            .c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << raw;
    EXPECT_EQ(Slurp(err),
              "tvnio: cannot make the temporary file of held members in /nonexistent/tvnio: No "
              "such file or directory\n");
}

}  // namespace
