// SPDX-License-Identifier: MIT
// tvnio's decoder over a schema and bytes, both arbitrary: it prints lines or says why it
// cannot, and every stream that it decodes encodes back to exactly its bytes. The same bytes
// read as from a pipe (no size known, a few bytes a read) with arrays cut into small pieces
// print the same lines where the input decodes, and otherwise at least the lines that the
// known size allowed. With --rest (from an offset), what the schema leaves over comes out as
// raw lines, so a stream that decodes encodes back to every byte from the offset on. A stream's
// lines fit its schema: encode checked by the schema gives back the same bytes. Where the schema
// names every field and repeated group, the document of decode --json fails as the lines do,
// is whole JSON where they succeed, and holds their values in order under their paths (an
// unfinished one once its open levels are closed); it is the same with arrays in pieces.
//
// Input: one byte n, then n bytes of schema text, then the stream's bytes.
#include "TvnioSupport.h"

#include "decode/Document.h"
#include "decode/Input.h"
#include "encode/CheckedEncoder.h"
#include "encode/LineReader.h"

#include <nlohmann/json.hpp>

#include <set>
#include <utility>
#include <vector>

namespace {

void DecodesAlikeFromAPipe(const tvnio::Schema& schema, const std::string& bytes, std::size_t chunk,
                           std::size_t piece) {
    std::ostringstream whole, wholeErr, pieces, piecesErr;
    tvnio::Input known(bytes);
    const int status = tvnio::Decode(schema, known, whole, wholeErr);
    tvnio::Input pipe(bytes, false, chunk);
    const int piped = tvnio::Decode(schema, pipe, pieces, piecesErr, piece);
    fuzz::Check(piped == status, "a pipe fails where a file does");
    const std::string wholeLines = fuzz::UnitsAsEscapes(whole.str());
    const std::string pieceLines = fuzz::UnitsAsEscapes(pieces.str());
    if (status == 0) {
        fuzz::Check(pieceLines == wholeLines, "a pipe and pieces print the same lines");
    } else {
        fuzz::Check(pieceLines.compare(0, wholeLines.size(), wholeLines) == 0,
                    "a pipe prints at least the lines that a file does");
    }
}

void RestEncodesBackWhole(const tvnio::Schema& schema, const std::string& bytes,
                          std::uint64_t offset) {
    tvnio::DecodeOptions options;
    options.rest = true;
    options.offset = offset;
    tvnio::Input input(bytes);
    std::ostringstream lines, err;
    const int status = tvnio::Decode(schema, input, lines, err, tvnio::kWholeValue, options);
    fuzz::Check(status == 0 || status == 1, "decode --rest returns 0 or 1");
    fuzz::Check((status == 0) == err.str().empty(), "decode --rest says why exactly when it fails");
    if (status != 0) return;
    fuzz::Check(offset <= bytes.size(), "an offset past the end is a failure");
    std::istringstream in(lines.str());
    std::ostringstream again, encodeErr;
    if (tvnio::Encode(in, again, encodeErr) != 0) fuzz::Broken(encodeErr.str().c_str());
    fuzz::Check(again.str() == bytes.substr(static_cast<std::size_t>(offset)),
                "decode --rest then encode gives back every byte from the offset on");
}

void CheckedEncodeGivesBackTheBytes(const tvnio::Schema& schema, const std::string& text,
                                    const std::string& bytes) {
    std::ostringstream lines, err;
    if (tvnio::Decode(schema, bytes, lines, err) != 0) return;
    std::istringstream in(lines.str());
    tvnio::LineReader reader(in);
    std::ostringstream again, encodeErr;
    if (tvnio::EncodeChecked(schema, text, reader, again, encodeErr) != 0)
        fuzz::Broken(encodeErr.str().c_str());
    fuzz::Check(again.str() == bytes, "decode then encode by the schema gives back the bytes");
}

using Json = nlohmann::ordered_json;
using Leaves = std::vector<std::pair<std::string, Json>>;

// `json` with each escaped surrogate as \ufffd, which nlohmann::json takes (JSON's grammar
// takes a lone one, which keeps a string's 16-bit units).
std::string WithoutSurrogates(std::string text) {
    for (std::size_t i = 0; i + 5 < text.size(); ++i) {
        if (text[i] != '\\') continue;
        const char c = text[i + 3];
        if (text[i + 1] == 'u' && text[i + 2] == 'd' && c >= '8' && (c <= '9' || c >= 'a'))
            text.replace(i + 2, 4, "fffd");
        ++i;  // the escaped character
    }
    return text;
}

// An unfinished document (cut after a member or an opening mark) with its open levels closed.
std::string Closed(const std::string& document) {
    std::string closers;
    bool inString = false;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const char c = document[i];
        if (inString) {
            if (c == '\\') ++i;
            if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            closers.push_back(c == '{' ? '}' : ']');
        } else if (c == '}' || c == ']') {
            fuzz::Check(!closers.empty() && closers.back() == c, "a document's marks pair up");
            closers.pop_back();
        }
    }
    fuzz::Check(!inString, "a document stops between members");
    return document + std::string(closers.rbegin(), closers.rend());
}

