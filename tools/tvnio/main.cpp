// SPDX-License-Identifier: MIT
// tvnio: decodes a TvnIOu data stream into JSON lines by a schema, encodes JSON lines back into
// the stream, and shows a stream for people. Exit status: 0 success, 1 bad data, 2 bad usage.
#include "cli/ProgressView.h"
#include "decode/Decoder.h"
#include "decode/Document.h"
#include "decode/Dump.h"
#include "decode/Input.h"
#include "encode/CheckedEncoder.h"
#include "encode/DocumentReader.h"
#include "encode/Encoder.h"
#include "encode/Replay.h"
#include "files/Files.h"
#include "files/InstalledSchemas.h"
#include "json/JsonLine.h"
#include "json/JsonText.h"
#include "schema/Schema.h"

#include <tarvon/io/Version.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kFooter = R"(USAGE
  tvnio decode (--schema SCHEMA | --schema-file PATH) [--offset N] [--rest]
               [--int64-strings | --int64-numbers] [--json] [FILE]
      reads FILE (or - for standard input) and prints one JSON line for each value. With
      --offset N it starts at byte N (the offsets printed stay those of FILE); with --rest
      the bytes after the schema's end are raw lines of at most 64 KiB, not bytes left over,
      so that a schema of a header decodes a whole file and encode gives it back. A long
      beyond +-(2^53 - 1) is a JSON string ("9007199254740993"), which readers that hold
      numbers as doubles do not round; --int64-strings makes every long a string,
      --int64-numbers every long a number. With --json it prints one JSON document instead
      (see JSON DOCUMENT; not with --rest).
  tvnio encode [--schema SCHEMA | --schema-file PATH] [--json] [--recount] [FILE]
               [-o OUTPUT]
      reads JSON lines from FILE (or standard input) and writes the stream to OUTPUT (or
      standard output); "offset" and "name" are ignored. decode then encode gives back the
      same bytes. With a schema, each line is checked as it is written: its type is the
      schema's next field's (raw of its size, a constant of its value), each group has the
      rounds its count says, a switch the alternative its selector chose, and no line is left
      over; a line's "name", where given, is the value's path with any indices, rising
      from one round of a group to the next; a mismatch names the line and the schema's
      line and column. A group whose rounds take no bytes reads the same for any count
      above 0: decode shows one round, encode takes one or the count's.
      With a schema, encode also reads a JSON document, one object of the named fields and
      groups (a group an object, a repeated group an array of objects, a named switch an
      object of its alternative's fields; a value as a line's "value", or an object of
      "value" and the line's other members): with --json, or when the first line that is not
      blank is no JSON line (an object with a string "type" and nothing nested). It streams;
      members are found by the schema's names (those out of order held, past 8 MiB in a file
      in $TMPDIR, removed at once); a member missing or left over, an
      array of other than its count's rounds, a wrong value: exit 1 naming its path
      (records[2].label) and the schema's place. Every field and repeated group needs a name.
      --recount (with a schema and -o FILE, a file to replace) sets each count field and
      raw{name} size field from the data after it: an array's length, a raw value's size, in
      lines the consecutive lines whose "name" starts with the group's path and "[". A field
      counting two groups must come out the same for both, and fit its type; a switch that
      chose by it must choose the same alternative by its new value. A count whose group's
      rounds take no bytes is kept.
      Writing to standard output, encode writes each value before it waits for more input;
      blank lines are skipped as they are read. With -o FILE, SIGINT, SIGTERM, SIGHUP,
      SIGPIPE and SIGXFSZ remove its temporary file and then end tvnio by the same signal.
  tvnio dump (--schema SCHEMA | --schema-file PATH) [--offset N] [FILE]
      shows a line for each value: its offset, its bytes in hex, its name (or type) and its
      value (a constant as the schema writes it, a uuid dashed); on bad data, then the error
      and the next 64 bytes. Coloured on a terminal unless NO_COLOR is set (and not empty)
      or TERM is dumb.
  decode and dump print each value as it is read, in bounded memory, and on a pipe before
  they wait for more input. A bytes or chars value over 1 MiB is printed in pieces; if the
  input ends inside it, its line is left unfinished and the error says so.

