// SPDX-License-Identifier: MIT
// tvnio, run as a program: values come back exactly through jq (negative zero, large longs,
// numbers in exponent form, strings that JSON text cannot carry), rounds that take no bytes
// keep their count, line names follow the schema, and dump shows values as people write them.
#include "support/Bytes.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tvntest;

bool HaveJq() { return std::system("jq --version >/dev/null 2>&1") == 0; }

// A shell word of `text`, quoted.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// decode by `schema` (with `options`), `filter` through jq, encode back with the schema: the
// bytes that come out, or the error.
Result ThroughJq(const std::string& schema, const std::string& bytes, const std::string& options,
                 const std::string& filter = ".") {
    Spill(Temp("in.bin"), bytes);
    const std::string tool = "'" + Tool() + "'";
    const std::string command = tool + " decode " + options + " --schema " + Quote(schema) + " '" +
                                Temp("in.bin") + "' | jq -c " + Quote(filter) + " | " + tool +
                                " encode --schema " + Quote(schema) + " > '" + Temp("out.bin") +
                                "' 2> '" + Temp("err") + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(Temp("out.bin")),
            Slurp(Temp("err"))};
}

// Each stream, decoded to lines and to a document, comes back through jq byte for byte.
TEST(TvnioValues, DecodeJqEncodeKeepsTheBytes) {
    if (!HaveJq()) GTEST_SKIP() << "jq is not installed";
    struct Case {
        const char* what;
        const char* schema;
        const char* hex;
    } const cases[] = {
        // jq prints -0.0 as -0, which is still a negative zero.
        {"negative zeros", "f:float d:double", "80 00 00 00 80 00 00 00 00 00 00 00"},
        {"positive zeros", "f:float d:double", "00 00 00 00 00 00 00 00 00 00 00 00"},
        // Past 2^53 a long is a string in lines too; 2^53 - 1 is still a number.
        {"large longs", "a:long b:long c:long d:long",
         "00 20 00 00 00 00 00 01 80 00 00 00 00 00 00 00 00 1F FF FF FF FF FF FF "
         "FF E0 00 00 00 00 00 01"},
        // jq prints 10^18 as 1e+18.
        {"a long in exponent form", "a:long", "0D E0 B6 B3 A7 64 00 00"},
    };
    for (const Case& c : cases) {
        for (const char* form : {"", "--json"}) {
            const Result r = ThroughJq(c.schema, FromHex(c.hex), form);
            EXPECT_EQ(r.status, 0) << c.what << " " << form << "\n" << r.err;
            EXPECT_EQ(Hex(r.out), Hex(FromHex(c.hex))) << c.what << " " << form;
        }
    }
}

// The sign of a zero is its text's: -0, -0.0 and -0e0 are negative, 0 is positive, whatever
// "bits" beside it say (an edit of the value wins).
TEST(TvnioValues, TheSignOfAZeroIsItsText) {
    struct Case {
        const char* value;
        const char* bits;
        const char* hex;
    } const cases[] = {
        {"-0", "", "80 00 00 00"},
        {"-0.0", "", "80 00 00 00"},
        {"-0e0", "", "80 00 00 00"},
        {"-0", "00000000", "80 00 00 00"},
        {"0", "80000000", "00 00 00 00"},
        {"0.0", "80000000", "00 00 00 00"},
        {"-0.5", "", "bf 00 00 00"},
        {"1e-0", "", "3f 80 00 00"},  // the '-' of an exponent is no sign of a zero
        {"-01", "", ""},
        {"-00", "", ""},
        {"-09", "", ""},  // not -0.09
    };
    for (const Case& c : cases) {
        const std::string bits = *c.bits != '\0' ? std::string(",\"bits\":\"") + c.bits + "\"" : "";
        Spill(Temp("in.jsonl"),
              std::string("{\"type\":\"float\",\"value\":") + c.value + bits + "}\n");
        const Result r = Tvnio("encode '" + Temp("in.jsonl") + "'");
        if (*c.hex == '\0') {
            EXPECT_EQ(r.status, 1) << c.value;  // not JSON
            continue;
        }
        EXPECT_EQ(r.status, 0) << c.value << r.err;
        EXPECT_EQ(Hex(r.out), Hex(FromHex(c.hex))) << c.value << " " << c.bits;
    }
    // In a document too, and in an array of them.
    Spill(Temp("in.json"), "{\"a\": -0, \"r\": [{\"d\": -0}, {\"d\": 0}]}");
    const Result r = Tvnio("encode --schema 'a:double r:(d:float){2}' '" + Temp("in.json") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Hex(r.out), Hex(FromHex("80 00 00 00 00 00 00 00 80 00 00 00 00 00 00 00")));
}

