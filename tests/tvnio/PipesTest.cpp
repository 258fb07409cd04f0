// SPDX-License-Identifier: MIT
// tvnio on pipes, run as a program: each value out before the tool waits for more, non-blocking
// ends, -o through the names of standard output, large arrays in pieces, counts without a size.
#include "support/Bytes.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace tvntest;

// Runs tvnio with its standard input and output on pipes that the test holds.
class Piped {
public:
    // With `nonBlocking`, the tool's standard input is a non-blocking pipe, as some callers
    // leave it.
    explicit Piped(std::vector<std::string> args, bool nonBlocking = false) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        if (nonBlocking) ::fcntl(in[0], F_SETFL, O_NONBLOCK);
        std::string tool = Tool();
        std::vector<char*> argv{tool.data()};
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        m_child = ::fork();
        if (m_child == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
            ::execv(tool.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]), ::close(out[1]);
        m_in = in[1], m_out = out[0];
    }
    ~Piped() {
        CloseInput();
        if (m_out >= 0) ::close(m_out);
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }

    void Send(const std::string& bytes) {
        ASSERT_EQ(::write(m_in, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void CloseInput() {
        if (m_in >= 0) ::close(m_in);
        m_in = -1;
    }
    // What the tool prints until `lines` more whole lines have come, the output ends, or five
    // seconds have passed.
    std::string Lines(int lines) {
        std::string got;
        char buffer[4096];
        while (std::count(got.begin(), got.end(), '\n') < lines) {
            pollfd ready{m_out, POLLIN, 0};
            if (::poll(&ready, 1, 5000) != 1) break;
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // The exit status, once the tool has ended (within ten seconds).
    int Status() {
        for (int waited = 0; waited < 1000; ++waited) {
            int status = 0;
            if (::waitpid(m_child, &status, WNOHANG) == m_child) {
                m_child = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(10000);
        }
        return -1;
    }

private:
    pid_t m_child = -1;
    int m_in = -1, m_out = -1;
};

// On a pipe, each value's line is out before the tool waits for more: a writer can send a
// record, wait for its lines, and only then send the next.
TEST(Tvnio, PrintsEachValueBeforeWaitingForMore) {
    const std::string first = FromHex("00 00 00 07 00 02 68 69");
    const std::string second = FromHex("00 00 00 08 00 01 21");
    {
        Piped tool({"decode", "--schema", "(id:int label:utf)*"});
        tool.Send(first);
        EXPECT_EQ(tool.Lines(2),
                  "{\"offset\":0,\"name\":\"id\",\"type\":\"int\",\"value\":7}\n"
                  "{\"offset\":4,\"name\":\"label\",\"type\":\"utf\",\"value\":\"hi\"}\n");
        tool.Send(second.substr(0, 5));  // half a record: its int, and one byte of the string
        EXPECT_EQ(tool.Lines(1), "{\"offset\":8,\"name\":\"id\",\"type\":\"int\",\"value\":8}\n");
        tool.Send(second.substr(5));
        EXPECT_EQ(tool.Lines(1),
                  "{\"offset\":12,\"name\":\"label\",\"type\":\"utf\",\"value\":\"!\"}\n");
        tool.CloseInput();
        EXPECT_EQ(tool.Lines(1), "");
        EXPECT_EQ(tool.Status(), 0);
    }
    {
        Piped tool({"decode", "--schema", "(id:int)*"}, true);
        tool.Send(first.substr(0, 4));
        EXPECT_EQ(tool.Lines(1), "{\"offset\":0,\"name\":\"id\",\"type\":\"int\",\"value\":7}\n");
        tool.Send(second.substr(0, 4));
        EXPECT_EQ(tool.Lines(1), "{\"offset\":4,\"name\":\"id\",\"type\":\"int\",\"value\":8}\n");
        tool.CloseInput();
        EXPECT_EQ(tool.Status(), 0);
    }
    {
        Piped tool({"dump", "--schema", "(id:int label:utf)*"});
        tool.Send(first);
        EXPECT_EQ(tool.Lines(2),
                  "         0  00 00 00 07                   id                7\n"
                  "         4  00 02 68 69                   label             \"hi\"\n");
        tool.Send(second);
        EXPECT_EQ(tool.Lines(2),
                  "         8  00 00 00 08                   id                8\n"
                  "        12  00 01 21                      label             \"!\"\n");
        tool.CloseInput();
        EXPECT_EQ(tool.Status(), 0);
    }
}

// -o names of standard output, on a pipe: the system's links lead to the pipe, which is written
// in place.
TEST(Tvnio, EncodeWritesToAPipeThroughItsNames) {
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        if (!std::filesystem::exists(name)) continue;
        SCOPED_TRACE(name);
        Piped tool({"encode", "-o", name});
        tool.Send("{\"type\":\"int\",\"value\":7}\n");
        tool.CloseInput();
        EXPECT_EQ(Hex(tool.Lines(1)), "00 00 00 07");
        EXPECT_EQ(tool.Status(), 0);
    }
}

// encode on a non-blocking standard input that has nothing yet waits for its lines.
TEST(Tvnio, EncodeWaitsForANonBlockingInput) {
    Piped tool({"encode"}, true);
    // A tool that has given up makes Send fail, not end this test (the tool keeps SIGPIPE).
    const auto pipeSignal = ::signal(SIGPIPE, SIG_IGN);
    ::usleep(200000);  // the tool finds nothing to read
    tool.Send("{\"type\":\"int\",\"value\":7}\n");
    ::usleep(100000);
    tool.Send("{\"type\":\"int\",\"value\":8}\n");
    tool.CloseInput();
    EXPECT_EQ(Hex(tool.Lines(1)), "00 00 00 07 00 00 00 08");
    EXPECT_EQ(tool.Status(), 0);
    ::signal(SIGPIPE, pipeSignal);
}

// A non-blocking standard output (as some callers leave a pipe) that is full is waited for:
// every line comes out, and the exit status is 0.
TEST(Tvnio, WaitsForANonBlockingOutputThatIsFull) {
    Spill(Temp("many.bin"), std::string(400000, '\x07'));  // 100 000 lines, megabytes of them
    std::string tool = Tool(), decode = "decode", schema = "--schema", star = "(int)*",
                file = Temp("many.bin");
    char* argv[] = {tool.data(), decode.data(), schema.data(), star.data(), file.data(), nullptr};
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ::fcntl(out[1], F_SETFL, O_NONBLOCK);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]), ::close(out[1]);
        ::execv(tool.c_str(), argv);
        ::_exit(127);
    }
    ::close(out[1]);
    ::usleep(200000);  // the pipe fills while nothing reads it
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 100000);
}

