// SPDX-License-Identifier: MIT
// tvnio's decoder over a schema and bytes, both arbitrary: it prints lines or says why it
// cannot, and every stream that it decodes encodes back to exactly its bytes. The same bytes
// read as from a pipe (no size known, a few bytes a read) with arrays cut into small pieces
// print the same lines where the input decodes, and otherwise at least the lines that the
// known size allowed.
//
// Input: one byte n, then n bytes of schema text, then the stream's bytes.
#include "TvnioSupport.h"

#include "Input.h"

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
    return 0;
}