// A number in decimal or exponent form is an integer exactly when its digits say so, and one
// that a double rounded on its way (17 digits of a long past 2^53) is bad data.
TEST(TvnioValues, IntegersInOtherFormsAreJudgedByTheirDigits) {
    struct Case {
        const char* type;
        const char* value;
        const char* hex;    // the bytes written, or
        const char* error;  // the error after "line 1: "
    } const cases[] = {
        {"long", "1e+18", "0D E0 B6 B3 A7 64 00 00", ""},
        {"long", "1E18", "0D E0 B6 B3 A7 64 00 00", ""},
        {"int", "5.0", "00 00 00 05", ""},
        {"int", "50e-1", "00 00 00 05", ""},
        {"int", "0.5e1", "00 00 00 05", ""},
        {"int", "5e-0", "00 00 00 05", ""},
        {"short", "-0", "00 00", ""},
        {"short", "-0.0e-7", "00 00", ""},
        {"long", "-9.223372036854775808e18", "80 00 00 00 00 00 00 00", ""},
        {"long", "9.007199254740992e15", "00 20 00 00 00 00 00 00", ""},
        {"byte", "-1.28e2", "80", ""},
        {"ubyte", "2.55e2", "FF", ""},
        {"char", "6.5e1", "00 41", ""},
        {"long", "1.0000000000000001e18", "",
         "the value of a long, 1.0000000000000001e18, is a double rounded on its way, not an "
         "integer: no double holds it"},
        {"long", "9.223372036854775808e18", "", "the value of a long is out of range"},
        {"long", "1e30", "", "the value of a long is out of range"},
        {"long", "123456789012345678901", "", "the value of a long is out of range"},
        {"byte", "1.28e2", "", "the value of a byte is out of range"},
        {"ubyte", "-1e0", "", "the value of a ubyte is out of range"},
        {"int", "1.5", "", "the value of an int must be an integer"},
        {"int", "1e-1", "", "the value of an int must be an integer"},
        {"int", "5.000000000000000000000000001", "", "the value of an int must be an integer"},
    };
    for (const Case& c : cases) {
        Spill(Temp("in.jsonl"),
              std::string("{\"type\":\"") + c.type + "\",\"value\":" + c.value + "}\n");
        const Result r = Tvnio("encode '" + Temp("in.jsonl") + "'");
        if (*c.error == '\0') {
            EXPECT_EQ(r.status, 0) << c.type << " " << c.value << "\n" << r.err;
            EXPECT_EQ(Hex(r.out), Hex(FromHex(c.hex))) << c.type << " " << c.value;
        } else {
            EXPECT_EQ(r.status, 1) << c.type << " " << c.value;
            EXPECT_EQ(r.err, "tvnio: line 1: " + std::string(c.error) + "\n")
                << c.type << " " << c.value;
        }
    }
    // An exponent far beyond what the digits can make up for is judged as it is: a million
    // zeros do not make 10^-999999999 an integer (a double reads it as 0).
    Spill(Temp("in.jsonl"),
          "{\"type\":\"long\",\"value\":1" + std::string(1000005, '0') + "e-1000000000}\n");
    const Result tiny = Tvnio("encode '" + Temp("in.jsonl") + "'");
    EXPECT_EQ(tiny.status, 1);
    EXPECT_EQ(tiny.err, "tvnio: line 1: the value of a long must be an integer\n");
    // A count and a bool's byte take such a number too (but, as before, no string).
    Spill(Temp("in.jsonl"),
          "{\"type\":\"bytes\",\"value\":\"\",\"count\":-1e0}\n"
          "{\"type\":\"bool\",\"value\":true,\"byte\":2.0}\n");
    const Result r = Tvnio("encode '" + Temp("in.jsonl") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Hex(r.out), Hex(FromHex("FF FF FF FF 02")));
}

