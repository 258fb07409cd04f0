// SPDX-License-Identifier: MIT
// tvnio, run as a program: decode then encode gives back the same bytes for generated streams
// of every type; failures give their messages and exit codes.
#include "support/Bytes.h"
#include "support/RandomValues.h"
#include "support/Values.h"

#include <tarvon/io/Version.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace {

using namespace tvntest;

struct Result {
    int status;
    std::string out;
    std::string err;
};

std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void Spill(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file of this test's own, so that tests running at once (in this build tree or another)
// do not share files.
std::string Temp(const std::string& name) {
    return ::testing::TempDir() + "tvnio-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + name;
}

// Runs tvnio with `args` (already quoted for the shell), its standard output going to
// `stdoutPath` where that is given.
Result Tvnio(const std::string& args, const std::string& stdoutPath = "") {
    const std::string out = stdoutPath.empty() ? Temp("stdout") : stdoutPath;
    const std::string err = Temp("stderr");
    const std::string command =
        std::string("'") + TVNIO_PATH + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, stdoutPath.empty() ? Slurp(out) : "",
            Slurp(err)};
}

const char* TypeName(const Value& v) {
    static const char* const names[] = {"bool",   "byte", "short", "char",  "int",  "long", "float",
                                        "double", "utf",  "bytes", "chars", "uuid", "uid"};
    return names[v.index()];
}

TEST(Tvnio, DecodeThenEncodeGivesBackTheSameBytes) {
    std::mt19937_64 rng(99);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // A head of plain values, then a repeating group, each of random kinds.
        std::vector<Value> head, group;
        for (std::size_t i = rng() % 4; i > 0; --i)
            head.push_back(RandomValue(rng, rng() % 13, 12));
        for (std::size_t i = 1 + rng() % 3; i > 0; --i)
            group.push_back(RandomValue(rng, rng() % 13, 12));
        std::string schema;
        for (const auto& v : head) schema += std::string(TypeName(v)) + " ";
        schema += "(";
        for (const auto& v : group) schema += std::string(TypeName(v)) + ",";
        schema += ")*";

        std::ostringstream sink;
        tarvon::io::CDataOutputStream out(sink);
        for (const auto& v : head) WriteValue(out, v);
        for (std::size_t times = rng() % 4; times > 0; --times) {
            for (auto& v : group) {
                WriteValue(out, v);
                v = RandomValue(rng, v.index(), 12);
            }
        }
        // Forms that only the raw bytes keep: a boolean 02, an overlong string, a negative count.
        if (round % 5 == 0) {
            schema = "bool utf bytes chars ubyte ushort " + schema;
            sink.str(FromHex("02 00 03 E0 80 80 FF FF FF FF 80 00 00 00 FF FF FF") + sink.str());
        }
        Spill(Temp("in.bin"), sink.str());
        const Result decoded = Tvnio("decode --schema '" + schema + "' '" + Temp("in.bin") + "'");
        ASSERT_EQ(decoded.status, 0) << schema << "\n" << decoded.err;
        Spill(Temp("lines.json"), decoded.out);
        const Result encoded =
            Tvnio("encode '" + Temp("lines.json") + "' -o '" + Temp("out.bin") + "'");
        ASSERT_EQ(encoded.status, 0) << encoded.err;
        ASSERT_EQ(Hex(Slurp(Temp("out.bin"))), Hex(sink.str())) << schema << "\n" << decoded.out;
    }
}

