// tvnio: decodes a TvnIOu data stream into JSON lines by a schema, and encodes JSON lines back
// into the stream. Exit status: 0 success, 1 bad data, 2 bad usage.
#include "Decoder.h"
#include "Encoder.h"
#include "Schema.h"

#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <iterator>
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
  0 success, 1 bad data (the values before the failure are printed or written first),
  2 bad usage (unknown type, unbalanced parentheses, unreadable file).)";

int Usage(const std::string& message) {
    std::cerr << "tvnio: " << message << "\n";
    return 2;
}

bool ReadAll(const std::string& path, std::string* bytes) {
    if (path == "-") {
        std::ostringstream all;
        all << std::cin.rdbuf();
        *bytes = all.str();
        return !std::cin.bad();
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    CLI::App app("tvnio: decode and encode TvnIOu data streams", "tvnio");
    app.footer(kFooter);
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
        if (e.get_exit_code() == 0) return app.exit(e);  // --help
        return Usage(e.what());
    }

    if (decode->parsed()) {
        if (schemaOption->count() == 0 && schemaFileOption->count() == 0) {
            return Usage("decode needs --schema or --schema-file");
        }
        if (schemaFileOption->count() > 0 && !ReadAll(schemaFile, &schemaText)) {
            return Usage("cannot read " + schemaFile);
        }
        std::vector<tvnio::Item> schema;
        try {
            schema = tvnio::ParseSchema(schemaText);
        } catch (const tvnio::SchemaError& e) {
            return Usage(e.what());
        }
        std::string bytes;
        if (!ReadAll(input, &bytes)) return Usage("cannot read " + input);
        return tvnio::Decode(schema, bytes, std::cout, std::cerr);
    }

    std::ifstream inFile;
    if (input != "-") {
        inFile.open(input);
        if (!inFile) return Usage("cannot read " + input);
    }
    std::ofstream outFile;
    if (output != "-") {
        outFile.open(output, std::ios::binary | std::ios::trunc);
        if (!outFile) return Usage("cannot write " + output);
    }
    std::istream& in = input == "-" ? std::cin : inFile;
    std::ostream& out = output == "-" ? std::cout : outFile;
    const int status = tvnio::Encode(in, out, std::cerr);
    out.flush();
    if (!out) {
        std::cerr << "tvnio: writing the stream failed\n";
        return 1;
    }
    return status;
}