// The document's values in order under their paths; `names` are the paths of the values.
void Walk(const Json& object, const std::string& prefix, const std::set<std::string>& names,
          Leaves* leaves) {
    for (const auto& member : object.items()) {
        const std::string path = prefix + member.key();
        const Json& v = member.value();
        if (names.count(path) > 0) {
            leaves->emplace_back(path, v);
        } else if (v.is_array()) {
            for (std::size_t i = 0; i < v.size(); ++i)
                Walk(v[i], path + "[" + std::to_string(i) + "].", names, leaves);
        } else {
            fuzz::Check(v.is_object(), "a document's member that is no value is a level");
            Walk(v, path + ".", names, leaves);
        }
    }
}

// What the document holds for each line: its value, or an object of it and its members beyond
// a finite float's bits.
Leaves LeavesOfLines(const std::string& lines) {
    Leaves leaves;
    std::istringstream in(lines);
    for (std::string text; std::getline(in, text);) {
        const Json line = Json::parse(WithoutSurrogates(text));
        Json members = Json::object();
        members["value"] = line.contains("value") ? line["value"] : Json();
        for (const auto& member : line.items()) {
            const std::string& key = member.key();
            const bool said = key == "offset" || key == "name" || key == "type" || key == "value";
            if (!said && !(key == "bits" && line.contains("value"))) members[key] = member.value();
        }
        leaves.emplace_back(line.at("name").get<std::string>(),
                            members.size() == 1 ? members["value"] : members);
    }
    return leaves;
}

void DocumentSaysWhatTheLinesSay(const tvnio::Schema& schema, const std::string& bytes,
                                 std::size_t piece) {
    tvnio::DecodeOptions options;
    options.int64Strings = true;  // as the document has them
    std::ostringstream lines, linesErr, document, documentErr, pieces, piecesErr;
    tvnio::Input forLines(bytes), forDocument(bytes), forPieces(bytes);
    const int status =
        tvnio::Decode(schema, forLines, lines, linesErr, tvnio::kWholeValue, options);
    fuzz::Check(tvnio::DecodeDocument(schema, forDocument, document, documentErr, false) == status,
                "a document fails where the lines do");
    fuzz::Check(documentErr.str() == linesErr.str(), "a document's failure is the lines'");
    fuzz::Check(tvnio::DecodeDocument(schema, forPieces, pieces, piecesErr, false, piece) == status,
                "a document in pieces fails where a whole one does");
    fuzz::Check(fuzz::UnitsAsEscapes(pieces.str()) == fuzz::UnitsAsEscapes(document.str()),
                "arrays in pieces make the same document");
    const std::string text = WithoutSurrogates(document.str());
    if (status == 0) {
        fuzz::Check(nlohmann::json::accept(text), "a whole document is JSON");
        fuzz::Check(text.size() >= 2 && text.compare(text.size() - 2, 2, "}\n") == 0,
                    "a whole document ends its object and its line");
    }
    const Leaves expected = LeavesOfLines(lines.str());
    std::set<std::string> names;
    for (const auto& leaf : expected) names.insert(leaf.first);
    Leaves leaves;
    const std::string closed = Closed(text);
    if (!closed.empty()) {
        fuzz::Check(nlohmann::json::accept(closed), "a document closed is JSON");
        Walk(Json::parse(closed), "", names, &leaves);
    }
    fuzz::Check(leaves == expected, "a document holds the lines' values under their paths");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::size_t length = input.Byte();
    std::string schemaText;
    for (std::size_t i = 0; i < length && !input.Empty(); ++i) {
        schemaText.push_back(static_cast<char>(input.Byte()));
    }
    tvnio::Schema schema;
    try {
        schema = tvnio::ParseSchema(schemaText);
    } catch (const tvnio::SchemaError&) {
        return 0;
    }
    const std::string bytes = input.Rest();
    fuzz::DecodesAndEncodesBack(schema, bytes);
    DecodesAlikeFromAPipe(schema, bytes, 1 + size % 7, 2 + size % 9);
    RestEncodesBackWhole(schema, bytes, size % 3);
    CheckedEncodeGivesBackTheBytes(schema, schemaText, bytes);
    if (tvnio::UnnamedForDocument(schema, schemaText).empty())
        DocumentSaysWhatTheLinesSay(schema, bytes, 2 + size % 5);
    return 0;
}