// Hex as decode prints it.
std::string LowerHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

std::string BigEndian32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// Arrays over 1 MiB are converted and printed piece by piece; a character array's surrogate
// pairs stay pairs across the pieces. Up to 1 MiB, a value is printed whole or not at all.
TEST(Tvnio, LargeArraysArePrintedInPieces) {
    std::string payload;
    for (std::size_t i = 0; i < (3U << 20) + 5; ++i) payload += static_cast<char>(i * 7 + i / 256);
    std::string units =
        FromHex("61 00");  // then pairs, so that one straddles the end of each 1 MiB piece
    std::string text = "a";
    for (int i = 0; i < 700000; ++i) units += FromHex("3D D8 00 DE"), text += "\xF0\x9F\x98\x80";
    const std::string bytes = BigEndian32(static_cast<std::uint32_t>(payload.size())) + payload +
                              BigEndian32(static_cast<std::uint32_t>(units.size() / 2)) + units;
    Spill(Temp("big.bin"), bytes);
    const std::string expected = "{\"offset\":0,\"type\":\"bytes\",\"value\":\"" +
                                 LowerHex(payload) +
                                 "\"}\n{\"offset\":" + std::to_string(4 + payload.size()) +
                                 ",\"type\":\"chars\",\"value\":\"" + text + "\"}\n";
    for (const Result& r : {Tvnio("decode --schema 'bytes chars' '" + Temp("big.bin") + "'"),
                            TvnioFromAPipe("decode --schema 'bytes chars'", Temp("big.bin"))}) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == expected) << r.out.substr(0, 200);
    }

    // In a document, inside their members.
    const std::string document =
        "{\n  \"b\": \"" + LowerHex(payload) + "\",\n  \"c\": \"" + text + "\"\n}\n";
    const Result doc = TvnioFromAPipe("decode --json --schema 'b:bytes c:chars'", Temp("big.bin"));
    EXPECT_EQ(doc.status, 0) << doc.err;
    EXPECT_TRUE(doc.out == document) << doc.out.substr(0, 200);

    // Cut inside the first array, after more than a piece: on a pipe its line is begun and
    // left without its end; where the size is known, it is not begun.
    const std::size_t cut = 4 + (5U << 19);
    Spill(Temp("cut.bin"), bytes.substr(0, cut));
    const Result cutDoc =
        TvnioFromAPipe("decode --json --schema 'b:bytes c:chars'", Temp("cut.bin"));
    EXPECT_EQ(cutDoc.status, 1);
    EXPECT_TRUE(cutDoc.out == document.substr(0, 10 + 2 * (cut - 4))) << cutDoc.out.size();
    const Result piped = TvnioFromAPipe("decode --schema 'bytes chars'", Temp("cut.bin"));
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err,
              "tvnio: value 0 (bytes) at byte 0 is cut short: 3145733 bytes needed, "
              "2621440 left at byte 4; its line is cut short\n");
    // The line so far: everything up to the last byte that arrived, and no newline.
    const std::size_t head = std::string("{\"offset\":0,\"type\":\"bytes\",\"value\":\"").size();
    EXPECT_TRUE(piped.out == expected.substr(0, head + 2 * (cut - 4))) << piped.out.size();
    const Result file = Tvnio("decode --schema 'bytes chars' '" + Temp("cut.bin") + "'");
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err,
              "tvnio: value 0 (bytes) at byte 0 is cut short: 3145733 bytes needed, "
              "2621440 left at byte 4\n");
    EXPECT_EQ(file.out, "");
    // dump: the line of an array in pieces, whole, and a failure's view after it.
    Spill(Temp("then.bin"), bytes.substr(0, 4 + payload.size()) + FromHex("00 01"));
    const Result dumped = TvnioFromAPipe("dump --schema 'bytes int'", Temp("then.bin"));
    EXPECT_EQ(dumped.status, 1);
    EXPECT_TRUE(dumped.out == "         0  00 30 00 05 ... (3145737 bytes)  bytes             \"" +
                                  LowerHex(payload) +
                                  "\"\nthe next 2 bytes, at byte 3145737:\n   3145737  00 01" +
                                  std::string(47 - 5, ' ') + "  |..|\n")
        << dumped.out.substr(0, 100) << "..." << dumped.out.substr(dumped.out.size() - 100);
    // A value of exactly 1 MiB is one piece: printed whole.
    Spill(Temp("mib.bin"), BigEndian32(1U << 20) + payload.substr(0, 1U << 20));
    const Result mib = TvnioFromAPipe("decode --schema bytes", Temp("mib.bin"));
    EXPECT_EQ(mib.status, 0) << mib.err;
    EXPECT_TRUE(mib.out == "{\"offset\":0,\"type\":\"bytes\",\"value\":\"" +
                               LowerHex(payload.substr(0, 1U << 20)) + "\"}\n");
    // A value of up to 1 MiB that the input ends inside: nothing of it on a pipe either.
    Spill(Temp("short.bin"), FromHex("00 00 00 07 00 10 00 00") + std::string(1000, 'x'));
    const Result whole = TvnioFromAPipe("decode --schema 'int bytes'", Temp("short.bin"));
    EXPECT_EQ(whole.status, 1);
    EXPECT_EQ(whole.out, "{\"offset\":0,\"type\":\"int\",\"value\":7}\n");
    EXPECT_EQ(whole.err,
              "tvnio: value 1 (bytes) at byte 4 is cut short: 1048576 bytes needed, 1000 "
              "left at byte 8\n");
}

