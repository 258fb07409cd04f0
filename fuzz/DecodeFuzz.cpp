// SPDX-License-Identifier: MIT
// tvnio's decoder over a schema and bytes, both arbitrary: it prints lines or says why it
// cannot, and every stream that it decodes encodes back to exactly its bytes. The same bytes
// read as from a pipe (no size known, a few bytes a read) with arrays cut into small pieces
// print the same lines where the input decodes, and otherwise at least the lines that the
// known size allowed. With --rest (from an offset), what the schema leaves over comes out as
// raw lines, so a stream that decodes encodes back to every byte from the offset on. A stream's
// lines fit its schema: encode checked by the schema gives back the same bytes.
//
// Input: one byte n, then n bytes of schema text, then the stream's bytes.
#include "TvnioSupport.h"

#include "CheckedEncoder.h"
#include "Input.h"
#include "LineReader.h"

namespace {

void DecodesAlikeFromAPipe(const tvnio::Schema& schema, const std::string& bytes, std::size_t chunk,
                           std::size_t piece) {
    std::ostringstream whole, wholeErr, pieces, piecesErr;
    tvnio::Input known(bytes);
    const int status = tvnio::Decode(schema, known, whole, wholeErr);
    tvnio::Input pipe(bytes, false, chunk);
    const int piped = tvnio::Decode(schema, pipe, pieces, piecesErr, piece);
    fuzz::Check(piped == status, "a pipe fails where a file does");
    if (status == 0) {
        fuzz::Check(pieces.str() == whole.str(), "a pipe and pieces print the same lines");
    } else {
        fuzz::Check(pieces.str().compare(0, whole.str().size(), whole.str()) == 0,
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
    return 0;
}
