// SPDX-License-Identifier: MIT
// The progress line: its text, and that it is drawn on a terminal only, in place, and taken
// away before a message and at the end.
#include "files/Progress.h"
#include "support/ToolRun.h"
#include "tvnio/Terminal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace {

using namespace tvntest;

// One call of tvnio::ProgressLine and the exact text it must give; the rows are plain data, so a
// new case needs only a new entry in the table.
struct LineCase {
    const char* name;
    std::uint64_t bytes;
    double seconds;
    // Empty when the total is unknown, as for a pipe; the line then has neither a percentage nor a
    // time left.
    std::optional<std::uint64_t> size;
    const char* line;
};

// googletest finds this by argument lookup and prints the row's name in a failure instead of the
// struct's raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// The time left is the remaining bytes over the average rate: in "a_file", 30 MiB in 3 s is 10
// MiB/s, so the other 70 MiB take 7 s. The hour rows sit on both sides of the change of format, at
// 3599 s and 3600 s. Zero seconds and a zero size are the two divisors that must be left out, and
// a file read past its size stays at 100%.
const LineCase kLines[] = {
    {"no_time_yet_no_rate", 1023, 0, std::nullopt, "tvnio: 1023 B read"},
    {"a_pipe_has_no_percent", 1536, 1, std::nullopt, "tvnio: 1.5 KiB read, 1.5 KiB/s"},
    {"no_time_yet_no_percent", kMiB, 0, 4 * kMiB, "tvnio: 1.0 MiB read"},
    {"a_file", 30 * kMiB, 3, 100 * kMiB, "tvnio: 30.0 MiB read, 10.0 MiB/s, 30%, 0:07 left"},
    {"minutes", 1 * kMiB, 1, 200 * kMiB, "tvnio: 1.0 MiB read, 1.0 MiB/s, 0%, 3:19 left"},
    {"hours", 1 * kMiB, 1, 4000 * kMiB, "tvnio: 1.0 MiB read, 1.0 MiB/s, 0%, 1:06:39 left"},
    {"just_under_an_hour", 1 * kMiB, 1, 3600 * kMiB,
     "tvnio: 1.0 MiB read, 1.0 MiB/s, 0%, 59:59 left"},
    {"exactly_an_hour", 1 * kMiB, 1, 3601 * kMiB,
     "tvnio: 1.0 MiB read, 1.0 MiB/s, 0%, 1:00:00 left"},
    {"a_file_that_grew", 5 * kMiB, 1, 4 * kMiB, "tvnio: 5.0 MiB read, 5.0 MiB/s, 100%, 0:00 left"},
    {"an_empty_file", 0, 1, 0, "tvnio: 0 B read, 0 B/s"},
    {"gibibytes", 3 * (kMiB << 10), 2, std::nullopt, "tvnio: 3.0 GiB read, 1.5 GiB/s"},
};

class ProgressLine : public testing::TestWithParam<LineCase> {};

TEST_P(ProgressLine, SaysHowFarAndHowFast) {
    const LineCase& c = GetParam();
    EXPECT_EQ(tvnio::ProgressLine(c.bytes, c.seconds, c.size), c.line);
}

INSTANTIATE_TEST_SUITE_P(Progress, ProgressLine, testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<LineCase>& row) {
                             // googletest takes only letters, digits and underscores here, and
                             // each name once, so the rows' names must keep to that.
                             return std::string(row.param.name);
                         });

// A terminal that takes no more writes (EBADF here, EIO once it has gone) ends the drawing
// at once: the run goes on as if nothing were shown.
TEST(Progress, GivesUpOnADescriptorThatFails) {
    // With no delay the first Read is already due to draw, so the bad descriptor is met at once.
    tvnio::Progress progress(-1, 100, true, std::chrono::milliseconds(0));
    progress.Read(10);
    progress.Clear();
    // Getting here is the whole check: neither call threw or crashed.
    SUCCEED();
}

// The size is compared first because the subtraction would wrap for a shorter text, and compare
// would then throw.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The line is drawn at once (no second's wait), standard output going elsewhere.
std::string Shown(const std::string& environment, const std::string& args) {
    // The text is a shell command: the assignments come before the quoted tool path, and args may
    // carry its own redirections or a pipe.
    return tvntest::ThroughATerminal(environment + " TVNIO_PROGRESS_DELAY_MS=0 '" + Tool() + "' " +
                                     args);
}

