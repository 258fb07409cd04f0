// SPDX-License-Identifier: MIT
// A view of a stream for people: a line for each value that a schema names.
#pragma once

#include "decode/Decoder.h"
#include "decode/Input.h"
#include "schema/Schema.h"

#include <cstddef>
#include <ostream>
#include <string>

namespace tvnio {

// Writes to `out` a line for each value of `input`, as it is read:
//   <offset>  <its bytes in hex, cut after 4 with a count>  <path, or type>  <value>
// and, where the bytes cannot be decoded, the failure on `err` (as Decode says it) and then,
// on `out`, the next 64 bytes (or fewer) from where it happened, in hex and as ASCII (those
// that decoding had taken, then more from the input). Offsets are right-aligned to the width
// of the input's size, or to 10 digits where the size is not known (a pipe). A value printed
// in pieces that the input ends inside is cut where the input ended, and the bytes' view starts
// on a line of its own. With `colour`, offsets, names and the failure are set off by ANSI
// colours; text from the input is shown with its control characters escaped either way.
// Returns as Decode does; if `out` fails, it stops there and returns 1 with nothing on `err`.
// `options` as Decode takes them.
int Dump(const Schema& schema, Input& input, std::ostream& out, std::ostream& err, bool colour,
         std::size_t wholeValue = kWholeValue, const DecodeOptions& options = DecodeOptions());
// The same over bytes in memory.
int Dump(const Schema& schema, const std::string& bytes, std::ostream& out, std::ostream& err,
         bool colour);

}  // namespace tvnio
