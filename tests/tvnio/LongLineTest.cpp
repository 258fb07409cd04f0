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

// Runs `lines` (a shell command that prints them) into tvnio encode under 100 MB of address
// space, with a folder of its own as TMPDIR; returns the exit status, and what it wrote.
int EncodeSmall(const std::string& lines, const std::string& folder, std::string* bytes) {
    const std::string out = Temp("long.bin"), err = Temp("long.err");
    const int raw = std::system(("{ " + lines + "; } | (ulimit -v 100000; TMPDIR='" + folder +
                                 "' '" + Tool() + "' encode -o '" + out + "') 2>'" + err + "'")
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

}  // namespace
