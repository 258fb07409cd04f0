// SPDX-License-Identifier: MIT
// tvnio: decodes a TvnIOu data stream into JSON lines by a schema, and encodes JSON lines back
// into the stream. Exit status: 0 success, 1 bad data, 2 bad usage.
#include "Decoder.h"
#include "Encoder.h"
#include "Files.h"
#include "Schema.h"

#include <tarvon/io/Version.h>

#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>
#include <sstream>

namespace {

constexpr const char* kFooter = R"(USAGE
  tvnio decode (--schema SCHEMA | --schema-file PATH) [FILE]
      reads FILE (or - for standard input) and prints one JSON line for each value.
  tvnio encode [FILE] [-o OUTPUT]
      reads JSON lines from FILE (or standard input) and writes the stream to OUTPUT (or
      standard output); "offset" is ignored. decode then encode gives back the same bytes.

SCHEMA
  Type names separated by blanks or commas:
    bool byte ubyte short ushort char int long float double utf bytes chars uuid uid
  where bytes is a counted byte array and chars a counted character array. A group in
  parentheses followed by * repeats until the input ends cleanly at the group's start:
    int (utf double)*

JSON LINES
  {"offset":N,"type":"int","value":7}, N being the offset of the value's first byte.
  Integers and char as JSON integers; float and double as the shortest number that reads back
  to the same bits, with "bits" (hex) always present and alone for NaN and infinities (when
  encoding, a "value" that disagrees with "bits" wins, so editing "value" is enough); utf and
  chars as JSON strings that keep every 16-bit unit (lone surrogates as \uXXXX escapes);
  bytes, uuid and uid as lowercase hex. Where the value alone would not give back the same
  bytes, a line also has "byte" (a bool other than 00/01), "count" (a negative array count)
  or "encoded" (a string's bytes, when not in their shortest form).

EXIT STATUS
  0  success.
  1  bad data: a value that cannot be read, bytes left over, or a bad JSON line (the values
     before it are printed, or written to standard output; a file named by -o is left as it
     was); or the output could not be written (a full disk, say).
  2  bad usage: an unknown type, unbalanced parentheses, groups nested deeper than 64, an
     input that cannot be opened or read, an output that cannot be created.)";

int Usage(const std::string& message) {
    std::cerr << "tvnio: " << message << "\n";
    return 2;
}

std::string Named(const std::string& path) { return path == "-" ? "standard input" : path; }

// Puts the output in place; a failure to write it is bad data's exit status.
int Finish(tvnio::Output& output, const std::string& path, int status) {
    std::string why;
    // A file that a temporary one would replace is replaced only by a good stream; anything
    // else keeps what was written before the failure. A failed output is always reported.
    if (status == 0 || !output.Replaces() || output.Stream().bad()) {
        if (!output.Commit(&why)) {
            std::cerr << "tvnio: writing " << (path == "-" ? "standard output" : path)
                      << " failed: " << why << "\n";
            return 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    CLI::App app("tvnio: decode and encode TvnIOu data streams", "tvnio");
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("tvnio ") + TVNIOU_VERSION_STRING,
                         "print the version and exit");
    app.require_subcommand(1);

    std::string schemaText, schemaFile, input = "-", output = "-";
    CLI::App* decode =
        app.add_subcommand("decode", "print the values that SCHEMA names, one JSON line each");
    auto* schemaOption = decode->add_option("--schema", schemaText, "the schema");
    auto* schemaFileOption =
        decode->add_option("--schema-file", schemaFile, "a file that holds the schema");
    schemaOption->excludes(schemaFileOption);
    decode->add_option("FILE", input, "the stream; - for standard input")->capture_default_str();

    CLI::App* encode = app.add_subcommand("encode", "write the stream that JSON lines describe");
    encode->add_option("FILE", input, "the JSON lines; - for standard input")
        ->capture_default_str();
    encode->add_option("-o,--output", output, "where the stream goes; - for standard output")
        ->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
        return Usage(e.what());
    }

    std::string why;
    if (decode->parsed()) {
        if (schemaOption->count() == 0 && schemaFileOption->count() == 0) {
            return Usage("decode needs --schema or --schema-file");
        }
        if (schemaFileOption->count() > 0 && !tvnio::ReadAll(schemaFile, &schemaText, &why)) {
            return Usage("cannot read " + Named(schemaFile) + ": " + why);
        }
        std::vector<tvnio::Item> schema;
        try {
            schema = tvnio::ParseSchema(schemaText);
        } catch (const tvnio::SchemaError& e) {
            return Usage(e.what());
        }
        std::string bytes;
        if (!tvnio::ReadAll(input, &bytes, &why)) {
            return Usage("cannot read " + Named(input) + ": " + why);
        }
        tvnio::Output out("-");
        return Finish(out, "-", tvnio::Decode(schema, bytes, out.Stream(), std::cerr));
    }

    std::string lines;
    if (!tvnio::ReadAll(input, &lines, &why)) {
        return Usage("cannot read " + Named(input) + ": " + why);
    }
    std::optional<tvnio::Output> out;
    try {
        out.emplace(output);
    } catch (const std::runtime_error& e) {
        return Usage(e.what());
    }
    std::istringstream in(lines);
    return Finish(*out, output, tvnio::Encode(in, out->Stream(), std::cerr));
}
