// SPDX-License-Identifier: MIT
// One line of a value far larger than the memory that the tool may have: the value goes
// through in pieces (by way of a temporary file, which nothing leaves behind).
#include "support/Sanitized.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace tvntest;

namespace {

// Runs `lines` (a shell command that prints them) into tvnio encode (with `options`) under
// 100 MB of address space, with a folder of its own as TMPDIR; returns the exit status, and
// what it wrote.
int EncodeSmall(const std::string& lines, const std::string& folder, std::string* bytes,
                const std::string& options = "") {
    const std::string out = Temp("long.bin"), err = Temp("long.err");
    const int raw =
        std::system(("{ " + lines + "; } | (ulimit -v 100000; TMPDIR='" + folder + "' '" + Tool() +
                     "' encode " + options + " -o '" + out + "') 2>'" + err + "'")
                        .c_str());
    EXPECT_EQ(Slurp(err), "");
    *bytes = Slurp(out);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// 300 MB of hex on one line, between two others: 150 MB of bytes after their count, then raw.
TEST(TvnioLongLine, AValueInPiecesUnderUlimit) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory does not fit under ulimit -v";
    const std::string folder = Temp("long-tmp");
    std::filesystem::create_directories(folder);
    const std::string hex = "head -c 300000000 /dev/zero | tr '\\0' a";
    for (const std::string type : {"bytes", "raw"}) {
        std::string bytes;
        const int status = EncodeSmall(
            "echo '{\"type\":\"int\",\"value\":1}'; printf "
            "'{\"offset\":4,\"name\":\"v\",\"type\":\"" +
                type + "\",\"value\":\"'; " + hex +
                "; printf '\"}\\n{\"type\":\"byte\",\"value\":2}\\n'",
            folder, &bytes);
        EXPECT_EQ(status, 0) << type;
        const std::size_t count = type == "bytes" ? 4 : 0;
        ASSERT_EQ(bytes.size(), 4 + count + 150000000 + 1) << type;
        EXPECT_EQ(bytes.substr(0, 4 + count), type == "bytes"
                                                  ? std::string("\0\0\0\1\x08\xf0\xd1\x80", 8)
                                                  : std::string("\0\0\0\1", 4));
        EXPECT_EQ(bytes.find_first_not_of('\xaa', 4 + count), bytes.size() - 1);
        EXPECT_EQ(bytes.back(), '\2');
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a temporary file was left behind";
    }
}

// The same lines checked against a schema, named as decode names them: the value is written
// in pieces too, after its name, type and size are checked.
TEST(TvnioLongLine, ACheckedValueInPiecesUnderUlimit) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory does not fit under ulimit -v";
    const std::string folder = Temp("long-tmp");
    std::filesystem::create_directories(folder);
    const std::string hex = "head -c 300000000 /dev/zero | tr '\\0' a";
    // The raw value's size is the count field before it.
    const struct {
        std::string type, schema, count, head;
    } cases[] = {
        {"bytes", "a:int v:bytes b:byte", "1", std::string("\0\0\0\1\x08\xf0\xd1\x80", 8)},
        {"raw", "a:int v:raw{a} b:byte", "150000000", "\x08\xf0\xd1\x80"},
    };
    for (const auto& c : cases) {
        std::string bytes;
        const int status =
            EncodeSmall("echo '{\"type\":\"int\",\"value\":" + c.count +
                            ",\"name\":\"a\"}'; printf '{\"offset\":4,\"name\":\"v\",\"type\":\"" +
                            c.type + "\",\"value\":\"'; " + hex +
                            "; printf '\"}\\n{\"type\":\"byte\",\"value\":2,\"name\":\"b\"}\\n'",
                        folder, &bytes, "--schema '" + c.schema + "'");
        EXPECT_EQ(status, 0) << c.type;
        ASSERT_EQ(bytes.size(), c.head.size() + 150000000 + 1) << c.type;
        EXPECT_EQ(bytes.substr(0, c.head.size()), c.head) << c.type;
        EXPECT_EQ(bytes.find_first_not_of('\xaa', c.head.size()), bytes.size() - 1) << c.type;
        EXPECT_EQ(bytes.back(), '\2');
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a temporary file was left behind";
    }
}

// A line too long for the reader's buffer that is not one of the long forms is refused as a
// short one would be, after the line before it.
TEST(TvnioLongLine, RefusedAsAShortLineWouldBe) {
    const std::string value(300000, 'a');
    const struct {
        const char* type;
        const char* err;
    } cases[] = {
        {"quux", "unknown type \"quux\""},
        {"uint", "the value of a uint must be an integer"},
    };
    for (const auto& c : cases) {
        Spill(Temp("long.json"), std::string("{\"type\":\"int\",\"value\":1}\n{\"type\":\"") +
                                     c.type + "\",\"value\":\"" + value + "\"}\n");
        const Result r = Tvnio("encode '" + Temp("long.json") + "'");
        EXPECT_EQ(r.status, 1) << c.type;
        EXPECT_EQ(r.err, std::string("tvnio: line 2: ") + c.err + "\n");
        EXPECT_EQ(r.out, std::string("\0\0\0\1", 4)) << c.type;
    }
}

