// SPDX-License-Identifier: MIT
// tvnio dump, run as a program: the view for people, text that would hide or reorder itself on a
// terminal, colour on a terminal only, and the bytes around bad data.
#include "support/Bytes.h"
#include "support/ToolRun.h"
#include "tvnio/Terminal.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace {

using namespace tvntest;

TEST(Tvnio, DumpShowsEachValueForPeople) {
    const std::string schema =
        "count:ubyte records:(id:byte label:utf){count} f:float b:bool chars t:utf";
    Spill(Temp("view.bin"), FromHex("02  01 00 03 41 42 43  02 00 0C 30 31 32 33 34 35 36 37 38 39"
                                    "  C2 9B  7F C0 00 00  02  FF FF FF FF  00 01 1B"));
    const Result r = Tvnio("dump --schema '" + schema + "' '" + Temp("view.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              " 0  02                            count             2\n"
              " 1  01                            records[0].id     1\n"
              " 2  00 03 41 42 43                records[0].label  \"ABC\"\n"
              " 7  02                            records[1].id     2\n"
              " 8  00 0c 30 31 ... (14 bytes)    records[1].label  \"0123456789\\u009b\"\n"
              "22  7f c0 00 00                   f                 NaN\n"
              "26  02                            b                 true (byte 2)\n"
              "27  ff ff ff ff                   chars             \"\" (count -1)\n"
              "31  00 01 1b                      t                 \"\\u001b\"\n");

    // Bad data: what was decoded, the failure, and the bytes from where it happened.
    Spill(Temp("cut.bin"), FromHex("02  01 00 03 41 42 43  02 00 0C 30 31"));
    const Result cut = Tvnio("dump --schema '" + schema + "' '" + Temp("cut.bin") + "'");
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err,
              "tvnio: value 4 (utf \"records[1].label\") at byte 8 is cut short: 12 bytes "
              "needed, 2 left at byte 10\n");
    EXPECT_EQ(cut.out,
              " 0  02                            count             2\n"
              " 1  01                            records[0].id     1\n"
              " 2  00 03 41 42 43                records[0].label  \"ABC\"\n"
              " 7  02                            records[1].id     2\n"
              "the next 4 bytes, at byte 8:\n"
              " 8  00 0c 30 31                                      |..01|\n");
    // NaN and the infinities, which JSON cannot say: a double's exponent ends in its second
    // byte's high half.
    Spill(Temp("special.bin"), FromHex("7F 80 00 00  FF F0 00 00 00 00 00 00  7F F0 00 00 00 00 00 "
                                       "01  7F F8 00 00 00 00 00 00"));
    const Result special =
        Tvnio("dump --schema 'float double double double' '" + Temp("special.bin") + "'");
    EXPECT_EQ(special.status, 0) << special.err;
    EXPECT_EQ(special.out,
              " 0  7f 80 00 00                   float             inf\n"
              " 4  ff f0 00 00 00 00 00 00       double            -inf\n"
              "12  7f f0 00 00 00 00 00 01       double            NaN\n"
              "20  7f f8 00 00 00 00 00 00       double            NaN\n");
    std::string many;
    for (int i = 0; i < 100; ++i) many += static_cast<char>(i);
    Spill(Temp("many.bin"), many);
    const Result over = Tvnio("dump --schema 'int' '" + Temp("many.bin") + "'");
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.err, "tvnio: 96 bytes left over at byte 4\n");
    EXPECT_NE(
        over.out.find("the next 64 bytes, at byte 4:\n"
                      "  4  04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13  |................|\n"),
        std::string::npos)
        << over.out;
    EXPECT_NE(
        over.out.find(" 52  34 35 36 37 38 39 3a 3b 3c 3d 3e 3f 40 41 42 43  |456789:;<=>?@ABC|\n"),
        std::string::npos)
        << over.out;
    EXPECT_EQ(std::count(over.out.begin(), over.out.end(), '\n'), 6);
}

