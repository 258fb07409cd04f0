// SPDX-License-Identifier: MIT
// tvnio's encoder over arbitrary JSON lines: it writes a stream or names the bad line, and a
// stream that it writes decodes, by the types of its lines, to lines that encode to the same
// bytes again (where no line is raw, whose size the stream does not hold).
//
// The same input is also read as a JSON document and encoded by a fixed schema of every
// construct, as it streams: the encoder writes a stream or names the trouble (the document's
// own, or its values'); a stream that it writes decodes by the schema, and its lines encode
// back checked to the same bytes; with --recount, a stream it writes decodes too. The JSON
// library's reading of the same document, its keys sorted, must encode to the same bytes,
// every member held until the schema wants it.
//
// Each line is also encoded alone, and again with a space after it, which only the JSON library
// reads: the reader of decode's shape must give the same status and bytes, and, where it read
// the line in place, the same message. So must the pull parser's reading of it that a line too
// long for the reader's buffer gets (LongMembers), wherever that parser takes it as JSON.
//
// Input: the JSON lines, or the document.
#include "TvnioSupport.h"

#include "encode/CheckedEncoder.h"
#include "encode/Encoder.h"
#include "encode/LineReader.h"
#include "encode/LongMembers.h"
#include "json/JsonLine.h"
#include "json/PullParser.h"

#include <tarvon/TvnIOu.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace {

const char* const kSchema =
    "n:ubyte a:(x:int s:utf){n} k:byte switch k (1: (f:float) 2 | 3: (d:double r:raw{n})\n"
    "else: ()) v:short = 2 g:(id:uuid l:long c:char) sw:switch k (1: (y:bytes) else: (z:chars))\n"
    "t:(b:bool)*";

// Encodes the document `text` by `schema` as it streams, its held members in memory up to
// `budget` bytes, with --recount's fields written again in the bytes after.
int EncodeDocument(const tvnio::Schema& schema, const std::string& text, bool recount,
                   std::size_t budget, std::string* bytes, std::string* why) {
    std::vector<std::pair<std::uint64_t, std::string>> patches;
    tvnio::EncodeOptions options;
    options.recount = recount;
    options.holdBudget = budget;
    options.patch = [&patches](std::uint64_t offset, const std::string& patch) {
        patches.emplace_back(offset, patch);
        return true;
    };
    std::istringstream in(text);
    std::ostringstream out, err;
    const int status = tvnio::EncodeDocument(
        schema, kSchema, tvnio::DocumentInput{in.rdbuf(), std::string(), 1, nullptr}, out, err,
        options);
    fuzz::Check(status == 0 || status == 1, "a document's encode returns 0 or 1");
    fuzz::Check((status == 0) == err.str().empty(), "a document's encode says why exactly then");
    *bytes = out.str();
    *why = err.str();
    for (const auto& [offset, patch] : patches) {
        fuzz::Check(offset + patch.size() <= bytes->size(), "a patch lies in what was written");
        bytes->replace(offset, patch.size(), patch);
    }
    return status;
}

// The document as the JSON library reads it, its keys sorted (its objects are ordered maps)
// and its blanks gone, as `jq -S -c` would give it; empty where the library reads it
// otherwise than the stream does (a rewritten string, a key twice) or where a float's text
// would change (its value is rounded once, from its text).
std::string Sorted(const std::string& text) {
    using json = nlohmann::json;
    tvnio::ParserText rewritten;
    rewritten.Put(text.data(), text.size());
    rewritten.End();
    std::string parsed;
    rewritten.TakeAll(&parsed);
    if (parsed != text) return std::string();
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) return std::string();
    bool floats = false;
    std::function<void(const json&)> walk = [&](const json& value) {
        if (value.is_number_float()) floats = true;
        for (const json& inner : value) walk(inner);
    };
    if (document.is_structured()) walk(document);
    return floats ? std::string() : document.dump();
}

