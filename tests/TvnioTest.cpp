// tvnio, run as a program: decode then encode gives back the same bytes for generated streams
// of every type; failures give their messages and exit codes.
#include "support/Bytes.h"
#include "support/Values.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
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

// A file of this test's own, so that tests running at once do not share files.
std::string Temp(const std::string& name) {
    return ::testing::TempDir() + "tvnio-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + name;
}

// Runs tvnio with `args` (already quoted for the shell).
Result Tvnio(const std::string& args) {
    const std::string out = Temp("stdout"), err = Temp("stderr");
    const std::string command =
        std::string("'") + TVNIO_PATH + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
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
        {"decode --schema int /nonexistent/file", "", 2, "tvnio: cannot read /nonexistent/file\n"},
        {"decode --schema-file /nonexistent/schema IN", "", 2,
         "tvnio: cannot read /nonexistent/schema\n"},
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
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The values before a failure are printed first.
    Spill(Temp("cut.bin"), FromHex("00 00 00 07 00 00"));
    const Result cut = Tvnio("decode --schema 'int int' '" + Temp("cut.bin") + "'");
    EXPECT_EQ(cut.out, "{\"offset\":0,\"type\":\"int\",\"value\":7}\n");
}

TEST(Tvnio, EncodeRejectsBadLines) {
    const struct {
        const char* line;
        const char* err;
    } cases[] = {
        {"{\"type\":\"int\",\"value\":1}\n{not json", "tvnio: line 2: "},
        {"{\"type\":\"short\",\"value\":40000}", "tvnio: line 1: value out of range for short\n"},
        {"{\"type\":\"quux\",\"value\":1}", "tvnio: line 1: unknown type 'quux' in schema\n"},
        {"{\"type\":\"uuid\",\"value\":\"0102\"}", "tvnio: line 1: a uuid has 16 bytes\n"},
        {"{\"value\":1}", "tvnio: line 1: a line needs \"type\" and \"value\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Spill(Temp("bad.json"), c.line);
        const Result r = Tvnio("encode '" + Temp("bad.json") + "' -o '" + Temp("bad.bin") + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind(c.err, 0), 0U) << r.err;
    }
    // The lines before the bad one are written.
    EXPECT_EQ(Hex(Slurp(Temp("bad.bin"))), "");
    Spill(Temp("half.json"),
          "{\"type\":\"int\",\"value\":1}\n{\"type\":\"int\",\"value\":\"x\"}\n");
    EXPECT_EQ(Tvnio("encode '" + Temp("half.json") + "' -o '" + Temp("half.bin") + "'").status, 1);
    EXPECT_EQ(Hex(Slurp(Temp("half.bin"))), "00 00 00 01");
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