// Lines give a long as a string past ±(2^53 - 1) by default, every long with --int64-strings,
// none with --int64-numbers; documents give every long as a string unless --int64-numbers.
TEST(TvnioValues, LongsAreStringsWhereDoublesWouldRoundThem) {
    Spill(Temp("in.bin"), FromHex("00 1F FF FF FF FF FF FF FF E0 00 00 00 00 00 00"));
    const std::string in = " --schema 'a:long b:long' '" + Temp("in.bin") + "'";
    struct Case {
        const char* options;
        const char* out;
    } const cases[] = {
        {"",
         "{\"offset\":0,\"name\":\"a\",\"type\":\"long\",\"value\":9007199254740991}\n"
         "{\"offset\":8,\"name\":\"b\",\"type\":\"long\",\"value\":\"-9007199254740992\"}\n"},
        {"--int64-strings",
         "{\"offset\":0,\"name\":\"a\",\"type\":\"long\",\"value\":\"9007199254740991\"}\n"
         "{\"offset\":8,\"name\":\"b\",\"type\":\"long\",\"value\":\"-9007199254740992\"}\n"},
        {"--int64-numbers",
         "{\"offset\":0,\"name\":\"a\",\"type\":\"long\",\"value\":9007199254740991}\n"
         "{\"offset\":8,\"name\":\"b\",\"type\":\"long\",\"value\":-9007199254740992}\n"},
        {"--json", "{\n  \"a\": \"9007199254740991\",\n  \"b\": \"-9007199254740992\"\n}\n"},
        {"--json --int64-numbers",
         "{\n  \"a\": 9007199254740991,\n  \"b\": -9007199254740992\n}\n"},
    };
    for (const Case& c : cases) {
        const Result r = Tvnio("decode " + std::string(c.options) + in);
        EXPECT_EQ(r.status, 0) << c.options << r.err;
        EXPECT_EQ(r.out, c.out) << c.options;
        // Each form encodes back.
        Spill(Temp("out.json"), r.out);
        const Result back = Tvnio("encode --schema 'a:long b:long' '" + Temp("out.json") + "'");
        EXPECT_EQ(Hex(back.out), Hex(Slurp(Temp("in.bin")))) << c.options << back.err;
    }
}

