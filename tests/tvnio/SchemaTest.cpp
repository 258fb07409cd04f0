// SPDX-License-Identifier: MIT
// tvnio's schema language, run through the program: errors with their line and column, counted
// and switched groups with the paths that name their values, raw fields and constants, depth.
#include "support/Bytes.h"
#include "support/ToolRun.h"
#include "tvnio/Output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tvntest;

// A schema that cannot be read is bad usage, with the line and column of the trouble.
TEST(Tvnio, SchemaErrorsNameTheirPlace) {
    const struct {
        // Numbers too big for 64 bits have rows of their own, since wrapping would turn them into
        // values in range: 18446744073709551617 is 2^64 + 1 and would become 1, a good long. Hex
        // is compared as a bit pattern at the field's width, so as labels of a byte, -1 and 0xff
        // are the same value, and the second of them is a duplicate.
        const char* schema;
        // Where the input ends too early, the place depends on the bracket. An open '(' is
        // reported where it stands, as "int (utf" is at column 5, but an open '{' is reported just
        // past the last character, as "(int){2", seven characters long, is at column 8. The text
        // here leaves out the final newline, which the loop adds.
        const char* err;  // after "tvnio: schema at "
    } cases[] = {
        {"int (utf", "line 1, column 5: a '(' is not closed"},
        {"int)", "line 1, column 4: a ')' has no '('"},
        {"int # a comment: (\n  quux", "line 2, column 3: unknown type 'quux'"},
        {"(int)* int",
         "line 1, column 8: nothing may follow the '*' group at line 1, column 1, which reads to "
         "the end of the input; a group with a count, ( ... ){N} or ( ... ){name}, may have a "
         "trailer after it"},
        {"n:int\nrows:((int)*) int",
         "line 2, column 15: nothing may follow the '*' group at line 2, column 7, which reads to "
         "the end of the input; a group with a count, ( ... ){N} or ( ... ){name}, may have a "
         "trailer after it"},
        {"((int)*){2}",
         "line 1, column 2: a '*' group reads to the end of the input, so it cannot be in a "
         "counted group, whose next time round would follow it"},
        {"((int){0})*",
         "line 1, column 1: a '*' group must take at least one byte each time round, and this "
         "one can take none"},
        {"n:int (int){m}", "line 1, column 13: no field named 'm' comes before this group"},
        {"(n:int){n}",
         "line 1, column 9: the count 'n' is inside its own group; it must come before"},
        {"s:utf (int){s}",
         "line 1, column 13: the count 's' is utf; a count is a byte, ubyte, short, ushort, int, "
         "uint or long"},
        {"g:(int) (int){g}", "line 1, column 15: the count 'g' names a group, not a field"},
        {"(n:int){2} (int){n}",
         "line 1, column 18: the count 'n': the field 'n' at line 1, column 2 is in the repeated "
         "group at line 1, column 1, so it has no single value"},
        // Innermost first: the inner 'n' hides the outer one, and it is a string.
        {"n:int g:(n:utf (int){n}){1}",
         "line 1, column 22: the count 'n' is utf; a count is a byte, ubyte, short, ushort, int, "
         "uint or long"},
        {"a:int a:utf",
         "line 1, column 7: the name 'a' is already used at this level, at line 1, column 1"},
        {"(a:int) a:int",
         "line 1, column 9: the name 'a' is already used at this level, at line 1, column 2"},
        {"1x:int", "line 1, column 1: the name '1x' must start with a letter or '_'"},
        {"id:", "line 1, column 4: 'id:' must be followed by a type or a group"},
        {"int*", "line 1, column 4: '*' must follow a group's ')'"},
        {"int{2}", "line 1, column 4: '{' must follow a group's ')'"},
        {":int", "line 1, column 1: ':' must follow a name"},
        {"(int){", "line 1, column 7: '{' must hold a number or the name of a field"},
        {"(int){2", "line 1, column 8: a '{' is not closed"},
        {"(int){99999999999999999999}",
         "line 1, column 7: the count 99999999999999999999 is too large"},
        {"(int){2x}", "line 1, column 7: '2x' is not a count"},
        {"()", "line 1, column 1: a group holds at least one item"},
        {"# nothing but a comment", "line 1, column 24: the schema names no values"},
        {"int @", "line 1, column 5: unexpected '@'"},
        {"int \x1b[2J", "line 1, column 5: unexpected byte 0x1B"},
        // Constants: a decimal by its value, a 0x literal as the bit pattern of the type's width.
        {"b:byte = 128",
         "line 1, column 10: the constant 128 is out of range for a byte (-128 to 127, or 0x0 to "
         "0xff)"},
        {"s:short = 0x10000",
         "line 1, column 11: the constant 0x10000 is out of range for a short (-32768 to 32767, "
         "or 0x0 to 0xffff)"},
        {"u:ushort = -1",
         "line 1, column 12: the constant -1 is out of range for a ushort (0 to 65535, or 0x0 to "
         "0xffff)"},
        {"u:uint = 4294967296",
         "line 1, column 10: the constant 4294967296 is out of range for a uint (0 to "
         "4294967295, or 0x0 to 0xffffffff)"},
        {"n:long = 9223372036854775808",
         "line 1, column 10: the constant 9223372036854775808 is out of range for a long "
         "(-9223372036854775808 to 9223372036854775807, or 0x0 to 0xffffffffffffffff)"},
        {"n:int = 0x1ffffffffffffffff",
         "line 1, column 9: the constant 0x1ffffffffffffffff is out of range for an int "
         "(-2147483648 to 2147483647, or 0x0 to 0xffffffff)"},
        {"n:long = 18446744073709551617",
         "line 1, column 10: the constant 18446744073709551617 is out of range for a long "
         "(-9223372036854775808 to 9223372036854775807, or 0x0 to 0xffffffffffffffff)"},
        {"b:ubyte = 0xFFA",
         "line 1, column 11: the constant 0xFFA is out of range for a ubyte (0 to 255, or 0x0 to "
         "0xff)"},
        {"n:int = 12x", "line 1, column 9: '12x' is not an integer"},
        {"n:int = 0xfg", "line 1, column 9: '0xfg' is not an integer"},
        {"n:int = # none", "line 1, column 9: '=' must be followed by an integer"},
        {"s:utf = 3",
         "line 1, column 7: only an integer field (byte, ubyte, short, ushort, int, uint or "
         "long) or raw{N} can be a constant, not utf"},
        {"n:int raw{n} = 0x00",
         "line 1, column 14: only an integer field (byte, ubyte, short, ushort, int, uint or "
         "long) or raw{N} can be a constant, not raw{n}"},
        {"raw{2} = 0x010",
         "line 1, column 10: the constant of raw{2} must be 0x and two hex digits a byte"},
        {"raw{2} = 258",
         "line 1, column 10: the constant of raw{2} must be 0x and two hex digits a byte"},
        {"raw{1} = 0xzz",
         "line 1, column 10: the constant of raw{1} must be 0x and two hex digits a byte"},
        {"raw", "line 1, column 1: raw needs its size: raw{N} or raw{name}"},
        {"x:raw {4}", "line 1, column 3: raw needs its size: raw{N} or raw{name}"},
        {"raw{n}", "line 1, column 5: no field named 'n' comes before this field"},
        {"s:utf raw{s}",
         "line 1, column 11: the count 's' is utf; a count is a byte, ubyte, short, ushort, int, "
         "uint or long"},
        {"raw{4", "line 1, column 6: a '{' is not closed"},
        {"(int) = 4", "line 1, column 7: '=' must follow the type of an integer field"},
        // Switches: labels fit the selector and are given once; names repeat only across
        // alternatives; what an alternative declares may not have been read.
        {"k:byte switch k (128: ())",
         "line 1, column 18: the label 128 is out of range for the selector 'k', a byte (-128 to "
         "127, or 0x0 to 0xff)"},
        {"f:bool switch f (0: () 2: ())",
         "line 1, column 24: the label 2 is out of range for the selector 'f', a bool (0 or 1)"},
        {"k:int switch k (1: () 2 | 0x1: ())",
         "line 1, column 27: the label 0x1 is given already, at line 1, column 17"},
        {"k:byte switch k (-1: () 0xff: ())",
         "line 1, column 25: the label 0xff is given already, at line 1, column 18"},
        {"k:int switch k (x: ())",
         "line 1, column 17: an alternative starts with its labels, integers, or 'else'"},
        {"k:int switch k (1 | 2x: ())", "line 1, column 21: '2x' is not an integer"},
        {"k:int switch k (1 | else: ())",
         "line 1, column 21: 'else' is an alternative of its own, not a label"},
        {"k:int switch k (else: () 1: () else: (int))",
         "line 1, column 32: a switch has one 'else' at most, and this one has one at line 1, "
         "column 17"},
        {"k:int switch k (1 (int))",
         "line 1, column 19: an alternative's labels must be followed by ':'"},
        {"k:int switch k (1: int)",
         "line 1, column 20: an alternative's ':' must be followed by a group, ( ... )"},
        {"k:int switch k (1: (int){2})",
         "line 1, column 25: an alternative is read once; a repeated group goes inside it"},
        {"k:int switch k ()", "line 1, column 16: a switch holds at least one alternative"},
        {"k:int switch k (1: ()", "line 1, column 16: a '(' is not closed"},
        {"k:int switch k 1: ()", "line 1, column 16: the switch on 'k' must be followed by '('"},
        {"switch (1: ())", "line 1, column 8: 'switch' must be followed by the name of a field"},
        {"switch q (1: ())", "line 1, column 8: no field named 'q' comes before this switch"},
        {"k:utf switch k (1: ())",
         "line 1, column 14: the selector 'k' is utf; a selector is a bool, byte, ubyte, short, "
         "ushort, int, uint or long"},
        {"(k:int){2} switch k (1: ())",
         "line 1, column 19: the selector 'k': the field 'k' at line 1, column 2 is in the "
         "repeated group at line 1, column 1, so it has no single value"},
        {"k:int switch k (1: (n:int) 2: (n:utf)) (int){n}",
         "line 1, column 46: the count 'n': the field 'n' at line 1, column 21 is in an "
         "alternative of the switch at line 1, column 7, so it may not have been read"},
        {"k:int switch k (1: (x:int) 2: (x:utf)) x:int",
         "line 1, column 40: the name 'x' is already used at this level, at line 1, column 21"},
        {"k:int s:switch k (1: (x:int)) s:int",
         "line 1, column 31: the name 's' is already used at this level, at line 1, column 7"},
        {"k:int switch k (1: (n:int) 2: ((int){n}))",
         "line 1, column 38: the count 'n' is out of sight here: the field 'n' at line 1, column "
         "21 is in another alternative of the switch on 'k' (at line 1, column 7), which is read "
         "instead of this one"},
        {"k:int (switch k (1: () else: (int)))*",
         "line 1, column 7: a '*' group must take at least one byte each time round, and this "
         "one can take none"},
        {"k:int switch k (1: ((int)*)) int",
         "line 1, column 30: nothing may follow the '*' group at line 1, column 21, which reads to "
         "the end of the input; a group with a count, ( ... ){N} or ( ... ){name}, may have a "
         "trailer after it"},
        {"int | int", "line 1, column 5: '|' must be between the labels of a switch's alternative"},
    };
    // One empty input serves every row. It has no bytes that could be bad data, so what the tool
    // reports has to come from the schema.
    Spill(Temp("empty.bin"), "");
    // The checks in this loop are EXPECTs, so a row that fails does not stop the ones after it,
    // and the trace names the schema that was being tried.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        // The schema goes through a file and not the command line, so that the rows with a newline
        // or the byte 0x1B reach the tool exactly as they are written here. The file is
        // overwritten on each round, so it has to be written before the run that reads it.
        Spill(Temp("case.schema"), c.schema);
        const Result r =
            Tvnio("decode --schema-file '" + Temp("case.schema") + "' '" + Temp("empty.bin") + "'");
        // Status 2 is for bad usage. Bad data gives 1, as the constant that differs does in
        // RawFieldsAndConstants, so this check also tells the two kinds of failure apart.
        EXPECT_EQ(r.status, 2);
        // The whole of standard error is compared, not searched, so a second message or a changed
        // column fails the row.
        EXPECT_EQ(r.err, std::string("tvnio: schema at ") + c.err + "\n");
    }
}