TEST(Tvnio, ValuesAsJson) {
    Spill(Temp("values.bin"),
          FromHex("7F FF FF FF FF FF FF FF  3F 80 00 00  7F C0 00 00  FF F0 00 00 00 00 00 00"
                  "  00 06 ED A0 BD 41 C0 80  00 0B"));
    const Result r =
        Tvnio("decode --schema 'long float float double utf char' '" + Temp("values.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"offset\":0,\"type\":\"long\",\"value\":9223372036854775807}\n"
              "{\"offset\":8,\"type\":\"float\",\"value\":1,\"bits\":\"3f800000\"}\n"
              "{\"offset\":12,\"type\":\"float\",\"bits\":\"7fc00000\"}\n"
              "{\"offset\":16,\"type\":\"double\",\"bits\":\"fff0000000000000\"}\n"
              "{\"offset\":24,\"type\":\"utf\",\"value\":\"\\ud83dA\\u0000\"}\n"
              "{\"offset\":32,\"type\":\"char\",\"value\":11}\n");
}

TEST(Tvnio, AnEditedValueWinsOverItsBits) {
    Spill(Temp("edited.json"),
          "{\"type\":\"double\",\"value\":2,\"bits\":\"3ff0000000000000\"}\n"
          "{\"type\":\"float\",\"value\":0.1,\"bits\":\"3dcccccd\"}\n"
          "{\"type\":\"float\",\"bits\":\"7fc00001\"}\n");
    const Result r = Tvnio("encode '" + Temp("edited.json") + "' -o '" + Temp("edited.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Hex(Slurp(Temp("edited.bin"))), "40 00 00 00 00 00 00 00 3D CC CC CD 7F C0 00 01");
}

TEST(Tvnio, BadDataAndBadUsage) {
    struct Case {
        const char* args;  // after the input file is named IN
        const char* hex;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {"decode --schema int IN", "00 00 01", 1,
         "tvnio: CEOFException at byte 0 reading value 0 (int)\n"},
        {"decode --schema 'int int' IN", "00 00 00 01 00", 1,
         "tvnio: CEOFException at byte 4 reading value 1 (int)\n"},
        {"decode --schema '(int)*' IN", "00 00 00 01 00 00", 1,
         "tvnio: CEOFException at byte 4 reading value 1 (int)\n"},
        {"decode --schema utf IN", "00 01 80", 1,
         "tvnio: CUTFDataFormatException at byte 0 reading value 0 (utf)\n"},
        {"decode --schema 'byte uuid' IN", "01 02 03", 1,
         "tvnio: CEOFException at byte 1 reading value 1 (uuid)\n"},
        {"decode --schema int IN", "00 00 00 01 FF", 1, "tvnio: 1 bytes left over at byte 4\n"},
        {"decode --schema 'int (utf' IN", "", 2,
         "tvnio: unbalanced parentheses in schema: a '(' is not closed\n"},
        {"decode --schema 'int)' IN", "", 2,
         "tvnio: unbalanced parentheses in schema: a ')' has no '('\n"},
        {"decode --schema 'int quux' IN", "", 2, "tvnio: unknown type 'quux' in schema\n"},
        {"decode IN", "", 2, "tvnio: decode needs --schema or --schema-file\n"},
        {"decode --schema int /nonexistent/file", "", 2,
         "tvnio: cannot read /nonexistent/file: No such file or directory\n"},
        {"decode --schema-file /nonexistent/schema IN", "", 2,
         "tvnio: cannot read /nonexistent/schema: No such file or directory\n"},
        {"decode --schema int /", "", 2, "tvnio: cannot read /: Is a directory\n"},
        {"decode --schema-file / IN", "", 2, "tvnio: cannot read /: Is a directory\n"},
        {"encode /", "", 2, "tvnio: cannot read /: Is a directory\n"},
        {"encode < /", "", 2, "tvnio: cannot read standard input: Is a directory\n"},
        {"encode IN -o /nonexistent/out.bin", "", 2, nullptr},
        {"--version", "", 0, ""},
        {"frobnicate", "", 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Spill(Temp("case.bin"), FromHex(c.hex));
        std::string args = c.args;
        const auto at = args.find("IN");
        if (at != std::string::npos) args.replace(at, 2, "'" + Temp("case.bin") + "'");
        const Result r = Tvnio(args);
        EXPECT_EQ(r.status, c.status);
        if (c.err != nullptr) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 0 ? 0 : 1) << r.err;
    }
    // The values before a failure are printed first.
    Spill(Temp("cut.bin"), FromHex("00 00 00 07 00 00"));
    const Result cut = Tvnio("decode --schema 'int int' '" + Temp("cut.bin") + "'");
    EXPECT_EQ(cut.out, "{\"offset\":0,\"type\":\"int\",\"value\":7}\n");
}

TEST(Tvnio, EncodeRejectsBadLinesInPlainWords) {
    const struct {
        const char* line;
        const char* err;  // after "tvnio: line N: "
    } cases[] = {
        {"{not json", "not valid JSON (at character 3)"},
        {"[1]", "not a JSON object"},
        {"{\"type\":\"short\",\"value\":40000}", "the value of a short is out of range"},
        {"{\"type\":\"quux\",\"value\":1}", "unknown type \"quux\""},
        {"{\"type\":5,\"value\":1}", "\"type\" must be a string"},
        {"{\"type\":\"int\",\"value\":[1]}", "\"value\" must not be an array"},
        {"{\"type\":\"int\",\"value\":{\"a\":1}}", "\"value\" must not be an object"},
        {"{\"type\":\"int\",\"value\":1.5}", "the value of an int must be an integer"},
        {"{\"type\":\"utf\",\"value\":1}", "\"value\" must be a string"},
        {"{\"type\":\"bool\",\"value\":1}", "the value of a bool must be true or false"},
        {"{\"type\":\"bool\",\"value\":false,\"byte\":2}",
         "\"byte\" does not agree with the value"},
        {"{\"type\":\"uuid\",\"value\":\"0102\"}", "a uuid has 16 bytes"},
        {"{\"type\":\"uid\",\"value\":\"xyz\"}",
         "\"value\" of a uid must be hex, two digits a byte"},
        {"{\"type\":\"float\",\"bits\":\"3f80\"}", "\"bits\" of a float must have 8 hex digits"},
        {"{\"type\":\"float\",\"value\":1e39}", "the value 1e39 is out of range for a float"},
        {"{\"type\":\"double\",\"value\":\"1\"}", "the value of a double must be a number"},
        {"{\"value\":1}", "a line needs \"type\""},
        {"{\"type\":\"int\"}", "a line needs \"value\""},
        // A count that disagrees with its value would write memory that is not the value's.
        {"{\"type\":\"bytes\",\"value\":\"\",\"count\":64}",
         "\"count\" 64 does not agree with the value (0 bytes)"},
        {"{\"type\":\"bytes\",\"value\":\"0102\",\"count\":1}",
         "\"count\" 1 does not agree with the value (2 bytes)"},
        {"{\"type\":\"bytes\",\"value\":\"01\",\"count\":-1}",
         "\"count\" -1 does not agree with the value (1 bytes)"},
        {"{\"type\":\"chars\",\"value\":\"\",\"count\":2147483647}",
         "\"count\" 2147483647 does not agree with the value (0 units)"},
        {"{\"type\":\"bytes\",\"value\":\"\",\"count\":\"2\"}", "\"count\" must be an integer"},
        {"{\"type\":\"utf\",\"value\":\"A\",\"encoded\":\"0002C080\"}",
         "\"encoded\" is not one encoded string of the value"},
        {"{\"type\":\"utf\",\"value\":\"A\",\"encoded\":\"000141FF\"}",
         "\"encoded\" is not one encoded string of the value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Spill(Temp("bad.json"), std::string("{\"type\":\"int\",\"value\":7}\n") + c.line);
        const Result r = Tvnio("encode '" + Temp("bad.json") + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("tvnio: line 2: ") + c.err + "\n");
        EXPECT_EQ(Hex(r.out), "00 00 00 07");  // the line before it, on standard output
    }
    // What decode prints for a negative count is accepted as it is.
    Spill(Temp("negative.json"),
          "{\"type\":\"bytes\",\"value\":\"\",\"count\":-1}\n"
          "{\"type\":\"chars\",\"value\":\"\",\"count\":-2}\n"
          "{\"type\":\"bytes\",\"value\":\"0102\",\"count\":2}\n");
    const Result negative = Tvnio("encode '" + Temp("negative.json") + "'");
    EXPECT_EQ(negative.status, 0) << negative.err;
    EXPECT_EQ(Hex(negative.out), "FF FF FF FF FF FF FF FE 00 00 00 02 01 02");
}

TEST(Tvnio, SchemasNestAtMost64Deep) {
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '(') + "int" +
               std::string(static_cast<std::size_t>(depth), ')');
    };
    Spill(Temp("one.bin"), FromHex("00 00 00 05"));
    Spill(Temp("64.schema"), nested(64));
    const Result deepest =
        Tvnio("decode --schema-file '" + Temp("64.schema") + "' '" + Temp("one.bin") + "'");
    EXPECT_EQ(deepest.status, 0) << deepest.err;
    EXPECT_EQ(deepest.out, "{\"offset\":0,\"type\":\"int\",\"value\":5}\n");
    for (const std::string& schema : {nested(65), std::string(1000000, '(')}) {
        Spill(Temp("deep.schema"), schema);
        const Result r =
            Tvnio("decode --schema-file '" + Temp("deep.schema") + "' '" + Temp("one.bin") + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tvnio: groups in schema nest deeper than 64\n");
    }
}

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

std::uint32_t FloatBits(std::mt19937_64& rng) {
    for (;;) {
        const auto bits = static_cast<std::uint32_t>(rng());
        if ((bits & 0x7F800000U) != 0x7F800000U) return bits;  // finite
    }
}

// The decimal of every float reads back as that float, so a line with its "bits" removed
// still encodes to the same bytes.
TEST(Tvnio, FloatDecimalsAreExactWithoutTheirBits) {
    std::mt19937_64 rng(20261223);
    // Once printed as 7.038531e-26 and read as 15ae43fe; and a negative zero, which JSON
    // parsers take for the integer 0 when it is printed as -0.
    std::string bytes = FromHex("15 AE 43 FD 80 00 00 00");
    std::string schema = "float float";
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t bits = FloatBits(rng);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(bits >> shift));
        schema += " float";
    }
    for (const std::uint64_t doubleBits : {0x3FB999999999999AULL, 0x8000000000000000ULL}) {
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(doubleBits >> shift));
        schema += " double";
    }
    Spill(Temp("floats.bin"), bytes);
    Spill(Temp("floats.schema"), schema);
    const Result decoded =
        Tvnio("decode --schema-file '" + Temp("floats.schema") + "' '" + Temp("floats.bin") + "'");
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    std::string withoutBits;
    std::istringstream lines(decoded.out);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(",\"bits\"");
        withoutBits += (at == std::string::npos ? line : line.substr(0, at) + "}") + "\n";
    }
    Spill(Temp("floats.json"), withoutBits);
    const Result encoded = Tvnio("encode '" + Temp("floats.json") + "'");
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_TRUE(encoded.out == bytes) << "some decimal read back as another float";
}

// Every write is checked, the last flush included: a full disk is a failure, never success.
TEST(Tvnio, AnOutputThatCannotBeWrittenFails) {
    Spill(Temp("one.bin"), FromHex("00 00 00 07"));
    Spill(Temp("one.json"), "{\"type\":\"int\",\"value\":7}\n");
    const Result cases[] = {
        Tvnio("decode --schema int '" + Temp("one.bin") + "'", "/dev/full"),
        Tvnio("encode '" + Temp("one.json") + "'", "/dev/full"),
    };
    for (const Result& r : cases) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tvnio: writing standard output failed: No space left on device\n");
    }
    const Result named = Tvnio("encode '" + Temp("one.json") + "' -o /dev/full");
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, "tvnio: writing /dev/full failed: No space left on device\n");
}

TEST(Tvnio, VersionComesFromTheBuild) {
    const Result r = Tvnio("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("tvnio ") + TVNIOU_VERSION_STRING + "\n");
}

TEST(Tvnio, HelpDescribesItAll) {
    const Result r = Tvnio("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* word :
         {"decode", "encode", "--schema-file", "SCHEMA", "EXIT STATUS", "bits"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

}  // namespace
