// SPDX-License-Identifier: MIT
// tvnio's files, run as a program: encode -o replaces a file only when all is written and keeps
// its owner, a write that fails is a failure, and inputs that are not plain files.
#include "support/Bytes.h"
#include "support/ToolRun.h"
#include "tvnio/Output.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace tvntest;

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// encode -o FILE replaces FILE only with a stream written in full; a failure leaves it, and
// its folder, as they were.
TEST(Tvnio, EncodeReplacesItsOutputOnlyWhenAllIsWritten) {
    namespace fs = std::filesystem;
    const std::string folder = Temp("folder");
    fs::remove_all(folder);
    fs::create_directory(folder);
    const std::string file = folder + "/out.bin";
    const std::string link = folder + "/link.bin";
    Spill(file, "precious");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("out.bin", link);
    Spill(Temp("good.json"), "{\"type\":\"int\",\"value\":1}\n{\"type\":\"int\",\"value\":2}\n");
    Spill(Temp("bad.json"), "{\"type\":\"int\",\"value\":1}\n{\"type\":\"int\",\"value\":\"x\"}\n");

    for (const std::string& target : {file, link}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(Tvnio("encode '" + Temp("bad.json") + "' -o '" + target + "'").status, 1);
        EXPECT_EQ(Slurp(file), "precious");
        EXPECT_EQ(Tvnio("encode '" + Temp("nothing.json") + "' -o '" + target + "'").status, 2);
        EXPECT_EQ(Slurp(file), "precious");
        // A closed standard input cannot be read (the temporary file must not take its place).
        const Result closed = Tvnio("encode -o '" + target + "' <&-");
        EXPECT_EQ(closed.status, 2);
        EXPECT_EQ(closed.err, "tvnio: cannot read standard input: Bad file descriptor\n");
        EXPECT_EQ(Slurp(file), "precious");
        EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"link.bin", "out.bin"}));
    }
    // Through the link: the file it names is replaced, the link stays a link.
    const Result r = Tvnio("encode '" + Temp("good.json") + "' -o '" + link + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Hex(Slurp(file)), "00 00 00 01 00 00 00 02");
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"link.bin", "out.bin"}));
    // A file that may not be written to stays as it is (root may write anything).
    if (::geteuid() != 0) {
        fs::permissions(file, fs::perms::owner_read);
        EXPECT_EQ(Tvnio("encode '" + Temp("good.json") + "' -o '" + file + "'").status, 2);
        EXPECT_EQ(Hex(Slurp(file)), "00 00 00 01 00 00 00 02");
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    }
    // A new file.
    const std::string fresh = folder + "/fresh.bin";
    EXPECT_EQ(Tvnio("encode '" + Temp("good.json") + "' -o '" + fresh + "'").status, 0);
    EXPECT_EQ(Hex(Slurp(fresh)), "00 00 00 01 00 00 00 02");
    fs::remove_all(folder);
}

// A write that fails part-way (here the file size limit, with SIGXFSZ ignored, so that the
// write says EFBIG) leaves the file as it was, and says so with the real reason.
TEST(Tvnio, EncodeKeepsItsOutputWhenAWriteFailsPartWay) {
    namespace fs = std::filesystem;
    const std::string folder = Temp("folder");
    fs::remove_all(folder);
    fs::create_directory(folder);
    const std::string file = folder + "/out.bin";
    Spill(file, "precious");
    std::string lines;  // 80 000 bytes of output, more than a buffer holds
    for (int i = 0; i < 20000; ++i)
        lines += "{\"type\":\"int\",\"value\":" + std::to_string(i) + "}\n";
    Spill(Temp("many.json"), lines);
    const std::string command = "ulimit -f 1 && trap '' XFSZ && exec '" + Tool() + "' encode '" +
                                Temp("many.json") + "' -o '" + file + "' >/dev/null 2>'" +
                                Temp("stderr") + "'";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_EQ(Slurp(Temp("stderr")), "tvnio: writing " + file + " failed: File too large\n");
    EXPECT_EQ(Slurp(file), "precious");
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"out.bin"});
    fs::remove_all(folder);
}

// The file replaced keeps its owner and group where the process may give them: root may.
TEST(Tvnio, EncodeKeepsTheOwnerOfTheFileItReplaces) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
    const std::string file = Temp("owned.bin");
    Spill(file, "precious");
    ASSERT_EQ(::chown(file.c_str(), 65534, 65533), 0);
    ASSERT_EQ(::chmod(file.c_str(), 04640), 0);
    Spill(Temp("one.json"), "{\"type\":\"int\",\"value\":1}\n");
    const Result r = Tvnio("encode '" + Temp("one.json") + "' -o '" + file + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Hex(Slurp(file)), "00 00 00 01");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534U);
    EXPECT_EQ(status.st_gid, 65533U);
    EXPECT_EQ(status.st_mode & 07777, 04640U);
    std::remove(file.c_str());
}

// Every write is checked, the last flush included: a full disk is a failure, never success.
TEST(Tvnio, AnOutputThatCannotBeWrittenFails) {
    Spill(Temp("one.bin"), FromHex("00 00 00 07"));
    Spill(Temp("one.json"), "{\"type\":\"int\",\"value\":7}\n");
    // And more than a buffer holds, so that a write fails long before the last flush.
    Spill(Temp("many.bin"), std::string(100000, '\x07'));
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "{\"type\":\"long\",\"value\":7}\n";
    Spill(Temp("many.json"), lines);
    const Result cases[] = {
        Tvnio("decode --schema int '" + Temp("one.bin") + "'", "/dev/full"),
        Tvnio("dump --schema int '" + Temp("one.bin") + "'", "/dev/full"),
        Tvnio("encode '" + Temp("one.json") + "'", "/dev/full"),
        Tvnio("decode --schema '(int)*' '" + Temp("many.bin") + "'", "/dev/full"),
        Tvnio("encode '" + Temp("many.json") + "'", "/dev/full"),
    };
    for (const Result& r : cases) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tvnio: writing standard output failed: No space left on device\n");
    }
    for (const char* json : {"one.json", "many.json"}) {
        const Result named = Tvnio("encode '" + Temp(json) + "' -o /dev/full");
        EXPECT_EQ(named.status, 1);
        EXPECT_EQ(named.err, "tvnio: writing /dev/full failed: No space left on device\n");
    }
}

// A read that fails (an I/O error) is bad usage, as an input that cannot be opened is: the
// values before it stay printed, and the input is named. (Reading address 0 of the process's
// own memory is an I/O error.)
TEST(Tvnio, AFileThatSaysItHoldsNoBytesIsReadAsAPipe) {
    if (!std::filesystem::exists("/proc/version")) GTEST_SKIP() << "no /proc/version";
    // "Linux ...": a count of 76 ('L') bytes, which the file's size (0) would refuse.
    const Result r = Tvnio("decode --schema 'n:ubyte (ubyte){n} (ubyte)*' /proc/version");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Names(r.out).front(), "n");
}

TEST(Tvnio, AReadErrorIsNamed) {
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
    for (const char* command : {"decode --schema int", "dump --schema '(int)*'"}) {
        const Result r = Tvnio(std::string(command) + " /proc/self/mem");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tvnio: cannot read /proc/self/mem: Input/output error\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