SCHEMA
  Given as text or in a file (--schema-file) of at most 4 MiB; a UTF-8 byte order mark at the
  file's start is skipped. --schema-file NAME, where no such file exists, reads the schema
  installed as NAME.schema (java-keystore: JKS keystores). Fields, separated by blanks,
  commas or newlines; # starts a comment to the end of the line.
  A field is a type, or name:type to name it:
    bool byte ubyte short ushort char int long float double utf bytes chars uuid uid
  where bytes is a counted byte array and chars a counted character array, or
    raw{N}         exactly N bytes, with no count on the stream; raw{name}: as many as the
                   named integer field before it holds (looked up as a count is)
  An integer field or raw{N} may be a constant: name:type = LITERAL, a decimal (negative
  allowed) or 0x hex, the bit pattern at the type's width (0xffff for a short is -1); for
  raw{N}, 0x and exactly 2N hex digits: version:short = 2 magic:raw{4} = 0x54564e49. Another
  value in the data is bad data.
    name:switch sel ( 1: ( ... )  2 | 3: ( ... )  else: ( ... ) )
                   reads the group whose labels hold the value of the integer or bool field
                   sel before it (a bool is 0 or 1; looked up as a count is), or else the
                   else group; a value with neither is bad data. A named switch is a level;
                   an unnamed one's names are the level around it; names may repeat across
                   alternatives; else: () reads nothing. A group of fields
  in parentheses, which may be named too (name:( ... )), is read once, or
    ( ... )*       again and again until the input ends cleanly where it would start again;
                   nothing may follow it, and it must take at least one byte
    ( ... ){N}     exactly N times
    ( ... ){name}  as many times as the named integer field before it says (byte, ubyte,
                   short, ushort, int or long; looked up in the group's level first, then
                   outwards; unnamed groups are no level of their own)
  A name is a letter or _ followed by letters, digits or _, used once a level. A count from
  the data must not be negative nor more than the bytes left can hold (where the input's
  size is known; on a pipe, a count too large shows as the end of the input inside its
  group). Groups nest at most 64 deep.
    magic:int count:int records:(id:int label:utf){count} written:long

JSON LINES
  {"offset":N,"type":"int","value":7}, N being the offset of the value's first byte; a named
  field's line has its path as well: {"offset":N,"name":"records[2].label",...}.
  Integers as JSON integers; char as a JSON string of one 16-bit unit (encode also takes its
  number); float and double as the shortest number that reads back to the same bits, with
  "bits" (hex) always present and alone for NaN and infinities (when encoding, a "value"
  that disagrees with "bits" wins, so editing "value" is enough; -0, -0.0 and -0e0 are
  negative zero, 0 positive); utf and chars as JSON strings, a lone surrogate as U+FFFD
  with the exact value in "encoded" (utf) or "units" (char, chars: four hex digits a unit;
  a chars value over 1 MiB keeps \uXXXX escapes instead); bytes, uuid and uid as lowercase
  hex, raw too (type "raw"); encode takes an integer as a string of its digits as well
  ("-5"), or in exponent or decimal form when its digits give exactly an integer that a
  double holds (1e+18, 5.0), and a uuid in its dashed form too. Where the value alone would
  not give back the same bytes, a line also has "byte" (a bool other than 00/01), "count" (a
  negative array count), "encoded" (a string's bytes, when not in their shortest form or
  with a lone surrogate) or "units"; encode writes them where "value" is their rendering,
  and an edited "value" otherwise.

JSON DOCUMENT
  decode --json prints one JSON object for the whole input, laid out as jq . prints it:
    {
      "count": 1,
      "records": [
        {
          "id": 7,
          "label": "Wing nut M6"
        }
      ]
    }
  Its members are the top level's named fields and groups in schema order: a named group
  read once and a named switch are objects of their members ({} for an empty alternative), a
  named repeated group an array of one object a round ([] for none); an unnamed group read
  once or unnamed switch gives its members to the object around it. So every field and every
  repeated group must be named (exit 2 otherwise, naming the first that is not). A value is
  the JSON line's "value", except that a long is a string of its digits ("-5") unless
  --int64-numbers is given, and that where a line has more than a finite float's "bits"
  (the "bits" of NaN or an infinity, "byte", "count", "encoded", "units"), the value is an
  object of them: {"value":null,"bits":"7fc00001"}, {"value":true,"byte":2}. The document
  is printed as it is decoded; on bad data it stops where the lines would, unclosed, with
  the same error.

