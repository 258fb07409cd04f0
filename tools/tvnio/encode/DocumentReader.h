// SPDX-License-Identifier: MIT
// DocumentReader: whether the input starts a JSON document, not JSON lines.
#pragma once

#include <string>

namespace tvnio {

// Whether `line` is a whole JSON object with a string "type" member and no member that is an
// object or an array: a JSON line, not the start of a document.
bool IsJsonLine(const std::string& line);

// Whether `start`, the first bytes of a line, already holds an object or an array inside the
// line's object: what no JSON line has, however it goes on.
bool StartsNested(const std::string& start);

}  // namespace tvnio