// Long lines checked against a schema keep the messages of short ones: the name, type and size
// are those of the line, a fault late in the value is found before anything of it is written.
TEST(TvnioLongLine, CheckedRefusedAsAShortLineWouldBe) {
    const std::string hex(3000000, 'a');
    const struct {
        const char *schema, *type, *name, *value, *err;
    } cases[] = {
        {"n:int v:bytes", "bytes", "\"w\"", "",
         "\"name\" is \"w\" where the schema has bytes \"v\""},
        {"n:int v:bytes", "bytes", "5", "", "\"name\" must be a string"},
        {"n:int v:raw{2}", "bytes", "\"v\"", "", "a bytes where the schema has raw{2} \"v\""},
        {"n:int v:raw{n}", "raw", "\"v\"", "",
         "raw of 1500000 bytes where the schema has raw{n} \"v\""},
        {"n:int v:raw{2} = 0xcafe", "raw", "\"v\"", "",
         "raw of 1500000 bytes where the schema has raw{2} \"v\""},
        {"n:int v:bytes", "bytes", "\"v\"", "x0",
         "\"value\" of a bytes must be hex, two digits a byte"},
        {"n:int v:utf", "utf", "\"v\"", "", "the string's encoded form exceeds 65535 bytes"},
    };
    for (const auto& c : cases) {
        Spill(Temp("long.json"), std::string("{\"type\":\"int\",\"value\":1}\n{\"type\":\"") +
                                     c.type + "\",\"name\":" + c.name + ",\"value\":\"" + hex +
                                     c.value + "\"}\n");
        const Result r =
            Tvnio(std::string("encode --schema '") + c.schema + "' '" + Temp("long.json") + "'");
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err.rfind(std::string("tvnio: line 2: ") + c.err, 0), 0U) << r.err;
        EXPECT_EQ(r.out, std::string("\0\0\0\1", 4)) << c.err;
    }
}

// The payload of a chars value: its count, then each unit low byte first.
std::string CharsBytes(const std::u16string& units) {
    const auto n = static_cast<std::uint32_t>(units.size());
    std::string bytes{static_cast<char>(n >> 24U), static_cast<char>(n >> 16U & 0xFFU),
                      static_cast<char>(n >> 8U & 0xFFU), static_cast<char>(n & 0xFFU)};
    for (const char16_t u : units) {
        bytes += static_cast<char>(u & 0xFFU);
        bytes += static_cast<char>(u >> 8U);
    }
    return bytes;
}

// A chars value of 120 MB of text with escapes or other than ASCII, plain and checked: the
// units are made a piece at a time, never the whole string.
TEST(TvnioLongLine, CharsWithEscapesAndUtf8UnderUlimit) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory does not fit under ulimit -v";
    const std::string folder = Temp("long-tmp");
    std::filesystem::create_directories(folder);
    const struct {
        const char* text;  // a shell command that prints the value's text
        std::u16string head, tail;
        char16_t fill;
        std::size_t middle;  // units of `fill` between them
    } cases[] = {
        {"printf '\\u000a'; head -c 120000000 /dev/zero | tr '\\0' a; printf '\\ud800\\\"'", u"\n",
         u"\xD800\"", u'a', 120000000},
        {"yes \u4e2d | tr -d '\\n' | head -c 120000000", u"", u"", u'\u4e2d', 40000000},
    };
    for (const auto& c : cases) {
        std::u16string units = c.head + std::u16string(c.middle, c.fill) + c.tail;
        for (const char* options : {"", "--schema c:chars"}) {
            std::string bytes;
            const int status =
                EncodeSmall("printf '{\"name\":\"c\",\"type\":\"chars\",\"value\":\"'; " +
                                std::string(c.text) + "; printf '\"}\\n'",
                            folder, &bytes, options);
            EXPECT_EQ(status, 0) << c.text << options;
            EXPECT_TRUE(bytes == CharsBytes(units)) << c.text << options;
            EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a temporary file was left behind";
        }
    }
}

