// SPDX-License-Identifier: MIT
// tvnio: decodes a TvnIOu data stream into JSON lines by a schema, encodes JSON lines back into
// the stream, and shows a stream for people. Exit status: 0 success, 1 bad data, 2 bad usage.
#include "cli/Manual.h"
#include "cli/ManualText.h"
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
#include "schema/Solvable.h"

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
    if (flags.recount) {
        const std::string unsolved = tvnio::UnsolvedForRecount(schema, schemaText);
        if (!unsolved.empty()) return Usage(unsolved);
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

// What the manual says of `option` for `command`, in lines that fit beside the option parser's
// column of names (it indents each line after a '\n' to that column).
std::string Beside(const std::string& summary) {
    std::string text = tvnio::Fill(summary, "", 0, 50);
    text.pop_back();  // the last line's '\n'
    return text;
}

std::string Summary(const std::string& option, const std::string& command = "") {
    return Beside(tvnio::Manual::Tool().Summary(option, command));
}

// Adds `name` to `command` as option `option`, with its label and summary from the manual.
template <typename Value>
CLI::Option* Option(CLI::App* command, const std::string& name, Value& value) {
    const std::string first = name.substr(0, name.find(','));
    const std::string last = name.substr(name.rfind(',') + 1);
    CLI::Option* option = command->add_option(name, value, Summary(last, command->get_name()));
    option->type_name(first[0] == '-' ? tvnio::Manual::Tool().Label(last) : "");
    return option;
}

CLI::Option* Flag(CLI::App* command, const std::string& name, bool& value) {
    return command->add_flag(name, value, Summary(name, command->get_name()));
}

// A command's help after its options: its synopsis and what it does; the rest is the page's.
// Made only when asked for, as the whole page is, not on every run.
void Footer(CLI::App* command) {
    command->footer([name = command->get_name()] {
        std::string help = tvnio::Manual::Tool().CommandHelp(name) + "\n" +
                           tvnio::Fill(
                               "The schema language, the JSON forms, the exit status "
                               "and the messages: tvnio --help, or man tvnio.",
                               "", 0, 80);
        help.pop_back();  // the option parser ends the footer's line
        return help;
    });
}

// The name line's words after "tvnio - ".
std::string Purpose() {
    for (const tvnio::ManualParagraph& p : tvnio::Manual::Tool().Page()) {
        if (p.section == "NAME") return "tvnio: " + p.text.substr(p.text.find(" - ") + 3);
    }
    return "tvnio";
}

}  // namespace

static int Run(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const tvnio::Manual& manual = tvnio::Manual::Tool();
    CLI::App app(Purpose(), "tvnio");
    // Set before the commands are added, which take the same flag.
    app.set_help_flag("-h,--help", Summary("--help"));
    app.set_version_flag("--version", std::string("tvnio ") + TVNIOU_VERSION_STRING,
                         Summary("--version"));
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
    auto reading = [&](const char* name) {
        CLI::App* command = app.add_subcommand(name, Beside(manual.CommandSummary(name)));
        auto* schema = Option(command, "--schema", schemaText);
        auto* file = Option(command, "--schema-file", schemaFile);
        schema->excludes(file);
        Option(command, "--offset", offsetText);
        Flag(command, "--quiet", quiet);
        Option(command, "FILE", input);
        return Reading{command, schema, file};
    };
    const Reading decode = reading("decode");
    const Reading dump = reading("dump");
    Flag(decode.command, "--rest", options.rest);
    Flag(decode.command, "--int64-strings", options.int64Strings);
    bool json = false, int64Numbers = false;
    Flag(decode.command, "--json", json);
    Flag(decode.command, "--int64-numbers", int64Numbers);

    CLI::App* encode = app.add_subcommand("encode", Beside(manual.CommandSummary("encode")));
    Option(encode, "FILE", input);
    Option(encode, "-o,--output", output);
    auto* encodeSchema = Option(encode, "--schema", schemaText);
    auto* encodeSchemaFile = Option(encode, "--schema-file", schemaFile);
    encodeSchema->excludes(encodeSchemaFile);
    bool encodeJson = false, recount = false;
    Flag(encode, "--json", encodeJson);
    Flag(encode, "--recount", recount);
    Flag(encode, "--quiet", quiet);
    for (CLI::App* command : {decode.command, dump.command, encode}) Footer(command);
    app.footer([&manual] {
        std::string page = tvnio::RenderManual(manual.Page());
        page.pop_back();  // the option parser ends the footer's line
        return page;
    });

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
