// SPDX-License-Identifier: MIT
// What the tvnio fuzz targets share: the tool's promise that decode then encode gives back the
// same bytes, checked on every stream that decodes cleanly, and that dump agrees with decode.
#pragma once

#include "FuzzSupport.h"

#include "decode/Decoder.h"
#include "decode/Dump.h"
#include "encode/Encoder.h"
#include "json/JsonText.h"
#include "schema/Schema.h"

#include <sstream>
#include <string>
#include <vector>

namespace fuzz {

// Decodes `bytes` by `schema`; where that succeeds, encodes the lines back and checks that
// they give exactly `bytes`. Returns whether the bytes decoded.
// The view for people says the same: the same failure, a line for each value.
inline bool DecodesAndEncodesBack(const tvnio::Schema& schema, const std::string& bytes) {
    std::ostringstream lines, err;
    const int status = tvnio::Decode(schema, bytes, lines, err);
    Check(status == 0 || status == 1, "decode returns 0 or 1");
    Check((status == 0) == err.str().empty(), "decode says why exactly when it fails");
    std::ostringstream view, viewErr;
    Check(tvnio::Dump(schema, bytes, view, viewErr, bytes.size() % 2 == 1) == status,
          "dump fails where decode does");
    Check(viewErr.str() == err.str(), "dump names the failure as decode does");
    if (status != 0) return false;
    std::istringstream in(lines.str());
    std::ostringstream again, encodeErr;
    if (tvnio::Encode(in, again, encodeErr) != 0) Broken(encodeErr.str().c_str());
    Check(again.str() == bytes, "decode then encode gives back the same bytes");
    return true;
}

// Lines or a document with each value that has "units" (chars with a lone surrogate, printed
// whole) in the form that a value printed in pieces has: its units as the string, lone
// surrogates as \uXXXX escapes, no "units". Whole and in pieces then print the same text.
inline std::string UnitsAsEscapes(std::string text) {
    const std::string units = ",\"units\":\"";
    for (std::size_t at = text.find(units); at != std::string::npos; at = text.find(units, at)) {
        const std::size_t hexEnd = text.find('"', at + units.size());
        const std::size_t value = text.rfind("\"value\":", at);
        Check(hexEnd != std::string::npos && value != std::string::npos, "\"units\" has a value");
        const std::string hex = text.substr(at + units.size(), hexEnd - at - units.size());
        std::size_t from = value + 8, to = hexEnd + 1;
        if (value > 0 && text[value - 1] == '{') {  // a document's object of the value
            from = value - 1;
            to = hexEnd + 2;
        }
        const std::string quoted = tvnio::QuoteUnits(tvnio::UnitsOfHex(hex));
        text.replace(from, to - from, quoted);
        at = from + quoted.size();
    }
    return text;
}

}  // namespace fuzz