// A group whose rounds take no bytes: decode shows one round, the count field the count, and
// encode (with --recount too) takes one round or the count's, in lines and documents.
TEST(TvnioValues, RoundsThatTakeNoBytesKeepTheirCount) {
    struct Case {
        const char* what;
        const char* schema;
        const char* hex;
    } const cases[] = {
        {"an empty alternative",
         "t:byte n:int items:(v:switch t (1: (a:int) else: ())){n} tail:short",
         "00 00 00 00 03 00 09"},
        {"raw{0}", "n:int items:(x:raw{0}){n} tail:short", "00 00 00 03 00 09"},
        {"an inner count of 0", "k:byte n:int items:(in:(a:int){k}){n} tail:short",
         "00 00 00 00 03 00 09"},
        {"a fixed count of 0", "n:ubyte items:(in:(a:int){0}){n} tail:short", "05 00 09"},
        {"nested", "n:ubyte m:ubyte o:(i:(v:switch n (0: () else: ())){m}){2} tail:short",
         "04 03 00 09"},
    };
    for (const Case& c : cases) {
        const std::string bytes = FromHex(c.hex);
        Spill(Temp("in.bin"), bytes);
        for (const char* form : {"", "--json "}) {
            const Result decoded = Tvnio("decode " + std::string(form) + "--schema " +
                                         Quote(c.schema) + " '" + Temp("in.bin") + "'");
            ASSERT_EQ(decoded.status, 0) << c.what << decoded.err;
            Spill(Temp("decoded"), decoded.out);
            for (const char* recount : {"", "--recount "}) {
                std::remove(Temp("out.bin").c_str());
                const Result r =
                    Tvnio("encode " + std::string(recount) + "--schema " + Quote(c.schema) + " '" +
                          Temp("decoded") + "' -o '" + Temp("out.bin") + "'");
                EXPECT_EQ(r.status, 0) << c.what << " " << form << recount << r.err;
                EXPECT_EQ(Hex(Slurp(Temp("out.bin"))), Hex(bytes))
                    << c.what << " " << form << recount << "\n"
                    << decoded.out;
            }
        }
    }
    // A document of as many rounds as the count is taken as well; another number is not.
    const std::string schema =
        "t:byte n:int items:(v:switch t (1: (a:int) else: ())){n} tail:short";
    Spill(Temp("three.json"),
          "{\"t\": 0, \"n\": 3, \"items\": [{\"v\": {}}, {\"v\": {}}, {\"v\": {}}], \"tail\": 9}");
    Result r = Tvnio("encode --schema " + Quote(schema) + " '" + Temp("three.json") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Hex(r.out), Hex(FromHex("00 00 00 00 03 00 09")));
    Spill(Temp("two.json"),
          "{\"t\": 0, \"n\": 3, \"items\": [{\"v\": {}}, {\"v\": {}}], \"tail\": 9}");
    r = Tvnio("encode --schema " + Quote(schema) + " '" + Temp("two.json") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "tvnio: items: an array of 2 where \"n\" is 3 and decoding reads 1, its rounds "
              "taking no bytes (schema at line 1, column 14)\n");
    // Lines of every round up to the count are taken too.
    Spill(Temp("raw.jsonl"),
          "{\"name\":\"n\",\"type\":\"int\",\"value\":3}\n"
          "{\"name\":\"items[0].x\",\"type\":\"raw\",\"value\":\"\"}\n"
          "{\"name\":\"items[1].x\",\"type\":\"raw\",\"value\":\"\"}\n"
          "{\"name\":\"items[2].x\",\"type\":\"raw\",\"value\":\"\"}\n"
          "{\"name\":\"tail\",\"type\":\"short\",\"value\":9}\n");
    r = Tvnio("encode --schema 'n:int items:(x:raw{0}){n} tail:short' '" + Temp("raw.jsonl") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Hex(r.out), Hex(FromHex("00 00 00 03 00 09")));
    // Some of them are neither.
    Spill(Temp("raw.jsonl"),
          "{\"name\":\"n\",\"type\":\"int\",\"value\":3}\n"
          "{\"name\":\"items[0].x\",\"type\":\"raw\",\"value\":\"\"}\n"
          "{\"name\":\"items[1].x\",\"type\":\"raw\",\"value\":\"\"}\n"
          "{\"name\":\"tail\",\"type\":\"short\",\"value\":9}\n");
    r = Tvnio("encode --schema 'n:int items:(x:raw{0}){n} tail:short' '" + Temp("raw.jsonl") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "tvnio: line 4: 2 rounds of the repeated group \"items\" (schema at line 1, column 7) "
        "where \"n\" is 3 and decoding reads 1, its rounds taking no bytes\n");
    // Rounds that do take lines, all deleted, still make the count 0.
    Spill(Temp("none.jsonl"),
          "{\"name\":\"t\",\"type\":\"byte\",\"value\":1}\n"
          "{\"name\":\"n\",\"type\":\"int\",\"value\":2}\n"
          "{\"name\":\"tail\",\"type\":\"short\",\"value\":9}\n");
    r = Tvnio("encode --recount --schema " + Quote(schema) + " '" + Temp("none.jsonl") + "' -o '" +
              Temp("none.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Hex(Slurp(Temp("none.bin"))), Hex(FromHex("01 00 00 00 00 00 09")));
}

}  // namespace

namespace {

// With a schema, a line's name must be the value's path, indices aside, and a group's indices
// must rise: jq's sort_by(.name) order is bad data, lines deleted before --recount are not.
TEST(TvnioValues, LineNamesFollowTheSchema) {
    const std::string schema = "n:ubyte r:(v:byte w:byte){n} t:byte";
    const auto line = [](const std::string& name, const char* type, int value) {
        return "{\"name\":\"" + name + "\",\"type\":\"" + type +
               "\",\"value\":" + std::to_string(value) + "}\n";
    };
    const auto round = [&](int i) {
        const std::string at = "r[" + std::to_string(i) + "].";
        return line(at + "v", "byte", i) + line(at + "w", "byte", i);
    };
    struct Case {
        const char* what;
        std::string lines;
        const char* options;
        const char* err;  // empty: it encodes
    } const cases[] = {
        {"in order", line("n", "ubyte", 3) + round(0) + round(1) + round(2) + line("t", "byte", 9),
         "", ""},
        {"no names",
         "{\"type\":\"ubyte\",\"value\":1}\n{\"type\":\"byte\",\"value\":1}\n"
         "{\"type\":\"byte\",\"value\":1}\n{\"type\":\"byte\",\"value\":1}\n",
         "", ""},
        {"gaps, recounted", line("n", "ubyte", 11) + round(2) + round(10) + line("t", "byte", 9),
         "--recount", ""},
        {"sorted by name", line("n", "ubyte", 11) + round(10) + round(2) + line("t", "byte", 9),
         "--recount",
         "tvnio: line 4: \"r[2].v\" comes after \"r[10].v\" (line 2), but a group's rounds rise\n"},
        {"the same round twice", line("n", "ubyte", 2) + round(1) + round(1) + line("t", "byte", 9),
         "",
         "tvnio: line 4: \"r[1].v\" comes after \"r[1].v\" (line 2), but a group's rounds rise\n"},
        {"two rounds mixed",
         line("n", "ubyte", 2) + line("r[0].v", "byte", 0) + line("r[1].w", "byte", 0) + round(2) +
             line("t", "byte", 9),
         "",
         "tvnio: line 3: \"r[1].w\" is in the round of \"r[0].v\" (line 2), but the lines of a "
         "round share its index\n"},
        {"another field's name",
         line("n", "ubyte", 1) + line("r[0].w", "byte", 0) + line("r[0].v", "byte", 0) +
             line("t", "byte", 9),
         "",
         "tvnio: line 2: \"name\" is \"r[0].w\" where the schema has byte \"r[0].v\" (schema at "
         "line "
         "1, column 12)\n"},
        {"a name that is not a path", line("n", "ubyte", 1) + line("r[x].v", "byte", 0), "",
         "tvnio: line 2: \"name\" is \"r[x].v\" where the schema has byte \"r[0].v\" (schema at "
         "line "
         "1, column 12)\n"},
        {"a name that is not a string",
         "{\"name\":7,\"type\":\"ubyte\",\"value\":0}\n{\"type\":\"byte\",\"value\":1}\n", "",
         "tvnio: line 1: \"name\" must be a string\n"},
    };
    for (const Case& c : cases) {
        Spill(Temp("in.jsonl"), c.lines);
        const Result r = Tvnio("encode " + std::string(c.options) + " --schema '" + schema + "' '" +
                               Temp("in.jsonl") + "' -o '" + Temp("out.bin") + "'");
        EXPECT_EQ(r.status, *c.err == '\0' ? 0 : 1) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
    // Without a schema, names are not looked at.
    Spill(Temp("in.jsonl"), round(10) + round(2));
    const Result r = Tvnio("encode '" + Temp("in.jsonl") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Hex(r.out), Hex(FromHex("0A 0A 02 02")));
}

// jq's sort_by(.name) over decoded lines is refused, not written in the new order.
TEST(TvnioValues, LinesSortedByJqAreRefused) {
    if (!HaveJq()) GTEST_SKIP() << "jq is not installed";
    std::string bytes = FromHex("0B");
    for (int i = 0; i < 11; ++i) bytes += std::string(1, static_cast<char>(i));
    Spill(Temp("in.bin"), bytes);
    const std::string schema = "--schema 'n:ubyte r:(v:byte){n}'";
    const std::string tool = "'" + Tool() + "'";
    const std::string command = tool + " decode " + schema + " '" + Temp("in.bin") +
                                "' | jq -c -s 'sort_by(.name)[]' | " + tool + " encode " + schema +
                                " > '" + Temp("out.bin") + "' 2> '" + Temp("err") + "'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    EXPECT_EQ(Slurp(Temp("err")),
              "tvnio: line 4: \"r[1].v\" comes after \"r[10].v\" (line 3), but a group's rounds "
              "rise\n");
}

}  // namespace

namespace {

// A constant is shown as the schema writes it: in decode's and encode's messages (the value
// found in the same form) and in dump; dump shows a uuid dashed. decode's JSON is unchanged.
TEST(TvnioValues, ConstantsAsTheSchemaWritesThem) {
    Spill(Temp("in.bin"), FromHex("FE ED FE ED FF FE"));
    struct Case {
        const char* schema;
        const char* err;
    } const cases[] = {
        {"m:int = 0xedfeedfe s:short",
         "tvnio: bad constant at byte 0: \"m\" is 0xfeedfeed, not 0xedfeedfe\n"},
        {"m:int = 0XEDFEEDFE s:short",
         "tvnio: bad constant at byte 0: \"m\" is 0xfeedfeed, not 0XEDFEEDFE\n"},
        {"m:int = -302060034 s:short",
         "tvnio: bad constant at byte 0: \"m\" is -17957139, not -302060034\n"},
        {"m:int s:short = 0xfffd", "tvnio: bad constant at byte 4: \"s\" is 0xfffe, not 0xfffd\n"},
        {"m:int s:ushort = 65533", "tvnio: bad constant at byte 4: \"s\" is 65534, not 65533\n"},
        {"m:uint = 7 s:short", "tvnio: bad constant at byte 0: \"m\" is 4277010157, not 7\n"},
        {"m:raw{4} = 0xedfeedfe s:short",
         "tvnio: bad constant at byte 0: \"m\" is 0xfeedfeed, not 0xedfeedfe\n"},
    };
    for (const Case& c : cases) {
        const Result r =
            Tvnio("decode --schema '" + std::string(c.schema) + "' '" + Temp("in.bin") + "'");
        EXPECT_EQ(r.status, 1) << c.schema;
        EXPECT_EQ(r.err, c.err) << c.schema;
    }
    // encode names both values alike, in lines and documents, and --recount too.
    Spill(Temp("in.jsonl"), "{\"type\":\"int\",\"value\":-17957139}\n");
    Result r = Tvnio("encode --schema 'm:int = 0xedfeedfe' '" + Temp("in.jsonl") + "'");
    EXPECT_EQ(r.err,
              "tvnio: line 1: the constant int \"m\" (schema at line 1, column 1) is 0xfeedfeed, "
              "not 0xedfeedfe\n");
    Spill(Temp("in.json"), "{\"m\": 7}");
    r = Tvnio("encode --schema 'm:int = -2' '" + Temp("in.json") + "'");
    EXPECT_EQ(r.err,
              "tvnio: m: the constant int \"m\" (schema at line 1, column 1) is 7, not -2\n");
    Spill(Temp("in.json"), "{\"n\": 2, \"r\": [{\"v\": 1}]}");
    r = Tvnio("encode --recount --schema 'n:ubyte = 0x02 r:(v:byte){n}' '" + Temp("in.json") +
              "' -o '" + Temp("out.bin") + "'");
    EXPECT_EQ(r.err,
              "tvnio: --recount: the constant \"n\" would be 0x01, not 0x02 (schema at line 1, "
              "column 1)\n");

    Spill(Temp("dump.bin"), FromHex("CA FE 00 02 54 56 4E 44 00 11 22 33 44 55 66 77 88 99 AA BB "
                                    "CC DD EE FF"));
    const std::string schema = "m:ushort = 0xcafe v:short = 2 r:raw{4} = 0x54564E44 u:uuid";
    r = Tvnio("dump --schema '" + schema + "' '" + Temp("dump.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              " 0  ca fe                         m                 0xcafe\n"
              " 2  00 02                         v                 2\n"
              " 4  54 56 4e 44                   r                 0x54564E44\n"
              " 8  00 11 22 33 ... (16 bytes)    u                 "
              "00112233-4455-6677-8899-aabbccddeeff\n");
    r = Tvnio("decode --schema '" + schema + "' '" + Temp("dump.bin") + "'");
    EXPECT_EQ(r.out,
              "{\"offset\":0,\"name\":\"m\",\"type\":\"ushort\",\"value\":51966}\n"
              "{\"offset\":2,\"name\":\"v\",\"type\":\"short\",\"value\":2}\n"
              "{\"offset\":4,\"name\":\"r\",\"type\":\"raw\",\"value\":\"54564e44\"}\n"
              "{\"offset\":8,\"name\":\"u\",\"type\":\"uuid\",\"value\":"
              "\"00112233445566778899aabbccddeeff\"}\n");
}

}  // namespace

namespace {

// Lone surrogates (in utf, char and chars) print as U+FFFD in "value", which jq keeps, with
// the exact bytes in "encoded" or the units in "units"; the pass through jq keeps the bytes.
TEST(TvnioValues, LoneSurrogatesComeBackThroughJq) {
    const std::string schema = "s:utf c:char h:char a:chars p:utf";
    const std::string hex =
        "00 04 ED B0 80 41  DC 00  D8 00  00 00 00 02 00 D8 41 00  00 06 ED A0 BD ED B2 A9";
    Spill(Temp("in.bin"), FromHex(hex));
    const Result lines = Tvnio("decode --schema '" + schema + "' '" + Temp("in.bin") + "'");
    EXPECT_EQ(lines.out,
              "{\"offset\":0,\"name\":\"s\",\"type\":\"utf\",\"value\":\"\xEF\xBF\xBD"
              "A\",\"encoded\":\"0004edb08041\"}\n"
              "{\"offset\":6,\"name\":\"c\",\"type\":\"char\",\"value\":\"\xEF\xBF\xBD\","
              "\"units\":\"dc00\"}\n"
              "{\"offset\":8,\"name\":\"h\",\"type\":\"char\",\"value\":\"\xEF\xBF\xBD\","
              "\"units\":\"d800\"}\n"
              "{\"offset\":10,\"name\":\"a\",\"type\":\"chars\",\"value\":\"\xEF\xBF\xBD"
              "A\",\"units\":\"d8000041\"}\n"
              // A pair is a character, kept as it is.
              "{\"offset\":18,\"name\":\"p\",\"type\":\"utf\",\"value\":\"\xF0\x9F\x92\xA9\"}\n");
    if (!HaveJq()) GTEST_SKIP() << "jq is not installed";
    for (const char* form : {"", "--json"}) {
        const Result r = ThroughJq(schema, FromHex(hex), form);
        EXPECT_EQ(r.status, 0) << form << r.err;
        EXPECT_EQ(Hex(r.out), Hex(FromHex(hex))) << form;
    }
}

// dump notes why a string's line has its exact form beside it.
TEST(TvnioValues, DumpSaysWhyAStringHasItsBytes) {
    Spill(Temp("in.bin"), FromHex("00 03 ED B0 80  00 03 E0 80 80  00 01 41"));
    const Result r = Tvnio("dump --schema 'a:utf b:utf c:utf' '" + Temp("in.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        " 0  00 03 ed b0 80                a                 \"\xEF\xBF\xBD\" (lone surrogates "
        "shown as U+FFFD)\n"
        " 5  00 03 e0 80 80                b                 \"\\u0000\" (not in its shortest "
        "form)\n"
        "10  00 01 41                      c                 \"A\"\n");
}

// "value" chooses: the exact form where it is the value's units or their rendering, the value
// itself where it was edited to something else; a bad exact form is bad data.
TEST(TvnioValues, AnEditedValueWinsOverItsExactForm) {
    struct Case {
        const char* line;
        const char* hexOrError;
        bool good;
    } const cases[] = {
        {R"({"type":"utf","value":"\ufffdA","encoded":"0004edb08041"})", "00 04 ED B0 80 41", true},
        // The escapes of lines from before, and an overlong form of the same units.
        {R"({"type":"utf","value":"\udc00A","encoded":"0004edb08041"})", "00 04 ED B0 80 41", true},
        {R"({"type":"utf","value":"\udc00A"})", "00 04 ED B0 80 41", true},
        {R"({"type":"utf","value":"\u0000","encoded":"0003e08080"})", "00 03 E0 80 80", true},
        // Edited: the value wins.
        {R"({"type":"utf","value":"xA","encoded":"0004edb08041"})", "00 02 78 41", true},
        {R"({"type":"utf","value":"A","encoded":"0002C080"})", "00 01 41", true},
        {R"({"type":"char","value":"\ufffd","units":"dc00"})", "DC 00", true},
        {R"({"type":"char","value":"x","units":"dc00"})", "00 78", true},
        {R"({"type":"char","value":65,"units":"dc00"})", "00 41", true},
        {R"({"type":"chars","value":"\ufffdA","units":"d8000041"})", "00 00 00 02 00 D8 41 00",
         true},
        {R"({"type":"chars","value":"\ufffdA","units":"d8000041","count":2})",
         "00 00 00 02 00 D8 41 00", true},
        {R"({"type":"chars","value":"\ufffd","units":"d8000041"})", "00 00 00 01 FD FF", true},
        {R"({"type":"utf","value":"A","encoded":"000141FF"})",
         "\"encoded\" is not one encoded string", false},
        // Bytes that do not read as a string are refused, even beside an empty value.
        {R"({"type":"utf","value":"","encoded":"0002C0"})", "\"encoded\" is not one encoded string",
         false},
        {R"({"type":"char","value":"\ufffd","units":"dc0"})",
         "\"units\" of a char must be hex, four digits a unit", false},
        {R"({"type":"char","value":"\ufffd","units":"dc00dc00"})",
         "\"units\" of a char must be one unit", false},
        {R"({"type":"chars","value":"\ufffdA","units":"d80g0041"})",
         "\"units\" of a chars must be hex, four digits a unit", false},
        {R"({"type":"chars","value":"\ufffdA","units":"d8000041","count":3})",
         "\"count\" 3 does not agree with the value (2 units)", false},
    };
    for (const Case& c : cases) {
        Spill(Temp("in.jsonl"), std::string(c.line) + "\n");
        const Result r = Tvnio("encode '" + Temp("in.jsonl") + "'");
        if (c.good) {
            EXPECT_EQ(r.status, 0) << c.line << "\n" << r.err;
            EXPECT_EQ(Hex(r.out), Hex(FromHex(c.hexOrError))) << c.line;
        } else {
            EXPECT_EQ(r.status, 1) << c.line;
            EXPECT_EQ(r.err, "tvnio: line 1: " + std::string(c.hexOrError) + "\n") << c.line;
        }
    }
    // A document's value object takes "units" for a char and chars too, and nothing else.
    Spill(Temp("in.json"),
          R"({"c": {"value":"\ufffd","units":"d800"}, "a": {"value":"","units":"","count":-1}})");
    Result r = Tvnio("encode --schema 'c:char a:chars' '" + Temp("in.json") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Hex(r.out), Hex(FromHex("D8 00 FF FF FF FF")));
    Spill(Temp("in.json"), R"({"c": {"value":"x","encoded":"0001d8"}})");
    r = Tvnio("encode --schema 'c:char' '" + Temp("in.json") + "'");
    EXPECT_EQ(r.err, "tvnio: c.encoded: a member that the schema does not have\n");
}

}  // namespace

// A chars value over 1 MiB is printed in pieces, a high surrogate at a piece's end waiting for
// the next; the last piece's one is lone and printed, not held back for ever.
TEST(TvnioValues, AValueInPiecesKeepsALoneSurrogateAtItsEnd) {
    std::string units;
    for (int i = 0; i < 600000; ++i) units += "a" + std::string(1, '\0');
    units += FromHex("00 D8");                                 // low byte first
    const std::string bytes = FromHex("00 09 27 C1") + units;  // 600001 units
    Spill(Temp("big.bin"), bytes);
    const Result lines =
        Tvnio("decode --schema chars '" + Temp("big.bin") + "'", Temp("big.jsonl"));
    EXPECT_EQ(lines.status, 0) << lines.err;
    const Result back = Tvnio("encode '" + Temp("big.jsonl") + "'");
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(back.out == bytes) << back.out.size() << " bytes, not " << bytes.size();
}
