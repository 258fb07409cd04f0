// SPDX-License-Identifier: MIT
// tvnio's command line, run as a program: exit codes and one-line messages for bad data and bad
// usage, --version and --help.
#include "support/Bytes.h"
#include "support/ToolRun.h"

#include <tarvon/io/Version.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace tvntest;

// Runs the tool once for each table row and checks three things: the exit status, the exact error
// text where the row gives one, and that a failure prints exactly one line to the error stream.
// The table mixes two sorts of failure, told apart by status: bytes that do not fit the schema
// give 1, while arguments, schemas or paths that are refused give 2. The few rows with status 0
// check that a success leaves the error stream empty. A last run, outside the table, looks at
// standard output instead.
TEST(Tvnio, BadDataAndBadUsage) {
    struct Case {
        // Quotes and `<` are written as for a shell. The loop replaces the first upper-case "IN"
        // with the quoted path of the row's file, so a row must not hold those two letters
        // earlier, in a field name for instance; a lower-case "int" does not match. A row without
        // IN runs as it stands.
        const char* args;  // after the input file is named IN
        // The input file's bytes, spaced for reading. An empty text makes an empty file, which
        // suffices for rows that fail before any data matters.
        const char* hex;
        // 1 when the data does not fit the schema, or an offset lies past its end; 2 when the
        // command line, a schema or a path is refused; 0 on success.
        int status;
        // The whole error text, final newline included. A null pointer leaves the wording
        // unchecked, though the line count still holds; an empty text is different, since it
        // demands that nothing be printed.
        const char* err;
    };
    // Messages give where a value starts and, if it is cut short, where the bytes ran out. In the
    // records row the string starts at byte 2, its count 00 20 asks for 32 bytes, and 2 are left
    // at byte 4. In the first (int short){n} row, n is 2 but the 10 bytes left hold only one
    // 6-byte group. In the weight row, p[0] counts 1 and p[1] counts 2, which passes n = 2. A
    // sized group hides what follows it: with n = 2 it ends at byte 3, so its short at byte 2 has
    // 1 byte, though the file goes on.
    const Case cases[] = {
        {"decode --schema int IN", "00 00 01", 1,
         "tvnio: value 0 (int) at byte 0 is cut short: 4 bytes needed, 3 left at byte "
         "0\n"},
        {"decode --schema 'int int' IN", "00 00 00 01 00", 1,
         "tvnio: value 1 (int) at byte 4 is cut short: 4 bytes needed, 1 left at byte "
         "4\n"},
        {"decode --schema '(int)*' IN", "00 00 00 01 00 00", 1,
         "tvnio: value 1 (int) at byte 4 is cut short: 4 bytes needed, 2 left at byte "
         "4\n"},
        {"decode --schema utf IN", "00 01 80", 1,
         "tvnio: value 0 (utf) at byte 0 is a malformed string: byte 2 (0x80) cannot start a "
         "character\n"},
        {"decode --schema 'byte id:uuid' IN", "01 02 03", 1,
         "tvnio: value 1 (uuid \"id\") at byte 1 is cut short: 16 bytes needed, 2 left "
         "at byte 1\n"},
        // Strings and arrays run out in their count or in what it counts.
        {"decode --schema 'short records:(label:utf){1}' IN", "00 07 00 20 41 42", 1,
         "tvnio: value 1 (utf \"records[0].label\") at byte 2 is cut short: 32 bytes "
         "needed, 2 left at byte 4\n"},
        {"decode --schema 'utf' IN", "00", 1,
         "tvnio: value 0 (utf) at byte 0 is cut short: 2 bytes needed, 1 left at byte "
         "0\n"},
        {"decode --schema 'x:chars' IN", "00 00 00 02 00 41 00", 1,
         "tvnio: value 0 (chars \"x\") at byte 0 is cut short: 4 bytes needed, 3 left at "
         "byte 4\n"},
        {"decode --schema 'bytes' IN", "7F FF FF FF 01", 1,
         "tvnio: value 0 (bytes) at byte 0 is cut short: 2147483647 bytes needed, 1 left "
         "at byte 4\n"},
        {"decode --schema int IN", "00 00 00 01 FF", 1, "tvnio: 1 bytes left over at byte 4\n"},
        // A count from the data that the bytes left cannot hold fails before the group.
        {"decode --schema 'n:int (int){n}' IN", "FF FF FF FF", 1,
         "tvnio: bad count at byte 4: \"n\" is -1, and a count cannot be negative\n"},
        {"decode --schema 'n:long g:(int short){n}' IN",
         "00 00 00 00 00 00 00 02 00 00 00 01 00 02 00 00 00 03", 1,
         "tvnio: bad count at byte 8: \"n\" is 2, but the 10 bytes left hold it at most 1 times "
         "(6 bytes or more each)\n"},
        {"decode --schema 'n:long g:(int short){n}' IN", "7F FF FF FF FF FF FF FF", 1,
         "tvnio: bad count at byte 8: \"n\" is 9223372036854775807, but the 0 bytes left hold it "
         "at most 0 times (6 bytes or more each)\n"},
        // Constants, raw fields and switches: the field, what it holds and where.
        {"decode --schema 'magic:raw{4} = 0x54564e49 version:short = 2' IN", "54 56 4E 49 00 03", 1,
         "tvnio: bad constant at byte 4: \"version\" is 3, not 2\n"},
        {"decode --schema 'b:byte = -2' IN", "FF", 1,
         "tvnio: bad constant at byte 0: \"b\" is -1, not -2\n"},
        {"decode --schema 'raw{2} = 0xcafe' IN", "CA FF", 1,
         "tvnio: bad constant at byte 0: the raw is 0xcaff, not 0xcafe\n"},
        {"decode --schema 'n:byte data:raw{n}' IN", "FF", 1,
         "tvnio: bad count at byte 1: \"n\" is -1, and a raw field's size cannot be negative\n"},
        {"decode --schema 'n:byte data:raw{n}' IN", "05 01 02", 1,
         "tvnio: value 1 (raw \"data\") at byte 1 is cut short: 5 bytes needed, 2 left "
         "at byte 1\n"},
        // Counts and sizes by expressions, weights and sized groups.
        {"decode --schema 'n:byte (int){n - 1}' IN", "00", 1,
         "tvnio: bad count at byte 1: \"n - 1\" is -1, and a count cannot be negative\n"},
        {"decode --schema 'n:long (int){n * n}' IN", "7F 00 00 00 00 00 00 00", 1,
         "tvnio: bad count at byte 8: \"n * n\" overflows 64 bits\n"},
        {"decode --schema 'n:long g:(int short){n + 1}' IN", "00 00 00 00 00 00 00 01 00", 1,
         "tvnio: bad count at byte 8: \"n + 1\" is 2, but the 1 bytes left hold it at most 0 "
         "times (6 bytes or more each)\n"},
        {"decode --schema 'n:byte data:raw{2 * n}' IN", "02 01 02 03", 1,
         "tvnio: value 1 (raw \"data\") at byte 1 is cut short: 4 bytes needed, 3 left at byte "
         "1\n"},
        {"decode --schema 'n:byte data:raw{n - 2}' IN", "01", 1,
         "tvnio: bad count at byte 1: \"n - 2\" is -1, and a raw field's size cannot be "
         "negative\n"},
        {"decode --schema 'n:byte p:(t:byte switch t (5 counts 2: (long) else: ())){n}' IN",
         "02 01 05 00 00 00 00 00 00 00 07", 1,
         "tvnio: bad weight at byte 11: \"p[1]\" counts 2, but \"n\" is 2 and 1 of it are used "
         "before it\n"},
        {"decode --schema 'n:byte g:(a:byte b:byte)[n]' IN", "03 01 02 03", 1,
         "tvnio: bad size at byte 3: \"n\" is 3, but the group's items took 2 bytes\n"},
        {"decode --schema 'n:byte g:(a:byte b:short)[n] byte' IN", "02 01 02 03", 1,
         "tvnio: value 2 (short \"g.b\") at byte 2 is cut short: 2 bytes needed, 1 left at byte "
         "2; the sized group ends at byte 3, its size \"n\" being 2\n"},
        {"decode --schema 'n:byte g:(byte)[n - 2]' IN", "01 00", 1,
         "tvnio: bad size at byte 1: \"n - 2\" is -1, and a size cannot be negative\n"},
        {"decode --schema 'n:byte g:(byte)[n]' IN", "05 00", 1,
         "tvnio: bad size at byte 1: \"n\" is 5, but 1 bytes are left\n"},
        {"decode --schema 'kind:byte switch kind (1: (int) 2: ())' IN", "07", 1,
         "tvnio: no alternative at byte 1: \"kind\" is 7, and the switch has no label for it and "
         "no else\n"},
        {"decode --schema int --offset 9 IN", "00 00 00 07", 1,
         "tvnio: --offset 9 is past the end of the input, at byte 4\n"},
        // An offset is decimal digits that fit 64 bits, nothing else: the option parser alone
        // would take -1 and 2^64 for 2^64 - 1, and an empty text for 0.
        {"decode --schema int --offset -1 IN", "00 00 00 07", 2,
         "tvnio: --offset must be a number of bytes from 0 to 18446744073709551615, not \"-1\"\n"},
        {"dump --schema int --offset 18446744073709551616 IN", "00 00 00 07", 2,
         "tvnio: --offset must be a number of bytes from 0 to 18446744073709551615, not "
         "\"18446744073709551616\"\n"},
        {"decode --schema int --offset '' IN", "00 00 00 07", 2,
         "tvnio: --offset must be a number of bytes from 0 to 18446744073709551615, not \"\"\n"},
        {"decode --schema int --offset 0x1 IN", "00 00 00 07", 2,
         "tvnio: --offset must be a number of bytes from 0 to 18446744073709551615, not \"0x1\"\n"},
        // A document needs a name for every field and repeated group; decode --json takes
        // no --rest, and a long is a string or a number, not both.
        {"decode --json --schema 'a:int int' /nonexistent/file", "", 2,
         "tvnio: --json needs a name for every field and every repeated group: the int at line 1, "
         "column 7 has none\n"},
        {"decode --json --schema 'a:int g:(b:int (c:int){2})' IN", "", 2,
         "tvnio: --json needs a name for every field and every repeated group: the repeated group "
         "at line 1, column 16 has none\n"},
        {"decode --json --schema 'k:byte w:switch k (1: (x:int) else: (a:int\n  raw{2}))' IN", "",
         2,
         "tvnio: --json needs a name for every field and every repeated group: the raw at line 2, "
         "column 3 has none\n"},
        {"decode --json --schema 'k:byte (a:int (b:int)*)' IN", "", 2,
         "tvnio: --json needs a name for every field and every repeated group: the repeated group "
         "at line 1, column 15 has none\n"},
        {"decode --json --rest --schema a:int IN", "", 2,
         "tvnio: --rest cannot be used with --json: a document has no member for the bytes after "
         "the schema's end\n"},
        {"decode --int64-numbers --int64-strings --schema a:long IN", "", 2,
         "tvnio: --int64-numbers cannot be used with --int64-strings\n"},
        {"decode --json --schema 'a:int quux' IN", "", 2,
         "tvnio: schema at line 1, column 7: unknown type 'quux'\n"},
        {"decode --schema 'int quux' IN", "", 2,
         "tvnio: schema at line 1, column 5: unknown type 'quux'\n"},
        {"decode IN", "", 2, "tvnio: decode needs --schema or --schema-file\n"},
        {"dump IN", "", 2, "tvnio: dump needs --schema or --schema-file\n"},
        {"decode --schema int /nonexistent/file", "", 2,
         "tvnio: cannot read /nonexistent/file: No such file or directory\n"},
        {"decode --schema-file /nonexistent/schema IN", "", 2,
         "tvnio: cannot read /nonexistent/schema: No such file or directory\n"},
        {"decode --schema int /", "", 2, "tvnio: cannot read /: Is a directory\n"},
        {"decode --schema-file / IN", "", 2, "tvnio: cannot read /: Is a directory\n"},
        {"encode /", "", 2, "tvnio: cannot read /: Is a directory\n"},
        {"encode < /", "", 2, "tvnio: cannot read standard input: Is a directory\n"},
        {"encode IN -o /nonexistent/out.bin", "", 2, nullptr},
        {"encode IN -o ''", "", 2, "tvnio: cannot write \"\": No such file or directory\n"},
        {"encode IN -o /dev/null", "", 0, ""},  // a device, written in place
        {"encode /nonexistent/file", "", 2,
         "tvnio: cannot read /nonexistent/file: No such file or directory\n"},
        {"--version", "", 0, ""},
        {"frobnicate", "", 2, nullptr},
    };
    for (const auto& c : cases) {
        // Every row fails at the same source lines, so the trace is what tells which command line
        // went wrong.
        SCOPED_TRACE(c.args);
        // One file name serves all rows, so it has to be filled with this row's bytes before the
        // tool runs, or the tool would read the previous row's data.
        Spill(Temp("case.bin"), FromHex(c.hex));
        std::string args = c.args;
        const auto at = args.find("IN");
        // The test for npos is needed because replace throws std::out_of_range for such a
        // position. The single quotes keep a temporary path with spaces in it one argument.
        if (at != std::string::npos) args.replace(at, 2, "'" + Temp("case.bin") + "'");
        const Result r = Tvnio(args);
        // EXPECT rather than ASSERT, so that one wrong status still lets the message be compared
        // and the remaining rows run.
        EXPECT_EQ(r.status, c.status);
        if (c.err != nullptr) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 0 ? 0 : 1) << r.err;
    }
    // The values before a failure are printed first.
    Spill(Temp("cut.bin"), FromHex("00 00 00 07 00 00"));
    // The first four bytes make the int 7; the second int finds only two of its four bytes, so the
    // run fails after one complete value.
    const Result cut = Tvnio("decode --schema 'int int' '" + Temp("cut.bin") + "'");
    // Comparing the whole output shows both that the finished value was not lost and that nothing
    // was printed for the broken one. The schema names no field, so the line has no "name" member.
    EXPECT_EQ(cut.out, "{\"offset\":0,\"type\":\"int\",\"value\":7}\n");
}

