// SPDX-License-Identifier: MIT
// tvnio encode of JSON lines, run as a program: edited values, bad lines in plain words, lines
// as they come, long values, lines checked against a schema, and --recount.
#include "support/Bytes.h"
#include "support/ToolRun.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace tvntest;

TEST(Tvnio, AnEditedValueWinsOverItsBits) {
    Spill(Temp("edited.json"),
          "{\"type\":\"double\",\"value\":2,\"bits\":\"3ff0000000000000\"}\n"
          "{\"type\":\"float\",\"value\":0.1,\"bits\":\"3dcccccd\"}\n"
          "{\"type\":\"float\",\"bits\":\"7fc00001\"}\n"
          // 0 == -0, but an edit from one to the other changes the bits.
          "{\"type\":\"float\",\"value\":0,\"bits\":\"80000000\"}\n"
          "{\"type\":\"double\",\"value\":0.0,\"bits\":\"8000000000000000\"}\n"
          "{\"type\":\"float\",\"value\":-0.0,\"bits\":\"00000000\"}\n");
    const Result r = Tvnio("encode '" + Temp("edited.json") + "' -o '" + Temp("edited.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Hex(Slurp(Temp("edited.bin"))),
              "40 00 00 00 00 00 00 00 3D CC CC CD 7F C0 00 01 00 00 00 00 00 00 00 00 00 00 00 00 "
              "80 00 00 00");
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
        {"{\"type\":\"char\",\"value\":\"AB\"}", "the value of a char must be one 16-bit unit"},
        {"{\"type\":\"char\",\"value\":\"\\ud83d\\ude00\"}",
         "the value of a char must be one 16-bit unit"},
        {"{\"type\":\"char\",\"value\":65536}", "the value of a char is out of range"},
        // What the line says is quoted without its control characters.
        {"{\"type\":\"\\u001b[2J\",\"value\":1}", "unknown type \"\\u001b[2J\""},
        // And without the characters that would reorder or hide the text around them.
        {"{\"type\":\"admin\\u202e\\u2066txt.exe\\u2069\",\"value\":1}",
         "unknown type \"admin\\u202e\\u2066txt.exe\\u2069\""},
        {"{\"type\":\"a\u200b\u2028\ufeffb\",\"value\":1}",
         "unknown type \"a\\u200b\\u2028\\ufeffb\""},
        // Which of two members would count is a guess: none does.
        {"{\"type\":\"int\",\"type\":\"byte\",\"value\":7,\"value\":8}", "\"type\" appears twice"},
        {"{\"type\":\"int\",\"value\":7,\"offset\":0,\"value\":8}", "\"value\" appears twice"},
        // Beyond a double's range: out of range too, for the type named before it.
        {"{\"type\":\"double\",\"value\":1e400}", "the value 1e400 is out of range for a double"},
        {"{\"type\":\"float\",\"value\":-1e400}", "the value -1e400 is out of range for a float"},
        {"{\"value\":1e400,\"type\":\"double\"}", "the value 1e400 is out of range"},
        {"{\"type\":\"bytes\",\"value\":\"\",\"count\":1e999}",
         "\"count\" 1e999 is out of range for a bytes"},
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
        {"{\"type\":\"utf\",\"value\":\"A\",\"encoded\":\"000141FF\"}",
         "\"encoded\" is not one encoded string"},
        {"{\"type\":\"raw\",\"value\":\"abc\"}",
         "\"value\" of a raw must be hex, two digits a byte"},
        // An integer as a string holds an integer's digits, nothing else.
        {"{\"type\":\"int\",\"value\":\"12x\"}", "the value of an int must be an integer"},
        {"{\"type\":\"int\",\"value\":\"+1\"}", "the value of an int must be an integer"},
        {"{\"type\":\"int\",\"value\":\" 1\"}", "the value of an int must be an integer"},
        {"{\"type\":\"int\",\"value\":\"-\"}", "the value of an int must be an integer"},
        {"{\"type\":\"short\",\"value\":\"-32769\"}", "the value of a short is out of range"},
        {"{\"type\":\"ubyte\",\"value\":\"-1\"}", "the value of a ubyte is out of range"},
        {"{\"type\":\"uint\",\"value\":4294967296}", "the value of a uint is out of range"},
        {"{\"type\":\"uint\",\"value\":\"-1\"}", "the value of a uint is out of range"},
        {"{\"type\":\"long\",\"value\":\"9223372036854775808\"}",
         "the value of a long is out of range"},
        {"{\"type\":\"long\",\"value\":\"99999999999999999999\"}",
         "the value of a long is out of range"},
        {"{\"type\":\"uuid\",\"value\":\"00112233-4455-6677-8899-aabbccddeef\"}",
         "\"value\" of a uuid must be hex, two digits a byte"},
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
    // "name" is the reader's: encode ignores it. A char is a one-unit string or its number.
    Spill(Temp("named.json"),
          "{\"offset\":0,\"name\":\"records[0].id\",\"type\":\"char\",\"value\":\"A\"}\n"
          "{\"name\":7,\"type\":\"char\",\"value\":\"\\ud800\"}\n"
          "{\"type\":\"char\",\"value\":\"\\u0000\"}\n"
          "{\"type\":\"char\",\"value\":\"\u00e9\"}\n"
          "{\"type\":\"char\",\"value\":66}\n"
          // U+FDD0 as it is, which carries lone surrogates on their way through the parser.
          "{\"type\":\"utf\",\"value\":\"\xef\xb7\x90"
          "A\"}\n");
    const Result named = Tvnio("encode '" + Temp("named.json") + "'");
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(Hex(named.out), "00 41 D8 00 00 00 00 E9 00 42 00 04 EF B7 90 41");
}

// encode takes a line at a time: blank lines are skipped but counted, a CR before the newline
// and a last line without one are lines like the others, and a NUL byte makes a line bad
// (nothing after it passes unseen, not even the zero-filled tail that a crash leaves).
TEST(Tvnio, EncodeReadsLineByLine) {
    const std::string seven = "{\"type\":\"int\",\"value\":7}";
    Spill(Temp("lines.json"), "\n  \t\r\n" + seven + "\r\n\n  " + seven + "\n \t" + seven);
    const Result good = Tvnio("encode '" + Temp("lines.json") + "'");
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(Hex(good.out), "00 00 00 07 00 00 00 07 00 00 00 07");

    const struct {
        std::string lines;
        const char* err;
    } cases[] = {
        {seven + "\n\n \t\r\n  {not json\n", "tvnio: line 4: not valid JSON (at character 5)\n"},
        {seven + "\n" + seven + std::string("\0", 1) + "{\"type\":\"int\",\"value\":8}\n",
         "tvnio: line 2: a NUL byte (at character 25)\n"},
        {seven + "\n" + seven + std::string(4096, '\0'),
         "tvnio: line 2: a NUL byte (at character 25)\n"},
        {seven + "\n" + std::string(4096, '\0') + "\n" + seven + "\n",
         "tvnio: line 2: a NUL byte (at character 1)\n"},
        {seven + "\n  " + std::string("\0", 1) + "\n",
         "tvnio: line 2: a NUL byte (at character 3)\n"},
        {seven + "\n{\"type\":\"utf\",\"value\":\"a" + std::string("\0", 1) + "b\"}\n",
         "tvnio: line 2: a NUL byte (at character 25)\n"},
        // A line is read ahead of the parser (64 KiB at a time), yet a fault before a NUL is
        // still the fault, and a lone surrogate's escape across the 64 KiB goes on whole.
        {seven + "\n{x" + std::string("\0", 1) + "\n",
         "tvnio: line 2: not valid JSON (at character 2)\n"},
        {seven + "\n{\"type\":\"utf\",\"value\":\"" + std::string(65533 - 23, 'a') + "\\ud800" +
             std::string("\0", 1) + "\n",
         "tvnio: line 2: a NUL byte (at character 65540)\n"},
        {seven + "\n{\"type\":\"utf\",\"value\":\"" + std::string(65536 - 23, 'a') +
             std::string("\0", 1) + "\n",
         "tvnio: line 2: a NUL byte (at character 65537)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        Spill(Temp("bad.json"), c.lines);
        const Result r = Tvnio("encode '" + Temp("bad.json") + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(Hex(r.out), "00 00 00 07");  // the line before it
    }
}

// Long values are written whole, as the library writes them; a string keeps its limit.
TEST(Tvnio, EncodeWritesLongValues) {
    // Units of every width, pairs and lone surrogates, far more than a piece of 4096 units.
    std::u16string units;
    for (std::size_t i = 0; units.size() < 300000; ++i) {
        const char16_t some[] = {u'a',   0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xDC00,
                                 0xD800, 0x0000, 0xFDD0, u'"',   u'\\',  0xFFFF};
        units += some[i % (sizeof some / sizeof some[0])];
        if (i % 7 == 0) units += u'b';
    }
    std::ostringstream expected;
    tarvon::io::CDataOutputStream out(expected);
    out.WriteCharArray(units.data(), static_cast<int>(units.size()));
    out.WriteUTF(std::u16string_view(units.data(), 21845));  // 65535 bytes, as 3 each at most
    Spill(Temp("long.bin"), expected.str());
    Spill(Temp("long.schema"), "chars utf");
    const Result decoded =
        Tvnio("decode --schema-file '" + Temp("long.schema") + "' '" + Temp("long.bin") + "'");
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    Spill(Temp("long.json"), decoded.out);
    const Result encoded = Tvnio("encode '" + Temp("long.json") + "'");
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_TRUE(encoded.out == expected.str()) << "the long values came back otherwise";

    for (const std::size_t size : {65535U, 65536U, 1000000U}) {
        SCOPED_TRACE(size);
        Spill(Temp("string.json"),
              "{\"type\":\"utf\",\"value\":\"" + std::string(size, 'a') + "\"}\n");
        const Result r = Tvnio("encode '" + Temp("string.json") + "'");
        EXPECT_EQ(r.status, size <= 65535 ? 0 : 1);
        EXPECT_EQ(r.out.size(), size <= 65535 ? size + 2 : 0);
        EXPECT_EQ(r.err, size <= 65535
                             ? ""
                             : "tvnio: line 1: the string's encoded form exceeds 65535 bytes\n");
    }
}

// encode --schema reads the lines as decode would read the stream: a line that does not fit
// is named with the schema's place, and -o FILE is left as it was.
TEST(Tvnio, EncodeChecksTheLinesAgainstTheSchema) {
    const std::string schema =
        "magic:raw{2} = 0xcafe n:ubyte records:(id:byte label:utf){n}\n"
        "kind:byte switch kind (1: (x:int) else: ()) rest:(raw{1})*";
    Spill(Temp("checked.schema"), schema);
    Spill(Temp("good.bin"),
          FromHex("CA FE 02  01 00 01 41  02 00 02 42 43  01 00 00 00 07  AA BB"));
    const Result decoded =
        Tvnio("decode --schema-file '" + Temp("checked.schema") + "' '" + Temp("good.bin") + "'");
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    std::vector<std::string> lines;
    std::istringstream in(decoded.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 10U);
    const auto without = [&](std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += i >= from && i < to ? "" : lines[i] + "\n";
        return text;
    };
    const auto replaced = [&](std::size_t i, const std::string& line) {
        std::string text;
        for (std::size_t j = 0; j < lines.size(); ++j) text += (j == i ? line : lines[j]) + "\n";
        return text;
    };
    const struct {
        std::string lines;
        const char* err;
    } cases[] = {
        {decoded.out, ""},
        // A record's lines dropped, not its count: the next line is not the record's id.
        {without(2, 4),
         "tvnio: line 5: \"name\" is \"kind\" where the schema has byte \"records[1].id\" (schema "
         "at line 1, column 40)\n"},
        {replaced(0, "{\"type\":\"raw\",\"value\":\"cafd\"}"),
         "tvnio: line 1: the constant raw{2} \"magic\" (schema at line 1, column 1) is 0xcafd, "
         "not 0xcafe\n"},
        {replaced(0, "{\"type\":\"raw\",\"value\":\"cafe00\"}"),
         "tvnio: line 1: raw of 3 bytes where the schema has raw{2} \"magic\" (schema at line 1, "
         "column 1)\n"},
        // The other alternative, which reads nothing: x's line is the '*' group's.
        {replaced(6, "{\"type\":\"byte\",\"value\":0}"),
         "tvnio: line 8: an int where the schema has raw{1} (schema at line 2, column 51)\n"},
        {replaced(8, "{\"type\":\"raw\",\"value\":\"aabb\"}"),
         "tvnio: line 9: raw of 2 bytes where the schema has raw{1} (schema at line 2, column "
         "51)\n"},
        {without(7, 10), "tvnio: the lines end before int \"x\" (schema at line 2, column 28)\n"},
        {decoded.out + "{\"type\":\"int\",\"value\":\"x\"}\n",
         "tvnio: line 11: the value of an int must be an integer\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Spill(Temp("out.bin"), "precious");
        Spill(Temp("case.json"), c.lines);
        const Result r = Tvnio("encode --schema-file '" + Temp("checked.schema") + "' '" +
                               Temp("case.json") + "' -o '" + Temp("out.bin") + "'");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, *c.err == '\0' ? 0 : 1);
        EXPECT_EQ(Slurp(Temp("out.bin")), *c.err == '\0' ? Slurp(Temp("good.bin")) : "precious");
    }
    EXPECT_EQ(Tvnio("encode --schema 'int (' '" + Temp("case.json") + "'").err,
              "tvnio: schema at line 1, column 5: a '(' is not closed\n");
    Spill(Temp("kind.json"), "{\"type\":\"byte\",\"value\":2}\n");
    const Result none =
        Tvnio("encode --schema 'k:byte switch k (1: ())' '" + Temp("kind.json") + "'");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err,
              "tvnio: line 1: \"k\" is 2, and the switch has no label for it and no else\n");
    // A '*' group in a sized group ends where the group's bytes do, as decoding reads it: an
    // unnamed one's lines have no names to end it.
    Spill(Temp("star.json"),
          "{\"type\":\"ushort\",\"value\":3}\n{\"type\":\"byte\",\"value\":1}\n"
          "{\"type\":\"byte\",\"value\":2}\n{\"type\":\"byte\",\"value\":3}\n"
          "{\"type\":\"byte\",\"value\":9}\n");
    const Result star = Tvnio("encode --schema 'n:ushort g:(a:byte (c:byte)*)[n] z:byte' '" +
                              Temp("star.json") + "'");
    EXPECT_EQ(star.err, "");
    EXPECT_EQ(Hex(star.out), "00 03 01 02 03 09");
    // A size below 0 ends no group: the named rounds end where their names do, and the size
    // is what is wrong.
    Spill(Temp("negative-size.json"),
          "{\"name\":\"n\",\"type\":\"byte\",\"value\":0}\n"
          "{\"name\":\"g.c[0].v\",\"type\":\"byte\",\"value\":1}\n"
          "{\"name\":\"z\",\"type\":\"byte\",\"value\":2}\n");
    EXPECT_EQ(Tvnio("encode --schema 'n:byte g:(c:(v:byte)*)[n - 5] z:byte' '" +
                    Temp("negative-size.json") + "'")
                  .err,
              "tvnio: line 3: 1 bytes in the sized group \"g\" (schema at line 1, column 8), whose "
              "size \"n - 5\" is -5\n");
    // A count or a selector takes its value as decoding would: by its type's sign.
    Spill(Temp("negative.json"),
          "{\"type\":\"byte\",\"value\":-1}\n{\"type\":\"int\",\"value\":1}\n");
    EXPECT_EQ(Tvnio("encode --schema 'n:byte (int){n}' '" + Temp("negative.json") + "'").err,
              "tvnio: line 1: \"n\" is -1, and a count cannot be negative\n");
    Spill(Temp("unsigned.json"),
          "{\"type\":\"ubyte\",\"value\":255}\n{\"type\":\"int\",\"value\":1}\n");
    const Result high =
        Tvnio("encode --schema 'k:ubyte switch k (255: (int))' '" + Temp("unsigned.json") + "'");
    EXPECT_EQ(high.status, 0) << high.err;
    EXPECT_EQ(Hex(high.out), "FF 00 00 00 01");
}

// --recount: counts and raw{name} sizes from the data after them, written back in place.
TEST(Tvnio, RecountSetsCountsFromTheData) {
    const std::string schema = "n:ubyte a:(x:byte){n} b:(y:byte){n} m:ubyte r:raw{m}";
    const std::string lines =
        "{\"type\":\"ubyte\",\"value\":9,\"name\":\"n\"}\n"
        "{\"type\":\"byte\",\"value\":1,\"name\":\"a[0].x\"}\n"
        "{\"type\":\"byte\",\"value\":2,\"name\":\"a[1].x\"}\n"
        "{\"type\":\"byte\",\"value\":3,\"name\":\"b[0].y\"}\n"
        "{\"type\":\"byte\",\"value\":4,\"name\":\"b[1].y\"}\n"
        "{\"type\":\"ubyte\",\"value\":1,\"name\":\"m\"}\n"
        "{\"type\":\"raw\",\"value\":\"aabbcc\",\"name\":\"r\"}\n";
    const auto without = [](const std::string& text, const std::string& name) {
        std::istringstream in(text);
        std::string kept;
        for (std::string line; std::getline(in, line);)
            if (line.find("\"" + name + "\"") == std::string::npos) kept += line + "\n";
        return kept;
    };
    const std::string nested = "n:ubyte recs:(k:ubyte items:(v:byte){k}){n}";
    const struct {
        std::string schema, input;
        const char* hex;  // or the error
    } cases[] = {
        {schema, lines, "02 01 02 03 04 03 AA BB CC"},
        // A record's lines removed from both groups that "n" counts: they agree.
        {schema, without(without(lines, "a[1].x"), "b[1].y"), "01 01 03 03 AA BB CC"},
        {schema, without(lines, "a[1].x"),
         "tvnio: --recount: \"n\" would be 2 for \"b\" but is 1 for \"a\" (schema at line 1, "
         "column 1)\n"},
        {schema, "{\"n\":0,\"a\":[{\"x\":1}],\"b\":[{\"y\":2}],\"m\":0,\"r\":\"0102030405\"}",
         "01 01 02 05 01 02 03 04 05"},
        // A record removed, its inner rounds with it; indices need not follow on.
        {nested,
         "{\"type\":\"ubyte\",\"value\":3,\"name\":\"n\"}\n"
         "{\"type\":\"ubyte\",\"value\":0,\"name\":\"recs[0].k\"}\n"
         "{\"type\":\"byte\",\"value\":7,\"name\":\"recs[0].items[0].v\"}\n"
         "{\"type\":\"ubyte\",\"value\":5,\"name\":\"recs[2].k\"}\n"
         "{\"type\":\"byte\",\"value\":8,\"name\":\"recs[2].items[0].v\"}\n"
         "{\"type\":\"byte\",\"value\":9,\"name\":\"recs[2].items[1].v\"}\n",
         "02 01 07 02 08 09"},
        {nested, "{\"n\":3,\"recs\":[{\"k\":0,\"items\":[{\"v\":7}]}]}", "01 01 07"},
        {"n:uint r:raw{n}", "{\"n\":0,\"r\":\"abcd\"}", "00 00 00 02 AB CD"},
        {"n:ubyte a:(x:byte){n}",
         "{\"n\":0,\"a\":[" +
             [] {
                 std::string rounds;
                 for (int i = 0; i < 256; ++i)
                     rounds += std::string(i == 0 ? "" : ",") + "{\"x\":1}";
                 return rounds;
             }() +
             "]}",
         "tvnio: --recount: \"n\" would be 256, more than a ubyte holds (schema at line 1, "
         "column 1)\n"},
        // Rounds that take no bytes show no count: decoding reads one for any count above 0.
        // The field keeps its value, or takes that of another group it counts.
        {"n:ubyte g:(a:raw{0}){n}", "{\"n\":5,\"g\":[{\"a\":\"\"}]}", "05"},
        {"n:ubyte g:(a:raw{0}){n}",
         "{\"type\":\"ubyte\",\"value\":5,\"name\":\"n\"}\n"
         "{\"type\":\"raw\",\"value\":\"\",\"name\":\"g[0].a\"}\n",
         "05"},
        {"n:ubyte g:(a:raw{0}){n} h:(b:byte){n}",
         "{\"n\":2,\"g\":[{\"a\":\"\"}],\"h\":[{\"b\":7}]}", "01 07"},
        {"n:ubyte h:(b:byte){n} g:(a:raw{0}){n}",
         "{\"n\":2,\"h\":[{\"b\":7}],\"g\":[{\"a\":\"\"}]}", "01 07"},
        {"n:ubyte g:(a:raw{0}){n} h:(b:byte){n}", "{\"n\":2,\"g\":[{\"a\":\"\"}],\"h\":[]}",
         "tvnio: --recount: \"n\" would be 0 for \"h\" but is 1 or more for \"g\" (schema at "
         "line 1, column 1)\n"},
        {"n:ubyte h:(b:byte){n} g:(a:raw{0}){n}", "{\"n\":2,\"h\":[],\"g\":[{\"a\":\"\"}]}",
         "tvnio: --recount: \"n\" would be 1 for \"g\" but is 0 for \"h\" (schema at line 1, "
         "column 1)\n"},
        {"n:ubyte = 2 a:(x:byte){n}", "{\"n\":2,\"a\":[{\"x\":1}]}",
         "tvnio: --recount: the constant \"n\" would be 1, not 2 (schema at line 1, column 1)\n"},
        // A switch chose by the count's old value: a new one would choose again.
        {"n:ubyte s:switch n (1: (a:byte) else: ()) g:(x:byte){n}",
         "{\"n\":1,\"s\":{\"a\":5},\"g\":[{\"x\":1},{\"x\":2}]}",
         "tvnio: --recount: \"n\" would be 2 for \"g\" but is 1 for the switch at line 1, "
         "column 9\n"},
        {"n:ubyte s:switch n (1: (a:byte) else: ()) g:(x:byte){n}",
         "{\"type\":\"ubyte\",\"value\":1,\"name\":\"n\"}\n"
         "{\"type\":\"byte\",\"value\":5,\"name\":\"s.a\"}\n",
         "tvnio: --recount: \"n\" would be 0 for \"g\" but is 1 for the switch at line 1, "
         "column 9\n"},
        {"n:ubyte s:switch n (1: (a:byte) else: ()) g:(x:byte){n}",
         "{\"n\":1,\"s\":{\"a\":5},\"g\":[{\"x\":1}]}", "01 05 01"},
        {"n:ubyte s:switch n (0: () else: (g:(x:byte){n}))",
         "{\"n\":1,\"s\":{\"g\":[{\"x\":1},{\"x\":2}]}}",
         "02 01 02"},  // An expression's field is solved for: counts of rounds or weights, raw and
                       // group sizes.
        {"n:ubyte a:(x:byte){n - 1} r:raw{2 * n}",
         "{\"n\":0,\"a\":[{\"x\":1},{\"x\":2}],\"r\":\"aabbccddeeff\"}",
         "03 01 02 AA BB CC DD EE FF"},
        {"n:ubyte r:raw{2 * n}", "{\"n\":0,\"r\":\"aabbcc\"}",
         "tvnio: --recount: \"r\" needs 2 * n to be 3, and no value of \"n\" gives that (schema "
         "at line 1, column 1)\n"},
        {"n:ubyte a:(x:byte){10 - n}", "{\"n\":0,\"a\":[{\"x\":1}]}", "09 01"},
        {"n:ubyte a:(x:byte){n - 300}", "{\"n\":0,\"a\":[{\"x\":1}]}",
         "tvnio: --recount: \"n\" would be 301, more than a ubyte holds (schema at line 1, column "
         "1)\n"},
        {"n:ubyte a:(x:byte){1 - n}", "{\"n\":0,\"a\":[{\"x\":1},{\"x\":2}]}",
         "tvnio: --recount: \"a\" needs 1 - n to be 2, which \"n\" would be -1 for, less than 0 "
         "(schema at line 1, column 1)\n"},
        {"n:ubyte p:(t:ubyte e:switch t (5 counts 2: (v:byte) else: ())){n - 1}",
         "{\"n\":0,\"p\":[{\"t\":5,\"e\":{\"v\":7}},{\"t\":1,\"e\":{}}]}", "04 05 07 01"},
        {"n:ubyte p:(t:ubyte e:switch t (5 counts 2: (v:byte) else: ())){n - 1}",
         "{\"type\":\"ubyte\",\"value\":0,\"name\":\"n\"}\n"
         "{\"type\":\"ubyte\",\"value\":5,\"name\":\"p[0].t\"}\n"
         "{\"type\":\"byte\",\"value\":7,\"name\":\"p[0].e.v\"}\n",
         "03 05 07"},
        {"n:ushort g:(a:byte b:(c:byte)*)[n + 1] t:byte",
         "{\"n\":0,\"g\":{\"a\":1,\"b\":[{\"c\":2},{\"c\":3}]},\"t\":4}", "00 02 01 02 03 04"},
        {"n:ushort g:(a:byte b:(c:byte)*)[n] t:byte",
         "{\"type\":\"ushort\",\"value\":0,\"name\":\"n\"}\n"
         "{\"type\":\"byte\",\"value\":1,\"name\":\"g.a\"}\n"
         "{\"type\":\"byte\",\"value\":2,\"name\":\"g.b[0].c\"}\n"
         "{\"type\":\"byte\",\"value\":4,\"name\":\"t\"}\n",
         "00 02 01 02 04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Spill(Temp("out.bin"), "precious");
        Spill(Temp("in.json"), c.input);
        const Result r = Tvnio("encode --recount --schema '" + c.schema + "' '" + Temp("in.json") +
                               "' -o '" + Temp("out.bin") + "'");
        const bool fails = std::string(c.hex).rfind("tvnio:", 0) == 0;
        EXPECT_EQ(r.status, fails ? 1 : 0) << r.err;
        EXPECT_EQ(r.err, fails ? c.hex : "");
        EXPECT_EQ(fails ? Slurp(Temp("out.bin")) : Hex(Slurp(Temp("out.bin"))),
                  fails ? "precious" : c.hex);
    }
    // A count whose bytes went to the file before the rounds ended is written there.
    std::string many = "{\"type\":\"int\",\"value\":0,\"name\":\"n\"}\n";
    for (int i = 0; i < 10000; ++i)
        many += "{\"type\":\"long\",\"value\":" + std::to_string(i) + ",\"name\":\"r[" +
                std::to_string(i) + "].v\"}\n";
    Spill(Temp("many.json"), many);
    const Result large = Tvnio("encode --recount --schema 'n:int r:(v:long){n}' '" +
                               Temp("many.json") + "' -o '" + Temp("many.bin") + "'");
    EXPECT_EQ(large.status, 0) << large.err;
    const std::string bytes = Slurp(Temp("many.bin"));
    ASSERT_EQ(bytes.size(), 4U + 80000U);
    EXPECT_EQ(Hex(bytes.substr(0, 4)), "00 00 27 10");
    EXPECT_EQ(Hex(bytes.substr(bytes.size() - 2)), "27 0F");
    // Usage: a schema, a file to rewrite, names to find rounds by.
    Spill(Temp("in.json"), lines);
    const struct {
        std::string args;
        const char* err;
    } usage[] = {
        {"encode --recount '" + Temp("in.json") + "' -o '" + Temp("out.bin") + "'",
         "tvnio: --recount needs --schema or --schema-file\n"},
        {"encode --recount --schema '" + schema + "' '" + Temp("in.json") + "'",
         "tvnio: --recount needs -o FILE, a file that it writes whole before it replaces it\n"},
        {"encode --recount --schema '" + schema + "' '" + Temp("in.json") + "' -o /dev/null",
         "tvnio: --recount needs -o FILE, a file that it writes whole before it replaces it\n"},
        {"encode --recount --schema 'n:ubyte (x:byte){n}' '" + Temp("in.json") + "' -o '" +
             Temp("out.bin") + "'",
         "tvnio: --recount needs a name for every field and every repeated group: the repeated "
         "group at line 1, column 9 has none\n"},
    };
    for (const auto& u : usage) {
        Spill(Temp("out.bin"), "precious");
        const Result r = Tvnio(u.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, u.err);
        EXPECT_EQ(Slurp(Temp("out.bin")), "precious");
    }
}

}  // namespace
