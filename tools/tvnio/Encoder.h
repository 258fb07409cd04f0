// SPDX-License-Identifier: MIT
// Reads JSON lines in the form that Decode prints and writes the stream they describe.
#pragma once

#include "Schema.h"

#include <istream>
#include <ostream>
#include <vector>

namespace tvnio {

// Writes one value for each JSON line of `in` to `out` (blank lines are skipped; "offset" and
// "name" are ignored), and appends its type to `types` where that is not null. Returns 0, or 1
// after one line on `err` that names the line and what is wrong with it; the values of the lines
// before it have been written. If `out` fails, returns 1 with nothing on `err`: the caller reports
// the output's failure.
int Encode(std::istream& in, std::ostream& out, std::ostream& err,
           std::vector<Type>* types = nullptr);

}  // namespace tvnio