// The expected number is taken from the library's version macro, not written out here, so a new
// version needs no change to this test.
TEST(Tvnio, VersionComesFromTheBuild) {
    const Result r = Tvnio("--version");
    EXPECT_EQ(r.status, 0);
    // Starting from a std::string makes each + join text; the exact comparison rules out anything
    // else on standard output.
    EXPECT_EQ(r.out, std::string("tvnio ") + TVNIOU_VERSION_STRING + "\n");
}

// Checks that the help mentions each option, piece of schema syntax and section listed, by plain
// substring search. Order and surrounding wording are free to change, but upper and lower case
// count: "SCHEMA" is not met by "--schema-file".
TEST(Tvnio, HelpDescribesItAll) {
    const Result r = Tvnio("--help");
    EXPECT_EQ(r.status, 0);
    // A short entry may be met inside a longer one: "{N}" is also found within the "raw{N}" that
    // the second list asks for.
    for (const char* word :
         {"decode", "encode", "dump", "--schema-file", "SCHEMA", "EXIT STATUS", "bits", "{name}",
          "{N}", ")*", "name:type", "# starts a comment", "NO_COLOR", "records[2].label"}) {
        // The word is added to the failure because the loop variable is otherwise not shown, and
        // the search goes on to report every missing word in one run.
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
    // Searches the same output as the first list, so a new option or schema form can be added to
    // either.
    for (const char* word : {"raw{N}", "switch", "else", "= LITERAL", "--offset", "--rest",
                             "--int64-strings", "JSON DOCUMENT", "--json", "--int64-numbers"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

}  // namespace