EXIT STATUS
  0  success.
  1  bad data: a value that cannot be read, a bad count, bytes left over, a constant that
     differs, a value that no alternative of a switch takes, an --offset past the end of
     the input, a document or lines that do not fit the schema, a count that --recount
     cannot set, or a bad JSON
     line (the values before it are printed, or written to standard output; a file named
     by -o is left as it was); or the output could not be written (a full disk, say); or
     memory ran out ("tvnio: out of memory while ...", the temporary file removed).
  2  bad usage: a schema that cannot be read (the message names its line and column), an
     input that cannot be opened or read, an output that cannot be created; decode --rest
     with --json; encode --json or --recount without a schema; a schema with an unnamed
     field or repeated group for a document or --recount; --recount without -o FILE; a
     schema file over 4 MiB; an unknown subcommand (the message names the nearest).
  Messages name what was being read and where: "value 1 (int "b") at byte 4 is cut short: 4
  bytes needed, 1 left at byte 4"; a malformed string names its bad byte ("byte 3 (0x80)
  cannot start a character"). File names and text from the input are shown with their
  control characters escaped (\u001b), and a byte that is no part of a UTF-8 character by
  its value (\x9b).)";

// Out of memory is reported as what was being done, with bad data's status: the output is
// finished as after bad data (a file named by -o left as it was, standard output given what was
// written). Nothing here allocates: the message is written from constant text, unbuffered.
int OutOfMemory(const char* doing) {
    std::cerr << "tvnio: out of memory while " << doing << "\n";
    return 1;
}

// Runs `work`, which returns an exit status; running out of memory in it is OutOfMemory().
template <typename Work>
int Guarded(const char* doing, Work work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return OutOfMemory(doing);
    }
}

int Usage(const std::string& message) {
    std::cerr << "tvnio: " << message << "\n";
    return 2;
}

// Whether the environment variable `name` is set to something (set but empty counts as not
// set, as the NO_COLOR convention has it).
bool SetAndNotEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Colour goes to a terminal only, and never where NO_COLOR is set (and not empty) or where the
// terminal says it has none (TERM=dumb).
bool ColourOnStandardOutput() {
    const char* term = std::getenv("TERM");
    return ::isatty(STDOUT_FILENO) == 1 && !SetAndNotEmpty("NO_COLOR") &&
           (term == nullptr || std::string(term) != "dumb");
}

// A file's name in a message, escaped as any text from outside is (a name may hold controls).
std::string Named(const std::string& path) {
    return path == "-" ? "standard input" : tvnio::Printable(path);
}

// A schema is read from a file of at most this many bytes: a mistaken --schema-file (a data
// file, /dev/zero) fails after this much, not after the whole of it. The largest schema written
// by hand or made from a class's fields is some KiB; a generated one of 4 MiB (half a million
// named fields) takes the parser under a second of processor time (0.4 s user, 0.5 s system).
constexpr std::size_t kSchemaFileLimit = std::size_t{4} << 20;

