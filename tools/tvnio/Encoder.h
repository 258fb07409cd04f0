// Reads JSON lines in the form that Decode prints and writes the stream they describe.
#pragma once

#include <istream>
#include <ostream>

namespace tvnio {

// Writes one value for each JSON line of `in` to `out` (blank lines are skipped; "offset" is
// ignored). Returns 0, or 1 after one line on `err` that names the line and what is wrong
// with it; the values of the lines before it have been written.
int Encode(std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace tvnio
