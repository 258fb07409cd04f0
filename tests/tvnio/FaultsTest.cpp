// SPDX-License-Identifier: MIT
// tvnio under faults: signals and running out of memory while encode writes a file, inputs
// without end, a consumer waiting on a pipe, and the messages for mistakes.
#include "support/Sanitized.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace tvntest;

namespace {

namespace fs = std::filesystem;

// The files in `folder` whose names start with ".NAME.tvnio-": encode's temporary files.
std::vector<std::string> TemporaryFiles(const fs::path& folder, const std::string& name) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("." + name + ".tvnio-", 0) == 0) found.push_back(file);
    }
    return found;
}

// A folder of this test's own, made empty.
fs::path Folder(const std::string& name) {
    const fs::path folder = Temp(name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// tvnio run with `args`, its standard input and output pipes of the caller's, every signal at
// its default action, and `limit` as its file size limit where it is not 0.
struct Child {
    pid_t pid;
    int in;   // written by the caller: the tool's standard input
    int out;  // read by the caller: the tool's standard output
};

Child Start(const std::vector<std::string>& args, rlim_t fileSizeLimit = 0, int ignored = 0) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) ADD_FAILURE() << std::strerror(errno);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        for (const int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
            std::signal(s, s == ignored ? SIG_IGN : SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (fileSizeLimit != 0) {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv;
        const std::string tool = Tool();
        argv.push_back(const_cast<char*>(tool.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    return {pid, in[1], out[0]};
}

// Writes `bytes` to the pipe `fd` until all are written or its reader has gone (SIGPIPE held
// off meanwhile, and the test's own disposition given back: the shell of std::system inherits it).
void WriteAll(int fd, const std::string& bytes) {
    const auto saved = std::signal(SIGPIPE, SIG_IGN);
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
    }
    std::signal(SIGPIPE, saved);
}

// Waits up to 10 s for `done` to hold.
template <typename Condition>
bool Eventually(Condition done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

// Killed while it writes the temporary file (waiting for more input), encode -o removes it and
// dies by the same signal, with the user's file as it was.
TEST(TvnioFaults, AFatalSignalRemovesTheTemporaryFile) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path folder = Folder("signal");
        const std::string target = (folder / "out.bin").string();
        Spill(target, "old");
        Child child = Start({"encode", "-o", target});
        WriteAll(child.in, "{\"type\":\"int\",\"value\":7}\n");
        EXPECT_TRUE(Eventually([&] { return TemporaryFiles(folder, "out.bin").size() == 1; }));
        ::kill(child.pid, signal);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        ::close(child.in);
        ::close(child.out);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(TemporaryFiles(folder, "out.bin").empty());
        EXPECT_EQ(Slurp(target), "old");
    }
}

// A signal ignored when encode starts (nohup) stays ignored: the file is written whole.
TEST(TvnioFaults, AnIgnoredSignalStaysIgnored) {
    const fs::path folder = Folder("ignored");
    const std::string target = (folder / "out.bin").string();
    Child child = Start({"encode", "-o", target}, 0, SIGHUP);
    WriteAll(child.in, "{\"type\":\"int\",\"value\":7}\n");
    EXPECT_TRUE(Eventually([&] { return TemporaryFiles(folder, "out.bin").size() == 1; }));
    ::kill(child.pid, SIGHUP);
    WriteAll(child.in, "{\"type\":\"int\",\"value\":8}\n");
    ::close(child.in);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Slurp(target), std::string("\0\0\0\7\0\0\0\x08", 8));
}

// The file size limit reached for real: the system's SIGXFSZ, not one sent by hand.
TEST(TvnioFaults, AFileTooLargeForItsLimitLeavesNothingBehind) {
    const fs::path folder = Folder("limit");
    const std::string target = (folder / "out.bin").string();
    Spill(target, "old");
    Child child = Start({"encode", "-o", target}, 4096);
    ::close(child.out);
    std::string lines;
    for (int i = 0; i < 40000; ++i)
        lines += "{\"type\":\"int\",\"value\":" + std::to_string(i) + "}\n";
    WriteAll(child.in, lines);
    ::close(child.in);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_TRUE(TemporaryFiles(folder, "out.bin").empty());
    EXPECT_EQ(Slurp(target), "old");
}

// A line larger than the memory the tool may have: a message and bad data's status, not an
// abort, and no temporary file.
TEST(TvnioFaults, OutOfMemoryIsAMessage) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory does not fit under ulimit -v";
    const fs::path folder = Folder("memory");
    const std::string target = (folder / "out.bin").string();
    Spill(target, "old");
    // A name of 400 MB, more than the 300 MB of address space allowed, on a pipe: a line's
    // names are held whole, as no value is.
    const std::string line =
        "{ printf '{\"type\":\"bytes\",\"value\":\"\",\"'; head -c 400000000 /dev/zero | tr '\\0' "
        "0; "
        "printf '\":1}\\n'; }";
    const std::string err = Temp("err");
    const int raw = std::system((line + " | (ulimit -v 300000; '" + Tool() + "' encode -o '" +
                                 target + "') 2>'" + err + "'")
                                    .c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
    EXPECT_EQ(Slurp(err), "tvnio: out of memory while encoding the JSON lines\n");
    EXPECT_TRUE(TemporaryFiles(folder, "out.bin").empty());
    EXPECT_EQ(Slurp(target), "old");
}

// Blank lines before the first line are dropped as they are read: 300 MB of them fit in 100 MB
// of address space, and the lines after them keep their numbers (in lines and in a document).
TEST(TvnioFaults, BlankLinesCostNothing) {
    if (!kSanitized) {
        const std::string err = Temp("err");
        const int raw = std::system(("{ head -c 300000000 /dev/zero | tr '\\0' '\\n'; echo "
                                     "'{\"type\":\"long\",\"value\":1}'; } "
                                     "| (ulimit -v 100000; '" +
                                     Tool() + "' encode --schema a:int) >/dev/null 2>'" + err + "'")
                                        .c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
        EXPECT_EQ(Slurp(err),
                  "tvnio: line 300000001: a long where the schema has int \"a\" (schema at line 1, "
                  "column 1)\n");
    }
    Spill(Temp("lines.json"), "\n \n\t\n{\"type\":\"long\",\"value\":1}\n");
    EXPECT_EQ(
        Tvnio("encode --schema a:int '" + Temp("lines.json") + "'").err,
        "tvnio: line 4: a long where the schema has int \"a\" (schema at line 1, column 1)\n");
    Spill(Temp("document.json"), "\n\n{\n  \"a\": ?\n}\n");
    EXPECT_EQ(Tvnio("encode --schema a:int '" + Temp("document.json") + "'").err,
              "tvnio: document at line 4, column 8: not valid JSON\n");
}

// A schema file is read up to 4 MiB: /dev/zero and a mistaken data file fail at once.
TEST(TvnioFaults, ASchemaFileIsReadUpToABound) {
    const Result zero = Tvnio("decode --schema-file /dev/zero /dev/null");
    EXPECT_EQ(zero.status, 2);
    EXPECT_EQ(zero.err,
              "tvnio: cannot read /dev/zero: it holds more than 4194304 bytes, the most that is "
              "read\n");
    const std::string big = Temp("big.schema");
    Spill(big, std::string((std::size_t{4} << 20) - 4, ' ') + "int\n");
    Spill(Temp("seven.bin"), std::string("\0\0\0\7", 4));
    const Result atBound = Tvnio("decode --schema-file '" + big + "' '" + Temp("seven.bin") + "'");
    EXPECT_EQ(atBound.status, 0) << atBound.err;
    Spill(big, std::string(std::size_t{4} << 20, ' ') + "int\n");
    EXPECT_EQ(Tvnio("encode --schema-file '" + big + "' /dev/null").status, 2);
}

// A schema file may start with a byte order mark; positions are counted after it.
TEST(TvnioFaults, ASchemaFileMayStartWithAByteOrderMark) {
    Spill(Temp("bom.schema"), "\xEF\xBB\xBFn:int");
    Spill(Temp("seven.bin"), std::string("\0\0\0\7", 4));
    const Result r =
        Tvnio("decode --schema-file '" + Temp("bom.schema") + "' '" + Temp("seven.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"offset\":0,\"name\":\"n\",\"type\":\"int\",\"value\":7}\n");
    Spill(Temp("bom.schema"), "\xEF\xBB\xBF?");
    EXPECT_EQ(Tvnio("encode --schema-file '" + Temp("bom.schema") + "' /dev/null").err,
              "tvnio: schema at line 1, column 1: unexpected '?'\n");
}

// Writing to a pipe, encode hands on each value before it waits for the next line.
TEST(TvnioFaults, EncodeWritesWhatItHasBeforeItWaits) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"encode"},
          std::vector<std::string>{"encode", "--schema", "(n:int)*"}}) {
        Child child = Start(args);
        WriteAll(child.in, "{\"type\":\"int\",\"value\":7}\n");
        pollfd ready{child.out, POLLIN, 0};
        EXPECT_EQ(::poll(&ready, 1, 10000), 1) << args.size();
        char bytes[4] = {};
        EXPECT_EQ(::read(child.out, bytes, sizeof bytes), 4);
        EXPECT_EQ(std::string(bytes, 4), std::string("\0\0\0\7", 4));
        ::close(child.in);
        ::close(child.out);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// File names are echoed with their controls escaped, as any other text from outside.
TEST(TvnioFaults, FileNamesAreEscaped) {
    for (const char* command : {"decode --schema int 'x\x1b[7m'", "encode 'x\x1b[7m'",
                                "decode --schema-file 'x\x1b[7m' /dev/null"}) {
        const Result r = Tvnio(command);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tvnio: cannot read x\\u001b[7m: No such file or directory\n") << command;
    }
    const Result r = Tvnio("encode /dev/null -o '/nonexistent/x\x1b[7m'");
    EXPECT_EQ(
        r.err,
        "tvnio: cannot write a temporary file beside /nonexistent/x\\u001b[7m: No such file or "
        "directory\n");
    // A byte that is no part of a UTF-8 character is shown by its value: 0x9B alone is CSI to a
    // terminal that takes 8-bit controls, as ESC [ is to any. Characters stay as they are.
    const struct {
        const char* name;
        const char* shown;
    } names[] = {
        {"x\x9b"
         "7m",
         "x\\x9b7m"},
        {"x\xc2\x9b"
         "7m",
         "x\\u009b7m"},
        {"\xff\xc3(\xe2\x82", "\\xff\\xc3(\\xe2\\x82"},
        {"\xed\xa0\x80\xf4\x90\x80\x80", "\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80"},
        {"prix\xe2\x82\xac \xf0\x9f\x98\x80 \xc3\xa9",
         "prix\xe2\x82\xac \xf0\x9f\x98\x80 \xc3\xa9"},
    };
    for (const auto& n : names) {
        EXPECT_EQ(Tvnio(std::string("encode '") + n.name + "'").err,
                  std::string("tvnio: cannot read ") + n.shown + ": No such file or directory\n")
            << n.shown;
    }
}

// The messages for mistakes say what is wrong and where, in the tool's own words. IN is a file
// of the row's bytes.
TEST(TvnioFaults, MessagesSayWhatIsWrongAndWhere) {
    const struct {
        const char* args;
        std::string in;
        int status;  // 1 bad data, 2 bad usage (a schema too)
        const char* err;
    } cases[] = {
        {"decod --schema int IN", "", 2,
         "unknown subcommand \"decod\"; the nearest is \"decode\" (the subcommands are decode, "
         "encode and dump)"},
        {"decode --schema int IN 'b\x1b[7m'", "", 2,
         "The following argument was not expected: b\\u001b[7m"},
        {"dup", "", 2,
         "unknown subcommand \"dup\"; the nearest is \"dump\" (the subcommands are decode, encode "
         "and dump)"},
        {"decode --schema 'a:int b:int' IN", std::string("\0\0\0\1\0", 5), 1,
         "value 1 (int \"b\") at byte 4 is cut short: 4 bytes needed, 1 left at byte 4"},
        {"decode --schema 'n:int s:utf' IN",
         std::string("\0\0\0\1\0\3A\x80"
                     "B",
                     9),
         1,
         "value 1 (utf \"s\") at byte 4 is a malformed string: byte 7 (0x80) cannot start a "
         "character"},
        {"decode --schema s:utf IN",
         std::string("\0\3A\xc3"
                     "A",
                     5),
         1,
         "value 0 (utf \"s\") at byte 0 is a malformed string: byte 4 (0x41) does not continue the "
         "character that byte 3 (0xc3) starts"},
        {"decode --schema s:utf IN", std::string("\0\2A\xe2", 4), 1,
         "value 0 (utf \"s\") at byte 0 is a malformed string: the character that byte 3 (0xe2) "
         "starts is cut short by the string's end at byte 4"},
        {"decode --schema s:utf IN", std::string("\0\1\xf0", 3), 1,
         "value 0 (utf \"s\") at byte 0 is a malformed string: byte 2 (0xf0) cannot start a "
         "character"},
        {"decode --schema 'n:int (int){n m}' IN", "", 2,
         "schema at line 1, column 15: '{' holds numbers and integer fields' names joined by +, "
         "- or * and grouped by ( ), then '}'; found 'm'"},
        // Counts by expressions, weighted rounds and sized groups, read and written.
        {"decode --schema 'n:int (int){n - 1}' IN", std::string(4, '\0'), 1,
         "bad count at byte 4: \"n - 1\" is -1, and a count cannot be negative"},
        {"encode --schema 'n:int g:(a:int)[n]' IN",
         "{\"type\":\"int\",\"value\":3}\n{\"type\":\"int\",\"value\":1}\n", 1,
         "line 2: 4 bytes in the sized group \"g\" (schema at line 1, column 7), whose size \"n\" "
         "is 3"},
        {"dump --schema 'n:int (k:byte switch k (1 counts 2: ())){n}' IN",
         std::string("\0\0\0\1\1", 5), 1,
         "bad weight at byte 5: round 0 of the group counts 2, but \"n\" is 1 and 0 of it are used "
         "before it"},
        {"decode --schema 'prix\xe2\x82\xac:int' IN", "", 2,
         "schema at line 1, column 5: a name is ASCII letters, digits and '_', and this is byte "
         "0xE2, a byte of a non-ASCII character"},
        {"decode --schema 'g:(n:int) (int){n}' IN", "", 2,
         "schema at line 1, column 17: the count 'n' is out of sight here: the field 'n' at line "
         "1, column 4 is inside the group 'g' (at line 1, column 1), whose names are a level of "
         "their own"},
        {"decode --schema 'k:int s:switch k (1: (n:int)) (int){n}' IN", "", 2,
         "schema at line 1, column 37: the count 'n' is out of sight here: the field 'n' at line "
         "1, column 23 is inside the switch 's' (at line 1, column 7), whose names are a level of "
         "their own"},
        {"encode --schema 'type:utf value:int' IN -o OUT", "{\"type\":\"temp\",\"value\":3}\n", 1,
         "line 1: unknown type \"temp\" (a JSON document whose first members are \"type\" and "
         "\"value\" looks like a JSON line: give --json to read it as a document)"},
    };
    for (const auto& c : cases) {
        Spill(Temp("in"), c.in);
        std::string args = c.args;
        for (const auto& [name, path] :
             {std::pair<std::string, std::string>{"IN", Temp("in")}, {"OUT", Temp("out")}}) {
            const std::size_t at = args.find(" " + name);
            if (at != std::string::npos) args.replace(at + 1, name.size(), "'" + path + "'");
        }
        const Result r = Tvnio(args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err, std::string("tvnio: ") + c.err + "\n") << c.args;
    }
}

// encode reads as decode does; a read that fails is still bad usage naming the input, with and
// without a schema (reading address 0 of the process's own memory is an I/O error).
TEST(TvnioFaults, EncodeNamesAReadError) {
    if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
    for (const char* command : {"encode /proc/self/mem", "encode --schema int /proc/self/mem"}) {
        const Result r = Tvnio(command);
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_EQ(r.err, "tvnio: cannot read /proc/self/mem: Input/output error\n") << command;
    }
}