// Where the input's size is not known, a count is not held against the bytes left: a count too
// large for the data runs into the end of the input inside its group. Bytes left over are
// counted to the end either way.
TEST(Tvnio, CountsOnAPipeRunIntoTheEndOfTheInput) {
    const struct {
        const char* schema;
        const char* hex;
        const char* fileErr;
        const char* pipeErr;
        int pipeLines;
    } cases[] = {
        {"n:int (int){n}", "00 00 00 03 00 00 00 01",
         "tvnio: bad count at byte 4: \"n\" is 3, but the 4 bytes left hold it at most 1 times (4 "
         "bytes or more each)\n",
         "tvnio: value 2 (int) at byte 8 is cut short: 4 bytes needed, 0 left at byte "
         "8\n",
         2},
        {"n:int (int){n}", "FF FF FF FF",
         "tvnio: bad count at byte 4: \"n\" is -1, and a count cannot be negative\n",
         "tvnio: bad count at byte 4: \"n\" is -1, and a count cannot be negative\n", 1},
        {"byte bytes", "01 00 00 01 00 AA",
         "tvnio: value 1 (bytes) at byte 1 is cut short: 256 bytes needed, 1 left at "
         "byte 5\n",
         "tvnio: value 1 (bytes) at byte 1 is cut short: 256 bytes needed, 1 left at "
         "byte 5\n",
         1},
        {"int", "00 00 00 01 05 06 07", "tvnio: 3 bytes left over at byte 4\n",
         "tvnio: 3 bytes left over at byte 4\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        Spill(Temp("case.bin"), FromHex(c.hex));
        const std::string args = std::string("decode --schema '") + c.schema + "'";
        const Result file = Tvnio(args + " '" + Temp("case.bin") + "'");
        EXPECT_EQ(file.status, 1);
        EXPECT_EQ(file.err, c.fileErr);
        const Result piped = TvnioFromAPipe(args, Temp("case.bin"));
        EXPECT_EQ(piped.status, 1);
        EXPECT_EQ(piped.err, c.pipeErr);
        EXPECT_EQ(std::count(piped.out.begin(), piped.out.end(), '\n'), c.pipeLines) << piped.out;
    }
    // Standard input that is a file has its size known too, from where it is read.
    Spill(Temp("count.bin"), FromHex("00 00 00 03 00 00 00 01"));
    EXPECT_EQ(Tvnio("decode --schema 'n:int (int){n}' < '" + Temp("count.bin") + "'").err,
              "tvnio: bad count at byte 4: \"n\" is 3, but the 4 bytes left hold it at most 1 "
              "times (4 bytes or more each)\n");
}

}  // namespace
