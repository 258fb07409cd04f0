// SPDX-License-Identifier: MIT
// A view of a stream for people: a line for each value that a schema names.
#pragma once

#include "Schema.h"

#include <ostream>
#include <string>

namespace tvnio {

// Writes to `out` a line for each value of `bytes`:
//   <offset>  <its bytes in hex, cut after 4 with a count>  <path, or type>  <value>
// and, where the bytes cannot be decoded, the failure on `err` (as Decode says it) and then,
// on `out`, the next 64 bytes (or fewer) from where it happened, in hex and as ASCII. With
// `colour`, offsets, names and the failure are set off by ANSI colours; text from the input is
// shown with its control characters escaped either way. Returns 0, or 1 after a failure; if
// `out` fails, it stops there and returns 1 with nothing on `err`.
int Dump(const Schema& schema, const std::string& bytes, std::ostream& out, std::ostream& err,
         bool colour);

}  // namespace tvnio
