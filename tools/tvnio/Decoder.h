// SPDX-License-Identifier: MIT
// Reads the values that a schema names and prints each as one line of JSON.
#pragma once

#include "Schema.h"

#include <ostream>
#include <string>
#include <vector>

namespace tvnio {

// Decodes `bytes` by `schema`, one JSON object a line on `out`:
//   {"offset":N,"type":"int","value":...}
// with extra members where the value alone would not give back the same bytes ("bits" for
// floating-point values, "byte" for a boolean other than 00 or 01, "count" for a negative
// array count, "encoded" for a string not in its shortest form). Returns 0, or 1 after
// printing the lines decoded so far and one line on `err` naming the failure. If `out` fails,
// it stops there and returns 1 with nothing on `err`: the caller reports the output's failure.
int Decode(const std::vector<Item>& schema, const std::string& bytes, std::ostream& out,
           std::ostream& err);

}  // namespace tvnio