// Text from the input is shown without what would reorder or hide it on a terminal: the
// bidirectional controls, the zero-width characters, the line and paragraph separators. Their
// neighbours pass as they are.
TEST(Tvnio, DumpEscapesInvisibleCharacters) {
    std::ostringstream bytes;
    tarvon::io::CDataOutputStream out(bytes);
    out.WriteUTF(std::u16string_view(u"admin\u202e\u2066txt.exe\u2069"));
    out.WriteUTF(
        std::u16string_view(u"\u200a\u200b\u200f\u2010\u2027\u2028\u2029\u202a\u202f"
                            u"\u2065\u2069\u206a\ufefe\ufeff"));
    Spill(Temp("text.bin"), bytes.str());
    const Result r = Tvnio("dump --schema 'a:utf b:utf' '" + Temp("text.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"admin\\u202e\\u2066txt.exe\\u2069\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"\u200a\\u200b\\u200f\u2010\u2027\\u2028\\u2029\\u202a\u202f\u2065"
                         "\\u2069\u206a\ufefe\\ufeff\"\n"),
              std::string::npos)
        << r.out;
}

TEST(Tvnio, DumpIsColouredOnATerminalOnly) {
    Spill(Temp("one.bin"), FromHex("00 00 00 07"));
    const std::string dump = "'" + Tool() + "' dump --schema id:int '" + Temp("one.bin") + "'";
    // NO_COLOR set but empty asks for nothing.
    for (const std::string& coloured :
         {tvntest::ThroughATerminal("unset NO_COLOR; TERM=xterm " + dump),
          tvntest::ThroughATerminal("TERM=xterm NO_COLOR= " + dump)}) {
        EXPECT_NE(coloured.find("\x1b[36mid"), std::string::npos) << coloured;
        EXPECT_NE(coloured.find("  7"), std::string::npos) << coloured;
    }
    for (const std::string& plain : {tvntest::ThroughATerminal("NO_COLOR=1 " + dump),
                                     tvntest::ThroughATerminal("unset NO_COLOR; TERM=dumb " + dump),
                                     Tvnio("dump --schema id:int '" + Temp("one.bin") + "'").out}) {
        EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain;
        EXPECT_NE(plain.find("id"), std::string::npos) << plain;
    }
}

// After bad data, dump shows the 64 bytes from where the trouble is, from a pipe as from a
// file: those that the failing value took, kept, and then those after it.
TEST(Tvnio, DumpShowsTheBytesOfTheTroubleFromAPipe) {
    std::string many;
    for (int i = 0; i < 100; ++i) many += static_cast<char>(i);
    const struct {
        const char* schema;
        std::string bytes;
    } cases[] = {
        // A string that is malformed at its second byte, with bytes after it.
        {"int utf int", FromHex("00 00 00 01 00 05 41 80 42 43 44 45 46 47")},
        // A string cut short after more than 64 bytes.
        {"int utf", FromHex("00 00 00 01 01 00") + many},
        // An array cut short, and an identifier.
        {"bytes", FromHex("00 00 00 64") + many.substr(0, 70)},
        {"short uuid", many.substr(0, 12)},
        {"int", many},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        Spill(Temp("case.bin"), c.bytes);
        const std::string args = std::string("dump --schema '") + c.schema + "'";
        const Result file = Tvnio(args + " '" + Temp("case.bin") + "'");
        const Result piped = TvnioFromAPipe(args, Temp("case.bin"));
        EXPECT_EQ(file.status, 1);
        EXPECT_EQ(piped.status, 1);
        EXPECT_EQ(piped.err, file.err);
        // The same lines, offsets aligned to the file's size on the one, to 10 on the other.
        const auto unpadded = [](const std::string& text) {
            std::string out;
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);)
                out += line.substr(std::min(line.find_first_not_of(' '), line.size())) + "\n";
            return out;
        };
        EXPECT_EQ(unpadded(piped.out), unpadded(file.out));
        EXPECT_NE(file.out.find("the next "), std::string::npos) << file.out;
    }
    Spill(Temp("string.bin"), FromHex("00 00 00 01 01 00") + many);
    const Result string = TvnioFromAPipe("dump --schema 'int utf'", Temp("string.bin"));
    EXPECT_EQ(string.out,
              "         0  00 00 00 01                   int               1\n"
              "the next 64 bytes, at byte 4:\n"
              "         4  01 00 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d  |................|\n"
              "        20  0e 0f 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d  |................|\n"
              "        36  1e 1f 20 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d  |.. !\"#$%&'()*+,-|\n"
              "        52  2e 2f 30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d  |./0123456789:;<=|\n");
}

}  // namespace
