// SPDX-License-Identifier: MIT
// JsonLine by itself: a table of lines and the members each gives (numbers that are not
// integers with their own text, strings with every unit), or the message for what is wrong;
// and lines longer than the part gathered at once.
#include "encode/LineReader.h"
#include "json/JsonLine.h"
#include "json/JsonText.h"

#include <gtest/gtest.h>

#include <ios>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>

namespace {

// The members a line of ours may have, as "name=value", a number that is not an integer
// followed by "~" and its text; or "! " and the message.
std::string Members(const std::string& line) {
    std::istringstream in(line);
    tvnio::LineReader lines(in);
    if (!lines.Next()) return "no line";
    try {
        const tvnio::JsonLine parsed(lines);
        std::string text;
        for (const char* name : {"type", "value", "bits", "x"}) {
            if (!parsed.Has(name)) continue;
            const auto& member = parsed.Get(name, "int");
            text +=
                (text.empty() ? "" : " ") + std::string(name) + "=" +
                (member.is_string() ? tvnio::QuoteUnits(tvnio::UnitsOf(member.get<std::string>()))
                                    : member.dump());
            const std::string number = parsed.NumberText(name);
            if (!number.empty()) text += "~" + number;
        }
        return text;
    } catch (const tvnio::LineError& e) {
        return std::string("! ") + e.what();
    }
}

TEST(JsonLine, LinesGiveTheirMembersOrWhatIsWrong) {
    const struct {
        std::string line;
        const char* members;
    } cases[] = {
        {"{\"type\":\"int\",\"value\":7}", "type=\"int\" value=7"},
        {" \t{ \"value\" : -7 ,\"type\" : \"long\"}\r", "type=\"long\" value=-7"},
        {"{}", ""},
        // Integers as the library holds them; anything else keeps its text, -0 a negative zero.
        {"{\"value\":-9223372036854775808,\"x\":18446744073709551615}",
         "value=-9223372036854775808 x=18446744073709551615"},
        {"{\"value\":18446744073709551616}", "value=1.8446744073709552e+19~18446744073709551616"},
        {"{\"value\":0.1,\"bits\":1E2}", "value=0.1~0.1 bits=100.0~1E2"},
        {"{\"value\":-0,\"x\":-0.0e1}", "value=-0.0~-0.0 x=-0.0~-0.0e1"},
        {"{\"value\":null,\"bits\":true,\"x\":false}", "value=null bits=true x=false"},
        // Strings keep every unit: escapes of lone surrogates, the noncharacter that carries
        // them, and a NUL's escape.
        {"{\"value\":\"\\ud800x\\udc00\",\"x\":\"\xEF\xB7\x90\\u0000\"}",
         "value=\"\\ud800x\\udc00\" x=\"\\ufdd0\\u0000\""},
        {"{\"value\":\"\\ud83d\\ude00\"}", "value=\"\xF0\x9F\x98\x80\""},
        // What is wrong, in words.
        {"[1]", "! not a JSON object"},
        {"7", "! not a JSON object"},
        {"\"s\"", "! not a JSON object"},
        {"{\"value\":[1]}", "! \"value\" must not be an array"},
        {"{\"value\":{\"a\":1}}", "! \"value\" must not be an object"},
        {"{\"a\\u001b[2J\":[]}", "! \"a\\u001b[2J\" must not be an array"},
        {"{\"type\":\"int\",\"type\":\"int\"}", "! \"type\" appears twice"},
        {"{\"value\":1e400}", "! the value 1e400 is out of range"},
        {"{\"type\":\"float\",\"value\":-1e400}", "! the value -1e400 is out of range for a float"},
        {"{\"type\":\"quux\",\"bits\":1e400}", "! \"bits\" 1e400 is out of range"},
        {"{\"value\":1e400,\"type\":\"int\"}", "! the value 1e400 is out of range"},
        {"{\"type\":\"int\"", "! not valid JSON (at character 14)"},
        {"{\"type\":\"int\"} {}", "! not valid JSON (at character 16)"},
        {"{\"value\":'a'}", "! not valid JSON (at character 10)"},
        // A NUL ends the line; a fault before it is the fault.
        {std::string("{\"value\":\0}", 11), "! a NUL byte (at character 10)"},
        {std::string("{\"value\":1}\0", 12), "! a NUL byte (at character 12)"},
        {std::string("{x\0", 3), "! not valid JSON (at character 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Members(c.line), c.members);
    }
}

// A member that a line lacks, or that is not a string, is named in the message.
TEST(JsonLine, MissingAndMistypedMembersAreNamed) {
    std::istringstream in("{\"type\":5,\"value\":1.5}\n");
    tvnio::LineReader lines(in);
    ASSERT_TRUE(lines.Next());
    const tvnio::JsonLine line(lines);
    EXPECT_EQ(line.NumberText("type"), "");
    EXPECT_EQ(line.NumberText("value"), "1.5");
    EXPECT_EQ(line.NumberText("bits"), "");
    const struct {
        const char* name;
        const char* type;
        const char* message;
    } cases[] = {
        {"bits", "int", "an int line needs \"bits\""},
        {"bits", "uuid", "a uuid line needs \"bits\""},
        {"type", "short", "\"type\" must be a string"},
        {"value", "short", "\"value\" must be a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            line.String(c.name, c.type);
            ADD_FAILURE() << "no error";
        } catch (const tvnio::LineError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_EQ(tvnio::Quoted("a\xE2\x80\xAE\x9b"), "\"a\\u202e\\x9b\"");
}

// Past the part of a line gathered at once (64 KiB), the line goes on a byte at a time: an
// escape of a lone surrogate that straddles the border, or a pair's, stays whole.
TEST(JsonLine, LongLinesKeepTheirEscapesWhole) {
    const std::string head = "{\"value\":\"";
    for (std::size_t at = 65536 - 14; at <= 65536 + 2; ++at) {
        for (const char* escape : {"\\ud800", "\\ud83d\\ude00", "\xEF\xB7\x90"}) {
            SCOPED_TRACE(std::to_string(at) + escape);
            const std::string padding(at - head.size(), 'a');
            const std::string line = head + padding + escape + "b\",\"x\":-0}";
            std::istringstream in(line);
            tvnio::LineReader lines(in);
            ASSERT_TRUE(lines.Next());
            const tvnio::JsonLine parsed(lines);
            const std::u16string units = tvnio::UnitsOf(parsed.String("value", "utf"));
            std::u16string expected(padding.size(), u'a');
            if (escape[0] != '\\') {
                expected += char16_t{0xFDD0};
            } else if (escape[3] == '8' && escape[4] == '0') {
                expected += char16_t{0xD800};
            } else {
                expected += {char16_t{0xD83D}, char16_t{0xDE00}};
            }
            EXPECT_TRUE(units == expected + u"b") << units.size();
            EXPECT_EQ(parsed.NumberText("x"), "-0.0");
        }
    }
}

// Hands out `input`, then fails as a file's stream buffer does on an I/O error.
class FailingSource : public std::streambuf {
public:
    explicit FailingSource(std::string input) : m_input(std::move(input)) {
        setg(m_input.data(), m_input.data(), m_input.data() + m_input.size());
    }

protected:
    int_type underflow() override { throw std::ios_base::failure("the device failed"); }

private:
    std::string m_input;
};

// A read that fails inside a line (the stream buffer throws) shows in the reader once the line
// has been parsed, whether the line was gathered whole or went on a byte at a time: the caller
// must not take a line cut short for a bad one.
TEST(JsonLine, AReadThatFailsInALineIsSeen) {
    for (const std::size_t size : {std::size_t{20}, std::size_t{70000}}) {
        for (const bool whole : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (whole ? " whole" : " cut"));
            const std::string line =
                "{\"value\":\"" + std::string(size, 'a') + (whole ? "\"}" : "");
            FailingSource source(line);
            std::istream in(&source);
            tvnio::LineReader lines(in);
            ASSERT_TRUE(lines.Next());
            try {
                const tvnio::JsonLine parsed(lines);
                EXPECT_TRUE(whole);
            } catch (const tvnio::LineError& e) {
                EXPECT_FALSE(whole) << e.what();
            }
            EXPECT_TRUE(lines.Failed());
        }
    }
}

}  // namespace
