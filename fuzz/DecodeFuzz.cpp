// SPDX-License-Identifier: MIT
// tvnio's decoder over a schema and bytes, both arbitrary: it prints lines or says why it
// cannot, and every stream that it decodes encodes back to exactly its bytes.
//
// Input: one byte n, then n bytes of schema text, then the stream's bytes.
#include "TvnioSupport.h"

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
    fuzz::DecodesAndEncodesBack(schema, input.Rest());
    return 0;
}