class ProgressOnTerminal : public testing::Test {
protected:
    // The stream is 262144 four-byte zero ints, the document 20000 lines of 25 bytes.
    void SetUp() override {
        Spill(m_stream, std::string(kMiB, '\0'));
        std::string lines;
        for (int i = 0; i < 20000; ++i) lines += "{\"type\":\"int\",\"value\":7}\n";
        Spill(m_lines, lines);
    }

    const std::string m_stream = Temp("stream.bin");
    const std::string m_lines = Temp("lines.jsonl");
};

TEST_F(ProgressOnTerminal, IsDrawnInPlaceAndTakenAwayAtTheEnd) {
    for (const std::string& args : {"decode --schema '(int)*' '" + m_stream + "' >/dev/null",
                                    "dump --schema '(int)*' '" + m_stream + "' >/dev/null",
                                    "encode '" + m_lines + "' -o /dev/null"}) {
        const std::string shown = Shown("TERM=xterm", args);
        // Searching backwards from position 0 can match only there, so this tests how the output
        // starts.
        EXPECT_EQ(shown.rfind("\rtvnio: ", 0), 0u) << args << ": " << shown;
        EXPECT_NE(shown.find(" read, "), std::string::npos) << shown;
        EXPECT_NE(shown.find("%, "), std::string::npos) << shown;  // a file's size is known
        // The escape erases to the end of the row, so a shorter line leaves nothing of a longer
        // one behind it.
        EXPECT_NE(shown.find(" left\x1b[K"), std::string::npos) << shown;
        EXPECT_TRUE(EndsWith(shown, "\r\x1b[K")) << shown;
    }
}

TEST_F(ProgressOnTerminal, OnADumbTerminalUsesNoEscapes) {
    const std::string shown =
        Shown("TERM=dumb", "decode --schema '(int)*' '" + m_stream + "' >/dev/null");
    // The carriage return is still allowed, as the line is redrawn in place without escapes.
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    EXPECT_EQ(shown.rfind("\rtvnio: ", 0), 0u) << shown;
    // Blanks over the line, and back to its start.
    const std::size_t last = shown.rfind('\r', shown.size() - 2);
    // The search began before the final return, so this is the one that starts the blanks. With 40
    // blanks, last is size - 42 and the text after it is 40 spaces and a return.
    ASSERT_NE(last, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(last + 1), std::string(shown.size() - last - 2, ' ') + "\r") << shown;
    // The comparison above would also hold for no blanks at all; this asks for at least 19.
    EXPECT_GT(shown.size() - last, 20u) << shown;
}

TEST_F(ProgressOnTerminal, ClearsTheLineBeforeAMessage) {
    // One byte too many: values 0 to 262143 fill the first 1048576 bytes, and the next int has a
    // single byte.
    Spill(m_stream, std::string(kMiB + 1, '\0'));
    const std::string shown =
        Shown("TERM=xterm", "decode --schema '(int)*' '" + m_stream + "' >/dev/null");
    EXPECT_NE(shown.find("\r\x1b[Ktvnio: value 262144 (int) at byte 1048576 is cut short"),
              std::string::npos)
        << shown;
}

TEST_F(ProgressOnTerminal, NeverInAPipeAFileOrWithQuiet) {
    const std::string decode = "decode --schema '(int)*' '" + m_stream + "'";
    // In the first command the order matters: standard error joins the pipe before standard output
    // is sent away.
    for (const std::string& args :
         {decode + " 2>&1 >/dev/null | cat", decode + " 2>'" + Temp("err") + "' >/dev/null",
          decode + " --quiet >/dev/null", "encode --quiet '" + m_lines + "' -o /dev/null"}) {
        EXPECT_EQ(Shown("TERM=xterm", args), "") << args;
    }
    // The second command's standard error went to this file, where the terminal's output could not
    // show it.
    EXPECT_EQ(Slurp(Temp("err")), "");
    // A run shorter than a second shows nothing.
    EXPECT_EQ(tvntest::ThroughATerminal("unset TVNIO_PROGRESS_DELAY_MS; TERM=xterm '" + Tool() +
                                        "' " + decode + " >/dev/null"),
              "");
    // Nor where the values go to the same terminal: the line would break them up.
    Spill(m_stream, std::string(4, '\0'));
    const std::string shown = Shown("TERM=xterm", decode);
    EXPECT_NE(shown.find("\"value\":0"), std::string::npos) << shown;
    // Shown sets the delay to zero, so the line is not missing merely because the run was short.
    EXPECT_EQ(shown.find("tvnio: "), std::string::npos) << shown;
}

}  // namespace
