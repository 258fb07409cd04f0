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
    const std::string hex(300000, 'a');
    const struct {
        const char *schema, *type, *name, *value, *err;
    } cases[] = {
        {"n:int v:bytes", "bytes", "\"w\"", "",
         "\"name\" is \"w\" where the schema has bytes \"v\""},
        {"n:int v:bytes", "bytes", "5", "", "\"name\" must be a string"},
        {"n:int v:raw{2}", "bytes", "\"v\"", "", "a bytes where the schema has raw{2} \"v\""},
        {"n:int v:raw{n}", "raw", "\"v\"", "",
         "raw of 150000 bytes where the schema has raw{n} \"v\""},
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

}  // namespace