// The schema in `path`, without the byte order mark that some editors put first (positions are
// then counted as the editor shows them). False, with the message in *why, if it cannot be
// read or holds more than kSchemaFileLimit bytes.
bool ReadSchemaFile(const std::string& path, std::string* text, std::string* why) {
    if (!tvnio::ReadAll(tvnio::SchemaFileFor(path), kSchemaFileLimit, text, why)) {
        *why = "cannot read " + Named(path) + ": " + *why;
        return false;
    }
    if (text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
    return true;
}

// Reads (from `file`, unless it is empty: then `text` is the schema) and parses the schema once,
// for everything after to use as it is. 0, or bad usage's status after its message.
int LoadSchema(const std::string& file, std::string* text, tvnio::Schema* schema) {
    std::string why;
    if (!file.empty() && !ReadSchemaFile(file, text, &why)) return Usage(why);
    try {
        *schema = tvnio::ParseSchema(*text);
    } catch (const tvnio::SchemaError& e) {
        return Usage(e.what());
    }
    return 0;
}

// Whether the schema names every field and repeated group, as `option` needs (a document keys
// its members by them, --recount finds rounds by them). 0, or bad usage's status after its
// message. Asked once a run, before the schema is handed on.
int CheckNames(const tvnio::Schema& schema, const std::string& text, const char* option) {
    const std::string unnamed = tvnio::UnnamedForDocument(schema, text, option);
    return unnamed.empty() ? 0 : Usage(unnamed);
}

// Puts the output in place; a failure to write it is bad data's exit status.
int Finish(tvnio::Output& output, const std::string& path, int status) {
    std::string why;
    // A file that a temporary one would replace is replaced only by a good stream; anything
    // else keeps what was written before the failure. A failed output is always reported.
    if (status == 0 || !output.Replaces() || output.Stream().bad()) {
        if (!output.Commit(&why)) {
            std::cerr << "tvnio: writing " << (path == "-" ? "standard output" : Named(path))
                      << " failed: " << why << "\n";
            return 1;
        }
    }
    return status;
}

// A standard descriptor that the caller closed stays unusable: otherwise the first file opened
// would take its number, and standard input would read it (encode -o FILE, its own temporary
// file) or standard output write to it. /dev/null opened the other way round fails as a closed
// descriptor does (EBADF); open() takes the lowest free number, which is `fd`.
void HoldClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    }
}

// The edits (a character put in, taken out or changed) that make `a` into `b`.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

constexpr const char* kSubcommands[] = {"decode", "encode", "dump"};

// The message for a first word that is no subcommand, naming the nearest one; empty if `word`
// is one (or an option, which the option parser judges).
std::string UnknownSubcommand(const std::string& word) {
    if (word.empty() || word[0] == '-') return "";
    const char* nearest = kSubcommands[0];
    for (const char* name : kSubcommands) {
        if (word == name) return "";
        if (EditDistance(word, name) < EditDistance(word, nearest)) nearest = name;
    }
    return "unknown subcommand " + tvnio::Quoted(word) + "; the nearest is \"" + nearest +
           "\" (the subcommands are decode, encode and dump)";
}

// A byte offset: decimal digits only, as many as fit 64 bits (no sign, no blanks, no empty
// text, none of which the option parser refuses by itself).
bool ParseOffset(const std::string& text, std::uint64_t* offset) {
    const char* const end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, *offset);
    return !text.empty() && text[0] >= '0' && text[0] <= '9' && read.ec == std::errc() &&
           read.ptr == end;
}

struct EncodeFlags {
    bool json;
    bool recount;
    bool quiet;
};

// A document read from `in` as it arrives: `held`, what was read ahead, and the rest;
// `blankLines` blank lines came before it.
int EncodeDocument(const tvnio::Schema& schema, const std::string& text, std::streambuf* in,
                   std::string held, long blankLines, const std::string& input, tvnio::Output& out,
                   const tvnio::EncodeOptions& options) {
    std::string why;
    tvnio::DocumentInput document{in, std::move(held), static_cast<std::size_t>(blankLines) + 1,
                                  &why};
    const int status =
        tvnio::EncodeDocument(schema, text, std::move(document), out.Stream(), std::cerr, options);
    if (!why.empty()) return Usage("cannot read " + Named(input) + ": " + why);
    return status;
}