// Long strings in lines of every type, each far over a piece: the same bytes, or the same
// message, as the short strings that the checks take them for. Strings are of a few MB.
TEST(TvnioLongLine, EveryTypeJudgesALongStringAsAShortOne) {
    const std::string zeros(3000000, '0'), as(3000000, 'a');
    std::u16string lone(1000000, u'a');
    lone += u'\xD800';
    std::string loneUnits;
    for (std::size_t i = 0; i + 1 < lone.size(); ++i) loneUnits += "0061";
    loneUnits += "d800";
    const std::string loneText = std::string(1000000, 'a') + "\xEF\xBF\xBD";  // U+FFFD
    const std::string shortText = std::string(300000, 'a') + "\xEF\xBF\xBD";
    const struct {
        std::string members;  // of the line, after "type"
        std::string out, err;
    } cases[] = {
        {"\"int\",\"value\":\"" + zeros + "7\"", std::string("\0\0\0\7", 4), ""},
        {"\"long\",\"value\":\"-" + zeros + "1\"", std::string(8, '\xff'), ""},
        {"\"int\",\"value\":\"-" + zeros + "\"", std::string(4, '\0'), ""},
        {"\"uint\",\"value\":\"" + zeros + "99999999999999999999999\"", "",
         "the value of a uint is out of range"},
        {"\"int\",\"value\":\"" + zeros + "x\"", "", "the value of an int must be an integer"},
        {"\"bool\",\"value\":\"" + as + "\"", "", "the value of a bool must be true or false"},
        {"\"double\",\"bits\":\"" + zeros + "\"", "",
         "\"bits\" of a double must have 16 hex digits"},
        {"\"float\",\"value\":\"" + as + "\",\"bits\":\"7fc00001\"", "",
         "the value of a float must be a number"},
        {"\"char\",\"value\":\"" + as + "\"", "", "the value of a char must be one 16-bit unit"},
        {"\"char\",\"value\":\"a\",\"units\":\"" + zeros + "\"", "",
         "\"units\" of a char must be one unit"},
        {"\"uuid\",\"value\":\"" + as + "\"", "", "a uuid has 16 bytes"},
        {"\"uid\",\"value\":\"" + as + "x\"", "",
         "\"value\" of a uid must be hex, two digits a byte"},
        {"\"utf\",\"value\":\"" + as + "\"", "", "the string's encoded form exceeds 65535 bytes"},
        {"\"utf\",\"value\":\"a\",\"encoded\":\"" + zeros + "\"", "",
         "\"encoded\" is not one encoded string"},
        {"\"" + as + "\",\"value\":1", "", "unknown type \"" + as.substr(0, 64) + "...\""},
        {"\"bytes\",\"value\":\"" + zeros + "\",\"count\":1500000",
         std::string("\0\x16\xe3\x60", 4) + std::string(1500000, '\0'), ""},
        {"\"bytes\",\"count\":5,\"value\":\"" + zeros + "\"", "",
         "\"count\" 5 does not agree with the value (1500000 bytes)"},
        {"\"raw\",\"value\":\"" + zeros + "0\"", "",
         "\"value\" of a raw must be hex, two digits a byte"},
        {"\"chars\",\"value\":\"" + loneText + "\",\"units\":\"" + loneUnits + "\"",
         CharsBytes(lone), ""},
        {"\"chars\",\"value\":\"" + shortText + "\",\"units\":\"" + loneUnits + "\"",
         CharsBytes(std::u16string(300000, u'a') + u'\xFFFD'), ""},
        {"\"chars\",\"units\":\"" + loneUnits + "x\",\"value\":\"" + loneText + "\"", "",
         "\"units\" of a chars must be hex, four digits a unit"},
        {"\"chars\",\"value\":\"" + as + "\",\"count\":2", "",
         "\"count\" 2 does not agree with the value (3000000 units)"},
        {"\"chars\",\"value\":\"" + as + "\",\"v\":[1]", "", "\"v\" must not be an array"},
    };
    for (const auto& c : cases) {
        Spill(Temp("long.json"), "{\"type\":\"byte\",\"value\":1}\n{\"type\":" + c.members + "}\n");
        const Result r = Tvnio("encode '" + Temp("long.json") + "'");
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.err << c.members.substr(0, 30);
        EXPECT_EQ(r.err, c.err.empty() ? "" : "tvnio: line 2: " + c.err + "\n")
            << c.members.substr(0, 30);
        EXPECT_TRUE(r.out == "\1" + c.out) << c.err << c.members.substr(0, 30);
    }
}

// Under a schema a long name is named by its first characters, never half of one.
TEST(TvnioLongLine, ALongNameIsNamedByItsHead) {
    std::string name = "aa";
    while (name.size() < 3000000) name += "\u4e2d";
    Spill(Temp("long.json"), "{\"type\":\"int\",\"name\":\"" + name + "\",\"value\":1}\n");
    const Result r = Tvnio("encode --schema n:int '" + Temp("long.json") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tvnio: line 1: \"name\" is \"" + name.substr(0, 62) +
                         "...\" where the schema has int \"n\" (schema at line 1, column 1)\n");
}

}  // namespace