// The names show which bytes were read as what. In the first row, count is 02, so two records
// follow: 07 with the string 00 01 41, then 08 with the empty string 00 00. That leaves FF for
// trailer. A count taken from the wrong field would give more or fewer names, or run out of bytes.
TEST(Tvnio, CountedGroupsAndNamedPaths) {
    const struct {
        const char* schema;
        // Each row holds exactly the bytes that its schema reads. Doubled spaces only mark off the
        // records for the reader.
        const char* hex;
        // The expected paths, in the order the values are read, with "-" for a value that has no
        // name of its own. The levels around such a value do not give it one: the raw{2} inside
        // the named switch shape is "-" too. A group with a count has an index even when the count
        // is 1, as in outer[0].n, while a named group or switch read once has none, as in
        // header.magic.
        std::vector<std::string> names;
    } cases[] = {
        {"header:(magic : int version:short) count:ubyte records:(id:byte label:utf){count} "
         "trailer:byte",
         "CA FE BA BE 00 01 02 07 00 01 41 08 00 00 FF",
         {"header.magic", "header.version", "count", "records[0].id", "records[0].label",
          "records[1].id", "records[1].label", "trailer"}},
        // The innermost level first: inner's count is outer's n (1), not the top level's (3).
        {"n:ubyte outer:(n:ubyte inner:(v:byte){n}){1}",
         "03 01 07",
         {"n", "outer[0].n", "outer[0].inner[0].v"}},
        // Then outwards; unnamed groups add nothing to a path, and their names are the level's.
        {"n:ubyte outer:((v:byte){n}){2} (m:short) (int){m}",
         "01 05 06 00 01 00 00 00 09",
         {"n", "outer[0].v", "outer[1].v", "m", "-"}},
        {"(int){0} (int){2} byte", "00 00 00 01 00 00 00 02 03", {"-", "-", "-"}},
        {"items:(id:byte)*", "01 02 03", {"items[0].id", "items[1].id", "items[2].id"}},
        {"byte items:(id:byte)*", "01", {"-"}},
        // A count as large as a long can be, of a body that takes no bytes: it stops after
        // the first time round, which took none.
        {"n:long m:int rows:(cols:(v:int){m}){n}",
         "7F FF FF FF FF FF FF FF 00 00 00 00",
         {"n", "m"}},
        {"n:ushort m:byte rows:(cols:(v:byte){m}){n}",
         "00 02 01 05 06",
         {"n", "m", "rows[0].cols[0].v", "rows[1].cols[0].v"}},
        // A named switch is a level; the alternative that the selector's value has is read.
        {"records:(kind:byte shape:switch kind (1: (r:byte) 2 | 3: (w:byte h:byte) else: "
         "(raw{2}))){3}",
         "01 05  03 06 07  09 AA BB",
         {"records[0].kind", "records[0].shape.r", "records[1].kind", "records[1].shape.w",
          "records[1].shape.h", "records[2].kind", "-"}},
        // An unnamed switch's fields are its level's; an empty alternative reads nothing.
        {"flag:bool switch flag (1: (x:byte) else: ()) end:byte", "01 07 09", {"flag", "x", "end"}},
        {"flag:bool switch flag (1: (x:byte) else: ()) end:byte", "00 09", {"flag", "end"}},
        // A bool reads as 0 or 1 whatever its byte; labels are the selector's values.
        {"flag:bool switch flag (0: () 1: (x:byte))", "02 07", {"flag", "x"}},
        {"k:byte switch k (0xff: (a:byte) else: (b:byte))", "FF 01", {"k", "a"}},
        {"k:ushort switch k (0xffff: (a:byte) else: (b:byte))", "FF FE 01", {"k", "b"}},
        {"k:uint switch k (0xffffffff: (a:byte) 4294967294: (b:byte))",
         "FF FF FF FE 01",
         {"k", "b"}},
        {"k:ubyte s:switch k (1: (x:byte) 2: (x:short))", "02 00 05", {"k", "s.x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        Spill(Temp("case.bin"), FromHex(c.hex));
        // Here the schema is placed between single quotes on the command line, so a row's schema
        // must not contain a single quote. One that does would have to go through --schema-file,
        // as in the test above.
        const Result r =
            Tvnio(std::string("decode --schema '") + c.schema + "' '" + Temp("case.bin") + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        // Comparing the whole vector checks the number of values as well as their paths. The
        // values themselves are not compared, only printed when the row fails.
        EXPECT_EQ(Names(r.out), c.names) << r.out;
    }
}

TEST(Tvnio, RawFieldsAndConstants) {
    // By field: magic is 54 56 4E 49, version 00 02, n 03, data the three bytes that n calls for,
    // none takes nothing, and b is FF, eleven bytes in all.
    Spill(Temp("raw.bin"), FromHex("54 56 4E 49  00 02  03  01 02 03  FF"));
    const Result r = Tvnio(
        "decode --schema 'magic:raw{4} = 0x54564e49 version:short = 2 n:ubyte data:raw{n} "
        "none:raw{0} b:byte = 0xff' '" +
        Temp("raw.bin") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    // Because none takes no bytes, it and b share offset 10. The constant of b is written 0xff in
    // the schema but is a signed byte, so its line gives -1; raw values are given as lower-case
    // hex digits without 0x.
    EXPECT_EQ(r.out,
              "{\"offset\":0,\"name\":\"magic\",\"type\":\"raw\",\"value\":\"54564e49\"}\n"
              "{\"offset\":4,\"name\":\"version\",\"type\":\"short\",\"value\":2}\n"
              "{\"offset\":6,\"name\":\"n\",\"type\":\"ubyte\",\"value\":3}\n"
              "{\"offset\":7,\"name\":\"data\",\"type\":\"raw\",\"value\":\"010203\"}\n"
              "{\"offset\":10,\"name\":\"none\",\"type\":\"raw\",\"value\":\"\"}\n"
              "{\"offset\":10,\"name\":\"b\",\"type\":\"byte\",\"value\":-1}\n");
    // The lines are encoded without a schema: each carries its own type, which is enough to fix
    // the width of a number, and a raw value's length is that of its hex digits.
    Spill(Temp("raw.json"), r.out);
    const Result back = Tvnio("encode '" + Temp("raw.json") + "'");
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(Hex(back.out), "54 56 4E 49 00 02 03 01 02 03 FF");
    // The view for people; a constant that differs is shown from its own first byte.
    const Result view = Tvnio("dump --schema 'magic:raw{4} n:ubyte = 3' '" + Temp("raw.bin") + "'");
    // This schema leaves out version, so n is read from byte 4, the high byte 00 of version's 00
    // 02, and is 0 where the schema wants 3. That is bad data, hence status 1 and not 2.
    EXPECT_EQ(view.status, 1);
    EXPECT_EQ(view.err, "tvnio: bad constant at byte 4: \"n\" is 0, not 3\n");
    // The values read before the bad constant are still shown. The rest starts at byte 4 of the
    // eleven, which makes the 7 bytes in the heading.
    EXPECT_EQ(view.out,
              " 0  54 56 4e 49                   magic             \"54564e49\"\n"
              "the next 7 bytes, at byte 4:\n"
              " 4  00 02 03 01 02 03 ff                             |.......|\n");
    // A raw constant longer than the view: the view shows its own first 64 bytes, not some of
    // them and then the bytes after it.
    Spill(Temp("long.bin"), std::string(100, 'A') + "BBBB");
    // The constant is 200 hex digits, so 100 zero bytes, and differs from the file's 'A' (0x41) at
    // its very first byte. The four 'B's lie just past the constant, from byte 100.
    const Result longer = Tvnio("dump --schema 'raw{100} = 0x" + std::string(200, '0') + "' '" +
                                Temp("long.bin") + "'");
    EXPECT_EQ(longer.status, 1);
    // With 16 bytes to a row, the first 64 bytes take the rows at 0, 16, 32 and 48, so this is the
    // last of them and must be filled with 'A's. Only this row is searched for; the rest of the
    // output is left open.
    EXPECT_NE(longer.out.find("48  41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41  "
                              "|AAAAAAAAAAAAAAAA|\n"),
              std::string::npos)
        << longer.out;
}

TEST(Tvnio, SchemasNestAtMost64Deep) {
    // Gives an int inside `depth` unnamed groups: nested(2) is "((int))". The depth must not be
    // negative, since the cast would turn it into a huge length.
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '(') + "int" +
               std::string(static_cast<std::size_t>(depth), ')');
    };
    Spill(Temp("one.bin"), FromHex("00 00 00 05"));
    // 64 is the deepest nesting that is accepted, so this run and the one with 65 below hold the
    // limit from both sides.
    Spill(Temp("64.schema"), nested(64));
    const Result deepest =
        Tvnio("decode --schema-file '" + Temp("64.schema") + "' '" + Temp("one.bin") + "'");
    EXPECT_EQ(deepest.status, 0) << deepest.err;
    // The groups have no names, so 64 levels of them add nothing to the line, which has no "name"
    // at all.
    EXPECT_EQ(deepest.out, "{\"offset\":0,\"type\":\"int\",\"value\":5}\n");
    // The first schema is well formed apart from its depth, so only the limit can refuse it. The
    // second never closes its million groups, yet must get the same error at the 65th '(' and not
    // one about a missing ')': the limit has to stop the reading on the way in, however long the
    // input is.
    for (const std::string& schema : {nested(65), std::string(1000000, '(')}) {
        Spill(Temp("deep.schema"), schema);
        // The schema has to come from a file here, because a million characters are more than
        // Linux takes in a single command-line argument.
        const Result r =
            Tvnio("decode --schema-file '" + Temp("deep.schema") + "' '" + Temp("one.bin") + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tvnio: schema at line 1, column 65: groups nest deeper than 64\n");
    }
}

}  // namespace
