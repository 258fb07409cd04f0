// SPDX-License-Identifier: MIT
// What the tvnio fuzz targets share: the tool's promise that decode then encode gives back the
// same bytes, checked on every stream that decodes cleanly, and that dump agrees with decode.
#pragma once

#include "FuzzSupport.h"

#include "Decoder.h"
#include "Dump.h"
#include "Encoder.h"
#include "Schema.h"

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

}  // namespace fuzz
