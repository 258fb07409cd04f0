// SPDX-License-Identifier: MIT
// tvnio's encoder over arbitrary JSON lines: it writes a stream or names the bad line, and a
// stream that it writes decodes, by the types of its lines, to lines that encode to the same
// bytes again (where no line is raw, whose size the stream does not hold).
//
// Input: the JSON lines.
#include "TvnioSupport.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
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