void AsDocument(const std::string& text) {
    static const tvnio::Schema schema = tvnio::ParseSchema(kSchema);
    for (const bool recount : {false, true}) {
        std::string bytes, why;
        const int status = EncodeDocument(schema, text, recount, 1 << 20, &bytes, &why);
        // The same values with every member out of the schema's order, held (in the file, past
        // 64 bytes) until it wants them: the same bytes, or the same trouble.
        const std::string sorted = status == 0 ? Sorted(text) : std::string();
        if (!sorted.empty()) {
            std::string again, againWhy;
            fuzz::Check(EncodeDocument(schema, sorted, recount, 64, &again, &againWhy) == 0,
                        "the document with its keys sorted encodes");
            fuzz::Check(again == bytes, "the document with its keys sorted gives the same bytes");
        }
        if (status != 0) continue;
        std::ostringstream lines, err;
        fuzz::Check(tvnio::Decode(schema, bytes, lines, err) == 0,
                    "what a document encoded to decodes by its schema");
        std::istringstream in(lines.str());
        tvnio::LineReader reader(in);
        std::ostringstream again, againErr;
        fuzz::Check(tvnio::EncodeChecked(schema, kSchema, reader, again, againErr) == 0,
                    "its lines encode checked");
        fuzz::Check(again.str() == bytes, "its lines give back the same bytes");
    }
}

struct Encoded {
    int status;
    std::string bytes, err;
};

Encoded EncodeLine(const std::string& line) {
    std::istringstream in(line + "\n");
    std::ostringstream out, err;
    const int status = tvnio::Encode(in, out, err);
    return {status, out.str(), err.str()};
}

bool ReadInPlace(const std::string& line) {
    std::istringstream in(line + "\n");
    tvnio::LineReader lines(in);
    if (!lines.Next()) return false;
    try {
        return tvnio::JsonLine(lines).Flat() != nullptr;
    } catch (const tvnio::LineError&) {
        return false;
    }
}

// The line as a long line is read, or status -1 where the pull parser refuses it (such a line
// is read again by the JSON library).
Encoded EncodeAsLong(const std::string& line) {
    std::ostringstream out;
    tarvon::io::CDataOutputStream data(out);
    try {
        tvnio::LongMembers members(
            [&line] { return std::make_unique<tvnio::PullParser>(nullptr, line, 1); });
        members.Write(data);
        return {0, out.str(), ""};
    } catch (const tvnio::DocumentError&) {
        return {-1, "", ""};
    } catch (const tvnio::LineError& e) {
        return {1, "", e.what()};
    } catch (const tarvon::io::CUTFDataFormatException&) {
        return {1, "", "the string's encoded form exceeds 65535 bytes"};
    }
}

void AgainstTheLibrary(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const Encoded inPlace = EncodeLine(line);
        const Encoded library = EncodeLine(line + " ");
        fuzz::Check(inPlace.status == library.status, "a line read in place: the same status");
        fuzz::Check(inPlace.bytes == library.bytes, "a line read in place: the same bytes");
        fuzz::Check(inPlace.err == library.err || !ReadInPlace(line),
                    "a line read in place: the same message");
        const Encoded asLong = EncodeAsLong(line);
        if (asLong.status < 0 || line.find('\0') != std::string::npos) continue;
        fuzz::Check(asLong.status == library.status, "a line read as a long one: the same status");
        fuzz::Check(asLong.status != 0 || asLong.bytes == library.bytes,
                    "a line read as a long one: the same bytes");
        fuzz::Check(asLong.status == 0 || library.err.rfind("tvnio: line 1: " + asLong.err, 0) == 0,
                    "a line read as a long one: the same message");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    AsDocument(text);
    AgainstTheLibrary(text);
    std::istringstream in(text);
    std::ostringstream bytes, err;
    std::vector<tvnio::Type> types;
    const int status = tvnio::Encode(in, bytes, err, &types);
    fuzz::Check(status == 0 || status == 1, "encode returns 0 or 1");
    fuzz::Check((status == 0) == err.str().empty(), "encode says why exactly when it fails");
    if (status != 0 || types.empty()) return 0;
    // A raw value has no count on the stream, so its type alone does not say where it ends.
    if (std::find(types.begin(), types.end(), tvnio::Type::Raw) != types.end()) return 0;
    tvnio::Schema schema;
    schema.items.resize(types.size());
    for (std::size_t i = 0; i < types.size(); ++i) schema.items[i].type = types[i];
    fuzz::Check(fuzz::DecodesAndEncodesBack(schema, bytes.str()),
                "what encode wrote decodes by the types of its lines");
    return 0;
}