// encode: with a schema, a document or checked lines; without, the lines as they are. Lines
// are read a line at a time, each value written as its line is read.
int EncodeCommand(std::string schemaText, const std::string& schemaFile, bool checked,
                  EncodeFlags flags, const std::string& input, const std::string& output) {
    std::string why;
    if ((flags.json || flags.recount) && !checked) {
        return Usage(std::string(flags.json ? "--json" : "--recount") +
                     " needs --schema or --schema-file");
    }
    tvnio::Schema schema;
    if (checked) {
        if (const int status = LoadSchema(schemaFile, &schemaText, &schema)) return status;
    }
    // The names are checked once: here for --json, else once the input shows its form.
    if (flags.json) {
        if (const int status = CheckNames(schema, schemaText, "--json")) return status;
    }
    // Read as it arrives, and a failed read is thrown as a file's stream buffer throws it, for
    // LineReader to report.
    const std::unique_ptr<tvnio::Input> in = tvnio::Input::Open(input, nullptr, &why);
    if (!in) return Usage("cannot read " + Named(input) + ": " + why);
    in->ThrowOnError();
    const tvnio::ProgressView progress(*in, flags.quiet, output == "-");
    std::optional<tvnio::Output> out;
    try {
        out.emplace(output);
    } catch (const std::runtime_error& e) {
        return Usage(e.what());
    }
    // A count is written before what it counts: it is written again in place, in a file.
    if (flags.recount && !out->Replaces())
        return Usage("--recount needs -o FILE, a file that it writes whole before it replaces it");
    tvnio::EncodeOptions options;
    options.recount = flags.recount;
    options.patch = [&out](std::uint64_t offset, const std::string& bytes) {
        return out->Patch(offset, bytes);
    };
    // Standard output is given what has been written whenever the input makes us wait, so that
    // a reader at the other end of a pipe sees each value as its line arrives. A file is not
    // (a count may yet be written again in place, and nobody reads it before it is whole).
    if (!out->Replaces()) in->FlushBeforeWait(&out->Stream());
    std::string held, first;
    bool document = flags.json, whole = true;
    long blankLines = 0;
    if (checked && !flags.json) {
        if (!tvnio::PeekFirstLine(in.get(), -1, &held, &first, &whole, &blankLines, &why))
            return Usage("cannot read " + Named(input) + ": " + why);
        // A first line over the limit is taken for a line, unless its start is nested already.
        document =
            !first.empty() && (whole ? !tvnio::IsJsonLine(first) : tvnio::StartsNested(first));
    }
    if (checked && !flags.json && (document || flags.recount)) {
        const int status = CheckNames(schema, schemaText, document ? "--json" : "--recount");
        if (status != 0) return status;
    }
    if (document) {
        in->FlushBeforeWait(nullptr);  // read on a thread of its own, which must not write
        const int status = Guarded("reading the JSON document", [&] {
            return EncodeDocument(schema, schemaText, in.get(), std::move(held), blankLines, input,
                                  *out, options);
        });
        return Finish(*out, output, status);
    }
    // The bytes read ahead are read again. Without a schema none were: the input is read as it
    // is, without the replay's call a byte (2 million int lines: 2.6 s of processor time through
    // the replay, 2.25 s without, the median of 5).
    tvnio::Replay replay(in.get(), std::move(held));
    std::istream replayed(&replay), direct(in.get());
    tvnio::LineReader lines(checked ? replayed : direct);
    lines.StartAfter(blankLines);
    const int status = Guarded("encoding the JSON lines", [&] {
        return checked ? tvnio::EncodeChecked(schema, schemaText, lines, out->Stream(), std::cerr,
                                              options)
                       : tvnio::Encode(lines, out->Stream(), std::cerr);
    });
    if (status == 2)
        std::cerr << "tvnio: cannot read " << Named(input) << ": " << lines.Error() << "\n";
    return Finish(*out, output, status);
}

}  // namespace

static int Run(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    CLI::App app("tvnio: decode, encode and show TvnIOu data streams", "tvnio");
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("tvnio ") + TVNIOU_VERSION_STRING,
                         "print the version and exit");
    app.require_subcommand(1);

    std::string schemaText, schemaFile, input = "-", output = "-";
    // decode and dump read a stream by a schema, given in the same way.
    struct Reading {
        CLI::App* command;
        CLI::Option* schema;
        CLI::Option* schemaFile;
    };
    tvnio::DecodeOptions options;
    std::string offsetText = "0";
    bool quiet = false;
    auto reading = [&](const char* name, const char* what) {
        CLI::App* command = app.add_subcommand(name, what);
        auto* schema = command->add_option("--schema", schemaText, "the schema");
        auto* file =
            command->add_option("--schema-file", schemaFile, "a file that holds the schema");
        schema->excludes(file);
        command->add_option("--offset", offsetText,
                            "start at byte N; the offsets shown stay those of the input");
        command->add_option("FILE", input, "the stream; - for standard input")
            ->capture_default_str();
        command->add_flag("--quiet", quiet, "show no progress on a terminal");
        return Reading{command, schema, file};
    };
    const Reading decode =
        reading("decode", "print the values that SCHEMA names, one JSON line each");
    const Reading dump = reading("dump", "show the values that SCHEMA names, for people");
    decode.command->add_flag("--rest", options.rest,
                             "print the bytes after the schema's end as raw lines");
    decode.command->add_flag("--int64-strings", options.int64Strings,
                             "print long values as JSON strings");
    bool json = false, int64Numbers = false;
    decode.command->add_flag("--json", json, "print one JSON document, not JSON lines");
    decode.command->add_flag("--int64-numbers", int64Numbers, "print long values as JSON numbers");

    CLI::App* encode = app.add_subcommand("encode", "write the stream that JSON lines describe");
    encode->add_option("FILE", input, "the JSON lines; - for standard input")
        ->capture_default_str();
    encode->add_option("-o,--output", output, "where the stream goes; - for standard output")
        ->capture_default_str();
    auto* encodeSchema =
        encode->add_option("--schema", schemaText, "check the lines against this schema");
    auto* encodeSchemaFile =
        encode->add_option("--schema-file", schemaFile, "a file that holds the schema");
    encodeSchema->excludes(encodeSchemaFile);
    bool encodeJson = false, recount = false;
    encode->add_flag("--json", encodeJson, "read a JSON document, as decode --json prints it");
    encode->add_flag("--recount", recount,
                     "set each count field and raw{name} size field from the data after it");
    encode->add_flag("--quiet", quiet, "show no progress on a terminal");

    if (argc > 1) {
        const std::string unknown = UnknownSubcommand(argv[1]);
        if (!unknown.empty()) return Usage(unknown);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
        // The option parser's message may quote an argument as it was given: a file's name.
        return Usage(tvnio::Printable(e.what()));
    }

    std::string why;
    for (const Reading& command : {decode, dump}) {
        if (!command.command->parsed()) continue;
        const std::string name = command.command->get_name();
        if (command.schema->count() == 0 && command.schemaFile->count() == 0) {
            return Usage(name + " needs --schema or --schema-file");
        }
        if (!ParseOffset(offsetText, &options.offset)) {
            return Usage("--offset must be a number of bytes from 0 to 18446744073709551615, not " +
                         tvnio::Quoted(offsetText));
        }
        if (int64Numbers && options.int64Strings)
            return Usage("--int64-numbers cannot be used with --int64-strings");
        options.int64Numbers = int64Numbers;
        if (json && options.rest) {
            return Usage(
                "--rest cannot be used with --json: a document has no member for the bytes after "
                "the schema's end");
        }
        tvnio::Schema schema;
        const std::string file = command.schemaFile->count() > 0 ? schemaFile : "";
        if (const int status = LoadSchema(file, &schemaText, &schema)) return status;
        if (json) {
            if (const int status = CheckNames(schema, schemaText, "--json")) return status;
        }
        tvnio::Output out("-");
        // Read as it arrives; what has been printed goes out whenever the input makes us wait.
        const std::unique_ptr<tvnio::Input> in = tvnio::Input::Open(input, &out.Stream(), &why);
        if (!in) return Usage("cannot read " + Named(input) + ": " + why);
        const tvnio::ProgressView progress(*in, quiet, true);
        const int status = Guarded("decoding", [&] {
            if (command.command == dump.command) {
                return tvnio::Dump(schema, *in, out.Stream(), std::cerr, ColourOnStandardOutput(),
                                   tvnio::kWholeValue, options);
            }
            if (json) {
                return tvnio::DecodeDocument(schema, *in, out.Stream(), std::cerr, int64Numbers,
                                             tvnio::kWholeValue, options);
            }
            return tvnio::Decode(schema, *in, out.Stream(), std::cerr, tvnio::kWholeValue, options);
        });
        return Finish(out, "-", status);
    }

    return EncodeCommand(schemaText, encodeSchemaFile->count() > 0 ? schemaFile : "",
                         encodeSchema->count() > 0 || encodeSchemaFile->count() > 0,
                         EncodeFlags{encodeJson, recount, quiet}, input, output);
}

int main(int argc, char** argv) {
    HoldClosedStandardDescriptors();
    return Guarded("reading the options and the schema", [&] { return Run(argc, argv); });
}
